// The terminal-service client-printer library: loaded by name once per process, the calls
// printapi makes bound by name (the engine binds its print call itself). It is an outside product with no Linux counterpart, so on a normal
// machine it is not there: the load fails and every query answers "no client printers",
// which is what the system does on a machine without terminal services.
#include "terminal_service.h"

#include <cstdlib>

#include "debug_log.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "printapi/printapi.h"
#include "printapi/ts_client.h"
#include "session.h"

namespace printapi {

// Terminal Service Session ｸﾗｲｱﾝﾄ ﾌﾟﾘﾝﾀ ﾌﾟﾘﾝﾀ数=[%d]
const char kTsCountLine[] =
    "Terminal Service Session \xB8\xD7\xB2\xB1\xDD\xC4 \xCC\xDF\xD8\xDD\xC0 "
    "\xCC\xDF\xD8\xDD\xC0\x90\x94=[%d]\r\n";
// (TsEnumPrinters) で見つかったﾌﾟﾘﾝﾀ=[%s]
const char kTsPrinterLine[] =
    "(TsEnumPrinters) \x82\xC5\x8C\xA9\x82\xC2\x82\xA9\x82\xC1\x82\xBD\xCC\xDF\xD8\xDD\xC0"
    "=[%s]\r\n";
// (TsEnumPrinters)[Driver] で見つかったﾄﾞﾗｲﾊﾞ=[%s]
const char kTsDriverLine[] =
    "(TsEnumPrinters)[Driver] \x82\xC5\x8C\xA9\x82\xC2\x82\xA9\x82\xC1\x82\xBD\xC4\xDE\xD7\xB2"
    "\xCA\xDE=[%s]\r\n";

namespace {

struct TsLibrary {
  plat::ModuleHandle module = nullptr;
  TsGetErrMessagesFn get_messages = nullptr;
  TsFreeErrMessagesFn free_messages = nullptr;
  TsEnumPrintersFn enum_printers = nullptr;
  int start_messages = 0;  // how many messages the library had when it started
};

TsLibrary& Lib() {
  static TsLibrary lib;
  return lib;
}

const void* Self() { return reinterpret_cast<const void*>(&KyInit); }

void LogMessages() {
  TsLibrary& lib = Lib();
  if (!lib.get_messages) return;
  int count = 0;
  char** messages = lib.get_messages(&count);
  for (int i = 0; messages && i < count; ++i)
    if (messages[i]) LogF(3, "%s\r\n", messages[i]);
}

struct Unload {
  ~Unload() {
    if (Lib().module) plat::FreeModule(Lib().module);
    Lib() = TsLibrary{};
  }
} g_unload;

}  // namespace

void LoadTerminalServiceLib(const std::string& ini) {
  KySession& s = Session();
  s.ts_in_use = false;
  if (plat::GetProfileInt(ini.c_str(), "Printer", "forTerminalService", 0) == 0) return;
  s.ts_in_use = true;
  s.ts_initialised = false;
  TsLibrary& lib = Lib();
  lib.module = plat::LoadModule("KY32TSLB.DLL", Self());
  if (!lib.module) return;
  auto init = reinterpret_cast<TsInitializeFn>(plat::ModuleSymbol(lib.module, "TsInitialize"));
  lib.get_messages =
      reinterpret_cast<TsGetErrMessagesFn>(plat::ModuleSymbol(lib.module, "TsGetErrMessages"));
  lib.free_messages =
      reinterpret_cast<TsFreeErrMessagesFn>(plat::ModuleSymbol(lib.module, "TsFreeErrMessages"));
  lib.enum_printers =
      reinterpret_cast<TsEnumPrintersFn>(plat::ModuleSymbol(lib.module, "TsEnumPrinters"));
  if (init && init() != 0) {
    s.ts_initialised = true;
    if (lib.get_messages) lib.get_messages(&lib.start_messages);
    return;
  }
  plat::FreeModule(lib.module);
  lib = TsLibrary{};
}

void LogTerminalServiceStartMessages() {
  if (Session().ts_in_use && DebugOn() && Lib().start_messages != 0) LogMessages();
}

bool TsReady() {
  const KySession& s = Session();
  return s.ts_in_use && s.ts_initialised && Lib().module;
}

std::vector<TsClientPrinter> TsEnumClientPrinters(bool free_messages) {
  std::vector<TsClientPrinter> out;
  TsLibrary& lib = Lib();
  if (!TsReady() || !lib.enum_printers) return out;
  int count = 0;
  TsPrinterInfo* list = lib.enum_printers(&count);
  LogMessages();
  for (int i = 0; list && i < count; ++i) {
    const TsPrinterInfo& p = list[i];
    out.push_back({p.pPrinterName ? p.pPrinterName : "", p.pDriverName ? p.pDriverName : ""});
  }
  free(list);
  if (free_messages && !out.empty() && lib.free_messages) lib.free_messages();
  return out;
}

void CheckTerminalServicePrinter() {
  KySession& s = Session();
  if (!TsReady()) return;
  std::vector<TsClientPrinter> printers = TsEnumClientPrinters(false);
  s.ts_client_printer = false;
  for (const TsClientPrinter& p : printers)
    if (plat::SjisEqualNoCase(p.name, s.pm_printer)) s.ts_client_printer = true;
  if (Lib().free_messages) Lib().free_messages();
}

}  // namespace printapi
