// The FM-LBP command helpers: the FS number encoding, ESC "Q" commands and the ECMA-48
// positions of the text.
#include <string>

#include "fmlbp_internal.h"
#include "writercommon/text_setup.h"

namespace fmlbp {

// Builds the printer's byte sequences from numbers, parameters and positions, and owns the one
// WriterState that the job and text code share. FmSetPos hands wc::SetTextPos the pen's addresses
// and a callback sending CR, then the row, then the column.
WriterState& W() {
  static WriterState state;
  return state;
}

void ResetFmlbpWriter() { W() = WriterState{}; }

// 120 as first operand becomes 0x21 0x22 0x60, as second 0x21 0x22 0x70; the high bits of the last
// byte mark the operand's end.
std::string FsNumber(int value, bool second) {
  std::string digits = std::to_string(value);
  for (char& c : digits) c = static_cast<char>(c & 0x2F);
  digits.back() = static_cast<char>(digits.back() | (second ? 0x70 : 0x60));
  return digits;
}

void Bytes(const void* data, size_t n) {
  if (n > 0) engine::EscBuffWrite(static_cast<int>(n), data);
}

void EscQ(const std::string& params, char final) {
  Send(std::string{kESC, 'Q'} + params + "!" + final);
}

void Hpa(int x) { Send(Fmt("%c[%d`", kESC, x)); }
void Vpa(int y) { Send(Fmt("%c[%dd", kESC, y)); }

void FmSetPos(int x, int y) {
  static void (*const kPosition)(int, int) = [](int px, int py) {
    engine::EscBuffPutByte(kCR);
    Vpa(py);
    Hpa(px);
  };
  wc::SetTextPos(x, y, kPosition, &W().x, &W().y);
}

void RotationCommand(int rotation) { Fs(rotation != 0 ? "J" : "K"); }

}  // namespace fmlbp
