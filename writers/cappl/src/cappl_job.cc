// The CAPPL writer's job and page control: the [CAPPL] settings, the paper-source map, the
// switch into CAPPL and back, the page set-up of a form and of the eject (paper, reduction,
// tray, orientation, character standard), the banner page, the form registration frame, the
// page, the job end and the writer's operation table.
//
// Outside job spool mode every spool document is complete on its own: it switches into
// CAPPL with its set-up and switches back before it ends (DocumentEnd), so a document
// printed alone, or after another program's job, never finds the printer in a state an
// earlier document left. In job spool mode the job switches in once and back at its end.
#include <cstring>

#include "cappl_internal.h"
#include "cappl_texts.h"
#include "engine/barcode_field.h"
#include "engine/field_output.h"
#include "engine/pictures.h"
#include "engine/print_job.h"
#include "engine/qr_code.h"
#include "engine/underline.h"
#include "platform/profile.h"
#include "writercommon/free_size.h"

namespace cappl {

WriterState& W() {
  static WriterState state;
  return state;
}

void ResetCapplWriter() { W() = WriterState{}; }

void Cmd(const std::string& bytes) { engine::PutCommand(bytes); }

void Bytes(const void* data, size_t n) {
  if (n > 0) engine::EscBuffWrite(static_cast<int>(n), data);
}

std::string PositionCommand(int x, int y) {
  return std::string(
             "\x1b\x5c"
             "9") +
         U16(Clamp(x) | 0x8000) + Coord(y);
}

namespace {

constexpr const char* kIni = "QZREPORT.INI";
constexpr const char* kSection = "CAPPL";
constexpr int kFreeSize = 7;

// ESC "[1", the 16-bit length, the two name bytes and the data.
std::string Param(const std::string& name_and_data) {
  return std::string("\x1b[1") + U16(static_cast<int>(name_and_data.size())) + name_and_data;
}

// The tables of the set-up, by CAPPL size index or by paper number.
constexpr char kSizeCode[8] = {'=', '6', '3', '0', '4', '1', '8', '?'};
constexpr char kPaperCode[7] = {';', '5', '2', '0', '4', '1', '6'};
constexpr char kReduceCode[8] = {'7', '4', '2', '0', '3', '1', '5', '?'};
constexpr char kFallbackSource[8] = {'<', ';', '5', '8', '6', '4', '7', '7'};

// A paper number past the tables prints on A4.
int PaperNumber(int size) { return size >= 0 && size <= kFreeSize ? size : 2; }

int SizeIndex(int paper, int reduce) {
  if (reduce == 1) return 5;
  if (reduce >= 2 && reduce <= 5) return 2;
  return PaperNumber(paper);
}

struct Millimetres {
  int width, length;
};
// Continuous paper that leaves a measure 0 is fanfold paper, not a page of 0 mm.
Millimetres PageMillimetres() {
  const engine::PageRecord& p = engine::Tables().page;
  const bool free = PaperNumber(p.Size) == kFreeSize;
  const int width = free ? wc::FreeSizeWidth01mm(p.PaperWidth) : p.PaperWidth;
  const int length = free ? wc::FreeSizeLengthLines(p.PaperLength) : p.PaperLength;
  return {static_cast<int>(width / 254.0 * 25.4 + 0.5),
          static_cast<int>(length / 6.0 * 25.4 + 0.5)};
}

bool Flag(const char* key, bool def) {
  char buf[16] = {};
  plat::GetProfileStr(kIni, kSection, key, "", buf, sizeof buf);
  if (strcasecmp(buf, "True") == 0) return true;
  if (strcasecmp(buf, "False") == 0) return false;
  return def;
}

void Orientation() {
  const int landscape = engine::Tables().page.Landscape != 0 ? 1 : 0;
  Cmd(std::string("\x1b@") + static_cast<char>('2' + landscape));
}

void SizeCode() { Cmd(Param(std::string("@1") + kSizeCode[W().size_index])); }

void PaperCode(int paper) {
  if (paper < kFreeSize) Cmd(Param(std::string("@0") + kPaperCode[paper]));
}

void PutPaperSource(int tray) {
  const int n = GetPaperSource(tray);
  if (n == -1) {
    if (W().paper_size_feed) Cmd(std::string("\x1b@)") + kFallbackSource[W().size_index]);
    return;
  }
  // Sources past 13 have no character: nothing is selected rather than a wrong tray.
  if (n >= 0 && n <= 13) Cmd(std::string("\x1b@)") + static_cast<char>('0' + n));
}

// Step 6 of the set-up: the reduction, or the paper.
void ReductionOrPaper() {
  const engine::PageRecord& p = engine::Tables().page;
  const int paper = PaperNumber(p.Size);
  if (p.ReduceKind != 0) {
    if (p.ReduceKind == 1 || p.ReduceKind == 2) {
      const Millimetres mm = PageMillimetres();
      const int a = p.Landscape ? mm.length : mm.width, b = p.Landscape ? mm.width : mm.length;
      Cmd(Param(std::string("=1") + '\0' + std::to_string(a) + "," + std::to_string(b) + "."));
    }
    Orientation();
    Cmd(Param(std::string("=2") + '\x03' + kReduceCode[paper]));
    Orientation();
  } else {
    Orientation();
    PaperCode(paper);
  }
}

// Steps 2 to 9 of the set-up (the eject's whole set-up).
void PageSetup() {
  WriterState& w = W();
  const engine::PageRecord& p = engine::Tables().page;
  w.size_index = SizeIndex(p.Size, p.ReduceKind);
  Cmd("\x1b"
      "c1");
  Cmd(Param("=30400"));
  Cmd(Param(std::string("=5") + (p.ReduceKind == 5 ? '\x01' : '\0')));
  Orientation();
  SizeCode();
  PutPaperSource(p.Tray);
  ReductionOrPaper();
  Cmd("\x1b@81");
  Cmd(Param(std::string("F4") + (w.kanji_standard != 0 ? '\x01' : '\0')));
  Cmd(Param("D6\x04\x04"));
  Cmd(Param(std::string("F6") + '\0'));
  DefineLinePatterns();
}

void SwitchBackFromCAPPL() {
  W().switched = false;
  Cmd(Param("=30000"));
  Cmd("\x1b"
      "c1");
  Log(5, kLogSwitchBack);
  Cmd("\x1biw=");
}

int InitPrinterCAPPL() {
  WriterState& w = W();
  GetPaperSourceInfo();
  w.paper_size_feed = Flag("PaperSizeFeed", false);
  w.kanji_code = plat::GetProfileInt(kIni, kSection, "KanjiCode", 9);
  w.kanji_standard = plat::GetProfileInt(kIni, kSection, "KanjiStandard", 0);
  w.use_han_font = Flag("UseHanFont", true);
  w.text_bright = Flag("TextBright", true);
  // "F5" carries one byte: a code past 0 to 9 has no parameter, the printer's default is 9.
  if (w.kanji_code < 0 || w.kanji_code > 9) w.kanji_code = 9;
  w.switched = false;
  w.text = TextState{};
  return 1;
}

void STD_InitCAPPL() {
  SwitchToCAPPL();
  PageSetup();
}

void D_EjectCAPPL() {
  Log(5, kLogReset);
  // A document of its own outside job spool mode: it enters CAPPL itself.
  SwitchToCAPPL();
  PageSetup();
}

bool HasFormObjects() {
  const engine::EngineTables& t = engine::Tables();
  return HasFormLines() || (t.fbox.rec && t.fbox.count > 0) || (t.ftext.rec && t.ftext.count > 0);
}

void FormRegistStartCAPPL() {
  if (!HasFormObjects()) return;
  Cmd("\x1bv01");
  Form_Write_BoxCAPPL();
  Form_Write_LineCAPPL();
  Form_Write_TextCAPPL();
  Cmd("\x1bv1");
}

void Page_OutCAPPL() {
  // A page in a document that did not set the printer up (the stack output's first page of
  // a later position) sets it up first.
  if (!W().switched) STD_InitCAPPL();
  if (HasFormObjects()) Cmd("\x1bv21\x01\x01");
  Write_BoxCAPPL();
  engine::DrawUnderLine();
  Write_LineCAPPL();
  D_TextCAPPL();
  engine::FieldsOut();
  engine::D_Bitmap();
  engine::GetBarcodeImage(400);
  engine::MFieldsOut();
  Cmd("\x0c");
}

void STD_EndCAPPL() { Cmd("\x1bv20"); }

void FormRegistEndCAPPL() {}

int BannerInt(const char* key, int def) { return plat::GetProfileInt(kIni, "Banner", key, def); }

void BannerPageOutCAPPL() {
  WriterState& w = W();
  const engine::PageRecord& p = engine::Tables().page;
  const int tray = BannerInt("BannerTray", 1), other = BannerInt("BannerOtherTray", -1);
  const int size = BannerInt("BannerSize", -1);
  Log(5, kLogBanner, tray, other);
  if (tray > 9) {
    Log(5, kLogBannerTray, tray);
    return;
  }
  // The banner after the job is a document of its own: it enters CAPPL itself.
  SwitchToCAPPL();
  const int paper = PaperNumber(size == -1 ? p.Size : size);
  w.size_index = paper;
  SizeCode();
  PutPaperSource(tray);
  PaperCode(paper);
  Cmd("\x1b@81");
  static const char kBlank[] = {'\x1b', 'w', 0, 1, 0, 1, 0};
  Cmd(std::string(kBlank, sizeof kBlank));
  Cmd("\x0c");
  w.size_index = SizeIndex(p.Size, p.ReduceKind);
  Orientation();
  SizeCode();
  PutPaperSource(other == -1 ? p.Tray : other);
  ReductionOrPaper();
  Cmd("\x1b@81");
}

// The job end (1), always, and a printer switch after output (2): the switch back to the
// former emulation. The engine gives type 1 its document outside job spool mode; the
// switch's own document is the writer's.
void CAPPLJobEnd(int type) {
  if (type == 1) {
    SwitchBackFromCAPPL();
    return;
  }
  if (type != 2) return;
  if (engine::IsJobSpoolMode()) {
    SwitchBackFromCAPPL();
    return;
  }
  engine::StartDocument();
  SwitchBackFromCAPPL();
  engine::EndDocument();
}

// The last bytes of a document outside job spool mode: back to the former emulation.
void DocumentEndCAPPL() {
  if (!engine::IsJobSpoolMode() && W().switched) SwitchBackFromCAPPL();
}

void D_GetResolutionCAPPL(int* x, int* y) {
  if (x) *x = 400;
  if (y) *y = 400;
}

}  // namespace

void SwitchToCAPPL() {
  WriterState& w = W();
  if (w.switched) return;
  w.switched = true;
  Log(5, kLogSwitchIn);
  Cmd("\x1biw0");
}

void GetPaperSourceInfo() {
  Log(5, kLogSourceInfo);
  bool defaulted = false;
  W().trays = wc::ReadTrayMap(
      kSection, {-1, 0, 1, 13}, [](const char* key, int v) { Log(5, kLogDevKey, key, v); },
      &defaulted);
  if (defaulted) Log(5, kLogNoDevices);
}

int GetPaperSource(int tray) {
  const int ret = wc::TrayMapEntry(W().trays, tray);
  Log(5, kLogSource, tray, ret);
  return ret;
}

const engine::WriterOps& CapplWriterOps() {
  static const engine::WriterOps ops = [] {
    engine::WriterOps o;
    o.D_FieldBegin = D_FieldBeginCAPPL;
    o.D_FieldSubXXXX = D_FieldSubCAPPL;
    o.D_MFieldSubXXXX = D_MFieldSubCAPPL;
    o.D_FieldEnd = [] {};
    o.D_BitmapXXXX = D_BitmapCAPPL;
    o.Write_Line = Write_LineCAPPL;
    o.Write_Box = Write_BoxCAPPL;
    o.InitPrinterXXXX = InitPrinterCAPPL;
    o.STD_Init = STD_InitCAPPL;
    o.FormRegistStart = FormRegistStartCAPPL;
    o.Page_Out = Page_OutCAPPL;
    o.QrCopyStep = engine::QrCopyPicturesStep;
    o.STD_End = STD_EndCAPPL;
    o.FormRegistEnd = FormRegistEndCAPPL;
    o.BannerPageOut = BannerPageOutCAPPL;
    o.D_JobEnd = CAPPLJobEnd;
    o.D_Eject = D_EjectCAPPL;
    o.D_GetResolution = D_GetResolutionCAPPL;
    o.DocumentEnd = DocumentEndCAPPL;
    return o;
  }();
  return ops;
}

}  // namespace cappl
