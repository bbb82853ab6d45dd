// Picture output of a page: picture fields (ImageFieldsOut, BmpField), QR codes and the
// form's Bitmap objects (D_Bitmap), and the conversion of metafiles into monochrome BMPs.
//
// Every picture becomes a monochrome BMP image in memory first (other BMP depths and TIFF
// images are reduced to one bit on the way), is scaled into raster blocks and handed to the
// writer. A failure of one picture sets its status and the page goes on with the next.
#include "abi/status.h"
#include "engine/pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/bmp_reader.h"
#include "engine/build.h"
#include "engine/colour_bitmap.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/outline_picture.h"
#include "engine/picture_output.h"
#include "engine/qr_code.h"
#include "engine/raster_blocks.h"
#include "engine/report_error.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "metafile/metafile.h"
#include "engine/engine_limits.h"
#include "picture_texts.h"
#include "pictures_internal.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/profile.h"

namespace engine {
namespace {

int g_base_size = -1;  // [BitmapField] BaseSize, -1 = not read in this load
// The last conversion of PreparePicture was a metafile's, whose size it hands back in dots
// (a JPEG's or PNG's it hands back as requested).
bool g_converted_to_dots = false;

int BaseSize() {
  if (g_base_size < 0)
    g_base_size = plat::GetProfileInt("QZREPORT.INI", "BitmapField", "BaseSize", 0);
  return g_base_size;
}

int Scale(int v, int dpi) { return static_cast<int>(static_cast<double>(v) * dpi / 400.0); }

bool EndsWithNoCase(const std::string& s, const char* ext) {
  size_t e = strlen(ext);
  return s.size() >= e && strcasecmp(s.c_str() + s.size() - e, ext) == 0;
}

std::string Text(const char* p, size_t room) { return std::string(p, strnlen(p, room)); }

// Stretched pictures kept by their BMP bytes and size: a page's copies of a picture, and the
// same picture on later pages, are stretched once. Each use is handed blocks of its own (a
// writer may work in the blocks it gets). At most kKeptStretches pictures and
// kKeptStretchBytes of blocks are kept (then they start afresh); a picture whose blocks pass a
// quarter of that is not kept.
constexpr size_t kKeptStretches = 32;
constexpr size_t kKeptStretchBytes = 16u << 20;
struct KeptStretch {
  std::vector<uint8_t> source;
  int w = 0, h = 0;
  RasterBlocks blocks;
};
struct StretchKeep {
  std::vector<KeptStretch> kept;
  size_t bytes = 0;
  void Clear() {
    for (KeptStretch& k : kept) FreeRasterBlocks(&k.blocks);
    kept.clear();
    bytes = 0;
  }
  // Freed when the back-end is unloaded. As with the other kept blocks: at process exit the
  // registry may be emptied first, and blocks it no longer knows are left where they are.
  ~StretchKeep() {
    for (const KeptStretch& k : kept)
      if (k.blocks.blocks && !plat::MemIsOurs(k.blocks.blocks)) return;
    Clear();
  }
};
StretchKeep& Stretches() {
  static StretchKeep keep;
  return keep;
}

size_t BlockBytes(const RasterBlocks& b) {
  return b.count <= 0 ? 0
                      : static_cast<size_t>(b.count - 1) * static_cast<size_t>(b.block_bytes) +
                            static_cast<size_t>(b.last_bytes);
}

// image stretched to (w, h) with its row padding cleared, into *b (blocks of its own): 0, or
// the stretch's failure.
int StretchedPicture(const std::vector<uint8_t>& image, int w, int h, RasterBlocks* b) {
  StretchKeep& keep = Stretches();
  for (const KeptStretch& k : keep.kept)
    if (k.w == w && k.h == h && k.source == image) return CopyRasterBlocks(k.blocks, b);
  int rc = StretchMonoBmp(image.data(), image.size(), w, h, b);
  if (rc != 0) return rc;
  ClearRowPadding(b->blocks, w, h, b->rows_per_block);
  const size_t bytes = BlockBytes(*b);
  if (bytes > kKeptStretchBytes / 4) return 0;
  KeptStretch k;
  if (CopyRasterBlocks(*b, &k.blocks) != 0) return 0;
  try {
    k.source = image;
    if (keep.kept.size() >= kKeptStretches || keep.bytes + bytes > kKeptStretchBytes) keep.Clear();
    k.w = w, k.h = h;
    keep.kept.push_back(std::move(k));
    keep.bytes += bytes;
  } catch (const std::bad_alloc&) {
    FreeRasterBlocks(&k.blocks);
  }
  return 0;
}

// Scales image to (w, h) and hands it to the writer through hand(blocks): 0, or the
// stretch's failure (nothing reported: the caller answers for it).
template <class Hand>
int StretchAndHand(const std::vector<uint8_t>& image, int w, int h, Hand hand) {
  RasterBlocks b;
  int rc = StretchedPicture(image, w, h, &b);
  if (rc != 0) return rc;
  hand(b, (w + 15) / 16 * 16);
  FreeRasterBlocks(&b);
  return 0;
}

// A picture-field name that names a metafile: a name ending in ".WMF" or ".EMF" with at
// least one character before it, or "CLIPBOARD" (any case).
bool IsMetafileName(const char* name) {
  std::string n = name;
  return (n.size() > 4 && (EndsWithNoCase(n, ".WMF") || EndsWithNoCase(n, ".EMF"))) ||
         strcasecmp(name, "CLIPBOARD") == 0;
}

// A BMP of more than one bit per pixel to the writer's colour road; true when it drew it.
bool ColourPicture(const std::vector<uint8_t>& image, int x, int y, int w, int h) {
  if (!Output().colour_picture) return false;
  BmpHead head;
  if (ParseBmpHead(image.data(), image.size(), &head) != kBmpOk || head.bits <= 1) return false;
  return Output().colour_picture(x, y, w, h, image.data(), image.size());
}

// The writer's conversion of a picture name (a TIFF into a temporary BMP): 1 when name now
// holds the temporary file.
bool WriterConverts(char* name, size_t room) {
  return Output().convert_picture &&
         Output().convert_picture(name, static_cast<int>(room)) == 1;
}

void BitmapObject(int i, int dpi_x, int dpi_y) {
  BitmapRecord& rec = Tables().bitmap.rec[i];
  if (!MaskPrints(rec.Tsuzuri, sizeof rec.Tsuzuri)) return;
  std::vector<uint8_t> image;
  std::string memory_temp;
  bool from_memory = false, have_image = false;
  {
    // A picture the writer converts is read from its temporary file, which goes at once;
    // the object keeps its own name, so every page converts it afresh.
    std::string own = Text(rec.FileName, sizeof rec.FileName);
    if (WriterConverts(rec.FileName, sizeof rec.FileName)) {
      std::string temp = Text(rec.FileName, sizeof rec.FileName);
      snprintf(rec.FileName, sizeof rec.FileName, "%s", own.c_str());
      int rc = ReadWholeFile(temp.c_str(), &image);
      unlink(temp.c_str());
      if (rc != 0 || image.empty()) {
        EngineLog(1, texts::kTiffConvertFailed, own.c_str());
        return;
      }
      have_image = true;
    }
  }
  void* block =
      have_image ? nullptr : Output().bitmap_memory ? Output().bitmap_memory(i) : nullptr;
  if (block) {
    if (SaveMemoryMetafile(rec.FileName, block)) {
      memory_temp = Text(rec.FileName, sizeof rec.FileName);
      from_memory = true;
    } else {
      if (!CopyMemoryBmp(block, &image)) {
        SetErrStatus(paxabi::kPictureNoMemory, "");
        return;
      }
      have_image = true;
    }
  }
  std::string kept = Text(rec.FileName, sizeof rec.FileName);
  bool converted = false;
  if (!have_image) {
    int w = rec.Width, h = rec.Height;
    converted = PreparePicture(1, i, nullptr, &w, &h, from_memory, -1, -1) == 1;
    std::string name = Text(rec.FileName, sizeof rec.FileName);
    int rc = ReadPictureFile(name.c_str(), &image);
    auto restore = [&] {
      if (converted) snprintf(rec.FileName, sizeof rec.FileName, "%s", kept.c_str());
      if (!memory_temp.empty()) unlink(memory_temp.c_str());
    };
    if (rc == 1) {
      SetErrStatus(paxabi::kPictureOpen, kept.c_str());
      restore();
      return;
    }
    if (rc != 0) {
      SetErrStatus(paxabi::kPictureNoMemory, "");
      restore();
      return;
    }
    restore();
  }
  if (TakesColourPath(image.data(), image.size(), false)) {
    ColorBitmapItem(i, image);
    return;
  }
  int w = Scale(rec.Width, dpi_x), h = Scale(rec.Height, dpi_y);
  int x = rec.X, y = rec.Y;
  AddPrintAdjust(&x, &y);
  if (ColourPicture(image, x, y, w, h)) return;
  std::vector<uint8_t> mono;
  if (!NormalizeToMonoBmp(image.data(), image.size(), &mono)) {
    ReportUnreadablePicture(false, kept);
    return;
  }
  const int stretched = StretchAndHand(mono, w, h, [&](RasterBlocks& b, int rounded) {
    SetRasterColourRow(rec.ColourKey);
    if (Output().bitmap_sub)
      Output().bitmap_sub(x, y, rounded, h, b.blocks, b.count, b.last_bytes, b.block_bytes, 0);
  });
  if (stretched != 0) ReportStretchError(stretched);
}

}  // namespace

void ReportUnreadablePicture(bool field, const std::string& name) {
  if (field) {
    EngineLog(1, "[BmpField] [%s] cannot be read\r\n", name.c_str());
    ReportStretchError(kStretchFormat);
    return;
  }
  char msg[512];
  snprintf(msg, sizeof msg, texts::kNotMonoBmp, name.c_str());
  ReportError(Output().focus_window ? Output().focus_window() : nullptr, msg, "Super Paxmere",
              0x10);
}

std::vector<std::string> PictureFallbackNames(const std::string& name) {
  std::string stem, ext;
  SplitPath(name.c_str(), nullptr, nullptr, &stem, &ext);
  const EngineState& st = State();
  return {st.form_drive + st.form_folder + stem + ext, ".\\" + stem + ext};
}

std::string PictureFilePath(const char* name) {
  std::string given = name ? name : "";
  int code = 0;
  const char* found = GetSearchPath(given.c_str(), &code);
  std::string first = found ? std::string(found) : given;
  if (FileCanOpen(first.c_str())) return first;
  for (std::string& f : PictureFallbackNames(given))
    if (FileCanOpen(f.c_str())) return f;
  return first;
}

int ReadPictureFile(const char* name, std::vector<uint8_t>* out) {
  return ReadWholeFile(PictureFilePath(name).c_str(), out);
}

bool CopyMemoryBmp(void* block, std::vector<uint8_t>* out) {
  size_t have = plat::MemSize(block);
  const uint8_t* p = static_cast<const uint8_t*>(block);
  size_t want = BmpFileSizeField(p, have);
  if (want == 0 || want > have) want = have;
  try {
    out->assign(p, p + want);
  } catch (...) {
    return false;
  }
  return true;
}

void ResetPictureSettings() { g_base_size = -1; }

namespace {

// The Bitmap objects of one pass; the two-pass routine logs each object it looks at.
void BitmapObjects(int pass, bool log) {
  if (Tables().bitmap.count <= 0 || !Tables().bitmap.rec) return;
  int dpi_x = 0, dpi_y = 0;
  if (Output().get_resolution) Output().get_resolution(&dpi_x, &dpi_y);
  for (int i = 0; i < Tables().bitmap.count; ++i) {
    // D_Bitmap(%d : 0=ﾌｫｰﾑ登録 1=その他)
    if (log)
      EngineLog(5, "D_Bitmap(%d : 0=\xcc\xab\xb0\xd1\x93o\x98^ 1=\x82\xbb\x82\xcc\x91\xbc)\r\n",
                pass);
    if (IsPagePicture(i) == (pass != 0)) BitmapObject(i, dpi_x, dpi_y);
  }
}

}  // namespace

void D_Bitmap() {
  ImageFieldsOut();
  QRCodeField();
  BitmapObjects(1, false);
}

bool IsPagePicture(int index) {
  const EngineTables& t = Tables();
  auto takes = Build().form_takes_pictures;
  if (!takes || !takes() || index < 0 || index >= t.bitmap.count || !t.bitmap.rec) return true;
  if (t.ftext.count + t.fbox.count + t.fline.count + t.ffield.count <= 0) return true;
  const BitmapRecord& rec = t.bitmap.rec[index];
  return memchr(rec.Tsuzuri, '0', strnlen(rec.Tsuzuri, sizeof rec.Tsuzuri)) != nullptr;
}

void D_BitmapPass(int pass) {
  if (pass != 0) {
    ImageFieldsOut();
    QRCodeField();
  }
  BitmapObjects(pass, true);
}

void ImageFieldsOut() {
  int dpi_x = 0, dpi_y = 0;
  if (Output().get_resolution) Output().get_resolution(&dpi_x, &dpi_y);
  const Table<FieldRecord>& t = Tables().field;
  for (int f = 0; f < t.count && t.rec; ++f) {
    const FieldRecord& r = t.rec[f];
    if (r.DataStyle != 3 || !MaskPrints(r.Tsuzuri, sizeof r.Tsuzuri)) continue;
    for (int rep = 0; rep <= r.RpCnt; ++rep)
      BmpField(f, rep, r.Size, r.EndPos - r.X, r.ZenFont, dpi_x, dpi_y);
  }
}

namespace {

// Whether a picture field's size (1/400 inch, or the picture's own in mode 1) is scaled to
// dpi / 400: not after a conversion that gave it in dots already, nor where BaseSize keeps it.
// The newer build takes the size of any converted picture as it stands; the GDI build scales
// that of a JPEG or PNG, whose conversion hands the size back unchanged.
bool ScalesFieldSize(bool converted, int own_size) {
  if (converted && (g_converted_to_dots || !Build().base_size_own_size_only)) return false;
  if (BaseSize() == 0) return true;
  return Build().base_size_own_size_only && (own_size != 1 || ScreenOutputTest());
}

}  // namespace

void BmpField(int f, int r, int height, int width, int own_size, int dpi_x, int dpi_y) {
  const Table<FieldRecord>& t = Tables().field;
  if (f < 0 || f >= t.count || !t.rec) return;
  const FieldRecord& rec = t.rec[f];
  EngineState& st = State();
  std::vector<uint8_t> image;
  bool outline = false, converted = false, writer_converted = false;
  std::string kept;
  FieldSlot* slot_rec = nullptr;

  if (Output().test_print && Output().test_print()) {
    image = SamplePicture();
  } else {
    int slot = Tables().field_slot_start ? Tables().field_slot_start[f] + r : -1;
    if (slot < 0 || slot >= SlotsInUse() || !st.pFieldBuff || !st.pFieldBuff[slot]) return;
    slot_rec = st.pFieldBuff[slot];
    char* data = slot_rec->str;
    if (!data || !*data) return;
    // Slot texts are MaxFieldLen bytes; a temporary name needs up to 256.
    char name[kTempNameRoom] = {};
    snprintf(name, sizeof name, "%s", data);
    void* block = Output().slot_memory ? Output().slot_memory(slot) : nullptr;
    std::string memory_temp;
    bool saved = false;
    if (block) {
      if (SaveMemoryMetafile(name, block)) {
        memory_temp = name;
        saved = true;
      } else if (SaveMemoryTiff(name, block)) {
        saved = true;
      }
    }
    kept = name;
    if (Output().picture_file && IsMetafileName(name)) {
      int x = rec.X, y = rec.Y;
      AddPrintAdjust(&x, &y);
      AddRepeatOffset(rec, r, &x, &y);
      if (Output().picture_file(name, x, y, width, height, own_size)) {
        if (!memory_temp.empty()) unlink(memory_temp.c_str());
        return;
      }
    }
    int w = width, h = height;
    if (PreparePicture(0, 0, name, &w, &h, 0, dpi_x, dpi_y) == 1) {
      converted = true;
      width = w, height = h;
    }
    // A temporary BMP of the writer's conversion goes once it is read.
    std::string writer_temp;
    if (WriterConverts(name, sizeof name)) writer_temp = name, writer_converted = true;
    int code;
    const char* found = GetSearchPath(name, &code);
    std::string path = found ? found : name;
    EngineLog(6, "[BmpField(%d,%d,..)] FieldName=[%s], Str=[%s]\r\n", f, r, rec.Name, name);
    outline = EndsWithNoCase(path, ".ve");
    int rc;
    if (outline) {
      rc = ReadWholeFileLarge(path.c_str(), &image);
    } else if (block && !saved) {
      rc = CopyMemoryBmp(block, &image) ? 0 : 3;
    } else {
      rc = ReadWholeFile(path.c_str(), &image);
    }
    for (const std::string& alt : PictureFallbackNames(name)) {
      if (rc != 1) break;
      rc = outline ? ReadWholeFileLarge(alt.c_str(), &image) : ReadWholeFile(alt.c_str(), &image);
    }
    if (!memory_temp.empty()) unlink(memory_temp.c_str());
    if (!writer_temp.empty()) {
      unlink(writer_temp.c_str());
      if (rc != 0 || image.empty()) {
        EngineLog(1, rc == 1 ? texts::kTiffBmpMissing : texts::kTiffConvertFailed, kept.c_str());
        ReportStretchError(kStretchFormat);
        return;
      }
    }
    if (rc != 0) {
      SetErrStatus(paxabi::kPictureUnreadable, PictureReadErrorText(rc));
      return;
    }
    if (!converted && (!block || saved) && strcasecmp(kept.c_str(), "CLIPBOARD") != 0 &&
        IsMetafileName(kept.c_str())) {
      // A metafile read but played whole by neither the writer nor the conversion: its bytes
      // are no BMP either.
      ReportUnreadablePicture(true, kept);
      return;
    }
  }

  if (!outline && TakesColourPath(image.data(), image.size(), true)) {
    // In colour at the field's place and size (1/400 inch), as a form picture there.
    int x = rec.X, y = rec.Y;
    AddPrintAdjust(&x, &y);
    AddRepeatOffset(rec, r, &x, &y);
    if (!PrintColourBitmap(x, y, width, height, kept, image)) ReportUnreadablePicture(true, kept);
    return;
  }
  int pic_w = 0, pic_h = 0;
  std::vector<uint8_t> mono;
  BmpHead colour;
  if (!outline && Output().colour_picture &&
      ParseBmpHead(image.data(), image.size(), &colour) == kBmpOk && colour.bits > 1 &&
      colour.compression == 0 && !Build().image_field_mono_bmp_only) {
    int w = own_size == 1 ? colour.width : width, h = own_size == 1 ? colour.height : height;
    if (ScalesFieldSize(converted, own_size)) w = Scale(w, dpi_x), h = Scale(h, dpi_y);
    int x = rec.X, y = rec.Y;
    AddPrintAdjust(&x, &y);
    AddRepeatOffset(rec, r, &x, &y);
    if (ColourPicture(image, x, y, w, h)) return;
  }
  if (outline) {
    OutlinePictureSize(image.data(), image.size(), &pic_w, &pic_h);
  } else {
    BmpHead source;
    const bool deep_bmp = ParseBmpHead(image.data(), image.size(), &source) == kBmpOk &&
                          source.bits > 1;
    // The 1-bit rule holds for the BMPs a caller names, not for the BMP a conversion made
    // (the engine's of a JPEG or PNG, the writer's of a TIFF).
    if ((deep_bmp && Build().image_field_mono_bmp_only && !converted && !writer_converted) ||
        !NormalizeToMonoBmp(image.data(), image.size(), &mono))
      mono = image;
    BmpHead head;
    if (ParseBmpHead(mono.data(), mono.size(), &head) == kBmpOk)
      pic_w = head.width, pic_h = head.height;
  }
  EngineLog(6, "[BmpField] (%d:%d) W,H=[%d,%d], DPI=[%d,%d]\r\n", f, r, pic_w, pic_h, dpi_x, dpi_y);
  if (own_size == 1) width = pic_w, height = pic_h;
  if (ScalesFieldSize(converted, own_size)) {
    height = Scale(height, dpi_y);
    width = Scale(width, dpi_x);
  }
  if (outline) {
    int w16 = 0;
    int rc = OutlineToBmp(image.data(), image.size(), &mono, &w16, height, 1);
    if (rc != 0) {
      SetErrStatus(paxabi::kPictureUnreadable, PictureReadErrorText(rc));
      return;
    }
    width = w16;
  }
  int x = rec.X, y = rec.Y;
  AddPrintAdjust(&x, &y);
  AddRepeatOffset(rec, r, &x, &y);
  const int stretched = StretchAndHand(mono, width, height, [&](RasterBlocks& b, int rounded) {
    SetRasterColourRow(rec.ColourKey);
    if (Output().bitmap_sub2)
      Output().bitmap_sub2(f, x, y, height, rounded, b.blocks, b.count, b.block_bytes, b.row_bytes,
                           b.rows_per_block, b.last_bytes);
    EngineLog(6, "[BmpField] X,Y=[%d,%d], W,H=[%d,%d], B=[%d]\r\n", x, y, rounded, height, b.count);
  });
  if (stretched == kStretchFormat)
    ReportUnreadablePicture(true, kept);
  else if (stretched != 0)
    ReportStretchError(stretched);
  (void)kept;
}

int PreparePicture(int kind, int index, char* name, int* width, int* height, int from_memory,
                   int dpi_x, int dpi_y) {
  char* buf = name;
  size_t room = kPictureNameRoom;
  if (kind == 1) {
    if (index < 0 || index >= Tables().bitmap.count) return 0;
    buf = Tables().bitmap.rec[index].FileName;
    room = sizeof Tables().bitmap.rec[index].FileName;
  }
  if (!buf) return 0;
  g_converted_to_dots = false;
  if (Build().jpeg_png_pictures && ConvertJpegPngPicture(kind, buf, room)) return 1;
  std::string src = Text(buf, room);
  bool clipboard = strcasecmp(src.c_str(), "CLIPBOARD") == 0;
  if (!(EndsWithNoCase(src, ".WMF") || EndsWithNoCase(src, ".EMF") || clipboard ||
        from_memory == 1))
    return 0;
  if (!clipboard) {
    int code;
    const char* found = GetSearchPath(src.c_str(), &code);
    if (!found) return 0;
    src = found;
  }
  std::string temp;
  int fd = CreateTempPictureFile("#EMX", ".BMP", &temp);
  if (fd < 0) return 0;
  close(fd);
  int w = *width, h = *height;
  if (MetafileToBmp(src.c_str(), &w, &h, temp.c_str(), dpi_x, dpi_y) == 0) {
    unlink(temp.c_str());
    return 0;
  }
  *width = w, *height = h;
  g_converted_to_dots = true;
  EngineLog(5, "WMF(%s) --> BMP = [%s]", src.c_str(), temp.c_str());
  snprintf(buf, room, "%s", temp.c_str());
  AddTempPicture(kind, temp);
  return 1;
}

int MetafileToBmp(const char* source, int* width, int* height, const char* out_bmp, int dpi_x,
                  int dpi_y) {
  std::vector<uint8_t> data;
  if (ReadWholeFile(source, &data) != 0) return 0;
  if (!metafile::Whole(data.data(), data.size())) return 0;
  if (dpi_x == -1) dpi_x = dpi_y = 400;
  // Sizes in full int width: a picture wider than 32,767 dots must not wrap.
  long long w = static_cast<long long>(*width) * dpi_x / 400;
  long long h = static_cast<long long>(*height) * dpi_y / 400;
  long long row = (w + 31) / 32 * 32;
  if (w <= 0 || h <= 0 || row > kMaxPictureSide || h > kMaxPictureSide || row * h > kMaxPictureDots)
    return 0;
  metafile::MonoRaster raster;
  if (!metafile::RenderMono(data.data(), data.size(), static_cast<int>(row), static_cast<int>(h),
                            static_cast<int>(w - 1), static_cast<int>(h - 1), &raster))
    return 0;
  MonoImage im;
  im.width = raster.width, im.height = raster.height, im.stride = raster.stride;
  im.bits = std::move(raster.bits);
  std::vector<uint8_t> bmp = EncodeEngineBmp(im);
  int fd = open(LocalFilePath(out_bmp).c_str(),
                O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const bool written = plat::WriteAll(fd, bmp.data(), bmp.size());
  if (close(fd) != 0 || !written) return 0;
  *width = static_cast<int>(row);
  *height = static_cast<int>(h);
  return 1;
}

const char* PictureReadErrorText(int rc) {
  switch (rc) {
    case 1:
      return "File Open Error(01)";
    case 2:
      return "File Read Error(02)";
    case 3:
    case 12:
      return "Memory Assign Error(3)";
    case 99:
      return "Error(99)";
    default:
      return "Error(]";
  }
}

}  // namespace engine
