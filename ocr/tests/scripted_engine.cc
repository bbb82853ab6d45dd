/*
 * Stands in for the two engine interfaces with canned behaviour. Each call first appends its name
 * and number arguments to the shared Script's call list, then returns a result looked up by name,
 * falling back to a success value. The ruled-line and OCR calls also copy what they were handed
 * into the Script and fill the caller's arrays from it. No call order is enforced here: a test
 * judges the order from the recorded list.
 */
#include "scripted_engine.h"

#include <algorithm>

namespace ocrtest {
namespace {
// Join("Execute", {7, 9, 1, 100, 0}) gives "Execute 7 9 1 100 0"; tests compare such lines as
// text, so spacing and argument order matter.
std::string Join(const std::string& name, std::initializer_list<long> args) {
  std::string out = name;
  for (long a : args) out += " " + std::to_string(a);
  return out;
}
// Dictionary paths are recorded by their last two parts ("dict/patbase").
std::string Tail(const char* path) {
  // A null path is recorded as an empty string, since building a std::string from null is
  // undefined.
  std::string p = path ? path : "";
  size_t slash = p.rfind('/');
  // Steps back to the second-last slash: "/a/dict/patbase" gives "dict/patbase". The slash > 0
  // test keeps slash - 1 from wrapping round, so "/patbase" gives "patbase".
  if (slash != std::string::npos && slash > 0) slash = p.rfind('/', slash - 1);
  return slash == std::string::npos ? p : p.substr(slash + 1);
}
}  // namespace

int ScriptedLines::GetRuledLines(const formocr::RuledLineRequest& request,
                                 formocr::RuledLineRecord* h, int hroom, int* hn,
                                 formocr::RuledLineRecord* v, int vroom, int* vn) {
  s_.calls.push_back(Join("GetRuledLines", {request.shape, request.one, hroom, vroom}));
  // Copied by value, so a test can still inspect the request after the caller's own structures are
  // gone. Both pointers must be non-null.
  s_.area_seen = *request.area;
  s_.image_seen = *request.image;
  // A scripted failure changes only the return value; the lines and counts below are still
  // delivered.
  int rc = s_.result_of("GetRuledLines", 0);
  *hn = static_cast<int>(std::min<size_t>(s_.horizontal.size(), hroom));
  *vn = static_cast<int>(std::min<size_t>(s_.vertical.size(), vroom));
  // Each count was cut to its array's room, so three scripted lines with room for two copy two.
  std::copy_n(s_.horizontal.begin(), *hn, h);
  std::copy_n(s_.vertical.begin(), *vn, v);
  return rc;
}
int ScriptedLines::Tabulate(formocr::RuledLineRecord*, int hn, formocr::RuledLineRecord*, int vn,
                            int option) {
  s_.calls.push_back(Join("Tabulate", {hn, vn, option}));
  return s_.result_of("Tabulate", 0);
}
void ScriptedLines::GetError(int* code, int kind) {
  s_.calls.push_back(Join("GetError", {kind}));
  *code = s_.error_code;
}

int ScriptedOcr::BeginContext(int zero) {
  s_.calls.push_back(Join("BeginContext", {zero}));
  return s_.result_of("BeginContext", 7);
}
int ScriptedOcr::LoadPatternDictionary(int context, const char* path) {
  s_.calls.push_back(Join("LoadPatternDictionary", {context}) + " " + Tail(path));
  return s_.result_of("LoadPatternDictionary", 0);
}
int ScriptedOcr::GetDictionaryHandle(int context, const char* path) {
  std::string tail = Tail(path);
  s_.calls.push_back(Join("GetDictionaryHandle", {context}) + " " + tail);
  // The script key includes the path's tail but not the context, so one dictionary's lookup can
  // fail while the other succeeds. The defaults 21 and 22 differ so that later calls show which
  // handle they were given.
  return s_.result_of("GetDictionaryHandle " + tail, tail == "dict/patbase" ? 21 : 22);
}
int ScriptedOcr::LoadLanguageDictionary(int context, const char* path) {
  s_.calls.push_back(Join("LoadLanguageDictionary", {context}) + " " + Tail(path));
  return s_.result_of("LoadLanguageDictionary", 0);
}
int ScriptedOcr::OpenEnvironment(int context, int one) {
  s_.calls.push_back(Join("OpenEnvironment", {context, one}));
  return s_.result_of("OpenEnvironment", 9);
}
int ScriptedOcr::RegisterPatternDictionary(int context, int environment, int handle) {
  s_.calls.push_back(Join("RegisterPatternDictionary", {context, environment, handle}));
  return s_.result_of("RegisterPatternDictionary", 0);
}
int ScriptedOcr::RegisterLanguageDictionary(int context, int environment, int handle) {
  s_.calls.push_back(Join("RegisterLanguageDictionary", {context, environment, handle}));
  return s_.result_of("RegisterLanguageDictionary", 0);
}
void ScriptedOcr::SetCharacterType(int context, int handle, int type) {
  s_.calls.push_back(Join("SetCharacterType", {context, handle, type}));
}
int ScriptedOcr::Execute(int context, int environment, const formocr::ScanImageInfo& image,
                         const formocr::ScanArea& area, const formocr::OcrExecParams& params,
                         int one, formocr::OcrResultEntry* result, int room, int zero,
                         int* count) {
  s_.calls.push_back(Join("Execute", {context, environment, one, room, zero}));
  s_.image_seen = image;
  s_.area_seen = area;
  s_.params_seen = params;
  // With 3 entries and room 2, two are copied, and both the count and the default result are 2. A
  // scripted result replaces the return value alone.
  int n = static_cast<int>(std::min<size_t>(s_.entries.size(), room));
  std::copy_n(s_.entries.begin(), n, result);
  *count = n;
  return s_.result_of("Execute", n);
}
int ScriptedOcr::CancelPatternDictionary(int context, int environment, int handle) {
  s_.calls.push_back(Join("CancelPatternDictionary", {context, environment, handle}));
  return s_.result_of("CancelPatternDictionary", 0);
}
int ScriptedOcr::CancelLanguageDictionary(int context, int environment, int handle) {
  s_.calls.push_back(Join("CancelLanguageDictionary", {context, environment, handle}));
  return s_.result_of("CancelLanguageDictionary", 0);
}
int ScriptedOcr::CloseEnvironment(int context, int environment) {
  s_.calls.push_back(Join("CloseEnvironment", {context, environment}));
  return s_.result_of("CloseEnvironment", 0);
}
void ScriptedOcr::UnloadPatternDictionary(int context, int handle) {
  s_.calls.push_back(Join("UnloadPatternDictionary", {context, handle}));
}
void ScriptedOcr::UnloadLanguageDictionary(int context, int handle) {
  s_.calls.push_back(Join("UnloadLanguageDictionary", {context, handle}));
}
void ScriptedOcr::GetError(int context, int* code, int kind) {
  s_.calls.push_back(Join("GetError", {context, kind}));
  *code = s_.error_code;
}
void ScriptedOcr::EndContext(int context) { s_.calls.push_back(Join("EndContext", {context})); }

}  // namespace ocrtest
