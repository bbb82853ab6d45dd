// Image output (printer output with [Emulate] OutputToBitmap True): no printer is opened;
// every page is drawn as a page bitmap at [Emulate] OutBitmapResol dots per inch (400) and
// written as the next "QZRIM%03d.BMP" of the settings folder, which stands for the Windows
// directory; the file's head states 200 dpi whatever the drawing's resolution, as the page
// files always do. Names an earlier job left are skipped, never overwritten.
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

int ImageOutputResolution() {
  int dpi = plat::GetProfileInt("QZREPORT.INI", "Emulate", "OutBitmapResol", kImageOutputDpi);
  // Up to 1200 dpi: an A3 page at 1200 dpi is already a 35 MB bitmap; a value the page
  // could not be drawn at (0, negative, huge) takes the default.
  return dpi >= 1 && dpi <= kMaxImageOutputDpi ? dpi : kImageOutputDpi;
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
