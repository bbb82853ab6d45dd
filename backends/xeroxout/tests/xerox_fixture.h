// Runs whole jobs through the engine with the PostScript writer in this process: the
// back-end entries as printapi calls them (InitPrinter, AllocInitialize, READ, MODE, field
// data, EOFD, Start_End_Signal), every byte that reaches the spooler captured, and helpers
// that hand the PostScript to Ghostscript (pixels) and poppler (texts).
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/pictures.h"
#include "engine/print_job.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "pswriter/ps_writer.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

extern "C" {
int from1A(int length, char* text);
int AllocInitialize(const char* path);
int DeAlloc(void);
int GetStatus(void);
int InitPrinter(int dc, void* messages);
int Start_End_Signal(int type);
void PM_SetDocName(const char* name);
}

namespace xerox {

inline std::string& Captured() {
  static std::string bytes;
  return bytes;
}
inline void Tap(const uint8_t* payload, int length) {
  Captured().append(reinterpret_cast<const char*>(payload), static_cast<size_t>(length));
}

// A one-page form of A4 portrait: a Page line and the object lines given.
inline std::string FormText(const std::string& objects, const std::string& page = "2 0 0 1 0 0 1 1",
                            const std::string& duplex = "-1 0") {
  return "Page " + page + " \"T\" \"T2\" 0 0 0 \"\" 0 0 0 0 0 0 0 \"A4\" " + duplex + "\n" +
         objects;
}

// A Field line: number, name, x, y, right edge, size (tenths of a point), data style.
inline std::string FieldLine(int number, const std::string& name, int x, int y, int end,
                             int size = 105, int style = 0, int zen = 0, int bold = 0) {
  char b[512];
  snprintf(b, sizeof b,
           "Field %d %s %d 40 1 1 1 1 %d 0 %d %d %d 0 0 0 %d 0 0 0 0 0 0 0 \"\" \"\" \"\" \"111\" "
           "-1 0 %d 0 0 0 0 \"\" 0 0\n",
           number, name.c_str(), zen, end, x, y, size, bold, style);
  return b;
}

class XeroxTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    Captured().clear();
    engine::ResetEngineState();
    engine::ResetJobState();
    engine::ResetPageLoop();
    engine::ResetEngineStatus();
    engine::ResetSearchPath();
    ps::ResetPsWriter();
    descriptor_.name = "xeroxout";
    descriptor_.writer = &ps::PsWriterOps();
    engine::RegisterBackend(&descriptor_);
    engine::SetRecordTap(Tap);
  }
  void TearDown() override {
    DeAlloc();
    engine::SetRecordTap(nullptr);
    engine::FreeFormTables();
    engine::RegisterBackend(nullptr);
    engine::ResetJobState();
    engine::FreeAtDetach();  // the line buffer InitPrinter made
    engine::ResetEngineState();
    engine::ResetPageLoop();
    engine::ResetEngineStatus();
    ps::ResetPsWriter();
  }
  // QZREPORT.INI for the job; spool file method so no printer is needed.
  void Settings(const std::string& extra, bool jobSpool = true) {
    spool_ = home.Path("job.prn");
    home.WriteIni("QZREPORT.INI", std::string("[SpoolMode]\nMode=") + (jobSpool ? "1" : "0") +
                                      "\n[PrintManage]\nSpoolMethod=2\n" + extra);
  }
  void Send(const std::string& text) {
    std::vector<char> b(text.begin(), text.end());
    b.push_back('\0');
    from1A(static_cast<int>(text.size()), b.data());
  }
  // InitPrinter and Start_End_Signal(0), then the form.
  void StartJob(const std::string& form) {
    engine::PmSetSpoolFileName(spool_.c_str());
    ASSERT_NE(InitPrinter(0, nullptr), 0);
    Start_End_Signal(0);
    LoadForm(form);
  }
  void LoadForm(const std::string& form, const std::string& name = "F.FRM") {
    home.WriteIni(name, form);
    std::string path = home.Path(name);
    DeAlloc();
    ASSERT_NE(AllocInitialize(path.c_str()), 0) << GetStatus();
    Send("/{READ " + path + "}/");
    ASSERT_EQ(GetStatus(), 0);
    Send("/{MODE R}/");
  }
  void Field(const std::string& name, const std::string& value) {
    Send("/{FDID " + name + "}/");
    Send(value);
  }
  void EndPage() { Send("/{EOFD}/"); }
  void EndJob() { Start_End_Signal(1); }

  // The PostScript part of the output (from the first header on), for the renderers.
  std::string PostScript() const {
    size_t at = Captured().find("%!PS-Adobe-2.0");
    return at == std::string::npos ? "" : Captured().substr(at);
  }
  // XEROX_KEEP=<folder> keeps every PostScript file a test renders, for review.
  std::string WritePs(const std::string& ps, const std::string& name = "out.ps") {
    home.WriteFile(name, ps);
    if (const char* keep = getenv("XEROX_KEEP")) {
      const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string n = std::string(keep) + "/" + t->test_suite_name() + "." + t->name() + "." + name;
      FILE* f = fopen(n.c_str(), "wb");
      if (f) {
        fwrite(ps.data(), 1, ps.size(), f);
        fclose(f);
      }
    }
    return home.Path(name);
  }
  // The texts Ghostscript's text extraction finds on the pages (a double-byte character of
  // the RKSJ fonts comes back as the code point of its Shift-JIS code).
  std::string Texts(const std::string& ps) {
    std::string in = WritePs(ps);
    paxtest::ToolResult r = paxtest::RunTool(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite", "-sOutputFile=-", in});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }
  // Renders page 1 at dpi into a PBM and keeps it.
  struct Pbm {
    int w = 0, h = 0;
    std::string bits;
    bool Black(int x, int y) const {
      if (x < 0 || y < 0 || x >= w || y >= h) return false;
      size_t stride = (static_cast<size_t>(w) + 7) / 8;
      return (static_cast<unsigned char>(bits[y * stride + x / 8]) >> (7 - x % 8)) & 1;
    }
    // Black dots in the rectangle.
    int Count(int x0, int y0, int x1, int y1) const {
      int n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += Black(x, y);
      return n;
    }
  };
  Pbm Render(const std::string& ps, int dpi = 50, int page = 1) {
    std::string in = WritePs(ps, "render.ps"), out = home.Path("page.pbm");
    paxtest::ToolResult r =
        paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pbmraw",
                          "-r" + std::to_string(dpi), "-dFirstPage=" + std::to_string(page),
                          "-dLastPage=" + std::to_string(page), "-sOutputFile=" + out, in});
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    Pbm p;
    std::string data = paxtest::ReadAll(out);
    // "P4", comment lines, width and height, one white-space byte, the rows.
    size_t at = 2;
    auto skip = [&] {
      while (at < data.size() &&
             (isspace(static_cast<unsigned char>(data[at])) || data[at] == '#')) {
        if (data[at] == '#')
          while (at < data.size() && data[at] != '\n') ++at;
        else
          ++at;
      }
    };
    auto number = [&] {
      skip();
      int v = 0;
      while (at < data.size() && isdigit(static_cast<unsigned char>(data[at])))
        v = v * 10 + (data[at++] - '0');
      return v;
    };
    if (data.rfind("P4", 0) == 0) {
      p.w = number();
      p.h = number();
      p.bits = data.substr(at + 1);
    }
    return p;
  }
  // Ghostscript's count of pages.
  int GsErrors(const std::string& ps) {
    std::string in = WritePs(ps, "check.ps");
    paxtest::ToolResult r =
        paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage", in});
    return r.exit_code;
  }
  static int Count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
  }

  std::string spool_;
  engine::BackendDescriptor descriptor_;
};

}  // namespace xerox
