// The job side of the byte road: Print-buffer records, the document of the back-end's own
// printer (spool method 0), job and page spool mode, the job signal, and the spooler that
// delivers each record (method 0 own printer, 1 RAW spooler job, 2 spool file with a page
// index). The writer-facing byte writers are in writer.h.
#pragma once
#include <cstdint>
#include <string>

namespace engine {

// A Print-buffer record: a 16-bit little-endian byte count, then the bytes.
constexpr int kRecordHead = 2;

// --- Print buffer and job control ---------------------------------------------------------------
struct JobOverrides {
  int duplex = -1, binding = -1, output_bin = -1, staple = -1, sort = -1, punch = -1;
};

struct JobState {
  bool document_started = false;
  int printer_dc = 0;        // the own printer (spool method 0): a spooler handle, 0 none
  bool dc_doc_open = false;  // a document is open on it
  int use_from_driver = -1;  // [Emulater] UseFromDriver, -1 until read
  JobOverrides overrides;
};
JobState& Job();

// Hands one record on (starting the document first where due).
void PutEscRecord(const uint8_t* record);
void CallPmEndDoc();
void CallPmEndPage();
void CallPmAbortDoc();
void ApplyJobOverrides();
int CreatePrinterDC();  // the handle, 0 none
// The document steps of the engine's page loops, stack output and job signal: the back-end's
// observe_step sees them, then StartDocument, or the writer's DocumentEnd and EndDocument.
void LoopStartDocument();
void LoopEndDocument();
int DeletePrinterDC();
// Start_End_Signal after its log line and the null-output reset: 0 start, 1 end, 2 switch.
// True when the signal's end line is due (never after a printer switch).
bool JobSignal(int type);

// --- Spooling ---------------------------------------------------------------------------------
// -1 until read; [PrintManage] SpoolMethod, or what "/{SPLM " set.
int SpoolMethod();
// The spool method as held so far, without reading it: -1 while no part of the engine has.
int SpoolMethodIfRead();
void SetSpoolMethod(int method);
int Put2Spool(const uint8_t* record);
void PmEndPage();
int PmEndDoc();
void PmAbortDoc();
// The job is over (job end, printer switch): a failure of it has been reported.
void EndSpoolJob();
// The open spooler job (method 1) cancelled and closed; its id and byte count in *job and
// *bytes (0 when none is open). The next record opens a new job.
void CancelSpoolJob(uint32_t* job, uint32_t* bytes);
void PmSetPrinterName(const char* printer, const char* port);
// The texts PM_SetPrinterName kept ("" until set).
const std::string& PmPrinterName();
const std::string& PmPortName();
void PmSetDocName(const char* name);
int PmSetSpoolFileName(const char* path);
using JobStartCallback = void (*)(uint32_t job, int user);
using BytesCallback = void (*)(uint32_t bytes, int user);
void PmSetCallbackAdr(JobStartCallback on_job_start, BytesCallback on_bytes, int user);
// The callbacks PM_SetCallbackAdr set, for a writer that starts its own documents (none set:
// nothing happens).
void CallJobStartCallback(uint32_t job);
void CallBytesCallback(uint32_t bytes);
bool BytesCallbackSet();
// The document name the spooler uses: PM_SetDocName's, else the default document name.
std::string SpoolDocName();
// The name PM_SetDocName kept ("" until set).
const std::string& PmDocName();
// The spool file name PM_SetSpoolFileName kept, and the index file name it derived ("" until
// set).
const std::string& SpoolFileName();
const std::string& SpoolIndexName();
// A terminal-service client printer takes file: the client-printer library printapi loaded
// (KY32TSLB.DLL) prints it on printer through its entry point entry (file, printer, document
// name). False when the library is not loaded, lacks the entry or refuses the file (its
// messages are logged at level 1).
bool HandFileToClientPrinter(const char* entry, const std::string& file,
                             const std::string& printer, const std::string& doc);
// The client printer's own resolution from the same library (TsGetResolution): false when
// the library is not loaded, lacks the entry or fails (its messages are logged at level 1).
bool ClientPrinterResolution(const std::string& printer, int* x, int* y);

// --- Page output ------------------------------------------------------------------------------
// The page loop of a complete page (installed as Services().batch_output): 1 printed, 0 not.
int BatchOutput();
// "/{TEST}/": one page of test data.
void TestPrint();
// "/{TPAL}/": the palette test page: the fields "P<n>_R", "_G", "_B", "_C", "_M", "_Y", "_K"
// of the form get palette entry n (0-15) as decimal texts, then the page prints once per
// enabled page part. No form: status -23.
void PaletteTestPage();
struct PaletteCmyk {
  int c, m, y, k;
};
PaletteCmyk PaletteEntryCmyk(int r, int g, int b);
// The banner after the job (the ESC/Page job signal, Variant::kEscPage): the banner page when
// [Banner] BannerFlg is on and BannerTiming is not 0, as the page loop read them.
void JobEndBanner();
// The banner settings, read now when no page of this load has read them: a job without
// output whose build prints the banner after the job without the output test (RPDL).
void ReadBannerInfoOnce();
// The job signal of a build with writer page brackets (PageLoopVariant): the page loop's
// side of Start_End_Signal(type) for types 0 and 1; true when the signal's end line is due:
// in job spool mode only, and at the job end only for a job that opened the writer.
bool PageBracketsJobSignal(int type);
// The test texts into the output slots of every Field.
void SetTestPrintData();
// Forgets the page loop's state (writer started, form registered, banner printed).
void ResetPageLoop();
// Replay of a stored page (PM_PutOnePage): the page's layout was done when it was stored.
void SetPageReplay(bool on);

// Sees every record's payload before the spooler delivers it (tests of the record cut).
using RecordTap = void (*)(const uint8_t* payload, int length);
void SetRecordTap(RecordTap tap);

// Forgets every job and spool state of this load (files closed, no handle), for tests that
// run several jobs in one process.
void ResetJobState();
// Everything a job leaves in the library (the engine's state, the job and its spool, the page
// loop, the writer's own) back to what a fresh load gives.
void ResetSessionState();

}  // namespace engine
