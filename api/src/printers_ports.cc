// Printers and ports over the platform spooler: the printers are those of WIN.INI [Devices]
// and the CUPS destinations, the ports those the spooler knows plus WIN.INI [ports]. The own
// printer's port is where this process's jobs go: SetPrinterPort4Win32 keeps it for them and
// never rewrites a printer's settings, so another program's queue is never pointed elsewhere.
//
// Every list is written into the caller's buffer text by text; a text is appended only when
// it and its zero still fit, and the first that does not ends the list with -303.
#include "printers_ports.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "call_gate.h"
#include "debug_log.h"
#include "limits.h"
#include "message_text.h"
#include "platform/export.h"
#include "platform/lasterror.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/sjis.h"
#include "platform/spooler.h"
#include "platform/ui.h"
#include "printapi/printers_ports.h"
#include "printer_settings.h"
#include "session.h"
#include "terminal_service.h"

namespace printapi {
namespace {

// This is the answer when an enumeration export throws; KyEnumPrintersTS gives the same number as
// a literal.
constexpr int kEnumFailed = -302;
constexpr int kBufferTooSmall = -303;
// KyEnumPPDFileData answers this when the library does not load, when it lacks the entry and when
// the call throws, so a caller cannot tell these apart.
constexpr int kNoPsout = -301;
constexpr int kOwnPrinterMissing = 363;
// Bytes without the closing zero: GetDefaultPrinter4Win32 adds one for it in its own buffer.
constexpr size_t kDefaultPrinterRoom = 255;
constexpr const char* kNtName = "zev";
constexpr const char* kInkvaleName = "Tavel IK Printer";
constexpr const char* kWinIni = "WIN.INI";
constexpr const char* kDeviceKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// 必要なﾊﾞｲﾄ数=[%ld], ﾎﾟｰﾄ数=[%ld]
constexpr const char* kPortsNeeded =
    "\x95K\x97v\x82\xC8\xCA\xDE\xB2\xC4\x90\x94=[%ld], \xCE\xDF\xB0\xC4\x90\x94=[%ld]";
// EnumPortsに必要なﾊﾞｲﾄ数=[%ld], ﾎﾟｰﾄ数=[%ld]
constexpr const char* kEnumPortsNeeded =
    "EnumPorts\x82\xC9\x95K\x97v\x82\xC8\xCA\xDE\xB2\xC4\x90\x94=[%ld], "
    "\xCE\xDF\xB0\xC4\x90\x94=[%ld]";
// EnumPorts で見つかったﾎﾟｰﾄ=[%s]
constexpr const char* kPortFound =
    "EnumPorts \x82\xC5\x8C\xA9\x82\xC2\x82\xA9\x82\xC1\x82\xBD\xCE\xDF\xB0\xC4=[%s]";
// 必要なﾊﾞｲﾄ数=[%ld], 指定の領域ｻｲｽﾞ=[%d]
constexpr const char* kBufferFull =
    "\x95K\x97v\x82\xC8\xCA\xDE\xB2\xC4\x90\x94=[%ld], "
    "\x8Ew\x92\xE8\x82\xCC\x97\xCC\x88\xE6\xBB\xB2\xBD\xDE=[%d]";
// INIﾌｧｲﾙに見つかったﾎﾟｰﾄ=[%s]
constexpr const char* kIniPortFound =
    "INI\xCC\xA7\xB2\xD9\x82\xC9\x8C\xA9\x82\xC2\x82\xA9\x82\xC1\x82\xBD\xCE\xDF\xB0\xC4=[%s]";
// ﾌﾟﾘﾝﾀｰ名(%s)＝ﾎﾟｰﾄ名(%s)と同じなのでﾎﾟｰﾄ名とする!!
constexpr const char* kSameAsPort =
    "\xCC\xDF\xD8\xDD\xC0\xB0\x96\xBC(%s)\x81\x81\xCE\xDF\xB0\xC4\x96\xBC(%s)\x82\xC6\x93\xAF"
    "\x82\xB6\x82\xC8\x82\xCC\x82\xC5\xCE\xDF\xB0\xC4\x96\xBC\x82\xC6\x82\xB7\x82\xE9!!";
// ﾌﾟﾘﾝﾀｰ名(%s)=ﾎﾟｰﾄ名(%s)と同じなのでﾎﾟｰﾄ名とする!
constexpr const char* kSameAsIniPort =
    "\xCC\xDF\xD8\xDD\xC0\xB0\x96\xBC(%s)=\xCE\xDF\xB0\xC4\x96\xBC(%s)\x82\xC6\x93\xAF\x82\xB6"
    "\x82\xC8\x82\xCC\x82\xC5\xCE\xDF\xB0\xC4\x96\xBC\x82\xC6\x82\xB7\x82\xE9!";
// ﾛｰｶﾙﾌﾟﾘﾝﾀ ﾌﾟﾘﾝﾀ数=[%ld]
constexpr const char* kLocalCount =
    "\xDB\xB0\xB6\xD9\xCC\xDF\xD8\xDD\xC0 \xCC\xDF\xD8\xDD\xC0\x90\x94=[%ld]\r\n";
// EnumPrinters(PRINTER_ENUM_LOCAL) で見つかったﾌﾟﾘﾝﾀ=[%s]
constexpr const char* kLocalFound =
    "EnumPrinters(PRINTER_ENUM_LOCAL) \x82\xC5\x8C\xA9\x82\xC2\x82\xA9\x82\xC1\x82\xBD\xCC\xDF"
    "\xD8\xDD\xC0=[%s]\r\n";
// ﾈｯﾄﾜｰｸﾌﾟﾘﾝﾀ ﾌﾟﾘﾝﾀ数=[%ld]
constexpr const char* kNetCount =
    "\xC8\xAF\xC4\xDC\xB0\xB8\xCC\xDF\xD8\xDD\xC0 \xCC\xDF\xD8\xDD\xC0\x90\x94=[%ld]\r\n";
// EnumPrinters(PRINTER_ENUM_CONNECTIONS) で見つかったﾌﾟﾘﾝﾀ=[%s]
constexpr const char* kNetFound =
    "EnumPrinters(PRINTER_ENUM_CONNECTIONS) \x82\xC5\x8C\xA9\x82\xC2\x82\xA9\x82\xC1\x82\xBD"
    "\xCC\xDF\xD8\xDD\xC0=[%s]\r\n";
// EnumPrinters(PRINTER_ENUM_LOCAL) で見つかったﾄﾞﾗｲﾊﾞ=[%s]
constexpr const char* kLocalDriver =
    "EnumPrinters(PRINTER_ENUM_LOCAL) \x82\xC5\x8C\xA9\x82\xC2\x82\xA9\x82\xC1\x82\xBD\xC4\xDE"
    "\xD7\xB2\xCA\xDE=[%s]\r\n";
// EnumPrinters(PRINTER_ENUM_CONNECTIONS) で見つかったﾄﾞﾗｲﾊﾞ=[%s]
constexpr const char* kNetDriver =
    "EnumPrinters(PRINTER_ENUM_CONNECTIONS) \x82\xC5\x8C\xA9\x82\xC2\x82\xA9\x82\xC1\x82\xBD"
    "\xC4\xDE\xD7\xB2\xCA\xDE=[%s]\r\n";
// (修正前) ... / (修正後) ...
constexpr const char* kBefore =
    "(\x8F"
    "C\x90\xB3\x91O) ServerName=[%s], PrnName=[%s], ShareName=[%s], Port=[%s], DriverName=[%s]";
// The literal is broken after \x8F because a hex escape takes in each hex digit that follows, and
// the next character, C, is one.
constexpr const char* kAfter =
    "(\x8F"
    "C\x90\xB3\x8C\xE3) ServerName=[%s], PrnName=[%s], ShareName=[%s], Port=[%s], "
    "DriverName=[%s]\r\n";

// State of the process, not of a session record: it is reached through P() and shared by the port
// routines, so a chosen port stays until the next successful SetPrinterPort4Win32.
struct PortsState {
  // While this is false, SetPrinterPort4Win32 makes the choice itself before it opens the printer.
  bool names_chosen = false;
  int platform = 0;
  std::string job_port;  // where the own printer's jobs go
};
PortsState& P() {
  static PortsState s;
  return s;
}

// The caller's buffer, filled text by text.
class TextList {
 public:
  // A null buffer or a length of zero or less gives no room, so the first Add fails even for an
  // empty text; a list with nothing to add still ends normally with 0 bytes.
  TextList(char* buffer, int length)
      : buf_(buffer), room_(buffer && length > 0 ? static_cast<size_t>(length) : 0) {}
  // False (nothing written) when the text and its zero do not fit.
  bool Add(const std::string& text) {
    // The text is taken up to its first zero byte only. Readers step through the buffer from zero
    // to zero, so a zero inside a text would split it in two for them.
    size_t n = strnlen(text.c_str(), text.size());
    // With room for 10, "LPT1:" takes 6 bytes; "COM1:" would bring the total to 12 and is refused,
    // leaving the buffer and used_ as they were.
    if (used_ + n + 1 > room_) return false;
    memcpy(buf_ + used_, text.data(), n);
    buf_[used_ + n] = '\0';
    used_ += n + 1;
    // The copy is what Has and count work from, so neither has to walk the caller's buffer again.
    texts_.push_back(text.substr(0, n));
    return true;
  }
  bool Has(const std::string& text, bool no_case) const {
    for (const std::string& t : texts_)
      if (no_case ? plat::SjisEqualNoCase(t, text) : t == text) return true;
    return false;
  }
  // The sum includes the zero of each text, and no extra zero closes the list: a reader has to
  // stop at this length, not at an empty text.
  int used() const { return static_cast<int>(used_); }
  int count() const { return static_cast<int>(texts_.size()); }

 private:
  char* buf_;
  size_t room_;
  size_t used_ = 0;
  std::vector<std::string> texts_;
};

// A null count is allowed. More than 32767 texts are reported as 32767, as a plain cast to short
// could turn the number negative.
void SetCount(short* count, int n) {
  if (count) *count = static_cast<short>(n > INT16_MAX ? INT16_MAX : n);
}

// Before the first KyInit the debug flag is unread: the enumeration's own [Debug] key says
// whether to read the log settings.
void EnumDebugFlag(const char* key) {
  // Only -1 means unread. Both branches below replace it, so the first enumeration settles the
  // flag, and another one's key is not looked at while the flag stays 0 or 1.
  KySession& s = Session();
  if (s.debug != -1) return;
  if (plat::GetProfileInt(kQzreport, "Debug", key, 0) != 0)
    s.debug = plat::SjisEqualNoCase(InitDebugLog(), "ON") ? 1 : 0;
  else
    s.debug = 0;
}

std::vector<std::string> WinIniKeys(const char* section) {
  return plat::ProfileKeys(kWinIni, section);
}

// The pointer may lead into v itself, so it is good only while v lives unchanged; LogPrinter uses
// it within a single call.
const char* Shown(const std::string& v) { return v.empty() ? "(Null)" : v.c_str(); }

// The port comes apart from the record, so the same record can be logged once with the printer's
// port and once with the new one.
void LogPrinter(const char* fmt, const plat::PrinterInfo& p, const std::string& port) {
  LogF(3, fmt, Shown(p.server), Shown(p.name), Shown(p.share), Shown(port), Shown(p.driver));
}

// True means surely a port; false only means that the lists must be asked. "LPT1:" passes by its
// colon and "/tmp/out" by its slash. The empty name is tested first, so name[0] is read only when
// there is one.
bool LooksLikePort(const std::string& name) {
  // A colon names a device or a URI; a name starting with "/" is a path: both are ports
  // without asking the spooler.
  return name.empty() || name.find(':') != std::string::npos || name[0] == '/';
}

// Looks port up, without regard to case, in the merged list of KyEnumPorts. *count is set in
// either case, but *failed is written only on failure, so the caller must start it at false.
bool PortListed(const std::string& port, int* count, bool* failed) {
  std::vector<char> buf(2048);
  short n = 0;
  int used = KyEnumPorts(buf.data(), static_cast<int>(buf.size()), &n);
  *count = n;
  // A negative status, for instance a list longer than the 2048 bytes, means that nothing is known
  // about the port; failed keeps that apart from a port that is not listed.
  if (used < 0) {
    *failed = true;
    return false;
  }
  // For "LPT1:" and "COM1:" used is 12: the walk reads at 0 and at 6, and ends when at reaches 12.
  for (size_t at = 0; at < static_cast<size_t>(used);) {
    std::string p(buf.data() + at);
    if (plat::SjisEqualNoCase(p, port)) return true;
    at += p.size() + 1;
  }
  return false;
}

}  // namespace

std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Both bytes of a double-byte character are copied together, so the second is not tested as a
    // comma or as a new lead byte. A lead byte that ends the text has no partner and is copied
    // alone.
    if (plat::IsLeadByte(c) && i + 1 < text.size()) {
      item += text[i];
      item += text[++i];
      continue;
    }
    if (c == ',') {
      items.push_back(item);
      item.clear();
    } else {
      item += text[i];
    }
  }
  // The last item has no comma after it and is added here, so even an empty text gives one item,
  // an empty one.
  items.push_back(item);
  return items;
}

// The match is a case-sensitive search anywhere in the name, and the first hit in list order wins.
// Network connections are not searched, only the local set.
std::string FindOwnPrinter(const std::string& name_part) {
  for (const std::string& key : WinIniKeys("PrinterPorts"))
    if (key.find(name_part) != std::string::npos) return key;
  for (const plat::PrinterInfo& p : plat::EnumPrinters(plat::PrinterSet::Local))
    if (p.name.find(name_part) != std::string::npos) return p.name;
  KySession& s = Session();
  // The message needs the loaded message texts as well as the Output setting; without either the
  // search fails silently. The answer is the same both ways.
  if (plat::SjisEqualNoCase(ReadSetting("Printer", "Output", kSettingWidth), "Port") &&
      s.messages) {
    std::string text = FormatMessageText(LoadMessage(s.messages, kOwnPrinterMissing), {name_part});
    ShowMessage(text, s.caption, 0x10);
  }
  // The caller gets a usable text though no such printer was found; the failure shows later, when
  // the name is opened.
  return name_part;
}

// Works out the printer name anew at each call, which may show the message of FindOwnPrinter. The
// names go to the caller's strings; only the fact that they were chosen is kept here.
int SelectOwnPrinterNames(std::string* printer, std::string* driver) {
  PortsState& st = P();
  bool inkvale = plat::GetProfileInt(kQzreport, "Printer", "Inkvale", 0) != 0;
  // This system runs on the NT line: the NT name part and driver from major version 4 on.
  *printer = FindOwnPrinter(inkvale ? kInkvaleName : kNtName);
  *driver = "zev";
  st.names_chosen = true;
  st.platform = 2;
  return st.platform;
}

// The reference leads to the live value, which the next successful SetPrinterPort4Win32 changes;
// copy it to keep the port of a job.
const std::string& OwnPrinterJobPort() { return P().job_port; }

// Answers 1 once the port is stored and 0 when the printer cannot be opened or read. The printer
// is opened only to prove that it exists and to log its record.
int SetPrinterPort4Win32(const std::string& port) {
  KySession& s = Session();
  if (!P().names_chosen) SelectOwnPrinterNames(&s.own_printer, &s.own_driver);
  // The names may have been chosen while the session's own printer name is still empty, so the
  // name alone is looked up again, by the same Inkvale setting as in SelectOwnPrinterNames.
  if (s.own_printer.empty())
    s.own_printer = FindOwnPrinter(
        plat::GetProfileInt(kQzreport, "Printer", "Inkvale", 0) != 0 ? kInkvaleName : kNtName);
  int h = plat::OpenPrinter(s.own_printer);
  if (h <= 0) {
    LogF(3, "[OpenPrinter] Error Code=[%ld]", static_cast<long>(plat::LastError()));
    return 0;
  }
  plat::PrinterInfo info;
  if (!plat::GetPrinterInfo(h, &info)) {
    // The error is logged before the handle is closed, so that the code is the one left by
    // GetPrinterInfo.
    LogF(3, "[GetPrinter] Error ... Code=[%ld]", static_cast<long>(plat::LastError()));
    plat::ClosePrinter(h);
    return 0;
  }
  LogPrinter(kBefore, info, info.port);
  // The port is stored only after both checks, so a failed call leaves the earlier port in force
  // for the jobs.
  P().job_port = port;
  LogF(3, "SetPrinter ... End");
  // info still holds what the spooler gave; only the port shown differs from the line before.
  LogPrinter(kAfter, info, port);
  plat::ClosePrinter(h);
  return 1;
}

// Takes the device setting of WIN.INI, else that of the registry, else the spooler's default, and
// then completes the name from the printer lists. *out is written only when the answer is 0.
int GetDefaultPrinter4Win32(std::string* out) {
  char buf[kDefaultPrinterRoom + 1] = {};
  plat::GetProfileStr(kWinIni, "windows", "device", "", buf, sizeof buf);
  std::string device = buf;
  if (device.empty()) {
    // The spooler is asked only when the key itself is missing. A key without a Device value gives
    // -99, and an empty value gives -1.
    if (!plat::RegKeyExists(plat::RegRoot::CurrentUser, kDeviceKey)) {
      // No Windows setting at all: the spooler's own default (CUPS).
      std::string name = plat::DefaultPrinter();
      if (name.empty()) return -1;
      device = name;
    } else {
      std::optional<std::string> v =
          plat::RegGetString(plat::RegRoot::CurrentUser, kDeviceKey, "Device");
      if (!v) return -99;
      if (v->empty()) return -1;
      // The cut falls between characters, so a double-byte character across the limit is dropped
      // whole.
      device = v->substr(0, plat::SjisCutLength(*v, kDefaultPrinterRoom));
    }
  }
  std::vector<std::string> items = SplitAtCommas(device);
  if (items.empty()) return -99;
  // Only the name is taken from the setting. "A,x,LPT1:" with a listed printer A of driver d on
  // port LPT2: gives "A,d,LPT2:".
  const std::string& name = items[0];
  bool connections = false;
  for (plat::PrinterSet set : {plat::PrinterSet::Local, plat::PrinterSet::Connections}) {
    std::vector<plat::PrinterInfo> list = plat::EnumPrinters(set);
    // Remembers whether any connection exists, which decides below between no default printer and
    // the setting's own text. A local match returns before the connections are even listed.
    if (set == plat::PrinterSet::Connections) connections = !list.empty();
    for (const plat::PrinterInfo& p : list) {
      if (p.name != name) continue;
      std::string text = p.name + "," + p.driver + "," + p.port;
      *out = text.substr(0, plat::SjisCutLength(text, kDefaultPrinterRoom));
      return 0;
    }
  }
  // No local printer of that name and no connection at all: there is no default printer.
  if (!connections) return -1;
  // Neither local nor one of the connections: the setting's own text.
  *out = device;
  return 0;
}

// Tests the printer against the list of KyEnumPrinters, client printers included, while
// CheckPrinterAndPort tries to open it. The port part is the same in both.
int CheckOwnPrinterAndPort(const std::string& printer, const std::string& port) {
  std::vector<char> buf(2048);
  short n = 0;
  int used = KyEnumPrinters(buf.data(), static_cast<int>(buf.size()), &n);
  bool found = false;
  // The test for used > 0 must come first: a negative status cast to size_t would be a huge length
  // and the walk would leave the buffer.
  for (size_t at = 0; used > 0 && at < static_cast<size_t>(used);) {
    std::string p(buf.data() + at);
    if (plat::SjisEqualNoCase(p, printer)) found = true;
    at += p.size() + 1;
  }
  if (!found) {
    LogF(1, "[KyEnumPrinters] Cnt=[%d] Printer=[%s]\r\n", n, printer.c_str());
    return -1;
  }
  // An empty port asks for the printer check alone.
  if (port.empty()) return 0;
  int count = 0;
  bool failed = false;
  if (PortListed(port, &count, &failed)) return 0;
  if (failed) return -99;
  LogF(1, "[KyEnumPorts] Cnt=[%d] Port=[%s]", count, port.c_str());
  return -2;
}

namespace {

// Puts the spooler's ports first, then the WIN.INI keys not yet listed. Answers the bytes used; on
// -303 the buffer and count still hold the ports that fitted.
int EnumPorts(char* buffer, int length, short* count) {
  EnumDebugFlag("PortDebug");
  LogF(3, "KyEnumPorts(%lx,%d,%lx)",
       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)), length,
       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(count)));
  // Cleared before the lists are fetched, so that an exception later on leaves the caller with 0
  // and not an old number.
  SetCount(count, 0);
  std::vector<std::string> ports = plat::EnumPorts();
  // Serves the log only: it counts repeated ports too and leaves out the WIN.INI keys, so it can
  // differ from the bytes really used.
  long needed = 0;
  for (const std::string& p : ports) needed += static_cast<long>(p.size() + 1);
  LogF(3, kPortsNeeded, needed, static_cast<long>(ports.size()));
  TextList list(buffer, length);
  for (const std::string& p : ports) {
    if (list.Has(p, false)) continue;
    LogF(3, kPortFound, p.c_str());
    if (!list.Add(p)) {
      LogF(3, kBufferFull, needed, length);
      SetCount(count, list.count());
      return kBufferTooSmall;
    }
  }
  for (const std::string& key : WinIniKeys("ports")) {
    // Case is ignored here, unlike among the spooler's own ports: a key "lpt1:" is skipped when
    // "LPT1:" is already listed.
    if (list.Has(key, true)) continue;
    LogF(3, kIniPortFound, key.c_str());
    if (!list.Add(key)) {
      SetCount(count, list.count());
      return kBufferTooSmall;
    }
  }
  SetCount(count, list.count());
  return list.used();
}

// The position of the first terminal-service client printer in the last KyEnumPrinters list;
// -1 when it had none.
int& TsFirstIndex() {
  static int index = -1;
  return index;
}

// Lists local printers, then connections, then terminal-service client printers. Repeated names
// are kept, and CheckPortName relies on this order to tell a client printer by its position.
int EnumPrinters(char* buffer, int length, short* count) {
  EnumDebugFlag("PrinterDebug");
  LogF(3, "KyEnumPrinters(%lx,%d,%lx)\r\n",
       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)), length,
       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(count)));
  SetCount(count, 0);
  TextList list(buffer, length);
  int result = 0;
  struct Set {
    plat::PrinterSet set;
    const char* count_line;
    const char* found_line;
  };
  for (const Set& set : {Set{plat::PrinterSet::Local, kLocalCount, kLocalFound},
                         Set{plat::PrinterSet::Connections, kNetCount, kNetFound}}) {
    std::vector<plat::PrinterInfo> printers = plat::EnumPrinters(set.set);
    LogF(3, set.count_line, static_cast<long>(printers.size()));
    for (const plat::PrinterInfo& p : printers) {
      LogF(3, set.found_line, p.name.c_str());
      if (!list.Add(p.name)) {
        result = kBufferTooSmall;
        break;
      }
    }
    // The inner break leaves only the loop over one set; this one keeps the next set from being
    // added after a text that did not fit.
    if (result) break;
  }
  if (!result) {
    // The client printers of a terminal-service session follow the system's own.
    TsFirstIndex() = -1;
    std::vector<TsClientPrinter> clients = TsEnumClientPrinters(true);
    if (!clients.empty()) {
      LogF(3, kTsCountLine, static_cast<int>(clients.size()));
      // Taken before the first client is added: after three system printers it is 3, the
      // zero-based position of that client.
      TsFirstIndex() = list.count();
      for (const TsClientPrinter& p : clients) {
        LogF(3, kTsPrinterLine, p.name.c_str());
        if (!list.Add(p.name)) {
          result = kBufferTooSmall;
          break;
        }
      }
    }
  }
  SetCount(count, list.count());
  if (result) return result;
  LogF(3, "KyEnumPrinters Len=[%d], Count=[%d]\r\n", list.used(), list.count());
  return list.used();
}

// Lists the client printers alone, and answers 0 with a count of 0 when the terminal service is
// not ready or has none. A with_driver other than 0 gives "name,driver" texts.
int EnumPrintersTS(char* buffer, int length, short* count, int with_driver) {
  SetCount(count, 0);
  if (!TsReady()) return 0;
  std::vector<TsClientPrinter> clients = TsEnumClientPrinters(true);
  if (clients.empty()) return 0;
  LogF(3, kTsCountLine, static_cast<int>(clients.size()));
  TextList list(buffer, length);
  for (const TsClientPrinter& p : clients) {
    if (!list.Add(with_driver ? p.name + "," + p.driver : p.name)) {
      SetCount(count, list.count());
      return kBufferTooSmall;
    }
  }
  SetCount(count, list.count());
  return list.used();
}

// Gives one "printer,driver" text for each printer, so a driver shared by two printers appears
// twice. It leaves TsFirstIndex alone, which belongs to the list of KyEnumPrinters.
int EnumDrivers(char* buffer, int length, short* count) {
  EnumDebugFlag("DriverDebug");
  LogF(3, "KyEnumDrivers(%lx,%d,%lx)\r\n",
       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)), length,
       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(count)));
  SetCount(count, 0);
  TextList list(buffer, length);
  int result = 0;
  for (auto [set, line] : {std::pair{plat::PrinterSet::Local, kLocalDriver},
                           std::pair{plat::PrinterSet::Connections, kNetDriver}}) {
    for (const plat::PrinterInfo& p : plat::EnumPrinters(set)) {
      std::string text = p.name + "," + p.driver;
      LogF(3, line, text.c_str());
      if (!list.Add(text)) {
        result = kBufferTooSmall;
        break;
      }
    }
    if (result) break;
  }
  if (!result) {
    for (const TsClientPrinter& p : TsEnumClientPrinters(true)) {
      std::string text = p.name + "," + p.driver;
      LogF(3, kTsDriverLine, text.c_str());
      if (!list.Add(text)) {
        result = kBufferTooSmall;
        break;
      }
    }
  }
  SetCount(count, list.count());
  if (result) return result;
  LogF(3, "KyEnumDrivers Len=[%d], Count=[%d]\r\n", list.used(), list.count());
  return list.used();
}

// Answers 1 when the name is to be taken as a port, and 0 for a printer or a name found nowhere.
// With spool method 0 the printers are not asked and ts_client_printer keeps its value.
int CheckPortName(const char* name_arg) {
  KySession& s = Session();
  std::string name = name_arg ? name_arg : "";
  if (s.spool_method != 0) {
    s.ts_client_printer = false;
    std::vector<char> buf(40960);
    short n = 0;
    int used = KyEnumPrinters(buf.data(), static_cast<int>(buf.size()), &n);
    int position = 0;
    for (size_t at = 0; used > 0 && at < static_cast<size_t>(used); ++position) {
      std::string p(buf.data() + at);
      // Printers are tried before ports, so a listed printer whose name holds a colon or starts
      // with "/" is still answered as a printer.
      if (plat::SjisEqualNoCase(p, name)) {
        // The client printers are listed after the system's own.
        if (TsReady() && TsFirstIndex() >= 0 && position >= TsFirstIndex())
          s.ts_client_printer = true;
        return 0;
      }
      at += p.size() + 1;
    }
  }
  if (LooksLikePort(name)) return 1;
  std::vector<std::string> ports = plat::EnumPorts();
  long needed = 0;
  for (const std::string& p : ports) needed += static_cast<long>(p.size() + 1);
  LogF(3, kEnumPortsNeeded, needed, static_cast<long>(ports.size()));
  for (const std::string& p : ports) {
    if (plat::SjisEqualNoCase(p, name)) {
      LogF(3, kSameAsPort, name.c_str(), p.c_str());
      return 1;
    }
  }
  for (const std::string& key : WinIniKeys("ports")) {
    // This comparison is exact, while the spooler's ports above are matched without regard to
    // case.
    if (key == name) {
      LogF(3, kSameAsIniPort, name.c_str(), key.c_str());
      return 1;
    }
  }
  return 0;
}

// A null argument counts as an empty text. Answers 0 when all is found, -1 for the printer, -2 for
// the port and -99 when the ports could not be listed.
int CheckPrinterAndPort(const char* printer_arg, const char* port_arg) {
  std::string printer = printer_arg ? printer_arg : "";
  std::string port = port_arg ? port_arg : "";
  int h = plat::OpenPrinter(printer);
  if (h <= 0) {
    LogF(1, "[OpenPrinter] Printer=[%s] ErrorCode=[%ld]\r\n", printer.c_str(),
         static_cast<long>(plat::LastError()));
    return -1;
  }
  // The handle was needed only to show that the printer opens, so it is given back before any of
  // the later returns.
  plat::ClosePrinter(h);
  if (port.empty()) return 0;
  int count = 0;
  bool failed = false;
  if (PortListed(port, &count, &failed)) return 0;
  if (failed) return -99;
  LogF(1, "[KyEnumPorts] Cnt=[%d] Port=[%s]", count, port.c_str());
  return -2;
}

int EnumPpd(const char* ppd, const char* key, const char* kind, char* buffer, int length,
            short* count) {
  LogF(3, "KyEnumPPDFileData(%s,%s,%s,%lx,%d,%lx)\r\n", ppd ? ppd : "(Null)", key ? key : "(Null)",
       kind ? kind : "(Null)", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)),
       length, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(count)));
  plat::ModuleHandle lib =
      plat::LoadModule("psout.DLL", reinterpret_cast<const void*>(&KyEnumPPDFileData));
  if (!lib) return kNoPsout;
  // The back-end's count is an int, the caller's a short: it is passed through one of ours,
  // so the export never writes past the caller's two bytes.
  auto fn = reinterpret_cast<PaxEnumPPDFileData>(plat::ModuleSymbol(lib, "EnumPPDFileData"));
  if (!fn) {
    plat::FreeModule(lib);
    return kNoPsout;
  }
  // The caller's count is also an input: its value is handed to the back-end, so it must be set
  // before the call.
  int strings = count ? *count : 0;
  int result = fn(ppd, key, kind, buffer, length, count ? &strings : nullptr);
  if (count) *count = static_cast<short>(strings);
  // The library is loaded anew for each call; fn must not be used after this line.
  plat::FreeModule(lib);
  LogF(3, "KyEnumPPDFileData Len=[%d], Count=[%d]\r\n", result, count ? *count : 0);
  return result;
}

// busy: the answer to a call from a second thread while another runs (call_gate.h); the
// yes-or-no helpers answer "no" then, as a negative status would read as "yes".
template <typename Fn>
int Guard(Fn&& call, int on_throw, int busy = kBusy) {
  // The gate is held until the call returns. PortListed and the printer checks call the exports
  // again from inside, so it has to admit the thread that already holds it.
  CallGate gate;
  if (!gate) return busy;
  try {
    return call();
  } catch (...) {
    // Exceptions stop here and become a status, as callers of the C exports cannot be expected to
    // handle them.
    return on_throw;
  }
}

}  // namespace
}  // namespace printapi

extern "C" {

// A null port is taken as "", which on success clears the job port. An exception and a busy gate
// both answer 0, the same as a printer that cannot be opened.
PAXMERE_EXPORT int SetPrinterPort4Win32(const char* port) {
  return printapi::Guard([&] { return printapi::SetPrinterPort4Win32(port ? port : ""); }, 0, 0);
}
// When the gate is busy the body does not run, so count and buffer stay as the caller left them.
PAXMERE_EXPORT int KyEnumPorts(char* buffer, int length, short* count) {
  return printapi::Guard([&] { return printapi::EnumPorts(buffer, length, count); },
                         printapi::kEnumFailed);
}
PAXMERE_EXPORT int KyEnumPrinters(char* buffer, int length, short* count) {
  return printapi::Guard([&] { return printapi::EnumPrinters(buffer, length, count); },
                         printapi::kEnumFailed);
}
PAXMERE_EXPORT int KyEnumDrivers(char* buffer, int length, short* count) {
  return printapi::Guard([&] { return printapi::EnumDrivers(buffer, length, count); },
                         printapi::kEnumFailed);
}
PAXMERE_EXPORT int KyEnumPrintersTS(char* buffer, int length, short* count, int with_driver) {
  return printapi::Guard(
      [&] { return printapi::EnumPrintersTS(buffer, length, count, with_driver); }, -302);
}
PAXMERE_EXPORT int KyEnumPPDFileData(const char* ppd_file, const char* key_name,
                                     const char* key_kind, char* buffer, int length, short* count) {
  return printapi::Guard(
      [&] { return printapi::EnumPpd(ppd_file, key_name, key_kind, buffer, length, count); }, -301);
}
// Both special answers are 0, so a caller that cannot be served reads the name as not being a
// port.
PAXMERE_EXPORT int CheckPortNameByEnumPorts4Win32(const char* name) {
  return printapi::Guard([&] { return printapi::CheckPortName(name); }, 0, 0);
}
PAXMERE_EXPORT int CheckPrinterAndPort4Win32(const char* printer, const char* port) {
  return printapi::Guard([&] { return printapi::CheckPrinterAndPort(printer, port); }, -99);
}
// No length is passed, so the caller must have room for the text and its zero; a text completed
// from the printer lists has at most 255 bytes plus the zero. A null out asks for the status
// alone, and out is untouched unless the answer is 0.
PAXMERE_EXPORT int GetDefaultPrinter4Win32(char* out) {
  return printapi::Guard(
      [&] {
        std::string text;
        int r = printapi::GetDefaultPrinter4Win32(&text);
        if (out && r == 0) {
          memcpy(out, text.data(), text.size());
          out[text.size()] = '\0';
        }
        return r;
      },
      -99);
}

}  // extern "C"
