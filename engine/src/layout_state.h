// The report layout's private state and the operations its files share: the layout state of a
// page (current SubForm and Record, running offsets, growth), the repeated-copy state, the
// region test and rectangle accessors, the object copying and the table growth. Everything
// works on the engine tables in place (Tables()); objects a page adds lie beyond the form's
// own counts (Tables().own2) and are removed after the page.
#pragma once
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/memory_blocks.h"
#include "platform/memory.h"
#include "engine/tables.h"

namespace engine {

struct Rect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Origin kinds of page objects (the Added mark).
enum Origin : uint8_t {
  kOwn = 0,
  kByRecord = 1,
  kBySubFormCopy = 2,
  kSubFormFrame = 3,
  kRecordFrame = 4
};

struct SavedMask {
  int kind = 0, index = 0;
  char mask[30] = {};
};

// The print mask and printable flag of one of the form's own objects as the form read them.
struct OwnMark {
  char mask[30] = {};
  uint8_t printable = 1;
};

struct CornerPoint {
  int x = 0, y = 0, kind = 0;
};

struct LayoutState {
  int current_subform = -1;  // 1-based; 0 none after SUBX, -1 none after a page
  int current_record = 0;    // 1-based; 0 none
  int offset_x = 0, offset_y = 0;
  double exact_x = 0, exact_y = 0;
  int pattern_position = 0;
  int records_placed = 0;
  int first_copied_field = 0;
  int pending_growth = 0;
  int record_extent = 0;
  int record_top = 0, record_bottom = 0;
  std::vector<std::string> reserved;
  bool all_include = false;
  int slot_start_cap = 0;   // entries of Tables().field_slot_start made
  int mslot_start_cap = 0;  // entries of Tables().mfield_slot_start made
  // mField buffers the engine made; those behind it have texts of their own (-1: none added).
  int mfield_base_total = -1;
  // Multi-part masks saved for one page.
  std::vector<SavedMask> masks;
  // The form's own Lines, Boxes, Texts, Fields, Bitmaps and Masks as read (their SubForms
  // marked), put back after each page of the layout: SUBF hides a Record's template objects
  // and RECS marks its fields copied away, which a page that selects no SubForm must not see.
  std::vector<OwnMark> own_marks[6];
  std::vector<CornerPoint> corners;
  bool corners_built = false;
  // The merge's indexes of one page: corner points by y and by x, and the non-own Lines by
  // the coordinate a merge cuts them at (horizontal by y, vertical by x), so every merged
  // group looks only at what lies beside it.
  std::vector<int> corners_by_y, corners_by_x;
  std::multimap<int, int> horizontal_by_y, vertical_by_x;
  int lines_indexed = 0;
  // The record occurrence the formula lookup points at (-2: the current one).
  int ref_record = -2;
  // Per kind, the indexes of the objects RECS may copy (every origin but 1), kept as the
  // tables grow so a Record copy never rescans the copies made before it.
  struct Candidates {
    int covered = 0;
    std::vector<int> index;
    std::vector<int> hits;  // the last copy's hits, kept so a copy allocates nothing
  };
  std::vector<Rect> line_clips;  // the clipped parts of the last copy's Lines
  Candidates cand_line, cand_box, cand_text, cand_bitmap, cand_mask, cand_field, cand_mfield;
};
// Forgets the merge's corner list and line indexes (the page's objects were removed).
void ForgetMergeIndexes();
// Forgets the candidate lists (the tables shrank or were rebuilt).
void ForgetCopyCandidates();
LayoutState& Layout();

// Saved objects of one repeated copy.
struct RensyaCopy {
  std::vector<LineRecord> lines;
  std::vector<BoxRecord> boxes;
  std::vector<TextRecord> texts;
  std::vector<BitmapRecord> bitmaps;
  std::vector<FieldRecord> fields;
  struct Slot {
    int32_t result_exist = 0;
    double value = 0;
    std::string text;
    std::vector<std::string> attrs;
  };
  std::vector<Slot> slots;
};

struct RensyaState {
  int copies_made = 0;
  int saved_fields = 0;
  std::vector<RensyaCopy> copies;
  bool remove_mode = false;
  bool empty_fill = false;
  int assembly_base = 0, fields_added = 0;
  bool originals_saved = false;
  std::vector<LineRecord> lines;
  std::vector<BoxRecord> boxes;
  std::vector<TextRecord> texts;
  std::vector<FieldRecord> fields;
  std::vector<BitmapRecord> bitmaps;
  std::vector<SubFormRecord> subforms;
};
RensyaState& Rensya();

// --- Helpers ---------------------------------------------------------------------------------
// The stack positions (parts) the layout works with: the build's count, else the Page record's.
int LayoutParts();
bool SingleMaskPart();  // the form has one page part: hidden objects also get mask '0'
void SetMask(char* mask, size_t room, char c);
bool NameEqualNoCase(const char* a, size_t room_a, const char* b);
bool NameEqual(const char* a, size_t room_a, const char* b, size_t room_b);
bool Near(int a, int b, int tolerance);
int Saturate(int64_t v);
// Coordinates of the layout's own records are kept within kMaxCoord and running offsets
// within kMaxOffset (engine_limits.h).
SubFormRecord* SubFormAt(int index);  // 0-based; null outside the table
RecordRecord* RecordAt(int index);

// --- Region test and rectangles ------------------------------------------------------------
bool IsRectInRegion(const Rect& r, const Rect& region, Rect* out);
Rect GetLineRect(int i);
Rect GetFLineRect(int i);
Rect GetBoxRect(int i);
Rect GetFBoxRect(int i);
Rect GetTextRect(int i);
Rect GetFTextRect(int i);
Rect GetMaskRect(int i);
Rect GetFieldRect(int i);
Rect GetMFieldRect(int i);
Rect GetBitmapRect(int i);

// --- Table growth ---------------------------------------------------------------------------
// Room for n more records behind the count; never changes a count. Growth is geometric so a
// page of many Records costs amortised linear time.
bool ExpandBoxTable(int n);
bool ExpandLineTable(int n);
template <typename T>
bool ExpandTable(Table<T>& t, int n) {
  if (n <= 0) return true;
  int64_t need = static_cast<int64_t>(t.count) + n;
  if (need <= t.cap) return true;
  int64_t room = std::max<int64_t>(need, static_cast<int64_t>(t.cap) * 3 / 2 + 16);
  if (room > INT32_MAX / static_cast<int64_t>(sizeof(T))) return false;
  // The block comes back zeroed beyond its old size (a large block's new pages are zero
  // without being touched, so the spare room costs no memory until it is used); only what
  // lay between the count's room and the old block's end is cleared here.
  const size_t old_bytes = t.rec ? plat::MemSize(t.rec) : 0;
  const size_t bytes = sizeof(T) * static_cast<size_t>(room);
  void* p = !t.rec                    ? plat::MemAlloc(bytes, true)
            : plat::MemIsOurs(t.rec) ? plat::MemReAlloc(t.rec, bytes, true)
                                      : nullptr;  // as GMemReAlloc2: a foreign table is refused
  if (!p) return false;
  t.rec = static_cast<T*>(p);
  const size_t kept = sizeof(T) * static_cast<size_t>(t.cap);
  if (old_bytes > kept)
    memset(reinterpret_cast<char*>(t.rec) + kept, 0,
           std::min(old_bytes, bytes) - kept);
  t.cap = static_cast<int32_t>(room);
  return true;
}
// n more Fields and m more data slots (empty texts). mode 0: counts untouched; 1: the first
// copied field is the old count; 1 and 2 grow the field and slot counts and recompute the
// first-slot indexes (the caller writes the records before RecomputeFieldSlots when 0).
bool ExpandFieldTables(int n, int m, int mode);
void RecomputeFieldSlots();
void RecomputeFieldSlotsFrom(int from);
bool ExpandMFieldBuffers(int m);
void RecomputeMFieldSlots();
// Appends a cleared Line / Box and returns its index (-1 no memory).
int AppendLine();
int AppendBox();

// --- Copying --------------------------------------------------------------------------------
bool CopyParts(int source, const Rect& region, int dx, int dy, bool short_copy);
bool AddRecordFrame(int r, int s);
bool AddRecordBox(int r, int s);
Rect PlacedRecordRect(const RecordRecord& r, const SubFormRecord& s);

// --- SubForms and Records -----------------------------------------------------------------
void SelectSubForm(const char* name);
void SelectRecord(const char* name, int mode, bool quiet);
double GetRecordPitch(int record, int subform_number);
void MarkSubFormObjects(int s, char c);
void ApplyPendingGrowth();

// --- Last processing, frames, restore ------------------------------------------------------
void LayoutLastProcessing();
int ReLocationLine();
int AddSubFormFrame();
int AddSubFormFrameOne(int s, int x, int y);
int RemakeData4Tuzuri();
void RestoreObjectMasks();
void RestoreFormParts();
void ResetSubFormState();
// Remembers the form's own objects' masks and printable flags as read (InitReportLayout).
void SaveOwnMarks();
void ReloadFormAfterPage();
int TestPrintSubFormFrames();
void UndoTestPrintFrames();
void FigureToForm();

// Installs the layout's verbs, services and hooks (FillEngineServices; tests call it again).
void RegisterReportLayout();
int GetRefRecord(const char* name, int cur, int wanted, int* out);

// --- Repeated copies ------------------------------------------------------------------------
void DeriveRensyaCounts();
bool SaveRensyaOriginals();
void RestoreFormOriginals();
void ForgetRensyaOriginals();
int FormCopyExe();
void RensyaOutput();
void ClearRensyaFields();
bool GetRensyaArea(int n, Rect* rect, int* dx, int* dy);

}  // namespace engine
