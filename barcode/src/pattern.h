// The element sequence that an encoder produces and the sizing and drawing consume.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace barlib {

// Element codes. Module symbologies: bars of 1-4 modules are 0-3, spaces 4-7.
// Two-width symbologies: narrow bar, wide bar, narrow space, wide space, character gap.
enum TwoWidthCode : uint8_t {
  kNarrowBar = 0,
  kWideBar = 1,
  kNarrowSpace = 2,
  kWideSpace = 3,
  kGap = 4
};
// Postal: long bar, upper bar (ascender), lower bar (descender), timing bar, space.
enum PostalCode : uint8_t {
  kLongBar = 0,
  kUpperBar = 1,
  kLowerBar = 2,
  kTimingBar = 3,
  kPostalSpace = 4
};

struct Pattern {
  int type = 0;
  std::vector<uint8_t> codes;  // one element each, bars and spaces alternating, bars first
  std::string text;            // szText
  int check = 0;               // nCheck
};

// Settings an encoder reads at each call ([Barcode] of QZREPORT.INI).
struct EncodeSettings {
  int code128_check_code = 0;
  int upca_number_system = 0;
  int upce_number_system = 0;
};

// 0 and a filled pattern, or 1 for data the symbology does not take.
int Encode(int type, const std::string& data, const EncodeSettings& settings, Pattern* out);

bool IsModuleType(int type);    // 3, 4, 6, 7, 8
bool IsTwoWidthType(int type);  // 0, 1, 2, 5

// Encoders, one per family.
int EncodeNw7(const std::string& data, Pattern* out);
int EncodeCode39(const std::string& data, bool with_check, Pattern* out);
int EncodeItf(const std::string& data, Pattern* out);
int EncodeCode128(const std::string& data, const EncodeSettings& settings, Pattern* out);
int EncodeEanUpc(int type, const std::string& data, const EncodeSettings& settings, Pattern* out);
int EncodePostal(const std::string& data, Pattern* out);
// The 21 codes (20 and the check code) of postal data; false when the data does not fit.
bool PostalCodes(const std::string& data, std::vector<int>* codes, int* check);

}  // namespace barlib
