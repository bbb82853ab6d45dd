// The link's byte formats. The REL1 encoder keeps short runs inside literal stretches: a run
// becomes a token only when it is longer than the literal count's form makes it worth (more
// than 2 bytes after up to 127 literals, more than 4 after up to 32767, more than 6 beyond).
#include "remotelink/link_codec.h"

#include <cstring>

#include "platform/sjis.h"

namespace rlink {

namespace {

// Big-endian is the order of the frame header's numbers and of a record's address; the other
// 32-bit fields, REL1 counts included, go through PutLE.
void PutBE(unsigned char* p, uint32_t v) {
  p[0] = v >> 24;
  p[1] = (v >> 16) & 0xFF;
  p[2] = (v >> 8) & 0xFF;
  p[3] = v & 0xFF;
}
uint32_t GetBE(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void PutLE(unsigned char* p, uint32_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
  p[2] = (v >> 16) & 0xFF;
  p[3] = v >> 24;
}
uint32_t GetLE(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A count token: one signed byte, or 0 and a 16-bit count, or 0xFF and a 32-bit count.
void PutCount(std::vector<unsigned char>& out, int64_t count, bool literal) {
  // A literal's count is positive and a run's negative, so a run of 5 is the single byte 0xFB and
  // a literal of 300 is 0, 0x2C, 0x01. A one-byte count can't be 0 or -1, which introduce the
  // wider forms: Rel1Encode skips empty literals, and its runs have at least 3 bytes.
  int64_t magnitude = count < 0 ? -count : count;
  bool one = literal ? magnitude <= 127 : magnitude <= 128;
  bool sixteen = literal ? magnitude <= 32766 : magnitude <= 32767;
  if (one) {
    out.push_back(static_cast<unsigned char>(static_cast<int8_t>(count)));
  } else if (sixteen) {
    uint16_t v = static_cast<uint16_t>(static_cast<int16_t>(count));
    out.push_back(0);
    out.push_back(v & 0xFF);
    out.push_back(v >> 8);
  } else {
    unsigned char b[4];
    PutLE(b, static_cast<uint32_t>(static_cast<int32_t>(count)));
    out.push_back(0xFF);
    out.insert(out.end(), b, b + 4);
  }
}

}  // namespace

void FrameHeader(uint32_t body_length, unsigned char out[kFrameHeader]) {
  std::memcpy(out, "SQZR", 4);
  PutBE(out + 4, body_length);
  PutBE(out + 8, body_length);
  PutBE(out + 12, kFrameFlag);
}

FrameCheck ParseFrameHeader(const unsigned char* h, uint32_t* body_length) {
  *body_length = 0;
  // The length stands in the header twice, and both copies must agree. On kBad the caller gets
  // length 0. A header without the flag still reports its length, because ReceiveFrame has to read
  // that body off the stream before it can drop it.
  uint32_t a = GetBE(h + 4), b = GetBE(h + 8);
  if (std::memcmp(h, "SQZR", 4) != 0 || a != b || a > kMaxFrameBody) return FrameCheck::kBad;
  *body_length = a;
  return GetBE(h + 12) & kFrameFlag ? FrameCheck::kOk : FrameCheck::kDrop;
}

std::vector<unsigned char> Rel1Encode(const unsigned char* in, size_t length) {
  std::vector<unsigned char> out = {'R', 'E', 'L', '1', 0, 0, 0, 0};
  // The header holds the unpacked length, which is what tells Rel1Decode when to stop; there is no
  // end token.
  PutLE(out.data() + 4, static_cast<uint32_t>(length));
  size_t p = 0;
  while (p < length) {
    // One pass collects a literal of m bytes from start and, if one is worth a token, the run of k
    // bytes after it. "AAAAB" gives 0xFC 'A' and then 1 'B'; "ABBC" stays one literal, 4 'A' 'B'
    // 'B' 'C', since two equal bytes do not pay for a token.
    size_t start = p, m = 0, k = 0;
    bool run = false;
    for (;;) {
      while (p + 1 < length && in[p] != in[p + 1]) ++m, ++p;
      if (p + 1 >= length) {
        // The last byte has no successor to compare with, so it joins the literal here. When a
        // short run just absorbed reached the end, p already equals length and nothing is left to
        // add.
        if (p < length) ++m, ++p;
        break;
      }
      k = 2;
      while (p + k < length && in[p + k] == in[p]) ++k;
      // p stays on the run's first byte when the run is taken, so the literal ends just before it
      // and the run is written after it.
      if ((k > 2 && m <= 127) || (k > 4 && m <= 32767) || k > 6) {
        run = true;
        break;
      }
      // The short run becomes part of the literal, and the scan goes on behind it with the larger
      // m, which may raise the length the next run needs.
      m += k;
      p += k;
    }
    if (m > 0) {
      PutCount(out, static_cast<int64_t>(m), true);
      out.insert(out.end(), in + start, in + start + m);
    }
    if (run) {
      PutCount(out, -static_cast<int64_t>(k), false);
      out.push_back(in[p]);
      p += k;
    }
  }
  return out;
}

int64_t Rel1Length(const unsigned char* block, size_t size, size_t limit) {
  if (size < 8 || std::memcmp(block, "REL1", 4) != 0) return -1;
  // The length is only what the block claims. The limit is checked before anyone uses it, and
  // nothing is unpacked here.
  uint32_t n = GetLE(block + 4);
  return n > limit ? -1 : static_cast<int64_t>(n);
}

int64_t Rel1Decode(const unsigned char* block, size_t size, unsigned char* out, size_t out_size) {
  // Using out_size as the limit means that a block claiming more than the buffer holds fails
  // before a byte is written. A later failure can leave out partly filled.
  int64_t total = Rel1Length(block, size, out_size);
  if (total < 0) return -1;
  size_t at = 8, made = 0, want = static_cast<size_t>(total);
  while (made < want) {
    if (at >= size) return -1;
    int64_t count = static_cast<int8_t>(block[at++]);
    if (count == 0) {
      if (size - at < 2) return -1;
      // The cast to 16 bits restores the sign: the bytes 0xD4 0xFE make 0xFED4, which is -300, a
      // run of 300.
      count = static_cast<int16_t>(block[at] | block[at + 1] << 8);
      at += 2;
    } else if (count == -1) {
      if (size - at < 4) return -1;
      count = static_cast<int32_t>(GetLE(block + at));
      at += 4;
    }
    if (count == 0) return -1;  // a token that makes nothing would never end
    // The count is held in 64 bits, so negating the lowest 32-bit value does not overflow.
    size_t n = static_cast<size_t>(count < 0 ? -count : count);
    // A token may not pass the announced length. made never exceeds want, so the subtraction
    // cannot wrap.
    if (n > want - made) return -1;
    if (count > 0) {
      if (n > size - at) return -1;
      std::memcpy(out + made, block + at, n);
      at += n;
    } else {
      if (at >= size) return -1;
      std::memset(out + made, block[at++], n);
    }
    made += n;
  }
  // Bytes behind the token that completes the length are not looked at.
  return total;
}

// ---- datagrams ----

uint32_t EncodeMemory(uint64_t bytes) {
  // Below 2 GiB the field is the exact byte count. From there on the top bit is set and the rest
  // counts whole MiB, so 3 GiB becomes 0x80000C00 and a fraction of a MiB is lost. Counts too
  // large for 31 bits are held at the maximum.
  if (bytes < 0x80000000ull) return static_cast<uint32_t>(bytes);
  const uint64_t mib = bytes >> 20;
  return 0x80000000u | static_cast<uint32_t>(mib > 0x7FFFFFFFull ? 0x7FFFFFFFull : mib);
}

uint64_t DecodeMemory(uint32_t field) {
  return field & 0x80000000u ? uint64_t{field & 0x7FFFFFFFu} << 20 : field;
}

void EncodeDatagram(const StatusDatagram& d, unsigned char out[kDatagramSize]) {
  // The zeroed buffer supplies the NUL behind each group name and the empty name that ends the
  // list, so the loop below copies only the text.
  std::memset(out, 0, kDatagramSize);
  PutLE(out, static_cast<uint32_t>(d.command));
  PutLE(out + 4, static_cast<uint32_t>(d.value));
  unsigned char* r = out + 8;
  r[0] = d.record.accepting & 0xFF;
  r[1] = d.record.accepting >> 8;
  r[2] = d.record.port >> 8;  // network order
  r[3] = d.record.port & 0xFF;
  PutBE(r + 4, d.record.address);
  PutLE(r + 8, static_cast<uint32_t>(d.record.connections));
  PutLE(r + 12, static_cast<uint32_t>(d.record.pool));
  PutLE(r + 16, EncodeMemory(d.record.free_memory));
  size_t at = 20;
  for (const std::string& g : d.record.groups) {
    // The first name that does not fit ends the list; names after it are left out even if they are
    // shorter.
    if (at + g.size() + 2 > 20 + kGroupRoom) break;  // room for its NUL and the list's end
    std::memcpy(r + at, g.data(), g.size());
    at += g.size() + 1;
  }
}

bool ParseDatagram(const unsigned char* data, size_t size, StatusDatagram* d) {
  // The exact size is required first, as the fields are then read at fixed offsets. They go into
  // *d before their ranges are checked, so after false its contents must not be used.
  if (size != kDatagramSize) return false;
  d->command = static_cast<int32_t>(GetLE(data));
  d->value = static_cast<int32_t>(GetLE(data + 4));
  const unsigned char* r = data + 8;
  StatusRecord& rec = d->record;
  rec.accepting = static_cast<uint16_t>(r[0] | r[1] << 8);
  rec.port = static_cast<uint16_t>(r[2] << 8 | r[3]);
  rec.address = GetBE(r + 4);
  rec.connections = static_cast<int32_t>(GetLE(r + 8));
  rec.pool = static_cast<int32_t>(GetLE(r + 12));
  rec.free_memory = DecodeMemory(GetLE(r + 16));
  rec.groups.clear();
  // The fields were read as signed numbers, so a value with the top bit set turns up negative and
  // is refused here.
  if (d->value < 0 || d->value > kMaxManagers) return false;
  if (rec.connections < 0 || rec.connections > kMaxConnections) return false;
  if (rec.pool < 0 || rec.pool > kMaxPool) return false;
  size_t at = 20;
  for (;;) {
    if (at >= 20 + kGroupRoom) return false;  // the list must end within its room
    const void* nul = std::memchr(r + at, 0, 20 + kGroupRoom - at);
    if (!nul) return false;
    size_t n = static_cast<size_t>(static_cast<const unsigned char*>(nul) - (r + at));
    if (n == 0) break;
    rec.groups.emplace_back(reinterpret_cast<const char*>(r + at), n);
    at += n + 1;
  }
  return true;
}

// ---- manager table ----

bool ManagerTable::Trusted(uint32_t address) const {
  for (uint32_t a : trusted_)
    if (a == address) return true;
  return false;
}

bool ManagerTable::Announce(const StatusDatagram& d, uint32_t sender) {
  // True means only that a manager new to the table was added. An update, a removal and a refused
  // datagram all give false.
  if (d.command != 1) return false;
  // A record is believed only from a configured manager, and only about that manager itself.
  if (!Trusted(sender) || d.record.address != sender) return false;
  // Entry 0 must exist before the first call; it is this manager's own record, and the search
  // below starts behind it.
  if (sender == records_[0].address) return false;  // our own is never replaced
  for (size_t i = 1; i < records_.size(); ++i) {
    if (records_[i].address != sender) continue;
    // A value of 0 is the sender signing off, so its record goes; otherwise the newer record
    // replaces it.
    if (d.value == 0) records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
    else records_[i] = d.record;
    return false;
  }
  if (d.value == 0 || records_.size() >= static_cast<size_t>(kMaxManagers)) return false;
  records_.push_back(d.record);
  return true;
}

bool ManagerTable::Accepting() const {
  // The sum covers every known manager, our own included, so the limit applies to the group and
  // not to one host. It is 64 bits wide so that adding the counts cannot overflow.
  int64_t sum = 0;
  for (const StatusRecord& r : records_) sum += r.connections;
  return sum < kAcceptLimit;
}

int ChooseHost(const std::vector<StatusRecord>& answers, const std::vector<std::string>& names) {
  // The result is an index into answers, or -1 when no accepting host carries a wanted name. An
  // empty names list matches every host.
  int best = -1;
  for (size_t i = 0; i < answers.size(); ++i) {
    const StatusRecord& r = answers[i];
    if (!r.accepting) continue;
    bool named = names.empty();
    for (const std::string& n : names)
      for (const std::string& g : r.groups) named = named || n == g;
    if (!named) continue;
    if (best < 0) {
      best = static_cast<int>(i);
      continue;
    }
    const StatusRecord& b = answers[static_cast<size_t>(best)];
    uint32_t rc = static_cast<uint32_t>(r.connections), bc = static_cast<uint32_t>(b.connections);
    uint32_t rp = static_cast<uint32_t>(r.pool), bp = static_cast<uint32_t>(b.pool);
    // Fewest connections win, then the larger pool, then more free memory. With (connections,
    // pool) of (2,4), (1,1) and (1,3) the third is chosen. On a full tie the earlier answer stays.
    if (rc < bc || (rc == bc && (rp > bp || (rp == bp && r.free_memory > b.free_memory))))
      best = static_cast<int>(i);
  }
  return best;
}

std::vector<std::string> HostNames(const std::string& text, const std::string& computer) {
  // Only the first 254 bytes of the list count; a name cut there is used as it stands.
  std::string t = text.substr(0, 254);
  std::vector<std::string> names;
  size_t from = 0;
  while (from <= t.size()) {
    size_t to = t.find(';', from);
    if (to == std::string::npos) to = t.size();
    std::string n = plat::SjisUpper(t.substr(from, to - from));
    // A "*" anywhere discards the names gathered so far, and the empty list returned means any
    // host. An empty text has the same result.
    if (n == "*") return {};
    if (plat::SjisEqualNoCase(n, "localhost")) n = plat::SjisUpper(computer);
    // Empty entries are skipped: "srv1;;localhost" on the computer "pc7" gives SRV1 and PC7.
    if (!n.empty()) names.push_back(n);
    from = to + 1;
  }
  return names;
}

}  // namespace rlink
