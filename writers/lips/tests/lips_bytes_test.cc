// The LIPS IV writer's bytes, golden: CPCA packets, vector parameters, the PJL and LIPS job
// header, paper and duplex set-up, the job end in each wrapper, lines and boxes, rasters and
// text runs. The writer runs against the engine's tables with the print buffer's bytes
// captured at the build's routing hook, behind the output stages (the CPCA framing among
// them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "lips/cpca.h"
#include "lips/lips_binding.h"
#include "lips/vector.h"
#include "testing/log_capture.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

std::string g_out;

bool Capture(int length, const void* bytes) {
  g_out.append(static_cast<const char*>(bytes), static_cast<size_t>(length));
  return true;
}

std::string Esc(const std::string& s) { return "\x1B" + s; }
std::string Hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : s) h += std::string{d[c >> 4], d[c & 15], ' '};
  return h;
}

class LipsBytes : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    build_ = engine::NewerBuild();
    build_.route_print_buffer = Capture;
    desc_.name = "lipstest";
    desc_.build = &build_;
    desc_.writer = &lips::Lips4Writer();
    engine::RegisterBackend(&desc_);
    engine::ResetEngineStatus();
    lips::ResetLips4Writer();
    engine::Tables().page = engine::PageRecord{};
    engine::Tables().page.Size = 2;
    engine::PageRecord& p = engine::Tables().page;
    p.Duplex = p.OutputBin = p.Staple = p.Sort = p.Punch = -1;  // as the form reader leaves them
    g_out.clear();
  }
  void TearDown() override {
    engine::RegisterBackend(nullptr);
    engine::SetColourSwitch(0);
    engine::Tables().page = engine::PageRecord{};
  }
  void Settings(const std::string& lips4, const std::string& more = "") {
    home.WriteIni("QZREPORT.INI", "[LIPS4]\n" + lips4 + more);
    lips::InitPrinterLIPS4();
  }
  engine::EngineBuild build_;
  engine::BackendDescriptor desc_;
};

// --- CPCA ---------------------------------------------------------------------------
struct Packet {
  int op, flags, length;
  std::string params;
};
std::vector<Packet> Packets(const std::string& s) {
  std::vector<Packet> out;
  for (size_t i = 0; i + 20 <= s.size();) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    EXPECT_EQ(b(0), 0xCD);
    EXPECT_EQ(b(1), 0xCA);
    EXPECT_EQ(b(2), 0x10);
    Packet p{b(4) << 8 | b(5), b(3), b(8) << 8 | b(9), ""};
    p.params = s.substr(i + 20, static_cast<size_t>(p.length));
    out.push_back(p);
    i += 20 + static_cast<size_t>(p.length);
  }
  return out;
}

std::string g_sink;
void Sink(const void* b, size_t n) { g_sink.append(static_cast<const char*>(b), n); }

TEST(Cpca, DataPacketHeaderIsGolden) {
  g_sink.clear();
  lips::CpcaWriter w(Sink);
  w.PutData(std::string(10, 'x').data(), 10);
  w.Flush();
  EXPECT_EQ(Hex(g_sink.substr(0, 21)),
            "CD CA 10 00 00 1A 00 00 00 0B 00 00 00 00 00 00 00 00 00 00 00 ");
  EXPECT_EQ(g_sink.substr(21), std::string(10, 'x'));
}

TEST(Cpca, DataIsCutAtTheRoomAndTheLastPacketHasNoMoreFlag) {
  struct Case {
    const char* name;
    size_t bytes;
    std::vector<std::pair<int, int>> data;  // (data bytes, flags) of each operation-26 packet
  } cases[] = {
      {"130000 bytes", 130000, {{63999, 2}, {63999, 2}, {2002, 0}}},
      // A full buffer leaves only when more follows: at the end, without the more flag.
      {"exactly the room", 63999, {{63999, 0}}},
      {"in small writes", 64000, {{63999, 2}, {1, 0}}},
  };
  for (const Case& c : cases) {
    g_sink.clear();
    lips::CpcaWriter w(Sink);
    std::string data(c.bytes, 'd');
    if (std::string(c.name) == "in small writes")
      for (char ch : data) w.PutData(&ch, 1);
    else
      w.PutData(data.data(), data.size());
    if (c.bytes == 63999) {
      EXPECT_TRUE(g_sink.empty()) << c.name;
    }
    w.JobEnd();
    std::vector<Packet> p = Packets(g_sink);
    ASSERT_EQ(p.size(), c.data.size() + 3) << c.name;
    for (size_t i = 0; i < c.data.size(); ++i) {
      EXPECT_EQ(p[i].op, 26) << c.name;
      EXPECT_EQ(p[i].length, c.data[i].first + 1) << c.name;
      EXPECT_EQ(p[i].flags, c.data[i].second) << c.name;
      EXPECT_EQ(p[i].params[0], '\0') << c.name;
    }
    size_t n = c.data.size();
    EXPECT_EQ((std::vector<int>{p[n].op, p[n + 1].op, p[n + 2].op}),
              (std::vector<int>{25, 22, 19}));
    EXPECT_EQ(p[n + 2].params, std::string(1, '\0'));
  }
}

// An outside reader of the packets: Python's struct walks the 20-byte big-endian headers to the
// last byte, and the data packets (operation 26, a zero byte before the data) joined again
// are the bytes written: 70,000 bytes as 63,999 and 6,001.
class CpcaPython : public paxtest::HomeTest {};

TEST_F(CpcaPython, PacketsReJoinToTheStream) {
  PAXTEST_REQUIRE_TOOL("python3");
  g_sink.clear();
  lips::CpcaWriter w(Sink);
  std::string data(70000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  w.PutData(data.data(), data.size());
  w.JobEnd();
  const std::string stream = home.Path("cpca.bin"), joined = home.Path("joined.bin");
  home.WriteFile("cpca.bin", g_sink);
  const std::string script =
      "import struct, sys\n"
      "s = open(sys.argv[1], 'rb').read(); i = 0; out = b''; sizes = []\n"
      "while i < len(s):\n"
      "  magic, ver, flags, op, _, length = struct.unpack('>HBBHHH', s[i:i + 10])\n"
      "  assert magic == 0xCDCA and ver == 0x10, (i, magic, ver)\n"
      "  body = s[i + 20:i + 20 + length]\n"
      "  assert len(body) == length, i\n"
      "  if op == 26:\n"
      "    assert body[0] == 0; out += body[1:]; sizes.append(len(body) - 1)\n"
      "  i += 20 + length\n"
      "open(sys.argv[2], 'wb').write(out)\n"
      "print(' '.join(map(str, sizes)))\n";
  paxtest::ToolResult r = paxtest::RunTool({"python3", "-c", script, stream, joined});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "63999 6001\n");
  EXPECT_EQ(paxtest::ReadAll(joined), data);
}

TEST(Cpca, JobStartPackets) {
  g_sink.clear();
  lips::CpcaWriter(Sink).JobStart(2, 1, 5);
  std::vector<Packet> p = Packets(g_sink);
  std::vector<int> ops;
  for (const Packet& q : p) ops.push_back(q.op);
  EXPECT_EQ(ops, (std::vector<int>{17, 20, 21, 23, 24, 24}));
  EXPECT_EQ(Hex(p[0].params), "00 00 00 00 01 00 00 00 00 ");
  EXPECT_EQ(Hex(p[2].params), "08 A5 FF FE 00 01 00 00 00 00 00 00 00 00 01 ");
  EXPECT_EQ(Hex(p[4].params), "07 E0 04 ");           // edge 2 is code 4
  EXPECT_EQ(Hex(p[5].params), "07 E1 00 00 00 32 ");  // 5 x 10

  g_sink.clear();
  lips::CpcaWriter(Sink).JobStart(1, 2, 0);  // medium criterion 2: no operation 21
  ops.clear();
  for (const Packet& q : Packets(g_sink)) ops.push_back(q.op);
  EXPECT_EQ(ops, (std::vector<int>{17, 20, 23, 24, 24}));
}

// --- Vector parameters --------------------------------------------------------------
TEST(VectorInt, Golden) {
  struct Case {
    int v;
    std::string bytes;
  } cases[] = {{0, "\x30"},           {5, "\x35"},       {-3, "\x23"},
               {16, "\x41\x30"},      {300, "\x52\x3C"}, {4299, "\x44\x4C\x3B"},
               {-1, "\x21"},          {-16, "\x41\x20"}, {1023, "\x7F\x3F"},
               {1024, "\x41\x40\x30"}};
  for (const Case& c : cases) EXPECT_EQ(Hex(lips::VectorInt(c.v)), Hex(c.bytes)) << c.v;
}

// --- Job control ---------------------------------------------------------------------
TEST_F(LipsBytes, PjlHeaderThenTheLipsJobHeader) {
  home.WriteIni("QZRSRCDV.INI", "[LIPS4]\nOutputBin3=TRAY3\n");
  Settings("PeripheralControl=JL\nStapler=TOPLEFT\n");
  lips::Commands().output_bin = 3;
  lips::STD_InitLIPS();
  std::string want = Esc("%-12345X") + "@PJL CJLMODE\r\n" + "@PJL SET STAPLE-MODE=TOPLEFT\r\n" +
                     "@PJL SET BIN-SELECT=TRAY3\r\n" + "@PJL ENTER LANGUAGE=LIPS\r\n" + Esc("@") +
                     Esc("%@") + Esc("P41;300;1J") + Esc("\\") + Esc("[0\"p") + Esc("<") +
                     Esc("[11h") + Esc("[0q") + Esc("[14p") + Esc("%0") + Esc("[7 I") +
                     Esc("[?1l") + Esc("[?2h");
  EXPECT_EQ(g_out, want);
  // A second set-up in the job sends neither wrapper nor job header.
  g_out.clear();
  lips::STD_InitLIPS();
  EXPECT_EQ(g_out.find("%@"), std::string::npos);
  EXPECT_EQ(g_out.find("@PJL"), std::string::npos);
}

TEST_F(LipsBytes, PeripheralModes) {
  struct Case {
    const char* settings;
    int mode;
  } cases[] = {{"PeripheralControl=cpca-lbp\n", 2},
               {"PeripheralControl=JL\n", 1},
               {"PeripheralControl=other\nUseJL=true\n", 1},
               {"PeripheralControl=CPCA-iR\n", 3},
               {"", 0}};
  for (const Case& c : cases) {
    Settings(c.settings);
    EXPECT_EQ(lips::Settings().peripheral, c.mode) << c.settings;
  }
  // A binding edge forces CPCA packets at the set-up.
  Settings("BindingEdge=2\n");
  lips::STD_InitLIPS();
  EXPECT_EQ(lips::Settings().peripheral, 2);
  EXPECT_EQ(Hex(g_out.substr(0, 6)), "CD CA 10 00 00 11 ");
}

// BIND overwrites the binding edge and image shift (and, with a third value, the medium
// criterion); the next job start's packets carry them. One value changes nothing.
TEST_F(LipsBytes, BindCommandSetsTheNextJobsBinding) {
  Settings("MediumCriterionType=1\n");
  auto run = [](std::string text) {
    engine::CommandExe(static_cast<int>(text.size()), text.data());
  };
  run("/{BIND 3}/");
  EXPECT_EQ(lips::Settings().binding_edge, 0);
  run("/{BIND 2,50}/");
  EXPECT_EQ(lips::Settings().binding_edge, 2);
  EXPECT_EQ(lips::Settings().image_shift, 50);
  EXPECT_EQ(lips::Settings().medium_criterion_type, 1);
  lips::STD_InitLIPS();
  std::vector<Packet> p;
  for (const Packet& q : Packets(g_out))
    if (q.op != 26) p.push_back(q);
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(Hex(p[2].params), "08 A5 FF FE 00 01 00 00 00 00 00 00 00 00 01 ");  // medium 1 kept
  EXPECT_EQ(Hex(p[4].params), "07 E0 04 ");
  EXPECT_EQ(Hex(p[5].params), "07 E1 00 00 01 F4 ");  // 50 x 10
  run("/{BIND 1,0,2}/");
  EXPECT_EQ(lips::Settings().medium_criterion_type, 2);
}

TEST_F(LipsBytes, PjlValueTexts) {
  Settings("");
  EXPECT_EQ(lips::GetOutputBinDevice(4), "OUTTRAY1");
  EXPECT_EQ(lips::GetOutputBinDevice(6), "");
  EXPECT_EQ(lips::GetnSortDevice(1), "ON");
  EXPECT_EQ(lips::GetnStapleDevice(7), "BOTRIGHT");
  lips::ResetLips4Writer();
  home.WriteIni("QZRSRCDV.INI", "[LIPS4]\nOutputBin3=TRAY3\nPaperDev0=5\nPaperDev1=7\n");
  Settings("");
  EXPECT_EQ(lips::GetOutputBinDevice(0), "");
  EXPECT_EQ(lips::GetOutputBinDevice(3), "TRAY3");
  EXPECT_EQ(lips::GetPaperSource(1), 7);
  EXPECT_EQ(lips::GetPaperSource(2), 5);
  EXPECT_EQ(lips::GetPaperSource(-1), 5);
}

TEST_F(LipsBytes, PaperSizes) {
  Settings("");
  lips::SetPaperSizeLIPS(2, 1);
  EXPECT_EQ(g_out, Esc("[15p"));
  // Free size: the two sides, not one value twice (a square page).
  g_out.clear();
  lips::SetPaperSizeLIPS(7, 0);
  EXPECT_EQ(g_out, Esc("[82;") + lips::VectorInt(4299) + ";" + lips::VectorInt(3035) + "p");
}

TEST_F(LipsBytes, DuplexOnceThenOverlayOff) {
  Settings("DuplexMode=1\nDuplexMargin=5\n");
  lips::Pctl_Duplex();
  EXPECT_EQ(g_out, Esc("[2;0#x") + Esc("[1#z") + Esc("[2;59#w"));
  EXPECT_TRUE(lips::Flags().overlay);
  g_out.clear();
  lips::Pctl_Duplex();
  EXPECT_EQ(g_out, "");
  EXPECT_FALSE(lips::Flags().overlay);  // drawn on each page
  // No duplex anywhere: nothing, the overlay flag kept.
  lips::ResetLips4Writer();
  Settings("");
  engine::Tables().page.Duplex = -1;
  lips::Flags().overlay = false;
  g_out.clear();
  lips::Pctl_Duplex();
  EXPECT_EQ(g_out, "");
  EXPECT_FALSE(lips::Flags().overlay);
}

// Faults pinned: the overlay bracket's close followed the CPCA end packets unwrapped; a PJL
// job had no UEL at its end; the second job of a loaded library had no LIPS job header.
TEST_F(LipsBytes, JobEndClosesEverythingInsideItsWrapper) {
  Settings("PeripheralControl=CPCA-LBP\n");
  lips::STD_InitLIPS();
  lips::Page_StartLIPS(0);
  lips::D_JobEndLIPS(1);
  lips::Page_EndLIPS(0);  // the engine's close after the job end: nothing left to close
  std::vector<Packet> p = Packets(g_out);
  ASSERT_GE(p.size(), 4u);
  size_t n = p.size();
  EXPECT_EQ((std::vector<int>{p[n - 4].op, p[n - 3].op, p[n - 2].op, p[n - 1].op}),
            (std::vector<int>{26, 25, 22, 19}));
  std::string data = p[n - 4].params;
  EXPECT_NE(data.find(Esc("[0;0&w") + Esc("P0J") + Esc("\\")), std::string::npos);

  // Other types do nothing; a printer switch (2) closes the packets as the job end does, and
  // the next set-up opens a new wrapper.
  for (int type : {0, 3, 2}) {
    SCOPED_TRACE(type);
    lips::ResetLips4Writer();
    Settings("PeripheralControl=CPCA-LBP\n");
    lips::STD_InitLIPS();
    g_out.clear();
    lips::D_JobEndLIPS(type);
    EXPECT_EQ(lips::CpcaFraming(), type != 2);
    if (type != 2) {
      EXPECT_EQ(g_out, "");
      continue;
    }
    std::vector<Packet> end = Packets(g_out);
    ASSERT_EQ(end.size(), 4u);
    EXPECT_EQ((std::vector<int>{end[0].op, end[1].op, end[2].op, end[3].op}),
              (std::vector<int>{26, 25, 22, 19}));
    g_out.clear();
    lips::STD_InitLIPS();
    EXPECT_EQ(Hex(g_out.substr(0, 6)), "CD CA 10 00 00 11 ");
  }

  lips::ResetLips4Writer();
  Settings("PeripheralControl=JL\n");
  for (int job = 0; job < 2; ++job) {
    g_out.clear();
    lips::STD_InitLIPS();
    lips::D_JobEndLIPS(1);
    EXPECT_NE(g_out.find(Esc("%@") + Esc("P41;300;1J")), std::string::npos) << job;
    EXPECT_EQ(g_out.substr(g_out.size() - 9), Esc("%-12345X")) << job;
  }
}

// Every byte the writer sends through the print buffer while a CPCA job is open leaves inside
// data packets, after the job start's packets; the end packets close it and later bytes go out
// bare. Faults pinned: a framing that fed its own packets back into itself, bytes of the job
// left out of the packets, a framing left standing after the job end or a writer reset.
TEST_F(LipsBytes, CpcaFramesEveryByteOfTheJobAndNothingAfterIt) {
  Settings("PeripheralControl=CPCA-LBP\n");
  lips::STD_InitLIPS();
  ASSERT_TRUE(lips::CpcaFraming());
  const std::string start = g_out;  // the job start's packets, then nothing buffered yet
  std::vector<Packet> head = Packets(start);
  ASSERT_EQ(head.size(), 3u);
  EXPECT_EQ((std::vector<int>{head[0].op, head[1].op, head[2].op}), (std::vector<int>{17, 20, 23}));
  const std::string big(70000, 'b');
  engine::EscBuffWrite(static_cast<int>(big.size()), big.data());
  engine::EscBuffPutByte('z');
  lips::D_JobEndLIPS(1);
  EXPECT_FALSE(lips::CpcaFraming());
  std::vector<Packet> p = Packets(g_out);
  std::string data;
  for (const Packet& k : p)
    if (k.op == 26) data += k.params.substr(1);
  // The set-up's LIPS bytes, the 70,000, the one byte, the LIPS job end: all inside.
  EXPECT_NE(data.find(big + "z" + Esc("P0J") + Esc("\\")), std::string::npos);
  size_t framed = 0;
  for (const Packet& k : p) framed += 20 + static_cast<size_t>(k.length);
  EXPECT_EQ(framed, g_out.size());  // no byte outside a packet
  EXPECT_EQ(p.back().op, 19);

  g_out.clear();
  engine::EscBuffPutByte('a');
  EXPECT_EQ(g_out, "a");
  // A reset in the middle of a job takes the framing away with the job.
  lips::STD_InitLIPS();
  ASSERT_TRUE(lips::CpcaFraming());
  lips::ResetLips4Writer();
  EXPECT_FALSE(lips::CpcaFraming());
  g_out.clear();
  engine::EscBuffPutByte('a');
  EXPECT_EQ(g_out, "a");
}

TEST_F(LipsBytes, BannerTrayAboveThreePrintsNothing) {
  home.WriteIni("QZREPORT.INI", "[Banner]\nBannerTray=4\n");
  lips::BannerPageOut();
  EXPECT_EQ(g_out, "");
  home.WriteIni("QZREPORT.INI", "[Banner]\nBannerTray=1\n");
  lips::InitPrinterLIPS4();
  lips::BannerPageOut();
  EXPECT_EQ(g_out.substr(0, 14), Esc("%@") + Esc("P31;300J") + Esc("\\"));
  EXPECT_EQ(g_out.substr(g_out.size() - 3), std::string("r\0\f", 3));  // one blank dot, FF

  // The banner takes its own tray and size; with the banner on, the job's set-up takes the
  // other tray (not the form's), both through the paper sources.
  lips::ResetLips4Writer();
  home.WriteIni("QZRSRCDV.INI", "[LIPS4]\nPaperDev0=5\nPaperDev1=6\nPaperDev2=7\nPaperDev3=8\n");
  home.WriteIni("QZREPORT.INI",
                "[Banner]\nBannerFlg=1\nBannerTray=2\nBannerOtherTray=3\nBannerSize=3\n");
  lips::InitPrinterLIPS4();
  engine::Tables().page.Tray = 1;
  engine::Tables().page.Landscape = 1;
  g_out.clear();
  lips::BannerPageOut();
  EXPECT_NE(g_out.find(Esc("[11h") + Esc("[7q") + Esc("[13p") + Esc("%0")), std::string::npos)
      << Hex(g_out);
  g_out.clear();
  lips::STD_InitLIPS();
  EXPECT_NE(g_out.find(Esc("[11h") + Esc("[8q") + Esc("[15p")), std::string::npos) << Hex(g_out);
  // No other tray (-1): the form's tray; no banner size: the banner sends no size.
  lips::ResetLips4Writer();
  home.WriteIni("QZREPORT.INI", "[Banner]\nBannerFlg=1\nBannerTray=0\n");
  lips::InitPrinterLIPS4();
  g_out.clear();
  lips::BannerPageOut();
  EXPECT_NE(g_out.find(Esc("[5q") + Esc("%0")), std::string::npos) << Hex(g_out);
  g_out.clear();
  lips::STD_InitLIPS();
  EXPECT_NE(g_out.find(Esc("[6q") + Esc("[15p")), std::string::npos) << Hex(g_out);
}

}  // namespace

namespace {

// --- Lines, boxes, rasters --------------------------------------------------------------
class LipsDraw : public LipsBytes {
 protected:
  void SetUp() override {
    LipsBytes::SetUp();
    engine::EngineTables& t = engine::Tables();
    t.line.rec = lines_;
    t.line.cap = 4;
    t.box.rec = boxes_;
    t.box.cap = 4;
  }
  void TearDown() override {
    engine::EngineTables& t = engine::Tables();
    t.line = {};
    t.box = {};
    LipsBytes::TearDown();
  }
  engine::LineRecord lines_[4]{};
  engine::BoxRecord boxes_[4]{};
};

TEST_F(LipsDraw, LineSegment) {
  engine::LineRecord& l = lines_[0];
  l.LineType = 0, l.LineWidth = 2, l.X1 = 400, l.Y1 = 400, l.X2 = 800, l.Y2 = 400;
  engine::Tables().line.count = 1;
  lips::Write_LineLIPS();
  EXPECT_EQ(g_out, lips::VectorCommand("}H", {1}) + lips::VectorCommand("E1", {0, 0}) +
                       lips::VectorCommand("F1", {3}) + lips::VectorCommand("}G", {0, 0, 0, 0, 0}) +
                       lips::VectorCommand("}F", {0}) + lips::VectorCommand("}E", {0}) +
                       lips::VectorCommand("1", {300, 363, 300, 0}));
}

TEST_F(LipsDraw, BoxShapesAndFills) {
  // All four corners rounded, radius 1000 on 400 x 200: limited to 200 / 2 - 2 = 98.
  engine::BoxRecord& b = boxes_[0];
  b.X1 = 0, b.Y1 = 0, b.X2 = 400, b.Y2 = 200, b.Corners = 15, b.CornerSize = 1000, b.Paint = 17;
  b.Tint = 50, b.Frame = 1;
  boxes_[1] = b;  // the same density again: the pattern once
  engine::Tables().box.count = 2;
  lips::Write_Box();
  std::string radius = lips::VectorCommand("}J", {74});  // Conv400To300(98)
  EXPECT_NE(g_out.find(radius), std::string::npos);
  std::string download = lips::VectorCommand("}O", {1, -11});
  size_t first = g_out.find(download);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(g_out.find(download, first + 1), std::string::npos);
  EXPECT_EQ(g_out.substr(first + download.size(), 128), lips::DensityPattern(50));
  EXPECT_NE(g_out.find(lips::VectorCommand("I", {-11, 1, 0, 0, 0})), std::string::npos);

  // Density 100 is no fill and sends no pattern; a density of 47 takes the pattern of 50,
  // never a pattern left by an earlier box (the fault it pins).
  g_out.clear();
  boxes_[0].Tint = 100;
  boxes_[1].Tint = 47;
  lips::Write_Box();
  EXPECT_NE(g_out.find(lips::VectorCommand("I", {0, 1, 0, 0, 0})), std::string::npos);
  size_t at = g_out.find(download);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(g_out.substr(at + download.size(), 128), lips::DensityPattern(50));
}

// A box of two rounded corners (top left and bottom left, mask 5) with its outline: three fill
// rectangles, the two filled sectors and two corner squares, then the arcs of the curved
// corners and the edges as polylines clockwise from (X1 + R, Y1) to (X1, Y1 + R), broken
// after the bottom edge. One too narrow for a radius draws its outline as one closed
// polyline. (400, 400)-(1200, 1000), radius 40: X 300..900, Y 363..813, R 30.
TEST_F(LipsDraw, RoundedCornersAndTheirOutline) {
  using lips::VectorCommand;
  using lips::VectorInt;
  engine::BoxRecord& b = boxes_[0];
  b.X1 = 400, b.Y1 = 400, b.X2 = 1200, b.Y2 = 1000, b.Corners = 5, b.CornerSize = 40;
  b.Paint = 1, b.Frame = 1;
  memset(b.Tsuzuri, '1', sizeof b.Tsuzuri - 1);
  engine::Tables().box.count = 1;
  lips::Write_Box();
  const std::string r0 = VectorCommand("}J", {0});
  const std::string want =
      VectorCommand("I", {1, 0, 0, 0, 0}) + r0 + VectorCommand("}:", {330, 870, 363, 813}) + r0 +
      VectorCommand("}:", {300, 330, 393, 783}) + r0 + VectorCommand("}:", {870, 900, 393, 783}) +
      VectorCommand("}6", {1, 330, 393, 30, -90, -90, 0}) +
      VectorCommand("}:", {870, 900, 363, 393}) + VectorCommand("}:", {870, 900, 783, 813}) +
      VectorCommand("}6", {1, 330, 783, 30, 90, 90, 0}) + VectorCommand("I", {0, 1, 0, 0, 0}) +
      VectorCommand("}F", {2}) + VectorCommand("}6", {0, 330, 393, 30, -90, -90, 0}) +
      VectorCommand("}6", {0, 330, 783, 30, 180, -90, 0}) + "1" + VectorInt(330) + VectorInt(363) +
      VectorInt(570) + VectorInt(0) + VectorInt(0) + VectorInt(450) + VectorInt(-570) +
      VectorInt(0) + "\x1E" "1" + VectorInt(300) + VectorInt(783) + VectorInt(0) + VectorInt(-390) +
      "\x1E";
  ASSERT_GE(g_out.size(), want.size());
  EXPECT_EQ(Hex(g_out.substr(g_out.size() - want.size())), Hex(want));

  // 2 units wide: the radius is limited to 0, no sector, one polyline round the box.
  g_out.clear();
  b.X2 = 402;
  lips::Write_Box();
  EXPECT_EQ(g_out.find("}6"), std::string::npos);
  const std::string round = "1" + VectorInt(300) + VectorInt(363) + VectorInt(2) + VectorInt(0) +
                            VectorInt(0) + VectorInt(450) + VectorInt(-2) + VectorInt(0) +
                            VectorInt(0) + VectorInt(-450);
  const size_t at = g_out.find(round);
  ASSERT_NE(at, std::string::npos) << Hex(g_out);
  EXPECT_EQ(g_out.find('\x1E', at), g_out.size() - 1);
}

// The overlay registration of a form without fixed items: framed as overlay 0 around the
// vector set-up; a colour form adds the palette mode after "#" and the palette after the fill
// patterns, a form without colour neither; with the overlay off nothing is sent.
TEST_F(LipsDraw, OverlayRegistrationFraming) {
  const std::string patterns = std::string("}D1*;\x1E\xFC\x1F\x83\xF0\x7F\x0F\xC1\xF8?\x0F\xE0") +
                               "}D1+2\x1E\xFC" + std::string(1, '\0');
  const engine::WriterOps& w = lips::Lips4Writer();
  w.FormRegistStart();
  EXPECT_EQ(Hex(g_out), Hex(Esc("[1;0;0&s") + Esc("[0&}") + " @0\x1E#\x1E!0#\x1E$\x1E" + patterns +
                            "%\x1E}p\x1E" + Esc("[0&s")));
  EXPECT_EQ(g_out.find("!1"), std::string::npos);
  EXPECT_EQ(g_out.find('^'), std::string::npos);

  engine::SetColourSwitch(1);
  g_out.clear();
  w.FormRegistStart();
  std::string palette = "^00";
  for (const auto& c : engine::ColourPalette().palette)
    for (int v : {c.r, c.g, c.b}) palette += lips::VectorInt(v * 1000 / 255);
  EXPECT_EQ(Hex(g_out), Hex(Esc("[1;0;0&s") + Esc("[0&}") + " @0\x1E#\x1E!10\x1E!0#\x1E$\x1E" +
                            patterns + palette + "\x1E%\x1E}p\x1E" + Esc("[0&s")));

  lips::Flags().overlay = false;
  g_out.clear();
  w.FormRegistStart();
  EXPECT_EQ(g_out, "");
}

// Fault pinned: a raster 100 dots wide declared 12 bytes a row while its rows carried 14.
TEST_F(LipsDraw, RasterDeclaresTheRowsAsSent) {
  home.WriteIni("QZREPORT.INI", "[LIPS4]\nBarcodeResol=600\n");
  lips::InitPrinterLIPS4();
  lips::STD_InitLIPS();
  g_out.clear();
  std::vector<uint8_t> rows(14 * 50, 0xAA);
  uint8_t* blocks[] = {rows.data()};
  lips::D_BitmapLIPS(400, 800, 100, 50, blocks, 1, 700, 700);
  std::string head = Esc("[600;300f") + Esc("[700;14;600;0;50;;1;0;1;0.r");
  EXPECT_EQ(g_out.substr(0, head.size()), head);
  EXPECT_EQ(g_out.size(), head.size() + 700);
}

// Each line and box logs its values at level 5: the adjusted place in 1/400 inch, the
// width flag and dots, the patterns; the palette of a line reads -1 on a form without colour,
// and a box logs its palettes only in colour.
TEST_F(LipsDraw, LinesAndBoxesLogTheirValues) {
  PAXTEST_REQUIRE_TOOL("python3");
  engine::PageRecord& p = engine::Tables().page;
  p.AdjustX = 10, p.AdjustY = 20;
  engine::LineRecord& l = lines_[0];
  l.LineType = 1, l.LineWidth = 5, l.WidthDirect = 1, l.X1 = 400, l.Y1 = 400, l.X2 = 800,
  l.Y2 = 400;
  memset(l.Tsuzuri, '1', sizeof l.Tsuzuri - 1);
  engine::BoxRecord& b = boxes_[0];
  b.LineType = 1, b.LineWidth = 5, b.WidthDirect = 1, b.Paint = 17, b.Tint = 30, b.Frame = 1;
  b.X1 = 400, b.Y1 = 400, b.X2 = 800, b.Y2 = 800, b.Corners = 5, b.CornerSize = 8;
  memset(b.Tsuzuri, '1', sizeof b.Tsuzuri - 1);
  engine::FLineRecord fl{};
  fl.LineType = 1, fl.LineWidth = 5, fl.WidthDirect = 1, fl.X1 = 400, fl.Y1 = 400, fl.X2 = 800,
  fl.Y2 = 400;
  engine::FBoxRecord fb{};
  fb.LineType = 1, fb.LineWidth = 5, fb.WidthDirect = 1, fb.Paint = 17, fb.Tint = 30;
  fb.Frame = 1, fb.X1 = 400, fb.Y1 = 400, fb.X2 = 800, fb.Y2 = 800, fb.Corners = 5;
  fb.CornerSize = 8;
  engine::EngineTables& t = engine::Tables();
  t.line.count = t.box.count = 1;
  t.fline.rec = &fl, t.fline.count = t.fline.cap = 1;
  t.fbox.rec = &fb, t.fbox.count = t.fbox.cap = 1;
  paxtest::ToolResult py = paxtest::Cp932LogOf([] {
    lips::Write_LineLIPS();
    lips::WriteFormLines();
    lips::Write_Box();
    lips::WriteFormBoxes();
  });
  t.fline = {}, t.fbox = {};
  ASSERT_EQ(py.exit_code, 0) << py.err;
  for (const char* want : {
           "<Line>[1/1] 座標[(410, 420)-(810, 420)] 幅[1:5] ﾊﾟﾀｰﾝ[1] 線端[0] 描画論理[0] "
           "ﾊﾟﾚｯﾄ[-1]\r\n",
           "ﾌｫｰﾑ登録<fLine> 座標[(410, 420)-(810, 420)] 幅[1:5] ﾊﾟﾀｰﾝ[1] ﾊﾟﾚｯﾄ[-1]\r\n",
           "<Box> idx[0] 座標[(410,420)-(810,820)] 外線[1] 角[5:0] 半径[8]\r\n"
           "|      線幅[1:5] 線ﾊﾟﾀｰﾝ[1] 塗ﾊﾟﾀｰﾝ[17] 濃度[30]\r\n",
           "ﾌｫｰﾑ登録<fBox> idx[0]座標[(410,420)-(810,820)] 外線[1] 角[5:0] 半径[8]\r\n"
           "|              線幅[1:5] 線ﾊﾟﾀｰﾝ[1] 塗ﾊﾟﾀｰﾝ[17] 濃度[30]\r\n"})
    EXPECT_NE(py.out.find(want), std::string::npos) << want << "\n" << py.out;
  EXPECT_EQ(py.out.find("ﾗｲﾝﾊﾟﾚｯﾄ"), std::string::npos) << py.out;
  // In colour: the palette entries as registered (0..1000), the box's palettes.
  engine::SetColourSwitch(1);
  py = paxtest::Cp932LogOf([] {
    lips::VectorSectionBegin(false);
    lips::Write_Box();
  });
  ASSERT_EQ(py.exit_code, 0) << py.err;
  const engine::Rgb& last = engine::ColourPalette().palette[15];
  char entry[128];
  snprintf(entry, sizeof entry, "[ﾊﾟﾚｯﾄｶﾗｰRGB登録] ﾊﾟﾚｯﾄ=[15] RGB=[%04d,%04d,%04d]\r\n",
           last.r * 1000 / 255, last.g * 1000 / 255, last.b * 1000 / 255);
  EXPECT_NE(py.out.find(entry), std::string::npos) << py.out;
  EXPECT_NE(py.out.find("|              ﾗｲﾝﾊﾟﾚｯﾄ["), std::string::npos) << py.out;
}

// A BMP image as D_Bitmap2 takes it: 40-byte head, `entries` table entries, stored rows.
std::string Bmp(int width, int height, int bits, const std::string& table, const std::string& rows) {
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
  };
  uint32_t off = 54 + static_cast<uint32_t>(table.size());
  return "BM" + le(off + static_cast<uint32_t>(rows.size()), 4) + le(0, 4) + le(off, 4) +
         le(40, 4) + le(static_cast<uint32_t>(width), 4) + le(static_cast<uint32_t>(height), 4) +
         le(1, 2) + le(static_cast<uint32_t>(bits), 2) + std::string(24, '\0') + table + rows;
}

TEST_F(LipsDraw, ColourImageRowsTopFirstInRgb) {
  auto print = [](const std::string& bmp) {
    g_out.clear();
    lips::D_Bitmap2LIPS(400, 800, 0, 0, reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(),
                        "PIC.BMP");
    return g_out;
  };
  // 24 bits, 2 x 2: (bottom) B G R 01 02 03, 04 05 06, (top) 07 08 09, 0A 0B 0C, rows padded.
  std::string rgb = print(Bmp(2, 2, 24, "", std::string("\1\2\3\4\5\6\0\0\7\10\11\12\13\14\0\0", 16)));
  EXPECT_EQ(Hex(rgb), Hex(Esc("[600;300f") + Esc("[12;2;300;0;2;2;8;10;1;0.r") +
                          std::string("\11\10\7\14\13\12\3\2\1\6\5\4", 12)));
  // 16 colours, 3 pixels: indexes 1, 2, 3 from the bytes 12 30.
  std::string table(64, '\0');
  for (int e = 0; e < 16; ++e) table[4 * e] = static_cast<char>(e), table[4 * e + 2] = static_cast<char>(0x10 * e);
  std::string nib = print(Bmp(3, 1, 4, table, std::string("\x12\x30\0\0", 4)));
  EXPECT_EQ(Hex(nib.substr(nib.size() - 9)), Hex(std::string("\x10\0\1\x20\0\2\x30\0\3", 9)));
  EXPECT_NE(nib.find(Esc("[9;3;300;0;1;3;8;10;1;0.r")), std::string::npos);
  // What is refused prints nothing: no BMP, compressed, 1 or 32 bits, top-down, rows beyond
  // the data.
  std::string good = Bmp(2, 2, 24, "", std::string(16, '\x7F'));
  std::string rle = good, mono = good, deep = good, down = good, cut = good, empty = good;
  rle[30] = 1, mono[28] = 1, deep[28] = 32, down[25] = '\xFF', empty[18] = 0;
  cut.resize(cut.size() - 1);
  for (const std::string& bad : {std::string("PK\3\4"), rle, mono, deep, down, cut, empty})
    EXPECT_EQ(print(bad), "") << Hex(bad.substr(0, 30));
  EXPECT_NE(print(good), "");
}

}  // namespace


namespace {

// --- Text ------------------------------------------------------------------------------
class LipsText : public LipsBytes {
 protected:
  void SetUp() override {
    LipsBytes::SetUp();
    engine::Tables().text.rec = texts_;
    engine::Tables().text.cap = 2;
  }
  void TearDown() override {
    engine::Tables().text = {};
    LipsBytes::TearDown();
  }
  engine::TextRecord& Item(const char* text, int yoko_num) {
    engine::TextRecord& t = texts_[0];
    t = engine::TextRecord{};
    t.X = 400, t.Y = 400, t.EndPos = 4000, t.Size = 105;
    t.TateBaiNum = t.TateBaiDen = t.YokoBaiDen = 1, t.YokoBaiNum = yoko_num;
    snprintf(t.Text, sizeof t.Text, "%s", text);
    engine::Tables().text.count = 1;
    return t;
  }
  engine::TextRecord texts_[2]{};
};

TEST_F(LipsText, NoTextsSendNothing) {
  EXPECT_EQ(lips::WritePageTexts(), -1);
  EXPECT_EQ(g_out, "");
}

TEST_F(LipsText, OnePositionPerCharacterAndTheSizePair) {
  Item("AB\x82\xA0", 2);  // two single-byte characters and one double-byte
  ASSERT_EQ(lips::WritePageTexts(), 0);
  // Character sets designated, then 200 % wide, 100 % high: (100, 200) sent as 25 and 50.
  EXPECT_EQ(g_out.substr(0, 12), "\x0F\x1B(J\x1B(I\x1Bn\x1B(J");
  EXPECT_NE(g_out.find(Esc("[25;50 B")), std::string::npos);
  size_t moves = 0;
  for (size_t at = 0; (at = g_out.find("f", at)) != std::string::npos; ++at)
    if (at > 0 && g_out.rfind("\x1B[", at) != std::string::npos &&
        g_out.find_first_not_of("0123456789;", g_out.rfind("\x1B[", at) + 2) == at)
      ++moves;
  EXPECT_EQ(moves, 3u);
  EXPECT_NE(g_out.find("\x82\xA0"), std::string::npos);
  // 100 % by 100 % keeps the values.
  g_out.clear();
  lips::ResetLips4Writer();
  Item("A", 1);
  lips::WritePageTexts();
  EXPECT_NE(g_out.find(Esc("[100;100 B")), std::string::npos);
}

// The first character's place from the pen (300, 343: the item's place, the height H 43 below)
// by rotation, W1 21, W2 42: the offsets of the rotation table.
TEST_F(LipsText, CharacterOffsetsByRotation) {
  struct Case {
    int rotation;
    const char* text;
    const char* move;
  } cases[] = {
      {0, "\x82\xA0", "[339;300f"},   {0, "A", "[339;300f"},
      {90, "\x82\xA0", "[343;338f"},  {90, "A", "[343;319f"},
      {180, "\x82\xA0", "[304;342f"}, {180, "A", "[304;321f"},
      {270, "\x82\xA0", "[300;303f"}, {270, "A", "[300;300f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rotation) + (c.text[0] == 'A' ? " single" : " double"));
    lips::ResetLips4Writer();
    g_out.clear();
    Item(c.text, 1).Rotation = c.rotation;
    ASSERT_EQ(lips::WritePageTexts(), 0);
    // The first position command after the rotation.
    const size_t turn = g_out.find(Esc("[" + std::to_string(c.rotation) + "&t"));
    ASSERT_NE(turn, std::string::npos) << Hex(g_out);
    const size_t end = g_out.find('f', turn);
    ASSERT_NE(end, std::string::npos) << Hex(g_out);
    const size_t from = g_out.rfind('\x1B', end) + 1;
    EXPECT_EQ(g_out.substr(from, end + 1 - from), c.move) << Hex(g_out);
  }
}

// A single-byte character that vertical writing turns on its side (a bracket) takes the turned
// cell: the pitch of the full size, the height of the half size and the size pair swapped,
// and the item's own commands again after it. 200 % wide: P = (100, 200), scales 10 and 20.
TEST_F(LipsText, TurnedHalfWidthCharacterTakesTheTurnedCell) {
  Item("A(", 2).Direction = 1;
  ASSERT_EQ(lips::WritePageTexts(), 0);
  const std::string turned = Esc("[?171 K") + Esc("[86 C") + Esc("n") + Esc("[50;25 B") + "\x0F" +
                             Esc("[50;25 B") + Esc("[270&t");
  const size_t at = g_out.find(turned);
  ASSERT_NE(at, std::string::npos) << Hex(g_out);
  const size_t bracket = g_out.find('(', at + turned.size());
  ASSERT_NE(bracket, std::string::npos);
  const std::string back = Esc("[?346 K") + Esc("[175 C") + Esc("n") + Esc("[25;50 B") + "\x0F" +
                          Esc("[25;50 B");
  EXPECT_EQ(Hex(g_out.substr(bracket + 1, back.size())), Hex(back));
  // Upright, the bracket is neither turned nor sized otherwise.
  g_out.clear();
  lips::ResetLips4Writer();
  Item("A(", 2);
  lips::WritePageTexts();
  EXPECT_EQ(g_out.find(Esc("[270&t")), std::string::npos);
  EXPECT_EQ(g_out.find(Esc("[50;25 B")), std::string::npos);
}

// Decorations: the definition opens every text pass and forgets what was sent, so its first
// item sends all five switches; later items send only what changed, the value itself kept.
TEST_F(LipsText, DecorationsSentWhenTheyChange) {
  const std::string def = Esc("[9;0000;3;0;7;4;1;4;346%}");
  lips::InitDecorationLIPS();
  EXPECT_EQ(g_out, def);
  g_out.clear();
  lips::SetCharDecorationLIPS(0, 0, 0, 0, 0);
  EXPECT_EQ(g_out, Esc("[?28m") + Esc("[?29m") + Esc("[?27m") + Esc("[?26m") + Esc("[?25m"));
  struct Step {
    int bold, italic, outline, shadow, meido;
    std::string want;
  } steps[] = {
      {0, 0, 0, 0, 0, ""},
      {0, 1, 0, 0, 0, Esc("[?9m")},
      {1, 1, 1, 1, 0, Esc("[?8m") + Esc("[?7m") + Esc("[?6m")},
      {1, 1, 1, 1, 50, Esc("[?5m")},
      {1, 1, 1, 1, 100, Esc("[?5m")},  // 50 to 100: fill sent again
      {0, 0, 0, 0, 0, Esc("[?28m") + Esc("[?29m") + Esc("[?27m") + Esc("[?26m") + Esc("[?25m")},
  };
  for (const Step& st : steps) {
    g_out.clear();
    lips::SetCharDecorationLIPS(st.bold, st.italic, st.outline, st.shadow, st.meido);
    EXPECT_EQ(Hex(g_out), Hex(st.want));
  }
  // A text pass: the definition, then the item's decorations after its attributes; no text
  // colour on a form without colour.
  g_out.clear();
  Item("A", 1).Bold = 1;
  ASSERT_EQ(lips::WritePageTexts(), 0);
  size_t at_def = g_out.find(def), at_bold = g_out.find(Esc("[?8m"));
  EXPECT_NE(at_def, std::string::npos);
  EXPECT_LT(at_def, at_bold);
  EXPECT_LT(at_bold, g_out.find("A", at_bold));
  EXPECT_EQ(g_out.find("%p"), std::string::npos);
}

TEST_F(LipsText, BoldWidthAndTextColour) {
  Settings("BoldWidth=12\n");
  lips::InitDecorationLIPS();
  EXPECT_EQ(g_out, Esc("[9;0000;3;0;7;4;1;12;346%}"));
  g_out.clear();
  lips::TextColorLIPS(0, 3);
  lips::TextColorLIPS(0, -1);
  EXPECT_EQ(g_out, Esc("[0;3%p") + Esc("[0;-1%p"));
}

// Each field and multi-line field occurrence logs its name and repeat index at level 5.
TEST_F(LipsText, FieldOccurrencesLogTheirNames) {
  PAXTEST_REQUIRE_TOOL("python3");
  engine::FieldRecord field{};
  engine::MFieldRecord mfield{};
  snprintf(field.Name, sizeof field.Name, "FA");
  snprintf(mfield.Name, sizeof mfield.Name, "MB");
  auto place = [](auto& r, int y) {
    r.X = 400, r.Y = y, r.EndPos = 4000, r.Size = 105;
    r.TateBaiNum = r.TateBaiDen = r.YokoBaiNum = r.YokoBaiDen = 1;
  };
  place(field, 400);
  place(mfield, 800);
  char text[] = "X";
  engine::FieldSlot slot{};
  slot.str = text;
  engine::FieldSlot* slots[] = {&slot};
  engine::MFieldBuffer lines[] = {{text, 1}};
  engine::EngineTables& t = engine::Tables();
  t.field.rec = &field, t.field.count = t.field.cap = 1;
  t.mfield.rec = &mfield, t.mfield.count = t.mfield.cap = 1;
  engine::State().pFieldBuff = slots;
  engine::State().mfield_buffers = lines;
  engine::State().slot_total = engine::State().mfield_total = 1;
  paxtest::ToolResult py = paxtest::Cp932LogOf([] {
    lips::D_FieldSubLIPS(0, 0, 1);
    lips::D_MFieldSubLIPS(0, 0, 2);
  });
  engine::State().pFieldBuff = nullptr;
  engine::State().mfield_buffers = nullptr;
  engine::State().slot_total = engine::State().mfield_total = 0;
  t.field = {}, t.mfield = {};
  ASSERT_EQ(py.exit_code, 0) << py.err;
  const size_t at_field = py.out.find("ﾌｨｰﾙﾄﾞ出力  ﾌｨｰﾙﾄﾞ名=[FA] ﾘﾋﾟｰﾄIDX=[1]\r\n|");
  const size_t at_mfield = py.out.find("|Mﾌｨｰﾙﾄﾞ出力  ﾌｨｰﾙﾄﾞ名=[MB] ﾘﾋﾟｰﾄIDX=[2]\r\n|");
  EXPECT_NE(at_field, std::string::npos) << py.out;
  EXPECT_NE(at_mfield, std::string::npos) << py.out;
  EXPECT_LT(at_field, at_mfield);
}

// A field or multi-line field slot outside the buffers made for the form (a caller of the
// writer table other than the engine's field passes, or tables of another form) prints
// nothing: the buffer behind the last one is never read.
TEST_F(LipsText, SlotsOutsideTheBuffersPrintNothing) {
  engine::FieldRecord field{};
  engine::MFieldRecord mfield{};
  field.X = mfield.X = 400, field.Y = mfield.Y = 400, field.EndPos = mfield.EndPos = 4000;
  field.Size = mfield.Size = 105;
  field.TateBaiNum = field.TateBaiDen = field.YokoBaiNum = field.YokoBaiDen = 1;
  mfield.TateBaiNum = mfield.TateBaiDen = mfield.YokoBaiNum = mfield.YokoBaiDen = 1;
  char in[] = "Q", past[] = "Z";  // letters no command of the pass holds
  engine::FieldSlot slot_in{}, slot_past{};
  slot_in.str = in, slot_past.str = past;
  engine::FieldSlot* slots[] = {&slot_in, &slot_past};
  engine::MFieldBuffer lines[] = {{in, 1}, {past, 1}};
  engine::EngineTables& t = engine::Tables();
  t.field.rec = &field, t.field.count = t.field.cap = 1;
  t.mfield.rec = &mfield, t.mfield.count = t.mfield.cap = 1;
  engine::EngineState& st = engine::State();
  st.pFieldBuff = slots, st.mfield_buffers = lines;
  st.slot_total = st.mfield_total = 1;  // only the first of each was made
  struct Case {
    const char* name;
    void (*sub)(int, int, int);
    int slot;
    bool prints;
  } cases[] = {
      {"field in range", lips::D_FieldSubLIPS, 0, true},
      {"field past the last", lips::D_FieldSubLIPS, 1, false},
      {"field negative", lips::D_FieldSubLIPS, -1, false},
      {"mfield in range", lips::D_MFieldSubLIPS, 0, true},
      {"mfield past the last", lips::D_MFieldSubLIPS, 1, false},
      {"mfield negative", lips::D_MFieldSubLIPS, -1, false},
  };
  for (const Case& c : cases) {
    g_out.clear();
    c.sub(0, c.slot, 0);
    EXPECT_EQ(g_out.find('Z'), std::string::npos) << c.name;
    EXPECT_EQ(g_out.find('Q') != std::string::npos, c.prints) << c.name << ": " << Hex(g_out);
  }
  st.pFieldBuff = nullptr, st.mfield_buffers = nullptr;
  st.slot_total = st.mfield_total = 0;
  t.field = {}, t.mfield = {};
}

// OCR-B items (half-width font 1). In Courier mode the printer's OCR-B font is designated;
// of fixed size it takes no size, pitch, typeface or rotation of the item's, but its own pitch
// and height, the size pair 100 %, and characters 3 dots higher (H - 40 for a 10.5 point
// item). Outside Courier mode the item's single-byte set takes typeface 3. The item after an
// OCR-B item designates the character sets again.
TEST_F(LipsText, OcrbItems) {
  const std::string sets = "\x0F\x1B(J\x1B(I\x1Bn\x1B(J" + Esc("[9;0000;3;0;7;4;1;4;346%}");
  const std::string plain_decorations =
      Esc("[?28m") + Esc("[?29m") + Esc("[?27m") + Esc("[?26m") + Esc("[?25m");
  const std::string ocrb = "\x0F" + Esc("PzA2032.OCR_B") + Esc("\\");
  // 10.5 point at (400, 400): x 300, baseline 343, the character 4 dots above it.
  const std::string size_and_a = "\x1Bn" + Esc("[100;100 B") + "\x0F" + Esc("[100;100 B") +
                                 Esc("[0&t") + Esc("[336;300f") + "A";
  Settings("Courier=1\nFixedSizeOCRB=true\n");
  Item("A", 1).HanFont = 1;
  ASSERT_EQ(lips::WritePageTexts(), 0);
  EXPECT_EQ(Hex(g_out), Hex(sets + ocrb + plain_decorations + Esc("[?1200 K") + Esc("[40 C") +
                            size_and_a));

  // The next item without OCR-B: the sets again (the shift state is still SI), then its whole
  // block (typeface 80).
  lips::ResetLips4Writer();
  Settings("Courier=1\nFixedSizeOCRB=true\n");
  Item("A", 1).HanFont = 1;
  texts_[1] = texts_[0];
  texts_[1].HanFont = 0;
  engine::Tables().text.count = 2;
  g_out.clear();
  ASSERT_EQ(lips::WritePageTexts(), 0);
  size_t again = g_out.find(sets.substr(1), sets.size());
  ASSERT_NE(again, std::string::npos) << Hex(g_out);
  EXPECT_NE(g_out.find(Esc("[80;10y"), again), std::string::npos);
  EXPECT_EQ(g_out.find(Esc("[3;10y")), std::string::npos);
  EXPECT_NE(g_out.find(Esc("[339;300f") + "A", again), std::string::npos);  // its own size

  struct Case {
    const char* name;
    const char* ini;
    bool designated;
  } cases[] = {{"Courier mode, not fixed", "Courier=1\n", true},
               {"no Courier mode", "FixedSizeOCRB=True\n", false}};
  for (const Case& c : cases) {
    lips::ResetLips4Writer();
    Settings(c.ini);
    Item("A", 1).HanFont = 1;
    g_out.clear();
    ASSERT_EQ(lips::WritePageTexts(), 0);
    EXPECT_EQ(g_out.find(ocrb) != std::string::npos, c.designated) << c.name;
    // The whole block: the single-byte set in typeface 3, the double-byte set in 80.
    size_t face = g_out.find(Esc("[3;10y"));
    EXPECT_NE(face, std::string::npos) << c.name;
    EXPECT_NE(g_out.find(Esc("[80;10y"), face), std::string::npos) << c.name;
    EXPECT_EQ(g_out.find(Esc("[?1200 K")), std::string::npos) << c.name;
    EXPECT_NE(g_out.find(Esc("[339;300f") + "A"), std::string::npos) << c.name;
  }
}

// The vertical forms, with the Shift-JIS and JIS conversion checked by Python's codecs.
TEST(VerticalForms, MatchTheCodecs) {
  PAXTEST_REQUIRE_TOOL("python3");
  const int pairs[][2] = {{0x2122, 0x2846}, {0x2156, 0x285E}, {0x2161, 0x2864},
                          {0x2421, 0x2865}, {0x2576, 0x287A}, {0x256E, 0x2877}};
  // Row 8 past its box-drawing characters is the printer's own, which no codec knows: the
  // lead byte of a code is the codec's for its row, the trail byte the codec's for its column
  // in a full kanji row of the same parity.
  std::string script =
      "def sj(j):\n"
      "  r, c = j >> 8, j & 0xFF\n"
      "  lead = bytes([r | 0x80, 0xA1]).decode('euc_jp').encode('cp932')[0]\n"
      "  full = 0x30 if r % 2 == 0 else 0x31\n"
      "  trail = bytes([full | 0x80, c | 0x80]).decode('euc_jp').encode('cp932')[1]\n"
      "  return bytes([lead, trail]).hex()\n";
  for (auto& p : pairs)
    for (int j : p) script += "print(sj(" + std::to_string(j) + "))\n";
  auto r = paxtest::RunTool({"python3", "-c", script});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> hex;
  for (size_t at = 0; at < r.out.size();) {
    size_t nl = r.out.find('\n', at);
    hex.push_back(r.out.substr(at, nl - at));
    at = nl + 1;
  }
  ASSERT_EQ(hex.size(), 12u);
  for (size_t i = 0; i < 6; ++i) {
    unsigned char lead = std::stoi(hex[2 * i].substr(0, 2), nullptr, 16);
    unsigned char trail = std::stoi(hex[2 * i].substr(2, 2), nullptr, 16);
    lips::SwapVerticalJisPair(&lead, &trail);
    char got[8];
    snprintf(got, sizeof got, "%02x%02x", lead, trail);
    EXPECT_EQ(got, hex[2 * i + 1]) << std::hex << pairs[i][0];
  }
  unsigned char lead = 0x83, trail = 0x41;  // "ア" has no vertical form
  lips::SwapVerticalJisPair(&lead, &trail);
  EXPECT_EQ(lead, 0x83);
  EXPECT_EQ(trail, 0x41);
}

}  // namespace

#include <qrencode.h>

#include "pdl/page.h"

namespace {

// The writer's commands read back by the test decoder: a line and a box land on the dots the
// form names (63 dots below the top, the printer's home), and a QR code raster decodes with
// zbarimg at each resolution it may be declared at.
TEST_F(LipsDraw, DecodedPageHasTheItemsWhereTheFormPutsThem) {
  engine::LineRecord& l = lines_[0];
  l.LineWidth = 2, l.X1 = 400, l.Y1 = 400, l.X2 = 800, l.Y2 = 400;
  engine::BoxRecord& b = boxes_[0];
  b.X1 = 1000, b.Y1 = 1000, b.X2 = 1400, b.Y2 = 1200, b.Paint = 1, b.Frame = 1;
  engine::Tables().line.count = engine::Tables().box.count = 1;
  lips::VectorSectionBegin(false);
  lips::Write_LineLIPS();
  lips::Write_Box();
  lips::VectorSectionEnd();
  g_out += "\f";
  pdl::Decoded d = pdl::DecodeLips4(g_out);
  ASSERT_TRUE(d.error.empty()) << d.error << " at " << d.offset;
  ASSERT_EQ(d.pages.size(), 1u);
  const pdl::Page& p = d.pages[0];
  for (int x = 300; x <= 600; x += 50) EXPECT_TRUE(p.Get(x, 363)) << x;
  EXPECT_FALSE(p.Get(450, 370));
  EXPECT_TRUE(p.Get(900, 813));  // inside the box: (750..1050) x (813..963)
  EXPECT_FALSE(p.Get(740, 813));
  EXPECT_FALSE(p.Get(900, 975));
}

TEST_F(LipsDraw, QrRasterDecodesAtEachResolution) {
  PAXTEST_REQUIRE_TOOL("zbarimg");
  QRcode* qr = QRcode_encodeString("LIPS-4 raster 1234", 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  ASSERT_NE(qr, nullptr);
  for (int dpi : {300, 400, 600}) {
    SCOPED_TRACE(dpi);
    // Modules of 8 dots at the declared resolution, a quiet zone of 4 modules.
    const int module = 8, quiet = 4 * module, side = qr->width * module + 2 * quiet;
    const int row_bytes = (side + 15) / 16 * 2;
    std::vector<uint8_t> rows(static_cast<size_t>(row_bytes) * side, 0);
    for (int y = 0; y < qr->width * module; ++y)
      for (int x = 0; x < qr->width * module; ++x)
        if (qr->data[(y / module) * qr->width + x / module] & 1) {
          int px = x + quiet, py = y + quiet;
          rows[static_cast<size_t>(py) * row_bytes + px / 8] |= 0x80 >> (px % 8);
        }
    g_out.clear();
    lips::SetRasterResolution(dpi);
    uint8_t* blocks[] = {rows.data()};
    lips::D_BitmapLIPS(400, 400, side, side, blocks, 1, static_cast<int>(rows.size()),
                       static_cast<int>(rows.size()));
    lips::SetRasterResolution(0);
    g_out += "\f";
    pdl::Decoded d = pdl::DecodeLips4(g_out, 1200, 1200);  // room enough, cheap to read
    ASSERT_TRUE(d.error.empty()) << d.error;
    ASSERT_EQ(d.pages.size(), 1u);
    std::string pbm = home.Path("qr.pbm");
    FILE* f = fopen(pbm.c_str(), "wb");
    std::string bytes = d.pages[0].Pbm();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    auto r = paxtest::RunTool({"zbarimg", "-q", "--raw", pbm});
    EXPECT_EQ(r.out, "LIPS-4 raster 1234\n");
    // Drawn at its size on paper: side x 300 / dpi dots.
    long expect_side = side * 300L / dpi;
    int right = 0;
    for (int x = 0; x < d.pages[0].width(); ++x)
      for (int y = 363; y < 363 + expect_side + 4; ++y)
        if (d.pages[0].Get(x, y)) right = std::max(right, x);
    EXPECT_NEAR(right, 300 + expect_side - 4 * module * 300 / dpi, 4);
  }
  QRcode_free(qr);
}

}  // namespace
