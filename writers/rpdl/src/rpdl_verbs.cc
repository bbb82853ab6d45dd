// The RPDL verbs of the command interpreter: the ten that drive the forms the printer stores
// (matched after the engine's BIND and before its SUBF; no engine literal begins one of them,
// so the order within the table decides nothing), and RPDL's own steps of DUPL and MCKD.
//
// MKDR, PATH and RHDD arguments reach printer-disk commands as they stand: an ESC among them
// would end the command and run the rest as printer commands, so an argument with a control
// byte is refused (status -40, nothing kept, nothing sent). A store verb without its argument
// does nothing, as DUPL with too few does.
#include <cstdlib>
#include <string>

#include "abi/status.h"
#include "engine/page_setting_judge.h"
#include "engine/status.h"
#include "rpdl/rpdl_writer.h"
#include "rpdl_internal.h"

namespace rpdl {
namespace {

// The printer's names and paths are at most 255 bytes.
constexpr size_t kMaxStoreName = 255;

struct DuplState {
  int mode = -1, margin = 0;
};
DuplState& D() {
  static DuplState d;
  return d;
}

int Number(const engine::Command& cmd) { return atoi(cmd.args[0].c_str()); }

// The argument a printer-disk command may carry; false (status -40) for one with a byte
// below 0x20 or 0x7F.
bool StoreName(const engine::Command& cmd, const char* verb, std::string* out) {
  const std::string& a = cmd.args[0];
  for (unsigned char c : a)
    if (c < 0x20 || c == 0x7F) {
      Log(1, "%s: a control byte in the argument, refused\r\n", verb);
      engine::SetErrStatus(paxabi::kBadArgument, verb);
      return false;
    }
  *out = a.substr(0, kMaxStoreName);
  return true;
}

void Frmw(const engine::Command&) { S().store_mode = 2; }
void Hdno(const engine::Command& cmd) { S().form_number = Number(cmd); }
void Frmr(const engine::Command&) { S().expand = true; }
void Frmd(const engine::Command&) { S().remove = true; }
void Rhdd(const engine::Command& cmd) {
  std::string name;
  if (StoreName(cmd, "RHDD", &name)) SetPrinterGroupName(name.c_str());
}
void Reset(const engine::Command&) { PrinterReset2(); }
void Mkdr(const engine::Command& cmd) {
  std::string name;
  if (!StoreName(cmd, "MKDR", &name)) return;
  S().mkdir_name = name;
  LogAlways(5, "/{MKDR %s}/\r\n", name.c_str());
  S().mkdir_pending = true;
}
void Path(const engine::Command& cmd) {
  std::string path;
  if (StoreName(cmd, "PATH", &path)) S().hdd_path = path;
}
void Rtyp(const engine::Command& cmd) { SetPrinterKind(Number(cmd)); }
void Dird(const engine::Command&) { Pctl_HDD_RMDIR(); }

}  // namespace

const engine::BackendVerb* RpdlVerbs(int* count) {
  // literal, action, needs, exactly, keep_case, keep_blanks
  static const engine::BackendVerb kRows[] = {
      {"/{FRMW}/", Frmw},           {"/{HDNO ", Hdno, 1},
      {"/{FRMR}/", Frmr},           {"/{FRMD}/", Frmd},
      {"/{RHDD ", Rhdd, 1},         {"/{RESET}/", Reset},
      {"/{MKDR ", Mkdr, 1, -1, false, true},
      {"/{PATH ", Path, 1, -1, false, true},
      {"/{RTYP ", Rtyp, 1},         {"/{DIRD}/", Dird},
  };
  *count = static_cast<int>(sizeof kRows / sizeof kRows[0]);
  return kRows;
}

// Before the engine's duplex override: the judge sends STD_Init again when the mode changed.
void DuplVerb(const engine::Command& cmd) {
  DuplState& d = D();
  const int mode = atoi(cmd.args[0].c_str());
  engine::SetDuplexChanged(mode != d.mode);
  d.mode = mode;
  d.margin = atoi(cmd.args[1].c_str());
}

void MckdVerb(const engine::Command& cmd) {
  if (cmd.args.empty()) return;
  W().machine_kind = Number(cmd);
}

void ResetVerbState() { D() = DuplState{}; }

}  // namespace rpdl
