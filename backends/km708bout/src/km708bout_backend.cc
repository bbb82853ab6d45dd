// The KM708B label back-end (300 dpi): the dot family's engine build with the dot layer's
// hooks (dotimpact::LayerBuild) joined with the KM708 writer in its KM708B model
// (writers/dotimpact, km708_*.cc).
#include "dotimpact/dot_layer.h"
#include "dotimpact/km708.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace km708bout {
namespace {

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "km708bout";
  d.build = &dotimpact::LayerBuild();
  d.writer = &km708::Km708bWriterOps();
  return d;
}();

const engine::BackendRegistration g_registration(&kDescriptor);

}  // namespace
}  // namespace km708bout
