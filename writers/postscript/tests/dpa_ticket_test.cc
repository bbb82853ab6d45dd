// The DPA job ticket: the whole default ticket, the lines that settings and the page change,
// the "/{XATR " command's statuses, and the ISO-2022 form of texts.
#include "pswriter/dpa_ticket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_home.h"

namespace {

// Collects the ticket in memory and counts its bytes as if it were the temporary file.
// Ticket::Write empties text but not bytes, so the count keeps growing over several writes, and a
// test may preset it to stand for earlier output.
class Sink : public ps::DpaLineSink {
 public:
  void PutLine(const std::string& line) override {
    text += line;
    bytes += static_cast<long>(line.size());
  }
  long TempFileBytes() const override { return bytes; }
  std::string text;
  long bytes = 0;
};

// Everything one ticket needs, with ctx pointing at the members beside it. A copied Ticket would
// still point into the one it was copied from, so the tests build each one in place.
struct Ticket {
  ps::Dp300JobAttributes attrs;
  ps::DuplexOverride ov;
  ps::DpaPage page;
  ps::PendingEndSheet pending;
  // A value that no ticket sets, so DefaultTicket can tell that Write replaced it with an empty
  // name.
  std::string feeder = "?";
  bool repeat = false;
  Sink sink;
  ps::DpaContext ctx;
  Ticket() {
    ctx.page = &page;
    ctx.duplexOverride = &ov;
    ctx.pendingEndSheet = &pending;
    ctx.currentFeeder = &feeder;
    ctx.repeatPageCopies = &repeat;
    ctx.sink = &sink;
    // With 0 the job name is the plain "QZReport" and no setting has to be read; -1 makes the
    // writer look SpoolMethod up, as JobNameSources does.
    ctx.spoolMethod = 0;
    // Tray 1 alone has a device name; other tray numbers answer an empty string.
    ctx.trayDevice = [](int tray) { return tray == 1 ? std::string("tray-a") : std::string(); };
  }
  // Clears the text of the last write but leaves attrs, page and pending as that write left them,
  // so a second call on the same Ticket starts from changed state.
  std::string Write() {
    sink.text.clear();
    ps::PutDpaHeader(attrs, ctx);
    return sink.text;
  }
  // Matches a whole line, not a part of one: "-copy-count 6" is not found in "-copy-count 60". The
  // line end put in front of the text lets the first line match as well.
  bool Has(const std::string& line) {
    return ("\r\n" + sink.text).find("\r\n" + line + "\r\n") != std::string::npos;
  }
};

const std::string kPrintTitleJis = "\x1b(B";  // filled in below where used

class DpaTest : public paxtest::HomeTest {};

TEST_F(DpaTest, DefaultTicket) {
  Ticket t;
  ps::ReadDp300JobAttributes(t.attrs, t.ov);
  // The full text is compared, so the order of the lines, the "," between the job part and the
  // document part, and the closing "." are all fixed here.
  EXPECT_EQ(t.Write(),
            "# DPA-FX-1.0\r\n"
            "-job-name \"QZReport\"\r\n"
            ",\r\n"
            "-document-descriptor \"QZReport\"\r\n"
            "-document-format id-val-document-format-PS\r\n"
            "-copy-count 0\r\n"
            "-output id-val-output-no-page-collate\r\n"
            "-output-bin-name id-val-output-bin-top\r\n"
            "-sides 1\r\n"
            "-plex id-val-plex-simplex\r\n"
            "-x-image-shift 0\r\n"
            "-y-image-shift 0\r\n"
            "-logical-page-scaling 1.000\r\n"
            "-job-offset-used id-val-job-offset-none\r\n"
            "-side-1-print-mode-used id-val-side-1-print-mode-none\r\n"
            ".\r\n");
  EXPECT_EQ(t.feeder, "");
  EXPECT_TRUE(t.repeat);
}

TEST_F(DpaTest, JobNameSources) {
  // One Ticket goes through all the writes, so each step keeps what the steps before it set, and
  // their order matters.
  Ticket t;
  // SpoolMethod not yet read: read here, default 1, the Japanese title in ISO-2022 form.
  t.ctx.spoolMethod = -1;
  t.Write();
  const std::string title = "Paxmere for Report\x1b$(@\x30\x75\x3A\x7E\x1b(B";
  EXPECT_TRUE(t.Has("-job-name \"" + title + "\"")) << t.sink.text;
  EXPECT_TRUE(t.Has("-document-descriptor \"" + title + "\""));
  // The changed setting must show in the next Write, so the first Write may not keep its default
  // of 1 for later ones.
  home.WriteIni("QZREPORT.INI", "[PrintManage]\nSpoolMethod=0\n");
  t.Write();
  EXPECT_TRUE(t.Has("-job-name \"QZReport\""));
  t.ctx.docName = "Invoice";
  t.attrs.JobName = "Batch";
  t.Write();
  EXPECT_TRUE(t.Has("-job-name \"Invoice\""));  // JobName needs UseJobAttribute
  t.attrs.UseJobAttribute = true;
  t.attrs.JobOwner = "owner";
  t.Write();
  EXPECT_TRUE(t.Has("-job-name \"Batch\""));
  EXPECT_TRUE(t.Has("-document-descriptor \"Batch\""));
  EXPECT_TRUE(t.Has("-job-owner \"owner\""));
}

TEST_F(DpaTest, SettingsAndPageChangeLines) {
  // Some values are meant to come out changed: "bogus" is no known sheet and becomes none, the
  // scaling 125 becomes 1.250, and the quote in the password gets a backslash.
  home.WriteIni("QZREPORT.INI",
                "[XEROX DP300]\nPlex=Tumble\nImageShift=20\nPattern=1\nMediaUsed=A4\n"
                "FeederUsed=frm\nCopyCount=2\nCopyCountMode=1\nOutput=PAGE-COLLATE\n"
                "StartSheet=brief\nEndSheet=bogus\nUseJobPassword=true\nJobPassword=p\"w\n"
                "LogicalPageScaling=125\n");
  Ticket t;
  ps::ReadDp300JobAttributes(t.attrs, t.ov);
  // Plex and ImageShift land in the override, not in the attributes. Tumble is mode 1;
  // XatrStatuses shows Duplex as mode 2.
  EXPECT_EQ(t.ov.mode, 1);
  EXPECT_EQ(t.ov.bindingShift, 20);
  t.page.landscape = true;
  // FeederUsed=frm takes the feeder from the page's tray, and tray 1 has the device name "tray-a".
  t.page.trayNumber = 1;
  // With CopyCountMode=1 the page's copies multiply the job's: 2 x 3 gives "-copy-count 6".
  t.page.copyCount = 3;
  t.Write();
  for (const char* line :
       {"-feeder-used id-val-feeder-tray-a", "-media-used id-val-medium-iso-a4-white",
        "-copy-count 6", "-output id-val-output-page-collate",
        "-imposition id-val-imposition-simple-2-up",
        "-content-orientation id-val-content-orientation-landscape", "-sides 2",
        "-plex id-val-plex-tumble", "-x-image-shift 0", "-y-image-shift -13",
        "-logical-page-scaling 1.250", "-job-password \"p\\\"w\"",
        "-start-sheet id-val-job-sheet-brief", "-end-sheet id-val-job-sheet-none"})
    EXPECT_TRUE(t.Has(line)) << line << "\n" << t.sink.text;
  // The page copies are already in the 6, so repeating is off here, while the default ticket turns
  // it on.
  EXPECT_FALSE(t.repeat);
  EXPECT_EQ(t.feeder, "tray-a");
  // Write copies the override into the page. The page keeps the full shift of 20, although the
  // ticket line is limited to 13.
  EXPECT_EQ(t.page.duplexType, 1);
  EXPECT_EQ(t.page.bindingShift, 20);
}

// One page setup and the lines it must give. The orientation is compared only when an imposition
// is expected, so it may stay empty otherwise.
struct PatternCase {
  int pattern;
  bool landscape;
  int paper;
  const char* imposition;  // "" = no imposition lines
  const char* orientation;
  const char* medium;  // "" = no medium line
  // Write may change attrs.Pattern: the unknown 11 is written as "none" and set back to 0, while
  // the known patterns in the table stay as they are.
  int patternAfter;
};

// The last two rows differ in one point: pattern 11 still gives imposition, orientation and medium
// lines, while pattern 0 gives none of them, even with the same paper number 2.
const PatternCase kPatterns[] = {
    {3, true, 2, "id-val-imposition-simple-4-up", "id-val-content-orientation-landscape",
     "id-val-medium-iso-a4-white", 3},
    {6, true, 5, "id-val-imposition-simple-4-up", "id-val-content-orientation-portrait",
     "id-val-medium-jis-b4-white", 6},
    {2, false, 6, "id-val-imposition-simple-2-up", "id-val-content-orientation-reverse-portrait",
     "id-val-medium-na-letter-white", 2},
    {10, false, 9, "id-val-imposition-down-right-4-up",
     "id-val-content-orientation-reverse-landscape", "id-val-medium-user-defined-2", 10},
    {11, false, 2, "id-val-imposition-none", "id-val-content-orientation-portrait",
     "id-val-medium-iso-a4-white", 0},
    {0, false, 2, "", "", "", 0},
};

TEST_F(DpaTest, Imposition) {
  for (const PatternCase& c : kPatterns) {
    Ticket t;
    t.attrs.Pattern = c.pattern;
    t.page.landscape = c.landscape;
    t.page.paperNumber = c.paper;
    std::string text = t.Write();
    SCOPED_TRACE(c.pattern);
    if (c.imposition[0]) {
      EXPECT_TRUE(t.Has(std::string("-imposition ") + c.imposition)) << text;
      EXPECT_TRUE(t.Has(std::string("-content-orientation ") + c.orientation)) << text;
    } else {
      EXPECT_EQ(text.find("-imposition"), std::string::npos);
    }
    if (c.medium[0])
      EXPECT_TRUE(t.Has(std::string("-media-used ") + c.medium)) << text;
    else
      EXPECT_EQ(text.find("-media-used"), std::string::npos);
    // Read after Write, since it is the write that resets the pattern.
    EXPECT_EQ(t.attrs.Pattern, c.patternAfter);
  }
}

struct PlexCase {
  int duplex;
  int pattern;
  bool landscape;
  int shift;
  const char* plex;
  int x, y;
};

// With an imposition the plex depends on pattern and orientation too: duplex type 1 with pattern 3
// is tumble in portrait but duplex in landscape. The shift then goes to y for tumble and to x for
// duplex, with a sign that varies by row, and is held to 13: -20 gives -13.
const PlexCase kPlex[] = {
    {2, 0, false, 5, "id-val-plex-duplex", 0, 0},  // no imposition: the shift is not here
    {1, 0, false, 5, "id-val-plex-tumble", 0, 0},  {1, 3, false, 5, "id-val-plex-tumble", 0, -5},
    {1, 3, true, 5, "id-val-plex-duplex", 5, 0},   {2, 1, false, -20, "id-val-plex-tumble", 0, -13},
    {2, 4, true, 7, "id-val-plex-tumble", 0, 7},   {3, 2, true, 4, "id-val-plex-duplex", 4, 0},
    {3, 7, false, 4, "id-val-plex-duplex", -4, 0}, {-1, 0, false, 5, "id-val-plex-simplex", 0, 0},
    {4, 1, false, 5, "id-val-plex-simplex", 0, 0},
};

TEST_F(DpaTest, PlexAndImageShift) {
  for (const PlexCase& c : kPlex) {
    Ticket t;
    t.page.duplexType = c.duplex;
    t.page.bindingShift = c.shift;
    t.page.landscape = c.landscape;
    t.attrs.Pattern = c.pattern;
    std::string text = t.Write();
    SCOPED_TRACE(testing::Message() << c.duplex << "/" << c.pattern << "/" << c.landscape);
    EXPECT_TRUE(t.Has(std::string("-plex ") + c.plex)) << text;
    // Types 1 to 3 print on two sides; values outside that range, here -1 and 4, count as simplex.
    EXPECT_TRUE(t.Has(c.duplex >= 1 && c.duplex <= 3 ? "-sides 2" : "-sides 1"));
    EXPECT_TRUE(t.Has("-x-image-shift " + std::to_string(c.x))) << text;
    EXPECT_TRUE(t.Has("-y-image-shift " + std::to_string(c.y))) << text;
  }
  // A negative type is also corrected in the page itself, not just in the ticket text.
  Ticket t;
  t.page.duplexType = -1;
  t.Write();
  EXPECT_EQ(t.page.duplexType, 0);
}

TEST_F(DpaTest, MultiAttributeBannerSheets) {
  Ticket t;
  t.ctx.multiAttribute = true;
  t.attrs.StartSheet = "brief";
  t.attrs.EndSheet = "Full";
  t.sink.bytes = 100;  // bytes already in the temporary file
  std::string first = t.Write();
  EXPECT_TRUE(t.pending.pending);
  // The ticket says "none" for the end sheet while the wanted name waits in pending, together with
  // the place of the line, so that the line can be found again later.
  EXPECT_EQ(t.pending.name, "id-val-job-sheet-full");
  EXPECT_TRUE(t.Has("-job-scheduling id-val-job-scheduling-before-complete"));
  EXPECT_TRUE(t.Has("-start-sheet id-val-job-sheet-brief"));
  size_t at = first.find("-end-sheet id-val-job-sheet-none\r\n");
  ASSERT_NE(at, std::string::npos);
  // The offset counts from the start of the temporary file, not of this ticket: the 100 bytes
  // already there plus the position in the text.
  EXPECT_EQ(t.pending.lineOffset, 100 + static_cast<long>(at));
  // The length includes the line end: 32 characters of "-end-sheet id-val-job-sheet-none" plus 2
  // for "\r\n".
  EXPECT_EQ(t.pending.lineLength, 34);
  // job offset before the ",", not after the scaling
  EXPECT_LT(first.find("-job-offset-used"), first.find(",\r\n"));
  // From here on this is a later document of the same job. StartSheet is still "brief", yet the
  // line must say none.
  t.ctx.docCount = 1;
  t.attrs.EndSheet = "none";
  t.Write();
  EXPECT_TRUE(t.Has("-start-sheet id-val-job-sheet-none"));
  EXPECT_TRUE(t.pending.pending);  // only the first document sets it up
  // A fresh Ticket for each value, since pending stays set once a write has set it. An unknown
  // word and an empty one count as "none".
  for (const char* end : {"none", "nothing", ""}) {
    Ticket u;
    u.ctx.multiAttribute = true;
    u.attrs.EndSheet = end;
    u.Write();
    EXPECT_FALSE(u.pending.pending) << end;
    EXPECT_EQ(u.pending.name, "id-val-job-sheet-none");
  }
}

struct XatrCase {
  const char* item;
  const char* value;
  int status;
};

// The rows run in order on the same attributes, so a later accepted value replaces an earlier one.
// -140 is an item the command does not know, -141 a known item with a refused value. Item names
// match in any case, but some names valid elsewhere are unknown here: CopyCountMode works in the
// INI file only.
const XatrCase kXatr[] = {
    {"CopyCount", "0", -141},
    {"CopyCount", "12x", 0},
    {"Copies", "2", -140},
    {"jobname", "two words", 0},
    {"EndSheet", "", 0},
    {"EndSheet", "Blank", 0},
    {"StartSheet", "wide", -141},
    {"MediaUsed", "B5", 0},
    {"MediaUsed", "b6", -141},
    {"UseJobAttribute", "yes", -141},
    {"useJobPassword", "TRUE", 0},
    {"Plex", "Duplex", 0},
    {"Plex", "both", -141},
    {"ImageShift", "-7", 0},
    {"LogicalPageScaling", "24", -141},
    {"LogicalPageScaling", " +400", 0},
    {"Pattern", "11", -141},
    {"Side1PrintMode", "side-2-path", 0},
    {"Side1PrintModeUsed", "none", -140},
    {"Output", "page-collate", 0},
    {"DocumentFormat", "ps", -140},
    {"CopyCountMode", "1", -140},
};

TEST_F(DpaTest, XatrStatuses) {
  // Static because a lambda without captures can use no other kind of local; cleared next because
  // it would keep its contents if the test ran again in one process.
  static std::vector<int> statuses;
  statuses.clear();
  ps::PsHost host;
  host.setErrStatus = [](int s) { statuses.push_back(s); };
  ps::SetPsHost(host);
  ps::Dp300JobAttributes a;
  a.CopyCount = 4;
  ps::DuplexOverride o;
  std::vector<int> expected;
  for (const XatrCase& c : kXatr) {
    EXPECT_EQ(ps::SetXeroxAttribute(a, o, c.item, c.value), c.status) << c.item << "=" << c.value;
    // Success is not reported to the host, so just the nonzero statuses are expected, in row
    // order.
    if (c.status) expected.push_back(c.status);
  }
  // Puts an empty host back, or later tests would still call the lambda above.
  ps::SetPsHost(ps::PsHost{});
  EXPECT_EQ(statuses, expected);
  // "12x" is read up to the first character that is not a digit.
  EXPECT_EQ(a.CopyCount, 12);
  EXPECT_EQ(a.JobName, "two words");
  EXPECT_EQ(a.EndSheet, "Blank");
  EXPECT_EQ(a.MediaUsed, "B5");
  EXPECT_TRUE(a.UseJobPassword);
  EXPECT_FALSE(a.UseJobAttribute);
  EXPECT_EQ(o.mode, 2);
  // The refused Plex value "both" came after "Duplex" and left mode 2 alone.
  EXPECT_EQ(o.bindingShift, -7);
  EXPECT_EQ(a.LogicalPageScaling, 400);
  EXPECT_EQ(a.Side1PrintModeUsed, "side-2-path");
}

TEST_F(DpaTest, XatrLogLeavesThePasswordOut) {
  static std::vector<std::string> lines;
  lines.clear();
  ps::PsHost host;
  host.debugOn = [] { return true; };
  // Puts the level in front of the text, so the "5" that starts each expected line is the log
  // level.
  host.log = [](const char* t, int level) { lines.push_back(std::to_string(level) + t); };
  ps::SetPsHost(host);
  ps::Dp300JobAttributes a;
  ps::DuplexOverride o;
  ps::SetXeroxAttribute(a, o, "JobPassword", "secret");
  ps::SetXeroxAttribute(a, o, "JobName", "J");
  ps::SetPsHost(ps::PsHost{});
  ASSERT_EQ(lines.size(), 2u);
  // The item name is logged but its value is left empty; the last check shows that the password
  // itself was stored in full.
  EXPECT_EQ(lines[0],
            "5<SetXeroxAttribute> \x8d\x80\x96\xda=[JobPassword] \x90\xdd\x92\xe8\x92\x6c=[]\r\n");
  EXPECT_EQ(lines[1],
            "5<SetXeroxAttribute> \x8d\x80\x96\xda=[JobName] \x90\xdd\x92\xe8\x92\x6c=[J]\r\n");
  EXPECT_EQ(a.JobPassword, "secret");
}

TEST_F(DpaTest, PasswordAndFeederCannotInjectTicketLines) {
  struct Case {
    const char* name;
    std::string password, feeder;
    std::string passwordLine, feederLine;  // "" = no feeder line
  };
  // Control bytes are dropped and the text around them joined. The password then has quotes and
  // backslashes escaped, while the feeder loses quotes and blanks altogether. Escaping goes byte
  // by byte, so the 0x5C that is the second byte of the Shift-JIS character 95 5C is doubled too.
  const Case cases[] = {
      {"line_end", "a\r\n-copy-count 99", "b\r\n-copy-count 99",
       "-job-password \"a-copy-count 99\"", "-feeder-used id-val-feeder-b-copy-count99"},
      {"quotes", "x\" -job-name \"y", "t\"ray", "-job-password \"x\\\" -job-name \\\"y\"",
       "-feeder-used id-val-feeder-tray"},
      {"backslash_and_trail_byte", "\\\x95\\", "tray b", "-job-password \"\\\\\x95\\\\\"",
       "-feeder-used id-val-feeder-trayb"},
      {"only_blanks", "", " \t", "-job-password \"\"", ""},
  };
  for (const Case& c : cases) {
    Ticket t;
    t.attrs.UseJobPassword = true;
    t.attrs.JobPassword = c.password;
    t.attrs.FeederUsed = c.feeder;
    t.Write();
    EXPECT_TRUE(t.Has(c.passwordLine)) << c.name << "\n" << t.sink.text;
    if (!c.feederLine.empty()) {
      EXPECT_TRUE(t.Has(c.feederLine)) << c.name << "\n" << t.sink.text;
    }
    // A feeder with nothing left after the removal must give no line at all, not one with an empty
    // name.
    EXPECT_EQ(t.sink.text.find("-feeder-used id-val-feeder-\r\n"), std::string::npos) << c.name;
    // Exactly one copy-count line: nothing was injected.
    size_t first = t.sink.text.find("\r\n-copy-count ");
    EXPECT_EQ(t.sink.text.find("\r\n-copy-count ", first + 1), std::string::npos) << c.name;
    // Stops one byte early so that text[i + 1] exists. Each "\r" must have its "\n" and the other
    // way round, so no half of a line end gets through.
    for (size_t i = 0; i + 1 < t.sink.text.size(); ++i) {
      char ch = t.sink.text[i];
      if (ch == '\r') {
        EXPECT_EQ(t.sink.text[i + 1], '\n') << c.name;
      }
      if (ch == '\n') {
        EXPECT_EQ(t.sink.text[i - 1], '\r') << c.name;
      }
    }
  }
  // Converted texts lose their control bytes too.
  EXPECT_EQ(ps::ToDpaJisString("a\r\nb\x7f"), "ab");
}

struct JisCase {
  const char* name;
  std::string in;
  std::string out;
};

// Input is Shift-JIS. 93 60 becomes 45 41: the lead gives (0x93 - 0x81) * 2 + 0x21 = 0x45, the
// trail 0x60 - 0x1F = 0x41. Some literals are split in two because a hex escape would take a
// following "A" or "b" as another digit.
const JisCase kJis[] = {
    {"ascii", "ABC", "ABC"},
    {"empty", "", ""},
    {"kanji", "\x93\x60\x95\x5b", "\x1b$(@\x45\x41\x49\x3c\x1b(B"},
    {"level2", std::string("\x98\x9f"), "\x1b$(B\x50\x21\x1b(B"},
    {"quote_backslash", "a\"b\\", "a\\\"b\\\\"},
    // 7-bit: the katakana byte less 0x80 under ESC "(I" (it was written as 0xB1).
    {"kana_after_ascii", "A\xb1\xdf", "A\x1b(I\x31\x5f\x1b(B"},
    {"ascii_after_kanji", "\x93\x60Z", "\x1b$(@\x45\x41\x1b(BZ"},
    {"no_jis_code",
     "\xf0\x40"
     "A",
     "\x1b$(@\x1b(BA"},
    {"invalid_bytes_dropped",
     "a\x80\xa0\xfd"
     "b",
     "ab"},
    {"lead_at_end", "a\x93", "a"},
};

TEST(DpaJis, Converts) {
  for (const JisCase& c : kJis) EXPECT_EQ(ps::ToDpaJisString(c.in), c.out) << c.name;
}

TEST(DpaJis, StaysWithin255Bytes) {
  std::string kanji;
  for (int i = 0; i < 200; ++i) kanji += "\x93\x60";
  std::string out = ps::ToDpaJisString(kanji);
  EXPECT_LE(out.size(), 255u);
  EXPECT_EQ(out.substr(out.size() - 3), "\x1b(B");
  // The opening escape has 4 bytes and the closing one 3, so n characters take 7 + 2n bytes. At
  // most 124 of the 200 fit, which makes exactly 255.
  EXPECT_EQ((out.size() - 7) % 2, 0u);  // whole characters only
  std::string quotes(300, '"');
  // Each quote takes 2 bytes with its backslash: 127 of them make 254, and a 128th would not fit,
  // so no lone backslash is left at the end.
  EXPECT_EQ(ps::ToDpaJisString(quotes).size(), 254u);
}

}  // namespace
