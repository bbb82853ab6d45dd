// The job ticket's password never reaches the log through the command trace.
#include <gtest/gtest.h>

#include "engine/status.h"

namespace {

// Runs a table of command lines through LoggableCommand and compares each result with the exact
// text expected. The name matches in either case, but only where the text after /{ and optional
// blanks begins with XATR; the other lines come back unchanged.
TEST(LogMask, PasswordOfTheJobTicketIsHidden) {
  struct Case {
    const char* line;
    // Whatever parts name and value, a closing quote included, becomes one space. The mask is
    // eight stars for s3cret and pw alike, so it doesn't show the length.
    const char* logged;
  } cases[] = {
      {"/{XATR JobPassword s3cret}/\r\n", "/{XATR JobPassword ********}/\r\n"},
      {"/{xatr jobpassword,\"a b\"}/", "/{xatr jobpassword ********}/"},
      {"/{XATR  JOBPASSWORD x", "/{XATR  JOBPASSWORD ********"},  // no closing
      {"/{XATR JobName Sales}/", "/{XATR JobName Sales}/"},
      {"/{FDID JobPassword}/", "/{FDID JobPassword}/"},
      {"JobPassword data", "JobPassword data"},
      {"/{XATR ", "/{XATR "},
      {"/{XATR \"JobPassword\" \"pw\"}/", "/{XATR \"JobPassword ********}/"},
      {"/{XATR JobPassword=pw}/", "/{XATR JobPassword ********}/"},
      {"/{XATR\x81\x40JobPassword\x81\x40pw}/", "/{XATR\x81\x40JobPassword ********}/"},
      {"/{ XATR JobPassword pw}/", "/{ XATR JobPassword ********}/"},
      {"/{XATR\vJobPassword\vpw}/", "/{XATR\vJobPassword ********}/"},
      {"/{XATRJobPassword pw}/", "/{XATRJobPassword ********}/"},
      {"/{AXATR JobPassword pw}/", "/{AXATR JobPassword pw}/"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::LoggableCommand(c.line), c.logged) << c.line;
}

}  // namespace
