// The FM-LBP writer's job and page: the set-up (reset, paper, reduction, tray, units, fill
// patterns), the form frame with the form's lines and boxes, the page in its order, and the
// form feed.
#include <cstdint>

#include "engine/barcode_field.h"
#include "engine/field_output.h"
#include "engine/pictures.h"
#include "engine/qr_code.h"
#include "engine/underline.h"
#include "fmlbp_internal.h"

namespace fmlbp {
namespace {

// The paper's two values of the paper set-up, by paper number (outside 0 to 8: A4's).
constexpr int kPaperFirst[9] = {4, 0, 0, 0, 1, 1, 3, 0, 0};
constexpr int kPaperSecond[9] = {0, 5, 4, 3, 5, 4, 0, 3, 3};

// The fill patterns 31 to 40, 16 rows of 16 dots from the top, leftmost dot the high bit.
constexpr uint16_t kPatterns[10][16] = {
    {0x8000},
    {0x8000, 0, 0, 0, 0, 0, 0, 0, 0x0080},
    {0x8080, 0, 0, 0, 0x0808, 0, 0, 0, 0x8080, 0, 0, 0, 0x0808},
    {0x8080, 0, 0, 0, 0x0C0C, 0, 0, 0, 0x8080, 0, 0, 0, 0x0C0C},
    {0x8888, 0, 0, 0, 0x8888, 0, 0, 0, 0x8888, 0, 0, 0, 0x8888},
    {0x8888, 0x4444, 0, 0, 0x8888, 0x4444, 0, 0, 0x8888, 0x4444, 0, 0, 0x8888, 0x4444},
    {0x8C8C, 0xCCCC, 0, 0, 0xC8C8, 0xCCCC, 0, 0, 0x8C8C, 0xCCCC, 0, 0, 0xC8C8, 0xCCCC},
    {0xCECE, 0xCECE, 0xC0C0, 0, 0xECEC, 0xECEC, 0x0C0C, 0, 0xCECE, 0xCECE, 0xC0C0, 0, 0xECEC,
     0xECEC, 0x0C0C},
    {0x8A8A, 0x5555, 0xA8A8, 0x5555, 0x8A8A, 0x5555, 0xA8A8, 0x5555, 0x8A8A, 0x5555, 0xA8A8,
     0x5555, 0x8A8A, 0x5555, 0xA8A8, 0x5555},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
     0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
};

// Reduce kind 3 prints on A3 (paper 3); 4 keeps the page's paper, as does every other kind.
void PageSetup() {
  const engine::PageRecord& p = engine::Tables().page;
  std::string text;
  int paper = p.Size;
  if (p.ReduceKind == 3) {
    text = Fmt("%cQ4!J%cQ2!I", kESC, kESC);
    paper = 3;
  } else if (p.ReduceKind == 4) {
    text = Fmt("%cQ4!J%cQ1!I", kESC, kESC);
  } else {
    text = Fmt("%cQ4!J%cQ0!I", kESC, kESC);
  }
  if (paper < 0 || paper > 8) paper = 2;
  const int a = kPaperFirst[paper], b = kPaperSecond[paper];
  const int tray = p.Tray >= 1 && p.Tray <= 4 ? p.Tray : 0;
  if (tray != 0)
    text += Fmt("%cQ%d;%d;%d;%d!@", kESC, a, b, tray - 1, p.Landscape);
  else
    text += Fmt("%cQ%d;%d;%d!F", kESC, a, b, p.Landscape);
  Send(text);
}

void PatternDefinitions() {
  for (int n = 0; n < 10; ++n) {
    EscQ(std::to_string(31 + n), 'p');
    for (uint16_t row : kPatterns[n]) {
      engine::EscBuffPutByte(row >> 8);
      engine::EscBuffPutByte(row & 0xFF);
    }
  }
}

void STD_InitFMLBP() {
  Esc("c");
  PageSetup();
  EscQ("400", 'A');
  EscQ("1;1;0;0;0", 'Q');
  PatternDefinitions();
}

void FormRegistStartFMLBP() {
  EscQ("1;1", 'j');
  FLinesOut();
  FBoxesOut();
  EscQ("0;1", 'j');
}

void Page_OutFMLBP() {
  W().cache = TextCache{};
  EscQ("1;1", 'l');
  Write_BoxFMLBP();
  engine::DrawUnderLine();
  Write_LineFMLBP();
  FTextsOut();
  TextsOut();
  engine::FieldsOut();
  engine::MFieldsOut();
  engine::D_Bitmap();
  engine::GetBarcodeImage(400);
}

void STD_EndFMLBP() { engine::EscBuffPutByte(kFF); }

void FormRegistEndFMLBP() { W().x = W().y = 0; }

void D_GetResolutionFMLBP(int* x, int* y) {
  if (x) *x = 400;
  if (y) *y = 400;
}

}  // namespace

const engine::WriterOps& FmlbpWriterOps() {
  static const engine::WriterOps ops = [] {
    engine::WriterOps o;
    o.D_FieldSubXXXX = D_FieldSubFMLBP;
    o.D_MFieldSubXXXX = D_MFieldSubFMLBP;
    o.D_BitmapXXXX = D_BitmapFMLBP;
    o.Write_Line = Write_LineFMLBP;
    o.STD_Init = STD_InitFMLBP;
    o.FormRegistStart = FormRegistStartFMLBP;
    o.Page_Out = Page_OutFMLBP;
    o.QrCopyStep = engine::QrCopyPicturesStep;
    o.STD_End = STD_EndFMLBP;
    o.FormRegistEnd = FormRegistEndFMLBP;
    o.D_GetResolution = D_GetResolutionFMLBP;
    return o;
  }();
  return ops;
}

}  // namespace fmlbp
