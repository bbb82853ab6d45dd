// LIKE: "?" one character, "*" any run, "\" escapes, over Shift-JIS characters. The pattern
// becomes alternating literal and wildcard segments; the match builds a candidate text from
// the subject and compares it with the subject. A star reaches to the first occurrence of the
// literal that follows it and nothing is tried again (that is the language's rule). Patterns
// beyond the segment list or the work areas do not match.
#include "func_table.h"
#include "platform/sjis.h"

namespace fcl {
namespace {

struct Segment {
  char kind;         // '!' literal, '?' question marks, '*' a run with a star
  std::string text;  // literal bytes
  int marks = 0;     // question marks of a wildcard run
};

size_t CharLen(std::string_view s, size_t i) {
  return plat::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

bool Prepare(std::string_view p, std::vector<Segment>& segs) {
  size_t area = 0;
  bool run = false, star = false;
  int marks = 0;
  auto close_run = [&] {
    if (!run) return true;
    segs.push_back({star ? '*' : '?', "", marks});
    area += marks + (star ? 1 : 0) + 2;
    run = star = false;
    marks = 0;
    return true;
  };
  for (size_t i = 0; i < p.size();) {
    size_t n = CharLen(p, i);
    bool literal = true;
    if (n == 1 && p[i] == '\\') {
      close_run();
      ++i;
      if (i >= p.size()) break;  // a final backslash is dropped
      n = CharLen(p, i);
    } else if (n == 1 && (p[i] == '?' || p[i] == '*')) {
      literal = false;
      run = true;
      if (p[i] == '?') ++marks;
      if (p[i] == '*') star = true;
    }
    if (literal) {
      close_run();
      if (segs.empty() || segs.back().kind != '!') segs.push_back({'!', "", 0});
      segs.back().text.append(p.substr(i, n));
      area += n;
    }
    i += n;
  }
  close_run();
  for (const auto& s : segs) area += s.kind == '!' ? 2 : 0;
  return static_cast<int>(segs.size()) < kLikeSegments && area <= kLikeSegmentArea;
}

// First position from j at which lit matches s, character by character.
size_t Search(std::string_view s, size_t j, std::string_view lit) {
  if (lit.empty()) return std::string_view::npos;
  for (size_t start = j; start < s.size(); start += CharLen(s, start)) {
    size_t a = start, b = 0;
    while (b < lit.size() && a < s.size()) {
      size_t na = CharLen(s, a), nb = CharLen(lit, b);
      if (na != nb || s.substr(a, na) != lit.substr(b, nb)) break;
      a += na;
      b += nb;
    }
    if (b >= lit.size()) return start;
  }
  return std::string_view::npos;
}

bool Match(std::string_view s, std::string_view pattern) {
  std::vector<Segment> segs;
  if (!Prepare(pattern, segs)) return false;
  std::string k;
  size_t j = 0;
  const Segment* pending = nullptr;
  auto marks = [&](int count) {
    for (int q = 0; q < count; ++q) {
      if (j < s.size()) {
        size_t n = CharLen(s, j);
        k.append(s.substr(j, n));
        j += n;
      } else {
        k += '?';
      }
    }
  };
  for (const Segment& seg : segs) {
    if (seg.kind == '*') {
      pending = &seg;
    } else if (seg.kind == '?') {
      marks(seg.marks);
    } else {
      if (pending) {
        marks(pending->marks);
        size_t at = Search(s, j, seg.text);
        if (at != std::string_view::npos) {
          k.append(s.substr(j, at - j));
          j = at;
        } else {
          k.append(s.substr(j));
          j = s.size();
        }
        pending = nullptr;
      }
      for (size_t b = 0; b < seg.text.size();) {
        size_t n = CharLen(seg.text, b);
        if (j < s.size()) j += CharLen(s, j);
        k.append(seg.text, b, n);
        b += n;
      }
    }
    if (k.size() >= kLikeCandidate) return false;
  }
  if (pending) {
    marks(pending->marks);
    if (j < s.size()) k.append(s.substr(j));
  }
  if (k.size() >= kLikeCandidate) return false;
  return k == s;
}

}  // namespace

uint16_t HLike(const uint8_t* const* a, int, uint8_t* r) {
  SetBool(r, Match(ViewOf(a[0]), ViewOf(a[1])));
  return 0;
}

}  // namespace fcl
