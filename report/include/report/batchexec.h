// libbatchexec.so: print API calls recorded into a batch file and replayed through a print API
// library. A batch file is a run of records: int32 N (big-endian, the bytes after it), int32
// operation, then the arguments (int32, big-endian binary64, or int32 length and bytes, -1 for
// a null text). No header, no session handle, no replies.
#pragma once
#include <cstdint>

extern "C" {

typedef struct BatchObject BatchObject;

// path null or empty: a new temporary file, deleted by BatchClose. Otherwise the named file,
// read ("rb") when forReading, else created or emptied. Null on failure.
BatchObject* BatchCreate(const char* path, int forReading);
// 0, or -1 for an object that is not open.
int BatchClose(BatchObject* batch);
// Replays the file through the print API library of kind (1 reportrt else printapi, 2
// printapi, 3 ifacelib else printapi; 0 and 4 are outside libraries). -4971 for a damaged
// record or a call that threw, -7474 for an operation without replay, else the last status.
int BatchExecute(BatchObject* batch, int kind, int handle, int continueOnError);

// The recorders: Batch + the call's name, the call's arguments without the session handle.
// 0 when the record was written, -1 when not. X(ordinal, call, operation, signature, replay):
// replay R, the operation replays as this call; S, it shares the operation of another call
// (KylOut records KyiOut's); O, the replay has a rule of its own.
#define BATCH_RECORDERS(X) \
  X(4, KyInit, 1, N, O) X(5, KyQuit, 2, N, O) X(6, KySetForm, 3, TI, R) \
  X(7, KyEndPage, 4, N, R) X(8, KysOut, 5, TT, R) X(9, KyiOut, 6, TI, R) \
  X(10, KylOut, 6, TI, S) X(11, KyrOut, 7, TR, R) X(12, KyrOutl, 7, TR, S) \
  X(13, KysOutn, 8, TIT, R) X(14, KyiOutn, 9, TII, R) X(15, KylOutn, 9, TII, S) \
  X(16, KyrOutn, 10, TIR, R) X(17, KyrOutnl, 10, TIR, S) X(18, KyTest, 11, N, R) \
  X(19, KyCopy, 12, I, R) X(20, KyAdjust, 13, II, R) X(21, KyPage, 14, T, R) \
  X(22, KySetPrinter, 15, TT, R) X(23, KyComout, 16, T, R) X(24, KyGetStatus, 17, N, R) \
  X(25, KyAdjustd, 18, TII, R) X(26, KyAdjustm, 19, TII, R) X(27, KySeqOut, 20, T, R) \
  X(28, KyStack, 21, N, R) X(29, KyStackOut, 22, N, R) X(30, KyStartSendFax, 23, TT, R) \
  X(31, KyEndSendFax, 24, N, R) X(32, KyEnablePreview, 25, II, R) \
  X(33, KyPreviewStartPage, 26, N, R) X(34, KyPreviewEndPage, 27, N, R) \
  X(35, KySetSpoolMode, 28, I, R) X(36, KySetPageCount, 29, II, R) \
  X(37, KyPaperEject, 30, N, R) X(38, KyAttribute, 31, TT, R) X(39, KyAttributen, 32, TIT, R) \
  X(40, KyGetAttribute, 33, TTO, R) X(41, KyGetPrintFlag, 34, O, R) X(42, KyAbortDoc, 35, N, R) \
  X(43, KyEndRecord, 36, N, R) X(44, KySetQuery, 37, ITTI, R) X(45, KyCondition, 38, TI, R) \
  X(46, KyExecQuery, 39, N, R) X(47, KyPrint, 40, N, R) X(48, KySetDocName, 79, T, R) \
  X(49, KySetDocName2, 41, T, R) X(50, KyGetManageNum, 42, N, R) X(51, KyTestPalette, 43, N, R) \
  X(52, KyEnablePrintBTN, 44, I, R) X(53, KySetUseOrdwell, 45, I, R) \
  X(54, KySetDocumentSaveMode, 46, IITI, R) X(55, KySetServerName, 47, T, R) \
  X(56, KySetOutputVPrinter, 48, T, R) X(57, KySetOutputVPrinter2, 49, T, R) \
  X(58, KySetOutputPrinter, 50, TI, R) X(59, KySetSpoolFileName, 82, T, R) \
  X(60, KySetSpoolFileName2, 51, T, R) X(61, KyPreLoadForm, 52, TI, R) \
  X(62, KySetPrinterGroup, 53, T, R) X(63, KySetPrinterKind, 54, I, R) \
  X(64, KySetUserName, 55, T, R) X(65, KySetComputerName, 56, T, R) X(66, KyEndDoc, 57, N, R) \
  X(67, KyAdjustd2, 58, II, R) X(68, KyAdjustm2, 59, II, R) X(69, KyFeed, 60, II, R) \
  X(70, KyNotUseServer, 61, N, R) X(71, KySetClientInfo, 80, TT, R) \
  X(72, KySetClientInfo2, 62, TT, R) X(73, KySetUseSaveMode, 81, N, R) \
  X(74, KySetUseSaveMode2, 63, N, R) X(75, KySetCalcMode, 64, I, R) \
  X(76, KyDebugPrint, 83, TI, R) X(77, KyDebugPrint2, 65, TI, R) X(78, KyOutputQuery, 66, T, R) \
  X(79, KySetDuplex, 67, II, R) X(80, KySetTray, 68, I, R) X(81, KySetMachineKind, 69, I, R) \
  X(82, KySetCSVFileName, 70, TII, R) X(83, KySetPreviewAndSpool, 71, I, R) \
  X(84, KySetOutputBin, 72, I, R) X(85, KySetStaple, 73, I, R) X(86, KySetSort, 74, I, R) \
  X(87, KySetPunch, 75, I, R) X(88, KySendFaxPress, 78, T, R) X(89, KySetLang, 77, TT, O)

// Parameter lists by signature: N none, T text, I int32, R real, O an output text (unused).
#define BATCH_PARAMS_N
#define BATCH_PARAMS_T , const char* a
#define BATCH_PARAMS_I , int32_t a
#define BATCH_PARAMS_TT , const char* a, const char* b
#define BATCH_PARAMS_TI , const char* a, int32_t b
#define BATCH_PARAMS_TR , const char* a, double b
#define BATCH_PARAMS_II , int32_t a, int32_t b
#define BATCH_PARAMS_TIT , const char* a, int32_t b, const char* c
#define BATCH_PARAMS_TII , const char* a, int32_t b, int32_t c
#define BATCH_PARAMS_TIR , const char* a, int32_t b, double c
#define BATCH_PARAMS_TTO , const char* a, const char* b, char* out
#define BATCH_PARAMS_O , char* out
#define BATCH_PARAMS_ITTI , int32_t a, const char* b, const char* c, int32_t d
#define BATCH_PARAMS_IITI , int32_t a, int32_t b, const char* c, int32_t d

#define BATCH_DECLARE(ordinal, name, op, sig, replay) int Batch##name(BatchObject* batch BATCH_PARAMS_##sig);
BATCH_RECORDERS(BATCH_DECLARE)
#undef BATCH_DECLARE

}  // extern "C"
