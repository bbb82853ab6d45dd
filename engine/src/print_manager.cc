// The back-end's side of the print manager: whether print-manager spooling is on, the
// document created at a job's first page, every page added to it (in the print manager's own
// form through the document store's conversions, or in the Comout form), the job end that
// completes the document and hands it over (the move), the print server messages, and the
// set-up calls the PM_ exports take. The document record travels as its 2128 bytes
// (abi/src/document_record.cc); the stored page printed again is print_manager_pages.cc.
//
// Print-data file mode (gdiout's PM_SavePrintDataFileName) stores a job's pages for the
// program that asked, not for the print manager: every page in the Comout form to a "#VP"
// temporary file the engine creates itself, with no document record, no conversion and no
// move, so it needs nothing of the document store.
#include "abi/status.h"
#include "engine_parts.h"
#include "engine/print_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/print_adjust.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/report_error.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "platform/lasterror.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"

namespace engine {

// The Comout document (comout.cc), where this back-end has it.
int PutComoutPage(int file) __attribute__((weak));
uint32_t WritePmTemporary(int file) __attribute__((weak));

namespace {

constexpr const char* kPm = "QZRPRMNG.INI";
constexpr const char* kSqzSpooler = "$SQZSpooler$";
constexpr const char* kCaption = "Super Paxmere";

constexpr const char* kDadeLoadError =
    "[DADE32.DLL]\x82\xCC\xDB\xB0\xC4\xDE\xA5\xB4\xD7\xB0 Code=[%d]";  // [DADE32.DLL]のﾛｰﾄﾞ･ｴﾗｰ
                                                                       // Code=[%d]
// [SpoolAndPrn1st..] 文書QUEの移動に失敗しているので今まで溜めた分を消去します。JOB=[%ld],
// Size=[%ld]
constexpr const char* kQueMoveFailed =
    "[SpoolAndPrn1st..] \x95\xB6\x8F\x91QUE\x82\xCC\x88\xDA\x93\xAE\x82\xC9\x8E\xB8\x94s\x82\xB5"
    "\x82\xC4\x82\xA2\x82\xE9\x82\xCC\x82\xC5\x8D\xA1\x82\xDC\x82\xC5\x97\xAD\x82\xDF\x82\xBD\x95"
    "\xAA\x82\xF0\x8F\xC1\x8B\x8E\x82\xB5\x82\xDC\x82\xB7\x81"
    "BJOB=[%ld], Size=[%ld]";
// SpoolAndPrn1st.. Prn=[%s], 先取り=[%d],hWnd=[%x]
constexpr const char* kSpoolAndPrn1st =
    "SpoolAndPrn1st.. Prn=[%s], \x90\xE6\x8E\xE6\x82\xE8=[%d],hWnd=[%x]";
// ｢ZUDERA32.DLL｣のﾛｰﾄﾞ･ｴﾗｰ (Code=%d) [%d/%d]
constexpr const char* kZuderaLoadRetry =
    "\xA2ZUDERA32.DLL\xA3\x82\xCC\xDB\xB0\xC4\xDE\xA5\xB4\xD7\xB0 (Code=%d) [%d/%d]";
// ZUDERA32.DLL 内の関数ﾎﾟｲﾝﾀｰを取得せきません
constexpr const char* kZuderaNoEntries =
    "ZUDERA32.DLL \x93\xE0\x82\xCC\x8A\xD6\x90\x94\xCE\xDF\xB2\xDD\xC0\xB0\x82\xF0\x8E\xE6\x93\xBE"
    "\x82\xB9\x82\xAB\x82\xDC\x82\xB9\x82\xF1";
// KyPmMoveDocumentのｴﾗｰ･ｺｰﾄﾞ=[%d], Grp=[%s], Pr=[%s]
constexpr const char* kMoveError =
    "KyPmMoveDocument\x82\xCC\xB4\xD7\xB0\xA5\xBA\xB0\xC4\xDE=[%d], Grp=[%s], Pr=[%s]";
// ｢DADE32.DLL｣のﾛｰﾄﾞ･ｴﾗｰ (Code=%d) [%d/%d]
constexpr const char* kDadeLoadRetry =
    "\xA2"
    "DADE32.DLL\xA3\x82\xCC\xDB\xB0\xC4\xDE\xA5\xB4\xD7\xB0 (Code=%d) [%d/%d]";
// KyPmUpdateManageDataのｴﾗｰ･ｺｰﾄﾞ=[%d]
constexpr const char* kUpdateError =
    "KyPmUpdateManageData\x82\xCC\xB4\xD7\xB0\xA5\xBA\xB0\xC4\xDE=[%d]";
// KyPmDeleteDocumentのｴﾗｰ･ｺｰﾄﾞ=[%d]
constexpr const char* kDeleteError =
    "KyPmDeleteDocument\x82\xCC\xB4\xD7\xB0\xA5\xBA\xB0\xC4\xDE=[%d]";
// 指定の出力先 Prn=[%s], Port=[%s], 結果=[%s](%d)
constexpr const char* kEnumResult =
    "\x8Ew\x92\xE8\x82\xCC\x8Fo\x97\xCD\x90\xE6 Prn=[%s], Port=[%s], \x8C\x8B\x89\xCA=[%s](%d)";
// PM_SetOutputPrinter(%s) 先取り=[%d]
constexpr const char* kOutputPrinterLog = "PM_SetOutputPrinter(%s) \x90\xE6\x8E\xE6\x82\xE8=[%d]";

// Page records of the form travel with the first page and whenever they may differ.
struct PmState {
  int use = -1;  // -1 undecided, 0 off, 1 on
  bool not_use = false;
  int comout = -1;
  int for_sqz = -1;  // ForSqzSpooler "True": 1
  std::string out_printer, out_group;
  bool direct = false;
  int look_ahead = 0;
  int group_flag = 0;
  bool hold = false;
  bool spooler_choice = false;
  int varnby = 0;
  std::string varnby_target;
  bool job_pending = false;
  uint32_t pending_job = 0;
  int number = -1;
  int pages = 0;
  int file = -1;
  DocumentRecord rec;
  std::string computer, user;
  int save_mode = 0, save1 = 0, save2 = 0;
  std::string save_text;
  bool window_read = false;
  PmDocStoreApi dade;
  int forms_read_at_last = -1;
  int last_result = 1;   // the page's result, kept for its further copies
  int paper_change = 1;  // PaperChangeMsg: the query is off for good once it reads otherwise
  // The document store did not load at set-up: print-manager spooling has not started, and
  // the pages print as without it (a stored page could not be made).
  bool store_missing = false;
  bool print_data = false;        // print-data file mode
  bool data_file_doc = false;     // the document being stored is a print-data file
  bool data_file_failed = false;  // a page of it was not written whole
  std::string data_file_name;     // the last print-data file, for PM_SavePrintDataFileName(0)
};

PmState& S() {
  static PmState s;
  return s;
}

std::string PmSetting(const char* key, int width = 255) {
  std::string buf(static_cast<size_t>(width) + 1, '\0');
  int n = plat::GetProfileStr(kPm, "PrintManage", key, "", buf.data(), width + 1);
  buf.resize(static_cast<size_t>(n > 0 ? n : 0));
  return buf;
}
bool Is(const std::string& v, const char* text) { return plat::SjisEqualNoCase(v, text); }
int ForSqz() {
  if (S().for_sqz < 0) S().for_sqz = Is(PmSetting("ForSqzSpooler", 63), "True") ? 1 : 0;
  return S().for_sqz;
}
// A back-end without a Comout stream (its descriptor says so) never stores that form: its
// FileFormat has no effect, and its job end always finishes the document through the store.
void ReadFileFormat() {
  if (S().comout >= 0) return;
  S().comout = Build().page_loop.comout_stream && Is(PmSetting("FileFormat", 63), "COMOUT");
}

void Cut(std::string* s, size_t n) {
  if (s->size() > n) s->resize(plat::SjisCutLength(*s, n));
}

// --- Print server messages -----------------------------------------------------------------
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}
void SendServerMessage(uint32_t code, uint32_t at260, uint32_t at264) {
  uint8_t block[kPrintServerMessageSize] = {};
  PutLe32(block, code);
  std::string printer = S().out_printer;
  Cut(&printer, 255);
  memcpy(block + 4, printer.data(), printer.size());
  PutLe32(block + 260, at260);
  PutLe32(block + 264, at264);
  SendToPrintServer(block, sizeof block);
}

int WindowHandle() { return atoi(PmSetting("hWndPrSvr", 255).c_str()); }

}  // namespace

// --- Print-server notices (the spooler calls them with the direct-output flag) -------------

int SpoolAndPrn1st(const DocumentRecord& rec) {
  if (rec.printer.empty()) {
    // The print manager did not queue the document: what was spooled for it is dropped.
    uint32_t job = 0, bytes = 0;
    CancelSpoolJob(&job, &bytes);
    EngineLog(1, kQueMoveFailed, static_cast<long>(job), static_cast<long>(bytes));
    return 0;
  }
  S().window_read = true;
  SendServerMessage(3, static_cast<uint32_t>(S().look_ahead), 0);
  EngineLog(5, kSpoolAndPrn1st, rec.printer.c_str(), S().look_ahead, WindowHandle());
  return 1;
}

void SpoolPrintSetJob(uint32_t job) {
  if (S().number == -1) {
    S().job_pending = true;
    S().pending_job = job;
    return;
  }
  S().window_read = true;
  SendServerMessage(4, 0, job);
}

void SpoolPrintSetSpoolSize(uint32_t bytes) {
  S().window_read = true;
  SendServerMessage(5, 0, bytes);
  EngineLog(5, "[SpoolPrintSetSpoolSize] Total=[%ld], Prn=[%s]", static_cast<long>(bytes),
            S().out_printer.c_str());
}

void SpoolPrintSetEndPage() {
  if (S().window_read) SendServerMessage(6, 0, 0);
  EngineLog(5, "[SpoolPrintSetEndPage](6) Prn=[%s]", S().out_printer.c_str());
}

// --- Decisions --------------------------------------------------------------------------------

namespace {
bool KeptOut() {
  auto kept_out = Backend().pm_kept_out;
  return kept_out && kept_out();
}
}  // namespace

bool PmIsUsePm() {
  PmState& s = S();
  if (s.use == -1) {
    s.use = Is(PmSetting("Spooler", 63), "Yes") ? 1 : 0;
    if (s.use == 1) ForSqz();
    if (s.not_use || KeptOut()) s.use = 0;
    if (s.use == 0) return false;
    std::string def = PmSetting("DefaultPrinter");
    if (!def.empty() && !(ForSqz() == 1 && def == kSqzSpooler)) s.direct = true;
  }
  if (s.use != 1) return false;
  // Print-data files need no document store.
  if (s.store_missing && !s.print_data) return false;
  ReadFileFormat();
  return true;
}

int PmInitialize() {
  PmState& s = S();
  State().pm_language.clear();
  if (s.use == -1) {
    std::string v = PmSetting("Spooler", 63);
    if (Is(v, "Yes")) s.use = 1;
    if (Is(v, "No")) s.use = 0;
  }
  if (s.not_use || KeptOut()) s.use = 0;
  if (s.use != 1) return 0;
  ReadFileFormat();
  if (s.dade.module) return 1;
  s.save_mode = plat::GetProfileInt(kPm, "PrintManage", "DefaultSave", 0);
  s.store_missing = !BindPmDocStore(&s.dade);
  if (s.store_missing) {
    EngineLog(1, kDadeLoadError, static_cast<int>(plat::LastError()));
    return 0;
  }
  return 1;
}

void PmNotUsePm() { S().not_use = true; }
int PmGetManageNum() { return S().number; }
bool PmDirectOutput() { return S().direct; }
bool PmHold() { return S().hold; }
int PmLastStartResult() { return S().last_result; }
const std::string& PmOutputPrinter() { return S().out_printer; }
int PmSwapUse(int use) {
  int old = S().use;
  S().use = use;
  return old;
}

void PmSetClientInfo(const char* computer, const char* user) {
  S().computer = computer ? computer : "";
  S().user = user ? user : "";
  Cut(&S().computer, 255);
  Cut(&S().user, 255);
}

const std::string& PmClientComputer() { return S().computer; }

void PmSetOutputPrinter(const char* printer, int look_ahead) {
  S().out_printer = printer ? printer : "";
  Cut(&S().out_printer, 255);
  S().look_ahead = look_ahead;
  S().direct = true;
  EngineLog(6, kOutputPrinterLog, S().out_printer.c_str(), look_ahead);
}

void PmSetOutputVPrinter(const char* group, int group_flag) {
  S().out_group = group ? group : "";
  Cut(&S().out_group, 255);
  S().group_flag = group_flag;
  EngineLog(6, "PM_SetOutputVPrinter(%s,%d)", S().out_group.c_str(), group_flag);
}

void PmSetDocSaveMode(int mode, int value1, int value2, const char* text) {
  S().save_mode = mode;
  S().save1 = value1;
  S().save2 = value2;
  S().save_text = text ? text : "";
  Cut(&S().save_text, 255);
}

int PmSetUseSaveMode() {
  S().use = 1;
  return PmInitialize();
}

void SetVarnbyTarget(const char* command) {
  std::string v = PmSetting("Varnby", 63);
  if (Is(v, "True")) S().varnby = 1;
  if (Is(v, "False")) S().varnby = 0;
  if (!S().varnby || !command) return;
  std::string t = command;
  if (t.compare(0, 7, "/{LQTP ") == 0) t.erase(0, 7);
  size_t end = t.rfind("}/");
  if (end != std::string::npos) t.resize(end);
  Cut(&t, 255);
  S().varnby_target = t;
}

void PmPaperChangeQuery(int) {
  PmState& s = S();
  if (!s.paper_change) return;
  if (!Is(PmSetting("PaperChangeMsg", 63), "True")) {
    s.paper_change = 0;
    return;
  }
  if (!Is(PmSetting("NoSpoolReport", 63), "True") || s.use != 0) return;
  PmClientApi c;
  if (!BindPmClient(&c)) return;
  auto init = reinterpret_cast<KyPmInitFn>(c.KyPmInit);
  auto query = reinterpret_cast<KyPmQueryPaperChangeFn>(c.KyPmQueryPaperChange);
  auto quit = reinterpret_cast<KyPmQuitFn>(c.KyPmQuit);
  if (init && query && quit) {
    std::string server = PmSetting("ServerName");
    std::string paper(Tables().page.PaperName,
                      strnlen(Tables().page.PaperName, sizeof Tables().page.PaperName));
    init();
    query(server.c_str(), paper.c_str(), PmPrinterName().c_str());
    quit();
  }
  FreePmClient(&c);
}

// --- Document names ---------------------------------------------------------------------------

std::string PadStrLen(const std::string& text, int width) {
  if (width <= 0) return text;
  size_t w = static_cast<size_t>(width);
  if (text.size() <= w) return text + std::string(w - text.size(), ' ');
  size_t keep = w > 3 ? w - 3 : 0;
  std::string out = text.substr(0, keep);
  size_t cut = plat::SjisCutLength(text, keep);
  if (cut < keep) out = text.substr(0, cut) + " ";
  return out + "...";
}

std::string ExpandDocName(const std::string& tmpl) {
  std::string out;
  const PageRecord& page = Tables().page;
  SystemTime now = LocalSystemTime();
  for (size_t i = 0; i < tmpl.size();) {
    unsigned char c = static_cast<unsigned char>(tmpl[i]);
    if (plat::IsLeadByte(c) && i + 1 < tmpl.size()) {
      out.append(tmpl, i, 2);
      i += 2;
      continue;
    }
    if (c != '%') {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    size_t j = i + 1;
    int width = 0;
    while (j < tmpl.size() && tmpl[j] >= '0' && tmpl[j] <= '9' && width < 10000)
      width = width * 10 + (tmpl[j++] - '0');
    if (j >= tmpl.size()) break;
    char kind = tmpl[j];
    // Any other character after "%" is dropped with it, a double-byte one whole.
    i = j + (plat::IsLeadByte(static_cast<unsigned char>(kind)) && j + 1 < tmpl.size() ? 2 : 1);
    char buf[32];
    std::string insert;
    if (kind == 'y') {
      insert.assign(page.Title, strnlen(page.Title, sizeof page.Title));
      if (width) insert = PadStrLen(insert, width);
    } else if (kind == 'd') {
      snprintf(buf, sizeof buf, "%04d/%02d/%02d", now.year, now.month, now.day);
      insert = buf;
    } else if (kind == 't') {
      snprintf(buf, sizeof buf, "%02d:%02d:%02d", now.hour, now.minute, now.second);
      insert = buf;
    } else if (kind == 'f') {
      const EngineState& st = State();
      insert = st.form_name + st.form_ext;
      if (width) insert = PadStrLen(insert, width);
    }
    out += insert;
  }
  if (out.size() > 80) out.resize(plat::SjisCutLength(out, 80));
  return out;
}

namespace {

int GetPrnLanguageNo() {
  const std::string& name = State().pm_language;
  if (name.empty()) return 0;
  int count = plat::GetProfileInt(kPm, "PrnLanguage", "Count", 0);
  for (int k = 1; k <= count && k < 256; ++k) {
    std::string v = plat::ProfileString(kPm, "PrnLanguage", std::to_string(k));
    if (plat::SjisEqualNoCase(v, name)) return k;
  }
  return 0;
}

// Whether the form must travel with this page.
bool FormTravels() {
  const EngineTables& t = Tables();
  if (S().pages == 0) return true;
  if (State().forms_read != S().forms_read_at_last) return true;
  if (t.subform.count > 0 || t.rensya.count > 0) return true;
  for (int f = 0; f < t.field.count && t.field.rec; ++f) {
    const FieldRecord& r = t.field.rec[f];
    if (r.DataStyle != 3 || !r.Printable || !t.field_slot_start) continue;
    for (int k = 0; k <= r.RpCnt; ++k) {
      int slot = t.field_slot_start[f] + k;
      if (slot < State().slot_total && State().pFieldBuff && State().pFieldBuff[slot]->str[0])
        return true;
    }
  }
  return false;
}

uint16_t U16(int v) { return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

void FillSet(PmCounts* c, PmTableSet* set, int32_t* barcode) {
  EngineTables& t = Tables();
  *c = PmCounts{U16(t.line.count),   U16(t.fline.count), U16(t.box.count),   U16(t.fbox.count),
                U16(t.text.count),   U16(t.ftext.count), U16(t.field.count), U16(t.bitmap.count),
                U16(t.mfield.count), U16(t.mask.count),  U16(SlotsInUse()),  U16(t.move.count)};
  memset(set, 0, sizeof *set);
  set->page = &t.page;
  set->line = t.line.rec;
  set->fline = t.fline.rec;
  set->box = t.box.rec;
  set->fbox = t.fbox.rec;
  set->text = t.text.rec;
  set->ftext = t.ftext.rec;
  set->bitmap = t.bitmap.rec;
  set->field = t.field.rec;
  set->mfield = t.mfield.rec;
  set->mask = t.mask.rec;
  set->move = t.move.rec;
  set->out_slots = State().pFieldBuff;
  set->slot_start = t.field_slot_start;
  static std::vector<char*> mtexts;
  mtexts.assign(static_cast<size_t>(State().mfield_total), nullptr);
  for (int i = 0; i < State().mfield_total; ++i)
    mtexts[static_cast<size_t>(i)] = State().mfield_buffers[i].str;
  set->mfield_texts = mtexts.data();
  set->mfield_slots = State().mfield_total;
  if (!Build().pm.barcode_block) return;
  memcpy(barcode, t.bar_code39, sizeof t.bar_code39);
  memcpy(barcode + 5, t.bar_nw7, sizeof t.bar_nw7);
  memcpy(barcode + 10, t.bar_itf, sizeof t.bar_itf);
  memcpy(barcode + 14, t.bar_jan, sizeof t.bar_jan);
  memcpy(barcode + 22, t.bar_code128, sizeof t.bar_code128);
  set->barcode = barcode;
}

std::string PartMaskText() {
  std::string mask;
  int parts = Tables().page.Parts < 1 ? 1 : Tables().page.Parts;
  const std::string& m = State().stack_mask;
  for (int p = 0; p < parts && p < 30; ++p)
    mask.push_back(static_cast<size_t>(p) < m.size() && m[static_cast<size_t>(p)] == '0' ? '0'
                                                                                         : '1');
  return mask;
}

int UpdateRecord(uint32_t flags) {
  auto update = reinterpret_cast<KyPmUpdateManageDataFn>(S().dade.KyPmUpdateManageData);
  if (!update) return -1;
  uint8_t bytes[kDocRecordSize];
  WriteDocumentRecord(S().rec, bytes);
  return update(bytes, S().number, flags);
}

// First page: the document record is made and the document file created.
int CreateDocument(bool* first_print_ruled_out) {
  PmState& s = S();
  const PageRecord& page = Tables().page;
  DocumentRecord& r = s.rec;
  r = DocumentRecord{};
  r.created = LocalSystemTime();
  r.user_name = s.user;
  r.computer_name = s.computer;
  r.form_name = State().form_path;
  r.paper_size = page.Size;
  r.landscape = page.Landscape;
  r.parts = static_cast<uint16_t>(page.Parts);
  r.save_mode = s.save_mode;
  r.save_value1 = s.save1;
  r.save_value2 = s.save2;
  r.save_text = s.save_text;
  if (!s.out_printer.empty() || !s.out_group.empty()) {
    if (!s.out_group.empty()) {
      s.direct = true;
      *first_print_ruled_out = true;
    }
  } else {
    s.out_printer = PmSetting("DefaultPrinter");
    s.out_group = PmSetting("DefaultVGroup");
    if (!s.out_printer.empty() || !s.out_group.empty()) s.direct = true;
    if (!s.out_group.empty()) *first_print_ruled_out = true;
  }
  // The group travels in the move block only: the record has no room of its own for it.
  if (!s.out_group.empty()) r.group_flag = static_cast<uint8_t>(s.group_flag);
  if (ForSqz() == 1 && s.out_printer == kSqzSpooler) {
    s.spooler_choice = true;
    s.out_printer.clear();
    s.direct = true;
    *first_print_ruled_out = true;
  }
  if (s.direct && !s.out_printer.empty() && ForSqz() != 1) {
    r.printer = s.out_printer;
    r.look_ahead = s.look_ahead;
  }
  // PM_SetDocName's name counts as given whatever it says, the default document name too.
  const bool named = !PmDocName().empty();
  if (ForSqz() != 1 || named) {
    r.doc_name = SpoolDocName();
  } else {
    std::string tmpl = PmSetting("DocName");
    r.doc_name = tmpl.empty() ? State().doc_name : ExpandDocName(tmpl);
  }
  r.paper_name.assign(page.PaperName, strnlen(page.PaperName, 21));
  r.duplex = static_cast<uint8_t>(page.Duplex);
  r.binding = page.Binding;
  r.copies = page.Copies;
  r.language = static_cast<uint8_t>(GetPrnLanguageNo());
  r.comout = s.comout == 1 ? 1 : 0;
  if (SpoolMethod() == 2) {
    r.method2 = 1;
    r.created_method2 = LocalSystemTime();
  }
  uint8_t bytes[kDocRecordSize];
  WriteDocumentRecord(r, bytes);
  auto create = reinterpret_cast<KyPmCreateManageDataFn>(s.dade.KyPmCreateManageData);
  int number = create ? create(bytes) : -1;
  if (number < 0) {
    SetErrStatus(paxabi::kPmDocumentMake, "");
    return -150;
  }
  s.number = number;
  if (s.direct && !s.out_printer.empty() && ForSqz() != 1) {
    auto read = reinterpret_cast<KyPmReadManageDataFn>(s.dade.KyPmReadManageData);
    if (read && read(bytes, number) == 0) {
      ReadDocumentRecord(bytes, &r);
      if (!SpoolAndPrn1st(r)) {
        *first_print_ruled_out = true;
      } else if (s.job_pending) {
        s.job_pending = false;
        SpoolPrintSetJob(s.pending_job);
        r.created_method2 = LocalSystemTime();
      }
    } else {
      *first_print_ruled_out = true;
    }
  }
  char name[300] = {};
  auto make = reinterpret_cast<KyPmCreateTemporaryFileFn>(s.dade.KyPmCreateTemporaryFile);
  s.file = make ? make(name) : -1;
  name[sizeof name - 1] = '\0';
  r.file_name = name;
  r.state = 5;
  if (s.file < 0 || UpdateRecord(0x481) < 0) {
    SetErrStatus(paxabi::kPmDocumentMake, "");
    return -150;
  }
  return 0;
}

// The Windows temporary folder, "." when there is none.
std::string TempFolder() {
  std::string dir = plat::TempDir();
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : ".";
}

// A page of print-data file mode: the file made at the document's first page, the page
// written in the Comout form; no document record is made or updated.
int StorePrintDataPage() {
  PmState& s = S();
  if (s.pages == 0) {
    if (s.file >= 0) close(s.file);
    plat::TempFile f = plat::CreateTempFile("#VP", ".TMP", TempFolder());
    s.file = f.fd;
    s.data_file_name = f.path;
    s.data_file_doc = f.fd >= 0;
    s.data_file_failed = false;
    if (f.fd < 0) {
      SetErrStatus(paxabi::kPmDocumentWrite, "");
      return -151;
    }
  }
  if (!(PutComoutPage && PutComoutPage(s.file))) {
    s.data_file_failed = true;
    SetErrStatus(paxabi::kPmDocumentWrite, "");
    return -151;
  }
  s.forms_read_at_last = State().forms_read;
  ++s.pages;
  s.rec.pages = static_cast<uint16_t>(s.pages);
  off_t end = lseek(s.file, 0, SEEK_END);
  s.rec.size = end > 0 ? static_cast<uint32_t>(end) : 0;
  s.last_result = 1;
  return 1;
}

// The job end of a print-data file: the Comout trailer (which also clears the stream for the
// next document), then the file closed. A file that did not get every page or its trailer is
// removed, and no name is kept for it.
void EndPrintDataFile() {
  PmState& s = S();
  bool ended = WritePmTemporary && WritePmTemporary(s.file) != 0;
  bool whole = ended && !s.data_file_failed && s.pages > 0;
  close(s.file);
  s.file = -1;
  if (!whole) {
    unlink(s.data_file_name.c_str());
    s.data_file_name.clear();
  }
}

}  // namespace

void PmSavePrintDataFileName(int flag, char* buffer) {
  PmState& s = S();
  if (flag != 0) {
    s.data_file_name.clear();
    s.print_data = true;
    return;
  }
  if (buffer && !s.data_file_name.empty()) {
    size_t n = s.data_file_name.size() < 299 ? s.data_file_name.size() : 299;
    memcpy(buffer, s.data_file_name.data(), n);
    buffer[n] = '\0';
  }
  s.print_data = false;
}

bool PmPrintDataFileMode() { return S().print_data; }

namespace {

int StoreThisPage() {
  PmState& s = S();
  if (s.print_data) return StorePrintDataPage();
  if (!s.dade.module && !PmInitialize()) return 0;
  bool comout = s.comout == 1;
  PmCounts counts{};
  PmTableSet set{};
  int32_t barcode[kBarcodeElementInts] = {};
  PmConverted form{}, info{}, page{};
  bool travels = false;
  auto free_outputs = [&] {
    plat::MemFree(form.data);
    plat::MemFree(info.data);
    plat::MemFree(page.data);
  };
  // A build that keeps the vertical adjustment less its writer's base clip offset stores the
  // page with the offset added back (PM_SetDataPtrs takes it out again).
  PageRecord stored_page = Tables().page;
  if (Build().form_load.adjust_less_base_clip) stored_page.AdjustY += BaseClipOffset();
  if (!comout) {
    travels = FormTravels();
    FillSet(&counts, &set, barcode);
    set.page = &stored_page;
    if (travels) {
      snprintf(set.form, sizeof set.form, "%s", State().form_path.c_str());
      auto conv = reinterpret_cast<KyPmConvertZEV2PMFn>(s.dade.KyPmConvertZEV2PM);
      if (!conv || conv(0, &counts, &form, &set, &info) == 0) {
        free_outputs();
        SetErrStatus(paxabi::kNoMemory, "");
        return -10;
      }
    }
    std::string mask = PartMaskText();
    auto fconv = reinterpret_cast<KyPmFieldConvertZEV2PMExFn>(s.dade.KyPmFieldConvertZEV2PMEx);
    if (!fconv || fconv(&counts, &set, &page, mask.c_str()) == 0) {
      free_outputs();
      SetErrStatus(paxabi::kNoMemory, "");
      return -10;
    }
  }
  bool ruled_out = false;
  if (s.pages == 0) {
    if (int r = CreateDocument(&ruled_out); r < 0) {
      free_outputs();
      return r;
    }
  } else {
    if (s.direct && !s.out_group.empty()) ruled_out = true;
    if (s.direct && !s.hold && !s.out_printer.empty() && ForSqz() != 1) ruled_out = true;
  }
  int written = 0;
  if (comout) {
    written = PutComoutPage ? PutComoutPage(s.file) : 0;
  } else {
    auto write = reinterpret_cast<KyPmWrite2TemporaryFn>(s.dade.KyPmWrite2Temporary);
    if (write)
      written =
          travels ? write(s.file, &form, &info, &page) : write(s.file, nullptr, nullptr, &page);
  }
  uint32_t grown = form.size + info.size + page.size + 28;
  free_outputs();
  if (written == 0) {
    SetErrStatus(paxabi::kPmDocumentWrite, "");
    return -151;
  }
  s.forms_read_at_last = State().forms_read;
  ++s.pages;
  s.rec.pages = static_cast<uint16_t>(s.pages);
  if (comout) {
    off_t end = lseek(s.file, 0, SEEK_END);
    s.rec.size = end > 0 ? static_cast<uint32_t>(end) : 0;
  } else {
    s.rec.size += grown;
  }
  if (UpdateRecord(0x20A) < 0) {
    SetErrStatus(paxabi::kPmDocumentMake, "");
    return -150;
  }
  s.last_result = (s.direct && ruled_out) ? 2 : 1;
  if (s.last_result == 2) s.hold = true;
  return s.last_result;
}

}  // namespace

int PmStartDocument() {
  PmState& s = S();
  ApplyJobOverrides();
  if (!PmIsUsePm()) return 0;
  // Further copies of a page print without storing it again and answer as its first copy
  // did, a failure too, never what an earlier page answered.
  if (CopyCounter() > 0) return s.last_result;
  s.last_result = StoreThisPage();
  return s.last_result;
}

namespace {

// The failure path of the move: the message, then the document is deleted when
// [PrintManage] MoveErrorMode is not 0 (the user's choice: a document the print manager would
// not take is not kept), else marked failed. A deletion the client library cannot make marks
// it failed too, so the document never stays looking complete. c is freed here.
void MoveFailed(const std::string& message, PmClientApi* c) {
  PmState& s = S();
  ReportError(nullptr, message.c_str(), kCaption, 0x10);
  if (plat::GetProfileInt(kPm, "PrintManage", "MoveErrorMode", 0) != 0) {
    auto del = reinterpret_cast<KyPmDeleteDocumentFn>(c->KyPmDeleteDocument);
    if (s.direct && s.hold && s.pages > 0 && s.number > 0 && del) {
      std::string host = plat::ComputerName();
      if (int r = del(host.c_str(), s.number); r < 0) {
        char buf[96];
        snprintf(buf, sizeof buf, kDeleteError, r);
        ReportError(nullptr, buf, kCaption, 0x10);
      }
      FreePmClient(c);
      SetErrStatus(paxabi::kDocumentMove, "");
      return;
    }
  }
  FreePmClient(c);
  PmDocStoreApi d;
  bool loaded = false;
  for (int attempt = 1; attempt <= 10 && !(loaded = BindPmDocStore(&d)); ++attempt) {
    char buf[160];
    snprintf(buf, sizeof buf, kDadeLoadRetry, static_cast<int>(plat::LastError()), attempt, 10);
    EngineLog(1, "%s", buf);
    if (attempt < 10) plat::SleepMs(2000);
  }
  if (loaded) {
    s.rec.state = 7;
    uint8_t bytes[kDocRecordSize];
    WriteDocumentRecord(s.rec, bytes);
    auto update = reinterpret_cast<KyPmUpdateManageDataFn>(d.KyPmUpdateManageData);
    int r = update ? update(bytes, s.number, 0x800001) : -1;
    if (r < 0) {
      char buf[96];
      snprintf(buf, sizeof buf, kUpdateError, r);
      ReportError(nullptr, buf, kCaption, 0x10);
    }
    FreePmDocStore(&d);
  }
  SetErrStatus(paxabi::kDocumentMove, "");
}

std::string PickSpoolerPrinter(PmClientApi& c, const char* host) {
  auto enumerate = reinterpret_cast<KyPmEnumPrintersFn>(c.KyPmEnumPrinters);
  auto get_default = reinterpret_cast<KyPmGetDefaultPrinterFn>(c.KyPmGetDefaultPrinter);
  // The printer PM_SetPrinterName named: by its port when it has one, else by its name.
  const std::string& want_printer = PmPrinterName();
  const std::string& want_port = PmPortName();
  std::string result;
  int count = enumerate ? enumerate(host, nullptr) : -1;
  if (count < 0) EngineLog(1, "KyPmEnumPrinters() = [%d]", count);
  if (count > 0 && count < 100000) {
    std::vector<PmPrinterEntry> list(static_cast<size_t>(count) + 1);
    int n = enumerate(host, list.data());
    if (n < 0) EngineLog(1, "KyPmEnumPrinters() = [%d]", n);
    for (int i = 0; i < count && n >= 0; ++i) {
      const char* name = list[static_cast<size_t>(i)].name ? list[static_cast<size_t>(i)].name : "";
      const char* port = list[static_cast<size_t>(i)].port ? list[static_cast<size_t>(i)].port : "";
      EngineLog(5, "(%d/%d) Prn=[%s], Port=[%s]", i + 1, count, name, port);
      if (!result.empty()) continue;
      if (!want_port.empty() ? Is(want_port, port)
                             : !want_printer.empty() && Is(want_printer, name))
        result = name;
    }
  }
  if (result.empty() && get_default) {
    char buf[256] = {};
    get_default(host, buf);
    buf[255] = '\0';
    result = buf;
  }
  EngineLog(1, kEnumResult, want_printer.c_str(), want_port.c_str(), result.c_str(), count);
  return result;
}

void MoveDocument() {
  PmState& s = S();
  PmClientApi c;
  bool loaded = false;
  char last[160] = {};
  for (int attempt = 1; attempt <= 10 && !(loaded = BindPmClient(&c)); ++attempt) {
    snprintf(last, sizeof last, kZuderaLoadRetry, static_cast<int>(plat::LastError()), attempt, 10);
    EngineLog(1, "%s", last);
    if (attempt < 10) plat::SleepMs(2000);
  }
  if (!loaded) return MoveFailed(last, &c);
  auto init = reinterpret_cast<KyPmInitFn>(c.KyPmInit);
  auto quit = reinterpret_cast<KyPmQuitFn>(c.KyPmQuit);
  auto move = reinterpret_cast<KyPmMoveDocumentFn>(c.KyPmMoveDocument);
  auto stop = reinterpret_cast<KyPmStopDocumentFn>(c.KyPmStopDocument);
  auto for_move = reinterpret_cast<KyPmForMoveDocFn>(c.KyPmForMoveDoc);
  if (!init || !quit || !move) return MoveFailed(kZuderaNoEntries, &c);
  std::string host = plat::ComputerName();
  init();
  if (s.group_flag != 0 && stop) {
    if (int r = stop(host.c_str(), s.number); r != 0)
      EngineLog(1, "KyPmStopDocument Error=[%d]", r);
  }
  if (s.spooler_choice && ForSqz() == 1) s.out_printer = PickSpoolerPrinter(c, host.c_str());
  std::string group, printer;
  if (!s.out_group.empty()) {
    group = s.out_group;
    if (plat::SjisEqualNoCase(PmSetting("LocalPortGroup"), group)) printer = "LPT1:";
  } else {
    printer = s.out_printer;
  }
  PmMoveBlock block{s.number, group.c_str(), printer.c_str(), 1, s.pages, 0, 0};
  if (s.varnby && for_move) for_move();
  int r = move(host.c_str(), &block);
  quit();
  if (r < 0) {
    char buf[600];
    snprintf(buf, sizeof buf, kMoveError, r, group.c_str(), printer.c_str());
    if (s.varnby && !s.varnby_target.empty()) {
      FreePmClient(&c);
      EngineLog(1, "%s", buf);
      SetErrStatus(paxabi::kDocumentMove, "");
      return;
    }
    return MoveFailed(buf, &c);
  }
  FreePmClient(&c);
}

}  // namespace

void PmEndJobDocument() {
  PmState& s = S();
  const bool data_file = s.data_file_doc;
  if (data_file && s.file >= 0) EndPrintDataFile();
  s.data_file_doc = false;
  if (s.use == 1 && s.dade.module) {
    if (s.pages > 0 && s.file >= 0) {
      uint32_t size = 0;
      if (s.comout == 1) {
        size = WritePmTemporary ? WritePmTemporary(s.file) : 0;
      } else {
        auto end = reinterpret_cast<KyPmWriteEndTempFn>(s.dade.KyPmWriteEndTemp);
        if (end) end(s.file);
        off_t at = lseek(s.file, 0, SEEK_END);
        size = at > 0 ? static_cast<uint32_t>(at) : 0;
      }
      s.rec.ended = LocalSystemTime();
      uint32_t flags;
      if (SpoolMethod() == 2) {
        s.rec.state = 3;
        s.rec.ended_method2 = LocalSystemTime();
        flags = 0x341;
      } else {
        s.rec.state = 1;
        flags = (s.direct && !s.hold) ? 0x240 : 0x241;
      }
      s.rec.size = size;
      close(s.file);
      s.file = -1;
      if (UpdateRecord(flags) < 0) SetErrStatus(paxabi::kPmDocumentMake, "");
    }
    FreePmDocStore(&s.dade);
    if (!s.varnby_target.empty()) {
      s.hold = true;
      s.direct = true;
      s.out_printer = s.varnby_target;
    }
    // A print-data file is no document of the print manager's: there is nothing to move.
    if (s.direct && s.hold && s.pages > 0 && !data_file) MoveDocument();
  }
  if (s.file >= 0) {
    close(s.file);
    s.file = -1;
  }
  FreePmDocStore(&s.dade);
  // The Varnby target stays for the next documents of the session, until another LQTP.
  if (!s.varnby_target.empty()) s.out_printer.clear();
  if (s.out_printer.empty()) s.direct = false;
  s.hold = false;
  s.pages = 0;
  s.forms_read_at_last = -1;
  s.last_result = 1;
  State().pm_language.clear();
}

// The record of the document being stored, as the print manager holds it (the Comout
// document's cluster block): 0, or -1 when there is none.
int PmReadCurrentRecord(uint8_t* record, int size) {
  auto read = reinterpret_cast<KyPmReadManageDataFn>(S().dade.KyPmReadManageData);
  if (!record || size < kDocRecordSize || !read || S().number < 0) return -1;
  return read(record, S().number) == 0 ? 0 : -1;
}

void ResetPrintManager() {
  PmState& s = S();
  if (s.file >= 0) close(s.file);
  FreePmDocStore(&s.dade);
  // Print-data file mode belongs to the program holding the library, which may switch it on
  // before the session and collects the file's name after it.
  const bool print_data = s.print_data;
  std::string data_file = std::move(s.data_file_name);
  s = PmState{};
  s.print_data = print_data;
  s.data_file_name = std::move(data_file);
}

namespace {

void DoLqtp(const Command& cmd) { SetVarnbyTarget(cmd.text.c_str()); }

}  // namespace

void InstallPrintManager() {
  EngineServices& s = detail::g_services;
  s.pm_is_use_pm = PmIsUsePm;
  s.pm_initialize = [] { PmInitialize(); };
  s.pm_start_document = PmStartDocument;
  s.pm_direct_output = PmDirectOutput;
  s.pm_hold = PmHold;
  s.pm_end_job = PmEndJobDocument;
  s.pm_paper_change_query = PmPaperChangeQuery;
  SetVerbAction(kVerbLQTP, DoLqtp);
}

}  // namespace engine
