// The evaluator: literals point into a private copy of the code, field values and results
// are copied into a 4096-byte value area used like a stack, and every call item runs its
// table entry's handler on the top values. Every item is checked against the code's length
// before it is read, and every argument against its entry's accepted types, so a damaged
// code gives a status, never a read past a buffer.
#include "evaluator.h"

#include "compiler.h"
#include "func_table.h"

namespace fcl {
namespace {

struct Entry {
  const uint8_t* value;
  uint16_t length;  // 0 for a literal in the code copy
};

class Machine {
 public:
  uint16_t Run(const uint8_t* code, size_t avail, uint8_t* out);
  void Reset() { used_ = depth_ = 0; }

 private:
  uint16_t Push(const uint8_t* value, bool literal) {
    return Push(value, ValueLength(value), literal);
  }
  // The same for a value whose length (0 = not a value) is known already. Inlined: it runs
  // for every item, and the call cost more than its body.
  __attribute__((always_inline)) uint16_t Push(const uint8_t* value, size_t len, bool literal);
  // The field's value into result_; its length.
  uint16_t FieldValue(const char* name, uint8_t tag, size_t& len);

  uint8_t code_[kMaxCode + 16] = {};
  uint8_t area_[kWorkArea] = {};
  size_t used_ = 0;
  Entry stack_[kEvalStack] = {};
  size_t depth_ = 0;
  // Handlers write here; callback answers arrive at byte 10 (room for 518 bytes).
  uint8_t result_[528 + 16] = {};
};

inline uint16_t Machine::Push(const uint8_t* value, size_t len, bool literal) {
  if (len == 0) return FCL_E_CODE;
  if (depth_ >= kEvalStack) return FCL_E_LIMIT;
  if (literal) {
    stack_[depth_++] = {value, 0};
    return 0;
  }
  if (used_ + len >= kWorkArea) return FCL_E_LIMIT;
  std::memmove(area_ + used_, value, len);
  stack_[depth_++] = {area_ + used_, static_cast<uint16_t>(len)};
  used_ += len;
  return 0;
}

uint16_t Machine::FieldValue(const char* name, uint8_t tag, size_t& len) {
  State& g = G();
  uint8_t* answer = result_ + 10;
  std::memset(answer, 0, FCL_ANSWER_BUFFER);
  uint16_t word = tag;
  if (!g.callback || g.callback(g.context, name, answer, &word) != 0) return FCL_E_FIELD;
  answer[FCL_ANSWER_BUFFER - 1] = 0;  // a text must end inside the buffer
  uint8_t type = word & 0xFF;
  Number n;
  switch (type) {
    case kC:
    case kT:
    case kD: {
      size_t n = std::strlen(reinterpret_cast<char*>(answer));
      if (n > kMaxText) return FCL_E_TEXT_LONG;
      std::memmove(result_ + 1, answer, n + 1);
      result_[0] = type;
      len = n + 2;
      return 0;
    }
    case kN:
      n = M().FromAnswer(word, answer);
      len = SetNum(result_, n);
      return 0;
    case kB:
      n = M().FromAnswer(word, answer);
      SetBool(result_, !M().IsZero(n));
      len = 2;
      return 0;
    default:
      return FCL_E_CODE;
  }
}

uint16_t Machine::Run(const uint8_t* code, size_t avail, uint8_t* out) {
  size_t length = code[2] | (code[3] << 8);
  if (length < 5 || length > avail || length > kMaxCode) return FCL_E_CODE;
  std::memcpy(code_, code, length);
  code_[length] = 0;
  size_t pos = 4;
  State& g = G();
  const NumberModel& model = M();
  g.prev_item = code_ + pos;
  for (;;) {
    if (pos >= length) return FCL_E_CODE;
    const uint8_t* item = code_ + pos;
    uint8_t tag = *item;
    size_t size = 0;
    uint16_t st = 0;
    size_t rest = length - pos;
    auto text_size = [&](size_t from) -> size_t {
      const void* nul = std::memchr(item + from, 0, rest - from);
      return nul ? static_cast<const uint8_t*>(nul) - item + 1 : 0;
    };
    switch (tag) {
      case kItemText:
      case kItemTime:
      case kItemDate:
        size = text_size(1);
        if (!size) return FCL_E_CODE;
        st = Push(item, size, true);
        break;
      case kItemNumber: {
        size_t p = model.LiteralLength(item + 1, rest - 1);
        if (!p) return FCL_E_CODE;
        size = 1 + p;
        st = Push(item, size, true);
        break;
      }
      case kItemBool:
        if (rest < 2) return FCL_E_CODE;
        size = 2;
        st = Push(item, size, true);
        break;
      case kItemField:
      case kItemBracketField: {
        size = text_size(1);
        if (!size || size + 2 > rest) return FCL_E_CODE;
        size += 2;  // the two 0xFF bytes
        size_t len = 0;
        st = FieldValue(reinterpret_cast<const char*>(item + 1), tag, len);
        if (!st) st = Push(result_, len, false);
        break;
      }
      case kItemCall: {
        if (rest < 2) return FCL_E_CODE;
        size = 2;
        const FuncEntry* e = EntryOf(item[1]);
        if (!e) return FCL_E_FUNCTION;
        if (depth_ < e->count) return FCL_E_CODE;
        const uint8_t* args[13];  // only the first e->count are handed over
        for (int i = 0; i < e->count; ++i) {
          args[i] = stack_[depth_ - e->count + i].value;
          if (!(args[i][0] & e->accepted[i])) return FCL_E_TYPE;
        }
        std::memset(result_, 0, 16);
        st = e->handler(args, e->count, result_);
        if (st) return st;
        for (int i = 0; i < e->count; ++i) used_ -= stack_[--depth_].length;
        st = Push(result_, false);
        break;
      }
      default:
        // The end byte (or any unknown tag) ends the loop.
        if (depth_ != 1) return FCL_E_CODE;
        {
          // A number leaves in its outside form; the handlers' area is free by now.
          size_t len = FinishValue(result_, stack_[0].value);
          if (len > kMaxResultValue) return FCL_E_TEXT_LONG;
          std::memcpy(out, result_, len);
        }
        return 0;
    }
    if (st) return st;
    g.prev_item = item;
    pos += size;
  }
}

}  // namespace

uint16_t Execute(const uint8_t* code, size_t avail, uint8_t* result) {
  // Large, so kept between runs and reset for each; a plain static, so that unloading the
  // library frees it.
  static Machine machine;
  machine.Reset();
  uint16_t st = machine.Run(code, avail, result);
  if (st) SetEmpty(result, code[0]);
  return st;
}

}  // namespace fcl
