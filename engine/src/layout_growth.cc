// The steps that make the ruled lines agree with what a page actually filled: the stretch of
// a Record whose growing field took more lines (ReLocationLine), and the last processing
// before a page: empty Records to the end of a SubForm, edge boxes and lines reaching the
// last Record, merged cells of a repeated field with the boxes and rules cut out of the merged
// area, frame lines the SubForm frame covers, lines of zero length, and the pieces of rules
// above the first Record. Everything changed here is undone after the page.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "abi/status.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "layout_state.h"

namespace engine {

namespace {

constexpr int kNear = 12;  // cell tolerance of the merge and of the corner list

// Printable is cleared in either case, the mask only when SingleMaskPart() holds. For a form of
// several parts RemakeData4Tuzuri zeroes the mask later and remembers it, so the original digits
// must still be there.
void Hide(char* mask, size_t room, uint8_t* printable) {
  if (SingleMaskPart()) SetMask(mask, room, '0');
  *printable = 0;
}

// A line of zero length is both horizontal and vertical by these tests, so code that sorts lines
// by orientation has to rule out IsPoint first.
bool Horizontal(const LineRecord& l) { return l.Y1 == l.Y2; }
bool Vertical(const LineRecord& l) { return l.X1 == l.X2; }
bool IsPoint(const LineRecord& l) { return l.X1 == l.X2 && l.Y1 == l.Y2; }

// Appends the pieces made by a step to the Line table.
bool AppendPieces(const std::vector<LineRecord>& pieces) {
  // Steps collect their pieces in a vector and append them here once they have finished walking
  // the table, because growing it can move the records they hold references to. Room for the whole
  // list is made first, so the pieces go in together or not at all.
  EngineTables& t = Tables();
  if (pieces.empty()) return true;
  if (!ExpandLineTable(static_cast<int>(pieces.size()))) return false;
  for (const LineRecord& p : pieces) t.line.rec[t.line.count++] = p;
  return true;
}

}  // namespace

// Makes the Record just placed taller by pending_growth: its frame boxes and side rules get
// longer, its bottom rules move down. It works down the page only and returns 0 for a SubForm that
// fills to the right. record_top and record_bottom must still hold the values from before the
// growth, as the lines are recognised by them.
int ReLocationLine() {
  EngineTables& t = Tables();
  LayoutState& L = Layout();
  // current_subform counts from 1; 0 or the -1 left by a reset falls back to the first SubForm.
  const SubFormRecord* s = SubFormAt(L.current_subform > 0 ? L.current_subform - 1 : 0);
  EngineLog(8, "<ReLocationLine...> nMaxAddH=[%d]\r\n", L.pending_growth);
  if (!s || s->Direction == 0) return 0;
  const int grow = L.pending_growth;
  L.record_extent += grow;
  for (int i = 0; i < t.box.count; ++i) {
    BoxRecord& b = t.box.rec[i];
    if (b.Added != kRecordFrame || b.FrameRecord != L.records_placed) continue;
    // Boxes lying exactly on the frame grow with it. They are found by comparing all four
    // coordinates, so this loop has to run before the frame's own Y2 changes.
    for (int k = 0; k < t.box.count; ++k) {
      BoxRecord& o = t.box.rec[k];
      if (k == i || !o.Printable) continue;
      if (o.X1 == b.X1 && o.X2 == b.X2 && o.Y1 == b.Y1 && o.Y2 == b.Y2)
        o.Y2 = o.Y1 + L.record_extent - 1;
    }
    // The far edge is inclusive: with Y1 100, an extent of 50 ends at 149, and a growth of 20
    // makes that 169.
    b.Y2 = b.Y1 + L.record_extent - 1;
  }
  for (int i = 0; i < t.line.count; ++i) {
    LineRecord& l = t.line.rec[i];
    if (l.Added == kOwn || !l.Printable || l.X1 < s->X1 || l.X1 > s->X2) continue;
    // Three cases: a vertical that ran the Record's full height is lengthened, a frame rule on the
    // old bottom moves down whole, and what else belongs to this Record's frame is set anew from
    // the extent, apart from the top rule, which stays.
    if (l.Added != kRecordFrame && Vertical(l) && Near(l.Y1, L.record_top, 4) &&
        Near(l.Y2, L.record_bottom, 4)) {
      l.Y2 += grow;
    } else if (l.Added >= kRecordFrame && Horizontal(l) && Near(l.Y1, L.record_bottom, 4)) {
      l.Y1 += grow;
      l.Y2 += grow;
    } else if (l.Added == kRecordFrame && l.FrameRecord == L.records_placed) {
      if (Horizontal(l) && l.Y1 == L.record_top) continue;
      if (Vertical(l)) {
        l.Y2 = l.Y1 + L.record_extent - 1;
      } else {
        l.Y1 = l.Y2 = L.record_top + L.record_extent - 1;
      }
    }
  }
  return 1;
}

namespace {

// Completes each EdgeLines SubForm that the page has used: the first Record of it with flag bit 2
// is placed again and again until no more fit, then the SubForm's edge box and edge lines are
// stretched to the end reached. A SubForm already full goes straight to the stretch.
void FinishSubForms() {
  EngineTables& t = Tables();
  LayoutState& L = Layout();
  for (int si = 0; si < t.subform.count; ++si) {
    if (!t.subform.rec[si].EdgeLines || t.subform.rec[si].CurrentOffset == -1) continue;
    {
      const SubFormRecord& s = t.subform.rec[si];
      const bool down = s.Direction != 0;
      bool full = down ? s.Y1 + s.CurrentOffset >= s.Y2 : s.X1 + s.CurrentOffset >= s.X2;
      int fill = -1;
      for (int r = 0; r < t.record.count && !full; ++r)
        if (t.record.rec[r].Owner == si && (t.record.rec[r].Flags & 2)) {
          fill = r;
          break;
        }
      if (fill >= 0 && GetRecordPitch(fill, si + 1) > 0) {
        // The status is set to 0 so the loop below can run until SelectRecord reports a negative
        // one. If that is -133, the earlier status comes back; another error stays for the caller.
        const int remembered = State().status;
        State().status = 0;
        // The layout position is set to where this SubForm stopped, in whole dots and exactly, as
        // the shared state may still describe the SubForm filled last.
        L.current_subform = si + 1;
        L.offset_x = L.offset_y = 0;
        L.exact_x = L.exact_y = 0;
        (down ? L.offset_y : L.offset_x) = s.CurrentOffset;
        (down ? L.exact_y : L.exact_x) = s.ExactOffset;
        if (down)
          EngineLog(8, "\x8D\xC5\x8C\xE3\x8F\x88\x97\x9D Name=[%s], Offset=[%d]", s.Name,
                    s.CurrentOffset);
        // A copy of the name, bounded because the array may have no terminator, and still valid
        // should the Record table change during SelectRecord.
        const std::string name(t.record.rec[fill].Name,
                               strnlen(t.record.rec[fill].Name, sizeof t.record.rec[fill].Name));
        for (int n = 0; n < kMaxFillRecords && State().status >= 0; ++n)
          SelectRecord(name.c_str(), 0, true);
        if (State().status == -133) State().status = remembered;
      }
    }
    // Fetched again after the filling, since CurrentOffset has moved on with the Records placed.
    const SubFormRecord& s = t.subform.rec[si];
    const bool down = s.Direction != 0;
    const int end = (down ? s.Y1 : s.X1) + s.CurrentOffset;
    // One edge box per SubForm is stretched, the first found, while the loop below takes each edge
    // line. A far edge at 400 with the end at 650 saves 400 and moves to 650; an edge already past
    // the end is left alone. ResetSubFormState puts the saved end back.
    for (int i = 0; i < t.box.count; ++i) {
      BoxRecord& b = t.box.rec[i];
      if (!b.IsSubFormEdge || b.OwnerSubForm != si) continue;
      int& far = down ? b.Y2 : b.X2;
      if (far < end) {
        (down ? b.SavedEnd2 : b.SavedEnd1) = far;
        far = end;
      }
      break;
    }
    for (int i = 0; i < t.line.count; ++i) {
      LineRecord& l = t.line.rec[i];
      if (!l.IsSubFormEdge || l.OwnerSubForm != si) continue;
      int& far = down ? l.Y2 : l.X2;
      if (far < end) {
        (down ? l.SavedEnd2 : l.SavedEnd1) = far;
        far = end;
      }
    }
  }
}

// A rounded box frame already draws the closing edge, so the last Record frame rule lying on it is
// hidden. It uses CurrentOffset and therefore has to follow FinishSubForms.
void LayoutLastStep() {
  EngineTables& t = Tables();
  for (int si = 0; si < t.subform.count; ++si) {
    const SubFormRecord& s = t.subform.rec[si];
    if (s.FrameKind != 1 || s.FrameCorners == 0) continue;
    const bool down = s.Direction != 0;
    int best = -1;
    for (int i = 0; i < t.line.count; ++i) {
      const LineRecord& l = t.line.rec[i];
      if (!l.Printable || l.Added != kRecordFrame || l.OwnerSubForm != si) continue;
      if (down ? !Horizontal(l) : !Vertical(l)) continue;
      // Keeps the rule furthest along the direction; on a tie the earlier one in the table stays.
      if (best < 0 || (down ? l.Y1 > t.line.rec[best].Y1 : l.X1 > t.line.rec[best].X1)) best = i;
    }
    if (best < 0) continue;
    LineRecord& l = t.line.rec[best];
    int edge = (down ? s.Y1 : s.X1) + s.CurrentOffset;
    // A rule up to 12 dots from the end counts as lying on it; 13 dots away it still prints.
    if (std::abs((down ? l.Y1 : l.X1) - edge) < 13) Hide(l.Tsuzuri, sizeof l.Tsuzuri, &l.Printable);
  }
}

void DropZeroLengthLines() {
  EngineTables& t = Tables();
  for (int i = 0; i < t.line.count; ++i) {
    LineRecord& l = t.line.rec[i];
    // The Line is hidden, not taken out, so the positions of the others stay valid for the
    // indexes.
    if (l.Added != kOwn && IsPoint(l)) Hide(l.Tsuzuri, sizeof l.Tsuzuri, &l.Printable);
  }
}

// Rules of a SubForm that run along its direction are needed above the first Record even where the
// original is hidden. For each one that crosses the start of the first Record, a visible copy
// ending there is added. With Y1 200 and StartOffset 50, a rule from 190 to 600 gives a piece from
// 190 to 250.
void AdjustSubFormEdgeLines() {
  EngineTables& t = Tables();
  std::vector<LineRecord> pieces;
  for (int j = 0; j < t.subform.count; ++j) {
    const SubFormRecord& s = t.subform.rec[j];
    // The area begins 12 dots above the SubForm, so a rule starting slightly higher is still
    // found.
    const Rect area{s.X1, s.Y1 - 12, s.X2, s.Y2};
    const bool down = s.Direction != 0;
    const int m = (down ? s.Y1 : s.X1) + s.StartOffset;
    for (int k = 0; k < t.line.count; ++k) {
      const LineRecord& l = t.line.rec[k];
      if (!IsRectInRegion(GetLineRect(k), area, nullptr)) continue;
      LineRecord p = l;
      if (down && Vertical(l) && l.Y1 < m && m <= l.Y2) {
        p.Y2 = m;
      } else if (!down && Horizontal(l) && l.X1 < m && m <= l.X2) {
        p.X2 = m;
      } else {
        continue;
      }
      p.Printable = 1;
      if (SingleMaskPart()) SetMask(p.Tsuzuri, sizeof p.Tsuzuri, '1');
      try {
        // Collected first, as appending now could move the Line that l refers to and would offer
        // the new pieces to the next SubForm's scan.
        pieces.push_back(p);
      } catch (...) {
        return SetErrStatus(paxabi::kNoMemory, "");
      }
    }
  }
  if (!AppendPieces(pieces)) SetErrStatus(paxabi::kNoMemory, "");
}

// --- Corner list ----------------------------------------------------------------------------

struct CornerSet {
  std::vector<CornerPoint>* list;
  std::unordered_set<uint64_t> seen;
  // Adds a point unless one with the same clamped coordinates is already there, so the kind of the
  // first caller stays. The key holds x in the high and y in the low 32 bits; the cast through
  // uint32_t keeps a y of -1 from spreading its sign over x.
  void Add(int x, int y, int kind) {
    x = std::clamp(x, -kMaxOffset, kMaxOffset);
    y = std::clamp(y, -kMaxOffset, kMaxOffset);
    uint64_t key =
        (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
    if (seen.insert(key).second) list->push_back({x, y, kind});
  }
};

// The boxes' part of the corner list. Each rule is a pair test (a box against every Line, every
// box against every other box), answered here through sorted indexes and sweeps so the cost
// follows the points made rather than boxes x boxes: a report of hundreds of Record frames in
// one column has as many distinct points as frames, but every pair of them is "near".
void AddBoxCorners(CornerSet& set, const std::vector<int>& horizontals,
                   const std::vector<int>& verticals) {
  // Adds the points the visible boxes make by themselves, with the Lines and with each other. The
  // kind tells which rule found a point and is used in the log of a merge.
  const EngineTables& t = Tables();
  const auto& box = t.box.rec;
  const auto& line = t.line.rec;
  auto near = [](int a, int b) { return Near(a, b, kNear); };
  std::vector<int> boxes;
  for (int i = 0; i < t.box.count; ++i)
    if (box[i].Printable) boxes.push_back(i);
  for (int i : boxes) {
    const BoxRecord& b = box[i];
    set.Add(b.X1, b.Y1, 1), set.Add(b.X2, b.Y1, 1), set.Add(b.X1, b.Y2, 1), set.Add(b.X2, b.Y2, 1);
  }

  // A horizontal Line whose y lies in the box's span and that crosses or nears its left or right
  // edge: the horizontals of that span, by y.
  std::vector<int> by_y = horizontals;
  std::sort(by_y.begin(), by_y.end(), [&](int a, int b) { return line[a].Y1 < line[b].Y1; });
  for (int i : boxes) {
    const BoxRecord& b = box[i];
    // Starts at the first horizontal at or below the box's top and goes on to its bottom, both
    // included, so rules lying on those edges count too.
    auto from = std::lower_bound(by_y.begin(), by_y.end(), b.Y1,
                                 [&](int k, int y) { return line[k].Y1 < y; });
    for (auto it = from; it != by_y.end() && line[*it].Y1 <= b.Y2; ++it) {
      const LineRecord& l = line[*it];
      if ((l.X1 < b.X1 && b.X1 < l.X2) || near(l.X1, b.X1) || near(l.X2, b.X1))
        set.Add(b.X1, l.Y1, 1);
      if ((l.X1 < b.X2 && b.X2 < l.X2) || near(l.X1, b.X2) || near(l.X2, b.X2))
        set.Add(b.X2, l.Y1, 3);
    }
  }

  // A vertical Line crossing or nearing a box's top or bottom edge, its x within the box: a
  // sweep down the page over the verticals that reach the edge's y (within 12 dots).
  struct Edge {
    int y, box, kind;
  };
  std::vector<Edge> edges;
  // Kind 2 marks a top edge and kind 4 a bottom edge. Sorting by y lets both sweeps below go
  // through the page once.
  for (int i : boxes) edges.push_back({box[i].Y1, i, 2}), edges.push_back({box[i].Y2, i, 4});
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y < b.y; });
  // A Line may be stored with its lower end first, so the ends are ordered here. The 64-bit values
  // keep the tolerance from overflowing.
  auto top = [&](int k) { return static_cast<int64_t>(std::min(line[k].Y1, line[k].Y2)); };
  auto bottom = [&](int k) { return static_cast<int64_t>(std::max(line[k].Y1, line[k].Y2)); };
  std::vector<int> down = verticals;
  std::sort(down.begin(), down.end(), [&](int a, int b) { return top(a) < top(b); });
  std::vector<int> active;
  size_t next = 0;
  for (const Edge& e : edges) {
    while (next < down.size() && top(down[next]) - kNear <= e.y) active.push_back(down[next++]);
    const BoxRecord& b = box[e.box];
    for (size_t a = 0; a < active.size();) {
      const LineRecord& l = line[active[a]];
      // The edges come in rising y, so a vertical that ends too far above this one cannot reach a
      // later one and is dropped. A vertical from 100 to 200 is active for edges from 88 to 212.
      // The last entry takes the freed place, which is why the index does not advance.
      if (bottom(active[a]) + kNear < e.y) {
        active[a] = active.back();
        active.pop_back();
        continue;
      }
      ++a;
      if (l.X1 < b.X1 || l.X1 > b.X2) continue;
      if ((l.Y1 < e.y && e.y < l.Y2) || near(l.Y1, e.y) || near(l.Y2, e.y))
        set.Add(l.X1, e.y, e.kind);
    }
  }

  // Two boxes whose edges meet (within 12 dots): for each distinct edge value v of the boxes,
  // the boxes with an edge of the same direction near v give their ends on v's line. A box
  // alone on its value does not meet itself.
  auto meet = [&](auto key, auto end1, auto end2, int kind, bool vertical_edge) {
    // Takes one kind of edge as the key and compares it with both edges of the boxes in that
    // direction, so a left edge also meets the right edge of a neighbour.
    std::vector<std::pair<int, int>> ends;  // (edge value, box), both edges of each box
    for (int o : boxes) ends.push_back({end1(box[o]), o}), ends.push_back({end2(box[o]), o});
    std::sort(ends.begin(), ends.end());
    std::vector<std::pair<int, int>> keys;  // (key value, box)
    for (int i : boxes) keys.push_back({key(box[i]), i});
    std::sort(keys.begin(), keys.end());
    // Boxes with the same key value are handled as one group, which keeps a long column of equal
    // frames from being compared pair by pair.
    for (size_t g = 0; g < keys.size();) {
      size_t h = g;
      while (h < keys.size() && keys[h].first == keys[g].first) ++h;
      const int v = keys[g].first;
      const int alone = h - g == 1 ? keys[g].second : -1;
      // The search pair uses the smallest int as its box number, so no entry at the lowest value
      // is passed over. For v 100 it covers the edges from 88 to 112.
      auto lo = std::lower_bound(ends.begin(), ends.end(),
                                 std::make_pair(Saturate(static_cast<int64_t>(v) - kNear),
                                                std::numeric_limits<int>::min()));
      for (auto it = lo; it != ends.end() && it->first <= static_cast<int64_t>(v) + kNear; ++it) {
        if (it->second == alone || !near(v, it->first)) continue;
        const BoxRecord& o = box[it->second];
        if (vertical_edge)
          set.Add(v, o.Y1, kind), set.Add(v, o.Y2, kind);
        else
          set.Add(o.X1, v, kind), set.Add(o.X2, v, kind);
      }
      g = h;
    }
  };
  auto x1 = [](const BoxRecord& b) { return b.X1; };
  auto x2 = [](const BoxRecord& b) { return b.X2; };
  auto y1 = [](const BoxRecord& b) { return b.Y1; };
  auto y2 = [](const BoxRecord& b) { return b.Y2; };
  meet(x1, x1, x2, 5, true);
  meet(x2, x1, x2, 6, true);
  meet(y1, y1, y2, 7, false);
  meet(y2, y1, y2, 8, false);

  // Where another box's vertical edge crosses a box's top or bottom edge strictly inside both:
  // a sweep down the page over the boxes whose span holds the edge's y.
  std::vector<int> spans = boxes;
  std::sort(spans.begin(), spans.end(), [&](int a, int b) { return box[a].Y1 < box[b].Y1; });
  active.clear();
  next = 0;
  // Entry needs the top strictly above the edge and exit comes as soon as the bottom reaches it,
  // so touching boxes make no point here and a box does not pair with its own edges.
  for (const Edge& e : edges) {
    while (next < spans.size() && box[spans[next]].Y1 < e.y) active.push_back(spans[next++]);
    const BoxRecord& b = box[e.box];
    for (size_t a = 0; a < active.size();) {
      const BoxRecord& o = box[active[a]];
      if (o.Y2 <= e.y) {
        active[a] = active.back();
        active.pop_back();
        continue;
      }
      ++a;
      for (int ox : {o.X1, o.X2})
        if (b.X1 < ox && ox < b.X2) set.Add(ox, e.y, 8);
    }
  }
}

bool CollectBoxCorners() {
  LayoutState& L = Layout();
  // The list is built at the first merge of a page and kept until ForgetMergeIndexes. Later merges
  // on that page therefore see the corners as they were before earlier merges hid boxes and cut
  // Lines.
  if (L.corners_built) return true;
  EngineTables& t = Tables();
  try {
    L.corners.clear();
    L.corners.reserve(100);
    CornerSet set{&L.corners, {}};
    auto near = [](int a, int b) { return Near(a, b, kNear); };
    std::vector<int> verticals, horizontals;
    for (int j = 0; j < t.line.count; ++j) {
      const LineRecord& l = t.line.rec[j];
      if (!l.Printable || IsPoint(l)) continue;
      if (Horizontal(l))
        horizontals.push_back(j);
      else if (Vertical(l))
        verticals.push_back(j);
    }
    // The boxes go first, so where a box and a Line share a point, the box's kind is the one kept.
    AddBoxCorners(set, horizontals, verticals);
    // Lines: ends, and where the two orientations meet: (v.x, h.y) when v reaches h's y or h
    // reaches v's x (each within 12 dots). The first is a sweep down the page over the
    // verticals that span the row, the second a range of the verticals' distinct x values,
    // so the cost follows the points made rather than horizontals x verticals.
    for (int j = 0; j < t.line.count; ++j) {
      const LineRecord& l = t.line.rec[j];
      if (!l.Printable || IsPoint(l)) continue;
      set.Add(l.X1, l.Y1, 11);
      if (Horizontal(l))
        set.Add(l.X2, l.Y1, 12);
      else if (Vertical(l))
        set.Add(l.X1, l.Y2, 13);
    }
    const auto& rec = t.line.rec;
    // The point takes its y from the horizontal, so each distinct x is needed once, whatever rows
    // its verticals cover.
    std::vector<int> xs;
    for (int k : verticals) xs.push_back(rec[k].X1);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(horizontals.begin(), horizontals.end(),
              [&](int a, int b) { return rec[a].Y1 < rec[b].Y1; });
    std::sort(verticals.begin(), verticals.end(), [&](int a, int b) {
      return std::min(rec[a].Y1, rec[a].Y2) < std::min(rec[b].Y1, rec[b].Y2);
    });
    std::vector<int> active;
    size_t next = 0;
    for (int j : horizontals) {
      const LineRecord& h = rec[j];
      while (next < verticals.size() &&
             static_cast<int64_t>(std::min(rec[verticals[next]].Y1, rec[verticals[next]].Y2)) -
                     kNear <=
                 h.Y1)
        active.push_back(verticals[next++]);
      for (size_t a = 0; a < active.size();) {
        const LineRecord& v = rec[active[a]];
        if (static_cast<int64_t>(std::max(v.Y1, v.Y2)) + kNear < h.Y1) {
          active[a] = active.back();
          active.pop_back();
          continue;
        }
        if ((v.Y1 < h.Y1 && h.Y1 < v.Y2) || near(h.Y1, v.Y1) || near(h.Y1, v.Y2))
          set.Add(v.X1, h.Y1, 9);
        ++a;
      }
      // The range is widened by the tolerance at both ends and the exact rule is tested again
      // inside it.
      auto lo = std::lower_bound(xs.begin(), xs.end(),
                                 Saturate(static_cast<int64_t>(std::min(h.X1, h.X2)) - kNear));
      auto hi = std::upper_bound(xs.begin(), xs.end(),
                                 Saturate(static_cast<int64_t>(std::max(h.X1, h.X2)) + kNear));
      for (auto x = lo; x != hi; ++x)
        if ((h.X1 < *x && *x < h.X2) || near(*x, h.X1) || near(*x, h.X2)) set.Add(*x, h.Y1, 10);
    }
    // Two orders over the same list let a merge find its span by binary search, down by y or
    // across by x. They hold positions, so the list itself keeps the order in which points were
    // added.
    L.corners_by_y.resize(L.corners.size());
    for (size_t i = 0; i < L.corners.size(); ++i) L.corners_by_y[i] = static_cast<int>(i);
    L.corners_by_x = L.corners_by_y;
    std::sort(L.corners_by_y.begin(), L.corners_by_y.end(),
              [&](int a, int b) { return L.corners[a].y < L.corners[b].y; });
    std::sort(L.corners_by_x.begin(), L.corners_by_x.end(),
              [&](int a, int b) { return L.corners[a].x < L.corners[b].x; });
  } catch (...) {
    return false;
  }
  L.corners_built = true;
  return true;
}

// Brings the merge's line indexes up to the Line table (new pieces are added at its end).
void IndexLines() {
  LayoutState& L = Layout();
  const Table<LineRecord>& t = Tables().line;
  // A shorter table means the stored positions are out of date, so the indexing starts again from
  // the first Line.
  if (L.lines_indexed > t.count) ForgetMergeIndexes();
  // Each Line is indexed once. The keys stay right after a merge, because cutting changes X1 and
  // X2 of a horizontal or Y1 and Y2 of a vertical, not the coordinate it is filed under.
  for (int i = L.lines_indexed; i < t.count; ++i) {
    const LineRecord& l = t.rec[i];
    if (l.Added == kOwn || IsPoint(l)) continue;
    if (Horizontal(l))
      L.horizontal_by_y.emplace(l.Y1, i);
    else if (Vertical(l))
      L.vertical_by_x.emplace(l.X1, i);
  }
  L.lines_indexed = t.count;
}

// Turns one side of a box into a Line with the box's style, part mask and owner. The Added mark
// goes along too, so IndexLines accepts the piece and the merge can cut it like another Record
// rule.
void SetLineFromBox(std::vector<LineRecord>* pieces, int x1, int y1, int x2, int y2,
                    const BoxRecord& b) {
  LineRecord l{};
  l.X1 = x1, l.Y1 = y1, l.X2 = x2, l.Y2 = y2;
  l.LineType = b.LineType;
  l.LineWidth = b.LineWidth;
  l.WidthDirect = b.WidthDirect;
  l.Added = b.Added;
  l.Printable = b.Printable;
  l.IsSubFormEdge = b.IsSubFormEdge;
  l.OwnerSubForm = b.OwnerSubForm;
  l.FrameRecord = b.FrameRecord;
  l.SavedEnd1 = l.SavedEnd2 = -9999;
  memcpy(l.Tsuzuri, b.Tsuzuri, 31);
  if (Build().layout.line_from_box_colour_row) l.ColourKey = b.FrameColourKey;
  pieces->push_back(l);
}

// The debug lines of the merged cells (level 8).
// "ﾌｨｰﾙﾄﾞの座標=[%d,%d,%d,%d], 除去座標=[%d,%d,%d,%d]"
constexpr char kLogFieldArea[] =
    "\xCC\xA8\xB0\xD9\xC4\xDE\x82\xCC\x8D\xC0\x95W=[%d,%d,%d,%d], "
    "\x8F\x9C\x8B\x8E\x8D\xC0\x95W=[%d,%d,%d,%d]";
// "領域の左側から領域内部にある罫線 X[%d,%d]Y[%d,%d] --> [%d,%d]"
constexpr char kLogLineLeftIn[] =
    "\x97\xCC\x88\xE6\x82\xCC\x8D\xB6\x91\xA4\x82\xA9\x82\xE7\x97\xCC\x88\xE6\x93\xE0"
    "\x95\x94\x82\xC9\x82\xA0\x82\xE9\x8Cr\x90\xFC X[%d,%d]Y[%d,%d] --> [%d,%d]";
// "領域内部から領域に右側にある罫線 X[%d,%d]Y[%d,%d] --> [%d,%d]"
constexpr char kLogLineInRight[] =
    "\x97\xCC\x88\xE6\x93\xE0\x95\x94\x82\xA9\x82\xE7\x97\xCC\x88\xE6\x82\xC9\x89" "E"
    "\x91\xA4\x82\xC9\x82\xA0\x82\xE9\x8Cr\x90\xFC X[%d,%d]Y[%d,%d] --> [%d,%d]";
// "領域左側から領域右側へ突き抜けてる罫線 X[%d,%d] Y[%d,%d]"
constexpr char kLogLineThrough[] =
    "\x97\xCC\x88\xE6\x8D\xB6\x91\xA4\x82\xA9\x82\xE7\x97\xCC\x88\xE6\x89" "E\x91\xA4\x82"
    "\xD6\x93\xCB\x82\xAB\x94\xB2\x82\xAF\x82\xC4\x82\xE9\x8Cr\x90\xFC X[%d,%d] Y[%d,%d]";
// "<横> 領域の左側から領域内部にある罫線 X[%d,%d]Y[%d,%d] --> Y2=[%d]"
constexpr char kLogSideLeftIn[] =
    "<\x89\xA1> \x97\xCC\x88\xE6\x82\xCC\x8D\xB6\x91\xA4\x82\xA9\x82\xE7\x97\xCC\x88\xE6"
    "\x93\xE0\x95\x94\x82\xC9\x82\xA0\x82\xE9\x8Cr\x90\xFC X[%d,%d]Y[%d,%d] --> Y2=[%d]";
// "<横> 領域内部から領域に右側にある罫線 X[%d,%d]Y[%d,%d] --> Y1=[%d]"
constexpr char kLogSideInRight[] =
    "<\x89\xA1> \x97\xCC\x88\xE6\x93\xE0\x95\x94\x82\xA9\x82\xE7\x97\xCC\x88\xE6\x82\xC9"
    "\x89" "E\x91\xA4\x82\xC9\x82\xA0\x82\xE9\x8Cr\x90\xFC X[%d,%d]Y[%d,%d] --> Y1=[%d]";
// "<横> 領域左側から領域右側へ突き抜けてる罫線 X[%d,%d] Y[%d,%d]"
constexpr char kLogSideThrough[] =
    "<\x89\xA1> \x97\xCC\x88\xE6\x8D\xB6\x91\xA4\x82\xA9\x82\xE7\x97\xCC\x88\xE6\x89" "E\x91\xA4"
    "\x82\xD6\x93\xCB\x82\xAB\x94\xB2\x82\xAF\x82\xC4\x82\xE9\x8Cr\x90\xFC X[%d,%d] Y[%d,%d]";
// "ｾﾝﾀﾘﾝｸﾞ(横) 最初X1,X2=[%d,%d], 最後X1,X2=[%d,%d], R,L=[%d,%d], FldX=[%d]"
constexpr char kLogCentre[] =
    "\xBE\xDD\xC0\xD8\xDD\xB8\xDE(\x89\xA1) \x8D\xC5\x8F\x89X1,X2=[%d,%d], "
    "\x8D\xC5\x8C\xE3X1,X2=[%d,%d], R,L=[%d,%d], FldX=[%d]";
// "ｾﾝﾀﾘﾝｸﾞ(横) ﾌｨｰﾙﾄﾞ座標の調整 X=[%d]"
constexpr char kLogCentreX[] =
    "\xBE\xDD\xC0\xD8\xDD\xB8\xDE(\x89\xA1) \xCC\xA8\xB0\xD9"
    "\xC4\xDE\x8D\xC0\x95W\x82\xCC\x92\xB2\x90\xAE X=[%d]";

// Turns the cells of a repeated field into one: it finds the cell's ruled edges, breaks the boxes
// in the way into Lines, cuts the Lines out of the area and hides the fields after the first. The
// first and last rectangles are the copy areas of the first and last field. False means memory ran
// out, possibly with part of the work done.
bool SplitBoxesAroundField(const Rect& first, const Rect& last, const std::vector<int>& fields) {
  EngineTables& t = Tables();
  LayoutState& L = Layout();
  if (fields.empty()) return true;
  // Equal left edges mean the cells are stacked down the page; otherwise they run across and the
  // roles of x and y are exchanged throughout.
  const bool vertical = first.x1 == last.x1;
  Rect R = vertical ? Rect{first.x1, first.y1, first.x2, last.y2}
                    : Rect{first.x1, first.y1, last.x2, first.y2};
  const FieldRecord& f0 = t.field.rec[fields[0]];
  const SubFormRecord* s = SubFormAt(f0.CopyLink);
  if (!CollectBoxCorners()) return false;
  // The nearest corner on each side of the field gives the cell's real edges, as the field is
  // usually narrower than its cell. For a field from 120 to 280 and points at 60, 100 and 300, the
  // area becomes 100 to 300.
  int nmin = INT32_MIN, nmax = INT32_MAX;
  int nmin_at = -1, nmax_at = -1;  // the list entries that gave them, for the log
  // Only the points strictly inside the merged span can count.
  const std::vector<int>& order = vertical ? L.corners_by_y : L.corners_by_x;
  auto key = [&](int i) { return vertical ? L.corners[i].y : L.corners[i].x; };
  const int span_lo = vertical ? R.y1 : R.x1, span_hi = vertical ? R.y2 : R.x2;
  auto from = std::upper_bound(order.begin(), order.end(), span_lo,
                               [&](int v, int i) { return v < key(i); });
  for (auto it = from; it != order.end() && key(*it) < span_hi; ++it) {
    const CornerPoint& p = L.corners[*it];
    // Corners outside the field's SubForm belong to other parts of the page and must not widen the
    // area.
    if (s && (p.x < s->X1 || p.x > s->X2 || p.y < s->Y1 || p.y > s->Y2)) continue;
    const int across = vertical ? p.x : p.y;
    if (vertical ? !(R.y1 < p.y && p.y < R.y2) : !(R.x1 < p.x && p.x < R.x2)) continue;
    if (across < (vertical ? R.x1 : R.y1) && across > nmin) nmin = across, nmin_at = *it;
    if (across > (vertical ? R.x2 : R.y2) && across < 29999 && across < nmax)
      nmax = across, nmax_at = *it;
  }
  if (nmin_at >= 0 && nmax_at >= 0)
    EngineLog(8, "nMin=[%d](Idx=[%d],Kind=[%d]), nMax=[%d](Idx=[%d],Kind=[%d])", nmin, nmin_at,
              L.corners[nmin_at].kind, nmax, nmax_at, L.corners[nmax_at].kind);
  // A side without a corner keeps the edge of the copy area.
  if (vertical) {
    if (nmin != INT32_MIN) R.x1 = nmin;
    if (nmax != INT32_MAX) R.x2 = nmax;
  } else {
    if (nmin != INT32_MIN) R.y1 = nmin;
    if (nmax != INT32_MAX) R.y2 = nmax;
  }
  {
    const Rect rc = GetFieldRect(fields[0]);
    EngineLog(8, kLogFieldArea, rc.x1, rc.y1, rc.x2, rc.y2, R.x1, R.y1, R.x2, R.y2);
  }
  std::vector<LineRecord> pieces;
  try {
    for (int i = 0; i < t.box.count; ++i) {
      BoxRecord& b = t.box.rec[i];
      if (!b.Printable || b.Added == kOwn || (b.Paint && !b.Frame)) continue;
      // A box is broken up when it covers the area's full width and has its near or far edge
      // within the merged span.
      bool across = vertical
                        ? b.X1 <= R.x1 && b.X2 >= R.x2 &&
                              ((b.Y1 >= R.y1 && b.Y1 <= R.y2) || (b.Y2 >= R.y1 && b.Y2 <= R.y2))
                        : b.Y1 <= R.y1 && b.Y2 >= R.y2 &&
                              ((b.X1 >= R.x1 && b.X1 <= R.x2) || (b.X2 >= R.x1 && b.X2 <= R.x2));
      if (!across) continue;
      EngineLog(
          8,
          "\x82\x61\x82\x6E\x82\x77\x95\xAA\x89\xF0 Box=[%d,%d,%d,%d], FieldRect=[%d,%d,%d,%d]\r\n",
          b.X1, b.Y1, b.X2, b.Y2, R.x1, R.y1, R.x2, R.y2);
      // A rounded corner shortens the two sides that meet there. With Corners 3 and CornerSize 10,
      // the top runs from X1+10 to X2-10, both sides start at Y1+10, and the bottom keeps its full
      // length.
      auto r = [&](int bit) { return (b.Corners & bit) ? b.CornerSize : 0; };
      SetLineFromBox(&pieces, b.X1 + r(1), b.Y1, b.X2 - r(2), b.Y1, b);
      SetLineFromBox(&pieces, b.X1 + r(4), b.Y2, b.X2 - r(8), b.Y2, b);
      SetLineFromBox(&pieces, b.X1, b.Y1 + r(1), b.X1, b.Y2 - r(4), b);
      SetLineFromBox(&pieces, b.X2, b.Y1 + r(2), b.X2, b.Y2 - r(8), b);
      // A box with a fill stays visible so the fill still prints.
      if (b.Paint == 0) {
        b.Printable = 0;
        SetMask(b.Tsuzuri, sizeof b.Tsuzuri, '0');
      }
    }
  } catch (...) {
    return false;
  }
  // The box sides must be in the table before IndexLines runs, or the cut below would miss them.
  if (!AppendPieces(pieces)) return false;
  pieces.clear();
  auto near = [](int a, int b) { return Near(a, b, kNear); };
  IndexLines();
  std::vector<int> cut;  // the Lines at the merged span, in table order
  {
    const std::multimap<int, int>& index = vertical ? L.horizontal_by_y : L.vertical_by_x;
    for (auto it = index.lower_bound(vertical ? R.y1 : R.x1);
         it != index.end() && it->first <= (vertical ? R.y2 : R.x2); ++it)
      cut.push_back(it->second);
    // The index gives them by coordinate; sorting restores table order, which the added pieces and
    // the log then follow.
    std::sort(cut.begin(), cut.end());
  }
  try {
    for (int i : cut) {
      LineRecord& l = t.line.rec[i];
      if (!l.Printable || l.Added == kOwn || IsPoint(l)) continue;
      if (vertical && Horizontal(l) && R.y1 <= l.Y1 && l.Y1 <= R.y2) {
        // For an area from 100 to 300, a rule of that width is hidden, 50 to 300 becomes 50 to 99,
        // 100 to 500 becomes 301 to 500, and 50 to 500 is split into both remainders. Ends are
        // matched with the tolerance, and a rule fitting none of the four cases is left alone.
        if (near(l.X1, R.x1) && near(l.X2, R.x2)) {
          Hide(l.Tsuzuri, sizeof l.Tsuzuri, &l.Printable);
        } else if (l.X1 < R.x1 && near(l.X2, R.x2)) {
          EngineLog(8, kLogLineLeftIn, l.X1, l.X2, l.Y1, l.Y2, l.X1, R.x1 - 1);
          l.X2 = R.x1 - 1;
        } else if (near(l.X1, R.x1) && l.X2 > R.x2) {
          EngineLog(8, kLogLineInRight, l.X1, l.X2, l.Y1, l.Y2, R.x2 + 1, l.X2);
          l.X1 = R.x2 + 1;
        } else if (l.X1 < R.x1 && l.X2 > R.x2) {
          EngineLog(8, kLogLineThrough, l.X1, l.X2, l.Y1, l.Y2);
          // The copy becomes the left remainder and must be taken before the Line itself is cut
          // down to the right one.
          LineRecord p = l;
          p.X2 = R.x1 - 1;
          pieces.push_back(p);
          l.X1 = R.x2 + 1;
        }
      } else if (!vertical && Vertical(l) && R.x1 <= l.X1 && l.X1 <= R.x2) {
        // The same four cases for cells side by side, cutting the verticals in y.
        if (near(l.Y1, R.y1) && near(l.Y2, R.y2)) {
          Hide(l.Tsuzuri, sizeof l.Tsuzuri, &l.Printable);
        } else if (l.Y1 < R.y1 && near(l.Y2, R.y2)) {
          EngineLog(8, kLogSideLeftIn, l.X1, l.X2, l.Y1, l.Y2, R.y1 - 1);
          l.Y2 = R.y1 - 1;
        } else if (near(l.Y1, R.y1) && l.Y2 > R.y2) {
          EngineLog(8, kLogSideInRight, l.X1, l.X2, l.Y1, l.Y2, R.y2 + 1);
          l.Y1 = R.y2 + 1;
        } else if (l.Y1 < R.y1 && l.Y2 > R.y2) {
          EngineLog(8, kLogSideThrough, l.X1, l.X2, l.Y1, l.Y2);
          LineRecord p = l;
          p.Y2 = R.y1 - 1;
          pieces.push_back(p);
          l.Y1 = R.y2 + 1;
        }
      }
    }
  } catch (...) {
    return false;
  }
  // The first field carries the text of the merged cell, so the ones after it are hidden.
  for (size_t k = 1; k < fields.size(); ++k) {
    FieldRecord& f = t.field.rec[fields[k]];
    Hide(f.Tsuzuri, sizeof f.Tsuzuri, &f.Printable);
  }
  FieldRecord& keep = t.field.rec[fields[0]];
  // Flag 0x40 centres the remaining field in the area. In an area from 100 to 400, a field 40 high
  // goes to 100 + (300 - 40) / 2 = 230. EndPos follows only if the text runs along the axis moved.
  if (keep.Flg & 0x40) {
    const Rect rc = GetFieldRect(fields[0]);
    if (vertical) {
      int y = R.y1 + ((R.y2 - R.y1) - (rc.y2 - rc.y1)) / 2;
      if (keep.Direction != 0) keep.EndPos += y - keep.Y;
      keep.Y = y;
    } else {
      EngineLog(8, kLogCentre, first.x1, first.x2, last.x1, last.x2, R.x2, R.x1, keep.X);
      int x = R.x1 + ((R.x2 - R.x1) - (rc.x2 - rc.x1)) / 2;
      if (keep.Direction == 0) keep.EndPos += x - keep.X;
      keep.X = x;
      EngineLog(8, kLogCentreX, x);
    }
  }
  return AppendPieces(pieces);
}

// A missing slot table or a slot out of range reads as empty text, which the merge takes as
// belonging to the cell before.
std::string FirstInputText(int field) {
  EngineState& st = State();
  const int* start = Tables().field_slot_start;
  if (!start || !st.in_slots) return "";
  int slot = start[field];
  if (slot < 0 || slot >= st.slot_total) return "";
  return st.in_slots[slot]->str;
}

void SetFirstInputText(int field, const std::string& text) {
  EngineState& st = State();
  // The slot table is not tested here: the caller passes text that came from FirstInputText, which
  // returns a non-empty one only if that table exists. Text longer than slot_len is cut.
  int slot = Tables().field_slot_start[field];
  if (slot < 0 || slot >= st.slot_total) return;
  snprintf(st.in_slots[slot]->str, static_cast<size_t>(st.slot_len) + 1, "%s", text.c_str());
}

// Goes through the copies of each flagged field of the form in table order. A copy with text opens
// a group and the blank ones after it in the same SubForm join it: texts A, blank, blank, B, blank
// make one cell of three and one of two. Flag 0x02 is what allows the merge; with 0x80 alone the
// text is only carried over.
void MergeEqualFieldCells() {
  EngineTables& t = Tables();
  for (int j = 0; j < t.field.count; ++j) {
    const FieldRecord& tj = t.field.rec[j];
    if (!(tj.Flg & 0x82) || tj.Added != kOwn) continue;
    const int flags = tj.Flg;
    std::vector<int> group;
    Rect first, last;
    int group_subform = -2;
    std::string carried;
    for (int k = j + 1; k < t.field.count; ++k) {
      const FieldRecord& f = t.field.rec[k];
      if (!f.Printable || f.Added == kOwn || !(f.Flg & 0x82) ||
          !NameEqual(f.Name, sizeof f.Name, tj.Name, sizeof tj.Name))
        continue;
      std::string text = FirstInputText(k);
      const Rect mark{f.CopyArea[0], f.CopyArea[1], f.CopyArea[2], f.CopyArea[3]};
      if (!text.empty() || f.CopyLink != group_subform) {
        if (group.size() > 1 && (f.Flg & 0x02) && !SplitBoxesAroundField(first, last, group))
          return;
        // A blank copy that opens a new SubForm continues the cell of the one before, so it gets
        // that cell's text and prints it again.
        if (text.empty() && !carried.empty()) {
          SetFirstInputText(k, carried);
          text = carried;
        }
        group.assign(1, k);
        first = last = mark;
        group_subform = t.field.rec[k].CopyLink;
        carried = text;
      } else {
        group.push_back(k);
        last = mark;
      }
    }
    // The last group has no following copy to close it, so it is merged after the loop.
    if (group.size() > 1 && (flags & 0x02) && !SplitBoxesAroundField(first, last, group)) return;
  }
}

}  // namespace

// Needed whenever the Line table is cut back or the objects are to be read afresh. Resetting
// corners_built and lines_indexed is what makes the next merge build both again.
void ForgetMergeIndexes() {
  LayoutState& L = Layout();
  L.corners.clear();
  L.corners.shrink_to_fit();
  L.corners_by_y.clear();
  L.corners_by_x.clear();
  L.corners_built = false;
  L.horizontal_by_y.clear();
  L.vertical_by_x.clear();
  L.lines_indexed = 0;
}

// The corner list of the page's objects as they are now, built afresh (tests hold it against
// the pair rules).
bool BuildCornerList() {
  ForgetMergeIndexes();
  return CollectBoxCorners();
}

// The order matters: pending growth first, so the merge sees final heights; then the filling,
// which settles CurrentOffset for the frame rule hidden after it. The pieces above the first
// Record come last, so the earlier steps do not stretch or hide them.
void LayoutLastProcessing() {
  if (!Tables().loaded) return;
  ApplyPendingGrowth();
  if (Tables().merge_fields > 0) MergeEqualFieldCells();
  FinishSubForms();
  LayoutLastStep();
  DropZeroLengthLines();
  AdjustSubFormEdgeLines();
}

}  // namespace engine
