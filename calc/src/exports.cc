// The export bodies of both builds: the compile preset, the caller's callback and context
// kept for one call only, and every exception turned into a status.
#include "exports.h"

#include <cstring>
#include <new>

#include "compiler.h"
#include "core.h"
#include "evaluator.h"
#include "platform/profile.h"

namespace fcl {
namespace {

// Keeps the caller's callback and context for one compile or run only.
struct CallScope {
  CallScope(FclCallback cb, void* ctx) {
    G().callback = cb;
    G().context = ctx;
  }
  // Runs on early returns and exceptions too, so a caller's context pointer never outlasts its
  // call. It also drops prev_item, which the constructor does not set.
  ~CallScope() {
    G().callback = nullptr;
    G().context = nullptr;
    G().prev_item = nullptr;
  }
};

}  // namespace

void PresetCode(unsigned char* code, uint16_t* length) {
  static const unsigned char kEmpty[7] = {kC, 0, 7, 0, 0x01, 0, 0};
  std::memcpy(code, kEmpty, sizeof kEmpty);
  if (length) *length = sizeof kEmpty;
}

uint16_t ExportCompile(FclCallback callback, void* context, const char* text, unsigned char* code,
                       uint16_t* length) {
  if (!code) return FCL_E_CODE;
  // The preset goes in before anything can fail. Since code is overwritten only after Compile
  // returns 0, each later error return leaves the empty text constant there.
  PresetCode(code, length);
  if (!text) return FCL_OK;
  try {
    CallScope scope(callback, context);
    // Looks at one byte past the limit at most: 527 bytes pass, while a longer text gives 528 and
    // is refused without reading its rest. Leading blanks count, as they are cut afterwards.
    size_t n = strnlen(text, kMaxFormula + 1);
    if (n > kMaxFormula) return FCL_E_LIMIT;
    std::string body(text, n);
    size_t first = body.find_first_not_of(' ');
    // A text of blanks only finds no first character, is erased whole and returns FCL_OK with the
    // preset.
    body.erase(0, first == std::string::npos ? body.size() : first);
    if (body.empty()) return FCL_OK;
    std::string out;
    uint16_t st = Compile(body, out);
    if (st) return st;
    std::memcpy(code, out.data(), out.size());
    if (length) *length = static_cast<uint16_t>(out.size());
    return FCL_OK;
  } catch (const std::bad_alloc&) {
    return FCL_E_NODES;
  } catch (...) {
    return FCL_E_CODE;
  }
}

uint16_t ExportExecute(FclCallback callback, void* context, const unsigned char* code,
                       unsigned char* result) {
  if (!result) return FCL_E_CODE;
  if (!code) {
    SetEmpty(result, kC);
    return FCL_E_CODE;
  }
  try {
    CallScope scope(callback, context);
    return Execute(code, kMaxCode, result);
  } catch (...) {
    // The first code byte picks the type of the empty result; if that throws, kC is used.
    try {
      SetEmpty(result, code[0]);
    } catch (...) {
      SetEmpty(result, kC);
    }
    return FCL_E_LIMIT;
  }
}

void ExportInit(int* function) {
  plat::ProfileReadScope settings;
  try {
    // A null pointer selects 3. An exception ends here because the function has no status to
    // return.
    InitTables(function ? *function : 3);
  } catch (...) {
  }
}

int ExportDebug(int flag) {
  G().debug = flag != 0;
  return flag;
}

}  // namespace fcl
