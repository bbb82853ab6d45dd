// Reading of the [Barcode] settings. The text settings are kept for the life of the process
// as the system does; a zero or negative ratio would divide by zero or draw nothing, so
// those fall back to their defaults.
#include "settings.h"

#include <optional>

#include "platform/profile.h"

namespace barlib {
namespace {

constexpr const char* kIni = "QZREPORT.INI";
constexpr const char* kSection = "Barcode";

int Read(const char* key, int def) { return plat::GetProfileInt(kIni, kSection, key, def); }

std::optional<TextSettings>& Cache() {
  static std::optional<TextSettings> cache;
  return cache;
}

}  // namespace

const TextSettings& CachedTextSettings() {
  auto& cache = Cache();
  if (!cache) {
    TextSettings s;
    s.del_start_end = Read("DelStartEnd", 0);
    s.del_check = Read("DelCheck", 0);
    s.char_ratio = Read("CharRatio", 100);
    s.char_vh_ratio = Read("CharVHratio", 100);
    s.char_width = Read("CharWidth", 0);
    s.char_width_ratio = Read("CharWidthRatio", 25);
    if (s.char_ratio <= 0) s.char_ratio = 100;
    if (s.char_vh_ratio <= 0) s.char_vh_ratio = 100;
    if (s.char_width_ratio <= 0) s.char_width_ratio = 25;
    cache = s;
  }
  return *cache;
}

void ForgetTextSettings() { Cache().reset(); }

int ReadAngle() { return Read("Angle", 90); }

EncodeSettings ReadEncodeSettings(int type) {
  EncodeSettings s;
  if (type == 6) s.code128_check_code = Read("CODE128CheckCode", 0);
  if (type == 7) s.upca_number_system = Read("UPC_ANumberSystem", 0);
  if (type == 8) s.upce_number_system = Read("UPC_ENumberSystem", 0);
  return s;
}

}  // namespace barlib
