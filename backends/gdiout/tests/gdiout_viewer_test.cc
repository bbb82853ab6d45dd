// gdiout's exported switches as an outside viewer calls them: viewer mode takes each screen
// page as a page bitmap handed over once, reversed fields named by field name and data
// become the page's data slots, the occurrences drawn give field rectangle records and the
// listed ones show reversed, SetDotImageMode answers by the printer's name, and the print
// button and spool method switches answer their argument.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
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

class GdioutViewer : public paxtest::HomeTest {
 protected:
  // The loaded back-end's viewer switch and page hand-over.
  struct ViewerCalls {
    void* lib = nullptr;
    void* (*execute)(void*, int) = nullptr;
    void (*info)(int*, int*, void**, int*) = nullptr;
  };
  static void Bind(ViewerCalls* c) {
    c->lib = dlopen("libgdiout.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(c->lib, nullptr) << dlerror();
    c->execute = Entry<void* (*)(void*, int)>(c->lib, "PM_Execute4Viewer");
    c->info = Entry<void (*)(int*, int*, void**, int*)>(c->lib, "PM_GetViewInfo");
    ASSERT_TRUE(c->execute && c->info);
  }
  // A form of one field repeated three times, printed to the screen kind.
  void WriteViewerJob() {
  home.WriteIni("V.FRM",
                "Page 2 0 0 0 0 0 1 1 \"V\"\n"
                "Field 1 item 0 40 1 1 1 1 300 0 200 200 210 0 0 0 0 0 0 0 0 0 0 0 "
                "\"\" \"\" \"\" \"1\" -1 0 0 1 2 1 300 \"\" 0 0\n");
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=SCREEN\n[Emulate]\nOutput=SCREEN\n");
  setenv("PAXMERE_HOME", home.Path("").c_str(), 1);
  }
};

TEST_F(GdioutViewer, PageBitmapOnceAndReversedFields) {
  // A field repeated three times: two repeats carry the data the viewer names.
  WriteViewerJob();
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
  EXPECT_EQ(records, 2) << "a field rectangle record of each reversed repeat";
  EXPECT_NE(array, nullptr);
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

// Field rectangle records and highlights of viewer mode (PM_Execute4ViewerEx): with record
// mode 0 every occurrence drawn gets a 52-byte record (left, top, right, bottom in device
// pixels, the field's name) that holds its ink, and the listed slot's occurrence is shown
// reversed; record mode 1 records only the listed slots; -1 records nothing.
TEST_F(GdioutViewer, FieldRectangleRecordsAndHighlights) {
  WriteViewerJob();
  int h = KyInit();
  ASSERT_GT(h, 0);
  void* lib = dlopen("libgdiout.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto execute = Entry<void (*)(void*, int, int, int*, int, int*, void**)>(lib, "PM_Execute4ViewerEx");
  auto info = Entry<void (*)(int*, int*, void**, int*)>(lib, "PM_GetViewInfo");
  ASSERT_TRUE(execute && info);
  struct Rect {
    int left, top, right, bottom;
    std::string name;
  };
  // One page of the three repeats; its records and its page bitmap (true: black).
  auto page = [&](int count, int* slots, int mode, std::vector<Rect>* rects,
                  std::vector<std::vector<bool>>* ink,
                  std::vector<std::string> texts = std::vector<std::string>(3, "WWWWWWWW")) {
    int n = -7;
    void* array = &n;
    execute(reinterpret_cast<void*>(1), 100, count, slots, mode, &n, &array);
    ASSERT_EQ(KySetForm(h, home.Path("V.FRM").c_str(), 1), 0);
    for (int r = 1; r <= 3; ++r) ASSERT_EQ(KysOutn(h, "item", r, texts[r - 1].c_str()), 0);
    ASSERT_EQ(KyEndPage(h), 0);
    rects->clear();
    if (mode == -1) {
      EXPECT_EQ(n, -7) << "no record count without a record mode";
    } else {
      ASSERT_GE(n, 0);
      const uint8_t* at = static_cast<const uint8_t*>(array);
      for (int i = 0; i < n; ++i, at += 52) {
        int32_t v[4];
        memcpy(v, at, sizeof v);
        rects->push_back({v[0], v[1], v[2], v[3],
                          std::string(reinterpret_cast<const char*>(at + 16),
                                      strnlen(reinterpret_cast<const char*>(at + 16), 36))});
      }
    }
    int w = 0, ht = 0, listed = 0;
    void* bitmap = nullptr;
    info(&w, &ht, &bitmap, &listed);
    plat::Bitmap* b = plat::BitmapFromHandle(bitmap);
    ASSERT_NE(b, nullptr);
    ink->assign(static_cast<size_t>(b->height), std::vector<bool>(static_cast<size_t>(b->width)));
    for (int y = 0; y < b->height; ++y)
      for (int x = 0; x < b->width; ++x)
        (*ink)[y][x] = !((b->bits[static_cast<size_t>(y) * b->stride + x / 8] >> (7 - x % 8)) & 1);
    plat::DeleteBitmap(bitmap);
  };
  auto inside = [](const Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  };
  auto black_share = [](const std::vector<std::vector<bool>>& ink, const Rect& r) {
    int black = 0, all = 0;
    for (int y = std::max(r.top, 0); y < r.bottom && y < static_cast<int>(ink.size()); ++y)
      for (int x = std::max(r.left, 0); x < r.right && x < static_cast<int>(ink[y].size()); ++x)
        black += ink[y][x], ++all;
    return all ? static_cast<double>(black) / all : 0.0;
  };

  int second[] = {1};  // the second repeat's slot
  std::vector<Rect> every, listed;
  std::vector<std::vector<bool>> ink, plain;
  ASSERT_NO_FATAL_FAILURE(page(1, second, 0, &every, &ink));
  ASSERT_EQ(every.size(), 3u);
  for (const Rect& r : every) {
    EXPECT_EQ(r.name, "ITEM");  // as the form reader keeps field names
    EXPECT_GT(r.right, r.left);
    EXPECT_GT(r.bottom, r.top);
  }
  // Every dot of ink lies in a record's rectangle; the records do not overlap.
  for (int y = 0; y < static_cast<int>(ink.size()); ++y)
    for (int x = 0; x < static_cast<int>(ink[y].size()); ++x) {
      if (!ink[y][x]) continue;
      ASSERT_TRUE(std::any_of(every.begin(), every.end(),
                              [&](const Rect& r) { return inside(r, x, y); }))
          << "ink at " << x << "," << y << " outside every record";
    }
  EXPECT_FALSE(inside(every[0], every[1].left, every[1].top));
  // The listed occurrence is reversed (mostly black); the others keep their text.
  EXPECT_GT(black_share(ink, every[1]), 0.5);
  EXPECT_LT(black_share(ink, every[0]), 0.5);
  EXPECT_GT(black_share(ink, every[0]), 0.0);

  // Record mode 1: only the listed slot, at the same place.
  ASSERT_NO_FATAL_FAILURE(page(1, second, 1, &listed, &plain));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].left, every[1].left);
  EXPECT_EQ(listed[0].top, every[1].top);
  EXPECT_EQ(listed[0].right, every[1].right);
  // No record mode and no list: no records, nothing reversed.
  ASSERT_NO_FATAL_FAILURE(page(0, nullptr, -1, &listed, &plain));
  EXPECT_LT(black_share(plain, every[1]), 0.5);
  // Blanks are pieces of the text as much as letters: an occurrence of blanks only has its
  // record, as wide as three letters, and leading blanks start it at the field's start (the
  // field is left-aligned), before the letter.
  ASSERT_NO_FATAL_FAILURE(page(0, nullptr, 0, &listed, &plain, {"W", "  W", "   "}));
  ASSERT_EQ(listed.size(), 3u) << "a record for each occurrence with data, blanks too";
  EXPECT_EQ(listed[1].left, listed[0].left);
  EXPECT_GT(listed[1].right, listed[0].right);
  EXPECT_EQ(listed[2].right - listed[2].left, listed[1].right - listed[1].left);
  EXPECT_EQ(KyQuit(h), 0);
  dlclose(lib);
  unsetenv("PAXMERE_HOME");
}

}  // namespace

// The viewer's page size: the paper at 96 dpi times the zoom, rounded to the nearest pixel
// (the width to whole bytes); a page record reduced by kind 4 shows B4 and by kind 3 A3 (the
// paper before the reduction); a page under 100 pixels keeps its height (the screen's 100 is
// for the preview window, not for the viewer's bitmap).
TEST_F(GdioutViewer, PageSizeOfThePaperAtTheZoom) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=SCREEN\n[Emulate]\nOutput=SCREEN\n");
  setenv("PAXMERE_HOME", home.Path("").c_str(), 1);
  int h = KyInit();
  ASSERT_GT(h, 0);
  ViewerCalls calls;
  ASSERT_NO_FATAL_FAILURE(Bind(&calls));
  auto execute = calls.execute;
  auto info = calls.info;
  struct Case {
    int paper, kind, zoom, width, height;
  } cases[] = {
      {2, 0, 100, 800, 1123},  // A4: 793.7 -> 794 -> 800, 1122.5 -> 1123
      {2, 4, 100, 976, 1376},  // shown on B4: 971 -> 976
      {2, 3, 100, 1128, 1587},  // shown on A3: 1123 -> 1128
      {2, 2, 100, 800, 1123},  // kind 2 keeps the page's paper
      {0, 0, 10, 40, 52},      // a postcard at 9 dpi: 35 x 52
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "paper " << c.paper << " kind " << c.kind);
    char form[64];
    snprintf(form, sizeof form, "P%d%d.FRM", c.paper, c.kind);
    char page[64];
    snprintf(page, sizeof page, "Page %d 0 %d 0 0 0 1 1 \"V\"\n", c.paper, c.kind);
    home.WriteIni(form, std::string(page) +
                            "Field 1 item 0 40 1 1 1 1 300 0 200 200 210 0 0 0 0 0 0 0 0 "
                            "0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 1 2 1 300 \"\" 0 0\n");
    execute(reinterpret_cast<void*>(1), c.zoom);
    ASSERT_EQ(KySetForm(h, home.Path(form).c_str(), 1), 0);
    ASSERT_EQ(KysOutn(h, "item", 1, "A") + KyEndPage(h), 0);
    int size[2] = {0, 0};
    void* bitmap = nullptr;
    info(&size[0], &size[1], &bitmap, nullptr);
    ASSERT_NE(bitmap, nullptr);
    plat::DeleteBitmap(bitmap);
    EXPECT_EQ(size[0], c.width);
    EXPECT_EQ(size[1], c.height);
  }
  EXPECT_EQ(KyQuit(h), 0);
  dlclose(calls.lib);
  unsetenv("PAXMERE_HOME");
}

// Viewer mode takes every page to the viewer, whatever the output the settings name: a job of
// the printer kind gives the viewer its page bitmap and opens no printer.
TEST_F(GdioutViewer, ViewerModeTakesThePagesOfEveryOutput) {
  for (const char* output : {"OTHER", "FAX"}) {
    SCOPED_TRACE(output);
    WriteViewerJob();
    home.WriteIni("QZREPORT.INI", std::string("[Printer]\nDevice=PRINTER\n[Emulate]\nOutput=") +
                                      output + "\nPrinterPorts=nosuch\n");
    const int h = KyInit();
    ASSERT_GT(h, 0);
    ViewerCalls calls;
    ASSERT_NO_FATAL_FAILURE(Bind(&calls));
    calls.execute(reinterpret_cast<void*>(1), 100);
    ASSERT_EQ(KySetForm(h, home.Path("V.FRM").c_str(), 1), 0);
    EXPECT_EQ(KysOutn(h, "item", 1, "A"), 0);
    EXPECT_EQ(KyEndPage(h), 0);
    void* bitmap = nullptr;
    calls.info(nullptr, nullptr, &bitmap, nullptr);
    EXPECT_NE(bitmap, nullptr) << "no page for the viewer";
    if (bitmap) plat::DeleteBitmap(bitmap);
    EXPECT_EQ(KyQuit(h), 0);
    dlclose(calls.lib);
  }
  unsetenv("PAXMERE_HOME");
}
