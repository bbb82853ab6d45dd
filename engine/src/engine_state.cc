// The engine's module state, the services other engine parts install, and the back-end
// descriptor. One copy per back-end library.
#include "engine/engine.h"

namespace engine {

EngineState& State() {
  static EngineState state;
  return state;
}

void ResetEngineState() { State() = EngineState{}; }

EngineServices& Services() {
  static EngineServices services;
  return services;
}

namespace {
const BackendDescriptor kNoBackend{};
const BackendDescriptor* g_backend = &kNoBackend;
}  // namespace

void RegisterBackend(const BackendDescriptor* descriptor) {
  g_backend = descriptor ? descriptor : &kNoBackend;
}

const BackendDescriptor& Backend() { return *g_backend; }

}  // namespace engine
