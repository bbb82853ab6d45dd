// The password items of connect strings, masked for logs (see password_mask.h).
#include "platform/password_mask.h"

#include <algorithm>
#include <vector>

#include "platform/sjis.h"

namespace plat {
namespace {

constexpr std::string_view kMask = "********";

bool IsWordByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

size_t CharLength(std::string_view text, size_t at) {
  return IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

bool NamesPassword(std::string_view key) {
  for (std::string_view name : {"PWD", "PASSWORD", "PASSWD", "PASS"})
    if (SjisEqualNoCase(key, name)) return true;
  return false;
}

// Where a braced value that opens at text[open] ends: past its "}", or at the end of the
// text when it never closes (all of it is then taken for the secret).
size_t BracedEnd(std::string_view text, size_t open) {
  size_t i = open + 1;
  while (i < text.size()) {
    if (text[i] == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        i += 2;
        continue;
      }
      return i + 1;
    }
    i += CharLength(text, i);
  }
  return text.size();
}

// A '"' at text[at] closes a traced argument when a "," or ")" (or the line's end) follows.
bool ClosesArgument(std::string_view text, size_t at) {
  size_t i = at + 1;
  while (i < text.size() && IsSpaceOrTab(text[i])) ++i;
  return i == text.size() || text[i] == ',' || text[i] == ')' || IsLineEnd(text[i]);
}

size_t PlainEnd(std::string_view text, size_t from) {
  size_t i = from;
  while (i < text.size()) {
    char c = text[i];
    if (c == ';' || IsLineEnd(c) || (c == '"' && ClosesArgument(text, i))) return i;
    i += CharLength(text, i);
  }
  return text.size();
}

}  // namespace

size_t PasswordKeyEnd(std::string_view name) {
  // The name folded to upper-case ASCII, one byte per character, with each byte's end in name.
  std::string folded;
  std::vector<size_t> ends;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    size_t n = CharLength(name, i);
    char f = static_cast<char>(c);
    if (n == 2) {
      unsigned char t = static_cast<unsigned char>(name[i + 1]);
      // Full-width A-Z are 0x82 0x60-0x79, a-z 0x82 0x81-0x9A.
      f = c == 0x82 && t >= 0x60 && t <= 0x79   ? static_cast<char>('A' + (t - 0x60))
          : c == 0x82 && t >= 0x81 && t <= 0x9A ? static_cast<char>('A' + (t - 0x81))
                                                : '\x01';
    } else if (c >= 'a' && c <= 'z') {
      f = static_cast<char>(c - 'a' + 'A');
    }
    folded += f;
    i += n;
    ends.push_back(i);
  }
  size_t end = 0;
  for (std::string_view key : {"PASSWORD", "PASSWD", "PWD", "PASS"}) {
    size_t at = folded.find(key);
    if (at != std::string::npos) end = std::max(end, ends[at + key.size() - 1]);
  }
  return end;
}

std::string MaskConnectPasswords(std::string_view text) {
  std::string out;
  size_t copied = 0;
  bool after_word = false;  // the previous character belongs to a word
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!IsWordByte(c) || after_word) {
      after_word = IsWordByte(c);
      i += CharLength(text, i);
      continue;
    }
    size_t key_end = i;
    while (key_end < text.size() && IsWordByte(static_cast<unsigned char>(text[key_end])))
      ++key_end;
    size_t eq = key_end;
    while (eq < text.size() && IsSpaceOrTab(text[eq])) ++eq;
    if (eq == text.size() || text[eq] != '=' || !NamesPassword(text.substr(i, key_end - i))) {
      after_word = true;
      i = key_end;
      continue;
    }
    size_t value = eq + 1;
    while (value < text.size() && IsSpaceOrTab(text[value])) ++value;
    size_t end = value < text.size() && text[value] == '{' ? BracedEnd(text, value)
                                                           : PlainEnd(text, value);
    if (end > value) {
      out.append(text.substr(copied, value - copied));
      out += kMask;
      copied = end;
    }
    after_word = false;
    i = end > value ? end : value;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace plat
