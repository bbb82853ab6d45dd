// Printers and the spooler. The printers are those of WIN.INI [Devices] ("name=driver,port",
// always) and the CUPS destinations (when a CUPS server answers); a [Devices] entry wins over
// a CUPS destination of the same name, which is how a port change of a CUPS printer is kept.
// A RAW job goes to CUPS as a raw job, or straight to the port: "FILE:<path>" or a path (the
// file appears, complete, when the document ends), "socket://host:port" (the raw port of a
// network printer), a device path ("/dev/usb/lp0"; "LPT1:" is /dev/lp0), or "CUPS:<dest>".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct PrinterInfo {
  std::string server;  // empty for local printers
  std::string name;
  std::string share;
  std::string port;
  std::string driver;
  bool cups = false;   // delivered through CUPS
};

enum class PrinterSet { Local, Connections };

std::vector<PrinterInfo> EnumPrinters(PrinterSet set);
std::vector<std::string> EnumPorts();    // FILE:, WIN.INI [Ports] keys, and every printer's port
std::vector<std::string> EnumDrivers();  // the distinct driver names of the printers
bool FindPrinter(const std::string& name, PrinterInfo* info);  // case-insensitive name

// WIN.INI [windows] device ("name,driver,port"), else the CUPS default destination.
std::string DefaultPrinter();
bool SetDefaultPrinter(const std::string& name);
// Sets the port of a printer, kept in WIN.INI [Devices].
bool SetPrinterPort(const std::string& name, const std::string& port);

// Spooler jobs, by small handles (> 0). Every call returns false / 0 with LastError on failure.
int OpenPrinter(const std::string& name);
// As OpenPrinter, but the handle's jobs go to port (a port text as above) instead of the
// printer's own port; the printer's settings are left as they are. An empty port is the
// printer's own.
int OpenPrinterOnPort(const std::string& name, const std::string& port);
bool GetPrinterInfo(int printer, PrinterInfo* info);
// Starts a RAW document; returns the job id (> 0).
uint32_t StartDocPrinter(int printer, const std::string& doc_name, const std::string& data_type);
bool StartPagePrinter(int printer);
bool WritePrinter(int printer, const void* data, size_t size, size_t* written);
bool EndPagePrinter(int printer);
bool EndDocPrinter(int printer);
bool AbortPrinter(int printer);  // drops what the open document holds
bool PauseJob(int printer);      // holds the current job (CUPS); other ports take it as is
bool ClosePrinter(int printer);  // aborts an open document

// libcups keeps the server it first asked; this makes it follow a changed CUPS_SERVER.
void FollowCupsServer();
// True when the CUPS server libcups is pointed at takes a connection.
bool CupsServerAnswers();
// A job's title as CUPS takes it (UTF-8) from the system's Shift-JIS document name: the one
// conversion of both printing roads (raw documents and drawn pages).
std::string CupsJobTitle(const std::string& sjis_name);

}  // namespace plat
