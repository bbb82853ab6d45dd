// Page output of the GDI writer: the page part drawn in its fixed order (pictures, boxes,
// form lines, form boxes, form texts, lines, texts, underlines, fields, multi-line fields,
// barcodes) on the page's device context, then handed to the printer; the object loops over
// the engine tables; the field and text drawing; and the writer's operation table.
//
// Pages are drawn straight onto the printer's PDF page: a PDF device keeps the vectors and the
// text, which a page bitmap would only turn into a picture of themselves.
//
// The abort procedure is pumped before each drawing step and between lines and texts; a
// cancelled page stops at once and is not handed off.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "abi/status.h"
#include "engine/barcode_field.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/paint_field.h"
#include "engine/pictures.h"
#include "engine/report_error.h"
#include "engine/qr_code.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "engine/underline.h"
#include "engine/writer.h"
#include "gdi_dot_image.h"
#include "gdi_emf.h"
#include "gdi_image_out.h"
#include "gdi_state.h"
#include "gdi_viewer.h"
#include "gdipreview/preview.h"
#include "platform/lasterror.h"
#include "platform/sjis.h"
#include "writercommon/char_pitch.h"
#include "writercommon/tiff_bmp.h"

namespace gdi {

void STD_Init();  // gdi_job.cc
void STD_End();
void GetJob();
bool RestartDocument();

namespace {

using engine::Tables;

// The rooms of a field's and a multi-line field's text with its zero. A slot may hold more
// (MaxFieldLen has no bound): the text is cut there, never inside a double-byte character.
constexpr size_t kFieldTextMax = 512;
constexpr size_t kMFieldTextMax = 256;

// At most `keep` bytes of a text that may lack its zero within its `size` bytes, cut at a
// character boundary.
std::string Bounded(const char* text, size_t size, size_t keep) {
  if (!text) return std::string();
  std::string_view t(text, strnlen(text, size));
  return std::string(t.substr(0, plat::SjisCutLength(t, keep)));
}
// A text of a record: all of its bytes up to its zero. A slot's text: what its room keeps.
std::string Bounded(const char* text, size_t size) { return Bounded(text, size, size); }
std::string SlotText(const char* text, size_t room) { return Bounded(text, room, room - 1); }

bool Prints(const char* mask, size_t room, uint8_t printable) {
  return printable != 0 && engine::PartMaskPrints(mask, static_cast<int>(room));
}

// The font-cache slot of the surface a text is drawn on. The page loops pass slot numbers
// as "mode - 1"; the direct call (mode 0) draws on slot 0, never slot -1.
int FontSlot(int mode) { return mode > 0 ? mode - 1 : 0; }

bool Cancelled() {
  Job& j = J();
  if (j.dialog_open && (j.printer || j.bitmap_pages)) AbortProcedure();
  return j.cancel;
}

// The character cell of a record in 1/400 inch, or in device dots for a form of device-dot
// metrics: a half-width character two thirds of the size, a full-width one and the height the
// whole size, all magnified by YokoBai; the run from its start to its end in dots across.
template <typename R>
wc::CharCell Cell(const R& r) {
  bool vertical = r.Direction != 0;
  if (!DeviceDotMetrics())
    return wc::CalcCharPitch(r.Size, r.YokoBaiNum, r.YokoBaiDen, r.TateBaiNum, r.TateBaiDen,
                             vertical, vertical ? r.Y : r.X, r.EndPos);
  const long long num = r.YokoBaiNum, den = r.YokoBaiDen != 0 ? r.YokoBaiDen : 1;
  wc::CharCell c;
  c.halfWidth = static_cast<int>(CharSizeToDots(r.Size, 0) * num / den);
  c.fullWidth = c.height = static_cast<int>(CharSizeToDots(r.Size, 1) * num / den);
  if (vertical) c.halfWidth = c.height;
  c.extent = ToDeviceX(r.EndPos - (vertical ? r.Y : r.X));
  return c;
}

// The first character's offsets of a device-dot form come in dots: back to 1/400 inch.
void OffsetsTo400(int* ox, int* oy) {
  if (!DeviceDotMetrics()) return;
  const Job& j = J();
  if (j.res_x > 0) *ox = static_cast<int>(static_cast<double>(*ox) / j.res_x * 400);
  if (j.res_y > 0) *oy = static_cast<int>(static_cast<double>(*oy) / j.res_y * 400);
}

template <typename R>
TextRun RunOf(const R& r, const wc::CharCell& cell, int p1, int p2, plat::Rgb color) {
  TextRun run;
  run.cell = cell;
  run.pitch = p1, run.pitch_frac = p2;
  run.vertical = r.Direction != 0;
  run.white = r.Meido != 0;
  run.face = r.ZenFont;
  run.han_face = r.HanFont;
  run.outline = r.OutLine != 0;
  run.shadow = r.Shadow != 0;
  run.bold = r.Bold, run.italic = r.Italic;
  run.angle = r.Rotation == 90 || r.Rotation == 180 || r.Rotation == 270 ? r.Rotation : 0;
  run.color = color;
  run.device_dots = DeviceDotMetrics();
  return run;
}

// --- Object loops -----------------------------------------------------------------------
template <typename R>
void BoxOut(const R& b) {
  DrawBox(ToDeviceX(b.X1), ToDeviceY(b.Y1), ToDeviceX(b.X2), ToDeviceY(b.Y2), b.Corners,
          ToDeviceX(b.CornerSize), ToDeviceY(b.CornerSize), b.Paint, b.Tint, b.Frame, b.LineType,
          b.LineWidth, b.CornerCut, b.WidthDirect, PaletteColour(b.FrameColourKey, J().set.line_color),
          PaletteColour(b.FillColourKey, J().set.line_color));
}

template <typename R>
void LineOut(const R& l) {
  DrawLine(ToDeviceX(l.X1), ToDeviceY(l.Y1), ToDeviceX(l.X2), ToDeviceY(l.Y2), l.LineType,
           l.LineWidth, l.WidthDirect, PaletteColour(l.ColourKey, J().set.line_color));
}

void Write_Box() {
  const auto& t = Tables().box;
  for (int i = 0; i < t.count && t.rec; ++i)
    if (Prints(t.rec[i].Tsuzuri, sizeof t.rec[i].Tsuzuri, t.rec[i].Printable)) BoxOut(t.rec[i]);
}

void Form_Write_Box() {
  const auto& t = Tables().fbox;
  for (int i = 0; i < t.count && t.rec; ++i) BoxOut(t.rec[i]);
}

void D_Line() {
  const auto& t = Tables().line;
  for (int i = 0; i < t.count && t.rec; ++i) {
    if (Cancelled()) return;
    if (Prints(t.rec[i].Tsuzuri, sizeof t.rec[i].Tsuzuri, t.rec[i].Printable)) LineOut(t.rec[i]);
  }
}

void Form_Write_Line() {
  const auto& t = Tables().fline;
  for (int i = 0; i < t.count && t.rec; ++i) {
    if (Cancelled()) return;
    LineOut(t.rec[i]);
  }
}

// One Text or fText record: the pitch of its characters, then its run.
template <typename R>
void DrawTextRecord(const R& r, int i, bool fixed, int /*slot*/) {
  std::string text = Bounded(r.Text, sizeof r.Text);
  wc::CharCell cell = Cell(r);
  int p1 = 0, p2 = 0;
  engine::GetTextMojikanPitch(fixed, i, text.c_str(), cell.extent, cell.halfWidth, cell.fullWidth,
                              cell.height, &p1, &p2);
  TextRun run = RunOf(r, cell, p1, p2, PaletteColour(r.ColourKey, J().set.text_color));
  run.x = r.X, run.y = r.Y, run.text = std::move(text);
  DrawText(run);
}

void D_Text(int slot) {
  const auto& t = Tables().text;
  for (int i = 0; i < t.count && t.rec; ++i) {
    if (Cancelled()) return;
    const engine::TextRecord& r = t.rec[i];
    if (Prints(r.Tsuzuri, sizeof r.Tsuzuri, r.Printable)) DrawTextRecord(r, i, false, slot);
  }
}

void Form_Write_Text(int slot) {
  const auto& t = Tables().ftext;
  for (int i = 0; i < t.count && t.rec; ++i) DrawTextRecord(t.rec[i], i, true, slot);
}

// --- Writer operations ------------------------------------------------------------------
void FieldSub(int field, int slot, int repeat) {
  const engine::EngineTables& t = Tables();
  engine::EngineState& st = engine::State();
  if (field < 0 || field >= t.field.count || !t.field.rec) return;
  if (!st.pFieldBuff || slot < 0 || slot >= st.slot_total) return;
  const engine::FieldRecord& f = t.field.rec[field];
  std::string text = SlotText(st.pFieldBuff[slot]->str, kFieldTextMax);
  // The name's copy only for a trace that keeps the line.
  if (st.trace_level != 0)
    Log(6, "(%d:%d:%d) [D_FieldSubEmulate] Name=[%s], Str=[%s]\r\n", field, repeat, slot,
        Bounded(f.Name, sizeof f.Name).c_str(), text.c_str());
  wc::CharCell cell = Cell(f);
  int p1 = 0, p2 = 0, ox = 0, oy = 0;
  engine::GetFieldMojikanPitch(false, field, slot, &text, cell.extent, cell.halfWidth,
                               cell.fullWidth, cell.height, &p1, &p2, &ox, &oy);
  OffsetsTo400(&ox, &oy);
  int x = f.X + t.adjust_x + ox, y = f.Y + t.adjust_y + oy;
  if (repeat > 0) {
    int shift = f.RepeatPitch * repeat + engine::ScaleByFieldRatio(f, repeat);
    (f.RepeatDir != 0 ? y : x) += shift;
  }
  engine::MaskFieldText(f, &text, cell.halfWidth, cell.fullWidth, p1, p2);
  // The occurrence being keyed in the preview takes FieldActiveColor.
  const plat::Rgb colour = J().active_field ? J().set.field_active_color
                           : f.Lock != 0   ? J().set.field_lock_color
                                           : J().set.field_color;
  TextRun run = RunOf(f, cell, p1, p2, PaletteColour(f.ColourKey, colour));
  run.x = x, run.y = y, run.text = std::move(text);
  run.spread = f.Hensyu == 4;
  // Viewer mode: the occurrence's highlight and rectangle record, from what it drew.
  const FieldMarks marks = ViewerFieldMarks(slot);
  TextExtent extent;
  if (marks.highlight || marks.record) RecordTextExtent(&extent);
  DrawText(run);
  RecordTextExtent(nullptr);
  if (marks.highlight || marks.record) ViewerFieldDrawn(marks, extent, Bounded(f.Name, sizeof f.Name));
}

void MFieldSub(int mfield, int buffer, int repeat) {
  const engine::EngineTables& t = Tables();
  engine::EngineState& st = engine::State();
  if (mfield < 0 || mfield >= t.mfield.count || !t.mfield.rec) return;
  if (!st.mfield_buffers || buffer < 0 || buffer >= st.mfield_total) return;
  const engine::MFieldRecord& m = t.mfield.rec[mfield];
  std::string text = SlotText(st.mfield_buffers[buffer].str, kMFieldTextMax);
  wc::CharCell cell = Cell(m);
  int p1 = 0, p2 = 0, ox = 0, oy = 0;
  engine::GetFieldMojikanPitch(true, mfield, buffer, &text, cell.extent, cell.halfWidth,
                               cell.fullWidth, cell.height, &p1, &p2, &ox, &oy);
  OffsetsTo400(&ox, &oy);
  int x = m.X + t.adjust_x + ox, y = m.Y + t.adjust_y + oy;
  if (repeat > 0 && m.RpCnt > 0) (m.RepeatDir != 0 ? y : x) += m.RepeatPitch * repeat;
  TextRun run = RunOf(m, cell, p1, p2, PaletteColour(m.ColourKey, J().set.field_color));
  run.x = x, run.y = y, run.text = std::move(text);
  run.spread = m.Hensyu == 4;
  DrawText(run);
}

void WriteLine() { D_Line(); }

void Resolution(int* x, int* y) {
  if (x) *x = J().res_x;
  if (y) *y = J().res_y;
}

// Bitmap objects and raster barcodes at (x, y) in 1/400 inch, rasters at the device
// resolution. Positions keep their sign: a picture moved left of the page by the print
// adjustment is cut at the edge, not wrapped to the far side.
void PictureRaster(int x, int y, int width, int height, uint8_t** blocks, int count,
                   int last_bytes, int block_bytes, int /*last*/) {
  BitmapEmulate(x, y, width, height, blocks, count, last_bytes, block_bytes);
}

void BarcodeRaster(int x, int y, int width, int height, uint8_t** blocks, int count,
                   int last_bytes, int block_bytes, int /*last*/) {
  BarcodeEmulate(x, y, width, height, blocks, count, last_bytes, block_bytes);
}

// QR codes and picture fields: x and y in full int width.
void PictureRaster2(int /*index*/, int x, int y, int height, int width, uint8_t** blocks,
                    int count, int block_bytes, int /*row_bytes*/, int /*rows_per_block*/,
                    int last_bytes) {
  BitmapEmulate(x, y, width, height, blocks, count, last_bytes, block_bytes);
}

// Barcode lengths and heights from 1/400 inch to device pixels: the rasters are made at the
// device resolution.
int ScaleBarcodeX(int v) { return ToDeviceX(v); }
int ScaleBarcodeY(int v) { return ToDeviceY(v); }

void JobEnd(int type) {
  if (type == 0 || type == 1) JobSignal(type);
}

void WriterPageOut() { StartPageOut(); }

// The QR codes of a repeated copy are made as its page's data is laid out, which for the
// sheet's first copy comes before any page set the resolution: a printer's is taken first.
void QrCopyStep() {
  Job& j = J();
  if (j.res_x == kInitialResolution && engine::Tables().rensya.count > 0) {
    if (int dpi = PrinterResolutionInAdvance(); dpi > 0) j.res_x = j.res_y = dpi;
  }
  engine::QrCopyPicturesStep();
}

constexpr engine::WriterOps kOps = [] {
  engine::WriterOps w;
  w.D_FieldSubXXXX = FieldSub;
  w.D_MFieldSubXXXX = MFieldSub;
  w.Write_Line = WriteLine;
  // The paint boxes of fields (Box slot 0) are drawn as any box of the page.
  w.Write_Box = Write_Box;
  w.STD_Init = STD_Init;
  w.Page_Out = WriterPageOut;
  w.STD_End = STD_End;
  w.D_JobEnd = JobEnd;
  w.D_GetResolution = Resolution;
  w.PictureRaster = PictureRaster;
  w.PictureRaster2 = PictureRaster2;
  w.BarcodeRaster = BarcodeRaster;
  w.SetRasterColourRow = SetRasterColourRow;
  w.ConvertPicture = wc::ConvertTiffToBmp;
  w.ColourPicture = DrawDibPicture;
  w.PictureFile = DrawPictureFile;
  w.ScaleBarcodeX = ScaleBarcodeX;
  w.ScaleBarcodeY = ScaleBarcodeY;
  w.QrCopyStep = QrCopyStep;
  return w;
}();

}  // namespace

const engine::WriterOps& GdiWriterOps() { return kOps; }

// Screen output goes to the preview, which draws the page on its own surface (directly or on
// its drawing threads); every other output draws the page on the calling thread.
int StartPageOut() {
  if (ViewerScreen()) {
    ViewerPageOut();
    return 0;
  }
  if (J().set.output == kOutputScreen) return preview::StartPageOut();
  PageOut();
  return 0;
}

namespace {

// The print adjustment of the page (its Page line, NewAdjust, ADJT) moves all of it, and
// AutoResolCalc's content origin moves it back (only on the screen).
void SetPageOrigin() {
  J().dc->SetViewportOrg(ToDeviceX(engine::Tables().page.AdjustX - J().origin_x),
                         ToDeviceY(engine::Tables().page.AdjustY - J().origin_y));
}

// Which steps of the page are drawn: all of them, or the field data only (over the page as
// the preview kept it before its fields).
enum class Steps { kWhole, kFieldsOnly };

// The page's drawing steps in their fixed order on J().dc; false when a step was skipped
// (cancelled, or stopped by the preview). before_fields (may be empty) is called just before
// the field data is drawn.
bool DrawSteps(const std::function<bool()>& stop, Steps which = Steps::kWhole,
               const std::function<void()>& before_fields = {}) {
  const int mode = 0;
  // The context's origin goes back when the page is done.
  struct Origin {
    plat::DeviceContext* dc;
    ~Origin() { dc->SetViewportOrg(0, 0); }
  } origin{J().dc};
  // Sorted text on a printer: the page's characters are drawn after its barcodes; a page
  // that stops early drops them.
  struct Sorting {
    Sorting() { SortText(J().set.output == kOutputPrinter && J().set.optimization > 1); }
    ~Sorting() { SortText(false); }
  } sorting;
  SetPageOrigin();
  // In dot-image mode a step of a kind of objects switched off is not drawn.
  struct Step {
    const char* label;  // the step's log line; null for the two steps before the drawing steps
    void (*draw)();
    DotObjects kind = DotObjects::kAll;
  };
  const Step steps[] = {
      // Painted field areas first; the paper form on the screen over them (its rules show
      // through a paint), then everything else.
      {nullptr, engine::PaintField},
      {nullptr, [] {
         if (J().set.output == kOutputScreen && J().set.disp_back_bmp) DrawFormBackground();
       }},
      {"<D_Bitmap>\r\n", [] {
         if (J().set.new_paint_draw != 0) Form_Write_Box();
         engine::D_Bitmap();
       }, DotObjects::kPictures},
      {"<Write_Box>\r\n", Write_Box, DotObjects::kLines},
      {"<Form_Write_Line>\r\n", Form_Write_Line, DotObjects::kLines},
      {"<Form_Write_Box>\r\n", [] {
         if (J().set.new_paint_draw == 0) Form_Write_Box();
       }, DotObjects::kLines},
      {"<Form_Write_Text>\r\n", [] { Form_Write_Text(FontSlot(mode)); }, DotObjects::kTexts},
      {"<D_Line>\r\n", D_Line, DotObjects::kLines},
      {"<D_Text>\r\n", [] { D_Text(mode); }, DotObjects::kTexts},
      {"<D_Field>\r\n", [] {
         engine::DrawUnderLine();
         engine::FieldsOut();
         engine::MFieldsOut();
         engine::GetBarcodeImage(J().res_x);
         FlushSortedText();
       }},
  };
  const Step& fields = steps[sizeof steps / sizeof steps[0] - 1];
  for (const Step& s : steps) {
    if (which == Steps::kFieldsOnly && &s != &fields) continue;
    if (s.label) Log(5, "%s", s.label);
    if (Cancelled() || (stop && stop())) return false;
    if (&s == &fields && before_fields) before_fields();
    if (!DotObjectsPrint(s.kind)) continue;
    s.draw();
  }
  return true;
}

}  // namespace

// The page's first log line. Pages are drawn in the direct mode (0) here: the preview's
// drawing threads draw off-screen surfaces through DrawScreenPage too. A drawn screen page is
// shown (no-display 0) and has passed its first-part state (1); the before-field bitmap is
// the preview's, not a handle of ours (0).
static void LogPageOut(int output_state) {
  Log(7,
      "<Page_Out> iP_Cnt=[%d], fNoDisplay=[%d], swPageOutputState=[%d], hBmpBeforeFld=[%x], "
      "Mode=[%d]\r\n",
      engine::StackPosition(), 0, output_state, 0, 0);
}

bool DrawScreenPage(plat::DeviceContext* dc, const std::function<bool()>& stop,
                    const std::function<void()>& before_fields) {
  Job& j = J();
  LogPageOut(1);
  j.dc = dc;
  bool whole = dc && DrawSteps(stop, Steps::kWhole, before_fields);
  j.dc = nullptr;
  if (whole) ++j.printed_pages;
  Log(5, "<Page_Out> End ...\r\n");
  return whole;
}

bool DrawScreenFields(plat::DeviceContext* dc) {
  Job& j = J();
  j.dc = dc;
  bool whole = dc && DrawSteps(nullptr, Steps::kFieldsOnly);
  j.dc = nullptr;
  return whole;
}

bool DrawScreenOccurrence(plat::DeviceContext* dc, int field, int slot, int repeat) {
  Job& j = J();
  engine::EngineTables& t = Tables();
  engine::EngineState& st = engine::State();
  if (!dc || !t.field.rec || field < 0 || field >= t.field.count || !st.pFieldBuff || slot < 0 ||
      slot >= st.slot_total || !st.pFieldBuff[slot])
    return false;
  j.dc = dc;
  SetPageOrigin();
  // The slot's attribute entries apply to this drawing only.
  const engine::FieldRecord saved = t.field.rec[field];
  const engine::FieldSlot& s = *st.pFieldBuff[slot];
  for (int a = 0; s.Attrs && a < s.AttrCount; ++a) engine::ApplyAttrEntry(field, slot, s.Attrs[a]);
  j.active_field = true;
  engine::D_FieldSub(field, slot, repeat);
  j.active_field = false;
  t.field.rec[field] = saved;
  dc->SetViewportOrg(0, 0);
  j.dc = nullptr;
  return true;
}

bool DrawPageBitmap(PageBitmap* page) {
  Job& j = J();
  // Page bitmaps are as wide as a whole number of bytes.
  const int width = (j.page_w + 7) / 8 * 8;
  j.page_image = plat::DeviceContext::ReuseImage(std::move(j.page_image), plat::SurfaceKind::kMono,
                                                 width, j.page_h, j.res_x, j.res_y);
  plat::DeviceContext* dc = j.page_image.get();
  if (!dc) return false;
  plat::DeviceContext* drawing = j.dc;
  j.dc = dc;
  bool whole = DrawSteps(nullptr);
  j.dc = drawing;
  if (!whole || !dc->ok()) return false;
  page->width = dc->width();
  page->height = dc->height();
  page->dpi_x = j.res_x;
  page->dpi_y = j.res_y;
  page->landscape = engine::Tables().page.Landscape != 0;
  page->rows = dc->TakeMonoRows(&page->stride);
  return true;
}

namespace {

// A fax route's page: drawn as a page bitmap and handed to the route.
void BitmapPageOut() {
  Job& j = J();
  if (!j.doc_open || Cancelled()) return;
  ++j.dialog_pages;
  Log(6, "%d page\r\n", j.dialog_pages);
  preview::PrintingWindowPage(j.dialog_pages);
  PageBitmap page;
  if (!DrawPageBitmap(&page)) return;
  if (!FaxHooks().page_out || !FaxHooks().page_out(page)) {
    j.page_failed = true;
    engine::SetErrStatus(paxabi::kSpoolWrite, "(EndPage)");
    return;
  }
  ++j.printed_pages;
  Log(5, "<Page_Out> End ...\r\n");
}

}  // namespace

void PageOut() {
  Job& j = J();
  LogPageOut(0);
  if (j.bitmap_pages) return BitmapPageOut();
  // A page of the roads without a printer that keeps the form of the page before comes
  // after STD_End without a new STD_Init: it sets the road up again rather than being lost.
  bool own_road = EmfRoad() || j.dot_image_mode != 0 || ImageOutputRoad();
  if (own_road && !j.init_done) STD_Init();
  if (EmfRoad()) {
    if (!j.init_done) return;
    j.dc = CreateEmfPage();
    if (!j.dc) return;
    bool whole = DrawSteps(nullptr);
    j.dc = nullptr;
    if (!whole) DropEmfPage();
    else if (WriteEmfContainerPage()) ++j.printed_pages;
    Log(5, "<Page_Out> End ...\r\n");
    return;
  }
  if (j.dot_image_mode != 0 || ImageOutputRoad()) {
    if (!j.init_done) return;
    if (j.dot_image_mode != 0)
      DotImagePageOut();
    else
      ImageOutputPageOut();
    Log(5, "<Page_Out> End ...\r\n");
    return;
  }
  if (!j.printer || Cancelled()) return;
  // SpoolPageMax ended the document: this page opens a new one.
  if (!j.doc_open && j.doc_pages < 0 && !RestartDocument()) return;
  if (!j.doc_open || !j.printer->dc()) return;
  ++j.dialog_pages;
  Log(6, "%d page\r\n", j.dialog_pages);
  preview::PrintingWindowPage(j.dialog_pages);
  j.dc = j.printer->dc();
  if (!DrawSteps(nullptr)) {
    j.dc = nullptr;
    return;
  }
  if (Cancelled() || !j.printer->EndPage()) {
    if (!j.cancel) {
      j.page_failed = true;
      engine::SetErrStatus(paxabi::kSpoolWrite, "(EndPage)");
      if (FaxHooks().page_failed) FaxHooks().page_failed();
      // [SpoolMode] ErrorDisp: the spool-error box, once a process.
      static bool shown = false;
      if (j.set.error_disp != 0 && !shown) {
        shown = true;
        engine::ReportSpoolWriteError(static_cast<int>(plat::LastError()), "Paxmere for Report");
      }
    }
    j.dc = nullptr;
    return;
  }
  if (j.set.spool_page_max > 0 && j.set.output == kOutputPrinter) {
    ++j.doc_pages;
    Log(5, "<Page_Out> fSpoolPageCount=[%d]\r\n", j.doc_pages);
    if (j.doc_pages >= j.set.spool_page_max) {
      std::string error;
      if (!j.printer->EndDoc(&error)) engine::SetErrStatus(paxabi::kSpoolWrite, "(EndDoc)");
      Log(5, "<Page_Out> EndDoc");
      j.doc_open = false;
      j.doc_pages = -1;
    }
  }
  GetJob();
  ++j.printed_pages;
  j.dc = nullptr;
  Log(5, "<Page_Out> End ...\r\n");
}

}  // namespace gdi
