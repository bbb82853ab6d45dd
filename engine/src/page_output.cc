// The page output driver: BatchOutput, the page loop that runs once the data of a page are
// complete, and TestPrint, one page of generated test data. Their shared steps are in
// page_loop.h; what a build does differently is its EngineBuild (engine/build.h). Both drive
// the writer (writer.h) once per copy and per enabled page part. The steps of the report layout, the repeated
// copies, the paper reduction, the formulas and the print manager are hooks in Services():
// a hook that is not installed is skipped.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "abi/status.h"
#include "engine_parts.h"
#include "engine/build.h"
#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/print_manager.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/work_tables.h"
#include "engine/writer.h"
#include "page_loop.h"
#include "platform/profile.h"

namespace engine {

// Text placement (the field output's part); absent in a back-end without it.
void MoveFieldData(int part) __attribute__((weak));

namespace {

struct BannerInfo {
  int flg = 0, tray = 1, other_tray = -1, timing = 0, size = -1;
  bool read = false;  // GetBannerInfo has run in this load
};

struct PageLoop {
  int stack_position = 0;
  int copy = 0;
  bool copy_switch = true;
  bool writer_started = false;
  bool registered = false;
  bool banner_done = false;
  bool test_print = false;
  bool replay = false;
  bool reduce = true;  // the paper reduction runs around this page (not on screen output)
  BannerInfo banner;
  // The writer page brackets' job state (the newer page loop, Variant::kNewer): a batch has
  // opened the job; the job start asked for an opening; a continued form's page is open; the
  // writer's job is open (STD_Init since the job start).
  bool job_started = false;
  bool job_start_pending = false;
  bool series_open = false;
  bool writer_job_open = false;
  // The computed output texts of a page, kept while its copies and parts are written. The
  // block is reused from page to page, so memory does not grow with the page count.
  std::vector<char> kept;
};

PageLoop& Loop() {
  static PageLoop loop;
  return loop;
}

template <typename F>
void Run(F* fn) {
  if (fn) fn();
}

bool UsePm() {
  return Build().page_loop.asks_print_manager && Services().pm_is_use_pm &&
         Services().pm_is_use_pm();
}
bool StdEndPerPart() { return Build().page_loop.std_end_per_part; }
// This batch is a spool document of its own (the build's document per batch, page spool mode).
bool DocumentPerBatch() { return Build().page_loop.document_per_batch && !IsJobSpoolMode(); }
bool DirectOutput() { return Services().pm_direct_output && Services().pm_direct_output(); }
bool Hold() { return Services().pm_hold && Services().pm_hold(); }

// The writer's page steps run without the print manager, with spool method 2, or when the
// print manager prints directly and holds nothing.
bool GateOpen(bool pm) { return !pm || SpoolMethod() == 2 || (DirectOutput() && !Hold()); }

void GetBannerInfo() {
  BannerInfo& b = Loop().banner;
  b.flg = plat::GetProfileInt(kIni, "Banner", "BannerFlg", 0);
  b.tray = plat::GetProfileInt(kIni, "Banner", "BannerTray", 1);
  b.size = plat::GetProfileInt(kIni, "Banner", "BannerSize", -1);
  b.other_tray = plat::GetProfileInt(kIni, "Banner", "BannerOtherTray", -1);
  b.timing = plat::GetProfileInt(kIni, "Banner", "BannerTiming", 0);
  b.read = true;
  EngineLog(5, "GetBannerInfo Flg=[%d] Tray=[%d] Size=[%d] OtherTray=[%d] Timing=[%d]\r\n", b.flg,
            b.tray, b.size, b.other_tray, b.timing);
}

using loop::CopyInputToOutput;
using loop::Parts;
using loop::ReplayMode;
using loop::RunFormulas;
bool PartEnabled(int p) { return loop::PartEnabled(State().stack_mask, p); }

bool KeepTexts() {
  EngineState& st = State();
  std::vector<char>& kept = Loop().kept;
  kept.clear();
  if (!st.pFieldBuff) return true;
  int n = SlotsInUse();
  try {
    for (int i = 0; i < n; ++i) {
      const char* s = st.pFieldBuff[i]->str ? st.pFieldBuff[i]->str : "";
      kept.insert(kept.end(), s, s + strlen(s) + 1);
    }
  } catch (...) {
    return false;
  }
  return true;
}

void RestoreKeptTexts() {
  EngineState& st = State();
  if (!st.pFieldBuff) return;
  const char* p = Loop().kept.data();
  const char* end = p + Loop().kept.size();
  int n = SlotsInUse();
  for (int i = 0; i < n && p < end; ++i) {
    size_t len = strlen(p);
    if (char* dst = st.pFieldBuff[i]->str) {
      size_t room = static_cast<size_t>(st.slot_len);
      size_t copy = len < room ? len : room;
      memcpy(dst, p, copy);
      dst[copy] = '\0';
    }
    p += len + 1;
  }
}

// The page parts a batch writes: every part for the print manager, else the enabled ones.
int PartsToRun(bool pm, int parts) {
  int n = 0;
  for (int p = 0; p < parts; ++p) n += pm || PartEnabled(p) ? 1 : 0;
  return n;
}

// The batch prints the first page part only (the build's rule outside the print manager).
bool OnePartOnly(bool pm) { return !pm && Build().page_loop.first_part_only_without_pm; }

// What RestoreKeptTexts does to texts kept a moment before: a text that runs past the slot's
// room is cut there.
void CapTexts() {
  EngineState& st = State();
  if (!st.pFieldBuff) return;
  const size_t room = static_cast<size_t>(st.slot_len);
  for (int i = 0, n = SlotsInUse(); i < n; ++i)
    if (char* s = st.pFieldBuff[i]->str; s && strnlen(s, room + 1) > room) s[room] = '\0';
}

void LayoutRestore() {
  EngineState& st = State();
  Run(Services().restore_object_masks);
  Run(Services().restore_form_parts);
  Run(Services().reset_rensya_page);
  Run(Services().restore_form_originals);
  if (st.layout_page_pending) {
    Run(Services().reset_subform_state);
    Run(Services().reload_form_after_page);
  }
  st.layout_page_pending = false;
}

// Every output slot into the input array, so a generated page stays the page's input.
void CopyOutputToInput() {
  EngineState& st = State();
  if (!st.in_slots || !st.pFieldBuff) return;
  for (int i = 0, n = SlotsInUse(); i < n; ++i) {
    const char* src = st.pFieldBuff[i]->str;
    char* dst = st.in_slots[i]->str;
    if (!src || !dst || src == dst) continue;
    size_t len = strnlen(src, static_cast<size_t>(st.slot_len));
    memcpy(dst, src, len);
    dst[len] = '\0';
  }
}

bool RensyaRunning() { return Services().rensya_in_progress && Services().rensya_in_progress(); }

void SizeSaveExc() {
  if (!Loop().reduce) return;
  Run(Services().size_save);
  Run(Services().size_exc);
}
void SizeRestoreFree() {
  if (!Loop().reduce) return;
  Run(Services().size_restore);
  Run(Services().size_free);
}
void ReduceSizeInfo() {
  if (Loop().reduce) Run(Services().get_reduce_size_info);
}

// Image fields take the picture names the print manager supplied.
void ExchangeBmpNames() {
  EngineState& st = State();
  const Table<FieldRecord>& fields = Tables().field;
  const bool any = Build().page_loop.bmp_names_freed_after_any;
  bool named = false;
  for (int f = 0; f < fields.count && fields.rec; ++f) {
    const FieldRecord& r = fields.rec[f];
    if (r.DataStyle != 3 || !r.Printable) continue;
    int first = Tables().field_slot_start ? Tables().field_slot_start[f] : -1;
    for (int k = 0; k <= r.RpCnt && first >= 0; ++k) {
      int slot = first + k;
      if (slot >= st.slot_total) break;
      const char* name = CallKyGetBmpFileName(slot);
      if (name || !any) named = name != nullptr;
      if (!name) continue;
      EngineLog(5, "[BatchOutput] Bmp File Name exchanging for OW Idx=[%d], Name=[%s]", slot, name);
      for (FieldSlot** side : {st.in_slots, st.pFieldBuff}) {
        if (!side) continue;
        char* dst = side[slot]->str;
        size_t len = strnlen(name, static_cast<size_t>(st.slot_len));
        memcpy(dst, name, len);
        dst[len] = '\0';
      }
    }
  }
  if (named) CallKyGetBmpFileName(-1);
}

// The writer's start of the job and the form registration, where due.
void StartWriter() {
  EngineState& st = State();
  PageLoop& loop = Loop();
  const bool every = DocumentPerBatch() && Build().page_loop.routine == Variant::kEscPage;
  const PageLoopVariant& build = Build().page_loop;
  if (st.form_new || !loop.writer_started || every || build.setup_every_batch) {
    if (!build.setup_judge || build.setup_judge()) WriterSTD_Init();
    loop.writer_started = true;
    if (!loop.banner_done && loop.banner.flg != 0 && loop.banner.timing == 0) {
      WriterBannerPageOut();
      loop.banner_done = true;
    }
  }
  if (st.form_new || !loop.registered || every) {
    st.form_new = false;
    WriterFormRegistStart();
    loop.registered = true;
    return;
  }
  if (st.form_reread) {
    WriterFormRegistStart();
    loop.registered = true;
  }
  if (build.register_again && build.register_again()) WriterFormRegistStart();
}

bool Brackets() { return Build().page_loop.routine == Variant::kNewer; }

void BannerBeforeJob() {
  PageLoop& loop = Loop();
  if (loop.banner_done || loop.banner.flg == 0 || loop.banner.timing != 0) return;
  WriterBannerPageOut();
  loop.banner_done = true;
}

void OpenBrackets() {
  WriterSTD_Init();
  Loop().writer_job_open = true;
  Loop().writer_started = Loop().registered = true;
  WriterFormRegistStart();
  WriterPage_Start(0);
}

void CloseBrackets() {
  WriterPage_End(0);
  WriterBatchEnd();
}

// The writer's side of a test page (TestPrint, the palette page): opened by the build's
// brackets or with STD_Init and the overlay; closed with the brackets outside job spool mode,
// or with STD_End (std_end) where the build ends once per batch.
void OpenTestPageWriter() {
  if (Brackets()) {
    OpenBrackets();
    return;
  }
  WriterSTD_Init();
  Loop().writer_started = true;
  WriterFormRegistStart();
  Loop().registered = true;
}
void CloseTestPageWriter(bool pm, bool std_end) {
  if (Brackets()) {
    if (!pm && !IsJobSpoolMode()) {
      CloseBrackets();
      if (Build().page_loop.batch_document_closes_job) Loop().writer_job_open = false;
    }
  } else if (std_end && !StdEndPerPart()) {
    WriterSTD_End();
  }
}

// The opening of a batch under writer page brackets, by the job's state.
void StartBrackets() {
  EngineState& st = State();
  PageLoop& loop = Loop();
  if (!IsJobSpoolMode()) {
    BannerBeforeJob();
    WriterSTD_Init();
    loop.writer_job_open = true;
    st.form_new = false;
    WriterFormRegistStart();
    WriterPage_Start(0);
    return;
  }
  if (st.overflow_p != 0) {  // a form continued on its next form
    if (st.form_new || !loop.job_started) {
      BannerBeforeJob();
      OpenBrackets();
      st.form_new = false;
      loop.job_started = loop.series_open = true;
    } else if (st.form_reread || !loop.series_open) {
      if (Build().page_loop.continued_form_registers_only) {
        WriterFormRegistStart();
      } else {
        WriterPage_End(0);
        OpenBrackets();
      }
      loop.series_open = true;
    }
    return;
  }
  if (!st.form_new && loop.job_started) return;
  if (loop.job_start_pending) {
    BannerBeforeJob();
    OpenBrackets();
    st.form_new = loop.job_start_pending = false;
    loop.job_started = true;
    return;
  }
  // A READ during the job: this batch and every later one close the page and open again.
  CloseBrackets();
  BannerBeforeJob();
  OpenBrackets();
}

// --- Test data -----------------------------------------------------------------------------------

// Keta bytes of one character (half-width ch, or the full-width pair) with the number at the
// start when Keta is above 3.
std::string TestText(const FieldRecord* f, int keta, int han_zen, char half, const char* full) {
  (void)f;
  if (keta <= 0) return "";
  std::string text;
  if (han_zen) {
    for (int i = 0; i < keta / 2; ++i) text += full;
    if (keta > 3) {
      std::string digits = std::to_string(keta / 2);
      std::string wide;
      for (char d : digits) {
        wide.push_back('\x82');
        wide.push_back(static_cast<char>(0x4F + (d - '0')));
      }
      text.replace(0, wide.size() < text.size() ? wide.size() : text.size(), wide);
    }
  } else {
    text.assign(static_cast<size_t>(keta), half);
    if (keta > 3) {
      std::string digits = std::to_string(keta);
      text.replace(0, digits.size(), digits);
    }
  }
  if (text.size() > static_cast<size_t>(keta)) text.resize(static_cast<size_t>(keta));
  return text;
}

std::string BarcodeTestText(const FieldRecord& f) {
  std::string text;
  for (int i = 0; i < f.Keta; ++i) text.push_back(static_cast<char>('0' + i % 10));
  int kind = f.ZenFont;
  auto cut = [&](size_t n) {
    if (text.size() > n) text.resize(n);
  };
  if ((kind == 11 || kind == 12) && f.Keta > 1) cut(static_cast<size_t>(f.Keta - 2));
  if (kind == 12 && f.Keta > 2) cut(static_cast<size_t>(f.Keta - 3));
  if (kind == 14 && f.Keta > 7) cut(7);
  if (kind == 13 && f.Keta > 12) cut(12);
  if (kind == 10 && !text.empty()) {
    text.front() = 'a';
    text.back() = 'a';
  }
  return text;
}

void PutSlot(int slot, const std::string& text) {
  EngineState& st = State();
  if (!st.pFieldBuff || slot < 0 || slot >= st.slot_total) return;
  char* dst = st.pFieldBuff[slot]->str;
  size_t len = text.size() < static_cast<size_t>(st.slot_len) ? text.size()
                                                              : static_cast<size_t>(st.slot_len);
  memcpy(dst, text.data(), len);
  dst[len] = '\0';
}

void PutMFieldSlot(int buffer, const std::string& text) {
  EngineState& st = State();
  if (!st.mfield_buffers || buffer < 0 || buffer >= st.mfield_total) return;
  char* dst = st.mfield_buffers[buffer].str;
  size_t len = text.size() < static_cast<size_t>(st.slot_len) ? text.size()
                                                              : static_cast<size_t>(st.slot_len);
  memcpy(dst, text.data(), len);
  dst[len] = '\0';
}

// The full-width X, R and M.
constexpr const char* kZenX = "\x82\x77";
constexpr const char* kZenR = "\x82\x71";
constexpr const char* kZenM = "\x82\x6C";

void FillMFieldTestData() {
  const Table<MFieldRecord>& m = Tables().mfield;
  const int32_t* start = Tables().mfield_slot_start;
  for (int i = 0; i < m.count && m.rec && start; ++i) {
    const MFieldRecord& r = m.rec[i];
    std::string first = TestText(nullptr, r.Keta, r.HanZen, 'M', kZenM);
    std::string rep = TestText(nullptr, r.Keta, r.HanZen, 'R', kZenR);
    for (int k = 0; k <= r.RpCnt; ++k) PutMFieldSlot(start[i] + k, k == 0 ? first : rep);
  }
}

// The build's text for every occurrence of a picture field on a test page.
void FillPictureTestData(const char* name) {
  const Table<FieldRecord>& fields = Tables().field;
  const int32_t* start = Tables().field_slot_start;
  for (int f = 0; name && f < fields.count && fields.rec && start; ++f)
    if (fields.rec[f].DataStyle == 3)
      for (int k = 0; k <= fields.rec[f].RpCnt; ++k) PutSlot(start[f] + k, name);
}

void DoTest(const Command&) { TestPrint(); }

void DoBatchOutput() { BatchOutput(); }

}  // namespace

void InstallPageOutput() {
  SetVerbAction(kVerbTEST, DoTest);
  detail::g_services.batch_output = DoBatchOutput;
}

void loop::NoteWriterJobOpen() { Loop().writer_job_open = true; }

int StackPosition() { return Loop().stack_position; }
int CopyCounter() { return Loop().copy; }
bool TestPrintRunning() { return Loop().test_print; }
void SetEngineCopySwitch(bool on) { Loop().copy_switch = on; }
bool EngineCopySwitch() { return Loop().copy_switch; }
void SetPageLoopPosition(int stack_position, int copy) {
  Loop().stack_position = stack_position;
  Loop().copy = copy;
}

void ResetPageLoop() { Loop() = PageLoop{}; }
void SetPageReplay(bool on) { Loop().replay = on; }
bool loop::ReplayMode() { return Loop().replay || State().layout_check; }

void SetTestPrintData() {
  const Table<FieldRecord>& fields = Tables().field;
  const int32_t* start = Tables().field_slot_start;
  for (int f = 0; f < fields.count && fields.rec && start; ++f) {
    const FieldRecord& r = fields.rec[f];
    if (r.DataStyle == 2) {
      std::string text = BarcodeTestText(r);
      for (int k = 0; k <= r.RpCnt; ++k) PutSlot(start[f] + k, text);
      continue;
    }
    if (r.DataStyle == 3 || r.Keta <= 0) continue;
    std::string first = TestText(&r, r.Keta, r.HanZen, 'X', kZenX);
    std::string rep = TestText(&r, r.Keta, r.HanZen, 'R', kZenR);
    for (int k = 0; k <= r.RpCnt; ++k) PutSlot(start[f] + k, k == 0 ? first : rep);
  }
}

int BatchOutput() {
  EngineState& st = State();
  PageLoop& loop = Loop();
  EngineLog(5, "[BatchOutput] Enter ...\r\n");
  bool pm = UsePm();
  loop.stack_position = 0;
  loop.reduce = Build().page_loop.paper_scaling && !ScreenOutputTest();
  if (!loop.banner_done && Build().page_loop.banner_page) GetBannerInfo();
  // The Fields of this page: a report layout's placed copies are fields of the page too (the
  // form's Field lines are what AllocInitialize told).
  CallKySetFieldBufPtr(Tables().field.rec, Tables().field.count);
  if (!loop.replay || st.layout_check) {
    Run(Services().layout_last_processing);
    if (Services().add_subform_frame && !Services().add_subform_frame()) {
      SetErrStatus(paxabi::kNoMemory, "(AddSubFormFrame)");
      return 0;
    }
    if (Services().remake_data_4_tuzuri && !Services().remake_data_4_tuzuri()) {
      SetErrStatus(paxabi::kNoMemory, "(RemakeData4Tuzuri)");
      return 0;
    }
    Run(Services().clear_record_selection);
  }
  if (Services().form_copy_exe && Services().form_copy_exe() == 0) {
    if (st.calc_switch && pm) Run(Services().keep_page_commands);
    return 0;
  }
  if (CallKyThisPagePrintOk() == 0) {
    EngineLog(5, "[BatchOutput] --> KyThisPagePrintOk() = 0\r\n");
    if (!RensyaRunning() && !ReplayMode()) {
      CopyInputToOutput();
      if (st.null_output_mode == 0) RunFormulas();
    }
    if (st.layout_check) CopyInputToOutput();
    LayoutRestore();
    if (auto hook = Build().after_batch) hook();
    return 0;
  }
  const bool gate = GateOpen(pm);
  if (gate) {
    ReduceSizeInfo();
    if (loop.reduce) Run(Services().size_free);
    SizeSaveExc();
    ExchangeBmpNames();
    if (st.null_output_mode == 0) {
      if (DocumentPerBatch()) LoopStartDocument();
      if (Brackets())
        StartBrackets();
      else
        StartWriter();
    }
    SizeRestoreFree();
  }
  if (st.null_output_mode == 0) {
    if (!RensyaRunning() && !ReplayMode()) {
      CopyInputToOutput();
      RunFormulas();
    }
    if (st.layout_check) {
      CopyInputToOutput();
      Run(Services().edit_field_formulas);
    }
    auto engine_copies = Build().engine_makes_copies;
    int copies = (engine_copies ? engine_copies() : loop.copy_switch) ? Tables().page.Copies : 1;
    if (copies < 1) copies = 1;
    // The texts are kept for the passes after the first; a page of one pass only gets the cut
    // its restore would make.
    const int parts = OnePartOnly(pm) ? std::min(1, Parts()) : Parts();
    const int passes = copies * PartsToRun(pm, parts);
    if (passes == 1) {
      CapTexts();
    } else if (!KeepTexts()) {
      SetErrStatus(paxabi::kNoMemory, "");
      return 0;
    }
    for (loop.copy = 0; loop.copy < copies;) {
      for (int p = 0; p < parts; ++p) {
        if (!pm && !PartEnabled(p)) continue;
        loop.stack_position = p;
        if (passes != 1) RestoreKeptTexts();
        const bool filled = CallKyGetFieldBuffer(st.pFieldBuff) != 0;
        // The print manager stores the page before a part's Moves run: they take text out of
        // their source fields, and a stored page printed again runs them itself.
        if (pm && p == 0) {
          int r = Services().pm_start_document ? Services().pm_start_document() : 1;
          // Only this copy's parts stop: the copy still ends its registration below.
          if (r == 0 || (SpoolMethod() != 2 && (!DirectOutput() || r == 2))) break;
        }
        if (!filled && MoveFieldData && Build().page_loop.part_moves) MoveFieldData(p);
        SizeSaveExc();
        if (st.layout_check && st.layout_check_kind != 0) SetTestPrintData();
        WriterPage_Out();
        SizeRestoreFree();
        if (IsJobSpoolMode()) {
          // The page's bytes go out before its end, so the page end counts them.
          FlushEscBuff();
          CallPmEndPage();
        }
        if (StdEndPerPart() && !Brackets()) WriterSTD_End();
      }
      // Asked again: a page the print manager now holds closes the gate.
      if (!GateOpen(pm)) break;
      WriterFormRegistEnd();
      ++loop.copy;
    }
    loop.copy = 0;
    loop.stack_position = 0;
    if (!StdEndPerPart() && !Brackets()) WriterSTD_End();
  }
  loop.kept.clear();
  if (gate && st.null_output_mode == 0) {
    if (Brackets() && !IsJobSpoolMode() && Build().page_loop.batch_document_closes_job) {
      CloseBrackets();
      loop.writer_job_open = false;
    }
    if (DocumentPerBatch())
      LoopEndDocument();
    else if (IsJobSpoolMode())
      FlushEscBuff();
  }
  LayoutRestore();
  if (auto hook = Build().after_batch) hook();
  EngineLog(5, "[BatchOutput] Normal End ...\r\n");
  return 1;
}

namespace {

// The test pages: one page per enabled page part; with the print manager its document starts
// at the first part, and its answer may end the pages there.
void OutputEnabledParts(bool pm, int parts) {
  PageLoop& loop = Loop();
  for (int p = 0; p < parts; ++p) {
    if (!PartEnabled(p)) continue;
    loop.stack_position = p;
    CallKyGetFieldBuffer(State().pFieldBuff);
    if (pm && p == 0) {
      int r = Services().pm_start_document ? Services().pm_start_document() : 1;
      if (r == 0 || !DirectOutput() || r == 2) break;
    }
    WriterPage_Out();
    if (StdEndPerPart() && !Brackets()) WriterSTD_End();
  }
}

}  // namespace

void TestPrint() {
  EngineState& st = State();
  PageLoop& loop = Loop();
  if (!Tables().loaded) return SetErrStatus(paxabi::kNoFormYet, "");
  bool pm = UsePm();
  loop.stack_position = 0;
  loop.reduce = Build().page_loop.paper_scaling && !ScreenOutputTest();
  const PageLoopVariant& build = Build().page_loop;
  // A test that only stores the form on the printer prints no data and, outside the print
  // manager, no page.
  const bool register_only = build.test_registers_only && build.test_registers_only();
  if (!register_only) {
    SetTestPrintData();
    FillPictureTestData(build.test_picture_text);
  }
  st.current_field = SlotsInUse();
  if (!register_only) FillMFieldTestData();
  if (build.test_data_as_input) CopyOutputToInput();
  if (!pm) {
    if (CallKyThisPagePrintOk() == 0) {
      EngineLog(5, "[BatchOutput] --> KyThisPagePrintOk() = 0\r\n");
      return;
    }
    ReduceSizeInfo();
    SizeSaveExc();
    if (DocumentPerBatch()) LoopStartDocument();
    OpenTestPageWriter();
    if (register_only && build.test_registered) build.test_registered();
    SizeRestoreFree();
  }
  if (Services().test_print_subform_frames && !Services().test_print_subform_frames()) return;
  if (!pm) SizeSaveExc();
  loop.test_print = true;
  if (!register_only || pm) OutputEnabledParts(pm, build.test_one_part ? std::min(1, Parts()) : Parts());
  if (!pm) SizeRestoreFree();
  CloseTestPageWriter(pm, true);
  // The writer's layer may have added pseudo-fields to the table for the page.
  if (build.test_one_part && Tables().loaded) {
    Tables().field.count = Tables().own2.Field;
    if (Build().layout.label_field_count) WorkTables().label_fields = Tables().own2.Field;
  }
  Run(Services().undo_test_print_frames);
  WriterFormRegistEnd();
  st.current_field = 0;
  loop.test_print = false;
  loop.stack_position = 0;
  if (!pm) {
    if (DocumentPerBatch())
      LoopEndDocument();
    else if (IsJobSpoolMode())
      FlushEscBuff();
  }
}

// The palette's CMYK texts: black is pure K; any other colour takes a quarter of its
// smallest CMY part as K and leaves the rest in C, M and Y.
PaletteCmyk PaletteEntryCmyk(int r, int g, int b) {
  if (r == 0 && g == 0 && b == 0) return {0, 0, 0, 255};
  int c = 255 - r, m = 255 - g, y = 255 - b;
  int k = (c < m ? (c < y ? c : y) : (m < y ? m : y)) / 4;
  return {c - k, m - k, y - k, k};
}

namespace {

// The text into the output slot of the field of that name; a name the form lacks is skipped.
void PutPaletteText(const char* name, int value) {
  EngineState& st = State();
  int f = FindFieldByName(name);
  if (f < 0 || !st.pFieldBuff || !Tables().field_slot_start) return;
  int slot = Tables().field_slot_start[f];
  if (slot < 0 || slot >= SlotsInUse() || !st.pFieldBuff[slot]->str) return;
  char text[16];
  int len = snprintf(text, sizeof text, "%d", value);
  if (len > st.slot_len) len = st.slot_len;
  memcpy(st.pFieldBuff[slot]->str, text, static_cast<size_t>(len));
  st.pFieldBuff[slot]->str[len] = '\0';
}

}  // namespace

void PaletteTestPage() {
  EngineState& st = State();
  PageLoop& loop = Loop();
  if (!Tables().loaded) return SetErrStatus(paxabi::kNoFormYet, "");
  const ColorPaletteData& palette = ColourPalette();
  for (int i = 0; i < kPaletteEntries; ++i) {
    const Rgb& c = palette.palette[i];
    PaletteCmyk k = PaletteEntryCmyk(c.r, c.g, c.b);
    const struct {
      const char* suffix;
      int value;
    } texts[] = {{"R", c.r}, {"G", c.g}, {"B", c.b}, {"C", k.c}, {"M", k.m}, {"Y", k.y}, {"K", k.k}};
    for (const auto& t : texts) {
      char name[16];
      snprintf(name, sizeof name, "P%d_%s", i, t.suffix);
      PutPaletteText(name, t.value);
    }
  }
  CopyOutputToInput();
  bool pm = UsePm();
  loop.stack_position = 0;
  if (!pm) {
    if (DocumentPerBatch()) LoopStartDocument();
    OpenTestPageWriter();  // in either spool mode, as a test print
  }
  OutputEnabledParts(pm, Parts());
  CloseTestPageWriter(pm, !pm);
  WriterFormRegistEnd();
  st.current_field = 0;
  loop.stack_position = 0;
  if (pm) return;
  if (DocumentPerBatch())
    LoopEndDocument();
  else if (IsJobSpoolMode())
    FlushEscBuff();
}

void RunPaletteTestPage(const Command&) { PaletteTestPage(); }

void ReadBannerInfoOnce() {
  if (!Loop().banner.read) GetBannerInfo();
}

void JobEndBanner() {
  const BannerInfo& b = Loop().banner;
  if (b.flg == 0 || b.timing == 0) return;
  // Outside job spool mode the banner is a document of its own, so its bytes are flushed
  // whether or not the writer's job end has bytes of its own.
  const bool own_document = !IsJobSpoolMode();
  if (own_document) LoopStartDocument();
  WriterBannerPageOut();
  if (own_document) LoopEndDocument();
}

bool PageBracketsJobSignal(int type) {
  EngineState& st = State();
  PageLoop& loop = Loop();
  const bool spool = IsJobSpoolMode();
  const JobSignalVariant& build = Build().job_signal;
  if (type == 0) {
    if (spool) {
      st.form_new = loop.job_start_pending = true;
      loop.writer_job_open = false;
    } else if (build.brackets_end_needs_open_job) {
      loop.writer_job_open = false;
    }
    return spool;
  }
  if (type != 1) return false;
  const bool banner_after = loop.banner.flg != 0 && loop.banner.timing != 0;
  // The page end and the banner after the job go before the writer's job end, so they stay
  // inside the job (and inside its packets when the writer wraps it). Outside job spool mode
  // they are the last document; the banner is printed there too.
  if (!spool) {
    if (build.brackets_end_needs_open_job) {
      if (!loop.writer_job_open) return false;
      loop.writer_job_open = false;
    }
    LoopStartDocument();
    CloseBrackets();
    if (banner_after) WriterBannerPageOut();
    if (build.brackets_writer_job_end) WriterD_JobEnd(1);
    LoopEndDocument();
    return false;
  }
  st.form_new = loop.job_start_pending = false;
  // A job of no page opened no writer job: it sends nothing, not even the job end, so an
  // empty job spools no bytes (a printer would get a job end without its start).
  if (!loop.writer_job_open) return false;
  loop.writer_job_open = false;
  CloseBrackets();
  if (banner_after) WriterBannerPageOut();
  if (build.brackets_writer_job_end) WriterD_JobEnd(1);
  return true;
}

}  // namespace engine
