// The Btrieve import: fills a sort object with the records of a Btrieve file that satisfy a
// list of value ranges, each behind a 4-byte header with the record's physical position. The
// client library WBTRV32.DLL is outside the system (there is none on Linux): without it every
// call answers status 20, as on a machine without the product. Only BTRCALL is called.
//
// Invariants: every length and offset read from the client's answers (the status buffer, the
// extended-read batches) is checked against the buffer it came in before use; filter terms,
// pieces and key segments lie inside the file's record, else the import is refused.
#include <algorithm>
#include <cfloat>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fsl_internal.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/ui.h"
#include "report/startup.h"

namespace fsl {
namespace {

// Btrieve's own numbers.
enum : uint16_t {
  kOpOpen = 0, kOpClose = 1, kOpGetGE = 9, kOpGetLE = 11, kOpGetFirst = 12, kOpStat = 15,
  kOpGetPosition = 22, kOpStepFirst = 33, kOpGetNextExtended = 36, kOpStepNextExtended = 38
};
// Status 20 doubles as BtrCall's own answer when the client library or its BTRCALL entry is
// absent, so callers handle that case like any engine error.
enum : int { kStatusEof = 9, kStatusNotLoaded = 20, kStatusRejectLimit = 60, kStatusFilterLimit = 64 };
enum : int { kBtString = 0, kBtInteger = 1, kBtFloat = 2, kBtDate = 3, kBtTime = 4, kBtLogical = 7,
             kBtLString = 10, kBtZString = 11, kBtUnsigned = 14, kBtAutoInc = 15 };
// Bits of a segment's flags. ReadStat tests kKeyExtended before kKeyBinary, so an explicit type
// byte wins over the binary bit.
enum : uint16_t { kKeyBinary = 0x0004, kKeySegmented = 0x0010, kKeyDescending = 0x0040,
                  kKeyExtended = 0x0100 };

constexpr int kPositionBlock = 128;
// Room for the 16-byte file part and 119 segment entries of 16 bytes: 16 + 119 * 16 = 1920.
constexpr int kStatBuffer = 1920;
constexpr int kKeyBuffer = 255;        // the key length passed on every call
constexpr int kBatchBuffer = 16000;    // one extended read's data buffer
constexpr int kRequestLength = 16;     // header 4, filter 4, extractor 4, one field 4
constexpr int kMaxPieceBytes = 4096;
constexpr char kCaption[] = "CreateSortObjectFromBtrv()";

using BtrCallFn = int16_t (*)(uint16_t op, void* position, void* data, uint32_t* length, void* key,
                              uint8_t key_length, int8_t key_number);

// Process-wide state filled by LoadClient on the first call and cleared by UnloadBtrieve. The
// module can be set while call is still null, when the library lacks BTRCALL.
struct Client {
  plat::ModuleHandle module = nullptr;
  BtrCallFn call = nullptr;
} g_client;

// Not called: only its address is taken, as the second argument of plat::LoadModule.
int Self() { return 0; }

void LoadClient() {
  // Only a successful load is remembered. While the library is missing, each BtrCall tries to load
  // it again.
  if (g_client.module) return;
  g_client.module = plat::LoadModule("WBTRV32.DLL", reinterpret_cast<const void*>(&Self));
  if (!g_client.module) return;
  for (const char* name : {"BTRCALLID", "BTRCALLBACK", "WBSHELLINIT", "WBRQSHELLINIT", "WBTRVINIT",
                           "WBTRVSTOP"})
    (void)plat::ModuleSymbol(g_client.module, name);
  g_client.call = reinterpret_cast<BtrCallFn>(plat::ModuleSymbol(g_client.module, "BTRCALL"));
}

// The one gate to the engine. The length is passed by address because the engine writes back how
// much it returned, so it must be set again before the next call. The key length passed is fixed
// at 255, so a key buffer must have at least that many bytes whatever the operation.
int BtrCall(uint16_t op, unsigned char* position, void* data, uint32_t* length, unsigned char* key,
            int key_number) {
  LoadClient();
  if (!g_client.call) return kStatusNotLoaded;
  return g_client.call(op, position, data, length, key, kKeyBuffer, static_cast<int8_t>(key_number));
}

void Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Message(const char* format, ...) {
  // Longer texts, for instance with a very long file name, are cut at 1023 characters.
  char text[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  plat::MessageBox(text, kCaption, plat::kMbIconError);
}

// Reads byte by byte, low byte first, so the place need not be aligned: bytes 34 12 give 0x1234.
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutU16(unsigned char* p, int v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

// The position counts from 1 as in the status buffer, while Term::offset counts from 0. Comparing
// the two needs the + 1 seen in ChooseKey.
struct Segment {
  int position, length, flags, type;
};

// Holds at least one segment, since ReadStat appends one before it can leave its inner loop. Code
// that reads segments[0] relies on this.
struct Key {
  std::vector<Segment> segments;
  // The direction of the whole key is taken from its first segment.
  bool descending() const { return segments[0].flags & kKeyDescending; }
};

// Reads the status buffer: the record length and the keys with their segments. False when the
// buffer is damaged.
bool ReadStat(const unsigned char* b, uint32_t length, int* record_length, std::vector<Key>* keys) {
  if (length < 16 || length > kStatBuffer) return false;
  *record_length = U16(b);
  int key_count = U16(b + 4);
  // Segment entries start behind the 16-byte file part and follow each other without gaps, key
  // after key. The key count says how many keys there are, not how many entries.
  size_t at = 16;
  for (int k = 0; k < key_count; ++k) {
    Key key;
    for (;;) {
      // Tested before each entry is touched, so a key count or a segmented bit that promises more
      // entries than were returned ends in a refusal.
      if (at + 16 > length) return false;
      const unsigned char* s = b + at;
      at += 16;
      Segment seg{U16(s), U16(s + 2), U16(s + 4), 0};
      seg.type = seg.flags & kKeyExtended ? static_cast<int>(s[10]) : seg.flags & kKeyBinary ? int{kBtUnsigned} : int{kBtString};
      key.segments.push_back(seg);
      // The segmented bit means that the next entry belongs to the same key. A key of three
      // segments has it on its first two entries.
      if (!(seg.flags & kKeySegmented)) break;
    }
    keys->push_back(key);
  }
  return true;
}

// One compared value of the filter: its Btrieve type, place and bound.
struct Term {
  int type, offset, size;
  bool lower;  // >= bound, else <= bound
  std::vector<unsigned char> bound;
};

int BtrieveType(int dsl_type) {
  switch (dsl_type) {
    case DSL_FLOAT: case DSL_DOUBLE: case DSL_EXTEND: return kBtFloat;
    // One-byte numbers compare as numbers too: as bytes a negative SMALL sorted above 127.
    case DSL_SMALL: case DSL_SHORT: case DSL_LONG: return kBtInteger;
    case DSL_USMALL: case DSL_USHORT: case DSL_ULONG: return kBtUnsigned;
    default: return kBtString;
  }
}

// A bound text in the value's type, cut to its size.
std::vector<unsigned char> Bound(const FslFilterEntry& f, const char* text) {
  // Zero-filled, so a group or binary text shorter than the value is compared as if padded with
  // zero bytes. The size must be positive, which Import tests before it calls this.
  std::vector<unsigned char> out(static_cast<size_t>(f.size), 0);
  size_t n = out.size();
  switch (f.type) {
    case DSL_STRING:
      DslStrCpyZ(reinterpret_cast<char*>(out.data()), f.size, text, static_cast<int>(strlen(text)));
      break;
    case DSL_GROUP:
    case DSL_BINARY:
      memcpy(out.data(), text, std::min(n, strlen(text)));
      break;
    case DSL_FLOAT: {
      float v = static_cast<float>(strtod(text, nullptr));
      memcpy(out.data(), &v, std::min(n, sizeof v));
      break;
    }
    case DSL_DOUBLE:
    case DSL_EXTEND: {
      // DSL_EXTEND is held as an 8-byte double here, as SizeOfType and the index code also treat
      // it.
      double v = strtod(text, nullptr);
      memcpy(out.data(), &v, std::min(n, sizeof v));
      break;
    }
    default: {
      int64_t v;
      if (f.decimals <= 0) {
        v = strtoll(text, nullptr, 10);
      } else {
        // Turns a decimal text into the scaled integer that is stored. With 2 decimals, "1.15"
        // times 100 gives 114.99999999999999 as a double, which the cast alone would cut to 114.
        // Adding 0.001 makes it 115. Digits beyond the decimals are still cut, not rounded:
        // "1.239" gives 123.
        double x = strtod(text, nullptr) * std::pow(10.0, f.decimals);
        x = x < 0 ? x - 0.001 : x + 0.001;
        // Converting a double outside the range of int64_t is undefined, so infinities, NaN and
        // values from 9.2e18 up become 0.
        v = std::isfinite(x) && std::fabs(x) < 9.2e18 ? static_cast<int64_t>(x) : 0;
      }
      // Stored low byte first, as Integer reads it back: 115 in two bytes is 73 00.
      for (size_t i = 0; i < n && i < 8; ++i) out[i] = static_cast<unsigned char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF);
    }
  }
  return out;
}

int64_t Integer(const unsigned char* p, int size, bool is_signed) {
  uint64_t u = 0;
  for (int i = 0; i < size && i < 8; ++i) u |= static_cast<uint64_t>(p[i]) << (8 * i);
  // Sign extension for values shorter than 8 bytes: FE FF in two bytes is 0xFFFE, and setting the
  // bits from 16 up makes it -2. Size 8 is left out because shifting a 64-bit value by 64 is
  // undefined.
  if (is_signed && size > 0 && size < 8 && (p[size - 1] & 0x80)) u |= ~uint64_t{0} << (8 * size);
  return static_cast<int64_t>(u);
}

// The record's value against the bound: -1, 0 or 1.
int CompareTerm(const Term& t, const unsigned char* record) {
  const unsigned char* v = record + t.offset;
  const unsigned char* b = t.bound.data();
  switch (t.type) {
    case kBtInteger:
    case kBtUnsigned: {
      // Integers of other sizes leave the switch and are compared as plain bytes by the memcmp at
      // the end.
      if (t.size == 1 || t.size == 2 || t.size == 4) {
        int64_t x = Integer(v, t.size, t.type == kBtInteger), y = Integer(b, t.size, t.type == kBtInteger);
        return x < y ? -1 : x > y ? 1 : 0;
      }
      break;
    }
    case kBtFloat: {
      double x, y;
      if (t.size == 4) {
        float fx, fy;
        memcpy(&fx, v, 4);
        memcpy(&fy, b, 4);
        x = fx, y = fy;
      } else if (t.size == 8) {
        memcpy(&x, v, 8);
        memcpy(&y, b, 8);
      } else {
        break;
      }
      // A NaN on either side is neither less nor greater, so the result is 0 and the record
      // satisfies the bound.
      return x < y ? -1 : x > y ? 1 : 0;
    }
    default: break;
  }
  int c = memcmp(v, b, static_cast<size_t>(t.size));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// All terms must hold, and both bounds are inclusive. An empty list lets each record through.
bool Passes(const std::vector<Term>& terms, const unsigned char* record) {
  for (const Term& t : terms) {
    int c = CompareTerm(t, record);
    if (t.lower ? c < 0 : c > 0) return false;
  }
  return true;
}

// The lowest or highest value of a segment's type into the key buffer.
void FillExtreme(unsigned char* p, const Segment& s, bool high) {
  int n = s.length;
  switch (s.type) {
    case kBtString: case kBtZString: case kBtDate: case kBtTime: case kBtLogical: case kBtUnsigned:
      // Text types are filled at any length, the others only at 1, 2 or 4 bytes. At other lengths
      // the zeros the key buffer started with stay.
      if (s.type == kBtString || s.type == kBtZString || n == 1 || n == 2 || n == 4) memset(p, high ? 0xFF : 0x00, static_cast<size_t>(n));
      break;
    case kBtInteger: case kBtAutoInc:
      if (n == 1 || n == 2 || n == 4) {
        memset(p, high ? 0xFF : 0x00, static_cast<size_t>(n));
        // The last byte holds the sign, as the number is stored low byte first. In two bytes the
        // highest value is FF 7F (32767) and the lowest 00 80 (-32768).
        p[n - 1] = high ? 0x7F : 0x80;
      }
      break;
    case kBtFloat:
      if (n == 4) {
        float v = high ? FLT_MAX : -FLT_MAX;
        memcpy(p, &v, 4);
      } else if (n == 8 || n == 10) {
        double v = high ? DBL_MAX : -DBL_MAX;
        memcpy(p, &v, 8);
      }
      break;
    case kBtLString:
      if (n > 0) {
        // The first byte of this type is the text's length, so both extremes claim the full n - 1
        // characters and differ only in the bytes behind it.
        p[0] = static_cast<unsigned char>(n - 1);
        memset(p + 1, high ? 0xFF : 0x00, static_cast<size_t>(n - 1));
      }
      break;
    default: break;
  }
}

// How Import walks the file. Unless ChooseKey finds a usable key, the defaults step through the
// records in physical order. The lower and upper pointers refer into the caller's vector of terms,
// which must outlive the plan and not grow while it is in use.
struct Plan {
  uint16_t start_op = kOpStepFirst, next_op = kOpStepNextExtended;
  int key_number = 0;
  const Term* lower = nullptr;  // the key range
  const Term* upper = nullptr;
  unsigned char key[kKeyBuffer + 1] = {};
  bool ranged() const { return lower || upper; }
  // Tells a record beyond the key range, which ends the walk, from one that merely fails another
  // term and is skipped. Without a range it is false, so the whole file is read.
  bool Outside(const unsigned char* record) const {
    return (lower && CompareTerm(*lower, record) < 0) || (upper && CompareTerm(*upper, record) > 0);
  }
};

// The key whose first segment most terms compare, the starting read and the key buffer.
Plan ChooseKey(const std::vector<Key>& keys, const std::vector<Term>& terms) {
  Plan plan;
  int best = -1, best_points = 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    const Segment& s = keys[k].segments[0];
    int points = 0;
    for (const Term& t : terms)
      if (t.offset + 1 == s.position && t.size == s.length) ++points;
    // The strict comparison keeps the earlier key on a tie, and a key that no term matches cannot
    // win. A key whose first segment has both a lower and an upper bound scores 2 and beats one
    // with a single bound.
    if (points > best_points) best = static_cast<int>(k), best_points = points;
  }
  if (best < 0) return plan;
  const Key& key = keys[static_cast<size_t>(best)];
  const Segment& first = key.segments[0];
  for (const Term& t : terms) {
    if (t.offset + 1 != first.position || t.size != first.length) continue;
    // The first term of each direction forms the range. Further terms on the same field do not
    // narrow it, but Passes still tests them on each record.
    if (t.lower && !plan.lower) plan.lower = &t;
    if (!t.lower && !plan.upper) plan.upper = &t;
  }
  bool desc = key.descending();
  // Picks the bound where the walk begins. An ascending key starts at the lower bound if there is
  // one, a descending key at the upper. If that bound is missing, the other fills the buffer and
  // the walk starts with kOpGetFirst. At least one of them exists here, because the key scored a
  // point.
  bool use_upper = desc ? plan.upper != nullptr : plan.lower == nullptr;
  bool high = use_upper;  // the upper bound goes with the highest values
  int at = 0;
  for (const Segment& s : key.segments) {
    if (at + s.length > kKeyBuffer) break;
    // The segments behind the first must not shut out records equal to the bound. For a first
    // segment of 2 bytes with lower bound 10 and a second of 4 bytes, both unsigned, the buffer
    // becomes 0A 00 00 00 00 00, the lowest key beginning with 10.
    FillExtreme(plan.key + at, s, high);
    at += s.length;
  }
  const Term* bound = use_upper ? plan.upper : plan.lower;
  memcpy(plan.key, bound->bound.data(), static_cast<size_t>(first.length));
  plan.key_number = best;
  plan.next_op = kOpGetNextExtended;
  // With both bounds the walk starts at the near one, and Plan::Outside ends it past the far one.
  // For a range of 10 to 20, an ascending key starts at the first value from 10 up, a descending
  // one at the first from 20 down.
  if (plan.lower && plan.upper) plan.start_op = desc ? kOpGetLE : kOpGetGE;
  else if (plan.lower) plan.start_op = desc ? kOpGetFirst : kOpGetGE;
  else plan.start_op = desc ? kOpGetLE : kOpGetFirst;
  return plan;
}

// A passing record, its pieces gathered at the front, appended behind its position.
void Append(FslObject* o, const unsigned char* position, const unsigned char* record, int length,
            const std::vector<FslFieldEntry>& pieces) {
  std::vector<unsigned char> slot(4 + static_cast<size_t>(length));
  memcpy(slot.data(), position, 4);
  unsigned char* out = slot.data() + 4;
  // A single piece at offset 0 is already at the front, so the plain copy gives the same bytes.
  if (pieces.empty() || (pieces.size() == 1 && pieces[0].offset == 0)) {
    memcpy(out, record, static_cast<size_t>(length));
  } else {
    int at = 0;
    for (const FslFieldEntry& p : pieces) {
      memcpy(out + at, record + p.offset, static_cast<size_t>(p.length));
      at += p.length;
    }
    // Fills the slot to its full length with the record's own bytes from there on. For 10 bytes
    // and the pieces (offset 6, length 2) and (0, 3), the slot holds bytes 6-7, 0-2 and then 5-9.
    memcpy(out + at, record + at, static_cast<size_t>(length - at));
  }
  FslAddRecord(o, slot.data());
}

FslObject* Import(FslObject* object, const char* file, const char* owner, const FslFilterEntry* filters,
                  int filter_count, const FslFieldEntry* pieces, int piece_count) {
  unsigned char pos[kPositionBlock] = {};
  unsigned char key[kKeyBuffer + 1] = {};
  std::string name = file ? file : "";
  std::string own = owner ? owner : "";
  // For the open call the key buffer carries the file name and the data buffer the owner name,
  // both zero-terminated. The same key buffer later takes the search key.
  snprintf(reinterpret_cast<char*>(key), sizeof key, "%s", name.c_str());
  std::vector<unsigned char> data(own.begin(), own.end());
  data.push_back(0);
  uint32_t len = static_cast<uint32_t>(data.size());
  int st = BtrCall(kOpOpen, pos, data.data(), &len, key, -2);
  if (st != 0) {
    Message("Btrieve Open Error !! [%s: %d]", name.c_str(), st);
    return nullptr;
  }
  // Each return below the successful open runs this first. A new early exit must do the same, or
  // the file stays open in the engine.
  auto close_file = [&] {
    uint32_t l = 0;
    BtrCall(kOpClose, pos, nullptr, &l, key, 0);
  };
  std::vector<unsigned char> stat(kStatBuffer, 0);
  len = kStatBuffer;
  st = BtrCall(kOpStat, pos, stat.data(), &len, key, 0);
  int record_length = 0;
  std::vector<Key> keys;
  if (st != 0) {
    Message("Btrieve Get Status Error !! [%d]", st);
    close_file();
    return nullptr;
  }
  if (!ReadStat(stat.data(), len, &record_length, &keys) || record_length <= 0) {
    close_file();
    return nullptr;
  }
  // An object given by the caller must have exactly the layout Append writes: a 4-byte header and
  // then the file's record length.
  if (object && (object->header != 4 || object->slot - object->header != record_length)) {
    Message("Btrieve Record Length Error !! [%d]<>[%d]", record_length, object->slot - 4);
    close_file();
    return nullptr;
  }
  // Terms and pieces must lie inside the record; segments inside the key buffer.
  std::vector<Term> terms;
  for (int i = 0; i < filter_count; ++i) {
    const FslFilterEntry& f = filters[i];
    // Added in 64 bits, so a large offset plus size cannot wrap round to a small number.
    bool inside = f.offset >= 0 && f.size > 0 && static_cast<int64_t>(f.offset) + f.size <= record_length;
    for (int b = 0; b < 2; ++b) {
      const char* text = b == 0 ? f.lower : f.upper;
      // An entry yields up to two terms, one for each bound that has text. With neither it puts no
      // condition on the records, and its place is not even checked.
      if (!text || !*text) continue;
      if (!inside) {
        close_file();
        return nullptr;
      }
      terms.push_back({BtrieveType(f.type), f.offset, f.size, b == 0, Bound(f, text)});
    }
  }
  std::vector<FslFieldEntry> kept;
  // Pieces count only when the object is created here. With the caller's object they are ignored
  // and records are stored in file order.
  if (!object && pieces) {
    int64_t total = 0;
    for (int i = 0; i < piece_count; ++i) {
      const FslFieldEntry& p = pieces[i];
      total += p.length;
      if (p.offset < 0 || p.length < 0 || static_cast<int64_t>(p.offset) + p.length > record_length ||
          total > std::min(record_length, kMaxPieceBytes)) {
        close_file();
        return nullptr;
      }
      kept.push_back(p);
    }
  }
  for (const Key& k : keys)
    for (const Segment& s : k.segments)
      if (s.position < 1 || s.length < 1 || s.position - 1 + s.length > record_length) {
        close_file();
        return nullptr;
      }
  // An answer is a 2-byte count followed by the records, each behind a 2-byte length and a 4-byte
  // position. At 100 bytes a record, 15982 / 106 gives 150 records a batch. The longest record
  // that still fits is 15976 bytes, and a longer one is refused.
  int per_batch = (kBatchBuffer - kRequestLength - 2) / (record_length + 6);
  if (per_batch < 1) {
    close_file();
    return nullptr;
  }
  unsigned char request[kRequestLength];
  PutU16(request, kRequestLength);
  request[2] = 'U';  // from the record after the current one
  request[3] = 'C';
  PutU16(request + 4, 0);   // reject count: the engine's own
  PutU16(request + 6, 0);   // no filter terms: every record is tested here
  PutU16(request + 8, per_batch);
  PutU16(request + 10, 1);  // one field, the whole record
  PutU16(request + 12, record_length);
  PutU16(request + 14, 0);

  bool made = false;
  if (!object) {
    // Created only after the checks above have passed, so a refusal has no object to delete.
    object = FslCreateObject(nullptr, record_length, 4);
    if (!object) {
      close_file();
      return nullptr;
    }
    made = true;
  }
  Plan plan = ChooseKey(keys, terms);
  memcpy(key, plan.key, sizeof plan.key);
  std::vector<unsigned char> record(static_cast<size_t>(record_length));
  len = static_cast<uint32_t>(record_length);
  // This read sets the position from which the extended reads go on. They begin with the record
  // after the current one, so this first record has to be tested and stored on its own below.
  st = BtrCall(plan.start_op, pos, record.data(), &len, key, plan.key_number);
  bool more = st == 0;
  if (more) {
    if (Passes(terms, record.data())) {
      unsigned char here[4] = {};
      uint32_t l = 4;
      BtrCall(kOpGetPosition, pos, here, &l, key, plan.key_number);
      Append(object, here, record.data(), record_length, kept);
    } else if (plan.Outside(record.data())) {
      more = false;
    }
  }
  std::vector<unsigned char> batch(kBatchBuffer);
  while (more) {
    memset(batch.data(), 0, batch.size());
    // The engine writes its answer over the request in the same buffer, so the request is put back
    // before each call.
    memcpy(batch.data(), request, sizeof request);
    len = kBatchBuffer;
    st = BtrCall(plan.next_op, pos, batch.data(), &len, key, plan.key_number);
    // The count and the records are read no further than the length the engine reported, and that
    // length is itself capped at the buffer's size.
    size_t have = std::min<size_t>(len, batch.size());
    int count = have >= 2 ? U16(batch.data()) : 0;
    size_t at = 2;
    for (int r = 0; r < count && more; ++r) {
      if (at + 6 > have) break;
      size_t n = U16(batch.data() + at);
      const unsigned char* here = batch.data() + at + 2;
      const unsigned char* rec = here + 4;
      if (n > static_cast<size_t>(record_length) || at + 6 + n > have) break;  // a damaged batch
      // A returned record may be shorter than the file's record length. Clearing first keeps bytes
      // of the previous record out of its tail, which terms may compare and Append stores.
      std::fill(record.begin(), record.end(), 0);
      memcpy(record.data(), rec, n);
      at += 6 + n;
      // The reads run in key order, so for a range of 10 to 20 on an ascending key the first 21
      // ends the import. A 15 that fails another term is only passed over.
      if (Passes(terms, record.data())) Append(object, here, record.data(), record_length, kept);
      else if (plan.Outside(record.data())) more = false;
    }
    if (!more) break;
    // The status is looked at only after the batch has been used, because the engine can return
    // the last records together with the end-of-file status.
    if (st == 0) {
      more = count > 0;
    } else if (st == kStatusEof || st == kStatusFilterLimit) {
      more = false;
    } else if (st == kStatusRejectLimit) {
      more = !plan.ranged() && count > 0;  // an empty batch would be asked for again forever
    } else {
      Message("Btrieve Get Extended Error !! [%d]", st);
      // Only an object made here is deleted. The caller's object keeps the records appended so
      // far, although the null result reports a failure.
      if (made) FslDeleteObject(object);
      object = nullptr;
      more = false;
    }
  }
  close_file();
  return object;
}

}  // namespace

void UnloadBtrieve() {
  if (g_client.module) plat::FreeModule(g_client.module);
  // Clears the handle and the function pointer together, so no stale pointer is called and a later
  // BtrCall loads the library again. End() runs this after the sort objects are freed.
  g_client = Client{};
}

}  // namespace fsl

extern "C" {

// A null object asks for a new one, while any other must still be in the list of live objects. The
// filter entries must already carry type, offset and size, as nothing here completes them from a
// member name. The kind text and the integer are ignored.
PAXMERE_EXPORT FslObject* FslCreateFromFile(FslObject* object, const char*, const char* file,
                                            const char* owner, int, FslFilterEntry* filters, int n,
                                            const FslFieldEntry* pieces, int m) {
  try {
    report::EnsureStarted();
    if (object && !fsl::LiveObject(object)) return nullptr;
    // A count without an array means no filter, so all records are taken.
    if (n < 0 || (n > 0 && !filters)) n = 0;
    if (m < 0) m = 0;
    return fsl::Import(object, file, owner, filters, n, pieces, m);
  } catch (...) {
    return nullptr;
  }
}

PAXMERE_EXPORT int FslLoadFromFile(FslObject* object, const char* kind, const char* file, const char* owner,
                                   int reserved, FslFilterEntry* filters, int n) {
  try {
    report::EnsureStarted();
    if (!object || !fsl::LiveObject(object)) return 0;
    // Completes the caller's entries in place from the object's record, so they are changed after
    // the call. The -1 leaves out the range check, which Import makes against the file's own
    // record length.
    for (int i = 0; i < n && filters; ++i) {
      FslFilterEntry& f = filters[i];
      if (!fsl::CompleteValue(object, f.member, f.subscripts, &f.type, &f.offset, &f.size, &f.dsplen,
                              &f.decimals, -1))
        return 0;
    }
    return FslCreateFromFile(object, kind, file, owner, reserved, filters, n, nullptr, 0) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Unlike FslLoadFromBTRV, this uses the filter entries as they are, so a member name alone is not
// enough.
PAXMERE_EXPORT FslObject* FslCreateFromBTRV(FslObject* object, const char* file, const char* owner,
                                            FslFilterEntry* filters, int n, const FslFieldEntry* pieces,
                                            int m) {
  return FslCreateFromFile(object, "BTRIEVE", file, owner, 0, filters, n, pieces, m);
}

// Adds records to an existing object and returns 1 or 0. After a 0, records from batches read
// before the failure may already be in the object.
PAXMERE_EXPORT int FslLoadFromBTRV(FslObject* object, const char* file, const char* owner,
                                   FslFilterEntry* filters, int n) {
  return FslLoadFromFile(object, "BTRIEVE", file, owner, 0, filters, n);
}

}  // extern "C"
