// DispatchRequest: the request table's calls on the driver binding. Arguments come from the
// bounded reader only; outputs are written into buffers of our own, of the size the call may
// fill, and go back cut to the block.
#include "dispatch.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "driverbinding/driver_binding.h"
#include "remote_calls.h"
#include "report/kyqutils.h"
#include "requestblock/form_contents.h"
#include "requestblock/request_block.h"

namespace rsv {

namespace {

// Turns one request block into one driver call and leaves the reply in the same block.
// DispatchRequest parses the area and hands the reader to Call, whose switch picks the driver
// function by request number. Call gives back the driver's result plus a pointer and length for
// any output, and WriteReply puts these into the block. The output lies in one Outputs object
// shared by all requests, so a reply must be written before the next request is dispatched.
constexpr size_t kTextOut = 4096;  // output texts (attributes, print flags, error texts)

// These buffers live outside Call because the pointer it hands back refers into them until
// WriteReply has run.
struct Outputs {
  std::vector<unsigned char> area = std::vector<unsigned char>(kyreq::kArgAreaSize, 0);
  // The extra byte holds the zero that text_out sets at index 4096, so strlen stops inside the
  // array even when a call fills all 4096 bytes.
  char text[kTextOut + 1] = {};
  std::vector<unsigned char> native, wire;  // form contents: the call's entries, as sent
};

// Returns the driver's result. *returned and *length are set only when there is output to send, so
// the caller must preset them to null and 0.
int Call(kyreq::RequestReader& r, Outputs& out, const void** returned, size_t* length) {
  using namespace kyd;
  auto I = [&](int a) { return r.Int(a); };
  auto T = [&](int a) { return r.Text(a); };
  auto D = [&](int a) { return r.Double(a); };
  // Takes the driver's result as its argument, so the call has already filled out.text when this
  // body runs. A negative result sends no text; "abc" is sent with length 4, its zero included.
  auto text_out = [&](int result) {
    if (result >= 0) {
      out.text[kTextOut] = 0;
      *returned = out.text;
      *length = std::strlen(out.text) + 1;
    }
    return result;
  };
  auto area_out = [&](int result, size_t bytes) {
    if (result >= 0) {
      *returned = out.area.data();
      *length = bytes;
    }
    return result;
  };
  // For calls whose result is a count of fixed-size entries: 3 entries of 20 bytes send 60 bytes,
  // and a count of 0 or less gives a length of 0.
  auto per_result = [&](int result, size_t unit) {
    return area_out(result, result > 0 ? static_cast<size_t>(result) * unit : 0);
  };
  // Entries that hold addresses of this process's texts: their number first (the calls take a
  // null area for it), then the entries into room of their size, sent as items and texts.
  auto contents = [&](const std::function<int(void*)>& call) {
    int n = call(nullptr);
    if (n <= 0) return area_out(n, 0);  // no entries: the slots alone
    // The entry size depends on the request number, which lets one lambda serve requests 43, 44,
    // 45 and 102.
    out.native.assign(static_cast<size_t>(n) * kyreq::FormContentsEntrySize(r.number()), 0);
    int result = call(out.native.data());
    if (result <= 0) return area_out(result, 0);
    // The second call may report another count than the first. With room for n = 3 and a result of
    // 5, only 3 entries are encoded, so the encoder stays inside native.
    out.wire = kyreq::EncodeFormContents(r.number(), out.native.data(), std::min(result, n));
    *returned = out.wire.data();
    *length = out.wire.size();
    return result;
  };
  // The case numbers are the request numbers carried in the block, so renumbering one breaks
  // callers that send it. I, T and D take the argument's position in the request, counted from 0.
  switch (r.number()) {
    case 0: return KyInitEx(T(0));
    case 1: return KyInit();
    case 2: return KyQuit(I(0));
    case 3: return KySetForm(I(0), T(1), I(2));
    case 4: return KyEndPage(I(0));
    case 5: return KysOut(I(0), T(1), T(2));
    case 6: return KyiOut(I(0), T(1), I(2));
    case 7: return KylOut(I(0), T(1), I(2));
    case 8: return KyrOut(I(0), T(1), D(2));
    case 9: return KyrOutl(I(0), T(1), D(2));
    case 10: return KysOutn(I(0), T(1), I(2), T(3));
    case 11: return KyiOutn(I(0), T(1), I(2), I(3));
    case 12: return KylOutn(I(0), T(1), I(2), I(3));
    case 13: return KyrOutn(I(0), T(1), I(2), D(3));
    case 14: return KyrOutnl(I(0), T(1), I(2), D(3));
    case 15: return KyTest(I(0));
    case 16: return KyCopy(I(0), I(1));
    case 17: return KyAdjust(I(0), I(1), I(2));
    case 18: return KyPage(I(0), T(1));
    case 19: return KySetPrinter(I(0), T(1), T(2));
    case 20: return KyComout(I(0), T(1));
    case 21: return KyGetStatus(I(0));
    case 22: return KyAdjustd(I(0), T(1), I(2), I(3));
    case 23: return KyAdjustm(I(0), T(1), I(2), I(3));
    case 24: return KySeqOut(I(0), T(1));
    case 25: return KyStack(I(0));
    case 26: return KyStackOut(I(0));
    case 27: return KyStartSendFax(I(0), T(1), T(2));
    case 28: return KyEndSendFax(I(0));
    case 29: return KyEnablePreview(I(0), I(1), I(2));
    case 30: return KyPreviewStartPage(I(0));
    case 31: return KyPreviewEndPage(I(0));
    case 32: return KySetSpoolMode(I(0));
    case 33: return KySetPageCount(I(0), I(1), I(2));
    case 34: return KyPaperEject(I(0));
    case 35: return KyAttribute(I(0), T(1), T(2));
    case 36: return KyAttributen(I(0), T(1), I(2), T(3));
    case 37: return text_out(KyGetAttribute(I(0), T(1), T(2), out.text));
    case 38: {
      // One flag per recorded page, which may be many more than any fixed buffer holds: the
      // number first, then room for the flags and their zero.
      int n = KyGetPrintFlag(I(0), nullptr);
      if (n < 0) return n;
      // One byte more than the count: 3 flags get 4 bytes, and a count of 0 still leaves room for
      // the zero.
      out.wire.assign(static_cast<size_t>(n) + 1, 0);
      int result = KyGetPrintFlag(I(0), reinterpret_cast<char*>(out.wire.data()));
      if (result >= 0) {
        // Set again after the driver has written, so the strlen below ends within the vector
        // whatever the call put in the last byte.
        out.wire.back() = 0;
        *returned = out.wire.data();
        *length = std::strlen(reinterpret_cast<const char*>(out.wire.data())) + 1;
      }
      return result;
    }
    case 39: return KySetSubForm(I(0), T(1));
    case 40: return KyCheckSpace(I(0), T(1));
    case 41: return KySetRecord(I(0), T(1), I(2));
    // The size sent is fixed, since the result here is not used as a count.
    case 42: return area_out(KyGetFormInfo(I(0), out.area.data()), kyreq::kFormInfoSize);
    case 43: return contents([&](void* o) { return KyGetSubFormName(I(0), o); });
    case 44: return contents([&](void* o) { return KyGetRecordInfo(I(0), T(1), o); });
    case 45: return contents([&](void* o) { return KyGetFieldInfo(I(0), T(1), T(2), o); });
    case 46: return KyAbortDoc(I(0));
    case 47: return KyEndRecord(I(0));
    // Argument 1 is passed over and 0 goes in its place; the later arguments keep their positions
    // 2 to 4.
    case 48: return KySetQuery(I(0), 0, T(2), T(3), I(4));  // our own (no) window
    case 49: return KyCondition(I(0), T(1), I(2));
    case 50: return KyExecQuery(I(0));
    case 51: return KyPrint(I(0));
    case 52: return KySetDocName(T(0));
    case 53: return KySetDocName2(I(0), T(1));
    case 54: return KyGetManageNum(I(0));
    case 55: return KyTestPalette(I(0));
    case 56: return KyEnablePrintBTN(I(0), I(1));
    case 57: return KySetUseOrdwell(I(0));
    case 58: return KySetDocumentSaveMode(I(0), I(1), I(2), T(3), I(4));
    case 59: return KySetServerName(T(0));
    case 60: return KySetOutputVPrinter(I(0), T(1));
    case 61: return KySetOutputVPrinter2(I(0), T(1));
    case 62: return KySetOutputPrinter(I(0), T(1), I(2));
    // Arguments 2 and 3 are read together, and the driver gets the length that the reader reports
    // in n, not a count taken separately with I(3).
    case 63: {
      int n = 0;
      const unsigned char* records = r.Bytes(2, 3, &n);
      return KyBufferedOut(I(0), I(1), records, n);
    }
    // The return value of KyGetErrorString is not used; the 0 given to text_out makes the text go
    // back each time.
    case 64: {
      KyGetErrorString(out.text);
      return text_out(0);
    }
    case 65: return KyDebugPrint(T(0), I(1));
    case 66: return KySetSpoolFileName(T(0));
    case 67: return KyPreLoadForm(I(0), T(1), I(2));
    case 68: return KySetPrinterGroup(I(0), T(1));
    case 69: return KySetPrinterKind(I(0), I(1));
    case 70: return KyLoadDriver(I(0));
    case 71: return KyFreeDriver();
    case 72: return 0;
    // Answered with 0 without calling the driver.
    case 73: return KySetUserName(I(0), T(1));
    case 74: return KySetComputerName(I(0), T(1));
    case 75: return KySetSpoolFileName2(I(0), T(1));
    case 76: return KyEndDoc(I(0));
    case 77: return KyAdjustd2(I(0), I(1), I(2));
    case 78: return KyAdjustm2(I(0), I(1), I(2));
    case 79: return KyFeed(I(0), I(1), I(2));
    case 80: return KyNotUseServer();
    case 81: return KySetClientInfo(T(0), T(1));
    case 82: return KySetClientInfo2(I(0), T(1), T(2));
    case 83: return KySetUseSaveMode();
    case 84: return KySetUseSaveMode2(I(0));
    case 85: return KySetCalcMode(I(0), I(1));
    case 86: return KyOutputQuery(I(0), T(1));
    case 87: return KyDebugPrint2(I(0), T(1), I(2));
    case 88: return KySetDuplex(I(0), I(1), I(2));
    case 89: return KySetTray(I(0), I(1));
    case 90: return KySetMachineKind(I(0), I(1));
    case 91: return KySetCSVFileName(I(0), T(1), I(2), I(3));
    case 92: return KySetPreviewAndSpool(I(0));
    case 93: return KySetOutputBin(I(0), I(1));
    case 94: return KySetStaple(I(0), I(1));
    case 95: return KySetSort(I(0), I(1));
    case 96: return KySetPunch(I(0), I(1));
    case 98: return KySendFaxPress(I(0), T(1));
    case 99: return KySetColumn(I(0), T(1), I(2), I(3), I(4), I(5));
    case 100: return KyCheckColumn(I(0), T(1));
    case 101: return per_result(KyGetColumnInfo(I(0), T(1), out.area.data()), 20);
    case 102: return contents([&](void* o) { return KyGetFieldInfo2(I(0), T(1), T(2), T(3), o); });
    case 103: return KySetColumnLayout(I(0), T(1));
    case 104: return KySetColumnId(I(0), I(1));
    case 105: return KySetColumnLayout2(I(0), T(1), I(2), I(3), I(4), I(5));
    case 106: return KySetRecord2(I(0), T(1), I(2), I(3), I(4), I(5));
  }
  // Reached by numbers that have no case, such as 97.
  return kyreq::kUnknownRequest;
}

}  // namespace

// An area that is null or shorter than the header is left untouched, as it has no room for a
// reply.
void DispatchRequest(unsigned char* area, size_t size, bool remote) {
  if (!area || size < kyreq::kHeaderSize) return;
  // Called for each request, with null when it is not remote, so the table passed follows this
  // request's flag and not that of the one before.
  report::CallVtInitRemote(remote ? const_cast<void**>(ForwardingTable()) : nullptr);
  // Written before parsing and before the driver call, so the mark is already in the block while
  // the call runs.
  kyreq::Put32(area + kyreq::kAcceptedAt, 1);
  kyreq::RequestReader reader(area, size);
  if (!reader.Parse()) {
    // The number is read straight from the header because parsing failed; the size check above
    // guarantees those bytes. A known number with bad arguments gets kNotCompleted, a number not
    // in the table kUnknownRequest, and the driver is not called in either case.
    int32_t number = kyreq::Get32(area + kyreq::kNumberAt);
    int32_t result = kyreq::FindRequest(number) ? kyreq::kNotCompleted : kyreq::kUnknownRequest;
    kyreq::WriteReply(area, size, nullptr, result, nullptr, 0);
    return;
  }
  // Created by the first request that parses and then kept, so the large area is not allocated
  // anew for each one.
  static Outputs* out = new Outputs;  // one request at a time: the server is single-threaded
  const void* returned = nullptr;
  size_t length = 0;
  // The object still holds the previous request's text. Without this, a call that succeeds but
  // writes nothing would send that old text; with it, the reply is an empty text of length 1.
  out->text[0] = 0;
  int result = Call(reader, *out, &returned, &length);
  kyreq::WriteReply(area, size, reader.row(), result, returned, length);
}

}  // namespace rsv
