// Dot printer texts through the print API (kinds PR201 and ESCP): a form of text fields, the
// data, KyEndPage, KyQuit, to a spool file; the bytes and the printer's decoding of them.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "pdl/page.h"
#include "testing/listener.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"

namespace dotjob {

inline std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}
inline const std::string E = "\x1b", F = "\x1c";

struct FieldSpec {
  std::string name;
  int x = 400, y = 400, size = 108;  // 1/400 inch, tenths of a point
  int tate_num = 1, tate_den = 1, yoko_num = 1, yoko_den = 1;
  int han_font = 0, keta = 40, end = 2400;
  int direction = 0, rotation = 0, hensyu = 0;  // end: the y end of a vertical field
  std::string mask = "1";                        // one character per page part
  int data_style = 0;                            // 3: a picture field
};

// A Field line: tokens 0-63, HanFont last.
inline std::string FieldLine(int number, const FieldSpec& f) {
  std::string s = "Field " + std::to_string(number) + " " + f.name + " 0 " +
                  std::to_string(f.keta) + " " + std::to_string(f.tate_num) + " " +
                  std::to_string(f.tate_den) + " " + std::to_string(f.yoko_num) + " " +
                  std::to_string(f.yoko_den) + " " + std::to_string(f.end) + " " +
                  std::to_string(f.direction) + " " + std::to_string(f.x) + " " +
                  std::to_string(f.y) + " " + std::to_string(f.size);
  for (int t = 14; t <= 23; ++t) s += " 0";
  s += " " + std::to_string(f.hensyu);
  s += " \"\" \"\" \"\" \"" + f.mask + "\" -1 " + std::to_string(f.rotation) + " " +
       std::to_string(f.data_style) + " 0 0 0 0 \"\" 0 0";  // 25-38
  for (int t = 39; t <= 62; ++t) s += " 0";
  return s + " " + std::to_string(f.han_font) + "\r\n";
}

struct Printed {
  std::string bytes;
  pdl::Decoded decoded;
};

class DotJob : public paxtest::HomeTest {
 protected:
  // printer: the job goes to this loopback listener instead of a file.
  Printed Print(const char* kind, const std::vector<FieldSpec>& fields,
                const std::vector<std::string>& data, const std::string& ini = "",
                const std::string& more_lines = "", paxtest::Listener* printer = nullptr) {
    std::string form = "Page 2 0 0 0 0 0 1 " + std::to_string(page_parts_) +
                       " \"Dot\" \"\" 0 0 0\r\n" + more_lines;
    for (size_t i = 0; i < fields.size(); ++i)
      form += FieldLine(static_cast<int>(i) + 1, fields[i]);
    home.WriteFile("TEXT.FRM", form);
    printjob::JobSpec spec;
    spec.home = home.Path("job");
    spec.kind = kind;
    spec.output = home.Path(std::string(kind) + ".prn");
    spec.moreIni = "[DotPrinter]\n" + ini;
    if (printer) spec.port = printer->Url();
    printjob::Page page;
    page.form = home.Path("TEXT.FRM");
    for (size_t i = 0; i < fields.size(); ++i) page.values.push_back({fields[i].name, 0, data[i]});
    page.before = before_;
    spec.formMode = form_mode_;
    spec.pages.push_back(page);
    const printjob::JobResult r = printjob::RunJob(spec);
    EXPECT_GT(r.init, 0);
    for (int v : r.endPage) EXPECT_EQ(v, 0);
    EXPECT_EQ(r.quit, 0);
    Printed run;
    if (printer) {
      const std::vector<std::string> docs = printer->Docs(1);
      EXPECT_EQ(docs.size(), 1u);
      if (!docs.empty()) run.bytes = docs[0];
    } else {
      run.bytes = paxtest::ReadAll(spec.output);
    }
    run.decoded =
        std::string(kind) == "PR201" ? pdl::DecodePr201(run.bytes) : pdl::DecodeEscp(run.bytes);
    EXPECT_TRUE(run.decoded.ok()) << run.decoded.error << " at byte " << run.decoded.offset;
    return run;
  }
  std::vector<std::string> before_;  // command texts before the page's fields
  int page_parts_ = 1;               // the form's page-part count
  int form_mode_ = 1;                // KySetForm's mode
};

}  // namespace dotjob
