// The print manager as the engine reaches it: the bindings of the outside libraries
// (document store DADE32.DLL, print-manager client ZUDERA32.DLL, server message library
// QZRSVRM.DLL), the print server window, and the engine's print-manager state. The blocks
// passed to those libraries and the document record are abi/print_manager_blocks.h.
//
// The libraries are loaded by name through the module loader; where no such product is
// installed they do not load and the callers take their "library missing" path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "abi/print_manager_blocks.h"
#include "engine/tables.h"

namespace engine {

// DADE32.DLL, the document store.
struct PmDocStoreApi {
  void* module = nullptr;
  void* KyPmCreateManageData = nullptr;
  void* KyPmCreateTemporaryFile = nullptr;
  void* KyPmWrite2Temporary = nullptr;
  void* KyPmGetManageDataCount = nullptr;
  void* KyPmDeleteManageData = nullptr;
  void* KyPmConvertZEV2PM = nullptr;
  void* KyPmFieldConvertZEV2PMEx = nullptr;
  void* KyPmUpdateManageData = nullptr;
  void* KyPmReadManageData = nullptr;
  void* KyPmWriteEndTemp = nullptr;
  void* KyPmReadFromTemporaryEx2 = nullptr;
  void* KyPmFieldConvertPM2ZEVEx = nullptr;
  void* KyPmConvertPM2ZEV = nullptr;
};

// ZUDERA32.DLL, the print-manager client.
struct PmClientApi {
  void* module = nullptr;
  void* KyPmInit = nullptr;
  void* KyPmQuit = nullptr;
  void* KyPmReqNoSpoolReport = nullptr;
  void* KyPmQueryPaperChange = nullptr;
  void* KyPmMoveDocument = nullptr;
  void* KyPmStopDocument = nullptr;
  void* KyPmForMoveDoc = nullptr;
  void* KyPmDeleteDocument = nullptr;
  void* KyPmEnumPrinters = nullptr;
  void* KyPmGetDefaultPrinter = nullptr;
  void* KyPmOpenDocFile = nullptr;
  void* KyPmReadDocFile = nullptr;
  void* KyPmCloseDocFile = nullptr;
  void* KyPmGetPrintFlag = nullptr;
  void* KyPmSetSpoolInfo = nullptr;
};

// Loads the library by name and binds every entry it has (missing ones stay null). False with
// every entry null and LastError set when the library does not load.
bool BindPmDocStore(PmDocStoreApi* api);
bool BindPmClient(PmClientApi* api);
void FreePmDocStore(PmDocStoreApi* api);
void FreePmClient(PmClientApi* api);
// The event-log entry of the server message library; module_handle is the non-zero number
// printapi passed with "/{SRVC ". Null when the library is not installed.
PutEventLogFn FindPutEventLog(unsigned long module_handle);
// Sends one block to the print server window: [PrintManage] hWndPrSvr names it (here the
// absolute path of its Unix datagram socket). False when there is none or it did not take it.
bool SendToPrintServer(const void* block, size_t bytes);

// --- Engine print-manager state (print_manager.cc) ------------------------------------------
bool PmIsUsePm();
int PmInitialize();
int PmStartDocument();
void PmEndJobDocument();
void PmPaperChangeQuery(int flag);
void SetVarnbyTarget(const char* command);
void PmNotUsePm();
int PmGetManageNum();
void PmSetClientInfo(const char* computer, const char* user);
// The computer name PM_SetClientInfo gave; empty when none.
const std::string& PmClientComputer();
void PmSetOutputPrinter(const char* printer, int look_ahead);
void PmSetOutputVPrinter(const char* group, int group_flag);
void PmSetDocSaveMode(int mode, int value1, int value2, const char* text);
int PmSetUseSaveMode();
// Print-manager use forced for one call (PM_PutOnePage): returns the previous value.
int PmSwapUse(int use);
bool PmDirectOutput();
bool PmHold();
// What the last PmStartDocument answered for its page (2: the document is held back).
int PmLastStartResult();
// The output printer that PM_SetOutputPrinter named (empty: none).
const std::string& PmOutputPrinter();
// The document name template expansion and the padding of its inserts.
std::string ExpandDocName(const std::string& tmpl);
std::string PadStrLen(const std::string& text, int width);
// Print-server notices of a first printing (the spooler's job start, byte count, page end).
int SpoolAndPrn1st(const DocumentRecord& rec);
void SpoolPrintSetJob(uint32_t job);
void SpoolPrintSetSpoolSize(uint32_t bytes);
void SpoolPrintSetEndPage();
// The record of the document being stored: 0, or -1 when there is none.
int PmReadCurrentRecord(uint8_t* record, int size);
// Print-data file mode (PM_SavePrintDataFileName): flag not 0 forgets the last file's name and
// switches the mode on; flag 0 copies that name (at most 299 bytes and the NUL) into buffer,
// when there is one, and switches it off. While it is on, print-manager spooling stores every
// page in the Comout form to a "#VP" temporary file of the engine's own and no document record.
void PmSavePrintDataFileName(int flag, char* buffer);
bool PmPrintDataFileMode();
// Back to a fresh load's print-manager state, at every session start (ResetSessionState):
// only print-data file mode and its last file's name stay, the holding program's.
void ResetPrintManager();

// Replaying a stored page (print_manager_pages.cc).
int PmSetDataPtrs(PmTableSet* set, const PmCounts* counts);
int PmPutOnePage(int mode, PmTableSet* set, uint32_t mask, int test);
// The pictures a stored page hands over in memory (the table set of the last PM_SetDataPtrs,
// until its PM_PutOnePage): the block of Bitmap object index or of field data slot slot, or
// null. The picture output's bitmap_memory and slot_memory entries are these.
void* PmBitmapMemory(int index);
void* PmSlotMemory(int slot);

}  // namespace engine
