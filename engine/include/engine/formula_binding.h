// The formula binding: the formula library (calclib, numbers as doubles, or calcmpl, numbers
// as decimal text) loaded by file name on "/{FCLB n}/", the calc and edit passes of a page,
// the callback through which formulas read field values, the one-formula export VuzedCall,
// the per-occurrence formula overrides and the attribute markers an edit result may carry.
#pragma once
#include <cstdint>
#include <string>

namespace engine {

// Code and result buffers handed to the library.
constexpr int kFormulaBuffer = 512;
// What VuzedCall copies into its caller's result buffer at most (and a zero): printapi hands
// a 256-byte buffer.
constexpr int kVuzedResultRoom = 255;

// 0 calclib, 1 calcmpl, -1 the last choice; another value does nothing. 0 loaded (or nothing
// to do), else the status set (-32: the library or one of its five entries is missing).
int LoadVuzedDLL(int choice);
void FreeVuzedDLL();
bool FormulaLibraryBound();
// 1 when numbers travel as decimal text (FCLMODE), 0 as doubles.
int FormulaNumberMode();
// FCLINIT with code: 1 form load, 2 release, 3 after a load.
void VuzedInit(int code);

// The passes of one page: calc first, then edit.
void CalcFieldFormulas();
void EditFieldFormulas();
// One formula ("Page(1,1)"): 0 ran, -1 error; a text, time or date result is copied into
// result (kVuzedResultRoom bytes at most and a zero).
int VuzedCallEntry(const char* formula, char* result);
// The callback's work (the export AppCallBack and the library's callback reach it).
uint16_t AppCallBackEntry(int* mode, const char* name, char* value, uint16_t* type);

// One entry "n=value": a Keta (edit pass) or a formula override. 1 when the entry is the
// pass's formula override (Calc in the calc pass, Edit in the edit pass).
int ApplyFormulaAttr(int field, int slot, const char* entry, bool edit_pass, bool probe_only);
void CheckAttrDataInEditFormula(int field);
void AttributeByEditFormula(int slot, const std::string& attr_text, int field, int repeat);

// Edit-only mode (a stored page printed again): only the page-number fields are edited.
void SetFormulaEditOnly();

// What the report layout tells the passes about SubForm mode; null members: not in use.
// cur: the field whose formula is being computed (-1 none): the occurrences counted are those
// of the Records placed since the previous one that holds cur's own name.
struct FormulaLayoutHooks {
  bool (*subform_used)() = nullptr;
  int (*record_count)(int field, int cur) = nullptr;   // occurrences of the field's record
  void (*point_record)(int index, int cur) = nullptr;  // the field lookup's record index
  void (*reset_record_index)(int cur) = nullptr;       // back to cur's own Record
};
void SetFormulaLayoutHooks(const FormulaLayoutHooks* hooks);

// Installs the FCLB verb and the formula services (by FillEngineServices; tests that replaced the
// verb actions call it again).
void RegisterFormulaBinding();

// Forgets the binding and every pass state (tests that reuse the engine in one process).
void ResetFormulaState();

}  // namespace engine
