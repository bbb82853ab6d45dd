// The engine side of the writer interface: the table of the back-end's writer (or of empty
// operations), the shims the field, picture and barcode output go through, and the calls of
// the page loop. A null operation is an empty one.
#include "engine/writer.h"

#include <cstring>

#include "engine/engine.h"
#include "engine/status.h"

namespace engine {
namespace {

// Has static storage, so the reference Writer() hands out stays valid when the back-end has no
// table.
const WriterOps kEmptyWriter{};

// Replaces trailing bytes below 0x20 by zeros; returns how many were cut.
int CutControlTail(char* text) {
  // Works in place, and only on the tail: "AB\r\n" becomes "AB" and gives 2, while a control byte
  // inside the text or a trailing blank (0x20) stays.
  if (!text) return 0;
  size_t n = strlen(text);
  int cut = 0;
  // The cast matters where char is signed: bytes from 0x80 up would compare as negative and the
  // end of a Japanese text would be cut.
  while (n > 0 && static_cast<unsigned char>(text[n - 1]) < 0x20) {
    text[--n] = '\0';
    ++cut;
  }
  return cut;
}

}  // namespace

// Asks for the back-end's table on every call and keeps nothing, so a changed table takes effect
// with the next operation.
const WriterOps& Writer() {
  const WriterOps* w = Backend().writer;
  return w ? *w : kEmptyWriter;
}

void D_FieldBeginSub() {
  if (auto fn = Writer().D_FieldBegin) fn();
}

void D_FieldSub(int field, int slot, int repeat) {
  EngineState& st = State();
  // A slot outside the data slots is dropped whole: no cut, no log and no call to the writer.
  // Inside the range, the slot's pointer is followed without a test and must be set.
  if (!st.pFieldBuff || slot < 0 || slot >= st.slot_total) return;
  int cut = CutControlTail(st.pFieldBuff[slot]->str);
  if (cut > 0)
    EngineLog(5,
              "<D_FieldSub()> \x95\xB6\x8E\x9A\x97\xF1\x82\xCCTAIL[%d]\xCA\xDE\xB2\xC4\x82\xF0"
              "\x8D\xED\x8F\x9C!!!\r\n",
              cut);
  // The writer is given indexes, not the text, so the tail has to be cut in the slot itself and
  // before this call.
  if (auto fn = Writer().D_FieldSubXXXX) fn(field, slot, repeat);
}

// Same steps as D_FieldSub, but the buffers are records in one array rather than pointers, and a
// cut is not logged.
void D_MFieldSub(int mfield, int buffer, int repeat) {
  EngineState& st = State();
  if (!st.mfield_buffers || buffer < 0 || buffer >= st.mfield_total) return;
  CutControlTail(st.mfield_buffers[buffer].str);
  if (auto fn = Writer().D_MFieldSubXXXX) fn(mfield, buffer, repeat);
}

void D_FieldEndSub() {
  if (auto fn = Writer().D_FieldEnd) fn();
}

// Position and size are narrowed to 16 bits for the writer, so they must lie in 0..65535: 70000
// would arrive as 4464 and -1 as 65535.
void D_BitmapSub(int x, int y, int width, int height, uint8_t** blocks, int count, int last_bytes,
                 int block_bytes, int /*last*/) {
  if (auto fn = Writer().D_BitmapXXXX)
    fn(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(width),
       static_cast<uint16_t>(height), blocks, count, last_bytes, block_bytes);
}

// Takes height before width and last_bytes at the end, and puts them in D_BitmapSub's order. All
// are plain ints, so the compiler does not notice a mix-up.
void D_BitmapSub2(int /*field*/, int x, int y, int height, int width, uint8_t** blocks, int count,
                  int block_bytes, int /*row_bytes*/, int /*rows_per_block*/, int last_bytes) {
  D_BitmapSub(x, y, width, height, blocks, count, last_bytes, block_bytes, 0);
}

void D_BarcodeSub(int field, int x, int y, int width, int height, int kind, const char* data) {
  if (auto fn = Writer().D_BarcodeXXXX) fn(field, x, y, width, height, kind, data);
}

// The counts come bars first, but the arrays come texts first.
void WriterBarcodeBars(int x, int y, int bar_count, int text_count, BarTextPiece* texts,
                       BarRect* bars) {
  if (auto fn = Writer().D_BarcodeBars) fn(x, y, bar_count, text_count, texts, bars);
}

// Without the operation the answer is 0, whereas WriterInitPrinter answers 1.
int WriterPattern(int kind, int width, int height, uint8_t* bits, int bytes) {
  if (auto fn = Writer().D_PatternXXXX) return fn(kind, width, height, bits, bytes);
  return 0;
}

void WriterWriteLine() {
  if (auto fn = Writer().Write_Line) fn();
}

void WriterWriteBox() {
  if (auto fn = Writer().Write_Box) fn();
}

int WriterInitPrinter() {
  if (auto fn = Writer().InitPrinterXXXX) return fn();
  return 1;
}

void WriterSTD_Init() {
  if (auto fn = Writer().STD_Init) fn();
}
void WriterFormRegistStart() {
  if (auto fn = Writer().FormRegistStart) fn();
}
void WriterPage_Out() {
  if (auto fn = Writer().Page_Out) fn();
}
void WriterSTD_End() {
  if (auto fn = Writer().STD_End) fn();
}
void WriterFormRegistEnd() {
  if (auto fn = Writer().FormRegistEnd) fn();
}
void WriterBannerPageOut() {
  if (auto fn = Writer().BannerPageOut) fn();
}
void WriterD_JobEnd(int type) {
  if (auto fn = Writer().D_JobEnd) fn(type);
}
void WriterD_Eject() {
  if (auto fn = Writer().D_Eject) fn();
}
// Without the operation neither value is written, so the caller must set both beforehand.
void WriterGetResolution(int* dpi_x, int* dpi_y) {
  if (auto fn = Writer().D_GetResolution) fn(dpi_x, dpi_y);
}

void WriterPage_Start(int mode) {
  if (auto fn = Writer().Page_Start) fn(mode);
}
void WriterPage_End(int mode) {
  if (auto fn = Writer().Page_End) fn(mode);
}
void WriterBatchEnd() {
  if (auto fn = Writer().BatchEnd) fn();
}
void WriterPctl_Feed(int first, int second) {
  if (auto fn = Writer().Pctl_Feed) fn(first, second);
}
void WriterDeAlloc_LP() {
  if (auto fn = Writer().DeAlloc_LP) fn();
}
void WriterJobEndOnSwitch() {
  if (auto fn = Writer().JobEndOnSwitch) fn();
}

void WriterDocumentEnd() {
  if (auto fn = Writer().DocumentEnd) fn();
}

// A writer without this operation counts as one that does not switch.
bool WriterSwitchesEmulation() {
  auto fn = Writer().SwitchesEmulation;
  return fn && fn();
}

void WriterEmulationSwitch() {
  if (auto fn = Writer().EmulationSwitch) fn();
}

void WriterDuplexJobEnd() {
  if (auto fn = Writer().DuplexJobEnd) fn();
}

// The mask has one character per stack position, and only '0' holds the print back: with "101",
// position 1 gives false. No mask, a position outside `room` or one past the mask's end prints.
bool PartMaskPrints(const char* mask, int room) {
  int pos = StackPosition();
  if (!mask || pos < 0 || pos >= room) return true;
  // Bounded by `room`, so a mask that fills its field without a terminating zero is not read past
  // its end.
  size_t len = strnlen(mask, static_cast<size_t>(room));
  return static_cast<size_t>(pos) >= len || mask[pos] != '0';
}

}  // namespace engine
