// The job level of the LIPS IV writer: the [LIPS4] settings, the paper-source and PJL value
// tables of QZRSRCDV.INI, the bytes that open a job (PJL or CPCA wrapper, the LIPS job
// header), the paper, size and duplex set-up of a form, the banner page, the overlay brackets
// and the job end. The CPCA wrapper is an output stage of the print buffer for the job: every
// byte sent between the job start's packets and the end packets passes through it.
//
// Mends of the job end: the page-end bracket is closed before the wrapper is (in CPCA mode
// its bytes would otherwise follow the end packets unwrapped, and a later bracket close sends
// nothing); a PJL job ends with the UEL; and the job-header-sent flag is cleared with the
// trailer, so a second job of a loaded library gets its LIPS job header.
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/output_stage.h"
#include "engine/print_adjust.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "lips/cpca.h"
#include "lips/vector.h"
#include "lips_internal.h"
#include "platform/profile.h"
#include "writercommon/paper_source.h"

namespace lips {
namespace {

constexpr const char* kIni = "QZREPORT.INI";
constexpr const char* kSrc = "QZRSRCDV.INI";

struct JobState {
  Lips4Settings settings;
  JobFlags flags;
  CommandValues commands;
  std::vector<int> paper_dev;
  int bin_mode = -1, staple_mode = -1, sort_mode = -1;
  engine::PageRecord previous{};
  bool previous_set = false;
};
JobState& J() {
  static JobState s;
  return s;
}

// The CPCA framing of a job: an output stage from the job start's packets to the end packets,
// so every LIPS byte of the job reaches the print buffer inside data packets.
class CpcaStage final : public engine::OutputStage {
 public:
  void Write(const uint8_t* bytes, size_t length) override { packets.PutData(bytes, length); }
  static void ToNext(const void* bytes, size_t length);
  CpcaWriter packets{ToNext};
};
CpcaStage& Cpca() {
  static CpcaStage stage;
  return stage;
}
void CpcaStage::ToNext(const void* bytes, size_t length) { Cpca().Pass(bytes, length); }

std::string Profile(const char* file, const char* key, int room = 64) {
  std::vector<char> buf(static_cast<size_t>(room), 0);
  plat::GetProfileStr(file, "LIPS4", key, "", buf.data(), room);
  return buf.data();
}

int Banner(const char* key, const char* def) {
  char buf[64];
  plat::GetProfileStr(kIni, "Banner", key, def, buf, sizeof buf);
  return atoi(buf);
}


// The PJL value of index from QZRSRCDV.INI keys "<prefix>%d" (when any of them is set) or
// from the built-in list.
std::string DeviceText(int* mode, const char* prefix, const std::vector<const char*>& builtin,
                       int index) {
  auto key_text = [&](int i) {
    char key[32];
    snprintf(key, sizeof key, "%s%d", prefix, i);
    return Profile(kSrc, key);
  };
  if (*mode == -1) {
    *mode = 1;
    for (size_t i = 0; i < builtin.size(); ++i)
      if (!key_text(static_cast<int>(i)).empty()) {
        *mode = 0;
        break;
      }
  }
  if (*mode == 0) return key_text(index);
  return index >= 0 && index < static_cast<int>(builtin.size()) ? builtin[index] : "";
}

void PjlLine(const char* name, int command_value, const std::string& setting, int page_value,
             std::string (*device)(int)) {
  std::string value = command_value != -1 ? device(command_value)
                      : !setting.empty()  ? setting
                                          : device(page_value);
  if (value.empty()) return;
  EmitFormat("@PJL SET %s=%s\r\n", name, value.c_str());
}

void Pctl_JobStart() {
  JobFlags& f = J().flags;
  if (f.header_sent) return;
  f.header_sent = true;
  engine::EngineLog(5, "<Pctl_JobStart>");
  EmitEsc("%%@");
  EmitEsc("P%d;%d;%dJ", 41, 300, 1);
  EmitEsc("\\");
  EmitEsc("[%d\"p", ColourOn() ? 1 : 0);
  EmitEsc("<");
}

void Pctl_JobEnd() {
  engine::EngineLog(5, "<Pctl_JobEnd>");
  EmitEsc("P0J");
  EmitEsc("\\");
  J().flags.wrapper_pending = true;
  J().flags.header_sent = false;
}

// The commands that follow a job header, shared by the job and the banner.
void PageModeCommands() {
  EmitEsc("%%0");
  EmitEsc("[%d I", 7);
  EmitEsc("[?1l");
  EmitEsc("[?2h");
}

}  // namespace

const Lips4Settings& Settings() { return J().settings; }
Lips4Settings& MutableSettings() { return J().settings; }
JobFlags& Flags() { return J().flags; }
CommandValues& Commands() { return J().commands; }

void ResetLips4Writer() {
  J() = JobState{};
  engine::RemoveOutputStage(&Cpca());
  Cpca().packets = CpcaWriter(CpcaStage::ToNext);
  ResetDecorationLIPS();
  ResetTextStateLIPS();
}

void Emit(const std::string& bytes) { engine::EscBuffWrite(static_cast<int>(bytes.size()), bytes.data()); }

void EmitFormat(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0) engine::EscBuffWrite(n < static_cast<int>(sizeof buf) ? n : sizeof buf - 1, buf);
}

void EmitEsc(const char* fmt, ...) {
  char buf[512];
  buf[0] = kEsc;
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf + 1, sizeof buf - 1, fmt, ap);
  va_end(ap);
  if (n >= 0) engine::EscBuffWrite(1 + (n < static_cast<int>(sizeof buf) - 1 ? n : sizeof buf - 2), buf);
}

bool ColourOn() { return engine::ColourSwitch() > 0; }

// An item the form gives no colour row prints in palette 0, the engine's default number: the
// printer takes no palette -1, and leaving the command out would keep the last item's colour.
bool HasColourRow(int32_t row) { return row >= 0 && row < engine::ColourRowCount(); }

int PaletteOf(int32_t row) {
  if (!ColourOn()) return -1;
  if (!HasColourRow(row)) return 0;
  return engine::ColourOf(row, engine::StackPosition());
}

int InitPrinterLIPS4() {
  JobState& j = J();
  LoadPaperDevTable("LIPS4");
  Lips4Settings& s = j.settings;
  s.base_clip = atoi(Profile(kIni, "BaseClipArea").c_str()) * 84;
  engine::SetBaseClipOffset(s.base_clip);
  s.courier = plat::GetProfileInt(kIni, "LIPS4", "Courier", 0);
  s.fixed_size_ocrb = strcasecmp(Profile(kIni, "FixedSizeOCRB").c_str(), "True") == 0;
  s.use_jl = strcasecmp(Profile(kIni, "UseJL").c_str(), "True") == 0;
  s.output_bin = Profile(kIni, "OutputBin");
  s.sort = Profile(kIni, "Sort");
  s.stapler = Profile(kIni, "Stapler");
  s.duplex_mode = plat::GetProfileInt(kIni, "LIPS4", "DuplexMode", -1);
  s.duplex_margin = plat::GetProfileInt(kIni, "LIPS4", "DuplexMargin", 0);
  std::string pc = Profile(kIni, "PeripheralControl");
  if (strcasecmp(pc.c_str(), "CPCA-LBP") == 0)
    s.peripheral = 2;
  else if (strcasecmp(pc.c_str(), "CPCA-iR") == 0)
    s.peripheral = 3;
  else if (strcasecmp(pc.c_str(), "JL") == 0)
    s.peripheral = 1;
  else
    s.peripheral = s.use_jl ? 1 : 0;
  s.medium_criterion_type = plat::GetProfileInt(kIni, "LIPS4", "MediumCriterionType", 0);
  s.binding_edge = plat::GetProfileInt(kIni, "LIPS4", "BindingEdge", 0);
  s.image_shift = plat::GetProfileInt(kIni, "LIPS4", "BindingEdgeImageShift", 0);
  engine::GetColorPrinterInfo();
  return 1;
}

void LoadPaperDevTable(const char* section) {
  wc::PaperDevTable t = wc::ReadPaperDevTable(section, 32, {0, 1, 2, 3}, [](const char* key, int v) {
    engine::EngineLog(5, "Dev Key[%s] Result[%d] ", key, v);
  });
  if (t.defaulted) engine::EngineLog(5, "Paper Device info is not specify");
  J().paper_dev = std::move(t.codes);
}

// A tray outside the table (below 0, past the keys read, 32 or more) maps through entry 0.
int GetPaperSource(int tray) {
  const std::vector<int>& t = J().paper_dev;
  int r = t.empty() ? 0 : (tray >= 0 && tray < static_cast<int>(t.size()) ? t[tray] : t[0]);
  engine::EngineLog(5, "GetPaperSource() enter => idx[%d] Ret[%d] \n", tray, r);
  return r;
}

std::string GetOutputBinDevice(int index) {
  std::string r = DeviceText(&J().bin_mode, "OutputBin",
                             {"AUTO", "BIN1", "BIN2", "BIN3", "OUTTRAY1", "OUTTRAY2"}, index);
  engine::EngineLog(5, "GetOutputBinDevice() enter => idx[%d] Ret[%s]\r\n", index, r.c_str());
  return r;
}
std::string GetnStapleDevice(int index) {
  return DeviceText(&J().staple_mode, "Staple",
                    {"OFF", "TOPLEFT", "TOPCENTER", "TOPRIGHT", "MIDRIGHT", "BOTLEFT",
                     "BOTCENTER", "BOTRIGHT"},
                    index);
}
std::string GetnSortDevice(int index) {
  return DeviceText(&J().sort_mode, "Sort", {"OFF", "ON"}, index);
}

void SetPaperSizeLIPS(int size, int landscape) {
  static const int kCode[9][2] = {{18, 19}, {16, 17}, {14, 15}, {12, 13}, {26, 27},
                                  {24, 25}, {30, 31}, {82, 83}, {84, 85}};
  static const int kValue[9][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0},      {0, 0},
                                   {0, 0}, {4299, 3035}, {4299, 3035}, {4299, 3035}};
  if (size < 0 || size > 8) size = 2;
  int o = landscape ? 1 : 0;
  int c = kCode[size][o];
  if (c < 80) {
    EmitEsc("[%dp", c);
    return;
  }
  // Free size: width then length. One value sent twice asked for a square page; the
  // landscape value is the other side.
  EmitEsc("[%d;", c);
  Emit(VectorInt(kValue[size][o]) + ";" + VectorInt(kValue[size][1 - o]) + "p");
}

void Pctl_Duplex() {
  JobState& j = J();
  engine::PageRecord& page = engine::Tables().page;
  if (j.settings.duplex_mode != -1) {
    page.Duplex = j.settings.duplex_mode;
    page.Binding = j.settings.duplex_margin;
  }
  if (page.Duplex == -1) return;
  const engine::PageRecord& p = j.previous;
  bool send = !j.previous_set || page.Duplex != p.Duplex || page.Binding != p.Binding ||
              (p.Duplex > 0 && (page.Size != p.Size || page.Landscape != p.Landscape ||
                                page.ReduceKind != p.ReduceKind || page.Tray != p.Tray));
  if (send) {
    if (page.Duplex == 0) {
      EmitEsc("[0#x");
      EmitEsc("[%d;#w", 0);
    } else {
      EmitEsc("[2;%d#x", 0);
      EmitEsc("[%d#z", 1);
      static const int kEdge[4][2] = {{0, 0}, {2, 0}, {0, 3}, {1, 2}};
      if (page.Duplex >= 1 && page.Duplex <= 3)
        EmitEsc("[%d;%d#w", kEdge[page.Duplex][page.Landscape ? 1 : 0],
                engine::MmTo300(page.Binding));
    }
    j.flags.overlay = true;
  } else {
    j.flags.overlay = page.Duplex <= 0;
  }
  engine::EngineLog(5, "<Pctl_Duplex> SetDuplex=[%d] Mode=[%d] Margin=[%d] Overlay=[%d]\r\n",
                    send ? 1 : 0, page.Duplex, page.Binding, j.flags.overlay ? 1 : 0);
  j.previous = page;
  j.previous_set = true;
}

namespace {

// The job's PJL or CPCA wrapper, opened by the first set-up or by the banner before it, so
// that the banner's bytes are inside it too; a binding edge forces CPCA packets.
void OpenWrapper() {
  JobState& j = J();
  Lips4Settings& s = j.settings;
  if (s.binding_edge != 0) s.peripheral = 2;
  const engine::PageRecord& page = engine::Tables().page;
  if (s.peripheral == 1 && j.flags.wrapper_pending) {
    EmitEsc("%%-12345X");
    Emit("@PJL CJLMODE\r\n");
    PjlLine("STAPLE-MODE", j.commands.staple, s.stapler, page.Staple, GetnStapleDevice);
    PjlLine("JOB-OFFSET", j.commands.sort, s.sort, page.Sort, GetnSortDevice);
    PjlLine("BIN-SELECT", j.commands.output_bin, s.output_bin, page.OutputBin,
            GetOutputBinDevice);
    Emit("@PJL ENTER LANGUAGE=LIPS\r\n");
    EmitEsc("@");
    j.flags.wrapper_pending = false;
  }
  if (s.peripheral == 2 && j.flags.wrapper_pending) {
    // Pushed first: the job start's packets go on through whatever stands behind the framing.
    engine::PushOutputStage(&Cpca());
    Cpca().packets.JobStart(s.binding_edge, s.medium_criterion_type, s.image_shift);
    j.flags.wrapper_pending = false;
  }
}

}  // namespace

void STD_InitLIPS() {
  JobState& j = J();
  Lips4Settings& s = j.settings;
  // The overlay bracket of the batch before is closed before the set-up: its duplex step may
  // switch the overlay off, and the registration that closes it then never comes (outside job
  // spool mode the loops open each batch without closing the last).
  if (j.flags.page_started) Page_EndLIPS(0);
  OpenWrapper();
  const engine::PageRecord& page = engine::Tables().page;
  s.image_resolution = plat::GetProfileInt(kIni, "LIPS4", "BarcodeResol", 300);
  j.flags.job_open = true;
  // The job start resets the printer: the text state sent before it (shift state, size,
  // rotation, the OCR-B font) is gone, as in LIPS III.
  ResetTextStateLIPS();
  Pctl_JobStart();
  EmitEsc("[%dh", 11);
  int tray = page.Tray;
  if (Banner("BannerFlg", "0") != 0 && Banner("BannerOtherTray", "-1") != -1)
    tray = Banner("BannerOtherTray", "-1");
  EmitEsc("[%dq", GetPaperSource(tray));
  SetPaperSizeLIPS(page.Size, page.Landscape);
  PageModeCommands();
  Pctl_Duplex();
  j.flags.last_user_pattern = 999;
}

void D_JobEndLIPS(int type) {
  if (type != 1 && type != 2) return;
  JobState& j = J();
  // The open overlay bracket belongs inside the job: closed here, the engine's own close
  // after the job end finds nothing open.
  if (j.flags.page_started) Page_EndLIPS(0);
  Pctl_JobEnd();
  if (j.settings.peripheral == 2 && Cpca().linked()) {
    Cpca().packets.JobEnd();
    engine::RemoveOutputStage(&Cpca());
  } else if (j.settings.peripheral == 1) {
    EmitEsc("%%-12345X");
  }
  j.flags.job_open = false;
}

void BannerPageOut() {
  int tray = Banner("BannerTray", "1");
  engine::EngineLog(5, "BannerPageOut Tray=[%d] Other=[%d]\r\n", tray,
                    Banner("BannerOtherTray", "-1"));
  if (tray > 3) {
    // ﾊﾞﾅｰﾄﾚｲの指定に誤りがある為、ﾊﾞﾅｰ印刷をしない
    engine::EngineLog(5,
                      "\xCA\xDE\xC5\xB0\xC4\xDA\xB2\x82\xCC\x8E\x77\x92\xE8\x82\xC9\x8C\xEB"
                      "\x82\xE8\x82\xAA\x82\xA0\x82\xE9\x88\xD7\x81\x41\xCA\xDE\xC5\xB0\x88"
                      "\xF3\x8D\xFC\x82\xF0\x82\xB5\x82\xC8\x82\xA2 Tray=[%d]\r\n",
                      tray);
    return;
  }
  OpenWrapper();
  EmitEsc("%%@");
  EmitEsc("P31;300J");
  EmitEsc("\\");
  EmitEsc("<");
  EmitEsc("[%dh", 11);
  EmitEsc("[%dq", GetPaperSource(tray));
  int size = Banner("BannerSize", "-1");
  if (size != -1) SetPaperSizeLIPS(size, engine::Tables().page.Landscape);
  PageModeCommands();
  EmitEsc("[%ld;%d;%d;%d;%d.r", 1L, 1, 300, 0, 1);
  Emit(std::string(1, '\0'));
  Emit("\f");
  if (const auto after = Dialect().after_banner) after();
}

void OverlayRegistStartLIPS(int a, int b) {
  Emit(std::string(1, kEsc) + "[1;" + VectorInt(a) + ";" + VectorInt(b) + "&s");
}
void OverlayRegistEndLIPS() { EmitEsc("[0&s"); }

void Page_StartLIPS(int n) {
  if (!J().flags.overlay) return;
  Emit(std::string(1, kEsc) + "[1;" + VectorInt(n) + "&w");
  J().flags.page_started = true;
}

void Page_EndLIPS(int n) {
  JobFlags& f = J().flags;
  if (!f.overlay || !f.page_started) return;
  Emit(std::string(1, kEsc) + "[0;" + VectorInt(n) + "&w");
  f.page_started = false;
}

bool CpcaFraming() { return Cpca().linked(); }

}  // namespace lips
