// Shift-JIS helpers. The cut and case rules here are the ones every caller relies on; iconv is
// used only to cross to UTF-8 and EUC-JP at the edges.
#include "platform/sjis.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

size_t SjisCutLength(std::string_view text, size_t max_bytes) {
  // Every character of a text that fits fits: only a longer one is walked.
  if (text.size() <= max_bytes) return text.size();
  size_t i = 0;
  while (i < text.size()) {
    size_t n = (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    if (i + n > max_bytes) break;
    i += n;
  }
  return i;
}

bool SjisIsTrailAt(std::string_view text, size_t pos) {
  size_t i = 0;
  while (i < text.size() && i < pos) {
    i += (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
  }
  return i > pos;
}

size_t SjisFind(std::string_view text, std::string_view what) {
  for (size_t i = 0; i + what.size() <= text.size();) {
    if (text.compare(i, what.size(), what) == 0) return i;
    i += (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
  }
  return std::string_view::npos;
}

void SjisUpperInPlace(char* text, size_t n) {
  // Command texts and field names are mostly ASCII: eight bytes at a time while none has its
  // high bit set (no lead byte among them), so no double-byte character starts in the block.
  size_t i = 0;
  constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    memcpy(&v, text + i, 8);
    if (v & kHigh) break;
    // The high bit of a byte: at least 'a' and not past 'z' (no byte carries into the next).
    const uint64_t lower = (v + kOnes * (0x80 - 'a')) & ~(v + kOnes * (0x80 - 'z' - 1)) & kHigh;
    v ^= lower >> 2;  // 0x80 >> 2 is the case bit
    memcpy(text + i, &v, 8);
  }
  for (; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (static_cast<unsigned char>(c - 'a') < 26) text[i] = static_cast<char>(c - 'a' + 'A');
    } else if (IsLeadByte(c) && i + 1 < n) {
      ++i;
    }
  }
}

void SjisUpperInPlace(std::string* text) { SjisUpperInPlace(text->data(), text->size()); }

std::string SjisUpper(std::string_view text) {
  std::string out(text);
  SjisUpperInPlace(&out);
  return out;
}

// Byte by byte as SjisUpper would fold each side, without making the folded copies: this
// compare runs for every verb and field name a job looks up.
int SjisCompareNoCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  bool trail_a = false, trail_b = false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    unsigned char fa = ca, fb = cb;
    if (trail_a) {
      trail_a = false;
    } else if (IsLeadByte(ca) && i + 1 < a.size()) {
      trail_a = true;
    } else if (ca >= 'a' && ca <= 'z') {
      fa = static_cast<unsigned char>(ca - 'a' + 'A');
    }
    if (trail_b) {
      trail_b = false;
    } else if (IsLeadByte(cb) && i + 1 < b.size()) {
      trail_b = true;
    } else if (cb >= 'a' && cb <= 'z') {
      fb = static_cast<unsigned char>(cb - 'a' + 'A');
    }
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SjisEqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SjisCompareNoCase(a, b) == 0;
}

namespace {

const iconv_t kNoHandle = reinterpret_cast<iconv_t>(-1);

// Opening a handle costs far more than a short conversion (a page image converts thousands of
// texts), so handles are kept for reuse: a conversion takes one of its pair of character sets
// from the pool (or opens one) and gives it back, so no two threads share one. A handle given
// back is put in its initial state first, so a conversion that stopped half-way leaves nothing
// behind. The pool lives with the library and closes its handles when the library goes: a
// per-thread holder's destructor would outlive a library unloaded before its threads end.
class HandlePool {
 public:
  ~HandlePool() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Kept& k : kept_) iconv_close(k.cd);
    kept_.clear();
    gone_ = true;
  }
  iconv_t Take(const char* to, const char* from) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t i = kept_.size(); i-- > 0;) {
        if (kept_[i].to != to || kept_[i].from != from) continue;
        iconv_t cd = kept_[i].cd;
        kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
        return cd;
      }
    }
    return iconv_open(to, from);
  }
  void Give(const char* to, const char* from, iconv_t cd) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::lock_guard<std::mutex> lock(mutex_);
    if (gone_ || kept_.size() >= kKept) {
      iconv_close(cd);
      return;
    }
    kept_.push_back({to, from, cd});
  }

 private:
  struct Kept {
    std::string to, from;
    iconv_t cd;
  };
  static constexpr size_t kKept = 64;  // beyond this many at once, a handle is closed after use
  std::mutex mutex_;
  std::vector<Kept> kept_;
  bool gone_ = false;
};

HandlePool& Pool() {
  static HandlePool pool;
  return pool;
}

// A handle taken for one conversion, given back on every way out.
class Handle {
 public:
  Handle(const char* to, const char* from) : to_(to), from_(from), cd_(Pool().Take(to, from)) {}
  ~Handle() {
    if (cd_ != kNoHandle) Pool().Give(to_, from_, cd_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  iconv_t get() const { return cd_; }

 private:
  const char* to_;
  const char* from_;
  iconv_t cd_;
};

// One conversion through iconv. Non-strict: an unconvertible or invalid sequence becomes the
// replacement and conversion goes on at the next byte (a whole character for a valid but
// unmappable double-byte code), so nothing after it is dropped.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view in,
                                   bool strict, std::string_view replacement,
                                   int* replaced = nullptr) {
  Handle handle(to, from);
  iconv_t cd = handle.get();
  if (cd == kNoHandle) return std::nullopt;
  std::string out;
  out.reserve(in.size() * 2 + 8);
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[1024];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, dst - buf);
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (strict) return std::nullopt;
    out.append(replacement);
    if (replaced) ++*replaced;
    size_t skip = 1;
    // Skip a whole double-byte character of a Shift-JIS source when its trail is present.
    unsigned char c = static_cast<unsigned char>(*src);
    if (std::string_view(from) == "CP932" && left >= 2 && IsLeadByte(c)) {
      skip = 2;
    } else if (std::string_view(from) == "UTF-16LE" && left >= 2) {
      // A unit, or both of a surrogate pair.
      unsigned char high = static_cast<unsigned char>(src[1]);
      skip = high >= 0xD8 && high <= 0xDB && left >= 4 ? 4 : 2;
    } else if (std::string_view(from) == "UTF-8" && c >= 0xC2 && c <= 0xF4) {
      // A valid but unmappable character: skip its continuation bytes as well.
      size_t n = c >= 0xF0 ? 4 : (c >= 0xE0 ? 3 : 2);
      skip = 1;
      while (skip < n && skip < left && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80)
        ++skip;
    }
    src += skip;
    left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* dst = buf;
  size_t room = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &room);
  out.append(buf, dst - buf);
  return out;
}

}  // namespace

std::string SjisToUtf8(std::string_view s) {
  return Convert("UTF-8", "CP932", s, false, "\xEF\xBF\xBD").value_or("");
}
std::string Utf8ToSjis(std::string_view s) {
  return Convert("CP932", "UTF-8", s, false, "?").value_or("");
}
std::string SjisToEuc(std::string_view s) {
  // CP932 -> UTF-8 -> EUC-JP keeps the NEC and IBM extensions that have an EUC-JP home.
  return Convert("EUC-JP", "UTF-8", SjisToUtf8(s), false, "?").value_or("");
}
std::string EucToSjis(std::string_view s) {
  return Utf8ToSjis(Convert("UTF-8", "EUC-JP", s, false, "\xEF\xBF\xBD").value_or(""));
}
bool IsSjisCharset(std::string_view charset) {
  for (std::string_view name : {"CP932", "SJIS", "SHIFT_JIS", "SHIFT-JIS", "MS932", "WINDOWS-31J",
                                "MS_KANJI", "CSSHIFTJIS", "IBM-943"})
    if (SjisEqualNoCase(charset, name)) return true;
  return false;
}

// Other character sets pass through UTF-8, whose unmappable characters are skipped whole.
std::optional<std::string> ToSjis(std::string_view text, const char* charset, int* replaced) {
  std::string_view cs = charset;
  if (SjisEqualNoCase(cs, "UTF-8") || SjisEqualNoCase(cs, "UTF8")) {
    // ASCII is the same bytes in both (a database's numbers and codes, most of its texts).
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }))
      return std::string(text);
    return Convert("CP932", "UTF-8", text, false, "?", replaced);
  }
  if (IsSjisCharset(cs)) return std::string(text);
  bool utf16 = SjisEqualNoCase(cs, "UTF-16LE");
  if (utf16 && text.size() % 2 == 0) {  // ASCII units likewise, one byte each
    std::string ascii;
    ascii.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
      if ((text[i] & 0x80) || text[i + 1]) break;
      ascii += text[i];
    }
    if (ascii.size() * 2 == text.size()) return ascii;
  }
  std::optional<std::string> utf8 =
      Convert("UTF-8", utf16 ? "UTF-16LE" : charset, text, false, "?", replaced);
  if (!utf8) return std::nullopt;
  return Convert("CP932", "UTF-8", *utf8, false, "?", replaced);
}

std::optional<std::string> FromSjis(std::string_view sjis, const char* charset, int* replaced) {
  std::string_view cs = charset;
  if (IsSjisCharset(cs)) return std::string(sjis);
  std::optional<std::string> utf8 = Convert("UTF-8", "CP932", sjis, false, "?", replaced);
  if (!utf8 || SjisEqualNoCase(cs, "UTF-8") || SjisEqualNoCase(cs, "UTF8")) return utf8;
  return Convert(charset, "UTF-8", *utf8, false, "?", replaced);
}

std::optional<std::string> SjisToUtf8Strict(std::string_view s) {
  return Convert("UTF-8", "CP932", s, true, "");
}
std::optional<std::string> Utf8ToSjisStrict(std::string_view s) {
  return Convert("CP932", "UTF-8", s, true, "");
}

}  // namespace plat
