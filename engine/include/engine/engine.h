// Module state of the engine in one back-end: the lifecycle settings, the field data slots
// (FieldBuff), the page-input state of the command interpreter, and the points where a
// back-end or a later engine part plugs in (the back-end descriptor, the verb actions and
// the engine services). Each back-end links its own copy, so each has its own state.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_limits.h"
#include "abi/field_slot.h"
#include "engine/tables.h"
#include "platform/module.h"

namespace engine {

// --- Field data slots -----------------------------------------------------------------
// FieldSlot: abi/field_slot.h (printapi reads the slots by address too).

// One mField occurrence: its text (MaxFieldLen + 1 bytes) and a count.
struct MFieldBuffer {
  char* str;
  int32_t Count;
};

constexpr int kPrintBuffSize = 256;
constexpr int kDefaultMaxFieldLen = 256;

enum InputMode { kSequenceMode = 1, kFieldMode = 2 };

struct EngineState {
  int status = 0;
  // The detail SetErrStatus gave with the status it kept ("Stretch Format Error(01)"); it
  // belongs to the status only while that is not 0.
  std::string status_detail;
  bool debug_on = false;  // [Debug] Debug "ON": SetErrStatus logs its messages
  int trace_level = 0;    // DBGM: engine log lines only while not 0
  plat::ModuleHandle messages = nullptr;

  int max_field_len = kDefaultMaxFieldLen;
  int escape_buff_len = 4096;
  std::string doc_name;
  int print_adjust_method = -1;  // -1: not read in this load
  int print_adjust_full_path = 0;
  std::string print_adjust_file;
  std::string null_output_verb;
  bool take_over_tray = false;
  bool initialised = false;

  char* PrintBuff = nullptr;
  int print_fill = 0;
  char* EscBPrintBuff = nullptr;
  int esc_fill = 0;

  // FieldBuff: slot pointer arrays, the record blocks and the text block.
  FieldSlot** in_slots = nullptr;
  FieldSlot** pFieldBuff = nullptr;
  FieldSlot* in_records = nullptr;
  FieldSlot* out_records = nullptr;
  char* slot_texts = nullptr;
  int slot_total = 0;                  // slots made (the Field count, spares included)
  int slot_len = kDefaultMaxFieldLen;  // MaxFieldLen the slots were made with
  MFieldBuffer* mfield_buffers = nullptr;
  char* mfield_texts = nullptr;
  int mfield_total = 0;

  // Page input.
  int input_mode = kSequenceMode;
  int current_field = 0;
  bool field_selected = false;
  std::string field_name;
  int repeat_index = -1;
  // The last "/{RPID " named an occurrence past 255, which it cannot reach (-22): the data
  // line that follows is dropped with the same answer. Cleared by the next RPID, FDID and
  // page end.
  bool repeat_refused = false;
  bool data_received = false;
  bool fRealData = false;
  int overflow_p = 0;     // P
  int repeat_offset = 0;  // O
  bool fEndPage = true;
  bool form_switched = false;
  bool return_form_kept = false;
  std::string return_form;
  int null_output_mode = 0;
  bool layout_page_pending = false;

  // What READ and the page verbs keep.
  std::string form_path;
  std::string form_drive, form_folder, form_name, form_ext;
  int forms_read = 0;
  std::string stack_mask;
  int remembered_tray = -1;
  bool form_new = false;
  bool form_reread = false;
  int eject_switch = 0;
  int calc_switch = 0;
  bool print_server = false;
  bool layout_check = false;
  int layout_check_kind = 0;
  bool terminal_service = false;
  bool pause = false;
  std::string spec_driver;
  std::string pm_language;
  bool viewer_redirect = false;
};

// The module state, one per back-end library (every symbol but the exports is local). A
// constant-initialised global (engine_state.cc), so that the dozen reads of a field call test
// no guard; it lives from the library's load to its unload.
namespace detail {
extern EngineState g_state;
}  // namespace detail
inline EngineState& State() { return detail::g_state; }
// Clears every state of one load (used when a test reuses the engine in one process).
void ResetEngineState();

// Slots in use: the data slots of the loaded form, never more than were made. Inline: the
// field passes ask for it at every field.
inline int SlotsInUse() {
  const int in_use = Tables().slot_count;
  const int made = State().slot_total;
  return in_use < made ? in_use : made;
}

// --- Lifecycle (the exports call these) ----------------------------------------------------
int InitPrinterEntry(void* messages);
int AllocInitializeEntry(const char* path);
int DeAllocEntry();
void FreeAtDetach();

// --- Slots --------------------------------------------------------------------------------
void SetFieldSlotOffsets();
void SetMFieldSlotOffsets();
void ResetPageInput();
void ClearFieldData();
// Set from AllocInitialize's new slots to the MODE that ends a form's set-up: the READ and MODE
// of that set-up find the slots clean and skip clearing them. Any other command, data line or
// slot rebuild in between ends it.
void EndFreshSlots();
void ClearRepeatFieldData();
int FindFieldByName(const char* name);
// The same for a name whose length is known (name[length] is its terminating zero).
int FindFieldByName(const char* name, size_t length);
int FindMFieldByName(const char* name);

// --- Interpreter --------------------------------------------------------------------------
int CommandExe(int length, char* text);
// The same for a text of n bytes before its first zero, n not above length (From1A measured it).
int CommandText(int length, char* text, size_t n);
// Loads the form of READ: 0 loaded, else the status is set. The form reader when this
// back-end has one, else -30.
int ReadFormDefinitionHook(const char* path);
int From1A(int length, char* text);
// One line of field data, stored as data even when it begins with "/{" (from1AData).
int From1AData(int length, const char* text);
void SetSeqFieldOrder();

// A command being run: its text (upper-cased unless the verb keeps case), its arguments
// and the row of the verb table it matched.
struct Command {
  std::string text;
  std::vector<std::string> args;
  int verb = -1;
};

// The 72 verbs, in table order. A verb whose action belongs to another engine part runs the
// action installed for it (SetVerbAction); with none installed it is recognised and does
// nothing beyond the checks and statuses of the table.
enum Verb : int {
  kVerbREAD,
  kVerbMODE,
  kVerbTEST,
  kVerbADJT,
  kVerbDON,
  kVerbDOFF,
  kVerbSLSP,
  kVerbSTKM,
  kVerbSTKP,
  kVerbSTKD,
  kVerbPAPR,
  kVerbMINI,
  kVerbFDID,
  kVerbEOFD,
  kVerbRPID,
  kVerbCOPY,
  kVerbADJM,
  kVerbJUMP,
  kVerbPOVF,
  kVerbDBGM,
  kVerbEJCT,
  kVerbATTR,
  kVerbATTN,
  kVerbREPEATCLEAR,
  kVerbSATOCUT,
  kVerbABORT,
  kVerbRENSYA,
  kVerbENDDOC,
  kVerbPLNG,
  kVerbADJ2,
  kVerbADM2,
  kVerbFEED,
  kVerbXATR,
  kVerbCALC,
  kVerbRIDC,
  kVerbUSEPRSVR,
  kVerbFCLB,
  kVerbDUPL,
  kVerbTRAY,
  kVerbMCKD,
  kVerbSEQC,
  kVerbSRVC,
  kVerbCSVF,
  kVerbPVSP,
  kVerbOBIN,
  kVerbSTAP,
  kVerbSORT,
  kVerbPNCH,
  kVerbLQTP,
  kVerbFAXP,
  kVerbSDFP,
  kVerbSPLM,
  kVerbOWVIEWER,
  kVerbRESO,
  kVerbOWLK,
  kVerbFNUM,
  kVerbSPEC,
  kVerbCOLR,
  kVerbADFR,
  kVerbTSPR,
  kVerbGETV,
  kVerbSTOP,
  kVerbSFNT,
  kVerbDEJT0,
  kVerbDEJT,
  kVerbBIND,
  kVerbSUBF,
  kVerbRECS,
  kVerbGETP,
  kVerbSUBX,
  kVerbRECX,
  kVerbCHKS,
  kVerbCount
};
static_assert(kVerbCount == 72);

using VerbAction = void (*)(const Command& cmd);
// Sets the action of a verb that belongs to another engine part (FillEngineServices sets them
// all; tests replace some). False for a verb past the table.
bool SetVerbAction(int verb, VerbAction action);
VerbAction GetVerbAction(int verb);
// The literal of a verb as matched ("/{READ ", "/{TEST}/").
const char* VerbLiteral(int verb);

// --- Engine services of other parts -------------------------------------------------------
// Steps the interpreter and the lifecycle call in other engine parts. Null = not built in
// this back-end: the step is skipped (a page end prints nothing, a form read fails).
struct EngineServices {
  void (*batch_output)() = nullptr;  // print the composed page
  void (*stack_page)() = nullptr;    // store the page in the stack
  void (*set_stack_end_flag)(bool end) = nullptr;
  bool (*stack_mode)() = nullptr;  // Page StackMode is on
  void (*store_subform_field_data)(int field, int slot) = nullptr;
  void (*restore_after_layout_page)() = nullptr;
  void (*rensya_output)() = nullptr;  // pending repeated copies
  bool (*rensya_in_progress)() = nullptr;
  int (*rensya_copy_index)() = nullptr;  // nFormCopyIdx: the copies made of the sheet so far
  void (*clear_rensya_fields)() = nullptr;
  bool (*pm_is_use_pm)() = nullptr;
  void (*comout_put_line)(const char* text, int command, const Command* cmd) = nullptr;
  void (*vuzed_init)(int mode) = nullptr;
  int (*vuzed_call)(const char* formula, char* result) = nullptr;
  int (*get_attribute)(const char* field, const char* item, char* out) = nullptr;
  void (*alloc_init_report)() = nullptr;
  void (*forget_rensya_originals)() = nullptr;
  void (*pm_initialize)() = nullptr;
  void (*pm_end_job)() = nullptr;  // the print-manager document's job end, after PM_EndDoc
  void (*pm_paper_change_query)(int flag) = nullptr;
  // The job start / end / switch work; true when Start_End_Signal's end line is due.
  bool (*job_signal)(int type) = nullptr;
  void (*delete_temp_pictures)() = nullptr;
  void (*free_vuzed_dll)() = nullptr;
  void (*free_gaiji_font_map)() = nullptr;

  // Steps of the page loop (BatchOutput, TestPrint) that the report layout, the repeated
  // copies, the paper reduction, the formulas and the print manager fill in. The int
  // results: 0 = failed / stop (form_copy_exe: the page goes on with the next copy).
  void (*layout_last_processing)() = nullptr;
  int (*add_subform_frame)() = nullptr;
  int (*remake_data_4_tuzuri)() = nullptr;
  void (*clear_record_selection)() = nullptr;
  int (*form_copy_exe)() = nullptr;
  void (*keep_page_commands)() = nullptr;
  void (*get_reduce_size_info)() = nullptr;
  void (*size_save)() = nullptr;
  void (*size_exc)() = nullptr;
  void (*size_restore)() = nullptr;
  void (*size_free)() = nullptr;
  void (*calc_field_formulas)() = nullptr;
  void (*edit_field_formulas)() = nullptr;
  int (*pm_start_document)() = nullptr;  // 0 stop, 1 go on, 2 held by the print manager
  bool (*pm_direct_output)() = nullptr;  // the print manager's direct-output flag
  bool (*pm_hold)() = nullptr;           // the print manager's hold flag
  void (*restore_object_masks)() = nullptr;
  void (*restore_form_parts)() = nullptr;
  void (*reset_rensya_page)() = nullptr;  // nFormCopyIdx = 0 and the page state cleared
  void (*restore_form_originals)() = nullptr;
  void (*reset_subform_state)() = nullptr;
  void (*reload_form_after_page)() = nullptr;
  int (*test_print_subform_frames)() = nullptr;
  void (*undo_test_print_frames)() = nullptr;
};
namespace detail {
extern constinit EngineServices g_services;
extern constinit bool g_services_filled;
}  // namespace detail
// Fills the service table, the verb actions of the engine's parts and the form reader's and
// formulas' hooks, in one place (engine_state.cc). Runs by itself before the first use (every
// reader of those tables asks EnsureEngineFilled first), so no static initialisation decides
// what is installed; tests call it again to put back what they replaced.
void FillEngineServices();
inline void EnsureEngineFilled() {
  if (!detail::g_services_filled) [[unlikely]]
    FillEngineServices();
}
inline EngineServices& Services() {
  EnsureEngineFilled();
  return detail::g_services;
}

// --- Back-end descriptor ------------------------------------------------------------------
struct WriterOps;    // engine/writer.h
struct EngineBuild;  // engine/build.h

// What one back-end states about itself, handed over once at load (RegisterBackend).
// A verb a back-end adds past the engine's 72: matched after them in the same way (the
// first literal that begins the text, any case), upper-cased and split like theirs, with
// its own argument rule.
struct BackendVerb {
  const char* literal = "";  // "/{FAXF ", "/{IMGE}/"
  VerbAction run = nullptr;  // null: recognised, no action
  int needs = 0;             // fewer arguments: the verb does nothing
  int exactly = -1;          // -1, or the only argument count that acts
  bool keep_case = false;    // the text is not upper-cased
  // Blanks separate no arguments, only commas and line ends do, as in READ: RPDL's MKDR and
  // PATH name folders and paths on the printer that may hold blanks.
  bool keep_blanks = false;
};

// A back-end's action for one of the engine's verbs whose action belongs to an engine part
// (SetVerbAction), run after the table's checks (argument rule, total-page mode of DEJT).
// kInstead: in place of the engine part's action; kAfterEngine: the engine part's action,
// then this one. Resolved when the back-end registers; EOFD and RPID keep the engine's.
// kBeforeEngine (RPDL's READ, MKDR, PATH): this one, then the engine part's action.
enum class VerbOrder { kInstead, kAfterEngine, kBeforeEngine };
struct VerbOverride {
  int verb = -1;
  VerbAction run = nullptr;
  VerbOrder order = VerbOrder::kInstead;
};

struct BackendDescriptor {
  const char* name = "";
  // The engine build this back-end carries (engine/build.h); null: the reference build.
  const EngineBuild* build = nullptr;
  // The writer's printer set-up; 0 makes InitPrinter fail (the status says why).
  int (*init_printer)() = nullptr;
  // Called at every entry of the back-end with the entry's name and its argument in text
  // form (the test back-end records its trace through it).
  void (*observe_entry)(const char* entry, const char* argument) = nullptr;
  // Called with "StartDocument" or "EndDocument" where the engine's page loops, stack output
  // and job signal frame a spool document (the test back-end's trace; not the print buffer's
  // own start in job spool mode, nor a writer's).
  void (*observe_step)(const char* step) = nullptr;
  // The writer's operation table (engine/writer.h); null: every operation is empty.
  const WriterOps* writer = nullptr;
  // The verbs this back-end adds to the command table, in matching order.
  const BackendVerb* verbs = nullptr;
  int verb_count = 0;
  // Its own actions for verbs of the engine.
  const VerbOverride* verb_overrides = nullptr;
  int verb_override_count = 0;
  // Start_End_Signal: before and after the engine's job signal of that type.
  void (*before_job_signal)(int type) = nullptr;
  void (*after_job_signal)(int type) = nullptr;
  // GetAttribute: asked before the engine; true when it answered (*result is the answer).
  bool (*own_attribute)(const char* field, const char* item, char* out, int* result) = nullptr;
  // PM_SetUseSaveMode answers 0 without setting up while this says so.
  bool (*pm_setup_held)() = nullptr;
  // The print manager is kept out of the job while this says so (gdiout: the preview spools
  // on screen output): PM_IsUsePM's first answer is 0, and every PmInitialize makes the
  // answer 0, over one cached earlier too, and loads nothing. Null: never.
  bool (*pm_kept_out)() = nullptr;
  // The exports SetPrinterKind, SetPrinterGroupName and PreLoadForm (the forms a printer
  // stores, rpdlout); null: the export is only observed.
  void (*set_printer_kind)(int kind) = nullptr;
  void (*set_printer_group_name)(const char* name) = nullptr;
  void (*preload_form)(const char* form, int cache) = nullptr;
};
void RegisterBackend(const BackendDescriptor* descriptor);
// A back-end's one static object: registers its descriptor as the library loads.
struct BackendRegistration {
  explicit BackendRegistration(const BackendDescriptor* descriptor) { RegisterBackend(descriptor); }
};
// The palette test page ("/{TPAL}/", PaletteTestPage of engine/print_job.h), a verb of the
// back-ends of colour printers.
void RunPaletteTestPage(const Command& command);
inline constexpr BackendVerb kPaletteTestPageVerb{"/{TPAL}/", RunPaletteTestPage};
namespace detail {
// Set by RegisterBackend (engine_state.cc); a descriptor without hooks until one registers.
extern const BackendDescriptor* g_backend;
}  // namespace detail
// Inline: every entry asks whether the back-end observes it.
inline const BackendDescriptor& Backend() { return *detail::g_backend; }
// The back-end's action for engine verb `verb`, resolved at RegisterBackend; null: none.
const VerbOverride* VerbOverrideFor(int verb);
// The back-end makes the output-kind test and QZREPORT.INI [Emulate] Output reads "Screen".
bool ScreenOutputTest();

// --- printapi callbacks (bound by ordinal) --------------------------------------------------
void CallKyDebugPrint(const char* text, int level);
// A program that is no print job (formdump) takes the engine's log lines itself; null gives
// them back to printapi's KyDebugPrint.
using EngineLogSink = void (*)(const char* text, int level);
void SetEngineLogSink(EngineLogSink sink);
void CallKySetFieldBufPtr(void* field_table, int field_lines);
int CallKySetForm(const char* form, int mode);
int CallKyGetFieldBuffer(void* slots);  // 1: printapi filled the slots; 0 also without it
int CallKyThisPagePrintOk();            // 1 also when printapi does not offer it
int CallKyPut2Spool(int length, const void* bytes);
const char* CallKyGetBmpFileName(int index);  // null: none

}  // namespace engine
