// The RPDL writer's job and page control: the [TAVEL] settings, the paper-source map, the job
// head (emulation, set-up and resolution groups), paper, duplex and finishing, the page in its
// order, the banner page, the printer reset and the job end.
#include <cmath>
#include <cstring>

#include "engine/barcode_field.h"
#include "engine/field_output.h"
#include "engine/page_setting_judge.h"
#include "engine/paper_reduction.h"
#include "engine/pictures.h"
#include "engine/print_job.h"
#include "engine/qr_code.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/underline.h"
#include "platform/profile.h"
#include "rpdl_internal.h"
#include "writercommon/clock.h"
#include "writercommon/free_size.h"
#include "writercommon/paper_source.h"
#include "writercommon/tiff_bmp.h"

namespace rpdl {

// Holds the one writer state that the whole writer shares. Page set-up, duplex, banner and job end
// all leave values here for one another, so a field changed in one step shows up in later pages of
// the job. ResetRpdlWriter puts it back to its defaults.
WriterState& W() {
  static WriterState state;
  return state;
}

// Marks each cached attribute as unknown (-1). It belongs after anything that may change the
// printer's settings behind the cache, such as a reset or a new page set-up; otherwise a value
// could be taken as already in force and not sent.
void ClearCache() { W().cache = AttrCache{}; }

namespace {

constexpr const char* kIni = "QZREPORT.INI";
constexpr const char* kTavel = "TAVEL";
constexpr int kTrayKeys = 32;

int Tavel(const char* key, int def) { return plat::GetProfileInt(kIni, kTavel, key, def); }
// The keys read at every form load and for a stored page: an absent or empty value is the
// default, any other its leading decimal number (a value with none is 0).
int TavelText(const char* key, int def) {
  char buf[256] = {};
  plat::GetProfileStr(kIni, kTavel, key, "", buf, sizeof buf);
  return buf[0] == '\0' ? def : StoreNumber(buf);
}
int BannerInt(const char* key, int def) { return plat::GetProfileInt(kIni, "Banner", key, def); }

struct UserIdClock {
  std::string second;
  int count = 0;
};
UserIdClock& IdClock() {
  static UserIdClock c;
  return c;
}

void ReadPaperSourceMap() {
  WriterState& w = W();
  for (int& e : w.tray_map) e = 0;
  // Read as texts: a key set but empty is device 0 and the keys after it still count.
  wc::PaperDevTable t = wc::ReadPaperDevTable(
      "RPDL", kTrayKeys, {},
      [](const char* key, int v) {
        engine::EngineLog(5, "Dev Key[%s] GetData[%d] DestData[%d]", key, v, v < -1 || v > 6 ? 0 : v);
      },
      wc::PaperDevValues::kTexts);
  if (t.codes.empty()) engine::EngineLog(5, "Paper Device info is not specify");
  w.tray_count = 0;
  for (size_t n = 0; n < t.codes.size() && n < kTrayKeys; ++n) {
    const int v = t.codes[n];
    // Only -1 to 6 are accepted as devices, and 0 means that the paper is chosen by size alone. A
    // key of 9 is stored as 0 but still takes its place, so the trays after it keep their index.
    w.tray_map[w.tray_count++] = v < -1 || v > 6 ? 0 : v;
  }
}

int InitPrinterRPDL() {
  ReadSettings();
  ReadPaperSourceMap();
  return 1;
}

// Switched at the job start and after the job end ([TAVEL] EmulationMode), each a document of
// its own outside job spool mode (the engine's job signal frames it).
bool SwitchesEmulation() { return W().emulation_mode != 0; }
void EmulationSwitch() { Pctl_EmulationSelect(W().emulation_mode); }

// Read on first use and then kept; -1 stands for not read yet.
int MachineKind() {
  WriterState& w = W();
  if (w.machine_kind < 0) w.machine_kind = Tavel("MachineKind", 0);
  return w.machine_kind;
}

// Chooses how the binding margin is applied. When nonzero (the default), Pctl_DUPLEX only keeps
// the margin and Page_OutRPDL shifts each page; when 0, the margin goes out with the duplex
// command.
int NewDuplex() {
  WriterState& w = W();
  if (w.new_duplex < 0) w.new_duplex = Tavel("NewDuplex", 1);
  return w.new_duplex;
}

// The tray selection of the banner paths. Tray 6 is selected, told both names of the paper size
// and selected again; a tray above 7 sends nothing.
void TrayCommand(int tray, int size) {
  if (tray < 6) {
    Send(Fmt("%c%c%d", kESC, kEM, tray));
  } else if (tray == 6) {
    Send(Fmt("%c%cM", kESC, kEM));
    Send(Fmt("%c%c52@%s%c ", kESC, kDC2, PaperName(size, true), kESC));
    Send(Fmt("%c%c52@%s%c ", kESC, kDC2, PaperName(size, false), kESC));
    Send(Fmt("%c%cM", kESC, kEM));
  } else if (tray == 7) {
    Send(Fmt("%c%cT", kESC, kEM));
  }
}

// 0 sends D1 and any other value sends D2.
void Orientation(int orientation) {
  Send(Fmt("%c%cD%1d ", kESC, kDC2, (orientation != 0 ? 1 : 0) + 1));
}

// The page set-up. The job head (RPDL mode, job definition, set-up and resolution groups) goes out
// only while w.preload is false, followed by duplex, paper and finishing. For staple, sort, punch
// and bin a job override of 0 or more wins over the form's value, and a result below 0 sends no
// command.
void STD_Init() {
  WriterState& w = W();
  const engine::PageRecord& p = engine::Tables().page;
  const engine::JobOverrides& job = engine::Job().overrides;
  NewDuplex();
  // A job definition left open by an earlier set-up is ended first, under the user id it was
  // started with, before a new one can begin.
  if (w.job_def_open) Pctl_JOB_DEF(1);
  Log(5, kLogStdInit, w.preload ? 1 : 0);
  const int staple = job.staple >= 0 ? job.staple : p.Staple;
  const int sort = job.sort >= 0 ? job.sort : p.Sort;
  const int punch = job.punch >= 0 ? job.punch : p.Punch;
  const int bin = job.output_bin >= 0 ? job.output_bin : p.OutputBin;
  engine::SetDuplexChanged(false);
  if (!w.preload) {
    w.emulation_switched = true;
    Pctl_RPDL();
    if (S().store_mode == 2 && !S().expand) {
      // Storing (or deleting) a form on the hard disk: the printer only needs RPDL.
      Log(5, kLogHddOnly, S().store_mode, S().expand ? 1 : 0);
      ClearCache();
      return;
    }
    Bytes("\x1b\rP", 3);
    // The definition opened here stays open across pages; the next STD_Init or the job end closes
    // it.
    if (staple >= 0 || punch >= 0) {
      Pctl_JOB_DEF(0);
      w.job_def_open = true;
    }
    // The length counts seven commands of 7 bytes each, so 49 must change with the text.
    Bytes("\x1b\x12YJ,3 \x1b\x12YB,1 \x1b\x12YK,0 \x1b\x12YL,0 \x1b\x12YO,1 \x1b\x12YP,1 \x1b\x12YQ,2 ",
          49);
    // The resolution chosen here must agree with D_GetResolutionRPDL and with the value given to
    // GetBarcodeImage, which both follow dpi240.
    if (w.dpi240) {
      Bytes("\x1b\x12YI,6 \x1b\x12YW,2 \x1b\x12YA04,2 ", 23);
      Log(5, kLog240);
    } else {
      Bytes("\x1b\x12YI,7 \x1b\x12YW,1 \x1b\x12YA04,1 ", 23);
      Log(5, kLog400);
    }
  }
  // A staple of 0 with sort unset sends option 0, a positive value in either sends 1, and nothing
  // is sent when both are negative.
  if (staple >= 0 || sort >= 0) Pctl_OPTION(staple > 0 || sort > 0 ? 1 : 0);
  // An override of -1 means none. The last mode sent starts at -2, which no override matches at
  // first, so the first page sends it and later pages repeat it only when the mode changes.
  if (job.duplex != -1) {
    if (w.dupl_sent_mode != job.duplex) Pctl_DUPLEX(job.duplex, job.binding < 0 ? 0 : job.binding);
    w.dupl_sent_mode = job.duplex;
  } else {
    const int mode = Tavel("DuplexMode", 0), margin = Tavel("DuplexMargin", 0);
    // DuplexMode -1 leaves duplex to the form, whose command is repeated only when its mode or
    // margin differs from the last one sent. Any other DuplexMode is sent at every set-up, so the
    // default 0 turns duplex off each time.
    if (mode == -1 && p.Duplex != -1) {
      if (p.Duplex != w.form_mode || p.Binding != w.form_margin) {
        Pctl_DUPLEX(p.Duplex, p.Binding);
        w.form_mode = p.Duplex, w.form_margin = p.Binding;
      }
    } else if (mode != -1) {
      Pctl_DUPLEX(mode, margin);
    }
  }
  // Restarts the count at an even number, so the next page takes the front-side shift in
  // Pctl_BIND_MARGIN.
  if (NewDuplex()) w.bind_pages = 0;
  Pctl_MINI_MODE(p.ReduceKind);
  Bytes("\x1b\x1f\x01\x1bK\x1b\x1f\x01", 8);
  if (w.reduce_page_size < 0) w.reduce_page_size = Tavel("ReducePageSize", 0);
  int size = p.Size;
  engine::ReduceKindPaper reduced{};
  // With ReducePageSize set, a reduction that has a target paper asks for that paper instead of
  // the form's own size.
  if (w.reduce_page_size != 0 && engine::ReduceKindTarget(p.ReduceKind, &reduced))
    size = reduced.paper;
  Pctl_DIR_HOPPER(p.Landscape, size, p.Tray, p.Spare17, p.Spare18);
  // Remembered so that the job end sends bin command 21 only when a bin was chosen.
  if (bin >= 0) Pctl_OUTBIN(bin), w.outbin_sent = true;
  if (staple >= 0) Pctl_STAPLE(staple);
  if (sort >= 0) Pctl_SORT(sort);
  if (punch >= 0) Pctl_PUNCH(punch);
  ClearCache();
  // The forms are preloaded last, once the mode, resolution and paper are set, and not again while
  // w.preload is true.
  if (!S().preload.empty() && !w.preload) Preload();
}

}  // namespace

void STD_End() {
  Log(5, kLogStdEnd);
  Bytes("\f", 1);
}

void PrinterReset2() {
  Log(5, kLogReset2);
  Send(Fmt("%c%cI", kESC, kSUB));
}

namespace {

void FormRegistEndRPDL() { W().x = W().y = 0; }

// Puts out one page: boxes, underlines and lines first, then texts, fields, pictures and barcodes,
// and the stored form last. The binding shift goes out before any of them, and the page count
// rises at the end, so the first page after a set-up uses count 0.
void Page_OutRPDL() {
  WriterState& w = W();
  if (NewDuplex() && w.kept_mode != -1) Pctl_BIND_MARGIN(w.kept_mode, w.kept_margin, w.bind_pages);
  PageOverlayOut();
  TextsOut();
  engine::FieldsOut();
  engine::MFieldsOut();
  engine::D_BitmapPass(1);
  engine::GetBarcodeImage(w.dpi240 ? 240 : 400);
  ExpandFormOnPage();
  if (NewDuplex()) ++w.bind_pages;
}

void BannerPageOut() {
  const engine::PageRecord& p = engine::Tables().page;
  const int tray = BannerInt("BannerTray", 1), other = BannerInt("BannerOtherTray", -1);
  engine::EngineLog(5, "BannerPageOut Tray=[%d] Other=[%d]\r\n", tray, other);
  // Trays above 7 are refused before anything is sent, so no extra page comes out.
  if (tray > 7) return Log(5, kLogBannerTray, tray);
  Pctl_SetBannerTray(tray, BannerInt("BannerSize", -1));
  // The explicit length is needed because the data ends in zero bytes: 17 bytes of command and 8
  // zeros make 25.
  Bytes("\x1b\x12G3,8,8,1,1,1,1@\0\0\0\0\0\0\0\0", 25);
  STD_End();
  // The banner chose its own tray, so the paper selection is made again here for the pages that
  // follow.
  Pctl_DIR_HOPPER(p.Landscape, p.Size, p.Tray, p.Spare17, p.Spare18);
  engine::FlushEscBuff();
}

// After the reset, neither the attribute cache nor the saved page settings describe the printer,
// so both are forgotten and the next page sends its set-up in full.
void PrinterReset() {
  Log(5, kLogReset);
  Send(Fmt("%c%cI", kESC, kSUB));
  ClearCache();
  engine::ForgetSavedPageSettings();
}

// The job end; the engine's job signal puts it in a document of its own outside job spool
// mode, and the emulation switch after it.
void D_JobEndRPDL(int /*type*/) {
  WriterState& w = W();
  Pctl_DUPLEX_OFF();
  if (w.outbin_sent) Pctl_OUTBIN(21), w.outbin_sent = false;
  if (w.job_def_open) Pctl_JOB_DEF(1);
  PrinterReset2();
  // Duplex is off now: the next job sends its duplex command again, the DUPL override's or
  // the form's, even when it is the one this job sent.
  w.dupl_sent_mode = -2;
  w.form_mode = w.form_margin = -1;
}

// Either pointer may be null when the caller wants only one value.
void D_GetResolutionRPDL(int* x, int* y) {
  const int dpi = W().dpi240 ? 240 : 400;
  if (x) *x = dpi;
  if (y) *y = dpi;
}

}  // namespace

void ReadSettings() {
  ReadFormSettings();
  ReadInitSettings();
}

namespace {

// The keys read again for every stored page's tables.
void ReadPageSettings() {
  WriterState& w = W();
  // Any nonzero Density selects 240 dpi; 0 or an absent key selects 400.
  w.dpi240 = TavelText("Density", 0) != 0 ? 1 : 0;
  w.img_compress = TavelText("ImgCompress", 0);
  w.zahyo_com = TavelText("ZahyoCom", 0);
}

}  // namespace

void ReadFormSettings() {
  WriterState& w = W();
  ReadPageSettings();
  w.emulation_change = TavelText("EmulationChange", 0);
  w.emulation_mode = TavelText("EmulationMode", 0);
  w.paint_dir = TavelText("PaintDir", 1);
  w.paint23 = TavelText("PaintPattern23", 1);
}

void ReadInitSettings() {
  WriterState& w = W();
  w.adjust_percent = Tavel("AdjustPercent", 80);
  // A percentage of 0 is replaced by the default 80; other values, negative ones included, are
  // kept.
  if (w.adjust_percent == 0) w.adjust_percent = 80;
  engine::EngineLog(5, "AdjustPercent=[%d]\r\n", w.adjust_percent);
  ReadStoreSettings();
}

// True when forms were preloaded for the job but the current form has no printer number.
bool RegisterAgain() { return W().preload && S().form_number == 0; }

bool TestRegistersOnly() { return S().store_mode == 2; }

// Marks the form as cached after a test registration. For printer kind 1 the form number is
// dropped as well.
void TestRegistered() {
  StoreState& s = S();
  s.cache = 1;
  if (s.printer_kind == 1) s.form_number = 0;
}

// The stored-page counterpart of ReadStoredFormNo: the page's keys are read again, then the form
// is looked up. Store mode becomes 1 or 0 by whether a number was found, but mode 2 with an empty
// preload list is left alone. A null name is looked up as an empty one.
void StoredPageSet(const char* form_name) {
  StoreState& s = S();
  ReadPageSettings();
  if (s.store_mode == 1 || !s.preload.empty()) {
    s.form_number = GetStoredFormNo(form_name ? form_name : "");
    s.store_mode = s.form_number != 0 ? 1 : 0;
  }
  LogAlways(5, kLogTavelFlg, s.store_mode);
}

// Type 0 clears the job's store state so that nothing carries over to the next job. Type 1 only
// drops the preload list, and other types do nothing.
void AfterJobSignal(int type) {
  StoreState& s = S();
  if (type == 0) {
    s.mkdir_pending = false;
    s.cache = -1;
    s.preload.clear();
    W().preload = false;
    s.mkdir_name.clear();
    s.hdd_path.clear();
    s.read_form.clear();
    // The job end reset the printer: the next job's first page sends its set-up again.
    engine::ForgetSavedPageSettings();
  } else if (type == 1) {
    // Swapping with an empty vector also gives back the list's memory, which clear() would keep.
    std::vector<PreloadEntry>().swap(s.preload);
  }
}

// Takes the build by value and returns it with the page loop's and stored page's hooks pointed at
// the functions above; other members pass through unchanged.
engine::EngineBuild WithStoreForms(engine::EngineBuild b) {
  b.page_loop.register_again = RegisterAgain;
  b.page_loop.test_registers_only = TestRegistersOnly;
  b.page_loop.test_registered = TestRegistered;
  b.pm.page_set = StoredPageSet;
  return b;
}

// The table is static, so the returned pointer stays valid. READ runs before the engine's own step
// so that the form's stored number is known before the form is read, while MCKD replaces the
// engine's step.
const engine::VerbOverride* RpdlVerbOverrides(int* count) {
  static const engine::VerbOverride kRows[] = {
      {engine::kVerbREAD, ReadStoredFormNo, engine::VerbOrder::kBeforeEngine},
      {engine::kVerbDUPL, DuplVerb, engine::VerbOrder::kBeforeEngine},
      {engine::kVerbMCKD, MckdVerb, engine::VerbOrder::kInstead},
  };
  *count = static_cast<int>(sizeof kRows / sizeof kRows[0]);
  return kRows;
}

void SetPrinterKindEntry(int kind) { SetPrinterKind(kind); }
void SetPrinterGroupNameEntry(const char* name) { SetPrinterGroupName(name); }
void PreLoadFormEntry(const char* form, int cache) { PreLoadForm(form, cache); }

// Puts all of the writer's state back to its defaults. Values kept as -1 are read again when next
// needed, but others, such as dpi240 and the tray map, hold plain defaults until InitPrinterRPDL
// runs.
void ResetRpdlWriter() {
  W() = WriterState{};
  S() = StoreState{};
  IdClock() = UserIdClock{};
  ResetVerbState();
}

// Gives the printer's name of a paper size, with an R added for the rotated feed: size 2 is A4 or
// A4R. Sizes 7, 8 and 9 share the LG names.
const char* PaperName(int size, bool rotated) {
  static const char* const kNames[10][2] = {{"A6", "A6R"}, {"A5", "A5R"}, {"A4", "A4R"},
                                            {"A3", "A3R"}, {"B5", "B5R"}, {"B4", "B4R"},
                                            {"LT", "LTR"}, {"LG", "LGR"}, {"LG", "LGR"},
                                            {"LG", "LGR"}};
  // Sizes outside the table print on A4.
  if (size < 0 || size > 9) size = 2;
  return kNames[size][rotated ? 1 : 0];
}

// Maps a form's tray to a printer device. A tray outside the map passes through unchanged: with
// three keys read, tray 1 gives tray_map[1] but tray 5 stays 5.
int GetPaperSource(int tray) {
  const WriterState& w = W();
  const int dev = tray >= 0 && tray < w.tray_count ? w.tray_map[tray] : tray;
  engine::EngineLog(5, "GetPaperSource()  Src Dev[%d] => Dest Dev[%d] \n", tray, dev);
  return dev;
}

// Selects tray, paper and orientation. Device 0 sends no tray command, only the two names of the
// paper size, while other devices are selected by a command that depends on the machine kind.
void Pctl_DIR_HOPPER(int orientation, int size, int tray, int width, int height) {
  WriterState& w = W();
  const int dev = GetPaperSource(tray);
  // The machine kind is read before the line that names it, so its first line shows the
  // kind in force rather than "not read yet".
  const int kind = MachineKind();
  Log(5, kLogDirHopper, orientation, size, tray, width, height, kind);
  if (size > 8 || size < 0) size = 2;
  // A banner job with an other tray set takes all its pages from that tray, so the form's own tray
  // is passed over.
  if (BannerInt("BannerFlg", 0) != 0 && BannerInt("BannerOtherTray", -1) != -1)
    return Pctl_SetOtherTray(size, orientation);
  if (dev != 0) {
    if (kind != 0) {
      // Machine kinds other than 0 take the device number as it is, with 6 and -1 going to tray 1.
      // Kind 0 counts one higher, so device 2 is sent as 3 there.
      if (dev == 6 || dev == -1)
        Send(Fmt("%c%c1", kESC, kEM));
      else
        Send(Fmt("%c%c%d", kESC, kEM, dev));
    } else if (dev == -1) {
      Send(Fmt("%c%cT", kESC, kEM));
    } else if (dev == 6) {
      Send(Fmt("%c%cM", kESC, kEM));
    } else if (dev < 6) {
      Send(Fmt("%c%c%d", kESC, kEM, dev + 1));
    }
    // A device beyond the map (above 6) has no tray command: the printer keeps its tray.
    // A custom size without its measures is fanfold paper, not a page of no size.
    if (size == 8)
      Send(Fmt("%c%c%c%c%d,%d%c ", kESC, kDC2, '?', '5', wc::FreeSizeWidth01mm(width),
               wc::FreeSizeLength01mm(height), kESC));
    if (dev == 6) {
      Send(Fmt("%c%c52@%s%c ", kESC, kDC2, PaperName(size, true), kESC));
      Send(Fmt("%c%c52@%s%c ", kESC, kDC2, PaperName(size, false), kESC));
      Send(Fmt("%c%cM", kESC, kEM));
    }
  } else {
    Send(Fmt("%c%c5@%s%c ", kESC, kDC2, PaperName(size, true), kESC));
    Send(Fmt("%c%c5@%s%c ", kESC, kDC2, PaperName(size, false), kESC));
  }
  Orientation(orientation);
  if (w.zahyo_com == 0) Pctl_ZAHYO_UNIT(1);
}

// Mode 0 turns duplex off. With NewDuplex the margin is only kept for Pctl_BIND_MARGIN; without
// it, the margin is sent here in steps of 5.
void Pctl_DUPLEX(int mode, int margin) {
  WriterState& w = W();
  const int l = mode != 0 ? 2 : 1;
  Log(5, kLogDuplex, mode, margin, l);
  if (l == 1) return Pctl_DUPLEX_OFF();
  Send(Fmt("%c%cYA06,2 ", kESC, kDC2));
  Send(Fmt("%c%cYA03,%d ", kESC, kDC2, mode));
  if (NewDuplex()) {
    w.kept_mode = mode, w.kept_margin = margin;
    return;
  }
  // Mode 3 measures from the other side of the range: a margin of 10 becomes 40 and is sent as 40
  // / 5 + 1 = 9, where mode 2 would send 3.
  if (mode == 3 && margin <= 50) margin = 50 - margin;
  Send(Fmt("%c%cY%c,%d ", kESC, kDC2, mode == 1 ? 'L' : 'K', margin / 5 + 1));
}

void Pctl_DUPLEX_OFF() {
  WriterState& w = W();
  Log(5, kLogDuplexOff);
  Bytes("\x1b\x12YA06,1 ", 9);
  if (!NewDuplex()) {
    Bytes("\x1b\x12YK,1 ", 7);
    Bytes("\x1b\x12YL,1 ", 7);
  } else {
    // Mode 0 rather than -1 is kept, so Page_OutRPDL still sends a shift of 0,0 and an earlier
    // margin does not stay in force.
    w.kept_mode = 0, w.kept_margin = 0;
  }
}

// Shifts one page by the binding margin, turned from millimetres into 1/720 inch and cut to a
// whole number: 10 gives 283. The sign flips on every second page, so in mode 2 count 0 moves by
// 283 and count 1 by -283. Mode 3 is the reverse of mode 2, mode 1 shifts vertically, and an
// unknown mode sends nothing.
void Pctl_BIND_MARGIN(int mode, int margin, int pages) {
  Log(5, kLogBindMargin, mode, margin, pages);
  const int m = static_cast<int>(std::trunc(margin / 25.4 * 720));
  const bool odd = pages % 2 != 0;
  int dx = 0, dy = 0;
  switch (mode) {
    case 0: break;
    case 1: dy = odd ? -m : m; break;
    case 2: dx = odd ? -m : m; break;
    case 3: dx = odd ? m : -m; break;
    default: return;
  }
  Send(Fmt("%c%c?P%d,%d%c ", kESC, kDC2, dx, dy, kESC));
}

// Builds an id from the time and a two-digit count: the second id made at 09:05:07 is 09050701.
// The count wraps to 00 after 99.
std::string NextUserId() {
  const wc::LocalTime t = wc::Now();
  UserIdClock& c = IdClock();
  const std::string second = Fmt("%02d%02d%02d", t.hour, t.minute, t.second);
  // Two jobs in one second get ids of their own.
  if (second == c.second) {
    c.count = (c.count + 1) % 100;
  } else {
    c.second = second;
    c.count = 0;
  }
  return second + Fmt("%02d", c.count);
}

// Flag 0 starts a job definition and flag 1 ends it. Both must carry the same user id, so it is
// made on first need and cleared only after the end is sent.
void Pctl_JOB_DEF(int flag) {
  WriterState& w = W();
  if (w.user_id.empty()) w.user_id = NextUserId();
  Log(5, kLogJobDef, flag, w.user_id.c_str());
  if (flag != 0 && flag != 1) return;
  std::string cmd = Fmt("%c%c?J%c@%s", kESC, kDC2, flag == 0 ? 'S' : 'E', w.user_id.c_str());
  for (int i = 0; i < 5; ++i) cmd += Fmt("%c@", kESC);
  cmd += Fmt("%c ", kESC);
  Send(cmd);
  if (flag == 1) w.user_id.clear(), w.job_def_open = false;
}

// Values other than 0 and 1 are logged but not sent.
void Pctl_OPTION(int v) {
  Log(5, kLogOption, v);
  if (v == 0 || v == 1) Send(Fmt("%c%c6,,%d ", kESC, kDC2, v));
}

// Each range of bins has its own command form: 0 to 3 are sent as they are, and 10 to 19 become 0
// to 9, so 12 sends 2. Numbers outside the listed ones send nothing.
void Pctl_OUTBIN(int bin) {
  Log(5, kLogOutBin, bin);
  if (bin >= 0 && bin <= 3)
    Send(Fmt("%c%c8%d ", kESC, kDC2, bin));
  else if (bin >= 10 && bin <= 19)
    Send(Fmt("%c%c8M,,%d ", kESC, kDC2, bin - 10));
  else if (bin == 20)
    Send(Fmt("%c%c8F,,1 ", kESC, kDC2));
  else if (bin == 21)
    Send(Fmt("%c%c8I,,0 ", kESC, kDC2));
}

void Pctl_STAPLE(int location) {
  static const struct {
    char c;
    // Indexed by staple location, with row 0 only a filler because location 0 sends nothing.
    // Location 4, for example, sends 0 and 15.
    int n;
  } kRows[12] = {{0, 0},    {'0', 0},  {'0', 1},  {'0', 2},  {'0', 15}, {'1', 0},
                 {'0', 12}, {'0', 11}, {'0', 10}, {'0', 13}, {'1', 3},  {'0', 14}};
  Log(5, kLogStaple, location);
  if (location < 1 || location > 11) return;
  Send(Fmt("%c%c?O22,%c,%d%c ", kESC, kDC2, kRows[location].c, kRows[location].n, kESC));
}

void Pctl_SORT(int condition) {
  Log(5, kLogSort, condition);
  if (condition == 1 || condition == 2) Send(Fmt("%c%c?O1%d%c ", kESC, kDC2, condition, kESC));
}

void Pctl_PUNCH(int location) {
  // Locations 1, 2 and 3 send codes 0, 2 and 3; the first entry is never reached.
  static const int kCode[4] = {0, 0, 2, 3};
  Log(5, kLogPunch, location);
  if (location >= 1 && location <= 3) Send(Fmt("%c%c?O32,%d%c ", kESC, kDC2, kCode[location], kESC));
}

// A size of -1 means the paper size of the current page.
void Pctl_SetBannerTray(int tray, int size) {
  if (size == -1) size = engine::Tables().page.Size;
  Log(5, kLogBannerTraySet, tray, size);
  TrayCommand(tray, size);
}

// Stands in for the rest of Pctl_DIR_HOPPER, which returns after calling it, so it must send the
// orientation and coordinate unit itself.
void Pctl_SetOtherTray(int size, int orientation) {
  const int other = BannerInt("BannerOtherTray", -1);
  Log(5, kLogOtherTray, other);
  TrayCommand(other, size);
  Orientation(orientation);
  if (W().zahyo_com == 0) Pctl_ZAHYO_UNIT(1);
}

// The table is filled once, on the first call, and the same object is returned from then on. The
// engine reaches the functions of this writer through it.
const engine::WriterOps& RpdlWriterOps() {
  static const engine::WriterOps ops = [] {
    engine::WriterOps o;
    o.D_FieldSubXXXX = D_FieldSubRPDL;
    o.D_MFieldSubXXXX = D_MFieldSubRPDL;
    o.D_BitmapXXXX = D_BitmapRPDL;
    o.BarcodeRaster = D_BarcodeRasterRPDL;
    o.BarcodeFieldOut = BarcodeFieldOutRPDL;
    o.ConvertPicture = wc::ConvertTiffOrEmpty;
    o.InitPrinterXXXX = InitPrinterRPDL;
    o.STD_Init = STD_Init;
    o.FormRegistStart = FormRegistStartRPDL;
    o.Page_Out = Page_OutRPDL;
    o.QrCopyStep = engine::QrCopyPicturesStep;
    o.STD_End = STD_End;
    o.Write_Line = LinesOut;
    o.FormRegistEnd = FormRegistEndRPDL;
    o.BannerPageOut = BannerPageOut;
    o.D_JobEnd = D_JobEndRPDL;
    o.D_Eject = PrinterReset;
    o.D_GetResolution = D_GetResolutionRPDL;
    o.SwitchesEmulation = SwitchesEmulation;
    o.EmulationSwitch = EmulationSwitch;
    return o;
  }();
  return ops;
}

}  // namespace rpdl
