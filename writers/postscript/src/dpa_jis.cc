// The ticket's form of Japanese texts: Shift-JIS turned into 7-bit JIS with ISO-2022
// designations (ESC "(B" ASCII, ESC "(I" half-width katakana, ESC "$(@" and ESC "$(B" the
// double-byte sets of 1978 and 1983), double quotes and backslashes escaped.
#include <string>

#include "platform/sjis.h"
#include "pswriter/dpa_ticket.h"

namespace ps {
namespace {

enum Mode { kNone, kAscii, kKana, kJis78, kJis83 };

constexpr size_t kOutMax = 255;  // the caller's buffer holds 255 bytes and a zero
const std::string kEscAscii = "\x1b(B";

bool IsTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// JIS X 0208 code of a Shift-JIS pair, or 0 when it has none.
unsigned SjisToJis(unsigned char lead, unsigned char trail) {
  if (lead >= 0xF0) return 0;  // user-defined and extension characters
  unsigned jis = static_cast<unsigned>(plat::SjisToJis(lead, trail));
  unsigned j1 = jis >> 8, j2 = jis & 0xFF;
  if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0;
  return jis;
}

}  // namespace

std::string ToDpaJisString(std::string_view text) {
  std::string out;
  Mode mode = kNone;
  // Appends one character with its designation, unless that (and the closing ESC "(B") would
  // no longer fit: the text is then cut there, whole.
  auto add = [&](Mode want, const std::string& designation, const std::string& bytes) {
    size_t need = designation.size() + bytes.size() + (want == kAscii ? 0 : kEscAscii.size());
    if (out.size() + need > kOutMax) return false;
    out += designation;
    out += bytes;
    mode = want;
    return true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool ok = true;
    if (plat::IsLeadByte(c)) {
      if (i + 1 >= text.size() || !IsTrail(static_cast<unsigned char>(text[i + 1]))) continue;
      unsigned char t = static_cast<unsigned char>(text[++i]);
      unsigned sjis = c << 8 | t;
      Mode want = (sjis >= 0x989F && sjis <= 0xEAA4) ? kJis83 : kJis78;
      std::string designation;
      if (mode != want) designation = want == kJis83 ? "\x1b$(B" : "\x1b$(@";
      unsigned jis = SjisToJis(c, t);
      std::string bytes;
      if (jis) bytes = {static_cast<char>(jis >> 8), static_cast<char>(jis & 0xFF)};
      ok = add(want, designation, bytes);
    } else if (c >= 0xA1 && c <= 0xDF) {
      // Under ESC "(I" the katakana set stands in the 7-bit columns (0x21 to 0x5F): the
      // Shift-JIS byte less 0x80, so the ticket stays 7-bit and any ISO-2022 reader takes it.
      ok = add(kKana, mode == kKana ? "" : "\x1b(I", std::string(1, static_cast<char>(c - 0x80)));
    } else if (c < 0x20 || c == 0x7F) {
      // A control byte (a line end above all) would end the ticket line: left out.
    } else if (c < 0x80) {
      std::string designation =
          (mode == kKana || mode == kJis78 || mode == kJis83) ? kEscAscii : "";
      std::string bytes;
      if (c == '"' || c == '\\') bytes += '\\';
      bytes += static_cast<char>(c);
      ok = add(kAscii, designation, bytes);
    }
    // other bytes (0x80, 0xA0, 0xFD-0xFF) are not characters of code page 932: dropped
    if (!ok) break;
  }
  if (mode != kAscii && !text.empty()) out += kEscAscii;
  return out;
}

}  // namespace ps
