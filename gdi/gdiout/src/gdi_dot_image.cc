// Dot-image mode (the ESCPI and PR201I printer kinds): no printer is opened by this writer;
// every page is drawn as a page bitmap at the dot printer's resolution and its bit-image
// bands go into the engine's print buffer, which spools them as any printer language.
#include "abi/status.h"
#include "gdi_dot_image.h"

#include <string>

#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "gdi_state.h"
#include "gdiout/dot_image.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace gdi {

namespace {

constexpr const char* kDotIni = "QZREPORT.INI";

struct DotProcess {
  DotPrinter kind = DotPrinter::kEscp;
  bool settings_read = false;
  DotImageSettings set;
  DotImageState state;
  bool emphasis = false;  // EMPH was given: the pictures are printed twice
  std::unique_ptr<plat::DeviceContext> emphasis_image;
};

DotProcess& D() {
  static DotProcess d;
  return d;
}

int DotSetting(const char* key, int def) {
  return plat::GetProfileInt(kDotIni, "DotPrinter", key, def);
}

// The settings read once while the library is loaded; UsePageSizePR201 and PageLine until
// the page format is loaded.
void ReadSettings() {
  DotProcess& d = D();
  if (!d.settings_read) {
    d.set.erase_white = plat::GetProfileInt(kDotIni, "Emulate", "EraseWhite", 1) != 0;
    d.set.use_page_size = DotSetting("UsePageSize", 0) != 0;
    d.set.cut_sheet_feeder = DotSetting("CutSheetFeeder", 1) != 0;
    d.set.print_dir = DotSetting("PrintDir", 1) != 0;
    d.set.text_print = DotSetting("TextPrint", 1) != 0;
    d.set.line_print = DotSetting("LinePrint", 1) != 0;
    d.set.bitmap_print = DotSetting("BitmapPrint", 1) != 0;
    d.settings_read = true;
  }
  if (!d.state.page_format_loaded) {
    d.set.use_page_size_pr201 = DotSetting("UsePageSizePR201", 0);
    if (d.set.use_page_size_pr201 == 1) d.set.page_line = DotSetting("PageLine", 0);
  }
}

void ToPrintBuffer(const uint8_t* data, size_t size) {
  while (size > 0) {
    int n = static_cast<int>(std::min<size_t>(size, 1 << 20));
    engine::EscBuffWrite(n, data);
    data += n, size -= static_cast<size_t>(n);
  }
}

}  // namespace

bool DotObjectsPrint(DotObjects kind) {
  if (kind == DotObjects::kAll || J().dot_image_mode == 0) return true;
  ReadSettings();
  const DotImageSettings& set = D().set;
  return kind == DotObjects::kTexts ? set.text_print
         : kind == DotObjects::kLines ? set.line_print
                                      : set.bitmap_print;
}

int SetDotImageModeName(const char* mode) {
  Job& j = J();
  j.dot_image_mode = 1;
  std::string name = mode ? mode : "";
  int answer = 1;
  if (plat::SjisEqualNoCase(name, "ESCP")) {
    D().kind = DotPrinter::kEscp;
    answer = 0;
  } else if (plat::SjisEqualNoCase(name, "PR201")) {
    D().kind = DotPrinter::kPr201;
    answer = 0;
  }
  Log(5, "SetDotImageMode(%s)\r\n", name.c_str());
  return answer;
}

int DotImageResolution() { return DotPrinterDpi(D().kind); }

void EnableDotImageBuffer() {
  if (J().dot_image_mode == 0) return;
  D().emphasis = true;
}

void DotImagePageOut() {
  Job& j = J();
  DotProcess& d = D();
  // The emphasis layer: a white surface of the page's size that the pictures also go onto,
  // its origin moved by the page's print adjustment as the page's is.
  PageBitmap emphasis;
  if (d.emphasis) {
    d.emphasis_image = plat::DeviceContext::ReuseImage(std::move(d.emphasis_image),
                                                       plat::SurfaceKind::kMono,
                                                       (j.page_w + 7) / 8 * 8, j.page_h, j.res_x,
                                                       j.res_y);
    if (d.emphasis_image) {
      d.emphasis_image->SetViewportOrg(ToDeviceX(engine::Tables().page.AdjustX),
                                       ToDeviceY(engine::Tables().page.AdjustY));
    }
    j.second_plane = d.emphasis_image.get();
  }
  PageBitmap page;
  const bool drawn = DrawPageBitmap(&page);
  j.second_plane = nullptr;
  if (!drawn) return;
  if (d.emphasis_image) {
    d.emphasis_image->SetViewportOrg(0, 0);
    emphasis.width = d.emphasis_image->width();
    emphasis.height = d.emphasis_image->height();
    emphasis.rows = d.emphasis_image->MonoRows(&emphasis.stride);
  }
  ReadSettings();
  const engine::PageRecord& rec = engine::Tables().page;
  DotPage dp{&page, rec.Size == 7, rec.PaperLength, d.emphasis_image ? &emphasis : nullptr};
  Log(6, "<DotImageSpooling> fUsePageSizePR201=[%d], Page.Size=[%d], Page.RenLength[%d]\r\n",
      D().set.use_page_size_pr201, rec.Size, rec.PaperLength);
  const bool page_document = !engine::IsJobSpoolMode();
  if (page_document) engine::StartDocument();
  if (!DotImageSpooling(D().kind, D().set, &D().state, dp, ToPrintBuffer)) {
    engine::SetErrStatus(paxabi::kNoMemory, "(DotImageSpooling)");
    return;
  }
  engine::FlushEscBuff();
  if (page_document) engine::EndDocument();
  ++j.printed_pages;
}

void DotImageJobEnd() {
  if (J().dot_image_mode == 0) return;
  DotProcess& d = D();
  bool reset = plat::GetProfileInt(kDotIni, "DotPrinter", "ParameterResetPR201", 0) == 1;
  bool sent = false;
  if (DotParameterReset(d.kind, reset, d.state, ToPrintBuffer)) {
    Log(5, "<Pctl_ParameterReset>\r\n");
    sent = true;
  }
  ReadSettings();
  if (DotCutSheetPaperOut(d.kind, d.set, ToPrintBuffer)) {
    Log(5, "<Pctl_CutSheetFeederPaperOut>\r\n");
    sent = true;
  }
  if (sent) engine::FlushEscBuff();
}

}  // namespace gdi
