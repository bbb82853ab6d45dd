// The steps around every page of a report layout: the SubForm frames with the rounded corners
// carried onto the last Record, the masks that keep hidden objects off every part of a
// multi-part form, and after the page the removal of everything the page added (objects,
// field copies, data slots), the reset of the SubForms' running state and the reload of a next
// form. Also the frames of a test print and the figure-to-form conversion at form read.
#include <cstring>

#include "abi/status.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/work_tables.h"
#include "layout_state.h"
#include "platform/process.h"
#include "platform/profile.h"

namespace engine {

namespace {

// ResetSubFormState lowers this flag, so AddSubFormFrame and RemakeData4Tuzuri must run before it
// or they return without doing anything.
bool SubFormUsed() { return State().layout_page_pending; }

}  // namespace

// Draws one SubForm's frame from its own X1, Y1 to the far corner (X, Y) chosen by the caller: the
// filled end for a page, the full size for a test print. An index without a SubForm counts as done
// and gives 1; 0 means a table had no room.
int AddSubFormFrameOne(int s, int X, int Y) {
  const SubFormRecord* p = SubFormAt(s);
  if (!p) return 1;
  const SubFormRecord S = *p;
  // Kind 1 is a single box in the style of side 0, kind 2 up to four separate lines. A line type
  // of -1 means no rule, so a kind 1 frame with -1 on side 0 adds nothing and still returns 1.
  if (S.FrameKind == 1 && S.SideLineType[0] != -1) {
    if (!ExpandBoxTable(2)) return 0;
    int i = AppendBox();
    if (i < 0) return 0;
    BoxRecord& b = Tables().box.rec[i];
    b.LineType = S.SideLineType[0];
    b.LineWidth = S.SideLineWidth[0];
    b.WidthDirect = S.SideExtra[0];
    b.Corners = static_cast<int32_t>(S.FrameCorners);
    b.CornerSize = S.FrameRadius;
    b.CornerCut = static_cast<int32_t>(S.FrameExtra);
    b.Frame = 1;
    b.X1 = S.X1, b.Y1 = S.Y1, b.X2 = X, b.Y2 = Y;
    SetMask(b.Tsuzuri, sizeof b.Tsuzuri, '1');
    // The mark keeps this frame out of the corner pass in AddSubFormFrame, which changes objects
    // marked kByRecord or kRecordFrame.
    b.Added = kSubFormFrame;
    b.Printable = 1;
    b.OwnerSubForm = -1;
    b.FrameRecord = -1;
    // -9999 stands for no saved end; ResetSubFormState would take a 0 here for a real one and pull
    // X2 to 0.
    b.SavedEnd1 = b.SavedEnd2 = -9999;
    if (Build().layout.frame_colour_rows)
      b.FrameColourKey = S.ColourKey[0], b.FillColourKey = S.ColourKey[1];
  } else if (S.FrameKind == 2) {
    // The order matches the SideLineType index: top, bottom, left, right. A SubForm at (100,200)
    // closed at (500,900) gets its right side from (500,200) to (500,900).
    const Rect sides[4] = {
        {S.X1, S.Y1, X, S.Y1}, {S.X1, Y, X, Y}, {S.X1, S.Y1, S.X1, Y}, {X, S.Y1, X, Y}};
    for (int k = 0; k < 4; ++k) {
      if (S.SideLineType[k] == -1) continue;
      int i = AppendLine();
      if (i < 0) return 0;
      LineRecord& l = Tables().line.rec[i];
      l.LineType = S.SideLineType[k];
      l.LineWidth = S.SideLineWidth[k];
      l.WidthDirect = S.SideExtra[k];
      l.X1 = sides[k].x1, l.Y1 = sides[k].y1, l.X2 = sides[k].x2, l.Y2 = sides[k].y2;
      SetMask(l.Tsuzuri, sizeof l.Tsuzuri, '1');
      l.Added = kSubFormFrame;
      l.Printable = 1;
      l.OwnerSubForm = -1;
      l.FrameRecord = -1;
      l.SavedEnd1 = l.SavedEnd2 = -9999;
      if (Build().layout.frame_colour_rows) l.ColourKey = S.ColourKey[0];
    }
  }
  return 1;
}

// Closes the frame of each SubForm in use on the page, then a second pass fits the Records' own
// boxes and lines to the rounded corners. With no page pending it returns 1 and adds nothing; 0
// means a frame found no room.
int AddSubFormFrame() {
  if (!SubFormUsed() || !Tables().loaded) return 1;
  EngineTables& t = Tables();
  for (int si = 0; si < t.subform.count; ++si) {
    SubFormRecord& s = t.subform.rec[si];
    if (s.CurrentOffset == -1 || s.FrameKind == 0) continue;
    const bool down = s.Direction != 0;
    const bool full = down ? s.Y1 + s.CurrentOffset >= s.Y2 : s.X1 + s.CurrentOffset >= s.X2;
    // While one more Record would still fit, the frame is drawn to the SubForm's full size. With
    // Y1 100, Y2 1000 and a Record 100 dots high, an offset of 300 gives 500 < 1000 and becomes
    // 900; an offset of 850 gives 1050 and stays, so the frame ends at 950.
    if (s.EdgeLines && !full) {
      for (int r = 0; r < t.record.count; ++r) {
        const RecordRecord& rec = t.record.rec[r];
        if (rec.Owner != si) continue;
        if (down ? s.Y1 + s.CurrentOffset + rec.Y2 - rec.Y1 + 1 < s.Y2
                 : s.X1 + s.CurrentOffset + rec.X2 - rec.X1 + 1 < s.X2)
          s.CurrentOffset = down ? s.Y2 - s.Y1 : s.X2 - s.X1;
        break;
      }
    }
    const int x = down ? s.X2 : s.X1 + s.CurrentOffset;
    const int y = down ? s.Y1 + s.CurrentOffset : s.Y2;
    if (!AddSubFormFrameOne(si, x, y)) return 0;
  }
  for (int si = 0; si < t.subform.count; ++si) {
    const SubFormRecord& s = t.subform.rec[si];
    if (s.FrameKind != 1 || s.FrameCorners == 0 || s.CurrentOffset == -1) continue;
    const bool down = s.Direction != 0;
    const int R = s.FrameRadius;
    const int C = static_cast<int>(s.FrameCorners);
    // The end reached along the direction, after the jump to full size the first pass may have
    // made. Record objects near it lie on the closing edge.
    const int E = (down ? s.Y1 : s.X1) + s.CurrentOffset;
    auto near = [](int a, int b) { return Near(a, b, 20); };
    for (int i = 0; i < t.box.count; ++i) {
      BoxRecord& b = t.box.rec[i];
      if (b.Added != kByRecord && b.Added != kRecordFrame) continue;
      // Corner bits are 1 top left, 2 top right, 4 bottom left, 8 bottom right. A box spanning the
      // SubForm takes both closing corners (12 down, 10 across), a box at one side takes that
      // side's bit: with C 15, a last cell at the left edge gets 4. -1 means no corner touched,
      // while 0 is a result that clears the box's corners.
      int corners = -1;
      if (down && near(b.Y2, E)) {
        bool l = near(b.X1, s.X1), r = near(b.X2, s.X2);
        corners = l && r ? C & 12 : l ? C & 4 : r ? C & 8 : -1;
      } else if (!down && near(b.X2, E)) {
        bool top = near(b.Y1, s.Y1), bottom = near(b.Y2, s.Y2);
        corners = top && bottom ? C & 10 : top ? C & 2 : bottom ? C & 8 : -1;
      }
      if (corners < 0) continue;
      b.Corners = corners;
      b.CornerSize = R;
      b.CornerCut = static_cast<int32_t>(s.FrameExtra);
    }
    for (int i = 0; i < t.line.count; ++i) {
      LineRecord& l = t.line.rec[i];
      if (l.Added != kByRecord && l.Added != kRecordFrame) continue;
      if (down) {
        // Lines make room for the arc: a side rule stops R short of the end, and a closing rule is
        // pulled in by R at each end that meets a side. With R 20, a closing rule from 100 to 500
        // becomes 120 to 480.
        if (l.X1 == l.X2 && near(l.Y2, E) && (near(l.X1, s.X1) || near(l.X1, s.X2))) {
          l.Y2 -= R;
        } else if (l.Y1 == l.Y2 && near(l.Y2, E)) {
          if (near(l.X1, s.X1)) l.X1 += R;
          if (near(l.X2, s.X2)) l.X2 -= R;
        }
      } else {
        if (l.Y1 == l.Y2 && near(l.X2, E) && (near(l.Y1, s.Y1) || near(l.Y1, s.Y2))) {
          l.X2 -= R;
        } else if (l.X1 == l.X2 && near(l.X1, E)) {
          if (near(l.Y1, s.Y1)) l.Y1 += R;
          if (near(l.Y2, s.Y2)) l.Y2 -= R;
        }
      }
    }
  }
  return 1;
}

// --- Multi-part masks -------------------------------------------------------------------------

namespace {

// Remembers an object's 30 part digits and then zeroes them. The copy goes into the list first, so
// when memory runs out the mask is still as it was.
bool SaveObjectMask(char* mask, int kind, int index) {
  try {
    SavedMask m;
    m.kind = kind;
    m.index = index;
    memcpy(m.mask, mask, 30);
    Layout().masks.push_back(m);
  } catch (...) {
    return false;
  }
  memset(mask, '0', 30);
  return true;
}

template <typename T>
bool SaveHidden(Table<T>& t, int kind) {
  for (int i = 0; i < t.count; ++i)
    if (!t.rec[i].Printable && !SaveObjectMask(t.rec[i].Tsuzuri, kind, i)) return false;
  return true;
}

template <typename T>
void PutMask(Table<T>& t, const SavedMask& m) {
  // The index is checked because the table may have been cut back since the mask was saved.
  if (m.index >= 0 && m.index < t.count) memcpy(t.rec[m.index].Tsuzuri, m.mask, 30);
}

}  // namespace

// Clearing Printable alone is not relied on for a multi-part form: each hidden object also gets an
// all-zero mask here until RestoreObjectMasks puts the old one back. A second call before that
// would save the zeros as if they were the original masks.
int RemakeData4Tuzuri() {
  EngineTables& t = Tables();
  if (!t.loaded || LayoutParts() < 2 || !SubFormUsed()) return 1;
  Layout().masks.clear();
  // The numbers 0 to 5 are the kinds that RestoreObjectMasks switches on; the two lists must stay
  // in step. After a failure the masks saved so far remain listed and can still be restored.
  if (!SaveHidden(t.line, 0) || !SaveHidden(t.box, 1) || !SaveHidden(t.text, 2) ||
      !SaveHidden(t.field, 3) || !SaveHidden(t.bitmap, 4) || !SaveHidden(t.mask, 5))
    return 0;
  return 1;
}

void RestoreObjectMasks() {
  EngineTables& t = Tables();
  for (const SavedMask& m : Layout().masks) {
    switch (m.kind) {
      case 0:
        PutMask(t.line, m);
        break;
      case 1:
        PutMask(t.box, m);
        break;
      case 2:
        PutMask(t.text, m);
        break;
      case 3:
        PutMask(t.field, m);
        break;
      case 4:
        PutMask(t.bitmap, m);
        break;
      case 5:
        PutMask(t.mask, m);
        break;
      default:
        break;
    }
  }
  Layout().masks.clear();
  Layout().masks.shrink_to_fit();
}

// --- After the page ---------------------------------------------------------------------------

void RestoreFormParts() {
  // Added objects sit behind the form's own, so cutting each count back to own2 removes them
  // without moving a record. What the added fields hold in slots has to be released first, while
  // the old counts and slot starts still tell where it is.
  EngineTables& t = Tables();
  if (!t.loaded) return;  // hand-made tables have no own counts to go back to
  EngineState& st = State();
  const OwnCounts2& own = t.own2;
  if (t.field.count != own.Field) {
    // Cleaning starts at the lower of the form's own slot count and the first added field's slot:
    // with 12 own slots and a first added field at slot 10, it starts at 10.
    int from = own.Slots;
    if (t.field_slot_start && own.Field >= 0 && own.Field <= t.field.count)
      from = std::min(from, t.field_slot_start[own.Field]);
    for (int i = std::max(0, from); i < t.slot_count && i < st.slot_total; ++i) {
      FieldSlot& out = st.out_records[i];
      // The pointer is cleared along with the block, because the slot is used again by a later
      // page and must not release it twice.
      GMemFree(out.Attrs);
      out.Attrs = nullptr;
      out.AttrCount = 0;
      out.ResultExist = 0;
      out.str[0] = '\0';
      st.in_records[i].str[0] = '\0';
    }
    // Added fields never own a block: their pointers are the template's or none.
    for (int i = own.Field; i < t.field.count; ++i) {
      FieldRecord& f = t.field.rec[i];
      f.LinkDelimiters = nullptr;
      f.LayoutBuffer1 = f.LayoutBuffer2 = nullptr;
    }
  }
  if (t.mfield.count != own.mField && t.mfield_slot_start) {
    int from = own.mField <= t.mfield.count ? t.mfield_slot_start[own.mField] : 0;
    for (int b = from; b < st.mfield_total; ++b) {
      st.mfield_buffers[b].str[0] = '\0';
      st.mfield_buffers[b].Count = 0;
    }
  }
  t.slot_count = own.Slots;
  t.line.count = own.Line;
  t.box.count = own.Box;
  t.text.count = own.Text;
  t.field.count = own.Field;
  if (Build().layout.label_field_count) WorkTables().label_fields = own.Field;
  t.bitmap.count = own.Bitmap;
  t.fline.count = own.fLine;
  t.ftext.count = own.fText;
  t.fbox.count = own.fBox;
  t.mask.count = own.Mask;
  t.mfield.count = own.mField;
  t.subform.count = own.SubForm;
  t.record.count = own.Record;
  // Follows the new counts, so the slots are laid out for the form's own fields.
  RecomputeFieldSlots();
  RecomputeMFieldSlots();
  ForgetCopyCandidates();
  LayoutState& L = Layout();
  // The merge indexes hold positions in the Line table, and those past the new count no longer
  // exist.
  ForgetMergeIndexes();
  for (int i = 0; i < t.subform.count; ++i) t.subform.rec[i].Continuation = 0;
  for (int i = 0; i < t.field.count; ++i) t.field.rec[i].CopyState = 0;
  L.first_copied_field = 0;
  L.ref_record = -2;
}

namespace {

template <typename T>
void SaveMarks(const Table<T>& t, int own, std::vector<OwnMark>* marks) {
  marks->clear();
  for (int i = 0; i < std::min(own, t.count) && t.rec; ++i) {
    OwnMark m;
    memcpy(m.mask, t.rec[i].Tsuzuri, sizeof m.mask);
    m.printable = t.rec[i].Printable;
    marks->push_back(m);
  }
}

// Mark i belongs to record i, which holds as long as the form's own records keep their places at
// the front. An empty list leaves the table as it is.
template <typename T>
void PutMarks(Table<T>& t, const std::vector<OwnMark>& marks) {
  for (size_t i = 0; i < marks.size() && static_cast<int>(i) < t.count && t.rec; ++i) {
    memcpy(t.rec[i].Tsuzuri, marks[i].mask, sizeof marks[i].mask);
    t.rec[i].Printable = marks[i].printable;
  }
}

}  // namespace

void SaveOwnMarks() {
  EngineTables& t = Tables();
  LayoutState& L = Layout();
  for (std::vector<OwnMark>& m : L.own_marks) m.clear();
  // Without SubForms the lists stay empty, and ResetSubFormState then has no marks to put back.
  if (t.subform.count <= 0) return;
  try {
    SaveMarks(t.line, t.own2.Line, &L.own_marks[0]);
    SaveMarks(t.box, t.own2.Box, &L.own_marks[1]);
    SaveMarks(t.text, t.own2.Text, &L.own_marks[2]);
    SaveMarks(t.field, t.own2.Field, &L.own_marks[3]);
    SaveMarks(t.bitmap, t.own2.Bitmap, &L.own_marks[4]);
    SaveMarks(t.mask, t.own2.Mask, &L.own_marks[5]);
  } catch (...) {
    // A partial set is dropped, so a later reset does not restore some tables and leave others.
    for (std::vector<OwnMark>& m : L.own_marks) m.clear();
    SetErrStatus(paxabi::kNoMemory, "");
  }
}

void ResetSubFormState() {
  EngineTables& t = Tables();
  if (!t.loaded) return;
  LayoutState& L = Layout();
  // The form's own objects as read: templates shown, no field copied away.
  PutMarks(t.line, L.own_marks[0]);
  PutMarks(t.box, L.own_marks[1]);
  PutMarks(t.text, L.own_marks[2]);
  PutMarks(t.field, L.own_marks[3]);
  PutMarks(t.bitmap, L.own_marks[4]);
  PutMarks(t.mask, L.own_marks[5]);
  for (int i = 0; i < std::min(t.own2.Field, t.field.count); ++i) t.field.rec[i].CopiedAway = 0;
  // Comes after the marks are put back, since those would otherwise show the SubForms' objects
  // again.
  for (int i = 0; i < t.subform.count; ++i) {
    SubFormRecord& s = t.subform.rec[i];
    s.CurrentOffset = -1;
    s.LastRecord = -1;
    // An on-demand SubForm is hidden again until a page selects it.
    MarkSubFormObjects(i, '0');
  }
  L.offset_x = L.offset_y = 0;
  L.exact_x = L.exact_y = 0;
  L.records_placed = 0;
  L.pending_growth = 0;
  L.reserved.clear();
  // Undoes the stretch made by FinishSubForms, which saves one end per object: SavedEnd1 for X2 or
  // SavedEnd2 for Y2. A Line stretched from 800 to 950 goes back to 800.
  for (int i = 0; i < t.line.count; ++i) {
    LineRecord& l = t.line.rec[i];
    if (l.SavedEnd1 != -9999)
      l.X2 = l.SavedEnd1;
    else if (l.SavedEnd2 != -9999)
      l.Y2 = l.SavedEnd2;
  }
  for (int i = 0; i < t.box.count; ++i) {
    BoxRecord& b = t.box.rec[i];
    if (b.SavedEnd1 != -9999)
      b.X2 = b.SavedEnd1;
    else if (b.SavedEnd2 != -9999)
      b.Y2 = b.SavedEnd2;
  }
  L.current_subform = -1;
  L.current_record = 0;
  State().layout_page_pending = false;
}

void ReloadFormAfterPage() {
  const PageRecord& page = Tables().page;
  if (page.NextForm[0] == '\0' || State().calc_switch == 0) return;
  // The status of the finished page is kept across the load, whose own result is not passed on.
  const int status = State().status;
  // NextForm may fill its array without a terminator, hence the bounded length. The copy also
  // keeps the name independent of the page record while the next form loads.
  std::string next(page.NextForm, strnlen(page.NextForm, sizeof page.NextForm));
  int pid = static_cast<int>(plat::ProcessId());
  if (pid < 0) pid = -pid;
  EngineLog(8, "KySetForm(%d,%s,7) Call Start ...\r\n", pid, next.c_str());
  CallKySetForm(next.c_str(), 7);
  State().status = status;
}

// --- Test print -------------------------------------------------------------------------------

int TestPrintSubFormFrames() {
  // Shows each SubForm at full size and each Record once at its designed place, with no data laid
  // out. On 0 the frames already added stay in the tables until UndoTestPrintFrames cuts them off.
  EngineTables& t = Tables();
  LayoutState& L = Layout();
  for (int s = 0; s < t.subform.count; ++s) {
    MarkSubFormObjects(s, '1');
    const SubFormRecord S = t.subform.rec[s];
    if (!AddSubFormFrameOne(s, S.X2, S.Y2)) {
      SetErrStatus(paxabi::kNoMemory, "");
      return 0;
    }
  }
  for (int r = 0; r < t.record.count; ++r) {
    const RecordRecord R = t.record.rec[r];
    const SubFormRecord* s = SubFormAt(R.Owner);
    if (!s) continue;
    L.offset_x = L.offset_y = 0;
    L.exact_x = L.exact_y = 0;
    // The offset along the SubForm's direction is what places a Record's frame, so it is set to
    // the Record's own start.
    if (s->Direction != 0)
      L.offset_y = R.Y1;
    else
      L.offset_x = R.X1;
    if (!AddRecordFrame(r, R.Owner) || (R.Alternate && !AddRecordBox(r, R.Owner))) {
      SetErrStatus(paxabi::kNoMemory, "");
      return 0;
    }
  }
  L.offset_x = L.offset_y = 0;
  return 1;
}

void UndoTestPrintFrames() {
  EngineTables& t = Tables();
  for (int s = 0; s < t.subform.count; ++s) MarkSubFormObjects(s, '0');
  ForgetCopyCandidates();
  t.line.count = t.own2.Line;
  t.box.count = t.own2.Box;
}

// --- Figures to form overlay ------------------------------------------------------------------

namespace {

bool FigToFormOn() {
  // Read once per process, so a change to the INI file takes effect at the next start; a missing
  // entry means off.
  static int value = plat::GetProfileInt("QZREPORT.INI", "ReportWriter", "FigToForm", 0);
  return value != 0;
}

// The copy lines of these three are written only with [Debug] Debug ON, as those of CopyParts.
void CopyFLines(const Rect& g, int dx, int dy) {
  Table<FLineRecord>& t = Tables().fline;
  std::vector<Rect> hits;
  std::vector<int> idx;
  for (int i = 0; i < t.count; ++i) {
    Rect out;
    // The copy takes the rectangle handed back by the region test, not the line's own ends. Hits
    // are gathered before anything is appended, so one call does not copy its own copies.
    if (IsRectInRegion(GetFLineRect(i), g, &out)) hits.push_back(out), idx.push_back(i);
  }
  if (!ExpandTable(t, static_cast<int>(hits.size()))) {
    SetErrStatus(paxabi::kNoMemory, "");
    t.count = 0;
    return;
  }
  for (size_t k = 0; k < hits.size(); ++k) {
    const int n = t.count;
    FLineRecord& c = t.rec[n];
    c = t.rec[idx[k]];
    c.X1 = hits[k].x1 + dx, c.Y1 = hits[k].y1 + dy, c.X2 = hits[k].x2 + dx, c.Y2 = hits[k].y2 + dy;
    ++t.count;
    if (State().debug_on) {
      const FLineRecord& s = t.rec[idx[k]];
      EngineLog(8, "fLINE copy Idx=[%d]<--[%d], Coord=[%d,%d,%d,%d] <-- [%d,%d,%d,%d]\r\n", idx[k],
                n, c.X1, c.Y1, c.X2, c.Y2, s.X1, s.Y1, s.X2, s.Y2);
    }
  }
}

void CopyFBoxes(const Rect& g, int dx, int dy) {
  Table<FBoxRecord>& t = Tables().fbox;
  std::vector<int> idx;
  for (int i = 0; i < t.count; ++i)
    if (IsRectInRegion(GetFBoxRect(i), g, nullptr)) idx.push_back(i);
  if (!ExpandTable(t, static_cast<int>(idx.size()))) {
    SetErrStatus(paxabi::kNoMemory, "");
    t.count = 0;
    return;
  }
  // Unlike the lines, a box is copied whole, moved by the shift. Room for the full list was made
  // above, so the references stay valid while the count rises.
  for (int i : idx) {
    const int n = t.count;
    FBoxRecord& c = t.rec[n];
    c = t.rec[i];
    c.X1 += dx, c.Y1 += dy, c.X2 += dx, c.Y2 += dy;
    ++t.count;
    if (State().debug_on) {
      const FBoxRecord& s = t.rec[i];
      EngineLog(8, "fBOX copy Idx=[%d]<--[%d], Coord=[%d,%d,%d,%d] <-- [%d,%d,%d,%d]\r\n", i, n,
                c.X1, c.Y1, c.X2, c.Y2, s.X1, s.Y1, s.X2, s.Y2);
    }
  }
}

void CopyFTexts(const Rect& g, int dx, int dy) {
  Table<FTextRecord>& t = Tables().ftext;
  std::vector<int> idx;
  for (int i = 0; i < t.count; ++i)
    if (IsRectInRegion(GetFTextRect(i), g, nullptr)) idx.push_back(i);
  if (!ExpandTable(t, static_cast<int>(idx.size()))) {
    SetErrStatus(paxabi::kNoMemory, "");
    t.count = 0;
    return;
  }
  for (int i : idx) {
    const int n = t.count;
    FTextRecord& c = t.rec[n];
    c = t.rec[i];
    c.X += dx, c.Y += dy;
    // EndPos lies on the axis the text runs along, so it takes that axis's shift: a vertical text
    // with Y 100 and EndPos 180 moved down by 50 gets 150 and 230.
    c.EndPos += c.Direction != 0 ? dy : dx;
    ++t.count;
    if (State().debug_on)
      EngineLog(8, "fTEXT copy Str=[%s], Idx=[%d]<--[%d]\r\n", c.Text, i, n);
  }
}

}  // namespace

// Moves the page's boxes, lines and texts into the form overlay and repeats them there at the
// Record's pitch until the SubForm is full. This needs exactly one SubForm with EdgeLines, one
// Record and a single part; otherwise the tables stay as read.
void FigureToForm() {
  if (!FigToFormOn()) return;
  EngineTables& t = Tables();
  EngineLog(8, "[TryFigureTo...] First ifl,ifb,ift=[%d,%d,%d], il,ib,it=[%d,%d,%d]", t.fline.count,
            t.fbox.count, t.ftext.count, t.line.count, t.box.count, t.text.count);
  if (t.subform.count != 1 || t.record.count != 1 || LayoutParts() > 1 ||
      !t.subform.rec[0].EdgeLines)
    return;
  if (!ExpandTable(t.fbox, t.box.count)) {
    SetErrStatus(paxabi::kNoMemory, "");
    t.fbox.count = t.box.count = 0;
    return;
  }
  for (int i = 0; i < t.box.count; ++i) {
    const BoxRecord& b = t.box.rec[i];
    FBoxRecord& f = t.fbox.rec[t.fbox.count++];
    // Filled by position, so the order must match the fields of FBoxRecord, where the corners come
    // before Paint, unlike an order taken from the drawing code.
    f = FBoxRecord{b.LineType,    b.LineWidth,      b.X1,           b.Y1,    b.X2,   b.Y2,
                   b.Corners,     b.CornerSize,     b.Paint,        b.Frame, b.Tint, b.CornerCut,
                   b.WidthDirect, b.FrameColourKey, b.FillColourKey};
  }
  // The source count drops to 0 once the figures are in the overlay, or they would print twice.
  t.box.count = 0;
  if (!ExpandTable(t.fline, t.line.count)) {
    SetErrStatus(paxabi::kNoMemory, "");
    t.fline.count = t.line.count = 0;
    return;
  }
  for (int i = 0; i < t.line.count; ++i) {
    const LineRecord& l = t.line.rec[i];
    t.fline.rec[t.fline.count++] =
        FLineRecord{l.LineType, l.LineWidth, l.X1, l.Y1, l.X2, l.Y2, l.WidthDirect, l.ColourKey};
  }
  t.line.count = 0;
  if (!ExpandTable(t.ftext, t.text.count)) {
    SetErrStatus(paxabi::kNoMemory, "");
    t.ftext.count = t.text.count = 0;
    return;
  }
  for (int i = 0; i < t.text.count; ++i) {
    const TextRecord& x = t.text.rec[i];
    FTextRecord& f = t.ftext.rec[t.ftext.count++];
    f = FTextRecord{};
    f.ZenFont = x.ZenFont, f.TateBaiNum = x.TateBaiNum, f.TateBaiDen = x.TateBaiDen;
    f.YokoBaiNum = x.YokoBaiNum, f.YokoBaiDen = x.YokoBaiDen, f.EndPos = x.EndPos;
    f.Direction = x.Direction, f.X = x.X, f.Y = x.Y, f.Size = x.Size, f.Meido = x.Meido;
    f.Bold = x.Bold, f.Italic = x.Italic, f.OutLine = x.OutLine, f.Shadow = x.Shadow;
    memcpy(f.Text, x.Text, sizeof f.Text);
    f.Rotation = x.Rotation, f.HanFont = x.HanFont, f.MinusFlg = x.MinusFlg;
    f.ColourKey = x.ColourKey;
  }
  t.text.count = 0;
  const SubFormRecord& s = t.subform.rec[0];
  const RecordRecord& r = t.record.rec[0];
  const bool down = s.Direction != 0;
  // The Record's rectangle is relative to the SubForm, so the SubForm's origin is added to get
  // page coordinates.
  const Rect g{s.X1 + r.X1, s.Y1 + r.Y1, s.X1 + r.X2, s.Y1 + r.Y2};
  double pos = down ? r.Y1 : r.X1;
  const double p = GetRecordPitch(0, 1);
  // A pitch of 0 would repeat for ever; such a Record has nothing to repeat.
  for (int n = 0; p > 0 && n < 100000; ++n) {
    // Stops when the next copy would pass the SubForm's end. With Y1 100, Y2 1000, a Record
    // starting at 0 and a pitch of 200, positions 200, 400 and 600 are copied, while 800 would end
    // at 1100.
    pos += p;
    if (down ? s.Y2 < p + s.Y1 + pos : s.X2 < s.X1 + static_cast<int>(pos) + p) break;
    // The running position keeps its fraction and is cut to whole dots here: a pitch of 33.4 from
    // 0 gives 33, 66 and 100, where adding up whole dots would give 99.
    int shift = static_cast<int>(pos) - s.StartOffset;
    CopyFLines(g, down ? 0 : shift, down ? shift : 0);
    CopyFBoxes(g, down ? 0 : shift, down ? shift : 0);
    CopyFTexts(g, down ? 0 : shift, down ? shift : 0);
  }
  // RestoreFormParts goes back to these counts after a page. With the old ones it would bring the
  // moved figures back and cut the new overlay copies off.
  t.own2.Box = t.own1.Box = t.box.count;
  t.own2.Line = t.own1.Line = t.line.count;
  t.own2.Text = t.own1.Text = t.text.count;
  t.own2.fBox = t.fbox.count;
  t.own2.fText = t.own1.fText = t.ftext.count;
  t.own2.fLine = t.fline.count;
  EngineLog(8, "[TryFigureTo...] Last ifl,ifb,ift=[%d,%d,%d], il,ib,it=[%d,%d,%d]", t.fline.count,
            t.fbox.count, t.ftext.count, t.line.count, t.box.count, t.text.count);
}

}  // namespace engine
