// The ruled-line operation and the character operation: read the picture, hand it to the
// engine with the area and resolution, write what the engine found. The engine calls come in
// a fixed order, and after a failure the character operation takes back in reverse what it
// had set up (environment, dictionaries, context) before returning the failing step's code.
#include "ocr_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "deskew.h"
#include "ocr_limits.h"
#include "platform/file_io.h"
#include "record_writer.h"
#include "scan_image.h"
#include "platform/tempfile.h"

namespace formocr {
namespace {

// The result files sit in a folder every user may write: a link planted under the name is
// never followed, and a new file is the user's own.
void AppendLineFile(const std::string& dir, const std::string& text) {
  if (text.empty()) return;
  int fd = open((dir + "/qzrline.txt").c_str(),
                O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  plat::WriteAll(fd, text.data(), text.size());  // a write error ends writing
  close(fd);
}

void WriteWordFile(const std::string& dir, const std::string& text) {
  plat::WriteFileAtomic(dir + "/qzrword.txt", text, 0600);
}

// The area handed to the engines: 16-bit corners, the whole image for x1 = -1, then moved by
// the origin.
ScanArea EngineArea(const OcrArgs& a, const ScanImage& image) {
  ScanArea area;
  if (static_cast<int16_t>(a.x1) == -1) {
    area = {0, 0, static_cast<int16_t>(image.width - 1), static_cast<int16_t>(image.height - 1)};
  } else {
    area = {static_cast<int16_t>(a.x1), static_cast<int16_t>(a.y1), static_cast<int16_t>(a.x2),
            static_cast<int16_t>(a.y2)};
  }
  area.x1 = static_cast<int16_t>(area.x1 - a.x0);
  area.x2 = static_cast<int16_t>(area.x2 - a.x0);
  area.y1 = static_cast<int16_t>(area.y1 - a.y0);
  area.y2 = static_cast<int16_t>(area.y2 - a.y0);
  return area;
}

int Resolution(const OcrArgs& a) { return a.resolution_flag == 1 ? 100 : 400; }

RecordOptions Options(const OcrArgs& a) { return {a.mask_length, a.mask_position, a.x0, a.y0}; }

int ReadRuledLines(const OcrArgs& a, const OcrPlaces& places, RuledLineEngine& engine) {
  ScanImage image;
  int rc = ReadScanImage(a.image_path, &image);
  if (rc != kOk) return rc;
  StraightenScan(&image, Sampling::kKeepThin);
  const ScanImageInfo info = image.Info(Resolution(a));
  const ScanArea area = EngineArea(a, image);
  std::vector<RuledLineRecord> horizontal, vertical;
  try {
    horizontal.resize(kMaxRuledLines);
    vertical.resize(kMaxRuledLines);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  RuledLineRequest request;
  request.image = &info;
  request.area = &area;
  request.shape = area.y2 - area.y1 > area.x2 - area.x1 ? 2 : 1;
  request.one = 1;
  int hn = 0, vn = 0;
  if (engine.GetRuledLines(request, horizontal.data(), kMaxRuledLines, &hn, vertical.data(),
                           kMaxRuledLines, &vn) == -9) {
    int code = 0;
    engine.GetError(&code, 1);
    return code;
  }
  // An engine that counts past the room it was given is held to the room.
  hn = std::clamp(hn, 0, kMaxRuledLines);
  vn = std::clamp(vn, 0, kMaxRuledLines);
  if (hn > 0 && vn > 0 &&
      engine.Tabulate(horizontal.data(), hn, vertical.data(), vn, a.tabulation) == -9) {
    int code = 0;
    engine.GetError(&code, 1);
    return code;
  }
  AppendLineFile(places.temp_dir, LineFileText(horizontal.data(), hn, vertical.data(), vn,
                                               Options(a)));
  return kOk;
}

// What the character operation has set up, taken back in reverse on every way out.
class OcrSession {
 public:
  explicit OcrSession(OcrEngine& e) : e_(e) {}
  ~OcrSession() {
    if (environment_open_) e_.CloseEnvironment(context_, environment_);
    if (pattern_loaded_) e_.UnloadPatternDictionary(context_, pattern_);
    if (language_loaded_) e_.UnloadLanguageDictionary(context_, language_);
    if (context_open_) e_.EndContext(context_);
  }
  OcrSession(const OcrSession&) = delete;
  OcrSession& operator=(const OcrSession&) = delete;

  // The step's code after fetching the engine's own error, which the engine keeps.
  int Fail(int step) {
    if (context_open_) {
      int code = 0;
      e_.GetError(context_, &code, 1);
    }
    return step;
  }

  OcrEngine& e_;
  int context_ = 0, environment_ = 0, pattern_ = 0, language_ = 0;
  bool context_open_ = false, environment_open_ = false;
  bool pattern_loaded_ = false, language_loaded_ = false;
};

int ReadCharacters(const OcrArgs& a, const OcrPlaces& places, OcrEngine& engine) {
  const std::string pattern_path = places.library_dir + "/dict/patbase";
  const std::string language_path = places.library_dir + "/dict/langbase";
  ScanImage image;
  int rc = ReadScanImage(a.image_path, &image);
  if (rc != kOk) return rc;
  // The same page as the ruled lines saw, so that areas taken from them fit the text.
  StraightenScan(&image);

  OcrSession s(engine);
  s.context_ = engine.BeginContext(0);
  if (s.context_ == -10) return kBeginContext;
  s.context_open_ = true;
  if (engine.LoadPatternDictionary(s.context_, pattern_path.c_str()) != 0)
    return s.Fail(kLoadPattern);
  s.pattern_ = engine.GetDictionaryHandle(s.context_, pattern_path.c_str());
  if (s.pattern_ == -10) return s.Fail(kPatternHandle);
  s.pattern_loaded_ = true;
  if (engine.LoadLanguageDictionary(s.context_, language_path.c_str()) != 0)
    return s.Fail(kLoadLanguage);
  s.language_ = engine.GetDictionaryHandle(s.context_, language_path.c_str());
  if (s.language_ == -10) return s.Fail(kLanguageHandle);
  s.language_loaded_ = true;
  s.environment_ = engine.OpenEnvironment(s.context_, 1);
  if (s.environment_ == -10) return s.Fail(kOpenEnvironment);
  s.environment_open_ = true;
  if (engine.RegisterPatternDictionary(s.context_, s.environment_, s.pattern_) != 0)
    return s.Fail(kRegisterPattern);
  if (engine.RegisterLanguageDictionary(s.context_, s.environment_, s.language_) != 0)
    return s.Fail(kRegisterLanguage);

  const ScanImageInfo info = image.Info(Resolution(a));
  const ScanArea area = EngineArea(a, image);
  OcrExecParams params;
  params.bytes[0] = static_cast<uint8_t>(a.direction);
  params.bytes[1] = 1;
  params.bytes[4] = 1;
  params.bytes[8] = 2;
  params.bytes[9] = 1;
  params.bytes[10] = 2;  // int16 2 at 10, little-endian
  params.bytes[11] = 0;

  engine.SetCharacterType(s.context_, s.pattern_, -1);
  std::unique_ptr<OcrResultEntry[]> result(
      places.allocate_results ? places.allocate_results(kMaxOcrEntries)
                              : new (std::nothrow) OcrResultEntry[kMaxOcrEntries]());
  if (!result) return s.Fail(kNoResultBlock);
  int count = 0;
  int n = engine.Execute(s.context_, s.environment_, info, area, params, 1, result.get(),
                         kMaxOcrEntries, 0, &count);
  const RecordOptions options = Options(a);
  if (n == -1) {
    int code = 0;
    engine.GetError(s.context_, &code, 1);
    if (auto text = WordFileText(result.get(), kMaxOcrEntries, a.direction, area, options))
      WriteWordFile(places.temp_dir, *text);
    return code;
  }
  if (auto text = WordFileText(result.get(), std::clamp(n, 0, kMaxOcrEntries), a.direction, area,
                               options))
    WriteWordFile(places.temp_dir, *text);
  result.reset();

  if (engine.CancelPatternDictionary(s.context_, s.environment_, s.pattern_) == -9)
    return s.Fail(kCancelPattern);
  if (engine.CancelLanguageDictionary(s.context_, s.environment_, s.language_) == -9)
    return s.Fail(kCancelLanguage);
  s.environment_open_ = false;
  if (engine.CloseEnvironment(s.context_, s.environment_) == -9) return s.Fail(kCloseEnvironment);
  // The pixel memory goes before the dictionaries and the context (the session's end).
  image = ScanImage{};
  return kOk;
}

}  // namespace

int OcrReadWith(const OcrArgs& a, const OcrPlaces& places, RuledLineEngine& lines,
                OcrEngine& ocr) {
  if (a.operation != 1 && a.operation != 2) return kBadOperation;
  // A mask longer than the record's 31 characters, or a '1' outside it, is refused before
  // any file is touched.
  if (a.mask_position != 0 &&
      (a.mask_length < 1 || a.mask_length > kMaxMaskLength || a.mask_position < 0 ||
       a.mask_position > a.mask_length))
    return kBadMask;
  if (a.mask_position == 0 && (a.mask_length < 0 || a.mask_length > kMaxMaskLength))
    return kBadMask;
  return a.operation == 1 ? ReadRuledLines(a, places, lines) : ReadCharacters(a, places, ocr);
}

}  // namespace formocr
