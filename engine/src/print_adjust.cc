// Print-position adjustment. ADJ2 / ADM2 move the current form only; ADJT / ADJM also store
// the adjustment where [Printer] PrintAdjustMethod says: in the form file's own Page line
// (0), in a ".ADJ" file beside the form (1), or in one section per form of a common file (2).
// A stored adjustment (methods 1 and 2) is taken into the Page record when the form's Page
// line is read again.
//
// Rewriting the form file never leaves it half-written: the new image goes to a temporary
// file beside the form and is renamed over it, so a failure at any point keeps the old form.
//
// An adjustment never leaves -kMaxCoord..kMaxCoord (engine_limits.h), the bound of every
// position the form reader takes: an argument that would move it further is refused with
// -40 and changes nothing, and a stored value beyond it is limited when it is read. So the
// sums here cannot wrap, and no wrapped value ever reaches the form or an adjust file.
#include "abi/status.h"
#include "engine/print_adjust.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/form.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "form_internal.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"

namespace engine {
namespace {

constexpr const char* kSection = "PrintAdjust";
constexpr int kAdjustFileRoom = 254;  // [Printer] PrintAdjustFile

// 個別での印字位置調整 File=[%s], 前=[%d,%d] + 差分=[%d,%d] --> 新=[%d,%d]
constexpr const char* kIndividualLog =
    "\x8C\xC2\x95\xCA\x82\xC5\x82\xCC\x88\xF3\x8E\x9A\x88\xCA\x92u\x92\xB2\x90\xAE File=[%s], "
    "\x91O=[%d,%d] + \x8D\xB7\x95\xAA=[%d,%d] --> \x90V=[%d,%d]";
// 一括での印字位置調整 File=[%s], Sec=[%s], 前=[%d,%d] + 差分=[%d,%d] --> 新=[%d,%d]
constexpr const char* kCommonLog =
    "\x88\xEA\x8A\x87\x82\xC5\x82\xCC\x88\xF3\x8E\x9A\x88\xCA\x92u\x92\xB2\x90\xAE File=[%s], "
    "Sec=[%s], \x91O=[%d,%d] + \x8D\xB7\x95\xAA=[%d,%d] --> \x90V=[%d,%d]";

// The difference of the last ADJT / ADJM under methods 1 and 2.
struct AdjustState {
  int diff_x = 0, diff_y = 0;
};
AdjustState& Adjust() {
  static AdjustState s;
  return s;
}

// The leading decimal number of an argument (as atoi reads it), saturated to an int.
int Arg(const Command& cmd, size_t i) {
  long long v = strtoll(cmd.args[i].c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

bool WithinLimit(long long v) { return v >= -kMaxCoord && v <= kMaxCoord; }

std::string CurrentFormPath() {
  const EngineState& st = State();
  return st.form_drive + st.form_folder + st.form_name + st.form_ext;
}

// The section of a form in the common file.
std::string CommonSection(const FormPathParts& p) {
  if (State().print_adjust_full_path == 1) return p.drive + p.folder + p.name + p.ext;
  return p.name + p.ext;
}

bool ReadStored(const std::string& file, const std::string& section, int* x, int* y) {
  std::string local = AdjustLocalPath(file);
  if (!plat::ProfileHasSection(local, section)) return false;
  *x = plat::GetProfileInt(local.c_str(), section.c_str(), "X", 0);
  *y = plat::GetProfileInt(local.c_str(), section.c_str(), "Y", 0);
  if (!WithinLimit(*x) || !WithinLimit(*y)) {
    EngineLog(1, "Print Adjust Out Of Range File=[%s], Sec=[%s], X=[%d], Y=[%d]\r\n",
              local.c_str(), section.c_str(), *x, *y);
    SetErrStatus(paxabi::kFormRead, local.c_str());
    *x = std::clamp(*x, -kMaxCoord, kMaxCoord);
    *y = std::clamp(*y, -kMaxCoord, kMaxCoord);
  }
  return true;
}

void WriteStored(const std::string& file, const std::string& section, int x, int y) {
  std::string local = AdjustLocalPath(file);
  // Failures of these writes are not reported (the adjustment simply is not kept).
  plat::WriteProfileStr(local.c_str(), section.c_str(), "X", std::to_string(x).c_str());
  plat::WriteProfileStr(local.c_str(), section.c_str(), "Y", std::to_string(y).c_str());
}

// A token as the tokenizer reads it back: quoted when asked to or when it could not be read
// bare (empty, or holding a blank, tab, ";" or quote), with inner quotes doubled.
std::string PageToken(const std::string& token, bool quoted) {
  if (!quoted && !token.empty() && token.find_first_of(" \t;\"") == std::string::npos) return token;
  std::string out = "\"";
  for (char c : token) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// The Page line with the adjustment of the Page record in tokens 5 and 6.
std::string RebuildPageLine(const std::string& line, int count) {
  const PageRecord& page = Tables().page;
  int last = count - 1 < 6 ? 6 : count - 1;
  std::string out = " Page";
  std::string token(line.size() + 1, '\0');
  for (int i = 1; i <= last; ++i) {
    std::string text;
    if (i == 5) {
      text = std::to_string(page.AdjustX);
    } else if (i == 6) {
      text = std::to_string(page.AdjustY);
    } else if (i < count) {
      int n = GetSepaToken(line.c_str(), i, token.data(), token.size());
      text.assign(token.data(), n > 0 ? static_cast<size_t>(n) : 0);
    } else {
      text = "0";  // tokens the line lacked read as 0
    }
    bool quoted = i == 9 || i == 10 || i == 14 || i == 22;
    out += "   " + PageToken(text, quoted);
  }
  return out + "\r\n";
}

// The form image with its Page line rewritten. Lines are taken without their line end and
// written with CR LF, except a last line ending in the end-of-file mark.
std::string RewriteFormImage(const char* image, size_t size) {
  std::string out;
  out.reserve(size + 64);
  std::string first(kTokenSlot + 1, '\0');
  for (size_t pos = 0; pos < size;) {
    const char* lf = static_cast<const char*>(memchr(image + pos, '\n', size - pos));
    size_t end = lf ? static_cast<size_t>(lf - image) : size;
    size_t next = lf ? end + 1 : size;
    size_t len = FormLineContent(image + pos, end - pos);
    std::string line(image + pos, len);
    pos = next;
    // A NUL inside a line ends what the tokenizer sees; the bytes are written back as read.
    int count = SplitSepaStr(line.c_str());
    if (count == 0) {
      out += line + "\r\n";
      continue;
    }
    int n = GetSepaToken(line.c_str(), 0, first.data(), first.size());
    if (n != 4 || memcmp(first.data(), "Page", 4) != 0) {
      out += line;
      if (line.empty() || line.back() != '\x1A') out += "\r\n";
      continue;
    }
    out += RebuildPageLine(line, count);
  }
  return out;
}

// Method 0: the form file gets the new adjustment in its Page line.
int SaveIntoFormFile() {
  std::string path = CurrentFormPath();
  char* image = nullptr;
  size_t size = 0;
  if (!LoadFormFile(path.c_str(), &image, &size)) return 0;
  std::string local = LocalFilePath(CurrentFormFile().c_str());
  std::string data;
  try {
    data = RewriteFormImage(image, size);
  } catch (...) {
    FreeFormFile(image);
    SetErrStatus(paxabi::kNoMemory, "(SavePrintAdjust)");
    return 0;
  }
  FreeFormFile(image);
  struct stat st {};
  int mode = stat(local.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : 0644;
  if (!plat::WriteFileAtomic(local, data, mode)) {
    SetErrStatus(paxabi::kFileCreate, "(SavePrintAdjust)");
    return 0;
  }
  return 1;
}

}  // namespace

void PrintAdjustVerb(const Command& cmd, bool mm, bool store) {
  int x = Arg(cmd, 0), y = Arg(cmd, 1);
  if (mm) {
    x = Mm10To400(x);
    y = Mm10To400(y);
  }
  ReadPrintAdjustSettings();
  PageRecord& page = Tables().page;
  if (store && State().print_adjust_method != 0) {
    // The stored value is checked against the sum when it is written.
    if (!WithinLimit(x) || !WithinLimit(y)) return SetErrStatus(paxabi::kBadArgument, cmd.text.c_str());
    Adjust().diff_x = x;
    Adjust().diff_y = y;
  } else {
    long long nx = static_cast<long long>(page.AdjustX) + x;
    long long ny = static_cast<long long>(page.AdjustY) + y;
    if (!WithinLimit(nx) || !WithinLimit(ny)) return SetErrStatus(paxabi::kBadArgument, cmd.text.c_str());
    page.AdjustX = static_cast<int32_t>(nx);
    page.AdjustY = static_cast<int32_t>(ny);
  }
  if (store) SavePrintAdjust();
}

namespace {

void DoAdjt(const Command& cmd) { PrintAdjustVerb(cmd, false, true); }
void DoAdjm(const Command& cmd) { PrintAdjustVerb(cmd, true, true); }
void DoAdj2(const Command& cmd) { PrintAdjustVerb(cmd, false, false); }
void DoAdm2(const Command& cmd) { PrintAdjustVerb(cmd, true, false); }

}  // namespace

FormPathParts SplitFormPath(const std::string& path) {
  FormPathParts p;
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      !plat::IsLeadByte(static_cast<unsigned char>(path[0]))) {
    p.drive = path.substr(0, 2);
    pos = 2;
  }
  size_t sep = std::string::npos, dot = std::string::npos;
  for (size_t i = pos; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (plat::IsLeadByte(c) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/') sep = i;
    if (c == '.') dot = i;
  }
  size_t name_at = sep == std::string::npos ? pos : sep + 1;
  if (dot != std::string::npos && dot < name_at) dot = std::string::npos;
  size_t name_end = dot == std::string::npos ? path.size() : dot;
  p.folder = path.substr(pos, name_at - pos);
  p.name = path.substr(name_at, name_end - name_at);
  p.ext = dot == std::string::npos ? "" : path.substr(dot);
  return p;
}

std::string AdjustLocalPath(const std::string& path) {
  std::string found = plat::FindNoCase(path);
  if (plat::FileExists(found)) return found;
  std::string local = plat::WinPathToLocal(path);
  std::string dir = plat::DirName(local);
  if (dir.empty()) return local;
  return plat::JoinPath(plat::FindNoCase(dir), plat::BaseName(local));
}

void ReadPrintAdjustSettings() {
  EngineState& st = State();
  if (st.print_adjust_method >= 0) return;
  st.print_adjust_method = plat::GetProfileInt(kIni, "Printer", "PrintAdjustMethod", 0);
  if (st.print_adjust_method == 2) {
    st.print_adjust_full_path = plat::GetProfileInt(kIni, "Printer", "PrintAdjustFullPath", 0);
    char buf[kAdjustFileRoom + 1] = {};
    plat::GetProfileStr(kIni, "Printer", "PrintAdjustFile", "", buf, sizeof buf);
    st.print_adjust_file = buf;
  }
}

int SavePrintAdjust() {
  if (!Tables().loaded) {
    SetErrStatus(paxabi::kNoFormYet, "");
    return 0;
  }
  ReadPrintAdjustSettings();
  if (State().print_adjust_method != 0) return SavePrintAdjustFile();
  return SaveIntoFormFile();
}

int SavePrintAdjustFile() {
  const EngineState& st = State();
  const PageRecord& page = Tables().page;
  const AdjustState& a = Adjust();
  FormPathParts parts = SplitFormPath(CurrentFormPath());
  std::string file, section;
  if (st.print_adjust_method == 1) {
    file = parts.drive + parts.folder + parts.name + ".ADJ";
    section = kSection;
  } else if (st.print_adjust_method == 2) {
    file = st.print_adjust_file;
    section = CommonSection(parts);
    if (file.empty()) return 1;  // no common file named: nowhere to keep it
  } else {
    return 1;
  }
  int old_x = page.AdjustX, old_y = page.AdjustY;
  // The page holds Y less the writer's base clip offset; a file holds it whole.
  if (Build().form_load.adjust_less_base_clip) old_y += BaseClipOffset();
  ReadStored(file, section, &old_x, &old_y);
  long long sum_x = static_cast<long long>(old_x) + a.diff_x;
  long long sum_y = static_cast<long long>(old_y) + a.diff_y;
  if (!WithinLimit(sum_x) || !WithinLimit(sum_y)) {
    SetErrStatus(paxabi::kBadArgument, "(SavePrintAdjust)");
    return 0;
  }
  int new_x = static_cast<int>(sum_x), new_y = static_cast<int>(sum_y);
  WriteStored(file, section, new_x, new_y);
  if (st.print_adjust_method == 1)
    EngineLog(5, kIndividualLog, file.c_str(), old_x, old_y, a.diff_x, a.diff_y, new_x, new_y);
  else
    EngineLog(5, kCommonLog, file.c_str(), section.c_str(), old_x, old_y, a.diff_x, a.diff_y, new_x,
              new_y);
  return 1;
}

void InstallPrintAdjust() {
  SetVerbAction(kVerbADJT, DoAdjt);
  SetVerbAction(kVerbADJM, DoAdjm);
  SetVerbAction(kVerbADJ2, DoAdj2);
  SetVerbAction(kVerbADM2, DoAdm2);
  FormReadHooks hooks = GetFormReadHooks();
  hooks.page_adjust = ReadPrintAdjustAtPage;
  SetFormReadHooks(hooks);
}


namespace {
int32_t g_base_clip = 0;
}  // namespace
void SetBaseClipOffset(int32_t offset) { g_base_clip = offset; }
int32_t BaseClipOffset() { return g_base_clip; }

void ReadPrintAdjustAtPage(PageRecord* page) { ReadPrintAdjust(CurrentFormFile().c_str(), page); }

int ReadPrintAdjust(const char* form_path, PageRecord* page) {
  ReadPrintAdjustSettings();
  const EngineState& st = State();
  if (!page || !form_path) return 0;
  if (st.print_adjust_method != 1 && st.print_adjust_method != 2) return 0;  // every form load
  FormPathParts parts = SplitFormPath(form_path);
  std::string file, section;
  if (st.print_adjust_method == 1) {
    file = parts.drive + parts.folder + parts.name + ".ADJ";
    section = kSection;
  } else if (st.print_adjust_method == 2) {
    if (st.print_adjust_file.empty()) return 0;
    file = st.print_adjust_file;
    section = CommonSection(parts);
  } else {
    return 0;
  }
  int x = 0, y = 0;
  if (!ReadStored(file, section, &x, &y)) return 0;
  page->AdjustX = x;
  page->AdjustY = y;
  return 1;
}

}  // namespace engine
