// Forms stored on the printer: the printer groups of IKGROUP.MST, each group's forms in
// IKFRM%03d.MST (both beside the form file, found without regard to case), the preload list
// and the lookup of a form's printer form number. The files are made outside the system; a
// file that does not open, a group or a form not listed are no errors: the lookups answer -1
// and the form gets no number.
#include <cstdio>
#include <cstring>

#include "engine/print_job.h"
#include "engine/settings.h"
#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "rpdl_internal.h"

namespace rpdl {

StoreState& S() {
  static StoreState state;
  return state;
}

namespace {

constexpr size_t kLineMax = 255;

// A store file read as text: CR LF is one line end; a line longer than 255 bytes is read as
// two or more lines, and one CR or LF at its end is removed.
class StoreFile {
 public:
  explicit StoreFile(const std::string& name) {
    const std::string local = engine::LocalFilePath(name.c_str());
    f_ = plat::OpenRegularStream(local.c_str());
  }
  ~StoreFile() {
    if (f_) fclose(f_);
  }
  StoreFile(const StoreFile&) = delete;
  StoreFile& operator=(const StoreFile&) = delete;
  bool open() const { return f_ != nullptr; }
  bool Next(std::string* line) {
    line->clear();
    if (!f_) return false;
    int c = 0;
    bool any = false;
    while (line->size() < kLineMax && (c = getc_unlocked(f_)) != EOF) {
      any = true;
      if (c == '\r') {
        const int n = getc_unlocked(f_);
        if (n == '\n') c = '\n';
        else if (n != EOF) ungetc(n, f_);
      }
      line->push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    if (!any) return false;
    if (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
    return true;
  }

 private:
  FILE* f_ = nullptr;
};

bool SameNoCase(const std::string& a, const std::string& b) { return plat::SjisEqualNoCase(a, b); }

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether the line can hold `name` (upper-cased) as a token at all. A token is a run of the
// line's bytes with its double quotes taken out, so the quotes are passed over here as well:
// "f.f"rm names f.frm. Letters are folded byte by byte, which never refuses a line that the
// comparison would take.
bool MayHold(const std::string& line, const std::string& upper) {
  if (upper.empty()) return true;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') continue;
    size_t j = i, k = 0;
    while (k < upper.size() && j < line.size()) {
      if (line[j] == '"') {
        ++j;
        continue;
      }
      if (Fold(line[j]) != upper[k]) break;
      ++j, ++k;
    }
    if (k == upper.size()) return true;
    if (j == line.size()) return false;  // fewer bytes left than the name needs
  }
  return false;
}

std::string Token(const std::vector<std::string>& t, size_t i) { return i < t.size() ? t[i] : ""; }
int Number(const std::vector<std::string>& t, size_t i) {
  return i < t.size() ? StoreNumber(t[i]) : 0;
}

void LogGroup(const GroupRecord& g) {
  LogAlways(5, kLogGroupLine, g.no, g.group.c_str(), g.dir.c_str(), g.hdd_dir.c_str(), g.port,
            g.type);
}

GroupRecord GroupFrom(const std::string& line) {
  const std::vector<std::string> t = SplitStoreLine(line);
  GroupRecord g;
  g.no = Number(t, 0), g.group = Token(t, 1), g.dir = Token(t, 2), g.hdd_dir = Token(t, 3);
  g.port = Number(t, 4), g.type = Number(t, 5), g.flag = Number(t, 6);
  return g;
}

// Reads the group's printer/port lines (all of them, empty ones counted) and tells whether
// one names the output printer or port.
bool PortsNameOutput(StoreFile& f, int ports, bool stop_at_match) {
  const std::string& printer = engine::PmPrinterName();
  const std::string& port = engine::PmPortName();
  bool match = false;
  std::string line;
  for (int i = 0; i < ports && f.Next(&line); ++i) {
    if (!line.empty() && (SameNoCase(line, printer) || SameNoCase(line, port))) {
      match = true;
      if (stop_at_match) break;
    }
  }
  return match;
}

void SkipLines(StoreFile& f, int n) {
  std::string line;
  for (int i = 0; i < n && f.Next(&line); ++i) {
  }
}

int PreloadCount() { return static_cast<int>(S().preload.size()); }

}  // namespace

std::vector<std::string> SplitStoreLine(std::string_view line) {
  std::vector<std::string> tokens;
  std::string cur;
  bool quoted = false, pending = false;
  for (const char c : line) {
    if (c == '\r' || c == '\n') break;
    if (c == '"') {
      quoted = !quoted;
      pending = true;
      continue;
    }
    if (c == ' ' && !quoted) {
      tokens.push_back(cur);
      cur.clear();
      pending = false;
      continue;
    }
    if (cur.size() < kStoreTokenMax) cur.push_back(c);
    pending = true;
  }
  if (pending) tokens.push_back(cur);
  return tokens;
}

int StoreNumber(std::string_view t) {
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  long v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    v = v * 10 + (t[i] - '0');
    if (v > 2147483647L) v = 2147483647L;
  }
  return static_cast<int>(neg ? -v : v);
}

std::string GroupFileName(const std::string& form) {
  std::string drive, folder;
  engine::SplitPath(form.c_str(), &drive, &folder, nullptr, nullptr);
  return drive + folder + "IKGROUP.MST";
}

std::string FormStoreFileName(const std::string& form, int group_no) {
  std::string drive, folder;
  engine::SplitPath(form.c_str(), &drive, &folder, nullptr, nullptr);
  char name[32];
  snprintf(name, sizeof name, "IKFRM%03d.MST", group_no);
  return drive + folder + name;
}

int FindPrinterGroup(const std::string& file, const std::string& name, GroupRecord* out) {
  LogAlways(5, kLogFindGroup, file.c_str(), name.c_str());
  {
    StoreFile f(file);
    if (!f.open()) return -1;
    std::string line;
    while (f.Next(&line)) {
      if (line.empty()) continue;
      GroupRecord g = GroupFrom(line);
      LogGroup(g);
      const int ports = g.port > 0 ? g.port : 0;
      LogAlways(5, kLogGroupCompare, g.group.c_str(), name.c_str());
      if (!SameNoCase(g.group, name)) {
        SkipLines(f, ports);
        continue;
      }
      if (S().new_get_group != 0)
        LogAlways(5, kLogOutputNames, engine::PmPrinterName().c_str(),
                  engine::PmPortName().c_str());
      if (S().new_get_group == 0 || PortsNameOutput(f, ports, false)) {
        LogAlways(5, kLogGroupFound);
        *out = g;
        return 0;
      }
      LogAlways(5, kLogGroupOtherOutput);
    }
    LogAlways(5, kLogGroupNotFound);
  }
  return S().new_get_group != 0 ? FindPrinterGroupByOutput(file, out) : -1;
}

int FindPrinterGroupByOutput(const std::string& file, GroupRecord* out) {
  LogAlways(5, kLogByOutput, file.c_str(), engine::PmPrinterName().c_str(),
            engine::PmPortName().c_str());
  StoreFile f(file);
  if (!f.open()) return -1;
  std::string line;
  while (f.Next(&line)) {
    if (line.empty()) continue;
    GroupRecord g = GroupFrom(line);
    // Only the group taken is logged, after the line that says so.
    if (PortsNameOutput(f, g.port > 0 ? g.port : 0, true)) {
      LogAlways(5, kLogByOutputFound);
      LogGroup(g);
      *out = g;
      return 0;
    }
  }
  LogAlways(5, kLogByOutputNotFound);
  return -1;
}

int FindStoredForm(const std::string& form, const std::string& file, FormRecord* out) {
  LogAlways(5, kLogFindForm, file.c_str(), form.c_str());
  std::string name, ext;
  engine::SplitPath(form.c_str(), nullptr, nullptr, &name, &ext);
  int result = -1;
  StoreFile f(file);
  if (!f.open()) return -1;
  std::string wanted = name + ext;
  for (char& c : wanted) c = Fold(c);
  // Without the log, a line that cannot name the form is not split.
  const bool quick = engine::State().trace_level == 0;
  std::string line;
  while (f.Next(&line)) {
    if (line.empty() || (quick && !MayHold(line, wanted))) continue;
    const std::vector<std::string> t = SplitStoreLine(line);
    FormRecord r;
    r.no = Number(t, 0), r.file_name = Token(t, 1), r.flg = Number(t, 4), r.store_name = Token(t, 5);
    LogAlways(5, kLogFormLine, r.no, r.file_name.c_str(), r.store_name.c_str(), r.flg);
    LogAlways(5, kLogFormCompare, r.file_name.c_str(), name.c_str(), ext.c_str());
    if (r.file_name.empty() || r.flg == 0) continue;
    if (SameNoCase(r.file_name, name + ext)) {
      *out = r;
      result = 0;
      LogAlways(5, kLogFormFound);
      break;
    }
  }
  if (result != 0) LogAlways(5, kLogFormNotFound);
  LogAlways(5, kLogFormResult, result);
  return result;
}

void AddPreloadEntry(int number, int mode, const std::string& form, const std::string& store,
                     int cache) {
  PreloadEntry e;
  e.number = number, e.mode = mode, e.cache = cache;
  e.form = form.substr(0, 255), e.store_name = store.substr(0, 255);
  try {
    S().preload.push_back(std::move(e));
  } catch (...) {
    return;  // the list stays as it was
  }
  LogAlways(5, kLogPreloadSaved, number, mode, form.c_str(), cache);
  LogAlways(5, kLogPreloadCount, PreloadCount());
}

void PreLoadForm(const char* form_text, int cache) {
  StoreState& s = S();
  const std::string form = form_text ? std::string(form_text).substr(0, 255) : "";
  LogAlways(5, kLogPreloadRun, form.c_str(), cache);
  int number = 0, mode = 0;
  FormRecord found;
  if (s.group_name.empty() && s.store_mode == 0) {
    number = PreloadCount() + 1;
  } else {
    GroupRecord g;
    if (FindPrinterGroup(GroupFileName(form), s.group_name, &g) != 0) {
      LogAlways(5, kLogNoGroup, s.printer_kind);
      if (s.printer_kind != 0) number = PreloadCount() + 1;
    } else {
      s.printer_kind = g.type;
      const bool listed = FindStoredForm(form, FormStoreFileName(form, g.no), &found) == 0;
      if (s.printer_kind == 0) {
        mode = 1;
        if (listed) {
          number = found.no;
        } else if (g.flag == 0) {
          number = PreloadCount() + 1;
          mode = 0;
        }
      } else {
        number = PreloadCount() + 1;
        mode = listed ? 1 : 0;
        if (listed) s.mkdir_name = g.hdd_dir.substr(0, 255);
      }
    }
  }
  const bool accepted = s.printer_kind == 0 ? number >= 1 && number <= 254 : number >= 1 && number <= 99;
  if (accepted) AddPreloadEntry(number, mode, form, found.store_name, cache);
  LogAlways(5, accepted ? kLogPreloadResult : kLogPreloadFailed, number, s.printer_kind, mode,
            form.c_str(), cache);
}

namespace {

// The preload list's entry of a form file, or null.
const PreloadEntry* Listed(const std::string& form) {
  for (const PreloadEntry& e : S().preload)
    if (SameNoCase(e.form, form)) return &e;
  return nullptr;
}

int TakeListed(const PreloadEntry& e) {
  S().cache = e.cache;
  S().found_on_disk = false;
  LogAlways(5, kLogPreloaded);
  return e.number;
}

}  // namespace

int GetStoredFormNo(const std::string& form) {
  StoreState& s = S();
  const std::string group_file = GroupFileName(form);
  LogAlways(5, kLogGroupFile, group_file.c_str(), PreloadCount());
  int result = 0;
  GroupRecord g;
  FormRecord r;
  if (const PreloadEntry* e = Listed(form)) {
    result = TakeListed(*e);
  } else if (s.group_name.empty()) {
    return 0;
  } else if (FindPrinterGroup(group_file, s.group_name, &g) == 0 &&
      FindStoredForm(form, FormStoreFileName(form, g.no), &r) == 0) {
    result = r.no;
    if (g.type != 0) {
      s.printer_kind = 1;
      s.cache = -1;
      result = PreloadCount() + 1;
      s.found_on_disk = true;
      s.hdd_path = g.hdd_dir + "\\" + r.store_name;
    }
    if (s.preload_flg != 0) {
      PreLoadForm(form.c_str(), 0);
      // Looked up once more, now found in the list; a form the list refused gets no number
      // (looked up again, it would land here without end).
      result = Listed(form) ? GetStoredFormNo(form) : 0;
      if (engine::State().trace_level & 0x10)
        LogAlways(5, kLogStoredFromDisk, result, s.hdd_path.c_str(), s.printer_kind);
    }
  }
  LogAlways(5, kLogStoredNumber, result);
  return result;
}

void SetPrinterKind(int kind) {
  LogAlways(5, kLogSetKind, kind);
  S().printer_kind = kind;
}

void SetPrinterGroupName(const char* name) {
  S().group_name = name ? std::string(name).substr(0, 255) : "";
  S().store_mode = 1;
  LogAlways(5, kLogSetGroup, S().group_name.c_str());
}

void ReadStoredFormNo(const engine::Command& cmd) {
  StoreState& s = S();
  const std::string form = cmd.args.empty() ? "" : cmd.args[0];
  s.read_form = form.substr(0, 255);
  if (s.store_mode == 1 || !s.preload.empty()) {
    s.form_number = GetStoredFormNo(form);
    s.store_mode = s.form_number != 0 ? 1 : 0;
  }
  LogAlways(5, kLogTavelFlg, s.store_mode);
}

void ReadStoreSettings() {
  StoreState& s = S();
  auto key = [](const char* name, const char* def) {
    char buf[256] = {};
    plat::GetProfileStr("QZREPORT.INI", "TAVEL", name, def, buf, sizeof buf);
    return std::string(buf);
  };
  s.new_get_group = StoreNumber(key("NewGetGroup", "1"));
  LogAlways(5, kLogNewGetGroup, s.new_get_group);
  s.store_mode = StoreNumber(key("UseHDD", "0"));
  s.printer_kind = StoreNumber(key("PrinterKind", "0"));
  s.preload_flg = StoreNumber(key("PreLoadFlg", "0"));
  if (s.preload_flg == 0) s.printer_kind = 0;
  s.group_name = s.store_mode == 0 ? "" : key("PrinterGroup", "");
  LogAlways(5, kLogHddSettings, s.store_mode, s.printer_kind, s.group_name.c_str(), s.preload_flg);
}

}  // namespace rpdl
