// The six conversion tables of EUC-JP and Shift_JIS, built by arithmetic at the first connect
// and optionally overlaid by netclient.euc. The user-defined areas map both ways (EUC-JP rows
// F5-FE to Shift_JIS F040-F4FC, 8F F5-FE to F540-F9FC); the NEC row-13 symbols and the
// NEC-selected IBM extensions (EUC-JP F9-FC to ED40-EEFC) also take their IBM codes
// (FA40-FC4B) back to the same EUC-JP code.
#include "code_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "platform/file_io.h"
#include "platform/sjis.h"

namespace ncl {
namespace {

// Offsets of the parts in the block.
constexpr size_t kEucSingle = 0;          // 256 x 2
constexpr size_t kEucKana = 512;          // 256 x 2
constexpr size_t kEucDouble = 1024;       // 32768 x 2
constexpr size_t kEucSupplement = 66560;  // 32768 x 2
constexpr size_t kSjisSingle = 132096;    // 256 x 4
constexpr size_t kSjisDouble = 133120;    // 32768 x 4
// The parts must tile the block exactly, because a table file is read over it as raw bytes at
// these offsets: 133120 + 131072 = 264192.
static_assert(kSjisDouble + 32768 * 4 == kCodeTablesSize);

std::vector<uint8_t>& Block() {
  // Starts as all zeros, and Emit drops zero bytes, so whole characters convert to nothing until
  // BuildConversionTables has run.
  static std::vector<uint8_t> block(kCodeTablesSize);
  return block;
}

// The mask drops the lead byte's top bit, so code A1A1 fills entry 21A1; the converters must mask
// the same way. The high byte is stored first because Emit writes bytes in stored order.
void Set2(size_t part, unsigned index, unsigned value) {
  uint8_t* e = Block().data() + part + (index & 0x7FFF) * 2;
  e[0] = static_cast<uint8_t>(value >> 8);
  e[1] = static_cast<uint8_t>(value);
}
void Set2Byte(size_t part, unsigned index, unsigned value) {
  uint8_t* e = Block().data() + part + (index & 0xFF) * 2;
  e[0] = static_cast<uint8_t>(value >> 8);
  e[1] = static_cast<uint8_t>(value);
}
void Set4(size_t part, unsigned index, uint32_t value, bool byte_index) {
  uint8_t* e = Block().data() + part + (byte_index ? (index & 0xFF) : (index & 0x7FFF)) * 4;
  e[0] = static_cast<uint8_t>(value >> 24);
  e[1] = static_cast<uint8_t>(value >> 16);
  e[2] = static_cast<uint8_t>(value >> 8);
  e[3] = static_cast<uint8_t>(value);
}

// Two EUC rows share one Shift_JIS lead byte, and the parity of t picks the half. With offset 161,
// A1A1 gives t = C2, lead 61 ^ E0 = 81 and trail 21 + 1F = 40, so 8140; A2A1 gives t = C3 and
// 819F. Offsets 171 and 181 move row F5 to leads F0 and F5.
unsigned EucToSjisCode(unsigned code, unsigned offset) {
  unsigned f = (code >> 8) & 0xFF, s = code & 0x7F;
  unsigned t = (offset + (f & 0x7F)) & 0xFF;
  unsigned lead = (t >> 1) ^ 0xE0;
  // Adding 32 from s = 96 on skips trail 7F: 95 gives 7E, 96 gives 80.
  unsigned trail = (t & 1) ? s + 126 : (s < 96 ? s + 31 : s + 32);
  return (lead << 8) | (trail & 0xFF);
}

// Code without an IBM counterpart comes back unchanged, so the caller's extra Set4 then only
// rewrites the same entry.
unsigned IbmExtensionCode(unsigned k) {
  if (k >= 0xEEEF && k <= 0xEEF8) return k + 2897;
  if (k >= 0x8754 && k <= 0x875D) return k + 29430;
  if (k >= 0xEEF9 && k <= 0xEEFC) return k + 2907;
  if (k == 0x878A) return 0xFA58;
  if (k == 0x8782) return 0xFA59;
  if (k == 0x8784) return 0xFA5A;
  if (k == 0x879A) return 0xFA5B;
  unsigned t = k & 0xFF;
  if (k >= 0xED40 && k <= 0xEEEC && t >= 0x40 && t <= 0xFC && t != 0x7F) {
    // The three distances step over 7F and the row end: ED62 goes to FA7E, ED63 to FA80, and EDE1
    // to FB40.
    if ((t >= 0x40 && t <= 0x62) || (t >= 0x80 && t <= 0xE0)) return k + 3356;
    if (t >= 0x63 && t <= 0x7E) return k + 3357;
    return k + 3423;
  }
  return k;
}

void Emit(std::string& out, const uint8_t* e, int n) {
  // Entries are right-aligned with leading zeros, so 00 00 8E B1 yields two bytes and 00 8F F5 A1
  // three.
  for (int i = 0; i < n; ++i)
    if (e[i]) out.push_back(static_cast<char>(e[i]));
}

}  // namespace

const uint8_t* CodeTables() { return Block().data(); }

namespace {

// The tables by arithmetic alone, into Block().
void ComputeTables() {
  std::vector<uint8_t>& b = Block();
  std::fill(b.begin(), b.end(), 0);
  // Presets the low byte of every entry, so a code that no later step fills converts to a single
  // "?".
  for (size_t i = 0; i < kSjisSingle; i += 2) b[i + 1] = '?';
  for (size_t i = kSjisSingle; i < kCodeTablesSize; i += 4) b[i + 3] = '?';
  for (unsigned c = 0; c < 0x80; ++c) {
    Set2Byte(kEucSingle, c, c);
    Set4(kSjisSingle, c, c, true);
  }
  for (unsigned c = 0xA1; c <= 0xDF; ++c) {
    Set2Byte(kEucKana, c, c);
    Set4(kSjisSingle, c, 0x8E00 | c, true);
  }
  for (unsigned f = 0xA1; f <= 0xF4; ++f)
    for (unsigned s = 0xA1; s <= 0xFE; ++s) {
      unsigned code = (f << 8) | s, c = EucToSjisCode(code, 161);
      Set2(kEucDouble, code, c);
      Set4(kSjisDouble, c, code, false);
    }
  for (unsigned f = 0xF5; f <= 0xFE; ++f)
    for (unsigned s = 0xA1; s <= 0xFE; ++s) {
      unsigned code = (f << 8) | s, c = EucToSjisCode(code, 171);
      Set2(kEucDouble, code, c);
      Set4(kSjisDouble, c, code, false);
    }
  const unsigned nec[] = {0xADB5, 0xADB6, 0xADB7, 0xADB8, 0xADB9, 0xADBA, 0xADBB,
                          0xADBC, 0xADBD, 0xADBE, 0xADE2, 0xADE4, 0xADEA, 0xADFA};
  for (unsigned code : nec) {
    unsigned k = EucToSjisCode(code, 161);
    Set2(kEucDouble, code, k);
    Set4(kSjisDouble, k, code, false);
    // Adds a second way back: 878A and FA58 both return ADEA.
    Set4(kSjisDouble, IbmExtensionCode(k), code, false);
  }
  // Must follow the F5-FE loop, whose forward entries it replaces: F9A1 now gives ED40 instead of
  // F240, while F240 still leads back to F9A1.
  for (unsigned f = 0xF9; f <= 0xFC; ++f)
    for (unsigned s = 0xA1; s <= 0xFE; ++s) {
      unsigned code = (f << 8) | s, k = EucToSjisCode(code, 161);
      Set2(kEucDouble, code, k);
      Set4(kSjisDouble, k, code, false);
      Set4(kSjisDouble, IbmExtensionCode(k), code, false);
    }
  for (unsigned f = 0xF5; f <= 0xFE; ++f)
    for (unsigned s = 0xA1; s <= 0xFE; ++s) {
      unsigned code = (f << 8) | s, c = EucToSjisCode(code, 181);
      Set2(kEucSupplement, code, c);
      Set4(kSjisDouble, c, 0x8F0000u | code, false);
    }
}

}  // namespace

void BuildConversionTables(const std::string& euc_file) {
  // The arithmetic is the same at every connect: computed once, copied after.
  static const std::vector<uint8_t> computed = [] {
    ComputeTables();
    return Block();
  }();
  std::vector<uint8_t>& b = Block();
  // Restores the computed tables first, so nothing from an earlier table file survives.
  b = computed;
  if (FILE* f = plat::OpenRegularStream(euc_file.c_str())) {
    // A short file replaces only the front of the block and the rest stays computed; bytes beyond
    // the block are ignored.
    size_t n = fread(b.data(), 1, b.size(), f);
    (void)n;
    fclose(f);
  }
}

std::string EucToSjis(const char* text) {
  std::string out;
  if (!text) return out;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  const uint8_t* t = Block().data();
  while (*p) {
    if (*p == 0x8E) {
      if (!p[1]) { out.push_back('?'); break; }
      Emit(out, t + kEucKana + p[1] * 2, 2);
      p += 2;
    } else if (*p == 0x8F) {
      // Testing p[1] before p[2] keeps the read from passing the terminator; a cut sequence gives
      // one "?" and ends the text.
      if (!p[1] || !p[2]) { out.push_back('?'); break; }
      Emit(out, t + kEucSupplement + (((p[1] & 0x7F) << 8) | p[2]) * 2, 2);
      p += 3;
    } else if (*p >= 0xA1 && *p <= 0xFE) {
      if (!p[1]) { out.push_back('?'); break; }
      Emit(out, t + kEucDouble + (((p[0] & 0x7F) << 8) | p[1]) * 2, 2);
      p += 2;
    } else {
      Emit(out, t + kEucSingle + p[0] * 2, 2);
      p += 1;
    }
  }
  return out;
}

std::string SjisToEuc(const char* text) {
  std::string out;
  if (!text) return out;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  const uint8_t* t = Block().data();
  while (*p) {
    if (plat::IsLeadByte(*p)) {
      if (!p[1]) { out.push_back('?'); break; }
      // The masked index stays below 32768 for any byte pair, and table contents are only copied
      // out, so a table file cannot move a lookup out of its part.
      Emit(out, t + kSjisDouble + (((p[0] & 0x7F) << 8) | p[1]) * 4, 4);
      p += 2;
    } else {
      // Half-width kana come through here and grow: B1 becomes 8E B1.
      Emit(out, t + kSjisSingle + p[0] * 4, 4);
      p += 1;
    }
  }
  return out;
}

std::string LangOfEnvironment() {
  const char* v = getenv("QZRLANG");
  // The value keeps its spelling, so "EUC" is returned as "EUC" and a comparison has to ignore
  // case.
  if (v && (!strcasecmp(v, "sjis") || !strcasecmp(v, "euc"))) return v;
  return "sjis";
}

}  // namespace ncl
