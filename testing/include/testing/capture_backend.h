// A back-end for a writer's byte tests and fuzz targets: a family build whose print-buffer
// bytes go to paxtest::CapturedBytes() (testing/byte_capture.h) instead of a spooler, the
// writer's table, and the engine's command line buffer, registered as the running back-end.
#pragma once

#include <string>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/writer.h"
#include "testing/byte_capture.h"

namespace paxtest {

struct CaptureBackend {
  engine::EngineBuild build;
  engine::BackendDescriptor descriptor;
  char line[engine::kPrintBuffSize] = {};

  // Registers the writer with (a copy of) the family build; the captured bytes start empty.
  void Register(const engine::EngineBuild& family, const engine::WriterOps* writer) {
    build = family;
    build.route_print_buffer = CaptureBytes;
    descriptor.build = &build;
    descriptor.writer = writer;
    engine::RegisterBackend(&descriptor);
    engine::State().PrintBuff = line;
    CapturedBytes().clear();
  }
  // A fuzz target's back-end: the writer registered once for the life of the process; true
  // on the call that registered it.
  static bool RegisterOnce(const engine::EngineBuild& family, const engine::WriterOps* writer) {
    static CaptureBackend backend;
    static bool done = false;
    if (done) return false;
    done = true;
    backend.Register(family, writer);
    return true;
  }
  // The bytes captured since the last Take (or Register); they start again empty.
  static std::string Take() {
    std::string bytes;
    bytes.swap(CapturedBytes());
    return bytes;
  }
  // The engine back at its reference back-end, without the line buffer.
  void Unregister() {
    engine::State().PrintBuff = nullptr;
    engine::RegisterBackend(nullptr);
  }
};

}  // namespace paxtest
