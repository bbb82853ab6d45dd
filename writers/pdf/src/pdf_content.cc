// Content streams and the drawing primitives that fill them: the stream buffer with its
// optional Flate compression, the page transform, lines and boxes with their dash, width and
// fill tables, and the inline 1-bit images through which the engine's rasters reach a page.
//
// Every stream draws under "0.18 0 0 0.18 0 0 cm", so one unit is one engine dot.

#include <charconv>
#include <cmath>

#include "pdfwriter/pdf_writer.h"
#include "writercommon/flate.h"
#include "writercommon/format.h"
#include "writercommon/put_numbers.h"

namespace pdf {

using wc::Put;
using wc::PutInt;
using wc::PutPair;

using wc::AppendInt;
using wc::Fmt;

namespace {

constexpr size_t kStreamStep = 20480;
constexpr size_t kLengthWidth = 5;  // the "xxxxx" of "/Length xxxxx"
constexpr std::string_view kLengthMark = "/Length xxxxx";

int PatternOf(int fill) { return PdfFillPattern(fill); }

// Whether a fill kind paints anything; 9-11 and above 23 are outside the table and paint
// nothing, like kind 0.
bool Fills(int fill) { return fill == 1 || fill == 8 || fill == 17 || PatternOf(fill) > 0; }

int Grow(std::string& buf, size_t more) {
  try {
    if (buf.capacity() < buf.size() + more) buf.reserve(buf.size() + more + kStreamStep);
  } catch (...) {
    return 0;
  }
  return 1;
}

int LineState(int dash, int width, bool widthIsDots, int frame) {
  PdfLineState& ls = Doc().stream.line;
  if (dash < 0 || dash > 5) dash = 0;
  int mode = widthIsDots ? 1 : 0;
  if (ls.dash == dash && ls.width == width && ls.widthMode == mode && ls.frame == frame) return 1;
  int dots = width;
  if (!widthIsDots) dots = (width >= 0 && width <= 6) ? Settings().lineThick[width] : 1;
  ls.dash = dash;
  ls.width = width;
  ls.widthMode = mode;
  ls.frame = frame;
  // "<dots> w\r\n<dash>\r\n"
  const std::string& pattern = Settings().lineDash[dash];
  std::string out;
  out.reserve(16 + pattern.size());
  AppendInt(out, dots);
  out += " w\r\n";
  out += pattern;
  out += "\r\n";
  return PdfPutText(out);
}

std::string FillColour(int fill, int brightness) {
  if (fill == 1) return "0 0 0 rg\r\n";  // the form's solid black, as every writer prints it
  if (fill == 8) return "0.5 0.5 0.5 rg\r\n";
  if (fill == 17) {
    if (brightness <= 0) return "0 0 0 rg\r\n";
    if (brightness > 100) brightness = 100;
    std::string v = wc::FixedTrimmed(brightness / 100.0);
    return Fmt("%s %s %s rg\r\n", v, v, v);
  }
  int p = PatternOf(fill);
  if (p) return Fmt("1 1 1 rg\r\n/Pattern cs /P%d scn\r\n", p);
  return "";
}

}  // namespace


// The page offset: the form's adjustment and [PDF] AdjustX / AdjustY, a setting that may hold
// any int. Summed in 64 bits and kept within 2^28 dots (far off any page), so a position plus
// the offset still fits an int.
int PageOffset(long long v) {
  constexpr long long kMax = 1 << 28;
  return static_cast<int>(v < -kMax ? -kMax : v > kMax ? kMax : v);
}

void PdfSetGeometry(const PdfPaper& paper, int engineAdjustX, int engineAdjustY) {
  PdfGeometry& g = Doc().geometry;
  g.resolution = 400;
  g.pageHeight = PdfPageHeightDots(paper, 400);
  g.offsetX = PageOffset(0LL + engineAdjustX + Settings().adjustX);
  g.offsetY = PageOffset(0LL + Settings().adjustY - engineAdjustY);
}

int PdfScaleX(int value) {
  int r = Doc().geometry.resolution;
  return r == 400 ? value
                  : static_cast<int>(static_cast<long long>(value) * Settings().barcodeResol / 400);
}
int PdfScaleY(int value) { return PdfScaleX(value); }

void PdfResetLineState() { Doc().stream.line = PdfLineState(); }

int PdfBeginStream() {
  PdfDocumentState& d = Doc();
  PdfContentStream& s = d.stream;
  s = PdfContentStream();
  s.open = true;
  s.compress = Settings().useFlatDecode;
  try {
    if (s.compress) {
      s.staging = PdfSpareStreamBuffer();
      s.staging.reserve(kStreamStep);
    }
    s.buffer = PdfSpareStreamBuffer(!s.compress);
    s.buffer.reserve(kStreamStep);
    s.buffer = s.compress ? "<< /Length xxxxx /Filter /FlateDecode>>\r\nstream\r\n"
                          : "<< /Length xxxxx >>\r\nstream\r\n";
  } catch (...) {
    return 0;
  }
  s.contentStart = s.buffer.size();
  d.streamFlag = true;
  return 1;
}

int PdfPutBytesGrowing(const void* bytes, size_t count) {
  PdfContentStream& s = Doc().stream;
  std::string& target = s.compress ? s.staging : s.buffer;
  if (!Grow(target, count)) return 0;
  target.append(static_cast<const char*>(bytes), count);
  return 1;
}

bool PdfCloseStreamBody(std::string& buffer, size_t contentStart, std::string_view content,
                        bool flate) {
  try {
    buffer.append(content);
    size_t length = buffer.size() - contentStart;
    if (flate) buffer += "\r\n";
    buffer += "endstream";
    // The length goes right-aligned into the five characters; a longer length widens the
    // dictionary (the buffer is still in memory) instead of overrunning them.
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, static_cast<unsigned long long>(length));
    std::string number(digits, r.ptr);
    if (number.size() < kLengthWidth) number.insert(0, kLengthWidth - number.size(), ' ');
    size_t at = buffer.find(kLengthMark) + kLengthMark.size() - kLengthWidth;
    buffer.replace(at, kLengthWidth, number);
  } catch (...) {
    return false;
  }
  return true;
}

int PdfEndStream(int* object) {
  PdfDocumentState& d = Doc();
  PdfContentStream& s = d.stream;
  if (!s.open) return 0;
  d.streamFlag = false;
  const bool flate = Settings().useFlatDecode;
  int number = PdfBeginObjects(1);
  int ok = 1;
  if (s.compress && d.fd >= 0 && !d.failed &&
      PdfCompressLater(number, s.buffer, s.staging, s.contentStart)) {
    // Placed when it is compressed, in its turn; the number is this stream's from now on.
    d.nextObject = number + 1;
  } else if (d.failed) {
    ok = 0;  // placing the streams before it failed the document
  } else {
    std::string packed;
    if (s.compress) ok = wc::Flate(s.staging, &packed, wc::FlateEffort::kFast) ? 1 : 0;
    if (ok) ok = PdfCloseStreamBody(s.buffer, s.contentStart, packed, flate) ? 1 : 0;
    if (ok) ok = PdfWriteStreamObject(number, s.buffer);
  }
  if (ok && object) *object = number;
  PdfRecycleStreamBuffer(s.buffer);
  PdfRecycleStreamBuffer(s.staging);
  s = PdfContentStream();
  return ok;
}

int PdfDrawLine(int x1, int y1, int x2, int y2, int dash, int width, bool widthIsDots) {
  if (!LineState(dash, width, widthIsDots, Doc().stream.line.frame)) return 0;
  char path[64];  // "x1 y1 m\r\nx2 y2 l\r\nS\r\n"
  char* p = PutInt(path, PdfX(x1));
  *p++ = ' ';
  p = Put(PutInt(p, PdfY(y1)), " m\r\n");
  p = PutInt(p, PdfX(x2));
  *p++ = ' ';
  p = Put(PutInt(p, PdfY(y2)), " l\r\nS\r\n");
  return PdfPutBytes(path, static_cast<size_t>(p - path));
}

int PdfDrawBox(int x1, int y1, int x2, int y2, int corners, int cornerSize, int fill,
               int brightness, int frame, int dash, int width, int chamfer, bool widthIsDots) {
  bool framed = frame != 0;
  bool filled = Fills(fill);
  if (!framed && !filled) return 1;
  int lineDots = 1;
  if (framed) {
    if (!LineState(dash, width, widthIsDots, frame)) return 0;
    lineDots = widthIsDots ? width : (width >= 0 && width <= 6 ? Settings().lineThick[width] : 1);
  } else if (!LineState(dash, 0, false, frame)) {
    return 0;
  }
  std::string out = FillColour(fill, brightness);
  corners &= 0xF;
  int r = cornerSize < 0 ? 0 : cornerSize;
  // "x y" of a corner point on the page.
  auto pt = [&out](int x, int y) {
    AppendInt(out, PdfX(x));
    out += ' ';
    AppendInt(out, PdfY(y));
  };
  // A path segment: "x y <op>", or the curve "x1 y1 x2 y2 y" through a corner.
  auto to = [&](int x, int y, const char* op) {
    pt(x, y);
    out += op;
  };
  auto curve = [&](int xa, int ya, int xb, int yb) {
    pt(xa, ya);
    out += ' ';
    to(xb, yb, " y\r\n");
  };
  if (!corners || r == 0) {
    pt(x1, y2);
    out += ' ';
    AppendInt(out, x2 - x1);
    out += ' ';
    AppendInt(out, y2 - y1);
    out += " re\r\n";
  } else if (chamfer == 0) {
    bool tl = corners & 1, tr = corners & 2, bl = corners & 4, br = corners & 8;
    // Down the left side, along the bottom, up the right side, back along the top.
    to(tl ? x1 + r : x1, y1, " m\r\n");
    if (tl) curve(x1, y1, x1, y1 + r);
    to(x1, bl ? y2 - r : y2, " l\r\n");
    if (bl) curve(x1, y2, x1 + r, y2);
    to(br ? x2 - r : x2, y2, " l\r\n");
    if (br) curve(x2, y2, x2, y2 - r);
    to(x2, tr ? y1 + r : y1, " l\r\n");
    if (tr) curve(x2, y1, x2 - r, y1);
    to(tl ? x1 + r : x1, y1, " l\r\n");
  } else {
    bool tl = corners & 1, tr = corners & 2, bl = corners & 4, br = corners & 8;
    int c = static_cast<int>(r * 1.4142135623730951);
    if (tl) {
      to(x1 + c, y1, " m\r\n");
      to(x1, y1 + c, " l\r\n");
    } else {
      to(x1, y1, " m\r\n");
    }
    if (bl) {
      to(x1, y2 - c, " l\r\n");
      to(x1 + c, y2, " l\r\n");
    } else {
      to(x1, y2, " l\r\n");
    }
    if (br) {
      to(x2 - c, y2, " l\r\n");
      to(x2, y2 - c, " l\r\n");
    } else {
      to(x2, y2, " l\r\n");
    }
    if (tr) {
      to(x2, y1 + c, " l\r\n");
      to(x2 - c, y1, " l\r\n");
    } else {
      to(x2, y1, " l\r\n");
    }
    to(tl ? x1 + c : x1, y1, " l\r\n");
    // Close the square corner where the path started, so a wide frame has no notch there.
    if (!tl && framed && lineDots > 1) to(x1, y1 + lineDots / 2, " l\r\n");
  }
  out += framed && filled ? "B\r\n" : filled ? "f\r\n" : "S\r\n";
  return PdfPutText(out);
}

bool PdfOneBitGray() { return !Settings().noUseDeviceGray || !Settings().imageMask; }

std::string PdfInlineImageHeader(int width, int height) {
  std::string head = Fmt("BI\r\n/W %d\r\n/H %d\r\n/BPC 1\r\n", width, height);
  if (PdfOneBitGray()) head += "/CS /G\r\n";
  if (Settings().imageMask) head += "/IM true\r\n";
  return head + "ID ";
}

int D_BitmapPDF(int x, int y, int width, int height, const unsigned char* const* blocks,
                int blockCount, int lastBlockBytes, int blockBytes) {
  if (width <= 0 || height <= 0 || blockCount < 0 || (blockCount > 0 && !blocks)) return 1;
  std::string head =
      Fmt("q\r\n0 g\r\n%d 0 0 %d %d %d cm\r\n", width, height, PdfX(x), PdfY(y) - height) +
      PdfInlineImageHeader(width, height);
  if (!PdfPutText(head)) return 0;
  // The image needs exactly its rows; a raster that hands over fewer bytes is padded white,
  // more bytes are cut, so the inline image never runs into the operators after it.
  const size_t need = static_cast<size_t>((width + 7) / 8) * static_cast<size_t>(height);
  std::string rows;
  rows.reserve(need);
  for (int b = 0; b < blockCount && rows.size() < need; ++b) {
    int n = b == blockCount - 1 ? lastBlockBytes : blockBytes;
    if (!blocks[b] || n <= 0) continue;
    for (int i = 0; i < n && rows.size() < need; ++i) rows += static_cast<char>(~blocks[b][i]);
  }
  rows.resize(need, static_cast<char>(0xFF));
  if (!PdfPutBytes(rows.data(), rows.size())) return 0;
  return PdfPutText("\rEI\r\nQ\r\n");
}

}  // namespace pdf
