// Engines for the call-sequence tests: every call is recorded as a line ("BeginContext 0",
// "Execute ...") and the results come from a script keyed by the call's name.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engines.h"

namespace ocrtest {

// The state a test shares with its engines: it sets the results and records beforehand and reads
// the calls and seen values afterwards. Engines given the same Script add to one call list, which
// shows how their calls interleave.
struct Script {
  std::map<std::string, int> results;  // a call's result; absent: its success value
  int error_code = 0;                  // what GetError reports
  std::vector<formocr::RuledLineRecord> horizontal, vertical;
  std::vector<formocr::OcrResultEntry> entries;
  // In call order, and never cleared by the engines, so reusing a Script carries on the old list.
  std::vector<std::string> calls;
  // Written by both GetRuledLines and Execute, as is image_seen, so only the latest call's values
  // remain.
  formocr::ScanArea area_seen{};
  formocr::ScanImageInfo image_seen{};
  formocr::OcrExecParams params_seen{};
  // Uses find, not operator[], so that a lookup adds no entry and a scripted 0 stays distinct from
  // an absent one: with "BeginContext" set to 0 it returns 0, otherwise 7.
  int result_of(const std::string& call, int success) const {
    auto it = results.find(call);
    return it == results.end() ? success : it->second;
  }
};

class ScriptedLines : public formocr::RuledLineEngine {
 public:
  explicit ScriptedLines(Script& s) : s_(s) {}
  int GetRuledLines(const formocr::RuledLineRequest& request, formocr::RuledLineRecord* h,
                    int hroom, int* hn, formocr::RuledLineRecord* v, int vroom,
                    int* vn) override;
  int Tabulate(formocr::RuledLineRecord*, int hn, formocr::RuledLineRecord*, int vn,
               int option) override;
  void GetError(int* code, int kind) override;

 private:
  // A reference, so the Script must outlive the engine, and results changed between calls take
  // effect at the next call.
  Script& s_;
};

class ScriptedOcr : public formocr::OcrEngine {
 public:
  explicit ScriptedOcr(Script& s) : s_(s) {}
  int BeginContext(int zero) override;
  int LoadPatternDictionary(int context, const char* path) override;
  int GetDictionaryHandle(int context, const char* path) override;
  int LoadLanguageDictionary(int context, const char* path) override;
  int OpenEnvironment(int context, int one) override;
  int RegisterPatternDictionary(int context, int environment, int handle) override;
  int RegisterLanguageDictionary(int context, int environment, int handle) override;
  void SetCharacterType(int context, int handle, int type) override;
  int Execute(int context, int environment, const formocr::ScanImageInfo& image,
              const formocr::ScanArea& area, const formocr::OcrExecParams& params, int one,
              formocr::OcrResultEntry* result, int room, int zero, int* count) override;
  int CancelPatternDictionary(int context, int environment, int handle) override;
  int CancelLanguageDictionary(int context, int environment, int handle) override;
  int CloseEnvironment(int context, int environment) override;
  void UnloadPatternDictionary(int context, int handle) override;
  void UnloadLanguageDictionary(int context, int handle) override;
  void GetError(int context, int* code, int kind) override;
  void EndContext(int context) override;

 private:
  // Held by reference as in ScriptedLines, with the same lifetime rule.
  Script& s_;
};

}  // namespace ocrtest
