// The form and page calls: KySetForm loads a form into the back-end and chooses the input
// mode, KyEndPage closes the page, KySetSubForm / KySetRecord select the report layout's
// SubForm and Record, KyPaperEject and KyAbortDoc. Also the frame pieces every call shares
// (call_frame.h) and the SATO label forms given as "group,layout".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "abi/status.h"
#include "backend.h"
#include "call_frame.h"
#include "debug_log.h"
#include "field_data.h"
#include "limits.h"
#include "linked_forms.h"
#include "message_text.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "preview_calls.h"
#include "preview_records.h"
#include "printapi/printapi.h"
#include "printer_settings.h"
#include "session.h"
#include "spool_client.h"

namespace printapi {

// Length gate in front of SendCommand: a text of exactly kCommandTextRoom bytes still goes out, a
// longer one is dropped and the session status becomes the caller's too_long. True only means the
// text was handed on; the back-end's own answer has to be fetched with BackStatus afterwards.
bool SendCommandText(const std::string& text, int too_long) {
  if (text.size() > kCommandTextRoom) {
    LogF(1, "command text of %d bytes is longer than %d: not sent\r\n",
         static_cast<int>(text.size()), static_cast<int>(kCommandTextRoom));
    Session().status = too_long;
    return false;
  }
  SendCommand(text);
  return true;
}

// Sends one field value, by the data-line entry when the back-end has one and as a command text
// otherwise. Each refusal leaves kFieldTooLong in the session status and returns false.
bool SendDataLine(std::string_view data) {
  KySession& s = Session();
  if (data.size() > kCommandTextRoom) {
    LogF(1, "field data of %d bytes is longer than %d: not sent\r\n", static_cast<int>(data.size()),
         static_cast<int>(kCommandTextRoom));
    s.status = paxabi::kFieldTooLong;
    return false;
  }
  if (s.entries.from1AData) {
    // The BackendCall object lives until the return, so it spans the entry call. The length goes
    // along with the pointer, as a view need not end in a zero byte.
    BackendCall call;
    s.entries.from1AData(static_cast<int>(data.size()), data.data());
    return true;
  }
  // A back-end without the data-line door would run such a value as a command.
  if (data.size() > 2 && data.compare(0, 2, "/{") == 0) {
    LogF(1,
         "field data beginning with \"/{\" not sent: the back-end would run it as a command\r\n");
    s.status = paxabi::kFieldTooLong;
    return false;
  }
  SendCommand(std::string(data));
  return true;
}

std::string Shown(const char* text) { return text ? text : "(Null)"; }

// Cuts only trailing single-byte spaces: "A.frm  " has its last other character at 4, so 5 bytes
// are appended. A piece of nothing but spaces appends nothing. A Shift_JIS trail byte is never
// 0x20, so the search by bytes cannot split a character.
void AppendTrimmed(std::string* text, const char* piece) {
  if (!piece || !*piece) return;
  std::string_view p(piece);
  size_t end = p.find_last_not_of(' ');
  text->append(p, 0, end == std::string::npos ? 0 : end + 1);
}

// Acts on the status that a page command has just left, so the caller must store BackStatus in the
// session first. At most one preview branch runs, and only while the previewer is active and
// recording.
void AfterPagePreviewStep(int keep_positive) {
  KySession& s = Session();
  if (s.previewer_active && s.recording) {
    if (s.status == 80 && s.preview_page_mode == 2) {
      SetEndPage4Preview();
    } else if (s.status == 77 && s.preview_page_mode == 2 && !s.multi_page) {
      // Cleared before PrintToPrinter, so that a status set in there is not overwritten here.
      s.status = 0;
      PrintToPrinter();
    } else if (s.status == 77 && s.preview_page_mode == 1) {
      s.status = 0;
      s.recorded_pages = 1;
      PrintToPrinter();
    } else if (s.status == 0 && s.page_flags && s.preview_page_mode == 1) {
      s.page_flags = false;
    }
  }
  // With keep_positive 0 a positive status such as 77 or 80 ends as 0 for the application, while a
  // negative one passes through. During a replay the positive status stays.
  if (keep_positive == 0 && !s.replay && s.status > 0) s.status = 0;
}

namespace {

constexpr const char* kMemoryOk = "\x83\x81\x83\x82\x83\x8A\x81[\x8E\xE6\x93\xBE\x82n\x82j \r\n";
constexpr const char* kFormModeLog =
    "KySetForm \x8F\x91\x8E\xAE=[%s],\x83\x82\x81[\x83h[%d]\r\n";  // 書式 モード
// A hex escape takes in every hex digit that follows it, so the literal is broken before letters
// such as B; joined up, "\x81" and "B" would become one escape.
constexpr const char* kNotSato =
    "\x83t\x83H\x81[\x83\x80\x8Ew\x92\xE8\x82\xAASATO\x8C`\x8E\xAE \"x,x\" "
    "\x82\xC5\x82\xC8\x82\xA2\x81"
    "Bfrmname=[%s]\r\n";
constexpr const char* kSatoLayoutMissing =
    "SATO\x97l\x8E\xAE\x82\xCC\x83\x8C\x83"
    "C\x83"
    "A\x83"
    "E\x83g\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE7\x82\xC8\x82\xA2\x82\xA9\x81"
    "A\x8A\xC7\x97\x9D\x8F\xEE\x95\xF1\x83p\x83X\x82\xC9\x8C\xEB\x82\xE8\x82\xAA\x82\xA0\x82\xE8"
    "\x82\xDC\x82\xB7\x81"
    "B\r\n";
// Most digits allowed on either side of the comma. Six digits reach 999999 at most, which keeps
// atoi in PositiveNumber within int.
constexpr size_t kSatoNumber = 6;
constexpr size_t kRecordPath = 260;
constexpr size_t kRecordName = 31;

// Accepts digits only, so an empty text, a sign or a blank fails. "0" and "000" fail on the value,
// "007" passes.
bool PositiveNumber(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  return atoi(text.c_str()) > 0;
}

// 1 go on (out empty or the generated form file), 0 failed (status -30).
int ResolveSatoFormName(const std::string& form, std::string* out) {
  KySession& s = Session();
  out->clear();
  // Views: every KySetForm of a ".frm" name leaves at the extension.
  const std::string_view path = form;
  size_t slash = path.find_last_of("\\/:");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string_view::npos ? "" : plat::SjisUpper(name.substr(dot));
  if (ext == ".FRM") return 1;
  std::string stem(dot == std::string_view::npos ? name : name.substr(0, dot));
  size_t comma = stem.find(',');
  // For "12,3" the comma is at 2 and the layout has 4 - 2 - 1 = 1 digit. A name that does not fit
  // is no error: the return is 1 with out empty, and SetForm then loads the name as an ordinary
  // form. An empty half such as "12," gets past this line and is turned away by PositiveNumber.
  if (comma == std::string::npos || comma > kSatoNumber || stem.size() - comma - 1 > kSatoNumber) {
    LogF(3, kNotSato, form.c_str());
    return 1;
  }
  std::string group = stem.substr(0, comma), layout = stem.substr(comma + 1);
  LogF(3, "Group=[%s]\r\n", group.c_str());
  LogF(3, "Layout=[%s]\r\n", layout.c_str());
  if (!PositiveNumber(group) || !PositiveNumber(layout)) {
    LogF(3, kNotSato, form.c_str());
    return 1;
  }
  LogF(3, "KY32SATOOCX.DLL Load\r\n");
  plat::ModuleHandle lib =
      plat::LoadModule("KY32SATOOCX.DLL", reinterpret_cast<const void*>(&KySetForm));
  using MakeFn = int (*)(const char*, char*);
  MakeFn make =
      lib ? reinterpret_cast<MakeFn>(plat::ModuleSymbol(lib, "MakeSatoDummyFrm")) : nullptr;
  if (!make) {
    if (lib) plat::FreeModule(lib);
    LogF(5, "KY32SATOOCX.DLL LoadError\r\n");
    s.status = paxabi::kFormRead;
    return 0;
  }
  // Used both ways: it carries the KanriPath setting into MakeSatoDummyFrm and is read back
  // afterwards as the path of the generated form.
  char buf[kPathWidth + 1] = {};
  plat::GetProfileStr(kQzreport, "SATOOCX", "KanriPath", "", buf, sizeof buf);
  LogF(3, "cFrmName=[%s]\r\n", buf);
  // The process id keeps the argument different between processes that use the same label at once:
  // "12,3" in process 4711 gives "12,3_4711".
  std::string arg = form + "_" + std::to_string(plat::ProcessId());
  if (make(arg.c_str(), buf) != 0) {
    plat::FreeModule(lib);
    LogF(3, "%s", kSatoLayoutMissing);
    s.status = paxabi::kFormRead;
    return 0;
  }
  buf[kPathWidth] = '\0';
  *out = buf;
  plat::FreeModule(lib);
  LogF(3, "KY32SATOOCX.DLL Free\r\n");
  // Kept for EndPage, which sends both numbers ahead of the end of each page when the session kind
  // is 29.
  s.sato_group = group;
  s.sato_layout = layout;
  SendCommandText("/{SPRO 99 " + *out + "}/", -40);
  return 1;
}

// Frees the old form, loads the new one, then sends READ, CALC and MODE in that order. The
// do-while runs once; it is there so that each break reaches the common logging and return at the
// end, with the reason already in the session status.
int SetForm(int handle, const char* form_arg, int mode) {
  KySession& s = Session();
  const std::string form = form_arg ? form_arg : "";
  const char* const shown = form_arg ? form_arg : "(Null)";  // as Shown gives it, uncopied
  LogF(9, "KySetForm(%d,%s,%d)\r\n", handle, shown, mode);
  const int given_mode = mode;  // recorded as given: the replay maps the letters again
  // The letters must be mapped before the low bit of mode is used below: 'R' is 82, which is even
  // and would select S, and 'S' is 83, which is odd and would select R.
  if (mode == 'R' || mode == 'r') mode = 1;
  if (mode == 'S' || mode == 's') mode = 0;
  const bool inner = mode == 3 || mode == 7;  // the engine's own reloads
  bool loaded = false;
  bool record = true;
  std::string recorded_path = form;
  do {
    if (!inner && WrongHandle(handle)) {
      s.status = paxabi::kBadHandle;
      break;
    }
    if (!s.backend || AbortedPrintGate(true)) break;
    LogF(3, "KySetForm --> DeAlloc Start\r\n");
    SendCommand("/{RENSYA OUTPUT}/\r\n");
    s.entries.DeAlloc();
    LogF(3, "KySetForm --> DeAlloc End\r\n");
    // The Field table belongs to the back-end and is read in place, so the pointers are dropped
    // along with DeAlloc. Until KySetFieldBufPtr hands over a new table, FindFieldIndex answers -1
    // and no link processing runs.
    s.engine_page = nullptr;
    s.field_table = nullptr;
    s.field_lines = 0;

    std::string sato;
    if (!ResolveSatoFormName(form, &sato)) break;
    const std::string& path = sato.empty() ? form : sato;
    if (!sato.empty()) recorded_path = sato;
    std::string trimmed;
    AppendTrimmed(&trimmed, path.c_str());
    LogF(3, "KySetForm --> AllocInitialize Start\r\n");
    if (!s.entries.AllocInitialize || s.entries.AllocInitialize(trimmed.c_str()) == 0) {
      // A status already set during the failed load is the more exact answer and is kept; only a 0
      // is replaced by the back-end's.
      if (s.status == 0) s.status = BackStatus();
      break;
    }
    LogF(3, "%s", kMemoryOk);
    // Modes 3 and 7 leave the remembered form and mode as the application's last call set them.
    if (!inner) {
      s.remembered_form.assign(trimmed, 0, plat::SjisCutLength(trimmed, kPathWidth));
      s.remembered_mode = mode;
    }
    // calc_flag still holds the previous form's value here, because CALC is sent further down.
    // Mode 3 is never recorded, mode 7 only when that flag is not 1.
    if (mode == 3 || (mode == 7 && s.calc_flag == 1)) record = false;

    if (!SendCommandText("/{READ " + trimmed + "}/", -40)) break;
    // Every command clears the back-end's status: a failed READ would be answered by the
    // CALC and MODE after it. The first failure of the call is its answer.
    const int read_status = BackStatus();
    if (DebugOn()) {
      LogF(3, kFormModeLog, trimmed.c_str(), mode);
      s.status = BackStatus();
      LogF(3, "ReturnCode=[%d]\r\n", s.status);
    }
    if (mode != 7 && s.previewer_active && s.recording && s.preview_page_mode == 2 &&
        BackStatus() == 0)
      ++s.preview_forms;
    // Has the back-end evaluate Page(1,1) once after a clean READ, for modes 0 and 1 only. The
    // formula is built in writable storage, and the result is not used.
    if (mode < 2 && BackStatus() == 0 && s.entries.VuzedCall) {
      char result[kPathWidth + 1] = {};
      std::vector<char> formula = {'P', 'a', 'g', 'e', '(', '1', ',', '1', ')', '\0'};
      s.entries.VuzedCall(formula.data(), result);
    }
    // calc_flag mirrors the CALC command, and the two must change together: PrepareFieldData
    // splits linked fields only while it is 1, so a form set with mode 4 or 5 gets no link
    // processing. Mode 7 leaves both as they were.
    if (mode == 4 || mode == 5) {
      SendCommand("/{CALC 0}/\r\n");
      s.calc_flag = 0;
    } else if (mode != 7) {
      SendCommand("/{CALC 1}/\r\n");
      s.calc_flag = 1;
    }
    // Only the low bit counts: 0 and 4 give S, while 1, 3, 5 and 7 give R.
    std::string mode_text = std::string("/{MODE ") + ((mode & 1) ? "R" : "S") + "}/";
    SendCommand(mode_text);
    LogF(3, "Mode=[%s]\r\n", mode_text.c_str());
    // If READ answered -30 and MODE then answered 0, the call still returns -30.
    s.status = read_status < 0 ? read_status : BackStatus();
    loaded = true;

    if (Recording() && record) {
      // Layout of the 268 bytes: code 3 at 0, the path slot of 260 from 1, and the mode in the
      // four bytes from 264. Bytes not written stay zero.
      std::string rec(268, '\0');
      rec[0] = 3;
      PutSlot(&rec, 1, recorded_path, kRecordPath - 1);
      PutI32(&rec, 264, given_mode);
      RecordApiCall(rec);
    }
    if (!s.reprint) {  // LinkFormDataSave reads whether the linked-form memory is on
      // LinkFormDataSave may change the session status, but the answer of KySetForm has to remain
      // that of the load.
      int kept = s.status;
      LinkFormDataSave(handle, form);
      s.status = kept;
    }
  } while (false);
  LogLastError();
  // After a successful load the log shows the mode as 0 or 1, so mode 5 appears as 1; after a
  // failure it shows 5.
  int shown_mode = loaded && s.status >= 0 ? (mode & 1) : mode;
  LogF(9, "KySetForm Exit ... Return=[%d]\r\n", s.status);
  if (DoubleQuotation())
    LogF(2, "KySetForm(%d, \"%s\", %d) = [%d]\r\n", handle, shown, shown_mode, s.status);
  else
    LogF(2, "KySetForm(%d,%s,%d) = [%d]\r\n", handle, shown, shown_mode, s.status);
  return s.status;
}

int EndPage(int handle) {
  KySession& s = Session();
  LogF(9, "KyEndPage(%d)\r\n", handle);
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else if (!AbortedPrintGate(true)) {
    LogF(3, "KyEndPage Str=[%s]\r\n", "/{EOFD}/");
    bool recorded = false;
    // In this preview case the page end is recorded and SetEndPage4Preview runs before EOFD is
    // sent. In the other cases the record follows EOFD; the recorded flag keeps one page from
    // being written twice.
    if (s.new_preview && s.recording && !s.multi_page && s.previewer_active) {
      RecordApiCall(std::string(1, '\x04'));
      SetEndPage4Preview();
      recorded = true;
    }
    // The label's group and layout have to reach the back-end before the EOFD that closes the
    // page.
    if (s.kind == 29 && !s.sato_group.empty() && !s.sato_layout.empty()) {
      SendCommandText("/{SPRO 2 " + s.sato_group + "}/", -40);
      SendCommandText("/{SPRO 4 " + s.sato_layout + "}/", -40);
    }
    SendCommand("/{EOFD}/");
    s.status = BackStatus();
    if (Recording() && !recorded) RecordApiCall(std::string(1, '\x04'));
    AfterPagePreviewStep(0);
  }
  LogLastError();
  LogF(9, "KyEndPage Exit ... Return=[%d]\r\n", s.status);
  LogF(2, "KyEndPage(%d) = [%d]\r\n", handle, s.status);
  return s.status;
}

// Builds a zero-filled call record with its code in byte 0 and the name at offset at. SubForm uses
// 32 bytes with the name at 1; Record uses 40 with the name at 8, which leaves bytes 4 to 7 for
// the mode. A null name is stored as "(Null)".
std::string NameRecord(char code, size_t size, size_t at, const char* name) {
  std::string rec(size, '\0');
  rec[0] = code;
  PutSlot(&rec, at, Shown(name), kRecordName);
  return rec;
}

int SetSubForm(int handle, const char* name) {
  KySession& s = Session();
  LogF(9, "KySetSubForm(%d,%s)\r\n", handle, Shown(name).c_str());
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else if (!AbortedPrintGate(true)) {
    // Null sends SUBX, whereas an empty name still goes out as SUBF. If the text is too long,
    // status -40 stands and nothing is recorded, since the back-end never saw the call.
    bool sent = name ? SendCommandText(std::string("/{SUBF ") + name + "}/", -40)
                     : SendCommandText("/{SUBX}/", -40);
    if (sent) s.status = BackStatus();
    if (sent && Recording()) RecordApiCall(NameRecord('!', 32, 1, name));
  }
  LogLastError();
  LogF(9, "KySetSubForm ... Exit (%d)\r\n", s.status);
  if (DoubleQuotation())
    LogF(2, "KySetSubForm(%d, \"%s\") = [%d]\r\n", handle, Shown(name).c_str(), s.status);
  else
    LogF(2, "KySetSubForm(%d,%s) = [%d]\r\n", handle, Shown(name).c_str(), s.status);
  return s.status;
}

int SetRecord(int handle, const char* name, int mode) {
  KySession& s = Session();
  LogF(9, "KySetRecord(%d,%s,%d)\r\n", handle, Shown(name).c_str(), mode);
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else if (!AbortedPrintGate(true)) {
    // A null name sends RECX without the mode, though the mode is still written to the record.
    bool sent = name ? SendCommandText(
                           std::string("/{RECS ") + name + " " + std::to_string(mode) + "}/", -40)
                     : SendCommandText("/{RECX}/", -40);
    if (sent) s.status = BackStatus();
    if (sent && Recording()) {
      std::string rec = NameRecord('"', 40, 8, name);
      PutI32(&rec, 4, mode);
      RecordApiCall(rec);
    }
  }
  LogLastError();
  LogF(9, "KySetRecord ... Exit (%d)\r\n", s.status);
  if (DoubleQuotation())
    LogF(2, "KySetRecord(%d, \"%s\", %d) = [%d]\r\n", handle, Shown(name).c_str(), mode, s.status);
  else
    LogF(2, "KySetRecord(%d,%s,%d) = [%d]\r\n", handle, Shown(name).c_str(), mode, s.status);
  return s.status;
}

int PaperEject(int handle) {
  KySession& s = Session();
  LogF(9, "KyPaperEject(%d)\r\n", handle);
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else if (!AbortedPrintGate(true)) {
    SendCommand("/{EJCT}/");
    s.status = BackStatus();
    if (Recording()) RecordApiCall(std::string(1, '#'));
    // Up only while the preview step runs, so code called from there can tell an eject from a page
    // end.
    s.paper_eject = true;
    AfterPagePreviewStep(0);
    s.paper_eject = false;
  }
  LogLastError();
  LogF(9, "KyPaperEject Exit ... Return=[%d]\r\n", s.status);
  LogF(2, "KyPaperEject(%d) = [%d]\r\n", handle, s.status);
  return s.status;
}

// Does not go through AbortedPrintGate, unlike the other calls here. The back-end's answer is not
// fetched: with a valid handle the call returns 0, which also clears an earlier error.
int AbortDoc(int handle) {
  KySession& s = Session();
  LogF(9, "KyAbortDoc(%d)\r\n", handle);
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    SendCommand("/{ABORT}/");
    s.status = 0;
  }
  LogLastError();
  LogF(9, "KyAbortDoc ... Return=[%d]\r\n", s.status);
  LogF(2, "KyAbortDoc(%d) = [%d]\r\n", handle, s.status);
  return s.status;
}

}  // namespace
}  // namespace printapi

extern "C" {

PAXMERE_EXPORT int KySetForm(int handle, const char* form, int mode) {
  PRINTAPI_ENTER(printapi::kBusy);
  // The remote branch leaves before any local session work. Local calls run inside Guard, and its
  // result is what the application gets; the other exports that return a status have the same
  // shape.
  if (printapi::RemoteMode()) return printapi::KySetFormRemote(handle, form, mode);
  return printapi::Guard([&] { return printapi::SetForm(handle, form, mode); });
}
PAXMERE_EXPORT int KyEndPage(int handle) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyEndPageRemote(handle);
  return printapi::Guard([&] { return printapi::EndPage(handle); });
}
PAXMERE_EXPORT int KySetSubForm(int handle, const char* name) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KySetSubFormRemote(handle, name);
  return printapi::Guard([&] { return printapi::SetSubForm(handle, name); });
}
PAXMERE_EXPORT int KySetRecord(int handle, const char* name, int mode) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KySetRecordRemote(handle, name, mode);
  return printapi::Guard([&] { return printapi::SetRecord(handle, name, mode); });
}
PAXMERE_EXPORT int KyPaperEject(int handle) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyPaperEjectRemote(handle);
  return printapi::Guard([&] { return printapi::PaperEject(handle); });
}
PAXMERE_EXPORT int KyAbortDoc(int handle) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyAbortDocRemote(handle);
  return printapi::Guard([&] { return printapi::AbortDoc(handle); });
}

// The engine hands over its Field table whenever it is made or grows.
PAXMERE_EXPORT void KySetFieldBufPtr(void* table, int count) {
  PRINTAPI_ENTER();
  printapi::KySession& s = printapi::Session();
  printapi::LogF(3, "KySetFieldBufPtr(%lx,%d)",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(table)), count);
  // Only the pointer is stored, so the table must stay valid until the next hand-over or until
  // KySetForm drops it.
  s.field_table = table;
  // A null table or a count of 0 or less gives no lines, which keeps every index check in the
  // field code false.
  s.field_lines = table && count > 0 ? count : 0;
  // Needed even when pointer and count are the same as before, because the names inside may
  // differ; the next look-up then compares them and rebuilds its index if they do.
  printapi::FieldTableChanged();
}

}  // extern "C"
