// Printers and ports: the enumeration calls an application (and the settings program) lists
// ports, printers, drivers and PPD entries with, and the printer and port tests. Lists come
// back in the caller's buffer as zero-terminated texts one after the other; the result is
// the number of bytes used, the count goes to a 16-bit out value.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// 1 when the own printer's jobs now go to port, 0 when the own printer cannot be opened.
int SetPrinterPort4Win32(const char* port);
// -302 the enumeration failed, -303 the buffer is too small (it keeps the texts before).
int KyEnumPorts(char* buffer, int length, short* count);
int KyEnumPrinters(char* buffer, int length, short* count);
// Each text "printer,driver".
int KyEnumDrivers(char* buffer, int length, short* count);
// Terminal-service client printers: 0 when the terminal service is not in use.
int KyEnumPrintersTS(char* buffer, int length, short* count, int with_driver);
// psout's EnumPPDFileData, or -301 when psout or its entry is missing.
int KyEnumPPDFileData(const char* ppd_file, const char* key_name, const char* key_kind,
                      char* buffer, int length, short* count);
// 1 the name is a port, 0 a printer (or nothing known).
int CheckPortNameByEnumPorts4Win32(const char* name);
// 0 ok, -1 the printer cannot be opened, -2 the port is not listed, -99 no memory.
int CheckPrinterAndPort4Win32(const char* printer, const char* port);
// Switches the open session to the back-end of another printer kind (kind text, optionally
// "/spec"; empty: the settings) and port or printer (empty or "\DEFAULT\": the settings).
// 0; -1 wrong handle; -32 not loaded or refused by [Printer] DeviceCheck (the old back-end
// stays); -9 version mismatch; -3 the port check failed.
int KySetPrinter(int handle, const char* kind, const char* port);
// out (256 bytes) gets "printer,driver,port": 0, -1 no default printer, -99 failure.
int GetDefaultPrinter4Win32(char* out);

#ifdef __cplusplus
}
#endif
