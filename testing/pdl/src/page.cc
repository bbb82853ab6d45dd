// The decoded page: bits, cells and the PBM form both ways.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "pdl/page.h"

namespace pdl {

Page::Page(int width, int height) : width_(std::max(width, 0)), height_(std::max(height, 0)) {}

uint8_t* Page::HoldRows(int rows) {
  rows = std::min(rows, height_);
  // resize grows the block geometrically, so a page drawn from the top down is copied a few
  // times only.
  if (held_ < rows) {
    bits_.resize(static_cast<size_t>(rows) * RowBytes());
    held_ = rows;
  }
  return bits_.data();
}

bool Page::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= Held()) return false;
  return bits_[static_cast<size_t>(y) * RowBytes() + static_cast<size_t>(x / 8)] &
         (0x80 >> (x % 8));
}

void Page::Set(int x, int y, bool black) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  if (!black && y >= Held()) return;
  uint8_t& b = HoldRows(y + 1)[static_cast<size_t>(y) * RowBytes() + static_cast<size_t>(x / 8)];
  uint8_t m = static_cast<uint8_t>(0x80 >> (x % 8));
  b = black ? (b | m) : (b & ~m);
}

// A byte at a time between the partial bytes at the ends: the decoders fill whole pages (a
// clip of the page's area, a paper-wide rule), millions of dots a call.
void Page::FillRect(int x0, int y0, int x1, int y1, bool black) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, width_), y1 = std::min(y1, black ? height_ : Held());
  if (x0 >= x1 || y0 >= y1) return;
  if (black) HoldRows(y1);
  const size_t row = RowBytes();
  const int first = x0 / 8, last = (x1 - 1) / 8;
  const uint8_t head = static_cast<uint8_t>(0xFF >> (x0 % 8));
  const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - (x1 - 1) % 8));
  for (int y = y0; y < y1; ++y) {
    uint8_t* r = bits_.data() + static_cast<size_t>(y) * row;
    auto put = [&](int at, uint8_t mask) {
      r[at] = black ? (r[at] | mask) : (r[at] & static_cast<uint8_t>(~mask));
    };
    if (first == last) {
      put(first, head & tail);
      continue;
    }
    put(first, head);
    if (last > first + 1)
      memset(r + first + 1, black ? 0xFF : 0, static_cast<size_t>(last - first - 1));
    put(last, tail);
  }
}

void Page::Overlay(const Page& other) {
  const int rows = std::min(height_, other.Held());
  const int columns = std::min(width_, other.width_);
  if (rows <= 0 || columns <= 0) return;
  HoldRows(rows);
  const size_t whole = static_cast<size_t>(columns / 8);
  const uint8_t part = static_cast<uint8_t>(0xFF00 >> (columns % 8));
  for (int y = 0; y < rows; ++y) {
    uint8_t* to = bits_.data() + static_cast<size_t>(y) * RowBytes();
    const uint8_t* from = other.bits_.data() + static_cast<size_t>(y) * other.RowBytes();
    for (size_t k = 0; k < whole; ++k) to[k] |= from[k];
    if (columns % 8) to[whole] |= from[whole] & part;
  }
}

std::string Page::Pbm() const {
  std::string out = "P4\n" + std::to_string(width_) + " " + std::to_string(height_) + "\n";
  out.append(reinterpret_cast<const char*>(bits_.data()), bits_.size());
  out.append(static_cast<size_t>(height_ - Held()) * RowBytes(), '\0');
  return out;
}

// Eight bytes a step: the sanitizer build runs this unoptimised over pages of megabytes.
long Page::Count() const {
  long n = 0;
  size_t i = 0;
  for (; i + 8 <= bits_.size(); i += 8) {
    uint64_t word;
    memcpy(&word, bits_.data() + i, 8);
    if (word) n += __builtin_popcountll(word);
  }
  for (; i < bits_.size(); ++i) n += __builtin_popcount(bits_[i]);
  return n;
}

bool ReadPbm(const std::string& bytes, Page* page) {
  size_t pos = 0;
  auto token = [&]() -> std::string {
    while (pos < bytes.size()) {
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (isspace(static_cast<unsigned char>(bytes[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
    size_t start = pos;
    while (pos < bytes.size() && !isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
    return bytes.substr(start, pos - start);
  };
  if (token() != "P4") return false;
  int w = atoi(token().c_str()), h = atoi(token().c_str());
  ++pos;  // the one blank before the bits
  size_t row = static_cast<size_t>((w + 7) / 8);
  if (w <= 0 || h <= 0 || bytes.size() < pos + row * static_cast<size_t>(h)) return false;
  *page = Page(w, h);
  // The rows as they are; the bits past the width in a row's last byte stay white, as Set
  // leaves them.
  memcpy(page->HoldRows(h), bytes.data() + pos, row * static_cast<size_t>(h));
  if (w % 8 != 0) {
    const uint8_t keep = static_cast<uint8_t>(0xFF00 >> (w % 8));
    for (size_t y = 0; y < static_cast<size_t>(h); ++y) page->bits_[y * row + row - 1] &= keep;
  }
  return true;
}

long UnmatchedDots(const Page& a, const Page& b, int reach, int dx, int dy) {
  const size_t arow = static_cast<size_t>((a.width_ + 7) / 8);
  const size_t brow = static_cast<size_t>((b.width_ + 7) / 8);
  const uint8_t* bits = b.bits_.data();
  long missing = 0;
  // Rows past those held are white: no dot of a there, and none of b to find.
  for (int y = 0; y < a.Held(); ++y) {
    const uint8_t* row = a.bits_.data() + static_cast<size_t>(y) * arow;
    for (size_t i = 0; i < arow; ++i) {
      if (row[i] == 0) continue;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = static_cast<int>(i) * 8 + bit;
        if (x >= a.width_ || !(row[i] & (0x80 >> bit))) continue;
        // b's dots of the square, cut to b's page (off it there is no dot).
        const int x0 = std::max(x + dx - reach, 0), x1 = std::min(x + dx + reach, b.width_ - 1);
        const int y0 = std::max(y + dy - reach, 0), y1 = std::min(y + dy + reach, b.Held() - 1);
        bool near = false;
        for (int by = y0; by <= y1 && !near; ++by) {
          const uint8_t* brow_bits = bits + static_cast<size_t>(by) * brow;
          for (int bx = x0; bx <= x1 && !near; ++bx) near = brow_bits[bx >> 3] & (0x80 >> (bx & 7));
        }
        missing += !near;
      }
    }
  }
  return missing;
}

namespace {

// Which blocks of a page hold ink, the page read `shift` dots lower.
struct InkBlocks {
  static constexpr int kSize = 10;
  int columns = 0, rows = 0;
  std::vector<uint8_t> ink;
  bool At(int bx, int by) const {
    return bx >= 0 && by >= 0 && bx < columns && by < rows &&
           ink[static_cast<size_t>(by) * columns + bx];
  }
};

InkBlocks BlocksOf(int width, int height, const std::vector<uint8_t>& bits, int shift) {
  InkBlocks b;
  b.columns = (width + InkBlocks::kSize - 1) / InkBlocks::kSize;
  b.rows = (height + InkBlocks::kSize - 1) / InkBlocks::kSize;
  b.ink.assign(static_cast<size_t>(b.columns) * b.rows, 0);
  const size_t row_bytes = static_cast<size_t>((width + 7) / 8);
  // The rows held; those below are white.
  const int held = row_bytes ? static_cast<int>(bits.size() / row_bytes) : 0;
  for (int y = 0; y < std::min(height, held); ++y) {
    const int by = y - shift;
    if (by < 0 || by >= height) continue;
    const uint8_t* row = bits.data() + static_cast<size_t>(y) * row_bytes;
    uint8_t* blocks = b.ink.data() + static_cast<size_t>(by / InkBlocks::kSize) * b.columns;
    for (size_t k = 0; k < row_bytes; ++k)
      for (int bit = 0; row[k] && bit < 8; ++bit) {
        const int x = static_cast<int>(k) * 8 + bit;
        if ((row[k] & (0x80 >> bit)) && x < width) blocks[x / InkBlocks::kSize] = 1;
      }
  }
  return b;
}

}  // namespace

double BlockAgreement(const Page& a, const Page& b, int dy) {
  const InkBlocks ba = BlocksOf(a.width_, a.height_, a.bits_, 0);
  const InkBlocks bb = BlocksOf(b.width_, b.height_, b.bits_, dy);
  long inked = 0, agreed = 0;
  for (int by = 0; by < ba.rows; ++by)
    for (int bx = 0; bx < ba.columns; ++bx) {
      if (!ba.At(bx, by)) continue;
      ++inked;
      bool near = false;
      for (int ny = -1; ny <= 1 && !near; ++ny)
        for (int nx = -1; nx <= 1 && !near; ++nx) near = bb.At(bx + nx, by + ny);
      agreed += near;
    }
  return inked ? static_cast<double>(agreed) / inked : 1.0;
}

const std::vector<Language>& Languages() {
  // One row per language; a new printer language adds its decode function here.
  static const std::vector<Language> languages = {
      {"escpage", DecodeEscPage},
      {"lips4", DecodeLips4},
      {"lips", DecodeLips},
      {"npdl", DecodeNpdl},
      {"rpdl", DecodeRpdl},
      {"pcl5", DecodePcl5},
      {"prescribe", DecodePrescribe},
      {"fmlbp", DecodeFmlbp},
      {"sato", DecodeSato},
      {"cappl", DecodeCappl},
      {"pr201", DecodePr201},
      {"escp", DecodeEscp},
      {"km708", DecodeKm708},
      {"km708b", DecodeKm708b},
  };
  return languages;
}

const Language* FindLanguage(const std::string& name) {
  for (const Language& l : Languages())
    if (name == l.name) return &l;
  return nullptr;
}

}  // namespace pdl
