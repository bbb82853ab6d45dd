// The form-contents replies as items and texts (form_contents.h).
#include "requestblock/form_contents.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "printapi/form_info.h"
#include "requestblock/request_block.h"

namespace kyreq {

namespace {

// An item is a row of 32-bit places: 5 for a SubForm or a Record. A field has 16: its name at 0,
// nine numbers at 4 to 36, six more texts at 40 to 60.
constexpr size_t kShortItem = 20, kFieldItem = 64;

// 0 means that number is no form-contents reply; IsFormContents and both coders test for it before
// they touch an entry.
size_t ItemSize(int number) {
  switch (number) {
    case 43:
    case 44:
      return kShortItem;
    case 45:
    case 102:
      return kFieldItem;
    default:
      return 0;
  }
}

// The numbers of one entry at their item offsets, and its texts.
struct Entry {
  // Byte offset within the item, and the value written there.
  std::vector<std::pair<size_t, int32_t>> numbers;
  // In wire order: DecodeFormContents finds a text by its index here, so both sides must change
  // together.
  std::vector<const char*> texts;
};

// Any number but 43 and 44 is read as a field, so the caller must have ruled out other numbers
// through ItemSize.
Entry Describe(int number, const void* entries, int i) {
  Entry e;
  if (number == 43) {
    const SubFormInfo& s = static_cast<const SubFormInfo*>(entries)[i];
    e.numbers = {{8, s.Width}, {12, s.Height}, {16, static_cast<int32_t>(s.StoredValue)}};
    e.texts = {s.Name, s.LinkName};
  } else if (number == 44) {
    const RecordInfo& r = static_cast<const RecordInfo*>(entries)[i];
    e.numbers = {{4, r.Flags}, {8, r.Width}, {12, r.Height}, {16, r.Owner}};
    e.texts = {r.Name};
  } else {
    const FieldInfo& f = static_cast<const FieldInfo*>(entries)[i];
    const int32_t values[] = {f.Flg, f.Flg2, f.Spare69, f.RpCnt, f.RpID,
                              f.Keta, f.Spare70, f.Typ, f.Kind};
    for (size_t k = 0; k < 9; ++k) e.numbers.push_back({4 + 4 * k, values[k]});
    e.texts = {f.Name, f.LinkField, f.Rec, f.Calc, f.Edit, f.Hdr, f.Com};
  }
  return e;
}

// Must equal the length of Describe's texts for number: one too many or too few would shift the
// texts of all later entries.
size_t TextCount(int number) { return number == 43 ? 2 : number == 44 ? 1 : 7; }

}  // namespace

bool IsFormContents(int number) { return ItemSize(number) != 0; }

size_t FormContentsEntrySize(int number) {
  switch (number) {
    case 43:
      return sizeof(SubFormInfo);
    case 44:
      return sizeof(RecordInfo);
    case 45:
    case 102:
      return sizeof(FieldInfo);
    default:
      return 0;
  }
}

std::vector<unsigned char> EncodeFormContents(int number, const void* entries, int count) {
  const size_t item = ItemSize(number);
  if (!item || !entries || count <= 0) return {};
  // The items are zeroed first, which leaves their text slots 0. Two SubForms take bytes 0 to 39,
  // and the first name starts at 40.
  std::vector<unsigned char> out(item * static_cast<size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    Entry e = Describe(number, entries, i);
    // The texts appended for earlier entries may have moved the buffer, so the address is taken
    // anew for each number.
    for (const auto& [at, value] : e.numbers) Put32(out.data() + item * static_cast<size_t>(i) + at, value);
    for (const char* t : e.texts) {
      size_t n = t ? std::strlen(t) : 0;
      // A null text adds nothing here and only its zero below, so it arrives as the empty text.
      out.insert(out.end(), t, t + n);
      out.push_back(0);
    }
  }
  return out;
}

void DecodeFormContents(int number, const unsigned char* data, size_t length, int count,
                        void* entries, std::set<std::string>* texts) {
  // Example: number 43, count 5 and 50 bytes give min(5, 50 / 20) = 2 entries, with texts from
  // byte 40; entries 2 to 4 are left as they were.
  const size_t item = ItemSize(number);
  if (!item || !entries || count <= 0 || !texts) return;
  // Never more entries than items arrived, whatever the result claims.
  const size_t n = std::min(static_cast<size_t>(count), length / item), per = TextCount(number);
  // A set's strings stay in place when others are inserted, so this pointer and those below hold
  // while the set lives.
  const char* empty = texts->insert(std::string()).first->c_str();
  std::vector<const char*> at(n * per, empty);
  size_t pos = item * n < length ? item * n : length;
  for (size_t k = 0; k < n * per && pos < length; ++k) {
    const void* nul = std::memchr(data + pos, 0, length - pos);
    // A text cut off before its zero is dropped, and it and all texts after it stay empty.
    if (!nul) break;
    size_t end = static_cast<size_t>(static_cast<const unsigned char*>(nul) - data);
    at[k] = texts->insert(std::string(reinterpret_cast<const char*>(data + pos), end - pos))
                .first->c_str();
    pos = end + 1;
  }
  auto number_at = [&](size_t i, size_t off) {
    size_t p = item * i + off;
    return p + 4 <= length ? Get32(data + p) : 0;
  };
  auto text = [&](size_t i, size_t k) { return at[i * per + k]; };
  for (size_t i = 0; i < n; ++i) {
    if (number == 43) {
      SubFormInfo& s = static_cast<SubFormInfo*>(entries)[i];
      s = SubFormInfo{text(i, 0), text(i, 1), number_at(i, 8), number_at(i, 12),
                      static_cast<uint32_t>(number_at(i, 16))};
    } else if (number == 44) {
      RecordInfo& r = static_cast<RecordInfo*>(entries)[i];
      r = RecordInfo{text(i, 0), number_at(i, 4), number_at(i, 8), number_at(i, 12),
                     number_at(i, 16)};
    } else {
      FieldInfo& f = static_cast<FieldInfo*>(entries)[i];
      // Clears whatever members the wire does not carry.
      f = FieldInfo{};
      // Same order as values in Describe; a swap on one side alone would exchange two numbers.
      int32_t* values[] = {&f.Flg, &f.Flg2, &f.Spare69, &f.RpCnt, &f.RpID,
                           &f.Keta, &f.Spare70, &f.Typ, &f.Kind};
      for (size_t k = 0; k < 9; ++k) *values[k] = number_at(i, 4 + 4 * k);
      const char** slots[] = {&f.Name, &f.LinkField, &f.Rec, &f.Calc, &f.Edit, &f.Hdr, &f.Com};
      for (size_t k = 0; k < 7; ++k) *slots[k] = text(i, k);
    }
  }
}

}  // namespace kyreq
