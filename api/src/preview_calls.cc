// The preview calls: KyEnablePreview puts the previewer (gdiout) in place of the printer's
// back-end, KyPreviewStartPage / KyPreviewEndPage collect pages and show them, and every
// output call is written as an ApiCallRecord to the function work file (RecordApiCall),
// page by page (SetEndPage4Preview). The previewer answers through its status: 77 print, 78
// next, 79 previous, 80 page stored, 81 + 256 x page jump, 0 closed. The engine asks
// KyThisPagePrintOk and KyGetFieldBuffer during a print replay (preview_replay.cc).
//
// The jump target: the system kept only bits 8 to 15, so no jump reached page 256 or later.
// Here every bit above the low byte is the target (81 + 256 x page fits an int for every
// page the page table can hold).
//
// A step back (79, or 81 to an earlier page) plays the pages before the target again unseen,
// so that the page shown finds what they left in the back-end. A job whose pages leave
// nothing for a later page but the form they load needs none of that: the step starts at
// the target's own records (SeekBack, where the argument is).
#include "abi/status.h"
#include "preview_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "abi/field_slot.h"
#include "abi/form_records.h"
#include "backend.h"
#include "call_frame.h"
#include "debug_log.h"
#include "field_data.h"
#include "limits.h"
#include "message_text.h"
#include "platform/export.h"
#include "platform/memory.h"
#include "platform/profile.h"
#include "platform/tempfile.h"
#include "platform/ui.h"
#include "preview_state.h"
#include "printer_kinds.h"
#include "printer_settings.h"
#include "session.h"
#include "spool_client.h"

namespace printapi {

PreviewState& Preview() {
  static PreviewState state;
  return state;
}

bool PreviewerIsBackend(int kind) { return kind == 6 || kind == 7 || kind == 8; }

namespace {

constexpr const char* kFunctionLog =
    "\xCC\xDF\xDA\xCB\xDE\xAD\xB0\x8D\xEC\x8B\xC6\xCC\xA7\xB2\xD9(\xCC\xA7\xDD\xB8\xBC\xAE\xDD)=[%"
    "s]\r\n";  // ﾌﾟﾚﾋﾞｭｰ作業ﾌｧｲﾙ(ﾌｧﾝｸｼｮﾝ)
constexpr const char* kPrintLog =
    "\xCC\xDF\xDA\xCB\xDE\xAD\xB0\x8D\xEC\x8B\xC6\xCC\xA7\xB2\xD9(\x88\xF3\x8D\xFC)=[%s]\r\n";
constexpr const char* kFieldLog =
    "\xCC\xDF\xDA\xCB\xDE\xAD\xB0\x8D\xEC\x8B\xC6\xCC\xA7\xB2\xD9(\xCC\xA8\xB0\xD9\xC4\xDE)=[%s]"
    "\r\n";
constexpr const char* kColorLog =
    "\xCC\xDF\xDA\xCB\xDE\xAD\xB0\x8D\xEC\x8B\xC6\xCC\xA7\xB2\xD9(\xB6\xD7\xB0)=[%s]\r\n";

void Emulate(const char* key, const std::string& value) { WriteHandOver(key, value); }

void Box(int id, const char* fallback) {
  KySession& s = Session();
  std::string text = LoadMessage(s.messages, id);
  if (text.empty()) text = fallback;
  ShowMessage(text, "Paxmere for Report", plat::kMbIconError);
}

// One work file named and created empty (0600, exclusive) in [Emulate] TempDirectory or the
// temporary folder; the descriptor stays open only for the function file.
bool MakePreviewTempName(std::string* name, const char* prefix, int* fd_out) {
  std::string dir = ReadSetting("Emulate", "TempDirectory", kPathWidth);
  plat::TempFile f = plat::CreateTempFile(prefix, ".TMP", dir);
  if (f.fd < 0 && !dir.empty()) f = plat::CreateTempFile(prefix, ".TMP", "");
  if (f.fd < 0) {
    LogF(1, "GetTempPath(..) Error=[%ld]", static_cast<long>(errno));
    name->clear();
    return false;
  }
  *name = f.path;
  if (fd_out)
    *fd_out = f.fd;
  else
    close(f.fd);
  return true;
}

// What one appended record may leave for the pages after its own. The calls that leave
// nothing but the field data of their page, which the page end clears: the single field
// values (codes 5 to 9) and KyEndPage (4). KySetForm (3) leaves its form: it passes when every
// KySetForm of the recording is the same record, the first on page 1, in mode 0 or 1, so
// every page ends with that one form loaded. Anything else (repetitions, copies, adjustments,
// commands, subforms, stacking, ...) may carry state to later pages.
void NotePageRecord(const std::string& record) {
  PreviewState& p = Preview();
  const int code = static_cast<uint8_t>(record[0]);
  p.open_page_ended = code == 4;
  if (code == 4) {
    ++p.open_page_ends;
    return;
  }
  if (code >= 5 && code <= 9) return;
  if (code == 3 && record.size() >= 268) {
    const int mode =
        RecordView(reinterpret_cast<const uint8_t*>(record.data()), record.size()).Int(264);
    // The mode as the caller gave it: the letters stand for 1 (R, r) and 0 (S, s).
    const bool form_only = mode == 0 || mode == 1 || mode == 'R' || mode == 'r' || mode == 'S' ||
                           mode == 's';
    if (p.form_record.empty() && Session().recorded_pages == 0) p.form_record = record;
    if (form_only && record == p.form_record) return;
  }
  p.open_page_carries = true;
}

void RecordingFailed(int status, int message, const char* fallback) {
  PreviewState& p = Preview();
  if (p.failed_status == 0) Box(message, fallback);
  if (p.failed_status == 0) p.failed_status = status;
}

}  // namespace

void RecordApiCall(const std::string& record) {
  PreviewState& p = Preview();
  if (p.failed_status != 0 || !Session().record_calls) return;
  if (!p.named) {
    // A recording started again (the preview enabled again, a printer switch) has only its
    // function file dropped: the earlier print-flag, field and colour files go with their names.
    DropOtherWorkFiles();
    int fd = -1;
    bool ok = MakePreviewTempName(&p.function_path, "FNC", &fd);
    ok = ok && MakePreviewTempName(&p.print_path, "PRE", nullptr);
    ok = ok && MakePreviewTempName(&p.field_path, "FLD", nullptr);
    ok = ok && MakePreviewTempName(&p.color_path, "COL", nullptr);
    p.named = true;
    LogF(3, kFunctionLog, p.function_path.c_str());
    LogF(3, kPrintLog, p.print_path.c_str());
    LogF(3, kFieldLog, p.field_path.c_str());
    LogF(3, kColorLog, p.color_path.c_str());
    Emulate("PreviewTemp", p.print_path);
    Emulate("FieldTemp", p.field_path);
    Emulate("ColorTemp", p.color_path);
    if (!ok || !p.function_file.Open(fd)) {
      if (fd >= 0 && !p.function_file.is_open()) close(fd);
      RecordingFailed(-33, 359, "preview work file could not be created");
      return;
    }
  }
  if (!p.function_file.is_open()) return;
  // A record over the record buffer, or a page beyond the page table, cannot be replayed:
  // the recording is refused as a whole rather than replayed with a gap.
  if (record.empty() || record.size() > kMaxRecordBytes) {
    LogF(1, "preview record of %d bytes refused\r\n", static_cast<int>(record.size()));
    RecordingFailed(-34, 360, "a preview record could not be written");
    return;
  }
  if (!p.function_file.Append(record)) {
    RecordingFailed(-34, 360, "a preview record could not be written");
    return;
  }
  if (static_cast<int>(record.size()) > p.longest) p.longest = static_cast<int>(record.size());
  p.written_bytes += 4 + record.size();
  ++p.current_count;
  ++p.total_records;
  NotePageRecord(record);
}

void SetEndPage4Preview() {
  KySession& s = Session();
  PreviewState& p = Preview();
  const size_t index = static_cast<size_t>(p.earlier_pages) + static_cast<size_t>(s.recorded_pages);
  if (index >= static_cast<size_t>(kMaxPreviewPages)) {
    LogF(1, "preview of more than %d pages refused\r\n", kMaxPreviewPages);
    RecordingFailed(-34, 360, "a preview record could not be written");
    return;
  }
  p.page_table.resize(index + 1);
  p.page_table[index] = p.current_count;
  ++s.recorded_pages;
  p.current_count = 0;
  p.closed_bytes = p.written_bytes;
  // A page is the records of one page end that made a page (the previewer's 80 closed it):
  // a page end that made none (a chain of repeated copies, stacking) shares its page.
  if (p.open_page_carries || p.open_page_ends != 1 || !p.open_page_ended)
    p.pages_carry_state = true;
  p.open_page_carries = false;
  p.open_page_ends = 0;
  p.open_page_ended = false;
  LogF(7, "[SetEndPage4Preview] PageCnt=[%d], FuncCnt=[%d]\r\n", s.recorded_pages,
       p.page_table.back());
}

void DropFunctionFile() {
  KySession& s = Session();
  PreviewState& p = Preview();
  if (p.function_file.is_open()) p.function_file.Close();
  if (!p.function_path.empty()) unlink(p.function_path.c_str());
  p.function_path.clear();
  p.named = false;
  p.page_table.clear();
  p.earlier_pages = 0;
  p.earlier_bytes = p.written_bytes = p.closed_bytes = 0;
  p.current_count = 0;
  p.total_records = 0;
  p.longest = 0;
  p.trailing = 0;
  p.pages_carry_state = false;
  p.open_page_carries = false;
  p.open_page_ends = 0;
  p.open_page_ended = false;
  p.form_record.clear();
  p.page_starts.clear();
  s.recorded_pages = 0;
}

void DropOtherWorkFiles() {
  PreviewState& p = Preview();
  if (p.field_fd >= 0) close(p.field_fd);
  p.field_fd = -1;
  for (std::string* name : {&p.print_path, &p.field_path, &p.color_path}) {
    if (!name->empty()) unlink(name->c_str());
    name->clear();
  }
}

bool StartLoadedBackend() {
  KySession& s = Session();
  if (s.entries.InitPrinter(0, s.messages) != 0) return true;
  s.status = s.entries.GetStatus();
  FreeBackend();
  s.handle = 0;
  return false;
}

void EndAndUnloadBackend() {
  KySession& s = Session();
  if (!s.backend) return;
  if (s.entries.Start_End_Signal) s.entries.Start_End_Signal(1);
  if (s.entries.DeAlloc) s.entries.DeAlloc();
  s.field_table = nullptr;
  s.field_lines = 0;
  s.engine_page = nullptr;
  FreeBackend();
}

namespace {

// The previewer's "Screen" is read by the real back-ends too (the PDF back-end then leaves out
// the paper reduction and stacking), and the file outlives the session: once the preview is
// off, Output is what the session found before its first preview. gdiout as the printer takes
// the kind's own value, which its load wrote.
void RestoreOutput() {
  const KySession& s = Session();
  const PreviewState& p = Preview();
  if (!p.output_kept) return;
  const PrinterKindEntry* row = KindEntry(s.kind);
  if (PreviewerIsBackend(s.kind) && row)
    Emulate("Output", row->after_value);
  else if (p.output_before)
    Emulate("Output", *p.output_before);
  else
    DeletePrinterHandOver("Emulate", "Output");
}

// A collection left open (no KyPreviewEndPage) leaves DispToScreen "False", and gdiout then
// stores every page of a later screen job unseen, in this session or the next: the preview's
// end leaves it as every ended collection does.
void ShowPagesAgain() { Emulate("DispToScreen", "True"); }

int EnablePreview(int handle, int on, int data_input) {
  KySession& s = Session();
  LogF(9, "KyEnablePreview(%d,%d,%d)\r\n", handle, on, data_input);
  if (on != 0 && on != 1) return s.status = paxabi::kBadArgument;
  if (WrongHandle(handle)) return s.status = paxabi::kBadHandle;
  if (data_input != 0 && data_input != 1 && data_input != -1) return s.status = paxabi::kBadArgument;
  PreviewState& p = Preview();
  if (on == 1) {
    if (!PreviewerIsBackend(s.kind) && s.backend) EndAndUnloadBackend();
    if (s.new_preview) {
      Emulate("MultiPage", "True");
      Emulate("SingleHighSpeed", "True");
      s.preview_page_mode = 2;
      s.recorded_pages = 0;
      s.multi_page = false;
    }
    if (PreviewerIsBackend(s.kind)) {
      SendCommand(s.preview_and_spool ? "/{PVSP 1}/\r\n" : "/{PVSP 0}/\r\n");
    } else {
      int loaded = LoadPreviewer(true);
      if (loaded != 0) return s.status = loaded;
      if (!StartLoadedBackend()) return s.status;
      LogPreviewerEntries();
    }
    Emulate("Instance", std::to_string(reinterpret_cast<uintptr_t>(s.backend)));
    if (!p.output_kept) p.output_before = plat::ProfileValue("QZREPORT.INI", "Emulate", "Output");
    p.output_kept = true;
    p.saved_output = ReadSetting("Emulate", "Output", 29);
    Emulate("Output", "Screen");
    Emulate("Preview4Print", "True");
    if (!s.new_preview) Emulate("MultiPage", "False");
    Emulate("DispToScreen", "True");
    if (data_input >= 0) Emulate("UseDataInput", data_input ? "True" : "False");
    s.previewer_active = true;
    if (!s.new_preview) s.preview_page_mode = 1;
  } else {
    if (s.previewer_active && !PreviewerIsBackend(s.kind)) {
      if (s.entries.DeAlloc) s.entries.DeAlloc();
      FreeBackend();
      int loaded = LoadDllWithoutPrinter();
      if (loaded != 0) return s.status = loaded;
      if (!StartLoadedBackend()) return s.status;
      s.entries.Start_End_Signal(0);
    }
    s.previewer_active = false;
    if (s.kind == 7) Emulate("Output", "Other");
    if (s.kind == 8) Emulate("Output", "Fax");
    if (!PreviewerIsBackend(s.kind)) RestoreOutput();
    Emulate("Preview4Print", "False");
    if (s.recording) ShowPagesAgain();
  }
  DropFunctionFile();
  s.recording = on == 1;
  return s.status = 0;
}

int PreviewStartPage(int handle) {
  KySession& s = Session();
  LogF(9, "KyPreviewStartPage(%d)\r\n", handle);
  if (WrongHandle(handle)) return s.status = paxabi::kBadHandle;
  if (!s.previewer_active) return s.status = paxabi::kPreviewOff;
  // The file still holds the records of pages closed before (a showing that printed
  // nothing): the collection's pages come after them, and what they set up may serve it, so
  // its steps back play the pages before their target again.
  PreviewState& p = Preview();
  if (p.total_records != p.current_count) p.pages_carry_state = true;
  if (!p.page_table.empty()) {
    p.pages_carry_state = true;
    p.earlier_pages = static_cast<int>(p.page_table.size());
    p.earlier_bytes = p.closed_bytes;
  }
  s.preview_page_mode = 2;
  s.recorded_pages = 0;
  s.preview_forms = 0;
  Emulate("MultiPage", "True");
  Emulate("DispToScreen", "False");
  Emulate("SingleHighSpeed", "False");
  s.multi_page = true;
  return s.status = 0;
}

// Plays page `page` from where the function file stands, noting where its records start.
void PlayPage(int page) {
  PreviewState& p = Preview();
  p.current_count = p.page_table[static_cast<size_t>(p.earlier_pages + page - 1)];
  p.page_starts[static_cast<size_t>(page)] = static_cast<int64_t>(p.function_file.Position());
  FuncExe(-1);
}

// Back to the showing's first record (the collection's page 1), the repetition counters
// cleared.
void RewindShowing() {
  Preview().function_file.Seek(Preview().earlier_bytes);
  SendCommand("/{Repeat Count Clear for Preview}/");
}

// Plays pages [from, to] unseen from where the function file stands.
void PlayUnseen(int from, int to) {
  for (int page = from; page <= to; ++page) PlayPage(page);
}

// Whether a formula text can reach state that its runs keep between pages: the formula
// library's page counter (PAGE) and running totals (COUNT, SUM, AVG, MIN, MAX: their slots and
// page number persist across runs; the page forms PCOUNT .. PMAX and everything else keep
// nothing past their run), and the engine's paging names (fields named "_...": the page-overflow
// count). Only the running totals ask the callback's scan modes 2 and 3 (the grand-total
// iteration, the overflow question), so refusing them refuses those too.
//
// Decided from the text, erring towards "can": a name counts wherever the compiler could read
// it as a token, even inside a literal or a bracketed name. Runs of name bytes (ASCII letters,
// digits, "_", "." and every byte from 0x80, so a double-byte character never hides a split)
// end wherever the compiler's names end or earlier; inside a run the compiler starts a token
// only after a number literal (digits and points) or, after an operand, a logic word (AND,
// OR). A name is a function call when the next byte but blanks is "(".
bool FormulaMayKeepState(const char* text, size_t size) {
  static constexpr std::string_view kKeeping[] = {"PAGE", "COUNT", "SUM", "AVG", "MIN", "MAX"};
  auto name_byte = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c >= 0x80;
  };
  auto word_at = [&](size_t at, size_t end, std::string_view word) {
    if (end - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    return true;
  };
  size_t i = 0;
  while (i < size) {
    if (!name_byte(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    const size_t begin = i;
    while (i < size && name_byte(static_cast<unsigned char>(text[i]))) ++i;
    const size_t end = i;
    size_t next = end;
    while (next < size && (text[next] == ' ' || text[next] == '\t')) ++next;
    const bool call = next < size && text[next] == '(';
    size_t number_end = begin;
    while (number_end < end &&
           ((text[number_end] >= '0' && text[number_end] <= '9') || text[number_end] == '.'))
      ++number_end;
    size_t starts[6] = {begin, number_end};
    size_t count = 2;
    for (size_t s : {begin, number_end}) {
      if (word_at(s, end, "AND")) starts[count++] = s + 3;
      if (word_at(s, end, "OR")) starts[count++] = s + 2;
    }
    for (size_t k = 0; k < count; ++k) {
      const size_t at = starts[k];
      if (at < end && text[at] == '_') return true;
      if (!call) continue;
      for (std::string_view name : kKeeping)
        if (end - at == name.size() && word_at(at, end, name)) return true;
    }
  }
  return false;
}

// The loaded form's formulas keep nothing from page to page (FormulaMayKeepState of every
// calculation and edit formula). False when the engine has not handed its Field table over.
bool FormKeepsNothing() {
  const KySession& s = Session();
  if (!s.field_table) return false;
  const auto* fields = static_cast<const engine::FieldRecord*>(s.field_table);
  for (int i = 0; i < s.field_lines; ++i) {
    const engine::FieldRecord& f = fields[i];
    if (FormulaMayKeepState(f.Calc, strnlen(f.Calc, sizeof f.Calc)) ||
        FormulaMayKeepState(f.Edit, strnlen(f.Edit, sizeof f.Edit)))
      return false;
  }
  return true;
}

// A step back to page `target` (2 or later) that starts at the target's own records; false
// when the pages before it must be played again.
//
// Why it shows what playing pages 1 to target - 1 again would: every closed page of a
// collection started by KyPreviewStartPage (closed by the previewer's 80; the collected
// preview closes one at every KyEndPage, made or not, and replays as before) is the single
// field values of one page, one page end that made a page, and at most the job's one KySetForm,
// first met on page 1 (NotePageRecord). A page end outputs the page and clears the page's input
// (slots, current field, repetition), so after any page the back-end holds the form and nothing
// else of the job's pages: what a page's output depends on is then its own records, the form, and
// what no page of such a job changes (the job's settings, the set-up). The form is the same after
// every page (the one KySetForm loaded it, or the form loaded before the recording when there is
// none), and its formulas read nothing a page leaves (FormKeepsNothing): a calculation or edit
// formula of a page reads that page's slots and what its own run computes; the formula
// library keeps state between runs only in PAGE and the running totals, the engine's callback
// only in the overflow count that the paging names and scan modes 2 and 3 read (no page of
// such a job changes it); a formula's per-page results (the calc results, the attribute
// entries of an edit result) live in the slots the page end clears. The previewer is told the
// same: the repetition counters cleared, then the page, with PageNumber and DispToScreen as after
// the full replay; unseen pages only ever answer 80 and are kept nowhere that a shown page
// reads. Pages replay as before with the linked-form memory on (it re-sends calls at
// KySetForm) and with an info callback (the engine asks it at every page with a count of the
// pages so far). Both the page shown now and the page before the target are pages after the
// first, so both leave that state.
bool SeekBack(int target) {
  PreviewState& p = Preview();
  const KySession& s = Session();
  if (p.pages_carry_state || !s.multi_page || p.info || s.linked_form_mode || !FormKeepsNothing())
    return false;
  const int64_t at = p.page_starts[static_cast<size_t>(target)];
  if (at < 0 || !p.function_file.Seek(static_cast<uint64_t>(at))) return false;
  SendCommand("/{Repeat Count Clear for Preview}/");
  return true;
}

// The print-flag file of this showing. The file named with the other work files serves the
// first showing; a showing after one that ended unprinted (which deleted its file) makes a
// new file under a new name and hands that name over.
bool WritePrintFlagFile(int pages) {
  PreviewState& p = Preview();
  int fd = -1;
  if (p.print_path.empty()) {
    if (!p.named || !MakePreviewTempName(&p.print_path, "PRE", &fd)) return false;
    LogF(3, kPrintLog, p.print_path.c_str());
    Emulate("PreviewTemp", p.print_path);
  } else {
    fd = open(p.print_path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) return false;
  std::string ones(static_cast<size_t>(pages), '1');
  bool ok = write(fd, ones.data(), ones.size()) == static_cast<ssize_t>(ones.size());
  close(fd);
  return ok;
}

int PreviewEndPage(int handle) {
  KySession& s = Session();
  PreviewState& p = Preview();
  if (WrongHandle(handle)) return s.status = paxabi::kBadHandle;
  if (!s.previewer_active) return s.status = paxabi::kBadArgument;
  LogF(7, "[KyPreviewEndPage] fEmulateDll=[%d],PageCnt=[%d]\r\n", s.previewer_active ? 1 : 0,
       s.recorded_pages);
  using Comout = int (*)(int, const char*);
  if (auto comout = reinterpret_cast<Comout>(ApiEntry("KyComout")))
    comout(handle, "/{RENSYA OUTPUT}/");
  else
    SendCommand("/{RENSYA OUTPUT}/");
  Emulate("DispToScreen", "True");
  const int pages = s.recorded_pages;
  if (pages == 0) {
    Emulate("MultiPage", "False");
    return s.status = paxabi::kPreviewNoPage;
  }
  if (p.failed_status != 0) {
    // Nothing was recorded to show or print: the caller hears why.
    int failed = p.failed_status;
    Emulate("MultiPage", "False");
    DropFunctionFile();
    DropOtherWorkFiles();
    p.failed_status = 0;
    return s.status = failed;
  }
  Emulate("PageCount", std::to_string(pages));
  if (!WritePrintFlagFile(pages)) return s.status;
  Emulate("FormReadCount", std::to_string(s.preview_forms));
  p.function_file.Seek(p.earlier_bytes);
  s.previewer_active = false;
  p.trailing = p.current_count;
  s.replay = true;
  p.page_starts.assign(static_cast<size_t>(pages) + 1, -1);
  int page = 1;
  while (true) {
    s.status = 0;
    Emulate("PageNumber", std::to_string(page));
    p.replay_damaged = false;
    PlayPage(page);
    LogF(7, "[PreviewEndPage](%d/%d) ReturnCode=[%d]\r\n", page, pages, s.status);
    if (p.replay_damaged) {
      s.status = paxabi::kFileWrite;
      break;
    }
    int answer = s.status;
    int target = answer > 0 ? answer >> 8 : 0;
    if (answer > 0) answer &= 0xFF;
    if (answer == 77) {
      s.previewer_active = true;
      s.replay = false;
      PrintToPrinter();
      break;
    }
    if (answer == 81) {
      if (target < 1 || target > pages) {
        LogF(3, "[PreviewEndPage] jump to page %d of %d: kept in range\r\n", target, pages);
        target = target < 1 ? 1 : pages;
      }
      if (target <= page && target >= 2 && SeekBack(target)) {
        page = target;
        continue;
      }
      Emulate("DispToScreen", "False");
      if (target > page) {
        PlayUnseen(page + 1, target - 1);
      } else {
        RewindShowing();
        PlayUnseen(1, target - 1);
      }
      Emulate("DispToScreen", "True");
      page = target;
      continue;
    }
    if (answer == 78 && page < pages) {
      ++page;
      continue;
    }
    if (answer == 79 && page == 1) {
      RewindShowing();  // shows the first page again
      continue;
    }
    if (answer == 79 && page >= 3 && SeekBack(page - 1)) {
      --page;
      continue;
    }
    if (answer == 79) {
      RewindShowing();
      if (page >= 3) {
        Emulate("DispToScreen", "False");
        PlayUnseen(1, page - 2);
      }
      Emulate("DispToScreen", "True");
      --page;
      continue;
    }
    break;  // 0 closed, 80, anything else, and 78 on the last page
  }
  // The records after the last closed page still open the next page (each page played set
  // the count to its own).
  p.current_count = p.trailing;
  int failure = s.status < 0 ? s.status : 0;
  s.replay = false;
  s.previewer_active = s.backend != nullptr;
  Emulate("MultiPage", "False");
  Emulate("DispToScreen", "True");
  s.status = 0;
  s.preview_page_mode = 1;
  if (!p.print_path.empty()) unlink(p.print_path.c_str());
  p.print_path.clear();
  if (p.cancelled) s.status = paxabi::kPrintAborted;
  if (failure != 0 && failure != -101) s.status = failure;
  return s.status;
}

}  // namespace

int KyEnablePreviewStart(int handle) { return EnablePreview(handle, 1, -1); }

bool EarlierPagePrinting() {
  const KySession& s = Session();
  const PreviewState& p = Preview();
  return s.recording && !s.previewer_active && !s.replay && p.print_page >= 1 &&
         p.print_page <= p.earlier_pages;
}

bool PreviewPrintAtQuit(int* status) {
  KySession& s = Session();
  if (!s.backend) return false;
  if (s.previewer_active && s.new_preview && !s.preview_and_spool) *status = s.entries.GetStatus();
  if (s.previewer_active && s.new_preview && (*status & 0xFF) == 77 && *status > 0 &&
      s.viewer_status == 0) {
    SetEndPage4Preview();
    PrintToPrinter();
    return true;
  }
  return false;
}

void PreviewQuitCleanup() {
  KySession& s = Session();
  PreviewState& p = Preview();
  if (s.recording) Emulate("Preview4Print", "False");
  if (s.recording) ShowPagesAgain();
  RestoreOutput();
  p.output_kept = false;
  p.output_before.reset();
  DropFunctionFile();
  DropOtherWorkFiles();
  p.print_flags.clear();
  p.change_flags.clear();
  p.page_offsets.clear();
  s.page_flags = false;
  s.multi_page = false;
  s.previewer_active = false;
  s.recording = false;
  s.replay = false;
  s.preview_page_mode = 0;
  p.saved_output.clear();
  // A new session records afresh.
  p.failed_status = 0;
  p.cancelled = false;
}

}  // namespace printapi

using printapi::Guard;
using printapi::KySession;
using printapi::LogF;
using printapi::Session;

extern "C" {

PAXMERE_EXPORT int KyEnablePreview(int handle, int on, int data_input) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyEnablePreviewRemote(handle, on, data_input);
  return Guard([&] {
    int r = printapi::EnablePreview(handle, on, data_input);
    printapi::LogLastError();
    LogF(9, "KyEnablePreview Exit ... Return=[%d]\r\n", r);
    LogF(2, "KyEnablePreview(%d,%d,%d) = [%d]\r\n", handle, on, data_input, r);
    return r;
  });
}

PAXMERE_EXPORT int KyPreviewStartPage(int handle) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyPreviewStartPageRemote(handle);
  return Guard([&] {
    int r = printapi::PreviewStartPage(handle);
    printapi::LogLastError();
    LogF(2, "KyPreviewStartPage(%d) = [%d]\r\n", handle, r);
    return r;
  });
}

PAXMERE_EXPORT int KyPreviewEndPage(int handle) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyPreviewEndPageRemote(handle);
  return Guard([&] {
    int r = printapi::PreviewEndPage(handle);
    printapi::LogLastError();
    LogF(2, "KyPreviewEndPage(%d) = [%d]\r\n", handle, r);
    return r;
  });
}

PAXMERE_EXPORT int KySetPreviewInfoFunction(printapi::PreviewInfoCallback callback) {
  PRINTAPI_ENTER(printapi::kBusy);
  // The system answered the address itself; an address does not fit an int here, so the
  // answer only tells whether a callback is installed (1) or not (0).
  printapi::Preview().info = callback;
  printapi::Preview().info_counter = 0;  // each callback counts its pages from 1
  return callback ? 1 : 0;
}

PAXMERE_EXPORT int KySetPreviewAndSpool(int flag) {
  PRINTAPI_ENTER(printapi::kBusy);
  Session().preview_and_spool = flag != 0;
  return 0;
}

// The engine asks at each page of a print replay whether the page is to be printed.
PAXMERE_EXPORT int KyThisPagePrintOk(void) {
  PRINTAPI_ENTER(printapi::kBusy);
  try {
    KySession& s = Session();
    printapi::PreviewState& p = printapi::Preview();
    if (printapi::EarlierPagePrinting()) return 0;
    if (p.info) {
      ++p.info_counter;
      return p.info(1, p.info_counter, nullptr);
    }
    if (!s.recording || s.previewer_active || s.replay || s.recorded_pages == 1 ||
        (s.new_preview && !s.multi_page))
      return 1;
    const int page = p.print_page - p.earlier_pages;  // of the collection
    size_t i = static_cast<size_t>(page - 1);
    int flag = page >= 1 && i < p.print_flags.size() ? p.print_flags[i] : 0;
    LogF(3, "KyThisPagePrintOk() Page#=[%d], Flag=[%d]", page, flag);
    return flag != 0 ? 1 : 0;
  } catch (...) {
    return 1;
  }
}

// Fills the engine's output slots of the page being printed from the previewer's field
// file when the user changed that page. Each text goes into a slot the engine made with
// MaxFieldLen + 1 bytes, while the file's slots are at least 257: the copy is cut to the
// engine's slot, and no more entries are filled than the engine has slots.
PAXMERE_EXPORT int KyGetFieldBuffer(void* slots_arg) {
  PRINTAPI_ENTER(printapi::kBusy);
  try {
    KySession& s = Session();
    printapi::PreviewState& p = printapi::Preview();
    if (printapi::EarlierPagePrinting()) return 0;
    if (p.info) return p.info(2, p.info_counter, slots_arg);
    if (!s.recording || s.previewer_active || s.replay || p.field_fd < 0 ||
        (s.new_preview && !s.multi_page) || !slots_arg)
      return 0;
    const int number = p.print_page - p.earlier_pages;  // of the collection
    size_t page = static_cast<size_t>(number - 1);
    if (number < 1 || page >= p.change_flags.size() || p.change_flags[page] == 0) return 0;
    if (page >= p.page_offsets.size()) return 0;
    printapi::FieldPage block;
    if (!printapi::ReadFieldPage(p.field_fd, p.page_offsets[page], p.field_len, &block)) return 0;
    auto** slots = static_cast<engine::FieldSlot**>(slots_arg);
    size_t room = plat::MemSize(slots_arg) / sizeof(engine::FieldSlot*);
    if (room == 0) return 0;  // not a block of the engine's: its length is unknown
    size_t text_room =
        static_cast<size_t>(printapi::MaxFieldLen() > 0 ? printapi::MaxFieldLen() : 0);
    for (size_t i = 0; i < block.entries.size() && i < room; ++i) {
      engine::FieldSlot* slot = slots[i];
      if (!slot) continue;
      const printapi::FieldEntry& e = block.entries[i];
      if (slot->Attrs) plat::MemFree(slot->Attrs);
      slot->Attrs = nullptr;
      slot->AttrCount = 0;
      if (slot->str) {
        size_t n = std::min(e.text.size(), text_room);
        memcpy(slot->str, e.text.data(), n);
        slot->str[n] = '\0';
      }
      slot->ResultExist = e.values[0];
      uint64_t bits = static_cast<uint32_t>(e.values[1]) |
                      static_cast<uint64_t>(static_cast<uint32_t>(e.values[2])) << 32;
      memcpy(&slot->Value, &bits, sizeof bits);
      slot->NextInput = e.values[3];
      if (!e.attrs.empty()) {
        void* block_mem = plat::MemAlloc(e.attrs.size() * printapi::kAttrTextBytes);
        if (!block_mem) continue;
        slot->Attrs = static_cast<char(*)[256]>(block_mem);
        for (size_t a = 0; a < e.attrs.size(); ++a)
          memcpy(slot->Attrs[a], e.attrs[a].data(), printapi::kAttrTextBytes);
        slot->AttrCount = static_cast<int32_t>(e.attrs.size());
      }
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
