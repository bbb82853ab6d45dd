// The newer build's page loops and job signal as pcl5out keeps them, carried by lips3out:
// what they do differently from the newer build, stated once as data of its EngineBuild.
//
// - No colour rows are dropped after a batch (TrimColorIndex is not called).
// - The paper transfer is the reference build's: [Printer] ReduceFunc "2" reduces nothing.
// - The writer's batch end (BatchEnd, right after every Page_End(0)) is its whole job end:
//   the job signal calls no D_JobEnd, neither after the pending repeated copies nor after the
//   page end.
// - The job end closes the page only for a job whose writer a batch opened since the job
//   start, in both spool modes, so a job without pages sends nothing and opens no document.
// - After a trailing banner the pending record is flushed outside job spool mode too (the
//   banner is in the last document, which its end flushes).
// - The stacked pages (STKP, [Stack] Print1) are framed by the writer's page brackets, each
//   output a spool document of its own (the newer stack output, as in the newer build).
//
// At the job end the merge forms are all freed, as in the newer build: the library is
// unloaded right after it, so freeing only the current entry would differ in nothing a
// caller sees.
#include "engine/build.h"

namespace engine {

const EngineBuild& NewerPcl5Build() {
  static const EngineBuild build = [] {
    EngineBuild b = NewerBuild();
    b.family = "newer-pcl5";
    b.after_batch = nullptr;
    b.stack.after_output = nullptr;
    b.form_load.reference_paper_transfer = true;
    b.job_signal.brackets_writer_job_end = false;
    b.job_signal.brackets_end_needs_open_job = true;
    return b;
  }();
  return build;
}

}  // namespace engine
