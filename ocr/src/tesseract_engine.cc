// The OCR engine of this system: Tesseract with its Japanese and English models. The calls
// keep the outside engine's shape: a context holds the dictionaries' paths, the execution
// environment is one initialised Tesseract, and a recognition fills result entries in
// Shift-JIS, a line end after every text line and a block end after the last.
//
// The pattern dictionary names the model folder: when "<library>/dict/patbase" is a folder
// holding jpn.traineddata it is used, else the system's Tesseract data. The language
// dictionary needs no file: the models carry their own language data. Horizontal lines are
// read with the Japanese and English models, vertical columns with the vertical Japanese one.
#include <sys/stat.h>
#include <tesseract/baseapi.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engines.h"
#include "platform/sjis.h"

namespace formocr {
namespace {

constexpr int kNoHandle = -10;
constexpr int kFailure = -9;

// Errors the engine reports through GetError.
enum EngineError { kNoContext = 1, kNoEnvironment = 2, kModelsMissing = 3, kBadImage = 4 };

bool IsModelFolder(const std::string& path) {
  struct stat st;
  return stat((path + "/jpn.traineddata").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One execution environment: Tesseract on the horizontal models, and on the vertical model
// once a vertical column is read (without that model, the horizontal ones read it).
struct Environment {
  std::unique_ptr<tesseract::TessBaseAPI> horizontal, vertical;
  bool vertical_tried = false;
};

struct Context {
  std::string pattern_path;
  int error = 0;
  std::map<int, Environment> environments;
  int next_environment = 1;
  const char* DataPath() const {
    return IsModelFolder(pattern_path) ? pattern_path.c_str() : nullptr;
  }
};

// Tesseract's own messages (its debug stream) go nowhere: a library keeps stderr quiet.
std::unique_ptr<tesseract::TessBaseAPI> StartTesseract(const char* data, const char* languages) {
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  std::vector<std::string> names{"debug_file"}, values{"/dev/null"};
  if (api->Init(data, languages, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) !=
      0) {
    api->End();
    return nullptr;
  }
  return api;
}

// The area clipped to the image, as a copy with one byte per dot (0 black, 255 white): the
// binary form Tesseract takes has 1 for white, the reverse of one of the polarities. A margin
// of paper around it keeps Tesseract's layout analysis from losing a line that comes near
// the area's edge.
constexpr int kMargin = 16;
bool CopyArea(const ScanImageInfo& im, const ScanArea& area, std::vector<uint8_t>* grey, int* w,
              int* h) {
  int x1 = std::max<int>(0, std::min(area.x1, area.x2));
  int y1 = std::max<int>(0, std::min(area.y1, area.y2));
  int x2 = std::min<int>(std::min<int>(im.width, im.bytes_per_row * 8) - 1,
                         std::max(area.x1, area.x2));
  int y2 = std::min<int>(im.height - 1, std::max(area.y1, area.y2));
  if (!im.rows || x1 > x2 || y1 > y2) return false;
  *w = x2 - x1 + 1 + 2 * kMargin;
  *h = y2 - y1 + 1 + 2 * kMargin;
  grey->assign(static_cast<size_t>(*w) * *h, 255);
  for (int y = y1; y <= y2; ++y) {
    const uint8_t* row = im.rows + static_cast<size_t>(y) * im.bytes_per_row;
    uint8_t* out = grey->data() + static_cast<size_t>(y - y1 + kMargin) * *w + kMargin;
    for (int x = x1; x <= x2; ++x) {
      bool bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
      if (im.polarity ? bit : !bit) out[x - x1] = 0;
    }
  }
  return true;
}

// The bands of rows with ink in an area copy (rows apart by a few blank rows join; a band
// lower than a small character is a speck or the end of a rule, not a text line).
int InkBands(const std::vector<uint8_t>& grey, int w, int h) {
  constexpr int kJoin = 3, kMinHeight = 8;
  int bands = 0, start = -1, last = -10;
  for (int y = 0; y <= h; ++y) {
    bool ink = false;
    for (int x = 0; y < h && x < w && !ink; ++x) ink = grey[static_cast<size_t>(y) * w + x] == 0;
    if (ink) {
      if (y - last > kJoin + 1) {
        if (start >= 0 && last - start + 1 >= kMinHeight) ++bands;
        start = y;
      }
      last = y;
    }
  }
  if (start >= 0 && last - start + 1 >= kMinHeight) ++bands;
  return bands;
}

// One UTF-8 text as entries: each character in Shift-JIS, a blank as (32, 0), a character
// Shift-JIS lacks as the unknown mark.
void AppendText(const std::string& utf8, std::vector<OcrResultEntry>* out) {
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    size_t len = c < 0x80 ? 1 : c >> 5 == 6 ? 2 : c >> 4 == 14 ? 3 : c >> 3 == 30 ? 4 : 1;
    std::string ch = utf8.substr(i, len);
    i += len;
    if (ch == "\n" || ch == "\r") continue;
    if (ch == " " || ch == "\t") {
      out->push_back(kBlank);
      continue;
    }
    auto sjis = plat::Utf8ToSjisStrict(ch);
    if (!sjis || sjis->empty() || sjis->size() > 2) {
      out->push_back(kUnknown);
    } else {
      OcrResultEntry e;
      e.c1 = static_cast<uint8_t>((*sjis)[0]);
      e.c2 = sjis->size() == 2 ? static_cast<uint8_t>((*sjis)[1]) : 0;
      if (e.c1 == 255 && e.c2 == 255) e = kUnknown;
      out->push_back(e);
    }
  }
}

class TesseractEngine : public OcrEngine {
 public:
  int BeginContext(int) override {
    int handle = next_context_++;
    if (handle > 0x7FFF) return kNoHandle;
    contexts_[handle] = std::make_unique<Context>();
    return handle;
  }
  int LoadPatternDictionary(int context, const char* path) override {
    Context* c = Find(context);
    if (!c) return kNoHandle;
    c->pattern_path = path ? path : "";
    return 0;
  }
  int GetDictionaryHandle(int context, const char*) override {
    Context* c = Find(context);
    return c ? next_dictionary_++ & 0x7FFF : kNoHandle;
  }
  int LoadLanguageDictionary(int context, const char*) override { return Find(context) ? 0 : -1; }
  int OpenEnvironment(int context, int) override {
    Context* c = Find(context);
    if (!c) return kNoHandle;
    auto api = StartTesseract(c->DataPath(), "jpn+eng");
    if (!api) {
      c->error = kModelsMissing;
      return kNoHandle;
    }
    int handle = c->next_environment++;
    c->environments[handle].horizontal = std::move(api);
    return handle;
  }
  int RegisterPatternDictionary(int context, int environment, int) override {
    return Env(context, environment) ? 0 : -1;
  }
  int RegisterLanguageDictionary(int context, int environment, int) override {
    return Env(context, environment) ? 0 : -1;
  }
  void SetCharacterType(int, int, int) override {}

  int Execute(int context, int environment, const ScanImageInfo& image, const ScanArea& area,
              const OcrExecParams& params, int, OcrResultEntry* result, int room, int,
              int* count) override {
    *count = 0;
    Environment* env = Env(context, environment);
    if (!env) return -1;
    Context* c = Find(context);
    const bool vertical = params.bytes[0] == 2;
    if (vertical && !env->vertical_tried) {
      env->vertical_tried = true;
      env->vertical = StartTesseract(c->DataPath(), "jpn_vert");
    }
    tesseract::TessBaseAPI* api =
        vertical && env->vertical ? env->vertical.get() : env->horizontal.get();
    std::vector<uint8_t> grey;
    int w = 0, h = 0;
    if (!CopyArea(image, area, &grey, &w, &h)) {
      c->error = kBadImage;
      return -1;
    }
    api->SetImage(grey.data(), w, h, 1, w);
    api->SetSourceResolution(image.resolution > 0 ? image.resolution : 400);
    // An area of several text lines is laid out by Tesseract's own analysis; one line alone
    // (a cell, a label) is read as one block, since the analysis drops or garbles a short word
    // in an area of its own, and as sparse text when the block reading finds nothing.
    std::vector<tesseract::PageSegMode> modes;
    if (vertical)
      modes = {tesseract::PSM_SINGLE_BLOCK_VERT_TEXT};
    else if (InkBands(grey, w, h) <= 1)
      modes = {tesseract::PSM_SINGLE_BLOCK, tesseract::PSM_SPARSE_TEXT};
    else
      modes = {tesseract::PSM_AUTO};
    std::vector<OcrResultEntry> entries;
    for (tesseract::PageSegMode mode : modes) {
      api->SetPageSegMode(mode);
      // The page's text as Tesseract lays it out: one text line a line, blocks apart by an
      // empty line (skipped here: the record writer counts only lines with text).
      if (api->Recognize(nullptr) == 0) {
        std::unique_ptr<char[]> text(api->GetUTF8Text());
        std::string all = text ? text.get() : "";
        size_t at = 0;
        while (at < all.size()) {
          size_t end = all.find('\n', at);
          if (end == std::string::npos) end = all.size();
          std::string line = all.substr(at, end - at);
          at = end + 1;
          while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
          if (line.empty()) continue;
          AppendText(line, &entries);
          entries.push_back(kLineEnd);
        }
      }
      if (!entries.empty()) break;
    }
    api->Clear();
    entries.push_back(kBlockEnd);
    int n = std::min<int>(room, static_cast<int>(entries.size()));
    for (int i = 0; i < n; ++i) result[i] = entries[i];
    *count = n;
    return n;
  }

  int CancelPatternDictionary(int context, int environment, int) override {
    return Env(context, environment) ? 0 : kFailure;
  }
  int CancelLanguageDictionary(int context, int environment, int) override {
    return Env(context, environment) ? 0 : kFailure;
  }
  int CloseEnvironment(int context, int environment) override {
    Context* c = Find(context);
    if (!c) return kFailure;
    auto it = c->environments.find(environment);
    if (it == c->environments.end()) {
      c->error = kNoEnvironment;
      return kFailure;
    }
    for (auto* api : {it->second.horizontal.get(), it->second.vertical.get()})
      if (api) api->End();
    c->environments.erase(it);
    return 0;
  }
  void UnloadPatternDictionary(int, int) override {}
  void UnloadLanguageDictionary(int, int) override {}
  void GetError(int context, int* code, int) override {
    Context* c = Find(context);
    *code = c ? c->error : kNoContext;
  }
  void EndContext(int context) override { contexts_.erase(context); }

 private:
  Context* Find(int context) {
    auto it = contexts_.find(context);
    return it == contexts_.end() ? nullptr : it->second.get();
  }
  Environment* Env(int context, int environment) {
    Context* c = Find(context);
    if (!c) return nullptr;
    auto it = c->environments.find(environment);
    if (it == c->environments.end()) {
      c->error = kNoEnvironment;
      return nullptr;
    }
    return &it->second;
  }

  std::map<int, std::unique_ptr<Context>> contexts_;
  int next_context_ = 1;
  int next_dictionary_ = 1;
};

}  // namespace

std::unique_ptr<OcrEngine> MakeTesseractEngine() { return std::make_unique<TesseractEngine>(); }

}  // namespace formocr
