// State shared by the formula binding (formula_binding.cc) and its passes (formula_passes.cc):
// the library's entries and the callback state that the debug log names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The formula library's interface header (calc/include is not on the engine's include path).
#include "../../calc/include/calc/fcl.h"
#include "engine/formula_binding.h"
#include "platform/module.h"

namespace engine {

using FclInitFn = int (*)(FclCallback, int*);
using FclCompileFn = uint16_t (*)(FclCallback, void*, const char*, unsigned char*, uint16_t*);
using FclExecuteFn = uint16_t (*)(FclCallback, void*, const unsigned char*, unsigned char*);
using FclDebugFn = int (*)(int);
using FclModeFn = int (*)();

struct CalcResult {
  int slot;
  std::string text;
};

struct FormulaState {
  plat::ModuleHandle library = nullptr;
  FclInitFn init = nullptr;
  FclCompileFn compile = nullptr;
  FclExecuteFn execute = nullptr;
  FclDebugFn debug = nullptr;
  FclModeFn mode = nullptr;
  int last_choice = -1;
  int number_mode = 0;

  int fRepFunc = 0;
  int iRepFuncIdx = 0;
  int nRefRecCount = 0;
  bool fGrandTotal = false;
  int iRepeatIdx = 0;
  int FuncExecute = 0;
  int edit_field = -1;
  int computing_field = -1;  // the field whose formula runs (either pass), -1 none
  bool edit_running = false;
  bool calc_running = false;
  bool edit_only = false;
  std::vector<CalcResult> calc_results;

  int marker_read = -1;  // [ReportWriter] AttributeMarker, once per process
  std::string head, tail;

  FormulaLayoutHooks layout;

  // The last formula compiled without a question to the callback: its code depended on the text
  // and the library alone (field types are the compile's only questions), so the same text is
  // not compiled again while that library stays loaded. KySetForm's "Page(1,1)" every page.
  int compile_questions = 0;  // callbacks during the compile in progress
  bool compiled_kept = false;
  std::string compiled_text;
  unsigned char compiled_code[kFormulaBuffer] = {};
  uint16_t compiled_length = 0;
};

FormulaState& FS();
bool SubFormMode();
// The library's callback (the engine passes context 0: a non-null context is a scan mode).
int16_t LibraryCallback(void* context, const char* name, void* value, uint16_t* type);
// FCLCOMPILE of a formula (at most kFormulaBuffer - 1 bytes of it) into code
// (kFormulaBuffer bytes); FCLEXECUTE of that code into result (kFormulaBuffer bytes). Both
// give the library's status, 0 = success; 1007 when the library is not bound.
uint16_t CompileFormula(const char* formula, unsigned char* code, uint16_t* length);
uint16_t RunFormula(const unsigned char* code, unsigned char* result);

}  // namespace engine
