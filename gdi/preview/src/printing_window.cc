// The printing-in-progress window of gdiout's printer and fax-image output with
// [Emulate] UseAbortDoc: the form, the printer, the page being printed and a cancel button,
// modeless, centred on the desktop and kept on top. Its events are handled only while the
// drawing loops call the abort procedure (PumpPrintingWindow), as the printing thread's
// messages were; the cancel button sets gdiout's cancel flag. The page label is painted as it
// is set (the modeless window's SetText), not with the next page's events. Without a display there is no
// window, and printing goes on without page labels or cancellation.
#include <cstdio>
#include <memory>
#include <string>

#include "engine/status.h"
#include "gdiout/gdi_writer.h"
#include "gdipreview/preview.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "preview_texts.h"

namespace preview {

namespace {

constexpr int kText105 = 105, kText104 = 104, kText101 = 101, kText102 = 102, kText103 = 103;
constexpr int kCancel = 2;
constexpr unsigned kWmCommand = 0x0111;

std::unique_ptr<plat::ui::Dialog>& Window() {
  static std::unique_ptr<plat::ui::Dialog> w;
  return w;
}

}  // namespace

void OpenPrintingWindow(const std::string& form, const std::string& device, bool fax) {
  auto& w = Window();
  if (w || !plat::ui::Init()) return;
  std::string name = plat::ProfileString("QZREPORT.INI", "Emulate", "PrintDlgName", "DIALOG_2");
  if (!plat::SjisEqualNoCase(name, "DIALOG_2") && !plat::SjisEqualNoCase(name, "DIALOG_3")) {
    // The line names the default template whatever template was asked for.
    engine::EngineLog(1, "DIALOG_2 Create Error hWnd=[%x],Err=[%d]\r\n", 0, 1814);
    return;
  }
  const bool small = plat::SjisEqualNoCase(name, "DIALOG_3");
  w = std::make_unique<plat::ui::Dialog>(nullptr, text::kPrintingCaption);
  if (!small) {
    std::string title =
        plat::ProfileString("QZREPORT.INI", "Emulate", "ImagePrintTitle", "Super Paxmere");
    w->AddIcon("printer");
    w->AddLabel(kText105, title.substr(0, plat::SjisCutLength(title, 255)));
    w->NewRow();
    w->AddLabel(kText104, "Version 6.3");
    w->NewRow();
    w->AddSeparator();
  }
  // The form's file name, without its folders.
  size_t slash = form.find_last_of("/\\");
  w->NewRow();
  w->AddLabel(kText101, slash == std::string::npos ? form : form.substr(slash + 1));
  char line[512];
  snprintf(line, sizeof line, fax ? text::kFaxImageOf : text::kPrintingTo, device.c_str());
  w->NewRow();
  w->AddLabel(kText102, line);
  w->NewRow();
  w->AddLabel(kText103, "");
  if (small) {
    w->NewRow();
    w->AddSeparator();
  }
  w->NewRow();
  w->AddButton(kCancel, text::kPrintingCancel, true, false);
  w->on_button = [](int) {
    gdi::AbortDialogMessage(kWmCommand);
    return false;  // the window stays until the job closes it
  };
  w->ShowModeless();
}

void PrintingWindowPage(int page) {
  auto& w = Window();
  if (!w) return;
  char label[64];
  snprintf(label, sizeof label, text::kPrintingPage, page);
  w->SetText(kText103, label);
  plat::ui::Pump();
}

void PumpPrintingWindow() {
  if (Window()) plat::ui::Pump();
}

void ClosePrintingWindow() { Window().reset(); }

}  // namespace preview
