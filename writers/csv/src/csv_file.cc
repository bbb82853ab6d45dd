// The CSV file around the pages: the [CSV] settings, SetCSVFileName, how a file's name is
// formed, and the file's opening, writing and closing.
//
// Every file is written under a work name beside its final name and takes that name only when
// it is closed whole, so a job killed at any point leaves nothing under a final name that is
// not whole, and an old file that FileOverWrite replaces stays until the new one is complete.
// Without FileOverWrite the free name is looked for at open and taken at close without
// replacing anything (RENAME_NOREPLACE, or a hard link): when another process has made a file
// under it meanwhile, the search goes on from there, so two jobs into one folder keep both
// files. A file whose writing failed is dropped at its close.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "abi/status.h"
#include "csv_internal.h"
#include "csv_texts.h"
#include "csvwriter/csv_writer.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/status.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "writercommon/clock.h"
#include "writercommon/format.h"

namespace csv {
namespace {

constexpr const char* kIni = "QZREPORT.INI";
constexpr const char* kSection = "CSV";
// Free names tried before giving up: list(1).csv ... list(9999).csv.
constexpr int kMaxFreeNameTries = 9999;

std::string last_opened;  // "$SPOOLFILENAME$": lives for the process, past job ends

std::optional<std::string> Value(const char* key) {
  return plat::ProfileValue(kIni, kSection, key);
}
std::string Text(const char* key, const char* def) {
  std::optional<std::string> v = Value(key);
  std::string t = v ? *v : def;
  return t.substr(0, plat::SjisCutLength(t, kMaxSettingText));
}
int Int(const char* key, int def) { return plat::GetProfileInt(kIni, kSection, key, def); }
void Flag(const char* key, bool& flag) {
  std::optional<std::string> v = Value(key);
  if (!v) return;
  if (plat::SjisEqualNoCase(*v, "True")) flag = true;
  if (plat::SjisEqualNoCase(*v, "False")) flag = false;
}

// A folder separator at i: "/" or a "\" that is no second byte.
bool IsSeparator(std::string_view name, size_t i) {
  return name[i] == '/' || (name[i] == '\\' && !plat::SjisIsTrailAt(name, i));
}
bool EndsInSeparator(std::string_view name) {
  return !name.empty() && IsSeparator(name, name.size() - 1);
}

// drive + folder, base name, extension (from the last "." of the base name).
struct NameParts {
  std::string head, base, ext;
};
NameParts Split(std::string_view name) {
  size_t cut = 0;
  for (size_t i = 0; i < name.size(); ++i)
    if (IsSeparator(name, i) || (i == 1 && name[1] == ':')) cut = i + 1;
  NameParts p;
  p.head = std::string(name.substr(0, cut));
  std::string_view rest = name.substr(cut);
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < rest.size(); ++i)
    if (rest[i] == '.' && !plat::SjisIsTrailAt(rest, i)) dot = i;
  p.base = std::string(rest.substr(0, dot));
  if (dot != std::string_view::npos) p.ext = std::string(rest.substr(dot));
  return p;
}

std::string Bounded(std::string name) {
  name.resize(plat::SjisCutLength(name, kMaxFileName));
  return name;
}

void FileError(const char* fmt, const std::string& text, long code = 0) {
  std::string detail = code ? wc::Fmt(fmt, text, code) : wc::Fmt(fmt, text);
  engine::SetErrStatus(paxabi::kFileWrite, detail.c_str());
}

void DropFile(OpenFile& f) {
  if (f.work.fd >= 0) close(f.work.fd);
  if (!f.work.path.empty()) unlink(f.work.path.c_str());
  f = OpenFile{};
}

// The n-th name of the free-name search from `name`: the name itself, then name(1), ...
std::string FreeCandidate(const std::string& name, int n) {
  if (n == 0) return name;
  NameParts p = Split(name);
  return p.head + p.base + wc::Fmt("(%d)", n) + p.ext;
}

bool NameTaken(const std::string& local) {
  struct stat sb;
  return lstat(local.c_str(), &sb) == 0 || errno != ENOENT;
}

}  // namespace

WriterState& W() {
  static WriterState w;
  return w;
}

void Log(int level, const char* fmt, ...) {
  if (engine::State().trace_level == 0) return;
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  engine::EngineLog(level, "%s", buf);
}

const std::string& LastCSVFileName() { return last_opened; }

int InitPrinterCSV() {
  WriterState& w = W();
  CsvSettings& s = w.s;
  s.file_name = Bounded(Text("FileName", ""));
  s.level = Int("Level", 2);
  s.mode = Int("Mode", 1);
  s.delimiter = Int("Delimiter", ',') & 0xFF;
  s.replace_with = Text("ReplaceDelimiterWith", "Delimiter");
  Flag("FieldUnformat", s.field_unformat);
  s.field_edit_style = Int("FieldEditStyle", -1);
  s.line_extra = Int("LineExtra", 4);
  Flag("BrokenLine", s.broken_line);
  Flag("UnderLine", s.under_line);
  Flag("PaintBox", s.paint_box);
  Flag("NoDataField", s.no_data_field);
  Flag("DivideFile", s.divide_file);
  Flag("FileOverWrite", s.file_overwrite);
  Flag("UseSaveDialog", s.use_save_dialog);
  Flag("PaperSizeCheck", s.paper_size_check);
  s.old_method = Int("OldMethod", 0);
  w.page_counter = 0;
  Log(5, kLogInit);
  Log(5, kLogInit1, s.file_name.c_str(), s.level, s.mode);
  Log(5, kLogInit2, s.delimiter, s.replace_with.c_str(), s.field_unformat, s.field_edit_style);
  Log(5, kLogInit3, s.divide_file, s.file_overwrite, s.use_save_dialog, s.paper_size_check);
  return 1;
}

int SetCSVFileName(const char* file_name, int level, int mode) {
  const char* name = file_name ? file_name : "";
  Log(5, kLogSetName, name, level, mode);
  CsvSettings& s = W().s;
  s.file_name = Bounded(name);
  s.level = level;
  s.mode = mode;
  return 0;
}

std::string GetDefaultCSVFileName() {
  wc::LocalTime t = wc::Now();
  const std::string& doc = engine::PmDocName();
  std::string name = CheckFileName(doc.empty() ? std::string(kDefaultDocName) : doc);
  return wc::Fmt("%04d%02d%02d", t.year, t.month, t.day) + name + ".CSV";
}

int OpenCSVFile() {
  WriterState& w = W();
  CsvSettings& s = w.s;
  if (s.file_name.empty()) {
    char cwd[PATH_MAX] = {};
    std::string dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    if (EndsInSeparator(dir)) dir.pop_back();
    s.file_name = Bounded(dir + "/" + GetDefaultCSVFileName());
  } else if (EndsInSeparator(s.file_name)) {
    s.file_name = Bounded(s.file_name + GetDefaultCSVFileName());
  }
  std::string name = s.file_name;
  if (s.divide_file) {
    NameParts p = Split(s.file_name);
    name = p.head + p.base + wc::Fmt("%04d", w.page_counter + 1) + p.ext;
  }
  OpenFile f;
  if (!s.file_overwrite) {
    // The first name nothing is under now; the close takes it, or the next free one.
    f.search = name;
    for (int n = 0;; ++n) {
      std::string tried = FreeCandidate(name, n);
      if (!NameTaken(plat::WinPathToLocal(tried))) {
        f.free_number = n;
        name = tried;
        break;
      }
      if (n >= kMaxFreeNameTries) {
        FileError(kErrOpen, tried, EEXIST);
        return 0;
      }
    }
    if (!s.divide_file) s.file_name = name;
  }
  f.local = plat::WinPathToLocal(name);
  f.name = name;
  Log(5, kLogOpen, name.c_str());
  last_opened = name;
  f.work = plat::CreateWorkFile(f.local, plat::FileFor::kUser);
  if (f.work.fd < 0) {
    long code = static_cast<long>(errno);
    DropFile(f);
    FileError(kErrOpen, name, code ? code : 1);
    return 0;
  }
  f.open = true;
  w.file = std::move(f);
  return 1;
}

int WriteCSVFile(const std::string& text) {
  OpenFile& f = W().file;
  if (!f.open) return 0;
  if (f.failed) return 0;
  if (!plat::WriteAll(f.work.fd, text.data(), text.size())) {
    // Recorded once: the file is dropped at its close, the rest of it need not fail again.
    f.failed = true;
    FileError(kErrWrite, text);
    return 0;
  }
  return static_cast<int>(text.size());
}

// Gives the complete work file its free name without replacing a file another process made
// under it since the open: the search goes on from the name found then. False with errno.
bool TakeFreeName(OpenFile& f) {
  WriterState& w = W();
  for (int n = f.free_number; n <= kMaxFreeNameTries; ++n) {
    const std::string tried = FreeCandidate(f.search, n);
    const std::string local = plat::WinPathToLocal(tried);
    if (plat::CommitWorkFile(f.work.path, local, /*replace=*/false, /*keep_work_on_exists=*/true)) {
      if (tried != f.name) {
        // The name the session searches from next, and the one $SPOOLFILENAME$ reports.
        if (!w.s.divide_file && w.s.file_name == f.name) w.s.file_name = tried;
        if (last_opened == f.name) last_opened = tried;
        f.name = tried, f.local = local;
      }
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

void CloseCSVFile() {
  Log(5, kLogClose);
  OpenFile& f = W().file;
  if (!f.open) return;
  bool ok = !f.failed && fsync(f.work.fd) == 0;
  ok = close(f.work.fd) == 0 && ok;
  f.work.fd = -1;
  if (ok) {
    // Opened with FileOverWrite (no free name looked for): the named file is replaced.
    const bool committed = f.free_number < 0
                               ? plat::CommitWorkFile(f.work.path, f.local, /*replace=*/true)
                               : TakeFreeName(f);
    if (!committed) {
      unlink(f.work.path.c_str());
      f.work.path.clear();
      ok = false;
    }
  }
  if (!ok) {
    if (!f.failed) FileError(kErrWrite, f.local);
    DropFile(f);
    return;
  }
  f = OpenFile{};
}

void CSVJobEnd(int signal) {
  if (signal != 1 && signal != 2) return;
  CloseCSVFile();
  W().page_counter = 0;
}

void CloseAtPrinterSwitch() { CSVJobEnd(1); }

int OutputToCSVFile() {
  Log(5, kLogOutput);
  WriterState& w = W();
  if (!w.file.open || w.s.divide_file) {
    if (!OpenCSVFile()) return 0;
  }
  OutputCSVData();
  if (w.s.divide_file) CloseCSVFile();
  return 1;
}

}  // namespace csv
