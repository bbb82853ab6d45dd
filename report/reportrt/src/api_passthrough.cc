// The calls of printapi that the report writer has nothing to add to: the printer, port and
// driver lists, the Windows printer helpers, the print manager's and the viewer's calls and the
// back-ends' callbacks. A report program links libreportrt.so in place of libprintapi.so, so
// every call that printapi.h declares must be here too, or the program does not link. Each one
// goes to printapi's entry of the same name in the frame of every export (depth, trace,
// ignored-error filter); none prints a page, so none is recorded.
//
// printapi.h is included here, alone in its unit, so that the compiler holds each of these
// definitions to printapi's declaration: the signatures cannot drift apart.
#include <string>
#include <type_traits>

#include "api_frame.h"
#include "platform/export.h"
#include "platform/module.h"
#include "printapi/printapi.h"

using namespace rrt;

#define RRT_PASS_ONLY_CALLS(X)                                                                 \
  X(CheckPortNameByEnumPorts4Win32) X(CheckPrinterAndPort4Win32) X(GetDefaultPrinter4Win32)    \
  X(GetPcFaxPrinter) X(SetPrinterPort4Win32) X(KyCallFunc4PM) X(KyEnumDrivers)                 \
  X(KyEnumPPDFileData) X(KyEnumPorts) X(KyEnumPrinters) X(KyEnumPrintersTS) X(KyFuncCall)      \
  X(KyGetBmpFileName) X(KyGetFieldBuffer) X(KyOWViewerSetStatus) X(KyPmPageListHandle)         \
  X(KyPrintStart4PM) X(KyPut2Spool) X(KyPutPointer) X(KySetFieldBufPtr)                        \
  X(KySetPreviewInfoFunction) X(KySetUseFromOWViewer) X(KyThisPagePrintOk) X(KyUseFromPrSvr)

namespace {

// printapi's entries, bound from the module the driver binding holds; bound again when the
// binding was let go and loaded anew.
struct PassEntries {
  void* module = nullptr;
#define RRT_PASS_SLOT(name) decltype(&::name) name = nullptr;
  RRT_PASS_ONLY_CALLS(RRT_PASS_SLOT)
#undef RRT_PASS_SLOT
};

PassEntries& Entries() {
  static PassEntries e;
  if (e.module != D().module) {
    e = PassEntries{};
    e.module = D().module;
    auto m = static_cast<plat::ModuleHandle>(e.module);
#define RRT_PASS_BIND(name) \
  if (m) e.name = reinterpret_cast<decltype(&::name)>(plat::ModuleSymbol(m, #name));
    RRT_PASS_ONLY_CALLS(RRT_PASS_BIND)
#undef RRT_PASS_BIND
  }
  return e;
}

// The trace line's arguments: numbers in decimal, input texts quoted, other pointers as 0 or *.
void TraceArg(std::string& out, long v) { out += std::to_string(v); }
void TraceArg(std::string& out, const char* s) { out += Fmt("\"%.256s\"", Z(s)); }
template <typename T>
  requires std::is_pointer_v<T>
void TraceArg(std::string& out, T p) {
  out += p ? "*" : "0";
}
template <typename... A>
std::string TraceText(const char* name, A... a) {
  std::string out = std::string(name) + "(";
  bool first = true;
  auto one = [&](auto v) {
    if (!first) out += ", ";
    first = false;
    if constexpr (std::is_integral_v<decltype(v)>)
      TraceArg(out, static_cast<long>(v));
    else
      TraceArg(out, v);
  };
  (one(a), ...);
  (void)one;  // no arguments: never called
  return out + ")";
}

// One call passed to printapi. A missing entry answers -32; a call printapi declares void
// answers nothing, one that gives a text gives null then.
template <auto Slot, typename... A>
auto Forward(const char* name, A... a) {
  using R = decltype((Entries().*Slot)(a...));
  auto trace = [&] { return TraceText(name, a...); };
  if constexpr (std::is_void_v<R>) {
    Run(
        [&] {
          auto f = Entries().*Slot;
          if (!f) return -32;
          f(a...);
          return 0;
        },
        kNever, NoRecord, trace);
  } else if constexpr (std::is_pointer_v<R>) {
    R out = nullptr;
    Run(
        [&] {
          auto f = Entries().*Slot;
          if (!f) return -32;
          out = f(a...);
          return 0;
        },
        kNever, NoRecord, trace);
    return out;
  } else {
    return Run(
        [&] {
          auto f = Entries().*Slot;
          return f ? f(a...) : -32;
        },
        kNever, NoRecord, trace);
  }
}

}  // namespace

#define RRT_FORWARD(ret, name, params, args) \
  PAXMERE_EXPORT ret name params { return Forward<&PassEntries::name>(#name RRT_MORE_ARGS args); }
#define RRT_MORE_ARGS(...) __VA_OPT__(, ) __VA_ARGS__

extern "C" {

RRT_FORWARD(int, CheckPortNameByEnumPorts4Win32, (const char* name), (name))
RRT_FORWARD(int, CheckPrinterAndPort4Win32, (const char* printer, const char* port),
            (printer, port))
RRT_FORWARD(int, GetDefaultPrinter4Win32, (char* out), (out))
RRT_FORWARD(int, GetPcFaxPrinter, (const char* name, char* out), (name, out))
RRT_FORWARD(int, SetPrinterPort4Win32, (const char* port), (port))
RRT_FORWARD(int, KyCallFunc4PM, (int func, int a, void* p, char* text, int n),
            (func, a, p, text, n))
RRT_FORWARD(int, KyEnumDrivers, (char* buffer, int length, short* count), (buffer, length, count))
RRT_FORWARD(int, KyEnumPPDFileData,
            (const char* ppd_file, const char* key_name, const char* key_kind, char* buffer,
             int length, short* count),
            (ppd_file, key_name, key_kind, buffer, length, count))
RRT_FORWARD(int, KyEnumPorts, (char* buffer, int length, short* count), (buffer, length, count))
RRT_FORWARD(int, KyEnumPrinters, (char* buffer, int length, short* count),
            (buffer, length, count))
RRT_FORWARD(int, KyEnumPrintersTS, (char* buffer, int length, short* count, int with_driver),
            (buffer, length, count, with_driver))
RRT_FORWARD(int, KyFuncCall,
            (int* out_count, const void** out_buffer, const char* record, int reserved),
            (out_count, out_buffer, record, reserved))
RRT_FORWARD(const char*, KyGetBmpFileName, (int index), (index))
RRT_FORWARD(int, KyGetFieldBuffer, (void* slots), (slots))
RRT_FORWARD(void, KyOWViewerSetStatus, (int status), (status))
RRT_FORWARD(int, KyPmPageListHandle, (const char* text), (text))
RRT_FORWARD(int, KyPrintStart4PM,
            (int handle, char* doc_file, int start, int end, char* kind, char* port,
             void* notify_window, char* doc_name, int index, void* doc_info),
            (handle, doc_file, start, end, kind, port, notify_window, doc_name, index, doc_info))
RRT_FORWARD(int, KyPut2Spool, (int count, const void* bytes), (count, bytes))
RRT_FORWARD(void, KyPutPointer,
            (void* page, void* field, void* subform, void* record, int nfield, int nsubform,
             int nrecord, void* line, void* box, void* text, void* bitmap, int nline, int nbox,
             int ntext, int nbitmap, void* hdr, void* com),
            (page, field, subform, record, nfield, nsubform, nrecord, line, box, text, bitmap,
             nline, nbox, ntext, nbitmap, hdr, com))
RRT_FORWARD(void, KySetFieldBufPtr, (void* table, int count), (table, count))
RRT_FORWARD(int, KySetPreviewInfoFunction, (KyPreviewInfoCallback callback), (callback))
RRT_FORWARD(int, KySetUseFromOWViewer, (void), ())
RRT_FORWARD(int, KyThisPagePrintOk, (void), ())
RRT_FORWARD(void, KyUseFromPrSvr, (const char* name), (name))

}  // extern "C"
