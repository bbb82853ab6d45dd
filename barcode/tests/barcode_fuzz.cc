// Any data text, type, variant, size and mode: a status or a barcode, never a crash, a
// leak or a read past a buffer. The first 8 bytes choose the call; the rest is the data.
#include <cstring>
#include <string>

#include "barlib/barlib.h"
#include "platform/bitmap.h"
#include "platform/memory.h"
#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const int type = data[0] % 12 - 1;  // -1 .. 10
  const int variant = data[1] % 3;
  const int width = (data[2] | (data[3] << 8)) % 6000 - 10;
  const int height = data[4] % 250 - 5;
  const int char_height = data[5] % 60;
  const int mode = data[6] % 4;  // measure, bitmap, one-row, bitmap turned
  const bool vector = data[7] & 1;
  std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
  if (vector) BarCodeUseForPDF(1);

  BarCodeInfo info{};
  for (int k = 0; k < 10; ++k) info.nElementWidth[k] = (data[(k + 2) % size] % 12);
  uint8_t row[1024];
  void* bits = type == 9 ? plat::MemAlloc(1) : (mode == 2 ? row : nullptr);
  void* bitmap = nullptr;
  auto fn = variant == 0 ? GetBarCode : variant == 1 ? GetBarCodeEx : GetBarCodeEx2;
  // One-row output is at most ceil(width / 16) * 2 bytes of a pattern sized at one dot a
  // module; keep the data short enough for the test's buffer.
  if (mode == 2 && text.size() > 40) text.resize(40);
  int status = fn(type, text.c_str(), bits, width, height, &info, mode == 2, char_height ? 1 : 0,
                  char_height, nullptr, mode == 1 || mode == 3 ? &bitmap : nullptr, mode == 3);
  if (status == 0 && bitmap) plat::DeleteBitmap(bitmap);
  if (type == 9 && plat::MemIsOurs(bits)) plat::MemFree(bits);  // never: the call released it
  int bars = 0, texts = 0;
  BarTextPiece* t = nullptr;
  BarRect* r = nullptr;
  GetPdfBarInfo(&bars, &texts, &t, &r);
  plat::MemFree(t);
  plat::MemFree(r);
  return 0;
}
