// The remote counterparts: each export's arguments written into its message at the offsets
// of the protocol (call id, head word, fixed fields, then texts with their NUL; any bytes
// the length counts beyond the last text stay zero).
//
// A text longer than its fixed field (a field name, the kind text) is refused with -20 and
// nothing is sent: cut short it would name another field. A null text goes as an empty
// text, except where the protocol writes "(Null)".
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "platform/sjis.h"
#include "spool_client.h"
#include "spool_client_state.h"

namespace printapi {
namespace {

using spool::CallSpec;
using spool::Forward;
using spool::Message;
using spool::Reply;

// Gives a view into the caller's buffer, not a copy. The builders capture these views by value, so
// the caller's text must stay unchanged until its bytes have been written into the message.
std::string_view T(const char* text) { return text ? std::string_view(text) : std::string_view(); }
// Only a null pointer becomes the six characters "(Null)". An empty string still goes as an empty
// text, so the two stay distinct in the message.
std::string_view OrNull(const char* text) { return text ? std::string_view(text) : "(Null)"; }

// Widths of the fixed name fields (the text plus its NUL).
constexpr size_t kName31 = 31;  // ids 6, 35, 37, 46
constexpr size_t kName32 = 32;  // ids 7-15, 36
// The kind starts at byte 12 and the port at 33, which leaves 21 bytes: at most 20 characters and
// the NUL.
constexpr size_t kKindWidth = 21;
// Unlike the other widths this one is never tested with TooLong; NameBlock cuts a longer name
// instead of refusing it.
constexpr size_t kNameBlock = 256;  // ids 57, 58

// The width includes the NUL, so a text that fills it exactly is already too long: with width 32,
// 31 bytes pass and 32 are refused. The count is in bytes, so a double-byte character takes two.
bool TooLong(std::string_view text, size_t width) { return text.size() >= width; }

// For calls with no arguments beyond the handle: the message is the 12-byte head alone. The
// builder writes h, the handle Forward passes in, and not the outer one, because the two can
// differ while a previewed job is replayed.
int Plain(uint8_t id, const char* name, int handle) {
  return Forward({id, name}, handle, [id](int32_t h, Message* m) {
    *m = Message(id, h, 12);
    return 0;
  });
}

// The 12-byte head and one i32 at byte 12, 16 bytes in all.
int OneInt(uint8_t id, const char* name, int handle, int v) {
  return Forward({id, name}, handle, [=](int32_t h, Message* m) {
    *m = Message(id, h, 16);
    m->I32(12, v);
    return 0;
  });
}

// The values go out in parameter order, a at byte 12 and b at 16, so a caller that swaps them
// changes the message's meaning without any error.
int TwoInts(uint8_t id, const char* name, int handle, int a, int b) {
  return Forward({id, name}, handle, [=](int32_t h, Message* m) {
    *m = Message(id, h, 20);
    m->I32(12, a);
    m->I32(16, b);
    return 0;
  });
}

// A text from byte 12: 16 + len.
int TextCall(uint8_t id, const char* name, int handle, std::string_view text) {
  // The length covers the head, the text, its NUL and three spare bytes. A text of 5 characters
  // gives 21 bytes: text at 12 to 16, NUL at 17, and 18 to 20 zero.
  return Forward({id, name}, handle, [=](int32_t h, Message* m) {
    *m = Message(id, h, 16 + text.size());
    m->Text(12, text);
    return 0;
  });
}

// The info arrays (ids 43, 44, 46): a count-only call (no array) keeps the count it was
// answered; a fill with the same arguments writes at most that many items, since the caller
// sized its array by it and a server may answer more the second time.
int InfoArray(const CallSpec& call, int handle, const void* out, std::string_view args,
              const spool::Builder& build, const std::function<int(const Reply&, int)>& unpack) {
  // The key joins the caller's handle, the call id and the arguments, for example "3:44:A", so a
  // count taken for one subform never limits a fill for another. Arguments that change the answer
  // must be part of args.
  std::string key = std::to_string(handle) + ':' + std::to_string(call.id) + ':';
  key.append(args);
  auto& counts = spool::Client().info_counts;
  // -1 means that no count is on record. It has to differ from 0, which is a real answer and
  // leaves room for no items.
  int room = -1;
  // The count is looked up only for a fill. It is not removed afterwards, so a repeated fill with
  // the same arguments gets the same limit.
  if (auto it = counts.find(key); out && it != counts.end()) room = it->second;
  int result = Forward(call, handle, build, [&](const Reply& r) { return unpack(r, room); });
  // Only a count-only call that succeeded is recorded. A negative result leaves an earlier count
  // in place, and a fill never changes it, so the limit stays tied to the array the caller sized.
  if (!out && result >= 0) counts[key] = result;
  return result;
}

// Ids 7, 8: a 32-byte field name and an i32.
int IntField(uint8_t id, const char* name, int handle, const char* field, int32_t v) {
  // The name has bytes 12 to 43 and the value follows at 44, which makes the fixed length 48.
  std::string_view f = T(field);
  return Forward({id, name}, handle, [=](int32_t h, Message* m) {
    // The test comes before the message is built; returning the code from the builder is what
    // stops the call.
    if (TooLong(f, kName32)) return spool::kTextTooLong;
    *m = Message(id, h, 48);
    m->Text(12, f);
    m->I32(44, v);
    return 0;
  });
}

// Ids 9, 10: the name, four bytes of padding, a double.
int RealField(uint8_t id, const char* name, int handle, const char* field, double v) {
  // The name field ends at byte 44 and the double starts at 48, a multiple of 8. The four bytes
  // between them are never written here and stay zero.
  std::string_view f = T(field);
  return Forward({id, name}, handle, [=](int32_t h, Message* m) {
    if (TooLong(f, kName32)) return spool::kTextTooLong;
    *m = Message(id, h, 56);
    m->Text(12, f);
    m->F64(48, v);
    return 0;
  });
}

// Ids 12, 13: the name, the repetition, an i32.
int IntFieldN(uint8_t id, const char* name, int handle, const char* field, int n, int32_t v) {
  // Same layout as IntField up to byte 44, where the repetition takes the value's place and moves
  // the value to 48.
  std::string_view f = T(field);
  return Forward({id, name}, handle, [=](int32_t h, Message* m) {
    if (TooLong(f, kName32)) return spool::kTextTooLong;
    *m = Message(id, h, 52);
    m->Text(12, f);
    m->I32(44, n);
    m->I32(48, v);
    return 0;
  });
}

// Ids 14, 15: the name, the repetition, a double.
int RealFieldN(uint8_t id, const char* name, int handle, const char* field, int n, double v) {
  // The repetition fills the four bytes that are padding in RealField, so the double stays at 48
  // and the length at 56.
  std::string_view f = T(field);
  return Forward({id, name}, handle, [=](int32_t h, Message* m) {
    if (TooLong(f, kName32)) return spool::kTextTooLong;
    *m = Message(id, h, 56);
    m->Text(12, f);
    m->I32(44, n);
    m->F64(48, v);
    return 0;
  });
}

// Ids 18, 19: x, y, then the form.
int AdjustForm(uint8_t id, const char* name, int handle, const char* form, int x, int y) {
  // The form comes first in the parameters but last in the message, since its length varies: x at
  // 12, y at 16, text from 20. The form has no fixed field and so no length limit here.
  std::string_view f = T(form);
  return Forward({id, name}, handle, [=](int32_t h, Message* m) {
    *m = Message(id, h, 24 + f.size());
    m->I32(12, x);
    m->I32(16, y);
    m->Text(20, f);
    return 0;
  });
}

// Ids 48, 49: the 5-byte head, then the name.
int ShortText(uint8_t id, const char* name, int handle, bool uses_handle, const char* text) {
  // The short head has no room for a handle, so the builder ignores the one it is passed. The
  // handle and uses_handle matter only to Forward. The length covers the 5-byte head, the text,
  // its NUL and two spare bytes.
  std::string_view t = T(text);
  CallSpec call{id, name};
  call.uses_handle = uses_handle;
  return Forward(call, handle, [=](int32_t, Message* m) {
    *m = Message::Short(id, 8 + t.size());
    m->Text(5, t);
    return 0;
  });
}

// Ids 57, 58: a 256-byte name block, the process's own name when the text is empty; a
// longer name is cut at 255 bytes, never inside a double-byte character.
int NameBlock(uint8_t id, const char* name, int handle, const char* text, bool user) {
  std::string_view given = T(text);
  return Forward({id, name}, handle, [=](int32_t h, Message* m) {
    std::string value(given);
    // The default is looked up on this side, in the calling process, so the server receives a
    // filled-in name whether the caller passed null or an empty text.
    if (value.empty()) value = user ? plat::UserName() : plat::ComputerName();
    // The cut leaves at least one byte of the block for the NUL. A 300-byte name becomes 255
    // bytes, or 254 when the 255th byte would be the first half of a double-byte character.
    value.resize(plat::SjisCutLength(value, kNameBlock - 1));
    *m = Message(id, h, 12 + kNameBlock);
    m->Text(12, value);
    return 0;
  });
}

}  // namespace

int KySetPrinterRemote(int handle, const char* kind, const char* port) {
  // The port directly follows the fixed kind field, at 12 + 21 = 33. Only the kind can be too
  // long; the port makes the message grow.
  std::string_view k = T(kind), p = T(port);
  return Forward({3, "KySetPrinter"}, handle, [=](int32_t h, Message* m) {
    if (TooLong(k, kKindWidth)) return spool::kTextTooLong;
    *m = Message(3, h, 36 + p.size());
    m->Text(12, k);
    m->Text(33, p);
    return 0;
  });
}

int KySetFormRemote(int handle, const char* form, int mode) {
  // This and the form_mode assignment come before the call, so both take effect even if the call
  // then fails.
  spool::FreeReplyTexts();
  spool::ClientState& c = spool::Client();
  c.form_mode = mode;
  std::string_view f = T(form);
  return Forward(
      {4, "KySetForm"}, handle,
      [=](int32_t h, Message* m) {
        *m = Message(4, h, 20 + f.size());
        m->I32(12, mode);
        m->Text(16, f);
        return 0;
      },
      [&c](const Reply& r) {
        // no_batch follows the flag in the server's reply, so each form that is set can turn it on
        // or off again.
        c.no_batch = r.Flag() != 0;
        return r.Result();
      });
}

int KyEndPageRemote(int handle) { return Plain(5, "KyEndPage", handle); }

int KysOutRemote(int handle, const char* field, const char* text) {
  // The name field here is 31 bytes, one less than in the numeric calls, and the text follows it
  // at byte 43. A name of 31 characters therefore passes in KyiOut but is refused here. The length
  // 44 + text is exact, with no spare bytes after the NUL.
  std::string_view f = T(field), t = T(text);
  return Forward({6, "KysOut"}, handle, [=](int32_t h, Message* m) {
    if (TooLong(f, kName31)) return spool::kTextTooLong;
    *m = Message(6, h, 44 + t.size());
    m->Text(12, f);
    m->Text(43, t);
    return 0;
  });
}

int KyiOutRemote(int handle, const char* field, int value) {
  return IntField(7, "KyiOut", handle, field, value);
}
int KylOutRemote(int handle, const char* field, int32_t value) {
  return IntField(8, "KylOut", handle, field, value);
}
int KyrOutRemote(int handle, const char* field, double value) {
  return RealField(9, "KyrOut", handle, field, value);
}
int KyrOutlRemote(int handle, const char* field, double value) {
  return RealField(10, "KyrOutl", handle, field, value);
}

int KysOutnRemote(int handle, const char* field, int n, const char* text) {
  // With a repetition the name field is 32 bytes wide, so the i32 falls on byte 44 and the text
  // starts at 48. The offsets of KysOut do not apply here.
  std::string_view f = T(field), t = T(text);
  return Forward({11, "KysOutn"}, handle, [=](int32_t h, Message* m) {
    if (TooLong(f, kName32)) return spool::kTextTooLong;
    *m = Message(11, h, 52 + t.size());
    m->Text(12, f);
    m->I32(44, n);
    m->Text(48, t);
    return 0;
  });
}

int KyiOutnRemote(int handle, const char* field, int n, int value) {
  return IntFieldN(12, "KyiOutn", handle, field, n, value);
}
int KylOutnRemote(int handle, const char* field, int n, int32_t value) {
  return IntFieldN(13, "KylOutn", handle, field, n, value);
}
int KyrOutnRemote(int handle, const char* field, int n, double value) {
  return RealFieldN(14, "KyrOutn", handle, field, n, value);
}
int KyrOutnlRemote(int handle, const char* field, int n, double value) {
  return RealFieldN(15, "KyrOutnl", handle, field, n, value);
}

int KyTestRemote(int handle) { return Plain(16, "KyTest", handle); }
int KyAdjustRemote(int handle, int x, int y) { return TwoInts(17, "KyAdjust", handle, x, y); }
int KyAdjustdRemote(int handle, const char* form, int x, int y) {
  return AdjustForm(18, "KyAdjustd", handle, form, x, y);
}
int KyAdjustmRemote(int handle, const char* form, int x, int y) {
  return AdjustForm(19, "KyAdjustm", handle, form, x, y);
}
int KyComoutRemote(int handle, const char* text) {
  return TextCall(20, "KyComout", handle, T(text));
}
int KyCopyRemote(int handle, int n) { return OneInt(21, "KyCopy", handle, n); }
int KyPageRemote(int handle, const char* text) { return TextCall(22, "KyPage", handle, T(text)); }
int KyGetStatusRemote(int handle) { return Plain(23, "KyGetStatus", handle); }
int KySeqOutRemote(int handle, const char* text) {
  return TextCall(24, "KySeqOut", handle, T(text));
}
int KyStackRemote(int handle) { return Plain(25, "KyStack", handle); }
int KyStackOutRemote(int handle) { return Plain(26, "KyStackOut", handle); }

int KyStartSendFaxRemote(int handle, const char* name, const char* number) {
  // Both lengths are sent without their NULs, but the second text starts after the first one's
  // NUL. With 5 and 10 characters, the name is at 20 to 24, its NUL at 25, the number at 26 to 35
  // and its NUL at 36; the length is 40.
  std::string_view a = T(name), b = T(number);
  return Forward({27, "KyStartSendFax"}, handle, [=](int32_t h, Message* m) {
    *m = Message(27, h, 25 + a.size() + b.size());
    m->U32(12, static_cast<uint32_t>(a.size()));
    m->U32(16, static_cast<uint32_t>(b.size()));
    m->Text(20, a);
    m->Text(20 + a.size() + 1, b);
    return 0;
  });
}

int KyEndSendFaxRemote(int handle) { return Plain(28, "KyEndSendFax", handle); }
int KyEnablePreviewRemote(int handle, int on, int data_input) {
  return TwoInts(29, "KyEnablePreview", handle, on, data_input);
}
int KyPreviewStartPageRemote(int handle) { return Plain(30, "KyPreviewStartPage", handle); }
int KyPreviewEndPageRemote(int handle) { return Plain(31, "KyPreviewEndPage", handle); }

int KySetSpoolModeRemote(int mode) {
  // There is no handle in this call: the mode travels in the head word, where other calls put the
  // handle.
  CallSpec call{32, "KySetSpoolMode"};
  call.uses_handle = false;
  return Forward(call, 0, [mode](int32_t, Message* m) {
    *m = Message(32, mode, 12);
    return 0;
  });
}

int KySetPageCountRemote(int handle, int page, int count) {
  return TwoInts(33, "KySetPageCount", handle, page, count);
}
int KyPaperEjectRemote(int handle) { return Plain(34, "KyPaperEject", handle); }

int KyAttributeRemote(int handle, const char* field, const char* attr) {
  // Same layout as KysOut, with the attribute in the text's place and the same limit of 30
  // characters for the name.
  std::string_view f = T(field), a = T(attr);
  return Forward({35, "KyAttribute"}, handle, [=](int32_t h, Message* m) {
    if (TooLong(f, kName31)) return spool::kTextTooLong;
    *m = Message(35, h, 44 + a.size());
    m->Text(12, f);
    m->Text(43, a);
    return 0;
  });
}

int KyAttributenRemote(int handle, const char* field, int n, const char* attr) {
  // Same layout as KysOutn, with the wider 32-byte name field and the attribute from byte 48.
  std::string_view f = T(field), a = T(attr);
  return Forward({36, "KyAttributen"}, handle, [=](int32_t h, Message* m) {
    if (TooLong(f, kName32)) return spool::kTextTooLong;
    *m = Message(36, h, 52 + a.size());
    m->Text(12, f);
    m->I32(44, n);
    m->Text(48, a);
    return 0;
  });
}

int KyGetAttributeRemote(int handle, const char* field, const char* item, char* out) {
  // The field name has the 31-byte field and may be refused; the item is the growing text at byte
  // 43 and has no limit here.
  std::string_view f = T(field), i = T(item);
  return Forward(
      {37, "KyGetAttribute", 2048}, handle,
      [=](int32_t h, Message* m) {
        if (TooLong(f, kName31)) return spool::kTextTooLong;
        *m = Message(37, h, 44 + i.size());
        m->Text(12, f);
        m->Text(43, i);
        return 0;
      },
      [out](const Reply& r) { return spool::UnpackAttribute(r, out); });
}

int KyGetPrintFlagRemote(int handle, char* out) {
  return Forward(
      {39, "KyGetPrintFlag", 10240}, handle,
      [](int32_t h, Message* m) {
        *m = Message(39, h, 12);
        return 0;
      },
      [out](const Reply& r) { return spool::UnpackPrintFlags(r, out); });
}

int KySetSubFormRemote(int handle, const char* name) {
  // A null name must not be sent as an empty text, so it goes as "(Null)": 16 + 6 = 22 bytes.
  return TextCall(40, "KySetSubForm", handle, OrNull(name));
}

int KySetRecordRemote(int handle, const char* name, int n) {
  // The number goes ahead of the name, at byte 12, so that the text can be last.
  std::string_view t = OrNull(name);
  return Forward({41, "KySetRecord"}, handle, [=](int32_t h, Message* m) {
    *m = Message(41, h, 20 + t.size());
    m->I32(12, n);
    m->Text(16, t);
    return 0;
  });
}

int KyGetFormInfoRemote(int handle, FormInfo* out) {
  return Forward(
      {42, "KyGetFormInfo", 1024}, handle,
      [](int32_t h, Message* m) {
        *m = Message(42, h, 12);
        return 0;
      },
      [out](const Reply& r) { return spool::UnpackFormInfo(r, out); });
}

int KyGetSubFormNameRemote(int handle, SubFormInfo* out) {
  // The call has no arguments besides the handle, so the key needs nothing more than the handle
  // and the id.
  return InfoArray(
      {43, "KyGetSubFormName", 40960}, handle, out, "",
      [out](int32_t h, Message* m) {
        *m = Message(43, h, 16);
        // 1 asks for the count only, 0 for the items. It is derived from the same null test
        // InfoArray uses, so the request and the recorded count cannot disagree.
        m->U32(12, out ? 0 : 1);
        return 0;
      },
      [out](const Reply& r, int room) { return spool::UnpackSubForms(r, out, room); });
}

int KyGetRecordInfoRemote(int handle, const char* subform, RecordInfo* out) {
  // A null subform and an empty one give the same message, and they share one key as well.
  std::string_view s = T(subform);
  return InfoArray(
      {44, "KyGetRecordInfo", 40960}, handle, out, s,
      [=](int32_t h, Message* m) {
        *m = Message(44, h, 20 + s.size());
        m->U32(12, out ? 0 : 1);
        m->Text(16, s);
        return 0;
      },
      [out](const Reply& r, int room) { return spool::UnpackRecords(r, out, room); });
}

int KyCheckSpaceRemote(int handle, const char* text) {
  return TextCall(45, "KyCheckSpace", handle, T(text));
}

int KyGetFieldInfoRemote(int handle, const char* subform, const char* record, FieldInfo* out) {
  // Both views are used for the key and the message alike, so a null name and the literal "(Null)"
  // count as the same request in both.
  std::string_view a = OrNull(subform), b = OrNull(record);
  // The NUL between the names keeps pairs apart that would otherwise join to the same key, such as
  // "AB" with "C" and "A" with "BC"; neither name can contain one. The temporary string lives
  // until InfoArray returns, so passing it as a view is valid.
  return InfoArray(
      {46, "KyGetFieldInfo", 409600}, handle, out, std::string(a) + '\0' + std::string(b),
      [=](int32_t h, Message* m) {
        // Only the subform sits in a fixed field. A refusal gives a negative result, so InfoArray
        // records no count for it.
        if (TooLong(a, kName31)) return spool::kTextTooLong;
        *m = Message(46, h, 81 + a.size() + b.size());
        m->U32(12, out ? 0 : 1);
        m->Text(16, a);
        // The record starts at 16 + 31 = 47 however long the subform is. The message length still
        // counts the subform's size on top of its fixed field: with 4 and 6 characters it is 91,
        // while the last NUL is at byte 53, and the rest stays zero.
        m->Text(47, b);
        return 0;
      },
      [out](const Reply& r, int room) { return spool::UnpackFields(r, out, room); });
}

int KyAbortDocRemote(int handle) { return Plain(47, "KyAbortDoc", handle); }

int KySetSpoolFileNameRemote(const char* name) {
  // The handle 0 is only a filler: with uses_handle false it selects nothing.
  return ShortText(48, "KySetSpoolFileName", 0, false, name);
}
int KySetSpoolFileName2Remote(int handle, const char* name) {
  // Sends the same id and layout as the form without a handle; the handle affects only how Forward
  // routes the call.
  return ShortText(48, "KySetSpoolFileName", handle, true, name);
}
int KySetDocNameRemote(const char* name) { return ShortText(49, "KySetDocName", 0, false, name); }
int KySetDocName2Remote(int handle, const char* name) {
  return ShortText(49, "KySetDocName", handle, true, name);
}

int KyPrintStart4PMRemote(int handle, const char* doc_file, int start, int end, const char* kind,
                          const char* port, uint32_t notify_window, const char* doc_name, int index,
                          const void* doc_info) {
  constexpr size_t kDocInfoSize = 336;
  // The order f, k, p, d is used twice, for the four length words and for the texts themselves.
  // Both must change together, since the lengths say where each text ends.
  std::string_view f = T(doc_file), k = T(kind), p = T(port), d = T(doc_name);
  // The handle is not written into this message: the head word carries the start page argument
  // instead, and end follows at byte 12.
  return Forward({51, "KyPrintStart4PM"}, handle, [=](int32_t, Message* m) {
    *m = Message(51, start, 383 + f.size() + k.size() + p.size() + d.size());
    m->I32(12, end);
    m->U32(16, notify_window);
    m->I32(20, index);
    m->U32(24, static_cast<uint32_t>(f.size()));
    m->U32(28, static_cast<uint32_t>(k.size()));
    m->U32(32, static_cast<uint32_t>(p.size()));
    m->U32(36, static_cast<uint32_t>(d.size()));
    // The caller's record must have 336 readable bytes; no size comes with the pointer. The texts
    // start after this block even when it is null, so their offsets do not move.
    if (doc_info) m->Bytes(40, doc_info, kDocInfoSize);
    size_t at = 40 + kDocInfoSize;
    // Each step skips the text and its NUL. With lengths 8, 3, 4 and 5 the texts start at 376,
    // 385, 389 and 394, and the last NUL is at 399. The total is 383 + 20 = 403, three bytes more
    // than are used.
    for (std::string_view t : {f, k, p, d}) {
      m->Text(at, t);
      at += t.size() + 1;
    }
    return 0;
  });
}

int KyGetManageNumRemote(int handle) { return Plain(52, "KyGetManageNum", handle); }

int KySetOutputPrinterRemote(int handle, const char* name, int n) {
  std::string_view t = T(name);
  return Forward({54, "KySetOutputPrinter"}, handle, [=](int32_t h, Message* m) {
    *m = Message(54, h, 20 + t.size());
    m->I32(12, n);
    m->Text(16, t);
    return 0;
  });
}

int KySetDocumentSaveModeRemote(int handle, int a, int b, const char* text, int c) {
  // The parameter c comes after the text in the call but before it in the message, at byte 20, so
  // that the text can grow from 24.
  std::string_view t = T(text);
  return Forward({55, "KySetDocumentSaveMode"}, handle, [=](int32_t h, Message* m) {
    *m = Message(55, h, 28 + t.size());
    m->I32(12, a);
    m->I32(16, b);
    m->I32(20, c);
    m->Text(24, t);
    return 0;
  });
}

int KySetOutputVPrinterRemote(int handle, const char* name, int second) {
  std::string_view t = T(name);
  // Any nonzero value is sent as 1. Both exports share id 56, so this word is all that tells them
  // apart.
  int flag = second ? 1 : 0;
  return Forward({56, "KySetOutputVPrinter"}, handle, [=](int32_t h, Message* m) {
    *m = Message(56, h, 20 + t.size());
    m->I32(12, flag);
    m->Text(16, t);
    return 0;
  });
}

int KySetUserNameRemote(int handle, const char* name) {
  // The last argument picks the default for an empty name: true the user's name, false the
  // computer's.
  return NameBlock(57, "KySetUserName", handle, name, true);
}
int KySetComputerNameRemote(int handle, const char* name) {
  return NameBlock(58, "KySetComputerName", handle, name, false);
}
int KyEndDocRemote(int handle) { return Plain(59, "KyEndDoc", handle); }
int KySetCalcModeRemote(int handle, int n) { return OneInt(67, "KySetCalcMode", handle, n); }

bool KyDebugPrintRemote(const char* text, int level) {
  spool::ClientState& c = spool::Client();
  // A line logged while a remote call runs (its own failure texts) stays local, and so
  // does every line once there is no live link to carry it.
  if (!RemoteMode() || !c.has_session || c.in_call || c.link_broken) return false;
  std::string_view t = T(text);
  CallSpec call{68, "KyDebugPrint"};
  call.uses_handle = false;
  // The result is dropped: once the line has been handed to Forward the function returns true, so
  // a failed send is not written locally by the caller either. The level travels in the head word.
  Forward(call, 0, [=](int32_t, Message* m) {
    *m = Message(68, level, 16 + t.size());
    m->Text(12, t);
    return 0;
  });
  return true;
}

int KySetDuplexRemote(int handle, int a, int b) { return TwoInts(69, "KySetDuplex", handle, a, b); }
int KySetTrayRemote(int handle, int n) { return OneInt(70, "KySetTray", handle, n); }
int KySetMachineKindRemote(int handle, int n) { return OneInt(71, "KySetMachineKind", handle, n); }

// The kind goes in the head word, and the data starts at byte 20 after the page and the byte
// count. The count is widened before 24 is added, so where size_t has 64 bits a very large n does
// not wrap to a short message.
int SendPreviewData(int kind, int page, const void* data, uint32_t n) {
  CallSpec call{72, "SendPreviewData"};
  call.uses_handle = false;
  return Forward(call, 0, [=](int32_t, Message* m) {
    *m = Message(72, kind, 24 + static_cast<size_t>(n));
    m->I32(12, page);
    m->U32(16, n);
    // With null data the message keeps its full length and the count n, and the data bytes are
    // sent as zeros. Otherwise data must hold at least n readable bytes.
    if (data) m->Bytes(20, data, n);
    return 0;
  });
}

int KySetOutputBinRemote(int handle, int n) { return OneInt(73, "KySetOutputBin", handle, n); }
int KySetStapleRemote(int handle, int n) { return OneInt(74, "KySetStaple", handle, n); }
int KySetSortRemote(int handle, int n) { return OneInt(75, "KySetSort", handle, n); }
int KySetPunchRemote(int handle, int n) { return OneInt(76, "KySetPunch", handle, n); }

int KySendFaxPressRemote(int handle, const char* text) {
  // Unlike the calls built by TextCall, this one sends the text's length without the NUL at byte
  // 12, which moves the text to 16.
  std::string_view t = T(text);
  return Forward({77, "KySendFaxPress"}, handle, [=](int32_t h, Message* m) {
    *m = Message(77, h, 20 + t.size());
    m->U32(12, static_cast<uint32_t>(t.size()));
    m->Text(16, t);
    return 0;
  });
}

}  // namespace printapi
