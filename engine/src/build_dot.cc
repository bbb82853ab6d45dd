// The dot build of the engine, carried by the dot-impact and label back-ends (their layer,
// writers/dotimpact/, turns every element of a page into fields and prints it in one pass):
// what it does differently from the reference build, stated once as data of its EngineBuild.
//
// - Outside job spool mode every page is a spool document of its own, opened before the
//   writer's set-up and closed after the last copy; the set-up runs for a new form only.
// - The engine loop makes every copy of the Page record; a page prints its first page part
//   only unless the print manager takes it.
// - No banner page, no paper reduction, no Move objects per part, no QR codes.
// - "/{EOFD}/" of a page without field data prints it when the form has pictures.
// - The test page: one part, picture fields named "Dummy", the field count restored after it.
// - The eject marks a new form: the next page sets the printer up and registers again.
// - The form reader passes over fBox, Move and QRCode lines (the counter still counts them)
//   and gives the Line table no spare records.
// - InitPrinter calls no writer initialisation: the writer sets up in STD_Init.
// - The stacked pages are a document of their own in every spool mode, with no writer job
//   end; "/{ENDDOC}" sends the writer nothing.
// - STKM, STKD, XATR and DEJT do nothing; "/{FEED a,b}/" is the writer's Pctl_Feed(a, b).
// - "/{OWVIEWER}/" redirects the three profile calls (string and number reads, writes) of
//   every settings file the engine names, once per load.
// - The print manager: a stored page keeps the form name of the last READ and carries no
//   barcode element block; the layer fills the page's work tables and writes the addresses of
//   the tables it grew back into the caller's set (LayerBuild's hooks).
// The dot printers' row (DotPrinterBuild) is this one with BIND doing nothing too.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/work_tables.h"
#include "engine/writer.h"
#include "engine_parts.h"
#include "platform/profile.h"

namespace engine {
namespace {

void DotAccepted(const Command&) {}

// A feed of fewer than two amounts has nothing to feed.
void DotFeed(const Command& cmd) {
  if (cmd.args.size() < 2) return;
  WriterPctl_Feed(atoi(cmd.args[0].c_str()), atoi(cmd.args[1].c_str()));
}

// The viewer's settings folder (WIN.INI [OW Viewer] InstallDir) for the string reads, the
// number reads and the writes of every settings file. Judged by the first: once in place a
// second command returns at once. An empty InstallDir installs nothing (the files would go
// to the root).
void DotRedirectProfile(const Command&) {
  EngineState& st = State();
  if (st.viewer_redirect) return;
  const std::string dir = ViewerInstallDir();
  if (dir.empty()) return;
  static plat::ProfileRedirect redirect;
  const std::vector<std::string> files = {"QZREPORT.INI", "QZRDEFLT.INI", "QZRPRMNG.INI",
                                          "QZRSRCDV.INI", "QZRPDFNT.INI"};
  redirect.dir = dir;
  redirect.string_reads = files;
  redirect.int_reads = files;
  redirect.writes = files;
  plat::SetProfileRedirect(&redirect);
  st.viewer_redirect = true;
}

constexpr VerbOverride kDotVerbs[] = {
    {kVerbSTKM, DotAccepted, VerbOrder::kInstead},
    {kVerbSTKD, DotAccepted, VerbOrder::kInstead},
    {kVerbXATR, DotAccepted, VerbOrder::kInstead},
    {kVerbDEJT0, DotAccepted, VerbOrder::kInstead},
    {kVerbDEJT, DotAccepted, VerbOrder::kInstead},
    {kVerbFEED, DotFeed, VerbOrder::kInstead},
    {kVerbOWVIEWER, DotRedirectProfile, VerbOrder::kInstead},
};

// The dot printers accept BIND too, doing nothing.
constexpr VerbOverride kDotPrinterVerbs[] = {
    {kVerbSTKM, DotAccepted, VerbOrder::kInstead},
    {kVerbSTKD, DotAccepted, VerbOrder::kInstead},
    {kVerbXATR, DotAccepted, VerbOrder::kInstead},
    {kVerbDEJT0, DotAccepted, VerbOrder::kInstead},
    {kVerbDEJT, DotAccepted, VerbOrder::kInstead},
    {kVerbFEED, DotFeed, VerbOrder::kInstead},
    {kVerbBIND, DotAccepted, VerbOrder::kInstead},
    {kVerbOWVIEWER, DotRedirectProfile, VerbOrder::kInstead},
};

bool DotEngineCopies() { return true; }

}  // namespace

const VerbOverride* DotVerbRows(int* count) {
  *count = static_cast<int>(sizeof kDotVerbs / sizeof kDotVerbs[0]);
  return kDotVerbs;
}

const VerbOverride* DotPrinterVerbRows(int* count) {
  *count = static_cast<int>(sizeof kDotPrinterVerbs / sizeof kDotPrinterVerbs[0]);
  return kDotPrinterVerbs;
}

const EngineBuild& DotBuild() {
  static const EngineBuild build = [] {
    EngineBuild b;
    b.family = "dot";
    PageLoopVariant& loop = b.page_loop;
    loop.document_per_batch = true;
    loop.paper_scaling = false;
    loop.part_moves = false;
    loop.banner_page = false;
    loop.first_part_only_without_pm = true;
    loop.test_one_part = true;
    loop.test_picture_text = "Dummy";
    loop.eofd_prints_pictures = true;
    loop.eject_marks_new_form = true;
    b.engine_makes_copies = DotEngineCopies;
    b.stack.output = Variant::kEscPage;
    b.stack.first = Variant::kEscPage;
    b.stack.end_document = true;
    b.job_signal.enddoc_writer_job_end = false;
    b.job_signal.releases_qr = false;
    b.form_load.skips_fbox_move_qr = true;
    b.form_load.line_spares = false;
    b.writer_init_printer = false;
    b.field_work_tables = true;
    b.field_tables_grown = GrowWorkTables;
    b.layout.label_field_count = true;
    b.field.dot_text_layout = true;
    b.field.link_skips_rules = true;
    b.verbs.routine = Variant::kDot;
    b.pm.routine = Variant::kEscPage;
    b.pm.barcode_block = false;
    return b;
  }();
  return build;
}

// The dot printers (pr201out, escpout): the dot build with BIND accepted. Their writer's
// end-of-job step (job_signal.writer_end_step) and the verb EMPH are their descriptors'.
const EngineBuild& DotPrinterBuild() {
  static const EngineBuild build = [] {
    EngineBuild b = DotBuild();
    b.family = "dot-printer";
    b.verbs.routine = Variant::kDotPrinter;
    return b;
  }();
  return build;
}

}  // namespace engine
