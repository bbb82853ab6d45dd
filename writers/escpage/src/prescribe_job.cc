// The PRESCRIBE writer's job, page and device control: the [PRESCRIBE2] settings, the
// cassette map, the switch into PRESCRIBE and back, the job set-up (emulation, paper,
// cassette, orientation, bin, duplex, staple, punch, units), the overlay macro ZEV, the page,
// the banner page, the job end and the writer's operation table.
//
// Outside job spool mode every spool document is printed as a job of its own, alone or after
// another program's: each enters PRESCRIBE, sets the page up, records the overlay macro it
// applies and leaves at its end (DocumentEnd), so none leans on what an earlier one left in
// the printer. In job spool mode the job enters once and leaves at its end. A document with
// nothing to leave (a job end or "/{ENDDOC}" after the last document left) is not made.
#include "engine/barcode_field.h"
#include "engine/field_output.h"
#include "engine/pictures.h"
#include "engine/print_job.h"
#include "engine/qr_code.h"
#include "engine/underline.h"
#include "escpage_texts.h"
#include "platform/profile.h"
#include "prescribe_internal.h"
#include "writercommon/paper_source.h"

namespace prescribe {

WriterState& W() {
  static WriterState state;
  return state;
}

void ResetPrescribeWriter() {
  W() = WriterState{};
  ResetTextCaches();
}

namespace {

constexpr const char* kIni = "QZREPORT.INI";
constexpr const char* kSection = "PRESCRIBE2";

// Page record size number 0..8 to the "SPSZ" code; other numbers print A4.
int PaperCode(int size) {
  static const int kPaper[] = {14, 13, 8, 10, 9, 11, 6, 10, 10};
  return size >= 0 && size <= 8 ? kPaper[size] : 8;
}

// Reduce kind to the "SPSZ" code in place of the paper's: 0 (and kinds past the table) keep
// the paper size, -1 sends no size at all.
int ReducedCode(int size, int reduce) {
  static const int kReduce[] = {0, 24, 23, 21, 20, -1};
  if (reduce <= 0 || reduce > 5) return PaperCode(size);
  return kReduce[reduce];
}

void SelectCassettePRESCRIBE(int tray) {
  const int code = GetPaperSource(tray);
  if (code >= 0 && code <= 4) Cmd(Fmt("CASS %d;", code));
}

void Orientation(int landscape) { Cmd(landscape ? "SPO L;" : "SPO P;"); }

void PaperSize(int code) {
  Cmd(Fmt("SPSZ %d,%d;", 0, 0));
  Cmd(Fmt("SPSZ %d,%d;", code, 0));
}

int InitPrinterPRESCRIBE2() {
  WriterState& w = W();
  GetPaperSourceInfo();
  w.emulation_mode = plat::GetProfileInt(kIni, kSection, "EmulationMode", 12);
  w.paper_stacker = plat::GetProfileInt(kIni, kSection, "PaperStacker", 0);
  w.text_adjust = plat::GetProfileInt(kIni, kSection, "TextAdjust", 0);
  w.tray_select = plat::GetProfileInt(kIni, kSection, "TraySelect", 0);
  w.use_ibm_ext = -1;
  w.switched = false;
  Log(5, "<InitPrinterPRESCRIBE2> EmulationMode=[%d]\r\n", w.emulation_mode);
  return 1;
}

void EnterPRESCRIBE() {
  WriterState& w = W();
  if (w.switched) return;
  Cmd("!R!");
  w.switched = true;
  Log(5, escpage::kLogPrEnter);
}

void LeavePRESCRIBE() {
  Cmd("RES;");
  Cmd(Fmt("DELM %s;", kMacro));
  Cmd("EXIT;");
  W().switched = false;
  Log(5, escpage::kLogPrLeave);
}

void SelectOutputDevice(int bin, int duplex, int landscape, int staple, int punch) {
  const engine::PageRecord& p = engine::Tables().page;
  Log(5, "SelectOutputDevice(%d,%d,%d,%d,%d)", bin, duplex, landscape, staple, punch);
  if (bin < 0) bin = p.OutputBin;
  if (bin < 0) {
    bin = W().paper_stacker;
    Log(5, escpage::kLogPrBin, bin);
  }
  if (duplex == -1) {
    duplex = p.Duplex;
    Log(5, "form duplex mode(%d)", duplex);
  }
  if (staple == -1) {
    staple = p.Staple;
    Log(5, "form staple mode(%d)", staple);
  }
  Log(5, escpage::kLogPrStaple, staple);
  if (punch == -1) {
    punch = p.Punch;
    Log(5, escpage::kLogPrPunch, punch);
  }
  if (bin >= 1 && bin <= 3) Cmd(Fmt("STAK %d;", bin));
  if (duplex >= 0 && duplex <= 3) {
    static const int kPortrait[] = {0, 2, 1, 1}, kLandscape[] = {0, 1, 2, 2};
    Cmd(Fmt("DUPX %d;", landscape ? kLandscape[duplex] : kPortrait[duplex]));
    Log(5, "output duplex mode(%d)", duplex);
  }
  if (staple >= 0 && staple <= 3 && bin == 3) {
    Cmd(Fmt("STPL %d;", staple));
    Log(5, "output staple mode(%d)", staple);
  }
  if (punch == 1) {
    Cmd("PNCH;");
    Log(5, "Output[\"PNCH\"])");
  }
}

// The set-up the job start and the eject share; the job start logs the job's requests and the
// paper.
void PageSetup(bool log) {
  const engine::PageRecord& p = engine::Tables().page;
  const engine::JobOverrides& o = engine::Job().overrides;
  Cmd(Fmt("SEM %d;", W().emulation_mode));
  SetPaperPRESCRIBE(p.Size, p.Landscape, p.ReduceKind, p.Tray);
  if (log) {
    Log(5, "nOutputBin=%d", o.output_bin);
    Log(5, "nDuplexMode=%d", o.duplex);
    Log(5, "nPunch=%d", o.punch);
    Log(5, "nStaple=%d", o.staple);
  }
  SelectOutputDevice(o.output_bin, o.duplex, p.Landscape, o.staple, o.punch);
  Cmd(Fmt("UNIT %c;", 'D'));
  Cmd(Fmt("STR %d;", 300));
  Cmd(Fmt("SRO %d;", 1));
  if (log)
    Log(5, escpage::kLogPrPaper, p.Tray, p.Size, p.Landscape, p.ReduceKind, W().paper_stacker);
}

void STD_InitPRESCRIBE() {
  EnterPRESCRIBE();
  PageSetup(true);
}

// A document of its own outside job spool mode: it enters PRESCRIBE itself.
void D_EjectPRESCRIBE() {
  EnterPRESCRIBE();
  PageSetup(false);
}

void FormRegistStartPRESCRIBE() {
  Cmd(Fmt("DELM %s;", kMacro));
  Cmd(Fmt("MCRO %s;", kMacro));
  Form_Write_LinePRESCRIBE();
  Form_Write_BoxPRESCRIBE();
  Form_Write_TextPRESCRIBE();
  Cmd("ENDM;");
}

void FormRegistEnd() {}

void Page_OutPRESCRIBE() {
  // A page in a document that did not set the printer up (a later batch's, a stacked page's)
  // sets it up and records the macro first.
  if (!W().switched) {
    STD_InitPRESCRIBE();
    FormRegistStartPRESCRIBE();
  }
  Cmd(Fmt("AMCR T,%s;", kMacro));
  engine::DrawUnderLine();
  Write_LinePRESCRIBE();
  Write_BoxPRESCRIBE();
  D_TextPRESCRIBE();
  engine::FieldsOut();
  engine::D_Bitmap();
  engine::GetBarcodeImage(300);
  engine::MFieldsOut();
  Cmd("PAGE;");
}

void STD_EndPRESCRIBE() { Cmd("AMCR D;"); }

int BannerInt(const char* key, int def) { return plat::GetProfileInt(kIni, "Banner", key, def); }

void BannerPageOut() {
  const engine::PageRecord& p = engine::Tables().page;
  const int tray = BannerInt("BannerTray", 1), other = BannerInt("BannerOtherTray", -1);
  const int size = BannerInt("BannerSize", -1);
  Log(5, "BannerPageOut Tray=[%d] Other=[%d]\r\n", tray, other);
  if (tray >= 6) {
    Log(5, escpage::kLogBannerTray, tray);
    return;
  }
  // The banner after the job is a document of its own: it enters PRESCRIBE itself.
  EnterPRESCRIBE();
  SetPaperPRESCRIBE(size == -1 ? p.Size : size, p.Landscape, p.ReduceKind, tray);
  Cmd(Fmt("RVCD %d;", 0));
  static const char kRow[4] = {'1', ',', '\0', ';'};  // one row of one white byte
  Bytes(kRow, sizeof kRow);
  Cmd("ENDR;");
  Cmd("PAGE;");
  SetPaperPRESCRIBE(p.Size, p.Landscape, p.ReduceKind, other == -1 ? p.Tray : other);
}

// The leave sequence of a job that is still in PRESCRIBE: into the open document in job spool
// mode, a document of its own otherwise. Nothing when no document left PRESCRIBE entered.
void LeaveInOwnDocument(bool end_document) {
  if (!W().switched) return;
  if (engine::IsJobSpoolMode()) {
    LeavePRESCRIBE();
    if (end_document) engine::EndDocument();
    return;
  }
  engine::StartDocument();
  LeavePRESCRIBE();
  engine::EndDocument();
}

// Kind 1, the job end; kind 2, "/{ENDDOC}" and a printer switch after output, which also ends
// the job spool mode's document.
void D_JobEndPRESCRIBE(int kind) {
  if (kind == 1 || kind == 2) LeaveInOwnDocument(kind == 2);
}

// The last bytes of a document outside job spool mode: back to the former emulation.
void DocumentEndPRESCRIBE() {
  if (!engine::IsJobSpoolMode() && W().switched) LeavePRESCRIBE();
}

void D_GetResolutionPRESCRIBE(int* x, int* y) {
  if (x) *x = 300;
  if (y) *y = 300;
}

}  // namespace

void SetPaperPRESCRIBE(int size, int landscape, int reduce, int tray) {
  const int code = ReducedCode(size, reduce);
  if (W().tray_select == 0) {
    SelectCassettePRESCRIBE(tray);
    if (code != -1) PaperSize(code);
  } else if (code != -1) {
    PaperSize(code);
    SelectCassettePRESCRIBE(tray);
  } else {
    SelectCassettePRESCRIBE(tray);
  }
  Orientation(landscape);
}

void GetPaperSourceInfo() {
  Log(5, "GetPaperSourceInfo() enter");
  bool defaulted = false;
  W().trays = wc::ReadTrayMap(
      kSection, {-1, 1, 2, 3},
      [](const char* key, int v) { Log(5, "Dev Key[%s] Result[%d] ", key, v); }, &defaulted);
  if (defaulted) Log(5, "Paper Device info is not specify");
}

int GetPaperSource(int tray) {
  const int ret = wc::TrayMapEntry(W().trays, tray);
  Log(5, "GetPaperSource() enter => idx[%d] Ret[%d] \n", tray, ret);
  return ret;
}

const engine::WriterOps& PrescribeWriterOps() {
  static const engine::WriterOps ops = [] {
    engine::WriterOps o;
    o.D_FieldBegin = D_FieldBeginPRESCRIBE;
    o.D_FieldSubXXXX = D_FieldSubPRESCRIBE;
    o.D_MFieldSubXXXX = D_MFieldSubPRESCRIBE;
    o.D_FieldEnd = [] {};
    o.D_BitmapXXXX = D_BitmapPRESCRIBE;
    o.Write_Line = Write_LinePRESCRIBE;
    o.InitPrinterXXXX = InitPrinterPRESCRIBE2;
    o.STD_Init = STD_InitPRESCRIBE;
    o.FormRegistStart = FormRegistStartPRESCRIBE;
    o.Page_Out = Page_OutPRESCRIBE;
    o.QrCopyStep = engine::QrCopyPicturesStep;
    o.STD_End = STD_EndPRESCRIBE;
    o.FormRegistEnd = FormRegistEnd;
    o.BannerPageOut = BannerPageOut;
    o.D_JobEnd = D_JobEndPRESCRIBE;
    o.D_Eject = D_EjectPRESCRIBE;
    o.D_GetResolution = D_GetResolutionPRESCRIBE;
    o.DocumentEnd = DocumentEndPRESCRIBE;
    return o;
  }();
  return ops;
}

}  // namespace prescribe
