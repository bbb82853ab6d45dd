// Whole jobs through the engine's PostScript build with the PostScript writer at psout's job
// level, in this process: the back-end entries as printapi calls them, every byte that
// reaches the spooler captured, and Ghostscript reading what was written (renders, and the
// dictionaries handed to setpagedevice).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/build.h"
#include "pswriter/ps_job_fixture.h"
#include "testing/tools.h"

namespace pstest {

using pstesting::Captured;

// A Page line: size, landscape, reduce, tray, copies, parts, duplex type and margin.
struct PageSpec {
  int size = 2, landscape = 0, reduce = 0, tray = 1, copies = 1, parts = 1;
  int duplex = -1, binding = 0;
  int paperLength = 0, paperWidth = 0;  // free size (paper 7): lines of 1/6 inch, 0.1 mm
};
inline std::string PageLine(const PageSpec& p) {
  char b[256];
  snprintf(b, sizeof b,
           "Page %d %d %d %d 0 0 %d %d \"T\" \"T2\" 0 0 %d \"\" 0 0 0 0 %d 0 0 \"A4\" %d %d\n",
           p.size, p.landscape, p.reduce, p.tray, p.copies, p.parts, p.paperLength, p.paperWidth,
           p.duplex, p.binding);
  return b;
}
// A Field line: name, x, y, right edge.
inline std::string FieldLine(int number, const std::string& name, int x, int y, int end) {
  char b[512];
  snprintf(b, sizeof b,
           "Field %d %s 0 40 1 1 1 1 %d 0 %d %d 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
           "\"111\" -1 0 0 0 0 0 0 \"\" 0 0\n",
           number, name.c_str(), end, x, y);
  return b;
}
// A horizontal ruled line of width number w.
inline std::string LineLine(int x1, int y1, int x2, int y2, int w = 3) {
  return "Line 0 " + std::to_string(w) + " 0 " + std::to_string(x1) + " " + std::to_string(y1) +
         " " + std::to_string(x2) + " " + std::to_string(y2) + " 0 \"111\" 0 0\n";
}

class PsoutTest : public pstesting::PsJobTest {
 protected:
  PsoutTest() : PsJobTest("PSOUT_KEEP") {}
  void SetUp() override {
    ResetAll();
    ps::PsWriterParams params;
    params.alwaysDp300 = false;
    params.jobTicket = false;
    params.deviceOptions = true;
    ps::SetPsWriterParams(params);
    ps::ResetPsWriter();
    build_ = engine::PsBuild();
    build_.engine_makes_copies = ps::PsEngineMakesCopies;
    build_.paint_edge_width = ps::PsPaintEdgeWidth;
    descriptor_.name = "psout";
    descriptor_.build = &build_;
    descriptor_.writer = &ps::PsWriterOps();
    descriptor_.verbs = kVerbs;
    descriptor_.verb_count = 1;
    Register(&descriptor_);
  }
  // QZREPORT.INI of the job (spool file method, no printer needed) and QZRSRCDV.INI.
  void Settings(const std::string& extra, bool jobSpool = true, const std::string& maps = "") {
    PsJobTest::Settings(extra, jobSpool);
    home.WriteIni("QZRSRCDV.INI", maps);
  }
  // "/{SPEC model}/", InitPrinter and Start_End_Signal(0), then the form.
  void StartJob(const std::string& model, const std::string& form) {
    StartJobWith(form, model.empty() ? "" : "/{SPEC " + model + "}/");
  }
  // Every form of these tests has the field F0: a page without data is not printed.
  void EndPage() {
    Field("F0", "page");
    Send("/{EOFD}/");
  }
  void EndJob() {
    Start_End_Signal(1);
    if (Keeping()) WritePs(Captured(), "job.ps");
  }

  // Ghostscript runs the job with setpagedevice printing each dictionary it is handed, one
  // line "PD /Key value ..." per call, and nothing drawn; the lines, and its exit code.
  std::vector<std::string> PageDevices(const std::string& ps, int* exitCode = nullptr) {
    // Nested dictionaries (InputAttributes, Policies) print their entries in "<< >>".
    std::string probe =
        "/PDshow {dup type /dicttype eq {(<<) print {exch ==only ( ) print PDshow ( ) print} "
        "forall (>>) print} {==only} ifelse} def\n"
        // A device that knows every key the options test for.
        "/currentpagedevice {<< /NumCopies 1 /Collate false /Duplex false /Tumble false "
        "/DeferredMediaSelection false /MediaPosition 0 /MediaColor () /OutputAttributes << >> "
        "/ProcessColorModel /DeviceGray /PageSize [595 842] >>} def\n"
        "/setpagedevice {(PD) print {( ) print exch ==only ( ) print PDshow} forall (\\n) print} "
        "def\n";
    std::string in = WritePs(probe + ps, "probe.ps");
    paxtest::ToolResult r =
        paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage", in});
    if (exitCode) *exitCode = r.exit_code;
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < r.out.size()) {
      size_t nl = r.out.find('\n', at);
      std::string line = r.out.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      if (line.rfind("PD", 0) == 0) lines.push_back(line);
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
    return lines;
  }
  // Ghostscript's exit code running the job at 400 dpi on the grey PNG device.
  paxtest::ToolResult Render(const std::string& ps, const std::string& name = "r.ps") {
    std::string in = WritePs(ps, name);
    return paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pnggray",
                             "-r400", "-sOutputFile=" + home.Path("r%d.png"), in});
  }
  static bool Has(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
  }

  static constexpr engine::BackendVerb kVerbs[] = {engine::kPaletteTestPageVerb};

  engine::EngineBuild build_;
  engine::BackendDescriptor descriptor_;
};

}  // namespace pstest
