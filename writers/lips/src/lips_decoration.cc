// Character decorations and text colour of the LIPS IV writer: the decorated-character
// definition at the start of every text pass, the five switches (bold, italic, outline, shadow,
// pattern fill for a lightness other than 0) sent only when their value changed since the
// last item of the pass, and the text-colour command of a colour form.
#include <cstdio>

#include "engine/status.h"
#include "lips_internal.h"
#include "platform/profile.h"

namespace lips {
namespace {

struct DecorationState {
  // Last value sent of bold, italic, outline, shadow, lightness; -1 when none yet.
  int last[5] = {-1, -1, -1, -1, -1};
  int bold_width = -1;  // [LIPS4] BoldWidth, read once per load
};
DecorationState& Dec() {
  static DecorationState s;
  return s;
}

// On and off commands of the five switches, with their log texts (Shift-JIS).
struct Switch {
  const char* on;
  const char* off;
  const char* log;
};
const Switch kSwitches[5] = {
    {"[?8m", "[?28m", "\x95\xB6\x8E\x9A\xCE\xDE\xB0\xD9\xC4\xDE%s\r\n"},              // bold
    {"[?9m", "[?29m", "\x95\xB6\x8E\x9A\xB2\xC0\xD8\xAF\xB8%s\r\n"},                  // italic
    {"[?7m", "[?27m", "\x95\xB6\x8E\x9A\xB1\xB3\xC4\xD7\xB2\xDD%s\r\n"},              // outline
    {"[?6m", "[?26m", "\x95\xB6\x8E\x9A\xBC\xAC\xC4\xDE\xB3%s\r\n"},                  // shadow
    {"[?5m", "[?25m", "\x95\xB6\x8E\x9A\xCA\xDF\xC0\xB0\xDD\xA5\xCC\xA8\xD9%s\r\n"},  // fill
};
constexpr const char* kOn = "\x8AJ\x8En";      // 開始
constexpr const char* kOff = "\x8FI\x97\xB9";  // 終了

void SendSwitch(int which, int value) {
  const Switch& s = kSwitches[which];
  engine::EngineLog(5, s.log, value ? kOn : kOff);
  EmitEsc("%s", value ? s.on : s.off);
}

}  // namespace

void DecoratedCharCmdLIPS(int a, int b, int c, int d, int e, int f, int g, int h, int i) {
  // 飾り文字属性設定(...)
  engine::EngineLog(5,
                    "\x8F\xFC\x82\xE8\x95\xB6\x8E\x9A\x91\xAE\x90\xAB\x90\xDD\x92\xE8"
                    "(%d,%d,%d,%d,%d,%d,%d,%d,%d)\r\n",
                    a, b, c, d, e, f, g, h, i);
  EmitEsc("[%d;%04d;%d;%d;%d;%d;%d;%d;%d%%}", a, b, c, d, e, f, g, h, i);
}

void InitDecorationLIPS() {
  DecorationState& s = Dec();
  if (s.bold_width < 0) s.bold_width = plat::GetProfileInt("QZREPORT.INI", "LIPS4", "BoldWidth", 4);
  DecoratedCharCmdLIPS(9, 0, 3, 0, 7, 4, 1, s.bold_width, 346);
  for (int& v : s.last) v = -1;
}

void SetCharDecorationLIPS(int bold, int italic, int outline, int shadow, int meido) {
  // 文字属性設定 ﾎﾞｰﾙﾄﾞ=[%d] ｲﾀﾘｯｸ=[%d] ｱｳﾄﾗｲﾝ=[%d] ｼｬﾄﾞｳ=[%d] 白文字=[%d]
  engine::EngineLog(
      5,
      "\x95\xB6\x8E\x9A\x91\xAE\x90\xAB\x90\xDD\x92\xE8 \xCE\xDE\xB0\xD9\xC4\xDE=[%d] "
      "\xB2\xC0\xD8\xAF\xB8=[%d] \xB1\xB3\xC4\xD7\xB2\xDD=[%d] \xBC\xAC\xC4\xDE\xB3=[%d]"
      " \x94\x92\x95\xB6\x8E\x9A=[%d]\r\n",
      bold, italic, outline, shadow, meido);
  const int values[5] = {bold, italic, outline, shadow, meido};
  DecorationState& s = Dec();
  // The value itself is remembered, not only on or off: lightness 50 then 100 sends fill twice.
  for (int k = 0; k < 5; ++k) {
    if (values[k] == s.last[k]) continue;
    SendSwitch(k, values[k]);
    s.last[k] = values[k];
  }
}

void TextColorLIPS(int a, int b) {
  // ﾃｷｽﾄ ｶﾗｰ指定1(%d, %d)
  engine::EngineLog(5,
                    "\xC3\xB7\xBD\xC4 \xB6\xD7\xB0\x8Ew\x92\xE8"
                    "1(%d, %d)\r\n",
                    a, b);
  EmitEsc("[%d;%d%%p", a, b);
}

void ResetDecorationLIPS() { Dec() = DecorationState{}; }

}  // namespace lips
