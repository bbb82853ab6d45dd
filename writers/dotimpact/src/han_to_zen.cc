// Half-width to full-width JIS: the JIS X 0208 code of the full-width character that stands
// for a half-width character of code page 932. The row byte is the result; the cell byte is
// shared with the caller, who stores the character there first, so digits and letters (row
// 0x23, the same cell) leave it alone.
#include "dotimpact/dot_layer.h"
#include "engine/text_placement.h"
#include "platform/sjis.h"

namespace dotimpact {
namespace {

unsigned char g_cell = 0;

// The symbols of 0x20 to 0x7E, all in row 0x21: the cell byte of each (0: a digit or letter).
// The double quote is the voiced-sound mark, the apostrophe the prime, the backslash the yen
// sign and the tilde the wave dash, as the printers print them.
constexpr unsigned char kSymbolCell[0x5F] = {
    0x21, 0x2A, 0x2B, 0x74, 0x70, 0x73, 0x75, 0x6C,  // blank ! " # $ % & '
    0x4A, 0x4B, 0x76, 0x5C, 0x24, 0x5D, 0x25, 0x3F,  // ( ) * + , - . /
    0,    0,    0,    0,    0,    0,    0,    0,     // 0 to 7
    0,    0,    0x27, 0x28, 0x63, 0x61, 0x64, 0x29,  // 8 9 : ; < = > ?
    0x77, 0,    0,    0,    0,    0,    0,    0,     // @ A to G
    0,    0,    0,    0,    0,    0,    0,    0,     // H to O
    0,    0,    0,    0,    0,    0,    0,    0,     // P to W
    0,    0,    0,    0x4E, 0x6F, 0x4F, 0x30, 0x32,  // X Y Z [ \ ] ^ _
    0x46, 0,    0,    0,    0,    0,    0,    0,     // ` a to g
    0,    0,    0,    0,    0,    0,    0,    0,     // h to o
    0,    0,    0,    0,    0,    0,    0,    0,     // p to w
    0,    0,    0,    0x50, 0x43, 0x51, 0x41,        // x y z { | } ~
};

}  // namespace

unsigned char& HanZenCell() { return g_cell; }

int HanToZenJis(unsigned c) {
  c &= 0xFF;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 0x23;
  if (c >= 0x20 && c <= 0x7E) {
    g_cell = kSymbolCell[c - 0x20];
    return 0x21;
  }
  if (c >= 0xA1 && c <= 0xDF) {
    // The katakana's full-width Shift-JIS form, as JIS.
    const int sjis = engine::HanKanaToZen(static_cast<int>(c));
    const int jis = plat::SjisToJis(sjis >> 8, sjis & 0xFF);
    g_cell = static_cast<unsigned char>(jis & 0xFF);
    return jis >> 8;
  }
  return 0;
}

}  // namespace dotimpact
