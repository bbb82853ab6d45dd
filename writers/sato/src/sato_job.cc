// The SATO writer's job and labels: the [MR410] settings, the job start block (framed by one
// STX .. ETX for the whole job, or each block by its own), the form overlay stored with ESC &,
// one label per page part and copy (the overlay called, the page's boxes, lines, texts, text
// fields and barcodes, the label end with its cut), the eject's reset block, the job end and
// the writer's operation table.
//
// A label opens its block only when something is printed, so a page part with nothing on it
// sends nothing; the overlay is stored only for a form with fixed boxes, lines or texts.
#include "engine/field_output.h"
#include "engine/qr_code.h"
#include "platform/profile.h"
#include "sato_internal.h"

namespace sato {

WriterState& W() {
  static WriterState state;
  return state;
}

void ResetSatoWriter() { W() = WriterState{}; }

namespace {

constexpr const char* kIni = "QZREPORT.INI";
constexpr const char* kSection = "MR410";

int Mr410(const char* key, int def) { return plat::GetProfileInt(kIni, kSection, key, def); }

void ReadSatoSettings() {
  SatoSettings& s = W().set;
  s.esc_stx_etx = Mr410("ESC_STX_ETX", 0);
  s.print_ratio = Mr410("PrintRatio", 2);
  s.cutter = Mr410("Cutter", 0);
  s.bar_ratio = Mr410("BarRatio", 1);
  s.bar_bairitsu = Mr410("BarBairitsu", 1);
  s.nw7_def = Mr410("Nw7Def", 0);
  s.c39_def = Mr410("C39Def", 0);
  s.itf_def = Mr410("ITFDef", 0);
  s.c128_def = Mr410("C128Def", 0);
  s.jan_def = Mr410("JANDef", 0);
  s.check = plat::GetProfileInt(kIni, "Barcode", "Check", 0);
  s.angle = plat::GetProfileInt(kIni, "Barcode", "Angle", 90);
  s.upc_number_system = plat::GetProfileInt(kIni, "Barcode", "UPC_ANumberSystem", 0);
}

bool FormHasFixedObjects() {
  const engine::EngineTables& t = engine::Tables();
  return (t.fbox.rec && t.fbox.count > 0) || (t.fline.rec && t.fline.count > 0) ||
         (t.ftext.rec && t.ftext.count > 0);
}

void STD_InitSATO() {
  WriterState& w = W();
  ReadSatoSettings();
  w.job_framed = false;
  if (w.set.esc_stx_etx == 1) {
    Pctl_STX();
    w.job_framed = true;
  }
  Pctl_BlockStart();
  if (w.job_framed) {
    Pctl_JobClear();
    Pctl_BlockEnd();
    Pctl_BlockStart();
  }
  Pctl_BasePoint(1, 1);
  Pctl_PrintRatio(w.set.print_ratio);
  Pctl_Pitch(0);
  Pctl_BlockEnd();
  w.block_open = false;
}

void FormRegistStartSATO() {
  if (!FormHasFixedObjects()) return;
  WriterState& w = W();
  Pctl_BlockStart();
  Pctl_FormClear();
  Pctl_BlockEnd();
  w.block_open = false;
  Form_Write_BoxSATO();
  Form_Write_LineSATO();
  Form_Write_TextSATO();
  if (w.block_open) {
    Pctl_FormStore();
    Pctl_BlockEnd();
    w.block_open = false;
  }
}

// The cut digit of a label's end: never (Cutter 0), always (2), or as commanded.
void LabelEndSATO() {
  WriterState& w = W();
  const int cut = w.set.cutter == 0 ? 0 : w.set.cutter == 2 ? 1 : (w.cut_request ? 1 : 0);
  Pctl_LabelEnd(cut);
  w.cut_request = false;
}

void Page_OutSATO() {
  WriterState& w = W();
  w.block_open = false;
  if (FormHasFixedObjects()) {
    OpenBlock();
    Pctl_FormCall();
  }
  Write_BoxSATO();
  Write_LineSATO();
  Write_TextSATO();
  engine::FieldsOut();
  BarcodeLM();
  if (w.block_open) {
    LabelEndSATO();
    Pctl_BlockEnd();
    w.block_open = false;
  }
}

void D_EjectSATO() {
  Pctl_BlockStart();
  Pctl_FormClear();
  Pctl_BasePoint(1, 1);
  Pctl_Pitch(0);
  Pctl_BlockEnd();
  W().block_open = false;
}

// Called at the job start and the job end alike: only a framed job has an ETX to close.
void D_JobEndSATO(int) {
  WriterState& w = W();
  if (!w.job_framed) return;
  Pctl_ETX();
  w.job_framed = false;
}

void SatoCutRequest(const engine::Command&) { W().cut_request = true; }

constexpr engine::VerbOverride kSatoVerbs[] = {
    {engine::kVerbSATOCUT, SatoCutRequest, engine::VerbOrder::kInstead},
};

void D_GetResolutionSATO(int* x, int* y) {
  if (x) *x = 300;
  if (y) *y = 300;
}

}  // namespace

const engine::WriterOps& SatoWriterOps() {
  static const engine::WriterOps ops = [] {
    engine::WriterOps o;
    // D_FieldBegin, D_FieldEnd, the mField, picture and barcode-image operations stay empty:
    // a label prints no multi-line field, picture or QR image, and its barcodes are the
    // printer's own (BarcodeLM).
    o.D_FieldSubXXXX = D_FieldSubSATO;
    o.STD_Init = STD_InitSATO;
    o.FormRegistStart = FormRegistStartSATO;
    o.Page_Out = Page_OutSATO;
    o.D_JobEnd = D_JobEndSATO;
    o.D_Eject = D_EjectSATO;
    o.D_GetResolution = D_GetResolutionSATO;
    // The QR step of repeated copies loads the QR library and makes the images at 300 dpi as
    // the page printers do (-31 when it cannot load); their blocks reach no operation.
    o.QrCopyStep = engine::QRCodeField;
    o.verbs = kSatoVerbs;
    o.verb_count = static_cast<int>(sizeof kSatoVerbs / sizeof kSatoVerbs[0]);
    return o;
  }();
  return ops;
}

}  // namespace sato
