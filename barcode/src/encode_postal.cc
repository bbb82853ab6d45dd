// The Japanese postal customer barcode: 20 codes of 3 bars each (letters become a control
// code and a digit), padded with CC4, a modulo-19 check code, start and stop.
#include "barlib_limits.h"
#include "pattern.h"

namespace barlib {
namespace {

// The bars of code values 0-18 (digits, hyphen, CC1-CC8): F long, A upper, D lower, T timing.
constexpr const char* kPostalBars[19] = {"FTT", "FFT", "FDA", "DFA", "FAD", "FTF", "DAF",
                                         "AFD", "ADF", "TFF", "TFT", "DAT", "DTA", "ADT",
                                         "TDA", "ATD", "TAD", "TTF", "FFF"};
constexpr int kHyphen = 10, kCc1 = 11, kCc4 = 14;

uint8_t BarCode(char bar) {
  switch (bar) {
    case 'F':
      return kLongBar;
    case 'A':
      return kUpperBar;
    case 'D':
      return kLowerBar;
    default:
      return kTimingBar;
  }
}

}  // namespace

bool PostalCodes(const std::string& data, std::vector<int>* codes, int* check) {
  codes->clear();
  for (char c : data) {
    if (c >= '0' && c <= '9') {
      codes->push_back(c - '0');
    } else if (c == '-') {
      codes->push_back(kHyphen);
    } else if (c >= 'A' && c <= 'J') {
      codes->insert(codes->end(), {kCc1, c - 'A'});
    } else if (c >= 'K' && c <= 'T') {
      codes->insert(codes->end(), {kCc1 + 1, c - 'K'});
    } else if (c >= 'U' && c <= 'Z') {
      codes->insert(codes->end(), {kCc1 + 2, c - 'U'});
    } else {
      return false;
    }
  }
  // The symbol holds 20 codes: a longer address is cut after the 20th (a control code there
  // loses its digit), a shorter one filled with CC4.
  codes->resize(kPostalCodes, kCc4);
  int sum = 0;
  for (int v : *codes) sum += v;
  *check = (19 - sum % 19) % 19;
  return true;
}

int EncodePostal(const std::string& data, Pattern* out) {
  std::vector<int> codes;
  int check = 0;
  if (!PostalCodes(data, &codes, &check)) return 1;
  codes.push_back(check);
  std::vector<uint8_t>& e = out->codes;
  e.clear();
  e.reserve(kPostalElements);
  e.insert(e.end(), {kLongBar, kPostalSpace, kLowerBar, kPostalSpace});
  for (int v : codes) {
    for (int k = 0; k < 3; ++k) {
      e.push_back(BarCode(kPostalBars[v][k]));
      e.push_back(kPostalSpace);
    }
  }
  e.insert(e.end(), {kLowerBar, kPostalSpace, kLongBar});
  out->text = data;
  out->check = check;
  return 0;
}

bool IsModuleType(int type) {
  return type == 3 || type == 4 || type == 6 || type == 7 || type == 8;
}
bool IsTwoWidthType(int type) { return type == 0 || type == 1 || type == 2 || type == 5; }

int Encode(int type, const std::string& data, const EncodeSettings& settings, Pattern* out) {
  out->type = type;
  switch (type) {
    case 0:
      return EncodeNw7(data, out);
    case 1:
      return EncodeCode39(data, false, out);
    case 2:
      return EncodeCode39(data, true, out);
    case 5:
      return EncodeItf(data, out);
    case 6:
      return EncodeCode128(data, settings, out);
    case 9:
      return EncodePostal(data, out);
    default:
      return EncodeEanUpc(type, data, settings, out);
  }
}

}  // namespace barlib
