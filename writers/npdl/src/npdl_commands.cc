// The NPDL command emitters: one function per printer command, over the command tables. They
// check nothing and remember nothing; their callers keep the attribute cache. Most log their
// arguments first (level 5, only while debug logging is on).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "npdl_internal.h"
#include "npdl_texts.h"

namespace npdl {

// Emitters end in one of two calls: Bytes passes raw bytes with an explicit length to the print
// buffer, for pieces that have no terminator and for raster data, and Send passes a finished
// command string to engine::PutCommand. Each emitter writes its command at once, so bytes leave in
// call order. A length of zero writes nothing.
void Bytes(const void* data, size_t n) {
  if (n > 0) engine::EscBuffWrite(static_cast<int>(n), data);
}

void Send(const std::string& cmd) { engine::PutCommand(cmd); }

namespace {

// Indexed by line kind together with kLtLength. Kinds 2 and 3 share pattern 2 and differ only in
// length, so the two tables must be changed in step.
constexpr int kLtPattern[6] = {0, 3, 2, 2, 5, 6};
constexpr double kLtLength[6] = {0, 0.5, 0.4, 0.5, 1.8, 1.8};
constexpr int kLwTable[17] = {1, 1, 3, 4, 5, 7, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr const char* kPaperNames[8] = {"PC", "A5", "A4", "A3", "B5", "B4", "LT", "LP"};

// A size outside 0..7 falls back to index 2, A4.
const char* PaperName(int size) { return kPaperNames[size >= 0 && size <= 7 ? size : 2]; }

std::string Dir(int landscape) { return landscape ? "L" : "P"; }

}  // namespace

void Pctl_PM(int a, int b) {
  Log(5, kLogPM, a, b);
  Send(Fmt("PM%d,%d;", a, b));
}

// Kinds outside the table never reach here (the callers skip such lines).
void Pctl_LT(int kind) {
  // The clamped index serves the log alone, so an out-of-range kind cannot read past kLtLength
  // before the next check handles it.
  const int k = kind >= 0 && kind <= 5 ? kind : 0;
  Log(5, kLogLT, kind, kLtLength[k]);
  // Kind 0 and kinds outside the table send the bare LT; without parameters; kind 1 gives LT3,0.5;
  // instead.
  if (kind <= 0 || kind > 5) return Send("LT;");
  Send(Fmt("LT%d,%1.1f;", kLtPattern[kind], kLtLength[kind]));
}

void Pctl_LW(int width, int unit) {
  Log(5, kLogLW, width, unit);
  // With a non-zero unit the width goes out as given. Otherwise it is looked up: width 3 becomes
  // LW4; with unit 0 but LW3; with unit 1. Widths 7 to 16, and those outside the table, give 1.
  Send(Fmt("LW%d;", unit != 0 ? width : (width >= 0 && width <= 16 ? kLwTable[width] : 1)));
}

void Pctl_LINE(int x1, int y1, int x2, int y2) {
  Log(5, kLogLINE, x1, y1, x2, y2);
  // Both ends are absolute and the start is set by MA first, so the line does not depend on where
  // the previous command left the position.
  Send(Fmt("MA%d,%d;PA%d,%d,%d,%d;", x1, y1, x1, y1, x2, y2));
}

void Pctl_XX0() {
  Log(5, kLogXX0);
  Send("XX0;");
}
void Pctl_XX1() {
  Log(5, kLogXX1);
  Send("XX1;");
}
void Pctl_PP(int pattern) {
  Log(5, kLogPP, pattern);
  Send(Fmt("PP%d,1,1;", pattern));
}
void Pctl_SG(int a, int b) {
  Log(5, kLogSG, a, b);
  Send(Fmt("SG%d,%d;", a, b));
}

void Pctl_BOX(int x1, int y1, int x2, int y2, int edge) {
  Log(5, kLogBOX, x1, y1, x2, y2, edge);
  // Both formats take the same four numbers in the same order, so edge switches only between EA
  // and RA.
  Send(Fmt(edge != 0 ? "MA%d,%d;EA%d,%d;" : "MA%d,%d;RA%d,%d;", x1, y1, x2, y2));
}

// The outline clockwise from the left side; corners rounded ("AT") or cut ("PA").
void Pctl_BOXm(int X1, int Y1, int X2, int Y2, int K, int R, int H, int C) {
  Log(5, kLogBOXm, X1, Y1, X2, Y2, K, R, H, C);
  // The radius may not exceed half the shorter side, or two corners would overlap: a 100 by 40 box
  // with R 30 is drawn with R 20.
  const int m = std::min(abs(X2 - X1), abs(Y2 - Y1));
  R = std::min(R, m / 2);
  // With no radius left there is nothing to round or cut, so each corner takes its square branch.
  if (R == 0) K = 0;
  // Starts R short of the bottom left corner. Each corner step below begins where the one before
  // it stopped, R past the previous corner, and AT names no start point of its own. Keep the steps
  // in this order and keep their end points.
  Send(Fmt("MA%d,%d;", X1, Y2 - R));
  // K has one bit per corner: 1 top left, 2 top right, 8 bottom right, 4 bottom left. A square
  // corner without C is two separate lines, the first running H beyond the corner.
  if (K & 1)
    Send(C ? Fmt("PA%d,%d,%d,%d", X1, Y1 + R, X1 + R, Y1)
           : Fmt("AT%d,%d,%d,%d,%d;", X1, Y1, X1 + R, Y1, R));
  else if (C)
    Send(Fmt("PA%d,%d,%d,%d,%d,%d", X1, Y2 - R, X1, Y1, X1 + R, Y1));
  else
    Pctl_LINE(X1, Y2 - R, X1, Y1 - H), Pctl_LINE(X1, Y1, X1 + R, Y1);
  if (K & 2)
    Send(C ? Fmt("PA%d,%d,%d,%d,%d,%d", X1 + R, Y1, X2 - R, Y1, X2, Y1 + R)
           : Fmt("AT%d,%d,%d,%d,%d;", X2, Y1, X2, Y1 + R, R));
  else if (C)
    Send(Fmt("PA%d,%d,%d,%d,%d,%d", X1 + R, Y1, X2, Y1, X2, Y1 + R));
  else
    Pctl_LINE(X1 + R, Y1, X2 + H, Y1), Pctl_LINE(X2, Y1, X2, Y1 + R);
  // Bit 8 is tested before bit 4 because the path reaches the bottom right corner first.
  if (K & 8)
    Send(C ? Fmt("PA%d,%d,%d,%d,%d,%d", X2, Y1 + R, X2, Y2 - R, X2 - R, Y2)
           : Fmt("AT%d,%d,%d,%d,%d;", X2, Y2, X2 - R, Y2, R));
  else if (C)
    Send(Fmt("PA%d,%d,%d,%d,%d,%d", X2, Y1 + R, X2, Y2, X2 - R, Y2));
  else
    Pctl_LINE(X2, Y1 + R, X2, Y2 + H), Pctl_LINE(X2, Y2, X2 - R, Y2);
  if (K & 4)
    Send(C ? Fmt("PA%d,%d,%d,%d,%d,%d;", X2 - R, Y2, X1 + R, Y2, X1, Y2 - R)
           : Fmt("AT%d,%d,%d,%d,%d;", X1, Y2, X1, Y2 - R, R));
  else if (C)
    Send(Fmt("PA%d,%d,%d,%d,%d,%d;", X2 - R, Y2, X1, Y2, X1, Y2 - R));
  else
    Pctl_LINE(X2 - R, Y2, X1 - H, Y2), Pctl_LINE(X1, Y2, X1, Y2 - R);
}

void Pctl_CLOSED_PAINT(int x, int y) {
  Log(5, kLogCLOSED_PAINT, x, y);
  // PI carries no coordinates, so the point inside the area has to be set by MA just before it.
  Send(Fmt("MA%d,%d;PI,;", x, y));
}

void Pctl_POS(int x, int y) {
  Log(5, kLogPOS, x, y);
  Send(Fmt("%c%c%d,%d.", kFS, 'e', x, y));
}
void Pctl_CPYPOS(char from, char to) {
  Log(5, kLogCPYPOS, from, to);
  // The same e command as in Pctl_POS, with x and y left empty and the two characters in the
  // fields after them.
  FS(Fmt("e,,,%c,%c.", from, to));
}
void Pctl_POINT(int size) {
  Log(5, kLogPOINT, size);
  // The size is padded to four digits: 96 is sent as 0096.
  FS(Fmt("07S2-%04d", size));
}

void Pctl_LOG(int logic) {
  Log(5, kLogLOG, logic);
  static const char* const kLogic[4] = {"O.", "R.", "X.", "A."};
  const char head[2] = {kFS, 0x22};
  Bytes(head, 2);
  Bytes(kLogic[logic >= 0 && logic <= 3 ? logic : 0], 2);
}

void Pctl_ALADON(int distance, int direction, int angle) {
  Log(5, kLogALADON, distance, direction, angle);
  // Directions 0 to 3 turn the distance into a step along +x, +y, -x or -y: distance 50 in
  // direction 2 gives a-50,0. Other directions count as 0.
  static const int kDx[4] = {1, 0, -1, 0}, kDy[4] = {0, 1, 0, -1};
  const int d = direction >= 0 && direction <= 3 ? direction : 0;
  FS(Fmt("a%d,%d,%d.", distance * kDx[d], distance * kDy[d], angle));
}

void Pctl_ALADOF() {
  Log(5, kLogALADOF);
  FS("R");
}
void Pctl_PAIKA() {
  Log(5, kLogPAIKA);
  ESC("H");
}
void Pctl_KTATE() {
  Log(5, kLogKTATE);
  ESC("t");
}
void Pctl_KYOKO() {
  Log(5, kLogKYOKO);
  ESC("K");
}
void Pctl_BAI(int a, int b, int c, int d) {
  Log(5, kLogBAI, a, b, c, d);
  Send(Fmt("%c%s%d/%d,%d/%d,%s.", kFS, "m", a, b, c, d, "L"));
}

// Builds one list piece by piece: a non-zero argument adds its position number, not its value.
// With reset, d1 and d3 set, the text after FS is c,,0,0,1,3 and a closing period.
void Pctl_DEC(int reset, int d1, int d2, int d3, int d4, int d5, int d6, int d7) {
  Log(5, kLogDEC, d1, d2, d3, d4, d5, d6, d7);
  const char head[5] = {kFS, 'c', ',', ',', '0'};
  Bytes(head, 5);
  if (reset) Bytes(",0", 2);
  const int d[7] = {d1, d2, d3, d4, d5, d6, d7};
  for (int i = 0; i < 7; ++i)
    if (d[i]) {
      const char piece[2] = {',', static_cast<char>('1' + i)};
      Bytes(piece, 2);
    }
  Bytes(".", 1);
}

void Pctl_BRIGHT(int level) {
  Log(5, kLogBRIGHT, level);
  FS(Fmt("$%d.", level));
}
void Pctl_ACCENT(int on) {
  Log(5, kLogACCENT, on);
  ESC(on ? "!" : "\"");
}
void Pctl_SYOTAI(int typeface, int courier) {
  Log(5, kLogSYOTAI, typeface, courier);
  FS(typeface ? "06F2-200" : "06F2-000");
}
void Pctl_KANJI_CODE(int code) {
  Log(5, kLogKANJI_CODE, code);
  Send(Fmt("%c05F2-%d%d", kFS, 0, code));
}
void Pctl_HPOS_TEXT(int x) { ESC(Fmt("F%04d", x)); }
void Pctl_FS_t(int n) { FS(Fmt("t%02d.", n)); }
void Pctl_LINE_PITCH(int n) { ESC(Fmt("T%02d", n)); }
void Pctl_CR() { Bytes("\r", 1); }

void Pctl_TLINE(int x1, int y1, int x2, int y2) {
  Log(5, kLogTLINE, x1, y1, x2, y2);
  Send(Fmt("%cl%d,%d,%d,%d,L.", kFS, x1, y1, x2, y2));
}
void Pctl_TBOX(int x1, int y1, int x2, int y2) {
  Log(5, kLogTBOX, x1, y1, x2, y2);
  Send(Fmt("%cl%d,%d,%d,%d,B.", kFS, x1, y1, x2, y2));
}

void Pctl_TBOX_ROUND(int X1, int Y1, int X2, int Y2, int K, int R) {
  Log(5, kLogTBOX_ROUND, X1, Y1, X2, Y2, K, R);
  const int m = std::min(abs(X2 - X1), abs(Y2 - Y1));
  // A full set of rounded corners allows half the shorter side, a partial set only a third: a
  // shorter side of 40 limits R to 20 or 13.
  R = std::min(R, K == 15 ? m / 2 : m / 3);
  if (R == 0) K = 0;
  // All four corners fit in one command; any other mix is assembled from the pieces below.
  if (K == 15) return Send(Fmt("%cl%d,%d,%d,%d,R,,%d,%d.", kFS, X1, Y1, X2, Y2, R, R));
  auto corner = [&](const char* name, int a, int b, int c, int d) {
    Send(Fmt("%cl%d,%d,%d,%d,R,%s,%d,%d.", kFS, a, b, c, d, name, R, R));
  };
  // Same corner bits as Pctl_BOXm, but every piece carries its full coordinates, so none relies on
  // the position left by another. A square corner's two lines reach the corner itself and stop R
  // short of the neighbouring ones, which draw that stretch themselves.
  if (K & 1)
    corner("LT", X1, Y1, X2, Y2 - R);
  else
    Pctl_TLINE(X1, Y2 - R, X1, Y1), Pctl_TLINE(X1 + R, Y1, X1, Y1);
  if (K & 2)
    corner("TR", X1 + R, Y1, X2, Y2), corner("RT", X1, Y1, X2, Y2 - R);
  else
    Pctl_TLINE(X1 + R, Y1, X2, Y1), Pctl_TLINE(X2, Y1 + R, X2, Y1);
  if (K & 8)
    corner("RB", X1, Y1 + R, X2, Y2), corner("BR", X1 + R, Y1, X2, Y2);
  else
    Pctl_TLINE(X2, Y1 + R, X2, Y2), Pctl_TLINE(X2 - R, Y2, X2, Y2);
  if (K & 4)
    corner("BL", X1, Y1, X2 - R, Y2);
  else
    Pctl_TLINE(X1, Y2, X2 - R, Y2), Pctl_TLINE(X1, Y2, X1, Y2 - R);
}

void Pctl_TLINE_ATT(char style, int a, int b) {
  // The log needs a terminated string, so the single character gets a zero after it.
  const char letter[2] = {style, 0};
  Log(5, kLogTLINE_ATT, letter, a, b);
  // The two numbers are written without a separator, so each should be a single digit: 1 and 12
  // would read the same as 11 and 2.
  Send(Fmt("%c%c%c%c%s%d%d", kFS, '0', '4', 'L', std::string(1, style), a, b));
}

void Pctl_FORME_S() {
  Log(5, kLogFORME_S);
  FS("u1.");
}
void Pctl_FORME_E() {
  Log(5, kLogFORME_E);
  Send(std::string(1, kFS) + "U\r");
}
void Pctl_FORM_W() {
  Log(5, kLogFORM_W);
  FS("u2.");
}

void Pctl_DIR_AND_HOPPER_AND_SIZE(int landscape, int hopper, int size, int select) {
  Log(5, kLogHOPPER_SIZE, landscape, hopper, size, select);
  // Hopper 0 overrides the requested order: the hopper command goes first, then the size. The log
  // above still shows the caller's value.
  if (hopper == 0) select = 0;
  const std::string d = Dir(landscape);
  const std::string size_cmd = Fmt("%cf%s%s.", kFS, d, PaperName(size));
  const std::string hopper_cmd = Fmt("%cf%sC%d.", kFS, d, hopper);
  if (select == 1) {
    Send(size_cmd), Send(hopper_cmd);
  } else if (select == 2) {
    // One command holds both: portrait, hopper 1 and size 2 give fPC1A4 and a period.
    Send(Fmt("%cf%sC%d%s.", kFS, d, hopper, PaperName(size)));
  } else {
    Send(hopper_cmd), Send(size_cmd);
  }
}

void Pctl_DIR_AND_HOPPER(int landscape, int hopper) {
  Log(5, kLogHOPPER, landscape, hopper);
  Send(Fmt(landscape ? "%cfLC%d." : "%cfPC%d.", kFS, hopper));
}

void Pctl_MINI_MODE(int landscape, int kind) {
  Log(5, kLogMINI_MODE, landscape, kind);
  // Kind 0 sends nothing at all, while an unknown kind is sent as B4A4.
  if (kind == 0) return;
  static const char* const kNames[6] = {"", "LPB4.", "LPA4.", "A3A4.", "B4A4.", "UPA4."};
  FS(Fmt("f%s%s", Dir(landscape), kind >= 1 && kind <= 5 ? kNames[kind] : "B4A4."));
}

void Pctl_DuplexPut(int mode, int margin, int landscape) {
  Log(5, kLogDuplexPut, mode, margin, landscape);
  // The code depends on mode and orientation: modes 1, 2, 3 give 2, 1, 3 in portrait and 1, 4, 2
  // in landscape. Any other mode sends S with code 1. Mode 3, landscape, margin 25 ends as
  // B,F,2,20.
  int code = 1;
  if (mode == 1) code = landscape ? 1 : 2;
  else if (mode == 2) code = landscape ? 4 : 1;
  else if (mode == 3) code = landscape ? 2 : 3;
  margin = std::clamp(margin, 0, 20);
  Send(Fmt("%c'%c,F,%d,%d.", kFS, mode >= 1 && mode <= 3 ? 'B' : 'S', code, margin));
}

void Pctl_ImagePut(int x, int y, int width, int height, uint8_t** blocks, int count, int last,
                   int size) {
  Log(5, kLogImagePut, x, y, width, height);
  // Values are cut to 16 bits, so a negative position wraps: -1 is sent as 65535.
  const unsigned ux = static_cast<uint16_t>(x), uy = static_cast<uint16_t>(y);
  const unsigned uw = static_cast<uint16_t>(width), uh = static_cast<uint16_t>(height);
  // The byte count is announced from the dimensions, not summed from the blocks: 64 by 10 dots
  // announces 80. The blocks the caller passes must add up to that number.
  const std::string head = Fmt("%ce%d,%d.%ci%d,%d,0,1/1,1/1,%ld,400.", kFS, ux, uy, kFS, uw, uh,
                               static_cast<long>(uh) * (uw / 8));
  Bytes(head.data(), head.size());
  // Only the final block uses the length in last. A null block is skipped without filler bytes,
  // and a null list sends the header alone.
  for (int i = 0; blocks && i < count; ++i)
    if (blocks[i]) Bytes(blocks[i], static_cast<size_t>(i == count - 1 ? last : size));
}

void FormFeed() { Bytes("\f", 1); }

}  // namespace npdl
