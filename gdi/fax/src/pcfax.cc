// The PC-FAX route: the PCFD recipient text, and the driver's interface library, loaded by
// file name from the driver's folder, that takes the numbers and options before the pages
// print to the PC-FAX printer.
#include <sys/stat.h>

#include <cstring>

#include "fax_texts.h"
#include "gdifax/fax.h"
#include "gdifax/pcfax_entries.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace fax {
namespace {

// Turns a command text into recipients and options, then passes them to the driver's library in a
// fixed order. SetDear parses the text into r_; Start loads the library, binds its entries, opens
// the printer, sets recipients and options, and locks; End unlocks, closes and frees the library.
// stopped_ links these steps: once a parse or a start has failed, Start returns 0 and End returns
// 1 without calling the driver. lib_ and handle_ keep what Start opened until Release clears them.
constexpr int kBusy = 10;
constexpr size_t kNameRoom = 16;


bool NumberChar(char c) { return (c >= '0' && c <= '9') || strchr("-/#*?", c) != nullptr; }

void Message(const char* fmt, int code) { Log(5, fmt, code); }

// Zero and negative values count as missing, so SleepTime=0 gives the default and not "no wait".
int PcFaxInt(const char* key, int def) {
  int v = plat::GetProfileInt(kIni, "PCFAX", key, 0);
  return v <= 0 ? def : v;
}

std::string PcFaxString(const char* key) { return plat::ProfileString(kIni, "PCFAX", key); }

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The driver's folder: [PCFAX] DriverDirectory, else "drivers" in the settings folder.
std::string DriverDirectory() {
  std::string dir = PcFaxString("DriverDirectory");
  return dir.empty() ? plat::HomeDir() + "/drivers" : dir;
}

// Writes at most kNameRoom bytes and no terminator, so the byte after the room must already be
// zero for the name to read as a C string.
void PutName(uint8_t* at, std::string name, const char* warning) {
  if (name.size() > kNameRoom) {
    name.resize(kNameRoom);
    if (static_cast<unsigned char>(name.back()) > 0x80) name.pop_back();
    Log(5, "%s\r\n", warning);
  }
  memcpy(at, name.data(), name.size());
}

// Calls op up to count times: 0 ends with success, busy (10) waits first.
template <typename Op>
int32_t WithRetries(Op op, int count, int wait_ms) {
  // Stays -1, a failure for the callers, when count is 0 or less and op never runs.
  int32_t r = -1;
  for (int i = 0; i < count; ++i) {
    r = op();
    if (r == 0) break;
    // Results other than 0 and busy are tried again at once. The last attempt is not followed by a
    // wait: five busy answers with 1000 ms sleep four times.
    if (r == kBusy && i + 1 < count) Sleep(wait_ms);
  }
  return r;
}

}  // namespace

// Returns 0, or -40 after a bad number list or send time. A bad number list leaves *r at its
// defaults, since numbers are stored only after the whole list has passed.
int ParsePcFaxDear(const std::string& command_text, PcFaxRecipients* r) {
  *r = PcFaxRecipients();
  // The last two bytes are cut off unread as the command's closing pair; a shorter text becomes
  // empty and fails the search for a blank below.
  std::string t = command_text.size() >= 2 ? command_text.substr(0, command_text.size() - 2) : "";
  size_t i = t.find(' ');
  if (i == std::string::npos || (i + 1 < t.size() && t[i + 1] == ',')) {
    Log(5, "Parameter Error(FAX Number)\r\n");
    return -40;
  }
  ++i;
  std::vector<std::string> numbers;
  std::string cur;
  bool error = false;
  for (; i < t.size() && t[i] != ','; ++i) {
    char c = t[i];
    if (c == ' ') {
      // Only a non-empty run is stored, so several blanks in a row make no empty number.
      if (!cur.empty()) numbers.push_back(cur), cur.clear();
    } else if (NumberChar(c)) {
      cur += c;
    } else {
      error = true;
      break;
    }
  }
  if (!cur.empty() && !error) numbers.push_back(cur);
  // More numbers than the driver takes is an error: dropping recipients would report a fax
  // as set up that some of them never get.
  if (error || numbers.empty() || numbers.size() > static_cast<size_t>(kPcFaxMaxNumbers)) {
    Log(5, "Parameter Error(FAX Number)\r\n");
    return -40;
  }
  for (const std::string& n : numbers) r->numbers += (r->numbers.empty() ? "" : " ") + n;
  r->count = static_cast<int>(numbers.size());

  std::vector<std::string> fields;
  while (i < t.size() && t[i] == ',') {
    size_t end = t.find(',', i + 1);
    // i stands on the comma before the field. An empty field keeps its place, so ",,0930" gives ""
    // and "0930" and the time is still field 1.
    fields.push_back(t.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
    i = end == std::string::npos ? t.size() : end;
  }
  if (fields.size() > 0) {
    // Only "1" changes the setting. Another single character is passed over silently, a longer
    // text is logged, and neither fails the parse.
    if (fields[0] == "1") r->simultaneous = 2;
    else if (fields[0].size() >= 2) Log(5, "Warning (Simultaneous Print Parameter)\r\n");
  }
  if (fields.size() > 1 && !fields[1].empty()) {
    const std::string& s = fields[1];
    // The length and digit tests come first, so stoi gets two digits each time and cannot throw.
    // "2359" passes; "2400" fails on the hour.
    bool ok = s.size() == 4 && s.find_first_not_of("0123456789") == std::string::npos &&
              std::stoi(s.substr(0, 2)) <= 23 && std::stoi(s.substr(2)) <= 59;
    if (!ok) {
      Log(5, "Parameter Error(Send Time)\r\n");
      int count = r->count;
      std::string numbers_text = r->numbers;
      *r = PcFaxRecipients();
      // Count and numbers outlive a bad send time; the other options fall back to their defaults.
      r->count = count, r->numbers = numbers_text;
      return -40;
    }
    // Kept as a decimal HHMM: "0930" becomes 930 and "0000" becomes 0, which Start still takes as
    // a set time because it tests for >= 0.
    r->send_time = std::stoi(s);
  }
  if (fields.size() > 2 && fields[2] == "1") {
    r->has_box = true;
    PutName(r->box, fields.size() > 3 ? fields[3] : "", "Warning (User Name Parameter)");
    // Each name has 16 bytes plus one for its terminator, which puts the names at 0 and 17 and the
    // password at 34.
    PutName(r->box + 17, fields.size() > 4 ? fields[4] : "", "Warning (Document Name Parameter)");
    std::string pw = fields.size() > 5 ? fields[5] : "";
    if (pw.size() == 4 && pw.find_first_not_of("0123456789") == std::string::npos)
      memcpy(r->box + 34, pw.data(), 4);
    else if (!pw.empty())
      Log(5, "Warning (Password Parameter)\r\n");
  }
  Log(5, "<PcFax_SetDearInfo> FAX Count=[%d]\r\n", r->count);
  Log(5, "<PcFax_SetDearInfo> UserName=[%s], DocName=[%s]\r\n", reinterpret_cast<const char*>(r->box),
      reinterpret_cast<const char*>(r->box + 17));
  return 0;
}

PcFaxRoute::~PcFaxRoute() { Release(); }

// Clearing lib_ lets Start, End and the destructor all call this without freeing the library
// twice.
void PcFaxRoute::Release() {
  if (lib_) plat::FreeModule(lib_);
  lib_ = nullptr;
  handle_ = 0;
}

std::string PcFaxRoute::LibraryFile() { return plat::ModuleFileName("FAXLNK32.DLL"); }

// A failed parse sets stopped_, so the later Start and End leave this status as it is.
void PcFaxRoute::SetDear(const std::string& text, int* status) {
  *status = ParsePcFaxDear(text, &r_);
  if (*status != 0) stopped_ = true;
}

// Returns 1 once the driver is locked, else 0. *status is written only on a failure found here, so
// an earlier error is kept.
int PcFaxRoute::Start(int platform, int* status) {
  if (stopped_) return 0;
  Log(5, "<PcFaxStart> Numbers=[%s], SendTime=[%d], Simultaneous=[%d], User=[%s], Doc=[%s], Os=[%d]\r\n",
      r_.numbers.c_str(), r_.send_time, r_.simultaneous, reinterpret_cast<const char*>(r_.box),
      reinterpret_cast<const char*>(r_.box + 17), platform);
  // Common exit for failures: it returns 0 for the caller to pass on. A null message means that
  // the cause has been logged already.
  auto fail = [&](int code, const char* message) {
    if (message) Message(message, code);
    *status = code;
    Release();
    stopped_ = true;
    r_.numbers.clear();
    return 0;
  };
  if (r_.numbers.empty()) {
    Log(5, "Parameter Error(FAX Number)\r\n");
    return fail(-40, nullptr);
  }
  // Frees a library left from an earlier Start before lib_ is overwritten.
  Release();
  std::string file = LibraryFile(), path;
  if (platform == 2) {
    path = DriverDirectory() + "/3/" + file;
    // Folder "2" is taken without a check; if the file is missing there too, the load fails with
    // -3100.
    if (!Exists(path)) path = DriverDirectory() + "/2/" + file;
  } else {
    std::string os95 = PcFaxString("Os95");
    // Os95 is joined to the file name as it stands, so its value must end with a separator.
    path = (os95.empty() ? DriverDirectory() + "/" : os95) + file;
  }
  lib_ = plat::LoadModulePath(path);
  if (!lib_) return fail(-3100, text::kPcFaxLoad);
  auto bind = [this](const char* name) { return plat::ModuleSymbol(lib_, name); };
  // The calls below pick entries by index and cast each to its own type, so this order must match
  // fns[0] to fns[6].
  const char* names[] = {"PcFaxApiStatus", "PcFaxCheckPrinterDriver", "PcFaxOpen", "PcFaxSetRecipients",
                         "PcFaxSetSimultaneousPrint", "PcFaxSetStartTime", "PcFaxLock"};
  void* fns[7];
  for (int k = 0; k < 7; ++k) {
    fns[k] = bind(names[k]);
    if (!fns[k]) {
      Log(5, "<PcFaxStart> %s\r\n", names[k]);
      return fail(-3101, text::kPcFaxApi);
    }
  }
  auto box_fn = reinterpret_cast<PcFaxSetDocumentBoxFn*>(bind("PcFaxSetDocumentBox"));
  // This entry is optional: without it the error is logged and the fax goes on with no document
  // box.
  if (!box_fn) {
    Message(text::kPcFaxApi, -3101);
    Log(5, "<PcFaxStart> PcFaxSetDocumentBox\r\n");
  }
  uint16_t v1 = 0, v2 = 0;
  reinterpret_cast<PcFaxApiStatusFn*>(fns[0])(&v1, &v2);
  Log(5, "<PcFaxStart> PcFaxApiStatus %u.%u\r\n", v1, v2);
  std::string printer = PcFaxString("PrinterName");
  if (reinterpret_cast<PcFaxCheckPrinterDriverFn*>(fns[1])(printer.c_str()) == 0) return fail(-3103, text::kPcFaxSupport);
  int32_t h = reinterpret_cast<PcFaxOpenFn*>(fns[2])(printer.c_str());
  if (h == 0) return fail(-3104, text::kPcFaxOpen);
  // Widened through uint32_t to avoid sign extension: -1 is held as 0xFFFFFFFF, and End narrows it
  // back to the same 32 bits.
  handle_ = static_cast<uintptr_t>(static_cast<uint32_t>(h));
  int count = PcFaxInt("SleepCount", 5), wait = PcFaxInt("SleepTime", 1000);
  auto step = [&](const char* name, int32_t result) {
    if (result == 0) return true;
    Message(text::kPcFaxFail, -3106);
    Log(5, "<PcFaxStart> %s = [%d]\r\n", name, result);
    return false;
  };
  int32_t hh = h;
  // The || chain stops at the first step that fails. The start time goes as a flag and a value: 1
  // and 930 for "0930", 0 and the negative number when none is set.
  if (!step("PcFaxSetRecipients", WithRetries([&] { return reinterpret_cast<PcFaxSetRecipientsFn*>(fns[3])(hh, r_.count, r_.numbers.c_str()); }, count, wait)) ||
      !step("PcFaxSetSimultaneousPrint", WithRetries([&] { return reinterpret_cast<PcFaxSetSimultaneousPrintFn*>(fns[4])(hh, r_.simultaneous); }, count, wait)) ||
      !step("PcFaxSetStartTime", WithRetries([&] { return reinterpret_cast<PcFaxSetStartTimeFn*>(fns[5])(hh, r_.send_time >= 0 ? 1 : 0, r_.send_time); }, count, wait)))
    return fail(-3106, nullptr);
  if (box_fn && r_.has_box) {
    if (!step("PcFaxSetDocumentBox", WithRetries([&] { return box_fn(hh, r_.box); }, count, wait)))
      return fail(-3106, nullptr);
    Log(5, "<PcFaxStart> PcFaxSetDocumentBox\r\n");
  }
  // The lock comes last, after every option has been set, and is held until End.
  if (WithRetries([&] { return reinterpret_cast<PcFaxHandleFn*>(fns[6])(hh); }, count, wait) != 0)
    return fail(-3105, text::kPcFaxLock);
  return 1;
}

// Returns 1 without touching *status when there is nothing to end. Unlock and close are tried once
// each, without WithRetries.
int PcFaxRoute::End(int* status) {
  if (stopped_ || !lib_) return 1;
  int result = 1;
  auto unlock = reinterpret_cast<PcFaxHandleFn*>(plat::ModuleSymbol(lib_, "PcFaxUnlock"));
  auto close_fn = reinterpret_cast<PcFaxHandleFn*>(plat::ModuleSymbol(lib_, "PcFaxClose"));
  int32_t h = static_cast<int32_t>(handle_);
  if (!unlock || !close_fn) {
    Message(text::kPcFaxApi, -3101);
    Log(5, "<PcFaxEnd> %s\r\n", unlock ? "PcFaxClose" : "PcFaxUnlock");
    *status = -3101;
    result = 0;
  } else {
    int32_t r = unlock(h);
    if (r != 0) {
      Message(text::kPcFaxFail, -3106);
      Log(5, "<PcFaxEnd> PcFaxUnlock = [%d]\r\n", r);
      *status = -3106;
      result = 0;
    }
    // Close is called even after a failed unlock; either failure gives -3106 and a result of 0.
    r = close_fn(h);
    if (r != 0) {
      Message(text::kPcFaxFail, -3106);
      Log(5, "<PcFaxEnd> PcFaxClose = [%d]\r\n", r);
      *status = -3106;
      result = 0;
    }
  }
  // Must follow the calls above, because unlock and close_fn point into the library.
  Release();
  mode_ = 0;
  return result;
}

}  // namespace fax
