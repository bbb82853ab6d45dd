// The field attribute commands ATTR and ATTN and the GetAttribute read-back. A command checks
// each item=value pair on its own (a bad one sets its status and the rest still apply) and
// appends the accepted ones as entries "<n>=<value>\n" to the output slot of the occurrence;
// the field output, the underlines and the formula passes apply them at page time.
//
// Two bounds the command needs that its callers cannot see: an ATTN repeat must name one of
// the field's own occurrences (else a write would land in another field's slots or past the
// slot array), and an entry, after its backslashes are doubled, must fit its 256 bytes.
#include "abi/status.h"
#include "engine/attributes.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/memory_blocks.h"
#include "engine/paint_field.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/underline.h"
#include "platform/sjis.h"

namespace engine {
namespace {

const char* const kItemNames[kAttrItemCount] = {
    "ZenFont",  "HanFont", "Size",    "Keta",    "TateBai", "YokoBai",   "Meido",
    "Bold",     "Italic",  "OutLine", "Shadow",  "Hensyu",  "DataStyle", "Direction",
    "Rotation", "Calc",    "Edit",    "Lock",    "HanZen",  "UnderLine", "LinkField",
    "X",        "Y",       "Tsuzuri", "Palette", "Paint"};

bool OneOf(double v, std::initializer_list<double> allowed) {
  for (double a : allowed)
    if (v == a) return true;
  return false;
}

// The range rule of a plain number.
bool NumberAccepted(int item, double v) {
  switch (item) {
    case kAttrZenFont:
    case kAttrBold:
    case kAttrItalic:
    case kAttrOutLine:
    case kAttrShadow:
    case kAttrDataStyle:
    case kAttrDirection:
    case kAttrLock:
    case kAttrHanZen:
      return OneOf(v, {0, 1});
    case kAttrHanFont:
      return OneOf(v, {0, 1, 2, 3, 4});
    case kAttrSize:
      return v >= 1 && v <= 96;
    case kAttrKeta:
      return v >= 1 && v <= 999;
    case kAttrTateBai:
    case kAttrYokoBai:
      return OneOf(v, {0.5, 1, 2, 3, 4, 6, 8});
    case kAttrMeido:
      return OneOf(v, {0, 100});
    case kAttrRotation:
      return OneOf(v, {0, 90, 180, 270});
    case kAttrX:
    case kAttrY:
      return v >= 0 && v <= kMaxCoord;  // the form reader's bound on positions
    default:                            // Hensyu, Calc, Edit, LinkField: any value
      return true;
  }
}

void OnlyFor(const char* fmt, const std::string& a, const std::string& b) {
  EngineLog(5, fmt, a.c_str(), b.c_str());
}

}  // namespace

const char* AttrItemName(int item) {
  return item >= 0 && item < kAttrItemCount ? kItemNames[item] : "";
}

int FindAttrItem(const std::string& name) {
  for (int i = 0; i < kAttrItemCount; ++i)
    if (plat::SjisEqualNoCase(name, kItemNames[i])) return i;
  return -1;
}

std::vector<std::string> SplitCommandArgs(const std::string& text) {
  std::vector<std::string> items;
  if (text.size() <= 7) return items;
  std::string item;
  int depth = 0;
  bool any = false;
  auto close = [&] {
    if (item.size() > static_cast<size_t>(kAttrArgBytes))
      item.resize(plat::SjisCutLength(item, kAttrArgBytes));
    items.push_back(item);
    item.clear();
  };
  for (size_t i = 7; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\0' || c == '\r' || c == '\n' || c == '}') break;
    any = true;
    if (plat::IsLeadByte(c) && i + 1 < text.size() && text[i + 1] != '\0') {
      item.push_back(text[i]);
      item.push_back(text[++i]);
      continue;
    }
    if (c == ' ') continue;
    // Every ")" lowers the depth, an unmatched one too: the commas after it stay inside the
    // item until a "(" brings the depth back to 0.
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      close();
      continue;
    }
    item.push_back(static_cast<char>(c));
  }
  if (any) close();
  return items;
}

int IsNumberText(const char* text) {
  if (!text) return 0;
  for (const char* p = text; *p; ++p)
    if (!((*p >= '0' && *p <= '9') || *p == '.')) return -1;
  return 0;
}

namespace {

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The colour build's rules for UnderLine, Palette and Paint; false: not one of them.
bool CheckColourAttr(int item, const std::string& value, bool* ok) {
  int a = -1, b = -1, c = -1, d = 0;
  switch (item) {
    case kAttrUnderLine:
      ParseColourSpec(value.c_str(), &a, &b, &c, &d, 1);
      *ok = InRange(a, 0, 5) && InRange(b, 1, 16) && InRange(c, 1, 5) && InRange(d, 0, 15);
      return true;
    case kAttrPalette:
      // Like X and Y, a text that is not a number passes unchecked.
      *ok = IsNumberText(value.c_str()) != 0 || InRange(atoi(value.c_str()), 0, 15);
      return true;
    case kAttrPaint:
      ParseColourSpec(value.c_str(), &a, &b, &c, nullptr, 1);
      *ok = InRange(a, 0, 15) && InRange(b, 0, 100) && InRange(c, 1, 2);
      return true;
    default:
      return false;
  }
}

}  // namespace

int CheckAttrValue(int item, const std::string& value) {
  bool ok = true;
  if (Build().field.colour_attr_check && CheckColourAttr(item, value, &ok)) {
    if (ok) return 0;
    SetErrStatus(paxabi::kAttributeBadValue, (std::string(AttrItemName(item)) + "=" + value).c_str());
    return -1;
  }
  switch (item) {
    case kAttrUnderLine: {
      int type = -1, width = -1, kind = -1;
      ParseUnderLineSpec(value.c_str(), &type, &width, &kind, 1);
      ok = type >= 0 && type <= 5 && width >= 1 && width <= 16 && kind >= 1 && kind <= 5;
      break;
    }
    case kAttrTsuzuri:
      ok = static_cast<int>(value.size()) >= Tables().page.Parts;
      break;
    case kAttrPalette:
    case kAttrPaint:
      ok = false;  // not supported by this build
      break;
    default:
      if (IsNumberText(value.c_str()) == 0) ok = NumberAccepted(item, atof(value.c_str()));
      break;
  }
  if (ok) return 0;
  SetErrStatus(paxabi::kAttributeBadValue, (std::string(AttrItemName(item)) + "=" + value).c_str());
  return -1;
}

std::string DoubleBackslashes(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    if (plat::IsLeadByte(c) && i + 1 < value.size()) {
      out.push_back(value[i]);
      out.push_back(value[++i]);
      continue;
    }
    out.push_back(value[i]);
    if (c == '\\') out.push_back('\\');
  }
  return out;
}

int AppendAttrEntry(int slot, int item, const std::string& value) {
  EngineState& st = State();
  if (!st.pFieldBuff || slot < 0 || slot >= SlotsInUse()) return -22;
  std::string entry = std::to_string(item) + "=" + value + "\n";
  // 255 bytes and the zero: a longer entry would be cut in the middle of its value.
  if (entry.size() >= static_cast<size_t>(kAttrEntryBytes)) return -122;
  FieldSlot* s = st.pFieldBuff[slot];
  int count = s->Attrs ? s->AttrCount : 0;
  size_t bytes = static_cast<size_t>(count + 1) * kAttrEntryBytes;
  void* grown = s->Attrs ? GMemReAlloc(s->Attrs, bytes) : GMemAlloc(bytes);
  if (!grown) return -10;
  s->Attrs = static_cast<char(*)[kAttrEntryBytes]>(grown);
  memset(s->Attrs[count], 0, kAttrEntryBytes);
  memcpy(s->Attrs[count], entry.data(), entry.size());
  s->AttrCount = count + 1;
  return 0;
}

void AttrCommand(const std::string& text, int with_repeat) {
  ResetEngineStatus();
  std::vector<std::string> items = SplitCommandArgs(text);
  size_t first_pair = with_repeat ? 2 : 1;
  if (items.size() < first_pair + 1) return SetErrStatus(paxabi::kBadArgument, text.c_str());
  int field = FindFieldByName(items[0].c_str());
  if (field < 0) return SetErrStatus(paxabi::kAttributeNoField, items[0].c_str());
  const FieldRecord& f = Tables().field.rec[field];
  EngineState& st = State();
  int r = 0;
  if (with_repeat) {
    if (IsNumberText(items[1].c_str()) != 0) return SetErrStatus(paxabi::kBadArgument, items[1].c_str());
    r = atoi(items[1].c_str());
    if (st.overflow_p > 1) r -= st.repeat_offset;
    // A repeat must name an occurrence of this field: any other would write into the slots
    // of the next fields, or past the slot array.
    if (f.RpCnt > 0 && (r < 0 || r > f.RpCnt + 1)) {
      EngineLog(1, "ATTN %s repeat %d is not one of its %d occurrences\r\n", items[0].c_str(), r,
                f.RpCnt + 1);
      return SetErrStatus(paxabi::kNoRepetition, items[1].c_str());
    }
  }
  int slot = Tables().field_slot_start[field] + (f.RpCnt > 0 && r > 0 ? r - 1 : 0);
  for (size_t i = first_pair; i < items.size(); ++i) {
    size_t eq = items[i].find('=');
    if (eq == std::string::npos) continue;
    std::string name = items[i].substr(0, eq);
    std::string value = DoubleBackslashes(items[i].substr(eq + 1));
    int item = FindAttrItem(name);
    if (item < 0) {
      SetErrStatus(paxabi::kAttributeNoItem, name.c_str());
      continue;
    }
    if (CheckAttrValue(item, value) != 0) continue;
    int rc = AppendAttrEntry(slot, item, value);
    if (rc == -122) OnlyFor("ATTR %s=%s does not fit one attribute entry\r\n", name, value);
    if (rc != 0) SetErrStatus(rc, items[i].c_str());
  }
}

int GetAttributeText(const char* field, const char* item, char* out) {
  EngineLog(5, "<<GetAttribute>> FieldName=[%s] Komoku=[%s]\r\n", field ? field : "",
            item ? item : "");
  int index = FindFieldByName(field);
  if (index < 0) {
    SetErrStatus(paxabi::kAttributeNoField, field ? field : "");
    return -1;
  }
  int number = item ? FindAttrItem(item) : -1;
  if (number < 0) {
    SetErrStatus(paxabi::kAttributeNoItem, item ? item : "");
    if (out) out[0] = '\0';
    return EngineStatus();
  }
  if (!out) {
    SetErrStatus(paxabi::kAttributeNoOutput, "");
    return EngineStatus();
  }
  std::string text;
  SetDataToField(index, number, nullptr, 1, &text);
  size_t n = plat::SjisCutLength(text, kAttrEntryBytes - 1);
  memcpy(out, text.data(), n);
  out[n] = '\0';
  EngineLog(5, "<<GetAttribute>> Data=[%s]\r\n", out);
  return EngineStatus();
}

namespace {
void AttrVerb(const Command& cmd) { AttrCommand(cmd.text, 0); }
void AttnVerb(const Command& cmd) { AttrCommand(cmd.text, 1); }
}  // namespace

void RegisterAttributeCommands() {
  SetVerbAction(kVerbATTR, AttrVerb);
  SetVerbAction(kVerbATTN, AttnVerb);
  detail::g_services.get_attribute = GetAttributeText;
}


}  // namespace engine
