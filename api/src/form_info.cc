// Form information: the back-end hands its table addresses over (KyPutPointer, the answer to
// "/{GETP}/"), and the query calls read the Page, SubForm, Record and Field records in place.
// Also KyCheckSpace, KyTestPalette, KyGetPrintFlag and the picture-name callback
// KyGetBmpFileName.
//
// The references are current while Session().engine_page is set; printapi clears it whenever
// the back-end frees its tables, and the next query asks again with "/{GETP}/". Counts come
// from the back-end: a negative one is taken as 0, so no query walks outside a table.
#include "abi/status.h"
#include "form_info.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "abi/form_records.h"
#include "call_frame.h"
#include "debug_log.h"
#include "limits.h"
#include "message_text.h"
#include "platform/export.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "preview_calls.h"
#include "printapi/form_info.h"
#include "printer_settings.h"
#include "session.h"
#include "spool_client.h"

namespace printapi {
namespace {

// サブフォームの指定が無い時 ＝ 全てのｻﾌﾞ･ﾌｫｰﾑ外のﾌｨｰﾙﾄﾞ情報を返す
constexpr const char* kNoSubForm =
    "\x83T\x83u\x83t\x83H\x81[\x83\x80\x82\xCC\x8Ew\x92\xE8\x82\xAA\x96\xB3\x82\xA2\x8E\x9E "
    "\x81\x81 \x91S\x82\xC4\x82\xCC\xBB\xCC\xDE\xA5\xCC\xAB\xB0\xD1\x8AO\x82\xCC\xCC\xA8\xB0\xD9"
    "\xC4\xDE\x8F\xEE\x95\xF1\x82\xF0\x95\xD4\x82\xB7\r\n";
// ｻﾌﾞ･ﾌｫｰﾑもﾚｺｰﾄﾞ名も指定がある時 ＝ 指定のｻﾌﾞ･ﾌｫｰﾑ内の指定ﾚｺｰﾄﾞ内
constexpr const char* kBothNames =
    "\xBB\xCC\xDE\xA5\xCC\xAB\xB0\xD1\x82\xE0\xDA\xBA\xB0\xC4\xDE\x96\xBC\x82\xE0\x8Ew\x92\xE8"
    "\x82\xAA\x82\xA0\x82\xE9\x8E\x9E \x81\x81 \x8Ew\x92\xE8\x82\xCC\xBB\xCC\xDE\xA5\xCC\xAB\xB0"
    "\xD1\x93\xE0\x82\xCC\x8Ew\x92\xE8\xDA\xBA\xB0\xC4\xDE\x93\xE0\r\n";
// ｻﾌﾞ･ﾌｫｰﾑの指定はあるがﾚｺｰﾄﾞの指定が無い時 ＝ 指定ｻﾌﾞ･ﾌｫｰﾑ内の全ﾚｺｰﾄﾞ外
constexpr const char* kSubFormOnly =
    "\xBB\xCC\xDE\xA5\xCC\xAB\xB0\xD1\x82\xCC\x8Ew\x92\xE8\x82\xCD\x82\xA0\x82\xE9\x82\xAA\xDA"
    "\xBA\xB0\xC4\xDE\x82\xCC\x8Ew\x92\xE8\x82\xAA\x96\xB3\x82\xA2\x8E\x9E \x81\x81 \x8Ew\x92\xE8"
    "\xBB\xCC\xDE\xA5\xCC\xAB\xB0\xD1\x93\xE0\x82\xCC\x91S\xDA\xBA\xB0\xC4\xDE\x8AO\r\n";

// Given back by GetRecordInfo and GetFieldInfo when the sub-form name matches no row of the table.
constexpr int kNoSuchSubForm = -130;
// Bytes for each picture name with its closing zero, so a stored name has at most 255 bytes.
constexpr size_t kBmpNameRoom = 256;
// Length of the recorded KyCheckSpace entry: one mark byte and up to 31 bytes of name.
constexpr size_t kCheckSpaceRecord = 32;

// The tables of the last KyPutPointer (the Page record is Session().engine_page).
struct EngineRefs {
  // Borrowed addresses: the tables belong to the back-end, so nothing here may free them or use
  // them once Session().engine_page has been cleared.
  const engine::FieldRecord* field = nullptr;
  const engine::SubFormRecord* subform = nullptr;
  const engine::RecordRecord* record = nullptr;
  int nfield = 0, nsubform = 0, nrecord = 0;
  const void *line = nullptr, *box = nullptr, *text = nullptr, *bitmap = nullptr;
  int nline = 0, nbox = 0, ntext = 0, nbitmap = 0;
  // The arrays hdr and com run parallel to the field table: entry i belongs to field i. Either
  // array, or a single entry in it, may be null, which SideText turns into "".
  char* const* hdr = nullptr;
  char* const* com = nullptr;
};

struct FormInfoState {
  EngineRefs refs;
  // One buffer per name, because KyGetBmpFileName hands out the address of the characters. That
  // address holds until the list is replaced or freed.
  std::vector<std::vector<char>> bmp_names;
  // Set while a list is installed, even an empty one. While it is false, KyGetBmpFileName answers
  // null for every index.
  bool bmp_list = false;
  // Not owned: whoever calls SetPreviewPrintFlags must keep the vector alive until another
  // pointer, or null, is set.
  const std::vector<uint8_t>* print_flags = nullptr;
  int mask_flag_mask = -1;  // [ReportWriter] MaskFlagMask, read at the first FieldInfo
};
// The state is built at the first call, so it does not depend on the order in which static objects
// of the program are initialised.
FormInfoState& F() {
  static FormInfoState s;
  return s;
}

// Used for the "%lx" of the log lines. Where unsigned long is narrower than a pointer the upper
// bits are dropped, so the result must not be turned back into an address.
unsigned long Addr(const void* p) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p));
}

int Count(int n) { return n > 0 ? n : 0; }

// Views a fixed-size name array in place. A name that fills the whole array has no closing zero,
// so the length is bounded by the array size.
std::string_view Text(const char* room, size_t size) {
  return std::string_view(room, strnlen(room, size));
}

// Compares without regard to case, by Shift-JIS rules. A null name matches nothing, not even an
// empty entry.
bool SameName(const char* room, size_t size, const char* name) {
  return name && plat::SjisEqualNoCase(Text(room, size), name);
}

// Sends "/{GETP}/" (the answer is a KyPutPointer before from1A returns) and gives the
// back-end's status. Forgets the old references first, so a back-end that does not answer
// leaves empty tables.
int AskPointers() {
  KySession& s = Session();
  s.engine_page = nullptr;
  F().refs = EngineRefs{};
  SendCommand("/{GETP}/");
  // Read only after the command has returned: by then KyPutPointer has already filled the
  // references, and a negative status throws them away again.
  int status = BackStatus();
  // Without a loaded form the tables handed over are empty ones: ask again next time.
  if (status < 0) {
    s.engine_page = nullptr;
    F().refs = EngineRefs{};
  }
  return status;
}

// Makes sure the references are current: 0, or the negative status of "/{GETP}/".
int CurrentRefs() {
  // A set page means the tables are still valid, so no command is sent. A result of 0 does not
  // promise any rows: if the back-end answers without an error but hands nothing over, the
  // references are simply empty.
  if (Session().engine_page) return 0;
  int status = AskPointers();
  return status < 0 ? status : 0;
}

// Edges in 64 bits, so that adding a scaled height or a sub-form offset to a coordinate does not
// overflow an int. Right and bottom belong to the area.
struct Rect {
  int64_t left, top, right, bottom;
};

// The rectangle must lie wholly within the bounds, and touching an edge still counts. With bounds
// 10 to 20, a rectangle from 10 to 20 is inside and one from 10 to 21 is not.
bool Inside(const Rect& r, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  return r.left >= x1 && r.top >= y1 && r.right <= x2 && r.bottom <= y2;
}

// Multiplies before dividing so that the fraction survives: 100 at 3/2 gives 150, while dividing
// first would give 100. A zero denominator means no scaling and also avoids a division by zero.
int64_t Scaled(int64_t s, int32_t num, int32_t den) { return den == 0 ? s : s * num / den; }

// A field record holds only its start and one end, so the other end is worked out from Size. With
// Direction 0, EndPos is the right edge and the height is computed; otherwise EndPos is the bottom
// edge and the width is computed. Example: Size 180 gives 180 * 400 / 720 = 100; with Y 50 and a
// vertical scale of 2/1, the bottom is 50 + 200 = 250.
Rect FieldRect(const engine::FieldRecord& f) {
  int64_t s = static_cast<int64_t>(f.Size) * 400 / 720;
  Rect r{f.X, f.Y, 0, 0};
  if (f.Direction == 0) {
    r.right = f.EndPos;
    r.bottom = f.Y + Scaled(s, f.TateBaiNum, f.TateBaiDen);
  } else {
    r.bottom = f.EndPos;
    r.right = f.X + Scaled(s, f.YokoBaiNum, f.YokoBaiDen);
  }
  return r;
}

// Sub-form corners use the same origin as the field coordinates, so they need no offset.
bool InSubForm(const Rect& r, const engine::SubFormRecord& sf) {
  return Inside(r, sf.X1, sf.Y1, sf.X2, sf.Y2);
}

// Record corners are relative to the top left corner of their sub-form, so X1 and Y1 of the
// sub-form are added to both corners. A record from 10 to 50 in a sub-form starting at 100 covers
// 110 to 150.
bool InRecord(const Rect& r, const engine::RecordRecord& rec, const engine::SubFormRecord& sf) {
  return Inside(r, static_cast<int64_t>(rec.X1) + sf.X1, static_cast<int64_t>(rec.Y1) + sf.Y1,
                static_cast<int64_t>(rec.X2) + sf.X1, static_cast<int64_t>(rec.Y2) + sf.Y1);
}

// Gives the row of the first match, so a later sub-form with the same name is not reached. A null
// name gives -1, just like an unknown one; callers that treat null differently must test it first.
int FindSubForm(const char* name) {
  const EngineRefs& r = F().refs;
  for (int i = 0; r.subform && i < Count(r.nsubform); ++i)
    if (SameName(r.subform[i].Name, sizeof r.subform[i].Name, name)) return i;
  return -1;
}

// Turns a missing array or entry into "", so that the text can go straight to a "%s". The index is
// not checked here: it must be a row of the field table.
const char* SideText(char* const* array, int index) {
  if (!array || !array[index]) return "";
  return array[index];
}

// Writes the closing log line of a query, with quoted or plain arguments. Both formats must take
// the handle, then as many "%s" as names says, then "%lx" and "%d"; nothing checks this against
// the arguments. A names value other than 0, 1 or 2 logs nothing.
void ResultLine(const char* quoted, const char* plain, int handle, const char* a, const char* b,
                const void* out, int status, int names) {
  // names: how many text arguments precede the address.
  if (DoubleQuotation()) {
    if (names == 0) LogF(2, quoted, handle, Addr(out), status);
    if (names == 1) LogF(2, quoted, handle, a, Addr(out), status);
    if (names == 2) LogF(2, quoted, handle, a, b, Addr(out), status);
  } else {
    if (names == 0) LogF(2, plain, handle, Addr(out), status);
    if (names == 1) LogF(2, plain, handle, a, Addr(out), status);
    if (names == 2) LogF(2, plain, handle, a, b, Addr(out), status);
  }
}

int GetFormInfo(int handle, FormInfo* out) {
  KySession& s = Session();
  LogF(9, "KyGetFormInfo(%d,%lx)\r\n", handle, Addr(out));
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    // Asks every time, even when the references are current, so this call also renews the tables
    // that the other queries read. They go through CurrentRefs and ask only when the page is
    // missing.
    s.status = AskPointers();
    // With a null out the caller still gets the status. After a negative status the page is null,
    // and *out is left as it was.
    if (out && s.engine_page) {
      const auto* p = static_cast<const engine::PageRecord*>(s.engine_page);
      // Zero-filled first: the copies below take at most one byte less than each array, so the
      // zeros already there end the strings.
      FormInfo f{};
      f.Size = p->Size, f.Landscape = p->Landscape, f.ReduceKind = p->ReduceKind;
      f.Tray = p->Tray, f.AdjustX = p->AdjustX, f.AdjustY = p->AdjustY;
      f.Copies = p->Copies, f.Parts = p->Parts;
      memcpy(f.Title, p->Title, strnlen(p->Title, sizeof f.Title - 1));
      memcpy(f.Title2, p->Title2, strnlen(p->Title2, sizeof f.Title2 - 1));
      f.StackMode = p->StackMode, f.Unused = p->Unused12, f.PaperLength = p->PaperLength;
      memcpy(f.NextForm, p->NextForm, strnlen(p->NextForm, sizeof f.NextForm - 1));
      f.NextFormMode = p->NextFormMode;
      *out = f;
    }
  }
  LogLastError();
  LogF(9, "KyGetFormInfo ... Return=[%d]", s.status);
  ResultLine("KyGetFormInfo(%d, \"%lx\") = [%d]\r\n", "KyGetFormInfo(%d,%lx) = [%d]\r\n", handle,
             nullptr, nullptr, out, s.status, 0);
  return s.status;
}

// Fills one entry per sub-form, in table order, and returns the count. The caller's array must
// have room for all of them; a call with a null out gives the number needed.
int GetSubFormName(int handle, SubFormInfo* out) {
  KySession& s = Session();
  LogF(9, "KyGetSubFormName(%d,%lx)\r\n", handle, Addr(out));
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else if (int st = CurrentRefs(); st < 0) {
    s.status = st;
  } else {
    const EngineRefs& r = F().refs;
    int n = r.subform ? Count(r.nsubform) : 0;
    if (!out) return n;
    for (int i = 0; i < n; ++i) {
      const engine::SubFormRecord& sf = r.subform[i];
      // Both corners belong to the sub-form, hence the + 1: X1 = 10 and X2 = 19 make a width of
      // 10.
      out[i] =
          SubFormInfo{sf.Name, sf.LinkName, sf.X2 - sf.X1 + 1, sf.Y2 - sf.Y1 + 1, sf.StoredValue};
    }
    s.status = n;
  }
  LogLastError();
  LogF(9, "KyGetSubFormName ... Return=[%d]\r\n", s.status);
  ResultLine("KyGetSubFormName(%d, \"%lx\") = [%d]\r\n", "KyGetSubFormName(%d,%lx) = [%d]\r\n",
             handle, nullptr, nullptr, out, s.status, 0);
  return s.status;
}

// Lists the records of one sub-form and returns how many there are; with a null out it only
// counts. A null or unknown sub-form name gives kNoSuchSubForm.
int GetRecordInfo(int handle, const char* subform, RecordInfo* out) {
  KySession& s = Session();
  LogF(9, "KyGetRecordName(%d,%s,%lx)\r\n", handle, Shown(subform).c_str(), Addr(out));
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else if (int st = CurrentRefs(); st < 0) {
    s.status = st;
  } else {
    const EngineRefs& r = F().refs;
    // Tested before the name is looked up: a form without sub-forms or without records answers 0,
    // whatever name was passed.
    if (!r.subform || !r.record) {
      s.status = 0;
    } else if (int owner = FindSubForm(subform); owner < 0) {
      s.status = kNoSuchSubForm;
    } else {
      int n = 0;
      for (int i = 0; i < Count(r.nrecord); ++i) {
        const engine::RecordRecord& rec = r.record[i];
        // Owner is the row of the sub-form in its table, the same number that FindSubForm returns.
        if (rec.Owner != owner) continue;
        if (out)
          out[n] =
              RecordInfo{rec.Name, rec.Flags, rec.X2 - rec.X1 + 1, rec.Y2 - rec.Y1 + 1, rec.Owner};
        // Counted whether or not out is given, so both kinds of call return the same number.
        ++n;
      }
      s.status = n;
    }
  }
  LogLastError();
  LogF(9, "KyGetRecordName ... Return=[%d]\r\n", s.status);
  ResultLine("KyGetRecordName(%d, \"%s\", \"%lx\") = [%d]\r\n",
             "KyGetRecordName(%d,%s,%lx) = [%d]\r\n", handle, Shown(subform).c_str(), nullptr, out,
             s.status, 1);
  return s.status;
}

// Decides by position, not by the names stored in the field. With sub < 0 it takes fields that lie
// in no sub-form and ignores record. With a record name it takes fields inside such a record of
// sub-form sub. Without one it takes fields inside the sub-form but outside all its records. A sub
// of 0 or more must come from FindSubForm, as it is used as an index unchecked.
bool FieldSelected(const engine::FieldRecord& f, int sub, const char* record) {
  const EngineRefs& r = F().refs;
  Rect rect = FieldRect(f);
  int nsub = r.subform ? Count(r.nsubform) : 0;
  int nrec = r.record ? Count(r.nrecord) : 0;
  if (sub < 0) {
    for (int i = 0; i < nsub; ++i)
      if (InSubForm(rect, r.subform[i])) return false;
    return true;
  }
  const engine::SubFormRecord& sf = r.subform[sub];
  if (!InSubForm(rect, sf)) return false;
  if (record) {
    // When the form has no records at all, the record name does not narrow the choice: every field
    // inside the sub-form is taken.
    if (nrec == 0) return true;
    for (int i = 0; i < nrec; ++i) {
      const engine::RecordRecord& rec = r.record[i];
      // The search goes on after a record that fails, since several records may share a name and
      // lying in one of them is enough.
      if (rec.Owner == sub && SameName(rec.Name, sizeof rec.Name, record) &&
          InRecord(rect, rec, sf))
        return true;
    }
    return false;
  }
  for (int i = 0; i < nrec; ++i)
    if (r.record[i].Owner == sub && InRecord(rect, r.record[i], sf)) return false;
  return true;
}

// The index is the field's row in the whole table, not its place among the selected fields,
// because hdr and com are looked up by that row.
FieldInfo MakeFieldInfo(const engine::FieldRecord& f, int index) {
  FormInfoState& st = F();
  // A negative value means not read yet. Once a value of 0 or more is stored, later changes to the
  // profile are not seen.
  if (st.mask_flag_mask < 0)
    st.mask_flag_mask = plat::GetProfileInt(kQzreport, "ReportWriter", "MaskFlagMask", 0);
  FieldInfo info{};
  info.Name = f.Name;
  // A nonzero setting clears the lowest bit of Flg for the caller, so 7 is reported as 6; the
  // back-end's record keeps its value.
  info.Flg = st.mask_flag_mask != 0 ? (f.Flg & ~1) : f.Flg;
  info.Flg2 = f.Flg2, info.Spare69 = f.Spare69, info.RpCnt = f.RpCnt, info.RpID = f.RpID;
  info.Keta = f.Keta, info.Spare70 = f.Spare70, info.Typ = f.DataStyle, info.Kind = f.ZenFont;
  info.LinkField = f.LinkField, info.Rec = f.Rec, info.Calc = f.Calc, info.Edit = f.Edit;
  info.Hdr = SideText(st.refs.hdr, index);
  info.Com = SideText(st.refs.com, index);
  return info;
}

int GetFieldInfo(int handle, const char* subform, const char* record, FieldInfo* out) {
  KySession& s = Session();
  LogF(9, "KyGetFieldInfo(%d,%s,%s,%lx)\r\n", handle, Shown(subform).c_str(), Shown(record).c_str(),
       Addr(out));
  // Kept apart from s.status because the two differ at the end: a positive count is returned while
  // the session status goes back to 0. The reset comes after the log lines, which still show the
  // count.
  int result = 0;
  if (WrongHandle(handle)) {
    s.status = result = -1;
  } else if (int st = CurrentRefs(); st < 0) {
    s.status = result = st;
  } else {
    const EngineRefs& r = F().refs;
    int sub = -1;
    if (!subform) {
      LogF(3, "%s", kNoSubForm);
    } else if ((sub = FindSubForm(subform)) < 0) {
      s.status = result = kNoSuchSubForm;
    } else {
      LogF(3, "%s", record ? kBothNames : kSubFormOnly);
    }
    // An unknown name also leaves sub at -1, which FieldSelected would read as "outside all
    // sub-forms". This test keeps that case out, so only a null name selects those fields.
    if (!subform || sub >= 0) {
      int n = 0;
      for (int i = 0; r.field && i < Count(r.nfield); ++i) {
        const engine::FieldRecord& f = r.field[i];
        if (!FieldSelected(f, sub, record)) continue;
        ++n;
        if (!out) continue;
        FieldInfo info = MakeFieldInfo(f, i);
        // n has already been raised for this field, so its slot is n - 1 and the entries are
        // packed without gaps, even though i skips the fields not chosen.
        out[n - 1] = info;
        LogF(3,
             "Field(%d) Cnt=[%d], Name=[%s], Flg=[%d,%d], RpCnt=[%d], RpID=[%d], Keta=[%d], "
             "Typ=[%d], Kind=[%d], Rec=[%s], Cal=[%s], Edt=[%s], Lnk=[%s], Hdr=[%s], Com=[%s]\r\n",
             i, n, info.Name, info.Flg, info.Flg2, info.RpCnt, info.RpID, info.Keta, info.Typ,
             info.Kind, info.Rec, info.Calc, info.Edit, info.LinkField, info.Hdr, info.Com);
      }
      s.status = result = n;
    }
  }
  LogLastError();
  LogF(9, "KyGetFieldInfo ... Return=[%d]\r\n", s.status);
  if (DoubleQuotation())
    LogF(2, "KyGetFieldInfo(%d, \"%s\", \"%s\", \"%lx\") = [%d]\r\n", handle,
         Shown(subform).c_str(), Shown(record).c_str(), Addr(out), s.status);
  else
    LogF(2, "KyGetFieldInfo(%d,%s,%s,%lx) = [%d]\r\n", handle, Shown(subform).c_str(),
         Shown(record).c_str(), Addr(out), s.status);
  // A count is an answer, not a status: the session status stays 0.
  if (result > 0) s.status = 0;
  return result;
}

// Sends "/{CHKS name}/" and returns the back-end's status; a null record sends an empty name. When
// AbortedPrintGate stops the call, nothing is sent or recorded.
int CheckSpace(int handle, const char* record) {
  KySession& s = Session();
  LogF(9, "KyCheckSpace(%d,%s)\r\n", handle, Shown(record).c_str());
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else if (!AbortedPrintGate(true)) {
    // The back-end's status is read, and the call recorded, only if the command was sent.
    if (SendCommandText(std::string("/{CHKS ") + (record ? record : "") + "}/", -40)) {
      s.status = BackStatus();
      if (Recording()) {
        std::string rec(kCheckSpaceRecord, '\0');
        rec[0] = '\'';
        std::string name = record ? record : "";
        // A Record name has up to 31 characters: it fills the slot, the record ends it.
        size_t n = plat::SjisCutLength(name, kCheckSpaceRecord - 1);
        // Replaces n bytes by n bytes, so the entry stays 32 bytes long. "ABC" gives the quote
        // mark, the three letters and 28 zeros.
        rec.replace(1, n, name, 0, n);
        RecordApiCall(rec);
      }
    }
  }
  LogLastError();
  LogF(9, "KyCheckSpace ... Return=[%d]\r\n", s.status);
  if (DoubleQuotation())
    LogF(2, "KyCheckSpace(%d, \"%s\") = [%d]\r\n", handle, Shown(record).c_str(), s.status);
  else
    LogF(2, "KyCheckSpace(%d,%s) = [%d]\r\n", handle, Shown(record).c_str(), s.status);
  return s.status;
}

int TestPalette(int handle) {
  KySession& s = Session();
  LogF(9, "KyTestPalette(%d)\r\n", handle);
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else if (!AbortedPrintGate(true)) {
    LogF(3, "KyTestPalette Str=[%s]\r\n", "/{TPAL}/");
    LogF(3, "KyTestPalette MainGlobalReturnCode=[%d]\r\n", s.status);
    SendCommand("/{TPAL}/");
    LogF(3, "KyTestPalette End MainGlobalReturnCode=[%d]\r\n", s.status);
    // The status is taken right after the command, before the recording and preview steps below.
    s.status = BackStatus();
    if (Recording()) {
      // The recorded entry is the single byte '(', as the call has no arguments to keep.
      RecordApiCall(std::string(1, '('));
      if (s.new_preview && !s.multi_page) SetEndPage4Preview();
    }
    AfterPagePreviewStep(0);
  }
  LogLastError();
  LogF(9, "KyTestPalette Exit ... Return=[%d]\r\n", s.status);
  LogF(2, "KyTestPalette(%d) = [%d]\r\n", handle, s.status);
  return s.status;
}

// Writes one character per recorded page, '1' for a chosen page and '0' for the others, then a
// closing zero. The buffer therefore needs one byte more than the page count, which a call with a
// null out returns.
int GetPrintFlag(int handle, char* out) {
  KySession& s = Session();
  LogF(9, "KyGetPrintFlag(%d,%lx)\r\n", handle, Addr(out));
  if (WrongHandle(handle)) {
    s.status = paxabi::kBadHandle;
  } else {
    int pages = Count(s.recorded_pages);
    // The preview's vector is looked at only while the session has page_flags set; otherwise every
    // page is reported as '0'.
    const std::vector<uint8_t>* flags = s.page_flags ? F().print_flags : nullptr;
    if (out) {
      for (int i = 0; i < pages; ++i) {
        // The vector may be shorter than the page count, and pages past its end count as not
        // chosen: three pages with flags 1, 0 give "100".
        bool chosen = flags && static_cast<size_t>(i) < flags->size() && (*flags)[i] != 0;
        out[i] = chosen ? '1' : '0';
      }
      out[pages] = '\0';
      if (flags) LogF(3, "pFlag=[%s], cPrintFlags=[%s]\r\n", out, out);
    }
    s.status = pages;
  }
  LogLastError();
  LogF(9, "KyGetPrintFlag Return (%d)\r\n", s.status);
  ResultLine("KyGetPrintFlag(%d, \"%lx\") = [%d]\r\n", "KyGetPrintFlag(%d,%lx) = [%d]\r\n", handle,
             nullptr, nullptr, out, s.status, 0);
  return s.status;
}

}  // namespace

// Gives the bitmap table of the last KyPutPointer, still owned by the back-end. KyPutPointer
// stores this count as received, so it is limited here: a null table or a negative count gives 0.
void* PutPointerBitmaps(int* count) {
  const EngineRefs& r = F().refs;
  *count = r.bitmap ? Count(r.nbitmap) : 0;
  return const_cast<void*>(r.bitmap);
}

// Replaces the whole list. Addresses that KyGetBmpFileName gave out from the former list are
// invalid afterwards.
void SetBmpFileNames(const std::vector<std::string>& names) {
  FormInfoState& st = F();
  st.bmp_names.clear();
  for (const std::string& n : names) {
    std::vector<char> room(kBmpNameRoom, '\0');
    // Cut to at most 255 bytes, so the last byte of the zero-filled buffer stays 0 and ends the
    // name.
    size_t len = plat::SjisCutLength(n, kBmpNameRoom - 1);
    memcpy(room.data(), n.data(), len);
    st.bmp_names.push_back(std::move(room));
  }
  st.bmp_list = true;
}

// Also ends the life of every address that KyGetBmpFileName has returned from this list.
void FreeBmpFileNames() {
  F().bmp_names.clear();
  F().bmp_list = false;
}

// Stores only the address, so later changes to the vector show in the next KyGetPrintFlag. Null
// takes the flags away.
void SetPreviewPrintFlags(const std::vector<uint8_t>* flags) { F().print_flags = flags; }

}  // namespace printapi

extern "C" {

// In remote mode the call goes to its Remote counterpart and the local query is not run. The other
// query entries below that test RemoteMode follow the same pattern.
PAXMERE_EXPORT int KyGetFormInfo(int handle, FormInfo* out) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyGetFormInfoRemote(handle, out);
  return printapi::Guard([&] { return printapi::GetFormInfo(handle, out); });
}
PAXMERE_EXPORT int KyGetSubFormName(int handle, SubFormInfo* out) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyGetSubFormNameRemote(handle, out);
  return printapi::Guard([&] { return printapi::GetSubFormName(handle, out); });
}
PAXMERE_EXPORT int KyGetRecordInfo(int handle, const char* subform, RecordInfo* out) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyGetRecordInfoRemote(handle, subform, out);
  return printapi::Guard([&] { return printapi::GetRecordInfo(handle, subform, out); });
}
PAXMERE_EXPORT int KyGetFieldInfo(int handle, const char* subform, const char* record,
                                  FieldInfo* out) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyGetFieldInfoRemote(handle, subform, record, out);
  return printapi::Guard([&] { return printapi::GetFieldInfo(handle, subform, record, out); });
}
PAXMERE_EXPORT int KyCheckSpace(int handle, const char* record) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyCheckSpaceRemote(handle, record);
  return printapi::Guard([&] { return printapi::CheckSpace(handle, record); });
}
PAXMERE_EXPORT int KyTestPalette(int handle) {
  return printapi::Guard([&] { return printapi::TestPalette(handle); });
}
PAXMERE_EXPORT int KyGetPrintFlag(int handle, char* out) {
  PRINTAPI_ENTER(printapi::kBusy);
  if (printapi::RemoteMode()) return printapi::KyGetPrintFlagRemote(handle, out);
  return printapi::Guard([&] { return printapi::GetPrintFlag(handle, out); });
}

// Called by the back-end while AskPointers is still waiting in SendCommand, so the references are
// filled before the query goes on. Only addresses and counts are stored; no record is copied.
PAXMERE_EXPORT void KyPutPointer(void* page, void* field, void* subform, void* record, int nfield,
                                 int nsubform, int nrecord, void* line, void* box, void* text,
                                 void* bitmap, int nline, int nbox, int ntext, int nbitmap,
                                 void* hdr, void* com) {
  PRINTAPI_ENTER();
  printapi::KySession& s = printapi::Session();
  printapi::EngineRefs& r = printapi::F().refs;
  // This marks the references as current. If the page is null, the next query that needs the
  // tables asks again.
  s.engine_page = page;
  r.field = static_cast<const engine::FieldRecord*>(field);
  r.subform = static_cast<const engine::SubFormRecord*>(subform);
  r.record = static_cast<const engine::RecordRecord*>(record);
  // A null table gets a count of 0 whatever number came with it, so the loops over the rows do not
  // start.
  r.nfield = field ? printapi::Count(nfield) : 0;
  r.nsubform = subform ? printapi::Count(nsubform) : 0;
  r.nrecord = record ? printapi::Count(nrecord) : 0;
  r.line = line, r.box = box, r.text = text, r.bitmap = bitmap;
  r.nline = nline, r.nbox = nbox, r.ntext = ntext, r.nbitmap = nbitmap;
  // No count comes with hdr and com: when present, each must have an entry for every row of the
  // field table, since SideText indexes them by that row.
  r.hdr = static_cast<char* const*>(hdr);
  r.com = static_cast<char* const*>(com);
  printapi::LogF(3, "<KyPutPointer> nSubForm=[%d], pSubForm=[%lx], nField=[%d], pField=[%lx]\r\n",
                 nsubform, printapi::Addr(subform), nfield, printapi::Addr(field));
}

// Returns the name at a zero-based index, or null past the end: with two names, 0 and 1 give text
// and 2 gives null. Index -1 is a request to free the list, and also returns null. The text
// belongs to the list, so a caller that needs it after the list is freed or replaced must copy it.
PAXMERE_EXPORT const char* KyGetBmpFileName(int index) {
  PRINTAPI_ENTER(nullptr);
  // No C++ exception may leave through this C entry, so any failure becomes null, the same answer
  // as for a missing name.
  try {
    printapi::FormInfoState& st = printapi::F();
    if (!st.bmp_list) return nullptr;
    if (index == -1) {
      printapi::FreeBmpFileNames();
      return nullptr;
    }
    if (index < 0 || static_cast<size_t>(index) >= st.bmp_names.size()) return nullptr;
    return st.bmp_names[static_cast<size_t>(index)].data();
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"
