// The Comout stream: while the print manager stores pages in the Comout form
// (QZRPRMNG.INI [PrintManage] FileFormat "COMOUT", or print-data file mode), every command
// and data line the back-end receives is recorded, and each page is written into the
// document as its command block (the lines, each ended by a NUL) followed by one copy of the
// form file it read. A later reprint feeds the blocks to a back-end again. Pictures, the page
// index and the trailer are comout_document.cc's.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "abi/status.h"
#include "engine_parts.h"
#include "comout_internal.h"
#include "engine/pictures.h"
#include "engine/print_adjust.h"
#include "engine/print_manager.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace engine {

// One function-local static holds the whole recording state, built on first call, so the line
// recorder, the keep step and the page writer all work on the same lines, forms and offsets.
ComoutState& Comout() {
  static ComoutState s;
  return s;
}

namespace {

constexpr const char* kPm = "QZRPRMNG.INI";
// "(Comout形式保存中) File=[%s], Error=[%ld]"
constexpr const char* kFormReadError =
    "(Comout\x8C`\x8E\xAE\x95\xDB\x91\xB6\x92\x86) File=[%s], Error=[%ld]";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

// A prefix test on the text after "/{", so the caller decides how strict it is: "RPID " demands
// the blank before an argument, while "RPID" also matches a bare command.
bool IsVerb(const std::string& line, const char* verb) {
  return line.size() > 2 && StartsWith(line, "/{") && line.compare(2, strlen(verb), verb) == 0;
}

void LoadIgnoreList() {
  ComoutState& c = Comout();
  if (c.ignore_loaded) return;
  // Set before the profile is read, so the list is loaded once and an empty list isn't looked up
  // again for every line.
  c.ignore_loaded = true;
  c.ignore.clear();
  // Keys "1", "2", ... up to the first one without a value: an empty key ends the list as a
  // missing one does (the profile read cannot tell them apart).
  for (int i = 1;; ++i) {
    std::string key = std::to_string(i);
    std::optional<std::string> v = plat::ProfileValue(kPm, "IgnoreCommand", key);
    if (!v || v->empty()) break;
    c.ignore.push_back(*v);
  }
}

// Entries are compared without the leading "/{" and as prefixes, so an entry "FD" drops "/{FDID
// X}/" as well. Data lines are never ignored. The match is case-sensitive.
bool Ignored(const std::string& line) {
  if (line.size() <= 2 || !StartsWith(line, "/{")) return false;
  LoadIgnoreList();
  for (const std::string& prefix : Comout().ignore)
    if (line.compare(2, prefix.size(), prefix) == 0) return true;
  return false;
}

// Whether an FDID line names a field of the loaded form.
bool NamesAField(const std::string& line) {
  std::string name = line.substr(7);  // after "/{FDID "
  size_t end = plat::SjisFind(name, "}/");
  // SjisFind is used for the closing "}/"; without one, the rest of the line is taken as the name.
  if (end != std::string::npos) name.resize(end);
  return FindFieldByName(name.c_str()) >= 0;
}

}  // namespace

void InstallComout() {
  EngineServices& s = detail::g_services;
  s.comout_put_line = [](const char* text, int command, const Command* cmd) {
    ComoutPutLine(text, command, cmd);
  };
  s.keep_page_commands = KeepPageCommands;
}

// Print-data file mode stores the Comout form whatever FileFormat says.
bool ComoutForm() {
  if (PmPrintDataFileMode()) return true;
  ComoutState& c = Comout();
  // A negative form means the profile hasn't been read yet. Afterwards 0 or 1 is kept, so a later
  // change to FileFormat isn't noticed, whereas print-data file mode is asked on every call.
  if (c.form < 0) {
    char buf[64] = {};
    plat::GetProfileStr(kPm, "PrintManage", "FileFormat", "", buf, sizeof buf);
    c.form = plat::SjisEqualNoCase(buf, "COMOUT") ? 1 : 0;
  }
  return c.form == 1;
}

// Always appends, whatever the current file position. The caller keeps its own running offset, so
// that offset must grow by exactly the bytes written here.
bool ComoutWrite(int file, const std::string& data) {
  if (file < 0 || lseek(file, 0, SEEK_END) < 0) return false;
  return plat::WriteAll(file, data.data(), data.size());
}

// Returns an empty string when the search finds nothing or reports a wildcard, so callers only
// need to test for empty.
std::string ComoutResolve(const std::string& name) {
  int code = 0;
  const char* found = GetSearchPath(name.c_str(), &code);
  return found && code != kSearchNotFound && code != kSearchWildcard ? std::string(found) : "";
}

// Returns 1 also when the line is deliberately not recorded (null text, another form, an ignored
// command); 0 means only that storing the line failed.
int ComoutPutLine(const char* text, int is_command, const Command* cmd) {
  (void)is_command;
  if (!text || !ComoutForm()) return 1;
  ComoutState& c = Comout();
  std::string line = text;
  if (Ignored(line)) return 1;
  // The first recorded line opens the page and clears the READ mark, so a READ counts only for the
  // page it came in.
  if (!c.page_open) {
    c.page_open = true;
    c.pending_form_read = 0;
  }
  if (line.size() > 6 && cmd && !cmd->args.empty()) {
    if (IsVerb(line, "READ ")) {
      std::string path = ComoutResolve(cmd->args[0]);
      if (!path.empty()) {
        c.pending_form_read = 1;
        c.store_form = true;
        c.form_to_store = path;
        // A form already copied into the document is reused: its index becomes current and no
        // second copy is requested. Paths are compared exactly, after resolving.
        for (size_t i = 0; i < c.forms.size(); ++i) {
          if (c.forms[i].path == path) {
            c.current_form = static_cast<int>(i);
            c.store_form = false;
          }
        }
      }
    } else if (IsVerb(line, "RPID ") && State().overflow_p > 1) {
      char renumbered[64];
      snprintf(renumbered, sizeof renumbered, "/{RPID %lld}/",
               static_cast<long long>(atoi(cmd->args[0].c_str())) - State().repeat_offset);
      line = renumbered;
    }
  }
  try {
    c.lines.push_back(std::move(line));
  } catch (...) {
    return 0;
  }
  return 1;
}

// Rebuilds a command list from the current field buffers. Commands from index from onward are kept
// except FDID, RPID and EOFD; recorded data lines are dropped, because the field texts are written
// out afresh behind them, closed by one EOFD.
std::vector<std::string> ComoutFieldData(const std::vector<std::string>& lines, size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.size() > 7 && StartsWith(l, "/{") && !IsVerb(l, "FDID") && !IsVerb(l, "RPID") &&
        !IsVerb(l, "EOFD"))
      out.push_back(l);
  }
  const EngineTables& t = Tables();
  const EngineState& st = State();
  for (int f = 0; t.field.rec && f < t.field.count; ++f) {
    const FieldRecord& r = t.field.rec[f];
    // Without a slot table each field has the slot of its own index; with one, a field's repeats
    // lie in consecutive slots from its start.
    int first = t.field_slot_start ? t.field_slot_start[f] : f;
    auto text_of = [&](int k) -> const char* {
      int slot = first + k;
      if (slot < 0 || slot >= SlotsInUse() || !st.pFieldBuff || !st.pFieldBuff[slot]) return "";
      const char* s = st.pFieldBuff[slot]->str;
      return s ? s : "";
    };
    // A field without repeats is left out when empty. A repeating field still gets its name line
    // even if all its texts are empty.
    if (r.RpCnt <= 0 && !*text_of(0)) continue;
    // The name may fill its array without a terminating NUL, hence the bounded length.
    std::string name(r.Name, strnlen(r.Name, sizeof r.Name));
    out.push_back(name.empty() ? "/{FNUM " + std::to_string(f) + "}/" : "/{FDID " + name + "}/");
    // The bound is inclusive: RpCnt 3 covers slots first to first + 3, numbered RPID 1 to 4, and
    // RpCnt 0 gives just RPID 1. Empty repeats are skipped but keep their number.
    for (int k = 0; k <= (r.RpCnt > 0 ? r.RpCnt : 0); ++k) {
      const char* s = text_of(k);
      if (!*s) continue;
      out.push_back("/{RPID " + std::to_string(k + 1) + "}/");
      out.push_back(s);
    }
  }
  out.push_back("/{EOFD}/");
  return out;
}

void AddKeptCommand(const std::string& text) { Comout().kept.push_back(text); }

void KeepPageCommands() {
  ComoutState& c = Comout();
  if (!ComoutForm()) return;
  c.kept.clear();
  for (const std::string& l : ComoutFieldData(c.lines, c.first_unkept)) AddKeptCommand(l);
  c.lines.resize(std::min(c.first_unkept, c.lines.size()));
  for (std::string& k : c.kept) c.lines.push_back(std::move(k));
  c.kept.clear();
  c.first_unkept = c.lines.size();
}

namespace {

bool ReadFormCopy(const std::string& path, std::string* out) {
  std::vector<uint8_t> bytes;
  if (ReadWholeFile(path.c_str(), &bytes) != 0) {
    char detail[600];
    snprintf(detail, sizeof detail, kFormReadError, path.c_str(), static_cast<long>(errno));
    SetErrStatus(paxabi::kFormRead, detail);
    return false;
  }
  out->assign(bytes.begin(), bytes.end());
  // A trailing 0x1A, the DOS end-of-file mark, is removed so that an adjust line appended below
  // doesn't land behind it.
  if (!out->empty() && static_cast<uint8_t>(out->back()) == 0x1A) out->pop_back();
  // Works on a copy, so the loaded page record keeps its own adjustment.
  PageRecord adjust = Tables().page;
  if (ReadPrintAdjust(path.c_str(), &adjust) == 1) {
    char line[64];
    snprintf(line, sizeof line, "NewAdjust %d %d\r\n", adjust.AdjustX, adjust.AdjustY);
    *out += line;
  }
  return true;
}

void WriteFailed() {
  // An error already set is kept, so the first cause is the one reported.
  if (State().status == 0) SetErrStatus(paxabi::kPmDocumentMake, "");
}

}  // namespace

// Appends the command block, then the form copy if one is due, and records both positions in the
// page entry. Returns 0 with an error status if a write or the form read fails.
int PutComoutPage(int file) {
  ComoutState& c = Comout();
  EngineState& st = State();
  // A closing RPID has no data after it when the page overflows, so it is turned into the end of
  // the field data.
  if (st.overflow_p != 0 && !c.lines.empty() && IsVerb(c.lines.back(), "RPID"))
    c.lines.back() = "/{EOFD}/";
  if (c.pages.empty()) {
    // The header is 8 bytes: a blank, COMOUT and a NUL. The first command block therefore starts
    // at offset 8.
    c.offset = 8;
    if (lseek(file, 0, SEEK_SET) != 0 || write(file, " COMOUT\0", 8) != 8) {
      WriteFailed();
      return 0;
    }
    // No stored form is current yet, so the loaded form is queued. A path set by a recorded READ
    // takes precedence, and the unresolved path is the last resort.
    if (c.current_form < 0 && !st.form_path.empty()) {
      c.store_form = true;
      if (c.form_to_store.empty()) c.form_to_store = ComoutResolve(st.form_path);
      if (c.form_to_store.empty()) c.form_to_store = st.form_path;
    }
  }
  ComoutPage page;
  page.cmd_offset = c.offset;
  page.form_read = c.page_open ? c.pending_form_read : 0;
  std::string block;
  const bool rensya = Services().rensya_in_progress && Services().rensya_in_progress();
  if (st.calc_switch == 0 || rensya) {
    bool dropping = false;
    for (const std::string& l : c.lines) {
      bool command = StartsWith(l, "/{");
      // An FDID naming no field of the form is dropped with the data lines after it, up to the
      // next command of any kind.
      if (command) dropping = IsVerb(l, "FDID ") && !NamesAField(l);
      if (dropping) continue;
      block += l;
      block.push_back('\0');
    }
  } else {
    // Here the block comes from the field buffers, not from the recorded data, and covers the page
    // from its first line.
    for (const std::string& l : ComoutFieldData(c.lines, 0)) {
      block += l;
      block.push_back('\0');
    }
  }
  if (!ComoutWrite(file, block)) {
    WriteFailed();
    return 0;
  }
  c.lines.clear();
  c.first_unkept = 0;
  c.page_open = false;
  // With a first block of 120 bytes the offset goes from 8 to 128, which is where a form copy
  // would then start.
  c.offset += static_cast<uint32_t>(block.size());
  page.cmd_size = static_cast<uint32_t>(block.size());
  if (c.store_form && !c.form_to_store.empty()) {
    std::string copy;
    if (!ReadFormCopy(c.form_to_store, &copy)) return 0;
    if (!ComoutWrite(file, copy)) {
      WriteFailed();
      return 0;
    }
    // The size is that of the copy as written, after the end mark was cut and any adjust line
    // added.
    c.forms.push_back({c.form_to_store, c.offset, static_cast<uint32_t>(copy.size())});
    c.current_form = static_cast<int>(c.forms.size()) - 1;
    c.offset += static_cast<uint32_t>(copy.size());
    c.store_form = false;
  }
  // Pages that stored no copy of their own point at the earlier one, so several pages can share a
  // form.
  if (c.current_form >= 0) {
    page.form_offset = c.forms[static_cast<size_t>(c.current_form)].offset;
    page.form_size = c.forms[static_cast<size_t>(c.current_form)].size;
  }
  // Once an entry exists, the next page skips the header and the offset reset.
  c.pages.push_back(page);
  PutComoutBitmaps(file);
  return 1;
}

}  // namespace engine
