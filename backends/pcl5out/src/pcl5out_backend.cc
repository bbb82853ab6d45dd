// The PCL5 back-end: the engine's PCL5 build (engine/src/build_pcl5.cc: the newer loops with
// the writer's page brackets, a continued form only re-registered inside an open job spool
// document, every batch document outside it a complete printer job, the ESC/Page first stacked
// page, the base engine's ReduceFunc and merge-form rules, 1-bit image fields) joined with the
// PCL5 writer (writers/pcl5). It adds nothing of its own.
#include "engine/build.h"
#include "engine/engine.h"
#include "pcl5/pcl5_writer.h"
#include "platform/export.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace pcl5out {
namespace {

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "pcl5out";
  d.build = &engine::Pcl5Build();
  d.writer = &pcl5::Pcl5WriterOps();
  return d;
}();

const engine::BackendRegistration g_registration(&kDescriptor);

}  // namespace
}  // namespace pcl5out
