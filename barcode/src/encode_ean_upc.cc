// JAN-13, JAN-8 (EAN-13, EAN-8), UPC-A and UPC-E: 7-module digits from the published sets A,
// B and C between guard patterns, with the modulo-10 check digit.
#include "pattern.h"

namespace barlib {
namespace {

// Set A widths, space first (set C is the same widths bar first; set B is set A reversed).
constexpr const char* kSetA[10] = {"3211", "2221", "2122", "1411", "1132",
                                   "1231", "1114", "1312", "1213", "3112"};
// JAN-13: parity of the six left digits by the first digit ('B' = set B).
constexpr const char* kJan13Parity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                          "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// UPC-E, number system 0: parity of the six digits by the check digit ('E' = set B).
constexpr const char* kUpcEParity[10] = {"EEEOOO", "EEOEOO", "EEOOEO", "EEOOOE", "EOEEOO",
                                         "EOOEEO", "EOOOEE", "EOEOEO", "EOEOOE", "EOOEOE"};

bool AllDigits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Weights 3 and 1 from the rightmost digit, which weighs 3.
int Mod10Check(const std::string& digits) {
  int sum = 0;
  int weight = 3;
  for (size_t i = digits.size(); i-- > 0;) {
    sum += (digits[i] - '0') * weight;
    weight = 4 - weight;
  }
  return (10 - sum % 10) % 10;
}

// Modules as element codes: bars 0-3, spaces 4-7.
void Push(std::vector<uint8_t>* codes, int modules) {
  bool bar = (codes->size() % 2) == 0;
  codes->push_back(static_cast<uint8_t>((bar ? 0 : 4) + modules - 1));
}

void PushGuard(std::vector<uint8_t>* codes, int elements) {
  for (int i = 0; i < elements; ++i) Push(codes, 1);
}

// set 'A' or 'C' uses the table order; 'B' the reverse. The parity of the position decides
// whether the first width is a bar, so A and C share one table.
void PushDigit(std::vector<uint8_t>* codes, char digit, char set) {
  const char* w = kSetA[digit - '0'];
  if (set == 'B' || set == 'E') {
    for (int i = 3; i >= 0; --i) Push(codes, w[i] - '0');
  } else {
    for (int i = 0; i < 4; ++i) Push(codes, w[i] - '0');
  }
}

// The shared layout: guard, left digits by their sets, centre guard, right digits, guard.
void Layout(const std::string& left, const std::string& left_sets, const std::string& right,
            Pattern* out) {
  out->codes.clear();
  PushGuard(&out->codes, 3);
  for (size_t i = 0; i < left.size(); ++i) PushDigit(&out->codes, left[i], left_sets[i]);
  PushGuard(&out->codes, 5);
  for (char d : right) PushDigit(&out->codes, d, 'C');
  PushGuard(&out->codes, 3);
}

// nCheck of a full JAN text: '0' when its last digit is right, else (10 - k) with k the
// weighted sum over all digits (the last weighing 1) modulo 10.
int FullFormCheck(const std::string& digits) {
  int sum = 0;
  int weight = 1;
  for (size_t i = digits.size(); i-- > 0;) {
    sum += (digits[i] - '0') * weight;
    weight = 4 - weight;
  }
  int k = sum % 10;
  return k == 0 ? '0' : '0' + (10 - k);
}

int Digit(int setting) { return setting >= 0 && setting <= 9 ? setting : 0; }

int EncodeJan(int type, const std::string& data, Pattern* out) {
  size_t full = type == 3 ? 13 : 8;
  if (data.size() != full && data.size() != full - 1) return 1;
  std::string digits = data;
  if (data.size() == full - 1) {
    int check = Mod10Check(data);
    digits += static_cast<char>('0' + check);
    out->check = '0' + check;
  } else {
    out->check = FullFormCheck(data);
  }
  if (type == 3) {
    Layout(digits.substr(1, 6), kJan13Parity[digits[0] - '0'], digits.substr(7, 6), out);
  } else {
    Layout(digits.substr(0, 4), "AAAA", digits.substr(4, 4), out);
  }
  out->text = digits;
  return 0;
}

int EncodeUpcA(const std::string& data, const EncodeSettings& settings, Pattern* out) {
  if (data.size() != 10 && data.size() != 11) return 1;
  std::string digits =
      data.size() == 10 ? std::string(1, '0' + Digit(settings.upca_number_system)) + data : data;
  // Weight 3 on the number system and every second digit after it: the rightmost of the
  // eleven weighs 3, so the JAN rule gives the same digit.
  digits += static_cast<char>('0' + Mod10Check(digits));
  Layout(digits.substr(0, 6), "AAAAAA", digits.substr(6, 6), out);
  out->text = digits;
  out->check = digits[11];
  return 0;
}

int EncodeUpcE(const std::string& data, const EncodeSettings& settings, Pattern* out) {
  if (data.size() != 6) return 1;
  const std::string& d = data;
  std::string maker, item;
  switch (d[5]) {
    case '0':
    case '1':
    case '2':
      maker = d.substr(0, 2) + d[5] + "00", item = "00" + d.substr(2, 3);
      break;
    case '3':
      maker = d.substr(0, 3) + "00", item = "000" + d.substr(3, 2);
      break;
    case '4':
      maker = d.substr(0, 4) + "0", item = "0000" + d.substr(4, 1);
      break;
    default:
      maker = d.substr(0, 5), item = "0000" + d.substr(5, 1);
      break;
  }
  int check = Mod10Check("0" + maker + item);
  out->codes.clear();
  PushGuard(&out->codes, 3);
  for (int i = 0; i < 6; ++i) PushDigit(&out->codes, d[i], kUpcEParity[check][i]);
  PushGuard(&out->codes, 6);
  out->text =
      std::string(1, '0' + Digit(settings.upce_number_system)) + d + static_cast<char>('0' + check);
  out->check = '0' + check;
  return 0;
}

}  // namespace

int EncodeEanUpc(int type, const std::string& data, const EncodeSettings& settings, Pattern* out) {
  if (data.empty() || !AllDigits(data)) return 1;
  switch (type) {
    case 3:
    case 4:
      return EncodeJan(type, data, out);
    case 7:
      return EncodeUpcA(data, settings, out);
    default:
      return EncodeUpcE(data, settings, out);
  }
}

}  // namespace barlib
