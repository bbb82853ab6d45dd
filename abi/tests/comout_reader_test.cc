// The Comout reader on small documents made here: the head is told in any case, and the
// print flags are read from just before the trailer.
#include "abi/comout_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testing/temp_home.h"

namespace {

// A document of two pages with no lines: head, page index, no left-over lines, flags, trailer.
std::string TwoPageDocument(const std::string& head, const std::string& flags) {
  std::string doc = head;
  const size_t index = doc.size();
  for (int p = 0; p < 2; ++p)
    doc += "0000000008,0000000000,0,0000000000,0000000000,0000000000\r\n";
  doc += "0000000000,0000000000\r\n";
  doc += flags + "\r\n";
  doc += "0000000002\r\n";
  std::string at = std::to_string(index);
  doc += std::string(10 - at.size(), '0') + at + "\r\n";
  return doc;
}

TEST(ComoutReader, HeadInAnyCaseAndTheFlagsBeforeTheTrailer) {
  paxtest::TempHome home;
  struct Case {
    const char* name;
    std::string head;
    bool comout;
  } cases[] = {
      {"complete", std::string("#COMOUT\0", 8), true},
      {"another case", std::string("#comOut\0", 8), true},
      {"job not ended", std::string(" COMOUT\0", 8), true},
      {"no NUL after the name", "#COMOUTX", false},
      {"another name", std::string("#COMOUX\0", 8), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.WriteFile("doc", TwoPageDocument(c.head, "01"));
    int fd = open(home.Path("doc").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(paxabi::IsComoutFile(fd), c.comout);
    std::string flags;
    EXPECT_TRUE(paxabi::ComoutPrintFlags(fd, &flags));
    EXPECT_EQ(flags, "01");
    EXPECT_EQ(paxabi::ComoutPageCount(fd), 2);
    close(fd);
  }
}

}  // namespace
