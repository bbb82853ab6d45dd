// The engine's link-field pass: text a field cannot hold (past its Keta, or after a
// delimiter) moves on into the field its LinkField names, and from there along the chain.
// It works on the output slots just before the fields are drawn.
//
// A chain of LinkField names may lead back to a field already passed; the pass stops there,
// so a cycle (with a field that takes no characters) cannot run forever.
#include "abi/status.h"
#include "link_fields.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/report_error.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/ui.h"

namespace engine {
namespace {

using Delimiter = LinkDelimiter;
constexpr int kPlain = kDelimiterPlain, kFront = kDelimiterFront, kBack = kDelimiterBack;

constexpr int kMaxDelimiterText = 127;  // [LinkField] Delimiter is read into 128 bytes
constexpr const char* kBadDelimiter =
    "\xD8\xDD\xB8\xA5\xCC\xA8\xB0\xD9\xC4\xDE\x82\xCC\xC3\xDE\xD8\xD0\xAF\xC0\xB0\x82\xCC\x8C"
    "`\x8E\xAE\x82\xC9\x8C\xEB\x82\xE8\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81"
    "B";
constexpr const char* kFrontLog =
    "(LinkProcSub)[\x91O\x8C^] \x8D\xA1=[%s], \x8E\x9F=[%s]\r\n";  // [前型] 今 次
constexpr const char* kBackLog =
    "(LinkProcSub)[\x8C\xE3\x8C^] \x8D\xA1=[%s], \x8E\x9F=[%s]\r\n";  // [後型]

std::vector<Delimiter>& List() {
  static std::vector<Delimiter> list;
  return list;
}

int g_link_main = -1;  // [ReportWriter] LinkMain, read once per load

std::string Name(const char* field, size_t room) {
  return std::string(field, strnlen(field, room));
}

bool IsLinkTarget(int f) {
  const Table<FieldRecord>& t = Tables().field;
  const FieldRecord& r = t.rec[f];
  if (r.LinkField[0] == '\0') return false;
  std::string name = Name(r.Name, sizeof r.Name);
  for (int i = 0; i < t.count; ++i)
    if (i != f && Name(t.rec[i].LinkField, sizeof t.rec[i].LinkField) == name) return true;
  return false;
}

char* SlotText(int slot) {
  EngineState& st = State();
  if (!st.pFieldBuff || slot < 0 || slot >= SlotsInUse()) return nullptr;
  return st.pFieldBuff[slot]->str;
}

void StoreSlot(int slot, const std::string& text) {
  if (char* dst = SlotText(slot))
    CopyTextMB(dst, static_cast<size_t>(State().slot_len) + 1, text.c_str());
}

// The slot of occurrence k of the next field; -1 when it has no such occurrence.
int NextSlot(int next, int k) {
  const EngineTables& t = Tables();
  int rp = t.field.rec[next].RpCnt;
  if (rp <= 0) return t.field_slot_start[next];
  if (k > rp) return -1;
  return t.field_slot_start[next] + k;
}

// A field of these kinds takes no part in the pass.
bool NoLinkPass(const FieldRecord& r) {
  if (Build().field.link_skips_rules && (r.DataStyle == 4 || r.DataStyle == 5)) return true;
  return r.DataStyle == 2 || (r.DataStyle == 1 && r.Hensyu == 0) ||
         (r.Hensyu != 0 && r.Hensyu != 2);
}

// A chain's first field without a link, left as it is: no delimiter is looked for, the text
// is only cut to its Keta (most fields of most forms; the text is not copied for it).
bool PlainChainStart(const FieldRecord& r, bool continuing) {
  return !continuing && r.LinkField[0] == '\0' && r.Hensyu == 0;
}
void CutToKeta(const FieldRecord& r, int slot, const char* slot_text) {
  const size_t size = strlen(slot_text);
  // A text of at most Keta bytes fits: every byte takes one cell.
  if (r.DataStyle == 3 || size <= static_cast<size_t>(std::max(0, r.Keta))) return;
  const int room = CountKetaBytes(r, slot_text, nullptr, nullptr);
  if (room < static_cast<int>(size))
    StoreSlot(slot, std::string(slot_text, static_cast<size_t>(room)));
}

// slot_text is the slot's text (NUL-terminated); it is copied before the slot changes.
void LinkProcSub(int f, int slot, int k, const char* slot_text, bool continuing,
                 std::vector<bool>* passed) {
  const EngineTables& t = Tables();
  FieldRecord& r = t.field.rec[f];
  if (State().trace_level != 0) EngineLog(5, "<<LinkProc>> Buff = %s\r\n", slot_text);
  if (NoLinkPass(r)) return;
  if ((*passed)[static_cast<size_t>(f)]) {
    EngineLog(5, "<<LinkProc>> chain returns to field [%d]: stopped\r\n", f);
    return;
  }
  (*passed)[static_cast<size_t>(f)] = true;
  if (PlainChainStart(r, continuing)) {
    CutToKeta(r, slot, slot_text);
    return;
  }
  std::string text(slot_text);
  const bool target = IsLinkTarget(f);
  const std::string link = Name(r.LinkField, sizeof r.LinkField);
  if (r.Hensyu == 2) {
    text.erase(0, static_cast<size_t>(CountLeadBlanks(text.c_str())));
    StoreSlot(slot, text);
  }
  int room = CountKetaBytes(r, text.c_str(), nullptr, nullptr);
  if (r.DataStyle == 3 && r.Hensyu == 0) room = static_cast<int>(text.size());

  auto follow = [&](int next, const std::string& next_text) {
    int next_slot = NextSlot(next, k);
    if (next_slot < 0 || !SlotText(next_slot)) return;
    StoreSlot(next_slot, next_text);
    LinkProcSub(next, next_slot, k, SlotText(next_slot), true, passed);
  };

  const std::vector<Delimiter>& list = List();
  if (!list.empty() && (continuing || (!link.empty() && !target))) {
    size_t p = 0;
    if (list.front().kind == kBack && !text.empty())
      p = plat::IsLeadByte(static_cast<unsigned char>(text[0])) && text.size() > 1 ? 2 : 1;
    const Delimiter* hit = nullptr;
    for (; p < text.size() && !hit;) {
      for (const Delimiter& d : list)
        if (text.compare(p, d.bytes.size(), d.bytes) == 0) {
          hit = &d;
          break;
        }
      if (hit) break;
      p += plat::IsLeadByte(static_cast<unsigned char>(text[p])) && p + 1 < text.size() ? 2 : 1;
    }
    if (hit) {
      size_t found = hit->kind == kFront ? hit->bytes.size() + 1 : 1;
      if (static_cast<long long>(p + found) - 1 <= r.Keta) {
        int next = FindFieldByName(link.c_str());
        if (next < 0) {
          SetErrStatus(paxabi::kBadFieldName, link.c_str());
          StoreSlot(slot, text.substr(0, p));
          return;
        }
        std::string next_text;
        if (hit->kind == kPlain) {
          next_text = text.substr(p + hit->bytes.size());
        } else if (hit->kind == kFront) {
          p += hit->bytes.size();
          if (p >= text.size()) return;
          next_text = text.substr(p);
          EngineLog(6, kFrontLog, text.substr(0, p).c_str(), next_text.c_str());
        } else {
          next_text = text.substr(p);
          EngineLog(6, kBackLog, text.substr(0, p).c_str(), next_text.c_str());
        }
        StoreSlot(slot, text.substr(0, p));
        follow(next, next_text);
        return;
      }
    }
  }
  if (room >= static_cast<int>(text.size())) return;
  if (link.empty()) {
    if (r.Hensyu == 0) StoreSlot(slot, text.substr(0, static_cast<size_t>(room)));
    return;
  }
  int next = FindFieldByName(link.c_str());
  if (next < 0) {
    SetErrStatus(paxabi::kBadFieldName, link.c_str());
    return;
  }
  std::string next_text = text.substr(static_cast<size_t>(room));
  StoreSlot(slot, text.substr(0, static_cast<size_t>(room)));
  follow(next, next_text);
}

bool LinkPassOn() {
  EngineState& st = State();
  if (g_link_main < 0)
    g_link_main = plat::GetProfileInt("QZREPORT.INI", "ReportWriter", "LinkMain", 0);
  return st.calc_switch != 0 || st.print_server || st.layout_check || g_link_main != 0;
}

}  // namespace

std::string IniLinkDelimiterText() {
  char buf[kMaxDelimiterText + 1] = {};
  int n = plat::GetProfileStr("QZREPORT.INI", "LinkField", "Delimiter", "", buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(n > 0 ? n : 0));
}

const std::vector<LinkDelimiter>& LoadedLinkDelimiters() { return List(); }

bool SetLinkDelimiters(const char* text) {
  std::vector<Delimiter>& list = List();
  if (!paxabi::ParseLinkDelimiters(text ? text : "", &list)) {
    EngineLog(1, "SetLinkDelimiters: bad delimiter text [%s]\r\n", text);
    ReportError(nullptr, kBadDelimiter, "Paxmere for Report", plat::kMbOk | plat::kMbIconError);
    return false;
  }
  if (State().trace_level != 0 && !list.empty())
    EngineLog(6, "%s\r\n", paxabi::LinkDelimiterImage(list).c_str());
  return true;
}

void FreeLinkDelimiters() { List().clear(); }

void LinkProc() {
  EngineLog(5, "[LinkProc] Start ...\r\n");
  EngineTables& t = Tables();
  EngineState& st = State();
  if (!LinkPassOn() || !t.field.rec || !t.field_slot_start || !st.pFieldBuff) return;
  // The [LinkField] list is read once per pass and reported at most once when malformed.
  const std::string ini = IniLinkDelimiterText();
  bool ini_bad = false;
  std::vector<bool> passed;
  FieldRecord saved;
  for (int i = 0; i < t.field.count; ++i) {
    FieldRecord& f = t.field.rec[i];
    if (f.LinkDelimiters && f.LinkDelimiters[0]) {
      SetLinkDelimiters(f.LinkDelimiters);
    } else if (!ini_bad) {
      ini_bad = !SetLinkDelimiters(ini.c_str());
    }
    if (f.Name[0] != '\0' && strncmp(f.Name, f.LinkField, sizeof f.Name) == 0) {
      FreeLinkDelimiters();
      continue;
    }
    for (int k = 0; k <= std::max(0, f.RpCnt); ++k) {
      int slot = t.field_slot_start[i] + k;
      char* text = SlotText(slot);
      if (!text || !text[0]) continue;
      // The slot's attributes apply to this pass alone; only they change the record, so a
      // slot without any needs no copy of it.
      const FieldSlot* s = st.pFieldBuff[slot];
      const bool attrs = s->Attrs && s->AttrCount > 0;
      if (attrs) saved = f;
      for (int e = 0; attrs && e < s->AttrCount; ++e) {
        std::string entry(s->Attrs[e], strnlen(s->Attrs[e], sizeof s->Attrs[e]));
        ApplyAttrEntry(i, slot, entry.c_str());
      }
      // A field that takes no part is passed over (with the trace on, LinkProcSub logs it); a
      // plain chain start is only cut, with no chain to mark.
      if (st.trace_level == 0 && !NoLinkPass(f) && PlainChainStart(f, false)) {
        CutToKeta(f, slot, text);
      } else if (st.trace_level != 0 || !NoLinkPass(f)) {
        passed.assign(static_cast<size_t>(t.field.count), false);
        LinkProcSub(i, slot, k, text, false, &passed);
      }
      if (attrs) f = saved;
    }
    FreeLinkDelimiters();
  }
  EngineLog(5, "[LinkProc] End ...\r\n");
}

}  // namespace engine
