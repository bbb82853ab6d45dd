// Merge forms. ADFR keeps a list of form names; at the end of the next successful read each
// listed form is loaded on its own and its fixed lines, boxes and texts are copied out, then
// the main form is read again and the copies are appended to its tables. A listed form that
// cannot be loaded, or has more parts than the main form, is skipped with a log line; the
// list is emptied after every merge, so it applies to one read.
#include "abi/status.h"
#include "engine/merge_form.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/form.h"
#include "engine/memory_blocks.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "platform/sjis.h"

namespace engine {
namespace {

constexpr size_t kMaxMergeName = 255;  // a 256-byte name field

// [%s] 合成エラー (綴りページ数が異なる)
constexpr const char* kPartsDiffer =
    "[%s] \x8D\x87\x90\xAC\x83G\x83\x89\x81[ (\x92\xD4\x82\xE8\x83y\x81[\x83W\x90\x94\x82\xAA"
    "\x88\xD9\x82\xC8\x82\xE9)";
// [%s] 合成エラー (アイテムの抽出に失敗)
constexpr const char* kNotLoaded =
    "[%s] \x8D\x87\x90\xAC\x83G\x83\x89\x81[ (\x83"
    "A\x83"
    "C\x83"
    "e\x83\x80\x82\xCC\x92\x8A\x8Fo\x82\xC9\x8E\xB8\x94s)";

struct MergeEntry {
  std::string name;
  bool loaded = false;
  PageRecord page{};
  std::vector<FLineRecord> fline;
  std::vector<FBoxRecord> fbox;
  std::vector<FTextRecord> ftext;
  std::vector<LineRecord> line;
  std::vector<BoxRecord> box;
  std::vector<TextRecord> text;
  std::vector<std::vector<int32_t>> colour_rows;  // the form's own colour rows
  bool own_colour = false;
};

struct MergeState {
  std::vector<MergeEntry> entries;
  bool running = false;  // a merge is in progress: its own reads merge nothing
};
MergeState& M() {
  static MergeState s;
  return s;
}

template <typename Rec>
void CopyOut(const Table<Rec>& t, std::vector<Rec>* out) {
  int n = t.count < t.cap ? t.count : t.cap;
  if (!t.rec || n <= 0) return;
  out->assign(t.rec, t.rec + n);
}

// Makes room for more records (the new room zeroed); false when memory runs out.
template <typename Rec>
bool Grow(Table<Rec>& t, int32_t cap) {
  if (cap <= t.cap) return true;
  void* block = t.rec ? GMemReAlloc2(t.rec, sizeof(Rec) * static_cast<size_t>(cap))
                      : GMemAlloc2(sizeof(Rec) * static_cast<size_t>(cap));
  if (!block) return false;
  t.rec = static_cast<Rec*>(block);
  memset(static_cast<void*>(t.rec + t.cap), 0, sizeof(Rec) * static_cast<size_t>(cap - t.cap));
  t.cap = cap;
  return true;
}

template <typename Rec>
bool Append(Table<Rec>& t, const std::vector<Rec>& add) {
  if (add.empty()) return true;
  if (add.size() > static_cast<size_t>(kMaxTableRecords) ||
      t.count > kMaxTableRecords - static_cast<int32_t>(add.size()))
    return false;
  if (!Grow(t, t.count + static_cast<int32_t>(add.size()))) return false;
  memcpy(static_cast<void*>(t.rec + t.count), add.data(), sizeof(Rec) * add.size());
  t.count += static_cast<int32_t>(add.size());
  return true;
}

// A mask of fewer parts than the main form's is not printed on the parts it lacks.
template <size_t N>
void ExtendMask(char (&mask)[N], int parts) {
  size_t len = strnlen(mask, N - 1);
  while (static_cast<int>(len) < parts && len + 1 < N) mask[len++] = '0';
  mask[len] = 0;
}

void ClearPage() { Tables().page = PageRecord{}; }

bool LoadEntry(MergeEntry& e) {
  DeAllocEntry();
  ClearPage();
  int kept = State().status;
  if (AllocInitializeEntry(e.name.c_str()) == 0 || ReadFormDefinition(e.name.c_str()) != 0) {
    DeAllocEntry();
    ClearPage();
    State().status = kept;
    return false;
  }
  const EngineTables& t = Tables();
  e.page = t.page;
  CopyOut(t.fline, &e.fline);
  CopyOut(t.fbox, &e.fbox);
  CopyOut(t.ftext, &e.ftext);
  CopyOut(t.line, &e.line);
  CopyOut(t.box, &e.box);
  CopyOut(t.text, &e.text);
  e.colour_rows = CopyColourRows();
  e.own_colour = !e.colour_rows.empty();
  e.loaded = true;
  return true;
}

// The entry's colour rows become rows of the main form and its items' references point at
// them; an entry without rows prints in palette 0. false when memory runs out.
bool MergeColourRows(MergeEntry& e) {
  int base = -1;
  if (e.own_colour) {
    for (const std::vector<int32_t>& row : e.colour_rows) {
      int i = AddForeignColorIndex(row);
      if (i < 0) return false;
      if (base < 0) base = i;
    }
  } else {
    base = AddUniformColorIndex(0);
    if (base < 0) return false;
  }
  auto Key = [&](int32_t& key) { key = e.own_colour ? key + base : base; };
  for (FLineRecord& r : e.fline) Key(r.ColourKey);
  for (FBoxRecord& r : e.fbox) Key(r.FrameColourKey), Key(r.FillColourKey);
  for (FTextRecord& r : e.ftext) Key(r.ColourKey);
  for (LineRecord& r : e.line) Key(r.ColourKey);
  for (BoxRecord& r : e.box) Key(r.FrameColourKey), Key(r.FillColourKey);
  for (TextRecord& r : e.text) Key(r.ColourKey);
  return true;
}

// Appends one loaded entry; false when memory runs out.
bool AppendEntry(MergeEntry& e, int main_parts) {
  EngineTables& t = Tables();
  if (FormColourFlag() == 1 && !MergeColourRows(e)) return false;
  if (e.page.Parts > 0 && e.page.Parts < main_parts) {
    for (LineRecord& r : e.line) ExtendMask(r.Tsuzuri, main_parts);
    for (BoxRecord& r : e.box) ExtendMask(r.Tsuzuri, main_parts);
    for (TextRecord& r : e.text) ExtendMask(r.Tsuzuri, main_parts);
  }
  bool ok = Append(t.fline, e.fline) && Append(t.fbox, e.fbox) && Append(t.ftext, e.ftext) &&
            Append(t.line, e.line) && Append(t.box, e.box) && Append(t.text, e.text);
  // The writers' working copies hold as many records as the tables they copy.
  ok = ok && Grow(t.fline2, t.fline.cap) && Grow(t.fbox2, t.fbox.cap);
  return ok;
}

void FreeOneMergeForm(MergeEntry& e) {
  EngineLog(5, "<FreeOneMergeForm> Form=[%s]", e.name.c_str());
  e = MergeEntry{};
}

std::string AdfrName(const Command& cmd) {
  std::string rest = cmd.text.substr(strlen(VerbLiteral(cmd.verb)));
  size_t end = plat::SjisFind(rest, "}/");
  if (end != std::string::npos) rest.resize(end);
  size_t from = rest.find_first_not_of(' ');
  size_t to = rest.find_last_not_of(" \r\n");
  return from == std::string::npos ? "" : rest.substr(from, to - from + 1);
}

void DoAdfr(const Command& cmd) {
  std::string name = AdfrName(cmd);
  if (name.empty()) return;
  StoreMergeForm(name.c_str());
}

int MergeHook(const char* path) { return MergeForm(path); }

}  // namespace

int StoreMergeForm(const char* name) {
  EngineLog(5, "<StoreMergeForm> Form=[%s]", name ? name : "");
  std::string n = name ? name : "";
  if (n.size() > kMaxMergeName) {
    SetErrStatus(paxabi::kFormRead, ("(StoreMergeForm [" + n.substr(0, kMaxMergeName) + "])").c_str());
    return 0;
  }
  char* image = nullptr;
  size_t size = 0;
  if (!LoadFormFile(n.c_str(), &image, &size)) return 0;
  FreeFormFile(image);
  try {
    MergeEntry e;
    e.name = n;
    M().entries.push_back(std::move(e));
  } catch (...) {
    SetErrStatus(paxabi::kNoMemory, ("(StoreMergeForm [" + n + "])").c_str());
    return 0;
  }
  return 1;
}

int MergeForm(const char* main_form) {
  MergeState& m = M();
  if (m.running || m.entries.empty()) return 1;
  m.running = true;
  std::string main = main_form ? main_form : "";
  int before = State().status;
  std::string failed_name;
  bool ok = true;
  try {
    for (MergeEntry& e : m.entries) LoadEntry(e);
    DeAllocEntry();
    ClearPage();
    if (AllocInitializeEntry(main.c_str()) == 0 || ReadFormDefinition(main.c_str()) != 0) {
      ok = false;
      failed_name = main;
      SetErrStatus(paxabi::kNoMemory, ("(MergeForm [" + main + "])").c_str());
    }
    int main_parts = Tables().page.Parts;
    for (MergeEntry& e : m.entries) {
      if (!ok) break;
      if (!e.loaded) {
        EngineLog(1, kNotLoaded, e.name.c_str());
      } else if (e.page.Parts > 0 && (Build().form_load.merge_parts_equal
                                           ? e.page.Parts != main_parts
                                           : e.page.Parts > main_parts)) {
        EngineLog(1, kPartsDiffer, e.name.c_str());
      } else if (!AppendEntry(e, main_parts)) {
        ok = false;
        failed_name = e.name;
        SetErrStatus(paxabi::kNoMemory, ("(MergeForm [" + e.name + "])").c_str());
      }
      FreeOneMergeForm(e);
    }
  } catch (...) {
    ok = false;
    SetErrStatus(paxabi::kNoMemory, ("(MergeForm [" + failed_name + "])").c_str());
  }
  if (ok && State().status == 0) State().status = before;
  FreeMergeForm();
  m.running = false;
  return ok ? 1 : 0;
}

void FreeMergeForm() {
  MergeState& m = M();
  EngineLog(5, "<FreeMergeForm> Count=[%d]", static_cast<int>(m.entries.size()));
  for (MergeEntry& e : m.entries)
    if (!e.name.empty()) FreeOneMergeForm(e);
  m.entries.clear();
  m.entries.shrink_to_fit();
}

int MergeFormCount() { return static_cast<int>(M().entries.size()); }

void InstallMergeForm() {
  SetVerbAction(kVerbADFR, DoAdfr);
  FormReadHooks hooks = GetFormReadHooks();
  hooks.merge_form = MergeHook;
  SetFormReadHooks(hooks);
}


}  // namespace engine
