// Form information: what the loaded form contains, read from the back-end's own engine
// tables in place. The addresses in these records point into the engine's tables: they stay
// valid until the next KySetForm, a report-layout step that grows the tables, or the
// back-end's unload. Records are native (addresses are full pointers), one per entry.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The first 424 bytes of the engine's Page record.
typedef struct FormInfo {
  int32_t Size, Landscape, ReduceKind, Tray, AdjustX, AdjustY, Copies, Parts;
  char Title[60];
  char Title2[60];
  int32_t StackMode;
  int32_t Unused;
  int32_t PaperLength;
  char NextForm[256];
  int32_t NextFormMode;
} FormInfo;

typedef struct SubFormInfo {
  const char* Name;       // 32-byte text
  const char* LinkName;   // 31-byte text
  int32_t Width, Height;  // x2 - x1 + 1, y2 - y1 + 1
  uint32_t StoredValue;
} SubFormInfo;

typedef struct RecordInfo {
  const char* Name;
  int32_t Flags;
  int32_t Width, Height;
  int32_t Owner;  // index of its SubForm
} RecordInfo;

typedef struct FieldInfo {
  const char* Name;
  int32_t Flg, Flg2, Spare69, RpCnt, RpID, Keta, Spare70;
  int32_t Typ;   // DataStyle
  int32_t Kind;  // font, or the barcode kind of a barcode field
  const char* LinkField;
  const char* Rec;
  const char* Calc;
  const char* Edit;
  const char* Hdr;  // the field's Hdr text, or an empty text
  const char* Com;
} FieldInfo;

int KyGetFormInfo(int handle, FormInfo* out);
// The number of SubForms (out may be null to ask for it), or a negative status.
int KyGetSubFormName(int handle, SubFormInfo* out);
// The number of Records of the named SubForm, -130 when no SubForm has that name.
int KyGetRecordInfo(int handle, const char* subform, RecordInfo* out);
// The number of fields selected by SubForm and Record name (either may be null).
int KyGetFieldInfo(int handle, const char* subform, const char* record, FieldInfo* out);
// Reserves room for one more occurrence of the Record before it is placed.
int KyCheckSpace(int handle, const char* record);
// The back-end's colour palette test page.
int KyTestPalette(int handle);
// One character per recorded preview page ("1" chosen for printing, "0" not), then a zero;
// returns the number of recorded pages.
int KyGetPrintFlag(int handle, char* out);

// Callbacks of the back-ends (bound by ordinal 53 and 103).
void KyPutPointer(void* page, void* field, void* subform, void* record, int nfield, int nsubform,
                  int nrecord, void* line, void* box, void* text, void* bitmap, int nline, int nbox,
                  int ntext, int nbitmap, void* hdr, void* com);
// A picture file name the print manager supplied (256 bytes), or null; -1 frees the list.
const char* KyGetBmpFileName(int index);

#ifdef __cplusplus
}
#endif
