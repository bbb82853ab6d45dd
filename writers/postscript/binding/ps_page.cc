// The spine of the PostScript writer in the engine: InitPrinterPS, the whole output of one
// page (Page_Out) in its fixed order, the document end (PsJobEnd), the blank back page of
// duplex printing, the line road into the production printer's sink, and the writer table.
#include <cstring>
#include <string>

#include "engine/barcode_field.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/paint_field.h"
#include "engine/print_job.h"
#include "engine/status.h"
#include "engine/underline.h"
#include "engine/writer.h"
#include "ps_state.h"
#include "pswriter/ps_prolog.h"
#include "writercommon/clock.h"

namespace ps {
namespace {

class EngineLineOut : public PsLineOut {
 public:
  void Line(std::string_view text) override { PutPsLine(text); }
};

bool DebugOn() {
  const engine::EngineState& st = engine::State();
  return st.debug_on || st.trace_level != 0;
}
void HostLog(const char* text, int level) { engine::CallKyDebugPrint(text, level); }
void HostStatus(int status) { engine::SetErrStatus(status, ""); }

// Weekday of a Gregorian date, 0 = Sunday (Sakamoto's method).
int Weekday(int y, int m, int d) {
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + t[(m - 1) % 12] + d) % 7;
}

PsClock ClockNow() {
  wc::LocalTime t = wc::Now();
  PsClock c{};
  c.weekday = Weekday(t.year, t.month < 1 ? 1 : t.month, t.day);
  c.month = t.month - 1;
  c.day = t.day;
  c.hour = t.hour;
  c.minute = t.minute;
  c.second = t.second;
  c.year = t.year;
  return c;
}

// The document name an application gave (PM_SetDocName); empty when none was given. Taken as
// kept, not through the spooler's name: a given name that reads as [Printer] DefaultDocName
// is still a given name.
const std::string& GivenDocName() { return engine::PmDocName(); }

PsPaperSize PagePaper() {
  const engine::PageRecord& p = engine::Tables().page;
  return PaperSizePoints(PsState().papers, p.Size, p.PaperWidth, p.PaperLength);
}

// The colours of a box in colour mode (psout); empty texts otherwise.
template <typename B>
void BoxColours(const B& b, PsBox& x) {
  x.frameColour = ColourOfRow(b.FrameColourKey);
  if (x.frameColour.empty()) return;
  if (x.fillKind == 17)
    x.fillColour = TintColorString(GetPsColorIndex(b.FillColourKey), b.Tint);
  else if (x.fillKind == 1)
    x.fillColour = ColourOfRow(b.FillColourKey);
}

// A page's Box or the form's fBox record as the box writer takes it.
template <typename B>
PsBox FromBox(const B& b) {
  PsBox x;
  x.left = b.X1, x.top = b.Y1, x.right = b.X2, x.bottom = b.Y2;
  x.cornerFlags = b.Corners, x.cornerSize = b.CornerSize;
  x.fillKind = b.Paint, x.tint = b.Tint, x.frame = b.Frame != 0;
  x.lineType = b.LineType, x.widthField = b.LineWidth, x.cornerStyle = b.CornerCut;
  x.widthIsAbsolute = b.WidthDirect != 0;
  BoxColours(b, x);
  return x;
}

std::vector<PsBox> FormBoxes() {
  std::vector<PsBox> out;
  const auto& t = engine::Tables().fbox;
  for (int i = 0; t.rec && i < t.count; ++i) out.push_back(FromBox(t.rec[i]));
  return out;
}

std::vector<PsBox> PageBoxes() {
  std::vector<PsBox> out;
  const auto& t = engine::Tables().box;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::BoxRecord& b = t.rec[i];
    if (!b.Printable || !engine::PartMaskPrints(b.Tsuzuri, sizeof b.Tsuzuri)) continue;
    out.push_back(FromBox(b));
  }
  return out;
}

void Segment(int x1, int y1, int x2, int y2, int type, int width, bool absolute, int colourRow) {
  PsWriterState& s = PsState();
  std::string colour = ColourLineOfRow(colourRow);
  if (!colour.empty()) PutPsLine(colour);
  PutPsSegment(PsOut(), s.page, s.drawCache, s.settings, x1, y1, x2, y2, type, width, absolute);
}

void Form_Write_Line() {
  const auto& t = engine::Tables().fline;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::FLineRecord& l = t.rec[i];
    Segment(l.X1, l.Y1, l.X2, l.Y2, l.LineType, l.LineWidth, l.WidthDirect != 0, l.ColourKey);
  }
}

void Write_Line() {
  const auto& t = engine::Tables().line;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::LineRecord& l = t.rec[i];
    if (!l.Printable || !engine::PartMaskPrints(l.Tsuzuri, sizeof l.Tsuzuri)) continue;
    Segment(l.X1, l.Y1, l.X2, l.Y2, l.LineType, l.LineWidth, l.WidthDirect != 0, l.ColourKey);
  }
}

const std::string& CurrentFormName() { return engine::State().form_path; }

void PutFormProc() {
  PsWriterState& s = PsState();
  const engine::EngineTables& t = engine::Tables();
  s.formProcedures.Define(
      PsOut(), CurrentFormName(), t.fbox.count > 0 || t.fline.count > 0, t.ftext.count > 0,
      s.settings.OutlineWidth,
      [&] {
        s.drawCache.Reset();
        PutBoxFrames(PsOut(), s.page, s.drawCache, s.settings, FormBoxes());
        Form_Write_Line();
      },
      [] { Form_Write_Text(); });
}

void PutPageSetup() {
  if (DeviceOptions()) return PutDevicePageSetup();
  PsWriterState& s = PsState();
  const engine::PageRecord& p = engine::Tables().page;
  if (s.pageCount == 0) s.savedPage = engine::PageRecord{};
  PutPsDscComment("BeginPageSetup");
  if (s.model && s.model->flags[kFlagPageSize] &&
      (s.pageCount == 0 || p.Size != s.savedPage.Size || p.ReduceKind != s.savedPage.ReduceKind)) {
    PsPaperSize paper = PagePaper();
    PutPageSize(PsOut(), paper.width, paper.height, p.ReduceKind);
  }
  PutPsDscComment("EndPageSetup");
  s.savedPage = p;
}

void StartDocumentOnce() {
  if (DeviceOptions()) return PsDeviceJobStart();
  PsWriterState& s = PsState();
  PutDscHeader(PsOut(), wc::UserName(), GivenDocName(), ClockNow());
  ReadPsSettings(s.settings, s.model);
  if (s.settings.UsePPDFile && !s.settings.PPDFileName.empty())
    ReadPpdPaperSizes(s.settings.PPDFileName.c_str(), s.papers);
  s.patternsDefined = false;
  PutPsSetup(PsOut(), s.settings.HWResolution, s.settings.TraySwitch);
}

void Page_Out();

}  // namespace

void PutDscHeaderForJob(const std::string& paperLine) {
  PutDscHeader(PsOut(), wc::UserName(), GivenDocName(), ClockNow(), paperLine);
}

namespace {

// A page run through silently (counters and document calls only), then its page comment
// and an empty page: the back of the last sheet of a duplex document.
void BlankBackPage() {
  PsWriterState& s = PsState();
  s.blankPageMode = true;
  Page_Out();
  s.blankPageMode = false;
  PutPsDscComment(Fmt("Page: %d %d", s.pageCount, s.pageCount));
  PutPsLine("showpage");
}

void Page_Out() {
  PsWriterState& s = PsState();
  const bool job_mode = engine::IsJobSpoolMode() != 0;
  if (!job_mode) engine::StartDocument();
  // "/{DUPL " and Plex stand in for the page record's duplex type and binding shift.
  engine::ApplyJobOverrides();
  if (IsDp300Model()) Dp300PageStart(&PsJobEnd);
  if (s.pageCount == 0) {
    // Every spool document that opens a PJL job closes it (PsJobEnd, or the page's own end
    // outside job spool mode), so a document's first page opens one where none is open.
    PutPjlJobHeaderOnce();
    StartDocumentOnce();
  }
  if (DeviceOptions()) DecidePsColorMode();

  std::vector<PsBox> fboxes = FormBoxes(), pboxes = PageBoxes();
  if (!s.patternsDefined) {
    std::vector<PsBox> all = fboxes;
    all.insert(all.end(), pboxes.begin(), pboxes.end());
    if (BoxesNeedPatterns(all)) {
      PutPsPatterns(PsOut());
      s.patternsDefined = true;
    }
  }

  const engine::PageRecord& p = engine::Tables().page;
  PsPaperSize paper = PagePaper();
  // [PostScript] Adjust may hold any int: the sums in 64 bits, kept within 2^28 dots.
  auto origin = [](long long v) {
    return static_cast<int>(v < -(1LL << 28) ? -(1LL << 28) : v > (1LL << 28) ? 1LL << 28 : v);
  };
  s.page.originX = origin(0LL + p.AdjustX + s.settings.AdjustX);
  s.page.originY = origin(0LL + s.settings.AdjustY - p.AdjustY);
  s.page.pageHeight = PageHeight400(paper.height);
  s.page.resolution = s.settings.Resolution;
  s.page.landscape = p.Landscape != 0;

  PutFormProc();
  PutPsDscComment(Fmt("Page: %d %d", s.pageCount + 1, s.pageCount + 1));
  PutPageSetup();
  int shiftX = 0, shiftY = 0;
  if (!DeviceOptions()) GetImageShift(&shiftX, &shiftY);
  PutPageMatrix(PsOut(), paper.width, paper.height, p.Landscape != 0, p.ReduceKind, shiftX, shiftY,
                s.settings.Resolution, DeviceOptions() ? BindingShiftLine() : std::string());
  PutPsLine("0 slj\r\n0 slc");

  s.drawCache.Reset();
  PutBoxFills(PsOut(), s.page, s.drawCache, s.settings, fboxes);
  PutBoxFills(PsOut(), s.page, s.drawCache, s.settings, pboxes);
  // The painted field backgrounds go under the pictures, boxes, lines and texts.
  if (DeviceOptions()) engine::PaintField();
  PutPictures();
  s.formProcedures.Call(PsOut(), CurrentFormName());
  s.drawCache.Reset();
  PutBoxFrames(PsOut(), s.page, s.drawCache, s.settings, pboxes);
  s.drawCache.Reset();
  Write_Line();
  engine::DrawUnderLine();
  PutPsLine("0 g [] 0 sd");
  PutPsLine(s.settings.OutlineWidth + " slw");
  // The form's procedure has just set the fonts and grey of its own texts, and the cache
  // still holds the last page's fields: a multi-line field with the same look would be
  // printed in the form text's font, or black where it should be white.
  s.textCache.Reset();
  engine::MFieldsOut();
  engine::GetBarcodeImage(s.settings.BarcodeResol);
  PutPsLine(s.settings.OutlineWidth + " slw");
  s.textCache.Reset();
  Write_Text();
  engine::FieldsOut();
  PutPsLine("showpage");
  if (!job_mode) {
    // Each page is a spool document of its own, so it must run on its own: it closes the
    // procedure set and the next page starts again with ticket, header, prolog and setup.
    PutPsTrailer(PsOut(), 1);
    PutPjlJobEndIfOpen();
    // The page is the spool job's last document: its end sheet is spliced in here.
    if (IsDp300Model()) FinishDpaTempFile(1);
    engine::FlushEscBuff();
    engine::CallPmEndPage();
    engine::EndDocument();
  }
  ++s.pageCount;
  ++s.docPageCount;
  CountSide();
  if (!job_mode) {
    s.formProcedures.Clear();
    s.patternsDefined = false;
    s.pageCount = 0;
    // The document (one page) has ended; a blank back page would be a sheet of its own.
    s.ejectRequest = false;
    return;
  }
  if (engine::State().eject_switch && s.ejectRequest && engine::Tables().page.Duplex > 0 &&
      SideParityCount() % 2 == 1) {
    s.ejectRequest = false;
    BlankBackPage();
  }
  s.ejectRequest = false;
}

void D_EjectPS() {
  // Outside job spool mode every page ended its own document: the sheet is out already.
  if (!engine::IsJobSpoolMode()) return;
  if (engine::Tables().page.Duplex > 0 && SideParityCount() % 2 == 1) BlankBackPage();
}

// The page's boxes of the moment: the field painter's one box (Box slot 0).
void Write_Box() {
  PsWriterState& s = PsState();
  PutBoxFills(PsOut(), s.page, s.drawCache, s.settings, PageBoxes());
  s.drawCache.Reset();
}

// psout's STD_Init: the ORVEX8000's PJL header at the start of a job in job spool mode (a
// document outside it opens its own at its page).
void StdInitPS() {
  if (DeviceOptions() && engine::IsJobSpoolMode() && PsState().pageCount == 0)
    PutPjlJobHeaderOnce();
}

void SetRasterColourRowPS(int32_t row) { PsState().device.imageColorRow = row; }

void D_JobEndPS(int type) { PsJobEnd(type); }
void WriteLineOp() { Write_Line(); }
int InitPrinterOp() { return InitPrinterPS(); }

// "/{DEJT}/": an eject is wanted after the current page.
void DejtRequest(const engine::Command&) { PsState().ejectRequest = true; }

void XatrVerb(const engine::Command& cmd) {
  std::string item = cmd.args.size() > 0 ? cmd.args[0] : "";
  std::string value = cmd.args.size() > 1 ? cmd.args[1] : "";
  engine::JobOverrides& o = engine::Job().overrides;
  DuplexOverride d{o.duplex, o.binding};
  SetXeroxAttribute(PsState().attrs, d, item.c_str(), value.c_str());
  o.duplex = d.mode;
  o.binding = d.bindingShift;
}

// "/{DEJT}/" and "/{XATR " are this writer's.
constexpr engine::VerbOverride kVerbs[] = {
    {engine::kVerbDEJT0, DejtRequest, engine::VerbOrder::kInstead},
    {engine::kVerbXATR, XatrVerb, engine::VerbOrder::kInstead},
};

// Constant-initialised: a back-end registers (and resolves these verbs) during the load.
constexpr engine::WriterOps kOps = [] {
  engine::WriterOps w;
  w.D_FieldSubXXXX = D_FieldSubPS;
  w.D_MFieldSubXXXX = D_MFieldSubPS;
  w.D_BitmapXXXX = D_BitmapPS;
  w.D_BarcodeBars = D_BarcodeBarsPS;
  w.Write_Line = WriteLineOp;
  w.InitPrinterXXXX = InitPrinterOp;
  w.STD_Init = StdInitPS;
  w.Write_Box = Write_Box;
  w.SetRasterColourRow = SetRasterColourRowPS;
  w.Page_Out = Page_Out;
  w.D_JobEnd = D_JobEndPS;
  w.D_Eject = D_EjectPS;
  w.QrCopyStep = PsQrCopyStep;
  w.BarcodeVectorMode = PsBarcodeVectorMode;
  w.ScaleBarcodeX = ScaleToBarcodeResolX;
  w.ScaleBarcodeY = ScaleToBarcodeResolY;
  // Pictures of a stored page are read from their files.
  w.no_memory_pictures = true;
  w.verbs = kVerbs;
  w.verb_count = static_cast<int>(sizeof kVerbs / sizeof kVerbs[0]);
  // STD_Init, STD_End, FormRegistStart, FormRegistEnd, D_FieldBegin, D_FieldEnd,
  // BannerPageOut, D_BarcodeXXXX, D_GetResolution, PictureRaster and PictureRaster2 are
  // empty in this writer.
  return w;
}();

}  // namespace

PsLineOut& PsOut() {
  static EngineLineOut out;
  return out;
}

void PutPsLine(std::string_view text) {
  if (PsState().blankPageMode) return;
  std::string line(text);
  line += "\r\n";
  if (!PsState().params.jobTicket) {
    engine::EscBuffWrite(static_cast<int>(line.size()), line.data());
    return;
  }
  PutOneLineDP300(line);
}

void PutPsDscComment(std::string_view text) {
  std::string line = "%%";
  line += text;
  PutPsLine(line);
}

void PsJobEnd(int type) {
  PsWriterState& s = PsState();
  if ((type != 1 && type != 2) || s.pageCount <= 0) {
    // A PJL job opened at STD_Init whose pages were all refused still ends.
    if ((type == 1 || type == 2) && engine::IsJobSpoolMode()) PutPjlJobEndIfOpen();
    if (type == 1) FreeFontMetrics();  // page spool mode ends every document at its page
    return;
  }
  if (engine::IsJobSpoolMode()) {
    PutPsTrailer(PsOut(), s.pageCount);
    PutPjlJobEndIfOpen();
    if (IsDp300Model()) FinishDpaTempFile(type);
    if (type == 2) engine::EndDocument();
  } else if (type == 2) {
    return;
  }
  s.formProcedures.Clear();
  FreeFontMetrics();
  s.pageCount = 0;
}

void SetPsWriterParams(const PsWriterParams& params) { PsState().params = params; }

const engine::WriterOps& PsWriterOps() { return kOps; }

int InitPrinterPS() {
  PsHost host;
  host.debugOn = DebugOn;
  host.log = HostLog;
  host.setErrStatus = HostStatus;
  SetPsHost(host);
  PsWriterState& s = PsState();
  if (s.params.deviceOptions)
    SelectPsModelAtInit();
  else
    s.model = GetPsModelEntry(engine::State().spec_driver.c_str());
  if (s.params.alwaysDp300) s.model = &PsModelTable()[kModelDp300];
  if (IsDp300Model()) ReadDp300DocSettings();
  return 1;
}

void ResetPsWriter() {
  PsWriterParams params = PsState().params;
  ResetDp300State();
  PsState() = PsWriterState{};
  PsState().params = params;
  ResetPsModelTable();
}

}  // namespace ps
