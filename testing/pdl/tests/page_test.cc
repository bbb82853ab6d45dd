// The decoded page: rows are held only down to the lowest mark, yet the page reads, counts and
// writes as a whole page; an overlay sets only the dots both pages have.
#include <gtest/gtest.h>

#include <string>

#include "pdl/page.h"

namespace {

TEST(DecoderPage, RowsBelowTheLastMarkAreWhiteAndWritten) {
  pdl::Page p(20, 30);
  p.FillRect(0, 0, 20, 30, false);  // white on a fresh page
  EXPECT_EQ(p.Count(), 0);
  p.Set(19, 2);
  p.Set(3, 25, false);
  EXPECT_TRUE(p.Get(19, 2));
  EXPECT_FALSE(p.Get(19, 29));
  EXPECT_EQ(p.Count(), 1);
  const std::string pbm = p.Pbm();
  // "P4\n20 30\n", then 30 rows of 3 bytes: the one dot in row 2's last byte.
  ASSERT_EQ(pbm.size(), 9u + 90u);
  EXPECT_EQ(static_cast<unsigned char>(pbm[9 + 2 * 3 + 2]), 0x10);
  pdl::Page back;
  ASSERT_TRUE(pdl::ReadPbm(pbm, &back));
  EXPECT_EQ(back.Pbm(), pbm);
  p.FillRect(0, 28, 20, 30);
  EXPECT_EQ(p.Count(), 41);
}

TEST(DecoderPage, OverlaySetsOnlyTheDotsOfBothPages) {
  // Widths of a partial last byte each way: no dot past the narrower page's edge.
  struct Case {
    int page_w, page_h, overlay_w, overlay_h;
    long dots;
  } const cases[] = {
      {20, 4, 27, 6, 20 * 4},
      {27, 6, 20, 4, 20 * 4},
      {13, 9, 13, 9, 13 * 9},
  };
  for (const Case& c : cases) {
    pdl::Page page(c.page_w, c.page_h), overlay(c.overlay_w, c.overlay_h);
    overlay.FillRect(0, 0, c.overlay_w, c.overlay_h);
    page.Overlay(overlay);
    EXPECT_EQ(page.Count(), c.dots) << c.page_w << "x" << c.page_h;
    EXPECT_FALSE(page.Get(c.page_w, 0));
    page.Overlay(pdl::Page(c.page_w, c.page_h));  // a blank overlay changes nothing
    EXPECT_EQ(page.Count(), c.dots);
  }
}

}  // namespace
