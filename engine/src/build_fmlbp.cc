// The FM-LBP build of the engine, carried by fmlbpout and by satoout (which takes its page
// loop): the dot build's page flow for a page printer, stated once as data of its EngineBuild.
//
// - From the dot build: outside job spool mode every page is a spool document of its own,
//   opened before the writer's set-up and closed after the last copy; the engine loop makes
//   every copy; no banner page; InitPrinter calls no writer initialisation (the writer sets
//   up in STD_Init).
// - Unlike the dot build: the paper reduction around the set-up and every page part and copy,
//   the Move objects of each part when no preview data was keyed in, the form's own number of
//   page parts, the form reader's fBox, Move and QR-code lines, and QR codes (the library is
//   released at the job end).
// - The command interpreter, the test page and the stacked pages as the ESC/Page build.
// - The job signal sends the writer no job end (the writer has none).
// - The extra offset of a repeated barcode, postal barcode or picture field is added in
//   1/400 inch, like the position and the pitch.
// - Image fields print 1-bit BMP pictures only, as in the ESC/Page build.
#include "abi/status.h"
#include "engine/build.h"
#include "engine/engine.h"

namespace engine {
namespace {

bool FmlbpEngineCopies() { return true; }

}  // namespace

const EngineBuild& FmlbpBuild() {
  static const EngineBuild build = [] {
    EngineBuild b;
    b.family = "fmlbp";
    PageLoopVariant& loop = b.page_loop;
    loop.document_per_batch = true;
    loop.banner_page = false;
    // The reduction, the Moves and every page part stay at the reference build's values.
    loop.paper_scaling = true;
    loop.part_moves = true;
    loop.first_part_only_without_pm = false;
    b.engine_makes_copies = FmlbpEngineCopies;
    b.stack.output = Variant::kEscPage;
    b.stack.first = Variant::kEscPage;
    b.stack.end_document = true;
    b.stack.unreadable_file_status = paxabi::kStackFileFailed;
    b.job_signal.writer_job_end = false;
    b.job_signal.enddoc_writer_job_end = false;
    b.writer_init_printer = false;
    b.image_field_mono_bmp_only = true;
    b.items_at_adjusted_place = true;
    b.barcode.repeat_offset_form_units = true;
    b.verbs.routine = Variant::kEscPage;
    return b;
  }();
  return build;
}

}  // namespace engine
