// The exported calls of the barcode generator: argument checks, the type choice by data
// length, the result block, the three modes (measure, bitmap, one-row) and the vector-mode
// collection. Everything behind the C boundary is C++; no exception leaves an export.
#include "barlib/barlib.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "barlib_limits.h"
#include "pattern.h"
#include "platform/bitmap.h"
#include "platform/export.h"
#include "platform/memory.h"
#include "render.h"
#include "settings.h"
#include "sizing.h"

PAXMERE_FILE_VERSION("1.0.0.0")
PAXMERE_ORDINALS({1, "GetBarCode"}, {2, "GetBarCodeEx"}, {3, "GetBarCodeEx2"},
                 {4, "BarCodeUseForPDF"}, {5, "GetPdfBarInfo"})

namespace barlib {
namespace {

// Process-wide state: the vector-mode switch and what it collected since the last hand-over.
struct State {
  bool vector_mode = false;
  std::vector<BarRect> bars;
  std::vector<BarTextPiece> texts;
};

State& GetState() {
  static State state;
  return state;
}

// A type-9 call takes over the caller's memory block and releases it on every path, so the
// caller never frees it and nothing is freed twice.
class TakenBlock {
 public:
  explicit TakenBlock(void* block) : block_(block) {}
  ~TakenBlock() {
    if (block_ && plat::MemIsOurs(block_)) plat::MemFree(block_);
  }
  TakenBlock(const TakenBlock&) = delete;
  TakenBlock& operator=(const TakenBlock&) = delete;
  bool Resize(size_t bytes) {
    void* p = block_ ? plat::MemReAlloc(block_, bytes) : nullptr;
    if (!p) return false;
    block_ = p;
    return true;
  }

 private:
  void* block_;
};

int ChooseType(int type, size_t length) {
  if (type != 3 && type != 4) return type;
  switch (length) {
    case 6:
      return 8;
    case 7:
    case 8:
      return 4;
    case 10:
    case 11:
      return 7;
    case 12:
    case 13:
      return 3;
    default:
      return type;
  }
}

int Generate(Variant variant, int nType, const char* lpData, void* lpBits, int nWidth, int nHeight,
             BarCodeInfo* info, int bOneRow, int nCharWidth, int nCharHeight,
             const char* lpFaceName, void** lphBitmap, int bVertical) {
  const size_t length = lpData ? strnlen(lpData, kMaxDataBytes + 1) : 0;
  const int type = ChooseType(nType, length);
  TakenBlock block(type == 9 ? lpBits : nullptr);

  if (nWidth <= 0 || nHeight <= 0 || nHeight < nCharHeight) return kBarBadData;
  // Data that would not fit szData is refused before anything is written, never cut.
  if (!info || !lpData || length > kMaxDataBytes) return kBarBadData;
  if (bOneRow && !lpBits && type != 9) return kBarBadData;
  const int angle = bVertical ? ReadAngle() : 0;

  int32_t element_widths[10];
  std::memcpy(element_widths, info->nElementWidth, sizeof element_widths);
  std::memset(info, 0, sizeof *info);
  if (variant == Variant::kEx2)
    std::memcpy(info->nElementWidth, element_widths, sizeof element_widths);
  std::memcpy(info->szData, lpData, length);
  info->nWidth = nWidth;
  info->nHeight = nHeight;
  info->nType = type;
  if (type > 9) return kBarBadType;
  if (type < 0) return kBarBadData;

  Pattern pattern;
  const EncodeSettings settings = ReadEncodeSettings(type);
  int status = Encode(type, std::string(lpData, length), settings, &pattern);
  if (status) return status;
  if (pattern.text.size() > kMaxTextBytes) return kBarBadData;
  std::memcpy(info->szText, pattern.text.data(), pattern.text.size());
  info->nCheck = pattern.check;

  Sizing sizing;
  status = SizeElements(pattern, variant, nWidth, nHeight, bOneRow != 0, element_widths, &sizing);
  if (status == kBarTooNarrow && type == 9) {
    info->nOutWidth = info->nWidth = sizing.out_width;
    info->nOutHeight = sizing.narrow;
  }
  if (status) return status;
  info->nOutWidth = sizing.out_width;
  info->nDefWidth = sizing.def_width;
  info->Narrow = sizing.narrow;
  info->Wide = sizing.wide;
  if (type == 9) {
    info->nWidth = sizing.out_width;
    info->nHeight = info->nOutHeight = 6 * sizing.postal_element;
    size_t bytes = (static_cast<size_t>(info->nOutWidth + 7) / 8 * 3 / 2) * info->nOutHeight;
    if (!block.Resize(bytes)) return kBarNoMemory;
  }

  if (!bOneRow && !lphBitmap) return kBarOk;  // measure mode
  // A turn the system cannot draw would give a blank barcode reported as printed.
  if (bVertical && !bOneRow && angle != 90 && angle != 270) return kBarBadData;
  if (!bOneRow && sizing.out_width > kMaxBitmapSide) return kBarNoMemory;

  DrawRequest request;
  request.pattern = &pattern;
  request.sizing = &sizing;
  request.height = nHeight;
  request.char_width = nCharWidth;
  request.char_height = nCharHeight;
  request.face = lpFaceName;
  request.one_row = bOneRow != 0;
  request.angle = bVertical ? angle : 0;
  request.code128_check_code = settings.code128_check_code;
  request.postal_dpi = nWidth;
  Plan plan;
  PlanDrawing(request, &plan);
  const int width = plan.turned_width(), height = plan.turned_height();
  const size_t stride = (static_cast<size_t>(width) + 15) / 16 * 2;
  if (width < 0 || height < 0 || stride * height > kMaxBitmapBytes) return kBarNoMemory;

  if (bOneRow) {
    std::vector<uint8_t> row(stride, 0xFF);
    if (width > 0) Paint(plan, {row.data(), width, 1, static_cast<int>(stride)});
    // A type-9 call owns its block (moved by the resize, released on return): no row
    // goes there.
    if (type != 9) {
      auto* out = static_cast<uint8_t*>(lpBits);
      for (size_t i = 0; i < stride; ++i) out[i] = static_cast<uint8_t>(~row[i]);
    }
    info->nOutWidth = width;
    info->nOutHeight = 1;
    return kBarOk;
  }

  // A pattern of no width (an element table of zeros) is drawn, as the platform's graphics
  // would make it, into a blank one-dot bitmap; its size stays 0 for the caller to see.
  plat::BitmapHandle handle =
      plat::CreateBitmap(width > 0 ? width : 1, height > 0 ? height : 1, 1);
  plat::Bitmap* bitmap = handle ? plat::BitmapFromHandle(handle) : nullptr;
  if (!bitmap) {
    if (handle) plat::DeleteBitmap(handle);
    return kBarNoMemory;
  }
  // The bars are painted in vector mode too: a process that turned vector mode on for one
  // back-end still gets real bitmaps for another; the vector caller deletes the bitmap.
  if (width > 0 && height > 0) Paint(plan, {bitmap->bits.data(), width, height, bitmap->stride});
  State& state = GetState();
  if (state.vector_mode) Record(plan, &state.bars, &state.texts);
  info->nOutWidth = width;
  info->nOutHeight = height;
  *lphBitmap = handle;
  return kBarOk;
}

int Guarded(Variant variant, int nType, const char* lpData, void* lpBits, int nWidth, int nHeight,
            BarCodeInfo* info, int bOneRow, int nCharWidth, int nCharHeight, const char* lpFaceName,
            void** lphBitmap, int bVertical) {
  try {
    return Generate(variant, nType, lpData, lpBits, nWidth, nHeight, info, bOneRow, nCharWidth,
                    nCharHeight, lpFaceName, lphBitmap, bVertical);
  } catch (const std::bad_alloc&) {
    return kBarNoMemory;
  } catch (...) {
    return kBarBadData;
  }
}

// Copies one collection into a new memory block for the caller; null when empty or when
// the block cannot be had (the items are then dropped: they could not be handed over).
template <typename T>
T* HandOver(std::vector<T>* items, int* count) {
  T* block = nullptr;
  if (!items->empty()) block = static_cast<T*>(plat::MemAlloc(items->size() * sizeof(T), false));
  if (block) std::memcpy(block, items->data(), items->size() * sizeof(T));
  if (count) *count = block ? static_cast<int>(items->size()) : 0;
  items->clear();
  return block;
}

}  // namespace
}  // namespace barlib

using barlib::Variant;

extern "C" {

PAXMERE_EXPORT int GetBarCode(int nType, const char* lpData, void* lpBits, int nWidth, int nHeight,
                              BarCodeInfo* lpInfo, int bOneRow, int nCharWidth, int nCharHeight,
                              const char* lpFaceName, void** lphBitmap, int bVertical) {
  return barlib::Guarded(Variant::kPlain, nType, lpData, lpBits, nWidth, nHeight, lpInfo, bOneRow,
                         nCharWidth, nCharHeight, lpFaceName, lphBitmap, bVertical);
}

PAXMERE_EXPORT int GetBarCodeEx(int nType, const char* lpData, void* lpBits, int nWidth,
                                int nHeight, BarCodeInfo* lpInfo, int bOneRow, int nCharWidth,
                                int nCharHeight, const char* lpFaceName, void** lphBitmap,
                                int bVertical) {
  return barlib::Guarded(Variant::kEx, nType, lpData, lpBits, nWidth, nHeight, lpInfo, bOneRow,
                         nCharWidth, nCharHeight, lpFaceName, lphBitmap, bVertical);
}

PAXMERE_EXPORT int GetBarCodeEx2(int nType, const char* lpData, void* lpBits, int nWidth,
                                 int nHeight, BarCodeInfo* lpInfo, int bOneRow, int nCharWidth,
                                 int nCharHeight, const char* lpFaceName, void** lphBitmap,
                                 int bVertical) {
  return barlib::Guarded(Variant::kEx2, nType, lpData, lpBits, nWidth, nHeight, lpInfo, bOneRow,
                         nCharWidth, nCharHeight, lpFaceName, lphBitmap, bVertical);
}

PAXMERE_EXPORT void BarCodeUseForPDF(int /*n*/) { barlib::GetState().vector_mode = true; }

PAXMERE_EXPORT void GetPdfBarInfo(int* lpBarCount, int* lpTextCount, BarTextPiece** lplpTexts,
                                  BarRect** lplpBars) {
  try {
    barlib::State& state = barlib::GetState();
    BarRect* bars = barlib::HandOver(&state.bars, lpBarCount);
    BarTextPiece* texts = barlib::HandOver(&state.texts, lpTextCount);
    // An array the caller gave no place for is released here rather than lost.
    if (lplpBars)
      *lplpBars = bars;
    else
      plat::MemFree(bars);
    if (lplpTexts)
      *lplpTexts = texts;
    else
      plat::MemFree(texts);
  } catch (...) {
    if (lpBarCount) *lpBarCount = 0;
    if (lpTextCount) *lpTextCount = 0;
  }
}

}  // extern "C"
