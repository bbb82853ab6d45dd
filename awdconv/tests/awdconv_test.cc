// libawdconv.so as the mail fax route loads it: by file name, the export by name.
#include <gtest/gtest.h>

#include "platform/module.h"

TEST(AwdConv, AnswersTheFailureOfTheMissingEncoder) {
  plat::ModuleHandle lib = plat::LoadModule("AWDCONV.DLL", nullptr);
  ASSERT_NE(lib, nullptr) << plat::ModuleErrorText();
  auto convert = reinterpret_cast<int (*)(int, int)>(plat::ModuleSymbol(lib, "KyConvertBMP2AWD"));
  ASSERT_NE(convert, nullptr);
  EXPECT_EQ(convert(3, 11), -100);
  EXPECT_EQ(convert(0, 0), -100);
  plat::FreeModule(lib);
}
