// The printer-control hooks of the two serial dot printers: PC-PR201 (positions in dots of
// 1/160 inch as four digits, feeds in 1/120 inch as ESC 'T' dd CR LF) and ESC/P (absolute
// positions in 1/60 inch with a relative rest in 1/180 inch, feeds as ESC '3' n CR LF), each
// with its PutEscBuff: PC-PR201 puts emphasis around bit images, ESC/P strikes an emphasised
// line's bit images twice.
//
// Every hook formats one command and sends it as one write. Positions are clamped to what the
// command can carry (PC-PR201 x to 0..9999, ESC/P x to 0 and up), so no command is malformed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "dotimpact/dot_layer.h"
#include "dotimpact/dot_printer.h"
#include "dotimpact/form_length.h"
#include "printer_bytes.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace dotimpact {
namespace {

using namespace bytes;

DotPrinterState g_printer;

// ESC and a command byte, then `value` in `width` digits (clamped to 0..max), then `tail`:
// one write.
void SendNumbered(uint8_t command, int value, int width, int max, const char* tail = "") {
  char text[32];
  text[0] = static_cast<char>(ESC), text[1] = static_cast<char>(command);
  size_t n = 2 + static_cast<size_t>(PutDigits(text + 2, std::clamp(value, 0, max), width));
  for (; *tail && n < sizeof text; ++tail) text[n++] = *tail;
  SendBytes(text, n);
}

const PrintItem* ItemAt(int unit) {
  const DotLayerState& L = Layer();
  return L.items && unit >= 0 && unit < L.item_count ? &L.items[unit] : nullptr;
}

bool FieldIsRule(int field) {
  const engine::EngineTables& t = engine::Tables();
  if (!t.field.rec || field < 0 || field >= t.field.count) return false;
  return t.field.rec[field].DataStyle == 4 || t.field.rec[field].DataStyle == 5;
}

bool SmallKana(int sjis) {
  static constexpr int kSmall[] = {0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82C1, 0x82E1, 0x82E3,
                                   0x82E5, 0x82EC, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8362,
                                   0x8383, 0x8385, 0x8387, 0x838E, 0x8395, 0x8396};
  return std::find(std::begin(kSmall), std::end(kSmall), sjis) != std::end(kSmall);
}

// The scaling states both printers set from the two magnifications, each clamped to 2.
void ScaleStates(int a, int b, int c, int d) {
  DotPrinterState& s = g_printer;
  a = std::min(a, 2), b = std::min(b, 2), c = std::min(c, 2), d = std::min(d, 2);
  s.double_height = a == 2 * b;
  s.double_width = c == 2 * d;
  s.half_width = 2 * c == d && 2 * a != b;
  s.double_both = s.double_height && s.double_width;
  s.half_size = 2 * a == b && 2 * c == d;
}

// A feed amount in the unit kind given, in units of `per_inch`, truncated toward zero.
int FeedUnits(int kind, int amount, int per_inch) {
  switch (kind) {
    case 1:
      return static_cast<int>(static_cast<long long>(amount) * per_inch / 120);
    case 2:
      return static_cast<int>(static_cast<long long>(amount) * per_inch / 180);
    case 3:
      return static_cast<int>(static_cast<long long>(amount) * per_inch / 254);
    case 4:
      return static_cast<int>(static_cast<long long>(amount) * per_inch / 400);
    default:
      return 0;
  }
}

void Nothing() {}
void NothingInt(int) {}

// --- PC-PR201 ---------------------------------------------------------------------------------

void PrFeedStep(int units) {
  SendNumbered('T', units, 2, 99, "\r\n");
}

void PrPos(int unit, int field, int x, int y, int last) {
  DotPrinterState& s = g_printer;
  const PrintItem* it = ItemAt(unit);
  const int kind = it ? it->data_style : 0;
  const bool text = !last && (kind == 0 || kind == 1);
  const bool graphic = !last && !text;
  x = std::clamp(x, 0, 9999);
  if (graphic) ++s.graphics_since_feed, ++s.graphics_since_text;
  int move = y - s.current_y;
  if (move > 0) s.graphics_since_feed = 0;
  s.page_travel += move;
  if (move != 0) {
    s.last_x = 0;
    if (s.raised_line) {
      Send({CR});
      Send({ESC, 'e', '1', '1'});
      Send({ESC, 'f'});
      move -= 2 + s.band_height;
      s.raised_line = false;
    }
    if (move < 0) {
      Send({ESC, 'r'});
      for (int rest = -move; rest > 0; rest -= std::min(rest, 99)) PrFeedStep(std::min(rest, 99));
      Send({ESC, 'f'});
      engine::EngineLog(8, "<Pctl_POS> (Move_Y < 0) Move_Y[%d]\r\n", move);
    } else if (move > 0) {
      if (s.use_page_size_pr201 == 1)
        engine::EngineLog(8,
                          move > 99 ? "<Pctl_POS>, (Move_Y > 99), Move_Y[%d], fLineOutCnt[%d]\r\n"
                                    : "<Pctl_POS>, (Move_Y > 0), Move_Y[%d], fLineOutCnt[%d]\r\n",
                          move, s.line_out_cnt);
      if (s.use_page_size_pr201 == 1 && last && s.line_out_cnt < s.form_length) {
        Send({CR, FF});
        engine::EngineLog(8, "<Pctl_POS> \x8E\x9F\x95\xC5\x82\xD6\x82\xCC" "FF\r\n");
      } else {
        int rest = move;
        while (rest > 99) PrFeedStep(99), rest -= 99;
        PrFeedStep(rest);
        s.line_out_cnt += move;
      }
      if (last) {
        s.line_out_cnt = 0;
        engine::EngineLog(8, "<Pctl_POS>, (Move_Y > 0) \xC4\xB0\xC0\xD9\x89\xFC\x8Ds\xC4\xDE\xAF"
                             "\xC4\x90\x94\x8F\x89\x8A\xFA\x89\xBB fLineOutCnt[%d]\r\n",
                          s.line_out_cnt);
      }
    }
    Send({ESC, ']'});
  }
  if (move == 0 && s.double_height && !s.height_corrected) {
    Send({CR});
    move = -(s.band_height / 8);  // a mark: no paper moves
    s.height_corrected = true;
  }
  if (text && move == 0 && x < s.last_x) {
    Send({CR});
    if (s.double_height) {
      Send({ESC, 'r'});
      PrFeedStep(20);
      Send({ESC, 'f'});
    }
  }
  if (move == 0 && s.half_size && !s.half_corrected) {
    Send({ESC, 'F', '0', '0', '0', '0'});
    Send({CR});
    s.half_corrected = true;
  }
  if (move != 0) {
    s.last_x = 0;
    s.height_corrected = s.half_corrected = false;
    if (s.double_height) s.height_corrected = true;
  }
  if (!last) {
    bool check = false;
    if (graphic && s.graphics_since_feed > 0) check = true;
    if (text && s.graphics_since_text > 0) check = true, s.graphics_since_text = 0;
    if (check && x < s.unit_end_x) Send({CR});
  }
  s.last_x = x;
  s.unit_end_x = it ? it->right + x - it->x : x;
  SendNumbered('F', x, 4, 9999);
  s.current_y = y;
  s.lowest_y = std::max(s.lowest_y, y);
  if (!s.double_height) s.height_corrected = false;
  if (!s.half_size) s.half_corrected = false;
  if (FieldIsRule(field)) s.raised_line = false;
}

void PrFixedPitch(int) { Send({FS, '0', '4', 'S', '1', '0', '5'}); }

void PrKanjiMode() {
  if (g_printer.kanji_mode_sent) return;
  Send({ESC, 'K'});
  g_printer.kanji_mode_sent = true;
}

void PrScale(int a, int b, int c, int d) {
  Send({ESC, 'e', '1', '1'});
  ScaleStates(a, b, c, d);
}

void PrBold(int flag) {
  DotPrinterState& s = g_printer;
  if (flag && !s.bold_on) Send({ESC, '!'}), s.bold_on = true;
  if (!flag && s.bold_on) Send({ESC, '"'}), s.bold_on = false;
}

void PrDecorate(int reset, int f1, int f2, int f3, int f4, int f5) {
  DotPrinterState& s = g_printer;
  if (reset) f1 = f2 = f3 = f4 = f5 = 0;
  PrBold(f1);
  const bool any = f1 || f2 || f3 || f4 || f5;
  if (!any && s.decor_on) {
    Send({FS, 'c', ',', ',', '0', '.'});
    s.decor_on = false;
  }
  if (any) {
    std::string b{static_cast<char>(FS), 'c', ','};
    if (f1) b += ",1";
    if (f2) b += ",2";
    if (f3) b += ",3";
    if (f4) b += ",4";
    if (f5 && !f3 && !f4) b += ",5";
    b += '.';
    Send(b);
    s.decor_on = true;
  }
}

void PrRelMove(int dots) {
  const int n = std::max(0, static_cast<int>(dots * 0.75));
  Send({ESC, '\\', static_cast<uint8_t>(n % 256), static_cast<uint8_t>((n / 256) % 256)});
}

void PrSetX(int x) { SendNumbered('F', x, 4, 9999); }

void PrFeed(int kind, int amount) {
  DotPrinterState& s = g_printer;
  int rest = std::max(0, FeedUnits(kind, amount, 120));
  s.cut_sheet = plat::GetProfileInt(kIni, kSection, "CutSheetFeeder", 1);
  if (s.cut_sheet != 0) {
    Send({ESC, 'a'});
    s.feeder_selected = true;
  }
  do {
    const int step = std::min(rest, 99);
    PrFeedStep(step);
    rest -= step;
  } while (rest > 0);
}

void PrZeroFeedLF() { Send({ESC, 'T', '0', '0'}), Send({LF}); }
void PrZeroFeedCRLF() { Send({ESC, 'T', '0', '0'}), Send({CR, LF}); }

void FontOptionStates(int* flag) {
  DotPrinterState& s = g_printer;
  if (s.font_option == 0) {
    *flag = 0;
    s.font_option_on = s.font_option_off_sent = false;
  }
}

void PrFontOption(int flag) {
  DotPrinterState& s = g_printer;
  FontOptionStates(&flag);
  if (flag && !s.font_option_on) {
    Send({ESC, 'O', '1'});
    s.font_option_on = true, s.font_option_off_sent = false;
  } else if (!flag && !s.font_option_off_sent) {
    Send({ESC, 'O', '0'});
    s.font_option_off_sent = true, s.font_option_on = false;
  }
}

int Courier(const char* key, int def) {
  DotPrinterState& s = g_printer;
  if (s.courier == -100) s.courier = plat::GetProfileInt(kIni, kSection, key, def);
  return s.courier;
}

void PrFont(int kind) {
  const int n = kind == 6 ? 4 : kind == 3 ? 3 : kind == 1 ? Courier("CourierPR201", 2) : 0;
  Send({FS, '0', '6', 'F', '1', '-', '0', '0', static_cast<uint8_t>('0' + std::clamp(n, 0, 9))});
}

void PrParameterReset() {
  if (plat::GetProfileInt(kIni, kSection, "ParameterResetPR201", 0) == 1 &&
      g_printer.printer_started) {
    Send({ESC, 'c', '8'});
    engine::EngineLog(8, "<Pctl_ParameterReset>\r\n");
  }
}

void Emphasis() { g_printer.emphasis = true; }

bool VerticalItem() { return Layer().current_direction == 1; }

void PrKanji(int lead, int trail) {
  DotPrinterState& s = g_printer;
  const int jis = plat::SjisToJis(lead & 0xFF, trail & 0xFF);
  if (VerticalItem() && SmallKana((lead & 0xFF) << 8 | (trail & 0xFF)))
    PrSetX(s.last_x + (s.double_width ? 6 : 3));
  const uint8_t pair[2] = {static_cast<uint8_t>(jis >> 8), static_cast<uint8_t>(jis & 0xFF)};
  Out(pair, 2);
}

// Emphasis around bit images (ESC 'J' dddd and the column bytes that follow it).
void PrPutEscBuff() {
  DotPrinterState& s = g_printer;
  engine::EngineState& st = engine::State();
  const uint8_t* b = reinterpret_cast<const uint8_t*>(st.PrintBuff);
  const int n = st.print_fill;
  if (!s.emphasis || !b || n <= 0) return engine::PutEscBuff();
  if (n == 2 && b[0] == ESC && (b[1] == '!' || b[1] == '"')) {
    s.emph_bold = b[1] == '!';
    return engine::PutEscBuff();
  }
  bool image = false, starts = false;
  if (s.image_pending) {
    image = true;
    if (s.image_remaining > n)
      s.image_remaining -= n;
    else
      s.image_pending = false;
  } else if (n >= 6 && b[0] == ESC && b[1] == 'J') {
    image = starts = true;
    int columns = 0;
    for (int i = 2; i < 6; ++i) columns = columns * 10 + (b[i] >= '0' && b[i] <= '9' ? b[i] - '0' : 0);
    s.image_remaining = columns * 3;
    s.image_pending = n == 6;
  }
  if (!image) return engine::PutEscBuff();
  const std::string write(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
  st.print_fill = 0;
  if (!s.emph_bold && starts) engine::EscBuffWrite(2, "\x1B!");
  engine::EscBuffWrite(n, write.data());
  if (!s.emph_bold && !s.image_pending) engine::EscBuffWrite(2, "\x1B\"");
}

// --- ESC/P ----------------------------------------------------------------------------------------

void EsLineSpacingFeed(int units) { Send({ESC, '3', static_cast<uint8_t>(units)}), Send({CR, LF}); }

void EsPos(int unit, int field, int x, int y, int last) {
  DotPrinterState& s = g_printer;
  (void)last;
  const PrintItem* it = ItemAt(unit);
  x = std::max(0, x);
  int move = y - s.current_y;
  s.page_travel += move;
  if (move != 0) {
    s.last_abs_l = 999;
    if (s.raised_line) {
      // The line the double height took is made up once: a barcode or picture below it has
      // its every band moved by its own distance.
      move -= s.band_height;
      if (move == 0) s.raised_same_line = true;
      s.raised_line = false;
    }
  }
  if (move > 0) {
    int rest = move;
    while (rest > 255) EsLineSpacingFeed(255), rest -= 255;
    EsLineSpacingFeed(rest);
    Send({ESC, 'U', 0});
  } else if (move < 0) {
    for (int rest = -move; rest > 0; rest -= std::min(rest, 255))
      Send({ESC, 'j', static_cast<uint8_t>(std::min(rest, 255))});
    Send({ESC, '3', 0});
    Send({CR, LF});
  }
  if (move == 0) {
    if (s.half_size && !s.half_corrected) Send({CR}), s.half_corrected = true, s.last_x = 0;
    if (s.double_height && !s.height_corrected) Send({CR}), s.height_corrected = true, s.last_x = 0;
  }
  // The head stands on the line the double height reached into: back to its start.
  if (s.raised_same_line && it && s.current_y < it->y) Send({CR}), s.last_x = 0;
  if (move != 0) {
    s.height_corrected = s.half_corrected = false;
    if (s.double_height) s.height_corrected = true;
    s.last_x = 0;
  }
  const int n = x / 3, r = x % 3;
  const int nl = n % 256, nh = (n / 256) % 256;
  if (nl == s.last_abs_l && x < s.head_column) s.last_abs_l = 999;
  if (nl != s.last_abs_l || nh != s.last_abs_h) {
    Send({ESC, '$', static_cast<uint8_t>(nl), static_cast<uint8_t>(nh)});
    s.last_abs_l = nl, s.last_abs_h = nh;
  }
  if (r != 0) Send({ESC, '\\', static_cast<uint8_t>(r), 0});
  s.last_x = x;
  s.current_y = y;
  s.lowest_y = std::max(s.lowest_y, y);
  if (!s.double_height) s.height_corrected = false;
  if (!s.half_size) s.half_corrected = false;
  if (FieldIsRule(field)) s.raised_line = false;
}

void EsPica() { Send({ESC, 'P'}); }

void EsKanjiMode() {
  DotPrinterState& s = g_printer;
  if (s.kanji_mode_sent) return;
  s.kanji_mode_sent = true;
  s.kanji_print_mode &= ~1;
}

void EsScale(int a, int b, int c, int d) {
  DotPrinterState& s = g_printer;
  ScaleStates(a, b, c, d);
  a = std::min(a, 2), b = std::min(b, 2), c = std::min(c, 2), d = std::min(d, 2);
  int mode = s.kanji_print_mode & (1 | 0xC0);
  if (a == 2 * b) mode |= 8;
  if (c == 2 * d) mode |= 4;
  if (2 * a == b && 2 * c == d) mode |= 16;
  s.kanji_print_mode = mode;
}

void EsDecorate(int reset, int f1, int f2, int f3, int f4, int) {
  DotPrinterState& s = g_printer;
  if (f1 && !reset) {
    if (!s.bold_on) Send({ESC, 'E'}), s.bold_on = true;
  } else if (s.bold_on) {
    Send({ESC, 'F'}), s.bold_on = false;
  }
  if (f2 && !reset) {
    if (!s.italic_on) Send({ESC, '4'}), s.italic_on = true;
  } else if (s.italic_on) {
    Send({ESC, '5'}), s.italic_on = false;
  }
  int q = 0;
  if (!reset && f3 && f4)
    q = 3;
  else if (reset || !f4)
    q = f3 && !reset ? 1 : 0;
  else
    q = 2;
  Send({ESC, 'q', static_cast<uint8_t>(q)});
}

void EsRelRight(int dots) {
  const int n = std::max(0, dots);
  Send({ESC, '\\', static_cast<uint8_t>(n % 256), static_cast<uint8_t>((n / 256) % 256)});
}

void EsRelMove(int dots) { EsRelRight(static_cast<int>(dots * 0.75)); }

void EsLineFeed(int n) {
  if (n <= 0) return;
  while (n > 255) EsLineSpacingFeed(255), n -= 255;
  EsLineSpacingFeed(n);
}

void EsFeed(int kind, int amount) { EsLineFeed(FeedUnits(kind, amount, 180)); }

void EsZeroFeedLF() { Send({ESC, '3', 0}), Send({LF}); }
void EsZeroFeedCRLF() { Send({ESC, '3', 0}), Send({CR, LF}); }

void EsBold(int flag) {
  DotPrinterState& s = g_printer;
  if (flag && !s.bold_on) Send({ESC, 'E'}), s.bold_on = true;
  if (!flag && s.bold_on) Send({ESC, 'F'}), s.bold_on = false;
}

void EsFontOption(int flag) {
  DotPrinterState& s = g_printer;
  FontOptionStates(&flag);
  if (flag && !s.font_option_on) {
    Send({FS, 'k', 1});
    s.font_option_on = true, s.font_option_off_sent = false;
  } else if (!flag && !s.font_option_off_sent) {
    Send({FS, 'k', 0});
    s.font_option_off_sent = true, s.font_option_on = false;
  }
}

void EsFont(int kind) {
  const int n = kind == 6 ? 5 : kind == 1 ? Courier("CourierESCP", 2) : 0;
  Send({ESC, 'k', static_cast<uint8_t>(n)});
}

void EsUnidirectional() { Send({ESC, '<'}); }
void EsElite() { Send({ESC, 'M'}); }

// The emulation bytes: comma-separated hexadecimal items, each one byte (its low 8 bits; an
// item without a hexadecimal digit gives 0), sent in one write.
void EsEmulation(int flag) {
  char value[256] = {};
  plat::GetProfileStr(kIni, kSection, flag ? "StartEmulationESCP" : "EndEmulationESCP", "", value,
                      sizeof value);
  if (!value[0]) return;
  std::string bytes;
  unsigned item = 0;
  for (const char* p = value;; ++p) {
    if (*p == ',' || *p == '\0') {
      bytes.push_back(static_cast<char>(item & 0xFF));
      item = 0;
      if (*p == '\0') break;
      continue;
    }
    const char c = *p;
    if (c >= '0' && c <= '9') item = item * 16 + static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') item = item * 16 + static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') item = item * 16 + static_cast<unsigned>(c - 'A' + 10);
  }
  Send(bytes);
}

void EsKanji(int lead, int trail) {
  DotPrinterState& s = g_printer;
  const int jis = plat::SjisToJis(lead & 0xFF, trail & 0xFF);
  if (VerticalItem() && SmallKana((lead & 0xFF) << 8 | (trail & 0xFF)))
    Send({ESC, '\\', static_cast<uint8_t>(s.double_width ? 6 : 3), 0});
  const uint8_t pair[2] = {static_cast<uint8_t>(jis >> 8), static_cast<uint8_t>(jis & 0xFF)};
  Out(pair, 2);
}

// Line spacing and page length set no ink: a replayed line holds none of them.
bool SetsSpacing(const uint8_t* b, int n) {
  return n >= 2 && b[0] == ESC && (b[1] == '3' || b[1] == 'C');
}
// The paper leaves the line (a line feed, a form feed, a forward or reverse feed): a replay
// after it would strike the line's images where they are not.
bool FeedsPaper(const uint8_t* b, int n) {
  if (n <= 0) return false;
  if (b[0] == LF || b[0] == FF || b[0] == 0x0B) return true;
  return n >= 2 && b[0] == ESC && (b[1] == 'j' || b[1] == 'J');
}

// The kept line struck again where it printed (CR back to its start, then its bytes) when it
// holds a bit image, and forgotten.
void StrikeLineAgain() {
  DotPrinterState& s = g_printer;
  if (s.line_has_image && !s.line_dropped) {
    engine::EngineState& st = engine::State();
    // The write that ends the line goes after the second strike.
    const size_t fill = st.PrintBuff ? static_cast<size_t>(std::max(st.print_fill, 0)) : 0;
    const std::string pending(st.PrintBuff ? st.PrintBuff : "", fill);
    st.print_fill = 0;
    engine::EscBuffWrite(1, "\r");
    engine::EscBuffWrite(static_cast<int>(s.line.size()), s.line.data());
    if (!pending.empty()) memcpy(st.PrintBuff, pending.data(), pending.size());
    st.print_fill = static_cast<int>(pending.size());
  }
  s.line.clear();
  s.line_has_image = s.line_dropped = false;
}

// While EMPH holds, every line's bit images are struck a second time at the same place. The
// line is kept only while a page prints (from the end of its start commands to its end), so
// nothing of a page end, an eject or the next page's start is ever replayed.
void EsPutEscBuff() {
  DotPrinterState& s = g_printer;
  engine::EngineState& st = engine::State();
  const uint8_t* b = reinterpret_cast<const uint8_t*>(st.PrintBuff);
  const int n = st.print_fill;
  if (!s.emphasis || !b || n <= 0) return engine::PutEscBuff();
  // The column bytes of a bit image (sent in writes of their own after its command) are kept
  // whole: a write of them that begins with LF or FF is ink, not a feed.
  const bool image_data = s.image_remaining > 0;
  if (image_data) s.image_remaining -= std::min(n, s.image_remaining);
  if (!image_data && ((n == 2 && b[0] == CR && b[1] == LF) || FeedsPaper(b, n))) {
    StrikeLineAgain();
    return engine::PutEscBuff();
  }
  if (s.line_open && (image_data || !SetsSpacing(b, n)) && !s.line_dropped) {
    if (s.line.size() + static_cast<size_t>(n) > kEmphasisLineMax) {
      s.line.clear();
      s.line.shrink_to_fit();
      s.line_dropped = true;  // printed once: too long a line to keep
    } else {
      s.line.insert(s.line.end(), b, b + n);
    }
  }
  if (!image_data && n > 4 && b[0] == ESC && b[1] == '*') {
    // ESC '*' m nL nH: 24-dot modes (m 32 and up) carry 3 bytes a column, 8-dot ones 1.
    const int columns = b[3] | b[4] << 8;
    s.image_remaining = std::max(0, columns * (b[2] >= 32 ? 3 : 1) - (n - 5));
    if (s.line_open && b[2] == 39) s.line_has_image = true;
  }
  engine::PutEscBuff();
}

}  // namespace

bytes::detail::Gathered bytes::detail::g_gather;

bytes::Gathering::Gathering() { ++detail::g_gather.depth; }
bytes::Gathering::~Gathering() {
  if (--detail::g_gather.depth == 0) Flush();
}

void bytes::Flush() {
  detail::Gathered& g = detail::g_gather;
  if (g.fill == 0) return;
  const int n = static_cast<int>(g.fill);
  g.fill = 0;
  engine::EscBuffWrite(n, g.bytes);
}

namespace {
constexpr size_t kOutDirect = 64;
static_assert(kOutDirect <= sizeof bytes::detail::Gathered::bytes);
}  // namespace

void bytes::detail::OutSlow(const void* data, size_t n) {
  Gathered& g = g_gather;
  if (n == 0) return;
  // Bit-image data (240 bytes a write) gains nothing by a copy: it goes on at once.
  if (g.depth == 0 || n > kOutDirect) {
    Flush();
    engine::EscBuffWrite(static_cast<int>(n), data);
    return;
  }
  if (n > sizeof g.bytes - g.fill) Flush();
  memcpy(g.bytes + g.fill, data, n);
  g.fill += n;
}

void bytes::SendBytes(const void* data, size_t n) {
  engine::EngineState& st = engine::State();
  if (!st.PrintBuff) return;
  n = std::min<size_t>(n, engine::kPrintBuffSize - 1);
  if (!g_printer.emphasis) {
    // Both printers' PutEscBuff pass the line buffer on unchanged without emphasis: the bytes
    // go on from here, not copied into the line buffer first.
    st.print_fill = 0;
    Out(data, n);
    return;
  }
  // The emphasis road writes through the engine: what was gathered goes first.
  Flush();
  memcpy(st.PrintBuff, data, n);
  st.PrintBuff[n] = '\0';
  st.print_fill = static_cast<int>(n);
  Control().PutEscBuff();
}

DotPrinterState& Printer() { return g_printer; }

void OpenPageLine() { g_printer.line_open = true; }

void ClosePageLine() {
  if (!g_printer.line_open) return;
  g_printer.line_open = false;
  if (g_printer.line_has_image) Flush();  // what was gathered goes before the second strike
  StrikeLineAgain();
}

void UsePrinter(DotPrinterKind kind) {
  g_printer.kind = kind;
  g_printer.band_height = kind == DotPrinterKind::kEscp ? 24 : 18;
}

void ResetPrinterState() {
  const DotPrinterKind kind = g_printer.kind;
  g_printer = DotPrinterState{};
  UsePrinter(kind);
}

const PrinterControl& Pr201Control() {
  static const PrinterControl c = {
      PrPos,        PrFixedPitch,     Nothing,  PrKanjiMode,  Nothing,          PrScale,
      PrDecorate,   PrRelMove,        PrSetX,   PrFeed,       NothingInt,       PrZeroFeedLF,
      PrZeroFeedCRLF, PrBold,         PrFontOption, PrFont,   PrParameterReset, Nothing,
      Nothing,      NothingInt,       Emphasis, PrKanji,      PrPutEscBuff};
  return c;
}

const PrinterControl& EscpControl() {
  static const PrinterControl c = {
      EsPos,        NothingInt,       EsPica,   EsKanjiMode,  Nothing,          EsScale,
      EsDecorate,   EsRelMove,        EsRelRight, EsFeed,     EsLineFeed,       EsZeroFeedLF,
      EsZeroFeedCRLF, EsBold,         EsFontOption, EsFont,   Nothing,          EsUnidirectional,
      EsElite,      EsEmulation,      Emphasis, EsKanji,      EsPutEscBuff};
  return c;
}

const PrinterControl& Control() {
  return g_printer.kind == DotPrinterKind::kEscp ? EscpControl() : Pr201Control();
}

void Pctl_CR() { Send({CR}); }
void Pctl_CRLF() { Send({CR, LF}); }

void Pctl_FormLength(int lines, int entries) {
  const std::vector<uint8_t> b = FormLengthBytes(lines, entries);
  // At most 128 entries: 3 + 2 x 127 + 3 bytes, more than the line buffer holds.
  Out(b.data(), b.size());
  g_printer.form_length = lines * 20;
}

}  // namespace dotimpact
