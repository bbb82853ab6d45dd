// The two recognition engines behind formocr, each an interface of our own that takes the
// calls in the order OcrRead makes them: the ruled-line engine (get ruled lines, tabulate,
// get error) and the OCR engine (a context, two dictionaries, an execution environment).
// What passes between OcrRead and an engine is in-process data, so the descriptors are native
// structs with fixed-width members; nothing of them is written to a file.
#pragma once
#include <cstdint>
#include <memory>

namespace formocr {

struct ScanImageInfo {
  int16_t width = 0;          // pixels (a BMP: the row length rounded up to 32 pixels)
  int16_t height = 0;
  int16_t bits = 1;           // always 1
  int16_t bytes_per_row = 0;  // BMP: a multiple of 4; TIFF: (width + 7) / 8
  int16_t resolution = 400;   // 100 or 400, from the resolution flag only
  int16_t polarity = 0;       // 1: a 1 bit is black; 0: a 0 bit is black
  const uint8_t* rows = nullptr;  // top row first
};

// The area to read, in image dots, corners included; it may lie partly outside the image.
struct ScanArea {
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct RuledLineRequest {
  const ScanImageInfo* image = nullptr;
  const ScanArea* area = nullptr;
  uint8_t shape = 1;  // 2 when the area is higher than wide, else 1
  uint8_t one = 1;
};

enum RuledLineKind : uint8_t { kSolid = 1, kNotALine = 2, kBroken = 3 };

struct RuledLineRecord {
  uint8_t kind = kSolid;
  int16_t thickness = 0;  // dots
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// One recognised character: two bytes of Shift-JIS (a single-byte character has 0 second).
struct OcrResultEntry {
  uint8_t c1 = 0, c2 = 0;
};
constexpr OcrResultEntry kBlank{32, 0}, kLineEnd{10, 0}, kBlockEnd{12, 0}, kUnknown{255, 255};

struct OcrExecParams {
  uint8_t bytes[16] = {};  // byte 0 the direction; the rest as OcrRead sets them
};

class RuledLineEngine {
 public:
  virtual ~RuledLineEngine() = default;
  // -9 on failure.
  virtual int GetRuledLines(const RuledLineRequest& request, RuledLineRecord* horizontal,
                            int horizontal_room, int* horizontal_count,
                            RuledLineRecord* vertical, int vertical_room,
                            int* vertical_count) = 0;
  // Adjusts the records in place; -9 on failure.
  virtual int Tabulate(RuledLineRecord* horizontal, int horizontal_count,
                       RuledLineRecord* vertical, int vertical_count, int option) = 0;
  virtual void GetError(int* code, int kind) = 0;
};

// Handles are 16-bit values; the calls returning one give -10 on failure.
class OcrEngine {
 public:
  virtual ~OcrEngine() = default;
  virtual int BeginContext(int zero) = 0;
  virtual int LoadPatternDictionary(int context, const char* path) = 0;  // 0 on success
  virtual int GetDictionaryHandle(int context, const char* path) = 0;
  virtual int LoadLanguageDictionary(int context, const char* path) = 0;  // 0 on success
  virtual int OpenEnvironment(int context, int one) = 0;
  virtual int RegisterPatternDictionary(int context, int environment, int handle) = 0;
  virtual int RegisterLanguageDictionary(int context, int environment, int handle) = 0;
  virtual void SetCharacterType(int context, int handle, int type) = 0;
  // The number of entries filled, or -1.
  virtual int Execute(int context, int environment, const ScanImageInfo& image,
                      const ScanArea& area, const OcrExecParams& params, int one,
                      OcrResultEntry* result, int room, int zero, int* count) = 0;
  virtual int CancelPatternDictionary(int context, int environment, int handle) = 0;  // -9
  virtual int CancelLanguageDictionary(int context, int environment, int handle) = 0;  // -9
  virtual int CloseEnvironment(int context, int environment) = 0;                      // -9
  virtual void UnloadPatternDictionary(int context, int handle) = 0;
  virtual void UnloadLanguageDictionary(int context, int handle) = 0;
  virtual void GetError(int context, int* code, int kind) = 0;
  virtual void EndContext(int context) = 0;
};

// The engines of this system: a run-length detector on the bitmap, and Tesseract.
std::unique_ptr<RuledLineEngine> MakeRunLengthLineEngine();
std::unique_ptr<OcrEngine> MakeTesseractEngine();

}  // namespace formocr
