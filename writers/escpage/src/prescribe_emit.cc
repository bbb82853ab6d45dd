// The PRESCRIBE command emitters: one command per call, the pen, dash and fill tables, the
// corner-point shapes and the text command with its quote splits and kanji shift codes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/sjis.h"
#include "prescribe_internal.h"
#include "writercommon/field_text.h"

namespace prescribe {

void Bytes(const void* data, size_t n) {
  if (n > 0) engine::EscBuffWrite(static_cast<int>(n), data);
}

void Cmd(const std::string& text) { engine::PutCommand(text); }

int PenWidth(int mode, int width) {
  static const int kDots[] = {1, 1, 2, 3, 4, 5, 7};
  if (mode != 0) return width;
  return width >= 0 && width <= 6 ? kDots[width] : 1;
}

int DashPattern(int pattern) {
  static const int kDash[] = {1, 4, 3, 2, 8, 10};
  return pattern >= 0 && pattern <= 5 ? kDash[pattern] : 1;
}

void FillCommand(int pattern) {
  static const int kFill[24] = {0, 1, 13, 16, 25, 19, 21, 27, 5,  0,  0,  0,
                                0, 0, 0,  0,  0,  17, 14, 17, 26, 20, 22, 2};
  if (pattern >= 24) return Cmd(Fmt("PAT %d;", pattern));
  const int v = pattern >= 0 ? kFill[pattern] : 0;
  if (v == 0)
    Cmd(Fmt("GPAT %0.4f;", 1.0));
  else
    Cmd(Fmt("PAT %d;", v));
}

void LinePath(int x1, int y1, int x2, int y2) {
  Cmd(Fmt("PMZP %d,%d;", x1, y1));
  Cmd(Fmt("PDZP %d,%d;", x2, y2));
}

void RectPath(int x1, int y1, int x2, int y2) {
  Cmd(Fmt("PMZP %d,%d;", x1, y1));
  Cmd(Fmt("PDRP %s;", Fmt("%d,%d,%d,%d,%d,%d", x2 - x1, 0, 0, y2 - y1, x1 - x2, 0)));
  Cmd("CLSP;");
}

// Corner bits: 1 top-left, 2 top-right, 4 bottom-left, 8 bottom-right.
void CornerPathPRESCRIBE(int x1, int y1, int x2, int y2, int flags, int r, int style) {
  const int e = std::min(r, std::min(abs(x2 - x1), abs(y2 - y1)) / 2);
  auto to = [](int x, int y) { Cmd(Fmt("PDZP %d,%d;", x, y)); };
  auto arc = [e](int cx, int cy, int a0, int a1) {
    Cmd(Fmt("PARC %d,%d,%d,%d,%d;", cx, cy, e, a0, a1));
  };
  if (style == 0) {
    Cmd(Fmt("PMZP %d,%d;", x1 + e, y1));
    if (flags & 1)
      arc(x1 + e, y1 + e, 90, 180);
    else
      to(x1, y1);
    if (flags & 4)
      arc(x1 + e, y2 - e, 180, 270);
    else
      to(x1, y2);
    if (flags & 8)
      arc(x2 - e, y2 - e, 270, 0);
    else
      to(x2, y2);
    if (flags & 2)
      arc(x2 - e, y1 + e, 0, 90);
    else
      to(x2, y1);
  } else {
    Cmd(Fmt("PMZP %d,%d;", x1, y1 + e));
    if (flags & 1)
      to(x1 + e, y1);
    else
      to(x1, y1);
    if (flags & 2)
      to(x2 - e, y1), to(x2, y1 + e);
    else
      to(x2, y1);
    if (flags & 8)
      to(x2, y2 - e), to(x2 - e, y2);
    else
      to(x2, y2);
    if (flags & 4)
      to(x1 + e, y2), to(x1, y2 - e);
    else
      to(x1, y2);
  }
  Cmd("CLSP;");
}

const ShiftCodes* KanjiShiftCodes(int mode) {
  static const ShiftCodes k11{"\x1bK", "\x1bN"}, k13{"\x1c&", "\x1c."}, k14{"\x1ap", "\x1aq"},
      k15{"\x1b$B", "\x1b(H"};
  switch (mode) {
    case 11:
      return &k11;
    case 13:
      return &k13;
    case 14:
      return &k14;
    case 15:
      return &k15;
  }
  return nullptr;
}

namespace {

// A control byte or DEL inside TEXT would be taken as a command byte by the printer.
char Printable(unsigned char c) { return c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c); }

// kind 1: delimited by single quotes; kind 2: by double quotes.
void PutTextRunPRESCRIBE(const std::string& piece, int kind) {
  if (piece.empty()) return;
  const char delim = kind == 2 ? '"' : '\'';
  const ShiftCodes* shift = KanjiShiftCodes(W().emulation_mode);
  std::string out;
  out.reserve(piece.size() + 16);
  if (!shift) {
    for (size_t i = 0; i < piece.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(piece[i]);
      if (plat::IsLeadByte(c) && i + 1 < piece.size()) {
        out += piece[i];
        out += piece[++i];
      } else {
        out += Printable(c);
      }
    }
    Cmd(Fmt(kind == 2 ? "TEXT \"%s\",E;" : "TEXT '%s',E;", out));
    return;
  }
  Cmd("TEXT ");
  out += delim;
  bool kanji = false;
  for (size_t i = 0; i < piece.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(piece[i]);
    if (plat::IsLeadByte(c) && i + 1 < piece.size()) {
      if (!kanji) out += shift->in;
      kanji = true;
      const int jis = plat::SjisToJis(c, static_cast<unsigned char>(piece[++i]));
      out += static_cast<char>(jis >> 8);
      out += static_cast<char>(jis & 0xFF);
    } else {
      if (kanji) out += shift->out;
      kanji = false;
      out += Printable(c);
    }
  }
  if (kanji) out += shift->out;
  out += delim;
  out += "E;";
  Bytes(out.data(), out.size());
}

}  // namespace

// A lead byte at the end of the text, or before a quote or a control byte, would swallow the
// byte after it: the printer would read the rest of the job as text. Such a lead byte goes as
// a blank.
void PutTextCommandPRESCRIBE(const std::string& data) {
  std::string text = data;
  wc::BlankUnsendable(&text);
  std::string piece;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (plat::IsLeadByte(c)) {
      if (text[i + 1] == '"' || text[i + 1] == '\'') {  // BlankUnsendable left a byte after it
        piece += ' ';
        continue;
      }
      piece += text[i];
      piece += text[++i];
      continue;
    }
    piece += text[i];
    if (c == '"' || c == '\'') {
      PutTextRunPRESCRIBE(piece, c == '"' ? 1 : 2);
      piece.clear();
    }
  }
  PutTextRunPRESCRIBE(piece, 1);
}

}  // namespace prescribe
