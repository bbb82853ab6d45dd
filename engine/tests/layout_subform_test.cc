// SubForms and Records end to end through from1A: a report of a header, a detail Record that
// overflows its SubForm into the linked one and then the page, and a total; the room test and
// its pitch modes; CHKS; the commands' statuses; growing fields; alternate paint boxes; and
// the tables after every page equal to the tables as read.
#include <set>

#include "engine/memory_blocks.h"
#include "layout_fixture.h"
#include "platform/memory.h"

namespace layouttest {
namespace {

// HEAD 100..300, BODY 400..700 (three Records of 100) linked to BODY2 beside it, TOTAL below.
std::string SubformReportForm() {
  std::string f = PageLine();
  f += SubFormLine({"HEAD", 100, 100, 2000, 300});
  f += FieldLine("TITLE", 10, 200, 150);
  SubFormSpec body{"BODY", 100, 400, 1000, 700};
  body.link = "BODY2";
  f += SubFormLine(body);
  RecordSpec detail{"DETAIL", 0, 0, 900, 100};
  detail.frame = 1;
  detail.sides = AllSides(1);
  f += RecordLine(detail);
  f += FieldLine("ITEM", 10, 150, 420);
  f += FieldLine("AMOUNT", 8, 600, 420);
  f += LineLine(500, 400, 500, 500);  // the rule between the two columns of a Record
  f += SubFormLine({"BODY2", 1100, 400, 2000, 700});
  f += SubFormLine({"TOTAL", 100, 800, 2000, 900});
  f += FieldLine("SUM", 10, 200, 820);
  return f;
}

using Places = std::map<std::string, std::vector<std::pair<int, int>>>;

class Report : public LayoutTest {
 protected:
  // With BODY selected: n DETAIL Records of ITEM "i1".."in", SUBX, SUBF BODY again and one more
  // Record; the page's field places by text.
  void FillThenSubfAgain(int n, Places* at) {
    for (int k = 1; k <= n + 1; ++k) {
      if (k == n + 1) {
        Send("/{SUBX}/");
        Send("/{SUBF BODY}/");
      }
      ASSERT_EQ(Recs("DETAIL"), 0) << k;
      Field("ITEM", "i" + std::to_string(k));
    }
    Send("/{EOFD}/");
    ASSERT_EQ(Pages().size(), 1u);
    for (const FieldOut& o : Pages()[0].fields) (*at)[o.text].push_back({o.x, o.y});
  }
};

TEST_F(Report, DetailOverflowsIntoLinkThenNextPage) {
  ASSERT_EQ(Load(SubformReportForm()), 0);
  int item = 0;
  std::vector<int> statuses;
  // Page 1: six Records fit (three in BODY, three in BODY2), the seventh does not.
  Send("/{SUBF HEAD}/");
  Field("TITLE", "SALES");
  Send("/{SUBX}/");
  Send("/{SUBF BODY}/");
  for (int n = 0; n < 7; ++n) {
    int s = Recs("DETAIL");
    statuses.push_back(s);
    if (s != 0) break;
    ++item;
    Field("ITEM", "item" + std::to_string(item));
    Field("AMOUNT", std::to_string(item * 100));
  }
  EXPECT_EQ(statuses, (std::vector<int>{0, 0, 0, 0, 0, 0, -133}));
  Send("/{SUBX}/");
  Send("/{SUBF TOTAL}/");
  Field("SUM", "2100");
  Send("/{EOFD}/");
  ASSERT_EQ(Pages().size(), 1u);
  EXPECT_TRUE(Geometry() == as_read_) << "page 1 left objects behind";

  // Page 2 takes the Record that did not fit.
  Send("/{SUBF HEAD}/");
  Field("TITLE", "SALES 2");
  Send("/{SUBF BODY}/");
  EXPECT_EQ(Recs("DETAIL"), 0);
  Field("ITEM", "item7");
  Send("/{SUBX}/");
  Send("/{EOFD}/");
  ASSERT_EQ(Pages().size(), 2u);
  EXPECT_TRUE(Geometry() == as_read_) << "page 2 left objects behind";

  const Page& p1 = Pages()[0];
  EXPECT_EQ(p1.Texts("ITEM"),
            (std::vector<std::string>{"item1", "item2", "item3", "item4", "item5", "item6"}));
  EXPECT_EQ(p1.Ys("ITEM"), (std::vector<int>{420, 520, 620, 420, 520, 620}));
  std::vector<int> xs;
  for (const FieldOut& f : p1.fields)
    if (f.name == "ITEM") xs.push_back(f.x);
  EXPECT_EQ(xs, (std::vector<int>{150, 150, 150, 1150, 1150, 1150}));
  EXPECT_EQ(p1.Texts("TITLE"), std::vector<std::string>{"SALES"});
  EXPECT_EQ(p1.Texts("SUM"), std::vector<std::string>{"2100"});
  // One frame box per Record, the column rule copied per Record, the template rule hidden.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(p1.BoxesAt(100, 400 + 100 * k, 1000, 500 + 100 * k), 1) << k;
    EXPECT_EQ(p1.BoxesAt(1100, 400 + 100 * k, 2000, 500 + 100 * k), 1) << k;
    EXPECT_EQ(p1.LinesAt(500, 400 + 100 * k, 500, 500 + 100 * k), 1) << k;
    EXPECT_EQ(p1.LinesAt(1500, 400 + 100 * k, 1500, 500 + 100 * k), 1) << k;
  }
  EXPECT_EQ(p1.lines.size(), 6u);
  EXPECT_EQ(p1.boxes.size(), 6u);

  const Page& p2 = Pages()[1];
  EXPECT_EQ(p2.Texts("ITEM"), std::vector<std::string>{"item7"});
  EXPECT_EQ(p2.Ys("ITEM"), std::vector<int>{420});
  EXPECT_EQ(p2.Texts("TITLE"), std::vector<std::string>{"SALES 2"});
  EXPECT_EQ(p2.boxes.size(), 1u);
}

// A heading of a linked SubForm filled before any Record shows in the continuation too; SUBF
// of the SubForm that overflowed goes on where it continued.
TEST_F(Report, HeadingRepeatsInTheLinkAndSubfAgainContinues) {
  std::string f = PageLine();
  SubFormSpec body{"BODY", 100, 400, 1000, 800, 1, 100};
  body.link = "BODY2";
  f += SubFormLine(body);
  f += RecordLine({"DETAIL", 0, 100, 900, 200});
  f += FieldLine("COLHEAD", 10, 150, 420);
  f += FieldLine("ITEM", 10, 150, 520);
  f += SubFormLine({"BODY2", 1100, 400, 2000, 800});
  ASSERT_EQ(Load(f), 0);
  Send("/{SUBF BODY}/");
  Field("COLHEAD", "Name");
  Places at;
  ASSERT_NO_FATAL_FAILURE(FillThenSubfAgain(4, &at));
  EXPECT_EQ(at["Name"], (std::vector<std::pair<int, int>>{{150, 420}, {1150, 420}}));
  EXPECT_EQ(at["i3"], (std::vector<std::pair<int, int>>{{150, 720}}));
  EXPECT_EQ(at["i4"], (std::vector<std::pair<int, int>>{{1150, 520}}));
  EXPECT_EQ(at["i5"], (std::vector<std::pair<int, int>>{{1150, 620}}));
  EXPECT_TRUE(Geometry() == as_read_);
}

// A chain of three SubForms filled into the third: SUBF of the first after SUBX goes on where
// the chain last continued, after the Record placed there, whether the continuations were built
// at the first SUBF or as Records came into them.
TEST_F(Report, SubfAgainGoesOnAtTheEndOfTheChain) {
  for (int on_demand : {0, 1}) {
    SCOPED_TRACE(on_demand ? "on demand" : "built at SUBF");
    Pages().clear();
    std::string f = PageLine();
    SubFormSpec body{"BODY", 100, 400, 1000, 700};
    body.link = "BODY2";
    f += SubFormLine(body);
    f += RecordLine({"DETAIL", 0, 0, 900, 100});
    f += FieldLine("ITEM", 10, 150, 420);
    SubFormSpec body2{"BODY2", 1100, 400, 2000, 700, 1, 0, on_demand};
    body2.link = "BODY3";
    f += SubFormLine(body2);
    f += SubFormLine({"BODY3", 100, 800, 1000, 1100, 1, 0, on_demand});
    ASSERT_EQ(Load(f), 0);
    Send("/{SUBF BODY}/");
    Places at;
    ASSERT_NO_FATAL_FAILURE(FillThenSubfAgain(7, &at));
    EXPECT_EQ(at["i6"], (std::vector<std::pair<int, int>>{{1150, 620}}));
    EXPECT_EQ(at["i7"], (std::vector<std::pair<int, int>>{{150, 820}}));
    EXPECT_EQ(at["i8"], (std::vector<std::pair<int, int>>{{150, 920}}));
    EXPECT_TRUE(Geometry() == as_read_);
    engine::DeAllocEntry();
  }
}

TEST_F(Report, CommandStatuses) {
  struct Case {
    const char* text;
    int status;
  } cases[] = {
      {"/{RECS DETAIL 0}/", -131},  // no SubForm selected yet
      {"/{SUBF NOPE}/", -130},
      {"/{SUBF A B}/", -40},
      {"/{RECS DETAIL}/", -40},
      {"/{CHKS A B}/", -40},
      {"/{CHKS NOPE}/", -132},
      {"/{SUBF BODY}/", 0},
      {"/{RECS NOPE 0}/", -132},
      {"/{RECX}/", 0},
      {"/{SUBX}/", 0},
      {"/{SUBF }/", 0},  // empty: selects nothing, no error
  };
  ASSERT_EQ(Load(SubformReportForm()), 0);
  for (const Case& c : cases) EXPECT_EQ(Send(c.text), c.status) << c.text;
  engine::DeAllocEntry();
  for (const char* text : {"/{SUBF BODY}/", "/{RECS DETAIL 0}/", "/{RECX}/", "/{SUBX}/"})
    EXPECT_EQ(Send(text), -23) << text;
}

// A page whose only input was SUBF prints nothing, and the next page starts afresh.
TEST_F(Report, EndOfPageWithoutDataResets) {
  ASSERT_EQ(Load(SubformReportForm()), 0);
  Send("/{SUBF BODY}/");
  Recs("DETAIL");
  Send("/{EOFD}/");
  EXPECT_TRUE(Pages().empty());
  EXPECT_TRUE(Geometry() == as_read_);
  Send("/{SUBF BODY}/");
  Recs("DETAIL");
  Field("ITEM", "first");
  Send("/{EOFD}/");
  ASSERT_EQ(Pages().size(), 1u);
  EXPECT_EQ(Pages()[0].Ys("ITEM"), std::vector<int>{420});
}

// A page that selects no SubForm prints the form as read, whether or not an earlier page placed
// Records: the Record's template field takes its data and the template's rule prints, on a
// single-part and on a two-part form, and the next page with Records hides them again.
TEST_F(Report, APageWithoutSubFormsPrintsTheFormAsRead) {
  for (int parts : {1, 2}) {
    SCOPED_TRACE(std::to_string(parts) + " part(s)");
    Pages().clear();
    std::string f = PageLine(parts);
    f += SubFormLine({"BODY", 100, 400, 1000, 700});
    f += RecordLine({"DETAIL", 0, 0, 900, 100});
    f += FieldLine("ITEM", 10, 150, 420, 0, "", parts == 1 ? "1" : "11");
    f += LineLine(500, 400, 500, 500, 1, parts == 1 ? "1" : "11");
    ASSERT_EQ(Load(f), 0);
    for (bool records : {false, true, false, true}) {
      if (records) {
        Send("/{SUBF BODY}/");
        ASSERT_EQ(Recs("DETAIL"), 0);
      }
      Field("ITEM", records ? "copy" : "form");
      Send("/{EOFD}/");
    }
    ASSERT_EQ(Pages().size(), 4u * parts);
    for (size_t n = 0; n < Pages().size(); ++n) {
      const Page& p = Pages()[n];
      const bool records = (n / parts) % 2 == 1;
      EXPECT_EQ(p.Texts("ITEM"), std::vector<std::string>{records ? "copy" : "form"}) << n;
      EXPECT_EQ(p.LinesAt(500, 400, 500, 500), 1) << n;
      EXPECT_EQ(p.lines.size(), 1u) << n;
      EXPECT_EQ(p.hidden_but_masked_in, 0) << n;
    }
    engine::DeAllocEntry();
  }
}

// A barcode field's extent across its bars is its bar height (Size, in dots), not a character
// height: bars that reach past the Record's area leave the field out of the Record.
TEST_F(Report, BarcodeFieldsLieInARecordByTheirBarHeight) {
  auto barcode = [](const std::string& name, int x, int y, int bar_height) {
    std::vector<std::string> tok;
    std::string line = FieldLine(name, 10, x, y);
    line.pop_back();
    for (size_t at = 0, next; at <= line.size(); at = next + 1) {
      next = line.find(' ', at);
      if (next == std::string::npos) next = line.size();
      tok.push_back(line.substr(at, next - at));
    }
    tok[3] = "11";  // Code 39
    tok[13] = std::to_string(bar_height);
    tok[31] = "2";
    std::string out;
    for (const std::string& t : tok) out += (out.empty() ? "" : " ") + t;
    return out + "\n";
  };
  std::string f = PageLine();
  f += SubFormLine({"BODY", 100, 400, 2000, 800});
  f += RecordLine({"DETAIL", 0, 0, 1900, 100});
  f += barcode("SHORT", 150, 410, 80);  // bars 410..490: inside the Record (400..500)
  f += barcode("TALL", 600, 410, 150);  // bars 410..560: past it
  ASSERT_EQ(Load(f), 0);
  Send("/{SUBF BODY}/");
  ASSERT_EQ(Recs("DETAIL"), 0);
  ASSERT_EQ(Recs("DETAIL"), 0);
  const engine::Table<engine::FieldRecord>& t = engine::Tables().field;
  std::map<std::string, std::vector<int>> printed;  // y of each printable field of the name
  for (int i = 0; i < t.count; ++i)
    if (t.rec[i].Printable && !t.rec[i].CopiedAway)
      printed[std::string(t.rec[i].Name, strnlen(t.rec[i].Name, sizeof t.rec[i].Name))].push_back(
          t.rec[i].Y);
  EXPECT_EQ(printed["SHORT"], (std::vector<int>{410, 510}));
  EXPECT_EQ(printed["TALL"], (std::vector<int>{410}));
}

// A name looked up in a Record (a formula's field name, a field call) finds the current
// Record's field whose name equals it without case: of names of one length and the same
// first and last letters only the equal one, and a Shift-JIS name whose trail byte is a letter
// only with that byte as it is (0x83 0x61 is another character than 0x83 0x41).
TEST_F(Report, NamesInARecordMatchWithoutCase) {
  std::string f = PageLine();
  f += SubFormLine({"BODY", 100, 400, 2000, 700});
  f += RecordLine({"DETAIL", 0, 0, 1900, 100});
  const char* names[] = {"ITEMA", "ITXMA", "ITEM", "\x83\x61", "\x83\x41"};
  for (int i = 0; i < 5; ++i) f += FieldLine(names[i], 10, 150 + 300 * i, 420);
  ASSERT_EQ(Load(f), 0);
  Send("/{SUBF BODY}/");
  ASSERT_EQ(Recs("DETAIL"), 0);
  const struct {
    const char* name;
    const char* field;
  } cases[] = {{"itema", "ITEMA"}, {"ItXmA", "ITXMA"}, {"item", "ITEM"},
               {"\x83\x41", "\x83\x41"}, {"\x83\x61", "\x83\x61"}, {"itemb", nullptr}};
  for (const auto& c : cases) {
    int i = engine::FindFieldByName(c.name);
    if (!c.field) {
      EXPECT_EQ(i, -1) << c.name;
      continue;
    }
    ASSERT_GE(i, 0) << c.name;
    EXPECT_STREQ(engine::Tables().field.rec[i].Name, c.field) << c.name;
    EXPECT_GT(engine::Tables().field.rec[i].CopyNumber, 0) << c.name << ": not the Record's copy";
  }
}

// --- Room test, pitch modes, reservation ------------------------------------------------------

std::string PitchForm(int pitch_mode, int pitch_count, const std::string& link = "") {
  std::string f = PageLine();
  SubFormSpec s{"S", 0, 1000, 2000, 1300};
  s.link = link;
  f += SubFormLine(s);
  RecordSpec r{"R", 0, 0, 2000, 100};
  r.pitch_mode = pitch_mode;
  r.pitch_count = pitch_count;
  f += RecordLine(r);
  RecordSpec big{"BIG", 0, 0, 2000, 150};
  f += RecordLine(big);
  f += FieldLine("V", 5, 100, 1010);
  if (!link.empty()) f += SubFormLine({link, 0, 1400, 2000, 1700});
  return f;
}

class Room : public LayoutTest {
 protected:
  int OffsetY() { return engine::Layout().offset_y; }
};

TEST_F(Room, PitchModes) {
  struct Case {
    int mode, count;
    std::vector<int> offsets;
  } cases[] = {
      {0, 0, {100, 200, 300}},  // the Record's own height (no + 1)
      {6, 1, {66, 133, 200}},   // 1/6 inch lines keep their fraction
      {8, 2, {100, 200, 300}},  // 2 x 1/8 inch
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Load(PitchForm(c.mode, c.count)), 0);
    Send("/{SUBF S}/");
    std::vector<int> got;
    for (size_t k = 0; k < c.offsets.size(); ++k) {
      EXPECT_EQ(Recs("R"), 0);
      got.push_back(OffsetY());
    }
    EXPECT_EQ(got, c.offsets) << "mode " << c.mode;
    if (c.mode == 0) {
      EXPECT_EQ(engine::Layout().record_extent, 101);
      EXPECT_EQ(engine::Layout().record_bottom, 1000 + 200 + 100);
    }
    engine::DeAllocEntry();
  }
}

TEST_F(Room, ModesAndReservation) {
  ASSERT_EQ(Load(PitchForm(0, 0)), 0);
  Send("/{SUBF S}/");
  EXPECT_EQ(Recs("R", -1), 0);  // a test only: nothing placed
  EXPECT_EQ(OffsetY(), 0);
  EXPECT_EQ(Recs("R"), 0);
  EXPECT_EQ(Send("/{CHKS BIG}/"), 0);
  // 100 + 150 reserved + 100 = 350 > 300: the reservation makes the room test fail ...
  EXPECT_EQ(Recs("R"), -133);
  // ... once: the next RECS has forgotten it.
  EXPECT_EQ(Recs("R"), 0);
  EXPECT_EQ(Recs("R"), 0);
  EXPECT_EQ(OffsetY(), 300);
  EXPECT_EQ(Recs("R"), -133);
  EXPECT_EQ(Recs("R", -1), -133);
  EXPECT_EQ(Recs("R", 1), 0);  // mode 1: no test, placed past the edge
  EXPECT_EQ(OffsetY(), 400);
}

TEST_F(Room, TestOnlyWithContinuationDoesNotSwitch) {
  ASSERT_EQ(Load(PitchForm(0, 0, "NEXT")), 0);
  Send("/{SUBF S}/");
  for (int k = 0; k < 3; ++k) ASSERT_EQ(Recs("R"), 0);
  EXPECT_EQ(Recs("R", -1), 0);
  EXPECT_EQ(engine::Layout().current_subform, 1);
  EXPECT_EQ(Recs("R"), 0);
  EXPECT_EQ(engine::Layout().current_subform, 2);
  // SUBF of the SubForm that overflowed selects the one it continued into.
  Send("/{SUBX}/");
  Send("/{SUBF S}/");
  EXPECT_EQ(engine::Layout().current_subform, 2);
  EXPECT_EQ(OffsetY(), 100);
}

// --- Growing fields, alternate paint --------------------------------------------------------

TEST_F(Room, GrowingFieldStretchesTheRecord) {
  std::string f = PageLine();
  f += SubFormLine({"S", 0, 1000, 2000, 1800});
  RecordSpec r{"R", 0, 0, 2000, 100};
  r.frame = 1;
  r.sides = AllSides(1);
  r.spacing = 10;
  f += RecordLine(r);
  f += FieldLine("NOTE", 4, 100, 1010, 0, "NOTE");  // links to itself: grows
  f += LineLine(1000, 1000, 1000, 1100);
  ASSERT_EQ(Load(f), 0);
  Send("/{SUBF S}/");
  ASSERT_EQ(Recs("R"), 0);
  Field("NOTE", "AAAABBBBCC");  // three lines of Keta 4
  const int p = 58 + 1;         // field height + 1, spacing 10/10
  EXPECT_EQ(engine::Layout().pending_growth, 2 * p);
  ASSERT_EQ(Recs("R"), 0);
  Field("NOTE", "DD");
  Send("/{EOFD}/");
  ASSERT_EQ(Pages().size(), 1u);
  const Page& pg = Pages()[0];
  EXPECT_EQ(pg.Texts("NOTE"), (std::vector<std::string>{"AAAA", "BBBB", "CC", "DD"}));
  EXPECT_EQ(pg.Ys("NOTE"), (std::vector<int>{1010, 1010 + p, 1010 + 2 * p, 1110 + 2 * p}));
  // The first frame box grew by 2p; the rule spanning the Record too; the next Record is 2p lower.
  EXPECT_EQ(pg.BoxesAt(0, 1000, 2000, 1100 + 2 * p), 1);
  EXPECT_EQ(pg.LinesAt(1000, 1000, 1000, 1100 + 2 * p), 1);
  EXPECT_EQ(pg.BoxesAt(0, 1100 + 2 * p, 2000, 1200 + 2 * p), 1);
  EXPECT_TRUE(Geometry() == as_read_);
}

// In the dot build the layer works on the fields a page added: the copies of a Record and the
// lines of a growing field raise the label field count with the field count.
TEST_F(Room, DotBuildCountsGrowingFieldLinesAsLabelFields) {
  UseDotBuild();
  std::string f = PageLine();
  f += SubFormLine({"S", 0, 1000, 2000, 1800});
  f += RecordLine({"R", 0, 0, 2000, 100});
  f += FieldLine("NOTE", 4, 100, 1010, 0, "NOTE");
  ASSERT_EQ(Load(f), 0);
  const int own = engine::Tables().field.count;
  Send("/{SUBF S}/");
  ASSERT_EQ(Recs("R"), 0);
  Field("NOTE", "AAAABBBBCC");  // the copy and two more lines
  Send("/{EOFD}/");
  ASSERT_EQ(Pages().size(), 1u);
  EXPECT_EQ(Pages()[0].Texts("NOTE"), (std::vector<std::string>{"AAAA", "BBBB", "CC"}));
  EXPECT_EQ(LastPageCounts().fields, own + 3);
  EXPECT_EQ(LastPageCounts().label_fields, own + 3);
  EXPECT_EQ(engine::WorkTables().label_fields, own);
}

// The lines a growing field adds take the attributes sent for the field: each line of the
// text moves with an X given for it.
TEST_F(Room, GrowingFieldLinesTakeTheFieldsAttributes) {
  std::string f = PageLine();
  f += SubFormLine({"S", 0, 1000, 2000, 1800});
  f += RecordLine({"R", 0, 0, 2000, 100});
  f += FieldLine("NOTE", 4, 100, 1010, 0, "NOTE");
  ASSERT_EQ(Load(f), 0);
  Send("/{SUBF S}/");
  ASSERT_EQ(Recs("R"), 0);
  Field("NOTE", "AAAABBBBCC");
  ASSERT_EQ(Send("/{ATTR NOTE,X=300}/"), 0);
  Send("/{EOFD}/");
  ASSERT_EQ(Pages().size(), 1u);
  std::vector<int> xs;
  for (const FieldOut& o : Pages()[0].fields) xs.push_back(o.x);
  EXPECT_EQ(Pages()[0].Texts("NOTE"), (std::vector<std::string>{"AAAA", "BBBB", "CC"}));
  EXPECT_EQ(xs, (std::vector<int>{300, 300, 300}));
}

TEST_F(Room, AlternatePaintRestartsAfterAnotherRecord) {
  std::string f = PageLine();
  f += SubFormLine({"S", 0, 1000, 2000, 2000});
  RecordSpec r{"R", 0, 0, 2000, 100};
  r.alternate = 1;
  r.pattern = "10";
  f += RecordLine(r);
  f += RecordLine({"OTHER", 0, 0, 2000, 100});
  f += FieldLine("V", 5, 100, 1010);
  ASSERT_EQ(Load(f), 0);
  Send("/{SUBF S}/");
  for (const char* name : {"R", "R", "R", "R", "OTHER", "R"}) {
    ASSERT_EQ(Recs(name), 0);
    Field("V", "x");
  }
  Send("/{EOFD}/");
  ASSERT_EQ(Pages().size(), 1u);
  std::vector<int> painted;
  for (const Drawn& b : Pages()[0].boxes) painted.push_back(b.r.y1);
  // Placements 1 and 3 of the first run, and the first after OTHER.
  EXPECT_EQ(painted, (std::vector<int>{1000, 1200, 1500}));
}

// Hundreds of Records a page grow every table many times over; the slots are re-aimed each
// time, so the data of the first Record must still be there at the page end (ASan checks the
// rest), and each page must leave the tables as read.
TEST_F(Room, LongPagesGrowTablesSafely) {
  std::string f = PageLine();
  f += SubFormLine({"S", 0, 100, 3000, 4000});
  RecordSpec r{"R", 0, 0, 3000, 70};
  r.frame = 2;
  r.sides = AllSides(1);
  f += RecordLine(r);
  for (int k = 0; k < 5; ++k) f += FieldLine("F" + std::to_string(k), 4, 100 + 300 * k, 105);
  f += FieldLine("G", 4, 2000, 105, 0, "G");  // grows on long data
  f += LineLine(1900, 100, 1900, 170);
  ASSERT_EQ(Load(f), 0);
  for (int page = 0; page < 3; ++page) {
    Send("/{SUBF S}/");
    for (int n = 0; n < 300; ++n) {
      ASSERT_EQ(Recs("R", 1), 0);
      for (int k = 0; k < 5; ++k) Field("F" + std::to_string(k), std::to_string(n));
      if (n % 50 == 0) Field("G", "AAAABBBBCCCC");
    }
    Send("/{EOFD}/");
    ASSERT_EQ(Pages().size(), static_cast<size_t>(page + 1));
    const Page& p = Pages().back();
    std::vector<std::string> f0 = p.Texts("F0");
    ASSERT_EQ(f0.size(), 300u);
    EXPECT_EQ(f0.front(), "0");
    EXPECT_EQ(f0.back(), "299");
    EXPECT_EQ(p.Texts("G").size(), 6u * 3);
    EXPECT_TRUE(Geometry() == as_read_) << "page " << page;
  }
}

// Freeing a Field table the layout grew looks only at the records it wrote, so it must still
// reach a block in any of them: one behind the count after the page (the copies' places) and
// one in the room the form was read into, both freed by the DeAlloc of that page's form.
TEST_F(Room, FreeingAGrownTableReachesEveryRecordWritten) {
  std::string f = PageLine();
  f += SubFormLine({"S", 0, 100, 3000, 4000});
  f += RecordLine({"R", 0, 0, 3000, 70});
  f += FieldLine("F", 4, 100, 105);
  ASSERT_EQ(Load(f), 0);
  engine::EngineTables& t = engine::Tables();
  const int32_t room = t.field.cap;
  Send("/{SUBF S}/");
  for (int n = 0; n < 40; ++n) ASSERT_EQ(Recs("R", 1), 0);
  const int32_t written = t.field.count;
  ASSERT_GT(written, room);
  Send("/{EOFD}/");
  ASSERT_LT(t.field.count, written - 1);
  ASSERT_GT(t.field.cap, written) << "no room behind the copies";
  void* copy_place = engine::GMemAlloc(8);
  void* read_room = engine::GMemAlloc(8);
  t.field.rec[written - 1].LayoutBuffer1 = copy_place;
  t.field.rec[room - 1].LayoutBuffer2 = read_room;
  engine::DeAllocEntry();
  EXPECT_FALSE(plat::MemIsOurs(copy_place));
  EXPECT_FALSE(plat::MemIsOurs(read_room));
}

// --- Region test -----------------------------------------------------------------------------

TEST(RegionTest, Tolerances) {
  const engine::Rect region{100, 100, 500, 500};
  struct Case {
    const char* name;
    engine::Rect r;
    bool with_out;
    bool in;
    engine::Rect out;
  } cases[] = {
      {"BoxInside16", {84, 84, 516, 516}, false, true, {84, 84, 516, 516}},
      {"BoxOutside17", {83, 200, 300, 300}, false, false, {}},
      {"LineEnd1Outside", {99, 200, 300, 200}, false, true, {99, 200, 300, 200}},
      {"LineEnd2OutsideClipped", {98, 200, 300, 200}, true, true, {100, 200, 300, 200}},
      {"LineAcrossClipped", {0, 300, 900, 300}, true, true, {100, 300, 500, 300}},
      {"LineAcrossNoOutput", {0, 300, 900, 300}, false, false, {}},
      {"LineOnTheEdge", {500, 0, 500, 900}, true, false, {}},
      {"BoxCoveringRegion", {0, 0, 900, 900}, true, false, {}},
      {"BoxOverlapping", {300, 300, 900, 900}, true, true, {300, 300, 500, 500}},
      {"BoxOverlap16Only", {0, 0, 116, 300}, true, false, {}},
  };
  for (const Case& c : cases) {
    engine::Rect out{};
    bool in = engine::IsRectInRegion(c.r, region, c.with_out ? &out : nullptr);
    EXPECT_EQ(in, c.in) << c.name;
    if (in && c.with_out) {
      EXPECT_EQ(out.x1, c.out.x1) << c.name;
      EXPECT_EQ(out.y1, c.out.y1) << c.name;
      EXPECT_EQ(out.x2, c.out.x2) << c.name;
      EXPECT_EQ(out.y2, c.out.y2) << c.name;
    }
  }
}

}  // namespace
}  // namespace layouttest

namespace layouttest {
namespace {

// Malformed layout lines: extreme coordinates and pitches, Records before any SubForm, links
// in a cycle, a SubForm named by nobody. The reader accepts a line or refuses the form with
// -30; every layout command then answers one of its own statuses (or -23 with no form), a
// page puts back what it made, and nothing crashes.
TEST_F(Room, MalformedLayoutLinesNeverCrash) {
  const std::string big = "2147483647", small = "-2147483648";
  SubFormSpec a{"A", 0, 0, 1000, 1000};
  a.link = "B";
  a.edge = 1;
  a.frame = 1;
  a.corners = 15;
  a.sides = AllSides(1);
  SubFormSpec b{"B", 0, 1000, 1000, 2000};
  b.link = "A";  // a cycle of links
  b.on_demand = 1;
  const std::string early =
      "Record \"EARLY\" 0 0 100 100 2 1 1 1 \"1\" 1 0 0 0 0 1 2 0 1 2 0 1 2 0 1 2 0 10 6 " + big +
      "\n";
  const std::string extreme_record =
      "Record \"R\" " + small + " " + small + " " + big + " " + big +
      " 2 1 1 1 \"10101010101010101010101010101010101010\" 2 15 30 0 0 1 2 0 1 2 0 1 2 0 1 2 0 " +
      big + " 8 " + big + "\n";
  const std::string nobodys_subform = "SubForm \"C\" " + big + " " + big + " " + small + " " +
                                      small + " 0 " + big + " 1 \"NOBODY\" 2 0 0 0 1\n";
  const std::string rensya = "RensyaInf 1 " + big + " 1 0 0 10 10 " + small + " " + small + " " +
                             big + " " + big + " 0 -1\n";
  const int kAcceptedOrRefused = 1;  // a line whose values the reader may limit or refuse
  struct Case {
    const char* name;
    std::string lines;  // after the Page line
    int load;           // 0, -30, or kAcceptedOrRefused
  } cases[] = {
      {"a Record before any SubForm", early + SubFormLine(a), -30},
      {"links in a cycle, a Record of pitch 0",
       SubFormLine(a) + RecordLine({"ZERO", 0, 0, 1000, 0}) + SubFormLine(b) +
           FieldLine("V", 5, 10, 10, 0x82, "V"),
       0},
      {"a Record at the int extremes", SubFormLine(a) + extreme_record, kAcceptedOrRefused},
      {"a SubForm at the extremes named by nobody", SubFormLine(a) + nobodys_subform,
       kAcceptedOrRefused},
      {"Lines and Boxes at the int extremes",
       SubFormLine(a) + LineLine(0, 0, 0, 0) + LineLine(INT32_MIN, 500, INT32_MAX, 500) +
           LineLine(500, INT32_MIN, 500, INT32_MAX) +
           BoxLine(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX) +
           BoxLine(10, 10, 900, 90, "1", 1, 15, INT32_MAX),
       kAcceptedOrRefused},
      {"a Field at the int extremes",
       SubFormLine(a) + FieldLine("W", 5, INT32_MAX - 10, INT32_MAX - 10, 0x42),
       kAcceptedOrRefused},
      {"a RensyaInf at the extremes", SubFormLine(a) + rensya, kAcceptedOrRefused},
  };
  // Bad arguments, no such SubForm, none selected, no such Record, no room left; no form.
  const std::set<int> layout_statuses = {0, -40, -130, -131, -132, -133, -23};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int load = Load(PageLine() + c.lines);
    if (c.load == kAcceptedOrRefused)
      EXPECT_TRUE(load == 0 || load == -30) << load;
    else
      EXPECT_EQ(load, c.load);
    auto check = [&](const std::string& what, int status) {
      EXPECT_TRUE(layout_statuses.count(status)) << what << " answered " << status;
      engine::ResetEngineStatus();
    };
    for (const char* sub : {"A", "B", "C", ""}) {
      check(std::string("SUBF ") + sub, Send(std::string("/{SUBF ") + sub + "}/"));
      for (const char* rec : {"R", "ZERO", "EARLY"}) {
        for (int mode : {-1, 0, 1}) {
          check(std::string("RECS ") + rec, Recs(rec, mode));
          check("field V", Field("V", "AAAABBBBCCCCDDDD"));
          check("field W", Field("W", mode == 0 ? "x" : ""));
        }
        check(std::string("CHKS ") + rec, Send(std::string("/{CHKS ") + rec + "}/"));
      }
      check("SUBX", Send("/{SUBX}/"));
    }
    check("EOFD", Send("/{EOFD}/"));
    check("RENSYA OUTPUT", Send("/{RENSYA OUTPUT}/"));
    if (load == 0) {
      EXPECT_TRUE(Geometry() == as_read_) << "the page left objects behind";
    }
    engine::DeAllocEntry();
    engine::FreeAtDetach();
    engine::ResetPageLoop();
    engine::ResetEngineState();
    engine::ResetEngineStatus();
    Pages().clear();
  }
}

}  // namespace
}  // namespace layouttest
