// libreportrt.so's print API as far as the report engine needs it: the session, form and page
// calls, the field outputs, attributes, KyEndRecord and KyPrint. With a report form open the
// report calls go to the engine; otherwise they pass to printapi. Every export catches
// everything: nothing C++ leaves the library.
#include <cstring>

#include "driver.h"
#include "engine.h"
#include "platform/export.h"
#include "report/loaders.h"
#include "report/settings_path.h"
#include "report/startup.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace rrt {
namespace {

template <typename F>
int Guard(F&& body) {
  try {
    report::EnsureStarted();
    if (KyLoadDriver() != 0) return -32;
    return body();
  } catch (...) {
    return kNoMemory;
  }
}

int Filtered(int r) {
  for (int v : S().ignored)
    if (v == r) return 0;
  return r;
}

ReportForm* Form() { return E().form.get(); }

// A report variable, else the open report form's current record, else printapi.
template <typename Pass>
int FieldOut(const char* field, const void* value, int type, int repeat, Pass pass) {
  if (!field) return -20;
  std::string name = field;
  if (IsVariableName(name)) return SetVariable(name, value, type, repeat);
  if (ReportForm* f = Form()) {
    // "CLIPBOARD" as data is a file name like any other: only a picture field's own setting
    // may take the clipboard's picture, never a value that may come from a database row.
    E().status = 0;
    return StoreFieldValue(*f, name, value, type, repeat) ? 0 : E().status;
  }
  return pass();
}

int PrintReport() {
  if (!Form()) return 0;
  return CloseReportForm(true);
}

}  // namespace
}  // namespace rrt

using namespace rrt;

extern "C" {

PAXMERE_EXPORT int KyInit(void) {
  return Guard([] {
    if (Form()) CloseReportForm(false);
    ReadSettings();
    E().variables.clear();
    report::FreeFormulaLibrary();
    E().serial_pages = 0;
    E().page_start = E().page_step = 1;
    int r = D().KyInit ? D().KyInit() : -32;
    E().session = r < 0 ? -1 : r;
    return r;
  });
}

PAXMERE_EXPORT int KyQuit(int handle) {
  return Guard([&] {
    int r = PrintReport();
    E().session = -1;
    int q = D().KyQuit ? D().KyQuit(handle) : -32;
    if (r >= 0) r = q;
    E().variables.clear();
    report::FreeFormulaLibrary();
    return Filtered(r);
  });
}

PAXMERE_EXPORT int KySetForm(int handle, const char* form, int mode) {
  return Guard([&] {
    if (Form()) PrintReport();
    E().page_start = E().page_step = 1;
    if (!form) return -20;
    int result = 0;
    const char* found = report::GetSearchPath(form, &result);
    std::string path = found && result >= 0 && *found ? found : form;
    if (mode >= 3 && mode <= 7) {
      ReportForm* f = OpenReportForm(path, mode == 5 || mode == 7, mode == 6 || mode == 7, mode == 3);
      return Filtered(f ? 0 : E().status);
    }
    return Filtered(D().KySetForm ? D().KySetForm(handle, path.c_str(), mode) : -32);
  });
}

PAXMERE_EXPORT int KyEndPage(int handle) {
  return Guard([&] {
    if (Form()) return 0;
    int r = D().KyEndPage ? D().KyEndPage(handle) : -32;
    if (r == 0) ++E().serial_pages;
    return Filtered(r);
  });
}

PAXMERE_EXPORT int KysOut(int h, const char* field, const char* text) {
  return Guard([&] {
    if (!text) return -20;
    return Filtered(FieldOut(field, text, 2, 0, [&] { return D().KysOut(h, field, text); }));
  });
}
PAXMERE_EXPORT int KysOutn(int h, const char* field, int n, const char* text) {
  return Guard([&] {
    if (!text) return -20;
    return Filtered(FieldOut(field, text, 2, n, [&] { return D().KysOutn(h, field, n, text); }));
  });
}
PAXMERE_EXPORT int KyiOut(int h, const char* field, int v) {
  return Guard([&] {
    int32_t x = v;
    return Filtered(FieldOut(field, &x, 10, 0, [&] { return D().KyiOut(h, field, v); }));
  });
}
PAXMERE_EXPORT int KylOut(int h, const char* field, int32_t v) {
  return Guard([&] {
    return Filtered(FieldOut(field, &v, 10, 0, [&] { return D().KylOut(h, field, v); }));
  });
}
PAXMERE_EXPORT int KyrOut(int h, const char* field, double v) {
  return Guard([&] {
    return Filtered(FieldOut(field, &v, 4, 0, [&] { return D().KyrOut(h, field, v); }));
  });
}
PAXMERE_EXPORT int KyrOutl(int h, const char* field, double v) {
  return Guard([&] {
    return Filtered(FieldOut(field, &v, 5, 0, [&] { return D().KyrOutl(h, field, v); }));
  });
}
PAXMERE_EXPORT int KyiOutn(int h, const char* field, int n, int v) {
  return Guard([&] {
    int32_t x = v;
    return Filtered(FieldOut(field, &x, 10, n, [&] { return D().KyiOutn(h, field, n, v); }));
  });
}
PAXMERE_EXPORT int KylOutn(int h, const char* field, int n, int32_t v) {
  return Guard([&] {
    return Filtered(FieldOut(field, &v, 10, n, [&] { return D().KylOutn(h, field, n, v); }));
  });
}
PAXMERE_EXPORT int KyrOutn(int h, const char* field, int n, double v) {
  return Guard([&] {
    return Filtered(FieldOut(field, &v, 4, n, [&] { return D().KyrOutn(h, field, n, v); }));
  });
}
PAXMERE_EXPORT int KyrOutnl(int h, const char* field, int n, double v) {
  return Guard([&] {
    return Filtered(FieldOut(field, &v, 5, n, [&] { return D().KyrOutnl(h, field, n, v); }));
  });
}

PAXMERE_EXPORT int KyAttribute(int h, const char* field, const char* text) {
  return Guard([&] {
    if (!field || !text) return -20;
    if (ReportForm* f = Form())
      return Filtered(SetReportAttribute(*f, field, text, 0) ? 0 : E().status);
    return Filtered(D().KyAttribute ? D().KyAttribute(h, field, text) : -32);
  });
}
PAXMERE_EXPORT int KyAttributen(int h, const char* field, int n, const char* text) {
  return Guard([&] {
    if (!field || !text) return -20;
    if (ReportForm* f = Form())
      return Filtered(SetReportAttribute(*f, field, text, n) ? 0 : E().status);
    return Filtered(D().KyAttributen ? D().KyAttributen(h, field, n, text) : -32);
  });
}

PAXMERE_EXPORT int KyEndRecord(int h) {
  (void)h;
  return Guard([&] {
    ReportForm* f = Form();
    if (!f) return 0;
    E().status = 0;
    return Filtered(EndReportRecord(*f) ? 0 : E().status);
  });
}

PAXMERE_EXPORT int KyTest(int h) {
  return Guard([&] {
    if (ReportForm* f = Form()) {
      E().status = 0;
      return Filtered(WriteTestRecords(*f) ? 0 : E().status);
    }
    return Filtered(D().KyTest ? D().KyTest(h) : -32);
  });
}

PAXMERE_EXPORT int KyPrint(int h) {
  (void)h;
  return Guard([&] { return Filtered(PrintReport()); });
}

PAXMERE_EXPORT int KyAbortDoc(int h) {
  return Guard([&] {
    if (Form()) return Filtered(CloseReportForm(false));
    return Filtered(D().KyAbortDoc ? D().KyAbortDoc(h) : -32);
  });
}

PAXMERE_EXPORT int KySetPageCount(int h, int start, int step) {
  return Guard([&] {
    E().page_start = start, E().page_step = step;
    if (ReportForm* f = Form()) {
      f->page_start = start, f->page_step = step;
      return 0;
    }
    return Filtered(D().KySetPageCount ? D().KySetPageCount(h, start, step) : -32);
  });
}

PAXMERE_EXPORT int KyGetErrorString(char* out) {
  return Guard([&] { return D().KyGetErrorString ? D().KyGetErrorString(out) : -32; });
}

PAXMERE_EXPORT void KyDebugPrint(const char* text, int level) {
  Guard([&] {
    if (S().debug && D().KyDebugPrint) D().KyDebugPrint(text, level);
    return 0;
  });
}

}  // extern "C"
