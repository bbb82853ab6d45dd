// A Btrieve client for the tests: BTRCALL over files of its own, "BTS1", uint16 record length,
// uint16 segment count, that many 16-byte key segment specifications (the status buffer's
// layout), uint32 record count, then the records. It answers the operations the import uses
// in Btrieve's published buffer layouts and logs every call; StandInCalls() returns the log
// ("op/key" entries, the starting reads with their key buffer's first bytes in hex) and
// StandInSetBatchStatus() makes extended reads end with a given status.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One key segment as the file's specification gives it. The position counts from 1, so users
// subtract 1 before adding it to a record. The raw bytes are kept whole because operation 15 hands
// them back unchanged.
struct Segment {
  uint16_t position, length, flags;
  unsigned char type;
  unsigned char raw[16];
};

// An opened file with its own place in it. Operations 33, 9, 11 and 12 rebuild the path and set
// the place; 22, 36 and 38 then work from that place.
struct File {
  uint16_t record_length = 0;
  std::vector<Segment> segments;
  std::vector<std::vector<int>> key_segments;  // segment numbers of each key
  std::vector<std::vector<unsigned char>> records;
  std::vector<int> path;  // the current path: record numbers in key (or physical) order
  int current = -1;       // place in path
};

// A file's id is its index here plus 1, so entries must never be removed or reordered.
std::vector<File> g_files;
std::string g_log;
// Negative means that extended reads end with their own status.
int g_batch_status = -1;

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put16(unsigned char* p, unsigned v) { p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF; }
void Put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

// The type byte counts only with flag 0x100; otherwise flag 4 selects type 14, and neither gives
// type 0, compared as plain bytes.
int CompareSegment(const Segment& s, const unsigned char* a, const unsigned char* b) {
  int type = s.flags & 0x100 ? s.type : (s.flags & 4 ? 14 : 0);
  if ((type == 1 || type == 14) && (s.length == 1 || s.length == 2 || s.length == 4)) {
    int64_t x = 0, y = 0;
    // Runs from the last byte down because the values are little-endian: 02 01 gives 1 x 256 + 2 =
    // 258.
    for (int i = s.length - 1; i >= 0; --i) x = x * 256 + a[i], y = y * 256 + b[i];
    if (type == 1) {
      // Folds the upper half of the range to negative values: FF FF is 65535, half is 32768, so
      // the result is 65535 - 65536 = -1.
      int64_t half = int64_t{1} << (8 * s.length - 1);
      if (x >= half) x -= 2 * half;
      if (y >= half) y -= 2 * half;
    }
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (type == 2 && s.length == 8) {
    double x, y;
    memcpy(&x, a, 8);
    memcpy(&y, b, 8);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  int c = memcmp(a, b, s.length);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// A record's key against a key buffer (segments back to back), in value order.
int CompareKey(const File& f, int key, const unsigned char* record, const unsigned char* buffer) {
  int at = 0;
  for (int s : f.key_segments[key]) {
    const Segment& seg = f.segments[s];
    int c = CompareSegment(seg, record + seg.position - 1, buffer + at);
    if (c) return c;
    at += seg.length;
  }
  return 0;
}

// Packs the key in the form CompareKey reads, without gaps or a terminator; the buffer must hold
// the sum of the segment lengths.
void KeyOf(const File& f, int key, int record, unsigned char* buffer) {
  int at = 0;
  for (int s : f.key_segments[key]) {
    const Segment& seg = f.segments[s];
    memcpy(buffer + at, f.records[record].data() + seg.position - 1, seg.length);
    at += seg.length;
  }
}

// Starts from physical order and sorts stably, so records with equal keys stay in file order. The
// first segment's 0x40 flag sets the direction for the whole key.
void KeyPath(File& f, int key) {
  f.path.resize(f.records.size());
  for (size_t i = 0; i < f.path.size(); ++i) f.path[i] = static_cast<int>(i);
  bool desc = f.segments[f.key_segments[key][0]].flags & 0x40;
  std::stable_sort(f.path.begin(), f.path.end(), [&](int a, int b) {
    for (int s : f.key_segments[key]) {
      const Segment& seg = f.segments[s];
      int c = CompareSegment(seg, f.records[a].data() + seg.position - 1, f.records[b].data() + seg.position - 1);
      if (c) return desc ? c > 0 : c < 0;
    }
    return false;
  });
}

// Hands out the record at the current place, or status 9 when the place is outside the path. The
// data buffer must hold a whole record. A negative key number leaves the key buffer alone, as
// operation 33 needs.
int Give(File& f, void* data, uint32_t* length, void* key, int key_number) {
  if (f.current < 0 || f.current >= static_cast<int>(f.path.size())) return 9;
  int r = f.path[f.current];
  memcpy(data, f.records[r].data(), f.record_length);
  *length = f.record_length;
  if (key_number >= 0 && key_number < static_cast<int>(f.key_segments.size()))
    KeyOf(f, key_number, r, static_cast<unsigned char*>(key));
  return 0;
}

std::string Hex(const unsigned char* p, int n) {
  std::string s;
  char b[3];
  for (int i = 0; i < n; ++i) {
    snprintf(b, sizeof b, "%02X", p[i]);
    s += b;
  }
  return s;
}

}  // namespace

extern "C" {

// The pointer leads into the log itself, so it must be read or copied before the next BTRCALL or
// reset.
__attribute__((visibility("default"))) const char* StandInCalls() { return g_log.c_str(); }
// Files already opened stay open, and their position blocks remain valid.
__attribute__((visibility("default"))) void StandInReset() {
  g_log.clear();
  g_batch_status = -1;
}
__attribute__((visibility("default"))) void StandInSetBatchStatus(int status) { g_batch_status = status; }

__attribute__((visibility("default"))) int16_t BTRCALL(uint16_t op, void* position, void* data,
                                                       uint32_t* length, void* key, uint8_t key_length,
                                                       int8_t key_number) {
  unsigned char* pos = static_cast<unsigned char*>(position);
  unsigned char* buf = static_cast<unsigned char*>(data);
  unsigned char* kb = static_cast<unsigned char*>(key);
  char entry[96];
  snprintf(entry, sizeof entry, "%u/%d", op, key_number);
  // Logged before any check, so refused calls appear too.
  g_log += g_log.empty() ? entry : std::string(" ") + entry;
  if (key_length != 255) return 21;
  if (op == 0) {
    std::ifstream in(reinterpret_cast<const char*>(kb), std::ios::binary);
    if (!in) return 12;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 8 || memcmp(p, "BTS1", 4) != 0) return 2;
    File f;
    f.record_length = U16(p + 4);
    int nseg = U16(p + 6);
    size_t at = 8;
    for (int s = 0; s < nseg; ++s, at += 16) {
      Segment seg{U16(p + at), U16(p + at + 2), U16(p + at + 4), p[at + 10], {}};
      memcpy(seg.raw, p + at, 16);
      f.segments.push_back(seg);
      // Flag 0x10 on a segment means the next one continues the same key: flags 0x10, 0, 0 give
      // two keys, of segments 0 and 1, and of segment 2.
      if (s == 0 || !(f.segments[s - 1].flags & 0x10)) f.key_segments.push_back({});
      f.key_segments.back().push_back(s);
    }
    uint32_t n = p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
    at += 4;
    for (uint32_t i = 0; i < n; ++i, at += f.record_length)
      f.records.emplace_back(p + at, p + at + f.record_length);
    g_files.push_back(f);
    // The caller's position block must have 128 bytes; later calls find the file by the id in its
    // first four.
    memset(pos, 0, 128);
    Put32(pos, static_cast<uint32_t>(g_files.size()));
    return 0;
  }
  uint32_t id = pos[0] | pos[1] << 8 | pos[2] << 16 | static_cast<uint32_t>(pos[3]) << 24;
  if (id == 0 || id > g_files.size()) return 3;
  File& f = g_files[id - 1];
  switch (op) {
    case 1: return 0;
    case 15: {
      // Clears as much as the caller announces, so the length must be true on entry and cover 16
      // bytes plus 16 for each segment.
      memset(buf, 0, *length);
      Put16(buf, f.record_length);
      Put16(buf + 2, 4096);
      Put16(buf + 4, static_cast<unsigned>(f.key_segments.size()));
      Put32(buf + 6, static_cast<uint32_t>(f.records.size()));
      for (size_t s = 0; s < f.segments.size(); ++s) memcpy(buf + 16 + 16 * s, f.segments[s].raw, 16);
      *length = static_cast<uint32_t>(16 + 16 * f.segments.size());
      return 0;
    }
    case 33:
      f.path.resize(f.records.size());
      for (size_t i = 0; i < f.path.size(); ++i) f.path[i] = static_cast<int>(i);
      f.current = 0;
      return Give(f, data, length, key, -1);
    case 12:
    case 9:
    case 11: {
      if (key_number < 0 || key_number >= static_cast<int>(f.key_segments.size())) return 6;
      // Must come before Give, which overwrites the key buffer with the found key. At least four
      // bytes are read from it.
      g_log += "[" + Hex(kb, 4) + "]";
      KeyPath(f, key_number);
      bool desc = f.segments[f.key_segments[key_number][0]].flags & 0x40;
      f.current = op == 12 ? 0 : -1;
      // With ascending keys 10, 20, 30 and a buffer of 15, operation 9 stops at place 1. Without a
      // match the place stays -1 and Give answers 9.
      for (size_t i = 0; op != 12 && i < f.path.size(); ++i) {
        int c = CompareKey(f, key_number, f.records[f.path[i]].data(), kb);
        // GE: the first value not below the key; LE: the first (on a descending path) not above.
        if ((op == 9 && c >= 0 && !desc) || (op == 11 && c <= 0 && desc)) {
          f.current = static_cast<int>(i);
          break;
        }
      }
      return Give(f, data, length, key, key_number);
    }
    case 22:
      if (f.current < 0 || f.current >= static_cast<int>(f.path.size())) return 8;
      // The address comes from the record number, not the path place, so record 3 is 1048 in every
      // key order and matches what extended reads report.
      Put32(buf, 1000 + 16 * static_cast<uint32_t>(f.path[f.current]));
      *length = 4;
      return 0;
    case 36:
    case 38: {
      if (*length < 16 || U16(buf) != 16 || memcmp(buf + 2, "UC", 2) != 0 || U16(buf + 10) != 1 ||
          U16(buf + 12) != f.record_length)
        return 62;
      // Count and room are taken first because the reply overwrites the request in the same
      // buffer.
      int want = U16(buf + 8);
      uint32_t room = *length;
      int count = 0;
      size_t at = 2;
      // Reading begins after the current record and leaves the place on the last one returned, so
      // the next call continues there. With 20-byte records and 60 bytes of room, entries end at
      // 28 and 54; a third would need 80, so two are returned.
      while (count < want && f.current + 1 < static_cast<int>(f.path.size()) &&
             at + 6 + f.record_length <= room) {
        ++f.current;
        int r = f.path[f.current];
        Put16(buf + at, f.record_length);
        Put32(buf + at + 2, 1000 + 16 * static_cast<uint32_t>(r));
        memcpy(buf + at + 6, f.records[r].data(), f.record_length);
        at += 6 + f.record_length;
        ++count;
      }
      Put16(buf, static_cast<unsigned>(count));
      *length = static_cast<uint32_t>(at);
      // The forced status replaces only the result; the count and records are already in the
      // buffer.
      if (g_batch_status >= 0) return static_cast<int16_t>(g_batch_status);
      // Status 9 can come with records, when this batch reached the end of the path, so the count
      // tells what was read.
      return f.current + 1 >= static_cast<int>(f.path.size()) ? 9 : 0;
    }
    default: return 1;
  }
}

}  // extern "C"
