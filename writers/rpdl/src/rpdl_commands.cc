// The RPDL command primitives: one function per printer command. They check nothing and,
// but for Pctl_DEC, remember nothing; their callers keep the attribute cache.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/settings.h"
#include "engine/status.h"
#include "platform/profile.h"
#include "rpdl_internal.h"

namespace rpdl {

// The length is explicit, so zero bytes inside image data go through; a length of 0 never reaches
// the engine.
void Bytes(const void* data, size_t n) {
  if (n > 0) engine::EscBuffWrite(static_cast<int>(n), data);
}

void Send(const std::string& cmd) { engine::PutCommand(cmd); }

namespace {

// v * num / den rounded half away from zero.
int Scale(long v, long num, long den) {
  // Negative values are mirrored around zero, since plain division would truncate toward it. At
  // 240 dpi, 1 gives (480 + 400) / 800 = 1 and -1 gives -1.
  const long p = v * num;
  return static_cast<int>(p >= 0 ? (2 * p + den) / (2 * den) : -((-2 * p + den) / (2 * den)));
}

// A ratio with 0 in it counts as 1/1.
int Quotient(int num, int den) { return num == 0 || den == 0 ? 1 : num / den; }

const char* TypefaceName(int typeface) { return typeface != 0 ? "GOTHIC" : "CHUMINCYO"; }

}  // namespace

// Takes 1/400 inch: at 240 dpi 101 becomes 61, at 400 dpi it passes unchanged.
int ToDeviceUnit(int v) { return W().dpi240 ? Scale(v, 240, 400) : v; }
int FormToDeviceUnit(int size, int flag) {
  return W().dpi240 ? engine::ConvFormTo240(size, flag) : engine::ConvFormTo400(size, flag);
}
// Takes device dots, while To720 takes 1/400 inch whatever the resolution. 100 dots are 300 at 240
// dpi and 180 at 400 dpi, so a value already converted must not go through To720.
int ToImageUnit(int v) { return Scale(v, 720, W().dpi240 ? 240 : 400); }
int To720(int v400) { return Scale(v400, 720, 400); }

void Pctl_POS(int x, int y) {
  Log(5, kLogPos, x, y);
  Send(Fmt("%c%cH%d %c%cV%d ", kESC, kDC2, x, kESC, kDC2, y));
}
void Pctl_HPOS(int x) { Send(Fmt("%c%cH%d ", kESC, kDC2, x)); }
void Pctl_VPOS(int y) { Send(Fmt("%c%cV%d ", kESC, kDC2, y)); }

// A negative pitch (overlapping text) has no byte of its own: it is sent as 0. The longest the
// two-byte form holds is 16,253 (first byte 0x81 + 16,255 / 128 = 0xFF): a wider pitch is sent
// as that, never as a first byte that wraps.
void Pctl_PITCH(int n) {
  // Logged before the clamp, so the log shows the pitch the caller asked for.
  Log(5, kLogPitch, n);
  n = std::clamp(n, 0, 16253);
  // The added 1 keeps the byte from being 0: pitches 0 to 125 go out as 1 to 126.
  if (n <= 125) {
    const char b[3] = {kESC, kUS, static_cast<char>(n + 1)};
    return Bytes(b, 3);
  }
  // The two-byte form carries on from 126, sent as 0x82 0x01; 253 is 0x82 0x80 and 254 is 0x83
  // 0x01. The low byte stays within 1 to 128.
  const char b[4] = {kESC, kUS, static_cast<char>(0x81 + (n + 2) / 128),
                     static_cast<char>((n + 2) % 128 + 1)};
  Bytes(b, 4);
}

// A scale below 1 has no command of its own: it is sent as 1.
void Pctl_BAI(int x1, int x2, int y1, int y2, int r) {
  Log(5, kLogBai, x1, x2, y1, y2, r);
  // The y ratio fills the first and third numbers, the x ratio the second and fourth. Integer
  // division drops fractions, so 3/2 is sent as 1.
  const int h = std::max(Quotient(y1, y2), 1), v = std::max(Quotient(x1, x2), 1);
  Send(Fmt("%c%cX%d,%d,%d,%d ", kESC, kDC2, h, v, h, v));
}

// Compares all eight attributes with those last sent and returns before any output when they
// match. Otherwise each nonzero one is sent again, not just those that changed.
void Pctl_DEC(int reset, const int x[8]) {
  AttrCache& c = W().cache;
  if (std::equal(x, x + 8, c.dec)) return;
  Log(5, kLogDec, x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]);
  if (reset != 0) {
    Esc("X");
    // -1 matches no real rotation or scale, so the next comparison with the cache sends them
    // again.
    c.rotation = c.vscale = c.hscale = -1;
  }
  // Where a digit follows \x12 the literal is split, because a hex escape would take the digits 41
  // or 43 as its own.
  static const char* const kOn[7] = {"O", "\x12I-25 ", "\x12" "41 ", "W", "\x12" "43 ", "X", "X"};
  for (int i = 0; i < 7; ++i)
    if (x[i] != 0) Esc(kOn[i]);
  EscDc2(x[7] != 0 ? "W2,2 " : "W0,0 ");
  std::copy(x, x + 8, c.dec);
}

// Angle 0 turns the text back: Pctl_KANJIOUT passes it to undo the rotation Pctl_KANJIIN set.
void Pctl_KAITEN(int angle) {
  Log(5, kLogKaiten, angle);
  Send(Fmt("%c%cF%d,1 ", kESC, kDC2, angle));
  Send(Fmt("%c%cF%d ", kESC, kDC2, angle));
}

void Pctl_SYOTAI_POINT(int typeface, int size, int ank, int rotation) {
  WriterState& w = W();
  // Negative means not read yet, so the INI file is consulted once and the value kept for later
  // calls.
  if (w.courier < 0) {
    w.courier = plat::GetProfileInt("QZREPORT.INI", "TAVEL", "Courier", 1);
    // Only faces of the name table: any other value keeps COURIER 10.
    if (w.courier < 1 || w.courier > 6 || w.courier == 5) w.courier = 1;
  }
  Log(5, kLogSyotai, typeface, size, ank, rotation, w.courier);
  const long s = static_cast<long>(size) * 10;
  Send(Fmt("%c%cCZ,M,%ld,%ld@", kESC, kDC2, s, s));
  Send(Fmt("%s%c ", TypefaceName(typeface), kESC));
  // An ank with no face in the table leaves the CA selection as it was; only the CZ size and face
  // have been sent.
  if (ank < 1 || ank > 6 || ank == 5) return;
  static const char* const kAnk[7] = {"", "COURIER 10", "PRESTIGE ELITE 12", "LETTER GOTHIC 15",
                                      "BOLD FACE PS", "", "OCR B"};
  // The width depends on the face: for size 100 (s = 1000) it is 250 here, 600 for OCR B and 500
  // for the rest.
  if (ank == 4) {
    Send(Fmt("%c%cCA,M,%ld,%ld@", kESC, kDC2, s / 4, s));
  } else if (ank == 6 || (ank == 1 && w.courier == 6)) {
    const long wd = s * 6 / 10;
    Send(Fmt(s == 720 || s == 1200 ? "%c%cCA,R,%ld,%ld@" : "%c%cCA,M,%ld,%ld@", kESC, kDC2, wd, s));
  } else {
    Send(Fmt("%c%cCA,M,%ld,%ld@", kESC, kDC2, s / 2, s));
  }
  // An ank of 1 stands for the face set by Courier: with Courier=3 it sends LETTER GOTHIC 15.
  Send(Fmt("%s%c ", kAnk[ank == 1 && w.courier != 1 ? w.courier : ank], kESC));
}

// Reduce kinds without a code send nothing (a head alone would swallow the next command), but
// are logged as every call is.
void Pctl_MINI_MODE(int mode) {
  static const char* const kCode[8] = {"1 ", "2 ", "5 ", "6 ", "3 ", nullptr, "4 ", "7 "};
  Log(5, kLogMini, mode);
  if (mode < 0 || mode > 7 || !kCode[mode]) return;
  Send(Fmt("%c%cYM,", kESC, kDC2) + kCode[mode]);
}

void Pctl_KANJIIN(int r, int xdot, int ydot) {
  Log(5, kLogKanjiIn, r, xdot, ydot);
  Esc("K");
  if (r != 0) Pctl_KAITEN(r);
}

void Pctl_KANJIOUT(int r, int xdot, int ydot, int hor, int ver) {
  Log(5, kLogKanjiOut, r, xdot, ydot, hor, ver);
  Esc("N");
  if (r != 0) Pctl_KAITEN(0);
}

void Pctl_HANKAKU_IN(int rotation, int size, int cell, int typeface) {
  Esc("{");
  // Upright text needs only the mode switch. Sideways text also gets a new CZ size and a shifted
  // position.
  if (rotation != 90 && rotation != 270) return;
  const long s = static_cast<long>(size) * 10;
  Send(Fmt("%c%cCZ,M,%ld,%ld@", kESC, kDC2, s / 2, static_cast<long>(std::trunc(s * 1.6))));
  Send(Fmt("%s%c ", TypefaceName(typeface), kESC));
  // The tracked y moves together with the printer's, so later relative positions still agree.
  // Pctl_HANKAKU_OUT takes off cell / 3, not the cell / 5 added here: a cell of 30 adds 6, then
  // subtracts 10.
  W().y += cell / 5;
  Pctl_VPOS(W().y);
}

void Pctl_HANKAKU_OUT(int rotation, int size, int cell, int typeface) {
  Esc("}");
  if (rotation != 90 && rotation != 270) return;
  const long s = static_cast<long>(size) * 10;
  Send(Fmt("%c%cCZ,M,%ld,%ld@", kESC, kDC2, s, s));
  Send(Fmt("%s%c ", TypefaceName(typeface), kESC));
  W().y -= cell / 3;
  Pctl_VPOS(W().y);
}

void Pctl_TATE_ON() { EscDc2("&4 "); }
void Pctl_TATE_OFF() { EscDc2("&3 "); }
void Pctl_CR() {
  Log(5, kLogCr);
  Bytes("\r", 1);
}

// Does not set emulation_switched, which Pctl_HDD_RMDIR tests before calling this; keeping that
// flag is left to other code.
void Pctl_RPDL() {
  Log(5, kLogRpdl, W().emulation_change);
  if (W().emulation_change != 0)
    Send(Fmt("%c%c%c-1,1,1,@R00%c ", kESC, kDC2, '!', kESC));
  else
    Send(Fmt("%c%c%c1,1@R00%c ", kESC, kDC2, '!', kESC));
}

void Pctl_EmulationSelect(int index) {
  static const char* const kNames[11] = {"R00", "R98", "R16", "R55", "R52", "R35",
                                         "R01", "R73", "RPS", "RGL", "GL2"};
  // An unknown index is dropped without a log entry.
  if (index < 0 || index > 10) return;
  Log(5, kLogEmulation, kNames[index]);
  Send(Fmt("%c%c%c1,1@%s%c ", kESC, kDC2, '!', kNames[index], kESC));
}

void Pctl_ZAHYO_UNIT(int n) {
  Log(5, kLogZahyo, n);
  Send(Fmt("%c%c#%d ", kESC, kDC2, n));
}

// --- Vector mode --------------------------------------------------------------------------

void G_Segment(int x1, int y1, int x2, int y2) { Send(Fmt("MA%d,%d;PA%d,%d;", x1, y1, x2, y2)); }

void Pctl_LINE_ATT(int style, int width, int unit) {
  static const int kWidth[7] = {1, 1, 2, 4, 5, 7, 9};
  Log(5, kLogLineAtt, style, width, unit);
  Send(Fmt("LT%d;", style));
  // With unit 0 the width is an index into kWidth, and one outside 0 to 6 gives 1; otherwise it is
  // a width in 1/400 inch. Index 4 is 5, sent as 3 at 240 dpi.
  const int w = unit != 0 ? width : (width >= 0 && width <= 6 ? kWidth[width] : 1);
  Send(Fmt("LW%d;", ToDeviceUnit(w)));
}

// Patterns without a case go out under their own number, in the configured paint direction; 6 and
// 22 force direction 2.
void Pctl_PS(int pattern, int level) {
  const WriterState& w = W();
  int k = 1, code = pattern, dir = w.paint_dir;
  Log(5, kLogPs, pattern, level);
  switch (pattern) {
    case 1: k = 5, code = 64; break;
    case 2: code = 8; break;
    case 3: code = 10; break;
    case 4: code = 29; break;
    case 5: code = 7; break;
    case 6: code = 7, dir = 2; break;
    case 7: code = 34; break;
    case 8: code = 14; break;
    // The code falls as the level rises: level 1 gives 64, level 50 gives 32, and level 100
    // computes 0, which is raised to 1.
    case 17: k = 5, code = std::max(((101 - level) * 64) / 100, 1); break;
    case 18: code = 9; break;
    case 19: code = 11; break;
    case 20: code = 30; break;
    case 21: code = 4; break;
    case 22: code = 4, dir = 2; break;
    case 23: code = w.paint23 != 0 ? 56 : 13; break;
    default: break;
  }
  Send(Fmt("PS%d,%d,%d;", k, code, dir));
}

void Pctl_EM(int pattern, int mode) {
  Log(5, kLogEm, pattern, mode);
  Send(Fmt("EM%d,%d;", pattern != 0 ? 1 : 0, mode));
}

namespace {
// Caps the radius at half the shorter side so that opposite corners cannot overlap: a 100 by 40
// box with r = 30 gets 20.
int Limit(int x1, int y1, int x2, int y2, int r) {
  return std::min(r, std::min(std::abs(x2 - x1), std::abs(y2 - y1)) / 2);
}
}  // namespace

void G_Rect(int x1, int y1, int x2, int y2, int k, int r) {
  r = Limit(x1, y1, x2, y2, r);
  // CN rounds all four corners at once, so other corner masks draw square here. It is cleared
  // after the rectangle, or later ones would be rounded too.
  const bool round = k == 15 && r != 0;
  if (round) Send(Fmt("CN%d;", r));
  Send(Fmt("MA%d,%d;RA%d,%d;", x1, y1, x2, y2));
  if (round) Send("CN;");
}

void G_RoundFrame(int x1, int y1, int x2, int y2, int k, int r) {
  r = Limit(x1, y1, x2, y2, r);
  // The outline starts below the top-left corner and runs through top right, bottom right and
  // bottom left, hence the bit order 1, 2, 8, 4. A corner whose bit is clear is drawn through its
  // corner point.
  Send(Fmt("MA%d,%d;", x1, y1 + r));
  if (k & 1)
    Send(Fmt("AA%d,%d,-90;", x1 + r, y1 + r)), Send(Fmt("PA%d,%d;", x2 - r, y1));
  else
    Send(Fmt("PA%d,%d,%d,%d;", x1, y1, x2 - r, y1));
  if (k & 2)
    Send(Fmt("AA%d,%d,-90;", x2 - r, y1 + r)), Send(Fmt("PA%d,%d;", x2, y2 - r));
  else
    Send(Fmt("PA%d,%d,%d,%d;", x2, y1, x2, y2 - r));
  if (k & 8)
    Send(Fmt("AA%d,%d,-90;", x2 - r, y2 - r)), Send(Fmt("PA%d,%d;", x1 + r, y2));
  else
    Send(Fmt("PA%d,%d,%d,%d;", x2, y2, x1 + r, y2));
  if (k & 4)
    Send(Fmt("AA%d,%d,-90;", x1 + r, y2 - r)), Send(Fmt("PA%d,%d;", x1, y1 + r));
  else
    Send(Fmt("PA%d,%d,%d,%d;", x1, y2, x1, y1 + r));
}

void G_RoundPaint(int x1, int y1, int x2, int y2, int k, int r, int pattern, int mode) {
  r = Limit(x1, y1, x2, y2, r);
  // Frames are switched off while the pieces are filled, or each piece would show its own outline
  // inside the shape.
  Pctl_EM(pattern, 0);
  Send(Fmt("MA%d,%d;", x1, y1 + r));
  if (k & 1)
    Send(Fmt("FA%d,%d,-90;", x1 + r, y1 + r));
  else
    Send(Fmt("RA%d,%d;", x1 + r, y1)), Send(Fmt("MA%d,%d;", x1 + r, y1));
  // The full-height middle column; the full-width band between the corners follows later. For a
  // box 0,0 to 100,60 with r = 10 they cover x 10 to 90 and y 10 to 50, leaving four corner
  // squares for a wedge or a rectangle.
  Send(Fmt("RA%d,%d;", x2 - r, y2)), Send(Fmt("MA%d,%d;", x2 - r, y1));
  if (k & 2)
    Send(Fmt("FA%d,%d,-90;", x2 - r, y1 + r));
  else
    Send(Fmt("RA%d,%d;", x2, y1 + r)), Send(Fmt("MA%d,%d;", x2, y1 + r));
  Send(Fmt("RA%d,%d;", x1, y2 - r)), Send(Fmt("MA%d,%d;", x2, y2 - r));
  if (k & 8)
    Send(Fmt("FA%d,%d,-90;", x2 - r, y2 - r));
  else
    Send(Fmt("RA%d,%d;", x2 - r, y2));
  Send(Fmt("MA%d,%d;", x1 + r, y2));
  if (k & 4)
    Send(Fmt("FA%d,%d,-90;", x1 + r, y2 - r));
  else
    Send(Fmt("RA%d,%d;", x1, y2 - r));
  // Puts back the mode that BoxAttributes recorded in the cache, so the cache still matches the
  // printer.
  Pctl_EM(pattern, mode);
}

void G_RoundShape(int x1, int y1, int x2, int y2, int k, int r) {
  r = Limit(x1, y1, x2, y2, r);
  Send(Fmt("MA%d,%d;", x1, y1 + r));
  // A set bit cuts its corner straight by moving the point r along the edge; a clear bit keeps the
  // corner point. The four sends form a single GA command, open until the final semicolon, so
  // nothing may be sent between them.
  Send(Fmt("GA%d,%d,%d,%d,", k & 1 ? x1 + r : x1, y1, x2 - r, y1));
  Send(Fmt("%d,%d,%d,%d,", x2, k & 2 ? y1 + r : y1, x2, y2 - r));
  Send(Fmt("%d,%d,%d,%d,", k & 8 ? x2 - r : x2, y2, x1 + r, y2));
  Send(Fmt("%d,%d,%d,%d;", x1, k & 4 ? y2 - r : y2, x1, y1 + r));
}

}  // namespace rpdl
