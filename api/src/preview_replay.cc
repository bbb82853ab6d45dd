// The replay of a recorded preview: FuncExe plays ApiCallRecords back through printapi's
// own exports (found by name, so a record of a call built in another file replays as soon as
// that export exists), PrintToPrinter swaps the previewer for the real back-end and replays
// the pages the user kept, with the field data the user changed, and LoadDllWithoutPrinter /
// LoadPreviewer load the two back-ends with their set-up texts.
//
// A recording that broke (messages 359 / 360) or a work file that reads back damaged makes
// the print fail with -33 / -34: the system printed nothing and answered 0.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "abi/spool_mode.h"
#include "abi/status.h"
#include "backend.h"
#include "debug_log.h"
#include "field_data.h"
#include "form_info.h"
#include "limits.h"
#include "message_text.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/ui.h"
#include "pm_bridge.h"
#include "preview_calls.h"
#include "preview_state.h"
#include "printapi/printapi.h"
#include "printer_kinds.h"
#include "printer_settings.h"
#include "printers_ports.h"
#include "session.h"

namespace printapi {

void* ApiEntry(const char* name) {
  static void* self = [] {
    Dl_info info;
    if (!dladdr(reinterpret_cast<const void*>(&KyInit), &info) || !info.dli_fname)
      return static_cast<void*>(nullptr);
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  }();
  return self ? dlsym(self, name) : nullptr;
}

namespace {

const void* Self() { return reinterpret_cast<const void*>(&KyInit); }

// How a record's values are handed to its export.
enum class Args {
  kNone,         // f(h)
  kForm,         // f(h, text@1, int@264)
  kNameText,     // f(h, name, text@32)
  kNameInt,      // f(h, name, int@32)
  kNameReal,     // f(h, name, double@32)
  kNameRepText,  // f(h, name, int@32, text@36)
  kNameRepInt,   // f(h, name, int@32, int@36)
  kNameRepReal,  // f(h, name, int@32, double@40)
  kInt4,         // f(h, int@4)
  kInt4Int8,     // f(h, int@4, int@8)
  kText1,        // f(h, text@1)
  kAdjustForm,   // f(h, text@12, int@4, int@8)
  kFax,          // f(h, text@1 (459), text@461 (559))
  kAttr,         // f(h, name, text@36)
  kAttrN,        // f(h, name, int@32, text@36)
  kSubForm,      // f(h, text@1 or null for "(Null)")
  kRecord,       // f(h, text@8 or null, int@4)
  kPreLoad,      // f(h, text@8, int@4)
  kCsv,          // f(h, text@1, int@264, int@268)
  kTextInt260,   // f(h, text@1, int@260)
  kVPrinter,     // f(h, text@1): the second form when int@260 is non-zero
  kDocSave,      // f(h, int@4, int@8, text@16, int@12)
};

struct Replayed {
  int code;
  const char* name;
  Args args;
};

constexpr Replayed kReplayed[] = {
    {3, "KySetForm", Args::kForm},
    {4, "KyEndPage", Args::kNone},
    {5, "KysOut", Args::kNameText},
    {6, "KyiOut", Args::kNameInt},
    {7, "KylOut", Args::kNameInt},
    {8, "KyrOut", Args::kNameReal},
    {9, "KyrOutl", Args::kNameReal},
    {10, "KysOutn", Args::kNameRepText},
    {11, "KyiOutn", Args::kNameRepInt},
    {12, "KylOutn", Args::kNameRepInt},
    {13, "KyrOutn", Args::kNameRepReal},
    {14, "KyrOutnl", Args::kNameRepReal},
    {15, "KyTest", Args::kNone},
    {16, "KyCopy", Args::kInt4},
    {17, "KyAdjust", Args::kInt4Int8},
    {18, "KyPage", Args::kText1},
    {20, "KyComout", Args::kText1},
    {22, "KyAdjustd", Args::kAdjustForm},
    {23, "KyAdjustm", Args::kAdjustForm},
    {24, "KySeqOut", Args::kText1},
    {25, "KyStack", Args::kNone},
    {26, "KyStackOut", Args::kNone},
    {27, "KyStartSendFax", Args::kFax},
    {28, "KyEndSendFax", Args::kNone},
    {30, "KyAttribute", Args::kAttr},
    {31, "KyAttributen", Args::kAttrN},
    {32, "KySetPageCount", Args::kInt4Int8},
    {33, "KySetSubForm", Args::kSubForm},
    {34, "KySetRecord", Args::kRecord},
    {35, "KyPaperEject", Args::kNone},
    {36, "KySetPrinterKind", Args::kInt4},
    {37, "KySetPrinterGroup", Args::kText1},
    {38, "KyPreLoadForm", Args::kPreLoad},
    {39, "KyCheckSpace", Args::kText1},
    {40, "KyTestPalette", Args::kNone},
    {41, "KySetDuplex", Args::kInt4Int8},
    {42, "KySetTray", Args::kInt4},
    {43, "KySetMachineKind", Args::kInt4},
    {44, "KySetCSVFileName", Args::kCsv},
    {45, "KySetOutputPrinter", Args::kTextInt260},
    {46, "KySetOutputVPrinter", Args::kVPrinter},
    {47, "KySetDocName2", Args::kText1},
    {48, "KySetUserName", Args::kText1},
    {49, "KySetComputerName", Args::kText1},
    {50, "KySetDocumentSaveMode", Args::kDocSave},
    {51, "KySetOutputBin", Args::kInt4},
    {52, "KySetStaple", Args::kInt4},
    {53, "KySetSort", Args::kInt4},
    {54, "KySetPunch", Args::kInt4},
    {55, "KySendFaxPress", Args::kText1},
    {59, "KySetSpoolFileName2", Args::kText1},
};

const Replayed* Find(int code) {
  for (const Replayed& r : kReplayed)
    if (r.code == code) return &r;
  return nullptr;
}

using F0 = int (*)(int);
using FT = int (*)(int, const char*);
using FI = int (*)(int, int);
using FII = int (*)(int, int, int);
using FTI = int (*)(int, const char*, int);
using FTT = int (*)(int, const char*, const char*);
using FTD = int (*)(int, const char*, double);
using FTIT = int (*)(int, const char*, int, const char*);
using FTII = int (*)(int, const char*, int, int);
using FTID = int (*)(int, const char*, int, double);
using FIITI = int (*)(int, int, int, const char*, int);

// Calls the export of one record; false when the code has no export here.
bool Play(const RecordView& r, int handle, int index, int count) {
  const Replayed* row = Find(r.code());
  if (!row) return false;
  const char* export_name = row->name;
  if (row->args == Args::kVPrinter && r.Int(260) != 0) export_name = "KySetOutputVPrinter2";
  void* fn = ApiEntry(export_name);
  if (!fn) {
    LogF(8, "[FuncExe](%d/%d) %s: not available\r\n", index, count, export_name);
    return false;
  }
  const std::string name = r.Text(kRecordNameAt, kRecordNameRoom);
  const char* n = name.c_str();
  std::string t;
  switch (row->args) {
    case Args::kNone:
      LogF(8, "[FuncExe](%d/%d) %s(%d)\r\n", index, count, export_name, handle);
      reinterpret_cast<F0>(fn)(handle);
      break;
    case Args::kForm:
      t = r.Text(1, 260);
      LogF(8, "[FuncExe](%d/%d) KySetForm(%d,%s,%d)\r\n", index, count, handle, t.c_str(),
           r.Int(264));
      reinterpret_cast<FTI>(fn)(handle, t.c_str(), r.Int(264));
      break;
    case Args::kNameText:
      t = r.Text(32);
      LogF(8, "[FuncExe](%d/%d) %s(%d,%s,%s)\r\n", index, count, export_name, handle, n, t.c_str());
      reinterpret_cast<FTT>(fn)(handle, n, t.c_str());
      break;
    case Args::kNameInt:
      reinterpret_cast<FTI>(fn)(handle, n, r.Int(32));
      break;
    case Args::kNameReal:
      reinterpret_cast<FTD>(fn)(handle, n, r.Real(32));
      break;
    case Args::kNameRepText:
      t = r.Text(36);
      reinterpret_cast<FTIT>(fn)(handle, n, r.Int(32), t.c_str());
      break;
    case Args::kNameRepInt:
      reinterpret_cast<FTII>(fn)(handle, n, r.Int(32), r.Int(36));
      break;
    case Args::kNameRepReal:
      reinterpret_cast<FTID>(fn)(handle, n, r.Int(32), r.Real(40));
      break;
    case Args::kInt4:
      reinterpret_cast<FI>(fn)(handle, r.Int(4));
      break;
    case Args::kInt4Int8:
      reinterpret_cast<FII>(fn)(handle, r.Int(4), r.Int(8));
      break;
    case Args::kText1:
      t = r.Text(1);
      reinterpret_cast<FT>(fn)(handle, t.c_str());
      break;
    case Args::kAdjustForm:
      t = r.Text(12);
      reinterpret_cast<int (*)(int, const char*, int, int)>(fn)(handle, t.c_str(), r.Int(4),
                                                                r.Int(8));
      break;
    case Args::kFax: {
      t = r.Text(1, 459);
      std::string second = r.Text(461, 559);
      reinterpret_cast<FTT>(fn)(handle, t.c_str(), second.c_str());
      break;
    }
    case Args::kAttr:
      t = r.Text(36);
      reinterpret_cast<FTT>(fn)(handle, r.Text(1, 34).c_str(), t.c_str());
      break;
    case Args::kAttrN:
      t = r.Text(36);
      reinterpret_cast<FTIT>(fn)(handle, r.Text(1, 30).c_str(), r.Int(32), t.c_str());
      break;
    case Args::kSubForm:
      t = r.Text(1, 31);
      reinterpret_cast<FT>(fn)(handle, t == "(Null)" ? nullptr : t.c_str());
      break;
    case Args::kRecord:
      t = r.Text(8, 32);
      reinterpret_cast<FTI>(fn)(handle, t == "(Null)" ? nullptr : t.c_str(), r.Int(4));
      break;
    case Args::kPreLoad:
      t = r.Text(8);
      reinterpret_cast<FTI>(fn)(handle, t.c_str(), r.Int(4));
      break;
    case Args::kCsv:
      t = r.Text(1, 263);
      reinterpret_cast<int (*)(int, const char*, int, int)>(fn)(handle, t.c_str(), r.Int(264),
                                                                r.Int(268));
      break;
    case Args::kTextInt260:
      t = r.Text(1, 259);
      reinterpret_cast<FTI>(fn)(handle, t.c_str(), r.Int(260));
      break;
    case Args::kVPrinter:
      t = r.Text(1, 259);
      reinterpret_cast<FT>(fn)(handle, t.c_str());
      break;
    case Args::kDocSave:
      t = r.Text(16);
      reinterpret_cast<FIITI>(fn)(handle, r.Int(4), r.Int(8), t.c_str(), r.Int(12));
      break;
  }
  return true;
}

}  // namespace

int FuncExe(long long offset) {
  KySession& s = Session();
  PreviewState& p = Preview();
  if (offset != -1) p.function_file.Seek(static_cast<uint64_t>(offset));
  std::vector<uint8_t> buf;
  buf.reserve(kMaxRecordBytes);
  const int count = p.current_count;
  int read = 0;
  for (int i = 0; i < count; ++i) {
    int got = p.function_file.Next(&buf);
    if (got <= 0) {
      // Fewer records than the page table says: the file was cut or damaged.
      p.replay_damaged = true;
      if (got == 0) WorkFileCorrupt("records missing", count - i);
      break;
    }
    ++read;
    Play(RecordView(buf.data(), buf.size()), s.handle, i + 1, count);
  }
  return read;
}

namespace {

int ReadVersionCheck(plat::ModuleHandle module, const char* key) {
  return VerifyDllVersion(module, ReadSetting("Version", key, kSettingWidth));
}

// Binds the loaded module; false (unloaded) when it lacks an entry the session needs.
bool BindLoaded() {
  BindBackendEntries(false);
  if (BackendComplete()) return true;
  FreeBackend();
  return false;
}

void PmSetup() {
  KySession& s = Session();
  if (s.use_ordwell == 0) KyCallFunc4PM(8);
  if (s.use_ordwell == 1) KySetUseSaveMode();
}

}  // namespace

int LoadPreviewer(bool full_setup) {
  KySession& s = Session();
  s.backend = plat::LoadModule("gdiout", Self());
  if (!s.backend) return paxabi::kLibraryLoad;
  int checked = ReadVersionCheck(s.backend, "EMULATEDriver");
  if (checked < 0) {
    FreeBackend();
    return checked;
  }
  if (!BindLoaded()) return paxabi::kLibraryLoad;
  RestorePrintButton();
  char text[64];
  if (full_setup) {
    if (s.viewer_mode) SendCommand("/{OWVIEWER}/\r\n");
    if (DebugOn()) {
      snprintf(text, sizeof text, "/{DBGM %d}/\r\n", DebugLevelMask());
      LogF(3, "Call [from1A(/{DBGM ...}/]\r\n");
      SendCommand(text);
      LogF(3, "Exit [from1A(/{DBGM ...}/]\r\n");
    }
  }
  snprintf(text, sizeof text, "/{FCLB %d}/\r\n", s.formula_lib);
  SendCommand(text);
  SendCommand("/{SPEC " + s.spec + "}/\r\n");
  if (full_setup) {
    PmSetup();
    if (s.reprint) SendCommand("/{USE PRSVR}/\r\n");
    if (s.server_mode) {
      snprintf(text, sizeof text, "/{SRVC %x}/\r\n", static_cast<unsigned>(s.server_lib_id));
      SendCommand(text);
    }
    SendCommand(s.preview_and_spool ? "/{PVSP 1}/\r\n" : "/{PVSP 0}/\r\n");
  } else {
    if (s.reprint) SendCommand("/{USE PRSVR}/\r\n");
    PmSetup();
  }
  return 0;
}

int LoadDllWithoutPrinter() {
  KySession& s = Session();
  const PrinterKindEntry* row = KindEntry(s.kind);
  if (!row || PreviewerIsBackend(s.kind)) return 0;
  const char* library = s.kind == 15 ? "KY32L4CL.DLL" : row->library;  // LIPS4C
  s.backend = plat::LoadModule(library, Self());
  if (!s.backend) {
    LogF(3, "DLL Load Error Status=[%ld]\r\n", 0L);
    return paxabi::kLibraryLoad;
  }
  int checked = ReadVersionCheck(s.backend, row->version_key);
  if (checked < 0) {
    FreeBackend();
    return checked;
  }
  if (!BindLoaded()) return paxabi::kLibraryLoad;
  char text[64];
  if (s.kind == 7 && s.faxpress_route) SendCommand("/{FAXP 1}/\r\n");
  snprintf(text, sizeof text, "/{FCLB %d}/\r\n", s.formula_lib);
  SendCommand(text);
  SendCommand("/{SPEC " + s.spec + "}/\r\n");
  if (s.reprint) SendCommand("/{USE PRSVR}/\r\n");
  if (s.pcfax_route) SendCommand("/{PCFS 1}/\r\n");
  PmSetup();
  if (row->after == AfterLoad::kDotImageMode) {
    if (auto fn = reinterpret_cast<PaxSetDotImageMode>(
            plat::ModuleSymbol(s.backend, "SetDotImageMode")))
      fn(row->after_value);
  }
  if (s.spool_method != 0) {
    if (s.ts_in_use && s.ts_initialised && s.ts_client_printer) SendCommand("/{TSPR 1}/\r\n");
    auto pm =
        reinterpret_cast<PaxPmSetPrinterName>(plat::ModuleSymbol(s.backend, "PM_SetPrinterName"));
    if (pm) pm(s.pm_printer.c_str(), s.pm_port.c_str());
  } else if (!s.target_port.empty()) {
    SetPrinterPort4Win32(s.target_port);
    WritePrinterHandOver("Printer", "QZDriver", s.target_driver);
    WritePrinterHandOver("Printer", "QZType", s.target_printer);
    WritePrinterHandOver("Printer", "QZPort", s.target_port);
  }
  LogF(3, "<LoadDllWithoutPrinter> hInstDLL=[%lx], hMainPr=[%x], CreateDC(%s,%s,%s,0)\r\n",
       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(s.backend)), 0u,
       s.target_driver.c_str(), s.target_printer.c_str(), s.target_port.c_str());
  return 0;
}

namespace {

// The print flags and change flags of the print-flag file (page-count bytes each).
bool ReadPrintFlags(int pages, bool all_print) {
  PreviewState& p = Preview();
  p.print_flags.assign(static_cast<size_t>(pages), all_print ? 1 : 0);
  p.change_flags.assign(static_cast<size_t>(pages), 0);
  int fd = p.print_path.empty() ? -1 : open(p.print_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<uint8_t> raw(2 * static_cast<size_t>(pages), 0);
  ssize_t got = read(fd, raw.data(), raw.size());
  close(fd);
  if (got < 0) return false;
  for (int i = 0; i < pages; ++i) {
    size_t at = static_cast<size_t>(i);
    if (!all_print && static_cast<ssize_t>(at) < got)
      p.print_flags[at] = raw[at] != 0 && raw[at] != '0';
    size_t c = static_cast<size_t>(pages) + at;
    if (static_cast<ssize_t>(c) < got) p.change_flags[at] = raw[c];
  }
  // The user's choice, as KyGetPrintFlag tells it while the pages print.
  SetPreviewPrintFlags(&p.print_flags);
  Session().page_flags = true;
  return true;
}

void OpenFieldFile(int pages) {
  PreviewState& p = Preview();
  p.page_offsets.assign(static_cast<size_t>(pages), 0);
  bool changed = false;
  for (uint8_t c : p.change_flags) changed = changed || c != 0;
  if (!changed) return;
  p.field_fd = open(p.field_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (p.field_fd < 0) return;
  char buf[32] = {};
  plat::GetProfileStr(kQzreport, "Memory", "MaxFieldLen", "", buf, sizeof buf);
  int len = atoi(buf);
  p.field_len = len < kMinFieldFileLen ? kMinFieldFileLen : len;
  if (!ReadFieldPageOffsets(p.field_fd, pages, &p.page_offsets)) {
    // A field file without its page table gives no edited page: printing the recorded data
    // is safer than reading offsets out of a damaged file.
    for (uint8_t& c : p.change_flags) c = 0;
  }
}

}  // namespace

void ReplayPages(bool end_command) {
  KySession& s = Session();
  PreviewState& p = Preview();
  const bool collected = s.new_preview && !s.multi_page;
  const int pages = p.earlier_pages + s.recorded_pages;
  p.print_page = 1;
  if (pages <= 1 && !collected) {
    p.current_count = p.total_records;
    p.trailing = 0;
    FuncExe(0);
    if (s.status == -101) p.cancelled = true;
    if (!p.cancelled && end_command) SendCommand("/{IMGE}/");
    return;
  }
  RewindForReplay();
  for (int j = 1; j <= pages; ++j) {
    p.current_count = p.page_table[static_cast<size_t>(j - 1)];
    FuncExe(-1);
    ++p.print_page;
    if (s.status == -101) {
      p.cancelled = true;
      break;
    }
  }
  bool spool_printer = collected && s.kind == 7 && paxabi::IsJobSpoolMode();
  if (!p.cancelled && !spool_printer && end_command) SendCommand("/{IMGE}/");
}

void RewindForReplay() {
  Preview().function_file.Rewind();
  SendCommand("/{Repeat Count Clear for Preview}/");
}

void PrintToPrinter() {
  KySession& s = Session();
  PreviewState& p = Preview();
  const bool collected = s.new_preview && !s.multi_page;
  int pages = s.recorded_pages;
  p.replay_damaged = false;
  p.print_failure = 0;
  int failure = p.failed_status;
  if (failure != 0) {
    // The recording broke: printing what it holds would print part of the job as if it
    // were all of it. Nothing is printed and the caller hears why; a new recording starts.
    LogF(1, "[PrintToPrinter] the preview recording failed: nothing printed\r\n");
    DropFunctionFile();
    DropOtherWorkFiles();
    p.failed_status = 0;
    s.status = p.print_failure = failure;
    return;
  }
  if (!ReadPrintFlags(pages, collected)) {
    ShowMessage(LoadMessage(s.messages, 361), s.caption, plat::kMbIconError);
    s.status = p.print_failure = failure != 0 ? failure : -34;
    return;
  }
  OpenFieldFile(pages);
  if (s.preview_and_spool) {
    int sent = PrintPreviewViaServer(ChangedPages());
    DropFunctionFile();
    DropOtherWorkFiles();
    p.change_flags.clear();
    if (sent < 0) s.status = p.print_failure = sent;
    return;
  }
  if (PreviewerIsBackend(s.kind)) {
    WriteHandOver("Output", p.saved_output);
    WriteHandOver("Preview4Print", "False");
  } else {
    EndAndUnloadBackend();
    s.status = 0;
    int loaded = LoadDllWithoutPrinter();
    if (loaded != 0) {
      s.status = p.print_failure = loaded;
      DropFunctionFile();
      DropOtherWorkFiles();
      return;
    }
    if (!StartLoadedBackend()) {
      p.print_failure = s.status;
      return;
    }
    s.entries.Start_End_Signal(0);
  }
  if (s.kind == 7) WriteHandOver("Output", "Other");
  if (s.kind == 8) WriteHandOver("Output", "Fax");
  const PrinterKindEntry* row = KindEntry(s.kind);
  LogF(3, "[PrintToPrinter] PageCnt=[%d], \x8B\x40\x8E\xED=[%s],Out=[%s]\r\n", pages,
       row ? row->name : "", p.saved_output.c_str());
  s.previewer_active = false;
  ReplayPages(true);
  using Eject = int (*)(int);
  if (collected && s.paper_eject)
    if (auto eject = reinterpret_cast<Eject>(ApiEntry("KyPaperEject"))) eject(s.handle);
  if (p.trailing != 0) {
    p.current_count = p.trailing;
    FuncExe(-1);
  }
  if (p.replay_damaged && failure == 0) failure = -34;
  DropFunctionFile();
  if (!collected) {
    if (!PreviewerIsBackend(s.kind)) {
      EndAndUnloadBackend();
      int loaded = LoadPreviewer(false);
      if (loaded != 0) {
        s.status = loaded;
        DropOtherWorkFiles();
        return;
      }
      // Started like any loaded back-end, so the next page has an initialised engine.
      if (!StartLoadedBackend()) {
        DropOtherWorkFiles();
        return;
      }
      s.entries.Start_End_Signal(0);
      WriteHandOver("Instance", std::to_string(reinterpret_cast<uintptr_t>(s.backend)));
    }
    // Where gdiout stays loaded as the printer, these keys alone make it the previewer again:
    // left at the printer's output, the next page or collection would print unseen.
    WriteHandOver("Output", "Screen");
    WriteHandOver("Preview4Print", "True");
    p.read_form_again = true;
  }
  // The collected preview stays on the real back-end for the rest of the job, also where that
  // is gdiout printing: kept as the previewer, it recorded every later page for nothing.
  s.previewer_active = s.backend != nullptr && !collected;
  DropOtherWorkFiles();
  if (p.read_form_again && !s.remembered_form.empty() && s.backend) {
    p.read_form_again = false;
    std::string form = s.remembered_form;
    KySetForm(s.handle, form.c_str(), s.remembered_mode);
  }
  p.read_form_again = false;
  p.change_flags.clear();
  if (p.cancelled) s.status = paxabi::kPrintAborted;
  if (failure != 0) s.status = failure;
  p.print_failure = s.status < 0 && (p.cancelled || failure != 0) ? s.status : 0;
}

}  // namespace printapi
