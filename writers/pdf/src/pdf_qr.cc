// QR codes on PDF pages: each QR object's picture is made through the QR library (or the
// engine's stand-in encoder) at one symbol pixel per 1/400 inch, embedded as a 1-bit image
// XObject and drawn later at the object's place and size. On a sheet of repeated copies the
// copy layout has this writer make one picture per copy (copy mode); the page then embeds
// them and draws each at its copy's place. PdfQrBlocks takes a symbol that the engine's own
// QR output (QRCodeField) hands over through D_BitmapSub2, should anything call it.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "abi/status.h"
#include "engine/engine.h"
#include "engine/pictures.h"
#include "engine/qr_code.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "pdfwriter/pdf_image.h"
#include "pdfwriter/pdf_writer.h"
#include "writercommon/format.h"

namespace pdf {
namespace {

struct QrState {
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
  if (!blocks || count <= 0 || width <= 0 || height <= 0 || rowBytes <= 0 || rowsPerBlock <= 0 ||
      index < 0 || index >= t.qrcode.count)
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
  if (PdfOneBitGray()) image.dict += "/ColorSpace /DeviceGray\r\n";
  if (Settings().imageMask) image.dict += "/ImageMask true\r\n";
  image.data.assign(rows.begin(), rows.end());
  if (PdfWriteImageData(image, kImageQr, index) != kImageOk) return;
  const engine::QRCodeRecord& rec = t.qrcode.rec[index];
  q.places.push_back({x, y, rec.Width, rec.Height, static_cast<int>(PdfImageRegistry().size())});
}

namespace {

// Embeds one QR picture file and notes where it goes (the caller deletes the file). false:
// the pass ends (the picture could not be written).
bool EmbedQr(const char* file, int slot, const engine::QRCodeRecord& rec, int dx, int dy) {
  int rc = PdfWriteImage(file, kImageQr, slot, rec.Width, rec.Height);
  if (rc == kImageNotFound) engine::SetErrStatus(paxabi::kPictureUnreadable, file);
  if (rc == kImageOk)
    Q().places.push_back({rec.X + dx, rec.Y + dy, rec.Width, rec.Height,
                          static_cast<int>(PdfImageRegistry().size())});
  return rc != kImageFailed;
}

}  // namespace

int PdfWriteQRImages(int copyMode) {
  engine::EngineTables& t = engine::Tables();
  if (t.qrcode.count <= 0 || !t.qrcode.rec || engine::State().null_output_mode != 0) return 1;
  if (copyMode) {
    bool any = false;
    for (int i = 0; i < t.qrcode.count && !any; ++i) any = engine::QrInsideRensyaTemplate(i);
    if (!any) return 1;
  }
  engine::CreateQRCodeFn create = engine::LoadQRLibraryOrFail();
  if (!create) return 0;
  if (copyMode) {
    engine::MakeQrCopyPictures(create, 1);
    return 1;
  }
  // Objects of the template are made per copy by the copy layout, except on a page where no
  // copy was laid out (a grid of one copy): there the template is the only copy.
  const bool copies = engine::RensyaCopiesMade() > 0;
  bool ok = true;
  for (int i = 0; ok && i < t.qrcode.count; ++i) {
    const engine::QRCodeRecord& q = t.qrcode.rec[i];
    if (!q.FieldList || q.FieldCount <= 0) continue;
    if (engine::IsQRDataEmpty(i)) {
      engine::EngineLog(5,
                        "QR (%d/%d) \xcc\xa8\xb0\xd9\xc4\xde\xc3\xde\xb0\xc0\x82\xaa\x8b\xf3"
                        "\x82\xcc\x82\xbd\x82\xdf\x82\xc9\x8f\x6f\x97\xcd\x82\xb5\x82\xc8\x82\xa2",
                        i + 1, t.qrcode.count);
      continue;
    }
    if (copies && engine::QrInsideRensyaTemplate(i)) continue;
    char temp[engine::kTempNameRoom] = {};
    if (!engine::MakeQrPictureFile(i, create, 1, temp)) continue;
    ok = EmbedQr(temp, i, q, 0, 0);
    unlink(engine::LocalFilePath(temp).c_str());
  }
  // The stored copies, in order, in the QR map's slots after the QR objects.
  int slot = t.qrcode.count;
  for (int i = 0; copies && i < t.qrcode.count; ++i) {
    const engine::QRCodeRecord& q = t.qrcode.rec[i];
    for (int k = 0; ok && q.CopyPictures && k < q.CopyPictureCount; ++k) {
      if (!q.CopyPictures[k][0]) continue;
      int dx = 0, dy = 0;
      engine::RensyaCopyOffset(k, &dx, &dy);
      ok = EmbedQr(q.CopyPictures[k], slot++, q, dx, dy);
    }
    engine::ClearQrCopyPictures(i);
  }
  return ok ? 1 : 0;
}

}  // namespace pdf
