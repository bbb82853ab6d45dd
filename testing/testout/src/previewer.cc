// The previewer stand-in. A test writes a script file (PAXMERE_TESTOUT_PREVIEW) of blank-
// separated tokens, consumed one answer at a time; the file is rewritten after each answer so
// the script goes on across the unloads and reloads of the previewer:
//   77 78 79 80 0 -101   the answer of a shown page end (77 print, 78 next, 79 previous, 80
//                        stored, 0 closed, -101 cancelled)
//   81:N                 jump to page N (81 + 256 x N)
//   skip:2,4             before a 77: pages 2 and 4 are deselected
//   edit:P:NAME=VALUE    before a 77: the user keyed VALUE into field NAME on page P
//   damage               before a 77: every page block of the field file claims 2^32 - 1
//                        entries (what a damaged work file looks like to the reader)
//   anew                 nothing here (the window user waits there for a new window)
// A page end while [Emulate] DispToScreen is "False" answers 80 and consumes nothing. An
// empty script answers 0. Each answer is traced as "Preview_Answer <page> <status>", each
// shown page's field data before it as "Preview_Page <page> [text],values... ...".
//
// Files written on 77, in the layout the print API reads: the print-flag file ([Emulate]
// PreviewTemp) as page-count print flags (bytes 0/1) and page-count change flags, and the field
// file ([Emulate] FieldTemp) with one block per page and the page offsets at its end.
#include "previewer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "platform/profile.h"
#include "trace.h"

namespace testout {
namespace {

struct Entry {
  std::string text;
  int32_t values[5] = {};
  std::vector<std::string> attrs;
};

struct PreviewerState {
  bool role = false;
  std::string script;
  bool due = false;
  int due_answer = -1;  // -1: from the script
  int answer_page = 0;
  std::map<int, std::vector<Entry>> pages;  // captured field data of the shown pages
};

PreviewerState& P() {
  static PreviewerState p;
  return p;
}

std::string Emulate(const char* key) {
  char buf[256] = {};
  plat::GetProfileStr("QZREPORT.INI", "Emulate", key, "", buf, sizeof buf);
  return buf;
}

bool IsFalse(const std::string& v) { return strcasecmp(v.c_str(), "False") == 0; }
bool IsTrue(const std::string& v) { return strcasecmp(v.c_str(), "True") == 0; }

int CurrentPage() { return IsTrue(Emulate("MultiPage")) ? atoi(Emulate("PageNumber").c_str()) : 1; }

int FieldFileLen() {
  char buf[32] = {};
  plat::GetProfileStr("QZREPORT.INI", "Memory", "MaxFieldLen", "", buf, sizeof buf);
  int n = atoi(buf);
  return n < 256 ? 256 : n;
}

void Put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}

bool WriteInPlace(const std::string& path, const std::string& data) {
  if (path.empty()) return false;
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  close(fd);
  return ok;
}

void WritePrintFiles(bool damage, const std::set<int>& skipped,
                     std::map<int, std::map<std::string, std::string>>& edits) {
  PreviewerState& p = P();
  int pages = IsTrue(Emulate("MultiPage")) ? atoi(Emulate("PageCount").c_str()) : 1;
  if (pages < 1) pages = 1;
  std::string flags;
  for (int i = 1; i <= pages; ++i) flags.push_back(skipped.count(i) ? 0 : 1);
  for (int i = 1; i <= pages; ++i) flags.push_back(edits.count(i) ? 1 : 0);
  WriteInPlace(Emulate("PreviewTemp"), flags);

  const size_t slot = static_cast<size_t>(FieldFileLen()) + 1;
  std::string file;
  std::vector<uint32_t> offsets;
  for (int page = 1; page <= pages; ++page) {
    offsets.push_back(static_cast<uint32_t>(file.size()));
    std::vector<Entry> entries = p.pages[page];
    for (auto& [name, value] : edits[page]) {
      int field = engine::FindFieldByName(name.c_str());
      if (field < 0) continue;
      int* starts = engine::Tables().field_slot_start;
      size_t at = static_cast<size_t>(starts ? starts[field] : field);
      if (at < entries.size()) entries[at].text = value;
    }
    Put32(&file, damage ? 0xFFFFFFFFu : static_cast<uint32_t>(entries.size()));
    file.append(4 + 44 + 4 * entries.size(), '\0');
    for (const Entry& e : entries) {
      std::string t(slot, '\0');
      t.replace(0, std::min(e.text.size(), slot - 1), e.text, 0, slot - 1);
      file += t;
      for (int v = 0; v < 4; ++v) Put32(&file, static_cast<uint32_t>(e.values[v]));
      Put32(&file, static_cast<uint32_t>(e.attrs.size()));
      Put32(&file, 0);
      Put32(&file, 0);
      for (const std::string& a : e.attrs) {
        std::string padded(256, '\0');
        padded.replace(0, std::min<size_t>(a.size(), 255), a, 0, 255);
        file += padded;
      }
    }
  }
  for (uint32_t o : offsets) Put32(&file, o);
  WriteInPlace(Emulate("FieldTemp"), file);
}

std::string ReadScript() {
  std::string out;
  int fd = open(P().script.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

// The next answer of the script, with the settings that precede it.
int NextAnswer() {
  std::istringstream in(ReadScript());
  std::string token;
  std::set<int> skipped;
  std::map<int, std::map<std::string, std::string>> edits;
  int answer = 0;
  bool found = false, damage = false;
  while (in >> token) {
    if (token == "damage") {
      damage = true;
      continue;
    }
    if (token == "anew") continue;
    if (token.rfind("skip:", 0) == 0) {
      std::stringstream list(token.substr(5));
      std::string n;
      while (std::getline(list, n, ',')) skipped.insert(atoi(n.c_str()));
      continue;
    }
    if (token.rfind("edit:", 0) == 0) {
      size_t colon = token.find(':', 5), eq = token.find('=');
      if (colon == std::string::npos || eq == std::string::npos) continue;
      edits[atoi(token.substr(5, colon - 5).c_str())][token.substr(colon + 1, eq - colon - 1)] =
          token.substr(eq + 1);
      continue;
    }
    if (token.rfind("81:", 0) == 0)
      answer = 81 + 256 * atoi(token.c_str() + 3);
    else
      answer = atoi(token.c_str());
    found = true;
    break;
  }
  std::string rest;
  std::getline(in, rest, '\0');
  WriteInPlace(P().script, rest);
  if (found && answer == 77) WritePrintFiles(damage, skipped, edits);
  return found ? answer : 0;
}

}  // namespace

void SetPreviewerRole(const char* loaded_path) {
  PreviewerState& p = P();
  const char* script = getenv("PAXMERE_TESTOUT_PREVIEW");
  std::string path = loaded_path ? loaded_path : "";
  std::string base = path.substr(path.find_last_of('/') + 1);
  p.role = script && *script && base == "libgdiout.so";
  if (p.role) p.script = script;
}

bool PreviewerRole() { return P().role; }

void PreviewerPage() {
  PreviewerState& p = P();
  engine::EngineState& st = engine::State();
  std::vector<Entry> entries;
  int n = engine::SlotsInUse();
  for (int i = 0; i < n && st.pFieldBuff; ++i) {
    const engine::FieldSlot* s = st.pFieldBuff[i];
    Entry e;
    if (s) {
      e.text = s->str ? s->str : "";
      uint64_t bits;
      memcpy(&bits, &s->Value, sizeof bits);
      e.values[0] = s->ResultExist;
      e.values[1] = static_cast<int32_t>(bits);
      e.values[2] = static_cast<int32_t>(bits >> 32);
      e.values[3] = s->NextInput;
      for (int a = 0; s->Attrs && a < s->AttrCount; ++a)
        e.attrs.emplace_back(s->Attrs[a], strnlen(s->Attrs[a], 256));
    }
    entries.push_back(std::move(e));
  }
  int page = CurrentPage();
  p.answer_page = page;
  p.due = true;
  p.due_answer = IsFalse(Emulate("DispToScreen")) ? 80 : -1;
  if (p.due_answer >= 0) return;
  if (TraceOn()) {
    // What the shown page holds: each slot's text, its number and count words, its attributes.
    std::string shown = std::to_string(page);
    for (const Entry& e : entries) {
      shown += " [" + e.text + "]";
      for (int32_t v : e.values) shown += "," + std::to_string(v);
      for (const std::string& a : e.attrs) shown += ",<" + a + ">";
    }
    Trace("Preview_Page", shown);
  }
  p.pages[page] = std::move(entries);
}

void PreviewerJobEnd() {
  if (IsTrue(Emulate("MultiPage")) && IsTrue(Emulate("SingleHighSpeed"))) {
    P().due = true;
    P().due_answer = -1;
  }
}

void PreviewerAnswer() {
  PreviewerState& p = P();
  if (!p.due) return;
  p.due = false;
  int answer = p.due_answer >= 0 ? p.due_answer : NextAnswer();
  Trace("Preview_Answer", std::to_string(p.answer_page) + " " + std::to_string(answer));
  engine::State().status = answer;
}

}  // namespace testout
