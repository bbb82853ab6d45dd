// The calls of libreportrt.so that pass to printapi: group P (recorded when they succeed),
// group Z (always recorded), group N (never recorded), the record and space calls (to printapi
// only without a report form), the query calls, and the library's ordinal table.
#include <cstdint>
#include <cstring>

#include "api_frame.h"
#include "platform/export.h"
#include "query/query_print.h"
#include "report/settings_path.h"

// Each export hands a frame function, Run or RunZ, the work as a lambda, a rule or function for
// recording it in the batch, and a lambda that formats the trace line. Macros generate the regular
// exports, and those that do not fit a macro are written out with the same parts. The query
// exports work through queryprint instead of the driver, and KyExecQuery lends it this library's
// own exports as callbacks. The ordinal table at the end numbers the exports from 1 to 102 without
// a gap.
PAXMERE_FILE_VERSION("1.0.0.0")

using namespace rrt;

namespace {
// An empty name reaches printapi as a null pointer.
const char* NullIfEmpty(const char* s) { return s && *s ? s : nullptr; }

// A form name through the form search path, as KyAdjustd and KyAdjustm pass it.
std::string Resolved(const char* form) {
  // A null form and an empty one can both come back as an empty string, so a caller that must keep
  // them apart has to test its own pointer, as KyAdjustd and KyAdjustm do.
  if (!form) return {};
  // Starts at 0 so that only a negative value set by the search rejects the result.
  int status = 0;
  const char* found = report::GetSearchPath(form, &status);
  // The caller's own name is kept when the search returns null, a negative status or an empty
  // text, so a form that is not on the path still reaches printapi under the name given. Either
  // choice is copied into the returned string, which therefore does not depend on the search's
  // buffer.
  return found && status >= 0 && *found ? found : form;
}
}  // namespace

// P: passed through, recorded with the arguments after the handle when r >= 0.
#define RRT_P(name, params, args, rec_args, format, ...)                                  \
  PAXMERE_EXPORT int name params {                                                        \
    return Run([&] { return Pass<&Driver::name> args; }, kIfOk,                           \
               [&](BatchObject* b) { return Batch##name rec_args; },                      \
               [&] { return Fmt(format, __VA_ARGS__); });                                 \
  }
// Z: passed through, always recorded, and 0 to the caller whatever printapi answers (its
// answer goes to the trace).
#define RRT_Z(name, params, call, rec_args, format, ...)                                  \
  PAXMERE_EXPORT int name params {                                                        \
    return RunZ([&] { return call; },                                                     \
                [&](BatchObject* b) { return Batch##name rec_args; },                     \
                [&] { return Fmt(format, __VA_ARGS__); });                                \
  }
// N: passed through, never recorded.
#define RRT_N(name, params, call, format, ...)                                            \
  PAXMERE_EXPORT int name params {                                                        \
    return Run([&] { return call; }, kNever, NoRecord,                                    \
               [&] { return Fmt(format, __VA_ARGS__); });                                 \
  }

extern "C" {

// The lists are in parentheses so that their commas do not split the macro's arguments. Here
// KyCopy(h, n) runs Pass<&Driver::KyCopy>(h, n) and on success BatchKyCopy(b, n). The name b is
// the BatchObject parameter of the recording lambda, so an export's own parameter must not be
// called b: it would be hidden there, which is why the lists go from a to c. Calls without a
// handle, such as KySetSpoolMode, record their whole argument list.
RRT_P(KyCopy, (int h, int n), (h, n), (b, n), "KyCopy(%d, %d)", h, n)
RRT_P(KyAdjust, (int h, int x, int y), (h, x, y), (b, x, y), "KyAdjust(%d, %d, %d)", h, x, y)
RRT_P(KyPage, (int h, const char* t), (h, t), (b, t), "KyPage(%d, \"%.128s\")", h, Z(t))
RRT_P(KySetPrinter, (int h, const char* k, const char* p), (h, k, p), (b, k, p),
      "KySetPrinter(%d, \"%.128s\", \"%.128s\")", h, Z(k), Z(p))
RRT_P(KyComout, (int h, const char* t), (h, t), (b, t), "KyComout(%d, \"%.256s\")", h, Z(t))
RRT_P(KyGetStatus, (int h), (h), (b), "KyGetStatus(%d)", h)
RRT_P(KySeqOut, (int h, const char* t), (h, t), (b, t), "KySeqOut(%d, \"%.256s\")", h, Z(t))
RRT_P(KyStack, (int h), (h), (b), "KyStatck(%d)", h)
RRT_P(KyStartSendFax, (int h, const char* a, const char* c), (h, a, c), (b, a, c),
      "KyStartSendFax(%d, \"%.256s\", \"%.256s\")", h, Z(a), Z(c))
RRT_P(KyEnablePreview, (int h, int on, int in), (h, on, in), (b, on, in),
      "KyEnablePreview(%d, %d, %d)", h, on, in)
RRT_P(KyPreviewStartPage, (int h), (h), (b), "KyPreviewStartPage(%d)", h)
RRT_P(KySetSpoolMode, (int mode), (mode), (b, mode), "KySetSpoolMode(%d)", mode)
RRT_P(KyPaperEject, (int h), (h), (b), "KyPaperEject(%d)", h)
RRT_P(KyEndDoc, (int h), (h), (b), "KyEndDoc(%d)", h)
RRT_P(KyTestPalette, (int h), (h), (b), "KyTestPalette(%d)", h)
RRT_P(KySetOutputVPrinter, (int h, const char* n), (h, n), (b, n),
      "KySetOutputVPrinter(%d, \"%.256s\")", h, Z(n))
RRT_P(KySetOutputVPrinter2, (int h, const char* n), (h, n), (b, n),
      "KySetOutputVPrinter2(%d, \"%.256s\")", h, Z(n))
RRT_P(KySetOutputPrinter, (int h, const char* n, int k), (h, n, k), (b, n, k),
      "KySetOutputPrinter(%d, \"%.256s\", %d)", h, Z(n), k)
RRT_P(KySetSpoolFileName, (const char* n), (n), (b, n), "KySetSpoolFileName(\"%.256s\")", Z(n))
RRT_P(KyPreLoadForm, (int h, const char* f, int n), (h, f, n), (b, f, n),
      "KyPreLoadForm(%d, \"%.256s\", %d)", h, Z(f), n)
RRT_P(KySetPrinterGroup, (int h, const char* g), (h, g), (b, g),
      "KySetPrinterGroup(%d, \"%.256s\")", h, Z(g))
RRT_P(KySetPrinterKind, (int h, int k), (h, k), (b, k), "KySetPrinterKind(%d, %d)", h, k)
RRT_P(KySetUserName, (int h, const char* n), (h, n), (b, n), "KySetUserName(%d, \"%.256s\")", h,
      Z(n))
RRT_P(KySetComputerName, (int h, const char* n), (h, n), (b, n),
      "KySetComputerName(%d, \"%.256s\")", h, Z(n))
RRT_P(KySetDuplex, (int h, int a, int c), (h, a, c), (b, a, c), "KySetDuplex(%d, %d, %d)", h, a, c)
RRT_P(KySetTray, (int h, int n), (h, n), (b, n), "KySetTray(%d, %d)", h, n)
RRT_P(KySetMachineKind, (int h, int n), (h, n), (b, n), "KySetMachineKind(%d, %d)", h, n)
RRT_P(KySetCSVFileName, (int h, const char* f, int l, int m), (h, f, l, m), (b, f, l, m),
      "KySetCSVFileName(%d, \"%.256s\", %d, %d)", h, Z(f), l, m)
RRT_P(KySetPreviewAndSpool, (int flag), (flag), (b, flag), "KySetPreviewAndSpool(%d)", flag)
RRT_P(KySetOutputBin, (int h, int n), (h, n), (b, n), "KySetOutputBin(%d, %d)", h, n)
RRT_P(KySetStaple, (int h, int n), (h, n), (b, n), "KySetStaple(%d, %d)", h, n)
RRT_P(KySetSort, (int h, int n), (h, n), (b, n), "KySetSort(%d, %d)", h, n)
RRT_P(KySetPunch, (int h, int n), (h, n), (b, n), "KySetPunch(%d, %d)", h, n)
RRT_P(KySendFaxPress, (int h, const char* t), (h, t), (b, t), "KySendFaxPress(%d, \"%.256s\")", h,
      Z(t))

PAXMERE_EXPORT int KyAdjustd2(int h, int x, int y) {
  // Written out because RRT_P always builds Pass<&Driver::name>, while this call goes through the
  // function DrvKyAdjustd2. The recording rule is the same as in group P: kIfOk, with the handle
  // left out of the record.
  return Run([&] { return DrvKyAdjustd2(h, x, y); }, kIfOk,
             [&](BatchObject* b) { return BatchKyAdjustd2(b, x, y); },
             [&] { return Fmt("KyAdjustd2(%d, %d, %d)", h, x, y); });
}
PAXMERE_EXPORT int KyAdjustm2(int h, int x, int y) {
  // As in KyAdjustd2, the work, the record and the trace must name the same call; a mix-up with
  // the KyAdjustd2 functions would still compile, since the arguments have the same types.
  return Run([&] { return DrvKyAdjustm2(h, x, y); }, kIfOk,
             [&](BatchObject* b) { return BatchKyAdjustm2(b, x, y); },
             [&] { return Fmt("KyAdjustm2(%d, %d, %d)", h, x, y); });
}
PAXMERE_EXPORT int KyFeed(int h, int a, int c) {
  // Both numbers go to the record unchanged and in the same order; the handle appears only in the
  // call and in the trace.
  return Run([&] { return DrvKyFeed(h, a, c); }, kIfOk,
             [&](BatchObject* b) { return BatchKyFeed(b, a, c); },
             [&] { return Fmt("KyFeed(%d, %d, %d)", h, a, c); });
}
PAXMERE_EXPORT int KySetSpoolFileName2(int h, const char* n) {
  // Unlike KySetSpoolFileName, this one takes a handle. The record still holds just the name, so
  // the two calls record the same argument through different batch functions.
  return Run([&] { return DrvKySetSpoolFileName2(h, n); }, kIfOk,
             [&](BatchObject* b) { return BatchKySetSpoolFileName2(b, n); },
             [&] { return Fmt("KySetSpoolFileName2(%d, \"%.256s\")", h, Z(n)); });
}

// KyAdjustd and KyAdjustm pass, record and trace the form name found on the search path.
PAXMERE_EXPORT int KyAdjustd(int h, const char* form, int x, int y) {
  // This string must live until Run returns, because p points into it and the three lambdas use p.
  std::string path = Resolved(form);
  // Tests form, not path, so that a null form stays null for printapi; path.c_str() alone would
  // turn it into an empty string.
  const char* p = form ? path.c_str() : nullptr;
  // The call, the record and the trace share p. A batch record therefore holds the name that was
  // found and does not depend on a later search giving the same answer.
  return Run([&] { return Pass<&Driver::KyAdjustd>(h, p, x, y); }, kIfOk,
             [&](BatchObject* b) { return BatchKyAdjustd(b, p, x, y); },
             [&] { return Fmt("KyAdjustd(%d, \"%.256s\", %d, %d)", h, Z(p), x, y); });
}
PAXMERE_EXPORT int KyAdjustm(int h, const char* form, int x, int y) {
  // Searched once, before Run, so that the three lambdas below cannot see different results; the
  // string also owns the text that p points to.
  std::string path = Resolved(form);
  // Keeps a null form null, as in KyAdjustd.
  const char* p = form ? path.c_str() : nullptr;
  return Run([&] { return Pass<&Driver::KyAdjustm>(h, p, x, y); }, kIfOk,
             [&](BatchObject* b) { return BatchKyAdjustm(b, p, x, y); },
             [&] { return Fmt("KyAdjustm(%d, \"%.256s\", %d, %d)", h, Z(p), x, y); });
}

// Its output text starts empty; nothing of it is recorded.
PAXMERE_EXPORT int KyGetPrintFlag(int h, char* out) {
  // Done before Run so that the caller and the trace find a terminated string even when the call
  // fails without writing anything. A null buffer is passed on as it is.
  if (out) *out = 0;
  // The record gets null in place of out, since the caller's buffer has no meaning outside this
  // call. The trace prints the buffer itself, or an empty text when there is none.
  return Run([&] { return Pass<&Driver::KyGetPrintFlag>(h, out); }, kIfOk,
             [&](BatchObject* b) { return BatchKyGetPrintFlag(b, nullptr); },
             [&] { return Fmt("KyGetPrintFlag(%d, \"%.128s\")", h, out ? out : ""); });
}

// Callers of this group cannot detect a failure from the return value, which is 0 in each case.
// The macro takes the whole call as an expression, so entries that go through a Drv function, such
// as KySetClientInfo2, fit here too. The parameter name b stays reserved for the BatchObject, as
// in group P.
RRT_Z(KyEnablePrintBTN, (int h, int on), Pass<&Driver::KyEnablePrintBTN>(h, on), (b, on),
      "KyEnablePrintBTN(%d, %d)", h, on)
RRT_Z(KySetUseOrdwell, (int n), Pass<&Driver::KySetUseOrdwell>(n), (b, n), "KySetUseOrdwell(%d)",
      n)
RRT_Z(KySetDocumentSaveMode, (int h, int a, int c, const char* t, int d),
      Pass<&Driver::KySetDocumentSaveMode>(h, a, c, t, d), (b, a, c, t, d),
      "KySetDocumentSaveMode(%d, %d, %d, \"%.256s\", %d)", h, a, c, Z(t), d)
RRT_Z(KySetServerName, (const char* n), Pass<&Driver::KySetServerName>(n), (b, n),
      "KySetServerName(\"%.256s\")", Z(n))
RRT_Z(KySetDocName, (const char* n), Pass<&Driver::KySetDocName>(n), (b, n),
      "KySetDocName(\"%.256s\")", Z(n))
RRT_Z(KySetDocName2, (int h, const char* n), Pass<&Driver::KySetDocName2>(h, n), (b, n),
      "KySetDocName2(%d, \"%.256s\")", h, Z(n))
RRT_Z(KySetClientInfo, (const char* a, const char* c), Pass<&Driver::KySetClientInfo>(a, c),
      (b, a, c), "KySetClientInfo(\"%.256s\", \"%.256s\")", Z(a), Z(c))
RRT_Z(KySetClientInfo2, (int h, const char* a, const char* c), DrvKySetClientInfo2(h, a, c),
      (b, a, c), "KySetClientInfo2(%d, \"%.256s\", \"%.256s\")", h, Z(a), Z(c))
RRT_Z(KySetUseSaveMode2, (int h), DrvKySetUseSaveMode2(h), (b), "KySetUseSaveMode2(%d)", h)

PAXMERE_EXPORT int KyNotUseServer(void) {
  // Written out because RRT_Z passes its trailing arguments to Fmt after a comma, and a call
  // without parameters has none to give. The record likewise holds only the call itself.
  return RunZ([&] { return Pass<&Driver::KyNotUseServer>(); },
              [&](BatchObject* b) { return BatchKyNotUseServer(b); },
              [&] { return std::string("KyNotUseServer()"); });
}
PAXMERE_EXPORT int KySetUseSaveMode(void) {
  // No handle and no arguments, so it is written out like KyNotUseServer; KySetUseSaveMode2 has a
  // handle to print and can use the macro.
  return RunZ([&] { return Pass<&Driver::KySetUseSaveMode>(); },
              [&](BatchObject* b) { return BatchKySetUseSaveMode(b); },
              [&] { return std::string("KySetUseSaveMode()"); });
}

// With no recording lambda in this group, b is free as a parameter name, as in KySetColumn. Output
// structures are traced by address, not by content. Where NullIfEmpty is used it affects only the
// call; the trace still gets the caller's own text. In the record and space calls below, the
// OpenForm test sits inside the call expression, so with a report form open they still go through
// Run and give it 0 without reaching printapi.
RRT_N(KyGetFormInfo, (int h, FormInfo* out), Pass<&Driver::KyGetFormInfo>(h, out),
      "KyGetFormInfo(%d, {%p})", h, static_cast<void*>(out))
RRT_N(KyGetSubFormName, (int h, SubFormInfo* out), Pass<&Driver::KyGetSubFormName>(h, out),
      "KyGetSubFormName(%d, {%p})", h, static_cast<void*>(out))
RRT_N(KyGetRecordInfo, (int h, const char* s, RecordInfo* out),
      Pass<&Driver::KyGetRecordInfo>(h, NullIfEmpty(s), out), "KyGetRecordInfo(%d, \"%.64s\", {%p})",
      h, Z(s), static_cast<void*>(out))
RRT_N(KyGetFieldInfo, (int h, const char* s, const char* r, FieldInfo* out),
      Pass<&Driver::KyGetFieldInfo>(h, NullIfEmpty(s), NullIfEmpty(r), out),
      "KyGetFieldInfo(%d, \"%.64s\", \"%.64s\", {%p})", h, Z(s), Z(r), static_cast<void*>(out))
RRT_N(KySetColumn, (int h, const char* n, int a, int b, int c, int d),
      Pass<&Driver::KySetColumn>(h, n, a, b, c, d), "KySetColumn(%d, \"%.64s\", %d, %d, %d, %d)",
      h, Z(n), a, b, c, d)
RRT_N(KyCheckColumn, (int h, const char* n), Pass<&Driver::KyCheckColumn>(h, n),
      "KyCheckColumn(%d, \"%.64s\")", h, Z(n))
RRT_N(KyGetColumnInfo, (int h, const char* n, void* info), DrvKyGetColumnInfo(h, n, info),
      "KyGetColumnInfo(%d, \"%.64s\", {%p})", h, Z(n), info)
RRT_N(KyGetFieldInfo2, (int h, const char* a, const char* b, const char* c, FieldInfo* info),
      DrvKyGetFieldInfo2(h, a, b, c, info), "KyGetFieldInfo2(%d, \"%.64s\", \"%.64s\", \"%.64s\", {%p})",
      h, Z(a), Z(b), Z(c), static_cast<void*>(info))
RRT_N(KySetColumnLayout, (int h, const char* n), Pass<&Driver::KySetColumnLayout>(h, n),
      "KySetColumnLayout(%d, \"%.64s\")", h, Z(n))
RRT_N(KySetColumnLayout2, (int h, const char* n, int a, int b, int c, int d),
      Pass<&Driver::KySetColumnLayout2>(h, n, a, b, c, d),
      "KySetColumnLayout2(%d, \"%.64s\", %d, %d, %d, %d)", h, Z(n), a, b, c, d)
RRT_N(KySetColumnId, (int h, int id), Pass<&Driver::KySetColumnId>(h, id), "KySetColumnId(%d, %d)",
      h, id)

// Record and space calls: nothing with a report form open (the engine selects its own).
RRT_N(KySetSubForm, (int h, const char* n), OpenForm() ? 0 : Pass<&Driver::KySetSubForm>(h, NullIfEmpty(n)),
      "KySetSubForm(%d, \"%.64s\")", h, Z(n))
RRT_N(KySetRecord, (int h, const char* n, int m),
      OpenForm() ? 0 : Pass<&Driver::KySetRecord>(h, NullIfEmpty(n), m),
      "KySetRecord(%d, \"%.64s\", %d)", h, Z(n), m)
RRT_N(KySetRecord2, (int h, const char* n, int a, int b, int c, int d),
      OpenForm() ? 0 : DrvKySetRecord2(h, NullIfEmpty(n), a, b, c, d),
      "KySetRecord2(%d, \"%.64s\", %d, %d, %d, %d)", h, Z(n), a, b, c, d)
RRT_N(KySetRecordEx, (int h, const char* n, int m, int c, const char** f, const char** t),
      OpenForm() ? 0 : DrvKySetRecordEx(h, NullIfEmpty(n), m, c, f, t),
      "KySetRecordEx(%d, \"%.64s\", %d, %d, [%p], [%p])", h, Z(n), m, c,
      static_cast<const void*>(f), static_cast<const void*>(t))
RRT_N(KyCheckSpace, (int h, const char* n), OpenForm() ? 0 : Pass<&Driver::KyCheckSpace>(h, n),
      "KyCheckSpace(%d, \"%.64s\")", h, Z(n))
RRT_N(KyCheckSpaceEx, (int h, const char* n, int c, const char** f, const char** t),
      OpenForm() ? 0 : DrvKyCheckSpaceEx(h, n, c, f, t),
      "KyCheckSpaceEx(%d, \"%.64s\", %d, [%p], [%p])", h, Z(n), c, static_cast<const void*>(f),
      static_cast<const void*>(t))

// Returns its buffer, as printapi's does: callers bind the two libraries with one signature.
PAXMERE_EXPORT char* KyGetErrorString(char* out) {
  // Run works with int results, so the lambda reports a status and the pointer is chosen from it
  // afterwards.
  int r = Run([&] {
        // Must come before the next line, which writes through out.
        if (!out) return -20;
        *out = 0;
        // The comma expression drops whatever printapi returns and gives 0. When the driver has no
        // such entry the result is -32, and the buffer keeps the empty string set above.
        return D().KyGetErrorString ? (D().KyGetErrorString(out), 0) : -32;
      },
      kNever, NoRecord, [&] { return Fmt("KyGetErrorString(\"%.256s\")", out ? out : ""); });
  // A null buffer (-20) and an absent entry (-32) both end as null here, so the caller cannot tell
  // them apart; the difference exists only in the status given to Run.
  return r < 0 ? nullptr : out;
}

// These four are declared inside the extern "C" block so that KyExecQuery can take their addresses
// with C linkage. KyEndDoc and KySetDocName2 need no declaration, because the macros above have
// already defined them.
int KySetForm(int h, const char* form, int mode);
int KysOut(int h, const char* field, const char* text);
int KyEndRecord(int h);
int KyEndPage(int h);

// The query calls, over the query runtime: the work is queryprint's, which runs the report
// writer's own exports (with their whole frame) for every form, field and record of a row.
PAXMERE_EXPORT int KySetQuery(int h, int owner, const char* ds, const char* src, int mode) {
  // Starts as the caller's text and goes to SetQuery by address, which lets SetQuery replace it.
  // The trace prints this string instead of src, so it still has a text to show if SetQuery leaves
  // it alone.
  std::string resolved = Z(src);
  return Run(
      [&] {
        // owner is widened to pointer size before the cast, so a negative value is sign-extended:
        // -1 becomes a pointer with all bits set. The handle h is not passed on and appears only
        // in the trace.
        return queryprint::SetQuery(reinterpret_cast<void*>(static_cast<intptr_t>(owner)), ds,
                                    src, mode, &resolved);
      },
      kNever, NoRecord, [&] {
        return Fmt("KySetQuery(%d, %d, \"%.256s\", \"%.256s\", %d)", h, owner, Z(ds),
                   resolved.c_str(), mode);
      });
}
PAXMERE_EXPORT int KyCondition(int h, const char* text, int mode) {
  // Only the text and the mode reach queryprint. The handle serves the trace alone, so it cannot
  // choose between queries.
  return Run([&] { return queryprint::Condition(text, mode); }, kNever, NoRecord,
             [&] { return Fmt("KyCondition(%d, \"%.256s\", %d)", h, Z(text), mode); });
}
PAXMERE_EXPORT int KyExecQuery(int h) {
  return Run(
      [&] {
        // Read inside the work lambda, so the host is filled with the state as it is when the
        // query starts.
        const ApiState& a = A();
        queryprint::Host host;
        // Calls made through these pointers keep their own recording rules although KyExecQuery
        // itself is never recorded: KyEndDoc is recorded when it succeeds, and KySetDocName2 is
        // always recorded.
        host.set_form = KySetForm;
        host.s_out = KysOut;
        host.end_record = KyEndRecord;
        host.end_page = KyEndPage;
        host.end_doc = KyEndDoc;
        host.set_doc_name2 = KySetDocName2;
        // The value at the start of the query; it does not follow later changes.
        host.form_set = a.form_set;
        // The live counterpart of form_set: each call reads the state again, so queryprint can
        // notice a form that was set after the query began.
        host.form_is_set = [] { return A().form_set; };
        host.saved_form = a.saved_form;
        host.saved_mode = a.saved_mode;
        host.auto_form_query = S().auto_form_query;
        host.progress = S().progress;
        // The host is a local variable, so it and its callbacks are valid only until ExecQuery
        // returns.
        return queryprint::ExecQuery(h, host);
      },
      kNever, NoRecord, [&] { return Fmt("KyExecQuery(%d)", h); });
}
PAXMERE_EXPORT int KyOutputQuery(int h, const char* file) {
  // As with KyCondition, the handle is only traced; the file name is the one argument that
  // queryprint gets, and its result goes back through Run.
  return Run([&] { return queryprint::OutputQuery(file); }, kNever, NoRecord,
             [&] { return Fmt("KyOutputQuery(%d, \"%.256s\")", h, Z(file)); });
}

// The report writer's own ordinals (they differ from printapi's).
PAXMERE_ORDINALS(
    {1, "KyInit"}, {2, "KyQuit"}, {3, "KySetForm"}, {4, "KyEndPage"}, {5, "KysOut"},
    {6, "KyiOut"}, {7, "KylOut"}, {8, "KyrOut"}, {9, "KyrOutl"}, {10, "KysOutn"},
    {11, "KyiOutn"}, {12, "KylOutn"}, {13, "KyrOutn"}, {14, "KyrOutnl"}, {15, "KyTest"},
    {16, "KyCopy"}, {17, "KyAdjust"}, {18, "KyPage"}, {19, "KySetPrinter"}, {20, "KyComout"},
    {21, "KyGetStatus"}, {22, "KyAdjustd"}, {23, "KyAdjustm"}, {24, "KySeqOut"},
    {25, "KyStack"}, {26, "KyStackOut"}, {27, "KyStartSendFax"}, {28, "KyEndSendFax"},
    {29, "KyEnablePreview"}, {30, "KyPreviewStartPage"}, {31, "KyPreviewEndPage"},
    {32, "KySetSpoolMode"}, {33, "KySetPageCount"}, {34, "KyPaperEject"}, {35, "KyAttribute"},
    {36, "KyAttributen"}, {37, "KyGetAttribute"}, {38, "KySetSubForm"}, {39, "KySetRecord"},
    {40, "KyGetFormInfo"}, {41, "KyGetSubFormName"}, {42, "KyGetRecordInfo"},
    {43, "KyGetFieldInfo"}, {44, "KyAbortDoc"}, {45, "KyEndRecord"}, {46, "KyGetPrintFlag"},
    {47, "KySetQuery"}, {48, "KyCondition"}, {49, "KyExecQuery"}, {50, "KyCheckSpace"},
    {51, "KyPrint"}, {52, "KySetDocName"}, {53, "KySetDocName2"}, {54, "KyGetManageNum"},
    {55, "KyTestPalette"}, {56, "KyEnablePrintBTN"}, {57, "KySetUseOrdwell"},
    {58, "KySetDocumentSaveMode"}, {59, "KySetServerName"}, {60, "KySetOutputVPrinter"},
    {61, "KySetOutputPrinter"}, {62, "KyDebugPrint"}, {63, "KyGetErrorString"},
    {64, "KySetSpoolFileName"}, {65, "KyPreLoadForm"}, {66, "KySetPrinterGroup"},
    {67, "KySetPrinterKind"}, {68, "KySetOutputVPrinter2"}, {69, "KySetUserName"},
    {70, "KySetComputerName"}, {71, "KySetSpoolFileName2"}, {72, "KyEndDoc"},
    {73, "KyAdjustd2"}, {74, "KyAdjustm2"}, {75, "KyFeed"}, {76, "KyNotUseServer"},
    {77, "KySetClientInfo"}, {78, "KySetClientInfo2"}, {79, "KySetUseSaveMode"},
    {80, "KySetUseSaveMode2"}, {81, "KySetCalcMode"}, {82, "KyOutputQuery"},
    {83, "KySetDuplex"}, {84, "KySetTray"}, {85, "KySetMachineKind"}, {86, "KySetCSVFileName"},
    {87, "KySetPreviewAndSpool"}, {88, "KySetOutputBin"}, {89, "KySetStaple"},
    {90, "KySetSort"}, {91, "KySetPunch"}, {92, "KySendFaxPress"}, {93, "KySetColumn"},
    {94, "KyCheckColumn"}, {95, "KyGetColumnInfo"}, {96, "KyGetFieldInfo2"},
    {97, "KySetColumnLayout"}, {98, "KySetColumnId"}, {99, "KySetColumnLayout2"},
    {100, "KySetRecord2"}, {101, "KySetRecordEx"}, {102, "KyCheckSpaceEx"})

}  // extern "C"
