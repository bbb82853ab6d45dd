// The two formula passes of a page and what they apply. The calc pass runs every field's calc
// formula (or the Calc override of an occurrence) and keeps numeric results in the output
// slots; the edit pass runs the edit formulas and puts their texts into the slots, then cuts
// the attribute markers out of the results and turns them into attribute entries.
//
// Faults that the passes report rather than hide: a formula field with no formula library
// bound (-32), a decimal calc result that cannot be kept (-10 "(CalcResult)"), and a Keta
// override of a field whose own Keta is 0 (-122: there is no pitch to scale). A formula that
// fails to run leaves its slot as it was: logged (level 5), no status.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "abi/status.h"
#include "engine/attributes.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/formula_binding.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "formula_internal.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace engine {
namespace {

std::string FieldText(const char* text, size_t room) {
  return std::string(text, strnlen(text, room));
}

int Entries(int slot) {
  EngineState& st = State();
  if (!st.pFieldBuff || slot < 0 || slot >= SlotsInUse()) return 0;
  const FieldSlot* s = st.pFieldBuff[slot];
  return s->Attrs ? s->AttrCount : 0;
}

std::string Entry(int slot, int e) {
  const FieldSlot* s = State().pFieldBuff[slot];
  return std::string(s->Attrs[e], strnlen(s->Attrs[e], kAttrEntryBytes));
}

// A slot inside the slots in use has entries (the probes' quick test, run for every slot).
bool HasEntries(const FieldSlot* s) { return s->Attrs && s->AttrCount > 0; }

// Probes (or applies) every entry of a slot for the pass; true when one is its override.
bool ApplyEntries(int field, int slot, bool edit_pass, bool probe) {
  bool override = false;
  for (int e = 0; e < Entries(slot); ++e)
    if (ApplyFormulaAttr(field, slot, Entry(slot, e).c_str(), edit_pass, probe) == 1)
      override = true;
  return override;
}

bool NoLibrary(const FieldRecord& f) {
  if (FormulaLibraryBound()) return false;
  SetErrStatus(paxabi::kLibraryLoad, FieldText(f.Name, sizeof f.Name).c_str());
  return true;
}

void StoreResult(int slot, const unsigned char* result) {
  FormulaState& g = FS();
  FieldSlot* s = State().pFieldBuff[slot];
  s->ResultExist = 1;
  if (!g.number_mode) {
    memcpy(&s->Value, result + 1, sizeof s->Value);
    return;
  }
  try {
    const char* text = reinterpret_cast<const char*>(result + 1);
    g.calc_results.push_back({slot, std::string(text, strnlen(text, kFormulaBuffer - 1))});
  } catch (const std::bad_alloc&) {
    // The slot would claim a result that is not there.
    s->ResultExist = 0;
    SetErrStatus(paxabi::kNoMemory, "(CalcResult)");
  }
}

// The calc formula of field i for the slot, with the record as the entries left it.
// Returns false when the formula did not compile (the field is then left).
bool CalcOne(int i, int slot, int k, bool repeated) {
  FormulaState& g = FS();
  const FieldRecord& f = Tables().field.rec[i];
  std::string formula = FieldText(f.Calc, sizeof f.Calc);
  if (formula.empty()) return true;
  std::string name = FieldText(f.Name, sizeof f.Name);
  if (repeated)
    EngineLog(5, " Calc Start ifi=[%d],i=[%d],k=[%d],Name=[%s],Formula=[%s]", i, slot, k,
              name.c_str(), formula.c_str());
  else
    EngineLog(5, " Calc Start ifi=[%d],i=[%d],Name=[%s],Formula=[%s]", i, slot, name.c_str(),
              formula.c_str());
  if (NoLibrary(f)) return false;
  unsigned char code[kFormulaBuffer], result[kFormulaBuffer];
  uint16_t length = 0;
  if (CompileFormula(formula.c_str(), code, &length) != 0) {
    SetErrStatus(paxabi::kCalcCompile, formula.c_str());
    return false;
  }
  EngineLog(5, " Calc Compile OK \x8E\xAE=[%s],nCodeLen=[%d]", formula.c_str(), length);
  g.fRepFunc = 0;
  g.fGrandTotal = false;
  uint16_t rc = RunFormula(code, result);
  if (rc != 0) {
    EngineLog(5, " Calc Execute NG fRepFunc=[%d],fGrandTotal=[%d],errcode=[%d]", g.fRepFunc,
              g.fGrandTotal ? 1 : 0, rc);
    return true;
  }
  if (result[0] == FCL_TYPE_N) {
    // A single field's running total is not final before the last page; a repeat keeps its
    // own, as the edit pass keeps a repeat's text.
    if (!repeated && g.fRepFunc == 2 && g.fGrandTotal)
      State().pFieldBuff[slot]->ResultExist = 0;
    else
      StoreResult(slot, result);
  }
  EngineLog(5, " Calc Execute OK fRepFunc=[%d],fGrandTotal=[%d]", g.fRepFunc,
            g.fGrandTotal ? 1 : 0);
  return true;
}

void SetSlotText(int slot, const char* text) {
  EngineState& st = State();
  char* dst = st.pFieldBuff[slot]->str;
  size_t n = plat::SjisCutLength(std::string_view(text, strnlen(text, kFormulaBuffer - 1)),
                                 static_cast<size_t>(st.slot_len));
  memmove(dst, text, n);
  dst[n] = '\0';
}

void EditOne(int i, int slot, int k, bool repeated) {
  FormulaState& g = FS();
  const FieldRecord& f = Tables().field.rec[i];
  std::string formula = FieldText(f.Edit, sizeof f.Edit);
  if (formula.empty()) return;
  std::string name = FieldText(f.Name, sizeof f.Name);
  if (repeated)
    EngineLog(5, " Edit Start ifi=[%d],i=[%d],k=[%d],Name=[%s],Formula=[%s]", i, slot, k,
              name.c_str(), formula.c_str());
  else
    EngineLog(5, " Edit Start ifi=[%d],i=[%d],Name=[%s],Formula=[%s]", i, slot, name.c_str(),
              formula.c_str());
  if (NoLibrary(f)) return;
  unsigned char code[kFormulaBuffer], result[kFormulaBuffer];
  uint16_t length = 0;
  if (CompileFormula(formula.c_str(), code, &length) != 0) {
    SetErrStatus(paxabi::kEditCompile, formula.c_str());
    return;
  }
  g.fRepFunc = 0;
  g.fGrandTotal = false;
  uint16_t rc = RunFormula(code, result);
  if (rc != 0) {
    // The slot keeps its text and the page goes on: with [Vuzed] FuncExecute 2 an edit
    // formula over an empty field fails on purpose, so this is no error of the page.
    EngineLog(5, " Edit Execute NG fRepFunc=[%d],errcode=[%d]", g.fRepFunc, rc);
    return;
  }
  uint8_t type = result[0];
  if (type != FCL_TYPE_C && type != FCL_TYPE_T && type != FCL_TYPE_D) return;
  if (!repeated && g.fRepFunc == 2 && g.fGrandTotal)
    SetSlotText(slot, "");
  else
    SetSlotText(slot, reinterpret_cast<const char*>(result + 1));
}

bool EditOnlyName(const std::string& name) {
  static const char* const kNames[] = {
      "OW\x91\x8D\x83y\x81[\x83W\x90\x94", "$\x91\x8D\x83y\x81[\x83W\x90\x94",
      "OW\x83y\x81[\x83W\x94\xD4\x8D\x86", "$\x83y\x81[\x83W\x94\xD4\x8D\x86"};
  for (const char* n : kNames)
    if (plat::SjisEqualNoCase(name, n)) return true;
  return false;
}

// The first place of needle in text at or after from, at a character boundary; npos if none.
size_t FindSjis(const std::string& text, const std::string& needle, size_t from) {
  if (needle.empty()) return std::string::npos;
  for (size_t i = from; i + needle.size() <= text.size();) {
    if (text.compare(i, needle.size(), needle) == 0) return i;
    i += plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
  }
  return std::string::npos;
}

void ReadMarkers() {
  FormulaState& g = FS();
  if (g.marker_read >= 0) return;
  g.marker_read = 1;
  char buf[256] = {};
  plat::GetProfileStr(kIni, "ReportWriter", "AttributeMarker", "", buf, sizeof buf);
  std::string v = buf;
  size_t blank = v.find(' ');
  g.head = v.substr(0, blank);
  g.tail.clear();
  if (blank != std::string::npos) {
    size_t from = v.find_first_not_of(' ', blank);
    if (from != std::string::npos) g.tail = v.substr(from);
  }
  EngineLog(5, "<CheckAttrDataInEditFormula> Head=[%s],Tail=[%s]", g.head.c_str(), g.tail.c_str());
}

void ReportMarkerStatus(int field) {
  int status = EngineStatus();
  if (status < 0) {
    const FieldRecord& f = Tables().field.rec[field];
    SetErrStatus(status, FieldText(f.Name, sizeof f.Name).c_str());
  }
}

// After a pass the field lookup is no longer narrowed to a Record occurrence (the link pass
// that follows looks fields up by name too).
void ForgetFormulaRecord() {
  const FormulaLayoutHooks& h = FS().layout;
  if (SubFormMode() && h.reset_record_index) h.reset_record_index(-1);
}

}  // namespace

int ApplyFormulaAttr(int field, int, const char* entry, bool edit_pass, bool probe_only) {
  if (!entry) return 0;
  const char* eq = strchr(entry, '=');
  if (!eq) return 0;
  std::string number, value;
  for (const char* p = entry; p < eq; ++p)
    if (*p != ' ') number.push_back(*p);
  for (const char* p = eq + 1; *p && *p != '\r' && *p != '\n'; ++p)
    if (*p != ' ') value.push_back(*p);
  int n = atoi(number.c_str());
  FieldRecord& f = Tables().field.rec[field];
  if (edit_pass) {
    if (n == kAttrKeta && !probe_only) {
      int start = f.Direction != 0 ? f.Y : f.X;
      int keta = atoi(value.c_str());
      if (f.Keta <= 0) {
        // The pitch is the extent over the old Keta: with none there is no pitch to keep.
        SetErrStatus(paxabi::kAttributeBadValue, (FieldText(f.Name, sizeof f.Name) + " Keta=" + value).c_str());
        return 0;
      }
      f.EndPos = start + static_cast<int>(static_cast<double>(f.EndPos - start) / f.Keta * keta);
      f.Keta = keta;
      return 0;
    }
    if (n == kAttrEdit) {
      if (!probe_only) CopyTextMB(f.Edit, sizeof f.Edit, value.c_str());
      return 1;
    }
    return 0;
  }
  if (n == kAttrCalc) {
    if (!probe_only) CopyTextMB(f.Calc, sizeof f.Calc, value.c_str());
    return 1;
  }
  return 0;
}

namespace {
// The build's rule for fields a pass leaves as they are.
bool Skipped(int field, bool edit_pass) {
  auto skip = Build().formula_skip;
  return skip && skip(field, edit_pass);
}
}  // namespace

void CalcFieldFormulas() {
  FormulaState& g = FS();
  EngineTables& t = Tables();
  EngineState& st = State();
  if (SubFormMode()) {
    EngineLog(5, "Ini File Calculation=[%d]", st.calc_switch);
    if (st.calc_switch == 0) return;
  }
  if (!t.field.rec || !t.field_slot_start || !st.pFieldBuff) return;
  g.FuncExecute = plat::GetProfileInt(kIni, "Vuzed", "FuncExecute", 0);
  EngineLog(5, "Calc FuncExecute=[%d]", g.FuncExecute);
  g.iRepeatIdx = 0;
  g.calc_running = true;
  for (int i = 0; i < t.field.count; ++i) {
    FieldRecord& f = t.field.rec[i];
    int repeats = std::max(0, f.RpCnt);
    int first = t.field_slot_start[i];
    if (first < 0 || first + repeats > SlotsInUse() - 1) continue;
    bool override = false;
    for (int k = 0; k <= repeats; ++k) {
      FieldSlot* s = st.pFieldBuff[first + k];
      s->ResultExist = 0;
      if (HasEntries(s) && ApplyEntries(i, first + k, false, true)) override = true;
    }
    if (f.Calc[0] == '\0' && !override) continue;
    if (Skipped(i, false)) continue;
    if (SubFormMode() && (f.CopiedAway || !f.Printable)) continue;
    g.computing_field = i;
    if (repeats > 0) {
      g.iRepeatIdx = 1;
      for (int k = 0; k <= repeats; ++k) {
        FieldRecord saved = f;
        ApplyEntries(i, first + k, false, false);
        bool compiled = CalcOne(i, first + k, k, true);
        f = saved;
        ++g.iRepeatIdx;
        if (!compiled) break;
      }
      g.iRepeatIdx = 0;
    } else {
      FieldRecord saved = f;
      ApplyEntries(i, first, false, false);
      CalcOne(i, first, 0, false);
      f = saved;
    }
  }
  g.calc_running = false;
  g.computing_field = -1;
  ForgetFormulaRecord();
}

void EditFieldFormulas() {
  FormulaState& g = FS();
  EngineTables& t = Tables();
  EngineState& st = State();
  bool edit_only = g.edit_only || st.layout_check;
  if (SubFormMode()) {
    EngineLog(5, "Ini File Calculation=[%d]", st.calc_switch);
    if (st.calc_switch == 0 && !edit_only) return;
  }
  if (!t.field.rec || !t.field_slot_start || !st.pFieldBuff) return;
  g.FuncExecute = plat::GetProfileInt(kIni, "Vuzed", "FuncExecute", 0);
  EngineLog(5, "Edit FuncExecute=[%d]", g.FuncExecute);
  g.iRepeatIdx = 0;
  g.edit_running = true;
  for (int i = 0; i < t.field.count; ++i) {
    FieldRecord& f = t.field.rec[i];
    if (edit_only && !EditOnlyName(FieldText(f.Name, sizeof f.Name))) continue;
    int repeats = std::max(0, f.RpCnt);
    int first = t.field_slot_start[i];
    if (first < 0 || first + repeats > SlotsInUse() - 1) continue;
    g.edit_field = i;
    g.computing_field = i;
    bool override = false;
    for (int k = 0; k <= repeats; ++k)
      if (HasEntries(st.pFieldBuff[first + k]) && ApplyEntries(i, first + k, true, true))
        override = true;
    if (f.Edit[0] == '\0' && !override) continue;
    if (Skipped(i, true)) continue;
    if (repeats > 0) {
      g.iRepeatIdx = 1;
      for (int k = 0; k <= repeats; ++k) {
        FieldRecord saved = f;
        ApplyEntries(i, first + k, true, false);
        EditOne(i, first + k, k, true);
        f = saved;
        ++g.iRepeatIdx;
      }
      g.iRepeatIdx = 0;
    } else {
      FieldRecord saved = f;
      ApplyEntries(i, first, true, false);
      EditOne(i, first, 0, false);
      f = saved;
    }
    int status = st.status;
    CheckAttrDataInEditFormula(i);
    st.status = status;
  }
  g.edit_running = false;
  g.edit_field = -1;
  g.computing_field = -1;
  ForgetFormulaRecord();
  if (g.number_mode) g.calc_results.clear();
}

void CheckAttrDataInEditFormula(int field) {
  FormulaState& g = FS();
  EngineTables& t = Tables();
  EngineState& st = State();
  ReadMarkers();
  if (g.head.empty() || !st.pFieldBuff || !t.field_slot_start) return;
  const FieldRecord& f = t.field.rec[field];
  int repeats = std::max(0, f.RpCnt);
  int first = t.field_slot_start[field];
  if (first < 0 || first + repeats > SlotsInUse() - 1) return;
  if (!g.tail.empty()) {
    for (int k = 0; k <= repeats; ++k) {
      int slot = first + k;
      std::string text = st.pFieldBuff[slot]->str;
      size_t from = 0;
      for (;;) {
        size_t h = FindSjis(text, g.head, from);
        if (h == std::string::npos) break;
        size_t tl = FindSjis(text, g.tail, h + g.head.size());
        if (tl == std::string::npos) break;
        std::string attr = text.substr(h + g.head.size(), tl - h - g.head.size());
        text.erase(h, tl + g.tail.size() - h);
        SetSlotText(slot, text.c_str());
        from = h;
        if (!attr.empty()) {
          AttributeByEditFormula(slot, attr, field, repeats > 0 ? k + 1 : 0);
          ReportMarkerStatus(field);
        }
      }
    }
    return;
  }
  std::string text = st.pFieldBuff[first]->str;
  size_t h = FindSjis(text, g.head, 0);
  if (h == std::string::npos) return;
  std::string attr = text.substr(h + g.head.size());
  text.resize(h);
  SetSlotText(first, text.c_str());
  if (repeats == 0) {
    AttributeByEditFormula(first, attr, field, 0);
    ReportMarkerStatus(field);
    return;
  }
  for (int k = 0; k <= repeats; ++k) {
    AttributeByEditFormula(first + k, attr, field, k + 1);
    ReportMarkerStatus(field);
  }
}

void AttributeByEditFormula(int slot, const std::string& attr_text, int field, int repeat) {
  ResetEngineStatus();
  std::vector<std::string> args = SplitCommandArgs("/{ATTR " + attr_text + "}/");
  if (args.empty()) return SetErrStatus(paxabi::kBadArgument, attr_text.c_str());
  const FieldRecord& f = Tables().field.rec[field];
  std::string name = FieldText(f.Name, sizeof f.Name);
  bool pm = Services().pm_is_use_pm && Services().pm_is_use_pm();
  EngineLog(5, "<AttributeByEditFormula> PM_IsUsePM()=[%d], Field Name=[%s]", pm ? 1 : 0,
            name.c_str());
  std::string prefix =
      repeat != 0 ? "/{ATTN " + name + "," + std::to_string(repeat) + "," : "/{ATTR " + name + ",";
  for (const std::string& arg : args) {
    size_t eq = arg.find('=');
    if (eq == std::string::npos) continue;
    std::string item_name = arg.substr(0, eq);
    std::string value = DoubleBackslashes(arg.substr(eq + 1));
    int item = FindAttrItem(item_name);
    if (item < 0 || item == kAttrCalc || item == kAttrEdit) {
      SetErrStatus(paxabi::kAttributeNoItem, item_name.c_str());
      continue;
    }
    if (CheckAttrValue(item, value) != 0) continue;
    if (pm) {
      std::string cmd = prefix + arg + "}/";
      std::vector<char> text(cmd.begin(), cmd.end());
      text.push_back('\0');
      CommandExe(static_cast<int>(cmd.size()), text.data());
    }
    int rc = AppendAttrEntry(slot, item, value);
    if (rc != 0) SetErrStatus(rc, arg.c_str());
  }
}

}  // namespace engine
