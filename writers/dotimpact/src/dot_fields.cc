// Barcodes and pictures of the serial dot printers' field output. A barcode is drawn by the
// barcode library as one row at one dot a module (narrow 1, wide 3), which the band printer
// widens to the printer's dots; a picture is read, stretched to its box in the printer's dots
// and handed over as raster blocks. Either prints the band of its print item only; a picture
// read and stretched for an item's first band is kept for its later bands.
#include "dotimpact/dot_fields.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "abi/status.h"
#include "barlib/barlib.h"
#include "dotimpact/dot_graphics.h"
#include "dotimpact/dot_layer.h"
#include "dotimpact/dot_printer.h"
#include "engine/barcode_field.h"
#include "engine/bmp_reader.h"
#include "engine/engine.h"
#include "engine/picture_output.h"
#include "engine/pictures.h"
#include "engine/raster_blocks.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "platform/profile.h"
#include "printer_bytes.h"

namespace dotimpact {
namespace {

// A one-row pattern buffer: far more modules than the longest data the library takes
// (127 characters), so the row never runs past it, whatever the field's length.
constexpr size_t kPatternRoom = 8192;

constexpr char kBarcodeLog[] =
    "GetBarCode()=[%d] Type=[%d], \x95\xFB\x8C\xFC=[%d], \x95\x9D=[%d], Str=[%s], "
    "nOutWidth=[%d], nDefWidth=[%d], Narrow=[%d], Wide=[%d]\r\n";

// The stretched pictures of the page's picture fields, one a field, for the later bands of
// its item. Pictures side by side take turns band by band, so one kept picture would be
// stretched again for every band; kKeptPictures of them (the oldest given up first) cover a
// band row of pictures.
constexpr size_t kKeptPictures = 8;
struct KeptPicture {
  int field = -1, width = 0, height = 0;
  std::string name;
  engine::RasterBlocks blocks;
};
std::vector<KeptPicture> g_kept;
// The page's barcode width table, by field index.
std::vector<DotBarcodeSize> g_sizes;
std::vector<bool> g_sized;

// The item whose data the field routine has just checked: not checked (and reported) again.
int g_checked_item = -1;

KeptPicture* KeptFor(int field) {
  for (KeptPicture& k : g_kept)
    if (k.field == field) return &k;
  return nullptr;
}

void DropKeptPicture(int field) {
  for (size_t i = 0; i < g_kept.size(); ++i)
    if (g_kept[i].field == field) {
      engine::FreeRasterBlocks(&g_kept[i].blocks);
      g_kept.erase(g_kept.begin() + static_cast<long>(i));
      return;
    }
}

void DropKeptPictures() {
  for (KeptPicture& k : g_kept) engine::FreeRasterBlocks(&k.blocks);
  g_kept.clear();
}

bool FieldsEscp() { return Printer().kind == DotPrinterKind::kEscp; }
int FieldsAcross(int v) { return FieldsEscp() ? Conv400To180(v) : Conv400To160(v); }
int FieldsDown(int v) {
  return FieldsEscp() ? Conv400To180(v) : RoundOff2(static_cast<float>(v) * 120.0f / 400.0f);
}

const PrintItem* FieldsItem(int item) {
  const DotLayerState& L = Layer();
  return L.items && item >= 0 && item < L.item_count ? &L.items[item] : nullptr;
}

const engine::FieldRecord* FieldsRecord(int field) {
  const engine::EngineTables& t = engine::Tables();
  return t.field.rec && field >= 0 && field < t.field.count ? &t.field.rec[field] : nullptr;
}

int FirstSlot(int field) {
  const engine::EngineTables& t = engine::Tables();
  return t.field_slot_start ? t.field_slot_start[field] : -1;
}

bool AdjustSwitchedOn(const engine::FieldRecord& f) {
  if (f.BarcodeAdjust == 1) return true;
  return f.BarcodeAdjust == -1 && plat::GetProfileInt("QZREPORT.INI", "Barcode", "Adjust", 0) == 1;
}

// The measuring text of a field's full length, as the rebuild's width adjustment draws it. A
// Code 39's digits count its two stars (and the check character), which the library adds.
std::string MeasuringText(const engine::FieldRecord& f) {
  const int keta = std::max(f.ZenFont == 11   ? f.Keta - 2
                            : f.ZenFont == 12 ? f.Keta - 3
                                              : f.Keta,
                            1);
  if (f.ZenFont == 10)
    return "a" + std::string(static_cast<size_t>(std::max(keta - 2, 0)), '1') + "a";
  if (f.ZenFont == 13 || f.ZenFont == 14)
    return std::string(static_cast<size_t>(std::max(keta - 1, 1)), '1');
  return std::string(static_cast<size_t>(keta), '1');
}

int GeneratorStatus(int rc) {
  if (rc == kBarNoMemory) return paxabi::kBarcodeNoMemory;
  if (rc == kBarTooNarrow) return paxabi::kBarcodeTooShort;
  return paxabi::kBarcodeData;
}

bool EndsWithCaseless(const std::string& s, const char* ext) {
  const size_t n = strlen(ext);
  return s.size() > n && strcasecmp(s.c_str() + s.size() - n, ext) == 0;
}

// The picture's file image: the test print's sample, a memory picture of the data slot, or the
// file the slot names (a metafile first drawn into a temporary BMP; when only measured, not
// drawn: *at_box, its size is the box it is drawn at). False: nothing to print (an empty name)
// or status -24 set.
bool ReadPicture(const engine::FieldRecord& f, int field, int slot, int* width, int* height,
                 std::string* name, std::vector<uint8_t>* image, bool measure, bool* at_box) {
  const engine::PictureOutput& out = engine::Output();
  if (out.test_print && out.test_print() && f.ZenFont != 2) {
    *image = engine::SamplePicture();
    *name = "(sample)";
    return true;
  }
  *name = SlotText(slot);
  if (name->empty()) return false;
  engine::EngineLog(6, "[BmpField(%d,,..)] FieldName=[%.32s], Str=[%s]\r\n", field, f.Name,
                    name->c_str());
  if (void* block = out.slot_memory ? out.slot_memory(slot) : nullptr) {
    if (engine::CopyMemoryBmp(block, image)) return true;
    engine::SetErrStatus(paxabi::kPictureUnreadable, engine::PictureReadErrorText(3));
    return false;
  }
  std::string path = *name;
  std::string temp;
  if (EndsWithCaseless(path, ".WMF") || EndsWithCaseless(path, ".EMF")) {
    if (measure) {
      *at_box = true;
      return true;
    }
    char buffer[engine::kTempNameRoom] = {};
    snprintf(buffer, sizeof buffer, "%s", path.c_str());
    // Drawn at the box's size in dots (a resolution of -1 takes the sizes as dots), which the
    // drawing then has (its rows widened to 32).
    int w = *width, h = *height;
    if (engine::PreparePicture(0, 0, buffer, &w, &h, 0, -1, -1) == 1) {
      path = temp = buffer;
      *width = w, *height = h;
    }
  }
  const int rc = engine::ReadPictureFile(path.c_str(), image);
  if (!temp.empty()) unlink(temp.c_str());
  if (rc == 0) return true;
  engine::SetErrStatus(paxabi::kPictureUnreadable, engine::PictureReadErrorText(rc));
  return false;
}

}  // namespace

void ResetDotFields() {
  DropKeptPictures();
  g_sizes.clear(), g_sized.clear();
}

void GetBarcodeSize(int count) {
  engine::EngineLog(8, "Entrance of GetBarcodeSize\r\n");
  engine::EngineTables& t = engine::Tables();
  count = std::clamp(count, 0, t.field.rec ? t.field.count : 0);
  g_sizes.assign(static_cast<size_t>(count), DotBarcodeSize{});
  g_sized.assign(static_cast<size_t>(count), false);
  for (int i = 0; i < count; ++i) {
    engine::FieldRecord& f = t.field.rec[i];
    // The two-width kinds: the others' widths follow their module measure, not a narrow width.
    if (f.DataStyle != 2 ||
        !(f.ZenFont == 10 || f.ZenFont == 11 || f.ZenFont == 12 || f.ZenFont == 15) ||
        !AdjustSwitchedOn(f))
      continue;
    const std::string data = SlotText(FirstSlot(i));
    if (data.empty()) continue;
    const bool vertical = f.Direction != 0;
    const int designed = vertical ? f.EndPos - f.Y : f.EndPos - f.X;
    // The narrow width a barcode of the field's full length gets in the field.
    std::vector<uint8_t> row(kPatternRoom, 0);
    BarCodeInfo info{};
    const std::string full = MeasuringText(f);
    if (designed <= 0 || GetBarCode(f.ZenFont - 10, full.c_str(), row.data(), designed, 1, &info, 1,
                                    0, 0, nullptr, nullptr, 0) != kBarOk)
      continue;
    const int target = static_cast<int>(designed * (FieldsEscp() ? 0.45 : 0.4));
    const int narrow = DesignedNarrow(row.data(), info.nOutWidth, f.ZenFont, target);
    if (narrow <= 0) continue;
    int length = designed;
    engine::BarcodeAdjustWidth(f.ZenFont - 10, data.c_str(), &length, i);
    if (length > 0) f.EndPos = (vertical ? f.Y : f.X) + length;
    DotBarcodeSize& e = g_sizes[static_cast<size_t>(i)];
    memcpy(e.name, f.Name, std::min(sizeof e.name, sizeof f.Name));
    e.name[sizeof e.name - 1] = '\0';
    e.length = length;
    e.narrow_bar = e.narrow_space = narrow;
    e.total = LpBar().total;
    g_sized[static_cast<size_t>(i)] = true;
  }
}

int BarcodeColumns(int field) {
  const engine::FieldRecord* rec = FieldsRecord(field);
  if (!rec || rec->DataStyle != 2 || rec->ZenFont < 10 || rec->ZenFont > 18) return 0;
  const engine::FieldRecord& f = *rec;
  const int slot = FirstSlot(field);
  if (SlotText(slot).empty() || CheckBarcodeData(-1, field, slot, 1) < 0) return 0;
  const std::string data = SlotText(slot);
  const int length = f.Direction == 0 ? f.EndPos - f.X : f.EndPos - f.Y;
  std::vector<uint8_t> row(kPatternRoom, 0);
  BarCodeInfo info{};
  if (length <= 0 || GetBarCode(f.ZenFont - 10, data.c_str(), row.data(), length, 1, &info, 1, 0, 0,
                                nullptr, nullptr, 0) != kBarOk)
    return 0;
  const int target = static_cast<int>(length * (FieldsEscp() ? 0.45 : 0.4));
  return FittedColumns(row.data(), info.nOutWidth, f.ZenFont, target, field);
}

const DotBarcodeSize* BarcodeSizeOf(int field) {
  if (field < 0 || static_cast<size_t>(field) >= g_sized.size() || !g_sized[field]) return nullptr;
  return &g_sizes[static_cast<size_t>(field)];
}

int GetBarcodeImage(int item, int resolution, int quiet, int field) {
  const engine::FieldRecord* rec = FieldsRecord(field);
  if (!rec || rec->DataStyle != 2 || rec->ZenFont == 19) return 1;
  const engine::FieldRecord& f = *rec;
  const bool adjust = AdjustSwitchedOn(f);
  int width = f.Direction == 0 ? f.EndPos - f.X : f.EndPos - f.Y;
  int height = f.Size;
  engine::EngineLog(7, "\x8C\xB3\x82\xCC\x95\x9D=[%d], \x8D\x82\x82\xB3=[%d]\r\n", width, height);
  if (resolution == 300) width = engine::Conv400To300(width), height = engine::Conv400To300(height);
  const int type = f.ZenFont - 10;
  const int slot = FirstSlot(field);
  const std::string data = SlotText(slot);
  if (data.empty()) return 1;
  const DotLayerState& L = Layer();
  const bool checked = g_checked_item == item;
  g_checked_item = -1;
  if (!L.pass_mark && !checked && CheckBarcodeData(item, field, slot, quiet) < 0) return -1;
  const std::string text = L.pass_mark && adjust ? MeasuringText(f) : SlotText(slot);
  // The row as the library writes it: one dot a module, so never longer than its longest
  // pattern, whatever the field's length (the Part's 2 x ceil(width / 8) bytes can be less, and
  // a malformed width far more).
  std::vector<uint8_t> row(kPatternRoom, 0);
  BarCodeInfo info{};
  const int rc = GetBarCode(type, text.c_str(), row.data(), std::max(width, 1), 1, &info, 1, 0, 0,
                            nullptr, nullptr, 0);
  engine::EngineLog(7, kBarcodeLog, rc, type, f.Direction, width, text.c_str(), info.nOutWidth,
                    info.nDefWidth, info.Narrow, info.Wide);
  if (rc != kBarOk) {
    const PrintItem* it = FieldsItem(item);
    if (!quiet && (!it || it->band == 0)) engine::SetErrStatus(GeneratorStatus(rc), data.c_str());
    return -1;
  }
  const int modules = info.nOutWidth;
  const int row_bytes = modules / 8 + 1;
  if (auto hook = DotWriter().PutBarcodeImage)
    hook(item, field, f.X, f.EndPos, f.Y, f.ZenFont, row_bytes, modules, height, row.data(), quiet);
  return 1;
}

int BmpField(int item, int field, int height, int width, int own_size, int direct) {
  const engine::FieldRecord* rec = FieldsRecord(field);
  const int slot = rec ? FirstSlot(field) : -1;
  if (!rec || slot < 0) return 0;
  const engine::FieldRecord& f = *rec;
  auto hook = DotWriter().PutBitmapImage;
  const engine::PageRecord& page = engine::Tables().page;
  const int x = f.X + page.AdjustX, y = f.Y + page.AdjustY;
  const PrintItem* it = FieldsItem(item);
  // The first band reads the picture; the item's other bands take the one kept.
  const bool later_band = it && it->band > 0 && !direct;
  KeptPicture* kept = KeptFor(field);
  if (!(later_band && kept && kept->name == SlotText(slot))) {
    DropKeptPicture(field);
    std::string name;
    std::vector<uint8_t> image;
    bool at_box = false;
    if (!ReadPicture(f, field, slot, &width, &height, &name, &image, direct == 1, &at_box))
      return 0;
    if (at_box) return hook ? hook(item, field, x, y, height, width, nullptr, 0, nullptr) : 0;
    std::vector<uint8_t> mono;
    if (!engine::NormalizeToMonoBmp(image.data(), image.size(), &mono)) mono = image;
    engine::BmpHead head;
    int pic_w = 0, pic_h = 0;
    if (engine::ParseBmpHead(mono.data(), mono.size(), &head) == engine::kBmpOk)
      pic_w = head.width, pic_h = head.height;
    const int dpi = FieldsEscp() ? 180 : 160;
    engine::EngineLog(6, "[BmpField] (%d:%d) W,H=[%d,%d], DPI=[%d,%d]\r\n", field, 0, pic_w, pic_h,
                      dpi, dpi);
    if (direct == 1) return hook ? hook(item, field, x, y, pic_h, pic_w, nullptr, 0, nullptr) : 0;
    if (own_size == 1) width = pic_w, height = pic_h;
    engine::RasterBlocks b;
    const int code = engine::StretchMonoBmp(mono.data(), mono.size(), width, height, &b);
    if (code == engine::kStretchFormat) {
      // No picture the engine reads: a form's Bitmap (its pseudo-field named "*Bmp n") is
      // left out with its message, a picture field answers -200, as on every back-end.
      engine::ReportUnreadablePicture(strncmp(f.Name, "*Bmp", 4) != 0, name);
      return 0;
    }
    if (code != 0) {
      engine::ReportStretchError(code);
      return 0;
    }
    engine::ClearRowPadding(b.blocks, width, height, b.rows_per_block);
    if (g_kept.size() >= kKeptPictures) {
      engine::FreeRasterBlocks(&g_kept.front().blocks);
      g_kept.erase(g_kept.begin());
    }
    g_kept.push_back(
        KeptPicture{field, width, height, name == "(sample)" ? SlotText(slot) : name, b});
    kept = &g_kept.back();
  }
  const engine::RasterBlocks& b = kept->blocks;
  // The band is the picture's own width: no blank columns to a multiple of 16.
  const int sizes[4] = {b.block_bytes, b.row_bytes, b.rows_per_block, b.last_bytes};
  const int answer =
      hook ? hook(item, field, x, y, kept->height, kept->width, b.blocks, b.count, sizes) : 0;
  engine::EngineLog(6, "[BmpField] X,Y=[%d,%d], W,H=[%d,%d], B=[%d]\r\n", x, y, kept->width,
                    kept->height, b.count);
  return answer;
}

int FieldImageOut(int field, int item) {
  const engine::FieldRecord* rec = FieldsRecord(field);
  const PrintItem* it = FieldsItem(item);
  if (!rec || !it) return 0;
  const engine::FieldRecord& f = *rec;
  DotPrinterState& p = Printer();
  const engine::EngineTables& t = engine::Tables();
  const int x = it->x + FieldsAcross(t.page.AdjustX) + FieldsAcross(t.adjust_x);
  const int y = it->y + FieldsDown(t.page.AdjustY) + FieldsDown(t.adjust_y);
  Control().Pctl_POS(item, field, x, y, 0);
  p.last_x = x;
  if (p.print_dir == 0)
    bytes::Send(FieldsEscp() ? std::string{"\x1bU\x01", 3} : std::string{"\x1b>"});
  int columns = 0;
  if (f.DataStyle == 2) {
    Bands().printed_columns = 0;
    g_checked_item = item;
    if (GetBarcodeImage(item, 400, 0, field) < 0) return -1;
    columns = Bands().printed_columns;
  } else {
    Layer().picture_width = 0;
    BmpField(item, field, f.Size, it->right - it->x, 0, 0);
    columns = Layer().picture_width;
  }
  // The bit image leaves the head at its end.
  p.last_x = p.unit_end_x = p.head_column = x + columns;
  return 0;
}

}  // namespace dotimpact
