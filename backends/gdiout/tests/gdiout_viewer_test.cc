// gdiout's exported switches as an outside viewer calls them: viewer mode takes each screen
// page as a page bitmap handed over once, reversed fields named by field name and data
// become the page's data slots, SetDotImageMode answers by the printer's name, and the print
// button and spool method switches answer their argument.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/bitmap.h"
#include "printapi/printapi.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

template <typename F>
F Entry(void* lib, const char* name) {
  return reinterpret_cast<F>(dlsym(lib, name));
}

class GdioutViewer : public paxtest::HomeTest {};

TEST_F(GdioutViewer, PageBitmapOnceAndReversedFields) {
  // A field repeated three times: two repeats carry the data the viewer names.
  home.WriteIni("V.FRM",
                "Page 2 0 0 0 0 0 1 1 \"V\"\n"
                "Field 1 item 0 40 1 1 1 1 300 0 200 200 210 0 0 0 0 0 0 0 0 0 0 0 "
                "\"\" \"\" \"\" \"1\" -1 0 0 1 2 1 300 \"\" 0 0\n");
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=SCREEN\n[Emulate]\nOutput=SCREEN\n");
  setenv("PAXMERE_HOME", home.Path("").c_str(), 1);
  int h = KyInit();
  ASSERT_GT(h, 0);
  void* lib = dlopen("libgdiout.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto execute = Entry<void (*)(void*, int, int, char**, char**, int, int*, void**)>(
      lib, "PM_Execute4ViewerExtEx");
  auto info = Entry<void (*)(int*, int*, void**, int*)>(lib, "PM_GetViewInfo");
  auto dot = Entry<int (*)(const char*)>(lib, "SetDotImageMode");
  auto button = Entry<int (*)(int)>(lib, "EnablePrintBTN");
  auto code = Entry<int (*)(int)>(lib, "PM_OWViewerSetCode");
  ASSERT_TRUE(execute && info && dot && button && code);

  char name[] = "ITEM", data[] = "B";
  char* names[] = {name};
  char* datas[] = {data};
  int records = 7;
  void* array = &records;
  execute(reinterpret_cast<void*>(1), 50, 1, names, datas, 1, &records, &array);
  ASSERT_EQ(KySetForm(h, home.Path("V.FRM").c_str(), 1), 0);
  EXPECT_EQ(KysOutn(h, "item", 1, "A"), 0);
  EXPECT_EQ(KysOutn(h, "item", 2, "B"), 0);
  EXPECT_EQ(KysOutn(h, "item", 3, "b"), 0);
  EXPECT_EQ(KyEndPage(h), 0);
  int w = 0, ht = 0, count = 0;
  void* bitmap = nullptr;
  info(&w, &ht, &bitmap, &count);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(count, 2) << "repeats 2 and 3 match, in any case";
  EXPECT_EQ(records, 0) << "no field rectangle records";
  EXPECT_EQ(array, nullptr);
  plat::Bitmap* b = plat::BitmapFromHandle(bitmap);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, w);
  EXPECT_EQ(b->height, ht);
  EXPECT_GT(w, 300);
  plat::DeleteBitmap(bitmap);
  info(&w, &ht, &bitmap, &count);
  EXPECT_EQ(bitmap, nullptr) << "taken once";

  // A pair that matches no field adds nothing; the next page makes a new bitmap.
  char other[] = "Z";
  datas[0] = other;
  execute(reinterpret_cast<void*>(1), 50, 1, names, datas, 1, &records, &array);
  EXPECT_EQ(KysOutn(h, "item", 1, "A"), 0);
  EXPECT_EQ(KyEndPage(h), 0);
  info(&w, &ht, &bitmap, &count);
  EXPECT_NE(bitmap, nullptr);
  EXPECT_EQ(count, 0);
  if (bitmap) plat::DeleteBitmap(bitmap);

  // The same through the print API's bridge, as an outside viewer on this platform calls it:
  // 9 with the reference in the int and the zoom in the pointer, 10 with the height and the
  // bitmap (an int cannot carry the width's address; the bitmap has it). A caller written
  // for 32 bits puts the width's address into the int anyway: it is never written through.
  EXPECT_EQ(KyCallFunc4PM(9, 1, reinterpret_cast<void*>(50), nullptr, 0), 0);
  EXPECT_EQ(KysOutn(h, "item", 1, "A"), 0);
  EXPECT_EQ(KyEndPage(h), 0);
  ht = 0;
  bitmap = nullptr;
  w = 0;
  int truncated = static_cast<int>(reinterpret_cast<intptr_t>(&w) | 1);
  EXPECT_EQ(KyCallFunc4PM(10, truncated, &ht, reinterpret_cast<char*>(&bitmap), 0), 0);
  EXPECT_EQ(w, 0);
  ASSERT_NE(bitmap, nullptr);
  b = plat::BitmapFromHandle(bitmap);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->height, ht);
  plat::DeleteBitmap(bitmap);
  EXPECT_EQ(KyQuit(h), 0);

  EXPECT_EQ(dot("escp"), 0);
  EXPECT_EQ(dot("PR201"), 0);
  EXPECT_NE(dot("LIPS"), 0);
  EXPECT_EQ(button(0), 0);
  EXPECT_EQ(code(2), 2);
  code(0);
  dlclose(lib);
  unsetenv("PAXMERE_HOME");
}

}  // namespace
