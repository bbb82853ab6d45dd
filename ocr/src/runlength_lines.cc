// The ruled-line engine of this system: a run-length detector on the bitmap. A ruled line is
// a band of rows (or columns) each holding one long run of black dots whose ends agree from
// row to row; characters are far shorter than the shortest line the detector keeps, and a
// band thicker than any rule is a filled area, reported as "not a line".
//
// Tabulation turns each band into the line through its middle and, with a non-zero option,
// moves every line end that stops near a crossing line onto that line, so that the corners
// of a box meet.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engines.h"

namespace formocr {
namespace {

constexpr int kFailure = -9;

struct Geometry {
  const ScanImageInfo* image;
  int x1, y1, x2, y2;  // the area clipped to the image
  bool Black(int x, int y) const {
    const uint8_t byte = image->rows[static_cast<size_t>(y) * image->bytes_per_row + (x >> 3)];
    const bool bit = (byte >> (7 - (x & 7))) & 1;
    return image->polarity ? bit : !bit;
  }
};

struct Band {
  int from, to;     // along the line
  int first, last;  // across: the first and last row (or column)
  bool broken;      // dashes
};

struct Run {
  int start, end;
};

// The line pieces of one row: runs of at least min_length (solid), and runs of four or more
// dashes of one length at one spacing spanning min_length (broken). Text strokes are
// neither long nor that regular. A scanned rule has holes: runs apart by at most `bridge`
// dots count as one when either is a good part of a line already.
template <typename BlackAt>
void RowPieces(int along_lo, int along_hi, int across, int min_length, int max_gap, int bridge,
               BlackAt black, std::vector<Band>* out) {
  std::vector<Run> found;
  for (int a = along_lo; a <= along_hi;) {
    if (!black(a, across)) {
      ++a;
      continue;
    }
    int start = a;
    while (a <= along_hi && black(a, across)) ++a;
    found.push_back({start, a - 1});
  }
  std::vector<Run> joined;
  for (const Run& r : found) {
    if (!joined.empty()) {
      Run& last = joined.back();
      if (r.start - last.end - 1 <= bridge &&
          std::max(last.end - last.start, r.end - r.start) + 1 >= min_length / 4) {
        last.end = r.end;
        continue;
      }
    }
    joined.push_back(r);
  }
  // Solid pieces from the joined runs; dashes from the runs outside them.
  std::vector<Run> runs;
  size_t next = 0;
  for (const Run& j : joined) {
    const bool solid = j.end - j.start + 1 >= min_length;
    if (solid) out->push_back({j.start, j.end, across, across, false});
    for (; next < found.size() && found[next].start <= j.end; ++next)
      if (!solid) runs.push_back(found[next]);
  }
  for (size_t i = 0; i < runs.size();) {
    const int len = runs[i].end - runs[i].start + 1;
    size_t j = i;
    if (i + 1 < runs.size()) {
      const int gap = runs[i + 1].start - runs[i].end - 1;
      while (j + 1 < runs.size() && gap <= max_gap &&
             std::abs(runs[j + 1].start - runs[j].end - 1 - gap) <= 2 &&
             std::abs(runs[j + 1].end - runs[j + 1].start + 1 - len) <= 2)
        ++j;
    }
    if (j - i + 1 >= 4 && runs[j].end - runs[i].start + 1 >= min_length) {
      out->push_back({runs[i].start, runs[j].end, across, across, true});
      i = j + 1;
    } else {
      ++i;
    }
  }
}

// One direction: across runs over rows (horizontal lines) or columns (vertical ones); a piece
// continues a band of the row before when its kind is the same and its ends agree.
template <typename BlackAt>
void FindBands(int along_lo, int along_hi, int across_lo, int across_hi, int min_length,
               int max_gap, int bridge, int tolerance, BlackAt black, std::vector<Band>* done) {
  std::vector<Band> open, next, pieces;
  for (int across = across_lo; across <= across_hi; ++across) {
    next.clear();
    pieces.clear();
    RowPieces(along_lo, along_hi, across, min_length, max_gap, bridge, black, &pieces);
    for (const Band& p : pieces) {
      auto it = std::find_if(open.begin(), open.end(), [&](const Band& o) {
        return o.broken == p.broken && std::abs(o.from - p.from) <= tolerance &&
               std::abs(o.to - p.to) <= tolerance;
      });
      if (it != open.end()) {
        Band b = *it;
        open.erase(it);
        b.from = std::min(b.from, p.from);
        b.to = std::max(b.to, p.to);
        b.last = across;
        next.push_back(b);
      } else {
        next.push_back(p);
      }
    }
    for (const Band& o : open) done->push_back(o);
    open.swap(next);
  }
  for (const Band& o : open) done->push_back(o);
}

class RunLengthLineEngine : public RuledLineEngine {
 public:
  int GetRuledLines(const RuledLineRequest& request, RuledLineRecord* horizontal, int hroom,
                    int* hcount, RuledLineRecord* vertical, int vroom, int* vcount) override {
    *hcount = *vcount = 0;
    error_ = 0;
    const ScanImageInfo* im = request.image;
    if (!im || !im->rows || !request.area || im->bits != 1) {
      error_ = 1;
      return kFailure;
    }
    const ScanArea& area = *request.area;
    Geometry g{im, std::max<int>(0, std::min(area.x1, area.x2)),
               std::max<int>(0, std::min(area.y1, area.y2)),
               std::min<int>(std::min<int>(im->width, im->bytes_per_row * 8) - 1,
                             std::max(area.x1, area.x2)),
               std::min<int>(im->height - 1, std::max(area.y1, area.y2))};
    if (g.x1 > g.x2 || g.y1 > g.y2) return 0;
    const int dpi = im->resolution > 0 ? im->resolution : 400;
    const int min_length = std::max(8, dpi / 4);  // a quarter inch
    const int tolerance = std::max(2, dpi / 100);
    const int max_thickness = std::max(4, dpi / 12);  // thicker is a filled area
    std::vector<Band> rows, cols;
    const int max_gap = std::max(3, dpi / 30);  // between the dashes of a broken line
    const int bridge = std::max(2, dpi / 130);   // a hole in a scanned rule
    FindBands(g.x1, g.x2, g.y1, g.y2, min_length, max_gap, bridge, tolerance,
              [&](int x, int y) { return g.Black(x, y); }, &rows);
    FindBands(g.y1, g.y2, g.x1, g.x2, min_length, max_gap, bridge, tolerance,
              [&](int y, int x) { return g.Black(x, y); }, &cols);
    auto sortBands = [](std::vector<Band>& v) {
      std::sort(v.begin(), v.end(), [](const Band& a, const Band& b) {
        return a.first != b.first ? a.first < b.first : a.from < b.from;
      });
    };
    sortBands(rows);
    sortBands(cols);
    // A scanned rule's edges are ragged: rows along its edge hold pieces of it whose ends do
    // not agree with the rule's, and they start bands of their own. A band that touches
    // another across and lies along it is part of it; along a solid rule such pieces may
    // even fall into a dash rhythm (the steps of a rule turned straight), and are its edge.
    auto absorbEdges = [&](std::vector<Band>& v) {
      // The longest first, so that each piece finds its rule already there.
      std::stable_sort(v.begin(), v.end(), [](const Band& a, const Band& b) { return a.to - a.from > b.to - b.from; });
      std::vector<Band> out;
      for (const Band& b : v) {
        auto it = std::find_if(out.begin(), out.end(), [&](const Band& o) {
          const int overlap = std::min(o.to, b.to) - std::max(o.from, b.from);
          return (o.broken == b.broken || !o.broken) && b.first <= o.last + 2 &&
                 b.last >= o.first - 2 && overlap * 2 >= std::min(o.to - o.from, b.to - b.from);
        });
        if (it == out.end()) {
          out.push_back(b);
          continue;
        }
        it->from = std::min(it->from, b.from);
        it->to = std::max(it->to, b.to);
        it->first = std::min(it->first, b.first);
        it->last = std::max(it->last, b.last);
      }
      v.swap(out);
    };
    absorbEdges(rows);
    absorbEdges(cols);
    // A rule a trace off level (or one turned straight a trace short) steps a dot up or down:
    // the piece before the step and the piece after it lie in rows next to each other, end to
    // end. Such pieces are one rule; a rule with several steps joins piece by piece. Two
    // rules of one row are never this: the row's runs would have been joined or kept apart
    // by the bridge already.
    auto joinSteps = [&](std::vector<Band>& v) {
      for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < v.size() && !joined; ++i)
          for (size_t j = i + 1; j < v.size() && !joined; ++j) {
            Band& a = v[i];
            const Band& b = v[j];
            // Touching across, one further along at both ends, apart by a hole at most (or
            // overlapping where the turn made both halves of the step).
            const int gap = std::max(a.from, b.from) - std::min(a.to, b.to) - 1;
            const bool next_rows = b.first <= a.last + 1 && b.last >= a.first - 1;
            const bool staggered = (a.from < b.from && a.to < b.to) || (b.from < a.from && b.to < a.to);
            if (a.broken || b.broken || !next_rows || !staggered || gap > bridge) continue;
            a.from = std::min(a.from, b.from);
            a.to = std::max(a.to, b.to);
            a.first = std::min(a.first, b.first);
            a.last = std::max(a.last, b.last);
            v.erase(v.begin() + static_cast<long>(j));
            joined = true;
          }
      }
    };
    joinSteps(rows);
    joinSteps(cols);
    sortBands(rows);
    sortBands(cols);
    // A crossing line breaks the dash rhythm: the two pieces of a broken line on either side
    // of it become one again.
    auto joinBroken = [&](std::vector<Band>& v) {
      std::vector<Band> out;
      for (const Band& b : v) {
        auto it = std::find_if(out.rbegin(), out.rend(), [&](const Band& o) {
          return o.broken && b.broken && std::abs(o.first - b.first) <= tolerance &&
                 std::abs(o.last - b.last) <= tolerance && b.from >= o.to &&
                 b.from - o.to <= max_gap + max_thickness;
        });
        if (it != out.rend()) {
          it->to = std::max(it->to, b.to);
          it->first = std::min(it->first, b.first);
          it->last = std::max(it->last, b.last);
        } else {
          out.push_back(b);
        }
      }
      v.swap(out);
    };
    joinBroken(rows);
    joinBroken(cols);
    // A row of digits or characters has dash-like feet at a regular pitch; a broken rule has
    // paper on both sides, where text continues in its strokes. A broken band with more than
    // a twentieth black in the rows beside it (as many as it is thick) is text.
    auto clear = [&](const Band& b, bool vert) {
      const int k = std::max(2, b.last - b.first + 1);
      long black = 0, area = 0;
      const int lo = vert ? g.x1 : g.y1, hi = vert ? g.x2 : g.y2;
      for (int d = 1; d <= k; ++d)
        for (int across : {b.first - d, b.last + d}) {
          if (across < lo || across > hi) continue;
          for (int along = b.from; along <= b.to; ++along) {
            ++area;
            black += vert ? g.Black(across, along) : g.Black(along, across);
          }
        }
      return black * 20 <= area;
    };
    auto dropText = [&](std::vector<Band>& v, bool vert) {
      v.erase(std::remove_if(v.begin(), v.end(), [&](const Band& b) { return b.broken && !clear(b, vert); }),
              v.end());
    };
    dropText(rows, false);
    dropText(cols, true);
    auto emit = [&](const std::vector<Band>& bands, RuledLineRecord* out, int room, bool vert) {
      int n = 0;
      for (const Band& b : bands) {
        if (n == room) break;
        RuledLineRecord& r = out[n++];
        const int thick = b.last - b.first + 1;
        r.kind = thick > max_thickness ? kNotALine : b.broken ? kBroken : kSolid;
        r.thickness = static_cast<int16_t>(thick);
        if (vert) {
          r.x1 = static_cast<int16_t>(b.first), r.x2 = static_cast<int16_t>(b.last);
          r.y1 = static_cast<int16_t>(b.from), r.y2 = static_cast<int16_t>(b.to);
        } else {
          r.x1 = static_cast<int16_t>(b.from), r.x2 = static_cast<int16_t>(b.to);
          r.y1 = static_cast<int16_t>(b.first), r.y2 = static_cast<int16_t>(b.last);
        }
      }
      return n;
    };
    *hcount = emit(rows, horizontal, hroom, false);
    *vcount = emit(cols, vertical, vroom, true);
    tolerance_ = tolerance;
    return 0;
  }

  int Tabulate(RuledLineRecord* h, int hn, RuledLineRecord* v, int vn, int option) override {
    if (hn < 0 || vn < 0 || (hn && !h) || (vn && !v)) {
      error_ = 2;
      return kFailure;
    }
    for (int i = 0; i < hn; ++i) h[i].y1 = h[i].y2 = static_cast<int16_t>((h[i].y1 + h[i].y2) / 2);
    for (int i = 0; i < vn; ++i) v[i].x1 = v[i].x2 = static_cast<int16_t>((v[i].x1 + v[i].x2) / 2);
    if (option == 0) return 0;
    const int near = tolerance_ + 2;
    // An end within reach of a crossing line (its thickness plus the tolerance) whose span
    // covers this line's position moves onto it.
    auto snap = [near](int16_t& end, int position, const RuledLineRecord* others, int count,
                       bool others_vertical) {
      for (int j = 0; j < count; ++j) {
        const RuledLineRecord& c = others[j];
        if (c.kind == kNotALine) continue;
        const int at = others_vertical ? c.x1 : c.y1;
        const int from = others_vertical ? c.y1 : c.x1, to = others_vertical ? c.y2 : c.x2;
        if (std::abs(at - end) <= near + c.thickness && position >= from - near &&
            position <= to + near) {
          end = static_cast<int16_t>(at);
          return;
        }
      }
    };
    for (int i = 0; i < hn; ++i) {
      snap(h[i].x1, h[i].y1, v, vn, true);
      snap(h[i].x2, h[i].y1, v, vn, true);
    }
    for (int i = 0; i < vn; ++i) {
      snap(v[i].y1, v[i].x1, h, hn, false);
      snap(v[i].y2, v[i].x1, h, hn, false);
    }
    return 0;
  }

  void GetError(int* code, int) override { *code = error_; }

 private:
  int error_ = 0;
  int tolerance_ = 4;
};

}  // namespace

std::unique_ptr<RuledLineEngine> MakeRunLengthLineEngine() {
  return std::make_unique<RunLengthLineEngine>();
}

}  // namespace formocr
