// Image output (printer output with [Emulate] OutputToBitmap True): no printer is opened;
// every page is drawn as a page bitmap at 200 dots per inch and written as the next
// "QZRIM%03d.BMP" of the settings folder, which stands for the Windows directory. Names an
// earlier job left are skipped, never overwritten.
#include "abi/status.h"
#include "gdi_image_out.h"

#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "engine/report_error.h"
#include "engine/status.h"
#include "gdi_state.h"
#include "gdiout/page_files.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace gdi {

namespace {

int& ImageCounter() {
  static int counter = 1;
  return counter;
}

std::string PageFileMessage(int id, const std::string& path) {
  char fmt[256] = {};
  plat::LoadModuleString(static_cast<plat::ModuleHandle>(engine::State().messages), id, fmt,
                         sizeof fmt);
  std::string text = fmt[0] ? fmt : "[%s]";
  char out[1024];
  snprintf(out, sizeof out, text.c_str(), path.c_str());
  return out;
}

}  // namespace

bool ImageOutputRoad() {
  if (J().set.output != kOutputPrinter || J().dot_image_mode != 0) return false;
  std::string v = plat::ProfileString("QZREPORT.INI", "Emulate", "OutputToBitmap");
  return plat::SjisEqualNoCase(v, "True");
}

void ResetImageOutput() { ImageCounter() = 1; }

bool WritePageFile(const PageBitmap& page, const std::string& dir, const char* prefix,
                   int* counter, bool rotate) {
  std::string path;
  int failed = WriteNextBmpPage(dir, prefix, counter, page, rotate, &path);
  if (failed == 0) {
    ++*counter;
    return true;
  }
  std::string text = PageFileMessage(failed, path);
  engine::ReportError(nullptr, text.c_str(), "Paxmere for Report", 0x10);
  Log(1, "%s", text.c_str());
  return false;
}

void ImageOutputPageOut() {
  Job& j = J();
  PageBitmap page;
  // A page that is not written fails as a page the printer did not take.
  if (!DrawPageBitmap(&page)) {
    engine::SetErrStatus(paxabi::kSpoolWrite, "(ImageOutput)");
    return;
  }
  // Image output is never turned.
  if (WritePageFile(page, plat::HomeDir(), "QZRIM", &ImageCounter(), false))
    ++j.printed_pages;
  else
    engine::SetErrStatus(paxabi::kSpoolWrite, "(ImageOutput)");
}

}  // namespace gdi
