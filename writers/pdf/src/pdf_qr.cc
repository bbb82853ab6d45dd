// QR codes on PDF pages. The engine's QR output does the work (the request text, the encoder
// library or its stand-in, the empty-data rule, the error statuses); this writer only takes
// the symbol it hands over, stores it as a 1-bit image XObject and draws it later at the QR
// object's place and size, one symbol pixel per 1/400 inch.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/qr_code.h"
#include "engine/tables.h"
#include "pdfwriter/pdf_image.h"
#include "pdfwriter/pdf_writer.h"
#include "writercommon/format.h"

namespace pdf {
namespace {

struct QrState {
  bool collecting = false;  // inside PdfWriteQRImages: symbols become images
  bool failed = false;
  std::vector<PdfQrPlace> places;
};

QrState& Q() {
  static QrState q;
  return q;
}

}  // namespace

std::vector<PdfQrPlace>& PdfQrPlaces() { return Q().places; }

void PdfQrBlocks(int index, int x, int y, int height, int width, uint8_t** blocks, int count,
                 int blockBytes, int rowBytes, int rowsPerBlock, int lastBytes) {
  QrState& q = Q();
  const engine::EngineTables& t = engine::Tables();
  if (!q.collecting || q.failed || !blocks || count <= 0 || width <= 0 || height <= 0 ||
      rowBytes <= 0 || rowsPerBlock <= 0 || index < 0 || index >= t.qrcode.count)
    return;
  // The rows bottom-up with 32-bit padding, as the transposition reads a BMP's rows.
  const size_t stride = (static_cast<size_t>(width) + 31) / 32 * 4;
  const size_t take = std::min(static_cast<size_t>(rowBytes), stride);
  std::vector<uint8_t> bits(stride * static_cast<size_t>(height), 0);
  for (int r = 0; r < height; ++r) {
    const int b = r / rowsPerBlock;
    const size_t at = static_cast<size_t>(r % rowsPerBlock) * rowBytes;
    const size_t have = static_cast<size_t>(b == count - 1 ? lastBytes : blockBytes);
    if (b >= count || !blocks[b] || at + take > have) break;
    memcpy(bits.data() + stride * static_cast<size_t>(height - 1 - r), blocks[b] + at, take);
  }
  PdfImageData image;
  const int rowBits = (height + 7) / 8 * 8;
  std::vector<uint8_t> rows(static_cast<size_t>(rowBits / 8) * width);
  // A set bit is black here; the image paints its 0 bits.
  TransposeMonoBitmap(rows.data(), bits.data(), rowBits, width, width, height, true);
  image.form = PdfImageForm::kOneBit;
  image.width = width, image.height = height;
  image.dict = wc::Fmt("/Width %d\r\n/Height %d\r\n/BitsPerComponent 1\r\n", height, width);
  if (!Settings().noUseDeviceGray) image.dict += "/ColorSpace /DeviceGray\r\n";
  if (Settings().imageMask) image.dict += "/ImageMask true\r\n";
  image.data.assign(rows.begin(), rows.end());
  if (PdfWriteImageData(image, kImageQr, index) != kImageOk) {
    q.failed = true;
    return;
  }
  const engine::QRCodeRecord& rec = t.qrcode.rec[index];
  q.places.push_back({x, y, rec.Width, rec.Height, static_cast<int>(PdfImageRegistry().size())});
}

int PdfWriteQRImages(int copyMode) {
  const engine::EngineTables& t = engine::Tables();
  if (t.qrcode.count <= 0 || !t.qrcode.rec || engine::State().null_output_mode != 0) return 1;
  // Repeated copies are assembled by the copy layout, which embeds their symbols itself.
  if (copyMode) return 1;
  QrState& q = Q();
  q.collecting = true;
  q.failed = false;
  engine::QRCodeField();
  q.collecting = false;
  return q.failed ? 0 : 1;
}

}  // namespace pdf
