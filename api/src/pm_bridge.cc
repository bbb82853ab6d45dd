// The print-manager bridge: KyCallFunc4PM and the setting calls through which an
// application, the print server or a viewer hands print-manager settings to the loaded
// back-end (each PM_ entry is looked up by name at the moment of the call), and the
// process-wide switches (not-use-server, Ordwell use, server name, print-server worker).
//
// 64-bit note: KyCallFunc4PM's int arguments cannot carry addresses. Function 1 therefore
// takes the counts block in its text argument (the engine ignores the two int arguments of
// PM_SetDataPtrs), and function 2 the page-part mask as the text argument's integer value.
// Function 9 hands gdiout the int as its (untyped) reference handle; function 10 takes the
// width into a local and drops it, since it cannot be written through an int: the caller
// reads it from the page bitmap it receives.
#include "abi/status.h"
#include "pm_bridge.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "abi/form_records.h"
#include "call_frame.h"
#include "debug_log.h"
#include "form_info.h"
#include "message_text.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/process.h"
#include "preview_calls.h"
#include "preview_records.h"
#include "printapi/form_info.h"
#include "session.h"
#include "spool_client.h"
#include "printapi/pm_calls.h"

namespace printapi {

namespace {

// One instance serves the whole process. It keeps what must outlast a single call: the last
// document name, and the picture names gathered over several function 12 calls.
struct BridgeState {
  std::string doc_name;
  std::vector<std::string> bmp_names;  // KyCallFunc4PM 12's list, one per field
};
BridgeState& B() {
  // Built on the first call, so no other static initialiser can meet it before it exists.
  static BridgeState b;
  return b;
}

// A record of length bytes: code at 0, name from byte 1 (cut at the record's end).
std::string NameRecord(int code, const char* name, size_t length) {
  // Starting from zeros ends a short name with a NUL and clears the rest. A name that fills the
  // record has no NUL: with length 82, a name of 81 bytes or more takes bytes 1 to 81 completely.
  // A null name leaves just the code.
  std::string rec(length, '\0');
  rec[0] = static_cast<char>(code);
  if (name) {
    size_t n = strnlen(name, length - 1);
    memcpy(rec.data() + 1, name, n);
  }
  return rec;
}
void Record(const std::string& rec) {
  if (Recording()) RecordApiCall(rec);
}

// For the call lines of the log. A null pointer shows as (Null) without quotation marks, which
// keeps it apart from an empty text when quoting is on.
std::string Quoted(const char* s) {
  if (!s) return "(Null)";
  return DoubleQuotation() ? std::string("\"") + s + "\"" : std::string(s);
}

// Gives an owned copy of at most 255 bytes, and an empty string for null, so callers can store or
// measure the result without a test of their own.
std::string Cut255(const char* s) {
  std::string t = s ? s : "";
  if (t.size() > 255) t.resize(255);
  return t;
}

// The level 2 line repeats the call text with its result; callers that have none to show pass an
// empty text.
void ExitLines(const char* name, const std::string& call, const char* result) {
  LogF(9, "%s Exit ...\r\n", name);
  LogF(2, "%s%s\r\n", call.c_str(), result);
}

}  // namespace

// The reference is to the live string: a later KySetDocName changes what a holder of it sees.
const std::string& PmDocumentName() { return B().doc_name; }

void* PmEntry(const char* name) {
  // Asking for the handle at each call means no entry address is kept, so a change of back-end
  // cannot leave a stale one behind. Callers must test for null.
  plat::ModuleHandle m = Session().backend;
  return m ? plat::ModuleSymbol(m, name) : nullptr;
}

// Dispatches on func; the other four arguments change meaning with it. Cases that return early,
// such as those for an entry that is not found, skip the two exit lines at the end. The reprint
// takes a negative result of functions 1, 2, 4 and 5 as a failure and turns it into its own error
// code.
int CallFunc4PM(int func, int a, void* p, char* text, int n) {
  KySession& s = Session();
  LogF(9, "KyCallFunc4PM(%d, %x, %lx, %lx, %x)\r\n", func, a,
       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)),
       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(text)), n);
  // Stays 0 for the functions that have no result of their own and for numbers the switch does not
  // know.
  int result = 0;
  switch (func) {
    case 1: {
      using Fn = int (*)(void*, void*, void*, void*);
      auto fn = reinterpret_cast<Fn>(PmEntry("PM_SetDataPtrs"));
      if (!fn) return -1;
      // Callers see 0 or -1 here: a positive answer of the entry becomes 0, and its exact negative
      // code is not passed on.
      result = fn(nullptr, p, nullptr, text) < 0 ? -1 : 0;
      break;
    }
    case 2: {
      using Fn = int (*)(int, void*, uint32_t, int);
      auto fn = reinterpret_cast<Fn>(PmEntry("PM_PutOnePage"));
      if (!fn) return -1;
      // The reprint passes 1 or 0 in a for a changed or unchanged form and its layout check in n;
      // its management page passes -1 with null pointers. The mask has bit k set for part flag k,
      // so flags "101" arrive as 5. Unlike function 1, the entry's result goes back unaltered.
      result = fn(a, p, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)), n);
      break;
    }
    case 3: {
      using Fn = void (*)(const char*, const char*);
      auto fn = reinterpret_cast<Fn>(PmEntry("PM_SetClientInfo"));
      if (!fn) return -1;
      // The order turns round here: the entry wants the computer first, which is in text, while p
      // holds the user.
      fn(text, static_cast<const char*>(p));  // computer, user
      break;
    }
    case 4: {
      auto fn = reinterpret_cast<PaxPmSetCallbackAdr>(PmEntry("PM_SetCallbackAdr"));
      if (!fn) return -1;
      // Here p and text are function addresses, not data. The reprint gives its document index as
      // n and gets it back as the user argument of its notices; for a document-file source it
      // passes a null byte-count callback.
      fn(reinterpret_cast<PaxJobStartCallback>(p), reinterpret_cast<PaxBytesCallback>(text), n);
      break;
    }
    case 5:
    case 8: {
      // Set before the look-up, so the switch holds even with no back-end loaded. For the same
      // reason a missing entry answers 0 and not -1, and the reprint, which stops on a negative
      // answer, goes on.
      s.no_server = true;
      if (func == 8) s.preview_allowed = true;
      using Fn = void (*)();
      auto fn = reinterpret_cast<Fn>(PmEntry("PM_NotUsePM"));
      if (!fn) return 0;
      fn();
      break;
    }
    case 6: {
      using Fn = int (*)();
      auto fn = reinterpret_cast<Fn>(PmEntry("PM_GetManageNum"));
      // Returns directly, so the number reaches the caller without the exit lines being logged.
      return fn ? fn() : -1;
    }
    case 7:
      // A library already held is not loaded a second time. Server mode is switched on even if the
      // load fails; the library id is set only when there is a library.
      if (!s.server_lib)
        s.server_lib = plat::LoadModule("QZRSVRM.DLL", reinterpret_cast<const void*>(&CallFunc4PM));
      s.server_mode = true;
      if (s.server_lib) s.server_lib_id = 1;
      break;
    case 9: {
      using Fn = void* (*)(void*, int);
      auto fn = reinterpret_cast<Fn>(PmEntry("PM_Execute4Viewer"));
      if (!fn) return -1;
      fn(reinterpret_cast<void*>(static_cast<intptr_t>(a)),
         static_cast<int>(reinterpret_cast<intptr_t>(p)));
      break;
    }
    case 10: {
      using Fn = void (*)(int*, int*, void**, int*);
      auto fn = reinterpret_cast<Fn>(PmEntry("PM_GetViewInfo"));
      if (!fn) return -1;
      int width = 0, count = 0;
      // The entry writes through p and text, so both must point to room of the caller's: an int
      // and a pointer. The count is dropped along with the width.
      fn(&width, static_cast<int*>(p), reinterpret_cast<void**>(text), &count);
      break;
    }
    case 11: {
      // The picture file name of Bitmap record a, in the engine's own table (KyPutPointer
      // hands it over in answer to GETP).
      SendCommand("/{GETP}/");
      int count = 0;
      auto* bitmaps = static_cast<engine::BitmapRecord*>(PutPointerBitmaps(&count));
      // The index comes from the caller and the table belongs to the engine, so it is checked
      // against the count just fetched: with 3 records, 0 to 2 pass.
      if (!bitmaps || a < 0 || a >= count) return -1;
      char* name = bitmaps[a].FileName;
      std::string t = Cut255(static_cast<const char*>(p));
      // The whole field is cleared first, so a shorter name leaves no tail of the old one. A null
      // p therefore empties the name. The copy relies on FileName having room for 255 bytes.
      memset(name, 0, sizeof bitmaps[a].FileName);
      memcpy(name, t.data(), t.size());
      break;
    }
    case 12: {
      SendCommand("/{GETP}/");
      SendCommand("/{GETV 0}/");
      // Read after the two commands, so that the index is tested against the count as it stands
      // once they have run.
      int fields = s.field_lines;
      if (a < 0 || a >= fields) return -1;
      LogF(3, "BMP Field Set FldIdx=[%d], FileName=[%s]", a, text ? text : "");
      std::vector<std::string>& names = B().bmp_names;
      // KyGetBmpFileName(-1) freed the list since: start a new one.
      if (!names.empty() && !KyGetBmpFileName(0)) names.clear();
      // The list grows to the field count but is not cut down, and names set by earlier calls
      // stay. With 5 fields, a first call for index 2 gives five entries, of which just the third
      // is filled.
      if (names.size() < static_cast<size_t>(fields)) names.resize(static_cast<size_t>(fields));
      names[static_cast<size_t>(a)] = Cut255(text);
      // The complete list is handed over after each change, not the one name.
      SetBmpFileNames(names);
      break;
    }
    case 13:
      // Works on the session alone and needs no back-end.
      s.record_calls = false;
      break;
    default:
      break;
  }
  LogF(9, "KyCallFunc4PM Exit ...\r\n");
  LogF(2, "KyCallFunc4PM(%d, %x, %lx, %lx, %x)\r\n", func, a,
       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)),
       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(text)), n);
  return result;
}

// Suits functions that read nothing but their number, such as 5 to 8 and 13; the rest would get
// nulls and zeros.
int KyCallFunc4PM(int number) { return CallFunc4PM(number, 0, nullptr, nullptr, 0); }

void KySetUseSaveMode() {
  using Fn = int (*)();
  if (auto fn = reinterpret_cast<Fn>(PmEntry("PM_SetUseSaveMode"))) fn();
}

void SetPmUserAndComputer(const std::string& user, const std::string& computer) {
  KySession& s = Session();
  // Stored before the call so that the pointers passed on are to the session's strings, which live
  // on after the arguments are gone. Empty names are taken as they are, without the system names
  // that KySetUserName and KySetComputerName fall back on.
  s.user_name = user;
  s.computer_name = computer;
  CallFunc4PM(3, 0, const_cast<char*>(s.user_name.c_str()),
              const_cast<char*>(s.computer_name.c_str()), 0);
}

void RestorePrintButton() {
  // The separate flag tells a switch never given from one given as 0, which must still be passed
  // on.
  if (!Session().print_button_set) return;
  if (auto fn = reinterpret_cast<PaxEnablePrintBTN>(PmEntry("EnablePrintBTN")))
    fn(Session().print_button);
}

}  // namespace printapi

using namespace printapi;

namespace {

// The handle-taking setting calls' frame after the remote test: call line, handle check,
// the entry, the record, LogLastError.
template <typename F>
int Frame(int handle, const std::string& call, F&& body) {
  LogF(9, "%s\r\n", call.c_str());
  KySession& s = Session();
  // A wrong handle sets the session status and returns before body runs, so nothing reaches the
  // back-end or the record. Body can also answer -1, for a missing entry; the status set here
  // tells the two apart.
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
    LogLastError();
    return -1;
  }
  int r = body();
  LogLastError();
  return r;
}

}  // namespace

extern "C" {

PAXMERE_EXPORT int KyCallFunc4PM(int func, int a, void* p, char* text, int n) {
  return Guard([&] { return CallFunc4PM(func, a, p, text, n); });
}

PAXMERE_EXPORT int KySetSpoolFileName(const char* name) {
  return Guard([&] {
    if (RemoteMode()) return KySetSpoolFileNameRemote(name);
    using Fn = int (*)(const char*);
    // Takes no handle and leaves no log line or record. The entry's own result is ignored: finding
    // it is enough for 0.
    auto fn = reinterpret_cast<Fn>(PmEntry("PM_SetSpoolFileName"));
    if (!fn) return -1;
    fn(name ? name : "");
    return 0;
  });
}

PAXMERE_EXPORT int KySetSpoolFileName2(int handle, const char* name) {
  return Guard([&] {
    if (RemoteMode()) return KySetSpoolFileName2Remote(handle, name);
    std::string call = "KySetSpoolFileName2(" + std::to_string(handle) + ", " + Quoted(name) + ")";
    LogF(9, "%s\r\n", call.c_str());
    KySession& s = Session();
    if (WrongHandle(handle)) {
      s.status = paxabi::kBadHandle;
      LogLastError();
      ExitLines("KySetSpoolFileName2", call, "");
      return -1;
    }
    using Fn = int (*)(const char*);
    auto fn = reinterpret_cast<Fn>(PmEntry("PM_SetSpoolFileName"));
    // Leaves without LogLastError or the exit lines, which the wrong-handle path above does write;
    // Frame would log the error in both cases.
    if (!fn) return -1;
    fn(name ? name : "");
    // 257 bytes are the code and up to 256 bytes of name.
    Record(NameRecord(59, name, 257));
    LogLastError();
    ExitLines("KySetSpoolFileName2", call, "");
    return 0;
  });
}

PAXMERE_EXPORT int KySetDocName(const char* name) {
  return Guard([&] {
    if (RemoteMode()) return KySetDocNameRemote(name);
    // Kept whether or not a back-end is loaded, so PmDocumentName can answer either way. Just this
    // copy is cut to 255 bytes; the entry gets the full name.
    B().doc_name = Cut255(name);
    auto fn = reinterpret_cast<PaxPmSetDocName>(PmEntry("PM_SetDocName"));
    if (!fn) return 0;
    fn(name ? name : "");
    return 0;
  });
}

PAXMERE_EXPORT void KySetDocName2(int handle, const char* name) {
  Guard([&] {
    if (RemoteMode()) return KySetDocName2Remote(handle, name);
    std::string call = "KySetDocName2(" + std::to_string(handle) + ", " + Quoted(name) + ")";
    Frame(handle, call, [&] {
      B().doc_name = Cut255(name);
      if (auto fn = reinterpret_cast<PaxPmSetDocName>(PmEntry("PM_SetDocName"))) {
        fn(name ? name : "");
        // Written only when the entry was found, though the name itself is kept in any case. The
        // record holds 81 bytes of name.
        Record(NameRecord(47, name, 82));
      }
      return 0;
    });
    ExitLines("KySetDocName2", call, " = [0]");
    return 0;
  });
}

PAXMERE_EXPORT int KyGetManageNum(int handle) {
  return Guard([&] {
    if (RemoteMode()) return KyGetManageNumRemote(handle);
    // The handle matters to the remote call alone; locally it is not checked.
    return CallFunc4PM(6, 0, nullptr, nullptr, 0);
  });
}

PAXMERE_EXPORT int KySetClientInfo(const char* computer, const char* user) {
  // Goes straight to the back-end and leaves the session's names alone. A later KySetUserName
  // therefore sends the session's computer name, not the one given here.
  return Guard(
      [&] { return CallFunc4PM(3, 0, const_cast<char*>(user), const_cast<char*>(computer), 0); });
}

PAXMERE_EXPORT int KySetOutputPrinter(int handle, const char* name, int n) {
  return Guard([&] {
    if (RemoteMode()) return KySetOutputPrinterRemote(handle, name, n);
    std::string call = "KySetOutputPrinter(" + std::to_string(handle) + ", " + Quoted(name) + ", " +
                       std::to_string(n) + ")";
    int r = Frame(handle, call, [&] {
      using Fn = int (*)(const char*, int);
      auto fn = reinterpret_cast<Fn>(PmEntry("PM_SetOutputPrinter"));
      if (!fn) return -1;
      int v = fn(name ? name : "", n);
      std::string rec = NameRecord(45, name, 264);
      // Must follow NameRecord: the name may run to byte 263, and the number then takes bytes 260
      // to 263. A name of 300 bytes thus keeps its first 259 in the record.
      PutI32(&rec, 260, n);
      Record(rec);
      return v;
    });
    ExitLines("KySetOutputPrinter", call, (" = [" + std::to_string(r) + "]").c_str());
    return r;
  });
}

// Common body of the two exports below. The flag picks the name shown in the log, goes to the
// entry as its second argument and is stored in the record.
static int OutputVPrinter(int handle, const char* name, int flag) {
  if (RemoteMode()) return KySetOutputVPrinterRemote(handle, name, flag);
  const char* fname = flag ? "KySetOutputVPrinter2" : "KySetOutputVPrinter";
  std::string call = std::string(fname) + "(" + std::to_string(handle) + ", " + Quoted(name) + ")";
  int r = Frame(handle, call, [&] {
    using Fn = int (*)(const char*, int);
    auto fn = reinterpret_cast<Fn>(PmEntry("PM_SetOutputVPrinter"));
    if (!fn) return -1;
    int v = fn(name ? name : "", flag);
    std::string rec = NameRecord(46, name, 264);
    PutI32(&rec, 260, flag);
    Record(rec);
    return v;
  });
  ExitLines(fname, call, (" = [" + std::to_string(r) + "]").c_str());
  return r;
}

PAXMERE_EXPORT int KySetOutputVPrinter(int handle, const char* name) {
  return Guard([&] { return OutputVPrinter(handle, name, 0); });
}
PAXMERE_EXPORT int KySetOutputVPrinter2(int handle, const char* name) {
  return Guard([&] { return OutputVPrinter(handle, name, 1); });
}

PAXMERE_EXPORT void KySetDocumentSaveMode(int handle, int a, int b, const char* text, int c) {
  Guard([&] {
    if (RemoteMode()) return KySetDocumentSaveModeRemote(handle, a, b, text, c);
    // Large enough for the longest numbers: 22 characters of name and bracket, three ints of up to
    // 11, three separators of 2 and the NUL make 62. The text, whose length is not bounded, is
    // added as a string afterwards.
    char head[64];
    snprintf(head, sizeof head, "KySetDocumentSaveMode(%d, %d, %d, ", handle, a, b);
    std::string call = head + Quoted(text) + ", " + std::to_string(c) + ")";
    LogF(9, "%s\r\n", call.c_str());
    KySession& s = Session();
    if (WrongHandle(handle)) {
      s.status = paxabi::kBadHandle;
    } else {
      using Fn = void (*)(int, int, int, const char*);
      auto fn = reinterpret_cast<Fn>(PmEntry("PM_SetDocSaveMode"));
      if (!fn) return 0;
      // The third number, which follows the text in this call, comes before it in the entry; the
      // record below keeps the same order.
      fn(a, b, c, text);
      // Code at byte 0, the three numbers at 4, 8 and 12, the text from 16. With at most 255 bytes
      // of text copied into the 256 left, a NUL always remains.
      std::string rec(272, '\0');
      rec[0] = 50;
      PutI32(&rec, 4, a);
      PutI32(&rec, 8, b);
      PutI32(&rec, 12, c);
      if (text) memcpy(rec.data() + 16, text, strnlen(text, 255));
      Record(rec);
    }
    LogLastError();
    ExitLines("KySetDocumentSaveMode", call, "");
    return 0;
  });
}

PAXMERE_EXPORT int KySetUseSaveMode(void) {
  return Guard([&] {
    using Fn = int (*)();
    auto fn = reinterpret_cast<Fn>(PmEntry("PM_SetUseSaveMode"));
    // A missing entry answers 0 here, where most setting calls answer -1.
    return fn ? fn() : 0;
  });
}

PAXMERE_EXPORT void KyEnablePrintBTN(int a, int enable) {
  Guard([&] {
    // Without a back-end the call is neither logged nor remembered, so RestorePrintButton has
    // nothing to replay.
    if (!Session().backend) return 0;
    LogF(2, "KyEnablePrintBTN(%d, %d)\r\n", a, enable);
    if (auto fn = reinterpret_cast<PaxEnablePrintBTN>(PmEntry("EnablePrintBTN"))) {
      fn(enable);
      // Remembered for RestorePrintButton, which gives the same value to a previewer loaded later.
      // The first argument is just logged.
      Session().print_button_set = true;
      Session().print_button = enable;
    }
    return 0;
  });
}

PAXMERE_EXPORT int KySetUserName(int handle, const char* name) {
  return Guard([&] {
    if (RemoteMode()) return KySetUserNameRemote(handle, name);
    std::string call = "KySetUserName(" + std::to_string(handle) + ", " + Quoted(name) + ")";
    int r = Frame(handle, call, [&] {
      KySession& s = Session();
      // Null and empty both mean the system's user name.
      s.user_name = name && *name ? Cut255(name) : plat::UserName();
      // Function 3 sets both names at once, so the computer name the session holds is sent again
      // with the new user.
      int v = CallFunc4PM(3, 0, const_cast<char*>(s.user_name.c_str()),
                          const_cast<char*>(s.computer_name.c_str()), 0);
      // Holds the name as the caller passed it, not the system name put in its place, and is
      // written even when the call above answered -1.
      Record(NameRecord(48, name, 82));
      return v;
    });
    ExitLines("KySetUserName", call, (" = [" + std::to_string(r) + "]").c_str());
    return r;
  });
}

PAXMERE_EXPORT int KySetComputerName(int handle, const char* name) {
  return Guard([&] {
    if (RemoteMode()) return KySetComputerNameRemote(handle, name);
    std::string call = "KySetComputerName(" + std::to_string(handle) + ", " + Quoted(name) + ")";
    int r = Frame(handle, call, [&] {
      KySession& s = Session();
      // As in KySetUserName, null or empty falls back on the system's name, here cut to 255 bytes
      // as well.
      s.computer_name = name && *name ? Cut255(name) : Cut255(plat::ComputerName().c_str());
      int v = CallFunc4PM(3, 0, const_cast<char*>(s.user_name.c_str()),
                          const_cast<char*>(s.computer_name.c_str()), 0);
      Record(NameRecord(49, name, 82));
      return v;
    });
    ExitLines("KySetComputerName", call, (" = [" + std::to_string(r) + "]").c_str());
    return r;
  });
}

PAXMERE_EXPORT void KyNotUseServer(void) {
  Guard([&] {
    // Sets the same switch as function 5 but does not call PM_NotUsePM, so a back-end already
    // loaded is not told.
    Session().no_server = true;
    return 0;
  });
}

PAXMERE_EXPORT void KySetServerName(const char* name) {
  Guard([&] {
    // A null name stores an empty override, replacing one set earlier.
    Session().server_name_override = Cut255(name);
    return 0;
  });
}

PAXMERE_EXPORT void KyUseFromPrSvr(const char* name) {
  Guard([&] {
    // Marks the process as a print-server worker and, in the same call, replaces the name
    // KySetServerName may have set.
    Session().prsvr_worker = true;
    Session().server_name_override = Cut255(name);
    return 0;
  });
}

PAXMERE_EXPORT void KySetUseOrdwell(int n) {
  Guard([&] {
    // Stored as given, with no range check.
    Session().use_ordwell = n;
    LogF(2, "KySetUseOrdwell(%d)\r\n", n);
    return 0;
  });
}

}  // extern "C"
