// xeroxout's jobs through the engine with the PostScript writer in this process (the driver
// is pswriter/ps_job_fixture.h): its forms, and helpers that hand the PostScript to
// Ghostscript (pixels and texts).
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/pictures.h"
#include "pswriter/ps_job_fixture.h"
#include "testing/tools.h"

extern "C" {
void PM_SetDocName(const char* name);
}

namespace xerox {

using pstesting::Captured;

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

class XeroxTest : public pstesting::PsJobTest {
 protected:
  XeroxTest() : PsJobTest("XEROX_KEEP") {}
  void SetUp() override {
    ResetAll();
    ps::ResetPsWriter();
    descriptor_.name = "xeroxout";
    descriptor_.writer = &ps::PsWriterOps();
    Register(&descriptor_);
  }
  // InitPrinter and Start_End_Signal(0), then the form.
  void StartJob(const std::string& form) { StartJobWith(form); }
  void EndPage() { Send("/{EOFD}/"); }
  void EndJob() { Start_End_Signal(1); }

  // The PostScript part of the output (from the first header on), for the renderers.
  std::string PostScript() const {
    size_t at = Captured().find("%!PS-Adobe-2.0");
    return at == std::string::npos ? "" : Captured().substr(at);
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
  engine::BackendDescriptor descriptor_;
};

}  // namespace xerox
