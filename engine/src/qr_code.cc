// QR code output: for each QRCode object with data, the request string, one call of the
// encoder library's CreateQRCode, and the symbol it draws handed to the writer as raster
// blocks; on a page of repeated copies the template's codes are the pictures the copy step
// made of each copy, printed at their copies' places.
#include "abi/status.h"
#include "engine/qr_code.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/bmp_reader.h"
#include "engine/memory_blocks.h"
#include "engine/picture_output.h"
#include "engine/pictures.h"
#include "engine/raster_blocks.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "picture_texts.h"
#include "platform/bitmap.h"
#include "platform/lasterror.h"
#include "platform/module.h"

namespace engine {
namespace {

plat::ModuleHandle g_module = nullptr;

CreateQRCodeFn DefaultLoad(int* error) {
  g_module = plat::LoadModule("DO32VA.DLL", reinterpret_cast<const void*>(&DefaultLoad));
  if (g_module) {
    if (void* fn = plat::ModuleSymbol(g_module, "CreateQRCode"))
      return reinterpret_cast<CreateQRCodeFn>(fn);
    *error = static_cast<int>(plat::LastError());
    plat::FreeModule(g_module);
    g_module = nullptr;
    return nullptr;
  }
  // No outside encoder on this system: the engine's own takes its place.
  return &StandInCreateQRCode;
}

void DefaultUnload() {
  if (g_module) plat::FreeModule(g_module);
  g_module = nullptr;
}

const QrLibraryBinding kDefaultBinding{&DefaultLoad, &DefaultUnload};
const QrLibraryBinding* g_binding = &kDefaultBinding;
CreateQRCodeFn g_create = nullptr;

const char* LineEnd(int code) {
  switch (code) {
    case 1:
      return "CR";
    case 2:
      return "LF";
    case 3:
      return "CRLF";
    default:
      return "";
  }
}

// Codes of 2 or less go as the first character of their decimal text.
char CodeChar(int code) {
  if (code <= 2) {
    char digits[16];
    snprintf(digits, sizeof digits, "%d", code);
    return digits[0];
  }
  return static_cast<char>(code);
}

// A copy's code logs its place once, marked as a copy's output.
void PutQrBlocks(int index, int x, int y, int h, RasterBlocks& b, bool copy = false) {
  SetRasterColourRow(-1);  // a QR code has no colour row of its own
  if (Output().bitmap_sub2)
    Output().bitmap_sub2(index, x, y, h, b.row_bytes * 8, b.blocks, b.count, b.block_bytes,
                         b.row_bytes, b.rows_per_block, b.last_bytes);
  EngineLog(5, copy ? texts::kQrCopyPositionBlocks : texts::kQrPositionBlocks, x, y,
            b.row_bytes * 8, h, b.count);
  FreeRasterBlocks(&b);
}

void OneRecord(int index, int dpi_x, int dpi_y) {
  EngineTables& t = Tables();
  QRCodeRecord& q = t.qrcode.rec[index];
  if (!q.FieldList || q.FieldCount <= 0) return;
  if (IsQRDataEmpty(index)) {
    EngineLog(5, texts::kQrEmpty, index + 1, t.qrcode.count);
    return;
  }
  char temp[kTempNameRoom] = {};
  if (!MakeTempFileName(temp, "QR", ".BMP")) return;
  std::string request = BuildQRRequest(q, dpi_x, dpi_y, temp);
  EngineState& st = State();
  EngineLog(5, "CreateQRCode(1,%d,..(%s),..)", t.field.count, request.c_str());
  if (t.field.count > 1 && st.pFieldBuff && SlotsInUse() > 1) {
    auto p = [](const void* v) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(v)); };
    EngineLog(5, "pFieldBuff=(%x), pFieldBuff[0]=(%x), pFieldBuff[0]->str=(%x)[%s]",
              p(st.pFieldBuff), p(st.pFieldBuff[0]), p(st.pFieldBuff[0]->str),
              st.pFieldBuff[0]->str ? st.pFieldBuff[0]->str : "");
    EngineLog(5, "                 pFieldBuff[1]=(%x), pFieldBuff[1]->str=(%x)[%s]",
              p(st.pFieldBuff[1]), p(st.pFieldBuff[1]->str),
              st.pFieldBuff[1]->str ? st.pFieldBuff[1]->str : "");
  }
  int error = 0;
  void* handle = g_create(1, t.field.count, t.field.rec, t.field_slot_start, st.pFieldBuff,
                          t.record.count, t.record.rec, request.c_str(), q.FieldList, &error);
  unlink(temp);
  if (error != 0) {
    char detail[64];
    snprintf(detail, sizeof detail, texts::kQrCreateFailed, error);
    SetErrStatus(paxabi::kPictureOpen, detail);
    if (handle) plat::DeleteBitmap(handle);
    return;
  }
  plat::Bitmap* bm = plat::BitmapFromHandle(handle);
  if (!bm || bm->bits_per_pixel != 1 || bm->width <= 0 || bm->height <= 0) {
    if (handle) plat::DeleteBitmap(handle);
    return;
  }
  int w = bm->width, h = bm->height;
  int req_w = static_cast<int>(static_cast<double>(q.Width) * dpi_x / 400);
  int req_h = static_cast<int>(static_cast<double>(q.Height) * dpi_y / 400);
  EngineLog(5, texts::kQrBitmapSize, req_w, req_h, w, h);
  RasterBlocks b;
  int rc = MakeRasterBlocks(bm->bits.data(), bm->stride, w, h, true, &b);
  plat::DeleteBitmap(handle);
  if (rc != 0) {
    SetErrStatus(paxabi::kPictureNoMemory, "");
    return;
  }
  int x = q.X, y = q.Y;
  AddPrintAdjust(&x, &y);
  EngineLog(5, texts::kQrPosition, x, y, b.row_bytes * 8, h);
  PutQrBlocks(index, x, y, h, b);
}

// The pictures the copy step made for the QR object of the template, each at its copy's
// place; the list is emptied (its files deleted) whatever was printed.
void CopyPictures(int index) {
  QRCodeRecord& q = Tables().qrcode.rec[index];
  for (int k = 0; q.CopyPictures && k < q.CopyPictureCount; ++k) {
    if (!q.CopyPictures[k][0]) continue;
    std::vector<uint8_t> file;
    MonoImage img;
    if (ReadWholeFile(LocalFilePath(q.CopyPictures[k]).c_str(), &file) != 0 ||
        DecodeBmp(file.data(), file.size(), &img) != kBmpOk)
      continue;
    RasterBlocks b;
    if (MakeRasterBlocks(img.bits.data(), img.stride, img.width, img.height, false, &b) != 0) {
      SetErrStatus(paxabi::kPictureNoMemory, "");
      break;
    }
    int dx = 0, dy = 0;
    RensyaCopyOffset(k, &dx, &dy);
    int x = q.X + dx, y = q.Y + dy;
    AddPrintAdjust(&x, &y);
    PutQrBlocks(index, x, y, img.height, b, true);
  }
  ClearQrCopyPictures(index);
}

}  // namespace

void SetQrLibraryBinding(const QrLibraryBinding* binding) {
  FreeQRLibrary();
  g_binding = binding ? binding : &kDefaultBinding;
}

int QrFieldIndex(int number, int field_count, const FieldRecord* fields) {
  if (!fields) return -1;
  for (int i = 0; i < field_count; ++i)
    if (fields[i].Number == number) return i;
  return number >= 1 && number <= field_count ? number - 1 : -1;
}

std::string BuildQRRequest(const QRCodeRecord& q, int dpi_x, int dpi_y, const char* temp_name) {
  int w = static_cast<int>(static_cast<double>(q.Width) * dpi_x / 400);
  int h = static_cast<int>(static_cast<double>(q.Height) * dpi_y / 400);
  char buf[1024];
  snprintf(buf, sizeof buf,
           "Width=%d,Height=%d,ECC=%d,Format=%d,Delimiter=%c,Header=%d,Model=%d,Rotate=%d,"
           "Adjust=%d,FileName=\"%s\",Return=Handle,Enclosure=%c,EndofLine=%s,EndofData=%s,"
           "Debug=%d",
           w, h, q.ECC, q.Format, CodeChar(q.Delimiter), q.Header, q.Model, q.Rotate, q.Adjust,
           temp_name, CodeChar(q.Enclosure), LineEnd(q.EndofLine), LineEnd(q.EndofData),
           State().trace_level != 0 ? 1 : 0);
  return buf;
}

int IsQRDataEmpty(int index) {
  EngineTables& t = Tables();
  if (index < 0 || index >= t.qrcode.count) return 1;
  const QRCodeRecord& q = t.qrcode.rec[index];
  if (!q.FieldList || q.FieldCount <= 0) return 1;
  const EngineState& st = State();
  for (int i = 0; i < q.FieldCount && q.FieldList[i] != -1; ++i) {
    int f = QrFieldIndex(q.FieldList[i], t.field.count, t.field.rec);
    if (f < 0 || !t.field_slot_start) continue;
    for (int r = 0; r <= t.field.rec[f].RpCnt; ++r) {
      int slot = t.field_slot_start[f] + r;
      if (slot < 0 || slot >= SlotsInUse() || !st.pFieldBuff || !st.pFieldBuff[slot]) continue;
      const char* s = st.pFieldBuff[slot]->str;
      if (s && *s) return 0;
    }
  }
  return 1;
}

CreateQRCodeFn LoadQRLibraryOrFail() {
  int error = 0;
  CreateQRCodeFn create = LoadQRLibrary(&error);
  if (!create) {
    char detail[64];
    snprintf(detail, sizeof detail, texts::kQrLoadFailed, error);
    SetErrStatus(paxabi::kPictureOpen, detail);
  }
  return create;
}

namespace {

// The encoder loaded (else status -31) and the writer's resolution.
bool ReadyToEncode(int* dpi_x, int* dpi_y) {
  if (!LoadQRLibraryOrFail()) return false;
  *dpi_x = *dpi_y = 0;
  if (Output().get_resolution) Output().get_resolution(dpi_x, dpi_y);
  return true;
}

}  // namespace

void QRCodeField() {
  EngineTables& t = Tables();
  if (t.qrcode.count <= 0 || !t.qrcode.rec) return;
  int dpi_x = 0, dpi_y = 0;
  if (!ReadyToEncode(&dpi_x, &dpi_y)) return;
  // On a page of repeated copies the template's codes are the copy step's pictures (the
  // layout's own count unless the writer keeps one); the other codes print once.
  const bool copies =
      (Output().rensya_copies_made ? Output().rensya_copies_made() : RensyaCopiesMade()) > 0;
  for (int i = 0; i < t.qrcode.count; ++i) {
    if (copies && QrInsideRensyaTemplate(i))
      CopyPictures(i);
    else
      OneRecord(i, dpi_x, dpi_y);
  }
}

void QrCopyPicturesStep() {
  EngineTables& t = Tables();
  if (t.qrcode.count <= 0 || !t.qrcode.rec || State().null_output_mode != 0) return;
  int dpi_x = 0, dpi_y = 0;
  if (!ReadyToEncode(&dpi_x, &dpi_y)) return;
  if (dpi_x <= 0 || dpi_y <= 0) dpi_x = dpi_y = 400;
  MakeQrCopyPictures(g_create, 5, dpi_x, dpi_y);
}

CreateQRCodeFn LoadQRLibrary(int* error) {
  int dummy = 0;
  if (!error) error = &dummy;
  if (!g_create) g_create = g_binding->load ? g_binding->load(error) : nullptr;
  return g_create;
}

void FreeQRLibrary() {
  if (g_create && g_binding->unload) g_binding->unload();
  g_create = nullptr;
}

bool QRLibraryLoaded() { return g_create != nullptr; }

}  // namespace engine
