// The formula library binding and its callback. "/{FCLB n}/" loads calclib (0) or calcmpl (1)
// by file name and binds its five entries by name; a library that lacks one is refused as
// if it had not loaded (status -32), so no pass ever calls an entry that is not there.
// AppCallBack answers the library's questions about field values during FCLCOMPILE and
// FCLEXECUTE: plain values, the repeats of a field (mode 1), the running grand total over the
// pages of an overflow run (mode 2), the overflow question (mode 3) and the paging names.
#include "abi/status.h"
#include "engine/formula_binding.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "formula_internal.h"
#include "platform/export.h"
#include "platform/sjis.h"

namespace engine {

// Keeps the one loaded formula library and the state its callback shares with the two formula
// passes, all in the FormulaState returned here. LoadVuzedDLL fills the entries, CompileFormula
// turns text into code and RunFormula executes it; while either runs, the library may call back
// through LibraryCallback into AppCallBackEntry, which reads the field slots. The passes set
// iRepeatIdx, computing_field and FuncExecute before a run and read fRepFunc and fGrandTotal after
// it, so the state belongs to one run at a time. Without a bound library, compiling and running
// fail with FCL_E_CODE.
FormulaState& FS() {
  static FormulaState s;
  EnsureEngineFilled();  // the layout's hooks are in s.layout
  return s;
}

// Without the hook the answer is false, so a build with no layout hooks takes the plain repeat
// rules throughout.
bool SubFormMode() {
  const FormulaLayoutHooks& h = FS().layout;
  return h.subform_used && h.subform_used();
}

// The hooks are copied, so the caller's struct need not outlive the call; null clears them all.
void SetFormulaLayoutHooks(const FormulaLayoutHooks* hooks) {
  FS().layout = hooks ? *hooks : FormulaLayoutHooks{};
}

// Restricts the edit pass to a fixed list of field names and lets it run in SubForm mode even when
// calc_switch is 0. The flag stays set until ResetFormulaState.
void SetFormulaEditOnly() { FS().edit_only = true; }

bool FormulaLibraryBound() {
  const FormulaState& g = FS();
  return g.library && g.init && g.compile && g.execute && g.debug && g.mode;
}

int FormulaNumberMode() { return FS().number_mode; }

// Does nothing when no library is loaded, so it can be called repeatedly. The entries are cleared
// with the handle because they point into the module just freed.
void FreeVuzedDLL() {
  FormulaState& g = FS();
  if (!g.library) return;
  EngineLog(4, "<FreeVuzedDLL> hInstance=[%lx]", reinterpret_cast<unsigned long>(g.library));
  plat::FreeModule(g.library);
  g.library = nullptr;
  g.init = nullptr;
  g.compile = nullptr;
  g.execute = nullptr;
  g.debug = nullptr;
  g.mode = nullptr;
  g.number_mode = 0;
  g.compiled_kept = false;  // another library may load at the same address
}

// The library is freed first, since overwriting the state would lose its handle. The layout hooks
// are carried over; everything else, including last_choice and the edit_only flag, returns to its
// default.
void ResetFormulaState() {
  FreeVuzedDLL();
  FormulaLayoutHooks keep = FS().layout;
  FS() = FormulaState{};
  FS().layout = keep;
}

void VuzedInit(int code) {
  FormulaState& g = FS();
  if (!FormulaLibraryBound()) return;
  // The library takes a pointer, so it gets a local copy that is valid for the duration of the
  // call.
  int c = code;
  g.init(LibraryCallback, &c);
}

// A choice of -1 repeats the last one asked for. Any value other than 0 or 1 returns 0 and leaves
// the current library bound, but is still remembered, so a following -1 does nothing either.
int LoadVuzedDLL(int choice) {
  FormulaState& g = FS();
  if (choice == -1)
    choice = g.last_choice;
  else
    g.last_choice = choice;
  if (choice != 0 && choice != 1) return 0;
  FreeVuzedDLL();
  const char* name = choice == 0 ? "calclib" : "calcmpl";
  plat::ModuleHandle lib = plat::LoadModule(name, reinterpret_cast<const void*>(&LoadVuzedDLL));
  if (!lib) {
    SetErrStatus(paxabi::kLibraryLoad, name);
    return -32;
  }
  EngineLog(4, "<LoadVuzedDLL> ModuleName=[%s] hInstance=[%lx]", name,
            reinterpret_cast<unsigned long>(lib));
  // The handle is stored before the entries are checked, so that FreeVuzedDLL can release the
  // module if one is missing.
  g.library = lib;
  g.init = reinterpret_cast<FclInitFn>(plat::ModuleSymbol(lib, "FCLINIT"));
  g.compile = reinterpret_cast<FclCompileFn>(plat::ModuleSymbol(lib, "FCLCOMPILE"));
  g.execute = reinterpret_cast<FclExecuteFn>(plat::ModuleSymbol(lib, "FCLEXECUTE"));
  g.debug = reinterpret_cast<FclDebugFn>(plat::ModuleSymbol(lib, "FCLDEBUG"));
  g.mode = reinterpret_cast<FclModeFn>(plat::ModuleSymbol(lib, "FCLMODE"));
  if (!FormulaLibraryBound()) {
    // Calling a missing entry would crash the page: the library counts as not loaded.
    EngineLog(1,
              "<LoadVuzedDLL> %s lacks one of FCLINIT, FCLCOMPILE, FCLEXECUTE, FCLDEBUG, "
              "FCLMODE\r\n",
              name);
    FreeVuzedDLL();
    SetErrStatus(paxabi::kLibraryLoad, name);
    return -32;
  }
  // A formula library that starts its sessions afresh is one a serving process may keep.
  if (auto start = reinterpret_cast<void (*)()>(plat::ModuleSymbol(lib, "PaxmereSessionStart"))) {
    start();
    plat::KeepForNextSessions(lib);
  }
  g.debug(State().trace_level & 4);
  // Reduced to 0 or 1. It decides how numbers cross the callback and how results are kept: 1 means
  // decimal text, 0 means the bytes of a double.
  g.number_mode = g.mode() != 0 ? 1 : 0;
  VuzedInit(3);
  return 0;
}

uint16_t CompileFormula(const char* formula, unsigned char* code, uint16_t* length) {
  FormulaState& g = FS();
  *length = 0;
  // Code and length are cleared before the first check, so a failed call does not leave the
  // previous formula's code behind.
  memset(code, 0, kFormulaBuffer);
  if (!FormulaLibraryBound()) return FCL_E_CODE;
  char text[kFormulaBuffer] = {};
  // At most kFormulaBuffer - 1 bytes are copied, so the zeroed buffer keeps its terminator. A null
  // formula compiles as empty text.
  const size_t n = formula ? plat::SjisCutLength(formula, kFormulaBuffer - 1) : 0;
  if (n) memcpy(text, formula, n);
  const std::string_view key(text, n);
  // The key is the text after cutting, which is what the library was given. Returning 0 on a hit
  // is right because a formula is kept only when its status was 0.
  if (g.compiled_kept && key == g.compiled_text) {
    memcpy(code, g.compiled_code, kFormulaBuffer);
    *length = g.compiled_length;
    return 0;
  }
  // LibraryCallback also counts the questions of a running formula, so the count must start afresh
  // here to cover this compile alone.
  g.compile_questions = 0;
  uint16_t status = g.compile(LibraryCallback, nullptr, text, code, length);
  g.compiled_kept = status == 0 && g.compile_questions == 0;
  if (g.compiled_kept) {
    g.compiled_text.assign(key);
    memcpy(g.compiled_code, code, kFormulaBuffer);
    g.compiled_length = *length;
  }
  return status;
}

uint16_t RunFormula(const unsigned char* code, unsigned char* result) {
  FormulaState& g = FS();
  // Clearing first means that a failed run leaves type byte 0 rather than an old result.
  memset(result, 0, kFormulaBuffer);
  if (!FormulaLibraryBound()) return FCL_E_CODE;
  return g.execute(LibraryCallback, nullptr, code, result);
}

// Returns 0 once the formula has run, even if its result is not text; in that case the caller's
// buffer is not written, so it should be preset. Otherwise result needs kVuzedResultRoom bytes
// plus one for the terminator.
int VuzedCallEntry(const char* formula, char* result) {
  FormulaState& g = FS();
  if (!FormulaLibraryBound()) {
    // The load failure was reported by FCLB; nothing can be computed.
    EngineLog(4, "<VuzedCall> no formula library: [%s]\r\n", formula ? formula : "");
    return -1;
  }
  unsigned char code[kFormulaBuffer];
  unsigned char value[kFormulaBuffer];
  uint16_t length = 0;
  if (CompileFormula(formula, code, &length) != 0) {
    SetErrStatus(paxabi::kEditCompile, formula ? formula : "");
    return -1;
  }
  g.fRepFunc = 0;
  if (RunFormula(code, value) != 0) return -1;
  uint8_t type = value[0];
  if (result && (type == FCL_TYPE_C || type == FCL_TYPE_T || type == FCL_TYPE_D)) {
    const char* text = reinterpret_cast<const char*>(value + 1);
    // Byte 0 of the value is the type, so the text starts at byte 1 and has at most kFormulaBuffer
    // - 1 bytes.
    size_t n = plat::SjisCutLength(std::string_view(text, strnlen(text, kFormulaBuffer - 1)),
                                   kVuzedResultRoom);
    memcpy(result, text, n);
    result[n] = '\0';
  }
  return 0;
}

namespace {

// In number mode 2.0 goes out as the text "2"; otherwise its bytes are copied with memcpy, since a
// char buffer need not be aligned for a double.
void PutNumber(char* value, double v) {
  if (FS().number_mode) {
    snprintf(value, 32, "%.0f", v);
  } else {
    memcpy(value, &v, sizeof v);
  }
}

// The empty value of a field by its DataStyle.
void PutEmpty(const FieldRecord& f, char* value, uint16_t* type) {
  if (f.DataStyle == 0) {
    *type = FCL_TYPE_C;
    value[0] = '\0';
  } else {
    *type = 0x8002;
    PutNumber(value, 0);
  }
}

// Searches from the end, so the latest result wins if a slot was stored more than once. The
// pointer holds until calc_results next changes.
const std::string* CalcResultText(int slot) {
  const std::vector<CalcResult>& list = FS().calc_results;
  for (size_t i = list.size(); i-- > 0;)
    if (list[i].slot == slot) return &list[i].text;
  return nullptr;
}

}  // namespace

int16_t LibraryCallback(void* context, const char* name, void* value, uint16_t* type) {
  ++FS().compile_questions;
  // The narrowing turns 0xFFFF into -1 and 0xFFFE into -2 for the library.
  return static_cast<int16_t>(
      AppCallBackEntry(static_cast<int*>(context), name, static_cast<char*>(value), type));
}

// A null value asks for the type alone and is answered before any scan state changes. Otherwise
// the answer goes into value, which must hold FCL_ANSWER_BUFFER bytes, and type tells its form.
uint16_t AppCallBackEntry(int* mode, const char* raw_name, char* value, uint16_t* type) {
  FormulaState& g = FS();
  EngineState& st = State();
  EngineTables& t = Tables();
  const bool subform = SubFormMode();
  EngineLog(5, "[AppCallBack] FieldName=[%s]", raw_name ? raw_name : "");
  uint16_t dummy_type = 0;
  if (!type) type = &dummy_type;
  // Only the low byte counts as the mode in SubForm mode, and it is written back to the caller:
  // 0x0102 becomes 2.
  if (subform && mode) *mode &= 0xFF;
  if (mode && *mode == FCL_SCAN_QUESTION) return st.overflow_p != 0 ? 0xFFFF : 0xFFFE;
  std::string name = plat::SjisUpper(raw_name ? raw_name : "");

  if (!name.empty() && name[0] == '_') {
    // Any name with a leading underscore is given a numeric type here; an unknown one fails later,
    // when its value is asked for.
    if (!value) {
      *type = FCL_TYPE_N;
      return 0;
    }
    int number = -1;
    // With overflow_p 2 and fEndPage false the three names give 1, 1 and 2; with overflow_p 0 they
    // give 0, 0 and 1.
    if (name == "_PREV_P") number = st.overflow_p > 1 ? 1 : 0;
    if (name == "_NEXT_P") number = st.overflow_p >= 1 && !st.fEndPage ? 1 : 0;
    if (name == "_PAGE_CNT") number = st.overflow_p != 0 ? st.overflow_p : 1;
    if (number < 0) {
      PutNumber(value, 0);
      return 0xFFFF;
    }
    PutNumber(value, number);
    *type = 0x8002;
    EngineLog(5, "[AppCallBack] PagingStatus=[%d]", number);
    return 0;
  }

  int field = -1;
  if (subform && g.edit_running && g.edit_field >= 0 && g.edit_field < t.field.count &&
      plat::SjisEqualNoCase(
          std::string_view(t.field.rec[g.edit_field].Name,
                           strnlen(t.field.rec[g.edit_field].Name, sizeof t.field.rec[0].Name)),
          name)) {
    // An edit formula that names its own field gets exactly the field being edited, without a
    // lookup by name.
    field = g.edit_field;
  } else {
    // The edit pass resets too: an index left by an earlier iteration would otherwise aim a
    // plain lookup at some other Record's field.
    if (subform && (g.calc_running || g.edit_running) && g.layout.reset_record_index)
      g.layout.reset_record_index(g.computing_field);
    field = FindFieldByName(name.c_str());
  }
  if (field < 0 || !t.field_slot_start) {
    SetErrStatus(paxabi::kFormulaFieldMissing, name.c_str());
    return 0xFFFF;
  }
  const FieldRecord* f = &t.field.rec[field];
  if (!value) {
    *type = f->DataStyle == 1 ? FCL_TYPE_N : FCL_TYPE_C;
    return 0;
  }
  // The passes read this after the run, so it holds the mode of the last value question that
  // reached this line.
  g.fRepFunc = mode && (*mode == FCL_SCAN_REPEATS || *mode == FCL_SCAN_RUNNING) ? *mode : 0;
  EngineLog(5, "[AppCallBack] fRepFunc=[%d], Field(%d).RpCnt=[%d], iRepFuncIdx=[%d]", g.fRepFunc,
            field, f->RpCnt, g.iRepFuncIdx);
  // RpCnt counts the repeats after the first slot: with RpCnt 3 the indexes 0 to 3 are valid and 4
  // is the end. nRefRecCount is a full count: with 3 records, 3 is already the end.
  bool at_end = subform ? g.iRepFuncIdx >= g.nRefRecCount : g.iRepFuncIdx > f->RpCnt;
  if (g.fRepFunc == 1 && at_end) {
    // Rewound so that the next scan starts at the first repeat.
    g.iRepFuncIdx = 0;
    *type = 0xFFFF;
    return 0;
  }
  if (g.fRepFunc == 2) {
    g.fGrandTotal = true;
    if (at_end) {
      g.iRepFuncIdx = 0;
      if (!st.fEndPage) {
        *type = 0xFFFE;
      } else {
        *type = 0xFFFF;
        // On the last page the total is final, so the flag is dropped and the passes keep the
        // result. On earlier pages it stays set, and a field without repeats has its result
        // withheld.
        g.fGrandTotal = false;
      }
      EngineLog(5, "<AppCallback> End fRepFunc=[%d], fEndPage=[%d], *pwType=[%d]", g.fRepFunc,
                st.fEndPage ? 1 : 0, *type);
      return static_cast<uint16_t>(st.overflow_p);
    }
  }
  if (g.fRepFunc == 0) {
    // A plain question restarts the scan. In SubForm mode it also records the number of records,
    // which the end test above needs when the scan begins.
    g.iRepFuncIdx = 0;
    if (subform && g.layout.record_count) {
      g.nRefRecCount = g.layout.record_count(field, g.computing_field);
      EngineLog(5, "Name=[%s], nRefRecCount=[%d]", name.c_str(), g.nRefRecCount);
    }
  }
  if (subform && g.fRepFunc != 0) {
    if (g.nRefRecCount == 0) {
      if (g.layout.record_count) g.nRefRecCount = g.layout.record_count(field, g.computing_field);
      g.iRepFuncIdx = 0;
    } else if (g.layout.point_record) {
      g.layout.point_record(g.iRepFuncIdx, g.computing_field);
      EngineLog(5, "CALC Report Index (%d/%d)", g.iRepFuncIdx, g.nRefRecCount);
      // Looked up again because point_record has moved the lookup to another Record occurrence;
      // field and f must both follow it, or the slot would come from the old one.
      field = FindFieldByName(name.c_str());
      if (field < 0) {
        SetErrStatus(paxabi::kFormulaFieldMissing, name.c_str());
        return 0xFFFF;
      }
      f = &t.field.rec[field];
    }
  }

  int first = t.field_slot_start[field];
  int slot = first;
  // A field without repeats has one slot, whatever repeat of another field is computed; an
  // iteration in SubForm mode walks the Record occurrences, each from its first slot.
  if (f->RpCnt > 0) {
    // iRepFuncIdx counts from 0 and iRepeatIdx from 1. With first 10, scan index 2 gives slot 12,
    // and so does iRepeatIdx 3.
    if (g.fRepFunc != 0)
      slot = first + (subform ? 0 : g.iRepFuncIdx);
    else if (g.iRepeatIdx > 0)
      slot = first + g.iRepeatIdx - 1;
  }
  // A slot outside those in use reads as empty instead of being dereferenced.
  const FieldSlot* s =
      slot >= 0 && slot < SlotsInUse() && st.pFieldBuff ? st.pFieldBuff[slot] : nullptr;
  const char* text = s && s->str ? s->str : "";
  int result_exist = s ? s->ResultExist : 0;
  EngineLog(5,
            "<AppCallBack> Field(%d).RpCnt=[%d], n=[%d], ResultExist=[%d], pFieldBuff[n]->str=[%s]",
            field, f->RpCnt, slot, result_exist, text);

  if (!result_exist && text[0] == '\0') {
    EngineLog(5,
              "(\x89\x89\x8EZ\x8C\x8B\x89\xCA\x82\xC8\x82\xB5\x81"
              "A\x93\xFC\x97\xCD\xC3\xDE\xB0"
              "\xC0\x82\xC8\x82\xB5) fRepFunc=[%d], Name=[%s], RpCnt=[%d], iRepeatIdx=[%d]",
              g.fRepFunc, name.c_str(), f->RpCnt, g.iRepeatIdx);
    if (g.fRepFunc != 0) {
      // The index moves on although the answer is 0xFFFF; otherwise the next question of the scan
      // would meet the same empty slot again.
      ++g.iRepFuncIdx;
      return 0xFFFF;
    }
    // FuncExecute decides what an empty field means. While a repeat is being computed, an empty
    // repeating field yields an empty value with setting 1 and 0xFFFF with others. In the
    // remaining cases setting 2 gives 0xFFFF and others an empty value.
    if (f->RpCnt > 0 && g.iRepeatIdx > 0) {
      if (g.FuncExecute != 1) return 0xFFFF;
      PutEmpty(*f, value, type);
      return 0;
    }
    if (g.FuncExecute == 2) return 0xFFFF;
    PutEmpty(*f, value, type);
    return 0;
  }
  // Entered text goes out as text even for a numeric field; the type alone marks it as FCL_TYPE_N.
  if (!result_exist) {
    size_t n = plat::SjisCutLength(text, FCL_ANSWER_BUFFER - 1);
    memcpy(value, text, n);
    value[n] = '\0';
    *type = f->DataStyle == 1 ? FCL_TYPE_N : FCL_TYPE_C;
    EngineLog(5,
              "\x89\x89\x8EZ\x8C\x8B\x89\xCA\x82\xC8\x82\xB5\x81"
              "A\x93\xFC\x97\xCD\xC3\xDE\xB0"
              "\xC0\x82\xA0\x82\xE8 Char=[%s], Name=[%s]",
              value, name.c_str());
  } else {
    double shown = 0;
    if (g.number_mode) {
      // In number mode the calc pass keeps the decimal text in calc_results and does not fill the
      // slot's Value, so the text must come from there.
      const std::string* r = CalcResultText(slot);
      std::string v = r ? *r : "0";
      size_t n = plat::SjisCutLength(v, FCL_ANSWER_BUFFER - 1);
      memcpy(value, v.data(), n);
      value[n] = '\0';
      shown = atof(value);
    } else {
      memcpy(value, &s->Value, sizeof s->Value);
      shown = s->Value;
    }
    *type = 0x8002;
    if (text[0] == '\0')
      EngineLog(5,
                "\x89\x89\x8EZ\x8C\x8B\x89\xCA\x82\xA0\x82\xE8\x81"
                "A\x93\xFC\x97\xCD\xC3\xDE"
                "\xB0\xC0\x82\xC8\x82\xB5 Num=[%f], Name=[%s]",
                shown, name.c_str());
    else
      EngineLog(5,
                "\x89\x89\x8EZ\x8C\x8B\x89\xCA\x82\xA0\x82\xE8\x81"
                "A\x93\xFC\x97\xCD\xC3\xDE"
                "\xB0\xC0\x82\xA0\x82\xE8 Num=[%f], Name=[%s]",
                shown, name.c_str());
  }
  // Advanced after the slot was read, so the library's next question in the scan gets the
  // following repeat or record.
  if (g.fRepFunc != 0) ++g.iRepFuncIdx;
  return g.fRepFunc == 2 ? static_cast<uint16_t>(st.overflow_p) : 0;
}

namespace {
// No argument, or one that is not a number, loads choice 0.
void FclbVerb(const Command& cmd) {
  LoadVuzedDLL(cmd.args.empty() ? 0 : atoi(cmd.args[0].c_str()));
}
int VuzedCallService(const char* formula, char* result) { return VuzedCallEntry(formula, result); }
}  // namespace

// The edit pass clears calc_results when it ends in number mode, so the calc pass has to run
// before it for edit formulas to see computed values.
void RegisterFormulaBinding() {
  SetVerbAction(kVerbFCLB, FclbVerb);
  EngineServices& s = detail::g_services;
  s.vuzed_init = VuzedInit;
  s.vuzed_call = VuzedCallService;
  s.free_vuzed_dll = FreeVuzedDLL;
  s.calc_field_formulas = CalcFieldFormulas;
  s.edit_field_formulas = EditFieldFormulas;
}


}  // namespace engine

// Exceptions stop here because they must not cross the C interface; the caller sees 0xFFFF, the
// same answer as for an unknown field.
extern "C" PAXMERE_EXPORT uint16_t AppCallBack(int* mode, char* name, char* value, uint16_t* type) {
  try {
    return engine::AppCallBackEntry(mode, name, value, type);
  } catch (...) {
    return 0xFFFF;
  }
}
