// The back-end's interface as printapi sees it: the 26 entries by name and ordinal, none of
// the four engine entries this back-end leaves out, and the "$SPOOLFILENAME$" attribute.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/export.h"
#include "platform/module.h"
#include "printapi/printapi.h"
#include "testing/temp_home.h"

namespace {

const char* const kEntries[] = {"AllocInitialize",
                                "DeAlloc",
                                "VuzedCall",
                                "GetAttribute",
                                "GetStatus",
                                "InitPrinter",
                                "PM_EndDoc",
                                "PM_EndPage",
                                "PM_GetManageNum",
                                "PM_NotUsePM",
                                "PM_Put2Spool",
                                "PM_PutOnePage",
                                "PM_SetCallbackAdr",
                                "PM_SetClientInfo",
                                "PM_SetDataPtrs",
                                "PM_SetDocName",
                                "PM_SetDocSaveMode",
                                "PM_SetOutputPrinter",
                                "PM_SetOutputVPrinter",
                                "PM_SetSpoolFileName",
                                "PM_SetUseSaveMode",
                                "PreLoadForm",
                                "SetPrinterGroupName",
                                "SetPrinterKind",
                                "Start_End_Signal",
                                "from1A"};

class ExportsTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    std::string dir = plat::ModuleDirOf(reinterpret_cast<const void*>(&KyInit));
    // Through the loader, as printapi loads it (it keeps the system libraries resident).
    lib = plat::LoadModulePath(dir + "/libpdfout.so");
    ASSERT_NE(lib, nullptr) << plat::ModuleErrorText();
  }
  void TearDown() override {
    if (lib) dlclose(lib);
  }
  void* lib = nullptr;
};

TEST_F(ExportsTest, TheTwentySixEntriesInOrdinalOrder) {
  for (const char* name : kEntries) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // Left out: printapi then never calls them on this back-end.
  for (const char* name : {"AppCallBack", "EnumPPDFileData", "PM_AbortDoc", "PM_SetPrinterName"})
    EXPECT_EQ(dlsym(lib, name), nullptr) << name;
  auto* ordinals = static_cast<const PaxOrdinal*>(dlsym(lib, "PaxmereOrdinals"));
  ASSERT_NE(ordinals, nullptr);
  int n = 0;
  for (; ordinals[n].name; ++n) {
    ASSERT_LT(n, 26);
    EXPECT_EQ(ordinals[n].ordinal, n + 1);
    EXPECT_STREQ(ordinals[n].name, kEntries[n]);
  }
  EXPECT_EQ(n, 26);
}

TEST_F(ExportsTest, SpoolFileNameAttributeBeforeAnyFile) {
  using GetAttributeFn = int (*)(const char*, const char*, char*);
  auto get = reinterpret_cast<GetAttributeFn>(dlsym(lib, "GetAttribute"));
  auto status = reinterpret_cast<int (*)()>(dlsym(lib, "GetStatus"));
  auto init = reinterpret_cast<int (*)(int, void*)>(dlsym(lib, "InitPrinter"));
  ASSERT_TRUE(get && status && init);
  ASSERT_EQ(init(0, nullptr), 1);
  char out[256];
  memset(out, 'x', sizeof out);
  // Any case; the item is not looked at; no file was written yet in this load.
  EXPECT_EQ(get("$SpoolFileName$", "anything", out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(status(), 0);
  auto dealloc = reinterpret_cast<int (*)()>(dlsym(lib, "DeAlloc"));
  ASSERT_NE(dealloc, nullptr);
  dealloc();
}

}  // namespace
