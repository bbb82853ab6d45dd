// The PCL5 writer's job and page: the [PCL5] settings and the paper-source map, the PJL job
// header and PCL job set-up, the page set-up, overlay macro 0, the page, the job end and the
// writer's operation table.
//
// Every page re-states the page size, the picture frame and the HP-GL/2 scaling, so a page is
// drawn the same whatever the one before it left behind; orientation, tray and registration
// are the job's.
#include <cmath>
#include <cstring>

#include "engine/barcode_field.h"
#include "engine/field_output.h"
#include "engine/pictures.h"
#include "engine/underline.h"
#include "pcl5_internal.h"
#include "pcl5_texts.h"
#include "platform/profile.h"
#include "writercommon/paper_source.h"

namespace pcl5 {

WriterState& W() {
  static WriterState state;
  return state;
}

void ResetPcl5Writer() {
  W() = WriterState{};
  FreeGlyphCache();
}

void Esc(std::string_view text) {
  if (text.size() + 1 >= wc::CommandText::kRoom) return PutPcl5Command("\x1b" + std::string(text));
  PutPcl5Command(wc::CommandText() << '\x1b' << text);
}

void PutPcl5Command(std::string_view text) {
  engine::EngineState& st = engine::State();
  const size_t n = text.size() < 255 ? text.size() : 255;
  if (!st.PrintBuff) {
    engine::EscBuffWrite(static_cast<int>(n), text.data());
    return;
  }
  memcpy(st.PrintBuff, text.data(), n);
  st.print_fill = static_cast<int>(n);
  engine::PutEscBuff();
}

void EnterHPGL2() {
  if (W().hpgl2) return;
  Esc("%0B");
  W().hpgl2 = true;
}

void LeaveHPGL2() {
  if (!W().hpgl2) return;
  Esc("%0A");
  W().hpgl2 = false;
}

bool InHPGL2() { return W().hpgl2; }

namespace {

constexpr const char* kIni = "QZREPORT.INI";
constexpr const char* kSection = "PCL5";

struct PaperRow {
  int code, width, height;  // page size code; portrait frame in decipoints
};
// By paper number. A5 is the A5 code (25); free size keeps the double postcard's 72.
constexpr PaperRow kPaper[] = {
    {71, 2458, 3821}, {25, 4591, 6489}, {26, 5952, 8416}, {27, 8416, 11904},
    {45, 5155, 7286}, {46, 7286, 10317}, {2, 6120, 7920}, {72, 5952, 8416},
    {72, 5952, 8416}, {26, 5952, 8416}, {26, 0, 0},       {26, 0, 0},
};
constexpr int kA4 = 2, kA3 = 3;

const PaperRow& Paper(int paper) {
  return kPaper[paper >= 0 && paper < static_cast<int>(std::size(kPaper)) ? paper : kA4];
}

std::string ProfileText(const char* key) {
  char buf[256] = {};
  plat::GetProfileStr(kIni, kSection, key, "", buf, sizeof buf);
  return buf;
}

int InitPrinterPCL5() {
  WriterState& w = W();
  Log(5, kLogCallDll);
  w.alpha_font = ProfileText("AlphaAndNumFont2Byte");
  w.kana_font = ProfileText("KanaAndSpecialFont1Byte");
  w.text_image = ProfileText("TextImageOut") == "TRUE";
  w.binding_edge = plat::GetProfileInt(kIni, kSection, "BindingEdge", 0);
  w.image_shift = plat::GetProfileInt(kIni, kSection, "BindingEdgeImageShift", 0);
  for (int& e : w.paper_dev) e = kAutoSource;
  wc::PaperDevTable t = wc::ReadPaperDevTable(kSection, kPaperDevEntries, {},
                                              [](const char* key, int v) {
                                                Log(5, kLogDevKey, key, v);
                                              });
  w.paper_dev_count = static_cast<int>(t.codes.size());
  for (int n = 0; n < w.paper_dev_count; ++n) w.paper_dev[n] = t.codes[n];
  Log(5, kLogSettings, w.kana_font.c_str(), w.alpha_font.c_str(),
      w.text_image ? "TRUE" : "FALSE");
  Log(5, kLogDevCount, w.paper_dev_count);
  return 1;
}

// Millimetres to decipoints: a half added, then truncated toward zero (so -5 mm is -141).
int Decipoints(int mm) { return static_cast<int>(mm * 720.0 / 25.4 + 0.5); }

// ESC &l...o0S: orientation (turned by the binding edge) and registration offset.
void Orientation() {
  const WriterState& w = W();
  const engine::PageRecord& p = engine::Tables().page;
  const bool land = p.Landscape != 0, a4 = p.Size == kA4, a3 = p.Size == kA3;
  const int s = w.image_shift;
  bool turned = false;
  enum { kNone, kTop, kLeft } edge = kNone;
  int v = 0;
  switch (w.binding_edge) {
    case 1:
      turned = a3 && land;
      edge = a4 ? kLeft : a3 ? kTop : kNone, v = s;
      break;
    case 2:
      turned = a4 && !land;
      edge = a4 ? kTop : a3 ? kLeft : kNone, v = s;
      break;
    case 3:
      turned = a3 || land;
      edge = a4 ? kLeft : a3 ? kTop : kNone, v = -s;
      break;
    case 4:
      turned = a3 && land;
      edge = a4 ? kTop : a3 ? kLeft : kNone, v = -s;
      break;
    default:
      break;
  }
  const int o = (land ? 1 : 0) + (turned ? 2 : 0);
  if (edge == kTop)
    Esc(Fmt("&l%-dz%-do0S", Decipoints(v), o));
  else if (edge == kLeft)
    Esc(Fmt("&l%-du%-do0S", Decipoints(v), o));
  else
    Esc(Fmt("&l%-do0S", o));
}

// Page size, picture frame at the page origin, and the HP-GL/2 scaling to 300-dpi dots.
void FrameAndScaling(bool with_copies) {
  const engine::PageRecord& p = engine::Tables().page;
  const PaperRow& r = Paper(p.Size);
  Esc(Fmt("&l%da8c1E", r.code));
  Esc("*p0x0Y");
  Esc("*c0T");
  if (p.Landscape != 0)
    Esc(Fmt("*c%dx%dY", r.height, r.width));
  else
    Esc(Fmt("*c%dx%dY", r.width, r.height));
  if (with_copies) {
    Esc("&l1X");
    Esc("*v0N");
    Esc("*v0O");
  }
  Esc("%0B");
  PutPcl5Command("IN;SP1;SC0,3.3867,0,-3.3867,2;");
  PutPcl5Command("IR0,100,0,100;IW;");
  Esc("%0A");
  W().hpgl2 = false;
}

void STD_InitPCL5() {
  Esc("%-12345X");
  PutPcl5Command("@PJL SET PAGEPROTECT=OFF\n");
  PutPcl5Command("@PJL LPARM:PCL SET SYMSET=ROMAN8\n");
  PutPcl5Command("@PJL SET RESOLUTION=600\n");
  PutPcl5Command("@PJL ENTER LANGUAGE=PCL\n");
  Esc("E");
  Esc("*t300R");
  Esc("&u300D");
  Esc("*r0F");
  Esc("&t0P");
  Orientation();
  Esc(Fmt("&l%dH", GetPaperSourcePCL5(engine::Tables().page.Tray)));
  // The page size comes before the frame: a size command resets the frame.
  FrameAndScaling(true);
  W().job_header = true;
}

void PageSetupPCL5() {
  // The set-up starts in PCL whatever the last page left.
  Esc("%0A");
  FrameAndScaling(false);
}

void Macro(int operation) { Esc(Fmt("&f0y%dX", operation)); }

void FormRegistStartPCL5() {
  Macro(0);
  Esc("*t300R");
  Esc("&u300D");
  Esc("&l8c1E");
  Esc("*p0x0Y");
  Esc("*c0t5594x8177Y");
  Esc("&l1X");
  Esc("%0B");
  PutPcl5Command("INPASC0,3.3867,0.-3.3867,2");
  PutPcl5Command("IR0,100,0,100");
  Esc("%0A");
  W().hpgl2 = false;
  Macro(1);
  Macro(10);
  Macro(4);
  ResetTextCachePCL5();
}

void Page_OutPCL5() {
  PageSetupPCL5();
  engine::DrawUnderLine();
  Form_Write_LinePCL5();
  Write_LinePCL5();
  Form_Write_BoxPCL5();
  Write_BoxPCL5();
  // Texts, fields, pictures, barcodes and mFields follow the rules; each character and
  // raster leaves HP-GL/2 itself before its PCL output.
  ResetTextCachePCL5();
  Form_Write_Text();
  Write_Text();
  engine::FieldsOut();
  engine::D_Bitmap();
  engine::GetBarcodeImage(300);
  engine::MFieldsOut();
  LeaveHPGL2();
  engine::EscBuffPutByte(0x0C);
}

// Macro 0 deleted, the printer reset and the PJL job closed: nothing of this job stays on
// the printer.
void D_JobEndPCL5() {
  LeaveHPGL2();
  Macro(8);
  static const char kEnd[] = "\x1b" "E" "\x1b" "%-12345X";
  engine::EscBuffWrite(11, kEnd);
  W().job_header = false;
  Log(5, kLogGlyphCache, W().glyph_hits, W().glyph_misses);
}

void D_GetResolutionPCL5(int* x, int* y) {
  if (x) *x = 300;
  if (y) *y = 300;
}

}  // namespace

int GetPaperSourcePCL5(int tray) {
  const WriterState& w = W();
  if (tray >= 0 && tray <= w.paper_dev_count && tray < kPaperDevEntries) return w.paper_dev[tray];
  return w.paper_dev[0];
}

int PageSizeCodePCL5(int paper) { return Paper(paper).code; }

const engine::WriterOps& Pcl5WriterOps() {
  static const engine::WriterOps ops = [] {
    engine::WriterOps o;
    o.Write_Line = Write_LinePCL5;
    o.Write_Box = Write_BoxPCL5;
    o.InitPrinterXXXX = InitPrinterPCL5;
    o.STD_Init = STD_InitPCL5;
    o.FormRegistStart = FormRegistStartPCL5;
    o.Page_Out = Page_OutPCL5;
    o.BatchEnd = D_JobEndPCL5;
    o.D_GetResolution = D_GetResolutionPCL5;
    o.D_FieldSubXXXX = D_FieldSubPCL5;
    o.D_MFieldSubXXXX = D_MFieldSubPCL5;
    o.D_BitmapXXXX = D_BitmapPCL5;
    return o;
  }();
  return ops;
}

}  // namespace pcl5
