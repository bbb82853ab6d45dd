// The page-level calls (KyTest, KyCopy, KyAdjust, KyPage, KyComout, KyGetStatus, KyAdjustd,
// KyAdjustm, KySeqOut, KyStack, KyStackOut) and the linked-form memory that re-sends their
// settings after each form load when [LinkForm] LinkFormAPI is above 0.
//
// Texts are kept whole: a remembered command text and a recorded KyPage text are never cut,
// so what is re-sent or replayed is what the application gave (the fixed slots of the
// original were 31 and 128 bytes, which made replays print other page parts).
#include "abi/status.h"
#include "printapi/page_calls.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "backend.h"
#include "call_frame.h"
#include "debug_log.h"
#include "limits.h"
#include "linked_forms.h"
#include "message_text.h"
#include "platform/export.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "preview_calls.h"
#include "preview_records.h"
#include "printapi/printapi.h"
#include "printer_settings.h"
#include "session.h"
#include "spool_client.h"

namespace printapi {
namespace {

// KyComout's text and KySeqOut's line were built in 512-byte buffers: 511 characters or more
// did not fit with their end.
constexpr size_t kComoutRoom = 510;
// KyPage's text was kept in a 256-byte buffer.
constexpr size_t kPageTextRoom = 255;
// The slot runs from byte 12 to the end of the 272-byte record. AdjustForm gives PutSlot one byte
// less, 259, which leaves a zero to end the name.
constexpr size_t kRecordPath = 260;  // form name slot of records 22 and 23
constexpr size_t kPageRecord = 32;   // KyPage record: at least this long

constexpr const char* kMemoryOk = "\x83\x81\x83\x82\x83\x8A\x81[\x8E\xE6\x93\xBE\x82n\x82j \r\n";
constexpr const char* kFormReadLog = "\x8F\x91\x8E\xAE\x93\xC7\x82\xDD\x8D\x9E\x82\xDD=[%s]\r\n";
constexpr const char* kAdjustdLog = "Adjustd \x83R\x83}\x83\x93\x83h Str=[%s]\r\n";
constexpr const char* kAdjustmLog = "Adjustm \x83R\x83}\x83\x93\x83h Str=[%s]\r\n";

// The order counts: LinkFormDataSave tests kAdjKyAdjust to kAdjKyAdjustm as a range, so those
// three must stay next to each other. kAdjText is an ADJT or ADJM text that came through KyComout.
// kAdjText2 is an ADJ2 or ADM2 text, kept apart because it is re-sent at every form load and not
// just for a new form.
enum AdjustKind { kAdjNone, kAdjKyAdjust, kAdjKyAdjustd, kAdjKyAdjustm, kAdjText, kAdjText2 };
// Tells which call gave the parts text, and so whether KyPage or KyComout sends it again.
enum PartsKind { kPartsNone, kPartsKyPage, kPartsText };

// What the linked-form memory re-sends.
struct LinkFormSettings {
  // Names the fields that count: the numbers for the three calls, adjust_text for the two text
  // kinds. The latest adjustment wins, and the fields of the other kind may still hold older
  // values.
  int adjust_kind = kAdjNone;
  int adjust_x = 0, adjust_y = 0;
  std::string adjust_text;
  int parts_kind = kPartsNone;
  std::string parts_text;
  // Above 0 it is the number given to KyCopy, and goes out again through KyCopy. 0 means there is
  // nothing to re-send.
  int copies = 0;  // -1: copies_text
  std::string copies_text;
};

// The linked-form memory. value: -1 not read, -2 switched off after a memory failure, else
// [LinkForm] LinkFormAPI.
struct LinkFormMemory : LinkFormSettings {
  int value = -1;
  // Holds each form name once, compared without regard to case. It decides whether an adjustment
  // is sent again.
  std::vector<std::string> forms_seen;
};

// The static is built at first use, so it does not depend on the start-up order of other files.
// The remembering calls and the form load share this one object.
LinkFormMemory& Memory() {
  static LinkFormMemory memory;
  return memory;
}

void ClearTexts() {
  LinkFormMemory& m = Memory();
  m.adjust_text.clear();
  m.copies_text.clear();
  m.parts_text.clear();
}

// Reads the setting once after KyInit or KyQuit. The remembering calls read it too, so a
// setting given before the first form load already follows the job onto that form.
int MemoryValue() {
  LinkFormMemory& m = Memory();
  // Only -1 leads to a read. After a memory failure the value is -2, so the feature stays off
  // until LinkFormSaveDataClear puts -1 back.
  if (m.value == -1) {
    m.value = plat::GetProfileInt(kQzreport, "LinkForm", "LinkFormAPI", 0);
    // A negative setting would be taken for one of the marks -1 and -2, so it counts as 0, which
    // is off.
    if (m.value < 0) m.value = 0;
    ClearTexts();
  }
  // Set at every call and not just after a read, so the session's flag follows the value here,
  // including a switch-off.
  Session().linked_form_mode = m.value > 0;
  return m.value;
}

// The reprint test comes first: during a reprint nothing is remembered and the setting is not even
// read.
bool Remembering() { return !Session().reprint && MemoryValue() > 0; }

// The three overloads write the closing pair of log lines, the exit at level 9 and the call with
// its result at level 2. They differ in the arguments shown after the handle: none, two numbers,
// or a text.
void ResultLine(const char* name, int handle, int status) {
  LogF(9, "%s Exit ... Return=[%d]\r\n", name, status);
  LogF(2, "%s(%d) = [%d]\r\n", name, handle, status);
}

void ResultLine(const char* name, int handle, int a, int b, int status) {
  LogF(9, "%s Exit ... Return=[%d]\r\n", name, status);
  if (DoubleQuotation())
    LogF(2, "%s(%d, %d, %d) = [%d]\r\n", name, handle, a, b, status);
  else
    LogF(2, "%s(%d,%d,%d) = [%d]\r\n", name, handle, a, b, status);
}

void ResultLine(const char* name, int handle, const char* text, int status) {
  LogF(9, "%s Exit ... Return=[%d]\r\n", name, status);
  if (DoubleQuotation())
    LogF(2, "%s(%d, \"%s\") = [%d]\r\n", name, handle, Shown(text).c_str(), status);
  else
    LogF(2, "%s(%d,%s) = [%d]\r\n", name, handle, Shown(text).c_str(), status);
}

int Test(int handle) {
  KySession& s = Session();
  LogF(9, "KyTest(%d)\r\n", handle);
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else if (!AbortedPrintGate(true)) {
    LogF(3, "KyTest Str=[%s]\r\n", "/{TEST}/");
    LogF(3, "KyTest MainGlobalReturnCode=[%d]\r\n", s.status);
    SendCommand("/{TEST}/");
    LogF(3, "KyTest End MainGlobalReturnCode=[%d]\r\n", s.status);
    s.status = BackStatus();
    if (Recording()) {
      RecordApiCall(OneByteRecord(15));
      // The record must be written before the page is closed, so that it belongs to the page it
      // ends.
      if (s.new_preview && !s.multi_page) SetEndPage4Preview();
    }
    AfterPagePreviewStep(0);
  }
  LogLastError();
  ResultLine("KyTest", handle, s.status);
  return s.status;
}

int Copy(int handle, int copies) {
  KySession& s = Session();
  LogF(9, "KyCopy(%d,%d)\r\n", handle, copies);
  // A COPY text through KyComout writes the same field, so the later of the two is what the next
  // form load sends.
  if (Remembering()) Memory().copies = copies;
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    std::string text = "/{COPY " + std::to_string(copies) + "}/";
    LogF(3, "KyCopy Str=[%s]\r\n", text.c_str());
    SendCommand(text);
    s.status = BackStatus();
    if (Recording()) {
      RecordApiCall(IntRecord(16, copies));
    }
  }
  LogLastError();
  LogF(9, "KyCopy Exit ... Return=[%d]\r\n", s.status);
  LogF(2, "KyCopy(%d,%d) = [%d]\r\n", handle, copies, s.status);
  return s.status;
}

// The numbers are parted by a blank, not by a comma: "ADJT" with 10 and -5 gives "/{ADJT 10 -5}/".
std::string AdjustText(const char* verb, int x, int y) {
  return std::string("/{") + verb + " " + std::to_string(x) + " " + std::to_string(y) + "}/";
}

// Sends the two numbers without loading a form. AdjustForm is the variant that loads one first.
int Adjust(int handle, int x, int y) {
  KySession& s = Session();
  LogF(9, "KyAdjust(%d,%d,%d)", handle, x, y);  // no line end, as it always was
  if (Remembering()) {
    LinkFormMemory& m = Memory();
    m.adjust_kind = kAdjKyAdjust;
    m.adjust_x = x;
    m.adjust_y = y;
  }
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    std::string text = AdjustText("ADJT", x, y);
    LogF(3, "KyAdjust Str=[%s]\r\n", text.c_str());
    SendCommand(text);
    s.status = BackStatus();
    if (Recording()) {
      RecordApiCall(IntRecord(17, x, y));
    }
  }
  LogLastError();
  ResultLine("KyAdjust", handle, x, y, s.status);
  return s.status;
}

// A failed reload ends the session as KyQuit would: the application's handle is no longer
// valid, so it could never free the back-end, and the next KyInit would load a second one
// over it. The handle is dropped at once; the unload waits until no call into the back-end
// runs (the reload may come from a form switch inside one).
int g_failed_handle = 0;

void QuitAfterFailedReload() {
  KySession& s = Session();
  // Kept across KyQuit so that the reason for the failed reload survives: when the quit runs at
  // once, AdjustForm still returns that status.
  int kept = s.status;
  // The session's handle was set to 0 when the reload failed. It is put back so that KyQuit is
  // called with the handle the session holds.
  s.handle = g_failed_handle;
  KyQuit(g_failed_handle);
  s.status = kept;
}

void EndSessionAfterFailedReload() {
  // Must be read before the next line clears it. The callback takes no argument and may run later,
  // so the handle waits in a global.
  g_failed_handle = Session().handle;
  Session().handle = 0;
  WhenOutsideBackend(QuitAfterFailedReload);
}

// Shared body of KyAdjustd and KyAdjustm: frees the engine's set-up, allocates it anew for the
// form, reads the form, then sends the numbers. memory_kind picks ADJM and record 23 over ADJT and
// record 22. KyAdjustm(h, "A", 10, 20) sends "/{READ A}/" and then "/{ADJM 10 20}/".
int AdjustForm(int handle, const char* form_arg, int x, int y, bool memory_kind) {
  KySession& s = Session();
  const char* name = memory_kind ? "KyAdjustm" : "KyAdjustd";
  LogF(9, "%s(%d,%s,%d,%d)\r\n", name, handle, Shown(form_arg).c_str(), x, y);
  if (Remembering()) {
    LinkFormMemory& m = Memory();
    m.adjust_kind = memory_kind ? kAdjKyAdjustm : kAdjKyAdjustd;
    m.adjust_x = x;
    m.adjust_y = y;
  }
  std::string form;
  // The trimmed name is what gets loaded, sent and recorded. The log lines show the argument as it
  // was given.
  AppendTrimmed(&form, form_arg);
  // Runs once. Each break lands on the closing log lines, so a failed call is logged and returns
  // its status like any other.
  do {
    if (WrongHandle(handle)) {
      s.status = paxabi::kBadHandle;
      break;
    }
    if (s.entries.DeAlloc) s.entries.DeAlloc();
    // The page and the field table belong to the set-up that DeAlloc has just ended. They are
    // dropped before the new one is tried, so that a failed reload leaves no old pointers behind.
    s.engine_page = nullptr;
    s.field_table = nullptr;
    s.field_lines = 0;
    // A missing entry counts as a failure just as an answer of 0 does, since no form could be set
    // up either way.
    if (!s.entries.AllocInitialize || s.entries.AllocInitialize(form.c_str()) == 0) {
      // The first error wins: a status already in the session stays, then the back-end's is taken,
      // and kBadHandle is the last resort. A failed reload thus does not answer 0.
      if (s.status == 0) s.status = BackStatus();
      if (s.status == 0) s.status = paxabi::kBadHandle;
      EndSessionAfterFailedReload();
      break;
    }
    LogF(3, "%s", kMemoryOk);
    // When the READ cannot be sent there is no form to adjust, so the adjustment and the record
    // are left out too.
    if (!SendCommandText("/{READ " + form + "}/", -40)) break;
    const int read_status = BackStatus();  // the ADJT / ADJM after it clears the status
    if (DebugOn()) {
      LogF(3, kFormReadLog, form.c_str());
      LogF(3, "ReturnCode=[%d]\r\n", BackStatus());
    }
    std::string text = AdjustText(memory_kind ? "ADJM" : "ADJT", x, y);
    LogF(3, memory_kind ? kAdjustmLog : kAdjustdLog, text.c_str());
    SendCommand(text);
    // A negative status from the form read outranks the adjustment's. If the READ left -3 and the
    // adjustment 0, the call returns -3; if the READ left 0 or more, the adjustment's status
    // counts.
    s.status = read_status < 0 ? read_status : BackStatus();
    if (Recording()) {
      // The code is at 0, x at 4, y at 8 and the form name from 12. Bytes 1 to 3 stay zero and
      // keep the numbers on multiples of four.
      std::string rec(272, '\0');
      rec[0] = static_cast<char>(memory_kind ? 23 : 22);
      PutI32(&rec, 4, x);
      PutI32(&rec, 8, y);
      PutSlot(&rec, 12, form, kRecordPath - 1);
      RecordApiCall(rec);
    }
  } while (false);
  LogLastError();
  LogF(9, "%s Exit ... Return=[%d]\r\n", name, s.status);
  if (DoubleQuotation())
    LogF(2, "%s(%d, \"%s\", %d, %d) = [%d]\r\n", name, handle, Shown(form_arg).c_str(), x, y,
         s.status);
  else
    LogF(2, "%s(%d,%s,%d,%d) = [%d]\r\n", name, handle, Shown(form_arg).c_str(), x, y, s.status);
  return s.status;
}

// Takes a mask of '0' and '1' in which blanks and tabs do not count: "1 0 1" sends "/{SLSP 101}/".
// A null text, one longer than 255 bytes or one with any other character is neither sent nor
// recorded.
int Page(int handle, const char* text) {
  KySession& s = Session();
  LogF(9, "KyPage(%d,%s)\r\n", handle, Shown(text).c_str());
  // A null text leaves the earlier one in force. The text is kept with its blanks, because it goes
  // out again through KyPage, which strips them once more.
  if (Remembering() && text) {
    Memory().parts_kind = kPartsKyPage;
    Memory().parts_text = text;
  }
  do {
    if (WrongHandle(handle)) {
      s.status = paxabi::kBadHandle;
      break;
    }
    std::string given = text ? text : "";
    // The length is that of the text as given, so blanks and tabs count here although the mask
    // leaves them out.
    bool bad = !text || given.size() > kPageTextRoom;
    std::string mask;
    for (char c : given) {
      if (c == ' ' || c == '\t') continue;
      if (c != '0' && c != '1') bad = true;
      mask.push_back(c);
    }
    if (bad) {
      // An error already in the session is not overwritten, so the caller sees the earlier one.
      if (s.status == 0) s.status = paxabi::kBadArgument;
      break;
    }
    std::string command = "/{SLSP " + mask + "}/";
    LogF(3, "KyPage Str=[%s]\r\n", command.c_str());
    // The previewer never gets the mask: it shows every part, and the replay to the printer
    // sends it from the record.
    if (!s.recording || (!s.previewer_active && !s.replay)) SendCommand(command);
    s.status = BackStatus();
    // Records the text as given, blanks included, and not the mask built from it.
    if (Recording()) RecordApiCall(TextRecord(18, given, kPageRecord));
  } while (false);
  LogLastError();
  ResultLine("KyPage", handle, text, s.status);
  return s.status;
}

// Sorts a KyComout text by its first six characters without regard to case, so "/{copy 3}/" is
// kept as the copies text. Shorter texts and other commands leave the memory as it was.
void RememberLinkFormCommand(const std::string& text) {
  if (text.size() < 6) return;
  LinkFormMemory& m = Memory();
  std::string head = text.substr(0, 6);
  if (plat::SjisEqualNoCase(head, "/{ADJT") || plat::SjisEqualNoCase(head, "/{ADJM")) {
    m.adjust_kind = kAdjText;
    m.adjust_text = text;
  } else if (plat::SjisEqualNoCase(head, "/{ADJ2") || plat::SjisEqualNoCase(head, "/{ADM2")) {
    m.adjust_kind = kAdjText2;
    m.adjust_text = text;
  } else if (plat::SjisEqualNoCase(head, "/{SLSP")) {
    m.parts_kind = kPartsText;
    m.parts_text = text;
  } else if (plat::SjisEqualNoCase(head, "/{COPY")) {
    // The -1 says that the text now counts, so a number from an earlier KyCopy is no longer sent.
    m.copies = -1;
    m.copies_text = text;
  }
}

// Passes on commands and data lines alike. A closed abort gate, a null text or one above 510 bytes
// ends the call before anything is sent or recorded.
int Comout(int handle, const char* text) {
  KySession& s = Session();
  LogF(9, "KyComout(%d,%s)\r\n", handle, Shown(text).c_str());
  if (text && Remembering()) RememberLinkFormCommand(text);
  do {
    if (WrongHandle(handle)) {
      s.status = paxabi::kBadHandle;
      break;
    }
    if (AbortedPrintGate(true)) break;
    std::string t = text ? text : "";
    if (!text || t.size() > kComoutRoom) {
      // The status changes only when it was 0, so an error from an earlier call is what the
      // application gets back.
      if (s.status == 0) s.status = paxabi::kFieldTooLong;
      break;
    }
    LogF(3, "KyComout Str=[%s]\r\n", t.c_str());
    // Set when the line is recorded ahead of the page end, so that it is not recorded a second
    // time after the send.
    bool recorded = false;
    // Only a text of seven bytes or more that does not open with "/{" gets the room question.
    // Commands and shorter texts go straight to the send.
    if (Recording() && t.size() >= 7 && t.compare(0, 2, "/{") != 0 && !s.multi_page) {
      // A data line: when the back-end has no room for it on this page, the page is closed
      // in the recording before the line goes on to the next one.
      SendCommand("/{SEQC}/");
      if (BackStatus() < 0) {
        RecordApiCall(TextRecord(20, t, 0));
        SetEndPage4Preview();
        recorded = true;
      }
    }
    SendCommand(t);
    s.status = BackStatus();
    if (Recording() && !recorded) RecordApiCall(TextRecord(20, t, 0));
    AfterPagePreviewStep(1);
  } while (false);
  LogLastError();
  ResultLine("KyComout", handle, text, s.status);
  return s.status;
}

// Reports the status the session holds without asking the back-end. A wrong handle overwrites it
// with kBadHandle.
int GetStatusCall(int handle) {
  KySession& s = Session();
  if (WrongHandle(handle)) s.status = paxabi::kBadHandle;
  return s.status;
}

int SeqOut(int handle, const char* text) {
  KySession& s = Session();
  LogF(9, "KySeqOut(%d,%s)\r\n", handle, Shown(text).c_str());
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else if (!AbortedPrintGate(true)) {
    std::string t = text ? text : "";
    LogF(3, "KySeqOut Data=[%s]\r\n", t.c_str());
    // If the line could not be sent, the back-end's status is not fetched, nothing is recorded and
    // the preview takes no step.
    if (SendDataLine(t)) {
      s.status = BackStatus();
      if (Recording()) RecordApiCall(TextRecord(24, t, 0));
      AfterPagePreviewStep(0);
    }
  }
  LogLastError();
  ResultLine("KySeqOut", handle, text, s.status);
  return s.status;
}

int Stack(int handle) {
  KySession& s = Session();
  LogF(9, "KyStack(%d)\r\n", handle);
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    LogF(3, "KyStack Str=[%s]\r\n", "/{STKM 1}/");
    SendCommand("/{STKM 1}/");
    s.status = BackStatus();
    if (Recording()) RecordApiCall(OneByteRecord(25));
  }
  LogLastError();
  ResultLine("KyStack", handle, s.status);
  return s.status;
}

// Sends three commands in a fixed order, the last of which, STKM 0, is the counterpart of
// KyStack's STKM 1. The status is read once, after the last one, and a single record 26 stands for
// the whole group.
int StackOut(int handle) {
  KySession& s = Session();
  LogF(9, "KyStackOut(%d)\r\n", handle);
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    for (const char* text : {"/{STKP 1 999}/", "/{STKD}/", "/{STKM 0}/"}) {
      LogF(3, "KyStack Str=[%s]\r\n", text);
      SendCommand(text);
    }
    s.status = BackStatus();
    if (Recording()) RecordApiCall(OneByteRecord(26));
  }
  LogLastError();
  ResultLine("KyStackOut", handle, s.status);
  return s.status;
}

// True when the form was not seen before in this session (and is now).
bool NoteFormSeen(const std::string& form) {
  LinkFormMemory& m = Memory();
  for (const std::string& seen : m.forms_seen) {
    LogF(5, "LinkFormDataSave  fpLinkFormSave Data =[%s]\r\n", seen.c_str());
    // Names that differ only in case are one form: after "A.FRM", "a.frm" is not new.
    if (plat::SjisEqualNoCase(seen, form)) return false;
  }
  // Running out of memory here must not stop the job. The memory is switched off with -2 and the
  // form load goes on without re-sending.
  try {
    m.forms_seen.push_back(form);
  } catch (...) {
    m.value = -2;
    Session().linked_form_mode = false;
    // Swapping with an empty vector gives the storage back, which clear() need not do.
    std::vector<std::string>().swap(m.forms_seen);
    LogF(5, "LinkFormDataSave realloc errro");
  }
  // Also reached after a failed push_back, so the caller has to look at the value again before it
  // trusts this answer.
  return true;
}

}  // namespace

// Re-sends the remembered settings in the order adjustment, parts, copies. An adjustment goes only
// to a form new to the session, except an ADJ2 or ADM2 text; parts and copies go out each time.
// After KyAdjust(h, 10, 20) and KyCopy(h, 2), loading A, B and A again sends the adjustment for A
// and B once each and the copies three times.
void LinkFormDataSave(int handle, const std::string& form) {
  LogF(5, "LinkFormDataSave  frm=[%s]\r\n", form.c_str());
  if (MemoryValue() <= 0) return;
  bool new_form = NoteFormSeen(form);
  // NoteFormSeen may just have switched the memory off, so the test before it is no longer enough.
  if (Memory().value <= 0) return;
  // A copy: the re-sent calls remember what they send again.
  const LinkFormSettings m = Memory();
  if (m.adjust_kind == kAdjText2 || (new_form && m.adjust_kind == kAdjText)) {
    LogF(5, "LinkFormDataSave fsKyComoutData=[%s]\r\n", m.adjust_text.c_str());
    LogF(5, "LinkFormDataSave KyComout=[%s]\r\n", m.adjust_text.c_str());
    // The re-sending goes through the exported calls, so each setting is checked, logged and
    // recorded as if the application had given it again.
    KyComout(handle, m.adjust_text.c_str());
  } else if (new_form && m.adjust_kind >= kAdjKyAdjust && m.adjust_kind <= kAdjKyAdjustm) {
    LogF(5, "LinkFormDataSave fnAdjtX=[%d], fnAdjtY=[%d]\r\n", m.adjust_x, m.adjust_y);
    if (m.adjust_kind == kAdjKyAdjust) KyAdjust(handle, m.adjust_x, m.adjust_y);
    // Uses the name of the form just loaded, not the one the application first gave: the numbers
    // carry over to the new form.
    if (m.adjust_kind == kAdjKyAdjustd) KyAdjustd(handle, form.c_str(), m.adjust_x, m.adjust_y);
    if (m.adjust_kind == kAdjKyAdjustm) KyAdjustm(handle, form.c_str(), m.adjust_x, m.adjust_y);
  }
  if (m.parts_kind == kPartsKyPage) {
    LogF(5, "LinkFormDataSave KyPage=[%s]\r\n", m.parts_text.c_str());
    KyPage(handle, m.parts_text.c_str());
  } else if (m.parts_kind == kPartsText) {
    LogF(5, "LinkFormDataSave KyComout=[%s]\r\n", m.parts_text.c_str());
    KyComout(handle, m.parts_text.c_str());
  }
  // Tested before the number, since -1 is a mark and not a count of copies.
  if (m.copies == -1) {
    LogF(5, "LinkFormDataSave KyComout=[%s]\r\n", m.copies_text.c_str());
    KyComout(handle, m.copies_text.c_str());
  } else if (m.copies > 0) {
    LogF(5, "LinkFormDataSave KyCopy=[%d]\r\n", m.copies);
    KyCopy(handle, m.copies);
  }
}

// Forgets the settings and the forms seen, and ends with the value at -1, so that the next
// MemoryValue reads the setting afresh.
void LinkFormSaveDataClear() {
  LinkFormMemory& m = Memory();
  if (m.value > 0) {
    int value = m.value;
    m = LinkFormMemory{};
    m.value = value;
    LogF(5, "LinkFormSaveDataClear memeory free OK");
  }
  LogF(5, "LinkFormSaveDataClear OK");
  m.value = -1;
  Session().linked_form_mode = false;
}

}  // namespace printapi

extern "C" {

// LinkFormDataSave and EndDoc in job_calls.cc also call exports of this group from inside the
// library, so a change to the entry steps affects those paths as well as the application's calls.
PAXMERE_EXPORT int KyTest(int handle) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyTestRemote(handle);
  return printapi::Guard([&] { return printapi::Test(handle); });
}
PAXMERE_EXPORT int KyCopy(int handle, int copies) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyCopyRemote(handle, copies);
  return printapi::Guard([&] { return printapi::Copy(handle, copies); });
}
PAXMERE_EXPORT int KyAdjust(int handle, int x, int y) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyAdjustRemote(handle, x, y);
  return printapi::Guard([&] { return printapi::Adjust(handle, x, y); });
}
PAXMERE_EXPORT int KyPage(int handle, const char* parts) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyPageRemote(handle, parts);
  return printapi::Guard([&] { return printapi::Page(handle, parts); });
}
PAXMERE_EXPORT int KyComout(int handle, const char* text) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyComoutRemote(handle, text);
  return printapi::Guard([&] { return printapi::Comout(handle, text); });
}
// A plain status question takes the same entry steps as a call that prints, and in remote mode the
// answer is KyGetStatusRemote's, not this session's status.
PAXMERE_EXPORT int KyGetStatus(int handle) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyGetStatusRemote(handle);
  return printapi::Guard([&] { return printapi::GetStatusCall(handle); });
}
// The false here and the true in KyAdjustm are all that sets the two exports' local work apart.
PAXMERE_EXPORT int KyAdjustd(int handle, const char* form, int x, int y) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyAdjustdRemote(handle, form, x, y);
  return printapi::Guard([&] { return printapi::AdjustForm(handle, form, x, y, false); });
}
PAXMERE_EXPORT int KyAdjustm(int handle, const char* form, int x, int y) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyAdjustmRemote(handle, form, x, y);
  return printapi::Guard([&] { return printapi::AdjustForm(handle, form, x, y, true); });
}
PAXMERE_EXPORT int KySeqOut(int handle, const char* text) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KySeqOutRemote(handle, text);
  return printapi::Guard([&] { return printapi::SeqOut(handle, text); });
}
PAXMERE_EXPORT int KyStack(int handle) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyStackRemote(handle);
  return printapi::Guard([&] { return printapi::Stack(handle); });
}
PAXMERE_EXPORT int KyStackOut(int handle) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyStackOutRemote(handle);
  return printapi::Guard([&] { return printapi::StackOut(handle); });
}

}  // extern "C"
