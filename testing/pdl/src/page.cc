// The decoded page: bits, cells and the PBM form both ways.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "pdl/page.h"

namespace pdl {

Page::Page(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      bits_(static_cast<size_t>((width_ + 7) / 8) * static_cast<size_t>(height_)) {}

bool Page::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  size_t row = static_cast<size_t>((width_ + 7) / 8);
  return bits_[static_cast<size_t>(y) * row + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8));
}

void Page::Set(int x, int y, bool black) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  size_t row = static_cast<size_t>((width_ + 7) / 8);
  uint8_t& b = bits_[static_cast<size_t>(y) * row + static_cast<size_t>(x / 8)];
  uint8_t m = static_cast<uint8_t>(0x80 >> (x % 8));
  b = black ? (b | m) : (b & ~m);
}

void Page::FillRect(int x0, int y0, int x1, int y1, bool black) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, width_), y1 = std::min(y1, height_);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) Set(x, y, black);
}

std::string Page::Pbm() const {
  std::string out = "P4\n" + std::to_string(width_) + " " + std::to_string(height_) + "\n";
  out.append(reinterpret_cast<const char*>(bits_.data()), bits_.size());
  return out;
}

long Page::Count() const {
  long n = 0;
  for (uint8_t b : bits_) n += __builtin_popcount(b);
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
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (static_cast<uint8_t>(bytes[pos + static_cast<size_t>(y) * row + x / 8]) &
          (0x80 >> (x % 8)))
        page->Set(x, y);
  return true;
}

const std::vector<Language>& Languages() {
  // One row per language; a new printer language adds its decode function here.
  static const std::vector<Language> languages = {
      {"escpage", DecodeEscPage},
      {"lips4", DecodeLips4},
      {"lips", DecodeLips},
  };
  return languages;
}

const Language* FindLanguage(const std::string& name) {
  for (const Language& l : Languages())
    if (name == l.name) return &l;
  return nullptr;
}

}  // namespace pdl
