// The primitives of the report layout: the region test with its tolerances, the rectangle of
// each object kind, the growth of the Line, Box, Field and slot tables, the copying of every
// object of a region at an offset (CopyParts), and the frames and paint boxes of placed
// Records.
//
// Growth never leaves a pointer into a freed block: every table is re-read through Tables()
// after a growth, the slot pointer arrays are re-aimed into the grown record blocks, and
// copying reads its source records by index, never through a reference held across a growth.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/work_tables.h"
#include "layout_state.h"
#include "platform/memory.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace engine {

LayoutState& Layout() {
  static LayoutState s;
  return s;
}

RensyaState& Rensya() {
  static RensyaState s;
  return s;
}

// --- Helpers ---------------------------------------------------------------------------------

int LayoutParts() {
  return Build().layout.stack_count ? Build().layout.stack_count() : Tables().page.Parts;
}

bool SingleMaskPart() { return LayoutParts() <= 1; }

void SetMask(char* mask, size_t room, char c) {
  if (room == 0) return;
  size_t n = room - 1 < 30 ? room - 1 : 30;
  memset(mask, c, n);
  mask[n] = '\0';
}

bool NameEqualNoCase(const char* a, size_t room_a, const char* b) {
  return plat::SjisEqualNoCase(std::string_view(a, strnlen(a, room_a)), b ? b : "");
}

bool NameEqual(const char* a, size_t room_a, const char* b, size_t room_b) {
  return std::string_view(a, strnlen(a, room_a)) == std::string_view(b, strnlen(b, room_b));
}

bool Near(int a, int b, int tolerance) {
  return std::llabs(static_cast<int64_t>(a) - b) <= tolerance;
}

int Saturate(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

SubFormRecord* SubFormAt(int i) {
  Table<SubFormRecord>& t = Tables().subform;
  return t.rec && i >= 0 && i < t.count ? &t.rec[i] : nullptr;
}

RecordRecord* RecordAt(int i) {
  Table<RecordRecord>& t = Tables().record;
  return t.rec && i >= 0 && i < t.count ? &t.rec[i] : nullptr;
}

namespace {

// [ReportWriter] BoxExtra1: the overlap tolerance of straight lines, read once per process.
int BoxExtra1() {
  static int value = plat::GetProfileInt("QZREPORT.INI", "ReportWriter", "BoxExtra1", 0);
  return value;
}

bool DebugCopies() { return State().debug_on; }

int SizeDots(int size) { return ConvFormTo400(size, 1); }

int64_t Ratio(int v, int num, int den) {
  if (den == 0) return v;
  return static_cast<int64_t>(v) * num / den;
}

}  // namespace

// --- Region test -----------------------------------------------------------------------------

namespace {

// Wholly inside within the tolerance: "a >= b or |a - b| <= t" is a >= b - t, in 64 bits.
// Inline, as the copy loops ask it of every candidate of every Record placed.
inline bool WhollyInside(const Rect& r, const Rect& g, int t1) {
  using W = int64_t;
  return r.x1 >= W{g.x1} - t1 && r.x2 <= W{g.x2} + t1 && r.y1 >= W{g.y1} - t1 &&
         r.y2 <= W{g.y2} + t1;
}

// IsRectInRegion without the clipped part.
inline bool IsRectInside(const Rect& r, const Rect& g) {
  const bool straight = r.x1 == r.x2 || r.y1 == r.y2;
  if (straight) BoxExtra1();  // read at the same first use as before
  return WhollyInside(r, g, straight ? 1 : 16);
}

}  // namespace

bool IsRectInRegion(const Rect& r, const Rect& g, Rect* out) {
  const bool straight = r.x1 == r.x2 || r.y1 == r.y2;
  const int t1 = straight ? 1 : 16;
  const int t2 = straight ? BoxExtra1() : 16;
  auto d = [](int a, int b) { return std::llabs(static_cast<int64_t>(a) - b); };
  if (WhollyInside(r, g, t1)) {
    if (out) *out = r;
    return true;
  }
  if (!out) return false;
  if (!(r.x1 <= g.x2 && d(r.x1, g.x2) > t2 && r.x2 >= g.x1 && d(r.x2, g.x1) > t2 && r.y1 <= g.y2 &&
        d(r.y1, g.y2) > t2 && r.y2 >= g.y1 && d(r.y2, g.y1) > t2))
    return false;
  if ((r.x1 < g.x1 || d(r.x1, g.x1) <= t1) && (r.x2 > g.x2 || d(r.x2, g.x2) <= t1) &&
      (r.y1 < g.y1 || d(r.y1, g.y1) <= t1) && (r.y2 > g.y2 || d(r.y2, g.y2) <= t1))
    return false;
  out->x1 = std::max(r.x1, g.x1);
  out->y1 = std::max(r.y1, g.y1);
  out->x2 = std::min(r.x2, g.x2);
  out->y2 = std::min(r.y2, g.y2);
  return true;
}

// --- Rectangles ------------------------------------------------------------------------------

template <typename T>
static Rect CornersOf(const T& r) {
  return {r.X1, r.Y1, r.X2, r.Y2};
}
Rect GetLineRect(int i) { return CornersOf(Tables().line.rec[i]); }
Rect GetFLineRect(int i) { return CornersOf(Tables().fline.rec[i]); }
Rect GetBoxRect(int i) { return CornersOf(Tables().box.rec[i]); }
Rect GetFBoxRect(int i) { return CornersOf(Tables().fbox.rec[i]); }
Rect GetMaskRect(int i) { return CornersOf(Tables().mask.rec[i]); }

template <typename T>
static Rect TextRectOf(const T& t) {
  int size = SizeDots(t.Size);
  if (t.Direction != 0)
    return {t.X, t.Y, Saturate(t.X + Ratio(size, t.TateBaiNum, t.TateBaiDen)), t.EndPos};
  return {t.X, t.Y, t.EndPos, Saturate(static_cast<int64_t>(t.Y) + size)};
}
Rect GetTextRect(int i) { return TextRectOf(Tables().text.rec[i]); }
Rect GetFTextRect(int i) { return TextRectOf(Tables().ftext.rec[i]); }

// A barcode field's Size is its bar height in 1/400 inch, so its bars reach that far across
// the writing direction whatever the magnification; other fields reach a character height.
template <typename T>
static Rect FieldRectOf(const T& f, bool barcode) {
  const int64_t across =
      barcode ? f.Size
              : Ratio(SizeDots(f.Size), f.Direction != 0 ? f.YokoBaiNum : f.TateBaiNum,
                      f.Direction != 0 ? f.YokoBaiDen : f.TateBaiDen);
  if (f.Direction != 0) return {f.X, f.Y, Saturate(f.X + across), f.EndPos};
  return {f.X, f.Y, f.EndPos, Saturate(f.Y + across)};
}
Rect GetFieldRect(int i) {
  const FieldRecord& f = Tables().field.rec[i];
  return FieldRectOf(f, f.DataStyle == 2);
}
Rect GetMFieldRect(int i) { return FieldRectOf(Tables().mfield.rec[i], false); }

Rect GetBitmapRect(int i) {
  const BitmapRecord& b = Tables().bitmap.rec[i];
  return {b.X, b.Y, b.X + b.Width - 1, b.Y + b.Height - 1};
}

// --- Table growth ----------------------------------------------------------------------------

bool ExpandBoxTable(int n) {
  // The frames of every SubForm and one more may follow the Records' boxes.
  return ExpandTable(Tables().box, n + Tables().subform.count + 1);
}

bool ExpandLineTable(int n) { return ExpandTable(Tables().line, n); }

int AppendLine() {
  Table<LineRecord>& t = Tables().line;
  if (!ExpandLineTable(1)) return -1;
  t.rec[t.count] = LineRecord{};
  return t.count++;
}

int AppendBox() {
  Table<BoxRecord>& t = Tables().box;
  if (!ExpandBoxTable(1)) return -1;
  t.rec[t.count] = BoxRecord{};
  return t.count++;
}

namespace {

// The slot blocks hold `total` slots; their texts sit at fixed places in one text block, so a
// grown block only needs every pointer re-aimed.
bool GrowSlots(int need) {
  EngineState& st = State();
  if (need <= st.slot_total) return true;
  int64_t total = std::max<int64_t>(need, static_cast<int64_t>(st.slot_total) * 3 / 2 + 30);
  const size_t block = 2 * static_cast<size_t>(st.slot_len) + 2;
  if (total > INT32_MAX / static_cast<int64_t>(block)) return false;
  size_t n = static_cast<size_t>(total);
  auto grow = [](void* p, size_t bytes) { return p ? GMemReAlloc(p, bytes) : GMemAlloc(bytes); };
  void* in_slots = grow(st.in_slots, n * sizeof(FieldSlot*));
  if (!in_slots) return false;
  st.in_slots = static_cast<FieldSlot**>(in_slots);
  void* out_slots = grow(st.pFieldBuff, n * sizeof(FieldSlot*));
  if (!out_slots) return false;
  st.pFieldBuff = static_cast<FieldSlot**>(out_slots);
  void* in_records = grow(st.in_records, n * sizeof(FieldSlot));
  if (!in_records) return false;
  st.in_records = static_cast<FieldSlot*>(in_records);
  void* out_records = grow(st.out_records, n * sizeof(FieldSlot));
  if (!out_records) return false;
  st.out_records = static_cast<FieldSlot*>(out_records);
  // The texts come back zeroed beyond the block's old size without being touched (a large
  // block's new pages are zero), so spare slots cost no memory until a text is stored.
  const size_t old = static_cast<size_t>(st.slot_total);
  const size_t old_bytes = st.slot_texts ? plat::MemSize(st.slot_texts) : 0;
  void* texts = !st.slot_texts                  ? plat::MemAlloc(n * block, true)
                : plat::MemIsOurs(st.slot_texts) ? plat::MemReAlloc(st.slot_texts, n * block, true)
                                                 : nullptr;
  if (!texts) return false;
  st.slot_texts = static_cast<char*>(texts);
  if (old_bytes > old * block)
    memset(st.slot_texts + old * block, 0, std::min(old_bytes, n * block) - old * block);
  memset(st.in_records + old, 0, (n - old) * sizeof(FieldSlot));
  memset(st.out_records + old, 0, (n - old) * sizeof(FieldSlot));
  for (size_t i = 0; i < n; ++i) {
    char* text = st.slot_texts + i * block;
    st.out_records[i].str = text;
    st.in_records[i].str = text + st.slot_len + 1;
    if (i >= old) st.in_records[i].NextInput = static_cast<int32_t>(i);
    st.pFieldBuff[i] = &st.out_records[i];
    st.in_slots[i] = &st.in_records[i];
  }
  st.slot_total = static_cast<int>(n);
  return true;
}

bool GrowInts(int32_t** list, int* cap, int need) {
  if (need <= *cap) return true;
  int64_t room = std::max<int64_t>(need, static_cast<int64_t>(*cap) * 3 / 2 + 16);
  void* p = *list ? GMemReAlloc2(*list, sizeof(int32_t) * static_cast<size_t>(room))
                  : GMemAlloc2(sizeof(int32_t) * static_cast<size_t>(room));
  if (!p) return false;
  *list = static_cast<int32_t*>(p);
  memset(*list + *cap, 0, sizeof(int32_t) * static_cast<size_t>(room - *cap));
  *cap = static_cast<int>(room);
  return true;
}

bool GrowSlotStarts(int need) {
  return GrowInts(&Tables().field_slot_start, &Layout().slot_start_cap, need);
}

}  // namespace

void ForgetCopyCandidates() {
  LayoutState& L = Layout();
  for (LayoutState::Candidates* c : {&L.cand_line, &L.cand_box, &L.cand_text, &L.cand_bitmap,
                                     &L.cand_mask, &L.cand_field, &L.cand_mfield}) {
    c->covered = 0;
    c->index.clear();
  }
}

// From field `from` on; the indexes before it are kept, so appending costs only the new ones.
void RecomputeFieldSlotsFrom(int from) {
  EngineTables& t = Tables();
  if (!t.field_slot_start) return;
  if (from < 0 || from > t.field.count) from = 0;
  int32_t next = from == 0 ? 0 : t.field_slot_start[from];
  for (int i = from; i < t.field.count; ++i) {
    t.field_slot_start[i] = next;
    next += std::max(0, t.field.rec[i].RpCnt) + 1;
  }
  t.field_slot_start[t.field.count] = next;
}

int ReserveTableRoom(const int32_t (&records)[9]) {
  EngineTables& t = Tables();
  auto more = [](int32_t want, int32_t count) { return want > count ? want - count : 0; };
  if (!ExpandTable(t.line, more(records[0], t.line.count))) return 1;
  if (!ExpandTable(t.box, more(records[1], t.box.count))) return 2;
  if (!ExpandTable(t.text, more(records[2], t.text.count))) return 3;
  if (!ExpandTable(t.bitmap, more(records[3], t.bitmap.count))) return 4;
  // The slots are made one more than in use, as for the layout's copies.
  const int fields = more(records[4], t.field.count);
  if ((fields > 0 || records[5] >= State().slot_total) &&
      !ExpandFieldTables(fields, more(records[5], t.slot_count), 0))
    return 5;
  if (!ExpandTable(t.fline, more(records[6], t.fline.count))) return 6;
  if (!ExpandTable(t.fbox, more(records[7], t.fbox.count))) return 7;
  if (!ExpandTable(t.ftext, more(records[8], t.ftext.count))) return 8;
  return 0;
}

void RecomputeFieldSlots() {
  EngineTables& t = Tables();
  if (!t.field_slot_start) return;
  int32_t next = 0;
  for (int i = 0; i < t.field.count; ++i) {
    t.field_slot_start[i] = next;
    next += std::max(0, t.field.rec[i].RpCnt) + 1;
  }
  t.field_slot_start[t.field.count] = next;
}

bool ExpandFieldTables(int n, int m, int mode) {
  EngineTables& t = Tables();
  EngineState& st = State();
  if (n < 0 || m < 0) return false;
  // The only growth of the Field table: it marks how far records are written behind the count.
  const int32_t room_before = t.field.cap;
  if (!ExpandTable(t.field, n)) return false;
  if (t.field.cap != room_before && t.field_written < 0) t.field_written = room_before;
  if (t.field_written >= 0) t.field_written = std::max(t.field_written, t.field.count + n);
  CallKySetFieldBufPtr(t.field.rec, t.counts.FieldLines);
  if (!GrowSlotStarts(std::max(t.field.count + n, t.slot_count + m) + 1)) return false;
  // One slot more than in use: the interpreter stores a line only while slot + 1 is below
  // the slots made.
  if (!GrowSlots(t.slot_count + m + 1)) return false;
  // Slots behind the ones in use may hold a text of an earlier page; the fields' own slots
  // may end before the slots in use (an fField takes a slot no field points at).
  int from = t.slot_count;
  if (t.field.count >= 0 && t.field_slot_start[t.field.count] < from)
    from = std::max(0, t.field_slot_start[t.field.count]);
  for (int i = from; i < t.slot_count + m && i < st.slot_total; ++i) {
    FieldSlot& out = st.out_records[i];
    GMemFree(out.Attrs);
    out.Attrs = nullptr;
    out.AttrCount = 0;
    out.ResultExist = 0;
    out.Value = 0;
    out.str[0] = '\0';
    st.in_records[i].str[0] = '\0';
  }
  if (auto grown = Build().field_tables_grown; grown && !grown(n, m)) return false;
  if (mode == 0) return true;
  if (mode == 1) Layout().first_copied_field = t.field.count;
  const int old = t.field.count;
  t.field.count += n;
  t.slot_count += m;
  if (Build().layout.label_field_count) WorkTables().label_fields += n;
  RecomputeFieldSlotsFrom(old);
  return true;
}

bool ExpandMFieldBuffers(int m) {
  EngineState& st = State();
  EngineTables& t = Tables();
  int in_use = t.mfield_slot_start && t.mfield.count > 0 ? t.mfield_slot_start[t.mfield.count] : 0;
  int need = in_use + m;
  if (need <= st.mfield_total) return true;
  if (Layout().mfield_base_total < 0) Layout().mfield_base_total = st.mfield_total;
  // Each buffer's text is its own block here; the engine's text block keeps the form's.
  void* p = st.mfield_buffers ? GMemReAlloc(st.mfield_buffers, sizeof(MFieldBuffer) * need)
                              : GMemAlloc(sizeof(MFieldBuffer) * need);
  if (!p) return false;
  st.mfield_buffers = static_cast<MFieldBuffer*>(p);
  for (int i = st.mfield_total; i < need; ++i) {
    st.mfield_buffers[i].Count = 0;
    st.mfield_buffers[i].str = static_cast<char*>(GMemAlloc(static_cast<size_t>(st.slot_len) + 1));
    if (!st.mfield_buffers[i].str) {
      st.mfield_total = i;
      return false;
    }
    st.mfield_buffers[i].str[0] = '\0';
  }
  st.mfield_total = need;
  return true;
}

void RecomputeMFieldSlots() {
  EngineTables& t = Tables();
  if (!t.mfield_slot_start) return;
  int32_t next = 0;
  for (int i = 0; i < t.mfield.count; ++i) {
    t.mfield_slot_start[i] = next;
    next += std::max(0, t.mfield.rec[i].RpCnt) + 1;
  }
  t.mfield_slot_start[t.mfield.count] = next;
}

// --- Record frames ---------------------------------------------------------------------------

Rect PlacedRecordRect(const RecordRecord& r, const SubFormRecord& s) {
  const LayoutState& L = Layout();
  Rect p;
  if (s.Direction != 0) {
    p.x1 = s.X1 + r.X1 + L.offset_x;
    p.x2 = s.X1 + r.X2 + L.offset_x;
    p.y1 = s.Y1 + L.offset_y;
    p.y2 = p.y1 + r.Y2 - r.Y1;
  } else {
    p.x1 = s.X1 + L.offset_x;
    p.x2 = p.x1 + r.X2 - r.X1;
    p.y1 = s.Y1 + r.Y1 + L.offset_y;
    p.y2 = s.Y1 + r.Y2 + L.offset_y;
  }
  return p;
}

namespace {

// A copy of Record r and where it stands placed in SubForm s; false when either is missing.
bool PlacedRecordOf(int r, int s, RecordRecord* record, Rect* placed) {
  if (r < 0) return false;
  const RecordRecord* rec = RecordAt(r);
  const SubFormRecord* sf = SubFormAt(s);
  if (!rec || !sf) return false;
  *record = *rec;
  *placed = PlacedRecordRect(*record, *sf);
  return true;
}

// A new box over the placed Record (its frame or its fill), with what both kinds share; null
// when the table cannot grow.
BoxRecord* AppendRecordBox(const RecordRecord& R, const Rect& p) {
  int i = AppendBox();
  if (i < 0) return nullptr;
  BoxRecord& b = Tables().box.rec[i];
  b.X1 = p.x1, b.Y1 = p.y1, b.X2 = p.x2, b.Y2 = p.y2;
  SetMask(b.Tsuzuri, sizeof b.Tsuzuri, '1');
  b.Added = kRecordFrame;
  b.Printable = 1;
  b.OwnerSubForm = -1;
  b.FrameRecord = Layout().records_placed + 1;
  b.SavedEnd1 = b.SavedEnd2 = -9999;
  if (Build().layout.frame_colour_rows)
    b.FrameColourKey = R.ColourKey[0], b.FillColourKey = R.ColourKey[1];
  return &b;
}

}  // namespace

bool AddRecordFrame(int r, int s) {
  RecordRecord R{};
  Rect p{};
  if (!PlacedRecordOf(r, s, &R, &p)) return true;
  const int number = Layout().records_placed + 1;
  if (R.FrameKind == 1 && R.SideLineType[0] != -1) {
    BoxRecord* b = AppendRecordBox(R, p);
    if (!b) return false;
    b->LineType = R.SideLineType[0];
    b->LineWidth = R.SideLineWidth[0];
    b->Frame = 1;
    b->Corners = static_cast<int32_t>(R.FrameCorners);
    b->CornerSize = static_cast<int32_t>(R.FrameRadius);
    b->CornerCut = static_cast<int32_t>(R.FrameExtra);
    b->WidthDirect = R.SideExtra[0];
  } else if (R.FrameKind == 2) {
    const Rect sides[4] = {{p.x1, p.y1, p.x2, p.y1},
                           {p.x1, p.y2, p.x2, p.y2},
                           {p.x1, p.y1, p.x1, p.y2},
                           {p.x2, p.y1, p.x2, p.y2}};
    for (int k = 0; k < 4; ++k) {
      if (R.SideLineType[k] == -1) continue;
      int i = AppendLine();
      if (i < 0) return false;
      LineRecord& l = Tables().line.rec[i];
      l.LineType = R.SideLineType[k];
      l.LineWidth = R.SideLineWidth[k];
      l.WidthDirect = R.SideExtra[k];
      l.X1 = sides[k].x1, l.Y1 = sides[k].y1, l.X2 = sides[k].x2, l.Y2 = sides[k].y2;
      SetMask(l.Tsuzuri, sizeof l.Tsuzuri, '1');
      l.Added = kRecordFrame;
      l.Printable = 1;
      l.IsSubFormEdge = 0;
      l.OwnerSubForm = s;
      l.SavedEnd1 = l.SavedEnd2 = -9999;
      l.FrameRecord = number;
      // The frame's lines never take the Record's fill row.
      if (Build().layout.frame_colour_rows) l.ColourKey = R.ColourKey[0];
      EngineLog(8,
                "\xDA\xBA\xB0\xC4\xDE\x82\xCC\x8E\x6C\x95\xD3 (%d/4) X1,Y1=[%d,%d], X2,Y2=[%d,%d]",
                k + 1, l.X1, l.Y1, l.X2, l.Y2);
    }
  }
  return true;
}

bool AddRecordBox(int r, int s) {
  RecordRecord R{};
  Rect p{};
  if (!PlacedRecordOf(r, s, &R, &p)) return true;
  BoxRecord* b = AppendRecordBox(R, p);
  if (!b) return false;
  b->LineWidth = 2;
  b->Frame = 0;
  b->Paint = static_cast<int32_t>(R.PaintPattern);
  b->Tint = static_cast<int32_t>(R.PaintValue);
  if (R.FrameKind == 1 && R.FrameCorners != 0) {
    b->Corners = static_cast<int32_t>(R.FrameCorners);
    b->CornerSize = static_cast<int32_t>(R.FrameRadius);
    b->CornerCut = static_cast<int32_t>(R.FrameExtra);
  }
  return true;
}

// --- CopyParts -------------------------------------------------------------------------------

namespace {

// The candidates of a kind: source 1 the form's own records, source 0 everything in the table
// but what RECS copied (kept in `cache`, extended by the records added since the last call).
// `skip` says which of them the kind leaves out.
template <typename T, typename Skip, typename Test>
const std::vector<int>& Candidates(const Table<T>& t, int own, int source,
                                   LayoutState::Candidates* cache, Skip skip, Test inside) {
  std::vector<int>& hits = cache->hits;
  hits.clear();
  if (source == 1) {
    int end = std::min(own, t.count);
    for (int i = 0; i < end && t.rec; ++i)
      if (!skip(t.rec[i]) && inside(i)) hits.push_back(i);
    return hits;
  }
  if (cache->covered > t.count) {
    cache->covered = 0;
    cache->index.clear();
  }
  // What a kind skips never changes while a page is composed (origin, edge flag), so the
  // skipped records are left out of the list for good.
  for (int i = cache->covered; i < t.count; ++i)
    if (t.rec[i].Added != kByRecord && !skip(t.rec[i])) cache->index.push_back(i);
  cache->covered = t.count;
  for (int i : cache->index)
    if (inside(i)) hits.push_back(i);
  return hits;
}

void MarkCopy(char* mask, size_t room, uint8_t* printable, uint8_t* added, int source) {
  if (SingleMaskPart()) SetMask(mask, room, '1');
  *printable = 1;
  *added = static_cast<uint8_t>(source + 1);
}

}  // namespace

bool CopyParts(int source, const Rect& g, int dx, int dy, bool short_copy) {
  EngineTables& t = Tables();
  LayoutState& L = Layout();
  const int number = L.records_placed + 1;
  const bool log = DebugCopies();

  // Lines: crossing lines are copied clipped to the region.
  {
    std::vector<Rect>& clipped = L.line_clips;
    clipped.clear();
    const auto& hits = Candidates(
        t.line, t.own2.Line, source, &L.cand_line,
        [&](const LineRecord& l) {
          return source == 0 && (l.Added == kRecordFrame || l.IsSubFormEdge);
        },
        [&](int i) {
          Rect out;
          if (!IsRectInRegion(GetLineRect(i), g, &out)) return false;
          clipped.push_back(out);
          return true;
        });
    if (!ExpandLineTable(static_cast<int>(hits.size()))) return false;
    for (size_t k = 0; k < hits.size(); ++k) {
      int n = t.line.count;
      LineRecord& c = t.line.rec[n];
      c = t.line.rec[hits[k]];
      c.X1 = clipped[k].x1 + dx, c.Y1 = clipped[k].y1 + dy;
      c.X2 = clipped[k].x2 + dx, c.Y2 = clipped[k].y2 + dy;
      MarkCopy(c.Tsuzuri, sizeof c.Tsuzuri, &c.Printable, &c.Added, source);
      c.FrameRecord = number;
      c.OwnerSubForm = L.current_subform - 1;
      ++t.line.count;
      if (log) {
        const LineRecord& s = t.line.rec[hits[k]];
        EngineLog(8, "LINE copy Idx=[%d]<--[%d], Coord=[%d,%d,%d,%d] <-- [%d,%d,%d,%d]\r\n",
                  hits[k], n, c.X1, c.Y1, c.X2, c.Y2, s.X1, s.Y1, s.X2, s.Y2);
      }
    }
  }
  // Boxes wholly inside; Record frames and paint boxes are never copied.
  {
    const auto& hits = Candidates(
        t.box, t.own2.Box, source, &L.cand_box,
        [&](const BoxRecord& b) {
          return b.Added > kSubFormFrame || (source == 0 && b.IsSubFormEdge);
        },
        [&](int i) { return IsRectInside(GetBoxRect(i), g); });
    if (!ExpandBoxTable(static_cast<int>(hits.size()))) return false;
    for (int h : hits) {
      int n = t.box.count;
      BoxRecord& c = t.box.rec[n];
      c = t.box.rec[h];
      c.X1 += dx, c.Y1 += dy, c.X2 += dx, c.Y2 += dy;
      MarkCopy(c.Tsuzuri, sizeof c.Tsuzuri, &c.Printable, &c.Added, source);
      ++t.box.count;
      if (log) {
        const BoxRecord& s = t.box.rec[h];
        EngineLog(8, "BOX copy Idx=[%d]<--[%d], Coord=[%d,%d,%d,%d] <-- [%d,%d,%d,%d]\r\n", h, n,
                  c.X1, c.Y1, c.X2, c.Y2, s.X1, s.Y1, s.X2, s.Y2);
      }
    }
  }
  if (L.current_record > 0) {
    if (!AddRecordFrame(L.current_record - 1, L.current_subform - 1)) return false;
    const RecordRecord* r = RecordAt(L.current_record - 1);
    if (source == 0 && r && r->Alternate &&
        ((static_cast<uint32_t>(r->AltPattern) >> (((L.pattern_position % 32) + 32) % 32)) & 1u)) {
      if (!AddRecordBox(L.current_record - 1, L.current_subform - 1)) return false;
    }
  }
  // Texts.
  {
    const auto& hits = Candidates(
        t.text, t.own2.Text, source, &L.cand_text, [](const TextRecord&) { return false; },
        [&](int i) { return IsRectInside(GetTextRect(i), g); });
    if (!ExpandTable(t.text, static_cast<int>(hits.size()))) return false;
    for (int h : hits) {
      int n = t.text.count;
      TextRecord& c = t.text.rec[n];
      c = t.text.rec[h];
      c.X += dx, c.Y += dy;
      c.EndPos += c.Direction != 0 ? dy : dx;
      MarkCopy(c.Tsuzuri, sizeof c.Tsuzuri, &c.Printable, &c.Added, source);
      ++t.text.count;
      if (log) EngineLog(8, "TEXT copy Str=[%s], Idx=[%d]<--[%d]\r\n", c.Text, h, n);
    }
  }
  // Bitmaps.
  {
    const auto& hits = Candidates(
        t.bitmap, t.own2.Bitmap, source, &L.cand_bitmap, [](const BitmapRecord&) { return false; },
        [&](int i) { return IsRectInside(GetBitmapRect(i), g); });
    if (!ExpandTable(t.bitmap, static_cast<int>(hits.size()))) return false;
    for (int h : hits) {
      BitmapRecord& c = t.bitmap.rec[t.bitmap.count];
      c = t.bitmap.rec[h];
      c.X = static_cast<int16_t>(c.X + dx);
      c.Y = static_cast<int16_t>(c.Y + dy);
      MarkCopy(c.Tsuzuri, sizeof c.Tsuzuri, &c.Printable, &c.Added, source);
      ++t.bitmap.count;
    }
  }
  if (short_copy) return true;
  // Masks.
  {
    const auto& hits = Candidates(
        t.mask, t.own2.Mask, source, &L.cand_mask, [](const MaskRecord&) { return false; },
        [&](int i) { return IsRectInside(GetMaskRect(i), g); });
    if (!ExpandTable(t.mask, static_cast<int>(hits.size()))) return false;
    for (int h : hits) {
      MaskRecord& c = t.mask.rec[t.mask.count];
      c = t.mask.rec[h];
      c.X1 += dx, c.Y1 += dy, c.X2 += dx, c.Y2 += dy;
      MarkCopy(c.Tsuzuri, sizeof c.Tsuzuri, &c.Printable, &c.Added, source);
      ++t.mask.count;
    }
  }
  // Fields with their data slots.
  {
    const auto& hits = Candidates(
        t.field, t.own2.Field, source, &L.cand_field, [](const FieldRecord&) { return false; },
        [&](int i) { return IsRectInside(GetFieldRect(i), g); });
    int slots = 0;
    for (int h : hits) slots += std::max(0, t.field.rec[h].RpCnt) + 1;
    if (!ExpandFieldTables(static_cast<int>(hits.size()), slots, 0)) return false;
    const int old = t.field.count;
    for (int h : hits) {
      const Rect area = GetFieldRect(h);
      FieldRecord& src = t.field.rec[h];
      if (source == 0) src.CopiedAway = 1;
      src.CopyState += 1;
      int n = t.field.count;
      FieldRecord& c = t.field.rec[n];
      c = src;
      c.LinkDelimiters = nullptr;
      c.SourceIndex = n;
      c.CopyNumber = number;
      c.X += dx, c.Y += dy;
      c.EndPos += (c.Direction != 0 && c.DataStyle >= 0 && c.DataStyle <= 2) ? dy : dx;
      c.CopiedAway = 0;
      c.CopyState = 0;
      c.CopyArea[0] = area.x1 + dx, c.CopyArea[1] = area.y1 + dy;
      c.CopyArea[2] = area.x2 + dx, c.CopyArea[3] = area.y2 + dy;
      c.CopyLink = L.current_subform - 1;
      c.LayoutBuffer1 = c.LayoutBuffer2 = nullptr;
      MarkCopy(c.Tsuzuri, sizeof c.Tsuzuri, &c.Printable, &c.Added, source);
      ++t.field.count;
      if (Build().layout.label_field_count) ++WorkTables().label_fields;
      if (log)
        EngineLog(8,
                  "FIELD copy Name=[%s], Index=[%d], NewIndex=[%d], Coord=[%d,%d] <-- [%d,%d]\r\n",
                  c.Name, h, n, c.X, c.Y, t.field.rec[h].X, t.field.rec[h].Y);
    }
    if (!hits.empty()) {
      L.first_copied_field = old;
      t.slot_count += slots;
      RecomputeFieldSlotsFrom(old);
    }
  }
  // mFields with their buffers.
  {
    const auto& hits = Candidates(
        t.mfield, t.own2.mField, source, &L.cand_mfield, [](const MFieldRecord&) { return false; },
        [&](int i) { return IsRectInside(GetMFieldRect(i), g); });
    int buffers = 0;
    for (int h : hits) buffers += std::max(0, t.mfield.rec[h].RpCnt) + 1;
    if (!hits.empty()) {
      if (!ExpandTable(t.mfield, static_cast<int>(hits.size()))) return false;
      if (!GrowInts(&t.mfield_slot_start, &L.mslot_start_cap, t.mfield.cap + 1)) return false;
      if (!ExpandMFieldBuffers(buffers)) return false;
      for (int h : hits) {
        int n = t.mfield.count;
        MFieldRecord& c = t.mfield.rec[n];
        c = t.mfield.rec[h];
        c.X += dx, c.Y += dy;
        c.EndPos += c.Direction != 0 ? dy : dx;
        MarkCopy(c.Tsuzuri, sizeof c.Tsuzuri, &c.Printable, &c.Added, source);
        ++t.mfield.count;
        if (log) EngineLog(8, "mFIELD copy Name=[%s], Index=[%d], NewIndex=[%d]\r\n", c.Name, h, n);
      }
      RecomputeMFieldSlots();
      EngineState& st = State();
      int first = t.mfield_slot_start[t.mfield.count - static_cast<int>(hits.size())];
      for (int b = first; b < t.mfield_slot_start[t.mfield.count] && b < st.mfield_total; ++b) {
        st.mfield_buffers[b].str[0] = '\0';
        st.mfield_buffers[b].Count = 0;
      }
    }
  }
  return true;
}

}  // namespace engine
