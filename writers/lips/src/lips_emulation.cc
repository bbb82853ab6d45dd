// The LIPS2+ judgement of a loaded form and its forced conversion.
#include "lips/emulation.h"

#include <cstdint>
#include <cstring>

#include "engine/status.h"
#include "engine/tables.h"

namespace lips {

namespace {

// A magnification passes at 1/2, 1 or 2 (x 10 / den, truncated); a zero denominator fails.
bool ScalePasses(int32_t num, int32_t den) {
  if (den == 0) return false;
  // Widened to 64 bits first, so the product cannot overflow. Truncation lets near ratios through:
  // 109/100 gives 10 and passes, while 99/100 gives 9 and fails.
  int64_t r = static_cast<int64_t>(num) * 10 / den;
  return r == 5 || r == 10 || r == 20;
}

template <typename T>
bool ScalesPass(const T& r) {
  return ScalePasses(r.TateBaiNum, r.TateBaiDen) && ScalePasses(r.YokoBaiNum, r.YokoBaiDen);
}

template <typename T>
bool FieldPasses(const T& f) {
  return f.HanFont == 0 && f.ZenFont <= 9 && f.Size == 96 && ScalesPass(f) && f.Rotation == 0;
}

template <typename T>
bool TextPasses(const T& t) {
  return t.HanFont == 0 && t.Size == 96 && ScalesPass(t) && t.Rotation == 0;
}

template <typename T>
void ForceText(T& t) {
  t.HanFont = 0;
  t.Size = 96;
  // Each axis is mended alone, and a ratio that already passes is kept: 2/1 stays, 3/1 becomes
  // 1/1. A zero denominator also ends as 1/1.
  if (!ScalePasses(t.TateBaiNum, t.TateBaiDen)) t.TateBaiNum = t.TateBaiDen = 1;
  if (!ScalePasses(t.YokoBaiNum, t.YokoBaiDen)) t.YokoBaiNum = t.YokoBaiDen = 1;
  t.Rotation = 0;
}

template <typename T>
void ForceField(T& f) {
  // ZenFont keeps its value here; the mask is overwritten instead, so CheckLips2PlusForm still
  // returns 0 for such a form after forcing.
  if (f.ZenFont >= 10) {
    static_assert(sizeof f.Tsuzuri > 30, "the print mask holds 30 stack positions");
    memset(f.Tsuzuri, '0', 30);
    f.Tsuzuri[30] = '\0';
  }
  ForceText(f);
}

template <typename T, typename Pass>
bool AllPass(const engine::Table<T>& t, Pass pass) {
  // Stops at the first record that fails; an empty table passes.
  for (int32_t i = 0; i < t.count; ++i)
    if (!pass(t.rec[i])) return false;
  return true;
}

template <typename T, typename Change>
void ChangeAll(engine::Table<T>& t, Change change) {
  for (int32_t i = 0; i < t.count; ++i) change(t.rec[i]);
}

}  // namespace

int CheckLips2PlusForm() {
  const engine::EngineTables& t = engine::Tables();
  auto field = [](const auto& f) { return FieldPasses(f); };
  auto text = [](const auto& r) { return TextPasses(r); };
  return AllPass(t.field, field) && AllPass(t.mfield, field) && AllPass(t.text, text) &&
                 AllPass(t.ftext, text)
             ? 1
             : 0;
}

// Rewrites the engine's own tables in place and keeps no copy, so later readers of these records
// see the forced values.
void ForceLips2PlusForm() {
  engine::EngineTables& t = engine::Tables();
  auto field = [](auto& f) { ForceField(f); };
  auto text = [](auto& r) { ForceText(r); };
  ChangeAll(t.field, field);
  ChangeAll(t.mfield, field);
  ChangeAll(t.text, text);
  ChangeAll(t.ftext, text);
}

// Returns the level in effect, which can differ from the one asked for: level 1 gives 0 when the
// form fails the check.
int SelectLipsEmulation(int level, const char* native_mode) {
  // <<< LIPSｴﾐｭﾚｰｼｮﾝ Lvl[%d] Mode[%s] >>>
  static const char kLog[] = "<<< LIPS\xB4\xD0\xAD\xDA\xB0\xBC\xAE\xDD Lvl[%d] Mode[%s] >>>\r\n";
  if (level < 0 || level > 2) level = 0;
  switch (level) {
    case 1:
      // Level 1 only judges and leaves the records as loaded; the log still shows level 1, with
      // LIPS3 as the mode.
      if (!CheckLips2PlusForm()) {
        engine::EngineLog(5, kLog, 1, "LIPS3");
        return 0;
      }
      engine::EngineLog(5, kLog, 1, "LIPS2+");
      return 1;
    case 2:
      ForceLips2PlusForm();
      engine::EngineLog(5, kLog, 2, "LIPS2+");
      return 2;
    default:
      engine::EngineLog(5, kLog, 0, native_mode);
      return 0;
  }
}

}  // namespace lips
