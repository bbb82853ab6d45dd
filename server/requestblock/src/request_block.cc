// The request block's writer and reader. The writer refuses (ok() false) any argument that
// would not fit the argument area, whatever NullCheck says; the reader refuses a block whose
// count, slots, offsets or lengths leave the area or the bytes in use.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/ui.h"
#include "requestblock/request_block.h"

namespace kyreq {

namespace {
// CheckedText returns these without measuring them against the room. This one needs 36 bytes with
// its NUL, so with 10 bytes left Append refuses the request.
constexpr const char* kTooLong = "***** [error] string too long *****";
constexpr const char* kInvalid = "***** [error] invalid string *****";

// The length of text up to its NUL within room, the memory tried through the kernel a page at
// a time before it is read: a text in memory that cannot be read answers false instead of
// faulting. *length is room when no NUL lies within it.
bool ReadableLength(const char* text, size_t room, size_t* length) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  int probe[2];
  // Non-blocking, so that the draining read below returns once the pipe is empty instead of
  // waiting.
  if (pipe2(probe, O_CLOEXEC | O_NONBLOCK) != 0) {
    *length = strnlen(text, room);  // no way to ask: read as NullCheck 0 would
    return true;
  }
  bool readable = true;
  size_t at = 0;
  *length = room;
  while (at < room) {
    const char* p = text + at;
    // Up to the end of p's page: with 4096-byte pages and p at 4090 within its page, n is 6, and
    // later rounds start on a page boundary.
    size_t n = page - reinterpret_cast<uintptr_t>(p) % page;
    if (n > room - at) n = room - at;
    // Memory is readable a page at a time: one byte asked of the kernel answers for the rest
    // of its page, and nothing past the text's NUL is read.
    char sink[16];
    // For memory it cannot read, the kernel fails the write with an error, where a direct read
    // would raise a signal.
    if (write(probe[1], p, 1) != 1) {
      readable = false;
      break;
    }
    // Empties the pipe each round. Left to fill up over a long text, it would fail a write and
    // make readable memory look unreadable.
    while (read(probe[0], sink, sizeof sink) > 0) {
    }
    if (const void* nul = std::memchr(p, 0, n)) {
      *length = at + static_cast<size_t>(static_cast<const char*>(nul) - p);
      break;
    }
    at += n;
  }
  close(probe[0]);
  close(probe[1]);
  return readable;
}
}  // namespace

// At least eight hex digits, padded with zeros: 0x1A2B gives "00001A2B". The whole name takes 30
// bytes with its NUL.
std::string InstanceName(uint32_t thread_id) {
  char name[40];
  std::snprintf(name, sizeof name, "REMOTESERVERINSTANCE:%08X", thread_id);
  return name;
}

// "HTD" has three letters but four slots, so a slot index and an argument index differ behind a
// double.
int SlotCount(const RequestRow& row) {
  int n = 0;
  for (const char* p = row.slots; *p; ++p) n += *p == 'D' ? 2 : 1;
  return n;
}

// Built from single bytes, so neither the host's byte order nor the alignment of p matters.
int32_t Get32(const unsigned char* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}
// -40 is stored as D8 FF FF FF.
void Put32(unsigned char* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = u & 0xFF;
  p[1] = (u >> 8) & 0xFF;
  p[2] = (u >> 16) & 0xFF;
  p[3] = u >> 24;
}

// ---- writer ----

RequestWriter::RequestWriter(unsigned char* area, size_t size, int null_check,
                             const char* caption)
    : area_(area), size_(size < kBlockDataSize ? size : kBlockDataSize),
      null_check_(null_check), caption_(caption ? caption : "") {}

// Must come before the arguments, which then follow in the order of the row's letters. It also
// clears an earlier failure, so one writer can lay several requests in turn.
bool RequestWriter::Begin(int number) {
  row_ = FindRequest(number);
  ok_ = row_ && area_ && size_ >= kHeaderSize;
  slot_ = 0;
  arg_ = 0;
  slots_ = row_ ? SlotCount(*row_) : 0;
  // The count starts behind the slots, so appended bytes have an offset of at least 4 and 0 is
  // free to mean null.
  count_ = static_cast<size_t>(slots_) * 4;
  if (!ok_ || kHeaderSize + count_ > size_) return ok_ = false;
  // Also sets the accepted flag to 0 and makes a slot that is not filled later read as null.
  std::memset(area_, 0, kHeaderSize + count_);
  Put32(area_ + kNumberAt, number);
  // Stands as the result until WriteReply puts the real one in its place.
  Put32(area_ + kResultAt, kNotCompleted);
  Put32(area_ + kCountAt, static_cast<int32_t>(count_));
  return true;
}

// Checks that the next argument of the row is of kind and moves past it.
bool RequestWriter::Slot(char kind) {
  if (!ok_) return false;
  char want = row_->slots[arg_];
  // Int serves handles too. Behind the last letter want is the closing zero, so an argument too
  // many fails here. Once failed, the request stays refused until the next Begin.
  if (want != kind && !(kind == 'I' && want == 'H')) return ok_ = false;
  ++arg_;
  return true;
}

// Puts the current count into the slot as the offset, then the bytes there. With three slots,
// "abc" gets offset 12, lies at area byte 28 and raises the count to 16. The caller moves slot_
// on.
void RequestWriter::Append(const void* data, size_t length, bool nul) {
  size_t need = length + (nul ? 1 : 0);
  size_t room = size_ - kHeaderSize;
  // Compared by subtraction, after count_ is known to be within room, so a huge length cannot wrap
  // around and seem to fit.
  if (!ok_ || count_ > room || need > room - count_) {
    ok_ = false;  // never past the area: the request is refused
    return;
  }
  Put32(area_ + kHeaderSize + static_cast<size_t>(slot_) * 4, static_cast<int32_t>(count_));
  if (length) std::memcpy(area_ + kHeaderSize + count_, data, length);
  if (nul) area_[kHeaderSize + count_ + length] = 0;
  count_ += need;
  Put32(area_ + kCountAt, static_cast<int32_t>(count_));
}

void RequestWriter::Int(int32_t value) {
  if (!Slot('I')) return;
  Put32(area_ + kHeaderSize + static_cast<size_t>(slot_++) * 4, value);
}

void RequestWriter::Double(double value) {
  if (!Slot('D')) return;
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  // Low half first, as RequestReader::Double joins them.
  Put32(area_ + kHeaderSize + static_cast<size_t>(slot_) * 4, static_cast<int32_t>(bits));
  Put32(area_ + kHeaderSize + static_cast<size_t>(slot_) * 4 + 4,
        static_cast<int32_t>(bits >> 32));
  slot_ += 2;
}

// Returns either the caller's own pointer or a constant text, so there is nothing to free. room
// includes the NUL: with room 10 a text of 9 characters is sent, one of 10 counts as too long.
const char* CheckedText(const char* text, size_t room, int null_check, const char* caption,
                        size_t* length) {
  const char* send = text ? text : "";
  // The length is measured without regard to room; Append still refuses a text that does not fit.
  if (null_check == 0) {
    *length = std::strlen(send);
    return send;
  }
  // Even the empty text needs a byte for its NUL, so RequestWriter::Text fails in Append after
  // this.
  if (room == 0) {
    *length = 0;
    return "";
  }
  bool readable = ReadableLength(send, room, length);
  if (readable && *length < room) return send;
  // No NUL in the room left, or memory that cannot be read.
  if (null_check == 2 || null_check == 3) {
    const char* error = readable ? kTooLong : kInvalid;
    if (null_check == 3) plat::MessageBox(error, caption ? caption : "", 0);
    send = error;
  } else {
    send = "";
  }
  *length = std::strlen(send);
  return send;
}

void RequestWriter::Text(const char* text) {
  if (!Slot('T')) return;
  // With any other NullCheck, null goes on as the empty text, which has an offset and takes one
  // byte.
  if (!text && null_check_ == 0) {
    ++slot_;  // null stays slot 0
    return;
  }
  size_t room = size_ - kHeaderSize > count_ ? size_ - kHeaderSize - count_ : 0;
  size_t length;
  const char* send = CheckedText(text, room, null_check_, caption_.c_str(), &length);
  Append(send, length, true);
  ++slot_;
}

void RequestWriter::Bytes(const void* data, int length) {
  if (!Slot('B')) return;
  // Null data with length 0 is allowed: the slot then gets the current count as its offset, which
  // Parse accepts.
  if (length < 0 || (!data && length > 0)) {
    ok_ = false;
    return;
  }
  Append(data, static_cast<size_t>(length), false);
  ++slot_;
}

void RequestWriter::Output() {
  if (!Slot('O')) return;
  // Adds no bytes but gives the slot a non-zero offset, the end of what is laid so far. WriteReply
  // later points the row's output slot at the returned bytes.
  Append(nullptr, 0, false);
  ++slot_;
}

void RequestWriter::OutputText() {
  if (!Slot('P')) return;
  Append(nullptr, 0, true);  // one zero byte reserved
  ++slot_;
}

// ---- reader ----

RequestReader::RequestReader(const unsigned char* area, size_t size)
    : area_(area), size_(size < kBlockDataSize ? size : kBlockDataSize) {}

// Walks the letters because a double takes two slots: in "HDT" argument 2 is slot 3, at byte 16 +
// 12 = 28.
size_t RequestReader::SlotOffset(int arg) const {
  size_t s = 0;
  for (int i = 0; i < arg && row_->slots[i]; ++i) s += row_->slots[i] == 'D' ? 2 : 1;
  return kHeaderSize + s * 4;
}

// Must succeed before the argument getters give anything but 0 or null. They don't repeat its
// checks, so the block must not change between Parse and their use.
bool RequestReader::Parse() {
  ok_ = false;
  if (!area_ || size_ < kHeaderSize) return false;
  number_ = Get32(area_ + kNumberAt);
  row_ = FindRequest(number_);
  if (!row_) return false;
  // Read as unsigned, so a negative count becomes a huge one and fails the range check below.
  uint32_t count = static_cast<uint32_t>(Get32(area_ + kCountAt));
  slots_bytes_ = static_cast<size_t>(SlotCount(*row_)) * 4;
  // A count below the slot bytes is refused too; past this point each slot can be read without
  // leaving the area.
  if (count > size_ - kHeaderSize || count < slots_bytes_) return false;
  count_ = count;
  const unsigned char* args = area_ + kHeaderSize;
  for (int i = 0; row_->slots[i]; ++i) {
    char kind = row_->slots[i];
    uint32_t off = static_cast<uint32_t>(Get32(area_ + SlotOffset(i)));
    if (kind == 'T') {
      if (off == 0) continue;
      // An offset into the slots themselves is refused. One equal to the count is too, since a
      // text has at least its NUL; a buffer may start there if it is empty.
      if (off < slots_bytes_ || off >= count_) return false;
      // The NUL must lie within the bytes in use, so a caller of Text can run strlen on the
      // result.
      if (!std::memchr(args + off, 0, count_ - off)) return false;
    } else if (kind == 'B') {
      // The length checked is that of the next argument, so Bytes must be given arg + 1 as
      // length_arg for this check to cover it.
      int32_t length = row_->slots[i + 1] == 'I' ? Get32(area_ + SlotOffset(i + 1)) : 0;
      if (length < 0) return false;
      if (off == 0 && length == 0) continue;
      // The subtraction comes after off > count_ is ruled out and cannot wrap. With count 40 and
      // offset 32, length 8 passes and 9 is refused.
      if (off < slots_bytes_ || off > count_ || static_cast<uint32_t>(length) > count_ - off)
        return false;
    } else if (kind == 'O' || kind == 'P') {
      if (off != 0 && (off < slots_bytes_ || off > count_)) return false;
    }
  }
  return ok_ = true;
}

// Also reads handles, which are laid as ints.
int32_t RequestReader::Int(int arg) { return ok_ ? Get32(area_ + SlotOffset(arg)) : 0; }

double RequestReader::Double(int arg) {
  if (!ok_) return 0;
  size_t at = SlotOffset(arg);
  uint64_t bits = static_cast<uint32_t>(Get32(area_ + at)) |
                  static_cast<uint64_t>(static_cast<uint32_t>(Get32(area_ + at + 4))) << 32;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

const char* RequestReader::Text(int arg) {
  if (!ok_) return nullptr;
  uint32_t off = static_cast<uint32_t>(Get32(area_ + SlotOffset(arg)));
  // Points into the block itself, so the text lasts only as long as the block keeps its contents.
  return off ? reinterpret_cast<const char*>(area_ + kHeaderSize + off) : nullptr;
}

const unsigned char* RequestReader::Bytes(int arg, int length_arg, int* length) {
  *length = 0;
  if (!ok_) return nullptr;
  uint32_t off = static_cast<uint32_t>(Get32(area_ + SlotOffset(arg)));
  *length = Get32(area_ + SlotOffset(length_arg));
  // A null buffer reports length 0, so the pair can be used without a further test.
  if (*length < 0 || off == 0) {
    *length = 0;
    return nullptr;
  }
  return area_ + kHeaderSize + off;
}

// ---- replies ----

void WriteReply(unsigned char* area, size_t size, const RequestRow* row, int32_t result,
                const void* returned, size_t returned_length) {
  if (!area || size < kHeaderSize) return;
  size = size < kBlockDataSize ? size : kBlockDataSize;
  Put32(area + kAcceptedAt, 1);
  Put32(area + kResultAt, result);
  size_t slots = row ? static_cast<size_t>(SlotCount(*row)) * 4 : 0;
  // Count 0 tells ReplyBytes that nothing came back; the result above still holds.
  if (!row || row->reply == Reply::kNone || !returned || kHeaderSize + slots > size) {
    Put32(area + kCountAt, 0);
    return;
  }
  unsigned char* args = area + kHeaderSize;
  size_t at = 0;
  for (int i = 0; row->slots[i]; ++i) {
    // The returned bytes overwrite the input texts behind the slots, so their old offsets would
    // point into the reply.
    if (row->slots[i] == 'T') Put32(args + at, 0);
    at += row->slots[i] == 'D' ? 8 : 4;
  }
  // Whatever the call claimed, no more than the area holds goes back.
  size_t room = size - kHeaderSize - slots;
  size_t n = returned_length < room ? returned_length : room;
  // memmove, because returned may itself lie in this area.
  if (n) std::memmove(args + slots, returned, n);
  size_t out = 0;
  // out_slot is a position in the row's letters; doubles before it count 8 bytes, as in
  // ReplyBytes.
  for (int i = 0; i < row->out_slot; ++i) out += row->slots[i] == 'D' ? 8 : 4;
  // Example: with three slots and 100 returned bytes the output slot gets 12 and the count becomes
  // 112, from which ReplyBytes works out 112 - 12 = 100.
  Put32(args + out, static_cast<int32_t>(slots));
  Put32(area + kCountAt, static_cast<int32_t>(slots + n));
}

bool ReplyBytes(const unsigned char* area, size_t size, const RequestRow& row,
                const unsigned char** data, size_t* length) {
  *data = nullptr;
  *length = 0;
  if (!area || size < kHeaderSize || row.reply == Reply::kNone) return false;
  size = size < kBlockDataSize ? size : kBlockDataSize;
  uint32_t count = static_cast<uint32_t>(Get32(area + kCountAt));
  size_t slots = static_cast<size_t>(SlotCount(row)) * 4;
  // A count that covers the slots also means the output slot read below lies within the area.
  if (count == 0 || count > size - kHeaderSize || count < slots) return false;
  size_t out = kHeaderSize;
  for (int i = 0; i < row.out_slot; ++i) out += row.slots[i] == 'D' ? 8 : 4;
  uint32_t off = static_cast<uint32_t>(Get32(area + out));
  // An offset equal to the count passes: the call then returns true with length 0.
  if (off < slots || off > count) return false;
  *data = area + kHeaderSize + off;
  *length = count - off;
  return true;
}

}  // namespace kyreq
