/*
 * Serves a formula's requests from data that a test places in a Callback object. Call is static,
 * so `current` must point to that object before the first request. A null context means a lookup
 * in the field table, while a non-null one holds a scan mode, whose position is kept between
 * calls. Show then renders a value as text to compare.
 */
#include "test_callback.h"

#include <charconv>

namespace calctest {

Callback* Callback::current = nullptr;

Answer Double(double v) {
  Answer a;
  a.word = 0x8002;
  a.bytes.assign(reinterpret_cast<const char*>(&v), 8);
  return a;
}
Answer NumText(const std::string& s) { return Answer{0x0002, s, 0}; }
Answer Text(const std::string& s, uint16_t type) { return Answer{type, s, 0}; }

int16_t Callback::Call(void* ctx, const char* name, void* value, uint16_t* type) {
  Callback* self = current;
  if (!ctx) {
    // Recorded before the lookup, so unknown names and type-only requests are listed too.
    self->asked.push_back(name);
    auto it = self->fields.find(name);
    if (it == self->fields.end()) return 1;
    *type = it->second.word;
    if (value) std::memcpy(value, it->second.bytes.data(), it->second.bytes.size());
    return it->second.result;
  }
  int mode = *static_cast<int32_t*>(ctx);
  ++self->scan_calls;
  if (mode == FCL_SCAN_QUESTION) return self->question;
  if (mode == FCL_SCAN_REPEATS) {
    if (self->never_end) {
      self->PutNumber(1, value, type);
      return 0;
    }
    if (self->repeat_pos_ >= self->repeats.size()) {
      // Rewinding lets the next scan start over; two repeats take three calls, the third giving
      // 0xFFFF.
      self->repeat_pos_ = 0;
      *type = 0xFFFF;
      return 0;
    }
    auto v = self->repeats[self->repeat_pos_++];
    // The position has already advanced, so an empty occurrence is passed over once, with value
    // and type untouched.
    if (!v) return 1;
    self->PutNumber(*v, value, type);
    return 0;
  }
  // Mode 2: the occurrences of the current page, then the end of the page.
  if (self->run_pos_ >= self->page.values.size()) {
    self->run_pos_ = 0;
    *type = self->page.last ? 0xFFFF : 0xFFFE;
    return self->page.page;
  }
  auto v = self->page.values[self->run_pos_++];
  if (!v) return -1;
  self->PutNumber(*v, value, type);
  return self->page.page;
}

void Callback::PutNumber(double v, void* value, uint16_t* type) const {
  *type = 0x8002;
  if (text_numbers) {
    std::string t = ShortestText(v);
    // The closing zero is copied too: 1.5 writes four bytes.
    std::memcpy(value, t.c_str(), t.size() + 1);
  } else {
    std::memcpy(value, &v, 8);
  }
}

std::string ShortestText(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string Show(const unsigned char* v, int number_mode) {
  const char* text = reinterpret_cast<const char*>(v + 1);
  switch (v[0]) {
    case FCL_TYPE_C:
      return std::string("C:") + text;
    case FCL_TYPE_T:
      return std::string("T:") + text;
    case FCL_TYPE_D:
      return std::string("D:") + text;
    case FCL_TYPE_B:
      return std::string("B:") + (v[1] ? "1" : "0");
    case FCL_TYPE_N: {
      if (number_mode == 1) return std::string("N:") + text;
      double d;
      // Copied because the payload, one byte in, may be misaligned for a double.
      std::memcpy(&d, v + 1, 8);
      return "N:" + ShortestText(d);
    }
    default:
      return "?" + std::to_string(v[0]);
  }
}

}  // namespace calctest
