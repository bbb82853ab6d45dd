// A stored label printed again through the print manager's page calls, in the test process:
// the page's tables are copies the test owns (as a print manager keeps a stored page), the
// layer grows the engine's own copies with its pseudo-fields, and the set handed back names
// the tables in use, which stay readable until the next page or DeAlloc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/print_job.h"
#include "engine/print_manager.h"
#include "layer_fixture.h"
#include "platform/profile.h"

namespace dottest {
namespace {

using engine::Tables;

// The tables of a page as a print manager keeps them: its own blocks.
struct StoredPage {
  engine::PageRecord page{};
  std::vector<engine::FieldRecord> field;
  std::vector<engine::TextRecord> text;
  std::vector<engine::LineRecord> line;
  std::vector<engine::BoxRecord> box;
  std::vector<std::string> texts;
  std::vector<engine::FieldSlot> slots;
  std::vector<engine::FieldSlot*> out;
  std::vector<int32_t> start;
  std::vector<int32_t> barcode;
  engine::PmTableSet set{};
  engine::PmCounts counts{};
};

// What the page routine saw of the engine's tables while it printed.
struct InUse {
  const engine::FieldRecord* field = nullptr;
  const int32_t* start = nullptr;
  engine::FieldSlot** out = nullptr;
  engine::FieldSlot** in = nullptr;
  int field_cap = 0;
  int label_counter = -1;
};
InUse g_in_use;

void ReplayPageOut() {
  engine::FieldWorkTables& w = engine::WorkTables();
  g_in_use.label_counter = w.label_counter;
  dotimpact::RunDotPage(w.label_counter == 0, nullptr);
  g_in_use.field = Tables().field.rec;
  g_in_use.start = Tables().field_slot_start;
  g_in_use.out = engine::State().pFieldBuff;
  g_in_use.in = engine::State().in_slots;
  g_in_use.field_cap = Tables().field.cap;
  ++w.label_counter;
}

class DotPmReplay : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    home.WriteIni("QZREPORT.INI", "[PrintManage]\nSpoolMethod=2\n[SpoolMode]\nMode=1\n");
    writer_.Page_Out = ReplayPageOut;
    g_in_use = InUse{};
  }
  void TearDown() override {
    dotimpact::detail::g_pm_work_tables = engine::AllocWorkTables;
    LayerTest::TearDown();
  }
  // A label of two fields (one repeated), a text, a line and a box: the form's parts become
  // pseudo-fields, so the page grows the Field table past the stored records.
  void MakeLabel() {
    SetForm({FieldLine(1, "NAME", 100, 100),
             FieldLine(2, "CODE", 100, 300, {{33, "2"}, {35, "60"}}), TextLine("FROM", 400, 40),
             LineLine(10, 500, 900, 500, 2), BoxLine(0, 0, 1000, 700, 2)});
    Put("NAME", "ALPHA");
    Put("CODE", "C0", 0);
    Put("CODE", "C2", 2);
  }
  // The engine's page copied into the test's own blocks; then the form is freed.
  void Store(StoredPage* s) {
    const engine::EngineTables& t = Tables();
    const engine::EngineState& st = engine::State();
    s->page = t.page;
    s->field.assign(t.field.rec, t.field.rec + t.field.count);
    s->text.assign(t.text.rec, t.text.rec + t.text.count);
    s->line.assign(t.line.rec, t.line.rec + t.line.count);
    s->box.assign(t.box.rec, t.box.rec + t.box.count);
    const int slots = t.slot_count;
    s->texts.resize(static_cast<size_t>(slots));
    s->slots.assign(static_cast<size_t>(slots), engine::FieldSlot{});
    s->out.resize(static_cast<size_t>(slots));
    for (int i = 0; i < slots; ++i) {
      s->texts[static_cast<size_t>(i)] = st.pFieldBuff[i]->str;
      s->slots[static_cast<size_t>(i)].str = s->texts[static_cast<size_t>(i)].data();
      s->out[static_cast<size_t>(i)] = &s->slots[static_cast<size_t>(i)];
    }
    s->start.assign(t.field_slot_start, t.field_slot_start + t.field.count + 1);
    s->barcode.assign(engine::kBarcodeElementInts, 7);
    s->set.page = &s->page;
    s->set.field = s->field.data();
    s->set.text = s->text.data();
    s->set.line = s->line.data();
    s->set.box = s->box.data();
    s->set.out_slots = s->out.data();
    s->set.slot_start = s->start.data();
    s->set.barcode = s->barcode.data();
    snprintf(s->set.form, sizeof s->set.form, "%s", "STORED.FRM");
    s->counts.Field = static_cast<uint16_t>(t.field.count);
    s->counts.Text = static_cast<uint16_t>(t.text.count);
    s->counts.Line = static_cast<uint16_t>(t.line.count);
    s->counts.Box = static_cast<uint16_t>(t.box.count);
    s->counts.Slots = static_cast<uint16_t>(slots);
    engine::DeAllocEntry();
  }
  // PM_SetDataPtrs's answer; PM_PutOnePage's in *put.
  int Replay(StoredPage* s, int* put) {
    const int r = engine::PmSetDataPtrs(&s->set, &s->counts);
    Calls().clear();
    *put = engine::PmPutOnePage(0, &s->set, 1, 0);
    return r;
  }
};

TEST_F(DotPmReplay, SetNamesTheGrownTablesInUse) {
  MakeLabel();
  ASSERT_EQ(engine::PmSetSpoolFileName(home.Path("JOB.PRN").c_str()), 0);
  StoredPage s;
  Store(&s);
  engine::State().form_path = home.Path("F.FRM");
  int put = -9;
  ASSERT_EQ(Replay(&s, &put), 0);
  EXPECT_EQ(put, 0);
  // The page started as the form's first label: its parts became fields and grew the table.
  EXPECT_EQ(g_in_use.label_counter, 0);
  EXPECT_GT(g_in_use.field_cap, static_cast<int>(s.field.size()));
  std::vector<std::string> names = Names();
  EXPECT_NE(std::find(names.begin(), names.end(), "NAME"), names.end());
  EXPECT_GT(names.size(), 4u) << "no pseudo-fields";
  // The set names the engine's tables in use, never the caller's blocks...
  EXPECT_EQ(s.set.field, g_in_use.field);
  EXPECT_EQ(s.set.slot_start, g_in_use.start);
  EXPECT_EQ(s.set.out_slots, g_in_use.out);
  EXPECT_EQ(s.set.in_slots, g_in_use.in);
  EXPECT_NE(s.set.field, s.field.data());
  // ...and they are live: the stored records and texts read back through them.
  EXPECT_STREQ(s.set.field[0].Name, "NAME");
  EXPECT_STREQ(s.set.field[1].Name, "CODE");
  EXPECT_STREQ(s.set.out_slots[s.set.slot_start[1] + 2]->str, "C2");
  EXPECT_STREQ(s.set.in_slots[s.set.slot_start[0]]->str, "ALPHA");
  // The form name of the last READ stays; the stored barcode block is not taken over.
  EXPECT_EQ(engine::State().form_path, home.Path("F.FRM"));
  EXPECT_EQ(Tables().bar_code39[0], 0);
  EXPECT_FALSE(Tables().loaded);
}

// The same stored page twice: the second prints the same fields in the same places, its
// pseudo-fields made anew.
TEST_F(DotPmReplay, SecondReprintPrintsTheSame) {
  MakeLabel();
  ASSERT_EQ(engine::PmSetSpoolFileName(home.Path("JOB.PRN").c_str()), 0);
  StoredPage s;
  Store(&s);
  StoredPage again = s;
  auto seen = [] {
    std::vector<std::string> out;
    for (const Call& c : Calls())
      out.push_back(c.name + " " + std::to_string(c.x) + "," + std::to_string(c.y) + " " + c.text);
    return out;
  };
  int put = -9;
  ASSERT_EQ(Replay(&s, &put), 0);
  const std::vector<std::string> first = seen();
  // A fresh copy of the stored blocks (the first set now names the engine's tables).
  again.set.page = &again.page;
  again.set.field = again.field.data();
  again.set.text = again.text.data();
  again.set.line = again.line.data();
  again.set.box = again.box.data();
  for (size_t i = 0; i < again.slots.size(); ++i) {
    again.slots[i].str = again.texts[i].data();
    again.out[i] = &again.slots[i];
  }
  again.set.out_slots = again.out.data();
  again.set.slot_start = again.start.data();
  again.set.barcode = again.barcode.data();
  ASSERT_EQ(Replay(&again, &put), 0);
  EXPECT_EQ(g_in_use.label_counter, 0);
  EXPECT_EQ(seen(), first);
  EXPECT_FALSE(first.empty());
}

// Work tables that cannot be had: -1, and the page prints nothing.
TEST_F(DotPmReplay, WorkTablesFailingPrintNothing) {
  MakeLabel();
  ASSERT_EQ(engine::PmSetSpoolFileName(home.Path("JOB.PRN").c_str()), 0);
  StoredPage s;
  Store(&s);
  engine::FieldRecord* const caller_field = s.set.field;
  dotimpact::detail::g_pm_work_tables = [](int) { return false; };
  int put = -9;
  EXPECT_EQ(Replay(&s, &put), -1);
  EXPECT_EQ(put, 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(g_in_use.label_counter, -1) << "Page_Out ran";
  EXPECT_EQ(s.set.field, caller_field);
}

// "/{OWVIEWER}/": the settings files are read and written in the viewer's folder from the
// first command on; the second changes nothing, though WIN.INI now names another folder.
class DotViewer : public LayerTest {
 protected:
  void TearDown() override {
    plat::SetProfileRedirect(nullptr);
    engine::State().viewer_redirect = false;
    LayerTest::TearDown();
  }
  void Viewer(const std::string& folder) {
    std::filesystem::create_directories(home.Path(folder));
    home.WriteIni("WIN.INI", "[OW Viewer]\nInstallDir=" + home.Path(folder) + "\n");
  }
  static void Send(const char* command) {
    std::string text = std::string(command) + "\r\n";
    engine::From1A(static_cast<int>(text.size()), text.data());
  }
  static int Int(const char* file) { return plat::GetProfileInt(file, "KM708", "Value", 0); }
  static std::string Str(const char* file) {
    char buf[64] = {};
    plat::GetProfileStr(file, "KM708", "Name", "", buf, sizeof buf);
    return buf;
  }
};

TEST_F(DotViewer, TwiceRedirectsOnce) {
  const char* const files[] = {"QZREPORT.INI", "QZRDEFLT.INI", "QZRPRMNG.INI", "QZRSRCDV.INI",
                               "QZRPDFNT.INI"};
  for (const char* f : files) {
    home.WriteIni(f, "[KM708]\nValue=1\nName=home\n");
  }
  Viewer("viewer");
  for (const char* f : files)
    home.WriteIni(std::string("viewer/") + f, "[KM708]\nValue=2\nName=viewer\n");
  home.WriteIni("OTHER.INI", "[KM708]\nValue=1\nName=home\n");
  home.WriteIni("viewer/OTHER.INI", "[KM708]\nValue=2\nName=viewer\n");
  SetForm({FieldLine(1, "A", 100, 100)});
  EXPECT_EQ(Int("QZREPORT.INI"), 1);
  Send("/{OWVIEWER}/");
  EXPECT_EQ(engine::State().status, 0);
  for (const char* f : files) {
    SCOPED_TRACE(f);
    EXPECT_EQ(Int(f), 2);
    EXPECT_EQ(Str(f), "viewer");
  }
  EXPECT_EQ(Int("OTHER.INI"), 1);  // a file the engine does not name stays where it is
  plat::WriteProfileStr("QZRSRCDV.INI", "KM708", "Name", "written");
  EXPECT_EQ(Str("QZRSRCDV.INI"), "written");
  EXPECT_EQ(paxtest::ReadAll(home.Path("QZRSRCDV.INI")).find("written"), std::string::npos);
  // The second command returns at once: the first folder stays.
  Viewer("viewer2");
  home.WriteIni("viewer2/QZREPORT.INI", "[KM708]\nValue=3\n");
  Send("/{OWVIEWER}/");
  EXPECT_EQ(Int("QZREPORT.INI"), 2);
}

}  // namespace
}  // namespace dottest
