// Page stacking: the verbs STKM, STKP and STKD, StackPage (a finished page goes to the next
// stack file), StackOutput (stacked pages printed part by part) and StackOutputFirst (the
// first enabled part printed when the page is stacked, [Stack] Print1 "ON").
//
// The routines are the engine's once; a build that frames the output with other document and
// writer steps states it in its StackOutputParams (EngineBuild::stack, engine/build.h).
//
// The stack is the job's own. Its count, folder and file tag live in this process; [Stack]
// StackCount and Directory are still written for whoever reads them, but never read back, so
// two processes stacking with one settings file and one folder keep their pages apart. The
// files are named "PAGESTK.nnn.<pid>-<random>", created exclusively and 0600 (they hold the
// user's field data): a file planted beforehand under a name is never written into. Only
// regular files are read or removed; a stack left when the back-end is unloaded is removed,
// and one a killed job left is removed by the next job that stacks in its folder.
#include "abi/status.h"
#include "engine/settings.h"
#include "engine/stack.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "page_loop.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/tempfile.h"

namespace engine {

void MoveFieldData(int part) __attribute__((weak));

namespace {

constexpr const char* kSection = "Stack";
// The file numbers have three digits.
constexpr int kMaxStackCount = 999;
// Print1 narrows and restores the first 30 positions of the page-part mask.
constexpr size_t kPrint1Mask = 30;
constexpr int kSettingRoom = 255;

struct StackState {
  // The end-of-page mark of every stacked page (index = page number), kept for the output to
  // rebuild the overflow page numbers.
  std::array<bool, kMaxStackCount + 1> end_flags{};
  bool pending_end_flag = true;
  bool pending_set = false;
  int overflow_counter = 0;
  // The job's stack: pages stacked, their folder, and the tag in their file names ("" until
  // the first page of a stack).
  int count = 0;
  std::string dir;
  std::string tag;
};

StackState& Stack() {
  static StackState state;
  return state;
}

const StackOutputParams& StackBuild() { return Build().stack; }

// A stack nobody printed or deleted is out of reach once the back-end is unloaded (no other
// job may read it): its files, the user's field data, go with it. Plain unlink of the names
// made here, as the platform may be gone at process exit.
void UnlinkStack() {
  StackState& stack = Stack();
  for (int j = 1; j <= stack.count && !stack.tag.empty(); ++j)
    unlink(StackFilePath(stack.dir, j, stack.tag).c_str());
}
struct DropStackAtUnload {
  DropStackAtUnload() { Stack(); }  // made first, so it is still there when this ends
  ~DropStackAtUnload() { UnlinkStack(); }
} g_drop_stack;

void DocumentEnd() {
  if (StackBuild().document_end)
    StackBuild().document_end();
  else
    LoopEndDocument();
}

std::string ReadSetting(const char* key) {
  char buf[kSettingRoom + 1] = {};
  plat::GetProfileStr(kIni, kSection, key, "", buf, sizeof buf);
  return buf;
}

void WriteCount(int count) {
  plat::WriteProfileStr(kIni, kSection, "StackCount", std::to_string(count).c_str());
}

int StackCount() { return Stack().count; }

int MaxCount() {
  int n = plat::GetProfileInt(kIni, kSection, "MaxCount", kMaxStackCount);
  return n < 1 || n > kMaxStackCount ? kMaxStackCount : n;
}

bool Print1() { return ReadSetting("Print1") == "ON"; }

std::string CurrentFolder() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// A tag no other process holds: the process id, and random bits against a stale file of an
// earlier process with the same id.
std::string NewStackTag() {
  uint32_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
    bits = static_cast<uint32_t>(time(nullptr)) ^ static_cast<uint32_t>(clock());
  char tag[32];
  snprintf(tag, sizeof tag, "%d-%08x", static_cast<int>(getpid()), bits);
  return tag;
}

// The writer's process id of a stack file name "PAGESTK.nnn.<pid>-<8 hex>"; 0 for any other
// name.
pid_t StackFileWriter(const std::string& name) {
  static constexpr char kHead[] = "PAGESTK.";
  const size_t head = sizeof kHead - 1;
  // "PAGESTK." + 3 digits + "." + at least one digit + "-" + 8 hex digits.
  if (name.size() < head + 3 + 1 + 1 + 1 + 8 || name.compare(0, head, kHead) != 0) return 0;
  size_t i = head;
  for (size_t end = i + 3; i < end; ++i)
    if (name[i] < '0' || name[i] > '9') return 0;
  if (name[i++] != '.') return 0;
  const size_t dash = name.size() - 9;
  if (name[dash] != '-' || dash == i || dash - i > 10) return 0;
  for (size_t h = dash + 1; h < name.size(); ++h)
    if (!isxdigit(static_cast<unsigned char>(name[h]))) return 0;
  long long pid = 0;
  for (; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

// The folder of the stack; a stack begins in the current folder (remembered) with a new tag.
// The stacks that killed jobs left there (the field data of their pages) go first: their
// process is gone, so nothing else would ever remove them.
const std::string& StackDirectory(int count) {
  StackState& stack = Stack();
  if (count == 0 || stack.tag.empty()) {
    stack.dir = CurrentFolder();
    stack.tag = NewStackTag();
    plat::WriteProfileStr(kIni, kSection, "Directory", stack.dir.c_str());
    plat::RemoveFilesOfGoneWriters(stack.dir, StackFileWriter);
  }
  return stack.dir;
}

using loop::Copies;
using loop::CopyInputToOutput;
using loop::PartEnabled;
using loop::Parts;

void PutSlot(FieldSlot** side, int slot, const std::string& text) {
  EngineState& st = State();
  if (!side || slot < 0 || slot >= st.slot_total || !side[slot]->str) return;
  size_t n = text.size() < static_cast<size_t>(st.slot_len) ? text.size()
                                                            : static_cast<size_t>(st.slot_len);
  memcpy(side[slot]->str, text.data(), n);
  side[slot]->str[n] = '\0';
}

void RunFormulas(int part) {
  loop::RunFormulas();
  if (MoveFieldData) MoveFieldData(part);
}

// Reads a whole stack file; false when it cannot be opened (or is no regular file).
bool ReadStackFile(const std::string& path, std::string* bytes) {
  std::string found = plat::FindNoCase(path);
  int fd = plat::OpenRegularFile(found.c_str(), nullptr, O_NOFOLLOW);
  if (fd < 0) return false;
  bytes->clear();
  char buf[8192];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) bytes->append(buf, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

// Writes the page's input slots as stack file number; false (nothing left behind) on failure.
bool WriteStackFile(const std::string& path) {
  EngineState& st = State();
  std::string bytes;
  int n = SlotsInUse();
  for (int i = 0; i < n && st.in_slots; ++i) {
    const char* s = st.in_slots[i]->str;
    bytes += EncodeStackLine(s ? std::string(s, strnlen(s, st.slot_len)) : "");
  }
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = plat::WriteAll(fd, bytes.data(), bytes.size());
  bool ok = close(fd) == 0 && written;
  if (!ok) unlink(path.c_str());
  return ok;
}

// The name of stacked page number, counted or about to be.
std::string StackedPageName(int number) {
  return StackFilePath(Stack().dir, number, Stack().tag);
}

void RemoveStackFile(const std::string& path) {
  std::string found = plat::FindNoCase(path);
  struct stat sb;
  if (lstat(found.c_str(), &sb) == 0 && S_ISREG(sb.st_mode)) unlink(found.c_str());
}

// The stack cannot take the page: what is stacked is printed, then this page, and the stack
// is emptied.
void PrintAllAndThisPage(int status, const char* detail) {
  StackOutput(1, kMaxStackCount);
  if (Services().batch_output) Services().batch_output();
  StackDelete();
  SetErrStatus(status, detail);
}

void SetStackEndFlag(bool end) {
  Stack().pending_end_flag = end;
  Stack().pending_set = true;
}

bool StackModeOn() { return Tables().page.StackMode != 0; }

void DoStkm(const Command& cmd) {
  if (Tables().page.Parts > 1) Tables().page.StackMode = atoi(cmd.args[0].c_str());
}

void DoStkp(const Command& cmd) {
  if (Tables().page.Parts <= 1 || !StackModeOn()) return;
  plat::WriteProfileStr(kIni, kSection, "NowPrint", "True");
  bool complete = StackOutputPages(atoi(cmd.args[0].c_str()), atoi(cmd.args[1].c_str()));
  plat::WriteProfileStr(kIni, kSection, "NowPrint", "False");
  if (!complete && StackBuild().unreadable_file_status != 0)
    SetErrStatus(StackBuild().unreadable_file_status, "(StackOutput)");
}

void DoStkd(const Command&) { StackDelete(); }

// Sends "/{SLSP mask }/" through the engine's own door, as a caller would.
void SendMask(const std::string& mask) {
  std::string text = "/{SLSP " + mask + " }/";
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  From1A(static_cast<int>(text.size()), buf.data());
}

}  // namespace

const StackOutputParams& EngineStackBuild() { return ReferenceBuild().stack; }

void InstallStack() {
  SetVerbAction(kVerbSTKM, DoStkm);
  SetVerbAction(kVerbSTKP, DoStkp);
  SetVerbAction(kVerbSTKD, DoStkd);
  EngineServices& s = detail::g_services;
  s.stack_page = StackPage;
  s.set_stack_end_flag = SetStackEndFlag;
  s.stack_mode = StackModeOn;
}

void StackPage() {
  StackState& stack = Stack();
  bool end_flag = stack.pending_set ? stack.pending_end_flag : State().fEndPage;
  stack.pending_set = false;
  if (CallKyThisPagePrintOk() == 0) return;

  std::string area = ReadSetting("SerftyArea");
  double threshold = 3000.0 * 1000.0;
  if (area.empty())
    plat::WriteProfileStr(kIni, kSection, "SerftyArea", "3000");
  else
    threshold = atof(area.c_str()) * 1000.0;
  int count = StackCount();
  if (count < 0) count = 0;
  const int max = MaxCount();
  std::string dir = StackDirectory(count);
  double free_bytes = GetDiskFreeBytes(dir);
  if (free_bytes >= 0 && free_bytes < threshold) {
    EngineLog(1, "[StackPage] free space %.0f below %.0f\r\n", free_bytes, threshold);
    return PrintAllAndThisPage(paxabi::kStackNoSpace, "(StackPage)");
  }
  if (count >= kMaxStackCount || !WriteStackFile(StackedPageName(count + 1))) {
    EngineLog(1, "[StackPage] stack file %d not created\r\n", count + 1);
    return PrintAllAndThisPage(paxabi::kStackFileFailed, "(StackPage)");
  }
  ++count;
  stack.count = count;
  stack.end_flags[static_cast<size_t>(count)] = end_flag;
  WriteCount(count);

  if (Print1()) {
    // Only the first enabled part prints now; StackOutput later leaves it out.
    const std::string old = State().stack_mask.substr(0, kPrint1Mask);
    std::string first = old;
    size_t one = first.find('1');
    if (one != std::string::npos)
      for (size_t i = one + 1; i < first.size(); ++i) first[i] = '0';
    SendMask(first);
    StackOutputFirst();
    SendMask(old);
  }
  if (count >= max) {
    StackOutput(1, kMaxStackCount);
    StackDelete();
    SetErrStatus(paxabi::kStackFull, "(StackPage)");
  }
}

void StackOutput(int from, int to) { StackOutputPages(from, to); }

bool StackOutputPages(int from, int to) {
  if (ReadSetting("StackCount").empty()) return true;
  const StackOutputParams& build = StackBuild();
  EngineState& st = State();
  const std::string kept_mask = st.stack_mask;
  std::string mask = kept_mask;
  if (Print1()) {
    size_t one = mask.substr(0, kPrint1Mask).find('1');
    if (one != std::string::npos) mask[one] = '0';
  }
  const int count = StackCount();
  const int max = MaxCount();
  const bool brackets = build.output == Variant::kNewer;
  if (brackets || build.output == Variant::kEscPage || (build.start_document && IsJobSpoolMode()))
    LoopStartDocument();
  WriterSTD_Init();
  WriterFormRegistStart();
  if (brackets) {
    WriterPage_Start(0);
    // In job spool mode the job end closes what the stacked pages opened.
    if (IsJobSpoolMode()) loop::NoteWriterJobOpen();
  }
  Stack().overflow_counter = 0;
  bool failed = false;
  const int copies = Copies();
  for (int p = 0; p < Parts() && !failed; ++p) {
    if (!PartEnabled(mask, p)) continue;
    for (int copy = 0; copy < copies && !failed; ++copy) {
      for (int j = from < 1 ? 1 : from; j <= to && j <= max && j <= count; ++j) {
        std::string bytes;
        if (!ReadStackFile(StackedPagePath(j), &bytes)) {
          EngineLog(1, "[StackOutput] stack file %d cannot be read\r\n", j);
          failed = true;
          break;
        }
        std::vector<std::string> lines = DecodeStackFile(bytes);
        int slots = SlotsInUse();
        for (int i = 0; i < slots && i < static_cast<int>(lines.size()); ++i)
          PutSlot(st.pFieldBuff, i, lines[static_cast<size_t>(i)]);
        if (st.overflow_p != 0) {
          StackState& stack = Stack();
          st.overflow_p = ++stack.overflow_counter;
          st.fEndPage = stack.end_flags[static_cast<size_t>(j)];
          if (st.fEndPage) stack.overflow_counter = 0;
        }
        SetPageLoopPosition(p, copy);
        RunFormulas(p);
        WriterPage_Out();
        if (build.std_end_per_page && !brackets) WriterSTD_End();
        WriterFormRegistEnd();
        SetPageLoopPosition(0, 0);
        ClearFieldData();
      }
    }
  }
  if (brackets) {
    if (!IsJobSpoolMode()) {
      WriterPage_End(0);
      WriterBatchEnd();
      DocumentEnd();
    }
  } else if (build.end_document) {
    if (!build.std_end_per_page) WriterSTD_End();
    DocumentEnd();
  } else if (IsJobSpoolMode()) {
    FlushEscBuff();
  }
  if (build.after_output) build.after_output();
  st.stack_mask = kept_mask;
  return !failed;
}

void StackOutputFirst() {
  const StackOutputParams& build = StackBuild();
  EngineState& st = State();
  const bool screen = build.first == Variant::kScreen;
  const bool brackets = build.first == Variant::kNewer;
  const bool own_document = build.first == Variant::kEscPage;
  if (brackets || screen || own_document || IsJobSpoolMode()) LoopStartDocument();
  if (StackCount() == 1) {
    WriterSTD_Init();
    WriterFormRegistStart();
  }
  if (screen) WriterSTD_Init();
  const int copies = Copies();
  for (int copy = 0; copy < copies; ++copy) {
    for (int p = 0; p < Parts(); ++p) {
      if (!PartEnabled(st.stack_mask, p)) continue;
      CopyInputToOutput();
      SetPageLoopPosition(p, copy);
      RunFormulas(p);
      WriterPage_Out();
      if (!screen && !brackets) WriterSTD_End();
    }
    SetPageLoopPosition(0, 0);
    WriterFormRegistEnd();
  }
  if (st.fEndPage) ClearFieldData();
  if (brackets) {
    WriterPage_End(0);
    WriterBatchEnd();
    DocumentEnd();
  } else if (screen) {
    WriterSTD_End();
    DocumentEnd();
  } else if (own_document) {
    DocumentEnd();
  } else if (IsJobSpoolMode()) {
    WriterD_JobEnd(1);
    DocumentEnd();
  }
  if (build.after_output) build.after_output();
}

void StackDelete() {
  StackState& stack = Stack();
  for (int j = 1; j <= stack.count && j <= kMaxStackCount; ++j) RemoveStackFile(StackedPagePath(j));
  stack.end_flags.fill(false);
  stack.count = 0;
  stack.tag.clear();
  WriteCount(0);
}

void DropStack() {
  UnlinkStack();
  Stack() = StackState{};
}

int StackedPages() { return Stack().count; }

std::string StackedPagePath(int number) {
  const StackState& stack = Stack();
  if (number < 1 || number > stack.count || stack.tag.empty()) return "";
  return StackFilePath(stack.dir, number, stack.tag);
}

}  // namespace engine
