// The LIPS IV writer's operation table and its page: the vector section with the form's
// lines and boxes (when no overlay holds them), the page's lines, boxes and underlines, then
// the texts, fields, barcodes and pictures, then the eject. The overlay registration draws
// the form's items between the overlay brackets.
#include <cstdlib>
#include <cstring>

#include "engine/barcode_field.h"
#include "engine/build.h"
#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/paint_field.h"
#include "engine/pictures.h"
#include "engine/qr_code.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/underline.h"
#include "engine/writer.h"
#include "lips/emulation.h"
#include "lips_internal.h"

namespace lips {

namespace {

void PageVectors(bool with_form_items) {
  VectorSectionBegin(engine::Tables().page.Landscape != 0);
  if (with_form_items) {
    WriteFormLines();
    WriteFormBoxes();
  }
}

void Page_OutLIPS() {
  bool overlay = Flags().overlay;
  PageVectors(!overlay);
  engine::DrawUnderLine();
  Write_LineLIPS();
  Write_Box();
  engine::PaintField();
  VectorSectionEnd();
  if (!overlay) WriteFormTexts();
  WritePageTexts();
  engine::FieldsOut();
  engine::MFieldsOut();
  // Barcodes are drawn at the image resolution; pictures and QR codes at 300 dpi.
  SetRasterResolution(0);
  engine::GetBarcodeImage(Settings().image_resolution);
  SetRasterResolution(300);
  engine::D_Bitmap();
  SetRasterResolution(0);
  Emit("\f");
}

void FormRegistStartLIPS() {
  if (!Flags().overlay) return;
  // A new overlay replaces the one in use: its bracket is closed first.
  Page_EndLIPS(0);
  OverlayRegistStartLIPS(0, 0);
  PageVectors(true);
  VectorSectionEnd();
  WriteFormTexts();
  OverlayRegistEndLIPS();
}

void D_GetResolutionLIPS(int* x, int* y) {
  *x = 300;
  *y = 300;
}

// The form-loaded step: lips4out's settings always give level 0 (LIPS IV).
void SelectLipsEmulationLevel() { SelectLipsEmulation(0, "LIPS4"); }

// The duplex, tray and output commands of the back-end.
void DoDupl(const engine::Command& cmd) {
  // "DUPL mode,margin" overwrites the settings the next set-up sends.
  if (cmd.args.empty()) return;
  Lips4Settings& s = MutableSettings();
  s.duplex_mode = atoi(cmd.args[0].c_str());
  if (cmd.args.size() > 1) s.duplex_margin = atoi(cmd.args[1].c_str());
}
void DoObin(const engine::Command& cmd) {
  if (!cmd.args.empty()) Commands().output_bin = atoi(cmd.args[0].c_str());
}
void DoStap(const engine::Command& cmd) {
  if (!cmd.args.empty()) Commands().staple = atoi(cmd.args[0].c_str());
}
void DoSort(const engine::Command& cmd) {
  if (!cmd.args.empty()) Commands().sort = atoi(cmd.args[0].c_str());
}

// "BIND edge,shift[,medium]": the binding settings the next CPCA job start sends; fewer than
// two arguments change nothing.
void DoBind(const engine::Command& cmd) {
  if (cmd.args.size() < 2) return;
  Lips4Settings& s = MutableSettings();
  s.binding_edge = atoi(cmd.args[0].c_str());
  s.image_shift = atoi(cmd.args[1].c_str());
  if (cmd.args.size() > 2) s.medium_criterion_type = atoi(cmd.args[2].c_str());
}

const engine::VerbOverride kVerbs[] = {
    {engine::kVerbBIND, DoBind, engine::VerbOrder::kAfterEngine},
    {engine::kVerbDUPL, DoDupl, engine::VerbOrder::kAfterEngine},
    {engine::kVerbOBIN, DoObin, engine::VerbOrder::kAfterEngine},
    {engine::kVerbSTAP, DoStap, engine::VerbOrder::kAfterEngine},
    {engine::kVerbSORT, DoSort, engine::VerbOrder::kAfterEngine},
};

engine::WriterOps MakeOps() {
  engine::WriterOps w;
  w.D_FieldBegin = D_FieldBeginLIPS;
  w.D_FieldSubXXXX = D_FieldSubLIPS;
  w.D_MFieldSubXXXX = D_MFieldSubLIPS;
  w.D_FieldEnd = D_FieldEndLIPS;
  w.D_BitmapXXXX = D_BitmapLIPS;
  w.D_Bitmap2 = D_Bitmap2LIPS;
  w.SetRasterColourRow = SetRasterColourRow;
  // The QR codes of repeated copies as pictures made at this writer's resolution.
  w.QrCopyStep = engine::QrCopyPicturesStep;
  w.D_PatternXXXX = D_PatternLIPS;
  w.Write_Line = Write_LineLIPS;
  w.Write_Box = Write_Box;
  w.InitPrinterXXXX = InitPrinterLIPS4;
  w.STD_Init = STD_InitLIPS;
  w.FormRegistStart = FormRegistStartLIPS;
  w.Page_Out = Page_OutLIPS;
  w.BannerPageOut = BannerPageOut;
  w.D_JobEnd = D_JobEndLIPS;
  w.D_GetResolution = D_GetResolutionLIPS;
  w.Page_Start = Page_StartLIPS;
  w.Page_End = Page_EndLIPS;
  w.FormLoaded = SelectLipsEmulationLevel;
  w.verbs = kVerbs;
  w.verb_count = static_cast<int>(sizeof kVerbs / sizeof kVerbs[0]);
  return w;
}

}  // namespace

const engine::WriterOps& Lips4Writer() {
  static const engine::WriterOps ops = MakeOps();
  return ops;
}

}  // namespace lips
