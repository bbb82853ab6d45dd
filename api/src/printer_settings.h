// The session's printer settings: default printer, [Printer] kind and port, and the names
// handed to the print manager.
#pragma once
#include <string>

namespace printapi {

constexpr const char* kQzreport = "QZREPORT.INI";

// A setting cut at width bytes (never inside a double-byte character); "" when absent.
std::string ReadSetting(const char* section, const char* key, int width,
                        const char* file = kQzreport);
void WriteSetting(const char* section, const char* key, const std::string& value);
void DeleteSetting(const char* section, const char* key);
// An [Emulate] key of the hand-over to the back-end (the previewer's work files, page and
// mode keys, Output, PrinterPorts): written to the file as before and kept for this process,
// so that a job previewing in another process at the same time never reads it, nor this one
// theirs.
void WriteHandOver(const char* key, const std::string& value);
// A key of the session's printer that the back-end of this process reads ([Printer]
// QZDriver, QZType, QZPort, PrinterName, OutPort; [PCFAX] PrinterName; [Emulater]
// UseFromDriver, a job run by the printer driver): written to the file as before and kept for
// this process, as the [Emulate] hand-over keys are, so that a job started at the same time
// in another process never sends this one's pages to its printer (or back to its driver).
void WritePrinterHandOver(const char* section, const char* key, const std::string& value);
void DeletePrinterHandOver(const char* section, const char* key);
// The session starts: the work-file names read as none until its preview names its own
// (another process's would name files in use), every other hand-over key as the file says.
void StartHandOver();
// The session ended: the hand-over keys are read from the file again.
void EndHandOver();

void ReadDefaultPrinter();
void ReadPrinterDeviceSettings(std::string* kind_text, std::string* port_text);
// Cuts kind_text at its first "/" and returns what followed it ("" when none).
std::string SplitKindSpec(std::string* kind_text);
// The print-manager printer and port (spool methods 1 and 2); write_names also records
// them in [Printer] PrinterName and OutPort when the session names a Windows printer.
void SetPrintManagerNames(bool write_names);

}  // namespace printapi
