// The calls of libreportrt.so that have behaviour of their own: the session, the form and page
// calls, the field outputs, attributes, the record calls, KyPrint and the deferred calls. With
// a report form open the report calls go to the engine; otherwise they pass to printapi. The
// pass-through groups are in api_calls.cc, the frame and the trace in api_trace.cc, two-pass
// printing and attribute queries in two_pass.cc.
#include <sys/utsname.h>

#include <cstring>

#include "api_frame.h"
#include "platform/export.h"
#include "platform/sjis.h"
#include "query/query_print.h"
#include "query/queryrt.h"
#include "report/kyqutils.h"
#include "report/loaders.h"
#include "report/settings_path.h"

namespace rrt {
namespace {

// A report variable, else the open report form's current record, else printapi.
template <typename Pass>
int FieldOut(const char* field, const void* value, int type, int repeat, Pass pass) {
  // A null field is refused before the std::string is built, since constructing one from null is
  // undefined. The callers below pass a value pointer with its type code: 2 for text, 10 for
  // int32_t, 4 or 5 for double. A repeat of 0 comes from the calls without an n argument.
  if (!field) return -20;
  std::string name = field;
  if (IsVariableName(name)) return SetVariable(name, value, type, repeat);
  if (ReportForm* f = OpenForm()) {
    // StoreFieldValue reports only success or failure and leaves the reason in the engine status.
    // The status is cleared first so that one left by an earlier call is not returned for this
    // field.
    E().status = 0;
    return StoreFieldValue(*f, name, value, type, repeat) ? 0 : E().status;
  }
  return pass();
}

// The text a picture field receives. The name "CLIPBOARD" makes the engine take the
// clipboard's picture; data, which may come from a database row or a remote client, never
// chooses it: only a picture's own setting in the form may. Such data becomes empty, as it
// would if the clipboard's picture could not be saved.
const char* PictureText(const char* field, const char* text) {
  // Text goes through unchanged unless four things hold: field and text are both given, the text
  // equals CLIPBOARD without regard to case, the field is no report variable, and it is a
  // registered picture field. A null field is thus passed on for FieldOut to refuse.
  if (!field || !text || !plat::SjisEqualNoCase(text, "CLIPBOARD") || IsVariableName(field) ||
      !IsPictureField(field))
    return text;
  if (S().debug) TraceWarning(Fmt("CLIPBOARD is not taken from data: [%.64s]", field));
  // The literal has static storage, so the callers can keep the pointer for the output and for the
  // batch record.
  return "";
}

// The engine's status of a refused operation.
int EngineResult(bool ok) { return ok ? 0 : E().status ? E().status : kStoreFailed; }

// Parts of the kernel release that do not parse keep their 0: "5.15.0-91-generic" gives 5, 15 and
// 0, and "6.1" leaves build at 0.
void VersionBanner() {
  struct utsname u {};
  uname(&u);
  int major = 0, minor = 0, build = 0;
  sscanf(u.release, "%d.%d.%d", &major, &minor, &build);
  Log(10, "(This is %s Version %s, %s (%s) Version %d.%d build %d)\r\n", "libreportrt.so",
      "1.0.0.0", u.sysname, u.version, major, minor, build);
}

// This drops deferred calls without making them, so KyQuit runs MakePendingCalls first. The
// session number and the replaying flag are not touched here; KyInit and KyQuit set the session
// themselves, and KyInit also resets replaying.
void ClearSessionState() {
  ApiState& a = A();
  a.pending_stack_out = a.pending_end_fax = a.pending_preview_end = false;
  a.saved_form.clear();
  a.saved_mode = 0;
  a.form_set = false;
}

// The optional libraries are loaded when the library starts and freed when it ends: numlib
// carries the report's numbers ([ReportWriter] DecimalMode selects its decimal kind), the
// image library deletes the picture files it made, and the progress box and the settings go
// through the query-utilities library.
void LoadOptionalLibraries() {
  report::LoadNumberLibrary();
  report::LoadImageLibrary();
  report::LoadKyqUtils();
}

// Libraries are freed in the reverse of the order in which they were loaded.
void FreeOptionalLibraries() {
  report::FreeKyqUtils();
  report::FreeImageLibrary();
  report::FreeNumberLibrary();
}

// The constructor of the global object below runs during static initialisation of the library. It
// hands over function pointers only; no optional library is loaded at this point.
struct OptionalLibraryHooks {
  OptionalLibraryHooks() {
    report::SetLibHooks({&LoadOptionalLibraries, &FreeOptionalLibraries});
    // A formula the library refused is a warning line of this library's trace.
    report::SetFormulaWarningSink(&TraceWarning);
  }
} g_optional_library_hooks;

}  // namespace

// The pointer is borrowed from the engine state and is null when no form is open. CloseReportForm
// destroys the form, so fetch the pointer again after a call that may print or close.
ReportForm* OpenForm() { return E().form.get(); }

// The order is fixed as stack, fax, preview, whatever order the application used, and repeated
// requests collapse into one because each is a flag. Results are dropped. Clearing the flags makes
// a second run do nothing, which KyQuit relies on after PrintReport.
void MakePendingCalls(int handle) {
  ApiState& a = A();
  if (a.pending_stack_out) Pass<&Driver::KyStackOut>(handle);
  if (a.pending_end_fax) Pass<&Driver::KyEndSendFax>(handle);
  if (a.pending_preview_end) Pass<&Driver::KyPreviewEndPage>(handle);
  a.pending_stack_out = a.pending_end_fax = a.pending_preview_end = false;
}

// Prints and closes the open form, then settles a recorded batch. With finish false a recording
// goes on: the print is added to the batch and deferred calls stay pending. With finish true the
// batch is completed. The first negative result is the one returned.
int PrintReport(int handle, bool finish) {
  ApiState& a = A();
  int r = OpenForm() ? CloseReportForm(true) : 0;
  if (a.recording && !finish) {
    // A failed print is not recorded, so the batch does not repeat it.
    if (r >= 0) BatchKyPrint(a.recording);
    return r;
  }
  if (a.recording) {
    // A failure so far passes false, as KyAbortDoc does to give up a batch. If r is already -5,
    // the batch result b does not replace it.
    int b = FinishBatchPrint(handle, r >= 0);
    if (r >= 0) r = b;
    // The form open at the start was closed above, so one found open here was opened while the
    // batch was being finished and still has to be printed.
    if (OpenForm()) {
      int p = CloseReportForm(true);
      if (r >= 0) r = p;
    }
  }
  // Deferred calls come after the form has been printed, since they were held back for exactly
  // that. They are made even when r is negative.
  MakePendingCalls(handle);
  return r;
}

}  // namespace rrt

using namespace rrt;

extern "C" {

// KySetForm prints a form left open by calling KyPrint, which is defined further down.
int KyPrint(int h);

PAXMERE_EXPORT int KyInit(void) {
  return Run(
      [] {
        // A second session is refused before anything of the first is touched.
        if (A().session >= 0) return -2;
        // Leftovers of earlier work are dropped without printing: the open form and an unfinished
        // batch are both closed with false. This comes before the settings are read and printapi
        // starts its new session.
        queryprint::Forget();
        if (OpenForm()) CloseReportForm(false);
        FinishBatchPrint(0, false);
        ReadSettings();
        E().variables.clear();
        ClearPictureFields(true);
        report::FreeFormulaLibrary();
        KyqFreeDriver(nullptr);
        ResetPageCounters();
        ClearSessionState();
        A().replaying = false;
        int r = Pass<&Driver::KyInit>();
        // Both states hold the session number, and -1 means none. A failed start stores -1 while
        // the caller still gets the error code, so a later KyInit is not refused as a second
        // session. Session 0 is valid.
        A().session = E().session = r < 0 ? -1 : r;
        // The banner needs the debug setting, which ReadSettings has loaded above.
        if (S().debug) VersionBanner();
        return r;
      },
      kNever, NoRecord, [] { return std::string("KyInit()"); });
}

PAXMERE_EXPORT int KyQuit(int handle) {
  return Run(
      [&] {
        // Printing needs the live session, so the open form or waiting batch is finished first,
        // then the deferred calls are made, and only then is the session marked closed and
        // printapi told to quit. An earlier error wins over the result of KyQuit.
        int r = 0;
        if (OpenForm()) {
          r = PrintReport(handle, true);
          // PrintReport is called directly rather than through KyPrint, so the trace line for the
          // implied print is written by hand.
          if (S().debug) TraceCall(r, Fmt("KyPrint(%d)", handle));
        } else {
          // Without an open form a recorded batch may still be waiting; it is completed here, not
          // thrown away.
          r = FinishBatchPrint(handle, true);
        }
        // PrintReport has already done this in the first branch; the call serves the case with no
        // open form.
        MakePendingCalls(handle);
        queryprint::Forget();
        A().session = E().session = -1;
        ClearSessionState();
        int q = Pass<&Driver::KyQuit>(handle);
        if (r >= 0) r = q;
        // step names the clean-up action in progress so that the warning can say which one threw.
        // If freeing the formula library throws, the text ends in "KyQuit.Freecalclib()", the
        // driver is not freed, and r is still returned.
        const char* step = "ClearVariable()";
        try {
          E().variables.clear();
          step = "ClearBitmaps()";
          ClearPictureFields(true);
          step = "Freecalclib()";
          report::FreeFormulaLibrary();
          // The database driver goes with its connections, also those kept for later queries.
          step = "KyqFreeDriver()";
          KyqFreeDriver(nullptr);
        } catch (...) {
          if (S().debug) TraceWarning(Fmt("Exception: %s:KyQuit.%s", "vedaded", step));
        }
        return r;
      },
      kNever, NoRecord, [&] { return Fmt("KyQuit(%d)", handle); });
}

PAXMERE_EXPORT int KySetForm(int handle, const char* form, int mode) {
  // The lambdas share this copy by reference. Once the search path has been applied it holds the
  // path found, so the trace and the batch record show that path instead of the caller's name.
  std::string shown = Z(form);
  return Run(
      [&] {
        ApiState& a = A();
        EngineState& e = E();
        // A form still open is printed before the counters below are reset. This happens even when
        // the new form turns out to be null or cannot be opened.
        if (OpenForm()) KyPrint(handle);
        if (!a.replaying) e.replay_total_pages = 0;
        e.uses_total_pages = e.uses_serial_pages = false;
        e.form_pages = e.form_group_pages = 0;
        // Page numbering returns to 1, 1 with each form, so KySetPageCount has to follow KySetForm
        // to have an effect on the engine.
        e.page_start = e.page_step = 1;
        ClearPictureFields(false);
        const std::string& null_cmd = S().null_output_command;
        if (!null_cmd.empty() && !a.recording) SendNullOutputCommand(handle, 0);
        // The comma expression clears form_set and then returns -20.
        if (!form) return a.form_set = false, -20;
        int r = 0;
        // With automatic form queries on, a name containing '?' is neither opened nor passed to
        // printapi here. r stays 0, so the name is still saved and form_set becomes true.
        bool query_form = S().auto_form_query && strchr(form, '?');
        if (!query_form) {
          int found_status = 0;
          const char* found = report::GetSearchPath(form, &found_status);
          // The name as given is used when the search finds nothing, reports a negative status or
          // answers an empty path.
          shown = found && found_status >= 0 && *found ? found : form;
          if (mode >= 3 && mode <= 7) {
            // Modes 3 to 7 open a report form in the engine: 3 allows streaming, 5 sorts, 6
            // collapses, 7 does both of the latter, and 4 asks for none of these. Other modes go
            // to printapi.
            ReportForm* f = OpenReportForm(shown, mode == 5 || mode == 7, mode == 6 || mode == 7,
                                           mode == 3);
            r = f ? 0 : E().status ? E().status : kNoMemory;
          } else {
            r = Pass<&Driver::KySetForm>(handle, shown.c_str(), mode);
            // A report form registers its picture fields in NewField. A printapi form has no such
            // nodes, so its fields are read separately; PictureText depends on the registration.
            if (r == 0) RegisterPictureFieldsOfForm(handle);
          }
        }
        if (r < 0) return a.form_set = false, r;
        a.form_set = true;
        // Only a call at depth 1 is remembered, so a nested KySetForm does not overwrite it. The
        // saved path holds at most 259 bytes.
        if (a.depth == 1) a.saved_form = shown.substr(0, 259), a.saved_mode = mode;
        // Two-pass work needs a null output command. During a recording the form joins the batch;
        // otherwise a report form that uses total pages starts a job. uses_total_pages was cleared
        // above, so a true value here belongs to the form just opened.
        if (!null_cmd.empty() && !a.replaying) {
          if (a.recording)
            BatchKySetForm(a.recording, shown.c_str(), mode);
          else if (e.uses_total_pages && OpenForm())
            if (int st = StartTwoPassJob(handle, shown, mode); st < 0) {
              // If the job cannot start, the form is closed unprinted, so later outputs do not go
              // into it.
              CloseReportForm(false);
              a.form_set = false;
              return st;
            }
        }
        return r;
      },
      kNever, NoRecord, [&] { return Fmt("KySetForm(%d, \"%.256s\", %d)", handle, shown.c_str(), mode); });
}

PAXMERE_EXPORT int KyEndPage(int handle) {
  return Run(
      [&] {
        // The engine ends the pages of a report form itself, and CloseReportForm adds them to the
        // counters, so nothing is counted here.
        if (OpenForm()) return 0;
        int r = Pass<&Driver::KyEndPage>(handle);
        if (r == 0) ++E().form_pages, ++E().session_pages, ++E().serial_pages;
        return r;
      },
      kIfOk, [](BatchObject* b) { return BatchKyEndPage(b); },
      [&] { return Fmt("KyEndPage(%d)", handle); });
}

// The ten field outputs: a report variable, the report form's record, or printapi.
PAXMERE_EXPORT int KysOut(int h, const char* field, const char* text) {
  // PictureText may replace text. given keeps the caller's string for the trace, while the batch
  // lambda sees the replaced text, so a replay gets the same empty value as the first pass.
  const char* given = text;
  return Run([&] {
        if (!text) return -20;
        text = PictureText(field, text);
        return FieldOut(field, text, 2, 0, [&] { return Pass<&Driver::KysOut>(h, field, text); });
      },
      kIfOk, [&](BatchObject* b) { return BatchKysOut(b, field, text); },
      [&] { return Fmt("KysOut(%d, \"%.64s\", \"%.256s\")", h, Z(field), Z(given)); });
}
PAXMERE_EXPORT int KysOutn(int h, const char* field, int n, const char* text) {
  const char* given = text;
  return Run([&] {
        // FieldOut tests only the field for null, so the text is tested here.
        if (!text) return -20;
        text = PictureText(field, text);
        return FieldOut(field, text, 2, n, [&] { return Pass<&Driver::KysOutn>(h, field, n, text); });
      },
      kIfOk, [&](BatchObject* b) { return BatchKysOutn(b, field, n, text); },
      [&] { return Fmt("KysOutn(%d, \"%.64s\", %d, \"%.256s\")", h, Z(field), n, Z(given)); });
}
PAXMERE_EXPORT int KyiOut(int h, const char* field, int v) {
  // The engine gets a pointer, so the value is copied into an int32_t of the exact width that type
  // code 10 stands for in these calls.
  int32_t x = v;
  return Run([&] { return FieldOut(field, &x, 10, 0, [&] { return Pass<&Driver::KyiOut>(h, field, v); }); },
      kIfOk, [&](BatchObject* b) { return BatchKyiOut(b, field, v); },
      [&] { return Fmt("KyiOut(%d, \"%.64s\", %d)", h, Z(field), v); });
}
PAXMERE_EXPORT int KylOut(int h, const char* field, int32_t v) {
  // The trace casts to long because %ld expects one, and int32_t is a narrower type on 64-bit
  // Linux.
  return Run([&] { return FieldOut(field, &v, 10, 0, [&] { return Pass<&Driver::KylOut>(h, field, v); }); },
      kIfOk, [&](BatchObject* b) { return BatchKylOut(b, field, v); },
      [&] { return Fmt("KylOut(%d, \"%.64s\", %ld)", h, Z(field), static_cast<long>(v)); });
}
PAXMERE_EXPORT int KyrOut(int h, const char* field, double v) {
  return Run([&] { return FieldOut(field, &v, 4, 0, [&] { return Pass<&Driver::KyrOut>(h, field, v); }); },
      kIfOk, [&](BatchObject* b) { return BatchKyrOut(b, field, v); },
      [&] { return Fmt("KyrOut(%d, \"%.64s\", %s)", h, Z(field), Real(v).c_str()); });
}
// KyrOut and KyrOutl both hand over a double; the type code, 4 or 5, tells the engine which call
// was made.
PAXMERE_EXPORT int KyrOutl(int h, const char* field, double v) {
  return Run([&] { return FieldOut(field, &v, 5, 0, [&] { return Pass<&Driver::KyrOutl>(h, field, v); }); },
      kIfOk, [&](BatchObject* b) { return BatchKyrOutl(b, field, v); },
      [&] { return Fmt("KyrOutl(%d, \"%.64s\", %s)", h, Z(field), Real(v).c_str()); });
}
PAXMERE_EXPORT int KyiOutn(int h, const char* field, int n, int v) {
  int32_t x = v;
  return Run([&] { return FieldOut(field, &x, 10, n, [&] { return Pass<&Driver::KyiOutn>(h, field, n, v); }); },
      kIfOk, [&](BatchObject* b) { return BatchKyiOutn(b, field, n, v); },
      [&] { return Fmt("KyiOutn(%d, \"%.64s\", %d, %d)", h, Z(field), n, v); });
}
PAXMERE_EXPORT int KylOutn(int h, const char* field, int n, int32_t v) {
  return Run([&] { return FieldOut(field, &v, 10, n, [&] { return Pass<&Driver::KylOutn>(h, field, n, v); }); },
      kIfOk, [&](BatchObject* b) { return BatchKylOutn(b, field, n, v); },
      [&] { return Fmt("KylOutn(%d, \"%.64s\", %d, %ld)", h, Z(field), n, static_cast<long>(v)); });
}
PAXMERE_EXPORT int KyrOutn(int h, const char* field, int n, double v) {
  return Run([&] { return FieldOut(field, &v, 4, n, [&] { return Pass<&Driver::KyrOutn>(h, field, n, v); }); },
      kIfOk, [&](BatchObject* b) { return BatchKyrOutn(b, field, n, v); },
      [&] { return Fmt("KyrOutn(%d, \"%.64s\", %d, %s)", h, Z(field), n, Real(v).c_str()); });
}
PAXMERE_EXPORT int KyrOutnl(int h, const char* field, int n, double v) {
  return Run([&] { return FieldOut(field, &v, 5, n, [&] { return Pass<&Driver::KyrOutnl>(h, field, n, v); }); },
      kIfOk, [&](BatchObject* b) { return BatchKyrOutnl(b, field, n, v); },
      [&] { return Fmt("KyrOutnl(%d, \"%.64s\", %d, %s)", h, Z(field), n, Real(v).c_str()); });
}

PAXMERE_EXPORT int KyAttribute(int h, const char* field, const char* text) {
  return Run([&] {
        if (!field || !text) return -20;
        if (ReportForm* f = OpenForm()) return EngineResult(SetReportAttribute(*f, field, text, 0));
        return Pass<&Driver::KyAttribute>(h, field, text);
      },
      kIfOk, [&](BatchObject* b) { return BatchKyAttribute(b, field, text); },
      [&] { return Fmt("KyAttribute(%d, \"%.64s\", \"%.64s\")", h, Z(field), Z(text)); });
}
PAXMERE_EXPORT int KyAttributen(int h, const char* field, int n, const char* text) {
  return Run([&] {
        if (!field || !text) return -20;
        if (ReportForm* f = OpenForm()) return EngineResult(SetReportAttribute(*f, field, text, n));
        return Pass<&Driver::KyAttributen>(h, field, n, text);
      },
      kIfOk, [&](BatchObject* b) { return BatchKyAttributen(b, field, n, text); },
      [&] { return Fmt("KyAttributen(%d, \"%.64s\", %d, \"%.64s\")", h, Z(field), n, Z(text)); });
}

PAXMERE_EXPORT int KyEndRecord(int h) {
  return Run([&] {
        ReportForm* f = OpenForm();
        // Outside a report form there is no engine record to end, so the call answers 0 without
        // reaching printapi.
        if (!f) return 0;
        // Clearing the status keeps EngineResult from reporting an older failure; if the engine
        // sets none, it answers kStoreFailed.
        E().status = 0;
        return EngineResult(EndReportRecord(*f));
      },
      kIfOk, [](BatchObject* b) { return BatchKyEndRecord(b); },
      [&] { return Fmt("KyEndRecord(%d)", h); });
}

PAXMERE_EXPORT int KyTest(int h) {
  return Run([&] {
        if (ReportForm* f = OpenForm()) {
          E().status = 0;
          return EngineResult(WriteTestRecords(*f));
        }
        return Pass<&Driver::KyTest>(h);
      },
      kIfOk, [](BatchObject* b) { return BatchKyTest(b); }, [&] { return Fmt("KyTest(%d)", h); });
}

PAXMERE_EXPORT int KyPrint(int h) {
  // During a serial count job finish is false, so a recording goes on across several KyPrint
  // calls. KyQuit or KyGetManageNum completes the batch later.
  return Run([&] { return PrintReport(h, !A().serial_count_job); }, kNever, NoRecord,
             [&] { return Fmt("KyPrint(%d)", h); });
}

PAXMERE_EXPORT int KyAbortDoc(int h) {
  return Run([&] {
        // The batch is given up before the form is closed. CloseReportForm(false) makes printapi's
        // KyAbortDoc call itself where needed, so the direct call is left for the case without a
        // form.
        FinishBatchPrint(h, false);
        queryprint::Forget();
        if (OpenForm()) return CloseReportForm(false);
        return Pass<&Driver::KyAbortDoc>(h);
      },
      kNever, NoRecord, [&] { return Fmt("KyAbortDoc(%d)", h); });
}

PAXMERE_EXPORT int KyGetManageNum(int h) {
  return Run([&] {
        // The batch is finished first so that the number is asked for after its output. A batch
        // error is returned in place of the number.
        int b = FinishBatchPrint(h, true);
        int n = Pass<&Driver::KyGetManageNum>(h);
        return b < 0 ? b : n;
      },
      kNever, NoRecord, [&] { return Fmt("KyGetManageNum(%d)", h); });
}

// Deferred while a report form is open; only recorded in a first pass.
#define RRT_DEFERRED(name, flag)                                                          \
  PAXMERE_EXPORT int name(int h) {                                                        \
    return Run([&] {                                                                      \
          if (A().recording) return 0;                                                    \
          if (OpenForm()) return A().flag = true, 0;                                      \
          return Pass<&Driver::name>(h);                                                  \
        },                                                                                \
        kIfOk, [](BatchObject* b) { return Batch##name(b); },                              \
        [&] { return Fmt(#name "(%d)", h); });                                             \
  }
// The three calls differ only in name and flag. A flag set here is served by MakePendingCalls
// after the print, so two KyStackOut calls before KyPrint reach printapi as one.
RRT_DEFERRED(KyStackOut, pending_stack_out)
RRT_DEFERRED(KyEndSendFax, pending_end_fax)
RRT_DEFERRED(KyPreviewEndPage, pending_preview_end)
#undef RRT_DEFERRED

PAXMERE_EXPORT int KySetPageCount(int h, int start, int step) {
  return Run([&] {
        // The engine state keeps the values, and an open form has its own copy, which is updated
        // as well.
        E().page_start = start, E().page_step = step;
        if (ReportForm* f = OpenForm()) {
          f->page_start = start, f->page_step = step;
          return 0;
        }
        return Pass<&Driver::KySetPageCount>(h, start, step);
      },
      kIfOk, [&](BatchObject* b) { return BatchKySetPageCount(b, start, step); },
      [&] { return Fmt("KySetPageCount(%d, %d, %d)", h, start, step); });
}

PAXMERE_EXPORT int KyDebugPrint(const char* text, int level) {
  // r is not assigned again and the result of Run is dropped, so the caller gets 0 whatever
  // printapi answers.
  int r = 0;
  Run([&] {
        if (S().debug && text) Pass<&Driver::KyDebugPrint>(text, level);
        return 0;
      },
      kIfOk, [&](BatchObject* b) { return BatchKyDebugPrint(b, text, level); },
      [&] { return std::string(); });
  return r;
}

PAXMERE_EXPORT int KySetCalcMode(int h, int mode) {
  return Run([&] {
        int r = Pass<&Driver::KySetCalcMode>(h, mode);
        // The setting follows only when printapi accepted the mode. OpenReportForm reads it when
        // it loads the formula library.
        if (r == 0) S().use_mpl = mode != 0;
        return r;
      },
      kIfOk, [&](BatchObject* b) { return BatchKySetCalcMode(b, mode); },
      [&] { return Fmt("KySetCalcMode(%d, %d)", h, mode); });
}

// The batch records null instead of out, because the caller's buffer may no longer exist when the
// batch is replayed.
PAXMERE_EXPORT int KyGetAttribute(int h, const char* name, const char* key, char* out) {
  return Run([&] { return AnswerAttribute(h, name, key, out); }, kIfOk,
             [&](BatchObject* b) { return BatchKyGetAttribute(b, name, key, nullptr); },
             [&] {
               return Fmt("KyGetAttribute(%d, \"%.64s\", \"%.64s\", \"%.256s\")", h, Z(name),
                          Z(key), out ? out : "");
             });
}

}  // extern "C"
