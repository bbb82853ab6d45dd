// The fax verbs of gdiout over the fax routes of gdi/fax: the sender and recipient records,
// the fax program (DDE) or mail route of output kind FAX, the fax-server connector (SDFP and
// the job's connect and disconnect) and the PC-FAX route. Linux has neither DDE nor the mail
// layer, so those routes answer as a machine without them does.
#include "gdiout_fax.h"

#include <strings.h>

#include <cstdlib>

#include "engine/engine.h"
#include "engine/status.h"
#include "gdifax/fax.h"
#include "gdiout/gdi_writer.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace gdiout {
namespace {

struct FaxJob {
  fax::FaxSendInfo info;
  fax::DdeFaxRoute dde{fax::NoDdeClient()};
  fax::MailFaxRoute mail{fax::NoMailService()};
  fax::FaxPressConnector connector;
  fax::PcFaxRoute pcfax;
  bool sent = false;
  int pages_since_faxe = 0;
  std::string page_dir;
};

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

void DocumentStarted() {
  Init();
  if (!PrinterOutput() || gdi::FaxPressMode() == 0) return;
  // A failure (no connector, a left-over file that stays) is kept for the send to answer.
  FaxJob& f = F();
  if (f.connector.Connect()) f.connector.DeleteDcxFile();
}

void PrintEnded() {
  if (gdi::FaxPressMode() == 0) return;
  F().connector.Disconnect();
}

bool MayPrint() { return !(F().pcfax.mode() != 0 && F().pcfax.stopped()); }

void SendFaxPress(const std::string& text) {
  FaxJob& f = F();
  fax::FaxPressPrinter printer;
  // The fax printer writes the DCX file when its document ends; the connector waits for it.
  printer.end_print_job = [](const std::string&) {
    gdi::SetFaxJobHooks({DocumentStarted, nullptr, MayPrint});
    gdi::ImagePrintSpoolEnd();
    gdi::SetFaxJobHooks({DocumentStarted, PrintEnded, MayPrint});
    return true;
  };
  printer.abort_doc = [] {};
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
  } else {
    if (!f.dde.open()) return;
    f.dde.End(program, f.pages_since_faxe, FaxOutput());
  }
  f.pages_since_faxe = 0;
}

void FaxStatus(const engine::Command& cmd) {
  std::string arg = cmd.args.empty() ? "" : cmd.args[0];
  SetStatus(F().dde.MyTalkStatus(FaxProgram(), arg));
}

void FaxEndMyTalk(const engine::Command&) { SetStatus(F().dde.MyTalkEndFax(FaxProgram(), Screen())); }

void FaxPress(const engine::Command& cmd) {
  Init();
  if (gdi::FaxPressMode() == 0 || Screen()) return;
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
  if (gdi::FaxPressMode() == 0) return;
  if (type == 0) {
    f.sent = false;
  } else if (type == 1 && !f.sent && !Screen()) {
    SendFaxPress("");
  }
}

void InstallFaxHooks() { gdi::SetFaxJobHooks({DocumentStarted, PrintEnded, MayPrint}); }

}  // namespace gdiout
