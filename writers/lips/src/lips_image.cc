// 1-bit rasters: pictures, image fields, QR codes and barcodes each as one uncompressed image
// command at the image resolution ([LIPS4] BarcodeResol).
//
// Mends: the command declared h x (w / 8, truncated) bytes while each row carries its padded
// bytes, so for a width not a multiple of 8 the printer read the surplus as commands; the
// command declares the rows as they are sent (rows padded to 16 bits by the engine). And every
// raster was declared at BarcodeResol though pictures and QR codes are prepared at 300 dpi
// (at 600 they printed at half size): the page states the resolution of what comes next.
#include <cstdint>
#include <vector>

#include "engine/settings.h"
#include "engine/status.h"
#include "engine/writer.h"
#include "platform/byte_reader.h"
#include "lips_internal.h"
#include "writercommon/bmp_rgb.h"

namespace lips {
namespace {
int32_t g_raster_row = -1;
int g_raster_resolution = 0;  // 0: the image resolution
}  // namespace

void SetRasterColourRow(int32_t row) { g_raster_row = row; }
void SetRasterResolution(int dpi) { g_raster_resolution = dpi; }

void D_BitmapLIPS(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t** blocks, int count,
                  int last_bytes, int block_bytes) {
  int palette = ColourOn() && HasColourRow(g_raster_row) ? PaletteOf(g_raster_row) : -1;
  // ﾋﾞｯﾄﾏｯﾌﾟ印刷
  engine::EngineLog(5, "\xCB\xDE\xAF\xC4\xCF\xAF\xCC\xDF\x88\xF3\x8D\xFC x=[%d] y=[%d] w=[%d] "
                       "h=[%d] color=[%d]\r\n", x, y, w, h, palette);
  if (!blocks || count <= 0 || w == 0 || h == 0) return;
  MoveToLIPS(engine::Conv400To300(x), engine::Conv400To300(y));
  // The colour between the position and the image. A raster without a colour row of its own
  // (a QR code) keeps the colour in use.
  if (ColourOn() && palette >= 0) TextColorLIPS(0, palette);
  const int row_bytes = (w + 15) / 16 * 2;
  long total = static_cast<long>(count - 1) * block_bytes + last_bytes;
  // Rows as they come; a block list shorter than the rows it claims declares what it holds.
  int rows = total / row_bytes < h ? static_cast<int>(total / row_bytes) : h;
  EmitEsc("[%ld;%d;%d;%d;%d;;%d;%d;%d;%d.r", static_cast<long>(rows) * row_bytes, row_bytes,
          g_raster_resolution > 0 ? g_raster_resolution : Settings().image_resolution, 0, rows, 1,
          0, 1, 0);
  WriteRasterRows(blocks, count, last_bytes, block_bytes, static_cast<long>(rows) * row_bytes);
}

void WriteRasterRows(uint8_t** blocks, int count, int last_bytes, int block_bytes, long bytes) {
  long left = bytes;
  for (int i = 0; i < count && left > 0; ++i) {
    long n = i == count - 1 ? last_bytes : block_bytes;
    if (n > left) n = left;
    if (blocks[i] && n > 0) engine::EscBuffWrite(static_cast<int>(n), blocks[i]);
    left -= n;
  }
}


// --- Colour pictures -----------------------------------------------------------------------
// The scaled BMP of a colour picture as RGB rows at 300 dpi, top row first, one print-buffer
// write a row (CPCA packets take them as the other bytes). Only what the head promises and
// the data holds is read: a head of other bits, compression, a top-down or empty image, or
// rows that do not fit the pixel data print nothing.
namespace {

// <<ｲﾒｰｼﾞ印刷2>>
#define LIPS_IMAGE2 "<<\xB2\xD2\xB0\xBC\xDE\x88\xF3\x8D\xFC" "2>> "

void RejectBitmap2(const char* fmt, const char* path) { engine::EngineLog(1, fmt, path); }

}  // namespace

void Pctl_Color_Image(int x, int y, int width, int height, const uint8_t* pixels, long pixel_bytes,
                      const uint8_t* colours, int palette_count) {
  engine::EngineLog(5, "<Pctl_Color_Image> X[%d] Y[%d] Width[%d] Height[%d]\r\n", x, y, width,
                    height);
  engine::EngineLog(5, "<Pctl_Color_Image> PltCnt[%d] RGBImageSize[%ld] ImgBuff[%p] clrBuff[%p]\r\n",
                    palette_count, pixel_bytes, static_cast<const void*>(pixels),
                    static_cast<const void*>(colours));
  if (width <= 0 || height <= 0) return;
  const long stride = pixel_bytes / height;
  const bool placed = MoveToLIPS(engine::Conv400To300(x), engine::Conv400To300(y));
  if (placed)
    EmitEsc("[%ld;%d;%d;%d;%d;%d;%d;%d;%d;%d.r", static_cast<long>(width) * height * 3, width, 300,
            0, height, width, 8, 10, 1, 0);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
  for (int k = placed ? height - 1 : -1; k >= 0; --k) {
    const uint8_t* row = pixels + static_cast<size_t>(k) * static_cast<size_t>(stride);
    wc::BmpRowToRgb(row, width, palette_count == 16 ? 4 : palette_count == 256 ? 8 : 24, colours,
                    palette_count, rgb.data());
    engine::EscBuffWrite(static_cast<int>(rgb.size()), rgb.data());
  }
}

void D_Bitmap2LIPS(int x, int y, int w, int h, const uint8_t* bmp, size_t size, const char* path) {
  if (!path) path = "";
  engine::EngineLog(5, "<<D_Bitmap2()\xB2\xD2\xB0\xBC\xDE\x88\xF3\x8D\xFC" "2>> x[%d] y[%d] W[%d] "
                       "H[%d] pBmp[%p] pFilr[%s]\r\n", x, y, w, h, static_cast<const void*>(bmp), path);
  plat::ByteReader r(bmp, size);
  if (!bmp || size < 54 || bmp[0] != 'B' || bmp[1] != 'M') {
    // このﾌｧｲﾙ[%s]はBMP形式ﾌｧｲﾙではありません。
    RejectBitmap2(LIPS_IMAGE2 "\x82\xB1\x82\xCC\xCC\xA7\xB2\xD9[%s]\x82\xCD" "BMP\x8C`\x8E\xAE\xCC"
                  "\xA7\xB2\xD9\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B\r\n",
                  path);
    return;
  }
  const uint32_t file_size = r.U32(2), off_bits = r.U32(10), info = r.U32(14);
  const int32_t bi_width = static_cast<int32_t>(r.U32(18)), bi_height = static_cast<int32_t>(r.U32(22));
  const int bits = r.U16(28);
  const uint32_t compression = r.U32(30);
  // BMPﾌｧｲﾙ情報
  engine::EngineLog(5, LIPS_IMAGE2 "BMP\xCC\xA7\xB2\xD9\x8F\xEE\x95\xF1   bfType[%c%c] bfSize[%ld] "
                    "bfOffBits[%ld]\r\n", bmp[0], bmp[1], static_cast<long>(file_size),
                    static_cast<long>(off_bits));
  engine::EngineLog(5, "   biSize[%ld] biWidth[%ld] biHeight[%ld] biPlanes[%d] biBitCount[%d]\n",
                    static_cast<long>(info), static_cast<long>(bi_width),
                    static_cast<long>(bi_height), r.U16(26), bits);
  engine::EngineLog(5, "   biCompress[%ld] biSizeImage[%ld] biXPxl/m[%ld] biYPxl/m[%ld] "
                    "biClrUsed[%ld] biClrImportant[%ld]\r\n", static_cast<long>(compression),
                    static_cast<long>(r.U32(34)), static_cast<long>(r.U32(38)),
                    static_cast<long>(r.U32(42)), static_cast<long>(r.U32(46)),
                    static_cast<long>(r.U32(50)));
  engine::EngineLog(5, "   pInfo[%p] pFileHeader[%p] pRGBQuad[%p]\r\n",
                    static_cast<const void*>(bmp + 14), static_cast<const void*>(bmp),
                    static_cast<const void*>(bmp + 14 + info));
  if (compression != 0) {
    // このBMPﾌｧｲﾙ[%s]は圧縮されています。
    RejectBitmap2(LIPS_IMAGE2 "\x82\xB1\x82\xCC" "BMP\xCC\xA7\xB2\xD9[%s]\x82\xCD\x88\xB3\x8Fk\x82"
                  "\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81" "B\r\n", path);
    return;
  }
  if (bits != 4 && bits != 8 && bits != 24) {
    // このBMPﾌｧｲﾙ[%s]は16色/256色/16,777,216色以外のﾋﾞｯﾄﾏｯﾌﾟです。
    RejectBitmap2(LIPS_IMAGE2 "\x82\xB1\x82\xCC" "BMP\xCC\xA7\xB2\xD9[%s]\x82\xCD" "16\x90" "F/256"
                  "\x90" "F/16,777,216\x90" "F\x88\xC8\x8AO\x82\xCC\xCB\xDE\xAF\xC4\xCF\xAF\xCC\xDF"
                  "\x82\xC5\x82\xB7\x81" "B\r\n", path);
    return;
  }
  const int width = bi_width & 0xFFFF, height = bi_height & 0xFFFF;
  const int palette_count = bits == 4 ? 16 : bits == 8 ? 256 : 0;
  const size_t table_at = 14 + static_cast<size_t>(info);
  // Bottom-up rows that fill the pixel data as the head states it, inside the image.
  const size_t need_row = (static_cast<size_t>(width) * bits + 7) / 8;
  const bool sound = bi_width > 0 && bi_height > 0 && bi_width <= 0xFFFF && bi_height <= 0xFFFF &&
                     r.Fits(table_at, static_cast<size_t>(palette_count), 4) &&
                     off_bits <= file_size && file_size <= size &&
                     (file_size - off_bits) / static_cast<size_t>(height) >= need_row;
  if (!sound) {
    engine::EngineLog(1, LIPS_IMAGE2 "[%s] W[%d] H[%d] bfSize[%ld]\r\n", path, bi_width, bi_height,
                      static_cast<long>(file_size));
    return;
  }
  Pctl_Color_Image(x, y, width, height, bmp + off_bits, static_cast<long>(file_size - off_bits),
                   bmp + table_at, palette_count);
}

#undef LIPS_IMAGE2

}  // namespace lips
