// The reading pass: each line of a form definition file becomes one record of its kind in
// the engine tables, in file order, with the defaults of absent tokens, the font check, the
// object numbers and the Box/fBox rule. Tokens a line lacks read as 0 and "" (the tokenizer
// clears them), so "absent = 0" needs no test; only non-zero defaults look at the count.
//
// Every record goes through Slot(), which refuses a full table: a file that changed since
// it was counted, or a merge, can never write past a table. Malformed lines are reported
// through FormError, stored repaired or skipped, and make the read fail; the counts always
// match the records stored.
//
// Positions, lengths, sizes, magnifications, copies and parts beyond the engine's limits
// (engine_limits.h) are brought to the limit with status -30 and a log line, so no later sum
// or product of the engine or a writer can leave an int; READ then leaves the form unloaded
// (command_table.cc), so nothing prints from it.
#include <strings.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "abi/status.h"
#include "engine/build.h"
#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/form.h"
#include "engine/memory_blocks.h"
#include "engine/print_adjust.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/work_tables.h"
#include "engine/writer.h"
#include "form_internal.h"
#include "platform/profile.h"

namespace engine {

namespace {

// "この機種では、ﾄﾚｲ=[%d]をサポートしていません。"
constexpr const char* kTrayNotSupported =
    "\x82\xB1\x82\xCC\x8B@\x8E\xED\x82\xC5\x82\xCD\x81"
    "A\xC4\xDA\xB2=[%d]\x82\xF0\x83T\x83|\x81[\x83g\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9"
    "\x82\xF1\x81"
    "B";

FormReadHooks g_hooks;

int MFieldOld() {
  static int value = -1;  // read once per process
  if (value < 0) value = plat::GetProfileInt("QZREPORT.INI", "Printer", "mFieldOld", 1);
  return value;
}

inline int32_t N(int i) { return iNumValue[i]; }
inline const char* S(int i) { return pSepaStr[i]; }

// Token i into a text field of room bytes, never splitting a double-byte character.
template <size_t R>
void Text(char (&dst)[R], int i) {
  CopyTextMB(dst, R, S(i));
}
template <size_t R>
void UpperText(char (&dst)[R], int i) {
  CopyTextMB(dst, R, S(i));
  StrUpperMB(dst);
}

int32_t HexNumber(const char* s) {
  int64_t v = 0;
  for (; *s; ++s) {
    int d;
    if (*s >= '0' && *s <= '9')
      d = *s - '0';
    else if (*s >= 'a' && *s <= 'f')
      d = *s - 'a' + 10;
    else if (*s >= 'A' && *s <= 'F')
      d = *s - 'A' + 10;
    else
      break;
    v = v * 16 + d;
    if (v > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(v);
}

int32_t LineEndCode(const char* s) {
  if (strcasecmp(s, "CR") == 0) return 1;
  if (strcasecmp(s, "LF") == 0) return 2;
  if (strcasecmp(s, "CRLF") == 0) return 3;
  return 0;  // "null", empty or any other word
}

char* CopyBlock(const char* text, size_t len) {
  char* p = static_cast<char*>(GMemAlloc(len + 1));
  if (p) {
    memcpy(p, text, len);
    p[len] = 0;
  }
  return p;
}

class Reader {
 public:
  Reader(EngineTables& t, const char* path, bool check_font)
      : t_(t), path_(path), check_font_(check_font) {}
  static bool CheckFontSetting() {
    return plat::GetProfileInt("QZREPORT.INI", "Printer", "CheckFontKind", 1) != 0;
  }

  void Line(const char* line, int n, int line_no) {
    line_ = line;
    n_ = n;
    line_no_ = line_no;
    const Kind kind = LookupKind(S(0));
    if (SkippedKind(kind)) return;
    const Kind stored = StoredKind(kind, layout_seen_);
    if (stored != kind) {
      // An overlay kind the printer form cannot hold goes on the page.
      if (kind == Kind::fBox) return BoxFromFBox();
      if (kind == Kind::fLine) return LineFromFLine();
      if (kind == Kind::fText) return TextFromFText();
    }
    switch (kind) {
      case Kind::Box:
        Box(stored == Kind::fBox);
        break;
      case Kind::Line:
        LineItem();
        break;
      case Kind::Text:
        TextItem();
        break;
      case Kind::Field:
        Field();
        break;
      case Kind::fBox:
        FBox();
        break;
      case Kind::fLine:
        FLine();
        break;
      case Kind::fText:
        FText();
        break;
      case Kind::fField:
        FField();
        break;
      case Kind::Bitmap:
        Bitmap();
        break;
      case Kind::Page:
        Page();
        break;
      case Kind::Mask:
        Mask();
        break;
      case Kind::Move:
        Move();
        break;
      case Kind::AdjtF:
        t_.adjust_x = N(1), t_.adjust_y = N(2);
        Limit({&t_.adjust_x, &t_.adjust_y}, kMaxCoord);
        break;
      case Kind::Paintptn:
        Paintptn();
        break;
      case Kind::mField:
        MField();
        break;
      case Kind::SubForm:
        SubForm();
        break;
      case Kind::Record:
        Record();
        break;
      case Kind::RensyaInf:
        Rensya();
        break;
      case Kind::BarcodeElement:
        BarcodeElement();
        break;
      case Kind::QRCode:
        QRCode();
        break;
      case Kind::NewAdjust:
        t_.page.AdjustX = N(1), t_.page.AdjustY = N(2);
        Limit({&t_.page.AdjustX, &t_.page.AdjustY}, kMaxCoord);
        LessBaseClip(&t_.page);
        break;
      case Kind::Image:
        if (Build().form_load.image_line) Build().form_load.image_line(n_);
        break;
      default:
        break;  // fBitmap, SubRepeat and unknown kinds
    }
  }

  bool failed() const { return failed_; }
  bool check_font() const { return check_font_; }
  // A line over the line buffer is skipped whole: half an object is worse than none.
  void LongLine(int line_no) {
    FormError(-30, "Line Too Long File=[%s], Line=[%d]", path_, line_no);
    failed_ = true;
  }
  void Fail(int code, const char* what) {
    FormError(code, "Form Error File=[%s], Line=[%d], %s", path_, line_no_, what);
    failed_ = true;
  }
  // Brings each value within -bound..bound; reported once per line, the read goes on.
  void Limit(std::initializer_list<int32_t*> values, int32_t bound) {
    for (int32_t* v : values) {
      if (*v >= -bound && *v <= bound) continue;
      if (limited_line_ != line_no_) {
        FormError(-30, "Value Out Of Range File=[%s], Line=[%d], Value=[%d], Limit=[%d]", path_,
                  line_no_, *v, bound);
        limited_line_ = line_no_;
      }
      *v = *v < 0 ? -bound : bound;
    }
  }

 private:
  // The next free record of table, cleared; null (reported) when the table is full.
  template <typename T>
  T* Slot(Table<T>& table, const char* kind) {
    if (!table.rec || table.count >= table.cap) {
      // More records than the counting pass found (the file changed between the passes): the
      // file is refused (-30); memory is not short.
      FormError(paxabi::kFormRead, "Table Full File=[%s], Line=[%d], Kind=[%s], Size=[%d]", path_,
                line_no_, kind, table.cap);
      failed_ = true;
      return nullptr;
    }
    T* r = &table.rec[table.count];
    memset(static_cast<void*>(r), 0, sizeof(T));
    return r;
  }
  template <typename T>
  void Commit(Table<T>& table) {
    ++table.count;
  }

  int32_t Font(int32_t v) const { return check_font_ && v >= 2 ? 0 : v; }
  // The ANK typeface: the build's writer may have more than the two of the reference build.
  int32_t AnkFont(int32_t v) const {
    return check_font_ && v >= Build().form_load.ank_typeface_limit ? 0 : v;
  }
  int32_t Key(int numbers) {
    int32_t k = object_;
    object_ += numbers;
    return k;
  }
  // A repeat count that the slot arithmetic can take; anything else is refused as 0.
  int32_t RepeatCount(int32_t v) {
    if (v >= 0 && v <= kMaxTableRecords) return v;
    Fail(-30, "Repeat Count Out Of Range");
    return 0;
  }

  void Box(bool overlay) {
    if (overlay) {
      FBoxRecord* b = Slot(t_.fbox, "fBox");
      if (!b) return;
      b->LineType = N(1), b->LineWidth = N(2);
      b->X1 = N(6), b->Y1 = N(7), b->X2 = N(8), b->Y2 = N(9);
      b->Corners = N(10), b->CornerSize = N(11);
      b->Paint = N(4), b->Frame = N(5), b->Tint = N(13);
      b->CornerCut = N(16), b->WidthDirect = N(17);
      Limit({&b->X1, &b->Y1, &b->X2, &b->Y2, &b->CornerSize, &b->LineWidth, &b->Tint}, kMaxCoord);
      b->FrameColourKey = Key(2), b->FillColourKey = b->FrameColourKey + 1;
      Commit(t_.fbox);
      return;
    }
    BoxRecord* b = Slot(t_.box, "Box");
    if (!b) return;
    b->LineType = N(1), b->LineWidth = N(2), b->Spare3 = N(3), b->Paint = N(4), b->Frame = N(5);
    b->X1 = N(6), b->Y1 = N(7), b->X2 = N(8), b->Y2 = N(9);
    b->Corners = N(10), b->CornerSize = N(11), b->Spare12 = N(12), b->Tint = N(13);
    Text(b->Tsuzuri, 14);
    b->CornerCut = N(16), b->WidthDirect = N(17);
    CommitBox(b);
  }

  // What every page Box gets after its tokens.
  void CommitBox(BoxRecord* b) {
    Limit({&b->X1, &b->Y1, &b->X2, &b->Y2, &b->CornerSize, &b->LineWidth, &b->Tint}, kMaxCoord);
    b->Printable = 1;
    b->OwnerSubForm = b->FrameRecord = -1;
    b->SavedEnd1 = b->SavedEnd2 = -9999;
    b->FrameColourKey = Key(2), b->FillColourKey = b->FrameColourKey + 1;
    Commit(t_.box);
  }

  // A page item from an overlay line prints on every page part.
  template <size_t R>
  static void EveryPart(char (&mask)[R]) {
    static_assert(R > kEveryPartMask);
    memset(mask, '1', kEveryPartMask);
    mask[kEveryPartMask] = '\0';
  }
  static constexpr size_t kEveryPartMask = 30;

  // An fBox as a page Box: a frame without fill or cut corners.
  void BoxFromFBox() {
    BoxRecord* b = Slot(t_.box, "Box");
    if (!b) return;
    b->LineType = N(1), b->LineWidth = N(2);
    b->X1 = N(3), b->Y1 = N(4), b->X2 = N(5), b->Y2 = N(6);
    b->Corners = N(7), b->CornerSize = N(8), b->WidthDirect = N(9);
    b->Frame = 1;
    EveryPart(b->Tsuzuri);
    CommitBox(b);
  }

  void FBox() {
    FBoxRecord* b = Slot(t_.fbox, "fBox");
    if (!b) return;
    b->LineType = N(1), b->LineWidth = N(2);
    b->X1 = N(3), b->Y1 = N(4), b->X2 = N(5), b->Y2 = N(6);
    b->Corners = N(7), b->CornerSize = N(8), b->WidthDirect = N(9);
    Limit({&b->X1, &b->Y1, &b->X2, &b->Y2, &b->CornerSize, &b->LineWidth}, kMaxCoord);
    b->FrameColourKey = Key(2), b->FillColourKey = b->FrameColourKey + 1;
    Commit(t_.fbox);
  }

  void LineItem() {
    LineRecord* l = Slot(t_.line, "Line");
    if (!l) return;
    l->LineType = N(1), l->LineWidth = N(2), l->Spare3 = N(3);
    l->X1 = N(4), l->Y1 = N(5), l->X2 = N(6), l->Y2 = N(7), l->Spare8 = N(8);
    Text(l->Tsuzuri, 9);
    l->WidthDirect = N(11);
    CommitLine(l);
  }

  void CommitLine(LineRecord* l) {
    Limit({&l->X1, &l->Y1, &l->X2, &l->Y2, &l->LineWidth}, kMaxCoord);
    l->Printable = 1;
    l->FrameRecord = l->OwnerSubForm = -1;
    l->SavedEnd1 = l->SavedEnd2 = -9999;
    l->ColourKey = Key(1);
    Commit(t_.line);
  }

  void LineFromFLine() {
    LineRecord* l = Slot(t_.line, "Line");
    if (!l) return;
    l->LineType = N(1), l->LineWidth = N(2);
    l->X1 = N(3), l->Y1 = N(4), l->X2 = N(5), l->Y2 = N(6), l->WidthDirect = N(8);
    EveryPart(l->Tsuzuri);
    CommitLine(l);
  }

  void FLine() {
    FLineRecord* l = Slot(t_.fline, "fLine");
    if (!l) return;
    l->LineType = N(1), l->LineWidth = N(2);
    l->X1 = N(3), l->Y1 = N(4), l->X2 = N(5), l->Y2 = N(6), l->WidthDirect = N(8);
    Limit({&l->X1, &l->Y1, &l->X2, &l->Y2, &l->LineWidth}, kMaxCoord);
    l->ColourKey = Key(1);
    Commit(t_.fline);
  }

  // Tokens 1-21 of Text and fText.
  template <typename R>
  void TextCommon(R* r) {
    r->ZenFont = Font(N(1));
    r->TateBaiNum = N(2), r->TateBaiDen = N(3), r->YokoBaiNum = N(4), r->YokoBaiDen = N(5);
    r->EndPos = N(6), r->Direction = N(7), r->X = N(8), r->Y = N(9), r->Size = N(10);
    r->Spare11 = N(11), r->Spare12 = N(12), r->Meido = N(13);
    r->Bold = N(14), r->Italic = N(15), r->OutLine = N(16), r->Shadow = N(17);
    r->Spare18 = N(18), r->Spare19 = N(19), r->Spare20 = N(20);
    Text(r->Text, 21);
    LimitCharacters(r);
  }

  void TextItem() {
    TextRecord* r = Slot(t_.text, "Text");
    if (!r) return;
    TextCommon(r);
    Text(r->Tsuzuri, 22);
    r->Rotation = N(23), r->HanFont = AnkFont(N(25)), r->MinusFlg = N(26);
    r->Spare28 = N(28), r->Spare29 = N(29);
    CommitText(r);
  }

  void CommitText(TextRecord* r) {
    r->Printable = 1;
    r->ColourKey = Key(1);
    Commit(t_.text);
  }

  // An fText line is a Text line without the print mask: its tokens from 22 on are the Text's
  // from 23 on.
  void TextFromFText() {
    TextRecord* r = Slot(t_.text, "Text");
    if (!r) return;
    TextCommon(r);
    EveryPart(r->Tsuzuri);
    r->Rotation = N(22), r->HanFont = AnkFont(N(24)), r->MinusFlg = N(25);
    r->Spare28 = N(27), r->Spare29 = N(28);
    CommitText(r);
  }

  void FText() {
    FTextRecord* r = Slot(t_.ftext, "fText");
    if (!r) return;
    TextCommon(r);
    r->Rotation = N(22), r->HanFont = AnkFont(N(24)), r->MinusFlg = N(25);
    r->ColourKey = Key(1);
    r->Spare27 = N(27), r->Spare28 = N(28);
    Commit(t_.ftext);
  }

  // Tokens 3-24 of Field, fField and mField; the font check is the caller's.
  template <typename R>
  void FieldFormat(R* r) {
    r->ZenFont = N(3), r->Keta = N(4);
    r->TateBaiNum = N(5), r->TateBaiDen = N(6), r->YokoBaiNum = N(7), r->YokoBaiDen = N(8);
    r->EndPos = N(9), r->Direction = N(10), r->X = N(11), r->Y = N(12), r->Size = N(13);
    r->Spare14 = N(14), r->Spare15 = N(15), r->Meido = N(16);
    r->Bold = N(17), r->Italic = N(18), r->OutLine = N(19), r->Shadow = N(20);
    r->Spare21 = N(21), r->Spare22 = N(22), r->Spare23 = N(23), r->Hensyu = N(24);
    LimitCharacters(r);
    Limit({&r->Keta}, kMaxKeta);
  }

  // A copy of token i of the line, uncut, in a block of its own; null when absent.
  char* LongToken(int i, bool keep_empty) {
    if (n_ <= i) return nullptr;
    char buf[kMaxFormLine + 1];
    int len = GetSepaToken(line_, i, buf, sizeof buf);
    if (len < 0 || (len == 0 && !keep_empty)) return nullptr;
    char* p = CopyBlock(buf, static_cast<size_t>(len));
    if (!p) Fail(-10, "No Memory");
    return p;
  }

  void Field() {
    FieldRecord* f = Slot(t_.field, "Field");
    if (!f) return;
    int32_t index = t_.field.count;
    f->Number = N(1);
    UpperText(f->Name, 2);
    FieldFormat(f);
    Text(f->Edit, 25);
    Text(f->Calc, 26);
    Text(f->Spare27, 27);
    Text(f->Tsuzuri, 28);
    f->BarcodeAdjust = n_ > 29 ? N(29) : -1;
    f->Rotation = N(30), f->DataStyle = N(31), f->RpID = N(32);
    f->RpCnt = RepeatCount(N(33));
    f->RepeatDir = N(34), f->RepeatPitch = N(35);
    UpperText(f->LinkField, 36);
    f->HanZen = N(37);
    if (n_ >= 39) {
      int32_t refs = N(38);
      if (refs < 0 || refs > kMaxMaskRefs) {
        Fail(-30, "Mask Reference Count Out Of Range");
        refs = refs < 0 ? 0 : kMaxMaskRefs;
      }
      f->MaskRefCount = refs;
      for (int i = 0; i < refs; ++i) f->MaskRefs[i] = N(39 + i);
    }
    f->RepeatPitchFrac = N(61), f->Lock = N(62), f->HanFont = N(63);
    LimitRepeat(f->RpCnt, &f->RepeatPitch, &f->RepeatPitchFrac);
    if (f->DataStyle == 0 || f->DataStyle == 1) {
      f->ZenFont = Font(f->ZenFont);
      f->HanFont = AnkFont(f->HanFont);
    }
    f->MinusFlg = N(65), f->Flg = N(66), f->Flg2 = N(67);
    Text(f->Rec, 68);
    f->Spare69 = N(69), f->Spare70 = N(70), f->Spare72 = N(72), f->Spare73 = N(73);
    f->CopyNumber = -1, f->SourceIndex = index, f->CopyState = 0, f->Printable = 1;
    f->ColourKey = Key(1);

    if (!HdrComArrays()) return;
    f->LinkDelimiters = LongToken(64, true);
    if (index < t_.hdr_com_size) {
      t_.hdr[index] = LongToken(74, false);
      t_.com[index] = LongToken(75, false);
      if (index >= t_.hdr_com_filled) t_.hdr_com_filled = index + 1;
    }
    t_.field_slot_start[index] = f->RpCnt;
    t_.slot_count += f->RpCnt + 1;
    if (f->Flg & (2 | 128)) ++t_.merge_fields;
    Commit(t_.field);
  }

  // The Hdr and Com arrays, made at the first Field line of a read, one entry per field
  // record the table can hold (at least the occurrences counted).
  bool HdrComArrays() {
    if (t_.hdr && t_.com) return true;
    if (MakeHdrComArrays(t_)) return true;
    Fail(-10, "No Memory (Hdr, Com)");
    return false;
  }

  void FField() {
    FFieldRecord* f = Slot(t_.ffield, "fField");
    if (!f) return;
    f->Number = N(1);
    UpperText(f->Name, 2);
    FieldFormat(f);
    f->ZenFont = Font(f->ZenFont);
    Text(f->Edit, 25);
    Text(f->Calc, 26);
    Text(f->Spare27, 27);
    ++t_.slot_count;
    Commit(t_.ffield);
  }

  void MField() {
    MFieldRecord* m = Slot(t_.mfield, "mField");
    if (!m) return;
    int32_t index = t_.mfield.count;
    m->Number = N(1);
    UpperText(m->Name, 2);
    FieldFormat(m);
    m->ZenFont = Font(m->ZenFont);
    Text(m->Tsuzuri, 25);
    m->Spare26 = N(26), m->Rotation = N(27), m->DataStyle = N(28), m->Spare29 = N(29);
    m->RpCnt = RepeatCount(N(30));
    m->RepeatDir = N(31), m->RepeatPitch = N(32), m->HanZen = N(33);
    LimitRepeat(m->RpCnt, &m->RepeatPitch, nullptr);
    if (MFieldOld()) {
      m->HanFont = AnkFont(N(35)), m->MinusFlg = N(36);
    } else {
      m->HanFont = AnkFont(N(36)), m->MinusFlg = 0;
    }
    m->Printable = 1;
    m->ColourKey = Key(1);
    m->Spare38 = N(38), m->Spare39 = N(39);
    t_.mfield_slot_start[index] = m->RpCnt;
    Commit(t_.mfield);
  }

  void Bitmap() {
    BitmapRecord* b = Slot(t_.bitmap, "Bitmap");
    if (!b) return;
    b->X = static_cast<int16_t>(N(1)), b->Y = static_cast<int16_t>(N(2));
    b->Width = static_cast<int16_t>(N(3)), b->Height = static_cast<int16_t>(N(4));
    Text(b->FileName, 5);
    Text(b->Tsuzuri, 6);
    b->Printable = 1;
    b->ColourKey = Key(1);
    Commit(t_.bitmap);
  }

  void Page() {
    PageRecord& p = t_.page;
    p = PageRecord{};
    p.Size = N(1), p.Landscape = N(2), p.ReduceKind = N(3), p.Tray = N(4);
    if (!Build().form_load.page_tray_kept && (p.Tray < 0 || p.Tray > 4)) {
      EngineLog(1, kTrayNotSupported, p.Tray);
      p.Tray = 0;
    }
    p.AdjustX = N(5), p.AdjustY = N(6), p.Copies = N(7), p.Parts = N(8);
    Limit({&p.AdjustX, &p.AdjustY}, kMaxCoord);
    Limit({&p.Copies}, kMaxPageCopies);
    Limit({&p.Parts}, kMaxPageParts);
    if (p.Parts > 1) Limit({&p.Copies}, kMaxPagesPerPageCall / p.Parts);
    Text(p.Title, 9);
    Text(p.Title2, 10);
    p.StackMode = N(11), p.Unused12 = N(12), p.PaperLength = N(13);
    Text(p.NextForm, 14);
    p.NextFormMode = N(15), p.Spare16 = N(16), p.Spare17 = N(17), p.Spare18 = N(18);
    p.PaperWidth = N(19), p.BarcodeMode1 = N(20), p.BarcodeMode2 = N(21);
    // Continuous paper: length in 1/6 inch, width in 0.1 mm, both within kMaxCoord dots.
    Limit({&p.PaperLength}, kMaxCoord * 6 / 400);
    Limit({&p.PaperWidth}, kMaxCoord * 254 / 400);
    Text(p.PaperName, 22);
    p.Duplex = n_ > 23 ? N(23) : -1;
    p.Binding = N(24);
    p.InterpreterState = N(25);
    p.OutputBin = p.Staple = p.Sort = p.Punch = -1;
    SetPageColourToken(n_ > 25 ? N(25) : -1);
    if (g_hooks.page_adjust) g_hooks.page_adjust(&p);
    LessBaseClip(&p);
  }

  // The writer cannot print its top margin: positions are taken that much higher.
  static void LessBaseClip(PageRecord* p) {
    if (Build().form_load.adjust_less_base_clip) p->AdjustY -= BaseClipOffset();
  }

  void Mask() {
    MaskRecord* m = Slot(t_.mask, "Mask");
    if (!m) return;
    m->Spare1 = N(1), m->X1 = N(2), m->Y1 = N(3), m->X2 = N(4), m->Y2 = N(5);
    Limit({&m->X1, &m->Y1, &m->X2, &m->Y2}, kMaxCoord);
    Text(m->Tsuzuri, 6);
    m->Printable = 1;
    Commit(t_.mask);
  }

  void Move() {
    MoveRecord* m = Slot(t_.move, "Move");
    if (!m) return;
    UpperText(m->SourceField, 1);
    m->Start = N(2), m->Length = N(3);
    Limit({&m->Start, &m->Length}, kMaxCoord);
    UpperText(m->TargetMField, 4);
    Text(m->Tsuzuri, 5);
    Commit(t_.move);
  }

  void Paintptn() {
    PaintptnRecord* p = Slot(t_.paintptn, "Paintptn");
    if (!p) return;
    p->Number = N(1), p->Width = N(2), p->Height = N(3);
    Limit({&p->Width, &p->Height}, kMaxPictureSide);
    Text(p->FileName, 4);
    Commit(t_.paintptn);
  }

  // The four sides (top, bottom, left, right) as triples from token first on.
  template <typename R>
  void Sides(R* r, int first) {
    for (int s = 0; s < 4; ++s) {
      r->SideLineType[s] = N(first + 3 * s);
      r->SideLineWidth[s] = N(first + 3 * s + 1);
      r->SideExtra[s] = N(first + 3 * s + 2);
    }
  }

  void SubForm() {
    layout_seen_ = true;
    SubFormRecord* s = Slot(t_.subform, "SubForm");
    if (!s) return;
    Text(s->Name, 1);
    s->X1 = N(2), s->Y1 = N(3), s->X2 = N(4), s->Y2 = N(5);
    s->Direction = static_cast<uint8_t>(N(6));
    s->StartOffset = N(7);
    s->OnDemand = static_cast<uint8_t>(N(8));
    Text(s->LinkName, 9);
    s->FrameKind = static_cast<uint8_t>(N(10));
    s->FrameCorners = static_cast<uint32_t>(N(11));
    s->FrameRadius = N(12);
    s->FrameExtra = static_cast<uint32_t>(N(13));
    s->EdgeLines = static_cast<uint8_t>(N(14));
    Sides(s, 15);
    s->StoredValue = static_cast<uint32_t>(N(27));
    s->ColourKey[0] = Key(2), s->ColourKey[1] = s->ColourKey[0] + 1;
    s->OriginNumber = 0;
    s->CurrentOffset = s->PatternPosition = s->LastRecord = -1;
    Commit(t_.subform);
  }

  void Record() {
    RecordRecord* r = Slot(t_.record, "Record");
    if (!r) return;
    Text(r->Name, 1);
    r->X1 = N(2), r->Y1 = N(3), r->X2 = N(4), r->Y2 = N(5);
    r->Flags = N(6);
    r->Alternate = static_cast<uint8_t>(N(7));
    r->PaintPattern = static_cast<uint32_t>(N(8));
    r->PaintValue = static_cast<uint32_t>(N(9));
    uint32_t bits = 0;  // "0"/"1" text read as binary, first character highest
    for (const char* c = S(10); *c; ++c) bits = (bits << 1) | (*c == '1' ? 1u : 0u);
    r->AltPattern = static_cast<int32_t>(bits);
    r->PatternLength = static_cast<int32_t>(strlen(S(10)));
    r->FrameKind = static_cast<uint8_t>(N(11));
    r->FrameCorners = static_cast<uint32_t>(N(12));
    r->FrameRadius = static_cast<uint32_t>(N(13));
    r->FrameExtra = static_cast<uint32_t>(N(14));
    r->StoredByte = static_cast<uint8_t>(N(15));
    Sides(r, 16);
    r->LineSpacing = N(28), r->PitchMode = N(29), r->PitchCount = N(30);
    r->ColourKey[0] = Key(2), r->ColourKey[1] = r->ColourKey[0] + 1;
    r->Owner = t_.subform.count - 1;
    Commit(t_.record);
  }

  void Rensya() {
    layout_seen_ = true;
    RensyaInfRecord* r = Slot(t_.rensya, "RensyaInf");
    if (!r) return;
    r->Order = N(1), r->XPitch = N(2), r->YPitch = N(3);
    r->TX1 = N(4), r->TY1 = N(5), r->TX2 = N(6), r->TY2 = N(7);
    r->AX1 = N(8), r->AY1 = N(9), r->AX2 = N(10), r->AY2 = N(11);
    r->DropRest = N(12), r->Separator = N(13);
    r->SubFormIndex = -1;
    for (int32_t i = 0; i < t_.subform.count; ++i) {
      const SubFormRecord& s = t_.subform.rec[i];
      if (s.X1 == r->TX1 && s.Y1 == r->TY1 && s.X2 == r->TX2 && s.Y2 == r->TY2) {
        r->SubFormIndex = i;
        break;
      }
    }
    Commit(t_.rensya);
  }

  void BarcodeElement() {
    int k = 1;
    for (auto& v : t_.bar_code39) v = N(k++);
    for (auto& v : t_.bar_nw7) v = N(k++);
    for (auto& v : t_.bar_itf) v = N(k++);
    for (auto& v : t_.bar_jan) v = N(k++);
    for (auto& v : t_.bar_code128) v = N(k++);
  }

  void QRCode() {
    QRCodeRecord* q = Slot(t_.qrcode, "QRCode");
    if (!q) return;
    q->X = N(1), q->Y = N(2), q->Width = N(3), q->Height = N(4);
    Limit({&q->X, &q->Y, &q->Width, &q->Height}, kMaxCoord);
    q->Model = N(5), q->ECC = N(6), q->Adjust = N(7), q->Rotate = N(8);
    q->Header = N(9), q->Format = N(10);
    q->Delimiter = HexNumber(S(11));
    Text(q->Name, 12);
    q->Token13 = N(13);
    int32_t enc = HexNumber(S(14));
    q->Enclosure = enc == 0x22 ? 1 : enc == 0x27 ? 2 : enc;
    q->EndofLine = LineEndCode(S(15));
    q->EndofData = LineEndCode(S(16));
    if (n_ > 17) QRFieldList(q);
    Commit(t_.qrcode);
  }

  // Token 17: the feeding fields' numbers, comma-separated, read uncut; an array ended
  // by -1. Empty pieces are skipped.
  void QRFieldList(QRCodeRecord* q) {
    char buf[kMaxFormLine + 1];
    if (GetSepaToken(line_, 17, buf, sizeof buf) <= 0) return;
    int pieces = 1;
    for (const char* c = buf; *c; ++c) pieces += *c == ',';
    auto* list = static_cast<int32_t*>(GMemAlloc(sizeof(int32_t) * (pieces + 1)));
    if (!list) {
      Fail(-10, "No Memory (QRCode)");
      return;
    }
    int count = 0;
    for (char* piece = buf; piece;) {
      char* comma = strchr(piece, ',');
      if (comma) *comma = 0;
      if (*piece) list[count++] = TokenNumber(piece);
      piece = comma ? comma + 1 : nullptr;
    }
    if (count == 0) {
      GMemFree(list);
      return;
    }
    list[count] = -1;
    q->FieldList = list;
    q->FieldCount = count;
  }

  // Font size, magnifications, capacity and place of a text, field or mField record.
  template <typename R>
  void LimitCharacters(R* r) {
    Limit({&r->X, &r->Y, &r->EndPos}, kMaxCoord);
    Limit({&r->Size}, kMaxCharSize);
    Limit({&r->TateBaiNum, &r->TateBaiDen, &r->YokoBaiNum, &r->YokoBaiDen}, kMaxMagnification);
    Limit({&r->Italic}, kMaxItalic);
  }
  // The last occurrence of a repeated field lies within kMaxCoord of the first, so that
  // repeat x (pitch + fraction / 100) fits an int wherever it is computed.
  void LimitRepeat(int32_t count, int32_t* pitch, int32_t* frac) {
    Limit({pitch}, kMaxCoord);
    if (frac) Limit({frac}, kMaxCoord);
    if (count <= 0) return;
    int32_t bound = kMaxCoord / count;
    Limit({pitch}, bound);
    if (frac) Limit({frac}, bound);
  }

  EngineTables& t_;
  const char* path_;
  bool check_font_ = true;
  bool layout_seen_ = false;  // a SubForm or RensyaInf line was read
  bool failed_ = false;
  int32_t object_ = 0;  // running object number
  const char* line_ = nullptr;
  int n_ = 0;
  int line_no_ = 0;
  int limited_line_ = 0;  // the last line reported by Limit
};

// Counts and side values a read starts from; what records owned from an earlier read of
// the same tables is freed first.
void ResetForRead(EngineTables& t) {
  if (!TakeTablesOwnNothing()) FreeOwnedBlocks(t);
  FieldNamesChanged();
  t.line.count = t.text.count = t.box.count = t.bitmap.count = t.mask.count = 0;
  t.move.count = t.mfield.count = t.fline.count = t.fline2.count = t.ftext.count = 0;
  t.fbox.count = t.fbox2.count = t.qrcode.count = t.ffield.count = t.field.count = 0;
  t.paintptn.count = t.subform.count = t.record.count = t.rensya.count = 0;
  t.slot_count = 0;
  t.merge_fields = 0;
  t.adjust_x = t.adjust_y = 0;
  t.loaded = false;
}

void SaveOwnCounts(EngineTables& t) {
  if (Build().layout.label_field_count) WorkTables().label_fields = t.field.count;
  t.own1 = OwnCounts1{t.line.count,  t.box.count,    t.text.count, t.field.count, t.bitmap.count,
                      t.ftext.count, t.ffield.count, t.mask.count, t.move.count,  t.paintptn.count};
  t.own2 = OwnCounts2{t.box.count,  t.line.count,    t.text.count,  t.field.count, t.bitmap.count,
                      t.fbox.count, t.ftext.count,   t.fline.count, t.mask.count,  t.mfield.count,
                      t.slot_count, t.subform.count, t.record.count};
}

}  // namespace

void SetFormReadHooks(const FormReadHooks& hooks) {
  EnsureEngineFilled();
  g_hooks = hooks;
}
FormReadHooks GetFormReadHooks() {
  EnsureEngineFilled();
  return g_hooks;
}

int ReadFormDefinition(const char* path) {
  EnsureEngineFilled();  // the reading pass's hooks (g_hooks)
  int status = EngineStatus();
  if (status == -10 || status == -30) return -1;
  EngineTables& t = Tables();
  ResetForRead(t);
  if (Build().form_load.read_start) Build().form_load.read_start(path ? path : "");
  if (!pSepaStr || !t.field_slot_start || !t.mfield_slot_start) {
    SetErrStatus(paxabi::kNoMemory, "(ReadFormDefinition)");
    return -1;
  }
  int fd = -1;
  FormFileId id;
  const bool check_font = Reader::CheckFontSetting();
  const ReadSnapshot* snap = nullptr;
  auto known = [&](const FormFileId& file) {
    snap = FindReadSnapshot(file, -1, check_font, t);
    return snap != nullptr;
  };
  if (!OpenFormFile(path, &fd, &id, known)) return -1;

  std::string resolved = CurrentFormFile();
  Reader reader(t, resolved.c_str(), check_font);
  if (fd >= 0) snap = FindReadSnapshot(id, fd, check_font, t);
  if (snap) {
    CloseFormFile(fd);
    if (!RestoreReadSnapshot(*snap, t)) {
      SetErrStatus(paxabi::kNoMemory, "(ReadFormDefinition)");
      return -1;
    }
    for (const FormSideLine& side : SnapshotSideLines(*snap)) {
      char line[kMaxFormLine + 1];
      memcpy(line, side.text.c_str(), side.text.size() + 1);
      int n = SplitSepaStr(line);
      if (n > 0) reader.Line(line, n, side.line_no);
    }
  } else {
    char* image = nullptr;
    size_t size = 0;
    if (!ReadOpenedFormFile(fd, id, &image, &size)) return -1;
    const uint64_t errors = FormErrorCount();
    std::vector<FormSideLine> side;
    bool keep = true;
    char line[kMaxFormLine + 1];
    int line_no = 0;
    for (size_t pos = 0; pos < size;) {
      bool too_long = false;
      pos = GetFormLine(image, size, pos, line, &too_long);
      ++line_no;
      if (too_long) {
        reader.LongLine(line_no);
        continue;
      }
      int n = SplitSepaStr(line);
      if (n <= 0) continue;
      if (keep && IsSideLineKind(LookupKind(S(0)))) {
        try {
          side.push_back({line, line_no});
        } catch (...) {
          keep = false;
        }
      }
      reader.Line(line, n, line_no);
    }
    if (!reader.failed() && keep && FormErrorCount() == errors)
      KeepReadSnapshot(id, image, size, reader.check_font(), t, std::move(side));
    FreeFormFile(image);
    if (reader.failed()) return -1;
  }

  t.loaded = true;
  t.page.InterpreterState = 0;
  const FormLoadVariant& build = Build().form_load;
  if (build.colour_rows) {
    SettleColourSwitch(GetColorInfo(path));
    if (!SplitColorFormParts()) {
      SetErrStatus(paxabi::kNoMemory, "(ReallocFormParts)");
      return -1;
    }
  } else {
    SetFormColourFlag(0);
    SetColourSwitch(0);
  }
  if (g_hooks.merge_form && !g_hooks.merge_form(path)) return -1;
  MarkColourRowsOfForm();
  if (build.form_loaded) build.form_loaded();
  if (Writer().FormLoaded) Writer().FormLoaded();
  SaveOwnCounts(t);
  if (g_hooks.init_report_layout) g_hooks.init_report_layout();
  return 0;
}

}  // namespace engine
