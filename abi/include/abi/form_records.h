// The engine's table records: one fixed record per object of a loaded form, the Page record
// and the count block of the counting pass.
//
// printapi reads these records in place through the addresses the engine hands over
// (KyPutPointer, KySetFieldBufPtr), so this header is the one definition both sides use:
// fixed-width fields in the order printapi expects, with the sizes and offsets pinned by the
// static_asserts below. Pointers inside records are native (64-bit) pointers; the records
// never leave the process.
//
// Coordinates are 1/400 inch; texts are zero-terminated Shift-JIS in the room given.
#pragma once
#include <cstddef>
#include <cstdint>

namespace engine {

// Filled by GetShosikiInfo, read by AllocInitialize: 19 ints in this order. The first
// fourteen already include the kSpareRecords spare records; fLine is at least Line.
struct FormCounts {
  int32_t Box;
  int32_t Line;
  int32_t Text;
  int32_t Field;  // field occurrences: each Field line counts 1 + its RpCnt
  int32_t fBox;
  int32_t fLine;
  int32_t fText;
  int32_t fField;
  int32_t Bitmap;
  int32_t fBitmap;
  int32_t Mask;
  int32_t Move;
  int32_t Paintptn;
  int32_t mField;
  int32_t FieldLines;  // plain count of Field lines
  int32_t SubForm;
  int32_t Record;
  int32_t RensyaInf;  // RensyaInf and SubRepeat lines
  int32_t QRCode;
};
static_assert(sizeof(FormCounts) == 19 * 4);

// Room kept behind the counted records of each kind for what the report layout and the
// underlines add at page time.
constexpr int kSpareRecords = 10;

struct BoxRecord {
  int32_t LineType, LineWidth, Spare3, Paint, Frame, X1, Y1, X2, Y2, Corners, CornerSize, Spare12,
      Tint;
  char Tsuzuri[36];
  int32_t CornerCut, WidthDirect;
  uint8_t Added, Printable, IsSubFormEdge;
  int32_t OwnerSubForm, FrameRecord, SavedEnd1, SavedEnd2;
  int32_t FrameColourKey, FillColourKey;
};

struct FBoxRecord {
  int32_t LineType, LineWidth, X1, Y1, X2, Y2, Corners, CornerSize, Paint, Frame, Tint, CornerCut,
      WidthDirect, FrameColourKey, FillColourKey;
};

struct LineRecord {
  int32_t LineType, LineWidth, Spare3, X1, Y1, X2, Y2, Spare8;
  char Tsuzuri[36];
  int32_t WidthDirect;
  uint8_t Added, Printable, IsSubFormEdge;
  int32_t FrameRecord, OwnerSubForm, SavedEnd1, SavedEnd2;
  int32_t ColourKey;
};

struct FLineRecord {
  int32_t LineType, LineWidth, X1, Y1, X2, Y2, WidthDirect, ColourKey;
};

struct TextRecord {
  int32_t ZenFont, TateBaiNum, TateBaiDen, YokoBaiNum, YokoBaiDen, EndPos, Direction, X, Y, Size,
      Spare11, Spare12, Meido, Bold, Italic, OutLine, Shadow, Spare18, Spare19, Spare20;
  char Text[256];
  char Tsuzuri[32];
  int32_t Rotation, Spare24, HanFont, MinusFlg;
  uint8_t Added, Printable;
  int32_t ColourKey, Spare28, Spare29;
};

struct FTextRecord {
  int32_t ZenFont, TateBaiNum, TateBaiDen, YokoBaiNum, YokoBaiDen, EndPos, Direction, X, Y, Size,
      Spare11, Spare12, Meido, Bold, Italic, OutLine, Shadow, Spare18, Spare19, Spare20;
  char Text[256];
  int32_t Rotation, Spare23, HanFont, MinusFlg, ColourKey, Spare27, Spare28;
};

// The font, size, position and style block shared by Field, fField and mField (tokens 3-24).
#define ENGINE_FIELD_FORMAT_BLOCK                                                                 \
  int32_t ZenFont, Keta, TateBaiNum, TateBaiDen, YokoBaiNum, YokoBaiDen, EndPos, Direction, X, Y, \
      Size, Spare14, Spare15, Meido, Bold, Italic, OutLine, Shadow, Spare21, Spare22, Spare23,    \
      Hensyu

// Positions, lengths and adjustments of every record stay within this many dots of 0 (why:
// engine/engine_limits.h). A print manager's stored pages are held to it as a form is.
constexpr int kMaxCoord = 1 << 20;
constexpr int kMaxMaskRefs = 20;  // MaskRefs holds tokens 39-58

struct FieldRecord {
  int32_t Number;
  char Name[32];
  ENGINE_FIELD_FORMAT_BLOCK;
  char Edit[100];
  char Calc[100];
  char Spare27[16];
  char Tsuzuri[32];
  int32_t BarcodeAdjust, Rotation, DataStyle, RpID, RpCnt, RepeatDir, RepeatPitch;
  char LinkField[32];
  int32_t HanZen, MaskRefCount;
  int32_t MaskRefs[kMaxMaskRefs];
  int32_t RepeatPitchFrac, Lock, HanFont;
  char* LinkDelimiters;  // owned block (GMemAlloc), null when the line has no token 64
  int32_t MinusFlg;
  uint8_t CopiedAway;
  int32_t Flg, Flg2, Spare69;
  char Rec[31];
  uint8_t Added;
  int32_t CopyNumber, SourceIndex, CopyState;
  uint8_t Printable;
  int32_t CopyArea[4];
  int32_t CopyLink;
  int32_t Spare70;
  int32_t ColourKey;
  int32_t Spare72, Spare73;
  void* LayoutBuffer1;  // owned by the report layout; freed with the table
  void* LayoutBuffer2;
};

struct FFieldRecord {
  int32_t Number;
  char Name[32];
  ENGINE_FIELD_FORMAT_BLOCK;
  char Edit[100];
  char Calc[100];
  char Spare27[16];
};

struct MFieldRecord {
  int32_t Number;
  char Name[36];
  ENGINE_FIELD_FORMAT_BLOCK;
  char Tsuzuri[32];
  int32_t Spare26, Rotation, DataStyle, Spare29, RpCnt, RepeatDir, RepeatPitch, HanZen, HanFont,
      MinusFlg;
  uint8_t Added, Printable;
  int32_t ColourKey, Spare38, Spare39;
};
#undef ENGINE_FIELD_FORMAT_BLOCK

struct BitmapRecord {
  int16_t X, Y, Width, Height;
  char FileName[256];
  char Tsuzuri[31];
  uint8_t Added, Printable;
  int32_t ColourKey;
};

struct MaskRecord {
  int32_t Spare1, X1, Y1, X2, Y2;
  char Tsuzuri[31];
  uint8_t Added, Printable;
};

struct MoveRecord {
  char SourceField[32];
  int32_t Start, Length;
  char TargetMField[31];
  char Tsuzuri[33];
};

struct PaintptnRecord {
  int32_t Number, Width, Height;
  char FileName[132];
};

struct PageRecord {
  int32_t Size, Landscape, ReduceKind, Tray, AdjustX, AdjustY, Copies, Parts;
  char Title[60];
  char Title2[60];
  int32_t StackMode;
  int32_t Unused12;  // token 12: 1 narrows double-byte runs of the PDF run method 2
  int32_t PaperLength;
  char NextForm[256];
  int32_t NextFormMode, Spare16, Spare17, Spare18, PaperWidth, BarcodeMode1, BarcodeMode2;
  int32_t InterpreterState;  // token 25's place; the interpreter's, 0 after a read
  char PaperName[24];
  int32_t Duplex, Binding;
  int32_t OutputBin, Staple, Sort, Punch;  // -1 = no override
};

// SubForm: the area Records are poured into (report layout).
struct SubFormRecord {
  char Name[32];
  int32_t X1, Y1, X2, Y2;
  uint8_t Direction;  // non-zero: Records advance downward
  int32_t StartOffset;
  uint8_t FrameKind;
  uint32_t FrameCorners;
  int32_t FrameRadius;
  uint32_t FrameExtra;
  uint8_t EdgeLines;
  int32_t SideLineType[4];  // top, bottom, left, right; -1 = no line
  int32_t SideLineWidth[4];
  int32_t SideExtra[4];
  int32_t ColourKey[2];
  int32_t OriginNumber;
  int32_t CurrentOffset;
  int32_t PatternPosition;
  int32_t LastRecord;
  uint8_t OnDemand;
  char LinkName[31];
  uint32_t StoredValue;
  double ExactOffset;
  int32_t Continuation;
  int32_t Reserved;
};

// Record: a template area inside its SubForm.
struct RecordRecord {
  char Name[32];
  int32_t X1, Y1, X2, Y2;
  int32_t Flags;
  uint8_t Alternate;
  uint32_t PaintPattern;
  uint32_t PaintValue;
  int32_t AltPattern;
  int32_t PatternLength;
  uint8_t FrameKind;
  uint32_t FrameCorners;
  uint32_t FrameRadius;
  uint32_t FrameExtra;
  uint8_t StoredByte;
  int32_t SideLineType[4];
  int32_t SideLineWidth[4];
  int32_t SideExtra[4];
  int32_t ColourKey[2];
  int32_t Owner;
  int32_t LineSpacing;
  int32_t PitchMode;
  int32_t PitchCount;
};

// RensyaInf: a region printed in several copies per page.
struct RensyaInfRecord {
  int32_t SubFormIndex;
  int32_t Order, XPitch, YPitch;
  int32_t TX1, TY1, TX2, TY2;
  int32_t AX1, AY1, AX2, AY2;
  int32_t DropRest;
  int32_t Separator;
  int32_t Copies, Columns, Rows;  // derived by the report layout set-up
};

struct QRCodeRecord {
  int32_t X, Y, Width, Height;
  int32_t ECC, Header, Format, Delimiter, Enclosure, EndofLine, EndofData;
  char Name[32];
  int32_t Token13;
  int32_t FieldCount;
  int32_t* FieldList;  // owned block, ends with -1; null when the line has no list
  int32_t Model, Rotate, Adjust;
  int32_t CopyPictureCount;
  char (*CopyPictures)[256];  // owned block, one file name per repeated copy
};

// Layouts pinned: printapi and the writers read these records by address.
#define ENGINE_PIN(type, field, offset) static_assert(offsetof(type, field) == (offset))
static_assert(sizeof(BoxRecord) == 124);
ENGINE_PIN(BoxRecord, Tsuzuri, 52);
ENGINE_PIN(BoxRecord, CornerCut, 88);
ENGINE_PIN(BoxRecord, Added, 96);
ENGINE_PIN(BoxRecord, OwnerSubForm, 100);
ENGINE_PIN(BoxRecord, FillColourKey, 120);
static_assert(sizeof(FBoxRecord) == 60);
static_assert(sizeof(LineRecord) == 96);
ENGINE_PIN(LineRecord, Tsuzuri, 32);
ENGINE_PIN(LineRecord, WidthDirect, 68);
ENGINE_PIN(LineRecord, FrameRecord, 76);
ENGINE_PIN(LineRecord, ColourKey, 92);
static_assert(sizeof(FLineRecord) == 32);
static_assert(sizeof(TextRecord) == 400);
ENGINE_PIN(TextRecord, Text, 80);
ENGINE_PIN(TextRecord, Tsuzuri, 336);
ENGINE_PIN(TextRecord, Rotation, 368);
ENGINE_PIN(TextRecord, Added, 384);
ENGINE_PIN(TextRecord, ColourKey, 388);
static_assert(sizeof(FTextRecord) == 364);
ENGINE_PIN(FTextRecord, Rotation, 336);
static_assert(sizeof(FieldRecord) == 664);
ENGINE_PIN(FieldRecord, Name, 4);
ENGINE_PIN(FieldRecord, ZenFont, 36);
ENGINE_PIN(FieldRecord, Keta, 40);
ENGINE_PIN(FieldRecord, Hensyu, 120);
ENGINE_PIN(FieldRecord, Edit, 124);
ENGINE_PIN(FieldRecord, Calc, 224);
ENGINE_PIN(FieldRecord, Spare27, 324);
ENGINE_PIN(FieldRecord, Tsuzuri, 340);
ENGINE_PIN(FieldRecord, BarcodeAdjust, 372);
ENGINE_PIN(FieldRecord, RpCnt, 388);
ENGINE_PIN(FieldRecord, LinkField, 400);
ENGINE_PIN(FieldRecord, MaskRefs, 440);
ENGINE_PIN(FieldRecord, LinkDelimiters, 536);
ENGINE_PIN(FieldRecord, MinusFlg, 544);
ENGINE_PIN(FieldRecord, CopiedAway, 548);
ENGINE_PIN(FieldRecord, Flg, 552);
ENGINE_PIN(FieldRecord, Rec, 564);
ENGINE_PIN(FieldRecord, Added, 595);
ENGINE_PIN(FieldRecord, CopyNumber, 596);
ENGINE_PIN(FieldRecord, Printable, 608);
ENGINE_PIN(FieldRecord, CopyArea, 612);
ENGINE_PIN(FieldRecord, ColourKey, 636);
ENGINE_PIN(FieldRecord, LayoutBuffer1, 648);
static_assert(sizeof(FFieldRecord) == 340);
static_assert(sizeof(MFieldRecord) == 216);
ENGINE_PIN(MFieldRecord, ZenFont, 40);
ENGINE_PIN(MFieldRecord, Tsuzuri, 128);
ENGINE_PIN(MFieldRecord, RpCnt, 176);
ENGINE_PIN(MFieldRecord, Added, 200);
ENGINE_PIN(MFieldRecord, ColourKey, 204);
static_assert(sizeof(BitmapRecord) == 304);
ENGINE_PIN(BitmapRecord, FileName, 8);
ENGINE_PIN(BitmapRecord, Tsuzuri, 264);
ENGINE_PIN(BitmapRecord, ColourKey, 300);
static_assert(sizeof(MaskRecord) == 56);
static_assert(sizeof(MoveRecord) == 104);
ENGINE_PIN(MoveRecord, TargetMField, 40);
static_assert(sizeof(PaintptnRecord) == 144);
static_assert(sizeof(PageRecord) == 500);
ENGINE_PIN(PageRecord, Title, 32);
ENGINE_PIN(PageRecord, Title2, 92);
ENGINE_PIN(PageRecord, StackMode, 152);
ENGINE_PIN(PageRecord, NextForm, 164);
ENGINE_PIN(PageRecord, NextFormMode, 420);  // printapi copies the first 424 bytes
ENGINE_PIN(PageRecord, InterpreterState, 448);
ENGINE_PIN(PageRecord, PaperName, 452);
ENGINE_PIN(PageRecord, OutputBin, 484);
static_assert(sizeof(SubFormRecord) == 200);
ENGINE_PIN(SubFormRecord, StartOffset, 52);
ENGINE_PIN(SubFormRecord, SideLineType, 76);
ENGINE_PIN(SubFormRecord, ColourKey, 124);
ENGINE_PIN(SubFormRecord, OnDemand, 148);
ENGINE_PIN(SubFormRecord, LinkName, 149);
ENGINE_PIN(SubFormRecord, StoredValue, 180);
ENGINE_PIN(SubFormRecord, ExactOffset, 184);
static_assert(sizeof(RecordRecord) == 164);
ENGINE_PIN(RecordRecord, PaintPattern, 56);
ENGINE_PIN(RecordRecord, SideLineType, 92);
ENGINE_PIN(RecordRecord, Owner, 148);
static_assert(sizeof(RensyaInfRecord) == 68);
static_assert(sizeof(QRCodeRecord) == 120);
ENGINE_PIN(QRCodeRecord, Name, 44);
ENGINE_PIN(QRCodeRecord, FieldList, 88);
ENGINE_PIN(QRCodeRecord, Model, 96);
ENGINE_PIN(QRCodeRecord, CopyPictures, 112);
#undef ENGINE_PIN

}  // namespace engine
