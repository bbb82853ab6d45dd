// The fax verbs of gdiout over the fax routes of gdi/fax: the sender and recipient records,
// the fax program (DDE) or mail route of output kind FAX, the fax-server connector (SDFP and
// the job's connect and disconnect) and the PC-FAX route. Linux has neither DDE nor the mail
// layer, so those routes answer as a machine without them does.
#include "gdifax/fax_verbs.h"

#include <strings.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "engine/engine.h"
#include "engine/print_manager.h"
#include "engine/status.h"
#include "gdifax/fax.h"
#include "gdiout/gdi_writer.h"
#include "gdiout/page_files.h"
#include "platform/export.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/tempfile.h"

namespace gdiout {
namespace {

struct FaxJob {
  fax::FaxSendInfo info;
  fax::DdeFaxRoute dde{fax::NoDdeClient()};
  fax::MailFaxRoute mail{fax::NoMailService()};
  fax::FaxPressConnector connector;
  fax::PcFaxRoute pcfax;
  bool sent = false;
  int printed_at_faxe = 0;  // gdiout's page count at the last FAXE
  std::string page_dir;
  // The fax-server route's pages (PCX images) since its document started.
  std::vector<std::string> pcx_pages;
};

// Fax pages are drawn at the fine fax resolution.
constexpr int kFaxDpi = 200;

FaxJob& F() {
  static FaxJob job;
  return job;
}

void EngineLogSink(int level, const std::string& text) { engine::EngineLog(level, "%s", text.c_str()); }

std::string Emulate(const char* key) { return plat::ProfileString(fax::kIni, "Emulate", key); }
bool Screen() { return strcasecmp(Emulate("Output").c_str(), "SCREEN") == 0; }
bool PrinterOutput() { return strcasecmp(Emulate("Output").c_str(), "OTHER") == 0; }
bool FaxOutput() { return strcasecmp(Emulate("Output").c_str(), "FAX") == 0; }

int FaxProgram() {
  static const char* const kNames[] = {"WinFax Pro 3.0", "StarFax for Win", "EasyFax", "MyFax", "Microsoft Fax"};
  std::string name = Emulate("Fax");
  for (int i = 0; i < 5; ++i)
    if (strcasecmp(name.c_str(), kNames[i]) == 0) return i + 1;
  return 1;
}

void SetStatus(int status) {
  if (status < 0) engine::SetErrStatus(status, "(FAX)");
  engine::State().status = status;
}

void Init() {
  static bool done = false;
  if (done) return;
  done = true;
  fax::SetLog(EngineLogSink);
}

bool FaxPressRoute() { return PrinterOutput() && gdi::FaxPressMode() != 0; }

void DocumentStarted() {
  Init();
  if (!FaxPressRoute()) return;
  // A failure (no connector, a left-over file that stays) is kept for the send to answer.
  FaxJob& f = F();
  f.pcx_pages.clear();
  if (f.connector.Connect()) f.connector.DeleteDcxFile();
}

bool MailRoute() { return FaxOutput() && FaxProgram() == fax::kMailFax; }
bool StarFaxFileMode() {
  return FaxOutput() && FaxProgram() == fax::kStarFax &&
         strcasecmp(Emulate("StarFaxSend").c_str(), "File") == 0;
}

// The fax-server route stands in for the fax printer's driver: gdiout draws the pages, and
// the DCX file the connector names is written from them when the document ends. The mail
// route prints nothing: its pages become page bitmaps for the fax document; StarFax's file
// mode appends them to its page file (TIFF).
bool PageBitmaps(int* dpi_x, int* dpi_y) {
  if (!FaxPressRoute() && !MailRoute() && !StarFaxFileMode()) return false;
  *dpi_x = *dpi_y = kFaxDpi;
  return true;
}

// One BMP file a page in the job's own folder, a landscape page turned; the width (and a
// landscape page's height) a whole number of 32 dots.
bool MailPageOut(const gdi::PageBitmap& page) {
  FaxJob& f = F();
  if (f.page_dir.empty()) f.page_dir = fax::CreateJobFolder("");
  if (f.page_dir.empty()) return false;
  gdi::PageBitmap cut = page;
  cut.width = page.width / 32 * 32;
  if (page.landscape) cut.height = page.height / 32 * 32;
  std::string path = fax::MailPagePath(f.page_dir, f.mail.pages() + 1);
  unlink(path.c_str());  // a page from before the last FAXS, in the job's own folder
  if (gdi::WriteBmpPageFile(path, cut, page.landscape) != 0) {
    fax::Log(1, "[ImageOutput2BmpFile] %s: not written\r\n", path.c_str());
    return false;
  }
  f.mail.PageWritten();
  return true;
}

bool PageOut(const gdi::PageBitmap& page) {
  FaxJob& f = F();
  if (MailRoute()) return MailPageOut(page);
  if (StarFaxFileMode()) {
    // No page file without a FAXS that reached StarFax.
    bool packbits = strcasecmp(Emulate("TiffCompression").c_str(), "None") != 0;  // default PackBits
    return !f.dde.page_file().empty() && gdi::AppendTiffPage(f.dde.page_file(), page, packbits);
  }
  if (f.pcx_pages.size() >= fax::kMaxDcxPages) {
    fax::Log(1, "DCX page %d: a DCX file holds at most %d pages\r\n",
             static_cast<int>(f.pcx_pages.size()) + 1, static_cast<int>(fax::kMaxDcxPages));
    return false;
  }
  fax::MonoPage mono;
  mono.width = page.width;
  mono.height = page.height;
  mono.stride = page.stride;
  mono.dpi = page.dpi_x;
  mono.rows = page.rows;
  f.pcx_pages.push_back(fax::EncodePcxPage(mono));
  return !f.pcx_pages.back().empty();
}

void PrintEnded() {
  if (gdi::FaxPressMode() == 0) return;
  F().connector.Disconnect();
}

int PagesSinceFaxe() { return gdi::PrintedPages() - F().printed_at_faxe; }

bool MayPrint() { return !(F().pcfax.mode() != 0 && F().pcfax.stopped()); }

std::string RoutePrinter() {
  if (F().pcfax.mode() != 0) return plat::ProfileString(fax::kIni, "PCFAX", "PrinterName");
  if (gdi::FaxPressMode() != 0)
    return plat::ProfileString(fax::kIni, "FaxPress", "Printer", "FAXPRESS API");
  return "";
}

// A MyTalk fax whose page could not be printed is dropped.
void PageFailed() { F().dde.PageFailed(FaxProgram(), FaxOutput()); }

gdi::FaxJobHooks Hooks() {
  return {DocumentStarted, PrintEnded, MayPrint, PageBitmaps, PageOut, RoutePrinter, PageFailed};
}

// The route's document ends without disconnecting from the connector.
void EndRouteDocument() {
  gdi::FaxJobHooks ending = Hooks();
  ending.print_ended = nullptr;
  gdi::SetFaxJobHooks(ending);
  gdi::ImagePrintSpoolEnd();
  gdi::SetFaxJobHooks(Hooks());
}

// A job is sent unless the print manager keeps it: with the print manager in use only when it
// prints to a real printer and did not hold the document back.
bool MaySend() {
  return !engine::PmIsUsePm() || (engine::PmDirectOutput() && engine::PmLastStartResult() != 2);
}

void SendFaxPress(const std::string& text) {
  FaxJob& f = F();
  fax::FaxPressPrinter printer;
  // The fax printer writes the DCX file when its document ends; the connector waits for it.
  printer.end_print_job = [](const std::string& dcx_path) {
    // The pages become the DCX file, written whole before it appears under its name. No
    // page: no file, and the wait for it fails.
    EndRouteDocument();
    std::vector<std::string> pages;
    pages.swap(F().pcx_pages);
    return !pages.empty() && plat::WriteFileAtomic(dcx_path, fax::JoinDcx(pages));
  };
  // A failed job's pages are dropped: nothing of it is faxed.
  printer.abort_doc = [] {
    EndRouteDocument();
    F().pcx_pages.clear();
  };
  int status = engine::State().status;
  f.connector.Send(text, printer, &status);
  SetStatus(status);
  f.sent = true;
}

}  // namespace

void FaxFrom(const engine::Command& cmd) {
  Init();
  SetStatus(F().info.SetFrom(cmd.text));
}

void FaxDear(const engine::Command& cmd) {
  Init();
  SetStatus(F().info.SetDear(cmd.text));
}

void FaxSend(const engine::Command&) {
  Init();
  FaxJob& f = F();
  int program = FaxProgram(), status = 0, ok;
  if (program == fax::kMailFax) {
    if (f.page_dir.empty()) f.page_dir = fax::CreateJobFolder("");
    ok = f.mail.AddRecipient(f.info, plat::HomeDir());
  } else {
    ok = f.dde.Send(program, f.info, &status);
  }
  SetStatus(ok ? status : -91);
}

void FaxEnd(const engine::Command&) {
  FaxJob& f = F();
  int program = FaxProgram();
  if (program == fax::kMailFax) {
    SetStatus(f.mail.Send(f.info, f.page_dir, plat::HomeDir()));
    // The page bitmaps are gone; so is their folder.
    if (!f.page_dir.empty()) rmdir(f.page_dir.c_str());
    f.page_dir.clear();
  } else {
    if (!f.dde.open()) return;
    f.dde.End(program, PagesSinceFaxe(), FaxOutput());
  }
  f.printed_at_faxe = gdi::PrintedPages();
}

void FaxStatus(const engine::Command& cmd) {
  std::string arg = cmd.args.empty() ? "" : cmd.args[0];
  SetStatus(F().dde.MyTalkStatus(FaxProgram(), arg));
}

void FaxEndMyTalk(const engine::Command&) {
  FaxJob& f = F();
  int status = f.dde.MyTalkEndFax(FaxProgram(), Screen(), PagesSinceFaxe(), FaxOutput());
  // The FAXE steps ran: the pages count from here.
  if (status == 0) f.printed_at_faxe = gdi::PrintedPages();
  SetStatus(status);
}

void FaxPress(const engine::Command& cmd) {
  Init();
  if (gdi::FaxPressMode() == 0 || !MaySend() || Screen()) return;
  if (engine::Services().rensya_output) engine::Services().rensya_output();
  if (engine::State().null_output_mode == 0) SendFaxPress(cmd.text);
  F().sent = true;
}

void PcFaxVerb(const engine::Command& cmd) {
  Init();
  if (Screen()) return;
  FaxJob& f = F();
  int status = engine::State().status;
  switch (cmd.text.size() > 5 ? toupper(static_cast<unsigned char>(cmd.text[5])) : 0) {
    case 'S':  // PCFS
      f.pcfax.SetMode(cmd.args.empty() ? 0 : atoi(cmd.args[0].c_str()));
      return;
    case 'D':  // PCFD
      f.pcfax.SetDear(cmd.text, &status);
      break;
    case 'L':  // PCFL
      f.pcfax.Start(cmd.args.empty() ? 0 : atoi(cmd.args[0].c_str()), &status);
      break;
    case 'E':  // PCFE
      f.pcfax.End(&status);
      break;
    default: return;
  }
  if (status != engine::State().status) SetStatus(status);
}

void FaxJobSignal(int type) {
  FaxJob& f = F();
  // A fax of a fax program still open at the job end (no FAXE) ends here; not when the job
  // ends for a print from the preview.
  if (type == 1 && f.dde.open() && engine::State().status != 77)
    f.dde.JobEnd(FaxProgram(), PagesSinceFaxe(), FaxOutput());
  if (type == 0) f.printed_at_faxe = 0;
  if (gdi::FaxPressMode() == 0) return;
  if (type == 0) {
    f.sent = false;
  } else if (type == 1 && !f.sent && MaySend() && !Screen()) {
    SendFaxPress("");
  }
}

void InstallFaxHooks() { gdi::SetFaxJobHooks(Hooks()); }

}  // namespace gdiout

// The fax programs' conversation procedures: the message-filter hook and the DDE callback.
// There is no DDE client here to call them; each answers 0, as for every message and
// transaction.
extern "C" {
PAXMERE_EXPORT intptr_t MyMsgFilterProc(int, uintptr_t, intptr_t) { return 0; }
PAXMERE_EXPORT uintptr_t DDECallback(unsigned, unsigned, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                                     uintptr_t, uintptr_t) {
  return 0;
}
}
