// Printers and ports of printapi's own (the exports are in printapi/printers_ports.h) and
// the routines the session calls.
#pragma once
#include <string>
#include <vector>

namespace printapi {

// The own printer: the first WIN.INI [PrinterPorts] key (then printer name) that contains
// name_part, else name_part itself (with message 363 when [Printer] Output is "Port").
std::string FindOwnPrinter(const std::string& name_part);
// 0 ok, -1 the printer is not listed, -2 the port is not listed, -99 no memory.
int CheckOwnPrinterAndPort(const std::string& printer, const std::string& port);
// The comma-separated items of text: "a,,b," gives "a", "", "b", "".
std::vector<std::string> SplitAtCommas(const std::string& text);
// The port the own printer's jobs go to (set by SetPrinterPort4Win32), "" when none.
const std::string& OwnPrinterJobPort();

// Windows printers: chooses the own printer and driver names; answers 2 (the NT line).
int SelectOwnPrinterNames(std::string* printer, std::string* driver);
// The default printer as "printer,driver,port": 0, or -1 when there is none.
int GetDefaultPrinter4Win32(std::string* out);
// 1 when the own printer now prints to port.
int SetPrinterPort4Win32(const std::string& port);

}  // namespace printapi
