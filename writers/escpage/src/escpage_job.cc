// The ESC/Page writer's job, page and overlay control: the [ESCPAGE] settings, the tray map,
// the switch into ESC/Page and back, the job set-up (units, orientation, paper, tray, duplex,
// the built-in fill and line patterns), the overlay form recorded as macro 0, the page, the
// banner page, the job end, and the writer's operation table.
//
// The front and end bytes are read once per back-end start and kept until it unloads: every
// job of the session enters ESC/Page with them and leaves it again. Outside job spool mode
// every document is complete on its own (the engine build calls STD_Init in each), so each
// one carries the front bytes too.
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/barcode_field.h"
#include "engine/field_output.h"
#include "engine/pictures.h"
#include "engine/print_job.h"
#include "engine/qr_code.h"
#include "engine/underline.h"
#include "escpage_internal.h"
#include "escpage_texts.h"
#include "platform/profile.h"
#include "writercommon/paper_source.h"
#include "writercommon/put_numbers.h"

namespace escpage {

WriterState& W() {
  static WriterState state;
  return state;
}

void ResetEscPageWriter() { W() = WriterState{}; }

void Bytes(const void* data, size_t n) {
  if (n > 0) engine::EscBuffWrite(static_cast<int>(n), data);
}

void Gs(std::string_view text) {
  char buf[256];
  if (text.size() >= sizeof buf) return engine::PutCommand("\x1d" + std::string(text));
  buf[0] = '\x1d';
  std::memcpy(buf + 1, text.data(), text.size());
  engine::PutCommand(std::string_view(buf, text.size() + 1));
}

void GsNumbers(std::string_view letters, const long long* numbers, size_t count) {
  // 20 bytes a number and its ';', the letters of a command are a few.
  char buf[256];
  if (count > 8 || letters.size() > 64) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
      if (i) text += ';';
      text += std::to_string(numbers[i]);
    }
    text += letters;
    return Gs(text);
  }
  char* p = buf;
  *p++ = '\x1d';
  for (size_t i = 0; i < count; ++i) {
    if (i) *p++ = ';';
    const long long v = numbers[i];
    p = v >= INT_MIN && v <= INT_MAX ? wc::PutInt(p, static_cast<int>(v))
                                     : std::to_chars(p, buf + sizeof buf, v).ptr;
  }
  std::memcpy(p, letters.data(), letters.size());
  p += letters.size();
  engine::PutCommand(std::string_view(buf, static_cast<size_t>(p - buf)));
}

namespace {

constexpr const char* kIni = "QZREPORT.INI";
constexpr const char* kSection = "ESCPAGE";
constexpr int kTrayKeys = 32;

struct PaperRow {
  int code, width, length;
};
// Paper size number of the page record (0 postcard .. 8) to GS "psE".
constexpr PaperRow kPaperTable[] = {
    {38, 0, 0}, {15, 0, 0}, {14, 0, 0}, {13, 0, 0}, {25, 0, 0},
    {24, 0, 0}, {30, 0, 0}, {-1, 2550, 4200}, {-1, 2550, 4200},
};
constexpr int kA4 = 2;

// "1b,40": comma-separated hexadecimal bytes. An empty token keeps its place as 0x00.
std::vector<uint8_t> ParseBytes(const char* key, int room, const char* log) {
  std::string buf(static_cast<size_t>(room), '\0');
  int n = plat::GetProfileStr(kIni, kSection, key, "", buf.data(), room);
  buf.resize(static_cast<size_t>(n > 0 ? n : 0));
  std::vector<uint8_t> out;
  if (buf.empty()) return out;
  Log(5, log, buf.c_str());
  size_t start = 0;
  while (true) {
    size_t comma = buf.find(',', start);
    std::string token = buf.substr(start, comma == std::string::npos ? std::string::npos
                                                                     : comma - start);
    out.push_back(static_cast<uint8_t>(strtoul(token.c_str(), nullptr, 16) & 0xFF));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

int InitPrinterESCPAGE() {
  WriterState& w = W();
  GetPaperSourceInfo();
  w.front = ParseBytes("FrontProcess", 64, kLogFront);
  w.end = ParseBytes("EndProcess", w.end_room, kLogEnd);
  w.line_pattern_mask = plat::GetProfileInt(kIni, kSection, "LinePattern", 1);
  w.switched = false;
  return 1;
}

void EnterESCPAGE() {
  WriterState& w = W();
  if (w.switched) return;
  w.switched = true;
  if (w.front.empty()) return;
  Log(5, kLogEnter);
  Bytes(w.front.data(), w.front.size());
}

void LeaveESCPAGE() {
  WriterState& w = W();
  w.switched = false;
  if (w.end.empty()) return;
  Log(5, kLogLeave);
  Bytes(w.end.data(), w.end.size());
}

void RegisterFillPatterns() {
  const FillPattern* table = FillPatternTable();
  for (int i = 0; i < kFillPatternCount; ++i) {
    GsCmd("sp{E", 128, table[i].number, 32, 32);
    Bytes(table[i].bits, sizeof table[i].bits);
  }
}

void DefineLinePatterns() {
  GsCmd("ilG", 6);
  static const char* const kDefinitions[] = {"%d;1;0;dlG",     "%d;10;5;dlG",
                                             "%d;8;8;dlG",     "%d;10;8;dlG",
                                             "%d;40;6;6;6;dlG", "%d;40;6;6;6;6;6;dlG"};
  for (int n = 0; n < 6; ++n) Gs(Fmt(kDefinitions[n], n));
}

// Units, orientation, paper and tray: the head of the job set-up and of the eject.
void SetupHead() {
  const engine::PageRecord& p = engine::Tables().page;
  Gs("rhE");
  Gs("0;0.24muE");
  GsCmd("poE", p.Landscape);
  PaperCommand(p.Size);
  SelectPaperSource(p.Tray);
}

void SetupTail() {
  Gs("1mmE");
  Gs("0;400;400drE");
  RegisterFillPatterns();
  Gs("0alfP");
  Gs("0affP");
  DefineLinePatterns();
}

void STD_InitESCPAGE() {
  // Outside job spool mode every document stands alone: it enters ESC/Page itself.
  if (!engine::IsJobSpoolMode()) W().switched = false;
  EnterESCPAGE();
  SetupHead();
  if (!W().duplex_setup) return SetupTail();
  engine::PageRecord& p = engine::Tables().page;
  const int request = engine::Job().overrides.duplex;
  if (p.Duplex <= 0 && request != -1) p.Duplex = request;
  const int mode = p.Duplex;
  if (mode >= 0) {
    GsCmd("sdE", mode != 0 ? 1 : 0);
    GsCmd("bdE", p.Landscape ? (mode != 1 ? 1 : 0) : (mode == 1 ? 1 : 0));
  }
  SetupTail();
}

void D_EjectESCPAGE() {
  SetupHead();
  SetupTail();
}

void FormRegistStartESCPAGE() {
  GsCmd("bmM", 0);
  Form_Write_LineESCPAGE();
  Form_Write_BoxESCPAGE();
  Form_Write_TextESCPAGE();
  Gs("emM");
}

void Page_OutESCPAGE() {
  GsCmd("amM", 1, 0, 0);
  engine::DrawUnderLine();
  Write_LineESCPAGE();
  Write_BoxESCPAGE();
  PageTextsAndImages();
}

void STD_EndESCPAGE() { GsCmd("amM", 0, 0, 0); }

// [Banner], as the engine read it.
int BannerInt(const char* key, int def) { return plat::GetProfileInt(kIni, "Banner", key, def); }

void BannerPageOut() {
  const engine::PageRecord& p = engine::Tables().page;
  const int tray = BannerInt("BannerTray", 1), other = BannerInt("BannerOtherTray", -1);
  const int size = BannerInt("BannerSize", -1);
  Log(5, kLogBanner, tray, other);
  if (tray >= 10) {
    Log(1, kLogBannerTray, tray);
    return;
  }
  SelectPaperSource(tray);
  PaperCommand(size == -1 ? p.Size : size);
  GsCmd("bi{I", 1L, 1, 1, 0);
  const uint8_t image[2] = {0x00, 0x0C};  // one white dot, then the form feed
  Bytes(image, 2);
  SelectPaperSource(other == -1 ? p.Tray : other);
  PaperCommand(p.Size);
}

// The front and end bytes stay: the next job of this load enters ESC/Page with them again.
void D_JobEndESCPAGE(int /*type*/) {
  if (engine::IsJobSpoolMode()) {
    LeaveESCPAGE();
    return;
  }
  if (W().end.empty()) {
    W().switched = false;
    return;
  }
  engine::StartDocument();
  LeaveESCPAGE();
  engine::EndDocument();
}

void D_GetResolutionESCPAGE(int* x, int* y) {
  if (x) *x = 300;
  if (y) *y = 300;
}

void FormRegistEnd() {}

}  // namespace

void PageTextsAndImages() {
  D_TextESCPAGE();
  engine::FieldsOut();
  engine::D_Bitmap();
  engine::GetBarcodeImage(300);
  engine::MFieldsOut();
  const uint8_t ff = 0x0C;
  Bytes(&ff, 1);
}

void PaperCommand(int size) {
  const PaperRow& r = kPaperTable[size >= 0 && size <= 8 ? size : kA4];
  GsCmd("psE", r.code, r.width, r.length);
}

void GetPaperSourceInfo() {
  WriterState& w = W();
  Log(5, kLogSourceInfo);
  for (int& e : w.tray_map) e = 1;
  // No default row: with no key read a tray is its own code (GetPaperSource).
  wc::PaperDevTable t = wc::ReadPaperDevTable(w.section, kTrayKeys, {}, [](const char* key, int v) {
    Log(5, kLogDevKey, key, v);
  });
  w.keys_read = static_cast<int>(t.codes.size());
  for (int n = 0; n < w.keys_read; ++n) w.tray_map[n] = t.codes[n];
}

int GetPaperSource(int tray) {
  const WriterState& w = W();
  int ret;
  if (w.keys_read == 0)
    ret = tray;
  else if (tray < 0 || tray >= kTrayKeys || tray > w.keys_read)
    ret = w.tray_map[0];  // never read outside the map
  else
    ret = w.tray_map[tray];
  Log(5, kLogSource, tray, ret);
  return ret;
}

void SelectPaperSource(int tray) {
  if (tray == 0) return;
  int code = GetPaperSource(tray);
  GsCmd("iuE", code, code != 0 ? 1 : 0);
}

const engine::WriterOps& EscPageWriterOps() {
  static const engine::WriterOps ops = [] {
    engine::WriterOps o;
    o.D_FieldBegin = D_FieldBeginESCPAGE;
    o.D_FieldSubXXXX = D_FieldSubESCPAGE;
    o.D_MFieldSubXXXX = D_MFieldSubESCPAGE;
    o.D_FieldEnd = D_FieldEndESCPAGE;
    o.D_BitmapXXXX = D_BitmapESCPAGE;
    o.Write_Line = Write_LineESCPAGE;
    o.InitPrinterXXXX = InitPrinterESCPAGE;
    o.STD_Init = STD_InitESCPAGE;
    o.FormRegistStart = FormRegistStartESCPAGE;
    o.Page_Out = Page_OutESCPAGE;
    o.QrCopyStep = engine::QrCopyPicturesStep;
    o.STD_End = STD_EndESCPAGE;
    o.FormRegistEnd = FormRegistEnd;
    o.BannerPageOut = BannerPageOut;
    o.D_JobEnd = D_JobEndESCPAGE;
    o.D_Eject = D_EjectESCPAGE;
    o.D_GetResolution = D_GetResolutionESCPAGE;
    return o;
  }();
  return ops;
}

}  // namespace escpage
