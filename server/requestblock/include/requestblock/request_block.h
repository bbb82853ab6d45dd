// KyRequestBlock: one print API call between ifacelib and remoteserver (and between remote
// servers), laid into the data area of the server instance's shared block. Little-endian:
//   0 accepted flag, 4 request number, 8 result, 12 argument byte count,
//   16 argument area (at most 0x3FFE0 bytes): int32 slots, then the appended bytes.
// A text, buffer or output slot holds the offset of its bytes from the start of the argument
// area (0: null). The writer never writes past the area; the reader checks every slot, offset
// and length against the byte count and the area before anything is used.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kyreq {

constexpr size_t kBlockDataSize = 0x3FFF0;  // the instance block's data bytes
constexpr size_t kHeaderSize = 16;
constexpr size_t kArgAreaSize = kBlockDataSize - kHeaderSize;  // 0x3FFE0
constexpr int32_t kNotCompleted = -4971;
constexpr int32_t kUnknownRequest = -40;
constexpr int32_t kNotBound = -32;
constexpr int kFormInfoSize = 424;

constexpr size_t kAcceptedAt = 0, kNumberAt = 4, kResultAt = 8, kCountAt = 12;

// "REMOTESERVERINSTANCE:%08X" of the server's main thread id.
std::string InstanceName(uint32_t thread_id);

enum class Reply { kNone, kText, kFixed, kPerResult };

// One row of the request table. slots: one letter per argument: H session handle, I int,
// D double (two slots), T text, B byte buffer, O output area, P output text.
struct RequestRow {
  int number;
  const char* call;
  const char* slots;
  Reply reply;
  int out_slot;  // the slot index of the output area or text
  int unit;      // bytes per result (kPerResult) or the fixed size (kFixed)
};

// The row of a request number, or null for a number outside 0 to 108 or an empty place.
const RequestRow* FindRequest(int number);
// Number of int32 slots of a row (a double counts two).
int SlotCount(const RequestRow& row);

int32_t Get32(const unsigned char* p);
void Put32(unsigned char* p, int32_t v);

// The text a writer sends under NullCheck, with room bytes left for it: NullCheck 0 sends the
// text as it is (null as the empty text); otherwise null is the empty text, no room sends the
// empty text, and a text without its NUL in the room, or in memory that cannot be read, is
// replaced: NullCheck 2 and 3 by the error text ("string too long", "invalid string"; 3 also
// shows it in a message box with the caption), other values by the empty text. *length is the
// length of the text sent.
const char* CheckedText(const char* text, size_t room, int null_check, const char* caption,
                        size_t* length);

// Lays one request into a block's data area.
class RequestWriter {
 public:
  // area: the block's data area of size bytes (kBlockDataSize); null_check as ifacelib's
  // [ReportWriter] NullCheck.
  RequestWriter(unsigned char* area, size_t size, int null_check, const char* caption = "");
  // Starts request number; false for a number without a row.
  bool Begin(int number);
  void Int(int32_t value);
  void Double(double value);
  // A text with its NUL (null: slot 0, or an empty text with NullCheck set).
  void Text(const char* text);
  void Bytes(const void* data, int length);
  void Output();
  void OutputText();
  // True when every argument fitted within the area and matched the row's slots.
  bool ok() const { return ok_ && slot_ == slots_; }
  int number() const { return row_ ? row_->number : -1; }

 private:
  bool Slot(char kind);
  void Append(const void* data, size_t length, bool nul);
  unsigned char* area_;
  size_t size_;
  int null_check_;
  std::string caption_;
  const RequestRow* row_ = nullptr;
  int slot_ = 0, slots_ = 0, arg_ = 0;
  size_t count_ = 0;
  bool ok_ = false;
};

// Reads the request in a block's data area, every slot checked against the byte count.
class RequestReader {
 public:
  RequestReader(const unsigned char* area, size_t size);
  // Validates the header against the row of its number; false (and ok() false) when the
  // number has no row, or the count or a slot lies outside the area.
  bool Parse();
  int number() const { return number_; }
  const RequestRow* row() const { return row_; }
  bool ok() const { return ok_; }
  // Arguments by their position in the row's letters (not slot index).
  int32_t Int(int arg);
  double Double(int arg);
  const char* Text(int arg);  // null for slot 0
  // A byte buffer slot (B) with its length taken from argument length_arg.
  const unsigned char* Bytes(int arg, int length_arg, int* length);

 private:
  size_t SlotOffset(int arg) const;  // byte offset of the argument's slot in the area
  const unsigned char* area_;
  size_t size_;
  int number_ = -1;
  const RequestRow* row_ = nullptr;
  size_t count_ = 0;
  size_t slots_bytes_ = 0;
  bool ok_ = false;
};

// Writes a reply into the block: accepted 1, the result, and for a call with returned data
// the slots kept, input texts set to 0, the bytes behind the slots (cut to the area) and the
// output slot pointing at them. returned may be null for a call without data.
void WriteReply(unsigned char* area, size_t size, const RequestRow* row, int32_t result,
                const void* returned, size_t returned_length);
// The returned bytes of a reply: where the output slot points, up to the byte count; false
// when there are none or the slot lies outside.
bool ReplyBytes(const unsigned char* area, size_t size, const RequestRow& row,
                const unsigned char** data, size_t* length);

}  // namespace kyreq
