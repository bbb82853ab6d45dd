// The preview's own state and the routines its calls share (preview_calls.cc records and
// shows, preview_replay.cc replays). The flags other calls read (previewer active, recording,
// collection started, preview mode, replaying, page count) stay in the session.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "preview_records.h"

namespace printapi {

using PreviewInfoCallback = int (*)(int what, int page, void* slots);

struct PreviewState {
  // The four work files; the function file stays open while a preview records.
  FunctionFile function_file;
  std::string function_path, print_path, field_path, color_path;
  bool named = false;

  std::vector<int32_t> page_table;  // records of each closed page of the file, the first first
  // Pages of the table closed before the collection being recorded started (one shown and
  // closed unprinted): the function file holds their records first. The showing starts
  // after them (at earlier_bytes); a print replays them unprinted, so the collection finds
  // what they set up (its form, its settings). The collection's page n is table entry
  // earlier_pages + n - 1.
  int earlier_pages = 0;
  uint64_t earlier_bytes = 0;
  uint64_t written_bytes = 0;  // the function file's length
  uint64_t closed_bytes = 0;   // its length at the last closed page
  int current_count = 0;       // records since the last closed page; FuncExe's count
  int total_records = 0;       // records in the function file
  int longest = 0;
  int trailing = 0;
  // What the closed pages' records may leave for later pages (NotePageRecord in
  // preview_calls.cc): a step back starts at the page's own records only when none does.
  bool pages_carry_state = false;
  bool open_page_carries = false;  // of the page being recorded, until it is closed
  int open_page_ends = 0;          // its KyEndPage records
  bool open_page_ended = false;    // its last record is a KyEndPage
  std::string form_record;         // the first KySetForm record of the recording
  // Where each page's records start in the function file, as the showing replay of
  // KyPreviewEndPage reached them (by page number; -1 not reached yet).
  std::vector<int64_t> page_starts;
  bool cancelled = false;
  // The recording broke (359/360): the status a later print replay returns (-33 the work
  // file could not be made, -34 a record could not be written).
  int failed_status = 0;
  // A replay met a damaged work file: the print returns -34 instead of printing less.
  bool replay_damaged = false;
  std::string saved_output;
  // [Emulate] Output as the session's first KyEnablePreview found it (absent: nullopt), put
  // back when the preview is switched off and at KyQuit (RestoreOutput).
  bool output_kept = false;
  std::optional<std::string> output_before;

  std::vector<uint8_t> print_flags, change_flags;
  std::vector<uint32_t> page_offsets;
  int print_page = 0;
  int field_fd = -1;
  int field_len = kMinFieldFileLen;
  bool read_form_again = false;
  int print_failure = 0;  // what the last PrintToPrinter failed with, 0 when it printed

  // Preview and spool: the local session's handle while a spool-server session prints the
  // previewed job (a collected preview keeps that session until KyQuit).
  int spool_local_handle = 0;
  bool spool_run = false;

  PreviewInfoCallback info = nullptr;
  int info_counter = 0;
};

PreviewState& Preview();

// Kinds SCREEN, PRINTER and FAX print through gdiout itself.
bool PreviewerIsBackend(int kind);

// Plays current_count records from offset (-1: from where the file stands); the records read.
int FuncExe(long long offset);
// Rewinds the function file and tells the previewer to clear its repetition counters.
void RewindForReplay();
// Brings back the session kind's back-end without a printer: 0 or the failing status.
int LoadDllWithoutPrinter();
// Loads gdiout as previewer with its set-up texts (not InitPrinter): 0 or the status.
int LoadPreviewer(bool full_setup);
// InitPrinter on the freshly loaded back-end; on failure the status is GetStatus, the
// back-end is unloaded and the session closed. True when it started.
bool StartLoadedBackend();
// Start_End_Signal(1), DeAlloc, unload.
void EndAndUnloadBackend();
// The function file closed and deleted, the page counts cleared.
void DropFunctionFile();
// The other three work files deleted and every name cleared.
void DropOtherWorkFiles();
// An export of printapi itself by name (the replay calls the exports).
void* ApiEntry(const char* name);

// A print replay is at a page closed before the collection started (printed by nobody: the
// engine's print and field questions answer 0 without asking the info callback).
bool EarlierPagePrinting();
// Replays the closed pages as a print (one page and no collected preview: every record);
// end_command sends the previewer's end of replay.
void ReplayPages(bool end_command);
// Pages the user changed in the previewer.
int ChangedPages();
// The print answer with preview and spool: the recorded job replayed through a spool-server
// session; 0 or the failing status (no server session).
int PrintPreviewViaServer(int changed);
// One page's field texts (page from 1) to the server as preview data of kind 3.
int SendPreviewFieldPage(int page, const std::string& packet);
// KyQuit in remote mode: true when the remote session is the collected preview's print, so
// the quit ends it and then the local session (QuitPreviewSpool, the remote result).
bool PreviewSpoolQuitPending();
int QuitPreviewSpool(int handle);

// KyQuit's part: true when the collected preview was printed and the job end is to be
// signalled again on the real back-end.
bool PreviewPrintAtQuit(int* status);
// KyQuit's cleanup of the work files and the preview buffers.
void PreviewQuitCleanup();

}  // namespace printapi
