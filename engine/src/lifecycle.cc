// The back-end lifecycle: InitPrinter, AllocInitialize (tables and field data slots sized
// from the form's count block), DeAlloc, and the slot operations the interpreter shares.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "abi/error_messages.h"
#include "abi/status.h"
#include "engine/build.h"
#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/engine_limits.h"
#include "engine/form.h"
#include "engine/memory_blocks.h"
#include "engine/report_error.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/work_tables.h"
#include "engine/writer.h"
#include "engine/writer.h"
#include "platform/memory.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "form_internal.h"
#include "slots.h"

namespace engine {
// Weak: a back-end built without the form reader answers READ with -30.
int ReadFormDefinition(const char* path) __attribute__((weak));
// Weak: a back-end built without the report layout searches the whole Field table.
int LayoutFindFieldByName(const char* name) __attribute__((weak));

namespace {

std::string Setting(const char* section, const char* key, int width, const char* def = "") {
  std::string buf(static_cast<size_t>(width) + 1, '\0');
  int n = plat::GetProfileStr(kIni, section, key, def, buf.data(), width + 1);
  buf.resize(static_cast<size_t>(n > 0 ? n : 0));
  return buf;
}

}  // namespace

int ReadEscapeBuffLen() {
  int v = plat::GetProfileInt(kIni, "Memory", "EscapeBuffLen", 4096);
  return v < kMinEscapeBuff ? kMinEscapeBuff : v > kMaxEscapeBuff ? kMaxEscapeBuff : v;
}

namespace {

// The length is read again at InitPrinter and every AllocInitialize, but a buffer still held
// keeps the size it was made with: records are cut at that size, and a longer length read in
// between would fill them past its end. A new length takes effect when the buffer is made.
void TakeEscapeBuffLen() {
  EngineState& st = State();
  const size_t made = st.EscBPrintBuff ? plat::MemSize(st.EscBPrintBuff) : 0;
  st.escape_buff_len = made > 0 ? static_cast<int>(made) : ReadEscapeBuffLen();
}

int ReadMaxFieldLen() {
  int v = plat::GetProfileInt(kIni, "Memory", "MaxFieldLen", kDefaultMaxFieldLen);
  // A length below 1 leaves no room for any text: the default is used instead.
  return v < 1 ? kDefaultMaxFieldLen : v;
}

// The escape buffer DeAlloc freed last, taken again by the next AllocInitialize when
// EscapeBuffLen is unchanged (its bytes count only up to esc_fill, which starts at 0).
char* g_kept_escape_buff = nullptr;

void DropKeptEscapeBuff() {
  // As with the kept slots: a block the registry no longer knows at exit stays where it is.
  if (g_kept_escape_buff && !plat::MemIsOurs(g_kept_escape_buff)) return;
  GMemFree(g_kept_escape_buff);
  g_kept_escape_buff = nullptr;
}

bool MakeBuffers() {
  EngineState& st = State();
  bool ok = true;
  if (!st.EscBPrintBuff && g_kept_escape_buff) {
    if (plat::MemSize(g_kept_escape_buff) == static_cast<size_t>(st.escape_buff_len)) {
      st.EscBPrintBuff = g_kept_escape_buff;
      g_kept_escape_buff = nullptr;
    } else {
      DropKeptEscapeBuff();
    }
  }
  if (!st.PrintBuff) {
    st.PrintBuff = static_cast<char*>(GMemAlloc(kPrintBuffSize));
    if (st.PrintBuff) memset(st.PrintBuff, 0, kPrintBuffSize);
    st.print_fill = 0;
    ok &= st.PrintBuff != nullptr;
  }
  if (!st.EscBPrintBuff) {
    st.EscBPrintBuff = static_cast<char*>(GMemAlloc(static_cast<size_t>(st.escape_buff_len)));
    st.esc_fill = 0;
    ok &= st.EscBPrintBuff != nullptr;
  }
  return ok;
}

// Whether a library is loaded in the process, without loading it.
bool IsLoaded(const char* windows_name) {
  std::string file = plat::ModuleFileName(windows_name);
  for (const std::string& dir : plat::ModuleSearchPath(reinterpret_cast<const void*>(&IsLoaded))) {
    std::string path = dir + "/" + file;
    if (void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
      dlclose(h);
      return true;
    }
  }
  return false;
}

int CheckModuleVersion(const char* windows_name, const std::string& expected) {
  plat::ModuleHandle module =
      plat::LoadModule(windows_name, reinterpret_cast<const void*>(&IsLoaded));
  if (!module) return 0;
  std::string path = plat::ModulePath(module);
  std::string version = plat::ModuleFileVersion(module);
  plat::FreeModule(module);
  EngineLog(6, "Module Name=[%s]\r\n", path.c_str());
  if (path.empty()) return 0;
  if (State().debug_on) {
    // The version query's answer: found, where its text is, and its size with the zero.
    const int found = version.empty() ? 0 : 1;
    EngineLog(6, "[VerQueryValue] Sts=[%d](%lx), lpData=[%lx], Size=[%d]\r\n", found,
              static_cast<unsigned long>(found),
              found ? reinterpret_cast<unsigned long>(version.c_str()) : 0UL,
              found ? static_cast<int>(version.size()) + 1 : 0);
  }
  if (!version.empty()) {
    EngineLog(6, "FileVersion=[%s](%f)\r\n", version.c_str(), atof(version.c_str()));
    if (version == expected) return 0;
  } else if (expected.empty()) {
    return 0;
  }
  if (plat::GetProfileInt(kIni, "Version", "Check", 0) == 0) return 0;
  char text[256] = {};
  if (State().messages)
    plat::LoadModuleString(State().messages, paxmsg::kVersionMessage, text, sizeof text);
  std::string msg = text;
  const std::string* args[] = {&version, &expected, &path};
  for (const std::string* arg : args) {
    size_t at = msg.find("%s");
    if (at == std::string::npos) break;
    msg.replace(at, 2, *arg);
  }
  ReportError(nullptr, msg.c_str(), "Super Paxmere", 0x10);
  SetErrStatus(paxabi::kVersionMismatch, "");
  return State().status < 0 ? State().status : -9;
}

void TurnIntoOffsets(int32_t* start, int records) {
  if (!start || records <= 0) return;
  int32_t next = 0;
  for (int i = 0; i < records; ++i) {
    int32_t rp = start[i] > 0 ? start[i] : 0;
    start[i] = next;
    next += rp + 1;
  }
  start[records] = next;
}

}  // namespace

namespace {
// True from AllocInitialize's slots to the end of that form's set-up (see EndFreshSlots).
bool g_fresh_slots = false;

// The blocks of the last slots, kept from DeAlloc to the next AllocInitialize: a job that
// sets its form before every page makes slots of the same sizes each time, and blocks taken
// again cost setting each slot's record and emptying its texts instead of clearing them
// whole (the texts are zero-terminated; nothing reads past the terminator).
struct KeptSlots {
  FieldSlot** in_slots = nullptr;
  FieldSlot** out_slots = nullptr;
  FieldSlot* in_records = nullptr;
  FieldSlot* out_records = nullptr;
  char* texts = nullptr;
  MFieldBuffer* mfield_buffers = nullptr;
  char* mfield_texts = nullptr;
};
KeptSlots g_kept_slots;

template <typename T>
void KeepBlock(T*& from, T*& into) {
  if (into != from) GMemFree(into);
  into = from;
  from = nullptr;
}

void DropKeptSlots() {
  KeptSlots& k = g_kept_slots;
  const std::initializer_list<void*> blocks = {
      k.in_slots, k.out_slots, k.in_records, k.out_records, k.texts, k.mfield_buffers,
      k.mfield_texts};
  // At process exit the block registry is emptied before the back-end's detach runs: blocks
  // that can no longer be freed stay where they are, reachable, rather than dropped.
  for (void* p : blocks)
    if (p && !plat::MemIsOurs(p)) return;
  for (void* p : blocks) GMemFree(p);
  k = KeptSlots{};
}

// The kept block of bytes, taken as it is; else a new zeroed one (*reused false). A kept block
// up to twice as large (the slots a page of the same form grew) is cut back to bytes, which
// leaves it in place: the growth of the next page finds its room there again.
template <typename T>
T* KeptOrZeroed(T*& kept, size_t bytes, bool* reused = nullptr) {
  const size_t have = kept ? plat::MemSize(kept) : 0;
  if (kept && have >= bytes && have / 2 <= bytes) {
    T* p = have == bytes ? kept : static_cast<T*>(plat::MemReAlloc(kept, bytes, false));
    if (p) {
      kept = nullptr;
      return p;
    }
  }
  if (reused) *reused = false;
  return static_cast<T*>(GMemAllocZeroed(bytes));
}
}  // namespace

void FreeSlots() {
  EngineState& st = State();
  g_fresh_slots = false;
  FieldSlot* slot = st.out_records;
  FieldSlot* const end = slot ? slot + (st.slot_total > 0 ? st.slot_total : 0) : nullptr;
  auto free_attrs = [](FieldSlot* from, FieldSlot* to) {
    for (; from < to; ++from) {
      if (!from->Attrs) continue;
      GMemFree(from->Attrs);
      from->Attrs = nullptr;
    }
  };
  // Most slots hold no attributes: four are passed over with one test.
  auto attrs = [](const FieldSlot& s) { return reinterpret_cast<uintptr_t>(s.Attrs); };
  for (; end - slot >= 4; slot += 4)
    if ((attrs(slot[0]) | attrs(slot[1]) | attrs(slot[2]) | attrs(slot[3])) != 0)
      free_attrs(slot, slot + 4);
  free_attrs(slot, end);
  // Kept for the next slots; a block two pointers share (one lent) is kept once.
  KeptSlots& k = g_kept_slots;
  const void* seen[7] = {};
  int kept = 0;
  auto keep = [&](auto*& from, auto*& into) {
    if (!from) return;
    for (int i = 0; i < kept; ++i)
      if (seen[i] == from) {
        from = nullptr;
        return;
      }
    seen[kept++] = from;
    KeepBlock(from, into);
  };
  keep(st.in_slots, k.in_slots);
  keep(st.pFieldBuff, k.out_slots);
  keep(st.in_records, k.in_records);
  keep(st.out_records, k.out_records);
  keep(st.slot_texts, k.texts);
  keep(st.mfield_buffers, k.mfield_buffers);
  keep(st.mfield_texts, k.mfield_texts);
  st.slot_total = st.mfield_total = 0;
}

namespace {
// count records of T: kept ones as they are (*reused true), else new zeroed ones.
template <typename T>
T* RecordsKept(T*& kept, size_t count, bool* reused) {
  *reused = true;
  if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
  return KeptOrZeroed(kept, count * sizeof(T), reused);
}

// A slot record as a new zeroed block holds it, padding included.
constexpr FieldSlot kEmptySlot{};

// Sets n slots' records, texts and pointers; records of a kept block (kClearIn, kClearOut) are
// set whole, new zeroed ones hold that already. One loop per case: a job that sets its form
// before every page runs it over every slot of the form each time.
template <bool kClearIn, bool kClearOut>
void SetSlots(size_t n, size_t block, size_t in_text, FieldSlot* in, FieldSlot* out,
              FieldSlot** in_slots, FieldSlot** out_slots, char* texts) {
  for (size_t i = 0; i < n; ++i, texts += block) {
    if (kClearIn) memcpy(static_cast<void*>(&in[i]), &kEmptySlot, sizeof kEmptySlot);
    if (kClearOut) memcpy(static_cast<void*>(&out[i]), &kEmptySlot, sizeof kEmptySlot);
    out[i].str = texts;
    in[i].str = texts + in_text;
    texts[0] = texts[in_text] = '\0';
    out_slots[i] = &out[i];
    in_slots[i] = &in[i];
  }
}
}  // namespace

// The field data slots: one per field occurrence, spares included, in two arrays; the two
// texts of an occurrence share one 2 x MaxFieldLen + 2 block (output first). The one slot
// builder: AllocInitialize and a stored page's installation (PM_SetDataPtrs) both use it.
bool MakeSlots(int fields, int mfields) {
  EngineState& st = State();
  g_fresh_slots = false;  // a stored page's installation writes them next
  FreeSlots();
  KeptSlots& k = g_kept_slots;
  st.slot_len = st.max_field_len;
  bool ok = true;
  size_t n = static_cast<size_t>(fields > 0 ? fields : 0);
  size_t block = 2 * static_cast<size_t>(st.slot_len) + 2;
  if (n) {
    // The pointer arrays and the texts need no clearing: every entry and text is set below.
    const bool fits = n <= SIZE_MAX / block;
    st.in_slots = fits ? KeptOrZeroed(k.in_slots, n * sizeof(FieldSlot*)) : nullptr;
    st.pFieldBuff = fits ? KeptOrZeroed(k.out_slots, n * sizeof(FieldSlot*)) : nullptr;
    // Kept records are set whole here rather than cleared first: one pass instead of two.
    bool in_reused = true, out_reused = true;
    st.in_records = RecordsKept(k.in_records, n, &in_reused);
    st.out_records = RecordsKept(k.out_records, n, &out_reused);
    st.slot_texts = fits ? KeptOrZeroed(k.texts, n * block) : nullptr;
    if (st.in_slots && st.pFieldBuff && st.in_records && st.out_records && st.slot_texts) {
      // Arguments, not the state: the text stores may alias it, which would be read again.
      const size_t in_text = static_cast<size_t>(st.slot_len) + 1;
      auto set = in_reused ? (out_reused ? SetSlots<true, true> : SetSlots<true, false>)
                           : (out_reused ? SetSlots<false, true> : SetSlots<false, false>);
      set(n, block, in_text, st.in_records, st.out_records, st.in_slots, st.pFieldBuff,
          st.slot_texts);
      st.slot_total = static_cast<int>(n);
    } else {
      ok = false;
    }
  }
  size_t m = static_cast<size_t>(mfields > 0 ? mfields : 0);
  if (m) {
    size_t text = static_cast<size_t>(st.slot_len) + 1;
    bool reused = true;
    st.mfield_buffers = RecordsKept(k.mfield_buffers, m, &reused);
    st.mfield_texts = m <= SIZE_MAX / text ? KeptOrZeroed(k.mfield_texts, m * text) : nullptr;
    if (st.mfield_buffers && st.mfield_texts) {
      for (size_t i = 0; i < m; ++i) {
        if (reused) memset(static_cast<void*>(&st.mfield_buffers[i]), 0, sizeof(MFieldBuffer));
        st.mfield_buffers[i].str = st.mfield_texts + i * text;
        st.mfield_buffers[i].str[0] = '\0';
      }
      st.mfield_total = static_cast<int>(m);
    } else {
      ok = false;
    }
  }
  DropKeptSlots();  // blocks of other sizes
  return ok;
}

int ReadFormDefinitionHook(const char* path) {
  if (!ReadFormDefinition) {
    SetErrStatus(paxabi::kFormRead, "no form reader in this back-end");
    return -1;
  }
  return ReadFormDefinition(path);
}

int InitPrinterEntry(void* messages) {
  EngineState& st = State();
  st.messages = messages;
  ForgetFormLocations();  // names are matched on disk and searched for once per job
  ForgetSearchResults();
  if (IsLoaded("calclib.DLL") &&
      CheckModuleVersion("calclib.DLL", Setting("Version", "FCLIBWIN", 19)) < 0)
    return 0;
  if (IsLoaded("barlib.DLL") &&
      CheckModuleVersion("barlib.DLL", Setting("Version", "DUZIRE", 19)) < 0)
    return 0;
  st.doc_name = Setting("Printer", "DefaultDocName", 255, "SQZ\x88\xF3\x8D\xFC");
  if (st.print_adjust_method < 0) {
    st.print_adjust_method = plat::GetProfileInt(kIni, "Printer", "PrintAdjustMethod", 0);
    if (st.print_adjust_method == 2) {
      st.print_adjust_full_path = plat::GetProfileInt(kIni, "Printer", "PrintAdjustFullPath", 0);
      st.print_adjust_file = Setting("Printer", "PrintAdjustFile", 255);
    }
  }
  if (Backend().init_printer && Backend().init_printer() == 0) return 0;
  if (!st.PrintBuff) {
    st.PrintBuff = static_cast<char*>(GMemAlloc(kPrintBuffSize));
    if (!st.PrintBuff) {
      EngineLog(5, "<InitPrinter> PrintBuff Alloc Abort\r\n");
      return 0;
    }
    memset(st.PrintBuff, 0, kPrintBuffSize);
  }
  TakeEscapeBuffLen();
  if (!st.EscBPrintBuff) {
    st.EscBPrintBuff = static_cast<char*>(GMemAlloc(static_cast<size_t>(st.escape_buff_len)));
    if (!st.EscBPrintBuff) {
      EngineLog(5, "<InitPrinter> EscBPrintBuff Alloc Abort\r\n");
      return 0;
    }
  }
  if (auto hook = Build().after_print_buffer) hook();
  if (Build().pm.initialize_at_init && Services().pm_initialize) Services().pm_initialize();
  st.null_output_mode = 0;
  std::string null_cmd = Setting("ReportWriter", "NullOutputCommand", 255);
  st.null_output_verb.clear();
  if (null_cmd.compare(0, 2, "/{") == 0) {
    size_t end = null_cmd.find_first_of(" \t\r\n", 2);  // the word ends at white space
    st.null_output_verb = null_cmd.substr(2, end == std::string::npos ? end : end - 2);
  }
  EngineLog(5, "TOTAL PAGE COMMAND(\"%s\")\r\n", st.null_output_verb.c_str());
  const bool writer_init = Build().writer_init_printer;
  const bool writer_first = Build().writer_init_before_take_over_tray;
  if (writer_init && writer_first && WriterInitPrinter() == 0) return 0;
  st.take_over_tray =
      plat::SjisEqualNoCase(Setting("Printer", "TakeOverTray", 63, "False"), "True");
  if (writer_init && !writer_first && WriterInitPrinter() == 0) return 0;
  st.initialised = true;
  return 1;
}

int AllocInitializeEntry(const char* path) {
  plat::ProfileReadScope settings;
  EngineState& st = State();
  EngineLog(5, "Memory Alloc Start File Name=[%s]\r\n", path ? path : "");
  st.status = 0;
  char debug[64] = {}, trace[64] = {};
  ReadDebugSettings(debug, trace);
  StrUpperAscii(debug);
  st.debug_on = strcmp(debug, "ON") == 0;
  st.max_field_len = ReadMaxFieldLen();
  TakeEscapeBuffLen();

  if (Build().field_work_tables) WorkTables().label_counter = 0;
  bool failed = false;
  if (AllocSepaBuff() != 0) {
    FreeSepaBuff();
    failed = true;
  }
  if (auto hook = Build().after_separator_buffer) hook();
  FormCounts counts{};
  EngineLog(5, "<GetShosikiInfo> Start ...\r\n");
  int ok = GetShosikiInfo(path ? path : "", &counts);
  EngineLog(5, "<GetShosikiInfo> Exit ...\r\n");
  if (!ok) return 0;

  // A build whose reader passes over Moves and QR codes makes no table for them.
  FormCounts made = counts;
  if (Build().form_load.skips_fbox_move_qr) made.Move = made.QRCode = 0;
  if (!AllocFormTables(made)) failed = true;
  EngineTables& t = Tables();
  auto log_table = [](const char* name, size_t size, const void* rec, int count) {
    if (count <= 2 || !rec) return;
    const char* p = static_cast<const char*>(rec);
    EngineLog(6, "<AllocInitialize> %s Size=[%d], Ptr=[%lx],[%lx],[%lx]\r\n", name,
              static_cast<int>(size), reinterpret_cast<unsigned long>(p),
              reinterpret_cast<unsigned long>(p + size),
              reinterpret_cast<unsigned long>(p + 2 * size));
  };
  log_table("LINE", sizeof(LineRecord), t.line.rec, t.line.cap);
  log_table("TEXT", sizeof(TextRecord), t.text.rec, t.text.cap);
  log_table("BOX", sizeof(BoxRecord), t.box.rec, t.box.cap);
  log_table("fTEXT", sizeof(FTextRecord), t.ftext.rec, t.ftext.cap);
  log_table("FIELD", sizeof(FieldRecord), t.field.rec, t.field.cap);
  CallKySetFieldBufPtr(t.field.rec, counts.FieldLines);
  if (Build().field_work_tables && !AllocWorkTables(counts.Field)) failed = true;

  if (!MakeSlots(counts.Field, counts.mField)) failed = true;
  g_fresh_slots = !failed;
  if (!MakeBuffers()) failed = true;
  if (Services().alloc_init_report) Services().alloc_init_report();
  EngineLog(5, "<VuzedInit(1)> Start ...\r\n");
  if (Services().vuzed_init) Services().vuzed_init(1);
  EngineLog(5, "<VuzedInit(1)> End ...\r\n");
  EngineLog(5,
            "\x83\x81\x83\x82\x83\x8A\x81\x5B\x8E\xE6\x93\xBE"
            "fError=[%d]\r\n",
            failed ? 1 : 0);
  if (!failed) {
    KeepFormLookForRead();
    return 1;
  }
  SetErrStatus(paxabi::kNoMemory, "");
  return 0;
}

int DeAllocEntry() {
  EngineState& st = State();
  EndFormLook();
  EngineLog(6, "<DeAlloc> Enter ...\r\n");
  FreeSepaBuff();
  if (auto hook = Build().at_dealloc) hook();
  FreeColorIndex();
  FreeFormTables();
  if (Build().field_work_tables) WriterDeAlloc_LP();
  FreeWorkTables();
  // Bytes a command already sent (a printer reset before the first form, a verb between
  // pages) are the job's: a buffer that holds them stays, and they go out ahead of the next
  // bytes or at the job signal's flush. An empty one is kept for the next AllocInitialize.
  if (st.EscBPrintBuff && st.esc_fill <= 0) {
    DropKeptEscapeBuff();
    g_kept_escape_buff = st.EscBPrintBuff;
    st.EscBPrintBuff = nullptr;
    st.esc_fill = 0;
  }
  if (Services().forget_rensya_originals) Services().forget_rensya_originals();
  FreeSlots();
  if (Services().vuzed_init) Services().vuzed_init(2);
  EngineLog(6, "<DeAlloc> Exit ...\r\n");
  return 1;
}

void FreeAtDetach() {
  EngineState& st = State();
  // As with the kept blocks: at process exit the registry may be emptied first, and a block
  // it no longer knows is left where it is, reachable.
  if (!st.PrintBuff || plat::MemIsOurs(st.PrintBuff)) {
    GMemFree(st.PrintBuff);
    st.PrintBuff = nullptr;
  }
  // A buffer DeAlloc kept for its pending bytes: nothing sends them once the library goes.
  if (!st.EscBPrintBuff || plat::MemIsOurs(st.EscBPrintBuff)) {
    GMemFree(st.EscBPrintBuff);
    st.EscBPrintBuff = nullptr;
    st.esc_fill = 0;
  }
  DropKeptSlots();
  DropKeptEscapeBuff();
  DropKeptSepaBuff();
  DropFormCache();
  DropKeptTables();
  DropKeptWorkTables();
  ForgetFormLocations();
  ForgetSearchResults();
}

void SetFieldSlotOffsets() { TurnIntoOffsets(Tables().field_slot_start, Tables().field.count); }
void SetMFieldSlotOffsets() { TurnIntoOffsets(Tables().mfield_slot_start, Tables().mfield.count); }

void ResetPageInput() {
  EngineState& st = State();
  st.current_field = 0;
  st.repeat_index = -1;
  st.repeat_refused = false;
  st.data_received = false;
  st.fRealData = false;
  ClearFieldData();
}

void EndFreshSlots() { g_fresh_slots = false; }

void ClearFieldData() {
  EngineState& st = State();
  bool rensya = Services().rensya_in_progress && Services().rensya_in_progress();
  // Slots just made hold what the clearing below leaves (a chain's partial clearing included).
  if (g_fresh_slots) {
    if (rensya && Services().clear_rensya_fields) Services().clear_rensya_fields();
    return;
  }
  int own = Tables().own2.Slots;
  FieldSlot* const out_records = st.out_records;
  FieldSlot* const in_records = st.in_records;
  const int total = st.slot_total;
  if (!rensya) {
    for (int i = 0; i < total; ++i) {
      FieldSlot& out = out_records[i];
      if (out.Attrs) GMemFree(out.Attrs);
      out.Attrs = nullptr;
      out.AttrCount = 0;
      out.ResultExist = 0;
      out.str[0] = '\0';
      in_records[i].str[0] = '\0';
    }
  } else {
    // A chain in progress keeps its attributes and the form's own slots' texts.
    for (int i = 0; i < total; ++i) {
      out_records[i].ResultExist = 0;
      if (i < own) continue;
      out_records[i].str[0] = '\0';
      in_records[i].str[0] = '\0';
    }
  }
  for (int i = 0; i < st.mfield_total; ++i) {
    st.mfield_buffers[i].Count = 0;
    st.mfield_buffers[i].str[0] = '\0';
  }
  if (rensya && Services().clear_rensya_fields) Services().clear_rensya_fields();
}

void ClearRepeatFieldData() {
  EngineState& st = State();
  const EngineTables& t = Tables();
  if (!t.field.rec || !t.field_slot_start) return;
  for (int f = 0; f < t.field.count; ++f) {
    int rp = t.field.rec[f].RpCnt;
    if (rp <= 0) continue;
    for (int k = 0; k <= rp; ++k) {
      int slot = t.field_slot_start[f] + k;
      if (slot < 0 || slot >= st.slot_total) continue;
      FieldSlot& out = st.out_records[slot];
      GMemFree(out.Attrs);
      out.Attrs = nullptr;
      out.AttrCount = 0;
      out.ResultExist = 0;
      out.str[0] = '\0';
      st.in_records[slot].str[0] = '\0';
    }
  }
}

namespace {

// The field names folded to upper case, each with the first field of that name. The report
// layout adds, inserts and drops field copies between calls, so the index is rebuilt when the
// table moves, its count changes or a form is read or freed, and a hit is checked against the
// record before it is trusted; a name the index lacks is searched for the old way.
struct IndexedName {
  std::string folded;
  bool first_of = false;  // the field is the first of its name
};

struct FieldNameIndex {
  const FieldRecord* rec = nullptr;
  int count = -1;
  uint32_t generation = 0;
  std::vector<IndexedName> names;                   // by field; the keys' storage
  std::unordered_map<std::string_view, int> first;  // folded name -> its first field
  int last = -1;                                    // the field found last
};

uint32_t g_field_names_generation = 1;

std::string_view NameOf(const FieldRecord& r) {
  return std::string_view(r.Name, strnlen(r.Name, sizeof r.Name));
}

void FoldInto(std::string_view name, std::string* out) {
  out->assign(name.data(), name.size());
  for (size_t i = 0; i < out->size(); ++i) {
    unsigned char c = static_cast<unsigned char>((*out)[i]);
    if (plat::IsLeadByte(c) && i + 1 < out->size())
      ++i;
    else if (c >= 'a' && c <= 'z')
      (*out)[i] = static_cast<char>(c - 'a' + 'A');
  }
}

int LinearFindField(const Table<FieldRecord>& t, std::string_view name) {
  for (int i = 0; t.rec && i < t.count; ++i)
    if (plat::SjisEqualNoCase(NameOf(t.rec[i]), name)) return i;
  return -1;
}

// KySetForm before every page reads the same form again: the names are folded and compared
// with the index's before anything is rebuilt (a rebuild allocates a node for each name).
bool SameNames(const Table<FieldRecord>& t, const FieldNameIndex& index) {
  if (index.count != t.count || static_cast<int>(index.names.size()) != t.count) return false;
  static std::string folded;
  for (int i = 0; i < t.count; ++i) {
    FoldInto(NameOf(t.rec[i]), &folded);
    if (folded != index.names[static_cast<size_t>(i)].folded) return false;
  }
  return true;
}

FieldNameIndex g_name_index;

// Rebuilds the index for t (force: whatever it holds).
void RebuildNameIndex(const Table<FieldRecord>& t, bool force) {
  FieldNameIndex& index = g_name_index;
  const bool same = !force && t.rec && SameNames(t, index);
  index.rec = t.rec;
  index.count = t.count;
  index.generation = g_field_names_generation;
  index.last = -1;
  if (same) return;
  index.first.clear();
  index.names.assign(t.rec && t.count > 0 ? static_cast<size_t>(t.count) : 0, IndexedName{});
  for (size_t i = 0; i < index.names.size(); ++i) {
    IndexedName& n = index.names[i];
    FoldInto(NameOf(t.rec[i]), &n.folded);
    n.first_of = index.first.emplace(n.folded, static_cast<int>(i)).second;  // keeps the first
  }
}

inline FieldNameIndex& NameIndex(const Table<FieldRecord>& t, bool force) {
  FieldNameIndex& index = g_name_index;
  if (force || index.rec != t.rec || index.count != t.count ||
      index.generation != g_field_names_generation)
    RebuildNameIndex(t, force);
  return index;
}

// Names are a few bytes: a loop costs less than the library call.
bool SameBytes(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool EqualBytes(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

// The record's name is name (any case): mostly spelt as the form spells it.
bool RecordNamed(const FieldRecord& r, std::string_view name) {
  if (name.size() <= sizeof r.Name && SameBytes(r.Name, name.data(), name.size()) &&
      (name.size() == sizeof r.Name || r.Name[name.size()] == '\0'))
    return true;
  return plat::SjisEqualNoCase(NameOf(r), name);
}

// Field i, when it is the one the index would give for name. Names come upper-cased from the
// command text, so the exact compares mostly settle it.
bool IsIndexedAs(const Table<FieldRecord>& t, const FieldNameIndex& index, int i,
                 std::string_view name) {
  if (i < 0 || i >= t.count || static_cast<size_t>(i) >= index.names.size()) return false;
  const IndexedName& n = index.names[static_cast<size_t>(i)];
  if (!n.first_of) return false;
  // Mostly the name, the index's and the record's are the same bytes: one pass for all three.
  const size_t size = name.size();
  if (n.folded.size() == size && size <= sizeof t.rec[i].Name) {
    const char* folded = n.folded.data();
    const char* record = t.rec[i].Name;
    size_t k = 0;
    while (k < size && name[k] == folded[k] && record[k] == folded[k]) ++k;
    if (k == size && (size == sizeof t.rec[i].Name || record[size] == '\0')) return true;
  }
  if (!EqualBytes(n.folded, name) && !plat::SjisEqualNoCase(n.folded, name)) return false;
  return RecordNamed(t.rec[i], name);
}

int FindInIndex(const Table<FieldRecord>& t, std::string_view name) {
  static std::string key;
  FoldInto(name, &key);
  for (int round = 0; round < 2; ++round) {
    FieldNameIndex& index = NameIndex(t, round == 1);
    auto it = index.first.find(key);
    if (it == index.first.end()) break;
    if (it->second >= t.count) continue;
    if (RecordNamed(t.rec[it->second], name)) return it->second;
  }
  return LinearFindField(t, name);
}

}  // namespace

void FieldNamesChanged() { ++g_field_names_generation; }

int FindFieldByName(const char* name) { return FindFieldByName(name, name ? strlen(name) : 0); }

int FindFieldByName(const char* name, size_t length) {
  // The report layout narrows the search to the latest Record copy while a page of it is
  // pending (-2: not narrowed).
  if (LayoutFindFieldByName && State().layout_page_pending) {
    int found = LayoutFindFieldByName(name);
    if (found != -2) return found;
  }
  const Table<FieldRecord>& t = Tables().field;
  if (!name || !t.rec) return -1;
  const std::string_view wanted(name, length);
  // Applications mostly fill a form's fields in its order: the next field is tried first,
  // after the last field the first (rows of repeated fields). Either is taken only when it is
  // the field the index gives for the name, so the answer is the index's.
  FieldNameIndex& index = NameIndex(t, false);
  const int next = index.last + 1 < t.count ? index.last + 1 : 0;
  if (IsIndexedAs(t, index, next, wanted)) return index.last = next;
  const int found = FindInIndex(t, wanted);
  index.last = found;  // the same index object, even when the look-up rebuilt it
  return found;
}

int FindMFieldByName(const char* name) {
  const Table<MFieldRecord>& t = Tables().mfield;
  for (int i = 0; name && t.rec && i < t.count; ++i)
    if (strncmp(t.rec[i].Name, name, sizeof t.rec[i].Name) == 0) return i;
  return -1;
}

}  // namespace engine
