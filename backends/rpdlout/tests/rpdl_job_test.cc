// librpdlout.so through the print API, as an application prints: the invoice sample with
// [Printer] Device=RPDL2 to a FILE: port, in both spool modes, at 400 and 240 dpi.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/print_job.h"
#include "testing/sample_forms.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using paxtest::InvoicePages;

class RpdlJob : public paxtest::HomeTest {
 protected:
  std::string Run(const std::vector<printjob::Page>& pages, bool job_spool,
                  const std::string& ini = "") {
    return paxtest::FileJobBytes(home, "RPDL2", pages, job_spool, ini);
  }
};

const std::string kEsc = "\x1b\x12";

const std::string kHead = kEsc + "!1,1@R00\x1b \x1b\rP" + kEsc + "YJ,3 " + kEsc + "YB,1 " + kEsc +
                          "YK,0 " + kEsc + "YL,0 " + kEsc + "YO,1 " + kEsc + "YP,1 " + kEsc + "YQ,2 ";

TEST_F(RpdlJob, TheJobStartsWithItsHeadAndEndsWithTheReset) {
  for (bool job_spool : {true, false}) {
    SCOPED_TRACE(job_spool ? "job spool" : "page spool");
    for (int dpi : {400, 240}) {
      SCOPED_TRACE(dpi);
      const std::string out =
          Run(InvoicePages(2), job_spool, dpi == 240 ? "[TAVEL]\nDensity=1\n" : "");
      // The job end is the last document.
      const std::string tail = kEsc + "YA06,1 \x1b\x1aI";
      ASSERT_GE(out.size(), tail.size());
      EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
      // Outside job spool mode each page is a document of its own (the port keeps the last).
      if (!job_spool) continue;
      ASSERT_GT(out.size(), kHead.size());
      EXPECT_EQ(out.substr(0, kHead.size()), kHead);
      EXPECT_NE(out.find(dpi == 240 ? kEsc + "YI,6 " + kEsc + "YW,2 " + kEsc + "YA04,2 "
                                    : kEsc + "YI,7 " + kEsc + "YW,1 " + kEsc + "YA04,1 "),
                std::string::npos);
      // No [RPDL] tray map: tray 0 is device 0, the paper chosen by its size.
      EXPECT_NE(out.find(kEsc + "5@A4R\x1b " + kEsc + "5@A4\x1b " + kEsc + "D1 " + kEsc + "#1 "),
                std::string::npos);
      // The page settings stay: one job head.
      EXPECT_EQ(paxtest::Occurrences(out, kHead), 1u);
    }
  }
}

// Control bytes in field data go as blanks: an ESC DC2 "7D" would delete a stored form.
TEST_F(RpdlJob, ControlBytesInFieldDataSendNoCommand) {
  std::vector<printjob::Page> pages = InvoicePages(1);
  const std::string evil = "AB\x1b\x12" "7D \x1b\x1aI\x0c\rCD";
  bool set = false;
  for (printjob::FieldValue& v : pages[0].values)
    if (v.field == "ADDRESS1") v.text = evil, set = true;
  ASSERT_TRUE(set);
  const std::string out = Run(pages, true);
  EXPECT_EQ(out.find("\x1b\x12" "7D"), std::string::npos);
  EXPECT_EQ(paxtest::Occurrences(out, "\x1b\x1aI"), 1u);  // the job end's reset alone
  EXPECT_NE(out.find("A" + kEsc + "H"), std::string::npos);
}

}  // namespace
