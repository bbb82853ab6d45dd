// The PDF back-end: the engine joined with the PDF writer. This file states the writer's
// operations as the engine's writer table, and at InitPrinter installs what this back-end
// does differently from the engine: the document end of "/{ENDDOC}", the eject that only
// prints pending repeated copies, the job signals with the PDF document's end, and the
// "$SPOOLFILENAME$" attribute that tells the application the name of the file written.
//
// The job end keeps every error the document's end raised: the engine's pass of "/{IMGE}/"
// after it would otherwise reset the status to 0 and report a lost file as success.
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/status.h"
#include "engine/writer.h"
#include "pdfwriter/pdf_binding.h"
#include "pdfwriter/pdf_writer.h"
#include "platform/export.h"
#include "platform/sjis.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace pdfout {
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
    default:  // 2: "/{ENDDOC}" through the engine's own action (replaced below)
      EndDocument();
      break;
  }
}

void PageOut() { pdf::Page_OutPDF(); }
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

// "/{ENDDOC}": the print-manager steps first, then the document's end.
void DoEndDoc(const engine::Command&) {
  engine::FlushEscBuff();
  engine::PmEndDoc();
  if (engine::Services().pm_initialize) engine::Services().pm_initialize();
  EndDocument();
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

// Runs at every InitPrinter, after every engine part has installed its own steps.
int InitPrinterHook() {
  engine::EngineServices& s = engine::Services();
  if (s.get_attribute != GetAttribute) {
    g_engineAttribute = s.get_attribute;
    s.get_attribute = GetAttribute;
  }
  s.job_signal = JobSignal;
  engine::SetVerbAction(engine::kVerbENDDOC, DoEndDoc);
  engine::SetVerbAction(engine::kVerbEJCT, DoEject);
  return 1;
}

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

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "pdfout";
  d.init_printer = InitPrinterHook;
  d.writer = &kWriter;
  return d;
}();

struct Registration {
  Registration() { engine::RegisterBackend(&kDescriptor); }
} g_registration;

}  // namespace
}  // namespace pdfout
