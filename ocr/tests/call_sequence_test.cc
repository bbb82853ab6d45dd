// The two operations against scripted engines: the exact call order, the statuses of each
// failing step with what is taken back after it, and the arguments the engines are handed
// (area moved by the origin, resolution from the flag, recognition parameters).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ocr_limits.h"
#include "ocr_read.h"
#include "scripted_engine.h"
#include "testing/bmp.h"
#include "testing/temp_home.h"

namespace ocrtest {
namespace {

using formocr::OcrArgs;
using Calls = std::vector<std::string>;

class CallSequenceTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    home.WriteFile("page.bmp", paxtest::BlackBmp(64, 16));
    places.temp_dir = home.dir();
    places.library_dir = home.Path("lib");
    args.image_path = home.Path("page.bmp");
  }
  int Run() {
    ScriptedLines lines(script);
    ScriptedOcr ocr(script);
    return formocr::OcrReadWith(args, places, lines, ocr);
  }
  bool Exists(const char* name) const { return std::filesystem::exists(home.Path(name)); }

  Script script;
  OcrArgs args;
  formocr::OcrPlaces places;
};

const Calls kOcrSuccess = {
    "BeginContext 0",
    "LoadPatternDictionary 7 dict/patbase",
    "GetDictionaryHandle 7 dict/patbase",
    "LoadLanguageDictionary 7 dict/langbase",
    "GetDictionaryHandle 7 dict/langbase",
    "OpenEnvironment 7 1",
    "RegisterPatternDictionary 7 9 21",
    "RegisterLanguageDictionary 7 9 22",
    "SetCharacterType 7 21 -1",
    "Execute 7 9 1 4000 0",
    "CancelPatternDictionary 7 9 21",
    "CancelLanguageDictionary 7 9 22",
    "CloseEnvironment 7 9",
    "UnloadPatternDictionary 7 21",
    "UnloadLanguageDictionary 7 22",
    "EndContext 7",
};

TEST_F(CallSequenceTest, CharacterOperationInOrder) {
  args.operation = 2;
  args.direction = 2;
  args.resolution_flag = 1;
  script.entries = {{0x82, 0xa0}, formocr::kLineEnd, formocr::kBlockEnd};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(script.calls, kOcrSuccess);
  EXPECT_EQ(script.image_seen.resolution, 100);
  EXPECT_EQ(script.image_seen.width, 64);
  EXPECT_EQ(script.image_seen.bytes_per_row, 8);
  const uint8_t want[16] = {2, 1, 0, 0, 1, 0, 0, 0, 2, 1, 2, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, memcmp(script.params_seen.bytes, want, 16));
  EXPECT_TRUE(Exists("qzrword.txt"));
}

// A step that fails gives its code; what was set up before it is taken back, and the engine's
// error is fetched once there is a context.
TEST_F(CallSequenceTest, CharacterStepFailures) {
  struct Case {
    const char* call;
    int result;
    int status;
    Calls tail;  // the calls after the failing one
  };
  const Calls unloadBoth = {"UnloadPatternDictionary 7 21", "UnloadLanguageDictionary 7 22",
                            "EndContext 7"};
  const Case cases[] = {
      {"BeginContext", -10, -5, {}},
      {"LoadPatternDictionary", 1, -6, {"GetError 7 1", "EndContext 7"}},
      {"GetDictionaryHandle dict/patbase", -10, -7, {"GetError 7 1", "EndContext 7"}},
      {"LoadLanguageDictionary", 1, -8,
       {"GetError 7 1", "UnloadPatternDictionary 7 21", "EndContext 7"}},
      {"GetDictionaryHandle dict/langbase", -10, -9,
       {"GetError 7 1", "UnloadPatternDictionary 7 21", "EndContext 7"}},
      {"OpenEnvironment", -10, -10, {"GetError 7 1", unloadBoth[0], unloadBoth[1], unloadBoth[2]}},
      {"RegisterPatternDictionary", 3, -11,
       {"GetError 7 1", "CloseEnvironment 7 9", unloadBoth[0], unloadBoth[1], unloadBoth[2]}},
      {"RegisterLanguageDictionary", 3, -12,
       {"GetError 7 1", "CloseEnvironment 7 9", unloadBoth[0], unloadBoth[1], unloadBoth[2]}},
      {"CancelPatternDictionary", -9, -14,
       {"GetError 7 1", "CloseEnvironment 7 9", unloadBoth[0], unloadBoth[1], unloadBoth[2]}},
      {"CancelLanguageDictionary", -9, -15,
       {"GetError 7 1", "CloseEnvironment 7 9", unloadBoth[0], unloadBoth[1], unloadBoth[2]}},
      {"CloseEnvironment", -9, -16, {"GetError 7 1", unloadBoth[0], unloadBoth[1], unloadBoth[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    script = Script{};
    script.results[c.call] = c.result;
    args.operation = 2;
    EXPECT_EQ(Run(), c.status);
    // The calls up to and including the failing one are those of a successful run.
    std::string name = std::string(c.call).substr(0, std::string(c.call).find(' '));
    size_t at = 0;
    while (at < kOcrSuccess.size() && kOcrSuccess[at].rfind(name, 0) != 0) ++at;
    if (name == "GetDictionaryHandle" && std::string(c.call).find("langbase") != std::string::npos)
      at = 4;
    Calls want(kOcrSuccess.begin(), kOcrSuccess.begin() + static_cast<long>(at) + 1);
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(script.calls, want);
  }
}

// No memory for the result block is a failure (-13), with everything taken back; it was once
// +17, which a caller testing for a negative result took as success.
TEST_F(CallSequenceTest, NoResultBlockIsAFailure) {
  args.operation = 2;
  places.allocate_results = [](int) -> formocr::OcrResultEntry* { return nullptr; };
  EXPECT_EQ(Run(), -13);
  Calls want(kOcrSuccess.begin(), kOcrSuccess.begin() + 9);
  want.insert(want.end(), {"GetError 7 1", "CloseEnvironment 7 9", "UnloadPatternDictionary 7 21",
                           "UnloadLanguageDictionary 7 22", "EndContext 7"});
  EXPECT_EQ(script.calls, want);
  EXPECT_FALSE(Exists("qzrword.txt"));
}

// A failed recognition gives the engine's code and still writes what the 4000 entries hold.
TEST_F(CallSequenceTest, RecognitionFailureWritesTheEntriesAndGivesTheEngineCode) {
  args.operation = 2;
  script.results["Execute"] = -1;
  script.error_code = 1234;
  script.entries = {{'A', 0}, formocr::kLineEnd};
  EXPECT_EQ(Run(), 1234);
  Calls want(kOcrSuccess.begin(), kOcrSuccess.begin() + 10);
  want.insert(want.end(), {"GetError 7 1", "CloseEnvironment 7 9", "UnloadPatternDictionary 7 21",
                           "UnloadLanguageDictionary 7 22", "EndContext 7"});
  EXPECT_EQ(script.calls, want);
  EXPECT_NE(home.ReadFile("qzrword.txt").find("\"A\""), std::string::npos);
}

TEST_F(CallSequenceTest, RuledLineOperation) {
  struct Case {
    const char* name;
    int horizontal, vertical;
    std::map<std::string, int> results;
    int status;
    Calls calls;
  };
  const Case cases[] = {
      {"both directions are tabulated", 1, 1, {}, 0,
       {"GetRuledLines 1 1 3072 3072", "Tabulate 1 1 5"}},
      {"one direction is not", 2, 0, {}, 0, {"GetRuledLines 1 1 3072 3072"}},
      {"finding fails", 1, 1, {{"GetRuledLines", -9}}, 77,
       {"GetRuledLines 1 1 3072 3072", "GetError 1"}},
      {"tabulating fails", 1, 1, {{"Tabulate", -9}}, 77,
       {"GetRuledLines 1 1 3072 3072", "Tabulate 1 1 5", "GetError 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script = Script{};
    script.results = c.results;
    script.error_code = 77;
    script.horizontal.assign(c.horizontal, {formocr::kSolid, 1, 10, 20, 300, 20});
    script.vertical.assign(c.vertical, {formocr::kSolid, 1, 10, 20, 10, 300});
    args.operation = 1;
    args.tabulation = 5;
    EXPECT_EQ(Run(), c.status);
    EXPECT_EQ(script.calls, c.calls);
  }
}

// The area: x1 = -1 is the whole image; every corner moves by the origin; the request says
// whether the area is higher than wide.
TEST_F(CallSequenceTest, AreaAndOrigin) {
  args.operation = 1;
  args.x0 = 100, args.y0 = 50;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(script.area_seen.x1, -100);
  EXPECT_EQ(script.area_seen.y1, -50);
  EXPECT_EQ(script.area_seen.x2, 63 - 100);
  EXPECT_EQ(script.area_seen.y2, 15 - 50);
  EXPECT_EQ(script.image_seen.resolution, 400);
  script = Script{};
  args.x1 = 5, args.y1 = 6, args.x2 = 20, args.y2 = 200;
  args.x0 = args.y0 = 0;
  args.x1 |= 0x10000;  // only the low 16 bits count
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(script.calls.at(0), "GetRuledLines 2 1 3072 3072");
  EXPECT_EQ(script.area_seen.x1, 5);
}

// Arguments refused before any engine call or file.
TEST_F(CallSequenceTest, RefusedArguments) {
  struct Case {
    int operation, mask_length, mask_position, status;
  };
  const Case cases[] = {{3, 0, 0, -100}, {0, 0, 0, -100}, {1, 32, 1, -19},
                        {2, 3, 4, -19},  {1, 0, 1, -19},  {2, 40, 0, -19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation * 1000 + c.mask_length * 10 + c.mask_position);
    script = Script{};
    args.operation = c.operation;
    args.mask_length = c.mask_length;
    args.mask_position = c.mask_position;
    EXPECT_EQ(Run(), c.status);
    EXPECT_TRUE(script.calls.empty());
  }
  EXPECT_FALSE(Exists("qzrline.txt"));
  EXPECT_FALSE(Exists("qzrword.txt"));
}

// Two ruled-line runs leave both results in the line file; two character runs leave only the
// second; a link planted under a result name is not followed.
TEST_F(CallSequenceTest, ResultFiles) {
  script.horizontal = {{formocr::kSolid, 1, 10, 20, 300, 20}};
  args.operation = 1;
  ASSERT_EQ(Run(), 0);
  ASSERT_EQ(Run(), 0);
  std::string lines = home.ReadFile("qzrline.txt");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;

  args.operation = 2;
  script.entries = {{'A', 0}, formocr::kLineEnd};
  ASSERT_EQ(Run(), 0);
  script.entries = {{'B', 0}, formocr::kLineEnd};
  ASSERT_EQ(Run(), 0);
  std::string words = home.ReadFile("qzrword.txt");
  EXPECT_EQ(words.find("\"A\""), std::string::npos) << words;
  EXPECT_NE(words.find("\"B\""), std::string::npos) << words;

  home.WriteFile("target", "keep");
  std::filesystem::remove(home.Path("qzrline.txt"));
  std::filesystem::remove(home.Path("qzrword.txt"));
  std::filesystem::create_symlink(home.Path("target"), home.Path("qzrline.txt"));
  std::filesystem::create_symlink(home.Path("target"), home.Path("qzrword.txt"));
  args.operation = 1;
  EXPECT_EQ(Run(), 0);
  args.operation = 2;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(home.ReadFile("target"), "keep");
}

}  // namespace
}  // namespace ocrtest
