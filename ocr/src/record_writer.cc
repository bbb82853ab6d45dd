// Record layouts of "qzrline.txt" and "qzrword.txt". The blanks and widths of the text records
// are the layout form designers' import reads, so they are kept byte for byte, odd double
// blanks included. Texts are Shift-JIS.
#include "record_writer.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "ocr_limits.h"
#include "platform/sjis.h"

namespace formocr {

std::string PartMask(const RecordOptions& o) {
  std::string mask(static_cast<size_t>(o.mask_length), '0');
  if (o.mask_position >= 1 && o.mask_position <= o.mask_length) mask[o.mask_position - 1] = '1';
  return mask;
}

namespace {

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char small[256];
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  std::string out;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    out.resize(static_cast<size_t>(n) + 1);
    vsnprintf(out.data(), out.size(), fmt, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

// A direction found alone has no crossings to tabulate against: each band becomes the line
// through its middle (d = end - start, halved above 1).
void Thin(RuledLineRecord* r, int n, bool vertical) {
  for (int i = 0; i < n; ++i) {
    int16_t& a = vertical ? r[i].x1 : r[i].y1;
    int16_t& b = vertical ? r[i].x2 : r[i].y2;
    int d = b - a;
    if (d > 1) d /= 2;
    a = b = static_cast<int16_t>(a + d);
  }
}

void AppendLines(std::string& out, const RuledLineRecord* r, int n, const RecordOptions& o) {
  for (int i = 0; i < n; ++i) {
    if (r[i].kind == kNotALine) continue;
    int style = r[i].kind == kBroken ? 1 : 0;
    int width = r[i].thickness > kMaxLineWidth ? kMaxLineWidth : r[i].thickness;
    int x1 = r[i].x1 + o.x0, y1 = r[i].y1 + o.y0, x2 = r[i].x2 + o.x0, y2 = r[i].y2 + o.y0;
    if (o.mask_position == 0)
      out += Format("fLine %d %d %d %d %d %d 0 1\n", style, width, x1, y1, x2, y2);
    else
      out += Format(" Line %d %d 0 %d %d %d %d 0 \"%s\" 0 1\n", style, width, x1, y1, x2, y2,
                    PartMask(o).c_str());
  }
}

}  // namespace

std::string LineFileText(RuledLineRecord* horizontal, int hn, RuledLineRecord* vertical, int vn,
                         const RecordOptions& o) {
  if (hn <= 0 && vn <= 0) return "";
  if (hn <= 0) Thin(vertical, vn, true);
  if (vn <= 0) Thin(horizontal, hn, false);
  std::string out;
  if (hn > 0) {
    out += plat::Utf8ToSjis("＊＊＊＊＊ 水平方向罫線データ ＊＊＊＊＊") + "\n";
    AppendLines(out, horizontal, hn, o);
  }
  if (vn > 0) {
    out += plat::Utf8ToSjis("＊＊＊＊＊ 垂直方向罫線データ ＊＊＊＊＊") + "\n";
    AppendLines(out, vertical, vn, o);
  }
  return out;
}

// S(q): the first v of 10..960 whose cell v x 400 / 1440 is above q gives v - 1 (10 at v = 10).
int SizeForDots(int q) {
  for (int v = 10; v <= 960; ++v)
    if (q < v * 400 / 1440) return v == 10 ? 10 : v - 1;
  return 960;
}

int PitchOfSize(int s) { return s * 400 / 720; }

namespace {

// The text lines of the entries, each with whether it ended with a block end. A line is cut
// at kMaxTextLineBytes, never inside a double-byte character; text after the last line end
// is no line.
struct TextLine {
  std::string text;
  bool block_end = false;
};

std::vector<TextLine> GatherLines(const OcrResultEntry* e, int n) {
  static const std::string unknown = plat::Utf8ToSjis("〓");
  std::vector<TextLine> lines;
  std::string cur;
  auto add = [&cur](const std::string& piece) {
    if (cur.size() + piece.size() <= kMaxTextLineBytes) cur += piece;
  };
  for (int i = 0; i < n; ++i) {
    if ((e[i].c1 == 10 || e[i].c1 == 12) && e[i].c2 == 0) {
      lines.push_back({cur, e[i].c1 == 12});
      cur.clear();
    } else if (e[i].c1 == 32 && e[i].c2 == 0) {
      add(" ");
    } else if (e[i].c1 == 255 && e[i].c2 == 255) {
      add(unknown);
    } else if (e[i].c2 == 0) {
      add(std::string(1, static_cast<char>(e[i].c1)));
    } else {
      add(std::string{static_cast<char>(e[i].c1), static_cast<char>(e[i].c2)});
    }
  }
  return lines;
}

}  // namespace

std::optional<std::string> WordFileText(const OcrResultEntry* entries, int count, int direction,
                                        const ScanArea& area, const RecordOptions& o) {
  if (count <= 0) return std::nullopt;
  std::vector<TextLine> lines = GatherLines(entries, count);
  int longest = 0, nonempty = 0;
  for (const TextLine& l : lines) {
    if (l.text.empty()) continue;
    ++nonempty;
    if (static_cast<int>(l.text.size()) > longest) longest = static_cast<int>(l.text.size());
  }
  if (longest == 0) return std::string();
  const bool vertical = direction == 2;
  const int x1 = area.x1, y1 = area.y1, x2 = area.x2, y2 = area.y2;
  const int W = x2 - x1, H = y2 - y1;
  if ((vertical ? H : W) <= 0) return std::string();
  const int S = SizeForDots((vertical ? H : W) / longest);
  const int P = PitchOfSize(S);
  const std::string mask = o.mask_position ? PartMask(o) : "";
  const char* opening = "0  0  0  0  0  0  0  0  0  0 \"";
  auto closing = [&](const std::string& text) {
    std::string tail = text;
    if (o.mask_position) tail += "\" \"" + mask;
    return tail;
  };
  const char* ending = "\" 0 0 0 -1 -1 0 0";
  std::string out;
  int column = nonempty - 1;
  int y_sum = 0;
  bool first = true;
  for (const TextLine& l : lines) {
    if (!l.text.empty()) {
      const int length = static_cast<int>(l.text.size());
      if (vertical) {
        int end = y1 + o.y0 + (length / 2) * P;
        int x = x1 + o.x0 + P * column, y = y1 + o.y0;
        out += Format("%s %4d %d %4d %4d %3d %s%s%s\n",
                      o.mask_position ? " Text    0 1 1 1 1 " : "fText    0 1 1 1 1 ", end,
                      direction - 1, x, y, S, opening, closing(l.text).c_str(), ending);
        --column;
      } else {
        int s = S, m = 1;
        if (first) {
          // The first line is sized by its own width; too tall for the area, it is narrowed
          // by a width multiplier of 2 to 8 from the half pitch of that size.
          s = SizeForDots(W / length);
          if (PitchOfSize(s) > H) {
            const int h0 = PitchOfSize(s) / 2;
            for (m = 2; m <= 8; ++m) {
              s = SizeForDots(h0 / m);
              if (PitchOfSize(s) <= H) break;
            }
            if (m > 8) m = 8;
          }
        }
        const int h = PitchOfSize(s) / 2;
        int end = x1 + o.x0 + length * h * m;
        int x = x1 + o.x0, y = y1 + o.y0 + y_sum;
        out += Format("%s %d %s %4d %d %4d %4d %3d %s%s%s\n",
                      o.mask_position ? " Text    0 1 1" : "fText    0 1 1", m, "1", end,
                      direction - 1, x, y, s, opening, closing(l.text).c_str(), ending);
        y_sum += PitchOfSize(s);
        first = false;
      }
      if (l.block_end) break;
    }
  }
  return out;
}

}  // namespace formocr
