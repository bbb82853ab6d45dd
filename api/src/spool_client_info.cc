// Information replies of the spool server into the caller's output. The payload starts at
// byte 12; what counts is the smaller of what the server claimed and what arrived, and
// every length inside it (record lengths, text lengths) is checked against what is left
// before anything is copied. Outputs are bounded as the local calls bound them: an
// attribute text 255 bytes and a NUL, the print flags the result's count and a NUL, the form
// record 424 bytes, the info arrays one item per counted entry and never more than the
// count-only call told the caller.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/sjis.h"
#include "spool_client_state.h"

namespace printapi::spool {
namespace {

constexpr size_t kAttributeRoom = 255;  // the caller's 256-byte buffer

struct Payload {
  const uint8_t* p = nullptr;
  size_t n = 0;
  bool Has(size_t at, size_t len) const { return at <= n && len <= n - at; }
  int32_t I32(size_t at) const { return Has(at, 4) ? static_cast<int32_t>(ReadU32(p + at)) : 0; }
  uint32_t U32(size_t at) const { return Has(at, 4) ? ReadU32(p + at) : 0; }
};

Payload PayloadOf(const Reply& r) {
  size_t end = std::min<size_t>(r.bytes.size(), r.claimed);
  Payload pl;
  if (end > kHeadSize) {
    pl.p = r.bytes.data() + kHeadSize;
    pl.n = end - kHeadSize;
  }
  return pl;
}

const char* CopyText(const uint8_t* p, size_t n) {
  char* t = AllocReplyText(n);
  if (n) std::memcpy(t, p, n);
  return t;
}

// Copies up to width bytes of the payload at `at` into dst, the last byte always a NUL.
void CopyChars(const Payload& pl, size_t at, char* dst, size_t width) {
  std::memset(dst, 0, width);
  if (at >= pl.n) return;
  std::memcpy(dst, pl.p + at, std::min(width - 1, pl.n - at));
}

// One record of an info array at offset off: its length, checked to hold `fixed` bytes and
// the texts of `lens`; 0 when it does not fit in what is left.
size_t CheckedRecord(const Payload& pl, size_t off, size_t fixed, const uint32_t* lens, int count) {
  if (!pl.Has(off, fixed)) return 0;
  uint64_t need = fixed;
  for (int i = 0; i < count; ++i) need += static_cast<uint64_t>(lens[i]) + 1;
  uint32_t len = pl.U32(off);
  if (len < need || !pl.Has(off, len)) return 0;
  return len;
}

// An info array of at most `room` entries (room < 0: the result's count), each a u32 record
// length, an item of item_bytes, kTexts u32 text lengths and the texts, each with a NUL.
// fill(i, item, texts) takes entry i's item and its texts, copied out; kReceiveFailed as soon
// as an entry does not fit in what is left.
template <int kTexts, class Fill>
int UnpackInfoArray(const Reply& r, bool has_out, int room, size_t item_bytes, Fill fill) {
  int result = r.Result();
  if (!has_out || result <= 0) return result;
  if (room >= 0) result = std::min(result, room);
  Payload pl = PayloadOf(r);
  const size_t fixed = 4 + item_bytes + 4 * static_cast<size_t>(kTexts);
  size_t off = 0;
  for (int i = 0; i < result; ++i) {
    uint32_t lens[kTexts];
    for (int k = 0; k < kTexts; ++k)
      lens[k] = pl.U32(off + 4 + item_bytes + 4 * static_cast<size_t>(k));
    size_t len = CheckedRecord(pl, off, fixed, lens, kTexts);
    if (!len) return kReceiveFailed;
    const char* texts[kTexts];
    const uint8_t* t = pl.p + off + fixed;
    for (int k = 0; k < kTexts; ++k) {
      texts[k] = CopyText(t, lens[k]);
      t += lens[k] + 1;
    }
    fill(i, pl.p + off + 4, texts);
    off += len;
  }
  return result;
}

}  // namespace

int UnpackAttribute(const Reply& r, char* out) {
  int result = r.Result();
  if (!out) return result;
  Payload pl = PayloadOf(r);
  size_t n = 0;
  while (n < pl.n && pl.p[n]) ++n;
  std::string_view text(reinterpret_cast<const char*>(pl.p), n);
  n = plat::SjisCutLength(text, kAttributeRoom);
  if (n) std::memcpy(out, pl.p, n);
  out[n] = '\0';
  return result;
}

int UnpackPrintFlags(const Reply& r, char* out) {
  int result = r.Result();
  if (!out || result < 0) return result;
  Payload pl = PayloadOf(r);
  // The server's count is (length - 15); never more than arrived, nor than the caller's
  // buffer holds (the result's count of flags and a NUL).
  size_t n = r.claimed > 15 ? r.claimed - 15 : 0;
  n = std::min({n, pl.n, static_cast<size_t>(result)});
  if (n) std::memcpy(out, pl.p, n);
  out[n] = '\0';
  return result;
}

int UnpackFormInfo(const Reply& r, FormInfo* out) {
  int result = r.Result();
  if (!out) return result;
  Payload pl = PayloadOf(r);
  int32_t* head[] = {&out->Size,    &out->Landscape, &out->ReduceKind, &out->Tray,
                     &out->AdjustX, &out->AdjustY,   &out->Copies,     &out->Parts};
  for (size_t i = 0; i < 8; ++i) *head[i] = pl.I32(4 * i);
  CopyChars(pl, 32, out->Title, sizeof out->Title);
  CopyChars(pl, 92, out->Title2, sizeof out->Title2);
  out->StackMode = pl.I32(152);
  out->Unused = pl.I32(156);
  out->PaperLength = pl.I32(160);
  CopyChars(pl, 164, out->NextForm, sizeof out->NextForm);
  out->NextFormMode = pl.I32(420);
  return result;
}

// Per sub-form: the 20-byte item, then the name and the link name.
int UnpackSubForms(const Reply& r, SubFormInfo* out, int room) {
  return UnpackInfoArray<2>(r, out != nullptr, room, 20,
                            [out](int i, const uint8_t* item, const char* const* texts) {
                              out[i].Name = texts[0];
                              out[i].LinkName = texts[1];
                              out[i].Width = static_cast<int32_t>(ReadU32(item + 8));
                              out[i].Height = static_cast<int32_t>(ReadU32(item + 12));
                              out[i].StoredValue = ReadU32(item + 16);
                            });
}

// Per record: the 20-byte item, then the name.
int UnpackRecords(const Reply& r, RecordInfo* out, int room) {
  return UnpackInfoArray<1>(r, out != nullptr, room, 20,
                            [out](int i, const uint8_t* item, const char* const* texts) {
                              out[i].Name = texts[0];
                              out[i].Flags = static_cast<int32_t>(ReadU32(item + 4));
                              out[i].Width = static_cast<int32_t>(ReadU32(item + 8));
                              out[i].Height = static_cast<int32_t>(ReadU32(item + 12));
                              out[i].Owner = static_cast<int32_t>(ReadU32(item + 16));
                            });
}

// Per field: the 64-byte item, then seven texts (name, link field, record, formula, edit,
// Hdr, Com).
int UnpackFields(const Reply& r, FieldInfo* out, int room) {
  return UnpackInfoArray<7>(
      r, out != nullptr, room, 64, [out](int i, const uint8_t* item, const char* const* texts) {
        FieldInfo& f = out[i];
        int32_t* ints[] = {&f.Flg,  &f.Flg2,    &f.Spare69, &f.RpCnt, &f.RpID,
                           &f.Keta, &f.Spare70, &f.Typ,     &f.Kind};
        for (size_t k = 0; k < 9; ++k) *ints[k] = static_cast<int32_t>(ReadU32(item + 4 + 4 * k));
        f.Name = texts[0];
        f.LinkField = texts[1];
        f.Rec = texts[2];
        f.Calc = texts[3];
        f.Edit = texts[4];
        f.Hdr = texts[5];
        f.Com = texts[6];
      });
}

}  // namespace printapi::spool
