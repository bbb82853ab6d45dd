// psout's job level on the PostScript writer: the printer model kept for the job (from
// "/{SPEC ", replaced by [PostScript] PrinterName at a job's first page), the model's job
// settings, the DSC header, setup and page setup of the models, the page-device options (the
// generic ones by the model's flags, and the ORVEX8000 and LBP-1060 sets), the binding shift,
// the ORVEX8000's PJL job wrapper, the QZRSRCDV.INI number maps and the colour hooks.
//
// An option is written only when its value changed since it was last written; the first page
// of a job counts as a change, so every document carries its whole set-up.
#include <cstring>
#include <string>

#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/settings.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "ps_state.h"
#include "pswriter/ps_prolog.h"
#include "writercommon/clock.h"
#include "writercommon/paper_source.h"

namespace ps {
namespace {

constexpr const char* kReportIni = "QZREPORT.INI";
constexpr const char* kPsSection = "PostScript";
constexpr const char* kOrvexSection = "ORVEX8000PS";
constexpr const char* kLbpSection = "LBP-1060PS";
// A media colour text: the last-written record has room for 31 characters.
constexpr size_t kMediaColorMax = 31;
// The secure-print PIN: read into 6 bytes.
constexpr int kPinRoom = 6;

// Reads one string setting into a buffer of the given size and cuts the result to the count the
// profile call returns, so the zero bytes behind the text never become part of it. A count of zero
// or less gives an empty string.
std::string SettingText(const char* section, const char* key, const char* def, int size = 256) {
  std::string buf(static_cast<size_t>(size), '\0');
  int n = plat::GetProfileStr(kReportIni, section, key, def, buf.data(), size);
  buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buf;
}
int SettingInt(const char* section, const char* key, int def) {
  return plat::GetProfileInt(kReportIni, section, key, def);
}

const engine::PageRecord& CurrentPage() { return engine::Tables().page; }
bool FirstPage() { return PsState().pageCount == 0; }
// With no model row selected every flag reads as off, so no optional page-device line is written.
bool ModelFlag(int flag) {
  const PsModelRow* m = PsState().model;
  return m && m->flags[flag] != 0;
}
int ModelId() { return PsState().model ? PsState().model->id : kModelDefault; }

// Compares the current page with savedPage, which PutDevicePageSetup clears on a job's first page
// and overwrites after each page's options. Copies, duplex and finishing are left out because
// their own checks cover them.
bool PaperChanged() {
  const engine::PageRecord& p = CurrentPage();
  const engine::PageRecord& q = PsState().savedPage;
  return p.Size != q.Size || p.Landscape != q.Landscape || p.ReduceKind != q.ReduceKind ||
         p.Tray != q.Tray;
}

// The duplex option changed: the first page, another duplex type, or a duplex page whose
// paper changed (the page record holds the applied override, ApplyJobOverrides).
bool DuplexChanged() {
  // When the two types are equal, a positive q.Duplex means both pages are duplex. Simplex pages
  // on different paper therefore do not repeat the option.
  const engine::PageRecord& p = CurrentPage();
  const engine::PageRecord& q = PsState().savedPage;
  return FirstPage() || p.Duplex != q.Duplex || (q.Duplex > 0 && PaperChanged());
}

// --- QZRSRCDV.INI number maps ---------------------------------------------------------------

enum class Below { kMinus2, kMinus1, kZero, kSelf };
// What a number without a key in the profile becomes: the number itself, or -1 so that the caller
// can choose its own fallback.
enum class Absent { kSelf, kMinus1 };
// One row per number map: the section and key to look up, the result for a negative number and the
// result for a missing key. The name serves the log line only.
struct MapRow {
  const char* name;
  const char* section;
  const char* key;  // "%d" for the number
  Below below;
  Absent absent;
};
// A negative tray gives -2 here, which keeps it apart from a -1 written in the profile:
// PutInputAttributes takes -1 as manual feed and writes no tray request for -2.
const MapRow kTrayDevice{"GetTrayDevice", kPsSection, "PaperDev%d", Below::kMinus2, Absent::kSelf};
// A missing key has to give -1 rather than the number, because PutInputAttributes then falls back
// to the mapped tray device, not to the raw tray number.
const MapRow kMediaPosition{"GetMediaPositionDevice", kPsSection, "MediaPosition%d", Below::kMinus1,
                            Absent::kMinus1};
const MapRow kOutputBin{"GetOutputBinDevice", kPsSection, "OutputBin%d", Below::kMinus1,
                        Absent::kSelf};
// A negative tray becomes 0, which OrvexTray writes as automatic tray switching.
const MapRow kOrvexTray{"GetTrayDeviceORVEX8000", kOrvexSection, "PaperDev%d", Below::kZero,
                        Absent::kSelf};
// Negative numbers pass through unchanged in this map and the staple and punch maps below. The
// routines that write these options test for a range starting at 0, so such a value writes
// nothing.
const MapRow kOrvexBin{"GetOutputBinDeviceORVEX8000", kOrvexSection, "OutputBin%d", Below::kSelf,
                       Absent::kSelf};
const MapRow kOrvexStaple{"GetStapleDeviceORVEX8000", kOrvexSection, "Staple%d", Below::kSelf,
                          Absent::kSelf};
const MapRow kOrvexPunch{"GetPunchDeviceORVEX8000", kOrvexSection, "Punch%d", Below::kSelf,
                         Absent::kSelf};
const MapRow kLbpTray{"GetTrayDeviceLBP1060", kLbpSection, "PaperDev%d", Below::kZero,
                      Absent::kSelf};
const MapRow kLbpBin{"GetOutputBinDeviceLBP1060", kLbpSection, "OutputBin%d", Below::kSelf,
                     Absent::kSelf};
const MapRow kLbpSort{"GetSortDeviceLBP1060", kLbpSection, "Sort%d", Below::kSelf, Absent::kSelf};
const MapRow kLbpStaple{"GetStapleDeviceLBP1060", kLbpSection, "Staple%d", Below::kSelf,
                        Absent::kSelf};
const MapRow kLbpPunch{"GetPunchDeviceLBP1060", kLbpSection, "Punch%d", Below::kSelf,
                       Absent::kSelf};

// Negative numbers never reach the profile; the row's rule settles them. Otherwise tray 3 looks up
// "PaperDev3": a value of 7 there gives 7, and a missing key gives 3 or -1 by the row's Absent
// rule.
int MapNumber(const MapRow& m, int n) {
  int ret;
  if (n < 0) {
    ret = m.below == Below::kMinus2   ? -2
          : m.below == Below::kMinus1 ? -1
          : m.below == Below::kZero   ? 0
                                      : n;
  } else {
    std::string key = Fmt(m.key, n);
    ret = wc::SourceDeviceNumber(m.section, key.c_str(), wc::kSourceDeviceAbsent);
    if (ret == wc::kSourceDeviceAbsent) {
      PsLog(Fmt("%s info is not specify", key), 5);
      ret = m.absent == Absent::kSelf ? n : -1;
    }
  }
  PsLog(Fmt("%s() enter => idx[%d] Ret[%d]\r\n", m.name, n, ret), 5);
  return ret;
}

// A PostScript string body of outside text: a backslash before "(", ")" and "\", control
// bytes left out, so the text cannot end the string or add a line.
std::string PsStringBody(const std::string& text) {
  // The loop variable is unsigned so that bytes from 0x80 up, such as those of Shift-JIS text, do
  // not compare as below 0x20 and get dropped. As an example, a(b comes out as a\(b.
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) continue;
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += static_cast<char>(c);
  }
  return out;
}

// Returns the colour text unescaped. An empty result stands for a negative number, a missing key
// or a text over the limit, and PutMediaColor writes no option for it.
std::string GetMediaColorDevice(int n) {
  std::string ret;
  if (n >= 0) {
    std::string key = Fmt("MediaColor%d", n);
    ret = wc::SourceDeviceText(kPsSection, key.c_str());
    if (ret.empty()) PsLog(Fmt("%s info is not specify", key), 5);
    if (ret.size() > kMediaColorMax) {
      // Refused whole: a cut could split a character and would name another colour.
      PsLog(Fmt("%s is longer than %d characters: not written", key, kMediaColorMax), 1);
      ret.clear();
    }
  }
  // The text as the job writes it: outside text reaches the log escaped, never as it came.
  PsLog(Fmt("GetMediaColorDevice() enter => idx[%d] Ret[%s]\r\n", n, PsStringBody(ret)), 5);
  return ret;
}

// --- Settings ------------------------------------------------------------------------------

void ReadDuplexOverride(const char* section) {
  // Replaces the engine's own job overrides, so code outside the model's options sees these values
  // too. A duplex of -1 means no override, while 0 forces simplex.
  engine::JobOverrides& o = engine::Job().overrides;
  o.duplex = SettingInt(section, "DuplexMode", -1);
  o.binding = SettingInt(section, "DuplexMargin", 0);
}

// Fills the job settings that PutOrvex8000Options combines with each page's record. A value of -1
// for the slot, bin, staple or punch hands the choice to the page through the number maps.
void ReadOrvex8000Settings() {
  Orvex8000JobSettings& j = PsState().device.orvex;
  j.inputSlot = SettingInt(kOrvexSection, "InputSlot", -1);
  ReadDuplexOverride(kOrvexSection);
  j.outputBin = SettingInt(kOrvexSection, "EFOutputBin", 0);
  j.staple = SettingInt(kOrvexSection, "EFStapler", 0);
  // Stapling moves the output to bin 4 whatever EFOutputBin says, and punching does the same
  // below. The order matters: the bin must be read before these lines replace it. An output bin
  // override of the job still wins in FinisherValue.
  if (j.staple != 0) j.outputBin = 4;
  j.punch = SettingInt(kOrvexSection, "EFPunch", 0);
  if (j.punch != 0) j.outputBin = 4;
  j.colour = SettingInt(kOrvexSection, "EFColor", 1);
  j.secure = plat::SjisEqualNoCase(SettingText(kOrvexSection, "EFSecure", "", 64), "TRUE") ? 1 : 0;
  j.pin.clear();
  j.pin = SettingText(kOrvexSection, "EFPasswd", "", kPinRoom);
}

void ReadLbp1060Settings() {
  Lbp1060JobSettings& j = PsState().device.lbp;
  j.mailBox = SettingInt(kLbpSection, "MailBoxNo", 0);
  // 100 stands for no mail box: PutLbp1060Options writes the box commands only below 100. As
  // EFDestination defaults to 0, MailBoxNo counts only when the destination is set to something
  // else.
  if (SettingInt(kLbpSection, "EFDestination", 0) == 0) j.mailBox = 100;
  j.proofPrint =
      plat::SjisEqualNoCase(SettingText(kLbpSection, "EFProofPrint", ""), "True") ? 1 : 0;
  ReadDuplexOverride(kLbpSection);
  j.sorter = SettingInt(kLbpSection, "EFSorter", 0);
  j.stapler = SettingInt(kLbpSection, "EFStapler", 0);
  j.punch = SettingInt(kLbpSection, "EFPunch", 0);
}

// Must run again whenever the model row changes, since each model reads its own section. For the
// other models nothing is read and the duplex override stays as it was.
void ReadModelJobSettings() {
  if (ModelId() == kModelOrvex8000) ReadOrvex8000Settings();
  if (ModelId() == kModelLbp1060) ReadLbp1060Settings();
}

// --- Generic options -------------------------------------------------------------------------

int PageDuplexOrOverride() {
  int o = engine::Job().overrides.duplex;
  return o != -1 ? o : CurrentPage().Duplex;
}

// Decides who makes the copies. Three copies of a simplex page with one part are written as
// NumCopies 3 and the engine's copying is switched off. With several parts or duplex, NumCopies is
// 1 and the engine repeats the page.
void PutNumCopies() {
  PsDeviceState& d = PsState().device;
  int copies;
  if (CurrentPage().Parts > 1 || PageDuplexOrOverride() > 0) {
    copies = 1;
    d.engineMakesCopies = true;
  } else {
    copies = CurrentPage().Copies;
    d.engineMakesCopies = false;
  }
  // Set before the early return, because one copy made by the printer and several made by the
  // engine both give NumCopies 1: the switch can change while the option does not.
  engine::SetEngineCopySwitch(d.engineMakesCopies);
  if (!FirstPage() && copies == d.sent.copies) return;
  // This line leaves a boolean on the PostScript stack and the next line's "if" consumes it, so
  // the pair must stay together. A device without the key skips the option instead of raising an
  // error. The other "known" pairs work the same way.
  PutPsLine("currentpagedevice /NumCopies known");
  PutPsLine(Fmt("{1 dict dup /NumCopies %d put setpagedevice} if", copies));
  PutPsLine("currentpagedevice /Collate known");
  PutPsLine("{1 dict dup /Collate false put setpagedevice} if");
  d.sent.copies = copies;
}

// Maps the page's tray to a device number and asks for it by priority and media position. A result
// of -1 asks for manual feed instead, and lower values write nothing.
void PutInputAttributes() {
  PageDeviceSent& sent = PsState().device.sent;
  int t = MapNumber(kTrayDevice, CurrentPage().Tray);
  if (!FirstPage() && t == sent.tray) return;
  if (t >= 0) {
    // Manual feed was the last request, so it has to be turned off before a tray can be chosen.
    if (sent.tray == -1) PutPsLine("1 dict dup /ManualFeed false put setpagedevice");
    PutPsLine(
        Fmt("1 dict dup /InputAttributes 1 dict dup /Priority [%d] put put setpagedevice", t));
    PutPsLine("currentpagedevice /DeferredMediaSelection known");
    PutPsLine("{1 dict dup /DeferredMediaSelection false put setpagedevice} if");
    int m = MapNumber(kMediaPosition, CurrentPage().Tray);
    // Without a MediaPosition entry the tray's device number serves as the position: tray 2 mapped
    // to device 5 gives MediaPosition 5.
    if (m < 0) m = t;
    PutPsLine("currentpagedevice /MediaPosition known");
    PutPsLine(Fmt("{1 dict dup /MediaPosition %d put setpagedevice} if", m));
  } else if (t == -1 && (FirstPage() || sent.tray != -1)) {
    // A job's first page asks again: the printer starts every job on its own trays.
    PutPsLine("1 dict dup /ManualFeed true put setpagedevice");
  }
  sent.tray = t;
}

void PutMediaColor() {
  PageDeviceSent& sent = PsState().device.sent;
  std::string c = GetMediaColorDevice(CurrentPage().Tray);
  if (!FirstPage() && c == sent.mediaColor) return;
  if (!c.empty()) {
    PutPsLine("currentpagedevice /MediaColor known");
    PutPsLine(Fmt("{1 dict dup /MediaColor (%s) put setpagedevice} if", PsStringBody(c)));
  }
  // The raw text is kept, not the escaped one, because the next page's comparison is made with the
  // raw text from the profile.
  sent.mediaColor = c;
}

void PutOutputAttributes() {
  PageDeviceSent& sent = PsState().device.sent;
  int o = engine::Job().overrides.output_bin;
  // The job's output bin, when set, replaces the page's before mapping, so both go through the
  // same OutputBin keys.
  int b = MapNumber(kOutputBin, o != -1 ? o : CurrentPage().OutputBin);
  if (!FirstPage() && b == sent.outputBin) return;
  if (b >= 0) {
    PutPsLine("currentpagedevice /OutputAttributes known");
    PutPsLine(Fmt(
        "{1 dict dup /OutputAttributes 1 dict dup /Priority [%d] put put setpagedevice} if", b));
  }
  sent.outputBin = b;
}

void PutDuplexMode() {
  if (!DuplexChanged()) return;
  const engine::PageRecord& p = CurrentPage();
  // Orientation decides the tumble value together with the type: type 1 tumbles on portrait and
  // types 2 and 3 tumble on landscape. OrvexDuplex follows the same rule.
  const bool land = p.Landscape != 0;
  const char* tumble = "{2 dict dup /Duplex true put dup /Tumble true put setpagedevice} if";
  const char* noTumble = "{2 dict dup /Duplex true put dup /Tumble false put setpagedevice} if";
  switch (p.Duplex) {
    case 0:
      PutPsLine("currentpagedevice /Duplex known");
      PutPsLine("{1 dict dup /Duplex false put setpagedevice} if");
      break;
    case 1:
      PutPsLine("currentpagedevice /Duplex known");
      PutPsLine(land ? noTumble : tumble);
      break;
    case 2:
    case 3:
      PutPsLine("currentpagedevice /Duplex known");
      PutPsLine(land ? tumble : noTumble);
      break;
    default:
      break;
  }
  // The next side counts as a front again, which BindingShiftLine needs to choose the direction of
  // the shift.
  PsState().device.sideCount = 0;
}

// --- ORVEX8000PS -----------------------------------------------------------------------------

void Wrapped(const std::string& lines) {
  // Runs the lines in a stopped context, so an option the printer rejects does not end the job.
  // The opening bracket puts a mark on the stack, and cleartomark removes the stopped result and
  // any operands left above it.
  PutPsLine("[{");
  PutPsLine(lines);
  PutPsLine("} stopped cleartomark");
}

// The value of a finisher option: the job's override mapped, else the setting unless it asks
// for the map (-1), else the page's number mapped.
int FinisherValue(int override, int setting, int pageValue, const MapRow& map) {
  // Only the override and the page's number are mapped. A setting other than -1 is already a
  // device value, so a setting of 0 switches the option off even when the page asks for it.
  if (override != -1) return MapNumber(map, override);
  if (setting != -1) return setting;
  return MapNumber(map, pageValue);
}

// Slot 0 lets the printer switch trays, 1 to 4 are media positions of the same number and 5 is
// position 0. Any other value writes nothing.
void OrvexTray(int t) {
  if (t == 0) Wrapped("<</TraySwitch true>>setpagedevice");
  if (t >= 1 && t <= 4) Wrapped(Fmt("<</MediaPosition %d>>setpagedevice", t));
  if (t == 5) Wrapped("<</MediaPosition 0>> setpagedevice");
}

void OrvexDuplex(int type, bool land) {
  if (type == 0) Wrapped("<</Duplex false>>setpagedevice");
  bool tumble = type == 1 ? !land : land;
  if (type >= 1 && type <= 3)
    Wrapped(tumble ? "<</Duplex true /Tumble true>>setpagedevice"
                   : "<</Duplex true /Tumble false>>setpagedevice");
}

// The string brackets are part of the table entries because bin 0 must be written as the
// PostScript null object, not as a string.
void OrvexOutputBin(int o) {
  static const char* const kBins[9] = {"null",         "(Standard)",   "(Standard2)",
                                       "(DalvoUpper)", "(DalvoLower)", "(MailBin1)",
                                       "(MailBin2)",   "(MailBin3)",   "(MailBin4)"};
  if (o >= 0 && o <= 8) Wrapped(Fmt("<</OutputType %s>>setpagedevice", kBins[o]));
}

// Maps the staple number to the printer's position, so staple 2 is written as Position 6. Entry 0
// only fills the table, since 0 is written as staple off.
void OrvexStaple(int s) {
  static const int kPositions[9] = {0, 0, 6, 2, 4, 1, 5, 7, 3};
  if (s == 0) Wrapped("<< /Staple 0 >> setpagedevice");
  if (s >= 1 && s <= 8)
    Wrapped(
        "<< \r\n/Collate true  /CollateDetails <</Type 6 /AlignSet true>> \r\n" +
        Fmt("/Staple 2  /StapleDetails << /Type 14 /Angle %d /Position %d >> ", 0, kPositions[s]) +
        "\r\n>> setpagedevice");
}

// The row is the punch number and the column is portrait or landscape: punch 2 gives position 3 on
// portrait and 0 on landscape.
void OrvexPunch(int p, bool land) {
  static const int kPositions[4][2] = {{0, 0}, {0, 1}, {3, 0}, {2, 3}};
  if (p == 0) Wrapped("<< /Punch 0 >> setpagedevice");
  if (p >= 1 && p <= 3)
    Wrapped("<< /Punch 2 \r\n" + Fmt("/PunchDetails << /Type 4 /Position %d >> >> setpagedevice",
                                     kPositions[p][land ? 1 : 0]));
}

// The job stamp of secure print: the local date and time, "%d" then "%02d" four times.
std::string JobStamp() {
  wc::LocalTime t = wc::Now();
  return Fmt("%d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute);
}

// Tests only the first four characters, so a longer text passes when it starts with four digits.
// The caller still escapes the whole text when writing it.
bool FourDigits(const std::string& pin) {
  if (pin.size() < 4) return false;
  for (int i = 0; i < 4; ++i)
    if (pin[static_cast<size_t>(i)] < '0' || pin[static_cast<size_t>(i)] > '9') return false;
  return true;
}

// Works out every value for this page first, then compares with what was last sent. The tray,
// duplex and finishing options go out as one set as soon as one of them or the paper changes.
void PutOrvex8000Options() {
  PsDeviceState& d = PsState().device;
  Orvex8000JobSettings& j = d.orvex;
  Orvex8000JobSettings& last = d.orvexSent;
  const engine::PageRecord& p = CurrentPage();
  const engine::JobOverrides& o = engine::Job().overrides;
  const bool land = p.Landscape != 0;
  const bool first = FirstPage(), paper = PaperChanged();
  // An InputSlot setting other than -1 fixes the tray for the whole job, and the page's own tray
  // is then not looked up.
  int t = j.inputSlot != -1 ? j.inputSlot : MapNumber(kOrvexTray, p.Tray);
  int bin = FinisherValue(o.output_bin, j.outputBin, p.OutputBin, kOrvexBin);
  int staple = FinisherValue(o.staple, j.staple, p.Staple, kOrvexStaple);
  int punch = FinisherValue(o.punch, j.punch, p.Punch, kOrvexPunch);
  int colour = engine::ColourSwitch() > 0 ? j.colour : 0;
  if (j.secure == 1 && !FourDigits(j.pin)) j.secure = 0;  // until the next InitPrinter
  const bool secure = j.secure == 1;

  // A finisher option in use is also treated as changed when the paper changes. Staple 2 on both
  // pages counts as unchanged on the same paper and as changed on another size, while staple 0 is
  // not affected by paper.
  auto finisherChanged = [&](int now, int before) {
    return first || now != before || (before > 0 && paper);
  };
  const bool trayChanged = first || t != last.inputSlot;
  const bool duplexChanged = DuplexChanged();
  const bool binChanged = finisherChanged(bin, last.outputBin);
  const bool stapleChanged = finisherChanged(staple, last.staple);
  const bool punchChanged = finisherChanged(punch, last.punch);
  const bool colourChanged = first || colour != last.colour;
  if (trayChanged || duplexChanged || binChanged || stapleChanged || punchChanged || paper) {
    OrvexTray(t);
    OrvexDuplex(p.Duplex, land);
    OrvexOutputBin(bin);
    OrvexStaple(staple);
    OrvexPunch(punch, land);
    last.inputSlot = t, last.outputBin = bin, last.staple = staple, last.punch = punch;
    if ((duplexChanged && p.Duplex == 0) || binChanged || stapleChanged || punchChanged)
      d.sideCount = 0;
  }
  // Colour is tested apart from the set above, so a change of colour alone neither repeats the
  // tray and finishing options nor restarts the side count.
  if (colourChanged) {
    Wrapped(colour != 0 ? "(cmyk) IKsetdevicecolor" : "(gray) IKsetdevicecolor");
    last.colour = colour;
  }
  // The PIN is never logged.
  if (secure) Wrapped(Fmt("( ) (%s) (%s) secureprint", JobStamp(), PsStringBody(j.pin)));
}

// --- LBP-1060PS ------------------------------------------------------------------------------

std::string XjxIf(const char* proc, const std::string& arg) {
  // For XJXsettraysel and 3 this gives "/XJXsettraysel where { pop 3 XJXsettraysel } if". The pop
  // removes the dictionary that "where" pushes, and a printer without the procedure skips the
  // call.
  return Fmt("/%s where { pop %s %s } if", proc, arg, proc);
}

// Follows the same pattern as PutOrvex8000Options, but returns early when nothing changed.
// Otherwise it writes every option whose value is within its range, not just the changed one.
void PutLbp1060Options() {
  PsDeviceState& d = PsState().device;
  Lbp1060JobSettings& j = d.lbp;
  Lbp1060JobSettings& last = d.lbpSent;
  const engine::PageRecord& p = CurrentPage();
  const engine::JobOverrides& o = engine::Job().overrides;
  const bool land = p.Landscape != 0;
  const bool first = FirstPage(), paper = PaperChanged();
  int t = MapNumber(kLbpTray, p.Tray);
  int box = FinisherValue(o.output_bin, j.mailBox, p.OutputBin, kLbpBin);
  int sorter = FinisherValue(o.sort, j.sorter, p.Sort, kLbpSort);
  int stapler = FinisherValue(o.staple, j.stapler, p.Staple, kLbpStaple);
  int punch = FinisherValue(o.punch, j.punch, p.Punch, kLbpPunch);

  auto finisherChanged = [&](int now, int before) {
    return first || now != before || (before > 0 && paper);
  };
  // Box 0 is a usable box number, so the paper test checks for below 100 here instead of above 0
  // as finisherChanged does.
  const bool boxChanged = first || box != last.mailBox || (last.mailBox < 100 && paper);
  const bool trayChanged = first || t != last.tray;
  const bool duplexChanged = DuplexChanged();
  const bool sorterChanged = finisherChanged(sorter, last.sorter);
  const bool staplerChanged = finisherChanged(stapler, last.stapler);
  const bool punchChanged = finisherChanged(punch, last.punch);
  if (!(boxChanged || trayChanged || duplexChanged || sorterChanged || staplerChanged ||
        punchChanged || paper))
    return;
  if (box < 100) {
    const char* exec = "FieryXJdict /ExtCmdGetExec get exec { pop } if";
    Wrapped(Fmt("(printerinfo boxnumber %d) =string\r\n", box) + exec);
    Wrapped(Fmt("(printerinfo mail %d) =string\r\n", j.proofPrint) + exec);
    Wrapped(std::string("(printerinfo form 0) =string\r\n") + exec);
  }
  // Negative trays map to 0, so -1 can only come from the profile's own PaperDev value. PostScript
  // builds it as "1 neg".
  if (t == -1) Wrapped("/XJXsettraysel where { pop 1 neg XJXsettraysel } if");
  if (t >= 0 && t <= 5) Wrapped(XjxIf("XJXsettraysel", Fmt("%d", t)));
  if (p.Duplex >= 0 && p.Duplex <= 3) {
    // The binding is 1 for type 1 on portrait and for types 2 and 3 on landscape, the same cases
    // in which the other models tumble. Simplex sends 0.
    int binding = p.Duplex == 0 ? 0 : p.Duplex == 1 ? (land ? 0 : 1) : (land ? 1 : 0);
    Wrapped(XjxIf("XJXSetEngineDuplex", p.Duplex == 0 ? "0" : "1") + "\r\n" +
            XjxIf("XJXSetEngineBinding", Fmt("%d", binding)));
  }
  if (sorter >= 0 && sorter <= 4)
    Wrapped(XjxIf("XJXsetsorter", Fmt("%d", sorter)) + "\r\n" + XjxIf("XJXsetcollate", "false"));
  // By value: portrait and landscape numbers of the stapler (0-11) and the punch (0-6).
  static const int kStapler[12][2] = {{0, 0}, {1, 3}, {1, 3}, {2, 1}, {2, 1}, {5, 8},
                                      {5, 8}, {7, 5}, {7, 5}, {6, 7}, {6, 7}, {9, 9}};
  // Values 1 and 2, 3 and 4, 5 and 6 share a row. Punch 3 is sent as 5 on portrait and 8 on
  // landscape.
  static const int kPunch[7][2] = {{0, 0}, {7, 5}, {7, 5}, {5, 8}, {5, 8}, {6, 7}, {6, 7}};
  if (stapler >= 0 && stapler <= 11)
    Wrapped(XjxIf("XJXsetstapler", Fmt("%d", kStapler[stapler][land ? 1 : 0])));
  if (punch >= 0 && punch <= 6)
    Wrapped(XjxIf("XJXsetpunch", Fmt("%d", kPunch[punch][land ? 1 : 0])));
  if ((boxChanged && box < 100) || (duplexChanged && p.Duplex == 0) || sorterChanged ||
      staplerChanged || punchChanged)
    d.sideCount = 0;
  // The early return can skip this without harm to later comparisons, because it is taken only
  // when these values equal the recorded ones.
  last.mailBox = box, last.tray = t, last.sorter = sorter, last.stapler = stapler;
  last.punch = punch;
}

// --- Colour ----------------------------------------------------------------------------------

bool FormHasColour() { return engine::ColourSwitch() > 0; }

}  // namespace

// --- The job -------------------------------------------------------------------------------

void SelectPsModelAtInit() {
  // Picks the model from the engine's driver name and reads its settings. Clearing jobModelSettled
  // lets the first page still replace the model by the configured printer name.
  PsWriterState& s = PsState();
  s.model = GetPsModelEntry(engine::State().spec_driver.c_str());
  s.device.jobModelSettled = false;
  ReadModelJobSettings();
}

// May be called from several places before the first page, and whichever comes first does the
// work. The flag makes later calls return at once until PsDeviceJobStart clears it.
void SettleJobModel() {
  PsWriterState& s = PsState();
  if (!FirstPage() || s.device.jobModelSettled) return;
  s.device.jobModelSettled = true;
  std::string printer = SettingText(kPsSection, "PrinterName", "");
  const PsModelRow* row = printer.empty() ? s.model : GetPsModelEntry(printer.c_str());
  // The copies are decided before the first page's settings: the Default row's flags first.
  if (row && row->id == kModelDefault) ReadDefaultModelFlags();
  // The same row needs no second read, since its job settings were loaded when it was selected.
  if (row == s.model) return;
  // The model this job prints for brings its own job settings, and its header is written
  // for it: the first job does not go out with the previous model's header and zeros.
  s.model = row;
  ReadModelJobSettings();
}

// Writes the job's header and set-up in a fixed order: the model is settled first, because the
// paper line, the settings and the colour mode all depend on it.
void PsDeviceJobStart() {
  PsWriterState& s = PsState();
  SettleJobModel();
  s.device.jobModelSettled = false;  // the next job looks again
  // Every job starts on a front side, also where no option of its model starts the sides.
  s.device.sideCount = 0;
  const engine::PageRecord& p = CurrentPage();
  std::string paperLine = ModelId() == kModelJpp
                              ? JppPaperLine(p.Size, p.Landscape != 0, p.PaperWidth, p.PaperLength)
                              : std::string();
  PutDscHeaderForJob(paperLine);
  ReadPsSettings(s.settings, s.model, false);
  s.device.pageSizePolicy = SettingInt(kPsSection, "PageSizePolicy", 1);
  if (s.settings.UsePPDFile && !s.settings.PPDFileName.empty())
    ReadPpdPaperSizes(s.settings.PPDFileName.c_str(), s.papers);
  s.patternsDefined = false;
  // Must come before the set-up is written, which takes colorMode as an argument.
  DecidePsColorMode();
  PutPsModelSetup(PsOut(), ModelId() == kModelJpp, s.device.pageSizePolicy, s.device.colorMode == 1,
                  s.settings.HWResolution, s.settings.TraySwitch);
}

void DecidePsColorMode() {
  PsState().device.colorMode = FormHasColour() && ModelFlag(kFlagColour) ? 1 : 0;
}

void PutDevicePageSetup() {
  PsWriterState& s = PsState();
  const engine::PageRecord& p = CurrentPage();
  const bool jpp = ModelId() == kModelJpp;
  // The first page is compared with an empty record, so nothing from the previous job's last page
  // counts as already set.
  if (FirstPage()) s.savedPage = engine::PageRecord{};
  if (jpp) PutPsLine("gs");
  PutPsDscComment("BeginPageSetup");
  if (ModelFlag(kFlagNumCopies)) PutNumCopies();
  if (ModelFlag(kFlagInputAttributes)) PutInputAttributes();
  if (ModelFlag(kFlagMediaColor)) PutMediaColor();
  if (ModelFlag(kFlagPageSize) &&
      (FirstPage() || p.Size != s.savedPage.Size || p.ReduceKind != s.savedPage.ReduceKind)) {
    PsPaperSize paper = PaperSizePoints(s.papers, p.Size, p.PaperWidth, p.PaperLength);
    PutPageSize(PsOut(), paper.width, paper.height, p.ReduceKind);
  }
  if (ModelFlag(kFlagOutputAttributes)) PutOutputAttributes();
  if (ModelFlag(kFlagDuplex)) PutDuplexMode();
  if (ModelId() == kModelLbp1060) PutLbp1060Options();
  if (ModelId() == kModelOrvex8000) PutOrvex8000Options();
  PutPsDscComment("EndPageSetup");
  if (jpp) PutPsLine("gr");
  // Has to stay after all the options, because their change tests compare the current page with
  // the previous one held here.
  s.savedPage = p;
}

std::string BindingShiftLine() {
  if (!ModelFlag(kFlagBindingShift)) return "";
  const engine::PageRecord& p = CurrentPage();
  if (p.Duplex == 0 || p.Binding == 0) return "";
  // Millimetres to 1/400 inch, then to points, truncated.
  int shift = static_cast<int>(static_cast<long long>(engine::MmTo400(p.Binding)) * 72 / 400);
  // sideCount is the number of sides before this one, so 0 is a front and 1 a back. The shift
  // itself is truncated: 157 units of 1/400 inch become 157 * 72 / 400 = 28 points.
  const bool front = (PsState().device.sideCount + 1) % 2 == 1;
  // Types 1 and 3 shift in the negative direction on a front side and type 2 in the positive one.
  // The back side takes the opposite sign, so the margin falls on the same edge of the sheet.
  switch (p.Duplex) {
    case 1:
      return Fmt("0 %d tr", front ? -shift : shift);
    case 2:
      return Fmt("%d 0 tr", front ? shift : -shift);
    case 3:
      return Fmt("%d 0 tr", front ? -shift : shift);
    default:
      return "";
  }
}

void PutPjlJobHeaderOnce() {
  PsDeviceState& d = PsState().device;
  // The model is settled before its id is tested, because the configured printer name can turn the
  // job into or away from an ORVEX8000 job.
  if (DeviceOptions()) SettleJobModel();
  if (!DeviceOptions() || ModelId() != kModelOrvex8000 || d.pjlOpen) return;
  // The text with the percent sign is passed as an argument, not as part of the format, so it is
  // not read as a conversion.
  std::string bytes = Fmt("%c%s%c%s%c", '\x1b', "%-12345X@PJL JOB", '\n',
                          "@PJL ENTER LANGUAGE = POSTSCRIPT ", '\n');
  engine::EscBuffWrite(static_cast<int>(bytes.size()), bytes.data());
  d.pjlOpen = true;
}

void PutPjlJobEndIfOpen() {
  PsDeviceState& d = PsState().device;
  // Depends on the open wrapper and not on the current model, so a wrapper that was started is
  // closed even if the model has changed since.
  if (!d.pjlOpen) return;
  std::string bytes = Fmt("%c%s%c", '\x1b', "%-12345X@PJL EOJ", '\n');
  engine::EscBuffWrite(static_cast<int>(bytes.size()), bytes.data());
  d.pjlOpen = false;
}

int SideParityCount() {
  const PsWriterState& s = PsState();
  // With device options the count restarts whenever an option starts a new sheet. Without them the
  // pages of the document give the parity.
  return DeviceOptions() ? s.device.sideCount : s.docPageCount;
}

void CountSide() { ++PsState().device.sideCount; }

std::string ColourOfRow(int row) {
  // An empty result means that no colour is to be written. ColourLineOfRow passes it on without
  // its operator, and ImageMaskColourLine replaces it by a gray colour space.
  if (!DeviceOptions() || PsState().device.colorMode != 1) return "";
  return GetPsColorString(GetPsColorIndex(row));
}

std::string ColourLineOfRow(int row) {
  std::string c = ColourOfRow(row);
  return c.empty() ? c : c + " r";
}

std::string ImageMaskColourLine() {
  std::string c = ColourLineOfRow(PsState().device.imageColorRow);
  return c.empty() ? "/DeviceGray setcolorspace" : c;
}

// --- Exported to the descriptor and the drawing steps -------------------------------------------

bool PsEngineMakesCopies() {
  // An exception must not leave through the engine's call. If the model cannot be settled, the
  // engine makes the copies.
  try {
    PsWriterState& s = PsState();
    SettleJobModel();
    // A model that writes no NumCopies leaves every copy to the engine, whatever an earlier
    // job's model had the printer make.
    if (!ModelFlag(kFlagNumCopies)) return s.device.engineMakesCopies = true;
    // Must stay the same condition as in PutNumCopies: if the two disagreed, copies would be made
    // by both the printer and the engine, or by neither.
    return CurrentPage().Parts > 1 || PageDuplexOrOverride() > 0;
  } catch (...) {
    return true;
  }
}

int PsPaintEdgeWidth(int width, int direct) {
  if (direct != 0) return width;  // a width in dots
  const auto& widths = PsState().settings.LineWidths;
  // Widths outside 0 to 6 take the nearest entry, so 9 uses entry 6. The table must therefore hold
  // at least seven entries.
  return widths[static_cast<size_t>(width < 0 ? 0 : width > 6 ? 6 : width)];
}

int GetPsColorIndex(int row) {
  if (!FormHasColour() || row < 0) return -1;
  return engine::ColourOf(row, engine::StackPosition());
}

const char* GetPsColorString(int palette) {
  // The returned pointer refers to this shared string, so it is good only until the next call.
  // TintColorString has a string of its own, so one result of each can be used together.
  std::string& out = PsState().device.colorText;
  // Without colour, or with a palette number out of range such as the -1 from GetPsColorIndex, the
  // text is black.
  if (!FormHasColour() || palette < 0 || palette >= engine::kPaletteEntries) {
    out = "0 0 0";
  } else {
    const engine::Rgb& c = engine::ColourPalette().palette[palette];
    out = PaletteColourText(c.r, c.g, c.b);
  }
  return out.c_str();
}

const char* TintColorString(int palette, int tint) {
  std::string& out = PsState().device.tintText;
  bool colour = FormHasColour() && palette >= 0 && palette < engine::kPaletteEntries;
  engine::Rgb c{0, 0, 0};
  // The palette is read only after the range check. Otherwise black goes on, together with the
  // flag that tells PaletteTintText there is no colour.
  if (colour) c = engine::ColourPalette().palette[palette];
  out = PaletteTintText(colour, c.r, c.g, c.b, tint);
  return out.c_str();
}

}  // namespace ps
