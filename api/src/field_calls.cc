// The ten field-output calls: one value into one field (or one repetition of a repeated
// field). Each selects the field with "/{FDID ", the repeat forms add "/{RPID ", and the
// value goes as one data line through the back-end's data-line door, so that a value which
// happens to begin with "/{" is stored as text and never run as a command.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "abi/status.h"
#include "backend.h"
#include "call_frame.h"
#include "debug_log.h"
#include "field_data.h"
#include "message_text.h"
#include "platform/export.h"
#include "preview_calls.h"
#include "preview_records.h"
#include "session.h"
#include "spool_client.h"

namespace printapi {
namespace {

constexpr size_t kMaxLoggedName = 31;
constexpr const char* kRealDataLog =
    "%s Data=[%s],\x90\xB3\x95\x89=[%d],\x8F\xAC\x90\x94\x93_\x88\xCA\x92u=[%d]\r\n";

enum class Kind { kText, kInt, kLong, kReal, kRealL };

// One call as the frame sees it.
struct Call {
  const char* export_name;  // "KysOut"
  const char* log_name;     // the name in the send log ("KyrlOut" for KyrOutl)
  const char* exit_dots;    // "...", "..", "..."
  int code;                 // ordinal and ApiCallRecord code
  Kind kind;
  bool repeat;
};

std::string ShownName(const char* name) {
  if (!name) return "(Null)";
  std::string n = name;
  return n.size() > kMaxLoggedName ? "(??? Field Name Overflow!!)" : n;
}

std::string ShownText(const char* text) {
  if (!text) return "(Null)";
  std::string t = text;
  return t.size() > static_cast<size_t>(MaxFieldLen()) + 1 ? "(??? Field Image Overflow!!)" : t;
}

bool NameRefused(const KySession& s, const char* name) {
  if (!name) return true;
  return DebugOn(s) && strlen(name) > kMaxLoggedName;
}

// The value as the log shows it, and as the call's arguments are written.
struct Value {
  const char* text = nullptr;  // text forms
  long long integer = 0;
  double real = 0;
};

std::string LoggedValue(const Call& c, const Value& v) {
  char buf[512];
  switch (c.kind) {
    case Kind::kText:
      return ShownText(v.text);
    case Kind::kInt:
    case Kind::kLong:
      return std::to_string(v.integer);
    case Kind::kReal:
      snprintf(buf, sizeof buf, "%f", v.real);
      return buf;
    case Kind::kRealL:
      snprintf(buf, sizeof buf, "%Lf", static_cast<long double>(v.real));
      return buf;
  }
  return "";
}

// Only with the debug log on (the caller tests it).
void EntryLine(const Call& c, int handle, const char* name, int repeat, const Value& v) {
  std::string line =
      std::string(c.export_name) + "(" + std::to_string(handle) + "," + ShownName(name) + ",";
  if (c.repeat) line += std::to_string(repeat) + ",";
  line += LoggedValue(c, v) + ")\r\n";
  WriteDebugLog(line.c_str(), 9);
  if (c.kind == Kind::kRealL) {
    LogF(3, "KyrlRecievd Long Double=[%dByte]\r\n", 8);
    LogF(3, "KyrlRecievd Handle=[%d],hTask=[%d]\r\n", handle, Session().handle);
  }
}

// Only with the debug log on (the caller tests it; LogLastError writes nothing without).
void ExitLines(const Call& c, int handle, const char* name, int repeat, const Value& v) {
  KySession& s = Session();
  LogLastError();
  LogF(9, "%s Exit %s Return=[%d]\r\n", c.export_name, c.exit_dots, s.status);
  std::string value = LoggedValue(c, v);
  std::string line = std::string(c.export_name) + "(" + std::to_string(handle);
  if (DoubleQuotation()) {
    line += ", \"" + ShownName(name) + "\"";
    if (c.repeat) line += ", " + std::to_string(repeat);
    line += c.kind == Kind::kText ? ", \"" + value + "\"" : ", " + value;
  } else {
    line += "," + ShownName(name);
    if (c.repeat) line += "," + std::to_string(repeat);
    line += "," + value;
  }
  line += ") = [" + std::to_string(s.status) + "]\r\n";
  WriteDebugLog(line.c_str(), 2);
}

// "00" to "99".
constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// A field selection or repetition text, built on the stack within the system's 512-byte
// text: the engine changes it in place, and it is this call's own.
struct CommandLine {
  char text[kCommandTextRoom + 1];
  size_t size = 0;

  static constexpr size_t kSelectionFrame = 9;  // "/{FDID " and "}/"

  // "/{FDID name}/" for a name of at most kCommandTextRoom - kSelectionFrame bytes.
  void SetSelection(const char* name, size_t n) {
    memcpy(text, "/{FDID ", 7);
    memcpy(text + 7, name, n);
    memcpy(text + 7 + n, "}/", 3);
    size = n + kSelectionFrame;
  }
  // "/{RPID n}/": always fits.
  void SetRepetition(int n) {
    memcpy(text, "/{RPID ", 7);
    char* end = text + 7;
    if (n >= 0 && n < 10) {  // a row of a form: its digits without the general routine
      *end++ = static_cast<char>('0' + n);
    } else if (n >= 10 && n < 100) {
      memcpy(end, kTwoDigits + 2 * n, 2);
      end += 2;
    } else {
      end = std::to_chars(end, end + 11, n).ptr;
    }
    memcpy(end, "}/", 3);
    size = static_cast<size_t>(end + 2 - text);
  }
  void Send() { SendFieldCommand(text, size); }
};

// The call's ApiCallRecord: the name, the repetition of the repeat forms, and the value as
// sent (a text after its link processing and cut).
std::string CallRecord(const Call& c, const char* name, int repeat, const Value& v,
                       std::string_view data) {
  if (c.kind == Kind::kText) return TextFieldRecord(c.code, name, repeat, std::string(data));
  if (c.kind == Kind::kInt || c.kind == Kind::kLong)
    return IntFieldRecord(c.code, name, repeat, static_cast<int32_t>(v.integer));
  return RealFieldRecord(c.code, name, repeat, v.real);
}

// The value text of a number form; false when the value has none (status -20).
bool NumberText(const Call& c, const Value& v, std::string* text, int* negative, int* point) {
  if (c.kind == Kind::kInt || c.kind == Kind::kLong) {
    *text = std::to_string(v.integer);
    return true;
  }
  if (RealText(v.real, text, negative, point)) return true;
  LogF(1, "%s: %f has no 16-digit fixed-point text: not sent\r\n", c.export_name, v.real);
  Session().status = paxabi::kFieldTooLong;
  return false;
}

// Only with the debug log on (the caller tests it).
// data is followed by a zero byte (ValueText).
void LogData(const Call& c, std::string_view data, int negative, int point) {
  if (c.kind == Kind::kReal || c.kind == Kind::kRealL)
    LogF(3, kRealDataLog, c.log_name, data.data(), negative, point);
  else
    LogF(3, "%s Data=[%s]\r\n", c.log_name, data.data());
}

// The value text as it is sent (a text after its link processing, repetition link_repeat,
// and its cuts) and the field selection "/{FDID name}/". False when the call ends here,
// its status set. Inline in each of its two callers: a field call passes it once.
[[gnu::always_inline]] inline bool PrepareCall(const Call& c, const char* name, int link_repeat,
                                               const Value& v, ValueText* data, int* negative,
                                               int* point, CommandLine* select) {
  KySession& s = Session();
  if (c.kind == Kind::kText) {
    if (!v.text || !name) {
      s.status = paxabi::kFieldTooLong;
      return false;
    }
    data->Read(v.text);
    PrepareFieldData(name, link_repeat, data);
    if (CutSpaceSetting() != 0) CutTrailingBlanks(data);
    if (DebugOn(s) && data->size() > static_cast<size_t>(MaxFieldLen()) + 1) {
      s.status = paxabi::kFieldTooLong;
      return false;
    }
  } else if (!NumberText(c, v, &data->Edit(), negative, point)) {
    return false;
  }
  if (NameRefused(s, name)) {
    s.status = paxabi::kFieldTooLong;
    return false;
  }
  size_t n = strlen(name);
  while (n > 0 && name[n - 1] == ' ') --n;  // trailing blanks are no part of the name
  if (n > kCommandTextRoom - CommandLine::kSelectionFrame || data->size() > kCommandTextRoom) {
    LogF(1, "%s: field name or data longer than %d bytes: not sent\r\n", c.export_name,
         static_cast<int>(kCommandTextRoom));
    s.status = paxabi::kFieldTooLong;
    return false;
  }
  select->SetSelection(name, n);
  return true;
}

// The single forms (KysOut, KyiOut, KylOut, KyrOut, KyrOutl).
void SingleWork(const Call& c, const char* name, const Value& v) {
  KySession& s = Session();
  ValueText value;
  int negative = 0, point = 0;
  CommandLine select;
  if (!PrepareCall(c, name, 0, v, &value, &negative, &point, &select)) return;
  const std::string_view data = value.view();
  if (DebugOn(s)) LogF(3, "%s=[%s]\r\n", c.log_name, select.text);
  select.Send();
  if (DebugOn(s)) LogData(c, data, negative, point);
  if (!SendDataLine(data)) return;
  s.status = BackStatus(s);
  if (Recording()) RecordApiCall(CallRecord(c, name, 0, v, data));
}

// The repeat forms (KysOutn, KyiOutn, KylOutn, KyrOutn, KyrOutnl).
void RepeatWork(const Call& c, const char* name, int n, const Value& v) {
  KySession& s = Session();
  const bool text_form = c.kind == Kind::kText;
  ValueText value;
  int negative = 0, point = 0;
  CommandLine select;
  if (!PrepareCall(c, name, n - 1, v, &value, &negative, &point, &select)) return;
  const std::string_view data = value.view();
  if (DebugOn(s)) LogF(3, "%s FDID=[%s]\r\n", c.export_name, select.text);
  select.Send();
  bool recorded = false;
  if (text_form && s.new_preview && s.previewer_active && !s.multi_page) {
    SendCommand("/{RIDC " + std::to_string(n) + "}/\r\n");
    if (BackStatus(s) < 0) {
      RecordApiCall(CallRecord(c, name, n, v, data));
      SetEndPage4Preview();
      recorded = true;
    }
  }
  CommandLine rpid;
  rpid.SetRepetition(n);
  if (DebugOn(s)) LogF(3, "%s RPID=[%s]\r\n", c.export_name, rpid.text);
  rpid.Send();
  const bool recording = s.recording;
  const int back_status = BackStatusSetting();
  if (recording) {
    s.status = BackStatus(s);
  } else {
    const int answer = BackStatus(s);
    if (answer == -101) {
      s.status = paxabi::kPrintAborted;
      return;
    }
    // Nothing ran in the back-end since: the answer is its status still.
    if (back_status != 0) s.status = answer;
  }
  bool send = !recording || s.status == 0 || s.status == 78 || s.status == 80;
  if (text_form && back_status == 2 && s.status == -22) send = false;
  if (send) {
    if (DebugOn(s)) LogData(c, data, negative, point);
    SendDataLine(data);
  }
  // An earlier failure stays visible through later repeat calls.
  if (!recording && s.status == 0) s.status = BackStatus(s);
  bool may_record = !text_form || !recorded;
  if (Recording() && may_record) RecordApiCall(CallRecord(c, name, n, v, data));
  // The step changes something only then.
  if ((s.previewer_active && s.recording) || s.status > 0) AfterPagePreviewStep(0);
}

// Inline in every export (the call's kind is then a constant where the frame tests it).
[[gnu::always_inline]] inline int Run(const Call& c, int handle, const char* name, int repeat,
                                      const Value& v) {
  KySession& s = Session();
  try {
    if (DebugOn(s)) EntryLine(c, handle, name, repeat, v);
    if (WrongHandle(handle)) {
      s.status = paxabi::kBadHandle;
    } else if (AbortedPrintGate(false)) {
      return -101;
    } else if (c.repeat) {
      RepeatWork(c, name, repeat, v);
    } else {
      SingleWork(c, name, v);
    }
  } catch (...) {
    s.status = paxabi::kNoMemory;  // no memory for the copy of the text
  }
  if (DebugOn(s)) ExitLines(c, handle, name, repeat, v);
  return s.status;
}

constexpr Call kKysOut{"KysOut", "KysOut", "...", 5, Kind::kText, false};
constexpr Call kKyiOut{"KyiOut", "KyiOut", "...", 6, Kind::kInt, false};
constexpr Call kKylOut{"KylOut", "KylOut", "...", 7, Kind::kLong, false};
constexpr Call kKyrOut{"KyrOut", "KyrOut", "...", 8, Kind::kReal, false};
constexpr Call kKyrOutl{"KyrOutl", "KyrlOut", "..", 9, Kind::kRealL, false};
constexpr Call kKysOutn{"KysOutn", "KysOutn", "..", 10, Kind::kText, true};
constexpr Call kKyiOutn{"KyiOutn", "KyiOutn", "..", 11, Kind::kInt, true};
constexpr Call kKylOutn{"KylOutn", "KylOutn", "..", 12, Kind::kLong, true};
constexpr Call kKyrOutn{"KyrOutn", "KyrOutn", "..", 13, Kind::kReal, true};
constexpr Call kKyrOutnl{"KyrOutnl", "KyrOutnl", "...", 14, Kind::kRealL, true};

Value TextValue(const char* t) {
  Value v;
  v.text = t;
  return v;
}
Value IntValue(long long i) {
  Value v;
  v.integer = i;
  return v;
}
Value RealValue(double d) {
  Value v;
  v.real = d;
  return v;
}

}  // namespace

int SendRepeatText(int handle, const char* name, int repeat, const char* text) {
  return Run(kKysOutn, handle, name, repeat, TextValue(text));
}

}  // namespace printapi

using printapi::IntValue;
using printapi::RealValue;
using printapi::Run;
using printapi::TextValue;

extern "C" {

PAXMERE_EXPORT int KysOut(int h, const char* f, const char* t) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KysOutRemote(h, f, t);
  return Run(printapi::kKysOut, h, f, 0, TextValue(t));
}
PAXMERE_EXPORT int KyiOut(int h, const char* f, int v) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyiOutRemote(h, f, v);
  return Run(printapi::kKyiOut, h, f, 0, IntValue(v));
}
PAXMERE_EXPORT int KylOut(int h, const char* f, int32_t v) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KylOutRemote(h, f, v);
  return Run(printapi::kKylOut, h, f, 0, IntValue(v));
}
PAXMERE_EXPORT int KyrOut(int h, const char* f, double v) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyrOutRemote(h, f, v);
  return Run(printapi::kKyrOut, h, f, 0, RealValue(v));
}
PAXMERE_EXPORT int KyrOutl(int h, const char* f, double v) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyrOutlRemote(h, f, v);
  return Run(printapi::kKyrOutl, h, f, 0, RealValue(v));
}
PAXMERE_EXPORT int KysOutn(int h, const char* f, int n, const char* t) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KysOutnRemote(h, f, n, t);
  return Run(printapi::kKysOutn, h, f, n, TextValue(t));
}
PAXMERE_EXPORT int KyiOutn(int h, const char* f, int n, int v) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyiOutnRemote(h, f, n, v);
  return Run(printapi::kKyiOutn, h, f, n, IntValue(v));
}
PAXMERE_EXPORT int KylOutn(int h, const char* f, int n, int32_t v) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KylOutnRemote(h, f, n, v);
  return Run(printapi::kKylOutn, h, f, n, IntValue(v));
}
PAXMERE_EXPORT int KyrOutn(int h, const char* f, int n, double v) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyrOutnRemote(h, f, n, v);
  return Run(printapi::kKyrOutn, h, f, n, RealValue(v));
}
PAXMERE_EXPORT int KyrOutnl(int h, const char* f, int n, double v) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyrOutnlRemote(h, f, n, v);
  return Run(printapi::kKyrOutnl, h, f, n, RealValue(v));
}

}  // extern "C"
