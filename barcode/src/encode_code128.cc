// Code 128 in sets B and C only: digit pairs go to set C, everything else printable to set B,
// and a leading ">F" marks a GS1 text (FNC1 after the start symbol).
#include "pattern.h"

namespace barlib {
namespace {

// Bar and space widths in modules of symbol values 0-105, then the stop pattern (106).
constexpr const char* kCode128Widths[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr int kCodeC = 99, kCodeB = 100, kFnc1 = 102, kStartB = 104, kStartC = 105, kStop = 106;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int EncodeCode128(const std::string& data, const EncodeSettings& settings, Pattern* out) {
  bool gs1 = data.size() >= 2 && data[0] == '>' && data[1] == 'F';
  std::string body = gs1 ? data.substr(2) : data;
  for (char c : body)
    if (c < ' ' || c > '~') return 1;

  std::vector<int> values;
  bool set_c = data.size() >= 2 && body.size() >= 2 && IsDigit(body[0]) && IsDigit(body[1]);
  values.push_back(set_c ? kStartC : kStartB);
  if (gs1) values.push_back(kFnc1);
  for (size_t i = 0; i < body.size();) {
    if (i + 1 < body.size() && IsDigit(body[i]) && IsDigit(body[i + 1])) {
      if (!set_c) values.push_back(kCodeC), set_c = true;
      values.push_back((body[i] - '0') * 10 + (body[i + 1] - '0'));
      i += 2;
    } else {
      if (set_c) values.push_back(kCodeB), set_c = false;
      values.push_back(body[i] - ' ');
      i += 1;
    }
  }
  long sum = values[0];
  for (size_t i = 1; i < values.size(); ++i) sum += static_cast<long>(i) * values[i];
  int check = static_cast<int>(sum % 103);
  values.push_back(check);
  values.push_back(kStop);

  out->codes.clear();
  out->codes.reserve(values.size() * 6 + 1);
  for (int v : values) {
    for (const char* w = kCode128Widths[v]; *w; ++w) {
      bool bar = (out->codes.size() % 2) == 0;
      out->codes.push_back(static_cast<uint8_t>((bar ? 0 : 4) + (*w - '1')));
    }
  }
  out->text = body;
  // The check symbol's value itself is the byte shown; value 0 would end the text early.
  if (settings.code128_check_code == 1 && check != 0) out->text += static_cast<char>(check);
  out->check = check;
  return 0;
}

}  // namespace barlib
