// Link processing on the API side: before a text goes to the back-end it is split over the
// fields its LinkField names, at a [LinkField] delimiter or at the field's width, and the
// overflow is sent first through a nested repeat call. Then the MaxFieldLen cut.
//
// The Field table is the engine's own (KySetFieldBufPtr), read in place; until the back-end
// has handed it over no link processing happens.
#include "abi/status.h"
#include "field_data.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "abi/form_records.h"
#include "abi/link_delimiters.h"
#include "debug_log.h"
#include "limits.h"
#include "message_text.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/ui.h"
#include "printer_settings.h"
#include "session.h"

namespace printapi {
namespace {

constexpr int kDelimiterWidth = 127;
constexpr int kSignificantDigits = 16;

struct FieldSettings {
  int exec_main = -1;
  int cut_space = -1;
  int back_status = -1;
  bool delimiters_read = false;
  std::vector<paxabi::LinkDelimiter> delimiters;
  // Fields whose nested call is running: a LinkField chain that comes back to one of them
  // stops there instead of passing the same text on forever.
  std::vector<int> chain;
};

// Constant-initialised: no guard on the field calls' path, and it outlives every
// function-local static of the library at exit.
constinit FieldSettings g_settings;

FieldSettings& Settings() { return g_settings; }

const engine::FieldRecord* Field(int i) {
  const KySession& s = Session();
  if (!s.field_table || i < 0 || i >= s.field_lines) return nullptr;
  return static_cast<const engine::FieldRecord*>(s.field_table) + i;
}

std::string Text(const char* field, size_t room) {
  return std::string(field, strnlen(field, room));
}

void BadDelimiters() {
  KySession& s = Session();
  ShowMessage(LoadMessage(s.messages, 358), "Paxmere for Report", plat::kMbOk | plat::kMbIconError);
}

// Read as the engine's pass reads it: a bad text is reported and leaves no delimiters.
void ReadLinkFieldDelimiters() {
  FieldSettings& fs = Settings();
  fs.delimiters_read = true;
  fs.delimiters.clear();
  char buf[kDelimiterWidth + 1] = {};
  int n = plat::GetProfileStr(kQzreport, "LinkField", "Delimiter", "", buf, sizeof buf);
  std::string setting(buf, static_cast<size_t>(n > 0 ? n : 0));
  if (setting.empty()) return;
  if (!paxabi::ParseLinkDelimiters(setting, &fs.delimiters)) {
    LogF(1, "ReadLinkFieldDelimiters: bad delimiter text [%s]\r\n", setting.c_str());
    BadDelimiters();
    return;
  }
  if (DebugOn()) LogF(3, "%s\r\n", paxabi::LinkDelimiterImage(fs.delimiters).c_str());
}

void ReadSettings() {
  FieldSettings& fs = Settings();
  if (fs.exec_main < 0) fs.exec_main = plat::GetProfileInt(kQzreport, "LinkField", "ExecMain", 1);
  if (!fs.delimiters_read) ReadLinkFieldDelimiters();
}

// First occurrence of d in text at a character boundary (a delimiter never matches the
// trail byte of a double-byte character); npos when none. A back entry starts the text it
// passes on, so it is not looked for before the first character: that text, in the field it
// reaches, is not split at its own start again.
size_t FindDelimiter(std::string_view text, const paxabi::LinkDelimiter& d) {
  for (size_t i = 0; i < text.size();) {
    if (!(i == 0 && d.kind == paxabi::kDelimiterBack) &&
        text.compare(i, d.bytes.size(), d.bytes) == 0)
      return i;
    i += plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
  }
  return std::string::npos;
}

bool ContainsDelimiter(std::string_view text) {
  for (const paxabi::LinkDelimiter& d : Settings().delimiters)
    if (FindDelimiter(text, d) != std::string::npos) return true;
  return false;
}

// Bytes from the start that keta columns hold, never splitting a double-byte character.
size_t KetaBytes(const std::string& text, int keta) {
  int cols = 0;
  size_t i = 0;
  while (i < text.size()) {
    bool wide = plat::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
    int w = wide ? 2 : 1;
    if (cols + w > keta) break;
    cols += w;
    i += static_cast<size_t>(w);
  }
  return i;
}

void RemoveLeadingBlanks(std::string* text) {
  size_t i = 0;
  while (i < text->size()) {
    if ((*text)[i] == ' ') {
      ++i;
    } else if (i + 1 < text->size() && static_cast<unsigned char>((*text)[i]) == 0x81 &&
               static_cast<unsigned char>((*text)[i + 1]) == 0x40) {
      i += 2;
    } else {
      break;
    }
  }
  text->erase(0, i);
}

// Sends rest to the linked field at repetition r + 1, unless the chain already passed it.
void PassOn(int linked, const std::string& linked_name, int r, const std::string& rest) {
  FieldSettings& fs = Settings();
  for (int f : fs.chain)
    if (f == linked) {
      LogF(3, "[MAIN] LinkProcSub chain returns to [%s]: stopped\r\n", linked_name.c_str());
      return;
    }
  fs.chain.push_back(linked);
  int kept = Session().handle;
  SendRepeatText(kept, linked_name.c_str(), r + 1, rest.c_str());
  fs.chain.pop_back();
}

void LinkProcSub(int i, int r, std::string* text) {
  KySession& s = Session();
  const engine::FieldRecord* f = Field(i);
  if (!f) return;
  LogF(3, "[MAIN] LinkProcSub(%d,%d,len=[%d])\r\n", i, r, static_cast<int>(text->size()));
  if (f->DataStyle == 2 || (f->DataStyle == 1 && f->Hensyu == 0)) return;
  const std::string link = Text(f->LinkField, sizeof f->LinkField);
  FieldSettings& fs = Settings();
  fs.chain.push_back(i);
  struct Pop {
    ~Pop() { Settings().chain.pop_back(); }
  } pop;

  for (const paxabi::LinkDelimiter& d : fs.delimiters) {
    size_t p = FindDelimiter(*text, d);
    if (p == std::string::npos) continue;
    // Where the field's text ends: before the delimiter, or after it for a front entry.
    const size_t cut = d.kind == paxabi::kDelimiterFront ? p + d.bytes.size() : p;
    if (static_cast<long long>(cut) > f->Keta) break;  // beyond Keta: as if there were none
    // The text after a front entry's delimiter, or from a back entry's, or past a plain one.
    const size_t from = d.kind == paxabi::kDelimiterBack ? p : p + d.bytes.size();
    if (d.kind == paxabi::kDelimiterFront && from >= text->size()) return;  // nothing follows
    int linked = FindFieldIndex(link.c_str());
    if (linked < 0) {
      text->resize(cut);
      s.status = paxabi::kBadFieldName;
      return;
    }
    std::string rest = text->substr(from);
    text->resize(cut);
    PassOn(linked, link, r, rest);
    return;
  }
  if (f->Hensyu != 0 && f->Hensyu != 2) return;
  if (f->Hensyu == 2) RemoveLeadingBlanks(text);
  size_t q = KetaBytes(*text, f->Keta);
  if (q >= text->size()) return;
  int linked = FindFieldIndex(link.c_str());
  if (linked < 0) {
    s.status = paxabi::kBadFieldName;
    return;
  }
  std::string rest = text->substr(q);
  text->resize(q);
  PassOn(linked, link, r, rest);
}

}  // namespace

int MaxFieldLen() {
  KySession& s = Session();
  if (s.max_field_len < 0)
    s.max_field_len = plat::GetProfileInt(kQzreport, "Memory", "MaxFieldLen", 256);
  return s.max_field_len;
}

int CutSpaceSetting() {
  FieldSettings& fs = Settings();
  if (fs.cut_space < 0) fs.cut_space = plat::GetProfileInt(kQzreport, "Debug", "CutSpace", 0);
  return fs.cut_space;
}

int BackStatusSetting() {
  FieldSettings& fs = Settings();
  if (fs.back_status < 0) fs.back_status = plat::GetProfileInt(kQzreport, "Debug", "BackStatus", 0);
  return fs.back_status;
}

void ResetFieldSettings() { Settings() = FieldSettings{}; }

void FreeLinkFieldDelimiters() {
  Settings().delimiters.clear();
  Settings().delimiters_read = false;
}

namespace {

// The Field table's names folded to upper case (ASCII letters, every byte), each with its
// first field. The engine rewrites the table when a form is read and the report layout moves
// field copies while a page is composed, so the index is rebuilt when the table is handed
// over again, when its size changes, at every KySetForm and page end (FieldTableChanged), and
// a hit is checked against the record before it counts; a name the index lacks is searched
// for the old way.
struct IndexedName {
  char folded[sizeof engine::FieldRecord::Name];  // no zero byte among the first `size`
  uint8_t size = 0;
  bool first_of = false;  // the record is the first of its name
  std::string_view view() const { return std::string_view(folded, size); }
};

struct FieldNameIndex {
  const void* table = nullptr;
  int lines = -1;
  unsigned generation = 0;
  std::vector<IndexedName> names;  // by record; the keys' storage
  std::unordered_map<std::string_view, int> first;
  int last = -1;  // the record found last
};

// At namespace scope: the field calls' path tests no guard for it.
FieldNameIndex g_name_index;
unsigned g_table_generation = 1;

void FoldAscii(const char* text, size_t n, std::string* out) {
  out->assign(text, n);
  for (char& c : *out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

bool SameName(const engine::FieldRecord* f, std::string_view folded) {
  size_t n = strnlen(f->Name, sizeof f->Name);
  if (n != folded.size()) return false;
  for (size_t k = 0; k < n; ++k) {
    char a = f->Name[k];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (a != folded[k]) return false;
  }
  return true;
}

int LinearFindField(std::string_view folded) {
  const KySession& s = Session();
  const auto* table = static_cast<const engine::FieldRecord*>(s.field_table);
  for (int i = 0; table && i < s.field_lines; ++i)
    if (SameName(table + i, folded)) return i;
  return -1;
}

// Whether every record's name still folds to the name the index holds for it, so that the
// index is still right; far cheaper than building it again at every page end.
bool NamesUnchanged(const FieldNameIndex& index) {
  const auto* table = static_cast<const engine::FieldRecord*>(index.table);
  for (int i = 0; table && i < index.lines; ++i)
    if (!SameName(table + i, index.names[static_cast<size_t>(i)].view())) return false;
  return true;
}

[[gnu::noinline]] FieldNameIndex& RefreshNameIndex(bool force) {
  FieldNameIndex& index = g_name_index;
  const KySession& s = Session();
  if (!force && index.table == s.field_table && index.lines == s.field_lines &&
      NamesUnchanged(index)) {
    index.generation = g_table_generation;
    return index;
  }
  index.table = s.field_table;
  index.lines = s.field_lines;
  index.generation = g_table_generation;
  index.first.clear();
  index.last = -1;
  const auto* table = static_cast<const engine::FieldRecord*>(s.field_table);
  index.names.assign(table && s.field_lines > 0 ? static_cast<size_t>(s.field_lines) : 0,
                     IndexedName{});
  std::string folded;
  for (size_t i = 0; i < index.names.size(); ++i) {
    IndexedName& n = index.names[i];
    FoldAscii(table[i].Name, strnlen(table[i].Name, sizeof table[i].Name), &folded);
    memcpy(n.folded, folded.data(), folded.size());
    n.size = static_cast<uint8_t>(folded.size());
    n.first_of = index.first.emplace(n.view(), static_cast<int>(i)).second;  // keeps the first
  }
  return index;
}

// The index of the table the session holds, rebuilt first when that table may have changed.
inline FieldNameIndex& NameIndex(const KySession& s, bool force) {
  FieldNameIndex& index = g_name_index;
  if (!force && index.generation == g_table_generation && index.table == s.field_table &&
      index.lines == s.field_lines)
    return index;
  return RefreshNameIndex(force);
}

// Record i, when it is the one the index would give for name: name and the record's name
// both fold to the name the index holds for it.
inline bool IsRecordFor(const KySession& s, const FieldNameIndex& index, size_t i,
                        const char* name) {
  if (i >= index.names.size() || i >= static_cast<size_t>(s.field_lines)) return false;
  const IndexedName& e = index.names[i];
  if (!e.first_of) return false;
  const char* record = static_cast<const engine::FieldRecord*>(s.field_table)[i].Name;
  const char* want = e.folded;
  const size_t n = e.size;
  // Names mostly come as the form writes them: the fold only from the first byte that differs.
  size_t k = 0;
  while (k < n && name[k] == want[k] && record[k] == want[k]) ++k;
  auto folds_to = [](char c, char w) { return c == w || (c >= 'a' && c <= 'z' && c - 32 == w); };
  for (; k < n; ++k)
    if (!folds_to(name[k], want[k]) || !folds_to(record[k], want[k])) return false;
  return !name[n] && (n == sizeof engine::FieldRecord::Name || !record[n]);
}

int FindInIndex(const char* name) {
  static std::string wanted;
  FoldAscii(name, strlen(name), &wanted);
  const auto* table = static_cast<const engine::FieldRecord*>(Session().field_table);
  for (int round = 0; round < 2; ++round) {
    FieldNameIndex& index = NameIndex(Session(), round == 1);
    auto it = index.first.find(wanted);
    if (it == index.first.end()) break;
    if (it->second < Session().field_lines && SameName(table + it->second, wanted))
      return it->second;
  }
  return LinearFindField(wanted);
}

}  // namespace

void FieldTableChanged() { ++g_table_generation; }

namespace {

// FindFieldIndex, inline in the field calls' preparation: it runs there once a call.
[[gnu::always_inline]] inline int FindFieldIndexOf(const KySession& s, const char* name) {
  if (!name || !s.field_table) return -1;
  // Applications mostly fill a form's fields in its order, row after row: the next record is
  // tried first, then the first one.
  FieldNameIndex& index = NameIndex(s, false);
  if (IsRecordFor(s, index, static_cast<size_t>(index.last + 1), name)) return ++index.last;
  if (index.last >= 0 && IsRecordFor(s, index, 0, name)) return index.last = 0;
  const int found = FindInIndex(name);
  index.last = found;  // the same index object, even when the look-up rebuilt it
  return found;
}

}  // namespace

int FindFieldIndex(const char* name) { return FindFieldIndexOf(Session(), name); }

void PrepareFieldData(const char* name, int repeat, ValueText* text) {
  KySession& s = Session();
  ReadSettings();
  const int max = MaxFieldLen();
  if (s.field_table && Settings().exec_main != 0 && s.calc_flag == 1) {
    int i = FindFieldIndexOf(s, name);
    if (i < 0) {
      s.status = paxabi::kBadFieldName;
    } else {
      const engine::FieldRecord* f = Field(i);
      // Most fields link nowhere: the names are measured only for those that do.
      if (f->LinkField[0] != 0 &&
          std::string_view(f->LinkField, strnlen(f->LinkField, sizeof f->LinkField)) !=
              std::string_view(f->Name, strnlen(f->Name, sizeof f->Name)))
        LinkProcSub(i, repeat, &text->Edit());
      else if (!Settings().delimiters.empty() && ContainsDelimiter(text->view()))
        LinkProcSub(i, repeat, &text->Edit());
    }
  }
  if (max >= 0 && text->size() > static_cast<size_t>(max)) {
    if (DebugOn()) {
      LogF(1, "%s", LoadMessage(s.messages, 556).c_str());
      LogF(1, "%s",
           FormatMessageText(LoadMessage(s.messages, 557), {max, static_cast<int>(text->size())})
               .c_str());
    }
    s.status = paxabi::kFieldTooLong;
    text->Edit().resize(static_cast<size_t>(max));  // counts bytes: may split a character
  }
}

void CutTrailingBlanks(ValueText* text) {
  const std::string_view t = text->view();
  // Walk forward so that a trail byte is never read as the start of a blank.
  size_t keep = 0;
  for (size_t i = 0; i < t.size();) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    size_t w = plat::IsLeadByte(c) && i + 1 < t.size() ? 2 : 1;
    bool blank = c == ' ' || (w == 2 && c == 0x81 && static_cast<unsigned char>(t[i + 1]) == 0x40);
    i += w;
    if (!blank) keep = i;
  }
  if (keep < t.size()) text->Edit().resize(keep);
}

namespace {

// The storage of the last copied value text, taken again by the next copy. On the heap, so
// that a call made while the process exits still finds it; freed when the library is
// unloaded, since an application that loads the library by name and closes it again would
// lose it otherwise.
std::string* g_spare_text = nullptr;
bool g_spare_taken = false;

__attribute__((destructor)) void FreeSpareText() {
  delete g_spare_text;
  g_spare_text = nullptr;
}

}  // namespace

std::string& ValueText::Edit() {
  if (copy_) return *copy_;
  std::string* copy;
  if (!g_spare_taken) {
    if (!g_spare_text) g_spare_text = new std::string;
    copy = g_spare_text;
  } else {
    copy = new std::string;
  }
  spare_ = copy == g_spare_text;
  if (spare_) g_spare_taken = true;
  copy_ = copy;
  copy->assign(view_);
  return *copy;
}

ValueText::~ValueText() {
  if (!copy_) return;
  if (spare_)
    g_spare_taken = false;
  else
    delete copy_;
}

bool RealText(double value, std::string* text, int* negative, int* point) {
  if (!std::isfinite(value) || std::fabs(value) >= 1e16) return false;
  char buf[64];
  // %.15e: one digit, the point, fifteen digits: sixteen significant digits, rounded.
  snprintf(buf, sizeof buf, "%.*e", kSignificantDigits - 1, std::fabs(value));
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  int exponent = *p == 'e' ? atoi(p + 1) : 0;
  int d = value == 0 ? 1 : exponent + 1;
  if (d > kSignificantDigits) return false;  // rounded up to 10^16
  *negative = value < 0 ? 1 : 0;
  *point = d;
  std::string out = *negative ? "-" : "";
  if (d >= 1) {
    out += digits.substr(0, static_cast<size_t>(d)) + "." + digits.substr(static_cast<size_t>(d));
  } else {
    out += "0." + std::string(static_cast<size_t>(-d), '0') + digits;
  }
  *text = out;
  return true;
}

}  // namespace printapi
