// The PDF back-end: the engine joined with the PDF writer. This file states the writer's
// operations as the engine's writer table and this back-end's descriptor (its eight verbs
// past the engine's 72, its page-loop variant), and at InitPrinter installs what this
// back-end does differently from the engine: the document end of "/{ENDDOC}", the eject that
// only prints pending repeated copies, RIDC and PVSP, the job signals with the PDF document's
// end, and the "$SPOOLFILENAME$" attribute that tells the application the name of the file
// written.
//
// The job end keeps every error the document's end raised: the engine's pass of "/{IMGE}/"
// after it would otherwise reset the status to 0 and report a lost file as success.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/stack.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "pdfwriter/pdf_binding.h"
#include "pdfwriter/pdf_image.h"
#include "pdfwriter/pdf_writer.h"
#include "platform/export.h"
#include "platform/profile.h"
#include "platform/sjis.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace pdfout {

void InstallPmSteps();  // pdfout_pm.cc

namespace {

// The status the application reads after a document could not be finished (as any failed
// write of the PDF writer).
constexpr int kWriteFailed = -10;
// The previewer's print answer: the job end leaves it for the application.
constexpr int kPreviewPrint = 77;
// GetAttribute's out buffer: 256 bytes in every caller.
constexpr size_t kAttributeRoom = 256;

// Ends the open document; a document that could not be finished is reported.
void EndDocument() {
  if (pdf::Doc().fd < 0) return;
  if (pdf::PdfEndDocument() == 0) engine::SetErrStatus(kWriteFailed, "(PdfEndDocument)");
}

void JobEnd(int type) {
  switch (type) {
    case 0:
      pdf::D_JobEndPDF(0);
      break;
    case 1:
      EndDocument();
      pdf::RestoreWindowStation();
      break;
    default:  // 2: the engine's "/{ENDDOC}" calls it before the print-manager steps; this
              // back-end ends its document after them (DoEndDoc).
      break;
  }
}

void PageOut() { pdf::Page_OutPDF(); }
// The QR codes of a repeated copy just laid out are made by the PDF writer (copy mode 1).
// The QR step has set its own status when it fails.
void QrCopyStep() { pdf::PdfWriteQRImages(1); }
void FieldSub(int field, int slot, int repeat) {
  pdf::NoteFieldResult(pdf::D_FieldSubPDF(field, slot, repeat, 0));
}
void MFieldSub(int mfield, int buffer, int repeat) {
  pdf::NoteFieldResult(pdf::D_MFieldSubPDF(mfield, buffer, repeat, 0));
}
void WriteLine() { pdf::NoteFieldResult(pdf::D_LinePDF(0)); }
void Resolution(int* x, int* y) {
  if (x) *x = 400;
  if (y) *y = 400;
}

engine::VerbAction g_engineEndDoc = nullptr;

// "/{ENDDOC}": the engine's print-manager job end and set-up first, then the document's end.
void DoEndDoc(const engine::Command& cmd) {
  if (g_engineEndDoc) g_engineEndDoc(cmd);
  EndDocument();
}

// "/{RIDC n}/": in a page-overflow run, a repeat number past the current field's repeats
// (after the run's offset) is refused with -1.
void DoRidc(const engine::Command& cmd) {
  const engine::EngineState& st = engine::State();
  if (cmd.args.empty() || st.overflow_p == 0) return;
  const engine::Table<engine::FieldRecord>& fields = engine::Tables().field;
  int f = st.current_field;
  int rp = fields.rec && f >= 0 && f < fields.count ? fields.rec[f].RpCnt : 0;
  if (atoi(cmd.args[0].c_str()) - st.repeat_offset > rp + 1) engine::State().status = -1;
}

// "/{EJCT}/": a PDF page has no sheet to eject; only pending repeated copies are printed.
void DoEject(const engine::Command&) {
  if (engine::Services().rensya_output) engine::Services().rensya_output();
}

// The job signals. The engine's steps (repeated copies, the writer's job end, the spooler)
// run first; at job end the "/{IMGE}/" pass follows as the application would send it, and
// the status from before it is put back when it held an error.
void JobSignal(int type) {
  engine::JobSignal(type);
  if (type != 1) return;
  int before = engine::EngineStatus();
  if (before == kPreviewPrint) return;
  char imge[] = "/{IMGE}/";
  engine::From1A(8, imge);
  if (before != 0) engine::State().status = before;
}

int (*g_engineAttribute)(const char*, const char*, char*) = nullptr;

int GetAttribute(const char* field, const char* item, char* out) {
  if (field && plat::SjisEqualNoCase(field, "$SPOOLFILENAME$")) {
    engine::EngineLog(5, "<<GetAttribute>> FieldName=[%s] Komoku=[%s]\r\n", field,
                      item ? item : "");
    if (out) {
      const std::string& name = pdf::Doc().fileName;
      size_t n = std::min(name.size(), kAttributeRoom - 1);
      memcpy(out, name.data(), n);
      out[n] = '\0';
      engine::EngineLog(5, "<<GetAttribute>> Data=[%s]\r\n", out);
    }
    engine::State().status = 0;
    return 0;
  }
  if (g_engineAttribute) return g_engineAttribute(field, item, out);
  if (out) out[0] = '\0';
  return engine::EngineStatus();
}

// The document end of this build's stack output: the pending print-buffer record, and the
// print-manager spool document when one is spooled to. This back-end starts no document on
// a printer, so there is none to end.
void StackDocumentEnd() {
  engine::FlushEscBuff();
  if (engine::SpoolMethod() > 0) engine::CallPmEndDoc();
}

// The engine's stacked-page printer ends quietly at a page file it cannot read; the pages
// before it stay in the document. The caller hears of it: -81 (stack file).
engine::VerbAction g_engineStkp = nullptr;
constexpr int kStackFileFailed = -81;

bool StackFilesReadable(int from, int to) {
  char buf[256] = {};
  plat::GetProfileStr("QZREPORT.INI", "Stack", "StackCount", "", buf, sizeof buf);
  if (!buf[0]) return true;
  int count = atoi(buf);
  int max = plat::GetProfileInt("QZREPORT.INI", "Stack", "MaxCount", 999);
  plat::GetProfileStr("QZREPORT.INI", "Stack", "Directory", "", buf, sizeof buf);
  std::string dir = buf;
  if (dir.empty()) {
    char cwd[4096];
    dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
  }
  for (int j = from < 1 ? 1 : from; j <= to && j <= count && j <= max; ++j)
    if (access(engine::StackFilePath(dir, j).c_str(), R_OK) != 0) return false;
  return true;
}

void DoStkp(const engine::Command& cmd) {
  bool readable = cmd.args.size() < 2 ||
                  StackFilesReadable(atoi(cmd.args[0].c_str()), atoi(cmd.args[1].c_str()));
  if (g_engineStkp) g_engineStkp(cmd);
  if (!readable && engine::Tables().page.Parts > 1 && engine::Tables().page.StackMode != 0)
    engine::SetErrStatus(kStackFileFailed, "(StackOutput)");
}

// Runs at every InitPrinter, after every engine part has installed its own steps.
int InitPrinterHook() {
  engine::EngineServices& s = engine::Services();
  if (s.get_attribute != GetAttribute) {
    g_engineAttribute = s.get_attribute;
    s.get_attribute = GetAttribute;
  }
  s.job_signal = JobSignal;
  if (engine::GetVerbAction(engine::kVerbENDDOC) != DoEndDoc)
    g_engineEndDoc = engine::GetVerbAction(engine::kVerbENDDOC);
  engine::SetVerbAction(engine::kVerbENDDOC, DoEndDoc);
  if (engine::GetVerbAction(engine::kVerbSTKP) != DoStkp)
    g_engineStkp = engine::GetVerbAction(engine::kVerbSTKP);
  engine::SetVerbAction(engine::kVerbSTKP, DoStkp);
  engine::SetVerbAction(engine::kVerbEJCT, DoEject);
  engine::SetVerbAction(engine::kVerbRIDC, DoRidc);
  InstallPmSteps();
  return 1;
}

// The verbs past the engine's 72. The fax and image hooks of the PDF writer are empty, so
// each is recognised (result 0) and does nothing.
const engine::BackendVerb kVerbs[] = {
    {"/{FAXF ", nullptr},           {"/{FAXD ", nullptr},  {"/{FAXS}/", nullptr},
    {"/{FAXE}/", nullptr},          {"/{FSTS ", nullptr},  {"/{ENDFAX}/", nullptr},
    {"/{IMAGEPRINTEND}/", nullptr}, {"/{IMGE}/", nullptr},
};

const engine::WriterOps kWriter = [] {
  engine::WriterOps w;
  w.D_FieldSubXXXX = FieldSub;
  w.D_MFieldSubXXXX = MFieldSub;
  w.Write_Line = WriteLine;
  w.Page_Out = PageOut;
  w.D_JobEnd = JobEnd;
  w.D_GetResolution = Resolution;
  return w;
}();

// The stack output: no spool document started, STD_End once after the pages, and the
// document end above after them; StackOutputFirst as the screen back-end builds it.
const engine::StackOutputParams kStack = [] {
  engine::StackOutputParams p;
  p.start_document = false;
  p.std_end_per_page = false;
  p.end_document = true;
  p.first_like_screen = true;
  p.document_end = StackDocumentEnd;
  return p;
}();

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "pdfout";
  d.init_printer = InitPrinterHook;
  d.writer = &kWriter;
  d.verbs = kVerbs;
  d.verb_count = static_cast<int>(sizeof kVerbs / sizeof kVerbs[0]);
  // On screen output no paper reduction and no stacking; the page loops never ask the print
  // manager (its steps are "/{ENDDOC}" and the job signals); STD_End once per page; no
  // Comout stream.
  d.page_loop.screen_output_test = true;
  d.page_loop.asks_print_manager = false;
  d.page_loop.std_end_per_part = false;
  d.page_loop.comout_stream = false;
  d.page_loop.test_data_as_input = true;
  d.page_loop.printer_document = false;
  d.stack = &kStack;
  d.qr_copy_step = QrCopyStep;
  d.pm_initialize_at_init = false;
  return d;
}();

struct Registration {
  Registration() { engine::RegisterBackend(&kDescriptor); }
} g_registration;

}  // namespace
}  // namespace pdfout
