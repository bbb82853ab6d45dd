// psout as an application reaches it: printapi loads libpsout.so for the printer kind
// POSTSCRIPT, "/<model>" of [Printer] Device choosing the model; the pages go to a spool file
// (page index: every page spooled alone is a document of its own) or to a loopback socket.
// Ghostscript renders every job and every document alone, ps2pdf and pdfinfo count the pages
// sent, and a colour form's render has its palette's colours.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "printapi/printapi.h"
#include "printapi/printers_ports.h"
#include "testing/bounded_child.h"
#include "testing/listener.h"
#include "testing/temp_home.h"
#include "testing/tools.h"
#include "writercommon/png_rgb.h"

namespace {

std::string LibraryFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&KyInit), &info) || !info.dli_fname) return "";
  std::string p = info.dli_fname;
  return p.substr(0, p.rfind('/'));
}

using SetSpoolFileName = int (*)(const char*);
SetSpoolFileName LoadedSpoolName() {
  void* h = dlopen((LibraryFolder() + "/libpsout.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return nullptr;
  auto f = reinterpret_cast<SetSpoolFileName>(dlsym(h, "PM_SetSpoolFileName"));
  dlclose(h);
  return f;
}

// Lines, boxes (framed, filled, tinted, patterned, rounded), texts, fields and a barcode.
const char* const kTestForm =
    "Page 2 0 0 1 0 0 1 1 \"T\" \"T2\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0\n"
    "Box 1 2 0 0 1 100 100 3100 4400 15 40 0 0 \"111\" 0 1 0\n"
    "Box 1 2 0 17 1 200 600 1500 900 0 0 0 50 \"111\" 0 0 0\n"
    "Box 1 2 0 5 1 1600 600 2900 900 0 0 0 0 \"111\" 0 0 0\n"
    "Line 1 2 0 200 1000 3000 1000 0 \"111\" 0 0\n"
    "Text 0 1 1 2 1 1500 0 200 1100 105 0 0 0 0 0 0 0 0 0 0 \"Fixed text\" \"111\" 0 0 1 0 0 0 0\n"
    "Field 1 F0 0 40 1 1 1 1 2200 0 200 1300 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\" "
    "-1 0 0 0 0 0 0 \"\" 0 0\n"
    "Field 2 BAR 1 13 1 1 1 1 2400 0 200 2400 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
    "\"111\" 0 0 2\n";

// A colour form: a thick line in palette 0 (255, 128, 0), a box filled in palette 1
// (30, 60, 200): each component c is written as floor(c / 255 x 1000) / 1000, within 1/255.
const char* const kColourForm =
    "Page 2 0 0 1 0 0 1 1 \"T\" \"T2\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" -1 0\n"
    "Line 0 6 0 400 600 3000 600 0 \"111\" 0 0\n"
    "Box 0 2 0 1 1 400 1000 1400 1600 0 0 0 0 \"111\" 0 0 0\n"
    "Field 1 F0 0 40 1 1 1 1 2200 0 200 2000 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\" "
    "-1 0 0 0 0 0 0 \"\" 0 0\n"
    "CLine 0\nCBox 1 1\nCField F0 0\nColor 255 128 0 30 60 200\n";

struct Job {
  int init = 0, quit = 0;
  std::vector<int> calls;
  std::vector<std::string> docs;  // one per spool document
};

class PsoutApi : public paxtest::HomeTest {
 protected:
  // The pages (form, F0 text) through the print API into a spool file with its index.
  Job Run(const std::string& device, bool jobSpool, const std::vector<std::string>& forms,
          const std::string& extra = "", const std::string& f0 = "") {
    Job job;
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=" + device +
                                      "\n[SpoolMode]\nMode=" + (jobSpool ? "1" : "0") +
                                      "\n[PrintManage]\nSpoolMethod=2\nPutIndexFile=1\n"
                                      "[PostScript]\nHanCodeType=2\n" +
                                      extra);
    job.init = KyInit();
    if (job.init <= 0) return job;
    SetSpoolFileName name = LoadedSpoolName();
    EXPECT_NE(name, nullptr);
    const std::string spool = home.Path("SPOOL.RAW"), index = home.Path("SPOOL.#IX");
    if (name) name(spool.c_str());
    int n = 0;
    for (const std::string& form : forms) {
      std::string path = home.Path("F" + std::to_string(n) + ".FRM");
      home.WriteIni("F" + std::to_string(n) + ".FRM", form);
      job.calls.push_back(KySetForm(job.init, path.c_str(), 1));
      ++n;
      job.calls.push_back(
          KysOut(job.init, "F0", (f0.empty() ? "page " + std::to_string(n) : f0).c_str()));
      KysOut(job.init, "BAR", "12345678");
      job.calls.push_back(KyEndPage(job.init));
    }
    job.quit = KyQuit(job.init);
    std::string bytes = paxtest::ReadAll(spool);
    if (jobSpool) {
      job.docs.push_back(bytes);
      return job;
    }
    std::string ix = paxtest::ReadAll(index);
    std::vector<size_t> at;
    for (size_t i = 0; i + 4 <= ix.size(); i += 4) {
      const unsigned char* b = reinterpret_cast<const unsigned char*>(ix.data() + i);
      at.push_back(b[0] | b[1] << 8 | b[2] << 16 | static_cast<size_t>(b[3]) << 24);
    }
    for (size_t i = 0; i < at.size(); ++i) {
      size_t end = i + 1 < at.size() ? at[i + 1] : bytes.size();
      if (at[i] <= end && end <= bytes.size()) job.docs.push_back(bytes.substr(at[i], end - at[i]));
    }
    return job;
  }
  // The PostScript of a document: its PJL wrapper left out.
  static std::string PostScript(const std::string& doc) {
    size_t at = doc.find("%!PS-Adobe");
    if (at == std::string::npos) return "";
    size_t end = doc.find("\x1b%-12345X@PJL EOJ", at);
    return doc.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  paxtest::ToolResult Render(const std::string& ps, const std::string& device = "pnggray") {
    home.WriteFile("doc.ps", ps);
    return paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=" + device,
                             "-r400", "-sOutputFile=" + home.Path("page%d.png"),
                             home.Path("doc.ps")});
  }
  int PdfPages(const std::string& ps) {
    home.WriteFile("count.ps", ps);
    paxtest::ToolResult c =
        paxtest::RunTool({"ps2pdf", home.Path("count.ps"), home.Path("count.pdf")});
    EXPECT_EQ(c.exit_code, 0) << c.err;
    paxtest::ToolResult info = paxtest::RunTool({"pdfinfo", home.Path("count.pdf")});
    size_t at = info.out.find("Pages:");
    return at == std::string::npos ? -1 : atoi(info.out.c_str() + at + 6);
  }
};

struct ModelCase {
  const char* name;
  const char* device;
};
class PsoutModels : public PsoutApi,
                    public ::testing::WithParamInterface<std::tuple<ModelCase, bool>> {};

TEST_P(PsoutModels, EveryJobAndEveryDocumentAloneRenders) {
  for (const char* t : {"gs", "ps2pdf", "pdfinfo"}) PAXTEST_REQUIRE_TOOL(t);
  const ModelCase& m = std::get<0>(GetParam());
  const bool jobSpool = std::get<1>(GetParam());
  Job job = Run(m.device, jobSpool, {kTestForm, kTestForm, kColourForm});
  ASSERT_GT(job.init, 0);
  EXPECT_EQ(job.quit, 0);
  for (int c : job.calls) EXPECT_EQ(c, 0);
  ASSERT_EQ(job.docs.size(), jobSpool ? 1u : 3u);
  std::string all;
  for (const std::string& doc : job.docs) {
    std::string ps = PostScript(doc);
    ASSERT_FALSE(ps.empty());
    paxtest::ToolResult r = Render(ps);
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(PdfPages(ps), jobSpool ? 3 : 1);
    // The ORVEX8000 wraps each document in one PJL job.
    const bool pjl = std::string(m.name) == "ORVEX8000";
    EXPECT_EQ(doc.rfind("\x1b%-12345X@PJL JOB\n", 0) == 0, pjl);
    EXPECT_EQ(doc.find("@PJL EOJ") != std::string::npos, pjl);
    all += ps;
  }
}

INSTANTIATE_TEST_SUITE_P(
    SixModels, PsoutModels,
    ::testing::Combine(::testing::Values(ModelCase{"Default", "POSTSCRIPT"},
                                         ModelCase{"DP300", "POSTSCRIPT/DP300"},
                                         ModelCase{"LBP1060", "POSTSCRIPT/LBP-1060PS"},
                                         ModelCase{"JPP", "POSTSCRIPT/JPP"},
                                         ModelCase{"DDP", "POSTSCRIPT/DDP"},
                                         ModelCase{"ORVEX8000", "POSTSCRIPT/ORVEX8000PS"}),
                       ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "JobSpool" : "PageSpool");
    });

// A render as 8-bit RGB rows, bottom row first (wc::DecodePngRgb).
struct Rgb {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const {
    return rgb.data() + (static_cast<size_t>(h - 1 - y) * w + x) * 3;
  }
};

TEST_F(PsoutApi, ColourFormHasThePaletteColours) {
  PAXTEST_REQUIRE_TOOL("gs");
  Job job = Run("POSTSCRIPT", true, {kColourForm});
  ASSERT_EQ(job.docs.size(), 1u);
  std::string ps = PostScript(job.docs[0]);
  home.WriteFile("colour.ps", ps);
  paxtest::ToolResult png =
      paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=png16m", "-r100",
                        "-sOutputFile=" + home.Path("colour.png"), home.Path("colour.ps")});
  ASSERT_EQ(png.exit_code, 0) << png.err;
  std::string file = paxtest::ReadAll(home.Path("colour.png"));
  Rgb img;
  ASSERT_TRUE(
      wc::DecodePngRgb(std::vector<uint8_t>(file.begin(), file.end()), &img.w, &img.h, &img.rgb));
  // 1/400 inch to 100 dpi: a quarter. The line at y 600 (12 dots wide), the box at 400-1400,
  // 1000-1600.
  struct Probe {
    int x, y, r, g, b;
  } probes[] = {{250, 150, 255, 128, 0}, {225, 325, 30, 60, 200}, {600, 500, 255, 255, 255}};
  for (const Probe& p : probes) {
    const unsigned char* c = img.at(p.x, p.y);
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_NEAR(c[0], p.r, 1);
    EXPECT_NEAR(c[1], p.g, 1);
    EXPECT_NEAR(c[2], p.b, 1);
  }
}

// A user-defined character of a coloured field prints in the field's colour, as its other
// characters do, as an image or as its outline (the map draws F040 as the black square of
// the Gothic face).
TEST_F(PsoutApi, UserDefinedCharactersTakeTheTextColour) {
  PAXTEST_REQUIRE_TOOL("gs");
  home.WriteIni("GAIJI.MAP", "1\nENTRY 99 81A1 81A1 F040 IPAGothic\n");
  for (const char* mode : {"GaijiMode=Bitmap", "GaijiMode=Outline",
                           "GaijiMode=Bitmap\nBitmapEncode=G3-2D"}) {
    SCOPED_TRACE(mode);
    Job job = Run("POSTSCRIPT", true, {kColourForm},
                  std::string(mode) + "\n[GaijiFontName]\nFontExchange=" +
                      home.Path("GAIJI.MAP") + "\n",
                  "\xF0\x40\xF0\x40\xF0\x40\xF0\x40");
    ASSERT_EQ(job.docs.size(), 1u);
    const std::string ps = PostScript(job.docs[0]);
    if (std::string(mode).find("G3-2D") != std::string::npos) {
      EXPECT_NE(ps.find("/K 1\r\n/Columns 64\r\n>> /CCITTFaxDecode filter"), std::string::npos);
    }
    home.WriteFile("gaiji.ps", ps);
    paxtest::ToolResult png = paxtest::RunTool(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=png16m", "-r100",
         "-sOutputFile=" + home.Path("gaiji.png"), home.Path("gaiji.ps")});
    ASSERT_EQ(png.exit_code, 0) << png.err;
    std::string file = paxtest::ReadAll(home.Path("gaiji.png"));
    Rgb img;
    ASSERT_TRUE(wc::DecodePngRgb(std::vector<uint8_t>(file.begin(), file.end()), &img.w, &img.h,
                                 &img.rgb));
    // The field at 1/400 inch (200, 2000): a quarter at 100 dpi. The inked pixels near it
    // are the field's orange, none black.
    int orange = 0, black = 0;
    for (int y = 440; y < 540 && y < img.h; ++y)
      for (int x = 40; x < 200 && x < img.w; ++x) {
        const uint8_t* c = img.at(x, y);
        if (c[0] > 200 && c[1] > 90 && c[1] < 170 && c[2] < 60) ++orange;
        if (c[0] < 60 && c[1] < 60 && c[2] < 60) ++black;
      }
    EXPECT_GT(orange, 50);
    EXPECT_EQ(black, 0);
  }
}

// Outside text in the job: the PIN and a media colour that would end its string are written
// escaped, the job renders, and neither reaches the debug log (which the maps do write to).
TEST_F(PsoutApi, OutsideTextEscapedAndKeptOutOfTheLog) {
  PAXTEST_REQUIRE_TOOL("gs");
  const std::string log = home.Path("debug.log");
  home.WriteIni("QZRSRCDV.INI",
                "[PostScript]\nMediaColor1=(x) show\nMediaColor2=" + std::string(32, 'w') + "\n");
  Job job = Run("POSTSCRIPT/ORVEX8000PS", true, {kTestForm},
                "PageDeviceMediaColor=True\n[ORVEX8000PS]\nEFSecure=TRUE\nEFPasswd=9876(\n"
                "[Debug]\nDebug=ON\nLevel=255\nOutput=File\nFileName=" +
                    log + "\n");
  ASSERT_EQ(job.docs.size(), 1u);
  const std::string& doc = job.docs[0];
  EXPECT_NE(doc.find(") (9876\\() secureprint"), std::string::npos);
  EXPECT_EQ(Render(PostScript(doc)).exit_code, 0);
  const std::string text = paxtest::ReadAll(log);
  EXPECT_NE(text.find("GetTrayDeviceORVEX8000() enter"), std::string::npos) << text;
  EXPECT_EQ(text.find("9876"), std::string::npos);
  EXPECT_EQ(text.find("(x) show"), std::string::npos);
}

// The default model: the media colour of tray 1 written escaped and kept out of the log, the
// one of tray 2 (32 characters) refused with a log line, never cut.
TEST_F(PsoutApi, MediaColourEscapedOrRefused) {
  PAXTEST_REQUIRE_TOOL("gs");
  const std::string log = home.Path("debug.log");
  home.WriteIni("QZRSRCDV.INI",
                "[PostScript]\nMediaColor1=(x) show\nMediaColor2=" + std::string(32, 'w') + "\n");
  std::string tray2 = kTestForm;
  tray2.replace(tray2.find("Page 2 0 0 1"), 12, "Page 2 0 0 2");
  Job job = Run("POSTSCRIPT", true, {kTestForm, tray2},
                "PageDeviceMediaColor=True\n[Debug]\nDebug=ON\nLevel=255\nOutput=File\n"
                "FileName=" +
                    log + "\n");
  ASSERT_EQ(job.docs.size(), 1u);
  const std::string& doc = job.docs[0];
  EXPECT_NE(doc.find("{1 dict dup /MediaColor (\\(x\\) show) put setpagedevice} if"),
            std::string::npos);
  EXPECT_EQ(doc.find("www"), std::string::npos);
  EXPECT_EQ(Render(PostScript(doc)).exit_code, 0);
  const std::string text = paxtest::ReadAll(log);
  EXPECT_NE(text.find("MediaColor2 is longer than 31 characters"), std::string::npos) << text;
  EXPECT_EQ(text.find("(x) show"), std::string::npos);
}

// The ORVEX8000 and LBP-1060 sets as Ghostscript runs them (their setpagedevice dictionaries
// and model procedures printed, in page order): every option on the first page, all of them
// again when the paper (here the tray) changes, nothing on an unchanged page; the ORVEX8000's
// grey mode once, the LBP-1060's mail box only with a destination.
std::vector<std::string> ModelOptionsRun(paxtest::TempHome& home, const std::string& ps) {
  const std::string probe =
      "/setpagedevice {(PD) print {( ) print exch ==only ( ) print ==only} forall (\\n) print} "
      "def\n"
      "/showpage {(SHOWPAGE\\n) print} def\n"
      "/IKsetdevicecolor {(IK ) print =} def\n"
      "/XJXsettraysel {(TRAY ) print =} def\n"
      "/XJXSetEngineDuplex {(DUPLEX ) print =} def\n"
      "/XJXsetpunch {(PUNCH ) print =} def\n"
      "/FieryXJdict << /ExtCmdGetExec {pop (FIERY ) print = 0 true} >> def\n";
  home.WriteFile("options.ps", probe + ps);
  paxtest::ToolResult r = paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                            "-sDEVICE=nullpage", home.Path("options.ps")});
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  std::vector<std::string> lines;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) {
    for (const char* key : {"/MediaPosition", "/OutputType", "/Staple", "/Punch", "IK ", "TRAY ",
                            "DUPLEX ", "PUNCH ", "FIERY ", "SHOWPAGE"})
      if (line.find(key) != std::string::npos) {
        lines.push_back(line);
        break;
      }
  }
  return lines;
}

TEST_F(PsoutApi, ModelOptionsOnChangeOnly) {
  PAXTEST_REQUIRE_TOOL("gs");
  std::string tray2 = kColourForm;
  tray2.replace(tray2.find("Page 2 0 0 1"), 12, "Page 2 0 0 2");
  const std::string pageEnd = "SHOWPAGE";
  struct Case {
    const char* device;
    const char* settings;
    std::vector<std::string> seen;
  } cases[] = {
      {"POSTSCRIPT/ORVEX8000PS",
       "[ORVEX8000PS]\nEFColor=0\n",
       {"PD /MediaPosition 1", "PD /OutputType null", "PD /Staple 0", "PD /Punch 0", "IK gray",
        pageEnd, "PD /MediaPosition 2", "PD /OutputType null", "PD /Staple 0", "PD /Punch 0",
        pageEnd, pageEnd}},
      {"POSTSCRIPT/LBP-1060PS",
       "",
       {"TRAY 1", "DUPLEX 0", "PUNCH 0", pageEnd, "TRAY 2", "DUPLEX 0", "PUNCH 0", pageEnd,
        pageEnd}},
      {"POSTSCRIPT/LBP-1060PS",
       "[LBP-1060PS]\nEFDestination=1\nMailBoxNo=3\nEFProofPrint=true\n",
       {"FIERY printerinfo boxnumber 3", "FIERY printerinfo mail 1", "FIERY printerinfo form 0",
        "TRAY 1", "DUPLEX 0", "PUNCH 0", pageEnd, "FIERY printerinfo boxnumber 3",
        "FIERY printerinfo mail 1", "FIERY printerinfo form 0", "TRAY 2", "DUPLEX 0", "PUNCH 0",
        pageEnd, pageEnd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.settings);
    std::string colour0 = kColourForm;
    colour0.replace(colour0.find("-1 0\n"), 5, "0 0\n");  // simplex: the duplex option too
    std::string colour2 = tray2;
    colour2.replace(colour2.find("-1 0\n"), 5, "0 0\n");
    Job job = Run(c.device, true, {colour0, colour2, colour2}, c.settings);
    ASSERT_EQ(job.docs.size(), 1u);
    EXPECT_EQ(ModelOptionsRun(home, PostScript(job.docs[0])), c.seen);
  }
}

// KyEnumPPDFileData reaches psout's export: the texts, and a count that stays within the
// caller's short (the export's count is an int).
TEST_F(PsoutApi, PpdDataThroughThePrintApi) {
  home.WriteFile("P.PPD",
                 "*PPD-Adobe: \"4.3\"\n*PaperDimension A4: \"595 842\"\n"
                 "*PaperDimension B5/B5 (JIS): \"516 729\"\n");
  struct {
    short count = -1;
    short after = 0x5a5a;
  } c;
  char buf[64];
  int n = KyEnumPPDFileData(home.Path("P.PPD").c_str(), "PaperDimension", "Option", buf, sizeof buf,
                            &c.count);
  EXPECT_EQ(n, 12);  // "A4" and B5's translation, each with its zero
  EXPECT_EQ(c.count, 2);
  EXPECT_EQ(c.after, 0x5a5a);
  EXPECT_STREQ(buf, "A4");
  EXPECT_STREQ(buf + 3, "B5 (JIS)");
  EXPECT_EQ(KyEnumPPDFileData(home.Path("NONE.PPD").c_str(), "PaperDimension", "Option", buf,
                              sizeof buf, &c.count),
            -302);
  // A FIFO as the PPD answers -302 at once (its open waited for a writer for ever): run in a
  // child that only a hang outlasts.
  ASSERT_EQ(mkfifo(home.Path("PIPE.PPD").c_str(), 0600), 0);
  int r = paxtest::RunBoundedChild([&] {
    short count = -1;
    return KyEnumPPDFileData(home.Path("PIPE.PPD").c_str(), "PaperDimension", "Option", buf,
                             sizeof buf, &count) == -302 && count == 0
               ? 0
               : 1;
  });
  EXPECT_EQ(r, 0) << "-1: the call hung";
}

// A printer whose port is a raw socket: each document is one connection.
TEST_F(PsoutApi, ToALoopbackSocket) {
  PAXTEST_REQUIRE_TOOL("gs");
  for (bool jobSpool : {true, false}) {
    SCOPED_TRACE(jobSpool);
    paxtest::Listener device;
    home.WriteIni("QZREPORT.INI",
                  "[Printer]\nDevice=POSTSCRIPT/ORVEX8000PS\nOutput=Printer\nPrinter=raw\n"
                  "[SpoolMode]\nMode=" +
                      std::string(jobSpool ? "1" : "0") + "\n[PrintManage]\nSpoolMethod=1\n");
    home.WriteIni("WIN.INI", "[Devices]\nraw=POSTSCRIPTDriver," + device.Url() + "\n");
    home.WriteIni("F.FRM", kTestForm);
    int h = KyInit();
    ASSERT_GT(h, 0) << h;
    for (const char* text : {"one", "two"}) {
      EXPECT_EQ(KySetForm(h, home.Path("F.FRM").c_str(), 1), 0);
      EXPECT_EQ(KysOut(h, "F0", text), 0);
      EXPECT_EQ(KyEndPage(h), 0);
    }
    EXPECT_EQ(KyQuit(h), 0);
    // Job spool mode: one connection for the job; page spool mode: one for each page.
    const size_t count = jobSpool ? 1 : 2;
    std::vector<std::string> docs = device.Docs(count);
    ASSERT_EQ(docs.size(), count);
    for (const std::string& doc : docs) {
      EXPECT_EQ(doc.rfind("\x1b%-12345X@PJL JOB\n", 0), 0u);
      EXPECT_NE(doc.find(std::string("%%Pages: ") + (jobSpool ? "2" : "1") +
                         "\r\n%%EOF\r\n\x1b%-12345X@PJL EOJ\n"),
                std::string::npos);
      EXPECT_EQ(Render(PostScript(doc)).exit_code, 0);
    }
  }
}

}  // namespace
