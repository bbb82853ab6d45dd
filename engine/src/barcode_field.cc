// Barcode output of a page: for every printable barcode field and each of its repeats, the
// data check, the width adjustment, one call of the form's barlib generator, and the
// hand-over of the result to the writer (raster blocks, or bars and texts in vector mode).
// The postal customer barcode has its own short path.
#include "engine/barcode_field.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abi/status.h"
#include "barcode_internal.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/memory_blocks.h"
#include "engine/picture_output.h"
#include "engine/raster_blocks.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "picture_texts.h"
#include "platform/bitmap.h"
#include "platform/memory.h"
#include "platform/profile.h"

namespace engine {
namespace {

using BarFn = int (*)(int, const char*, void*, int, int, BarCodeInfo*, int, int, int, const char*,
                      void**, int);

// Filled once by ReadSettings and kept until ResetBarcodeSettings puts the defaults back. The
// generator calls in this file take their face name from it, so those settings must be read before
// a generator is called.
BarcodeSettings g_settings;
// Dots per inch of what the generator draws and the writer takes, for D_BarcodePut.
int g_resolution = 0;
// The same down the page: a writer's two scales may differ (a fax's 200 x 100 dots).
int g_resolution_y = 0;
// Set by GetBarcodeImage from the page record and kept afterwards. BarcodeAdjustWidth reads it, so
// the width adjustment follows the generator chosen for the last page, and kPlain before the first
// one.
enum class Generator { kPlain, kEx, kEx2 } g_generator = Generator::kPlain;

BarFn Fn(Generator g) {
  return g == Generator::kEx2 ? &GetBarCodeEx2 : g == Generator::kEx ? &GetBarCodeEx : &GetBarCode;
}

// The read flag is set last and makes later calls return at once, so a change in the settings file
// is seen only after ResetBarcodeSettings.
void ReadSettings() {
  if (g_settings.read) return;
  const char* ini = "QZREPORT.INI";
  char font[256] = {};
  plat::GetProfileStr(ini, "Barcode", "Font", "", font, sizeof font);
  // An empty Font entry falls back to the Mincho face, so the generator gets a face name in either
  // case.
  g_settings.font = font[0] ? font : texts::kMinchoFace;
  g_settings.check = plat::GetProfileInt(ini, "Barcode", "Check", 0);
  g_settings.jan13_check_code = plat::GetProfileInt(ini, "Barcode", "JAN13CheckCode", 0);
  g_settings.jan8_check_code = plat::GetProfileInt(ini, "Barcode", "JAN8CheckCode", 0);
  g_settings.nw7_start_stop_check = plat::GetProfileInt(ini, "Barcode", "NW7StartStopCheck", 0);
  g_settings.adjust = plat::GetProfileInt(ini, "Barcode", "Adjust", 1);
  g_settings.char_width = plat::GetProfileInt(ini, "Barcode", "CharWidth", 0);
  g_settings.vertical_position = plat::GetProfileInt(ini, "Barcode", "VerticalPosition", 0);
  g_settings.angle = plat::GetProfileInt(ini, "Barcode", "Angle", 90);
  g_settings.read = true;
}

int FirstSlot(int field) {
  const EngineTables& t = Tables();
  return t.field_slot_start ? t.field_slot_start[field] : -1;
}

// Used for the kEx2 generator, which gets its element widths from the page's tables. The whole
// array is cleared first, so entries past n, and the full array for a kind without a table, stay
// zero.
void CopyElementTable(int kind, BarCodeInfo* info) {
  const EngineTables& t = Tables();
  memset(info->nElementWidth, 0, sizeof info->nElementWidth);
  const int32_t* src = nullptr;
  int n = 0;
  switch (kind) {
    case kBarNw7:
      src = t.bar_nw7, n = 5;
      break;
    case kBarCode39:
    case kBarCode39Check:
      src = t.bar_code39, n = 5;
      break;
    case kBarJan13:
    case kBarJan8:
      src = t.bar_jan, n = 8;
      break;
    case kBarItf:
      src = t.bar_itf, n = 4;
      break;
    case kBarCode128:
      src = t.bar_code128, n = 8;
      break;
    default:
      break;
  }
  for (int i = 0; i < n; ++i) info->nElementWidth[i] = src[i];
}

// Units per inch of a barcode's sizes before the writer's own scale, as GetBarcodeImage
// converts them.
int SizeUnits(int resolution) {
  // These cases must stay in the same order as the size conversion in GetBarcodeImage, or lengths
  // and dots per inch drift apart. With sizes_at_resolution, 600 gives 600; without it, 600 gives
  // 400. At 300 with writer_scales_only the result is 400, because the last rule leaves 300 out.
  const BarcodeVariant& rule = Build().barcode;
  if (resolution == 300 && !rule.writer_scales_only) return 300;
  if (resolution == 240 && rule.sizes_rounded_at_240) return 240;
  if (rule.sizes_at_resolution && resolution > 0 && resolution != 300) return resolution;
  return 400;
}

// A writer with a barcode scale takes barcodes in its own dots (the PostScript device's, or
// 1/400 inch for its vector bars at 400): the postal barcode, which the library sizes by its
// resolution, is drawn at them, and a drawn length is measured in them.
int WriterDotsPerInch(int resolution) {
  // Scaling one inch's worth of size units gives the writer's dots per inch. A writer without a
  // scale takes the resolution as it is.
  return Output().scale_barcode_x ? Output().scale_barcode_x(SizeUnits(resolution)) : resolution;
}
int WriterDotsPerInchY(int resolution) {
  return Output().scale_barcode_y ? Output().scale_barcode_y(SizeUnits(resolution)) : resolution;
}

// The writer's barcode road, else its picture road.
auto BarcodeRaster() {
  // The result is null when the writer has neither function, so callers test it before the call.
  return Output().barcode_raster ? Output().barcode_raster : Output().bitmap_sub;
}

// Only these three results set a status; other codes leave it as it was. The data text goes with
// the status for repeated fields, where it tells which repeat failed, and single fields report an
// empty detail.
void GeneratorFailed(int rc, const FieldRecord& f, const char* data) {
  const char* detail = f.RpCnt > 0 ? data : "";
  if (rc == kBarBadData) SetErrStatus(paxabi::kBarcodeData, detail);
  if (rc == kBarNoMemory) SetErrStatus(paxabi::kBarcodeNoMemory, detail);
  if (rc == kBarTooNarrow) SetErrStatus(paxabi::kBarcodeTooShort, detail);
}

// The measure of a pattern: (L + 7) / 8 bytes of scratch, height 1, no text.
bool Measure(BarFn fn, int kind, const char* data, int length, BarCodeInfo* info) {
  // A length of 400 gives 50 bytes, and a length of zero or less still gets one byte. The buffer
  // lives only for this call; what counts is what the generator writes into info.
  std::string scratch(static_cast<size_t>(length > 0 ? (length + 7) / 8 : 1), '\0');
  return fn(kind, data, scratch.data(), length, 1, info, 0, 0, 0, g_settings.font.c_str(), nullptr,
            0) == kBarOk;
}

// Measures a sample of the designed character count (Keta) at the designed length to learn the
// narrow and wide widths, then computes the length the real data needs at those same widths. Bars
// thus keep their thickness when the data is shorter or longer than designed. An early return
// leaves *length unchanged.
void AdjustWidth(bool ex, int kind, const char* data, int* length, int field) {
  ReadSettings();
  EngineLog(7, ex ? "BarcodeAdjustWidthEx(%d,%s,%d,%d)\r\n" : "BarcodeAdjustWidth(%d,%s,%d,%d)\r\n",
            kind, data, *length, field);
  const FieldRecord& f = Tables().field.rec[field];
  // The field decides first: 0 switches the adjustment off, -1 leaves it to the Adjust setting,
  // and other values adjust whatever the setting says.
  if (f.BarcodeAdjust == 0 || (f.BarcodeAdjust == -1 && g_settings.adjust == 0)) return;
  int k = f.Keta;
  int n = static_cast<int>(strlen(data));
  // ITF codes digits in pairs, so odd counts round up: 5 digits count as 6. The next lines add to
  // n the start, stop and check characters which the data leaves out but Keta includes.
  if (kind == kBarItf) k += k % 2, n += n % 2;
  if (kind == kBarCode39) n += 2;
  if (kind == kBarCode39Check) n += 3;
  if ((kind == kBarJan13 || kind == kBarJan8) && (n == 12 || n == 7 || n == 10)) n += 1;
  if (k < 3 && kind != kBarItf && kind != kBarCode128) return;
  if (k < 4 && kind == kBarCode39Check) return;
  // Equal counts need no new length. Code 128 goes on, because it can pack two digits into one
  // symbol and its width does not follow from the character count alone.
  if (k == n && kind != kBarCode128) return;
  int c = 0;
  // In NW-7 these four characters have three wide elements instead of two, so they are counted
  // apart for the length formula.
  if (kind == kBarNw7)
    for (const char* p = data; *p; ++p) c += strchr(":/.+", *p) != nullptr;
  // A sample of the designed number of characters.
  std::string sample;
  // Digits run 0 to 9 and start again, so Keta 12 gives 012345678901. Code 128 gets letters, which
  // cannot be packed in pairs. The cap of 1024 bounds the sample for a large Keta.
  for (int i = 0; i < k && k < 1024; ++i) sample += kind == kBarCode128 ? 'a' : char('0' + i % 10);
  // NW-7 data carries its own start and stop characters, so the sample needs them too: Keta 6
  // gives a1234a.
  if (kind == kBarNw7 && k >= 2) sample.front() = sample.back() = 'a';
  auto cut = [&](int keep) { sample.resize(static_cast<size_t>(keep > 0 ? keep : 0)); };
  // Takes off what Keta counts but the data does not carry. Keta 10 leaves 8 characters for Code
  // 39 and 7 with a check character; Keta 13 leaves 12 digits for JAN.
  if (kind == kBarCode39) cut(k - 2);
  if (kind == kBarCode39Check) cut(k - 3);
  if (kind == kBarJan13 || kind == kBarJan8) cut(k - 1);
  BarFn fn = Fn(ex ? Generator::kEx : Generator::kPlain);
  BarCodeInfo info{};
  if (!Measure(fn, kind, sample.c_str(), *length, &info)) return;
  int nn = info.Narrow, w = info.Wide;
  // N counts a JAN check digit the data leaves out: data of 7 digits is JAN-8 data as much as
  // data of 8, and draws that symbology's modules, not the sample's.
  bool real = kind == kBarCode128 || (kind == kBarJan13 && (n == 6 || n == 8 || n == 11)) ||
              (kind == kBarJan8 && (n == 6 || n == 11 || n == 13));
  // For these cases the module count must come from the data itself. JAN-13 data of 7 digits has n
  // = 8 here and is measured; data of 12 digits has n = 13 and keeps the sample's count.
  if (real) {
    BarFn real_fn = kind == kBarCode128 ? fn : &GetBarCode;
    BarCodeInfo r{};
    if (!Measure(real_fn, kind, data, *length, &r)) return;
    // Only the module count and the drawn width are replaced. Narrow and Wide stay those of the
    // sample, since they hold the designed bar thickness.
    info.nDefWidth = r.nDefWidth, info.nOutWidth = r.nOutWidth;
  }
  int m = info.nDefWidth, out_w = info.nOutWidth;
  long long nl = *length;
  switch (kind) {
    case kBarNw7:
      // Ordinary characters have five narrow and two wide elements; the c special ones and the
      // start and stop have four and three; n - 1 gaps lie between them. In the plain form with
      // Narrow 2 and Wide 5, a1234a gives 4 * 20 + 2 * 23 + 5 * 5 = 151. The Ex form adds one dot
      // to each element.
      nl = ex ? static_cast<long long>(5 * nn + 2 * w + 5) * (n - c - 2) +
                    static_cast<long long>(4 * nn + 3 * w + 6) * (c + 2) + (n - 1LL) * (nn + 1)
              : static_cast<long long>(5 * nn + 2 * w) * (n - c - 2) +
                    static_cast<long long>(4 * nn + 3 * w) * (c + 2) + (n - 1LL) * w;
      break;
    case kBarCode39:
    case kBarCode39Check:
      // Each character is six narrow and three wide elements plus a gap, and the gap after the
      // last one is taken off again. Plain, with Narrow 2, Wide 5 and n = 12: 32 * 12 - 5 = 379.
      nl = ex ? static_cast<long long>(7 * nn + 3 * w + 8) * n - (nn + 1)
              : static_cast<long long>(6 * nn + 4 * w) * n - w;
      break;
    case kBarItf:
      // The start and stop patterns together take six narrow and one wide element, and each digit
      // pair six narrow and four wide. Plain, with Narrow 2, Wide 5 and n = 6: 17 + 32 * 3 = 113.
      nl = ex ? 6LL * nn + w + 4 + static_cast<long long>(6 * nn + 4 * w + 9) * (n / 2)
              : 6LL * nn + w + static_cast<long long>(6 * nn + 4 * w) * (n / 2);
      break;
    default:
      // The plain generator's length is modules times narrow width, so 95 modules at 3 dots give
      // 285. The Ex form takes the measured drawn width.
      nl = ex ? out_w : static_cast<long long>(m) * nn;
      break;
  }
  EngineLog(7, "OutW=[%d], Calc=[%d], New=[%d], Narrow=[%d], Wide=[%d], Str=[%s], Keta=[%d]\r\n",
            info.nOutWidth, *length, static_cast<int>(nl), nn, w, data, f.Keta);
  // The 64-bit result is range-checked before it is narrowed; a value outside 1 to 16777215 leaves
  // the designed length in place.
  if (nl > 0 && nl < (1 << 24)) *length = static_cast<int>(nl);
}

}  // namespace

const BarcodeSettings& Barcode() {
  ReadSettings();
  return g_settings;
}

// Returns null for a slot outside the range in use, for a missing buffer table and for an empty
// entry. The output loops skip null and empty text alike.
char* SlotText(int slot) {
  EngineState& st = State();
  if (slot < 0 || slot >= SlotsInUse() || !st.pFieldBuff || !st.pFieldBuff[slot]) return nullptr;
  return st.pFieldBuff[slot]->str;
}

int SlotRoom() { return State().slot_len; }

void ResetBarcodeSettings() { g_settings = BarcodeSettings{}; }

// Types 10 to 16 map to generator kinds 0 to 6. The postal type 19 gives -1 here, so
// GetBarcodeImage has to handle it before it asks for the kind.
int BarcodeKindOfType(int type) { return type >= 10 && type <= 16 ? type - 10 : -1; }

// With kEx2 the length stays as designed, because the element widths come from the page's tables.
void BarcodeAdjustWidth(int kind, const char* data, int* length, int field) {
  if (g_generator == Generator::kEx2) return;
  if (g_generator == Generator::kEx) return BarcodeAdjustWidthEx(kind, data, length, field);
  AdjustWidth(false, kind, data, length, field);
}

void BarcodeAdjustWidthEx(int kind, const char* data, int* length, int field) {
  AdjustWidth(true, kind, data, length, field);
}

// The cases are tried in order, and 0 means no text. With the CharWidth setting the designed count
// divides the length: 300 over Keta 10 is 30. Type 16 counts three characters more than the data,
// so 12 characters in 300 give 20. Remainders are dropped.
int GetBarcodeCharWidth(int length, int field, int slot) {
  const FieldRecord& f = Tables().field.rec[field];
  if (f.HanFont == 0) return 0;  // token 63: no human-readable text
  if (f.ZenFont == 13 || f.ZenFont == 14) return 1;
  if (Barcode().char_width > 0) return f.Keta > 0 ? length / f.Keta : 0;
  const char* s = SlotText(slot);
  int n = s ? static_cast<int>(strlen(s)) : 0;
  if (f.ZenFont == 16) return length / (n + 3);
  return n > 0 ? length / n : 0;
}

// Takes over the bitmap and deletes it on every path, so a caller must not use or delete it
// afterwards. The info block stays the caller's.
void D_BarcodePut(int field, int x, int y, int length, int height, BarCodeInfo* info, void* bitmap,
                  int last) {
  const FieldRecord& f = Tables().field.rec[field];
  const BarcodeSettings& set = Barcode();
  // Both lengths are compared in 1/400 inch: 300 dots at 200 dots per inch are 600 units, and in a
  // field 800 units long the barcode moves down by 200.
  if (set.vertical_position != 0 && f.Direction != 0 && set.angle == 90 && g_resolution_y > 0) {
    // The bars' run of a vertical barcode is in dots down the page.
    int drawn = static_cast<int>(static_cast<long long>(info->nOutHeight) * 400 / g_resolution_y);
    int d = (f.EndPos - f.Y) - drawn;
    y += std::abs(d);
  }
  // Kept before the print adjustment is added, so the announced position is the field's own while
  // the raster goes to the adjusted one.
  const int field_x = x, field_y = y;
  // The writer learns which field the raster that follows carries.
  auto announce = [&](int width, int rows) {
    if (Output().barcode_field_out)
      Output().barcode_field_out(field, field_x, field_y, width, rows);
  };
  AddPrintAdjust(&x, &y);
  bool vector = Output().barcode_vector_mode && Output().barcode_vector_mode();
  if (vector) {
    int bars = 0, count = 0;
    BarTextPiece* pieces = nullptr;
    BarRect* rects = nullptr;
    // Fetches the bars and texts the generator collected, which works because GetBarcodeImage
    // switched that mode on before drawing. Both arrays are released right after the writer's
    // call.
    GetPdfBarInfo(&bars, &count, &pieces, &rects);
    EngineLog(7, "<GetPdfBarInfo> Idx=[%d], Box=[%d], Text=[%d]", field, bars, count);
    SetRasterColourRow(f.ColourKey);
    if ((bars || count) && Output().barcode_bars)
      Output().barcode_bars(x, y, bars, count, pieces, rects);
    plat::MemFree(pieces);
    plat::MemFree(rects);
    plat::DeleteBitmap(bitmap);
    return;
  }
  plat::Bitmap* bm = plat::BitmapFromHandle(bitmap);
  if (Build().barcode.errors_drawn && (!bm || bm->bits_per_pixel != 1 || info->nOutWidth <= 0)) {
    // Nothing rendered: one zeroed row over the requested area (length along the bars'
    // run, height across), so the writer marks the barcode that could not be made.
    int w = f.Direction != 0 ? height : length, h = f.Direction != 0 ? length : height;
    if (w > 0 && h > 0 && BarcodeRaster()) {
      // The row is padded to whole 16-dot words, while the writer is told the byte count of the
      // dots themselves: a width of 100 allocates 14 bytes and passes 13.
      std::vector<uint8_t> row(static_cast<size_t>((w + 15) / 16 * 2), 0);
      uint8_t* blocks[1] = {row.data()};
      SetRasterColourRow(f.ColourKey);
      announce(w, h);
      BarcodeRaster()(x, y, w, h, blocks, 1, (w + 7) / 8, (w + 7) / 8, last);
    }
    if (bitmap) plat::DeleteBitmap(bitmap);
    return;
  }
  if (bm && bm->bits_per_pixel == 1) {
    // The reported size is capped at the bitmap's real size, so the block conversion does not read
    // past its rows.
    int w = info->nOutWidth < bm->width ? info->nOutWidth : bm->width;
    int h = info->nOutHeight < bm->height ? info->nOutHeight : bm->height;
    RasterBlocks b;
    // The library draws black as 0 bits; blocks carry black as 1 bits.
    if (w > 0 && h > 0 && MakeRasterBlocks(bm->bits.data(), bm->stride, w, h, true, &b) == 0) {
      SetRasterColourRow(f.ColourKey);
      // The width is rounded up to a multiple of 16, 100 to 112, and must be the same as in the
      // raster call below.
      announce((w + 15) / 16 * 16, h);
      if (BarcodeRaster())
        BarcodeRaster()(x, y, (w + 15) / 16 * 16, h, b.blocks, b.count, b.last_bytes, b.block_bytes,
                        last);
      FreeRasterBlocks(&b);
    } else if (w > 0 && h > 0) {
      SetErrStatus(paxabi::kBarcodeNoMemory, "");
    }
  }
  if (bitmap) plat::DeleteBitmap(bitmap);
}

// Returns 1 when at least one repeat reached the writer. RpCnt counts the repeats after the first,
// so 0 still gives one pass.
int PostalBarcodeField(int field, int resolution) {
  ReadSettings();
  // This must come before the next line, which overwrites the resolution with the writer's
  // horizontal dots per inch.
  g_resolution_y = WriterDotsPerInchY(resolution);
  resolution = g_resolution = WriterDotsPerInch(resolution);
  const FieldRecord& f = Tables().field.rec[field];
  int printed = 0;
  for (int r = 0; r <= f.RpCnt; ++r) {
    int slot = FirstSlot(field) + r;
    char* s = SlotText(slot);
    if (!s || !*s) continue;
    EngineLog(7, texts::kBarPostal, f.Size, resolution, s);
    if (CheckBarcodeData(field, slot) == -1) return 0;
    void* mem = GMemAlloc(1);
    if (!mem) {
      SetErrStatus(paxabi::kBarcodeNoMemory, f.RpCnt > 0 ? "Image.c 2" : "Image.c 1");
      continue;
    }
    int t = f.HanFont != 0 ? 1 : 0;
    BarCodeInfo info{};
    void* bitmap = nullptr;
    // The library takes the block over and releases it, whatever the result.
    int rc = GetBarCode(kBarPostal, s, mem, resolution, f.Size, &info, 0, t, t,
                        g_settings.font.c_str(), &bitmap, f.Direction);
    int x = f.X, y = f.Y;
    AddRepeatOffset(f, r, &x, &y);
    if (rc != kBarOk) {
      EngineLog(7, texts::kBarGenerated, rc, kBarPostal, f.Direction, resolution, s, info.nOutWidth,
                info.nWidth, info.Narrow, info.Wide);
      if (Build().barcode.errors_drawn) {
        // In these builds a failed barcode is handed on with its nominal size so that the writer
        // can mark it, and no error status is set. The bitmap passes to D_BarcodePut, hence no
        // delete here.
        D_BarcodePut(field, x, y, info.nWidth, info.nHeight, &info, bitmap, 0);
        continue;
      }
      GeneratorFailed(rc, f, s);
      if (bitmap) plat::DeleteBitmap(bitmap);
      continue;
    }
    D_BarcodePut(field, x, y, info.nOutWidth, info.nOutHeight, &info, bitmap, 0);
    printed = 1;
  }
  return printed;
}

// Walks the field table and draws each repeat in turn. A barcode that fails is reported and
// skipped, and the return value is 1 whatever happened, so failures show only in the status.
int GetBarcodeImage(int resolution) {
  ReadSettings();
  g_resolution = WriterDotsPerInch(resolution);
  g_resolution_y = WriterDotsPerInchY(resolution);
  // Must precede the first generator call, since D_BarcodePut later asks the library for the
  // collected bars.
  if (Output().barcode_vector_mode && Output().barcode_vector_mode()) BarCodeUseForPDF(1);
  const PageRecord& page = Tables().page;
  g_generator = page.BarcodeMode2   ? Generator::kEx2
                : page.BarcodeMode1 ? Generator::kEx
                                    : Generator::kPlain;
  BarFn fn = Fn(g_generator);
  const Table<FieldRecord>& t = Tables().field;
  for (int i = 0; i < t.count && t.rec; ++i) {
    const FieldRecord& f = t.rec[i];
    if (!f.Printable || f.DataStyle != 2 || !MaskPrints(f.Tsuzuri, sizeof f.Tsuzuri)) continue;
    if (f.ZenFont == 19) {
      PostalBarcodeField(i, resolution);
      continue;
    }
    int kind = BarcodeKindOfType(f.ZenFont);
    if (kind < 0) continue;  // no generator for this type
    int length = (f.Direction ? f.EndPos - f.Y : f.EndPos - f.X), height = f.Size;
    EngineLog(7, texts::kBarOriginalSize, length, height);
    // Sizes are stored in 1/400 inch and converted here by the same cases as SizeUnits. With
    // sizes_at_resolution, 800 units at 600 become 1200.
    if (resolution == 300 && !Build().barcode.writer_scales_only) {
      length = Conv400To300(length), height = Conv400To300(height);
    } else if (resolution == 240 && Build().barcode.sizes_rounded_at_240) {
      length = Conv400To240(length), height = Conv400To240(height);
    } else if (Build().barcode.sizes_at_resolution && resolution > 0 && resolution != 300) {
      length = static_cast<int>(static_cast<long long>(length) * resolution / 400);
      height = static_cast<int>(static_cast<long long>(height) * resolution / 400);
    }
    // A vertical barcode's length runs down the page and its height across it.
    const bool down = f.Direction != 0;
    if (auto along = down ? Output().scale_barcode_y : Output().scale_barcode_x)
      length = along(length);
    if (auto across = down ? Output().scale_barcode_x : Output().scale_barcode_y)
      height = across(height);
    for (int r = 0; r <= f.RpCnt; ++r) {
      int slot = FirstSlot(i) + r;
      char* s = SlotText(slot);
      if (!s || !*s) continue;
      int x = f.X, y = f.Y;
      AddRepeatOffset(f, r, &x, &y);
      if (CheckBarcodeData(i, slot) == -1) continue;
      // Each repeat starts from the designed length, because the adjustment changes l to suit that
      // repeat's data.
      int l = length;
      BarcodeAdjustWidth(kind, s, &l, i);
      // One and a half times the row bytes for each row: a length of 400 and a height of 100 give
      // 50 * 3 / 2 * 100 = 7500. The 64-bit value lets the next step refuse zero and oversized
      // requests, which are reported like a failed allocation.
      long long bytes = (l + 7LL) / 8 * 3 / 2 * height;
      int cw = GetBarcodeCharWidth(l, i, slot);
      void* mem =
          bytes > 0 && bytes < (1LL << 31) ? GMemAlloc(static_cast<size_t>(bytes)) : nullptr;
      if (!mem) {
        SetErrStatus(paxabi::kBarcodeNoMemory, f.RpCnt > 0 ? "Image.c 2" : "Image.c 1");
        continue;
      }
      BarCodeInfo info{};
      // Has to follow the clearing of info and precede the call, as the generator receives the
      // widths through info.
      if (g_generator == Generator::kEx2) CopyElementTable(kind, &info);
      void* bitmap = nullptr;
      int rc = fn(kind, s, mem, l, height, &info, 0, cw, cw, g_settings.font.c_str(), &bitmap,
                  f.Direction);
      if (rc != kBarOk || Build().barcode.log_every_call)
        EngineLog(7, texts::kBarGenerated, rc, kind, f.Direction, l, s, info.nOutWidth, info.nWidth,
                  info.Narrow, info.Wide);
      if (rc != kBarOk) {
        if (Build().barcode.errors_drawn) {
          D_BarcodePut(i, x, y, l, height, &info, bitmap, 0);
          GMemFree(mem);
          continue;
        }
        GeneratorFailed(rc, f, s);
        if (bitmap) plat::DeleteBitmap(bitmap);
        GMemFree(mem);
        continue;
      }
      // Refuses bars too thin to read. JAN needs two dots for each module along the bars' run, so
      // 95 modules need 190 dots; the other kinds need a narrow bar of two dots, and Code 128 is
      // not tested. With kEx2 the widths are the page's own choice and pass.
      if (g_generator != Generator::kEx2 && !Build().barcode.errors_drawn) {
        bool too_thin = false;
        if (kind == kBarJan13 || kind == kBarJan8) {
          int drawn = f.Direction ? info.nOutHeight : info.nOutWidth;
          too_thin = drawn < 2 * info.nDefWidth;
        } else if (kind != kBarCode128) {
          too_thin = info.Narrow < 2;
        }
        if (too_thin) {
          SetErrStatus(paxabi::kBarcodeTooShort, s);
          if (bitmap) plat::DeleteBitmap(bitmap);
          GMemFree(mem);
          continue;
        }
      }
      D_BarcodePut(i, x, y, l, height, &info, bitmap, 0);
      // Unlike the postal path, where the library releases the block, this buffer stays the
      // caller's and is freed on every way out of the loop body.
      GMemFree(mem);
    }
  }
  return 1;
}

}  // namespace engine
