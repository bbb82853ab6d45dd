// The terminal-service client printers (printapi/ts_client.h): the library loaded once per
// process when the settings ask for it, and the queries of KyInit, KySetPrinter and the
// printer enumerations. Without the library every query answers as on a machine without
// terminal services.
#pragma once
#include <string>
#include <vector>

namespace printapi {

struct TsClientPrinter {
  std::string name, driver;
};

// [Printer] forTerminalService of ini non-zero: load KY32TSLB.DLL and initialise it (at the
// first KyInit of the process).
void LoadTerminalServiceLib(const std::string& ini);
// With the log on, the messages of a library that had any when it started are logged (3).
void LogTerminalServiceStartMessages();
// The library is in use and initialised.
bool TsReady();
// The session's client printers (none when not ready); the library's messages are logged at
// level 3. free_messages: TsFreeErrMessages after a list with printers, as the enumerations
// do.
std::vector<TsClientPrinter> TsEnumClientPrinters(bool free_messages);
// Sets the session's client-printer flag: the print-manager printer is a client printer.
void CheckTerminalServicePrinter();
// The log line of the client printers' count and the line of each printer.
extern const char kTsCountLine[];
extern const char kTsPrinterLine[];
extern const char kTsDriverLine[];

}  // namespace printapi
