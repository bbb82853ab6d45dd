// The PDF writer's page output: Page_OutPDF writes one page part of the engine's current page
// into the open document (opening it first), in a fixed order — patterns, fonts, the form's
// overlay stream, the page object with its resources, then the page's content stream. The
// overlay list keeps one overlay stream per form and document; the inline-form mode instead
// draws the form's fixed items into every page's own content, from the engine's page view
// with those items folded in (engine/inline_form.h).
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/inline_form.h"
#include "engine/print_job.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "pdfwriter/pdf_binding.h"
#include "pdfwriter/pdf_image.h"
#include "pdfwriter/pdf_writer.h"

namespace engine {
// The field underlines (the engine's underline part); absent in an engine without it.
void DrawUnderLine() __attribute__((weak));
}  // namespace engine

namespace pdf {
namespace {

using engine::Tables;

// The overlay list holds form names of up to this many bytes (longer names are cut: two
// forms that differ only past it would share an overlay, which no real path does).
constexpr size_t kOverlayNameMax = 259;

struct PageOutState {
  bool stationDone = false;
  std::vector<PdfOverlay> overlays;
};

PageOutState& S() {
  static PageOutState s;
  return s;
}

std::string CurrentFormName() {
  const std::string& path = engine::State().form_path;
  return path.substr(0, std::min(path.size(), kOverlayNameMax));
}

PdfPaper PagePaper() {
  const engine::PageRecord& p = Tables().page;
  PdfPaper paper;
  paper.size = p.Size;
  paper.landscape = p.Landscape != 0 ? 1 : 0;
  paper.freeWidth = p.PaperWidth;
  paper.continuousLength = p.PaperLength;
  return paper;
}

// The field loops report failures through this flag: the engine's field operations return
// nothing.
bool g_fieldFailed = false;

// Failure exit of the page: the document is marked failed so its end discards it rather than
// leaving a file with a page missing. A file that cannot be created or written answers its
// file status, anything else -10; every later page of the job answers the same.
int FailPage() {
  PdfDocumentState& d = Doc();
  engine::UnfoldFormItems();
  d.failed = d.fd >= 0 || d.failed;
  d.stopFlag = true;
  if (d.jobStatus == 0) d.jobStatus = d.fileStatus != 0 ? d.fileStatus : -10;
  engine::SetErrStatus(d.jobStatus, "");
  return 0;
}

}  // namespace

const std::vector<PdfOverlay>& OverlayList() { return S().overlays; }
void ClearOverlayList() { S().overlays.clear(); }

void SetupWindowStation() {
  // A process here always has the display it was started with (or none, which PDF output
  // does not need): there is no station to switch to, so only the job's mark is set.
  S().stationDone = true;
}

void RestoreWindowStation() { S().stationDone = false; }

int DrawPictureFilePDF() { return 1; }

int FindOverlayStream() {
  std::string name = CurrentFormName();
  const auto& list = S().overlays;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].form == name) return static_cast<int>(i) + 1;
  return 0;
}

// The font numbers an overlay stream depends on: the page's resources give them anew on
// every page, so a later page that adds a vertical or half-width font renumbers the others.
std::vector<int> FontNames() {
  const PdfFontTables& f = Doc().fonts;
  std::vector<int> names(f.verticalRes, f.verticalRes + 8);
  names.insert(names.end(), f.halfWidthRes, f.halfWidthRes + 4);
  names.push_back(f.barcodeRes);
  return names;
}

int PdfWriteOverlay() {
  const engine::EngineTables& t = Tables();
  Doc().page.overlayObject = 0;
  if (t.ftext.count <= 0 && t.fline.count <= 0 && t.fbox.count <= 0) return 1;
  PdfAssignFontResources();
  std::vector<int> names = FontNames();
  int found = FindOverlayStream();
  if (found && S().overlays[static_cast<size_t>(found - 1)].fontNames == names) {
    Doc().page.overlayObject = S().overlays[static_cast<size_t>(found - 1)].object;
    return 1;
  }
  // A form's overlay whose font names this page gives to other fonts is written again with
  // this page's names; the pages before keep the stream they named.
  if (!PdfBeginStream() || !PdfPutText("q\r\n0.18 0 0 0.18 0 0 cm\r\n")) return 0;
  if (!PdfDrawFormBoxes(0) || !PdfDrawFormLines(0)) return 0;
  PdfForgetTextState();
  if (!PdfDrawFormTexts(0) || !PdfPutText("Q\r\n")) return 0;
  int object = 0;
  if (!PdfEndStream(&object)) return 0;
  if (found)
    S().overlays[static_cast<size_t>(found - 1)] = {CurrentFormName(), object, names};
  else
    S().overlays.push_back({CurrentFormName(), object, names});
  Doc().page.overlayObject = object;
  return 1;
}

// The field operations of the writer interface end here; a failed drawing fails the page.
void NoteFieldResult(int result) {
  if (!result) g_fieldFailed = true;
}

int Page_OutPDF() {
  PdfDocumentState& d = Doc();
  PdfSettings& cfg = Settings();
  if (!S().stationDone) SetupWindowStation();
  if (d.stopFlag) {
    if (d.jobStatus != 0) engine::SetErrStatus(d.jobStatus, "");
    return 0;
  }
  d.debug = engine::State().trace_level != 0;
  if (d.fd < 0) {
    PdfReadOpenSettings();
    d.spoolFileName = engine::SpoolFileName();  // a name the application set wins over [PDF]
    d.docName = engine::PmDocName();            // the Info dictionary's title
    if (!PdfOpenDocument()) return FailPage();
    ClearOverlayList();
    PdfReadPageSettings();
  }
  d.page.paper = PagePaper();
  d.page.narrowing = Tables().page.Unused12 == 1;

  int patterns = PdfMarkPagePatterns();
  bool patternsWritten = false;
  if (PdfPatternsPending()) {
    if (!PdfWritePatterns()) return FailPage();
    patternsWritten = true;
  }
  if (!PdfWritePageFonts()) return FailPage();
  d.gaijiPage.clear();
  d.gaijiIndex = 0;
  PdfSetGeometry(d.page.paper, Tables().page.AdjustX, Tables().page.AdjustY);
  // Inline-form mode: the engine's page view with the form's fixed items folded in.
  if (cfg.inlineFormData && !engine::FoldFormItemsIntoPage()) return FailPage();
  // The page's pictures are embedded before the page object names them.
  if (!PdfPrepareImages()) return FailPage();
  if (cfg.gaijiToImage == 2 && !PdfCollectGaiji()) return FailPage();
  if (!PdfWriteUnderStream()) return FailPage();
  if (!PdfWriteOverlay()) return FailPage();
  if (!PdfWritePage(PdfPageImageCount(), patternsWritten, patterns)) return FailPage();

  if (!PdfBeginStream()) return FailPage();
  std::string head = cfg.barcodeResol != 400 ? "q\r\n" : "";
  head += "0.18 0 0 0.18 0 0 cm\r\nq\r\n";
  if (!PdfPutText(head) || !PdfDrawBoxes(0) || !D_LinePDF(0)) return FailPage();
  // The underlines reach the writer through its line operation, which notes failures.
  g_fieldFailed = false;
  if (engine::DrawUnderLine) engine::DrawUnderLine();
  if (g_fieldFailed || !PdfPutText("Q\r\n")) return FailPage();
  PdfForgetTextState();
  if (!PdfDrawTexts(0)) return FailPage();
  g_fieldFailed = false;
  engine::FieldsOut();
  engine::MFieldsOut();
  if (g_fieldFailed) return FailPage();
  if (!PdfBarcodePass() || !PdfPlaceImages() || !PdfPlaceImageFields()) return FailPage();
  // The "q" put for barcodes at another resolution is used up when a barcode switched the
  // stream to their scale; otherwise it is closed here, so the stream's states balance.
  if (cfg.barcodeResol != 400 && !PdfBarcodeScaleSwitched() && !PdfPutText("Q\r\n"))
    return FailPage();
  int object = 0;
  if (!PdfEndStream(&object)) return FailPage();
  d.gaijiPage.clear();
  d.gaijiIndex = 0;
  engine::UnfoldFormItems();
  return 1;
}

}  // namespace pdf
