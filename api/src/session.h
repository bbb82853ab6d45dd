// The one print session of the process (module state of printapi) and the internal
// routines that the session's parts share. No threads touch it.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "abi/backend_entries.h"
#include "platform/module.h"

namespace printapi {

constexpr int kKindCount = 30;
constexpr uint8_t kNoKind = 255;

// The entries bound in a back-end, in binding order.
struct BackendEntries {
  PaxFrom1A from1A = nullptr;
  PaxAllocInitialize AllocInitialize = nullptr;
  PaxDeAlloc DeAlloc = nullptr;
  PaxGetStatus GetStatus = nullptr;
  PaxInitPrinter InitPrinter = nullptr;
  PaxStartEndSignal Start_End_Signal = nullptr;
  PaxVuzedCall VuzedCall = nullptr;
  PaxGetAttribute GetAttribute = nullptr;
  PaxSetPrinterKind SetPrinterKind = nullptr;
  PaxSetPrinterGroupName SetPrinterGroupName = nullptr;
  PaxPreLoadForm PreLoadForm = nullptr;
  // Optional (looked up by name): the data-line door of our back-ends.
  PaxFrom1AData from1AData = nullptr;
};

struct KySession {
  int handle = 0;  // 0 = no session, else the process id made positive
  int status = 0;  // the last KyStatus
  int debug = -1;  // -1 not read yet, 0 off, 1 on
  uint8_t kind = kNoKind;

  plat::ModuleHandle backend = nullptr;
  BackendEntries entries;
  plat::ModuleHandle messages = nullptr;

  std::string caption = "Paxmere for Report";
  int max_field_len = -1;
  int spool_method = 0;
  bool output_is_printer = false;
  int preview = 0;
  bool new_preview = false;
  bool preview_and_spool = false;
  int formula_lib = 0;
  std::string spec;  // the kind text after its first "/"
  bool faxpress_route = false;
  bool pcfax_route = false;

  std::string default_printer, default_driver, default_port;
  bool has_default = false;
  std::string own_printer, own_driver;
  std::string target_driver, target_printer, target_port;
  std::string pm_printer, pm_port;

  std::array<std::string, kKindCount> expected_versions;  // one slot per kind
  std::string expected_own_version;
  std::string remembered_form;
  std::string user_name, computer_name;

  // Flags owned by other parts of printapi, only read here.
  bool used_from_driver = false;
  bool viewer_mode = false;
  int viewer_status = 0;
  int use_ordwell = -1;
  std::string server_name_override;  // KySetServerName, KyUseFromPrSvr; KyQuitRemote empties it
  bool prsvr_worker = false;         // KyUseFromPrSvr: this process is a print-server worker
  bool no_server = false;
  bool preview_allowed = false;
  bool server_mode = false;
  plat::ModuleHandle server_lib = nullptr;
  // The print-server module as the back-end knows it (a number of the bridge's handle
  // table, never an address).
  int server_lib_id = 0;
  bool reprint = false;
  bool remote = false;
  bool previewer_active = false;
  bool multi_page = false;
  bool recording = false;

  // Form and page calls.
  int remembered_mode = 0;
  int calc_flag = 0;  // 1 after "/{CALC 1}/", 0 after "/{CALC 0}/"
  std::string sato_group, sato_layout;
  bool paper_eject = false;           // only while KyPaperEject runs the preview step
  const void* engine_page = nullptr;  // the engine's Page record, as KyPutPointer gave it
  // The engine's Field table and its Field-line count (KySetFieldBufPtr). Cleared whenever
  // the back-end frees its tables, so it never points at a freed table.
  const void* field_table = nullptr;
  int field_lines = 0;

  // Preview state owned by the preview calls, read here.
  int preview_page_mode = 0;  // 1 single page, 2 collected pages
  bool replay = false;        // the replay of KyPreviewEndPage runs
  bool page_flags = false;    // the page print-flag buffer exists
  int recorded_pages = 0;
  int preview_forms = 0;
  bool linked_form_mode = false;
  bool record_calls = true;  // KyCallFunc4PM function 13 switches the preview recording off
  // KyEnablePrintBTN's last switch that reached the previewer, if any: a previewer loaded
  // again in the session (after a print from the preview) gets it again.
  bool print_button_set = false;
  int print_button = 0;

  // Terminal-service state.
  bool ts_in_use = false;
  bool ts_initialised = false;
  bool ts_client_printer = false;
};

namespace session_detail {
// The session's address once it is made; null before (constant-initialised, so that it
// holds before any constructor of the library runs).
extern KySession* g_session;
KySession& MakeSession();
}  // namespace session_detail

// Inline: every field call reaches it some thirty times.
inline KySession& Session() {
  KySession* s = session_detail::g_session;
  return s ? *s : session_detail::MakeSession();
}

// True when the debug flag is on; every caller tests it before formatting a line.
inline bool DebugOn() { return Session().debug == 1; }
// The same for a caller that holds the session already.
inline bool DebugOn(const KySession& s) { return s.debug == 1; }

// Sends one command text to the back-end through from1A (a private copy: the engine may
// change the text in place). Nothing happens when from1A is not bound.
void SendCommand(const std::string& text);

// The common end of every API call: a negative status is logged at level 1 with its text.
void LogLastError();

// Run by KyQuit once the back-end is released: a part that loaded a library of its own for
// the session (the reprint's print-manager client) registers its release here, once.
void AtSessionQuit(void (*release)());
// Runs the releases AtSessionQuit registered (KyQuit, once the back-end is gone, and a KyQuit
// with a wrong handle).
void RunSessionQuitReleases();

}  // namespace printapi
