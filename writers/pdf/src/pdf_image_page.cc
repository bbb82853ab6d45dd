// The pictures of one page: before the page object, every Bitmap object, image field and QR
// code is embedded (or found in the document's registry) and noted in the page's maps; inside
// the content stream each is drawn where the form puts it. With [PDF] JpegDrawUnder the JPEG
// pictures go into a stream of their own that the page draws first.
//
// The three placement forms stand the picture upright in the form's rectangle: 1-bit images
// are stored transposed, so their matrix swaps the axes; JPEG and RGB rows are turned back by
// a second matrix.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "abi/status.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/picture_output.h"
#include "engine/pictures.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "pdfwriter/pdf_image.h"
#include "pdfwriter/pdf_writer.h"
#include "writercommon/format.h"

namespace pdf {
namespace {

using engine::Tables;
using wc::Fmt;

struct PageImages {
  std::vector<int> bitmap;  // Bitmap object -> registry position, -1 none
  std::vector<int> slot;    // field data slot -> registry position
  std::vector<int> qr;      // QR object -> registry position
  int jpegCount = 0;
};

PageImages& P() {
  static PageImages p;
  return p;
}

std::vector<int>* MapOf(int kind) {
  PageImages& p = P();
  return kind == kImageBitmapObject ? &p.bitmap : kind == kImageField ? &p.slot : &p.qr;
}

bool Printed(const char* mask, size_t room, int printable) {
  return printable != 0 && engine::PartMaskPrints(mask, static_cast<int>(room));
}

const PdfImageEntry* EntryAt(const std::vector<int>& map, int index) {
  if (index < 0 || static_cast<size_t>(index) >= map.size() || map[index] < 0) return nullptr;
  const auto& reg = PdfImageRegistry();
  return static_cast<size_t>(map[index]) < reg.size() ? &reg[map[index]] : nullptr;
}

// The image square stands on the object's rectangle: a pure scale and turn, no shear (see
// the README).
int Place(const PdfImageEntry& e, int n, int x, int y, int w, int h) {
  std::string s = "q\r\n0 g\r\n";
  switch (e.form) {
    case PdfImageForm::kJpeg:
      s += Fmt("0 %d %d 0 %d %d cm\r\n0 -1 1 0 0 0 cm\r\n", h, -w, PdfX(x), PdfY(y) - h);
      break;
    case PdfImageForm::kRgb:
      s += Fmt("0 %d %d 0 %d %d cm\r\n0 1 -1 0 0 0 cm\r\n", h, w, PdfX(x), PdfY(y));
      break;
    default:
      s += Fmt("0 %d %d 0 %d %d cm\r\n", h, w, PdfX(x), PdfY(y) - h);
      break;
  }
  s += Fmt("/im%d Do\r\nQ\r\n", n);
  return PdfPutText(s);
}

int PositionOf(const std::vector<int>& map, int index) { return map[index] + 1; }

// A picture the print-manager document hands over in memory: a metafile (or, for image
// fields, a TIFF) block is saved to a temporary file whose name replaces name and is drawn
// from there (the metafile's file goes once drawn); any other block is a BMP image, embedded
// as a picture of its own, never shared with a file of the same name. Without a block the
// name is drawn as a file.
int WritePicture(char* name, void* block, bool tiff, int kind, int slot, int width, int height) {
  if (block) {
    if (engine::SaveMemoryMetafile(name, block)) {
      const std::string temp = name;
      int rc = PdfWriteImage(name, kind, slot, width, height);
      unlink(temp.c_str());
      return rc;
    }
    if (!(tiff && engine::SaveMemoryTiff(name, block))) {
      std::vector<uint8_t> file;
      PdfImageData image;
      if (!engine::CopyMemoryBmp(block, &file) || PdfBuildImage("", file, &image) != kImageOk) {
        engine::SetErrStatus(paxabi::kPictureNoMemory, "");
        return kImageOk;  // left out, the page goes on
      }
      return PdfWriteImageData(image, kind, slot);
    }
  }
  return PdfWriteImage(name, kind, slot, width, height);
}

// Draws the Bitmap objects of the page: JPEG ones only (jpegOnly) or all but them (skipJpeg).
int PlaceBitmaps(bool jpegOnly, bool skipJpeg) {
  const engine::Table<engine::BitmapRecord>& t = Tables().bitmap;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::BitmapRecord& b = t.rec[i];
    if (!Printed(b.Tsuzuri, sizeof b.Tsuzuri, b.Printable)) continue;
    const PdfImageEntry* e = EntryAt(P().bitmap, i);
    if (!e) continue;
    bool jpeg = e->form == PdfImageForm::kJpeg;
    if ((jpegOnly && !jpeg) || (skipJpeg && jpeg)) continue;
    if (!Place(*e, PositionOf(P().bitmap, i), b.X, b.Y, b.Width, b.Height)) return 0;
  }
  return 1;
}

int PlaceFields(bool jpegOnly, bool skipJpeg) {
  const engine::EngineTables& t = Tables();
  for (int f = 0; t.field.rec && t.field_slot_start && f < t.field.count; ++f) {
    const engine::FieldRecord& r = t.field.rec[f];
    if (r.DataStyle != 3 || !Printed(r.Tsuzuri, sizeof r.Tsuzuri, r.Printable)) continue;
    for (int k = 0; k <= r.RpCnt; ++k) {
      const int slot = t.field_slot_start[f] + k;
      const PdfImageEntry* e = EntryAt(P().slot, slot);
      if (!e) continue;
      bool jpeg = e->form == PdfImageForm::kJpeg;
      if ((jpegOnly && !jpeg) || (skipJpeg && jpeg)) continue;
      int x = r.X, y = r.Y;
      if (k > 0) {
        int offset = r.RepeatPitch * k + engine::ScaleByFieldRatio(r, k);
        (r.RepeatDir ? y : x) += offset;
      }
      int w = r.EndPos - r.X, h = r.Size;
      if (r.ZenFont != 0) w = e->width, h = e->height;  // the picture's own size
      if (!Place(*e, PositionOf(P().slot, slot), x, y, w, h)) return 0;
    }
  }
  return 1;
}

}  // namespace

void PdfNoteImageOnPage(int position, int kind, int slot) {
  std::vector<int>* map = MapOf(kind);
  if (slot >= 0) {
    if (static_cast<size_t>(slot) >= map->size()) map->resize(static_cast<size_t>(slot) + 1, -1);
    (*map)[slot] = position;
  }
  const auto& reg = PdfImageRegistry();
  if (position < 0 || static_cast<size_t>(position) >= reg.size()) return;
  if (reg[position].form == PdfImageForm::kJpeg) ++P().jpegCount;
  // One name per picture in the page's resources, however often the page draws it.
  auto& list = Doc().pageImages;
  for (const auto& im : list)
    if (im.image == position + 1) return;
  list.push_back({position + 1, reg[position].object});
}

int PdfPageImageCount() { return static_cast<int>(Doc().pageImages.size()); }

int PdfPrepareImages() {
  PageImages& p = P();
  p = PageImages();
  Doc().pageImages.clear();
  PdfQrPlaces().clear();
  const engine::EngineTables& t = Tables();
  p.bitmap.assign(t.bitmap.count > 0 ? static_cast<size_t>(t.bitmap.count) : 0, -1);
  for (int i = 0; t.bitmap.rec && i < t.bitmap.count; ++i) {
    const engine::BitmapRecord& b = t.bitmap.rec[i];
    if (!Printed(b.Tsuzuri, sizeof b.Tsuzuri, b.Printable)) continue;
    // Room for the temporary name a memory picture is saved under.
    char name[engine::kTempNameRoom] = {};
    // An object that names no file is missing like one whose file is not there (-31).
    memcpy(name, b.FileName, strnlen(b.FileName, sizeof b.FileName));
    void* block = engine::Output().bitmap_memory ? engine::Output().bitmap_memory(i) : nullptr;
    int rc = WritePicture(name, block, false, kImageBitmapObject, i, b.Width, b.Height);
    if (rc == kImageNotFound) engine::SetErrStatus(paxabi::kPictureOpen, name);
    // Left out with the engine's message and no status, as every back-end leaves one out.
    if (rc == kImageUnreadable) engine::ReportUnreadablePicture(false, name);
    if (rc == kImageFailed) return 0;
  }
  const engine::EngineState& st = engine::State();
  const int slots = engine::SlotsInUse();
  p.slot.assign(slots > 0 ? static_cast<size_t>(slots) : 0, -1);
  for (int f = 0; t.field.rec && t.field_slot_start && f < t.field.count; ++f) {
    const engine::FieldRecord& r = t.field.rec[f];
    if (r.DataStyle != 3 || !Printed(r.Tsuzuri, sizeof r.Tsuzuri, r.Printable)) continue;
    for (int k = 0; k <= r.RpCnt; ++k) {
      const int slot = t.field_slot_start[f] + k;
      if (slot < 0 || slot >= slots || !st.pFieldBuff || !st.pFieldBuff[slot] ||
          !st.pFieldBuff[slot]->str || !*st.pFieldBuff[slot]->str)
        continue;
      char name[engine::kTempNameRoom] = {};
      snprintf(name, sizeof name, "%s", st.pFieldBuff[slot]->str);
      void* block = engine::Output().slot_memory ? engine::Output().slot_memory(slot) : nullptr;
      int rc = WritePicture(name, block, true, kImageField, slot, r.EndPos - r.X, r.Size);
      if (rc == kImageNotFound) engine::SetErrStatus(paxabi::kPictureUnreadable, name);
      // As the engine's picture fields answer: a picture the stretch cannot read.
      if (rc == kImageUnreadable) engine::ReportUnreadablePicture(true, name);
      if (rc == kImageFailed) {
        // The page goes on without the field's pictures (its other repeats too), but the
        // caller learns of it.
        engine::SetErrStatus(paxabi::kNoMemory, name);
        break;
      }
    }
  }
  return PdfWriteQRImages(0);
}

int PdfWriteUnderStream() {
  if (!Settings().jpegDrawUnder || P().jpegCount == 0) return 1;
  if (!PdfBeginStream() || !PdfPutText("q\r\n0.18 0 0 0.18 0 0 cm\r\n") ||
      !PlaceBitmaps(true, false) || !PlaceFields(true, false) || !PdfPutText("Q\r\n"))
    return 0;
  int object = 0;
  if (!PdfEndStream(&object)) return 0;
  Doc().page.underObject = object;
  return 1;
}

int PdfPlaceImages() {
  for (const PdfQrPlace& q : PdfQrPlaces()) {
    const auto& reg = PdfImageRegistry();
    if (q.image <= 0 || static_cast<size_t>(q.image) > reg.size()) continue;
    if (!Place(reg[q.image - 1], q.image, q.x, q.y, q.width, q.height)) return 0;
  }
  PdfQrPlaces().clear();
  return PlaceBitmaps(false, Settings().jpegDrawUnder);
}

int PdfPlaceImageFields() {
  int ok = PlaceFields(false, Settings().jpegDrawUnder);
  P() = PageImages();  // the page's maps end with its pictures
  return ok;
}

}  // namespace pdf
