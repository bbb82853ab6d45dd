// Job spool mode chosen before a session (KySetSpoolMode), and the door of this system's
// printer driver: KyFuncCall runs one API call described by an ApiCallRecord (the preview's
// record layouts, plus 1 KyInit and 2 KyQuit) and hands back the printer bytes the back-end
// passed to KyPut2Spool meanwhile, in place of sending them to the spooler.
//
// The record comes without its length: texts are read up to their zero, never beyond the
// record buffer's 2048 bytes, and fixed slots never beyond their room.
#include "printapi/spool_mode.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "call_frame.h"
#include "debug_log.h"
#include "limits.h"
#include "message_text.h"
#include "platform/export.h"
#include "platform/profile.h"
#include "printapi/page_calls.h"
#include "printapi/printapi.h"
#include "printer_settings.h"
#include "session.h"
#include "spool_client.h"

namespace printapi {
namespace {

constexpr size_t kMaxRecord = 2048;  // the session's record buffer
constexpr size_t kNameRoom = 31;     // field-name slot of the field records
constexpr size_t kFormRoom = 260;    // form-name slot of record 3
constexpr int kSequenceError = -8;

// The bytes the back-end hands over during one KyFuncCall. The block is kept from call to
// call (cleared, not freed), so the address handed out stays valid until the next call.
std::vector<char>& SpoolBytes() {
  static std::vector<char> bytes;
  return bytes;
}

int32_t IntAt(const char* rec, size_t at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i)
    u |= static_cast<uint32_t>(static_cast<uint8_t>(rec[at + static_cast<size_t>(i)])) << (8 * i);
  return static_cast<int32_t>(u);
}

double RealAt(const char* rec, size_t at) {
  double d;
  memcpy(&d, rec + at, sizeof d);
  return d;
}

std::string TextAt(const char* rec, size_t at, size_t room = 0) {
  size_t limit = room ? room : kMaxRecord - at;
  return std::string(rec + at, strnlen(rec + at, limit));
}

int RunRecord(const char* rec) {
  KySession& s = Session();
  const int h = s.handle;
  const int code = static_cast<uint8_t>(rec[0]);
  const std::string name = code >= 5 && code <= 14 ? TextAt(rec, 1, kNameRoom) : "";
  switch (code) {
    case 1:
      s.used_from_driver = true;
      WritePrinterHandOver("Emulater", "UseFromDriver", "1");
      return KyInit();
    case 2: {
      int result = KyQuit(h);
      s.used_from_driver = false;
      DeletePrinterHandOver("Emulater", "UseFromDriver");
      return result;
    }
    case 3:
      return KySetForm(h, TextAt(rec, 1, kFormRoom).c_str(), IntAt(rec, 264));
    case 4:
      return KyEndPage(h);
    case 5:
      return KysOut(h, name.c_str(), TextAt(rec, 32).c_str());
    case 6:
      return KyiOut(h, name.c_str(), IntAt(rec, 32));
    case 7:
      return KylOut(h, name.c_str(), IntAt(rec, 32));
    case 8:
      return KyrOut(h, name.c_str(), RealAt(rec, 32));
    case 9:
      return KyrOutl(h, name.c_str(), RealAt(rec, 32));
    case 10:
      return KysOutn(h, name.c_str(), IntAt(rec, 32), TextAt(rec, 36).c_str());
    case 11:
      return KyiOutn(h, name.c_str(), IntAt(rec, 32), IntAt(rec, 36));
    case 12:
      return KylOutn(h, name.c_str(), IntAt(rec, 32), IntAt(rec, 36));
    case 13:
      return KyrOutn(h, name.c_str(), IntAt(rec, 32), RealAt(rec, 40));
    case 14:
      return KyrOutnl(h, name.c_str(), IntAt(rec, 32), RealAt(rec, 40));
    case 15:
      return KyTest(h);
    case 16:
      return KyCopy(h, IntAt(rec, 4));
    case 17:
      return KyAdjust(h, IntAt(rec, 4), IntAt(rec, 8));
    case 18:
      return KyPage(h, TextAt(rec, 1).c_str());
    case 20:
      return KyComout(h, TextAt(rec, 1).c_str());
    case 21:
      return KyGetStatus(h);
    case 22:
      return KyAdjustd(h, TextAt(rec, 12, kFormRoom).c_str(), IntAt(rec, 4), IntAt(rec, 8));
    case 23:
      return KyAdjustm(h, TextAt(rec, 12, kFormRoom).c_str(), IntAt(rec, 4), IntAt(rec, 8));
    case 24:
      return KySeqOut(h, TextAt(rec, 1).c_str());
    case 25:
      return KyStack(h);
    case 26:
      return KyStackOut(h);
    default:
      return 0;
  }
}

int SetSpoolMode(int mode) {
  KySession& s = Session();
  LogF(9, "KySetSpoolMode(%d)\r\n", mode);
  if (s.handle != 0) {
    s.status = kSequenceError;
    LogLastError();
    LogF(2, "KySetSpoolMode(%d) = [%d]\r\n", mode, kSequenceError);
    return kSequenceError;
  }
  WriteSetting("SpoolMode", "Mode", mode != 0 ? "1" : "0");
  LogF(2, "KySetSpoolMode(%d) = [0]\r\n", mode);
  s.status = 0;
  return 0;
}

int FuncCall(int* out_count, const void** out_buffer, const char* record) {
  if (out_count) *out_count = 0;
  SpoolBytes().clear();
  if (!record) return 0;
  int result = RunRecord(record);
  if (!SpoolBytes().empty() && out_count) {
    *out_count = static_cast<int>(SpoolBytes().size());
    if (out_buffer) *out_buffer = SpoolBytes().data();
  }
  return result;
}

}  // namespace

}  // namespace printapi

extern "C" {

PAXMERE_EXPORT int KySetSpoolMode(int mode) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KySetSpoolModeRemote(mode);
  return printapi::Guard([&] { return printapi::SetSpoolMode(mode); });
}

PAXMERE_EXPORT int KyFuncCall(int* out_count, const void** out_buffer, const char* record,
                              int /*reserved*/) {
  return printapi::Guard([&] { return printapi::FuncCall(out_count, out_buffer, record); });
}

PAXMERE_EXPORT int KyPut2Spool(int count, const void* bytes) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (count <= 0 || !bytes) return 1;
  try {
    std::vector<char>& spool = printapi::SpoolBytes();
    const char* p = static_cast<const char*>(bytes);
    spool.insert(spool.end(), p, p + count);
    return 1;
  } catch (...) {
    return 0;  // no memory: the bytes collected before stay
  }
}

}  // extern "C"
