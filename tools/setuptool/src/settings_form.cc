// The settings window's pages apart from the toolkit (settings_form.h): the click handlers,
// the load and save of every page, the checks before saving and the page groups.
//
// Most controls map to one key in one of a few ways; those are rows of one table (kRows),
// read by one loader and one saver. The few pages whose values span several controls (the
// output page, the duplex blocks, the link-field delimiters, the search path, the debug
// levels, the fonts, the default-printer driver lists) have a routine each.
//
// A save goes through one writer that compares each key's text with the text the same save
// produced right after the pages were loaded: only keys the user changed are written, so a
// value the page cannot show (a lower-case word, a font that is not installed) stays as it is.
#include "setuptool/settings_form.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/paths.h"
#include "platform/sjis.h"

namespace setuptool {
namespace {

// Holds the settings window as plain Control records and moves their values to and from the ini
// files and the registry. ReadApplicationSettings comes first, because LoadAll uses the edition
// mode to choose pages. LoadAll fills the lists, loads each page through its rows and routine,
// then runs one SaveAll that merely records texts; later saves compare against that record in
// Impl::Put. Changes pass through SetIndex, SetChecked, SetText and Choose, which run the handlers
// that open and close groups. A page that fails to load gets a mark, and SaveAll passes it over.
enum class Map {
  kText,     // the control's text is the key's text
  kIntText,  // an integer key shown as decimal text; saved as its number, 0 when not one
  kIndex,    // index = value + arg; saved value = index - arg; out of range: no selection
  kNonZero,  // non-zero selects item arg, 0 the other; saved 1 for item arg, else 0
  kBool,     // true selects item arg, false the other; saved "True" for item arg
  kCheck,    // a check box's state is the boolean
  kWords,    // item i stands for words[i]; see Row
  kColor,    // a colour button: "r,g,b"
};

// One control (or a list of radio buttons, "A|B|C") and one key of QZREPORT.INI.
struct Row {
  int page;
  const char* section;
  const char* key;
  Map map;
  const char* controls;
  // An offset for kIndex, and the item that stands for "on" for kNonZero and kBool. With
  // CourierESCP and arg 1, a stored -1 shows item 0 and item 0 is saved as 0 - 1 = -1.
  int arg = 0;
  std::vector<const char*> words = {};
  // kWords load: the last item whose word equals the value exactly; none: item `fallback`
  // (kKeep: the selection stays as it is). Save: words[index]; no selection: `none`
  // (nullptr: the key is not written).
  int fallback = 0;
  const char* none = nullptr;
};
// Differs from -1 because a fallback of -1 is a real instruction: clear the selection.
constexpr int kKeep = -2;

// Rows of a page load in table order, and their handlers run as they go. Section and key must
// exist in KeyTable and each control name in the pages, or KeyText and At throw and the page
// counts as failed. As an example, Barcode Angle shows item 0 for "90", item 1 for "270" and,
// through its fallback, item 1 for anything else.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // Preview (12) and its detail page (13).
      {12, "Emulate", "ScreenColor", Map::kWords, "PreviewColorRadio", 0, {"Color", "Mono", "PColor"}, 0, "Color"},
      {12, "Emulate", "LineColor", Map::kColor, "LineColorBtn"},
      {12, "Emulate", "TextColor", Map::kColor, "TextColorBtn"},
      {12, "Emulate", "FieldColor", Map::kColor, "FieldColorBtn"},
      {12, "Emulate", "BmpColor", Map::kColor, "BitmapColorBtn"},
      {12, "Emulate", "BarColor", Map::kColor, "BarcodeColorBtn"},
      {12, "Emulate", "FieldActiveColor", Map::kColor, "ActiveColorBtn"},
      {12, "Emulate", "FieldLockColor", Map::kColor, "LockColorBtn"},
      {12, "Emulate", "UseDataInput", Map::kBool, "InputRadio", 0},
      {12, "Emulate", "FieldInputStyle", Map::kNonZero, "CursorRadio", 0},
      {13, "Emulate", "AutoResolCalc", Map::kBool, "ResolCalcRadio", 1},
      {13, "Emulate", "PreviewResol", Map::kText, "PreviewResolEdit"},
      {13, "Emulate", "TempDirectory", Map::kText, "TempDirEdit"},
      {13, "Emulate", "ScreenMagnify", Map::kWords, "ExpansionRadio", 0, {"Remake", "Draft"}, 1, "Draft"},
      // Barcode (14).
      {14, "Barcode", "Check", Map::kNonZero, "BarcodeCheckRadio", 0},
      {14, "Barcode", "Adjust", Map::kIndex, "BarcodeAdjustRadio"},
      {14, "Barcode", "Angle", Map::kWords, "BarcodeAngleRadio", 0, {"90", "270"}, 1, "270"},
      {14, "Barcode", "CharRatio", Map::kText, "CharRatioEdit"},
      {14, "Barcode", "CharVHratio", Map::kText, "CharVHRatioEdit"},
      {14, "Barcode", "DelStartEnd", Map::kNonZero, "DelStartEndRadio|NoDelStartEndRadio", 1},
      {14, "Barcode", "DelCheck", Map::kNonZero, "DelCheckRadio|NoDelCheckRadio", 1},
      // Debug (16); the levels have a routine.
      {16, "Debug", "Debug", Map::kWords, "DebugONRadio|DebugOFFRadio", 0, {"ON", "OFF"}, 1, "OFF"},
      {16, "Debug", "Output", Map::kWords, "DebugWindowRadio|MsgBoxRadio|DebugFileRadio", 0, {"Window", "MsgBox", "File"}, -1, nullptr},
      {16, "Debug", "FileName", Map::kText, "DebugFileNameEdit"},
      // Spool, stack and memory (19).
      {19, "SpoolMode", "Mode", Map::kIndex, "SpoolModeRadio"},
      {19, "PrintManage", "SpoolMethod", Map::kNonZero, "DriverRadio|SpoolDirectRadio", 1},
      {19, "SpoolMode", "ErrorDisp", Map::kNonZero, "SpoolErrorRadio", 0},
      {19, "Stack", "MaxCount", Map::kText, "StackPageEdit"},
      {19, "Stack", "Print1", Map::kWords, "StackPrintRadio|StackNoPrintRadio", 0, {"ON", "OFF"}, 1, "OFF"},
      {19, "Memory", "MaxFieldLen", Map::kText, "FieldBuffEdit"},
      // Image printing (4): the printer list has a routine.
      {4, "Emulate", "UseAbortDoc", Map::kBool, "AbortRadio", 0},
      // Fax (11): the list has a routine.
      {11, "Emulate", "FaxValidDays", Map::kText, "FaxValidEdit"},
      // LIPS III (3).
      {3, "Lips3", "Emulate", Map::kIndex, "LipsEmulationRadio"},
      // Dot printers (5); the PC-PR201 courier has a routine.
      {5, "DotPrinter", "TextPrint", Map::kNonZero, "DotTextRadio|DotNoTextRadio", 0},
      {5, "DotPrinter", "LinePrint", Map::kNonZero, "DotLineRadio|DotNoLineRadio", 0},
      {5, "DotPrinter", "BitmapPrint", Map::kNonZero, "DotBitmapRadio|DotNoBitmapRadio", 0},
      {5, "DotPrinter", "PR201 New", Map::kNonZero, "Dot201CodeRadio", 0},
      {5, "DotPrinter", "CutSheetFeeder", Map::kNonZero, "DotCutSheetRadio", 0},
      {5, "DotPrinter", "FontOption", Map::kNonZero, "DotOptionFontRadio", 0},
      {5, "DotPrinter", "PrintDir", Map::kNonZero, "DotPrintDirRadio", 0},
      {5, "DotPrinter", "CourierESCP", Map::kIndex, "cmbEscpCourier", 1},
      // RPDL (2); the duplex block has a routine.
      {2, "TAVEL", "Density", Map::kNonZero, "TavelDPIRadio", 0},
      {2, "TAVEL", "ZahyoCom", Map::kIndex, "TavelCommandRadio"},
      {2, "TAVEL", "EmulationMode", Map::kIndex, "TavelEmulationRadio"},
      {2, "TAVEL", "ImgCompress", Map::kNonZero, "TavelCompressRadio", 0},
      {2, "TAVEL", "MachineKind", Map::kIndex, "MachineKindRadio"},
      // HDD (23) and banner (24).
      {23, "TAVEL", "UseHDD", Map::kNonZero, "UseHDD", 0},
      {23, "TAVEL", "PrinterGroup", Map::kText, "PrinterGroup"},
      {23, "TAVEL", "PreLoadFlg", Map::kNonZero, "PreLoadFlg", 0},
      {23, "TAVEL", "PrinterKind", Map::kIndex, "PrinterKind"},
      {24, "Banner", "BannerFlg", Map::kNonZero, "BannerPage", 0},
      {24, "Banner", "BannerTiming", Map::kIndex, "BannerTiming"},
      {24, "Banner", "BannerTray", Map::kWords, "BannerTray", 0, {"1", "2", "3", "4", "5", "6", "7"}, -1, nullptr},
      // KM708 (9).
      {9, "KM708", "LabelSizeWidth", Map::kText, "KM708WidthEdit"},
      {9, "KM708", "LabelSizeHeight", Map::kText, "KM708HeightEdit"},
      {9, "KM708", "LabelSizeGap", Map::kText, "KM708GapEdit"},
      {9, "KM708", "PrintSpeed", Map::kWords, "KM708SpeedRadio", 0, {"1", "0", "2"}, kKeep, nullptr},
      {9, "KM708", "BarTypeC39", Map::kWords, "KM708BarTypeRadio", 0, {"24", "36", "37"}, kKeep, nullptr},
      {9, "KM708", "CheckBarLength", Map::kNonZero, "KM708BarCheckRadio", 0},
      // MR400 (10) and MR410 (30).
      {10, "MR4XX", "BarTypeC39", Map::kWords, "MR400BarRatioRadio", 0, {"120", "125", "130"}, kKeep, nullptr},
      {10, "MR4XX", "CheckBarLength", Map::kNonZero, "MR400BarCheckRadio", 0},
      {10, "MR4XX", "BarBairitsu", Map::kText, "MR400BarRatioEdit"},
      {10, "MR4XX", "Cutter", Map::kWords, "MR400CutterRadio", 0, {"2", "1", "0"}, kKeep, nullptr},
      {30, "MR410", "BarRatio", Map::kWords, "MR410BarRatioRadio", 0, {"120", "125", "130"}, kKeep, nullptr},
      {30, "MR410", "BarBairitsu", Map::kText, "MR410BarRatioEdit"},
      {30, "MR410", "Cutter", Map::kWords, "MR410CutterRadio", 0, {"2", "1", "0"}, kKeep, nullptr},
      {30, "MR410", "PrintRatio", Map::kWords, "MR410DensityRadio", 0, {"1", "2", "3", "4", "5"}, kKeep, nullptr},
      // CASIO N4 (6).
      {6, "CPN4", "PrintMode", Map::kWords, "N4ColorRadio", 0, {"Auto", "Mono"}, 1, "Mono"},
      {6, "CPN4", "BitmapColorPrint", Map::kBool, "N4BitmapRadio", 0},
      {6, "CPN4", "ConvertRGBtoCMYK", Map::kBool, "N4RGBtoCMYKRadio", 0},
      {6, "CPN4", "Bright", Map::kText, "N4BrightEdit"},
      {6, "CPN4", "Contrast", Map::kText, "N4ContEdit"},
      {6, "CPN4", "GammaAdjust", Map::kText, "N4GammaEdit"},
      {6, "CPN4", "ColorMatching", Map::kIndex, "N4MatchingRadio"},
      {6, "CPN4", "MatchingSpeed", Map::kIndex, "N4MatchSpeedRadio"},
      {6, "CPN4", "DizzaPattern", Map::kIndex, "N4PatternRadio", -1},
      // PostScript (7): the file name and fonts have a routine.
      {7, "PostScript", "UsePPDFile", Map::kBool, "UsePPDRadio|NoUsePPDRadio", 0},
      // XEROX DP300 (8).
      {8, "XEROX DP300", "UseJobAttribute", Map::kBool, "UseJobRadio|NoUseJobRadio", 0},
      {8, "XEROX DP300", "JobName", Map::kText, "JobNameEdit"},
      {8, "XEROX DP300", "JobOwner", Map::kText, "JobOwnerEdit"},
      {8, "XEROX DP300", "CopyCount", Map::kText, "CopyCountEdit"},
      {8, "XEROX DP300", "Output", Map::kWords, "CollateRadio|NoCollateRadio", 0, {"page-collate", "no-page-collate"}, 1, "no-page-collate"},
      {8, "XEROX DP300", "StartSheet", Map::kWords, "StartSheetCombo", 0, {"none", "full", "brief", "blank", ""}, 0, "none"},
      {8, "XEROX DP300", "EndSheet", Map::kWords, "EndSheetCombo", 0, {"none", "full", "brief", "blank", ""}, 0, "none"},
      {8, "XEROX DP300", "UseJobPassword", Map::kBool, "UsePasswordRadio|NoUsePasswordRadio", 0},
      {8, "XEROX DP300", "JobPassword", Map::kText, "PasswordEdit"},
      {8, "XEROX DP300", "Pattern", Map::kIndex, "NUpCombo"},
      {8, "XEROX DP300", "FeederUsed", Map::kWords, "FeederCombo", 0, {"tray1", "tray2", "tray3", "large-capacity", "manual", "", "frm"}, 0, "frm"},
      {8, "XEROX DP300", "OutputBinName", Map::kWords, "OutputBinCombo", 0, {"top", "large-capacity", "face-up"}, 0, "top"},
      {8, "XEROX DP300", "JobOffsetUsed", Map::kWords, "OffsetCombo", 0, {"per-doc", "per-doc-copy", "none"}, 0, "none"},
      {8, "XEROX DP300", "Plex", Map::kWords, "Plex1Radio|Plex2Radio|Plex3Radio|Plex4Radio", 0, {"simplex", "duplex", "tumble", ""}, 0, "simplex"},
      {8, "XEROX DP300", "Side1PrintModeUsed", Map::kWords, "Side1Combo", 0, {"none", "image-rotation-180", "side-2-path"}, 0, "none"},
      {8, "XEROX DP300", "ImageShift", Map::kText, "ImageShiftEdit"},
      // FaxPress (25).
      {25, "FaxPress", "PrimaryServerName", Map::kText, "PrimaryServerName"},
      {25, "FaxPress", "PrimaryUserName", Map::kText, "PrimaryUserName"},
      {25, "FaxPress", "PrimaryPassword", Map::kText, "PrimaryPassword"},
      {25, "FaxPress", "SecondaryServerName", Map::kText, "SecondaryServerName"},
      {25, "FaxPress", "SecondaryUserName", Map::kText, "SecondaryUserName"},
      {25, "FaxPress", "SecondaryPassword", Map::kText, "SecondaryPassword"},
      {25, "FaxPress", "RetryCount", Map::kText, "RetryCount"},
      {25, "FaxPress", "RetryInterval", Map::kText, "RetryInterval"},
      {25, "FaxPress", "SendRetryCount", Map::kText, "SendRetryCount"},
      {25, "FaxPress", "SendRetryInterval", Map::kText, "SendRetryInterval"},
      {25, "FaxPress", "DCXFileWait", Map::kText, "DCXFileWait"},
      // LBP-1060PS (26); the duplex block has a routine.
      {26, "LBP-1060PS", "EFDestination", Map::kNonZero, "LBP1060EFDestination0|LBP1060EFDestination1", 1},
      {26, "LBP-1060PS", "MailboxNo", Map::kText, "LBP1060MailBoxNo"},
      {26, "LBP-1060PS", "EFProofPrint", Map::kCheck, "LBP1060EFProofPrint"},
      {26, "LBP-1060PS", "EFSorter", Map::kIndex, "LBP1060EFSorter"},
      {26, "LBP-1060PS", "EFStapler", Map::kIndex, "LBP1060EFStapler"},
      {26, "LBP-1060PS", "EFPunch", Map::kIndex, "LBP1060EFPunch"},
      // LIPS IV (27).
      {27, "LIPS4", "UseJL", Map::kBool, "LIPS4UseJL|LIPS4NotUseJL", 0},
      {27, "LIPS4", "Stapler", Map::kWords, "LIPS4Stapler", 0, {"OFF", "TOPLEFT", "TOPCENTER", "TOPRIGHT", "MIDRIGHT", "BOTLEFT", "BOTCENTER", "BOTRIGHT"}, 0, "OFF"},
      {27, "LIPS4", "Sort", Map::kWords, "LIPS4Sort", 0, {"OFF", "ON"}, 0, "OFF"},
      {27, "LIPS4", "OutputBin", Map::kWords, "LIPS4OutputBin", 0, {"AUTO", "BIN1", "BIN2", "BIN3", "OUTTRAY1", "OUTTRAY2"}, 0, "AUTO"},
      // NISSEI DDP (28).
      {28, "NISSEI DDP", "UseDefault", Map::kCheck, "NSUseDefaultChBox"},
      {28, "NISSEI DDP", "PaperSize", Map::kWords, "Cmb_PaperSize", 0, {"SQZの設定に従う", "A5", "A4", "A3", "B5", "B4", "LETTER", "LEISURE", "LEGAL", "USER"}, 0, "SQZの設定に従う"},
      {28, "NISSEI DDP", "InputTray", Map::kWords, "Cmb_InputTray", 0, {"Form", "AutoSelectTray", "Tray1", "Tray2", "Tray3", "ManualFeed", "HCF"}, 0, "Form"},
      {28, "NISSEI DDP", "DuplexMode", Map::kWords, "NSDuplex1|NSDuplex2|NSDuplex3|NSDuplex4", 0, {"Form", "None", "Left", "Top"}, 0, nullptr},
      {28, "NISSEI DDP", "DuplexMargin", Map::kIntText, "NSDuplexMargin"},
      {28, "NISSEI DDP", "Nup", Map::kWords, "Cmb_NSNup", 0, {"1", "2", "4", "8", "16"}, 0, "1"},
      {28, "NISSEI DDP", "CopyCount", Map::kText, "Edt_CopyCount"},
      {28, "NISSEI DDP", "Border", Map::kCheck, "Chk_Border"},
      {28, "NISSEI DDP", "JobOffset", Map::kCheck, "Chk_JobOffset"},
      {28, "NISSEI DDP", "FaceUp", Map::kCheck, "Chk_FaceUp"},
      {28, "NISSEI DDP", "OutputTray", Map::kWords, "Cmb_OutputTray", 0, {"AUTO", "UPPERTRAY", "ELEVATORTRAY"}, 0, "AUTO"},
      {28, "NISSEI DDP", "Staple", Map::kWords, "Cmb_NSStaple", 0, {"OFF", "TOPRIGHT", "MIDRIGHT", "TOPLEFT", "MIDLEFT"}, 0, "OFF"},
      // ORVEX 8000PS (29).
      {29, "ORVEX8000PS", "InputSlot", Map::kIndex, "ORVEX8000InputSlot", 1},
      {29, "ORVEX8000PS", "EFOutputBin", Map::kIndex, "ORVEX8000EFOutputBin"},
      {29, "ORVEX8000PS", "EFStapler", Map::kIndex, "ORVEX8000EFStapler"},
      {29, "ORVEX8000PS", "EFPunch", Map::kIndex, "ORVEX8000EFPunch"},
      {29, "ORVEX8000PS", "EFSecure", Map::kBool, "ORVEX8000SecureOn|ORVEX8000SecureOff", 0},
      {29, "ORVEX8000PS", "EFPasswd", Map::kText, "ORVEX8000Passwd"},
      {29, "ORVEX8000PS", "EFColor", Map::kNonZero, "ORVEX8000ColorPrint1|ORVEX8000ColorPrint0", 0},
  };
  return rows;
}

// A list without a bar gives one name. RowIo relies on that: one name means a control with its own
// index, several mean separate buttons whose position in the list is the index.
std::vector<std::string> SplitNames(const char* list) {
  std::vector<std::string> out;
  std::string s = list;
  size_t at = 0;
  for (;;) {
    size_t bar = s.find('|', at);
    out.push_back(s.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  return out;
}

const KeyDef* FindKey(const std::string& section, const std::string& key) {
  for (const KeyDef& k : KeyTable())
    if (section == k.section && key == k.key) return &k;
  return nullptr;
}

// A key's text as its getter reads it (the default when absent); nullopt when unreadable.
std::optional<std::string> KeyText(const char* section, const char* key) {
  const KeyDef* k = FindKey(section, key);
  // A key absent from the table is a programming slip and throws at once; a key that is there but
  // unreadable comes back as nullopt for the caller to handle.
  if (!k) throw std::logic_error(std::string("no key ") + section + " " + key);
  return ReadKeyText(*k);
}

// A text that StrictInteger refuses becomes def, so callers for which 0 is a real setting pass
// another default, such as -1 for the duplex mode.
int ToInt(const std::string& text, int def = 0) { return StrictInteger(text).value_or(def); }

// Thrown to give up the page being loaded. LoadAll catches it like any other exception, locks the
// page and tells the user.
struct LoadFailure : std::runtime_error {
  LoadFailure() : std::runtime_error("load failed") {}
};

// Link-field codes of the check boxes Char1 .. Char8.
constexpr const char* kLinkCodes[] = {"0D", "0A", "0D0A", "20", "8140", "2C", "2F", "2D"};

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned, since a Shift-JIS byte of 80 or above could otherwise be
  // negative and index outside the digits. Byte 81 gives "8" and then "1".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

// Mode 3 puts a slash before the code, mode 2 after it, and other modes none. Appending 0A to
// "0D/" in mode 2 gives "0D/,0A/"; in mode 3 the same two codes read "/0D,/0A". FormAccess::Link
// recognises the mode by the slash's position.
std::string AppendDelimiterToken(const std::string& value, const std::string& hex, int mode) {
  std::string out = value;
  if (!out.empty()) out += ",";
  if (mode == 3) out += "/";
  out += hex;
  if (mode == 2) out += "/";
  return out;
}

// --- the writer that writes only what changed ----------------------------------------

struct SettingsForm::Impl {
  // While this is set, Put records the texts and writes nothing; LoadAll uses it for the first
  // SaveAll.
  bool snapshot = false;
  // While this is set, handlers run even for a value that did not change, so dependent groups get
  // their state from the loaded data, and SetText does not count the change as the user's edit.
  bool loading = false;
  std::map<std::string, std::string> shown;  // what each key's save gave right after loading
  // When not null, Put gathers the texts here instead of writing them. It borrows a map local to
  // SaveTexts.
  std::map<std::string, std::string>* collect = nullptr;
  std::function<std::vector<std::string>()> screen_fonts;

  // The write arrives as a callable because the keys go to different places: the main ini, the
  // defaults ini or the registry. A key with no recorded text is written whatever its value.
  void Put(const std::string& file, const std::string& section, const std::string& key,
           const std::string& text, const std::function<void()>& write) {
    std::string id = file + "|" + section + "|" + key;
    if (snapshot) {
      shown[id] = text;
      return;
    }
    if (collect) {
      (*collect)[id] = text;
      return;
    }
    auto at = shown.find(id);
    // The comparison is with the text last recorded or written, not with the file. A stored value
    // the page cannot show therefore survives: the snapshot recorded the same substitute text that
    // this save produces.
    if (at != shown.end() && at->second == text) return;
    write();
    // Recorded after the write, so a write that throws leaves the key due for the next save, and a
    // successful one is not repeated.
    shown[id] = text;
  }
  void Put(const char* section, const char* key, const std::string& text) {
    Put(kMainIni, section, key, text, [&] { WriteString(kMainIni, section, key, text); });
  }
};

// --- controls --------------------------------------------------------------------------

SettingsForm::SettingsForm() : pages_(BuildPages()), impl_(std::make_unique<Impl>()) {
  // The index stores positions, not pointers, so pages_ and their control lists must keep their
  // order and size from here on. Names must be unique across all pages, because a later control of
  // the same name would replace the earlier entry.
  for (size_t p = 0; p < pages_.size(); ++p)
    for (size_t i = 0; i < pages_[p].controls.size(); ++i)
      where_[pages_[p].controls[i].name] = {static_cast<int>(p), i};
  title_ = Sjis("Super Paxmere 環境設定");
  tray_items = At("TrayCombo").items;
}
SettingsForm::~SettingsForm() = default;

void SettingsForm::set_screen_fonts(std::function<std::vector<std::string>()> fonts) {
  impl_->screen_fonts = std::move(fonts);
}

Control* SettingsForm::Find(const std::string& name) {
  auto at = where_.find(name);
  if (at == where_.end()) return nullptr;
  return &pages_[static_cast<size_t>(at->second.first)].controls[at->second.second];
}
const Control* SettingsForm::Find(const std::string& name) const {
  return const_cast<SettingsForm*>(this)->Find(name);
}
// For names the code itself spells out, where a miss is a programming error. Find answers null
// instead.
Control& SettingsForm::At(const std::string& name) {
  Control* c = Find(name);
  if (!c) throw std::logic_error("no control " + name);
  return *c;
}

// A control counts as enabled when it and every group above it are. An unknown name answers true,
// since the walk has nothing to look at.
bool SettingsForm::Enabled(const std::string& name) const {
  for (const Control* c = Find(name); c; c = c->parent.empty() ? nullptr : Find(c->parent))
    if (!c->enabled) return false;
  return true;
}

void SettingsForm::SetEnabled(const std::string& name, bool on) {
  Control& c = At(name);
  c.enabled = on;
  if (c.kind != CtlKind::kGroup) return;
  // A group passes its state on to everything it holds, nested groups included.
  Page& p = pages_[static_cast<size_t>(where_[name].first)];
  // Passing the state down overwrites what each child had, so enabling a group also opens children
  // that another rule had closed. Handlers with such a rule have to apply it again afterwards.
  // Children are sought on the group's own page.
  for (Control& child : p.controls)
    if (child.parent == name) SetEnabled(child.name, on);
}

void SettingsForm::SetIndex(const std::string& name, int index) {
  Control& c = At(name);
  bool changed = c.index != index;
  c.index = index;
  // Handlers run here for radio groups alone; a combo's reaction to a choice is in Choose, so
  // loading a combo through this method does not trigger it.
  if (c.kind == CtlKind::kRadioGroup && (changed || impl_->loading)) RunHandler(name);
}

void SettingsForm::SetChecked(const std::string& name, bool on) {
  Control& c = At(name);
  // Read before the loop below clears the whole group, this button included; otherwise each click
  // on an already checked button would look like a change.
  bool changed = c.checked != on;
  if (c.kind == CtlKind::kRadio) {
    if (!on) {
      // Clearing a radio button runs no handler. The button that takes over runs it, and the
      // handlers look at the whole pair.
      c.checked = false;
      return;
    }
    Page& p = pages_[static_cast<size_t>(where_[name].first)];
    // Buttons belong together when they share a page and a group, so checking one clears the
    // others.
    for (Control& other : p.controls)
      if (other.kind == CtlKind::kRadio && other.group == c.group) other.checked = false;
  }
  c.checked = on;
  if (changed || impl_->loading) RunHandler(name);
}

void SettingsForm::SetText(const std::string& name, const std::string& text) {
  Control& c = At(name);
  // An up-down edit never holds a text that is no number: it falls back to its default text.
  std::string shown = c.kind == CtlKind::kUpDown ? controls::UpDownFallback(c.updown, text) : text;
  // An unchanged text stops here, before the modified mark and the change routines. A caller that
  // needs the routine regardless has to call it directly, as the PostScript load does.
  if (c.text == shown) return;
  c.text = shown;
  // Texts set during a load are not the user's edits. The search-path save depends on this mark to
  // decide whether to write the registry.
  if (!impl_->loading) c.modified = true;
  if (name == "PPDFileNameEdit") PPDFileNameEditChange();
  if (name == "AdjustFrmEdit") AdjustFrmEditChange();
}

void SettingsForm::AdjustFrmEditChange() {
  const std::string form = At("AdjustFrmEdit").text;
  const std::string local = plat::WinPathToLocal(form);
  bool exists = !form.empty() && plat::FileExists(local);
  std::optional<FormPageInfo> info;
  if (exists) info = ReadFormPageInfo(local);
  // The group opens as soon as the file exists, even if it then turns out to be unreadable; a
  // missing or empty name closes it.
  SetEnabled("AdjustGroup", exists);
  if (exists && !info) {
    // There but not readable (or its tray is no number): said so, and what the page shows
    // stays as it was.
    if (message_) message_(Sjis("様式ﾌｧｲﾙの読込に失敗しました。(") + form + ")");
    return;
  }
  At("FrmNameLabel").caption = Sjis("様式名：") + (info ? info->name : "");
  At("FrmKanaLabel").caption = Sjis("様式名ｶﾅ：") + (info ? info->kana : "");
  // The offsets belong to the form shown before, so a new form starts from zero.
  At("AdjustHEdit").text = "0.0";
  At("AdjustVEdit").text = "0.0";
  // Without a form there is no selection. The tray number becomes a list position according to the
  // edition mode, since modes 1 and 2 have their own tray list.
  At("TrayCombo").index = info ? TrayIndexShown(mode_, info->tray) : -1;
}

void SettingsForm::AddLumpForms(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) form_list_.AddFormFile(p);
  LumpListChanged();
}

void SettingsForm::DeleteSelectedForms() {
  form_list_.DeleteSelected();
  LumpListChanged();
}

// Both adding and deleting end here, so the group's state follows the list. An empty list also
// puts the tray choice back to item 5, the same start value that LoadAll sets.
void SettingsForm::LumpListChanged() {
  const bool any = form_list_.FileCount() != 0;
  SetEnabled("FileDeleteGroup", any);
  if (!any) At("AllTrayCombo").index = 5;
}

// Describes where a test print goes from what the page shows now, saved or not.
Destination SettingsForm::OutputDestination() const {
  auto selected = [&](const char* combo) {
    const Control& c = *Find(combo);
    // Takes the selected item, or the combo's own text when nothing is selected. The default entry
    // becomes an empty name.
    std::string text = c.index >= 0 && static_cast<size_t>(c.index) < c.items.size()
                           ? c.items[static_cast<size_t>(c.index)]
                           : c.text;
    return text == Sjis("デフォルト") ? std::string() : text;
  };
  Destination to;
  int kind = Find("PrinterKindCombo")->index;
  // Edition mode 1 has no kind chooser, so its kind is fixed. Otherwise the combo's position is
  // looked up in kinds_, which is in the same order as the items.
  to.kind = mode_ == 1 ? "RPDL2"
            : kind >= 0 && static_cast<size_t>(kind) < kinds_.size()
                ? kinds_[static_cast<size_t>(kind)].attached.value_or("")
                : "";
  to.name = selected(Find("PortRadio")->checked ? "PortCombo" : "PrinterCombo");
  // For this kind the name comes from the image-printing page and replaces the port or printer
  // just chosen.
  if (to.kind == "PRINTER") to.name = selected("ImagePrinterCombo");
  return to;
}

// The way in for a user's choice in a combo: sets the index as given, without a range check, then
// runs that combo's reaction if it has one. The reactions receive the form as an argument, so one
// static table serves all forms.
void SettingsForm::Choose(const std::string& name, int index) {
  At(name).index = index;
  static const std::map<std::string, std::function<void(SettingsForm&)>> change = {
      {"FaxNameCombo", [](SettingsForm& f) { f.SetEnabled("FaxValidGroup", f.At("FaxNameCombo").index == 4); }},
      {"OutputBinCombo", [](SettingsForm& f) { f.SetEnabled("OffsetGroup", f.At("OutputBinCombo").index == 1); }},
      {"Cmb_NSNup", [](SettingsForm& f) { f.SetEnabled("Chk_Border", f.At("Cmb_NSNup").index > 0); }},
      {"DefPrinterCombo", [](SettingsForm& f) { f.DefPrinterComboChange(); }},
      {"ORVEX8000EFStapler", [](SettingsForm& f) { if (f.At("ORVEX8000EFStapler").index > 0) f.At("ORVEX8000EFOutputBin").index = 4; }},
      {"ORVEX8000EFPunch", [](SettingsForm& f) { if (f.At("ORVEX8000EFPunch").index > 0) f.At("ORVEX8000EFOutputBin").index = 4; }},
      {"ORVEX8000EFOutputBin", [](SettingsForm& f) {
         // A stapler or punch in use requires output bin item 4, so picking another bin springs
         // back to it. The index is set directly, which keeps these reactions from calling each
         // other.
         if (f.At("ORVEX8000EFStapler").index > 0 || f.At("ORVEX8000EFPunch").index > 0)
           f.At("ORVEX8000EFOutputBin").index = 4;
       }},
  };
  auto at = change.find(name);
  if (at != change.end()) at->second(*this);
}

void SettingsForm::Click(const std::string& name) {
  if (name == "AdjstTestBtn" || name == "AdjstWriteBtn") {
    // A closed group or a form without a print API, as before LoadAll, makes the click do nothing.
    if (!Enabled(name) || !api_) return;
    bool test = name == "AdjstTestBtn";
    AdjustRequest r;
    r.form = At("AdjustFrmEdit").text;
    r.tray_index = At("TrayCombo").index;
    r.h_mm = controls::UpDownValue(At("AdjustHEdit").text);
    r.v_mm = controls::UpDownValue(At("AdjustVEdit").text);
    r.edition_mode = mode_;
    // The test prints a copy beside its own copy of the form's adjustment: the form and its
    // adjustment file stay as they are.
    AdjustButton(*api_, r, OutputDestination(), test, [&](const std::string& m) {
      if (message_) message_(m);
    });
    // After a write the offsets return to 0.0, so they are not applied a second time by the next
    // click. A test keeps them for further tries.
    if (!test) {
      SetText("AdjustHEdit", "0.0");
      SetText("AdjustVEdit", "0.0");
    }
    return;
  }
  if (name == "SelClearBtn") {
    form_list_.ClearAll();
    LumpListChanged();
    return;
  }
  if (name == "AllTestBtn" || name == "AllWriteBtn") {
    if (!Enabled(name) || !api_) return;
    bool test = name == "AllTestBtn";
    std::vector<std::string> forms;
    // The names are copied out first, in row order, so the work below runs on a fixed list.
    for (size_t i = 0; i < form_list_.FileCount(); ++i) forms.push_back(form_list_.RowFileName(i));
    LumpButton(*api_, forms, At("AllTrayCombo").index, controls::UpDownValue(At("AllAdjstHEdit").text),
               controls::UpDownValue(At("AllAdjstVEdit").text), mode_, OutputDestination(), test,
               [&](const std::string& m) {
                 if (message_) message_(m);
               });
    if (!test) {
      SetText("AllAdjstHEdit", "0.0");
      SetText("AllAdjstVEdit", "0.0");
      form_list_.ReloadAll();  // the rows show the new trays
    }
    return;
  }
  // Buttons not handled above are ignored, except the one that restores the preview colours.
  if (name != "ColorInitBtn") return;
  static const std::pair<const char*, Rgb> kInitial[] = {
      {"LineColorBtn", {0, 255, 0}},    {"TextColorBtn", {0, 0, 255}},
      {"FieldColorBtn", {128, 0, 128}}, {"BitmapColorBtn", {255, 0, 0}},
      {"BarcodeColorBtn", {255, 0, 255}}, {"ActiveColorBtn", {255, 0, 0}},
      {"LockColorBtn", {0, 255, 255}}};
  // Changes just the controls; the colours reach the ini file with the next save.
  for (const auto& [button, rgb] : kInitial) At(button).color = rgb;
}

// The click handlers of radio buttons, radio groups and check boxes.
void SettingsForm::RunHandler(const std::string& name) {
  auto checked = [&](const char* n) { return At(n).checked; };
  auto index = [&](const char* n) { return At(n).index; };
  // Both buttons of a pair lead to the same branch, which reads the current state instead of
  // asking which one was clicked. The same code therefore serves clicks and loads.
  auto one_of = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (name == n) return true;
    return false;
  };
  if (one_of({"PortRadio", "PrinterRadio"})) {
    bool port = checked("PortRadio");
    At("PortCombo").visible = port;
    At("PrinterCombo").visible = checked("PrinterRadio");
    At("ConnectLabel").caption = Sjis(port ? "接続先：" : "ﾌﾟﾘﾝﾀｰ名：");
    SetEnabled("DriverRadio", port);
    // A printer works with direct spooling only, so leaving the port forces that choice. This runs
    // the next branch, which opens PrinterRadio and stops there.
    if (!port) SetChecked("SpoolDirectRadio", true);
  } else if (one_of({"DriverRadio", "SpoolDirectRadio"})) {
    if (checked("DriverRadio")) {
      // The reverse rule: spooling through the driver needs a port. Checking PortRadio runs the
      // branch above, which then merely opens DriverRadio, so the two branches cannot call each
      // other endlessly.
      SetEnabled("PrinterRadio", false);
      SetChecked("PortRadio", true);
    } else {
      SetEnabled("PrinterRadio", true);
    }
  } else if (name == "PreviewColorRadio") {
    SetEnabled("PreviewColorGroup", index("PreviewColorRadio") == 0);
  } else if (name == "ResolCalcRadio") {
    SetEnabled("ResolGroup", index("ResolCalcRadio") == 0);
  } else if (one_of({"DebugONRadio", "DebugOFFRadio"})) {
    SetEnabled("DebugGroup", checked("DebugONRadio"));
    // Enabling the group opened everything it holds, so the rule for the file name is applied
    // again.
    if (checked("DebugONRadio")) RunHandler("DebugWindowRadio");
  } else if (one_of({"DebugWindowRadio", "MsgBoxRadio", "DebugFileRadio"})) {
    SetEnabled("DebugFileGroup", checked("DebugFileRadio"));
  } else if (one_of({"UsePathRadio", "NoUsePathRadio"})) {
    SetEnabled("PathGroup", checked("UsePathRadio"));
  } else if (one_of({"UseDelimiterRadio", "NoUseDelimiterRadio"})) {
    SetEnabled("DelimiterGroup", checked("UseDelimiterRadio"));
  } else if (one_of({"UsePrinterFontRadio", "NoUsePrinterFontRadio"})) {
    SetEnabled("ImageFontGroup", checked("UsePrinterFontRadio"));
  } else if (one_of({"UsePPDRadio", "NoUsePPDRadio"})) {
    SetEnabled("PPDGroup", checked("UsePPDRadio"));
  } else if (one_of({"UseJobRadio", "NoUseJobRadio"})) {
    SetEnabled("JobDetailGroup", checked("UseJobRadio"));
  } else if (one_of({"Plex1Radio", "Plex2Radio", "Plex3Radio", "Plex4Radio"})) {
    SetEnabled("SimplexGroup", checked("Plex1Radio"));
    // Plex4 stands for an empty word in the ini file and opens neither group; Plex2 and Plex3 open
    // the duplex one.
    SetEnabled("DuplexGroup", !checked("Plex1Radio") && !checked("Plex4Radio"));
  } else if (one_of({"UsePasswordRadio", "NoUsePasswordRadio"})) {
    SetEnabled("PasswordGroup", checked("UsePasswordRadio"));
  } else if (name == "UseHDD") {
    SetEnabled("PrinterGroupBox", index("UseHDD") == 0);
    // The kind can be chosen when UseHDD is on item 1 and PreLoadFlg on item 0. The PreLoadFlg
    // branch below tests the same two controls, so either may change first.
    if (index("UseHDD") == 0)
      SetEnabled("PrinterKind", false);
    else if (index("UseHDD") == 1 && index("PreLoadFlg") == 0)
      SetEnabled("PrinterKind", true);
  } else if (name == "PreLoadFlg") {
    SetEnabled("PrinterKind", index("PreLoadFlg") == 0 && index("UseHDD") != 0);
  } else if (name == "BannerPage") {
    for (const char* c : {"BannerTiming", "BannerTray", "BannerSize", "BannerOtherTray"})
      SetEnabled(c, index("BannerPage") == 0);
  } else if (one_of({"TavelDuplex1", "TavelDuplex2", "TavelDuplex3"})) {
    SetEnabled("TAVELDuplexMarginGroup", checked("TavelDuplex3"));
  } else if (one_of({"LBP1060EFDestination0", "LBP1060EFDestination1"})) {
    SetEnabled("LBP1060MailBoxPanel", checked("LBP1060EFDestination1"));
  } else if (one_of({"LBP1060Duplex1", "LBP1060Duplex2", "LBP1060Duplex3"})) {
    SetEnabled("LBP1060DuplexPanel", checked("LBP1060Duplex3"));
  } else if (one_of({"LIPS4UseJL", "LIPS4NotUseJL"})) {
    SetEnabled("LIPS4Finish", checked("LIPS4UseJL"));
  } else if (one_of({"LIPS4Duplex1", "LIPS4Duplex2", "LIPS4Duplex3"})) {
    SetEnabled("LIPS4DuplexMarginPanel", checked("LIPS4Duplex3"));
  } else if (name == "NSUseDefaultChBox") {
    // The sense is reversed here: using the printer's defaults closes the groups that would
    // override them.
    for (const char* g : {"NSInputtrayGrp", "NSOutputBinGrp", "NSDuplexGrp"})
      SetEnabled(g, !checked("NSUseDefaultChBox"));
  } else if (one_of({"ORVEX8000Duplex1", "ORVEX8000Duplex2", "ORVEX8000Duplex3"})) {
    SetEnabled("ORVEX8000DuplexPanel", checked("ORVEX8000Duplex3"));
  } else if (one_of({"ORVEX8000SecureOn", "ORVEX8000SecureOff"})) {
    SetEnabled("ORVEX8000SecurePanel", checked("ORVEX8000SecureOn"));
  } else if (name == "DefCheckBox") {
    DefCheckBoxClick();
  }
}

// --- one row's load and save -----------------------------------------------------------

namespace {

struct RowIo {
  SettingsForm& f;
  // The selected item of a radio group or list, or the checked one of a list of buttons.
  int Index(const Row& r) {
    std::vector<std::string> names = SplitNames(r.controls);
    // A single name keeps its own index, with -1 for no selection; for several, the first checked
    // button counts.
    if (names.size() == 1) return f.At(names[0]).index;
    for (size_t i = 0; i < names.size(); ++i)
      if (f.At(names[i]).checked) return static_cast<int>(i);
    return -1;
  }
  size_t Count(const Row& r) {
    std::vector<std::string> names = SplitNames(r.controls);
    return names.size() == 1 ? f.At(names[0]).items.size() : names.size();
  }
  // Goes through SetIndex and SetChecked so that handlers run as they would for a click. A stored
  // 9 for a list of three items ends as no selection.
  void Select(const Row& r, int i) {
    if (i < 0 || static_cast<size_t>(i) >= Count(r)) i = -1;  // out of range: none
    std::vector<std::string> names = SplitNames(r.controls);
    if (names.size() == 1) {
      f.SetIndex(names[0], i);
    } else if (i < 0) {
      // Clearing radio buttons runs no handler, so the groups that depend on them keep their
      // state.
      for (const std::string& n : names) f.SetChecked(n, false);
    } else {
      f.SetChecked(names[static_cast<size_t>(i)], true);
    }
  }
  void Load(const Row& r) {
    std::optional<std::string> v = KeyText(r.section, r.key);
    // One unreadable key gives up the whole page, which LoadAll then locks, so the page cannot
    // save a made-up value over it.
    if (!v) throw LoadFailure();
    Control& first = f.At(SplitNames(r.controls)[0]);
    switch (r.map) {
      case Map::kText:
      case Map::kIntText:
        f.SetText(first.name, *v);
        break;
      case Map::kIndex:
        // The offset turns the stored number into a position: DizzaPattern has arg -1, so 1 shows
        // item 0, and saving gives 0 - (-1) = 1 again.
        Select(r, ToInt(*v) + r.arg);
        break;
      case Map::kNonZero:
        // These rows have two items, so 1 - arg is the other one. With arg 1, a non-zero value
        // picks item 1 and 0 picks item 0.
        Select(r, ToInt(*v) != 0 ? r.arg : 1 - r.arg);
        break;
      case Map::kBool:
        Select(r, *v == "True" ? r.arg : 1 - r.arg);
        break;
      case Map::kCheck:
        f.SetChecked(first.name, *v == "True");
        break;
      case Map::kWords: {
        int found = r.fallback;
        for (size_t i = 0; i < r.words.size(); ++i)
          if (*v == Sjis(r.words[i])) found = static_cast<int>(i);
        if (found != kKeep) Select(r, found);
        break;
      }
      case Map::kColor: {
        std::vector<std::string> fields = SplitFields(*v);
        // Fewer than three fields make at() throw, which fails the page. The cast keeps the low
        // eight bits, so 256 would become 0.
        first.color = {static_cast<uint8_t>(ToInt(fields.at(0))),
                       static_cast<uint8_t>(ToInt(fields.at(1))),
                       static_cast<uint8_t>(ToInt(fields.at(2)))};
        break;
      }
    }
  }
  // The text the row writes, or nullopt for "not written".
  std::optional<std::string> SaveText(const Row& r) {
    const Control& first = f.At(SplitNames(r.controls)[0]);
    // Index is asked only for maps that select an item; the 0 given to the others is not used.
    int i = r.map == Map::kText || r.map == Map::kIntText || r.map == Map::kCheck ||
                    r.map == Map::kColor
                ? 0
                : Index(r);
    switch (r.map) {
      case Map::kText:
        return first.text;
      case Map::kIntText:
        return std::to_string(ToInt(first.text));
      case Map::kIndex:
        // No selection saves -1 minus arg. That text does not reach the file by itself: the
        // snapshot held the same one, so the key is written only after the user picks an item.
        return std::to_string(i - r.arg);
      case Map::kNonZero:
        return i == r.arg ? "1" : "0";
      case Map::kBool:
        return i == r.arg ? "True" : "False";
      case Map::kCheck:
        return first.checked ? "True" : "False";
      case Map::kWords:
        if (i >= 0 && static_cast<size_t>(i) < r.words.size()) return Sjis(r.words[i]);
        // A row without a word for "no selection" leaves the key alone, and Save skips it.
        if (!r.none) return std::nullopt;
        return Sjis(r.none);
      case Map::kColor: {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%d,%d,%d", first.color.r, first.color.g, first.color.b);
        return std::string(buf);
      }
    }
    return std::nullopt;
  }
};

}  // namespace

// --- the pages' own routines -----------------------------------------------------------

struct FormAccess {
  // Three buttons and a binding list share one number: -1 is the first button, 0 the second, and 1
  // to 3 the third with binding item 0 to 2. A stored 2 checks button 3 and shows binding item 1,
  // which saves as 1 + 1 = 2.
  static void Duplex(SettingsForm& f, const char* section, const char* prefix, const char* bind,
                     const char* margin, bool rpdl, bool load) {
    std::string p = prefix;
    std::string b1 = p + "1", b2 = p + "2", b3 = p + "3";
    SettingsForm::Impl& io = *f.impl_;
    if (load) {
      int mode = ToInt(KeyText(section, "DuplexMode").value_or("-1"), -1);
      const char* button = mode == 0 ? b2.c_str() : mode >= 1 && mode <= 3 ? b3.c_str() : b1.c_str();
      bool known = mode >= -1 && mode <= 3;
      // A mode outside -1 to 3 leaves the RPDL page's buttons as they were; the other pages fall
      // back to the first button.
      if (known || !rpdl) {
        f.SetChecked(button, true);
        f.At(bind).index = mode >= 1 && mode <= 3 ? mode - 1 : 0;
      }
      f.SetText(margin, KeyText(section, "DuplexMargin").value_or("0"));
      return;
    }
    // A binding list without a selection counts as its first item, so the third button saves at
    // least 1.
    int mode = f.At(b1).checked ? -1 : f.At(b2).checked ? 0 : std::max(f.At(bind).index, 0) + 1;
    io.Put(section, "DuplexMode", std::to_string(mode));
    std::string text = f.At(margin).text;
    // The margin is stored in three ways: as typed for this section, as 0 for RPDL unless the
    // third button is checked, and otherwise as a number, where unusable text becomes 0.
    if (std::string(section) == "LBP-1060PS")
      io.Put(section, "DuplexMargin", text);
    else if (rpdl && !f.At(b3).checked)
      io.Put(section, "DuplexMargin", "0");
    else
      io.Put(section, "DuplexMargin", std::to_string(ToInt(text)));
  }

  // Finds the first item that SameText accepts, or -1; callers choose whether that means no
  // selection or item 0.
  static int ComboByText(const Control& c, const std::string& text) {
    for (size_t i = 0; i < c.items.size(); ++i)
      if (SameText(c.items[i], text)) return static_cast<int>(i);
    return -1;
  }

  static void Printer(SettingsForm& f, bool load) {
    SettingsForm::Impl& io = *f.impl_;
    if (load) {
      // Anything but "Port" counts as a printer. Checking the button runs the handlers that show
      // the right combo and settle the spool choice.
      f.SetChecked(KeyText("Printer", "Output").value_or("") == "Port" ? "PortRadio" : "PrinterRadio",
                   true);
      WriteLog("  PortRadio");
      int port = ComboByText(f.At("PortCombo"), KeyText("Printer", "Port").value_or(""));
      // A stored port that is not in the list shows item 0, which saves as an empty text. The
      // snapshot records that empty text too, so the stored name stays until the user picks
      // another port.
      f.At("PortCombo").index = port < 0 ? 0 : port;
      WriteLog("  PortCombo");
      int printer = ComboByText(f.At("PrinterCombo"), KeyText("Printer", "Printer").value_or(""));
      f.At("PrinterCombo").index = printer < 0 ? 0 : printer;
      WriteLog("  PrinterCombo");
      std::string device = KeyText("Printer", "Device").value_or("");
      int kind = 0;
      for (size_t i = 0; i < f.kinds_.size(); ++i)
        if (f.kinds_[i].attached && *f.kinds_[i].attached == device) {
          // The first kind with exactly this key wins. An unknown key shows item 0, and an empty
          // list shows nothing.
          kind = static_cast<int>(i);
          break;
        }
      f.At("PrinterKindCombo").index = f.kinds_.empty() ? -1 : kind;
      WriteLog("  PrinterKindCombo");
      f.SetIndex("PreviewRadio", ToInt(KeyText("Printer", "Preview").value_or("0")) != 0 ? 0 : 1);
      WriteLog("  PreviewRadio");
      return;
    }
    auto selected = [&](const char* combo) {
      const Control& c = f.At(combo);
      // Item 0 is the default entry, so it is saved as an empty text just like no selection.
      return c.index <= 0 || static_cast<size_t>(c.index) >= c.items.size()
                 ? std::string()
                 : c.items[static_cast<size_t>(c.index)];
    };
    io.Put("Printer", "Output", f.At("PortRadio").checked ? "Port" : "Printer");
    io.Put("Printer", "Port", selected("PortCombo"));
    io.Put("Printer", "Printer", selected("PrinterCombo"));
    int kind = f.At("PrinterKindCombo").index;
    std::string key = f.mode_ == 1 ? "RPDL2"
                      : kind >= 0 && static_cast<size_t>(kind) < f.kinds_.size()
                          ? f.kinds_[static_cast<size_t>(kind)].attached.value_or("")
                          : "";
    io.Put("Printer", "Device", key);
    // Item 0 stands for "preview on", the reverse of the stored number. No selection also saves
    // "1".
    io.Put("Printer", "Preview", f.At("PreviewRadio").index == 1 ? "0" : "1");
  }

  static void Fonts(SettingsForm& f, bool load) {
    SettingsForm::Impl& io = *f.impl_;
    auto select = [&](const char* combo, const std::string& name) {
      f.At(combo).index = ComboByText(f.At(combo), name);
    };
    auto text = [&](const char* combo) {
      const Control& c = f.At(combo);
      return c.index < 0 || static_cast<size_t>(c.index) >= c.items.size()
                 ? std::string()
                 : c.items[static_cast<size_t>(c.index)];
    };
    if (load) {
      std::vector<std::string> names = SplitFields(KeyText("Emulate", "FontName").value_or(","));
      // Pads a short list with empty names, so the two reads below stay in range.
      names.resize(2);
      select("PreviewMincyoCombo", names[0]);
      select("PreviewGothicCombo", names[1]);
      std::vector<std::string> han = SplitFields(KeyText("Emulate", "HanFont").value_or(",,,"));
      han.resize(1);
      select("PreviewCourieCombo", han[0]);
      std::vector<std::string> mag = SplitFields(KeyText("Emulate", "MagnifyRatio").value_or("100,100"));
      mag.resize(2);
      f.SetText("MagWidthEdit", mag[0]);
      f.SetText("MagHeightEdit", mag[1]);
      return;
    }
    io.Put("Emulate", "FontName", text("PreviewMincyoCombo") + "," + text("PreviewGothicCombo"));
    // The page edits the first of these fonts; the other three are written as constants. Different
    // names in the file stay until the first font is changed, because the snapshot was built with
    // the same constants.
    io.Put("Emulate", "HanFont",
           text("PreviewCourieCombo") + ",Bookman Old Style,Letter Gothic,Times New Roman");
    io.Put("Emulate", "MagnifyRatio", f.At("MagWidthEdit").text + "," + f.At("MagHeightEdit").text);
  }

  static void Debug(SettingsForm& f, bool load) {
    if (load) {
      // Box n shows bit n - 1: level 5 is binary 101 and checks boxes 1 and 3.
      int level = ToInt(KeyText("Debug", "Level").value_or("0"));
      for (int n = 1; n <= 12; ++n)
        f.SetChecked("DebugLevel" + std::to_string(n), (level >> (n - 1)) & 1);
      // Levels 13 to 15 (and any higher bit) have no box: a save keeps them as they were.
      f.debug_level_unshown_ = level & ~0xFFF;
      return;
    }
    // Starts from the bits without a box. For 8193, box 1 shows the 1 and the remaining 8192 is
    // carried over, so an untouched page saves 8193 again.
    int level = f.debug_level_unshown_;
    for (int n = 1; n <= 12; ++n)
      if (f.At("DebugLevel" + std::to_string(n)).checked) level |= 1 << (n - 1);
    f.impl_->Put("Debug", "Level", std::to_string(level));
  }

  static void SearchPath(SettingsForm& f, bool load) {
    SettingsForm::Impl& io = *f.impl_;
    if (load) {
      bool used = GetSearchPathUsed();
      f.SetChecked(used ? "UsePathRadio" : "NoUsePathRadio", true);
      f.SetText("PathEdit", GetSearchPathPath());
      f.SetText("PathEdit2", GetUserSearchPath());
      // SetText sets no mark during a load but does not clear one either, so an earlier edit is
      // forgotten here.
      f.At("PathEdit").modified = f.At("PathEdit2").modified = false;
      return;
    }
    bool used = f.At("UsePathRadio").checked;
    // "registry" is just a label that keeps these ids apart from those of the ini files; the
    // lambda does the writing.
    io.Put("registry", "SearchPath", "Used", used ? "TRUE" : "FALSE",
           [&] { SetSearchPathUsed(used); });
    // Written after an edit only. The marks are clear when the snapshot is taken, so it holds no
    // path text, and the first edited path is written even if it equals the old one.
    if (f.At("PathEdit").modified) {
      std::string path = f.At("PathEdit").text;
      io.Put("registry", "SearchPath", "Path", path, [&] { SetSearchPathPath(path); });
    }
    if (f.At("PathEdit2").modified) {
      std::string path = f.At("PathEdit2").text;
      io.Put("registry", "SearchPath", "UserPath", path, [&] { SetUserSearchPath(path); });
    }
  }

  static void Link(SettingsForm& f, bool load) {
    if (!load) {
      f.impl_->Put("LinkField", "Delimiter", f.LinkDelimiterValue());
      return;
    }
    std::string value = KeyText("LinkField", "Delimiter").value_or("");
    // An empty value is how "no delimiters" is stored; LinkDelimiterValue returns the same for the
    // unchecked state.
    if (value.empty()) {
      f.SetChecked("NoUseDelimiterRadio", true);
      return;
    }
    f.SetChecked("UseDelimiterRadio", true);
    std::string other;
    for (const std::string& raw : SplitFields(value)) {
      std::string token = raw;
      if (token.empty()) continue;
      // The slash's place tells the mode, and it is removed so that the bare code can be compared.
      // The save applies one mode to every token.
      if (token.front() == '/') {
        f.SetChecked("DelimiterMode3", true);
        token.erase(0, 1);
      } else if (token.back() == '/') {
        f.SetChecked("DelimiterMode2", true);
        token.pop_back();
      } else {
        f.SetChecked("DelimiterMode1", true);
      }
      bool known = false;
      for (int i = 0; i < 8; ++i)
        if (token == kLinkCodes[i]) {
          f.SetChecked("Char" + std::to_string(i + 1), true);
          known = true;
        }
      if (known) continue;
      f.SetChecked("Char9", true);
      // RunHandler has no branch for Char9, so the edit is opened here.
      f.SetEnabled("DelimiterEdit", true);
      if (!other.empty()) other += ",";
      // Each pair of hex digits becomes one byte, so "4142" shows as "AB". Several unknown tokens
      // are joined with commas, the form LinkDelimiterValue splits again.
      for (size_t at = 0; at < token.size(); at += 2) {
        std::string digits = token.substr(at, 2);
        size_t used = 0;
        int byte = 0;
        try {
          byte = std::stoi(digits, &used, 16);
        } catch (const std::exception&) {
          used = 0;
        }
        // stoi alone is too lenient: it accepts signs and leading spaces and stops quietly at a
        // bad digit. "4G" uses one character of two and therefore fails the page.
        if (used != digits.size() || digits.find_first_of("+- ") != std::string::npos)
          throw LoadFailure();
        other += static_cast<char>(byte);
      }
    }
    f.SetText("DelimiterEdit", other);
  }

  static void Fax(SettingsForm& f, bool load) {
    static const char* kValues[] = {"WinFax Pro 3.0", "EasyFax", "StarFax for Win", "MYFAX",
                                    "Microsoft Fax"};
    Control& combo = f.At("FaxNameCombo");
    if (load) {
      std::string v = KeyText("Emulate", "Fax").value_or("");
      // An unknown product shows item 0, and the stored name stays in the file until another item
      // is chosen.
      int item = 0;
      for (int i = 0; i < 5; ++i)
        if (v == kValues[i]) {
          item = i;
          break;
        }
      // The fifth product is in the combo on platform 1 alone. Elsewhere its stored name first
      // gives -1, which closes the validity group, and then shows item 0.
      combo.index = static_cast<size_t>(item) < combo.items.size() ? item : -1;
      f.SetEnabled("FaxValidGroup", combo.index == 4);
      if (combo.index < 0) combo.index = 0;
      return;
    }
    // Saved by position, because the captions in the combo differ from the names stored in the
    // file.
    std::string v = combo.index >= 0 && combo.index < 5 ? kValues[combo.index] : "";
    f.impl_->Put("Emulate", "Fax", v);
  }

  static void Pr201(SettingsForm& f, bool load) {
    Control& c = f.At("cmbPr201Courier");
    if (load) {
      int v = ToInt(KeyText("DotPrinter", "CourierPR201").value_or("-1"), -1);
      // Item 0 stands for -1 and item k for k + 1: a stored 2 shows item 1, which saves 1 + 1 = 2.
      // There is no stored 0 to show; it gives no selection.
      int i = v == -1 ? 0 : v - 1;
      c.index = i >= 0 && static_cast<size_t>(i) < c.items.size() ? i : -1;
      return;
    }
    f.impl_->Put("DotPrinter", "CourierPR201", c.index <= 0 ? "-1" : std::to_string(c.index + 1));
  }

  static void Banner(SettingsForm& f, bool load) {
    Control& size = f.At("BannerSize");
    Control& other = f.At("BannerOtherTray");
    if (load) {
      std::string s = KeyText("Banner", "BannerSize").value_or("");
      if (!s.empty()) {
        // The stored number is one below the position, so -1 or unusable text shows item 0 and 0
        // shows item 1. An empty value leaves the combo alone.
        int i = ToInt(s, -1) + 1;
        size.index = i >= 0 && static_cast<size_t>(i) < size.items.size() ? i : -1;
      }
      std::string o = KeyText("Banner", "BannerOtherTray").value_or("");
      if (!o.empty()) {
        std::optional<int32_t> n = StrictInteger(o);
        // -1 and any text that is not a number mean item 0. Other numbers are compared as text
        // with the items from 1 on, and without a match nothing is selected, which saves as "-1".
        if (!n || *n == -1) {
          other.index = 0;
        } else {
          other.index = -1;
          for (size_t i = 1; i < other.items.size(); ++i)
            if (other.items[i] == o) other.index = static_cast<int>(i);
        }
      }
      return;
    }
    f.impl_->Put("Banner", "BannerSize", std::to_string(size.index - 1));
    f.impl_->Put("Banner", "BannerOtherTray",
                 other.index >= 1 ? other.items[static_cast<size_t>(other.index)] : "-1");
  }

  static void ImagePrinter(SettingsForm& f, bool load) {
    Control& c = f.At("ImagePrinterCombo");
    if (load) {
      // The items must already be filled, because the stored name is turned into a position here.
      // A name no longer listed gives no selection and saves as an empty text.
      c.index = ComboByText(c, KeyText("Emulate", "PrinterPorts").value_or(""));
      return;
    }
    f.impl_->Put("Emulate", "PrinterPorts",
                 c.index >= 0 ? c.items[static_cast<size_t>(c.index)] : "");
  }

  static void PostScript(SettingsForm& f, bool load) {
    if (load) {
      f.SetText("PPDFileNameEdit", KeyText("PostScript", "PPDFileName").value_or(""));
      // SetText does nothing when the name is the same as before, so the font lists are refreshed
      // by a direct call.
      f.PPDFileNameEditChange();
      std::string pair = ReadString(kMainIni, "PostScript", "FontName", "");
      std::vector<std::string> names = SplitFields(pair);
      names.resize(2);
      // These combos work by text, not by position, so a font that the PPD file does not list is
      // still shown and saved.
      f.At("PSMincyoCombo").text = names[0];
      f.At("PSGothicCombo").text = names[1];
      f.At("PSCourieCombo").text = KeyText("PostScript", "HanFontName").value_or("");
      return;
    }
    f.impl_->Put("PostScript", "PPDFileName", f.At("PPDFileNameEdit").text);
    f.impl_->Put("PostScript", "FontName", f.At("PSMincyoCombo").text + "," + f.At("PSGothicCombo").text);
    f.impl_->Put("PostScript", "HanFontName", f.At("PSCourieCombo").text);
  }

  static void Default(SettingsForm& f, bool load) {
    // The driver lists are kept in separate sections, and the platform decides which one this page
    // reads and writes.
    std::string section = f.platform_id_ == 1 ? "DriverName95" : "DriverNameNT";
    // Turns a kind's shown name into its key through kinds_, which the output page's group fills;
    // that group must have been loaded before.
    auto kind_key = [&](const std::string& name) -> std::string {
      for (const ListEntry& e : f.kinds_)
        if (e.text == name) return e.attached.value_or("");
      return "";
    };
    if (load) {
      f.default_kind_ = GetDefaultKind(section);
      for (DriverKind& k : f.def_kinds_) {
        StringList names;
        GetDriverNames(section, kind_key(k.name), names);
        k.drivers.clear();
        k.elsewhere.clear();
        for (const ListEntry& e : names)
          (f.IndexOfPrinterDriver(e.text) >= 0 ? k.drivers : k.elsewhere).push_back(e.text);
      }
      return;
    }
    std::string kind = f.default_kind_;
    f.impl_->Put(kDefaultsIni, section, "Default", kind, [&] { SetDefaultKind(section, kind); });
    for (const DriverKind& k : f.def_kinds_) {
      std::string key = kind_key(k.name);
      // A kind whose key is unknown has no place in the file and is skipped.
      if (key.empty()) continue;
      std::string joined;
      StringList list;
      // Installed drivers come first, then those set aside. A file with A,B,C where B is not
      // installed gives "A,C,B"; the snapshot has the same order, so an untouched page does not
      // reorder the file.
      std::vector<std::string> all = k.drivers;
      for (const std::string& d : k.elsewhere) {
        bool picked = false;  // installed here meanwhile and picked on the page
        for (const std::string& s : k.drivers) picked = picked || SameText(s, d);
        if (!picked) all.push_back(d);
      }
      for (size_t i = 0; i < all.size(); ++i) {
        joined += (i ? "," : "") + all[i];
        list.push_back({all[i], std::nullopt});
      }
      f.impl_->Put(kDefaultsIni, section, key, joined, [&] { SetDriverNames(section, key, list); });
    }
  }
};

namespace {

// The pages' own routines, each loading (true) or saving (false) what the rows cannot; `first`
// runs before the page's rows on load.
struct PageRoutine {
  int page;
  void (*run)(SettingsForm&, bool load);
  bool first = false;
};
// Each page has at most one routine. The `first` mark affects loading alone: Save runs all rows
// before any routine.
const PageRoutine kRoutines[] = {
    {1, FormAccess::Printer},
    {13, FormAccess::Fonts},
    {16, FormAccess::Debug},
    {18, FormAccess::SearchPath},
    {20, FormAccess::Link},
    {4, FormAccess::ImagePrinter, true},
    {11, FormAccess::Fax, true},
    {5, FormAccess::Pr201},
    {24, FormAccess::Banner},
    {7, FormAccess::PostScript},
    {17, FormAccess::Default},
    {2, [](SettingsForm& f, bool load) {
       FormAccess::Duplex(f, "TAVEL", "TavelDuplex", "TavelDuplexCombo", "TavelDuplexMargin", true, load);
     }},
    {26, [](SettingsForm& f, bool load) {
       FormAccess::Duplex(f, "LBP-1060PS", "LBP1060Duplex", "LBP1060DuplexBind", "LBP1060DuplexMargin", false, load);
     }},
    {27, [](SettingsForm& f, bool load) {
       FormAccess::Duplex(f, "LIPS4", "LIPS4Duplex", "LIPS4DuplexBind", "LIPS4DuplexMargin", false, load);
     }},
    {29, [](SettingsForm& f, bool load) {
       FormAccess::Duplex(f, "ORVEX8000PS", "ORVEX8000Duplex", "ORVEX8000DuplexBind", "ORVEX8000DuplexMargin", false, load);
     }},
    {14, [](SettingsForm& f, bool load) {
       Control& font = f.At("BarcodeFontCombo");
       if (load)
         font.index = FormAccess::ComboByText(font, KeyText("Barcode", "Font").value_or(""));
       else
         f.impl()->Put("Barcode", "Font", font.index >= 0 ? font.items[static_cast<size_t>(font.index)] : "");
     }},
};

}  // namespace

void SettingsForm::Load(int page) {
  RowIo io{*this};
  // The order is routines marked first, then rows, then the remaining routines, whose results thus
  // stand over what the rows' handlers did.
  for (const PageRoutine& r : kRoutines)
    if (r.page == page && r.first) r.run(*this, true);
  for (const Row& r : Rows())
    if (r.page == page) io.Load(r);
  for (const PageRoutine& r : kRoutines)
    if (r.page == page && !r.first) r.run(*this, true);
  // What a load sets beside its keys.
  if (page == 12) At("PreviewRadio").visible = GetKankyoDispPreviewBtn();
  if (page == 19) {
    // CheckInput tests the field against this limit, which comes from the tool's own ini file.
    At("FieldBuffEdit").updown.max = field_max_;
    // The rows have just set the spool method from the file. If the output page chose a printer,
    // DriverRadio is closed and a stored driver method is replaced here; the output page must
    // therefore load before this one.
    if (!Enabled("DriverRadio")) SetChecked("SpoolDirectRadio", true);
  }
  // Loading a combo runs no reaction, so the current item is chosen once more to open or close the
  // offset group. Page 28 does the same for its border box by hand.
  if (page == 8) Choose("OutputBinCombo", At("OutputBinCombo").index);
  if (page == 18 && !use_user_path_)
    for (const char* c : {"lblSystemPath", "lblUserPath", "PathEdit2", "PathDialogBtn2"}) At(c).visible = false;
  if (page == 28) {
    SetEnabled("Chk_Border", At("Cmb_NSNup").index > 0);
    SetEnabled("NSBannerGrp", false);
  }
}

void SettingsForm::Save(int page) {
  RowIo io{*this};
  // The preview page saves its detail page too.
  auto mine = [&](int p) { return p == page || (page == 12 && p == 13); };
  for (const Row& r : Rows())
    if (mine(r.page))
      if (std::optional<std::string> text = io.SaveText(r)) impl_->Put(r.section, r.key, *text);
  for (const PageRoutine& r : kRoutines)
    if (mine(r.page)) r.run(*this, false);
}

std::string SettingsForm::LinkDelimiterValue() const {
  // The const is cast away only to use At; the controls are just read.
  SettingsForm& f = const_cast<SettingsForm&>(*this);
  if (!f.At("UseDelimiterRadio").checked) return "";
  int mode = f.At("DelimiterMode2").checked ? 2 : f.At("DelimiterMode3").checked ? 3 : 1;
  std::string value;
  for (int i = 0; i < 8; ++i)
    if (f.At("Char" + std::to_string(i + 1)).checked) value = AppendDelimiterToken(value, kLinkCodes[i], mode);
  // The text is limited to 255 bytes, with the length taken from SjisCutLength so that a two-byte
  // character is not split.
  std::string other = f.At("DelimiterEdit").text.substr(0, plat::SjisCutLength(f.At("DelimiterEdit").text, 255));
  size_t at = 0;
  while (at < other.size()) {
    size_t end = at;
    std::string bytes;
    while (end < other.size() && other[end] != ',') {
      unsigned char c = static_cast<unsigned char>(other[end]);
      // A lead byte takes its trail byte along, so both end up in the same token. A lead byte at
      // the very end counts as a single byte.
      size_t n = plat::IsLeadByte(c) && end + 1 < other.size() ? 2 : 1;
      bytes += other.substr(end, n);
      end += n;
    }
    // Each stretch between commas becomes one token, so "AB,C" in mode 1 adds "4142,43".
    value = AppendDelimiterToken(value, Hex(bytes), mode);
    at = end + 1;
  }
  return value;
}

// --- window start, checks and save ----------------------------------------------------

void SettingsForm::ReadApplicationSettings() {
  std::string ini = OwnIniPath();
  // LoadAll depends on the values read here: the mode selects the pages, UseUserPath shows the
  // second path, and FieldMax limits the field length. This has to run before it.
  mode_ = ReadInteger(ini, "Application", "Mode", 0);
  title_ = ReadString(ini, "Application", "Title", Sjis("Super Paxmere 環境設定"));
  // In this mode the kind is fixed to RPDL2 when saving, so the chooser is hidden.
  if (mode_ == 1) {
    At("KindLabel").visible = false;
    At("PrinterKindCombo").visible = false;
  }
  use_user_path_ = ReadInteger(ini, "Application", "UseUserPath", 0) == 1;
  field_max_ = ReadInteger(ini, "Default", "FieldMax", 32767);
}

void SettingsForm::LoadAll(QzrComp& api, PageTree& tree,
                           const std::function<void(const std::string&)>& message) {
  // The form keeps a pointer to the API for later clicks, so the API object must outlive its use
  // here.
  api_ = &api;
  message_ = message;
  InstallDefaultsFile();
  impl_->loading = true;
  struct Group {
    const char* name;
    std::vector<int> pages;
    bool model;  // removed unless the edition mode is 0 or 2
    std::function<void()> load;
  };
  auto fill = [](Control& c, const StringList& list) {
    c.items.clear();
    for (const ListEntry& e : list) c.items.push_back(e.text);
  };
  auto fonts = [&](std::initializer_list<const char*> combos) {
    std::vector<std::string> names = impl_->screen_fonts ? impl_->screen_fonts() : std::vector<std::string>();
    for (const char* c : combos) At(c).items = names;
  };
  // The order counts. The output page comes first because it fills kinds_, which the
  // default-printer page looks up, and settles DriverRadio, which the spool page checks.
  std::vector<Group> groups = {
      {"出力先", {1}, false, [&] {
         // Each routine of this page ends on its own failure, logged by name; the next runs.
         auto step = [&](const char* name, const std::function<void()>& body) {
           try {
             body();
           } catch (const std::exception&) {
             WriteLog(name + Sjis("で例外発生"));
             // The error is noted and not rethrown: later steps still fill their combos, and the
             // page is locked at the end all the same.
             load_error_ = true;
           }
         };
         step("SetupPortCombo", [&] {
           StringList ports;
           Get_PortName(api, ports);
           fill(At("PortCombo"), ports);
         });
         step("SetupPrinterCombo", [&] {
           StringList printers;
           Get_PrinrterName(api, printers);
           fill(At("PrinterCombo"), printers);
         });
         step("SetupPrinterKindCombo", [&] {
           kinds_.clear();
           bool ok = Get_PrinterKind(kinds_);
           // The combo is filled before the failure is raised, so the rows read up to the bad one
           // are still shown.
           fill(At("PrinterKindCombo"), kinds_);
           if (!ok) throw LoadFailure();
         });
         step("SetupPrinterSection", [&] { Load(1); });
       }},
      {"ﾌﾟﾚﾋﾞｭｰ", {12, 13}, false, [&] {
         Load(12);
         // The lists must be there before page 13 loads, since its routine looks for the stored
         // fonts among the items.
         fonts({"PreviewMincyoCombo", "PreviewGothicCombo", "PreviewCourieCombo"});
         Load(13);
       }},
      {"ﾊﾞｰｺｰﾄﾞ", {14}, false, [&] {
         fonts({"BarcodeFontCombo"});
         Load(14);
       }},
      {"ﾃﾞﾊﾞｯｸﾞ", {16}, false, [&] { Load(16); }},
      {"ｽﾌﾟｰﾙ／ｽﾀｯｸ", {19}, false, [&] { Load(19); }},
      {"検索ﾊﾟｽ", {18}, false, [&] { Load(18); }},
      {"ﾘﾝｸﾌｨｰﾙﾄﾞ", {20}, false, [&] { Load(20); }},
      {"ｲﾒｰｼﾞ印刷", {4}, true, [&] {
         WriteLog("*** SetupImagePrinterCombo Start ***");
         StringList names;
         GetImagePrinterNames(api, names);
         fill(At("ImagePrinterCombo"), names);
         WriteLog("*** SetupImagePrinterCombo End ***");
         WriteLog("*** SetupImageSection Start ***");
         Load(4);
         WriteLog("*** SetupImageSection End ***");
       }},
      {"FAX", {11}, true, [&] {
         std::vector<std::string> items = {"WinFax Pro Ver 3.0", "EasyFax Ver 2.0", "StarFax Ver 4.0", Sjis("まいと～くFAX Ver 2.0")};
         // The fifth item exists on platform 1 only; the Fax routine compares with the number of
         // items for this reason.
         if (platform_id_ == 1) items.push_back("Microsoft Fax");
         At("FaxNameCombo").items = items;
         Load(11);
       }},
      {"LIPS3", {3}, true, [&] { Load(3); }},
      {"DotPrinter", {5}, true, [&] { Load(5); }},
      {"TAVEL", {2}, false, [&] { Load(2); }},
      {"KM708", {9}, true, [&] { Load(9); }},
      {"MR400", {10}, true, [&] { Load(10); }},
      {"Sato MR410", {30}, true, [&] { Load(30); }},
      {"CASIO N4", {6}, true, [&] { Load(6); }},
      {"PostScript", {7}, true, [&] { Load(7); }},
      {"XEROX", {8}, true, [&] { Load(8); }},
      {"FaxPress", {25}, true, [&] { Load(25); }},
      {"LBP-1060", {26}, true, [&] { Load(26); }},
      {"LIPS4", {27}, true, [&] { Load(27); }},
      {"NISSEI", {28}, true, [&] { Load(28); }},
      {"ORVEX8000", {29}, true, [&] { Load(29); }},
      {"ﾃﾞﾌｫﾙﾄﾌﾟﾘﾝﾀ", {17}, true, [&] {
         // Comes before Load(17), which uses these entries to tell installed drivers from the
         // others.
         Get_PrinterDriver(api, kPortBuffer, driver_entries_);
         StringList kinds;
         if (!Get_PrinterKind(kinds)) {
           // The kind list failed: the page keeps no kinds and is locked after its section.
           load_error_ = true;
           kinds.clear();
         }
         def_kinds_.clear();
         for (const ListEntry& e : kinds) {
           std::string key = e.attached.value_or("");
           // These kinds, and those without a key, take no driver list and are left off the page.
           if (key.empty() || key == "FAX" || key == "PRINTER") continue;
           def_kinds_.push_back({e.text, {}, {}});
         }
         At("DefPrinterCombo").items.clear();
         for (const DriverKind& k : def_kinds_) At("DefPrinterCombo").items.push_back(k.name);
         Load(17);
         At("DefPrinterCombo").index = def_kinds_.empty() ? -1 : 0;
         DefPrinterComboChange();
       }},
  };
  auto fail = [&](const std::vector<int>& pages) {
    for (int p : pages) {
      // A failed page is hidden and its tree node locked, and the mark keeps SaveAll from writing
      // it, so half-loaded controls cannot overwrite good settings.
      page(p).hidden = true;
      page(p).mark = 1;
      if (TreeNode* n = tree.FindPageNode(p)) n->locked = true;
    }
    // The user sees the name from the tree, or the page's title when the node is no longer there.
    // One message covers all pages of the group.
    TreeNode* node = tree.FindPageNode(pages.front());
    std::string name = node ? node->caption : page(pages.front()).title;
    message(Sjis("「") + name + Sjis("」ﾃﾞｰﾀの読込に失敗しました為、「") + name +
            Sjis("」のﾃﾞｰﾀの変更はできません。"));
  };
  auto run = [&](const Group& g) {
    // Cleared for each group, because a failure can arrive in two ways: as an exception or as a
    // flag set by a routine that carried on.
    load_error_ = false;
    try {
      g.load();
    } catch (const std::exception&) {
      load_error_ = true;
    }
    if (load_error_) fail(g.pages);
  };
  // The mark stops the page from being saved, and the node goes from the tree. Remove accepts
  // null, so a user tree without this page is no problem.
  auto remove = [&](int p) {
    page(p).mark = 1;
    tree.Remove(tree.FindPageNode(p));
  };
  for (const Group& g : groups) {
    std::string name = Sjis(g.name);
    WriteLog("*** " + name + " Start ***");
    // Model pages belong to modes 0 and 2; any other mode takes them out without reading their
    // keys.
    if (g.model && mode_ != 0 && mode_ != 2) {
      for (int p : g.pages) remove(p);
    } else {
      run(g);
    }
    WriteLog("*** " + name + " End ***");
  }
  At("AllTrayCombo").index = 5;
  if (mode_ == 1 || mode_ == 2) {
    // These modes have eight tray entries of their own. TrayIndexShown gets the mode for the same
    // reason.
    At("TrayCombo").items = {Sjis("自動選択"), Sjis("トレイ１"), Sjis("トレイ２"), Sjis("トレイ３"), Sjis("トレイ４"),
                             Sjis("トレイ５"), Sjis("手差し"), Sjis("ﾏﾙﾁﾒﾃﾞｨｱﾌｨｰﾀﾞ")};
    run({"HDD", {23}, false, [&] { Load(23); }});
    run({"Banner", {24}, false, [&] { Load(24); }});
    // Only the node goes; the page gets no mark, as it has no keys in SaveAll's list.
    if (mode_ == 1) tree.Remove(tree.FindPageNode(21));
  } else {
    for (int p : {23, 24}) {
      page(p).hidden = true;
      remove(p);
    }
  }
  tray_items = At("TrayCombo").items;
  impl_->loading = false;
  // What each key's save gives now is what the page showed.
  impl_->snapshot = true;
  // Pages that failed or were removed are skipped here as in later saves, so they get no recorded
  // texts.
  SaveAll();
  impl_->snapshot = false;
}

// Returns the first failure in the order below, with the page and control to go to, or nullopt
// when saving may proceed. It changes nothing.
std::optional<SettingsForm::CheckFailure> SettingsForm::CheckInput() const {
  static const std::pair<const char*, int> kChecks[] = {
      {"MR400BarRatioEdit", 10}, {"MR410BarRatioEdit", 30}, {"N4BrightEdit", 6},
      {"N4ContEdit", 6},         {"N4GammaEdit", 6},        {"CopyCountEdit", 8},
      {"ImageShiftEdit", 8},     {"Edt_CopyCount", 28},     {"NSDuplexMargin", 28},
      {"FieldBuffEdit", -19},    {"StackPageEdit", -19},    {"PreviewResolEdit", -13},
      {"MagWidthEdit", -13},     {"MagHeightEdit", -13}};
  for (const auto& [name, where] : kChecks) {
    // A negative page number means "check even if the page is not in use": -19 is page 19 without
    // the mark test below.
    int p = where < 0 ? -where : where;
    if (where > 0 && page(p).mark != 0) continue;  // a page not in use is not checked
    const Control& c = *Find(name);
    std::optional<int32_t> v = StrictInteger(c.text);
    // Both ends of the range are allowed. Text that is not a number fails with the same message.
    if (v && *v >= c.updown.min && *v <= c.updown.max) continue;
    char range[96];
    std::snprintf(range, sizeof range, Sjis("%d～%dの間の値でなければなりません。").c_str(),
                  c.updown.min, c.updown.max);
    return CheckFailure{p, name, Sjis("入力に誤りがあります。") + "\n\r" + range};
  }
  std::string paths = Find("PathEdit")->text;
  const Control& user = *Find("PathEdit2");
  // The second path counts only while it is visible; joining it adds one separator to the count.
  if (user.visible && !user.text.empty()) paths += ";" + user.text;
  // Semicolons and commas are counted together, and 64 are still accepted while 65 fail.
  if (std::count(paths.begin(), paths.end(), ';') + std::count(paths.begin(), paths.end(), ',') > 64)
    return CheckFailure{18, "PathEdit", Sjis("区切り数は64を超えてはなりません。")};
  return std::nullopt;
}

void SettingsForm::SaveAll() {
  // Page 13 is missing because Save(12) covers it, and 23 and 24 follow below for the modes that
  // have them.
  static const int kOrder[] = {1, 12, 14, 16, 19, 18, 20, 4, 11, 3, 5, 2, 9, 10, 6, 7, 8, 25, 26, 27, 28, 29, 30, 17};
  for (int p : kOrder)
    if (page(p).mark == 0) Save(p);
  if (mode_ == 1 || mode_ == 2)
    for (int p : {23, 24})
      if (page(p).mark == 0) Save(p);
}

// Runs a complete save into a map, without touching a file or the registry, and leaves the
// recorded texts as they are.
std::map<std::string, std::string> SettingsForm::SaveTexts() {
  std::map<std::string, std::string> out;
  impl_->collect = &out;
  SaveAll();
  impl_->collect = nullptr;
  return out;
}

// --- the default-printer page ----------------------------------------------------------

int SettingsForm::IndexOfPrinterDriver(const std::string& name) const {
  return FindDriverEntry(driver_entries_, name);
}
// Gives the printer names shown for a driver, joined by commas when several share it, or an empty
// text when it is not installed.
std::string SettingsForm::ShownDriverText(const std::string& driver) const {
  int i = IndexOfPrinterDriver(driver);
  return i < 0 ? "" : driver_entries_[static_cast<size_t>(i)].text;
}
// Null without a valid selection, which each caller checks. The pointer leads into def_kinds_ and
// is stale once LoadAll fills that list again.
DriverKind* SettingsForm::SelectedDefKind() {
  int i = At("DefPrinterCombo").index;
  return i >= 0 && static_cast<size_t>(i) < def_kinds_.size() ? &def_kinds_[static_cast<size_t>(i)] : nullptr;
}
void SettingsForm::DefPrinterComboChange() {
  DriverKind* k = SelectedDefKind();
  if (def_row < 1) def_row = 1;
  std::string key;
  if (k)
    for (const ListEntry& e : kinds_)
      if (e.text == k->name) key = e.attached.value_or("");
  // Checking the box runs DefCheckBoxClick, which makes the shown kind the default. Restoring the
  // old value ensures that merely looking at a kind changes nothing.
  std::string keep = default_kind_;
  SetChecked("DefCheckBox", k && !key.empty() && key == default_kind_);
  default_kind_ = keep;
  // The box of the current default is closed, so the default moves by checking another kind's box
  // and cannot be left empty by unchecking this one.
  At("DefCheckBox").enabled = !At("DefCheckBox").checked;
  // Row 0 is not a driver row and the last row is the empty one for adding, hence the 2. With
  // three drivers there are five rows, and def_row stays within 1 to 4.
  int rows = static_cast<int>(k ? k->drivers.size() : 0) + 2;
  if (def_row >= rows) def_row = rows - 1;
}
void SettingsForm::DefCheckBoxClick() {
  Control& box = At("DefCheckBox");
  box.enabled = !box.checked;
  DriverKind* k = SelectedDefKind();
  if (!k) return;
  // The key is stored, not the shown name, because the ini file refers to kinds by key.
  for (const ListEntry& e : kinds_)
    if (e.text == k->name) default_kind_ = e.attached.value_or("");
}
void SettingsForm::PickDriver(int entry) {
  DriverKind* k = SelectedDefKind();
  if (!k || entry < 0 || static_cast<size_t>(entry) >= driver_entries_.size()) return;
  std::string driver = driver_entries_[static_cast<size_t>(entry)].attached.value_or("");
  size_t n = k->drivers.size();
  // Rows count from 1. With two drivers, row 3 appends and row 2 replaces the entry at index 1.
  if (def_row > static_cast<int>(n))
    k->drivers.push_back(driver);
  else if (def_row >= 1)
    k->drivers[static_cast<size_t>(def_row - 1)] = driver;
}
void SettingsForm::DeleteDriverRow() {
  DriverKind* k = SelectedDefKind();
  // The empty last row has nothing to delete. Later rows move up while def_row stays, so it then
  // points at the next driver or at the empty row.
  if (!k || def_row < 1 || def_row > static_cast<int>(k->drivers.size())) return;
  k->drivers.erase(k->drivers.begin() + (def_row - 1));
}

// The position in driver_entries_ of the driver in the current row, which is the same numbering
// PickDriver takes; -1 for the empty row or a driver not installed.
int SettingsForm::DriverListSelection() {
  DriverKind* k = SelectedDefKind();
  if (!k || def_row < 1 || def_row > static_cast<int>(k->drivers.size())) return -1;
  return IndexOfPrinterDriver(k->drivers[static_cast<size_t>(def_row - 1)]);
}

void SettingsForm::PPDFileNameEditChange() {
  // The three texts are put back at the end, so a change of file replaces the choices offered but
  // not the fonts already set.
  std::string keep[3] = {At("PSMincyoCombo").text, At("PSGothicCombo").text, At("PSCourieCombo").text};
  std::string nickname;
  StringList fonts;
  std::string file = At("PPDFileNameEdit").text;
  // Without an API, a name or an existing file, the label and the lists simply become empty.
  if (api_ && !file.empty() && plat::FileExists(plat::WinPathToLocal(file))) GetPPDInfo(*api_, file, nickname, fonts);
  At("PPDPrinterNameLabel").caption = nickname;
  std::vector<std::string> items;
  for (const ListEntry& e : fonts) items.push_back(e.text);
  const char* combos[] = {"PSMincyoCombo", "PSGothicCombo", "PSCourieCombo"};
  for (int i = 0; i < 3; ++i) {
    At(combos[i]).items = items;
    At(combos[i]).text = keep[i];
  }
}

}  // namespace setuptool
