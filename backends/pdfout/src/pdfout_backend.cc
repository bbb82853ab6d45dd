// The PDF back-end: the engine's screen build joined with the PDF writer (whose operation
// table is writers/pdf/src/pdf_ops.cc). This file states this back-end's descriptor: the
// screen build with its deltas (no print-manager pages, no Comout stream, its own stack
// document end), its eight verbs past the engine's 72, and its own action for an engine verb:
// the document end after the engine's "/{ENDDOC}"; the "/{IMGE}/" pass after the job end, and
// the "$SPOOLFILENAME$" attribute that tells the application the name of the file written.
//
// The job end keeps every error the document's end raised: the engine's pass of "/{IMGE}/"
// after it would otherwise reset the status to 0 and report a lost file as success.

#include <cstdlib>
#include <cstring>
#include <string>

#include "abi/status.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/screen_verbs.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "pdfwriter/pdf_binding.h"
#include "pdfwriter/pdf_writer.h"
#include "platform/export.h"
#include "platform/profile.h"
#include "writercommon/spool_attribute.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace pdfout {

namespace {

// "/{ENDDOC}": after the engine's print-manager job end and set-up, the document's end.
void DoEndDoc(const engine::Command&) { pdf::PdfEndOpenDocument(); }

// "$SPOOLFILENAME$" is this back-end's: the name of the file written. Every other attribute
// is the engine's.
bool OwnAttribute(const char* field, const char* item, char* out, int* result) {
  if (!wc::SpoolFileNameAttribute(field, pdf::Doc().fileName, out)) return false;
  engine::EngineLog(5, "<<GetAttribute>> FieldName=[%s] Komoku=[%s]\r\n", field, item ? item : "");
  if (out) engine::EngineLog(5, "<<GetAttribute>> Data=[%s]\r\n", out);
  engine::State().status = 0;
  *result = 0;
  return true;
}

// The document end of this build's stack output: the pending print-buffer record, and the
// print-manager spool document when one is spooled to. This back-end starts no document on
// a printer, so there is none to end.
void StackDocumentEnd() {
  engine::FlushEscBuff();
  if (engine::SpoolMethod() > 0) engine::CallPmEndDoc();
}

// The engine's actions of these verbs, changed here.
constexpr engine::VerbOverride kOverrides[] = {
    {engine::kVerbENDDOC, DoEndDoc, engine::VerbOrder::kAfterEngine},
};

// The verbs past the engine's 72. The fax and image hooks of the PDF writer are empty, so
// each is recognised (result 0) and does nothing.
constexpr engine::BackendVerb kVerbs[] = {
    {"/{FAXF ", nullptr},           {"/{FAXD ", nullptr},  {"/{FAXS}/", nullptr},
    {"/{FAXE}/", nullptr},          {"/{FSTS ", nullptr},  {"/{ENDFAX}/", nullptr},
    {"/{IMAGEPRINTEND}/", nullptr}, {"/{IMGE}/", nullptr},
};

// The screen build with this back-end's deltas: the page loops never ask the print manager
// (its steps are "/{ENDDOC}" and the job signals) and InitPrinter does not set it up; no
// Comout stream. The stack output ends with the document end above; a page file that cannot
// be read is reported (-81, stack file).
const engine::EngineBuild kBuild = [] {
  engine::EngineBuild b = engine::ScreenBuild();
  b.page_loop.asks_print_manager = false;
  b.page_loop.comout_stream = false;
  b.pm.initialize_at_init = false;
  b.stack.document_end = StackDocumentEnd;
  // A stacked page file that cannot be read (the pages before it are in the document).
  b.stack.unreadable_file_status = paxabi::kStackFileFailed;
  return b;
}();

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "pdfout";
  d.build = &kBuild;
  d.writer = &pdf::PdfWriterOps();
  d.verbs = kVerbs;
  d.verb_count = static_cast<int>(sizeof kVerbs / sizeof kVerbs[0]);
  d.verb_overrides = kOverrides;
  d.verb_override_count = static_cast<int>(sizeof kOverrides / sizeof kOverrides[0]);
  d.before_job_signal = engine::ImgePassBeforeJobEnd;
  d.after_job_signal = engine::ImgePassAfterJobEnd;
  d.own_attribute = OwnAttribute;
  // While the previewer spools the print manager stays out of the job: its first answer is
  // 0 and every set-up ("/{ENDDOC}") makes it 0, over an answer the job start cached.
  d.pm_setup_held = engine::PreviewSpool;
  d.pm_kept_out = engine::PreviewSpool;
  return d;
}();

const engine::BackendRegistration g_registration(&kDescriptor);

}  // namespace
}  // namespace pdfout
