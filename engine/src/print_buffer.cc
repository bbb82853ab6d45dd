// The print buffer: the writer's bytes are collected into Print-buffer records (a 16-bit
// count and at most EscapeBuffLen - 2 bytes) and each full record goes to the spooler. Also
// the document of the back-end's own printer (spool method 0), job and page spool mode, the
// job overrides of the device commands, and the job signal printapi sends.
//
// Records are as large as the buffer allows, so the spooler sees few writes; a long write
// goes out in full records straight from the caller's bytes (the spooler takes the count
// and the payload apart, so nothing is copied into the buffer first).
//
// Between the entry and the records stand the output stages a writer pushed
// (engine/output_stage.h): a job's packet framing and byte counts. The records take what the
// last stage hands on; nothing comes back into the entry, so the framing needs no flag to tell
// its own bytes from the data it wraps.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "abi/status.h"
#include "engine_parts.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/output_stage.h"
#include "engine/print_job.h"
#include "engine/settings.h"
#include "engine/small_copy.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "platform/lasterror.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/spooler.h"

namespace engine {

// The spooler's entry for one record taken apart (spool.cc).
int DeliverRecord(const uint8_t* payload, int length);
// Job-end work of the QR code and merge-form parts, where this back-end has them.
void FreeQRLibrary() __attribute__((weak));
void FreeMergeForm() __attribute__((weak));

namespace {

std::string Setting(const char* section, const char* key, int width, const char* def = "") {
  std::string buf(static_cast<size_t>(width) + 1, '\0');
  int n = plat::GetProfileStr(kIni, section, key, def, buf.data(), width + 1);
  buf.resize(static_cast<size_t>(n > 0 ? n : 0));
  return buf;
}

// Data bytes one record holds.
int RecordRoom() { return State().escape_buff_len - kRecordHead; }

void MarkStarted() {
  JobState& job = Job();
  if (job.document_started) return;
  job.document_started = true;
  if (IsJobSpoolMode()) StartDocument();
}

// One record of n payload bytes at data.
void SendRecord(const uint8_t* data, int n) {
  if (n <= 0) return;
  MarkStarted();
  DeliverRecord(data, n);
}

uint8_t* Pending() { return reinterpret_cast<uint8_t*>(State().EscBPrintBuff) + kRecordHead; }

void SendPending() {
  EngineState& st = State();
  if (st.esc_fill <= 0 || !st.EscBPrintBuff) return;
  uint8_t* head = reinterpret_cast<uint8_t*>(st.EscBPrintBuff);
  head[0] = static_cast<uint8_t>(st.esc_fill & 0xFF);
  head[1] = static_cast<uint8_t>((st.esc_fill >> 8) & 0xFF);
  int n = st.esc_fill;
  st.esc_fill = 0;
  SendRecord(Pending(), n);
}

void DoAbort(const Command&) { CallPmAbortDoc(); }

void DoEject(const Command&) {
  if (Services().rensya_output) Services().rensya_output();
  bool job_mode = IsJobSpoolMode();
  if (!job_mode) LoopStartDocument();
  WriterD_Eject();
  FlushEscBuff();
  if (!job_mode) LoopEndDocument();
  if (Build().page_loop.eject_marks_new_form) State().form_new = true;
}

// Ends what the spooler holds open for this job; stands in for the print-manager job end,
// which has nothing more to do when no print manager is in use.
void PmEndJob() {
  FlushEscBuff();
  PmEndDoc();
  EndSpoolJob();
  if (Services().pm_end_job) Services().pm_end_job();
}

void DoEndDoc(const Command&) {
  const JobSignalVariant& build = Build().job_signal;
  if (build.enddoc_writer_job_end) WriterD_JobEnd(2);
  PmEndJob();
  if (Services().pm_initialize) Services().pm_initialize();
  if (build.enddoc_writer_job_end_after) WriterD_JobEnd(2);
}

int IntArg(const Command& cmd, size_t i) {
  return i < cmd.args.size() ? atoi(cmd.args[i].c_str()) : -1;
}
void DoDupl(const Command& cmd) {
  Job().overrides.duplex = IntArg(cmd, 0);
  Job().overrides.binding = IntArg(cmd, 1);
}
void DoObin(const Command& cmd) { Job().overrides.output_bin = IntArg(cmd, 0); }
void DoStap(const Command& cmd) { Job().overrides.staple = IntArg(cmd, 0); }
void DoSort(const Command& cmd) { Job().overrides.sort = IntArg(cmd, 0); }
void DoPnch(const Command& cmd) { Job().overrides.punch = IntArg(cmd, 0); }
void DoSplm(const Command& cmd) { SetSpoolMethod(IntArg(cmd, 0)); }

}  // namespace

void InstallPrintBuffer() {
  SetVerbAction(kVerbABORT, DoAbort);
  SetVerbAction(kVerbEJCT, DoEject);
  SetVerbAction(kVerbENDDOC, DoEndDoc);
  SetVerbAction(kVerbDUPL, DoDupl);
  SetVerbAction(kVerbOBIN, DoObin);
  SetVerbAction(kVerbSTAP, DoStap);
  SetVerbAction(kVerbSORT, DoSort);
  SetVerbAction(kVerbPNCH, DoPnch);
  SetVerbAction(kVerbSPLM, DoSplm);
  detail::g_services.job_signal = JobSignal;
}

JobState& Job() {
  static JobState job;
  return job;
}

namespace {

// The first stage of the chain (null: the bytes go straight to the records).
OutputStage* g_first_stage = nullptr;

// [Emulater] UseFromDriver, read once per load: a job the printer driver runs.
int UseFromDriver() {
  JobState& job = Job();
  if (job.use_from_driver < 0)
    job.use_from_driver = plat::GetProfileInt(kIni, "Emulater", "UseFromDriver", 0);
  return job.use_from_driver;
}

// What leaves the last stage: the [Emulater] UseFromDriver road or print-buffer records.
__attribute__((noinline)) void WriteRecordsWhole(int length, const void* bytes) {
  if (auto route = Build().route_print_buffer; route && route(length, bytes)) return;
  EngineState& st = State();
  JobState& job = Job();
  // The spool method last: nearly every write (millions a job) has UseFromDriver off.
  if (UseFromDriver() != 0 && !job.printer_dc && SpoolMethod() == 0) {
    job.document_started = true;
    CallKyPut2Spool(length, bytes);
    return;
  }
  if (!st.EscBPrintBuff) return;
  const uint8_t* src = static_cast<const uint8_t*>(bytes);
  const int room = RecordRoom();
  if (length > room) {
    SendPending();
    int full = length / room;
    for (int i = 0; i < full; ++i) SendRecord(src + static_cast<size_t>(i) * room, room);
    if (int rest = length % room) SendRecord(src + static_cast<size_t>(full) * room, rest);
    return;
  }
  if (st.esc_fill + length >= room) {
    int take = room - st.esc_fill;
    memcpy(Pending() + st.esc_fill, src, static_cast<size_t>(take));
    st.esc_fill = room;
    SendPending();
    src += take;
    length -= take;
  }
  if (length > 0) {
    memcpy(Pending() + st.esc_fill, src, static_cast<size_t>(length));
    st.esc_fill += length;
  }
}

// The write that fits the pending record with nothing else to do (no route, no driver
// road) is appended here, as WriteRecordsWhole would append it: millions of writes a job.
inline void WriteRecords(int length, const void* bytes) {
  EngineState& st = State();
  if (length > 0 && st.EscBPrintBuff && length < RecordRoom() - st.esc_fill &&
      !Build().route_print_buffer &&
      Job().use_from_driver == 0) {
    uint8_t* to = Pending() + st.esc_fill;
    if (length <= 16)
      CopySmall(to, static_cast<const uint8_t*>(bytes), static_cast<size_t>(length));
    else
      memcpy(to, bytes, static_cast<size_t>(length));
    st.esc_fill += length;
    return;
  }
  WriteRecordsWhole(length, bytes);
}

}  // namespace

OutputStage::~OutputStage() { RemoveOutputStage(this); }

void OutputStage::Pass(const void* bytes, size_t length) {
  if (length == 0 || !bytes) return;
  if (next_) return next_->Write(static_cast<const uint8_t*>(bytes), length);
  // The records count in int: a longer hand-over goes in pieces.
  constexpr size_t kPiece = size_t{1} << 30;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (; length > kPiece; p += kPiece, length -= kPiece) WriteRecords(static_cast<int>(kPiece), p);
  WriteRecords(static_cast<int>(length), p);
}

void PushOutputStage(OutputStage* stage) {
  if (!stage || stage->linked_) return;
  stage->next_ = g_first_stage;
  stage->linked_ = true;
  g_first_stage = stage;
}

void RemoveOutputStage(OutputStage* stage) {
  if (!stage || !stage->linked_) return;
  for (OutputStage** at = &g_first_stage; *at; at = &(*at)->next_) {
    if (*at != stage) continue;
    *at = stage->next_;
    break;
  }
  stage->next_ = nullptr;
  stage->linked_ = false;
}

void EscBuffWrite(int length, const void* bytes) {
  if (length < 1 || !bytes) return;
  if (g_first_stage)
    g_first_stage->Write(static_cast<const uint8_t*>(bytes), static_cast<size_t>(length));
  else
    WriteRecords(length, bytes);
}

void EscBuffPutByte(int byte) {
  uint8_t b = static_cast<uint8_t>(byte);
  EscBuffWrite(1, &b);
}

void EscBuffPutWord(int value) {
  uint8_t b[2] = {0, static_cast<uint8_t>(value & 0xFF)};
  EscBuffWrite(2, b);
}

void EscBuffPutJis(int lead, int trail) {
  int jis = plat::SjisToJis(lead & 0xFF, trail & 0xFF);
  // Every trail byte of the code page gives a cell of 0x21..0x7E; bytes below 0x40 give
  // control bytes or wrap past 0x7E.
  if ((jis & 0xFF) < 0x21 || (jis & 0xFF) > 0x7E) jis = 0x2121;
  uint8_t b[2] = {static_cast<uint8_t>(jis >> 8), static_cast<uint8_t>(jis)};
  EscBuffWrite(2, b);
}

void PutEscBuff() {
  EngineState& st = State();
  if (st.PrintBuff && st.print_fill > 0) {
    int n = st.print_fill < kPrintBuffSize ? st.print_fill : kPrintBuffSize;
    EscBuffWrite(n, st.PrintBuff);
  }
  st.print_fill = 0;
}

void PutCommand(std::string_view cmd) {
  // As a command built in the print buffer and sent from there, without the copy: what the
  // buffer held is dropped.
  EngineState& st = State();
  if (st.PrintBuff && cmd.size() <= static_cast<size_t>(kPrintBuffSize)) st.print_fill = 0;
  if (!cmd.empty()) EscBuffWrite(static_cast<int>(cmd.size()), cmd.data());
}

void FlushEscBuff() { SendPending(); }

void PutEscRecord(const uint8_t* record) {
  if (!record) return;
  int n = record[0] | (record[1] << 8);
  SendRecord(record + kRecordHead, n);
}

int CreatePrinterDC() {
  std::string driver = Setting("Printer", "QZDriver", 254);
  std::string device = Setting("Printer", "QZType", 254);
  std::string port = Setting("Printer", "QZPort", 254);
  // The job goes to the port the session chose for it, never by re-pointing the queue.
  int dc = plat::OpenPrinterOnPort(device, port);
  if (dc > 0) {
    EngineLog(5, "CreateDC(%s,%s,%s,0) hPr=[%d]", driver.c_str(), device.c_str(), port.c_str(), dc);
    Job().printer_dc = dc;
    return dc;
  }
  EngineLog(1, "[CreateDC(%s,%s,%s,0)] Error", driver.c_str(), device.c_str(), port.c_str());
  SetErrStatus(paxabi::kPrinterOpen, "");
  return 0;
}

int DeletePrinterDC() {
  JobState& job = Job();
  if (!job.printer_dc) return 0;
  if (IsJobSpoolMode() && job.dc_doc_open) {
    FlushEscBuff();
    if (!plat::EndPagePrinter(job.printer_dc) || !plat::EndDocPrinter(job.printer_dc))
      SetErrStatus(paxabi::kSpoolWrite, "EndDoc");
    job.dc_doc_open = false;
  }
  EngineLog(5, "DeleteDC hPr=[%d]", job.printer_dc);
  plat::ClosePrinter(job.printer_dc);
  job.printer_dc = 0;
  job.dc_doc_open = false;
  return 1;
}

void StartDocument() {
  if (SpoolMethod() > 0 || !Build().page_loop.printer_document) return;
  // A driver job's bytes go back to the driver: a printer opened here would take them
  // instead (and a missing one would fail every page).
  if (UseFromDriver() != 0) return;
  JobState& job = Job();
  if (job.dc_doc_open) return;
  // The own printer's document is named by PM_SetDocName only; the settings' default name
  // is the spooler road's.
  std::string name = PmDocName().empty() ? "QZReport" : PmDocName();
  if (!job.printer_dc) CreatePrinterDC();
  if (!job.printer_dc) return;  // the records that follow fail in the spooler
  if (plat::StartDocPrinter(job.printer_dc, name, "RAW") == 0 ||
      !plat::StartPagePrinter(job.printer_dc)) {
    EngineLog(1, "[StartDoc] Error Code=[%ld]", static_cast<long>(plat::LastError()));
    SetErrStatus(paxabi::kSpoolWrite, "StartDoc");
    return;
  }
  job.dc_doc_open = true;
}

void LoopStartDocument() {
  if (auto observe = Backend().observe_step) observe("StartDocument");
  StartDocument();
}

void LoopEndDocument() {
  if (auto observe = Backend().observe_step) observe("EndDocument");
  WriterDocumentEnd();
  EndDocument();
}

void EndDocument() {
  FlushEscBuff();
  if (SpoolMethod() <= 0) {
    JobState& job = Job();
    if (!job.printer_dc || !job.dc_doc_open) return;
    job.dc_doc_open = false;
    if (!plat::EndPagePrinter(job.printer_dc) || !plat::EndDocPrinter(job.printer_dc)) {
      EngineLog(1, "[EndDoc] Error Code=[%ld]", static_cast<long>(plat::LastError()));
      SetErrStatus(paxabi::kSpoolWrite, "EndDoc");
    }
  } else if (SpoolMethod() == 2) {
    // A page-mode document of the spool file is a page of it: closing the file here would
    // make the next page's first record truncate it. The job end closes it.
    CallPmEndPage();
  } else {
    CallPmEndDoc();
  }
}

void CallPmEndDoc() { PmEndDoc(); }
void CallPmEndPage() { PmEndPage(); }
void CallPmAbortDoc() { PmAbortDoc(); }

void ApplyJobOverrides() {
  const JobOverrides& o = Job().overrides;
  PageRecord& page = Tables().page;
  if (o.duplex != -1) {
    page.Duplex = o.duplex;
    page.Binding = o.binding;
  }
  if (o.output_bin != -1) page.OutputBin = o.output_bin;
  if (o.staple != -1) page.Staple = o.staple;
  if (o.sort != -1) page.Sort = o.sort;
  if (o.punch != -1) page.Punch = o.punch;
}

namespace {

// One writer step of the ESC/Page job signal in a document of its own outside job spool mode
// (so it prints alone, after the last page's document), flushed in job spool mode.
template <typename Step>
void StepOwnDocument(Step step) {
  const bool own_document = !IsJobSpoolMode();
  if (own_document) LoopStartDocument();
  step();
  if (own_document)
    LoopEndDocument();
  else
    FlushEscBuff();
}

// The ESC/Page job signal's types 0 and 1: the writer's job end only for a job that produced
// output, after the banner; the writer's emulation switch after it.
void EscPageJobSignal(int type) {
  const JobSignalVariant& build = Build().job_signal;
  // The pending copies just printed count, and bytes still in the buffer; the banner below
  // does not.
  const bool has_output = Job().document_started || State().esc_fill > 0;
  if (type == 1) {
    const bool pm = Services().pm_is_use_pm && Services().pm_is_use_pm();
    // A job without pages has not read the banner settings that its job end still obeys.
    if (!has_output && build.banner_without_output_test) ReadBannerInfoOnce();
    if (has_output || !pm || build.banner_without_output_test) JobEndBanner();
    if (has_output) {
      if (build.writer_job_end_own_document)
        StepOwnDocument([] { WriterD_JobEnd(1); });
      else
        WriterD_JobEnd(1);
    } else if (build.writer_job_end_always) {
      StepOwnDocument([] { WriterD_JobEnd(1); });
    }
  }
  if (has_output && WriterSwitchesEmulation()) StepOwnDocument(WriterEmulationSwitch);
}

}  // namespace

bool JobSignal(int type) {
  JobState& job = Job();
  const JobSignalVariant& build = Build().job_signal;
  // "The job has output": its first print-buffer record has gone to the spooler.
  const bool output = job.document_started || State().esc_fill > 0;
  if (type == 1) {
    if (FreeQRLibrary && build.releases_qr) FreeQRLibrary();
    if (FreeMergeForm) FreeMergeForm();
  }
  const bool brackets = build.routine == Variant::kNewer;
  const bool only_with_output = build.routine == Variant::kEscPage;
  if (type == 2) {
    const bool job_end = only_with_output && build.writer_job_end_at_switch;
    if (brackets || (only_with_output && !job_end)) FlushEscBuff();
    if (job_end && output) WriterD_JobEnd(2);
    const JobSignalVariant::OwnDocumentJobEnd& own = build.own_document_job_end;
    if ((own.types & (1u << type)) && (output || !own.after_output_only))
      StepOwnDocument(WriterJobEndOnSwitch);
    PmEndJob();
    DeletePrinterDC();
    job.document_started = false;
    return false;
  }
  if (Services().rensya_output) Services().rensya_output();
  bool end_line = true;
  if (brackets) {
    end_line = PageBracketsJobSignal(type);
  } else if (!only_with_output) {
    if (build.writer_job_end) {
      WriterD_JobEnd(type);
      if (type == 1 && build.writer_end_step) build.writer_end_step();
    } else if (type == 1) {
      JobEndBanner();
      FlushEscBuff();
      WriterDuplexJobEnd();
    }
  } else {
    EscPageJobSignal(type);
  }
  if (IsJobSpoolMode()) FlushEscBuff();
  if (Services().pm_is_use_pm) Services().pm_is_use_pm();
  if (type == 1) {
    PmEndJob();
    DeletePrinterDC();
    job.document_started = false;
  }
  return end_line;
}

}  // namespace engine
