// The ESC/Page build of the engine, which most page-printer back-ends carry: what it does
// differently from the reference build, stated once as data of its EngineBuild.
//
// - Outside job spool mode every batch is a spool document of its own, and every such
//   document is complete: it carries the writer's set-up and the form registration, so a
//   document printed alone (or after another job) comes out in the right units with its form.
// - The writer's job end only for a job that produced output (job end and printer switch);
//   the job start sends nothing to the writer; "/{ENDDOC}" leaves the writer alone.
// - The banner page may come after the job, before the writer's job end.
// - A Box with a fill pattern stays on the page (the overlay keeps unfilled boxes only).
// - The stacked pages are a document of their own in every spool mode, with no writer job
//   end; a page file that cannot be read ends them with a status, as the PDF back-end's does.
// - PM_SetDataPtrs keeps the form name of the last READ.
// - Image fields print 1-bit BMP pictures only (a deeper BMP fails with -200).
// - "/{XATR ", "/{DEJT}/" and "/{DEJT " are accepted and do nothing (they are the PostScript
//   writer's).
#include "abi/status.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine_parts.h"

namespace engine {
namespace {

void Accepted(const Command&) {}

constexpr VerbOverride kVerbs[] = {
    {kVerbXATR, Accepted, VerbOrder::kInstead},
    {kVerbDEJT0, Accepted, VerbOrder::kInstead},
    {kVerbDEJT, Accepted, VerbOrder::kInstead},
};

}  // namespace

const VerbOverride* EscPageVerbRows(int* count) {
  *count = static_cast<int>(sizeof kVerbs / sizeof kVerbs[0]);
  return kVerbs;
}

const EngineBuild& EscPageBuild() {
  static const EngineBuild build = [] {
    EngineBuild b;
    b.family = "escpage";
    b.page_loop.routine = Variant::kEscPage;
    b.page_loop.document_per_batch = true;
    b.job_signal.routine = Variant::kEscPage;
    b.job_signal.enddoc_writer_job_end = false;
    b.form_load.filled_box_on_page = true;
    b.stack.output = Variant::kEscPage;
    b.stack.first = Variant::kEscPage;
    b.stack.end_document = true;
    // A stacked page file that cannot be read (the pages before it are in their document).
    b.stack.unreadable_file_status = paxabi::kStackFileFailed;
    b.pm.routine = Variant::kEscPage;
    b.image_field_mono_bmp_only = true;
    b.items_at_adjusted_place = true;
    b.verbs.routine = Variant::kEscPage;
    return b;
  }();
  return build;
}

}  // namespace engine
