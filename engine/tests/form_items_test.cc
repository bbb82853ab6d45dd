// Each item kind of the form file, read once with every token and once stopping early: token i
// carries the value V(i) = 100 + i, texts "t<i>", and a table says which token lands in which
// member of the kind's record.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "form_fixture.h"

namespace {

using formtest::MakeLine;
using formtest::V;

// The table of what each item line stores where: {kind, token, member} says that the member
// of the kind's record holds V(token) after the line is read with every token. A kind is the
// test's item; "Test/var" names a second record the same test reads.
struct Member {
  // Byte distance from the start of the engine record, taken with offsetof in SLOT. It means
  // nothing without the record type it came from, and nothing here ties the two together, so the
  // caller of ExpectSlots has to pass a record of that same type.
  size_t offset;
  size_t size;  // 1, 2 or 4 bytes
  // Decides whether ValueOf extends the sign of a 1 or 2 byte member. Without it a two-byte -1,
  // such as a fixed row may expect, would read back as 65535.
  bool is_signed;
};
// One row ties one token to one member. Tokens count from 1 after the kind word, which is token 0,
// as in MakeLine. Text tokens have no row, because Member describes integers only; the tests
// compare those strings themselves.
struct TokenSlot {
  const char* kind;
  int token;
  Member member;
};
// Members a line leaves at the table's default, or sets by a rule of its own.
struct FixedSlot {
  // Matched by its characters against the name passed to ExpectSlots. It is a label of this table,
  // not the word in the form file: the rows under "FBox" check a line that starts with "fBox".
  const char* kind;
  Member member;
  // Compared with what ValueOf returns, so a 4-byte unsigned member is compared by its bits, seen
  // as a signed number. Defaults such as -1 and -9999 need the signed type.
  int32_t value;
};

// Takes size and signedness from the member's declared type, so a row follows the engine's records
// when a member changes width. The static_assert stops the build for an array, a pointer or an
// 8-byte integer, none of which ValueOf could return in its 32 bits.
template <typename M>
constexpr Member MemberOf(size_t offset) {
  static_assert(std::is_integral_v<M> && sizeof(M) <= 4, "integer members only");
  return {offset, sizeof(M), std::is_signed_v<M>};
}
// Builds a Member from a record name and a member name, so each row names the member once and its
// type and offset cannot drift apart. R is given without the engine namespace, which the macro
// adds. It is undefined again after the two tables.
#define SLOT(R, member) MemberOf<decltype(engine::R::member)>(offsetof(engine::R, member))

// A token that is missing here is a text, a number narrowed or converted on the way, or a value
// the test overrides. Field token 33 is an example: the test writes "2", so RpCnt has its row in
// kFixedSlots. Where a layout skips a number the member order alone does not give the token: Text
// goes from 20 to 23 and then to 25.
const TokenSlot kTokenSlots[] = {
    {"Box", 1, SLOT(BoxRecord, LineType)},
    {"Box", 2, SLOT(BoxRecord, LineWidth)},
    {"Box", 3, SLOT(BoxRecord, Spare3)},
    {"Box", 4, SLOT(BoxRecord, Paint)},
    {"Box", 5, SLOT(BoxRecord, Frame)},
    {"Box", 6, SLOT(BoxRecord, X1)},
    {"Box", 7, SLOT(BoxRecord, Y1)},
    {"Box", 8, SLOT(BoxRecord, X2)},
    {"Box", 9, SLOT(BoxRecord, Y2)},
    {"Box", 10, SLOT(BoxRecord, Corners)},
    {"Box", 11, SLOT(BoxRecord, CornerSize)},
    {"Box", 12, SLOT(BoxRecord, Spare12)},
    {"Box", 13, SLOT(BoxRecord, Tint)},
    {"Box", 16, SLOT(BoxRecord, CornerCut)},
    {"Box", 17, SLOT(BoxRecord, WidthDirect)},
    {"BoxStoredAsFBox", 1, SLOT(FBoxRecord, LineType)},
    {"BoxStoredAsFBox", 2, SLOT(FBoxRecord, LineWidth)},
    {"BoxStoredAsFBox", 6, SLOT(FBoxRecord, X1)},
    {"BoxStoredAsFBox", 7, SLOT(FBoxRecord, Y1)},
    {"BoxStoredAsFBox", 8, SLOT(FBoxRecord, X2)},
    {"BoxStoredAsFBox", 9, SLOT(FBoxRecord, Y2)},
    {"BoxStoredAsFBox", 10, SLOT(FBoxRecord, Corners)},
    {"BoxStoredAsFBox", 11, SLOT(FBoxRecord, CornerSize)},
    {"BoxStoredAsFBox", 4, SLOT(FBoxRecord, Paint)},
    {"BoxStoredAsFBox", 5, SLOT(FBoxRecord, Frame)},
    {"BoxStoredAsFBox", 13, SLOT(FBoxRecord, Tint)},
    {"BoxStoredAsFBox", 16, SLOT(FBoxRecord, CornerCut)},
    {"BoxStoredAsFBox", 17, SLOT(FBoxRecord, WidthDirect)},
    {"FBox", 1, SLOT(FBoxRecord, LineType)},
    {"FBox", 2, SLOT(FBoxRecord, LineWidth)},
    {"FBox", 3, SLOT(FBoxRecord, X1)},
    {"FBox", 4, SLOT(FBoxRecord, Y1)},
    {"FBox", 5, SLOT(FBoxRecord, X2)},
    {"FBox", 6, SLOT(FBoxRecord, Y2)},
    {"FBox", 7, SLOT(FBoxRecord, Corners)},
    {"FBox", 8, SLOT(FBoxRecord, CornerSize)},
    {"FBox", 9, SLOT(FBoxRecord, WidthDirect)},
    {"Line", 1, SLOT(LineRecord, LineType)},
    {"Line", 2, SLOT(LineRecord, LineWidth)},
    {"Line", 3, SLOT(LineRecord, Spare3)},
    {"Line", 4, SLOT(LineRecord, X1)},
    {"Line", 5, SLOT(LineRecord, Y1)},
    {"Line", 6, SLOT(LineRecord, X2)},
    {"Line", 7, SLOT(LineRecord, Y2)},
    {"Line", 8, SLOT(LineRecord, Spare8)},
    {"Line", 11, SLOT(LineRecord, WidthDirect)},
    {"FLine", 1, SLOT(FLineRecord, LineType)},
    {"FLine", 2, SLOT(FLineRecord, LineWidth)},
    {"FLine", 3, SLOT(FLineRecord, X1)},
    {"FLine", 4, SLOT(FLineRecord, Y1)},
    {"FLine", 5, SLOT(FLineRecord, X2)},
    {"FLine", 6, SLOT(FLineRecord, Y2)},
    {"FLine", 8, SLOT(FLineRecord, WidthDirect)},
    {"Text", 1, SLOT(TextRecord, ZenFont)},
    {"Text", 2, SLOT(TextRecord, TateBaiNum)},
    {"Text", 3, SLOT(TextRecord, TateBaiDen)},
    {"Text", 4, SLOT(TextRecord, YokoBaiNum)},
    {"Text", 5, SLOT(TextRecord, YokoBaiDen)},
    {"Text", 6, SLOT(TextRecord, EndPos)},
    {"Text", 7, SLOT(TextRecord, Direction)},
    {"Text", 8, SLOT(TextRecord, X)},
    {"Text", 9, SLOT(TextRecord, Y)},
    {"Text", 10, SLOT(TextRecord, Size)},
    {"Text", 11, SLOT(TextRecord, Spare11)},
    {"Text", 12, SLOT(TextRecord, Spare12)},
    {"Text", 13, SLOT(TextRecord, Meido)},
    {"Text", 14, SLOT(TextRecord, Bold)},
    {"Text", 15, SLOT(TextRecord, Italic)},
    {"Text", 16, SLOT(TextRecord, OutLine)},
    {"Text", 17, SLOT(TextRecord, Shadow)},
    {"Text", 18, SLOT(TextRecord, Spare18)},
    {"Text", 19, SLOT(TextRecord, Spare19)},
    {"Text", 20, SLOT(TextRecord, Spare20)},
    {"Text", 23, SLOT(TextRecord, Rotation)},
    {"Text", 25, SLOT(TextRecord, HanFont)},
    {"Text", 26, SLOT(TextRecord, MinusFlg)},
    {"Text", 28, SLOT(TextRecord, Spare28)},
    {"Text", 29, SLOT(TextRecord, Spare29)},
    {"FText", 1, SLOT(FTextRecord, ZenFont)},
    {"FText", 2, SLOT(FTextRecord, TateBaiNum)},
    {"FText", 3, SLOT(FTextRecord, TateBaiDen)},
    {"FText", 4, SLOT(FTextRecord, YokoBaiNum)},
    {"FText", 5, SLOT(FTextRecord, YokoBaiDen)},
    {"FText", 6, SLOT(FTextRecord, EndPos)},
    {"FText", 7, SLOT(FTextRecord, Direction)},
    {"FText", 8, SLOT(FTextRecord, X)},
    {"FText", 9, SLOT(FTextRecord, Y)},
    {"FText", 10, SLOT(FTextRecord, Size)},
    {"FText", 11, SLOT(FTextRecord, Spare11)},
    {"FText", 12, SLOT(FTextRecord, Spare12)},
    {"FText", 13, SLOT(FTextRecord, Meido)},
    {"FText", 14, SLOT(FTextRecord, Bold)},
    {"FText", 15, SLOT(FTextRecord, Italic)},
    {"FText", 16, SLOT(FTextRecord, OutLine)},
    {"FText", 17, SLOT(FTextRecord, Shadow)},
    {"FText", 18, SLOT(FTextRecord, Spare18)},
    {"FText", 19, SLOT(FTextRecord, Spare19)},
    {"FText", 20, SLOT(FTextRecord, Spare20)},
    {"FText", 22, SLOT(FTextRecord, Rotation)},
    {"FText", 24, SLOT(FTextRecord, HanFont)},
    {"FText", 25, SLOT(FTextRecord, MinusFlg)},
    {"FText", 27, SLOT(FTextRecord, Spare27)},
    {"FText", 28, SLOT(FTextRecord, Spare28)},
    {"Field", 1, SLOT(FieldRecord, Number)},
    {"Field", 3, SLOT(FieldRecord, ZenFont)},
    {"Field", 4, SLOT(FieldRecord, Keta)},
    {"Field", 5, SLOT(FieldRecord, TateBaiNum)},
    {"Field", 6, SLOT(FieldRecord, TateBaiDen)},
    {"Field", 7, SLOT(FieldRecord, YokoBaiNum)},
    {"Field", 8, SLOT(FieldRecord, YokoBaiDen)},
    {"Field", 9, SLOT(FieldRecord, EndPos)},
    {"Field", 10, SLOT(FieldRecord, Direction)},
    {"Field", 11, SLOT(FieldRecord, X)},
    {"Field", 12, SLOT(FieldRecord, Y)},
    {"Field", 13, SLOT(FieldRecord, Size)},
    {"Field", 14, SLOT(FieldRecord, Spare14)},
    {"Field", 15, SLOT(FieldRecord, Spare15)},
    {"Field", 16, SLOT(FieldRecord, Meido)},
    {"Field", 17, SLOT(FieldRecord, Bold)},
    {"Field", 18, SLOT(FieldRecord, Italic)},
    {"Field", 19, SLOT(FieldRecord, OutLine)},
    {"Field", 20, SLOT(FieldRecord, Shadow)},
    {"Field", 21, SLOT(FieldRecord, Spare21)},
    {"Field", 22, SLOT(FieldRecord, Spare22)},
    {"Field", 23, SLOT(FieldRecord, Spare23)},
    {"Field", 24, SLOT(FieldRecord, Hensyu)},
    {"Field", 29, SLOT(FieldRecord, BarcodeAdjust)},
    {"Field", 30, SLOT(FieldRecord, Rotation)},
    {"Field", 31, SLOT(FieldRecord, DataStyle)},
    {"Field", 32, SLOT(FieldRecord, RpID)},
    {"Field", 34, SLOT(FieldRecord, RepeatDir)},
    {"Field", 35, SLOT(FieldRecord, RepeatPitch)},
    {"Field", 37, SLOT(FieldRecord, HanZen)},
    {"Field", 61, SLOT(FieldRecord, RepeatPitchFrac)},
    {"Field", 62, SLOT(FieldRecord, Lock)},
    {"Field", 63, SLOT(FieldRecord, HanFont)},
    {"Field", 65, SLOT(FieldRecord, MinusFlg)},
    {"Field", 66, SLOT(FieldRecord, Flg)},
    {"Field", 67, SLOT(FieldRecord, Flg2)},
    {"Field", 69, SLOT(FieldRecord, Spare69)},
    {"Field", 70, SLOT(FieldRecord, Spare70)},
    {"Field", 72, SLOT(FieldRecord, Spare72)},
    {"Field", 73, SLOT(FieldRecord, Spare73)},
    {"FField", 1, SLOT(FFieldRecord, Number)},
    {"FField", 3, SLOT(FFieldRecord, ZenFont)},
    {"FField", 4, SLOT(FFieldRecord, Keta)},
    {"FField", 5, SLOT(FFieldRecord, TateBaiNum)},
    {"FField", 6, SLOT(FFieldRecord, TateBaiDen)},
    {"FField", 7, SLOT(FFieldRecord, YokoBaiNum)},
    {"FField", 8, SLOT(FFieldRecord, YokoBaiDen)},
    {"FField", 9, SLOT(FFieldRecord, EndPos)},
    {"FField", 10, SLOT(FFieldRecord, Direction)},
    {"FField", 11, SLOT(FFieldRecord, X)},
    {"FField", 12, SLOT(FFieldRecord, Y)},
    {"FField", 13, SLOT(FFieldRecord, Size)},
    {"FField", 14, SLOT(FFieldRecord, Spare14)},
    {"FField", 15, SLOT(FFieldRecord, Spare15)},
    {"FField", 16, SLOT(FFieldRecord, Meido)},
    {"FField", 17, SLOT(FFieldRecord, Bold)},
    {"FField", 18, SLOT(FFieldRecord, Italic)},
    {"FField", 19, SLOT(FFieldRecord, OutLine)},
    {"FField", 20, SLOT(FFieldRecord, Shadow)},
    {"FField", 21, SLOT(FFieldRecord, Spare21)},
    {"FField", 22, SLOT(FFieldRecord, Spare22)},
    {"FField", 23, SLOT(FFieldRecord, Spare23)},
    {"FField", 24, SLOT(FFieldRecord, Hensyu)},
    {"MField", 1, SLOT(MFieldRecord, Number)},
    {"MField", 3, SLOT(MFieldRecord, ZenFont)},
    {"MField", 4, SLOT(MFieldRecord, Keta)},
    {"MField", 5, SLOT(MFieldRecord, TateBaiNum)},
    {"MField", 6, SLOT(MFieldRecord, TateBaiDen)},
    {"MField", 7, SLOT(MFieldRecord, YokoBaiNum)},
    {"MField", 8, SLOT(MFieldRecord, YokoBaiDen)},
    {"MField", 9, SLOT(MFieldRecord, EndPos)},
    {"MField", 10, SLOT(MFieldRecord, Direction)},
    {"MField", 11, SLOT(MFieldRecord, X)},
    {"MField", 12, SLOT(MFieldRecord, Y)},
    {"MField", 13, SLOT(MFieldRecord, Size)},
    {"MField", 14, SLOT(MFieldRecord, Spare14)},
    {"MField", 15, SLOT(MFieldRecord, Spare15)},
    {"MField", 16, SLOT(MFieldRecord, Meido)},
    {"MField", 17, SLOT(MFieldRecord, Bold)},
    {"MField", 18, SLOT(MFieldRecord, Italic)},
    {"MField", 19, SLOT(MFieldRecord, OutLine)},
    {"MField", 20, SLOT(MFieldRecord, Shadow)},
    {"MField", 21, SLOT(MFieldRecord, Spare21)},
    {"MField", 22, SLOT(MFieldRecord, Spare22)},
    {"MField", 23, SLOT(MFieldRecord, Spare23)},
    {"MField", 24, SLOT(MFieldRecord, Hensyu)},
    {"MField", 26, SLOT(MFieldRecord, Spare26)},
    {"MField", 27, SLOT(MFieldRecord, Rotation)},
    {"MField", 28, SLOT(MFieldRecord, DataStyle)},
    {"MField", 29, SLOT(MFieldRecord, Spare29)},
    {"MField", 31, SLOT(MFieldRecord, RepeatDir)},
    {"MField", 32, SLOT(MFieldRecord, RepeatPitch)},
    {"MField", 33, SLOT(MFieldRecord, HanZen)},
    {"MField", 35, SLOT(MFieldRecord, HanFont)},
    {"MField", 36, SLOT(MFieldRecord, MinusFlg)},
    {"MField", 38, SLOT(MFieldRecord, Spare38)},
    {"MField", 39, SLOT(MFieldRecord, Spare39)},
    {"Bitmap", 2, SLOT(BitmapRecord, Y)},
    {"Bitmap", 4, SLOT(BitmapRecord, Height)},
    {"Page", 1, SLOT(PageRecord, Size)},
    {"Page", 2, SLOT(PageRecord, Landscape)},
    {"Page", 3, SLOT(PageRecord, ReduceKind)},
    {"Page", 5, SLOT(PageRecord, AdjustX)},
    {"Page", 6, SLOT(PageRecord, AdjustY)},
    {"Page", 7, SLOT(PageRecord, Copies)},
    {"Page", 11, SLOT(PageRecord, StackMode)},
    {"Page", 13, SLOT(PageRecord, PaperLength)},
    {"Page", 15, SLOT(PageRecord, NextFormMode)},
    {"Page", 16, SLOT(PageRecord, Spare16)},
    {"Page", 17, SLOT(PageRecord, Spare17)},
    {"Page", 18, SLOT(PageRecord, Spare18)},
    {"Page", 19, SLOT(PageRecord, PaperWidth)},
    {"Page", 20, SLOT(PageRecord, BarcodeMode1)},
    {"Page", 21, SLOT(PageRecord, BarcodeMode2)},
    {"Page", 23, SLOT(PageRecord, Duplex)},
    {"Page", 24, SLOT(PageRecord, Binding)},
    {"MaskMovePaintptnAdjtF", 1, SLOT(MaskRecord, Spare1)},
    {"MaskMovePaintptnAdjtF", 2, SLOT(MaskRecord, X1)},
    {"MaskMovePaintptnAdjtF", 3, SLOT(MaskRecord, Y1)},
    {"MaskMovePaintptnAdjtF", 4, SLOT(MaskRecord, X2)},
    {"MaskMovePaintptnAdjtF", 5, SLOT(MaskRecord, Y2)},
    {"MaskMovePaintptnAdjtF/v", 2, SLOT(MoveRecord, Start)},
    {"MaskMovePaintptnAdjtF/v", 3, SLOT(MoveRecord, Length)},
    {"MaskMovePaintptnAdjtF/p", 1, SLOT(PaintptnRecord, Number)},
    {"MaskMovePaintptnAdjtF/p", 2, SLOT(PaintptnRecord, Width)},
    {"MaskMovePaintptnAdjtF/p", 3, SLOT(PaintptnRecord, Height)},
    {"SubFormRecordRensya", 7, SLOT(SubFormRecord, StartOffset)},
    {"SubFormRecordRensya", 12, SLOT(SubFormRecord, FrameRadius)},
    {"SubFormRecordRensya/r", 2, SLOT(RecordRecord, X1)},
    {"SubFormRecordRensya/r", 5, SLOT(RecordRecord, Y2)},
    {"SubFormRecordRensya/r", 6, SLOT(RecordRecord, Flags)},
    {"SubFormRecordRensya/r", 28, SLOT(RecordRecord, LineSpacing)},
    {"SubFormRecordRensya/r", 29, SLOT(RecordRecord, PitchMode)},
    {"SubFormRecordRensya/r", 30, SLOT(RecordRecord, PitchCount)},
    {"SubFormRecordRensya/q", 1, SLOT(RensyaInfRecord, Order)},
    {"SubFormRecordRensya/q", 2, SLOT(RensyaInfRecord, XPitch)},
    {"SubFormRecordRensya/q", 3, SLOT(RensyaInfRecord, YPitch)},
    {"SubFormRecordRensya/q", 8, SLOT(RensyaInfRecord, AX1)},
    {"SubFormRecordRensya/q", 9, SLOT(RensyaInfRecord, AY1)},
    {"SubFormRecordRensya/q", 10, SLOT(RensyaInfRecord, AX2)},
    {"SubFormRecordRensya/q", 11, SLOT(RensyaInfRecord, AY2)},
    {"SubFormRecordRensya/q", 12, SLOT(RensyaInfRecord, DropRest)},
    {"SubFormRecordRensya/q", 13, SLOT(RensyaInfRecord, Separator)},
    {"QRCode", 1, SLOT(QRCodeRecord, X)},
    {"QRCode", 2, SLOT(QRCodeRecord, Y)},
    {"QRCode", 3, SLOT(QRCodeRecord, Width)},
    {"QRCode", 4, SLOT(QRCodeRecord, Height)},
    {"QRCode", 5, SLOT(QRCodeRecord, Model)},
    {"QRCode", 6, SLOT(QRCodeRecord, ECC)},
    {"QRCode", 7, SLOT(QRCodeRecord, Adjust)},
    {"QRCode", 8, SLOT(QRCodeRecord, Rotate)},
    {"QRCode", 9, SLOT(QRCodeRecord, Header)},
    {"QRCode", 10, SLOT(QRCodeRecord, Format)},
    {"QRCode", 13, SLOT(QRCodeRecord, Token13)},
};

// These rows hold what V(token) cannot express: members with no token on the line, members the
// reader fills itself, and tokens the test overrides with a small number. Bitmap X is -5 because
// its line says so, while FBox Tint is 0 because an fBox line has no token for it. A new override
// in a test needs its value changed here too.
const FixedSlot kFixedSlots[] = {
    {"Box", SLOT(BoxRecord, Added), 0},
    {"Box", SLOT(BoxRecord, Printable), 1},
    {"Box", SLOT(BoxRecord, IsSubFormEdge), 0},
    {"Box", SLOT(BoxRecord, OwnerSubForm), -1},
    {"Box", SLOT(BoxRecord, FrameRecord), -1},
    {"Box", SLOT(BoxRecord, SavedEnd1), -9999},
    {"Box", SLOT(BoxRecord, SavedEnd2), -9999},
    {"Box", SLOT(BoxRecord, FrameColourKey), 0},  // tokens 18, 19 are overwritten by the numbers
    {"Box", SLOT(BoxRecord, FillColourKey), 1},
    {"BoxStoredAsFBox", SLOT(FBoxRecord, FrameColourKey), 0},
    {"BoxStoredAsFBox", SLOT(FBoxRecord, FillColourKey), 1},
    {"FBox", SLOT(FBoxRecord, Paint), 0},
    {"FBox", SLOT(FBoxRecord, Frame), 0},
    {"FBox", SLOT(FBoxRecord, Tint), 0},
    {"FBox", SLOT(FBoxRecord, CornerCut), 0},
    {"FBox", SLOT(FBoxRecord, FrameColourKey), 0},
    {"FBox", SLOT(FBoxRecord, FillColourKey), 1},
    {"Line", SLOT(LineRecord, Printable), 1},
    {"Line", SLOT(LineRecord, FrameRecord), -1},
    {"Line", SLOT(LineRecord, OwnerSubForm), -1},
    {"Line", SLOT(LineRecord, SavedEnd1), -9999},
    {"Line", SLOT(LineRecord, ColourKey), 0},
    {"FLine", SLOT(FLineRecord, ColourKey), 0},
    {"Text", SLOT(TextRecord, Spare24), 0},
    {"Text", SLOT(TextRecord, ColourKey), 0},
    {"Text", SLOT(TextRecord, Printable), 1},
    {"FText", SLOT(FTextRecord, Spare23), 0},
    {"FText", SLOT(FTextRecord, ColourKey), 0},
    {"Field", SLOT(FieldRecord, RpCnt), 2},
    {"Field", SLOT(FieldRecord, MaskRefCount), 20},
    {"Field", SLOT(FieldRecord, ColourKey), 0},
    {"Field", SLOT(FieldRecord, CopiedAway), 0},
    {"Field", SLOT(FieldRecord, Added), 0},
    {"Field", SLOT(FieldRecord, CopyNumber), -1},
    {"Field", SLOT(FieldRecord, SourceIndex), 0},
    {"Field", SLOT(FieldRecord, CopyState), 0},
    {"Field", SLOT(FieldRecord, Printable), 1},
    {"Field/g", SLOT(FieldRecord, BarcodeAdjust), -1},
    {"Field/g", SLOT(FieldRecord, RpCnt), 0},
    {"Field/g", SLOT(FieldRecord, DataStyle), 0},
    {"Field/g", SLOT(FieldRecord, MaskRefCount), 0},
    {"Field/g", SLOT(FieldRecord, Flg), 0},
    {"MField", SLOT(MFieldRecord, RpCnt), 1},
    {"MField", SLOT(MFieldRecord, Added), 0},
    {"MField", SLOT(MFieldRecord, Printable), 1},
    {"MField", SLOT(MFieldRecord, ColourKey), 0},
    {"Bitmap", SLOT(BitmapRecord, X), -5},
    {"Bitmap", SLOT(BitmapRecord, Printable), 1},
    {"Bitmap", SLOT(BitmapRecord, ColourKey), 0},
    {"Page", SLOT(PageRecord, Tray), 3},
    {"Page", SLOT(PageRecord, Parts), 93},
    {"Page", SLOT(PageRecord, InterpreterState), 0},  // token 25 has no effect
    {"Page", SLOT(PageRecord, OutputBin), -1},
    {"Page", SLOT(PageRecord, Staple), -1},
    {"Page", SLOT(PageRecord, Sort), -1},
    {"Page", SLOT(PageRecord, Punch), -1},
    {"MaskMovePaintptnAdjtF", SLOT(MaskRecord, Printable), 1},
    {"SubFormRecordRensya", SLOT(SubFormRecord, X1), 10},
    {"SubFormRecordRensya", SLOT(SubFormRecord, Y2), 40},
    {"SubFormRecordRensya", SLOT(SubFormRecord, OriginNumber), 0},
    {"SubFormRecordRensya", SLOT(SubFormRecord, CurrentOffset), -1},
    {"SubFormRecordRensya", SLOT(SubFormRecord, PatternPosition), -1},
    {"SubFormRecordRensya", SLOT(SubFormRecord, LastRecord), -1},
    {"SubFormRecordRensya", SLOT(SubFormRecord, Continuation), 0},
    {"SubFormRecordRensya/r", SLOT(RecordRecord, PatternLength), 4},
    {"SubFormRecordRensya/r", SLOT(RecordRecord, Owner), 0},
    {"SubFormRecordRensya/q", SLOT(RensyaInfRecord, SubFormIndex), 0},
    {"SubFormRecordRensya/q", SLOT(RensyaInfRecord, TX1), 10},
    {"SubFormRecordRensya/q", SLOT(RensyaInfRecord, TY2), 40},
    {"QRCode", SLOT(QRCodeRecord, Enclosure), 1},
    {"QRCode", SLOT(QRCodeRecord, EndofLine), 3},
    {"QRCode", SLOT(QRCodeRecord, EndofData), 1},
    {"QRCode", SLOT(QRCodeRecord, CopyPictureCount), 0},
};

#undef SLOT

// Reads a member through its offset and size alone, which lets one loop check records of different
// types. The result is widened to 32 bits so that it can be compared with the int from V() or with
// FixedSlot::value.
int32_t ValueOf(const void* record, const Member& m) {
  // The offset counts bytes, so the record is viewed as bytes before the addition.
  const auto* p = static_cast<const uint8_t*>(record) + m.offset;
  // Must start at zero: for a member shorter than 4 bytes the copy leaves the upper bytes
  // untouched, and they have to be zero for an unsigned value.
  uint32_t u = 0;
  std::memcpy(&u, p, m.size);  // little-endian: the low bytes
  // Fills the upper bits when the member's top bit is set. For a two-byte -5 the copy gives
  // 0x0000FFFB; bit 15 is 1, so 0xFFFF0000 is or-ed in and the result is 0xFFFFFFFB, which is -5
  // again. The size test also keeps the shift below 32 bits, since shifting by 32 would be
  // undefined.
  if (m.is_signed && m.size < 4 && (u >> (8 * m.size - 1)) & 1) u |= ~0u << (8 * m.size);
  return static_cast<int32_t>(u);
}

// Every row of kind against the record read.
template <typename R>
void ExpectSlots(const char* kind, const R& record) {
  // Walks the whole table and skips rows of other kinds, so the order of rows does not matter. The
  // kind must match exactly: "Box" does not pick up the rows of "BoxStoredAsFBox", and a name that
  // has no rows checks nothing.
  for (const TokenSlot& s : kTokenSlots) {
    if (std::string_view(s.kind) != kind) continue;
    // EXPECT rather than ASSERT, so one run reports every wrong member. Since V() gives each token
    // its own value, the number found often shows which token was stored by mistake: 107 where 106
    // was expected points to token 7.
    EXPECT_EQ(ValueOf(&record, s.member), V(s.token))
        << kind << ": token " << s.token << " at offset " << s.member.offset;
  }
  // The same record is then checked against the fixed rows, so a kind may have rows in either
  // table or in both.
  for (const FixedSlot& s : kFixedSlots) {
    if (std::string_view(s.kind) != kind) continue;
    EXPECT_EQ(ValueOf(&record, s.member), s.value) << kind << ": offset " << s.member.offset;
  }
}

// Adds only the font setting to FormTest; the tables, the counts and Load() come from there, and
// so does the TearDown that frees the tables after each test.
class Items : public formtest::FormTest {
 protected:
  // This overrides the fixture's SetUp, so the base version has to be called by hand. It clears
  // the status and the search path and allocates the separator buffer before a test calls Load().
  void SetUp() override {
    FormTest::SetUp();
    // Raw font values: the font check has its own test.
    home.WriteIni("QZREPORT.INI", "[Printer]\nCheckFontKind=0\n");
  }
};

TEST_F(Items, Box) {
  // Token 14 is overridden because it decides where the box is stored: "101" keeps it in the box
  // table, while "111" in the next test sends it to the fbox table.
  std::string full = MakeLine("Box", 19, {{14, "101"}});
  ASSERT_EQ(Load(full), 0);
  // Checked with ASSERT because rec[0] is used right after; with no record stored, the lines below
  // would read an entry that was not filled.
  ASSERT_EQ(T().box.count, 1);
  const auto& b = T().box.rec[0];
  ExpectSlots("Box", b);
  EXPECT_STREQ(b.Tsuzuri, "101");

  // The line ends at token 14, so CornerCut (token 16) and WidthDirect (token 17) are absent and
  // must be 0. The record is fetched again through T(), because b was bound to the record of the
  // first load.
  ASSERT_EQ(Load(MakeLine("Box", 14, {{14, "0"}})), 0);
  EXPECT_EQ(T().box.rec[0].CornerCut, 0);
  EXPECT_EQ(T().box.rec[0].WidthDirect, 0);
}

TEST_F(Items, BoxStoredAsFBox) {
  // The same layout as a Box line, but with "111" in token 14. The record then goes to the fbox
  // table instead of the box table, and the two counts below check that it is not in both.
  ASSERT_EQ(Load(MakeLine("Box", 17, {{14, "111"}})), 0);
  ASSERT_EQ(T().box.count, 0);
  ASSERT_EQ(T().fbox.count, 1);
  const auto& f = T().fbox.rec[0];
  // Uses rows of its own because the tokens still follow the Box layout: X1 comes from token 6
  // here, but from token 3 on an fBox line. Both sets of rows describe the same FBoxRecord.
  ExpectSlots("BoxStoredAsFBox", f);
}

TEST_F(Items, FBox) {
  // Tokens 10 and 11 carry 110 and 111 and have no token row; the colour keys of the record are
  // expected to be 0 and 1 all the same.
  ASSERT_EQ(Load(MakeLine("fBox", 11)), 0);
  const auto& f = T().fbox.rec[0];
  ExpectSlots("FBox", f);
  // Ends one token before WidthDirect, which is token 9, so the member must fall back to 0.
  ASSERT_EQ(Load(MakeLine("fBox", 8)), 0);
  EXPECT_EQ(T().fbox.rec[0].WidthDirect, 0);
}

TEST_F(Items, Line) {
  // Token 9 is a text on this line, so it gets a value that could not be mistaken for one of the
  // numbers. Token 12 is present as 112, yet ColourKey is expected to be 0.
  ASSERT_EQ(Load(MakeLine("Line", 12, {{9, "t9"}})), 0);
  const auto& l = T().line.rec[0];
  ExpectSlots("Line", l);
  EXPECT_STREQ(l.Tsuzuri, "t9");
  // WidthDirect is token 11, two past the end of this line. Token 9 is left at its number here, as
  // only the default is of interest.
  ASSERT_EQ(Load(MakeLine("Line", 9)), 0);
  EXPECT_EQ(T().line.rec[0].WidthDirect, 0);
}

TEST_F(Items, FLine) {
  ASSERT_EQ(Load(MakeLine("fLine", 9)), 0);
  const auto& l = T().fline.rec[0];
  ExpectSlots("FLine", l);
  // Six tokens end the line after Y2, so token 8, WidthDirect, is absent and reads as 0.
  ASSERT_EQ(Load(MakeLine("fLine", 6)), 0);
  EXPECT_EQ(T().fline.rec[0].WidthDirect, 0);
}

TEST_F(Items, Text) {
  // Token 21 is quoted and contains a blank. It has to be read as one token without its quotes; if
  // it were split at the blank, each later token would land one place too far and the rows from
  // token 23 on would fail.
  ASSERT_EQ(Load(MakeLine("Text", 29, {{21, "\"t 21\""}, {22, "t22"}})), 0);
  const auto& t = T().text.rec[0];
  EXPECT_STREQ(t.Text, "t 21");
  // Spare24 has a fixed row of 0 although the line carries 124 as token 24, so this also checks
  // that the token is not simply copied there.
  ExpectSlots("Text", t);
  EXPECT_STREQ(t.Tsuzuri, "t22");
  // Ends at token 22, which leaves out Rotation (23), HanFont (25) and Spare29 (29). The three
  // checks below cover the start, the middle and the end of the optional part.
  ASSERT_EQ(Load(MakeLine("Text", 22, {{21, "\"t 21\""}})), 0);
  EXPECT_EQ(T().text.rec[0].Rotation, 0);
  EXPECT_EQ(T().text.rec[0].HanFont, 0);
  EXPECT_EQ(T().text.rec[0].Spare29, 0);
}

TEST_F(Items, FText) {
  // The layout equals that of Text up to token 21. It has no Tsuzuri token, so what follows sits
  // one place lower: Rotation is token 22 here and token 23 on a Text line.
  ASSERT_EQ(Load(MakeLine("fText", 28, {{21, "\"t 21\""}})), 0);
  const auto& t = T().ftext.rec[0];
  EXPECT_STREQ(t.Text, "t 21");
  ExpectSlots("FText", t);
  // The quoted text is the last token, so the whole optional tail from token 22 on is absent.
  ASSERT_EQ(Load(MakeLine("fText", 21, {{21, "\"t 21\""}})), 0);
  EXPECT_EQ(T().ftext.rec[0].HanFont, 0);
  EXPECT_EQ(T().ftext.rec[0].Spare28, 0);
}

TEST_F(Items, Field) {
  // Tokens 33 and 38 are counts, so they cannot keep their generated values: V(33) would ask for
  // 133 repeats and V(38) for 138 mask references. The names are written in lower case to show
  // that they are stored in upper case.
  std::map<int, std::string> over = {
      {2, "name2"},   {25, "t25"}, {26, "t26"},     {27, "t27"}, {28, "t28"},         {33, "2"},
      {36, "link36"}, {38, "20"},  {64, "\"; ,\""}, {68, "t68"}, {74, "\"head 74\""}, {75, "t75"}};
  ASSERT_EQ(Load(MakeLine("Field", 75, over)), 0);
  ASSERT_EQ(T().field.count, 1);
  const auto& f = T().field.rec[0];
  // Covers the numeric members, among them RpCnt = 2 and MaskRefCount = 20 from the overrides; the
  // strings, the arrays and the form-wide totals are checked one by one below.
  ExpectSlots("Field", f);
  EXPECT_STREQ(f.Name, "NAME2");
  EXPECT_STREQ(f.Edit, "t25");
  EXPECT_STREQ(f.Calc, "t26");
  EXPECT_STREQ(f.Spare27, "t27");
  EXPECT_STREQ(f.Tsuzuri, "t28");
  EXPECT_STREQ(f.LinkField, "LINK36");
  // The count of 20 in token 38 is followed by that many references, tokens 39 to 58, so the
  // values run from 139 to 158. The tokens after them keep fixed positions, starting with
  // RepeatPitchFrac at 61 in the table.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(f.MaskRefs[i], V(39 + i)) << i;
  ASSERT_NE(f.LinkDelimiters, nullptr);
  // The blank between the two characters belongs to the value and must survive, which is why the
  // token is quoted on the line.
  EXPECT_STREQ(f.LinkDelimiters, "; ,");
  EXPECT_STREQ(f.Rec, "t68");
  // No token feeds this pointer, so it must be null after reading.
  EXPECT_EQ(f.LayoutBuffer1, nullptr);
  // hdr and com are arrays beside the field table, with the field's index as their index. hdr is
  // checked with ASSERT because the next line indexes it.
  ASSERT_NE(T().hdr, nullptr);
  EXPECT_STREQ(T().hdr[0], "head 74");
  EXPECT_STREQ(T().com[0], "t75");
  // A repeat count of 2 makes this one field take 3 slots, 1 + 2, and its start value is 2. The
  // mField test shows the same relation with a count of 1 and a start of 1.
  EXPECT_EQ(T().field_slot_start[0], 2);
  EXPECT_EQ(T().slot_count, 3);
  EXPECT_EQ(T().merge_fields, 1);  // Flg 166 has bit 2
  EXPECT_TRUE(T().repeated_fields);
  // The counting pass works in slots for this member: the 3 agrees with slot_count above, and 10
  // more are added on top. FieldLines counts the lines themselves, so it stays 1 however often the
  // field repeats.
  EXPECT_EQ(counts.Field, 3 + 10);
  EXPECT_EQ(counts.FieldLines, 1);

  // Stopping after the required tokens: the table's defaults.
  ASSERT_EQ(Load(MakeLine("Field", 28, {{2, "n"}})), 0);
  // A new reference for the second load; its rows are under "Field/g". They show that the defaults
  // differ by member: BarcodeAdjust is -1 when its token is absent, while RpCnt, DataStyle and Flg
  // are 0.
  const auto& g = T().field.rec[0];
  ExpectSlots("Field/g", g);
  EXPECT_STREQ(g.LinkField, "");
  // A missing delimiter list is a null pointer, whereas LinkField and Rec become empty strings, so
  // code that uses LinkDelimiters has to test it first.
  EXPECT_EQ(g.LinkDelimiters, nullptr);
  EXPECT_STREQ(g.Rec, "");
  // The entry for this field is null, though the array itself can be indexed. The texts of the
  // previous load must not show through here.
  EXPECT_EQ(T().hdr[0], nullptr);
  EXPECT_EQ(T().com[0], nullptr);
  // Without repeats the field takes a single slot. This and the flag below also check that the
  // totals of the first load, 3 and true, were reset.
  EXPECT_EQ(T().slot_count, 1);
  EXPECT_FALSE(T().repeated_fields);
}

TEST_F(Items, FieldMaskRefsReadOnlyTheirCount) {
  // The line promises 3 references but ends after the first, token 39. Token 33 is set to 0 so
  // that the field does not repeat.
  ASSERT_EQ(Load(MakeLine("Field", 39, {{2, "n"}, {33, "0"}, {38, "3"}})), 0);
  // The count is kept as written and not reduced to the references found, so a reader of MaskRefs
  // may meet zeros within the count.
  EXPECT_EQ(T().field.rec[0].MaskRefCount, 3);
  EXPECT_EQ(T().field.rec[0].MaskRefs[0], V(39));
  EXPECT_EQ(T().field.rec[0].MaskRefs[1], 0);  // tokens 40, 41 absent
  // Index 3 lies just past the count of 3 and must be untouched.
  EXPECT_EQ(T().field.rec[0].MaskRefs[3], 0);
}

TEST_F(Items, FField) {
  // Tokens 1 to 24 follow the Field layout. The texts start at 25, and there is no repeat count,
  // so the field takes one slot.
  ASSERT_EQ(Load(MakeLine("fField", 27, {{2, "ff"}, {25, "e"}, {26, "c"}, {27, "s"}})), 0);
  const auto& f = T().ffield.rec[0];
  ExpectSlots("FField", f);
  EXPECT_STREQ(f.Name, "FF");
  EXPECT_STREQ(f.Edit, "e");
  EXPECT_STREQ(f.Calc, "c");
  EXPECT_STREQ(f.Spare27, "s");
  EXPECT_EQ(T().slot_count, 1);
  // A line of only five tokens is still accepted: what was given is kept, such as Keta from token
  // 4, and the rest falls back to 0 or to an empty string.
  ASSERT_EQ(Load(MakeLine("fField", 5, {{2, "ff"}})), 0);
  EXPECT_EQ(T().ffield.rec[0].Keta, V(4));
  EXPECT_EQ(T().ffield.rec[0].Hensyu, 0);
  EXPECT_STREQ(T().ffield.rec[0].Edit, "");
}

TEST_F(Items, MField) {
  // Token 25 is Tsuzuri here, where a Field line has Edit. Token 30 is the repeat count and is set
  // to 1, which the fixed row for RpCnt expects.
  ASSERT_EQ(Load(MakeLine("mField", 39, {{2, "multi"}, {25, "t25"}, {30, "1"}})), 0);
  const auto& m = T().mfield.rec[0];
  ExpectSlots("MField", m);
  EXPECT_STREQ(m.Name, "MULTI");
  EXPECT_STREQ(m.Tsuzuri, "t25");
  // One repeat gives a start value of 1, following the same rule as field_slot_start.
  EXPECT_EQ(T().mfield_slot_start[0], 1);
  // HanZen is token 33, the last on this line, so it must be read while HanFont (35) and Spare39
  // (39) stay 0. The pair catches a limit that is off by one in either direction.
  ASSERT_EQ(Load(MakeLine("mField", 33, {{2, "m"}})), 0);
  EXPECT_EQ(T().mfield.rec[0].HanZen, V(33));
  EXPECT_EQ(T().mfield.rec[0].HanFont, 0);
  EXPECT_EQ(T().mfield.rec[0].Spare39, 0);
}

TEST_F(Items, Bitmap) {
  // -5 shows that a coordinate keeps its sign, and 70000 is chosen because it does not fit in 16
  // bits. The path is written without quotes and must come through with its backslashes intact.
  ASSERT_EQ(
      Load(MakeLine("Bitmap", 8, {{1, "-5"}, {3, "70000"}, {5, "C:\\PIC\\A.BMP"}, {6, "t6"}})), 0);
  const auto& b = T().bitmap.rec[0];
  ExpectSlots("Bitmap", b);
  // 70000 - 65536 = 4464 is the value left in the member. Width has no table row, because neither
  // V(3) nor the number on the line is what is stored.
  EXPECT_EQ(b.Width, static_cast<int16_t>(70000));  // kept in 16 bits
  EXPECT_STREQ(b.FileName, "C:\\PIC\\A.BMP");
  EXPECT_STREQ(b.Tsuzuri, "t6");
  // Ends at Height, token 4, so there is no file name and the member must be an empty string.
  ASSERT_EQ(Load(MakeLine("Bitmap", 4)), 0);
  EXPECT_STREQ(T().bitmap.rec[0].FileName, "");
}

TEST_F(Items, Page) {
  // 107 copies of 93 parts: within the bound on the pages of one page end (9,999).
  ASSERT_EQ(Load(MakeLine("Page", 25,
                          {{4, "3"},
                           {8, "93"},
                           {9, "title"},
                           {10, "t10"},
                           {14, "NEXT.FRM"},
                           {22, "A4"}})),
            0);
  // The page is a single record in the tables, not an array like the items, so it has no count to
  // check.
  const auto& p = T().page;
  // Copies comes from token 7 as 107 and Parts from the override as 93, which gives 107 x 93 =
  // 9,951 pages.
  ExpectSlots("Page", p);
  EXPECT_STREQ(p.Title, "title");
  EXPECT_STREQ(p.Title2, "t10");
  EXPECT_STREQ(p.NextForm, "NEXT.FRM");
  EXPECT_STREQ(p.PaperName, "A4");
  // Ends at the title, token 9. Duplex then reads -1, not 0, so that "not given" can be told from
  // a 0 written on the line; PaperLength and Binding make no such difference and read 0.
  ASSERT_EQ(Load(MakeLine("Page", 9, {{4, "1"}, {9, "x"}})), 0);
  EXPECT_EQ(T().page.Duplex, -1);
  // No job command overrides the bin, stapling, sorting or punching yet.
  EXPECT_EQ(T().page.OutputBin, -1);
  EXPECT_EQ(T().page.Staple, -1);
  EXPECT_EQ(T().page.Sort, -1);
  EXPECT_EQ(T().page.Punch, -1);
  EXPECT_STREQ(T().page.Title2, "");
  EXPECT_EQ(T().page.PaperLength, 0);
  EXPECT_STREQ(T().page.NextForm, "");
  EXPECT_EQ(T().page.Binding, 0);
  // 23 tokens (0-22): Duplex still absent; 24 tokens: present.
  ASSERT_EQ(Load(MakeLine("Page", 22, {{4, "1"}})), 0);
  EXPECT_EQ(T().page.Duplex, -1);
  // An explicit 0 in token 23 must replace the -1. A generated value would show that the token is
  // read, but not that a written 0 is kept apart from a missing token.
  ASSERT_EQ(Load(MakeLine("Page", 23, {{4, "1"}, {23, "0"}})), 0);
  EXPECT_EQ(T().page.Duplex, 0);
}

TEST_F(Items, MaskMovePaintptnAdjtF) {
  // Four kinds share one form, one line each, and each must end up in its own table as record 0.
  // AdjtF has no record: its two numbers go straight into adjust_x and adjust_y.
  ASSERT_EQ(Load(MakeLine("Mask", 6, {{6, "t6"}}) + "\n" +
                 MakeLine("Move", 5, {{1, "src"}, {4, "dst"}, {5, "t5"}}) + "\n" +
                 MakeLine("Paintptn", 4, {{4, "PAT.TXT"}}) + "\n" + MakeLine("AdjtF", 2)),
            0);
  const auto& m = T().mask.rec[0];
  ExpectSlots("MaskMovePaintptnAdjtF", m);
  EXPECT_STREQ(m.Tsuzuri, "t6");
  // Both field names of the Move line are stored in upper case, like the names of the fields
  // themselves, while the Tsuzuri text keeps its case.
  const auto& v = T().move.rec[0];
  EXPECT_STREQ(v.SourceField, "SRC");
  ExpectSlots("MaskMovePaintptnAdjtF/v", v);
  EXPECT_STREQ(v.TargetMField, "DST");
  EXPECT_STREQ(v.Tsuzuri, "t5");
  const auto& p = T().paintptn.rec[0];
  ExpectSlots("MaskMovePaintptnAdjtF/p", p);
  EXPECT_STREQ(p.FileName, "PAT.TXT");
  EXPECT_EQ(T().adjust_x, V(1));
  EXPECT_EQ(T().adjust_y, V(2));

  // Each line is cut inside its own layout: Mask before X2, Move before Length, Paintptn before
  // Width and AdjtF before its second number.
  ASSERT_EQ(Load(MakeLine("Mask", 3) + "\n" + MakeLine("Move", 2, {{1, "s"}}) + "\n" +
                 MakeLine("Paintptn", 1) + "\n" + MakeLine("AdjtF", 1)),
            0);
  EXPECT_EQ(T().mask.rec[0].X2, 0);
  EXPECT_STREQ(T().mask.rec[0].Tsuzuri, "");
  EXPECT_EQ(T().move.rec[0].Length, 0);
  EXPECT_STREQ(T().move.rec[0].TargetMField, "");
  EXPECT_EQ(T().paintptn.rec[0].Width, 0);
  EXPECT_EQ(T().adjust_x, V(1));
  // adjust_y held 102 after the first load, so 0 here shows that a missing token does not leave
  // the old value in place.
  EXPECT_EQ(T().adjust_y, 0);
}

TEST_F(Items, SubFormRecordRensya) {
  // The corners 10, 20, 30, 40 are repeated in tokens 4 to 7 of the RensyaInf line below; that
  // match is how the RensyaInf finds its SubForm.
  std::string sub =
      MakeLine("SubForm", 27, {{1, "sf"}, {2, "10"}, {3, "20"}, {4, "30"}, {5, "40"}, {9, "next"}});
  std::string rec = MakeLine("Record", 30, {{1, "rec"}, {10, "1011"}});
  std::string ren = MakeLine("RensyaInf", 13, {{4, "10"}, {5, "20"}, {6, "30"}, {7, "40"}});
  // The order of the lines matters: the Record takes the SubForm read before it as its owner,
  // which gives Owner 0. The RensyaInf comes last and finds the SubForm by its corners, which
  // gives SubFormIndex 0.
  ASSERT_EQ(Load(sub + "\n" + rec + "\n" + ren), 0);
  const auto& s = T().subform.rec[0];
  // Unlike field names, the name of a SubForm keeps its lower case, and so do LinkName and the
  // name of a Record.
  EXPECT_STREQ(s.Name, "sf");
  ExpectSlots("SubFormRecordRensya", s);
  // The members from here on are compared through a cast to an unsigned type. The byte casts lose
  // nothing, because the largest token treated so in this test is V(15) = 115.
  EXPECT_EQ(s.Direction, static_cast<uint8_t>(V(6)));
  EXPECT_EQ(s.OnDemand, static_cast<uint8_t>(V(8)));
  EXPECT_STREQ(s.LinkName, "next");
  EXPECT_EQ(s.FrameKind, static_cast<uint8_t>(V(10)));
  EXPECT_EQ(s.FrameCorners, static_cast<uint32_t>(V(11)));
  EXPECT_EQ(s.FrameExtra, static_cast<uint32_t>(V(13)));
  EXPECT_EQ(s.EdgeLines, static_cast<uint8_t>(V(14)));
  // Four sides with three tokens each: side 0 takes tokens 15, 16, 17 and side 3 takes 24, 25, 26.
  // StoredValue follows at 27.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(s.SideLineType[k], V(15 + 3 * k));
    EXPECT_EQ(s.SideLineWidth[k], V(16 + 3 * k));
    EXPECT_EQ(s.SideExtra[k], V(17 + 3 * k));
  }
  EXPECT_EQ(s.StoredValue, static_cast<uint32_t>(V(27)));
  // Colour keys are running numbers across the form: the SubForm gets 0 and 1, and the Record
  // after it starts at 2. Adding a coloured item in front of these lines would shift all three.
  EXPECT_EQ(s.ColourKey[0], 0);
  EXPECT_EQ(s.ColourKey[1], 1);

  const auto& r = T().record.rec[0];
  EXPECT_STREQ(r.Name, "rec");
  ExpectSlots("SubFormRecordRensya/r", r);
  EXPECT_EQ(r.Alternate, static_cast<uint8_t>(V(7)));
  EXPECT_EQ(r.PaintPattern, static_cast<uint32_t>(V(8)));
  EXPECT_EQ(r.PaintValue, static_cast<uint32_t>(V(9)));
  // The digits "1011" are read as bits with the first digit highest, which gives 11; read from the
  // other end they would give 13. Their number, 4, is kept as PatternLength, since leading zeros
  // could not be seen in the value.
  EXPECT_EQ(r.AltPattern, 0b1011);
  EXPECT_EQ(r.FrameKind, static_cast<uint8_t>(V(11)));
  EXPECT_EQ(r.FrameCorners, static_cast<uint32_t>(V(12)));
  EXPECT_EQ(r.FrameRadius, static_cast<uint32_t>(V(13)));
  EXPECT_EQ(r.FrameExtra, static_cast<uint32_t>(V(14)));
  EXPECT_EQ(r.StoredByte, static_cast<uint8_t>(V(15)));
  // The same grouping as in the SubForm but one token later: side 0 starts at 16 and side 3 ends
  // at 27, right before LineSpacing at 28.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(r.SideLineType[k], V(16 + 3 * k));
    EXPECT_EQ(r.SideLineWidth[k], V(17 + 3 * k));
    EXPECT_EQ(r.SideExtra[k], V(18 + 3 * k));
  }
  EXPECT_EQ(r.ColourKey[0], 2);

  const auto& q = T().rensya.rec[0];
  // TX1 and TY2 hold 10 and 40 from tokens 4 and 7, the corners used for the match, while AX1 to
  // AY2 come from tokens 8 to 11.
  ExpectSlots("SubFormRecordRensya/q", q);

  // Early stops: StoredValue and the pitch tokens absent; no SubForm before the Record; a
  // RensyaInf that matches no SubForm.
  ASSERT_EQ(Load(MakeLine("Record", 28, {{1, "r"}}) + "\n" + MakeLine("SubForm", 26) + "\n" +
                 MakeLine("RensyaInf", 7)),
            0);
  // The Record comes first in this form, so no SubForm exists yet that could own it; one that
  // follows later is not linked back.
  EXPECT_EQ(T().record.rec[0].Owner, -1);
  EXPECT_EQ(T().record.rec[0].PitchMode, 0);
  EXPECT_EQ(T().record.rec[0].PitchCount, 0);
  EXPECT_EQ(T().subform.rec[0].StoredValue, 0u);
  // With generated values the RensyaInf asks for corners 104 to 107, but the SubForm has 102 to
  // 105, so the index is -1. The record is still stored.
  EXPECT_EQ(T().rensya.rec[0].SubFormIndex, -1);
  EXPECT_EQ(T().rensya.rec[0].AX1, 0);
}

TEST_F(Items, BarcodeElement) {
  // The 30 tokens fill five arrays in a row, 5 + 5 + 4 + 8 + 8, so the arrays start at tokens 1,
  // 6, 11, 15 and 23.
  ASSERT_EQ(Load(MakeLine("BarcodeElement", 30)), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(T().bar_code39[i], V(1 + i));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(T().bar_nw7[i], V(6 + i));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(T().bar_itf[i], V(11 + i));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(T().bar_jan[i], V(15 + i));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(T().bar_code128[i], V(23 + i));
  // Stops exactly between two arrays: the last element of bar_nw7 is token 10, and bar_itf must be
  // 0 again after holding 111 in the first load.
  ASSERT_EQ(Load(MakeLine("BarcodeElement", 10)), 0);
  EXPECT_EQ(T().bar_nw7[4], V(10));
  EXPECT_EQ(T().bar_itf[0], 0);
}

TEST_F(Items, QRCode) {
  // The numbers 1 to 100 take 192 digits and 99 commas, 291 characters without a blank, so the
  // list is one long token.
  std::string list = "1";
  for (int i = 2; i <= 100; ++i) list += "," + std::to_string(i);  // past 255 bytes
  // Guards the purpose of the test: if the list were shortened, the lines below would still pass
  // without trying a long token.
  ASSERT_GT(list.size(), 255u);
  ASSERT_EQ(
      Load(MakeLine("QRCode", 17,
                    {{11, "2C"}, {12, "qr"}, {14, "22"}, {15, "crlf"}, {16, "CR"}, {17, list}})),
      0);
  const auto& q = T().qrcode.rec[0];
  ExpectSlots("QRCode", q);
  // Token 11 is read as hexadecimal, so "2C" becomes 44.
  EXPECT_EQ(q.Delimiter, 0x2C);
  EXPECT_STREQ(q.Name, "qr");
  // ASSERT, because the checks after it index FieldList up to entry 100.
  ASSERT_EQ(q.FieldCount, 100);
  EXPECT_EQ(q.FieldList[0], 1);
  EXPECT_EQ(q.FieldList[99], 100);
  // The list is closed by -1 after its last number, so the array has one more entry than
  // FieldCount says.
  EXPECT_EQ(q.FieldList[100], -1);

  ASSERT_EQ(Load(MakeLine("QRCode", 16, {{14, "27"}, {15, "null"}, {16, ""}})), 0);
  // Token 14 is a hexadecimal code, but two codes get short numbers: "22" gives 1, as the fixed
  // row expects, and "27" gives 2. Another code is kept as it is, such as 0x2C in the third load.
  EXPECT_EQ(T().qrcode.rec[0].Enclosure, 2);
  EXPECT_EQ(T().qrcode.rec[0].EndofLine, 0);
  // Without token 17 there is no array at all, not even one holding only the closing -1, so a
  // reader has to look at the pointer or the count first.
  EXPECT_EQ(T().qrcode.rec[0].FieldList, nullptr);
  EXPECT_EQ(T().qrcode.rec[0].FieldCount, 0);
  ASSERT_EQ(Load(MakeLine("QRCode", 16, {{14, "2C"}, {15, "LF"}, {16, "bogus"}})), 0);
  EXPECT_EQ(T().qrcode.rec[0].Enclosure, 0x2C);
  // The line-end words map to numbers: CR is 1, LF is 2, CRLF is 3 and null is 0. The first load
  // writes "crlf" in lower case, so case does not matter. A word that is not known, like "bogus",
  // gives 0 and does not make the load fail.
  EXPECT_EQ(T().qrcode.rec[0].EndofLine, 2);
  EXPECT_EQ(T().qrcode.rec[0].EndofData, 0);
}

TEST_F(Items, NewAdjustAfterPageWinsBeforePageIsLost) {
  // The Page line comes second and writes its own tokens 5 and 6 over the adjustment, so AdjustX
  // ends up as 105 and the 7 is gone.
  ASSERT_EQ(Load("NewAdjust 7 8\n" + MakeLine("Page", 9, {{4, "0"}})), 0);
  EXPECT_EQ(T().page.AdjustX, V(5));
  // In this order the NewAdjust line has the last word and replaces both values of the page.
  ASSERT_EQ(Load(MakeLine("Page", 9, {{4, "0"}}) + "\nNewAdjust 7 8"), 0);
  EXPECT_EQ(T().page.AdjustX, 7);
  EXPECT_EQ(T().page.AdjustY, 8);
  // The missing second number counts as 0 and replaces the 106 that the Page line had put into
  // AdjustY; it does not mean "leave unchanged".
  ASSERT_EQ(Load(MakeLine("Page", 9, {{4, "0"}}) + "\nNewAdjust 7"), 0);
  EXPECT_EQ(T().page.AdjustY, 0);
}

TEST_F(Items, IgnoredKinds) {
  // Lines the reader does not store must not make the load fail, whether the kind is unknown or
  // merely spelled in another case.
  ASSERT_EQ(Load("fBitmap 1 2 3\nImage a b\nSubRepeat 1 2\nUnknown 1\nbox 1 2 3\n"), 0);
  // The counting pass does know fBitmap and adds its usual 10, as it does for Field, although the
  // reading pass stores nothing for it here.
  EXPECT_EQ(counts.fBitmap, 1 + 10);
  EXPECT_EQ(counts.RensyaInf, 1);  // SubRepeat is counted, never stored
  EXPECT_EQ(T().rensya.count, 0);
  EXPECT_EQ(T().box.count + T().fbox.count, 0);  // "box" is not "Box"
}

}  // namespace
