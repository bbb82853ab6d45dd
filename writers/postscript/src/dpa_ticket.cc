// The DPA job ticket: job attributes from the settings and the "/{XATR " command, the value
// tables, and the ticket text itself, written line by line through the production printer's
// line sink.
#include "pswriter/dpa_ticket.h"

#include <climits>
#include <cstdlib>

#include "platform/password_mask.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace ps {
namespace {

// Str, Int and ReadDp300JobAttributes work on this one file and section. The exception is
// SpoolMethod, which PutDpaHeader reads from the same file under "PrintManage".
constexpr const char* kIni = "QZREPORT.INI";
constexpr const char* kSection = "XEROX DP300";
constexpr size_t kTextMax = 255;  // text attributes
constexpr size_t kWordMax = 63;   // word attributes and the password

// One accepted setting word and the ticket value it stands for. The attributes keep the key, and
// the value is looked up only when the ticket is written.
struct Row {
  const char* key;
  const char* value;
};

// Used for the DocumentFormat setting only: SetXeroxAttribute has no item for it, so a command
// cannot change the format.
const Row kDocumentFormats[] = {
    {"ps", "id-val-document-format-PS"},
    {"escp", "id-val-document-format-escp"},
    {"pr201h", "id-val-document-format-pr201h"},
    {"filter-1", "id-val-document-format-filter-1"},
    {"filter-2", "id-val-document-format-filter-2"},
    {"filter-3", "id-val-document-format-filter-3"},
    {"filter-4", "id-val-document-format-filter-4"},
    {"filter-5", "id-val-document-format-filter-5"},
    {"filter-6", "id-val-document-format-filter-6"},
    {"filter-7", "id-val-document-format-filter-7"},
    {"filter-8", "id-val-document-format-filter-8"},
};
const Row kMedia[] = {
    {"a3", "id-val-medium-iso-a3-white"},
    {"a4", "id-val-medium-iso-a4-white"},
    {"a5", "id-val-medium-iso-a5-white"},
    {"b4", "id-val-medium-jis-b4-white"},
    {"b5", "id-val-medium-jis-b5-white"},
    {"legal", "id-val-medium-na-legal-white"},
    {"letter", "id-val-medium-na-letter-white"},
    {"user-defined-1", "id-val-medium-user-defined-1"},
    {"user-defined-2", "id-val-medium-user-defined-2"},
    {"user-defined-3", "id-val-medium-user-defined-3"},
    {"user-defined-4", "id-val-medium-user-defined-4"},
    {"user-defined-5", "id-val-medium-user-defined-5"},
};
const Row kOutputBins[] = {
    {"top", "id-val-output-bin-top"},
    {"large-capacity", "id-val-output-bin-large-capacity"},
    {"face-up", "id-val-output-bin-face-up"},
};
const Row kJobOffsets[] = {
    {"per-doc", "id-val-job-offset-per-doc"},
    {"per-doc-copy", "id-val-job-offset-per-doc-copy"},
    {"none", "id-val-job-offset-none"},
};
// Only checks an "Output" item of the command. PutDpaHeader does not look values up here but
// writes its two collation lines itself, so a new row needs a change there too.
const Row kCollations[] = {
    {"page-collate", "id-val-output-page-collate"},
    {"no-page-collate", "id-val-output-no-page-collate"},
};
const Row kSide1Modes[] = {
    {"none", "id-val-side-1-print-mode-none"},
    {"image-rotation-180", "id-val-side-1-print-mode-image-rotation-180"},
    {"side-2-path", "id-val-side-1-print-mode-side-2-path"},
};
const Row kJobSheets[] = {
    {"none", "id-val-job-sheet-none"},
    {"full", "id-val-job-sheet-full"},
    {"brief", "id-val-job-sheet-brief"},
    {"blank", "id-val-job-sheet-blank"},
};
// Indexed by paper number in the order of PsPaperTable: postcard, A5, A4, A3, B5, B4, letter, then
// one entry for the free sizes from 7 up. Postcard and free size have no standard medium name and
// take the first two user-defined ones.
const char* const kMediumByPaper[8] = {
    "id-val-medium-user-defined-1",  "id-val-medium-iso-a5-white",  "id-val-medium-iso-a4-white",
    "id-val-medium-iso-a3-white",    "id-val-medium-jis-b5-white",  "id-val-medium-jis-b4-white",
    "id-val-medium-na-letter-white", "id-val-medium-user-defined-2"};

// Compares keys without regard to case and returns the first match, or null for an unknown or
// empty key. The result points to a string literal, so callers may keep it. The array size is
// deduced, so a table can grow without touching the callers.
template <size_t N>
const char* Lookup(const Row (&table)[N], const std::string& key) {
  for (const Row& r : table)
    if (plat::SjisEqualNoCase(key, r.key)) return r.value;
  return nullptr;
}

template <size_t N>
const char* LookupOr(const Row (&table)[N], const std::string& key, const char* fallback) {
  const char* v = Lookup(table, key);
  return v ? v : fallback;
}

std::string Cut(std::string_view text, size_t max) {
  return std::string(text.substr(0, plat::SjisCutLength(text, max)));
}

// Decimal text as the command gives it: blanks, a sign, digits; no digits give 0.
int ParseDecimal(const char* text) {
  const char* p = text ? text : "";
  while (*p == ' ' || *p == '\t') ++p;
  bool neg = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (v < INT_MAX) v = v * 10 + (*p - '0');
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<int>(neg ? -v : v);
}

bool IsTrue(const std::string& v) { return plat::SjisEqualNoCase(v, "True"); }
bool IsFalse(const std::string& v) { return plat::SjisEqualNoCase(v, "False"); }

// The buffer has one byte more than max for the terminating zero and is then shrunk to the length
// the profile call reports. A missing key gives an empty string, since the default is "".
std::string Str(const char* key, size_t max) {
  std::string buf(max + 1, '\0');
  int n = plat::GetProfileStr(kIni, kSection, key, "", buf.data(), static_cast<int>(max + 1));
  buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buf;
}

// The password between double quotes, byte for byte: a quote or backslash gets a backslash
// (also as a double-byte character's trail byte, so the printer reads the same bytes back),
// and control bytes are left out, so the value cannot end the line or the quoted text.
std::string QuotedTicketBytes(std::string_view text) {
  std::string out;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) continue;
    if (c == '"' || c == '\\') out += '\\';
    out += ch;
  }
  return out;
}

// A feeder name is part of one unquoted word ("id-val-feeder-..."): only printable ASCII
// without blanks, quotes or backslashes is kept.
std::string TicketWord(std::string_view text) {
  std::string out;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c > 0x20 && c < 0x7F && c != '"' && c != '\\') out += ch;
  }
  return out;
}

int Int(const char* key, int def) { return plat::GetProfileInt(kIni, kSection, key, def); }

// Sets both fields together: simplex drops the shift, and an empty or unknown word gives mode -1,
// which PutDpaHeader takes as "keep the page's own duplex type and shift".
void SetPlex(const std::string& plex, int imageShift, DuplexOverride& o) {
  if (plat::SjisEqualNoCase(plex, "simplex"))
    o = {0, 0};
  else if (plat::SjisEqualNoCase(plex, "tumble"))
    o = {1, imageShift};
  else if (plat::SjisEqualNoCase(plex, "duplex"))
    o = {2, imageShift};
  else
    o = {-1, 0};
}

// Written as Shift-JIS bytes because ToDpaJisString expects them. Both pairs, 0x88F3 and 0x8DFC,
// lie below 0x989F, so they share one ESC "$(@" designation and the text closes with ESC "(B".
const std::string kPrintTitle = "Paxmere for Report\x88\xf3\x8d\xfc";  // "...印刷"

// The trace line of one "/{XATR " item, decided by the row the item matched: the password's
// value is left out, and so is the flag's when it is no flag value; an item that matches no
// row but holds a password key ("JobPassword=pw", "\"JobPassword\"", a vertical tab after the
// key) is the password item mistyped, so what follows the key and the value are left out.
void LogXatr(const std::string& item, const std::string& value, int row) {
  constexpr int kUseJobPasswordRow = 18, kJobPasswordRow = 19;
  // These are positions in kItems of SetXeroxAttribute. If a name is inserted there before them,
  // both must move along, or the trace would show the password.
  std::string shownItem = item, shownValue = value;
  if (row == kJobPasswordRow ||
      (row == kUseJobPasswordRow && !IsTrue(value) && !IsFalse(value)))
    shownValue.clear();
  if (row < 0) {
    // Zero means that the item holds no password key, and the trace then shows item and value in
    // full. Otherwise the item is cut right after the key, so "JobPassword=pw" loses its tail.
    if (size_t keyEnd = plat::PasswordKeyEnd(item)) {
      shownItem.resize(keyEnd);
      shownValue.clear();
    }
  }
  PsLog(Fmt("<SetXeroxAttribute> \x8d\x80\x96\xda=[%s] \x90\xdd\x92\xe8\x92\x6c=[%s]\r\n",
            shownItem, shownValue),
        5);
}

}  // namespace

// A negative paper number has no medium. Every number above 7 shares the last entry: 2 gives A4,
// and 12 gives the same as 7.
const char* DpaMediumByPaper(int paperNumber) {
  if (paperNumber < 0) return nullptr;
  return kMediumByPaper[paperNumber > 7 ? 7 : paperNumber];
}

const char* DpaJobSheetValue(const std::string& key) { return Lookup(kJobSheets, key); }

// Loads the settings as they stand, without the range and word checks of SetXeroxAttribute. Words
// that match no table row are dealt with by the fallbacks in PutDpaHeader, and a Pattern outside 0
// to 10 is reset there.
void ReadDp300JobAttributes(Dp300JobAttributes& a, DuplexOverride& o) {
  a.UseJobAttribute = IsTrue(Str("UseJobAttribute", kWordMax));
  a.LogicalPrinterName = Str("LogicalPrinterName", kTextMax);
  a.JobName = Str("JobName", kTextMax);
  a.JobOwner = Str("JobOwner", kTextMax);
  a.JobOriginator = Str("JobOriginator", kTextMax);
  a.UserName = Str("UserName", kTextMax);
  a.DocumentDescriptor = Str("DocumentDescriptor", kTextMax);
  a.DocumentFormat = Str("DocumentFormat", kWordMax);
  a.FeederUsed = Str("FeederUsed", kWordMax);
  a.MediaUsed = Str("MediaUsed", kWordMax);
  a.CopyCount = Int("CopyCount", 0);
  a.CopyCountMode = Int("CopyCountMode", 0);
  a.OutputBinName = Str("OutputBinName", kWordMax);
  a.ImageShift = Int("ImageShift", 0);
  // Must follow the reading of ImageShift, because the shift is copied into the override here. It
  // replaces whatever override o held before.
  SetPlex(Str("Plex", kWordMax), a.ImageShift, o);
  a.LogicalPageScaling = Int("LogicalPageScaling", 100);
  a.Pattern = Int("Pattern", 0);
  a.JobOffsetUsed = Str("JobOffsetUsed", kWordMax);
  // The setting is called Side1PrintModeUsed, while the command's item for the same field is
  // Side1PrintMode.
  a.Side1PrintModeUsed = Str("Side1PrintModeUsed", kWordMax);
  a.Output = Str("Output", kWordMax);
  a.UseJobPassword = IsTrue(Str("UseJobPassword", kWordMax));
  a.JobPassword = Str("JobPassword", kWordMax);
  a.StartSheet = Str("StartSheet", kWordMax);
  a.EndSheet = Str("EndSheet", kWordMax);
}

// Applies one item of the command to the attributes or the duplex override. Returns 0, or a status
// that has also been passed to PsSetErrStatus; on failure the field keeps its former value. Null
// texts count as empty.
int SetXeroxAttribute(Dp300JobAttributes& a, DuplexOverride& o, const char* itemText,
                      const char* valueText) {
  std::string item = itemText ? itemText : "";
  std::string value = valueText ? valueText : "";
  auto fail = [](int status) {
    PsSetErrStatus(status);
    return status;
  };
  auto flag = [&](bool& field) {
    if (IsTrue(value))
      field = true;
    else if (IsFalse(value))
      field = false;
    else
      return fail(kXatrBadValue);
    return 0;
  };
  // The looked-up value serves only as proof that the word is known. What is stored is the word
  // itself, as PutDpaHeader looks it up again: "A4" stays "A4" here and becomes
  // "id-val-medium-iso-a4-white" in the ticket.
  auto word = [&](std::string& field, const char* accepted) {
    if (!accepted) return fail(kXatrBadValue);
    field = Cut(value, kWordMax);
    return 0;
  };
  // Text without digits parses as 0. That is refused for CopyCount (from 1) and LogicalPageScaling
  // (from 25) but is a valid Pattern.
  auto range = [&](int& field, int lo, int hi) {
    int v = ParseDecimal(value.c_str());
    if (v < lo || v > hi) return fail(kXatrBadValue);
    field = v;
    return 0;
  };
  // The position of a name is its case number in the switch below, and LogXatr relies on positions
  // 18 and 19. Add new names at the end, and raise the array size and the loop bound with them.
  static const char* const kItems[22] = {"UseJobAttribute",
                                         "LogicalPrinterName",
                                         "JobName",
                                         "JobOwner",
                                         "JobOriginator",
                                         "UserName",
                                         "DocumentDescriptor",
                                         "FeederUsed",
                                         "MediaUsed",
                                         "CopyCount",
                                         "OutputBinName",
                                         "Plex",
                                         "ImageShift",
                                         "LogicalPageScaling",
                                         "Pattern",
                                         "JobOffsetUsed",
                                         "Side1PrintMode",
                                         "Output",
                                         "UseJobPassword",
                                         "JobPassword",
                                         "StartSheet",
                                         "EndSheet"};
  int row = -1;
  for (int i = 0; i < 22 && row < 0; ++i)
    if (plat::SjisEqualNoCase(item, kItems[i])) row = i;
  // Traced before the value is checked, so refused and unknown items appear in the log as well.
  LogXatr(item, value, row);
  switch (row) {
    case 0:
      return flag(a.UseJobAttribute);
    case 1:
      a.LogicalPrinterName = Cut(value, kTextMax);
      return 0;
    case 2:
      a.JobName = Cut(value, kTextMax);
      return 0;
    case 3:
      a.JobOwner = Cut(value, kTextMax);
      return 0;
    case 4:
      a.JobOriginator = Cut(value, kTextMax);
      return 0;
    case 5:
      a.UserName = Cut(value, kTextMax);
      return 0;
    case 6:
      a.DocumentDescriptor = Cut(value, kTextMax);
      return 0;
    case 7:
      a.FeederUsed = Cut(value, kWordMax);
      return 0;
    case 8:
      return word(a.MediaUsed, Lookup(kMedia, value));
    case 9:
      return range(a.CopyCount, 1, 9999);
    case 10:
      return word(a.OutputBinName, Lookup(kOutputBins, value));
    case 11: {
      static const char* const kModes[3] = {"simplex", "tumble", "duplex"};
      for (int m = 0; m < 3; ++m)
        if (plat::SjisEqualNoCase(value, kModes[m])) {
          // The index is the mode number: 0 simplex, 1 tumble, 2 duplex, as in SetPlex. Unlike
          // SetPlex this leaves the binding shift alone; an ImageShift item sets that separately.
          o.mode = m;
          return 0;
        }
      return fail(kXatrBadValue);
    }
    case 12:
      // Goes to the override and not to a.ImageShift. PutDpaHeader uses it only when the override
      // also has a mode, and limits it to -13 to 13 there.
      o.bindingShift = ParseDecimal(value.c_str());
      return 0;
    case 13:
      return range(a.LogicalPageScaling, 25, 400);
    case 14:
      return range(a.Pattern, 0, 10);
    case 15:
      return word(a.JobOffsetUsed, Lookup(kJobOffsets, value));
    case 16:
      return word(a.Side1PrintModeUsed, Lookup(kSide1Modes, value));
    case 17:
      return word(a.Output, Lookup(kCollations, value));
    case 18:
      return flag(a.UseJobPassword);
    case 19:
      a.JobPassword = Cut(value, kWordMax);
      return 0;
    case 20:
      // An empty value is accepted and clears the sheet: the "" passed here is merely non-null, so
      // the check in word lets it through. The same holds for EndSheet.
      return word(a.StartSheet, value.empty() ? "" : Lookup(kJobSheets, value));
    case 21:
      return word(a.EndSheet, value.empty() ? "" : Lookup(kJobSheets, value));
    default:
      return fail(kXatrUnknownItem);
  }
}

namespace {

// Turns the binding shift g into an x and y shift by table. Patterns 1 and 2 have a column each
// and 3 to 10 share the third; any other pattern, or a duplex type outside 1 to 3, gives no shift.
// Duplex 2 with pattern 1 and g = 5 picks {0, 1, 1, 0}: (0, 5) in portrait, (5, 0) in landscape.
void ImageShift(int duplex, int pattern, bool landscape, int g, int* x, int* y) {
  *x = *y = 0;
  int col = pattern == 1 ? 0 : pattern == 2 ? 1 : (pattern >= 3 && pattern <= 10) ? 2 : -1;
  if (col < 0 || duplex < 1 || duplex > 3) return;
  // (x, y) portrait, then landscape, by duplex type and pattern column.
  static const int kShift[3][3][4] = {
      {{1, 0, 0, -1}, {-1, 0, 0, 1}, {0, -1, 1, 0}},
      {{0, 1, 1, 0}, {0, -1, -1, 0}, {1, 0, 0, 1}},
      {{0, -1, -1, 0}, {0, 1, 1, 0}, {-1, 0, 0, -1}},
  };
  const int* s = kShift[duplex - 1][col];
  *x = (landscape ? s[2] : s[0]) * g;
  *y = (landscape ? s[3] : s[1]) * g;
}

}  // namespace

// Writes one document's ticket, from the "# DPA-FX-1.0" line to the closing ".". It also changes
// state the caller can see: the page's duplex type and binding shift, an out-of-range Pattern, the
// current feeder, the page-copy flag and the pending end sheet.
void PutDpaHeader(Dp300JobAttributes& a, DpaContext& ctx) {
  DpaPage page;
  // Without a page in the context a local one stands in, and the changes made to it below are lost
  // on return.
  DpaPage& pg = ctx.page ? *ctx.page : page;
  DuplexOverride noOverride;
  const DuplexOverride& ov = ctx.duplexOverride ? *ctx.duplexOverride : noOverride;
  // Every ticket line passes through here and gets its CR LF. Without a sink the lines are
  // dropped, but the changes to the context still happen.
  auto put = [&](const std::string& line) {
    if (ctx.sink) ctx.sink->PutLine(line + "\r\n");
  };
  auto quoted = [&](const char* attr, const std::string& text) {
    put(std::string(attr) + " \"" + ToDpaJisString(text) + "\"");
  };
  bool multi = ctx.multiAttribute;
  bool firstDoc = ctx.docCount == 0;

  // 1. The end sheet of the spool job, set up by its first document. An empty EndSheet is
  // taken as "none": nothing to splice, so the lines need not go through a temporary file.
  if (multi && firstDoc && ctx.pendingEndSheet) {
    const char* v = a.EndSheet.empty() ? nullptr : Lookup(kJobSheets, a.EndSheet);
    // An unknown word is treated like an empty one. The word "none" is found in the table but also
    // leaves pending false, so only full, brief and blank lead to a splice.
    ctx.pendingEndSheet->name = v ? v : "id-val-job-sheet-none";
    ctx.pendingEndSheet->pending = v && std::string(v) != "id-val-job-sheet-none";
  }
  put("# DPA-FX-1.0");
  std::string jobName;
  if (a.UseJobAttribute && !a.JobName.empty()) {
    jobName = a.JobName;
  } else if (!ctx.docName.empty()) {
    jobName = ctx.docName;
  } else {
    // The name is chosen in order: the JobName attribute (only with UseJobAttribute), the
    // document's name, then a fixed title. A negative spool method means not known yet and is read
    // from the settings; method 0 has its own title.
    int method = ctx.spoolMethod;
    if (method < 0) method = plat::GetProfileInt(kIni, "PrintManage", "SpoolMethod", 1);
    jobName = method == 0 ? "QZReport" : kPrintTitle;
  }
  quoted("-job-name", jobName);
  if (a.UseJobAttribute) {
    if (!a.LogicalPrinterName.empty()) quoted("-printer-name-requested", a.LogicalPrinterName);
    if (!a.JobOwner.empty()) quoted("-job-owner", a.JobOwner);
    if (!a.JobOriginator.empty()) quoted("-job-originator", a.JobOriginator);
    if (!a.UserName.empty()) quoted("-user-name", a.UserName);
  }
  // Worked out once because its place differs: above the "," line in multi-attribute mode, after
  // the page scaling otherwise.
  const char* jobOffset = LookupOr(kJobOffsets, a.JobOffsetUsed, "id-val-job-offset-none");
  if (multi) {
    put("-job-scheduling id-val-job-scheduling-before-complete");
    put(std::string("-job-offset-used ") + jobOffset);
  }
  put(",");
  quoted("-document-descriptor", a.DocumentDescriptor.empty() ? jobName : a.DocumentDescriptor);
  put(std::string("-document-format ") +
      LookupOr(kDocumentFormats, a.DocumentFormat, "id-val-document-format-PS"));
  // "frm" takes the feeder from the page's tray through the trayDevice hook. It is compared
  // exactly, so "FRM" would be taken as a feeder name.
  std::string feeder = a.FeederUsed == "frm"
                           ? (ctx.trayDevice ? ctx.trayDevice(pg.trayNumber) : std::string())
                           : a.FeederUsed;
  // A name with nothing left after filtering gives no line. The caller's currentFeeder receives
  // the unfiltered name.
  if (!TicketWord(feeder).empty()) put("-feeder-used id-val-feeder-" + TicketWord(feeder));
  if (ctx.currentFeeder) *ctx.currentFeeder = feeder;
  // A known MediaUsed word wins. Without one, the medium follows the page's paper number, but only
  // when an imposition pattern is set; otherwise no medium line is written.
  if (const char* m = Lookup(kMedia, a.MediaUsed))
    put(std::string("-media-used ") + m);
  else if (a.Pattern != 0 && DpaMediumByPaper(pg.paperNumber))
    put(std::string("-media-used ") + DpaMediumByPaper(pg.paperNumber));
  // In mode 1 the page's copies are multiplied into the ticket's count, so 3 page copies and
  // CopyCount 2 give 6, and repeatPageCopies is cleared. Otherwise the ticket carries CopyCount
  // alone and the flag is set. The cast makes the product 64-bit before it can overflow.
  if (a.CopyCountMode == 1) {
    put(Fmt("-copy-count %d", static_cast<long long>(pg.copyCount) * a.CopyCount));
    if (ctx.repeatPageCopies) *ctx.repeatPageCopies = false;
  } else {
    put(Fmt("-copy-count %d", a.CopyCount));
    if (ctx.repeatPageCopies) *ctx.repeatPageCopies = true;
  }
  put(plat::SjisEqualNoCase(a.Output, "page-collate") ? "-output id-val-output-page-collate"
                                                      : "-output id-val-output-no-page-collate");
  put(std::string("-output-bin-name ") +
      LookupOr(kOutputBins, a.OutputBinName, "id-val-output-bin-top"));
  if (a.Pattern != 0) {
    // In landscape each 4-up pattern moves one step on within its group: 3, 4, 5, 6 become 4, 5,
    // 6, 3, and 7 to 10 likewise; 1 and 2 stay. Landscape pattern 6 thus becomes 3, simple 4-up
    // with portrait content orientation.
    static const int kLandscapePattern[11] = {0, 1, 2, 4, 5, 6, 3, 8, 9, 10, 7};
    int eff = a.Pattern;
    if (pg.landscape && eff >= 1 && eff <= 10) eff = kLandscapePattern[eff];
    const char* orient = pg.landscape ? "id-val-content-orientation-landscape"
                                      : "id-val-content-orientation-portrait";
    const char* imposition = "id-val-imposition-none";
    static const char* const kOrient4[4] = {"id-val-content-orientation-portrait",
                                            "id-val-content-orientation-landscape",
                                            "id-val-content-orientation-reverse-portrait",
                                            "id-val-content-orientation-reverse-landscape"};
    if (eff == 1 || eff == 2) {
      imposition = "id-val-imposition-simple-2-up";
      if (eff == 2)
        orient = pg.landscape ? "id-val-content-orientation-reverse-landscape"
                              : "id-val-content-orientation-reverse-portrait";
    } else if (eff >= 3 && eff <= 6) {
      imposition = "id-val-imposition-simple-4-up";
      orient = kOrient4[eff - 3];
    } else if (eff >= 7 && eff <= 10) {
      imposition = "id-val-imposition-down-right-4-up";
      orient = kOrient4[eff - 7];
    } else {
      // Reached by a settings value outside 0 to 10. Resetting the attribute itself makes the plex
      // and shift steps below treat the page as having no pattern; the two lines after this are
      // still written, with imposition none.
      a.Pattern = 0;
    }
    put(std::string("-imposition ") + imposition);
    put(std::string("-content-orientation ") + orient);
  }
  // An unset duplex type becomes simplex. This must come before the override, which then replaces
  // both type and shift when it has a mode.
  if (pg.duplexType == -1) pg.duplexType = 0;
  if (ov.mode != -1) {
    pg.duplexType = ov.mode;
    pg.bindingShift = ov.bindingShift;
  }
  bool twoUp = a.Pattern == 1 || a.Pattern == 2;
  if (pg.duplexType >= 1 && pg.duplexType <= 3) {
    // The plex table in one rule: 2-up imposition and a landscape page each exchange
    // "duplex" and "tumble".
    bool tumble = (pg.duplexType == 1) != twoUp;
    if (pg.landscape) tumble = !tumble;
    put("-sides 2");
    put(tumble ? "-plex id-val-plex-tumble" : "-plex id-val-plex-duplex");
  } else {
    put("-sides 1");
    put("-plex id-val-plex-simplex");
  }
  int g = pg.bindingShift < -13 ? -13 : pg.bindingShift > 13 ? 13 : pg.bindingShift;
  int x, y;
  // Takes the pattern as set, not the landscape-adjusted one, because the shift table has its own
  // landscape columns.
  ImageShift(pg.duplexType, a.Pattern, pg.landscape, g, &x, &y);
  put(Fmt("-x-image-shift %d", x));
  put(Fmt("-y-image-shift %d", y));
  // The percentage becomes a factor with three decimals: 85 is written as 0.850.
  put(Fmt("-logical-page-scaling %.3f", a.LogicalPageScaling / 100.0));
  if (!multi) put(std::string("-job-offset-used ") + jobOffset);
  put(std::string("-side-1-print-mode-used ") +
      LookupOr(kSide1Modes, a.Side1PrintModeUsed, "id-val-side-1-print-mode-none"));
  if (a.UseJobPassword) put("-job-password \"" + QuotedTicketBytes(a.JobPassword) + "\"");
  auto sheet = [](const std::string& key) {
    return LookupOr(kJobSheets, key, "id-val-job-sheet-none");
  };
  // Outside multi-attribute mode an empty sheet setting writes no line, while an unknown word
  // writes the "none" value.
  if (!multi) {
    if (!a.StartSheet.empty()) put(std::string("-start-sheet ") + sheet(a.StartSheet));
    if (!a.EndSheet.empty()) put(std::string("-end-sheet ") + sheet(a.EndSheet));
  } else {
    // Only the first document of the job can carry the start sheet; the later ones state "none"
    // explicitly.
    if (!firstDoc)
      put("-start-sheet id-val-job-sheet-none");
    else if (!a.StartSheet.empty())
      put(std::string("-start-sheet ") + sheet(a.StartSheet));
    // Each document's end sheet is written as "none". While a real one is pending, the place of
    // this line is noted so that the sheet's name can be put there later.
    std::string line = "-end-sheet id-val-job-sheet-none";
    if (ctx.pendingEndSheet && ctx.pendingEndSheet->pending) {
      // Must be read before the line is put, so that the offset points to its first byte. The
      // length includes the CR LF: 32 characters and 2 make 34. Each further document overwrites
      // both, so they describe the latest ticket.
      ctx.pendingEndSheet->lineOffset = ctx.sink ? ctx.sink->TempFileBytes() : 0;
      ctx.pendingEndSheet->lineLength = static_cast<int>(line.size() + 2);
    }
    put(line);
  }
  put(".");
}

}  // namespace ps
