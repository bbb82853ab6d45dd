// The link-field delimiter text (abi/link_delimiters.h).
#include "abi/link_delimiters.h"

#include <cstdio>

namespace paxabi {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A slash marks the kind and the rest is hex pairs: "/0D0A" is a front delimiter of bytes 0D 0A,
// "2C/" a back one. Slashes at both ends fail, since the second is left among the digits.
bool ParseEntry(std::string_view e, LinkDelimiter* out) {
  out->kind = kDelimiterPlain;
  if (!e.empty() && e.front() == '/') {
    out->kind = kDelimiterFront;
    e.remove_prefix(1);
  } else if (!e.empty() && e.back() == '/') {
    out->kind = kDelimiterBack;
    e.remove_suffix(1);
  }
  // Checked after the slash is removed, so a lone "/" is refused too.
  if (e.empty() || e.size() % 2 != 0) return false;
  out->bytes.clear();
  for (size_t i = 0; i < e.size(); i += 2) {
    int hi = HexValue(e[i]), lo = HexValue(e[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->bytes.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

}  // namespace

// All or nothing: one bad entry empties the list. Empty text succeeds with no delimiters, and one
// trailing comma is accepted, but "2C,,09" fails on its empty entry.
bool ParseLinkDelimiters(std::string_view text, std::vector<LinkDelimiter>* out) {
  out->clear();
  size_t from = 0;
  while (from < text.size()) {
    size_t comma = text.find(',', from);
    std::string_view entry =
        text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    LinkDelimiter d;
    if (!ParseEntry(entry, &d)) {
      out->clear();
      return false;
    }
    out->push_back(d);
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return true;
}

// A single delimiter 0D 0A gives "Delimiter Cnt=[1], Image=(2)0D,0A,"; the kind is not shown.
std::string LinkDelimiterImage(const std::vector<LinkDelimiter>& list) {
  std::string image = "Delimiter Cnt=[" + std::to_string(list.size()) + "], Image=";
  char buf[16];
  for (const LinkDelimiter& d : list) {
    snprintf(buf, sizeof buf, "(%d)", static_cast<int>(d.bytes.size()));
    image += buf;
    for (char c : d.bytes) {
      // Without the cast, a negative char such as 0x81 would print as FFFFFF81.
      snprintf(buf, sizeof buf, "%02X,", static_cast<unsigned char>(c));
      image += buf;
    }
  }
  return image;
}

}  // namespace paxabi
