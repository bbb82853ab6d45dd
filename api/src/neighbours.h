// Routines of printapi that the session calls but that belong to calls built later (Windows
// printers and ports, preview, fax, print manager, remote spool server, viewer mode). Each
// is a stand-in that does the least its caller expects; the files that build the real
// routine replace the stand-in in neighbours.cc.
#pragma once
#include <string>

namespace printapi {

// Windows printers: chooses the own printer and driver names; answers 2 (the NT line).
int SelectOwnPrinterNames(std::string* printer, std::string* driver);
// The default printer as "printer,driver,port": 0, or -1 when there is none.
int GetDefaultPrinter4Win32(std::string* out);
// 1 when the own printer now prints to port.
int SetPrinterPort4Win32(const std::string& port);
// The PC-FAX printer that prints to port, "" when none.
std::string GetPcFaxPrinter(const std::string& port);

// Remote spool server: the server's session handle, -1 not configured, -111 local.
int ConnectSpoolServer();
void ReleaseSpoolSemaphore();

// Preview: the status the preview start leaves.
int KyEnablePreviewStart(int handle);

// Print manager bridge.
int KyCallFunc4PM(int number);
void KySetUseSaveMode();
void SetPmUserAndComputer(const std::string& user, const std::string& computer);

// Linked forms of the field calls.
void LinkFormSaveDataClear();
void LinkFormDataSave(int handle, const std::string& form);

// Preview recording: appends one ApiCallRecord to the function file; closes the recorded
// page; prints the recorded pages through the real back-end.
void RecordApiCall(const std::string& record);
// A call records itself: the previewer is active and recording is on.
bool Recording();
void SetEndPage4Preview();
void PrintToPrinter();

// 1 when [SpoolMode] Mode is set and not "0".
int IsJobSpoolMode();

}  // namespace printapi
