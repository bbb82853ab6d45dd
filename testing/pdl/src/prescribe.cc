// PRESCRIBE read back for the tests: the commands of the PRESCRIBE 2 command table this system
// uses (job set-up, paths with lines and arcs, stroke and fill, grey levels and patterns, the
// line-drawing moves, raster rows, macros, fonts, spacing, direction, writing mode and TEXT
// with the kanji shift codes of emulation modes 11, 13, 14 and 15) into page images, text as
// character cells. A command outside the table, or a byte outside any command, ends the
// decoding with its offset.
//
// Units are 300-dpi dots. A TEXT starts at the current point, which is the baseline; a
// character is a filled cell on the font's descent below it, one dot short right and bottom, in emulation mode 12
// in the middle of its advance ("SCS", "SKCS"). Blanks advance without a cell. Vertical kanji
// writing ("KWM V") turns each double-byte character a quarter: in its own cell, except in
// mode 12, which places characters by the middle of their cell's bottom and turns them about
// it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pdl/page.h"

namespace pdl {
namespace {

struct PrPoint {
  double x, y;
};

// "SPSZ" codes to paper in dots at 300 dpi (A4 for the others).
void PrPaperOf(int code, int* w, int* h) {
  switch (code) {
    case 14:
      *w = 1181, *h = 1748;
      break;
    case 13:
      *w = 1748, *h = 2480;
      break;
    case 10:
      *w = 3508, *h = 4961;
      break;
    case 9:
      *w = 2150, *h = 3035;
      break;
    case 11:
      *w = 3035, *h = 4299;
      break;
    case 6:
      *w = 2550, *h = 3300;
      break;
    default:
      *w = 2480, *h = 3508;
  }
}

// Width and length of the printable area, by paper code: the frame "PDIR" turns.
void PrPrintableOf(int code, int* w, int* l) {
  switch (code) {
    case 14:
      *w = 1123, *l = 1631;
      break;
    case 13:
      *w = 1631, *l = 2362;
      break;
    case 10:
      *w = 3391, *l = 4843;
      break;
    case 9:
      *w = 2031, *l = 2923;
      break;
    case 11:
      *w = 2919, *l = 4182;
      break;
    case 6:
      *w = 2433, *l = 3183;
      break;
    default:
      *w = 2362, *l = 3395;
  }
}

struct PrGraphics {
  double grey = 0;   // "GPAT": 0 black .. 1 white
  int pattern = -1;  // "PAT" n, -1 none
  int pen = 1;
};

struct PrShift {
  std::string in, out;
};

class PrescribeDecoder {
 public:
  explicit PrescribeDecoder(const std::string& s) : s_(s) {}

  Decoded Run() {
    size_t i = 0;
    while (i < s_.size() && out_.ok()) {
      if (!in_) {
        if (s_.compare(i, 3, "!R!") == 0) {
          in_ = true;
          i += 3;
          continue;
        }
        Fail(i, "byte outside PRESCRIBE");
        break;
      }
      i = Command(s_, i, true);
    }
    if (out_.ok() && recording_on_) Fail(mcro_at_, "MCRO not ended by ENDM");
    if (out_.ok() && drawn_) Fail(s_.size(), "page not ended by PAGE");
    // Each spooled document enters and leaves the language on its own.
    if (out_.ok() && in_) Fail(s_.size(), "PRESCRIBE not left by EXIT");
    return out_;
  }

 private:
  const std::string& s_;
  Decoded out_;
  bool in_ = false, drawn_ = false;
  Page page_;
  int paper_ = 8;
  bool landscape_ = false;
  int emulation_ = 12;
  PrPoint cur_{0, 0};
  std::vector<std::vector<PrPoint>> path_;
  PrGraphics g_;
  std::vector<PrGraphics> saved_;
  double kanji_pt_ = 0, kanji_ratio_ = 1, half_pt_ = 0, half_ratio_ = 1;
  double kanji_adv_ = 0, single_adv_ = 0;
  bool vertical_ = false;
  int pdir_ = 0;
  std::map<std::string, std::string> macros_;
  std::string recording_;
  size_t record_start_ = 0;
  size_t mcro_at_ = 0;  // where the macro being recorded began
  bool recording_on_ = false;

  void Fail(size_t at, const std::string& what) {
    if (!out_.ok()) return;
    out_.error = what;
    out_.offset = at;
  }

  Page& P() {
    if (!drawn_) {
      int w, h;
      PrPaperOf(paper_, &w, &h);
      if (landscape_) std::swap(w, h);
      page_ = Page(w, h);
      drawn_ = true;
    }
    return page_;
  }

  // Whether a dot of a surface filled at the current grey is black (ordered 4 x 4 dither).
  bool Ink(int x, int y) const {
    if (g_.pattern >= 0) return ((x + y) & 1) == 0;
    static const int kBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    const double black = 1.0 - g_.grey;
    return black * 16 > kBayer[(y & 3) * 4 + (x & 3)] + 0.5 - 1e-9 || black >= 1.0;
  }

  void Dot(int x, int y) {
    if (Ink(x, y)) P().Set(x, y);
  }

  void Stamp(double x, double y, int w) {
    const int half = w / 2;
    const int x0 = static_cast<int>(std::lround(x)) - half,
              y0 = static_cast<int>(std::lround(y)) - half;
    for (int yy = y0; yy < y0 + std::max(1, w); ++yy)
      for (int xx = x0; xx < x0 + std::max(1, w); ++xx) Dot(xx, yy);
  }

  void Segment(PrPoint a, PrPoint b, int w) {
    const double len = std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    const int n = std::max(1, static_cast<int>(std::ceil(len)));
    for (int k = 0; k <= n; ++k)
      Stamp(a.x + (b.x - a.x) * k / n, a.y + (b.y - a.y) * k / n, w);
  }

  void Stroke() {
    for (const auto& sub : path_)
      for (size_t k = 1; k < sub.size(); ++k) Segment(sub[k - 1], sub[k], g_.pen);
  }

  // Even-odd fill of every sub-path, each closed.
  void Fill() {
    std::vector<std::pair<PrPoint, PrPoint>> edges;
    double top = 1e9, bottom = -1e9;
    for (const auto& sub : path_) {
      for (size_t k = 0; k < sub.size(); ++k) {
        PrPoint a = sub[k], b = sub[(k + 1) % sub.size()];
        edges.push_back({a, b});
        top = std::min(top, a.y), bottom = std::max(bottom, a.y);
      }
    }
    if (edges.empty()) return;
    for (int y = static_cast<int>(std::floor(top)); y <= static_cast<int>(std::ceil(bottom)); ++y) {
      const double yc = y + 0.5;
      std::vector<double> xs;
      for (const auto& e : edges) {
        const PrPoint a = e.first, b = e.second;
        if ((a.y <= yc && b.y > yc) || (b.y <= yc && a.y > yc))
          xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2)
        for (int x = static_cast<int>(std::lround(xs[k]));
             x < static_cast<int>(std::lround(xs[k + 1])); ++x)
          Dot(x, y);
    }
  }

  void LineTo(PrPoint p) {
    if (path_.empty()) path_.push_back({cur_});
    path_.back().push_back(p);
    cur_ = p;
  }

  // Counter-clockwise on the page as seen (y grows downward), from a0 to a1 degrees.
  void Arc(double cx, double cy, double r, double a0, double a1) {
    if (a1 <= a0) a1 += 360;
    const int n = std::max(8, static_cast<int>((a1 - a0) / 3));
    for (int k = 0; k <= n; ++k) {
      const double a = (a0 + (a1 - a0) * k / n) * M_PI / 180;
      LineTo({cx + r * std::cos(a), cy - r * std::sin(a)});
    }
  }

  // A point of the frame "PDIR" set, on the page.
  PrPoint ToPage(double x, double y) const {
    int wp, lp;
    PrPrintableOf(paper_, &wp, &lp);
    const int pw = landscape_ ? lp : wp, pl = landscape_ ? wp : lp;
    switch (pdir_) {
      case 90:
        return {y, pl - x};
      case 180:
        return {pw - x, pl - y};
      case 270:
        return {pw - y, x};
    }
    return {x, y};
  }

  void CellAt(double x, double y, double w, double h, const std::string& code, int charset) {
    // The cell in the frame: left x, baseline y, w wide and h high; its corners on the page.
    PrPoint a = ToPage(x, y - h), b = ToPage(x + w, y);
    const int x0 = static_cast<int>(std::lround(std::min(a.x, b.x)));
    const int y0 = static_cast<int>(std::lround(std::min(a.y, b.y)));
    const int x1 = static_cast<int>(std::lround(std::max(a.x, b.x)));
    const int y1 = static_cast<int>(std::lround(std::max(a.y, b.y)));
    P();
    for (int yy = y0; yy < y1 - 1; ++yy)
      for (int xx = x0; xx < x1 - 1; ++xx) Dot(xx, yy);
    Cell c;
    c.x = x0, c.y = y0, c.width = x1 - x0, c.height = y1 - y0;
    c.code = code;
    c.charset = charset;
    page_.cells.push_back(c);
  }

  void Char(const std::string& code, bool dbcs) {
    const double kh = kanji_pt_ * 300 / 72, hh = half_pt_ * 300 / 72;
    const double w = dbcs ? kh * kanji_ratio_ : hh * half_ratio_ / 2;
    const double h = dbcs ? kh : hh;
    const double adv = dbcs ? kanji_adv_ : single_adv_;
    // The cells stand on the bottom of the font's em box, its descent below the baseline: 0.6
    // dot a point of the kanji font (what the writers take off the baseline to put the em box
    // on the form's line).
    const double bottom = cur_.y + kanji_pt_ * 0.6;
    // Blanks advance only.
    const bool blank = code == " " || code == std::string("\x21\x21");
    // Vertical writing turns the double-byte characters a quarter (upright in a frame that
    // "PDIR" turned); they advance along the line all the same.
    const bool turned = vertical_ && dbcs;
    if (turned && emulation_ == 12) {
      // Mode 12 places a character by the middle of its cell's bottom, which stands in the
      // middle of the advance; a turned character turns about that point, so its cell begins
      // there and stands half its width either side of the bottom line.
      const double mid = cur_.x + std::max(adv, w) / 2;
      if (!blank) CellAt(mid, bottom + w / 2, h, w, code, 1);
      cur_.x += adv;
      return;
    }
    const double cw = turned ? h : w, ch = turned ? w : h;
    // Emulation mode 12 sets each character in the middle of its advance; the other modes turn
    // a character in its own cell.
    const double in = emulation_ == 12 && adv > cw ? (adv - cw) / 2 : 0;
    if (!blank) CellAt(cur_.x + in, bottom, cw, ch, code, dbcs ? 1 : 0);
    cur_.x += adv;
  }

  static const PrShift* ShiftOf(int mode) {
    static const PrShift k11{"\x1bK", "\x1bN"}, k13{"\x1c&", "\x1c."}, k14{"\x1ap", "\x1aq"},
        k15{"\x1b$B", "\x1b(H"};
    switch (mode) {
      case 11:
        return &k11;
      case 13:
        return &k13;
      case 14:
        return &k14;
      case 15:
        return &k15;
    }
    return nullptr;
  }

  static int SjisToJis(int h, int l) {
    int r = 2 * (h - (h < 0xA0 ? 0x71 : 0xB1)) + 1;
    if (l < 0x9F) return (r << 8) | (l - (l < 0x80 ? 0x1F : 0x20));
    return ((r + 1) << 8) | (l - 0x7E);
  }

  // "TEXT " at i: a delimited string, then ",E;". Returns the offset after it.
  size_t Text(const std::string& s, size_t i) {
    if (i >= s.size() || (s[i] != '\'' && s[i] != '"')) {
      Fail(i, "TEXT without a delimiter");
      return s.size();
    }
    const char delim = s[i++];
    const PrShift* shift = ShiftOf(emulation_);
    bool kanji = false;
    while (true) {
      if (i >= s.size()) {
        Fail(i, "TEXT not closed");
        return s.size();
      }
      if (shift && s.compare(i, shift->in.size(), shift->in) == 0) {
        kanji = true;
        i += shift->in.size();
        continue;
      }
      if (shift && s.compare(i, shift->out.size(), shift->out) == 0) {
        kanji = false;
        i += shift->out.size();
        continue;
      }
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (kanji) {
        if (i + 1 >= s.size() || c < 0x21 || c == 0xFF) {
          Fail(i, "bad JIS byte in TEXT");
          return s.size();
        }
        Char(s.substr(i, 2), true);
        i += 2;
        continue;
      }
      if (c == static_cast<unsigned char>(delim)) {
        ++i;
        break;
      }
      if (c < 0x20 || c == 0x7F) {
        Fail(i, "control byte in TEXT");
        return s.size();
      }
      if (!shift && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))) {
        if (i + 1 >= s.size()) {
          Fail(i, "cut double-byte character");
          return s.size();
        }
        const int jis = SjisToJis(c, static_cast<unsigned char>(s[i + 1]));
        Char(std::string{static_cast<char>(jis >> 8), static_cast<char>(jis & 0xFF)}, true);
        i += 2;
        continue;
      }
      Char(std::string(1, static_cast<char>(c)), false);
      ++i;
    }
    // ",E;" after a plain string, "E;" after one with shift codes.
    if (s.compare(i, 3, ",E;") == 0) return i + 3;
    if (shift && s.compare(i, 2, "E;") == 0) return i + 2;
    Fail(i, "TEXT not ended by E;");
    return s.size();
  }

  // "RVCD 0;" is read; rows "n," n bytes ";" until "ENDR;", drawn down from the current point.
  size_t Raster(const std::string& s, size_t i) {
    int row = 0;
    const int x0 = static_cast<int>(std::lround(cur_.x)),
              y0 = static_cast<int>(std::lround(cur_.y));
    while (true) {
      if (s.compare(i, 5, "ENDR;") == 0) return i + 5;
      size_t comma = s.find(',', i);
      if (comma == std::string::npos || comma == i || comma - i > 6) {
        Fail(i, "bad raster row");
        return s.size();
      }
      for (size_t k = i; k < comma; ++k)
        if (s[k] < '0' || s[k] > '9') {
          Fail(i, "bad raster row length");
          return s.size();
        }
      const size_t n = static_cast<size_t>(atoi(s.substr(i, comma - i).c_str()));
      const size_t data = comma + 1;
      if (data + n >= s.size() || s[data + n] != ';') {
        Fail(i, "raster row not ended by ;");
        return s.size();
      }
      P();
      for (size_t b = 0; b < n; ++b) {
        const unsigned char v = static_cast<unsigned char>(s[data + b]);
        for (int bit = 0; bit < 8; ++bit)
          if (v & (0x80 >> bit)) page_.Set(x0 + static_cast<int>(b) * 8 + bit, y0 + row);
      }
      ++row;
      i = data + n + 1;
    }
  }

  static std::vector<std::string> Params(const std::string& p) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= p.size()) {
      size_t comma = p.find(',', start);
      if (comma == std::string::npos) comma = p.size();
      out.push_back(p.substr(start, comma - start));
      start = comma + 1;
    }
    return out;
  }
  static double D(const std::vector<std::string>& a, size_t k) {
    return k < a.size() ? atof(a[k].c_str()) : 0;
  }
  static std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v[0] == '\'' || v[0] == '"') && v.back() == v[0])
      return v.substr(1, v.size() - 2);
    return v;
  }

  void EndPage() {
    P();
    out_.pages.push_back(page_);
    drawn_ = false;
    path_.clear();
  }

  // One command at i; `top` false inside a macro being replayed.
  size_t Command(const std::string& s, size_t i, bool top) {
    size_t j = i;
    while (j < s.size() && s[j] >= 'A' && s[j] <= 'Z') ++j;
    const std::string name = s.substr(i, j - i);
    if (name.empty()) {
      Fail(i, "not a command");
      return s.size();
    }
    if (name == "TEXT") {
      if (j >= s.size() || s[j] != ' ') {
        Fail(i, "TEXT without its blank");
        return s.size();
      }
      if (recording_on_) return Skip(s, j + 1);
      return Text(s, j + 1);
    }
    if (name == "RVCD") {
      size_t semi = s.find(';', j);
      if (semi == std::string::npos) {
        Fail(i, "RVCD not ended");
        return s.size();
      }
      if (recording_on_) return SkipRaster(s, semi + 1);
      return Raster(s, semi + 1);
    }
    if (j < s.size() && s[j] == ' ') ++j;
    size_t semi = s.find(';', j);
    if (semi == std::string::npos) {
      Fail(i, "command not ended by ;");
      return s.size();
    }
    const std::string p = s.substr(j, semi - j);
    const size_t next = semi + 1;
    const std::vector<std::string> a = Params(p);
    if (name == "ENDM") {
      if (!recording_on_) Fail(i, "ENDM without MCRO");
      macros_[recording_] = s.substr(record_start_, i - record_start_);
      recording_on_ = false;
      return next;
    }
    if (recording_on_) return next;
    if (name == "EXIT") {
      in_ = false;
    } else if (name == "RES") {
      g_ = PrGraphics{};
      pdir_ = 0, vertical_ = false;
    } else if (name == "SEM") {
      emulation_ = static_cast<int>(D(a, 0));
    } else if (name == "UNIT" || name == "STR" || name == "SRO" || name == "CASS" ||
               name == "STAK" || name == "DUPX" || name == "STPL" || name == "PNCH" ||
               name == "SIMG" || name == "SCAP" || name == "SLJN" || name == "DCT" ||
               name == "DELF" || name == "AKFT" || name == "DPAT") {
    } else if (name == "SPSZ") {
      if (D(a, 0) != 0) paper_ = static_cast<int>(D(a, 0));
    } else if (name == "SPO") {
      landscape_ = p == "L";
    } else if (name == "MCRO") {
      recording_ = Unquote(p);
      recording_on_ = true;
      record_start_ = next;
      mcro_at_ = i;
    } else if (name == "DELM") {
      macros_.erase(Unquote(p));
    } else if (name == "AMCR") {
      if (a.size() >= 2 && a[0] == "T") {
        auto it = macros_.find(Unquote(a[1]));
        if (it == macros_.end()) {
          Fail(i, "AMCR of an unknown macro");
          return s.size();
        }
        const std::string body = it->second;
        for (size_t k = 0; k < body.size() && out_.ok();) k = Command(body, k, false);
        P();
      }
    } else if (name == "PAGE") {
      if (!top) Fail(i, "PAGE inside a macro");
      EndPage();
    } else if (name == "MAP") {
      cur_ = {D(a, 0), D(a, 1)};
    } else if (name == "DRP") {
      PrPoint to{cur_.x + D(a, 0), cur_.y + D(a, 1)};
      Segment(cur_, to, g_.pen);
      cur_ = to;
    } else if (name == "NEWP") {
      path_.clear();
    } else if (name == "PMZP") {
      cur_ = {D(a, 0), D(a, 1)};
      path_.push_back({cur_});
    } else if (name == "PDZP") {
      LineTo({D(a, 0), D(a, 1)});
    } else if (name == "PDRP") {
      for (size_t k = 0; k + 1 < a.size(); k += 2) LineTo({cur_.x + D(a, k), cur_.y + D(a, k + 1)});
    } else if (name == "PARC") {
      Arc(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4));
    } else if (name == "CLSP") {
      if (!path_.empty() && !path_.back().empty()) LineTo(path_.back().front());
    } else if (name == "STRK") {
      Stroke();
    } else if (name == "FILL") {
      Fill();
    } else if (name == "SCG") {
      saved_.push_back(g_);
    } else if (name == "RPG") {
      if (!saved_.empty()) g_ = saved_.back(), saved_.pop_back();
    } else if (name == "SPD") {
      g_.pen = std::max(1, static_cast<int>(D(a, 0)));
    } else if (name == "GPAT") {
      g_.grey = D(a, 0), g_.pattern = -1;
    } else if (name == "PAT") {
      g_.pattern = static_cast<int>(D(a, 0));
    } else if (name == "SKFT") {
      kanji_pt_ = D(a, 1), kanji_ratio_ = D(a, 2);
    } else if (name == "SFNT") {
      half_pt_ = D(a, 1), half_ratio_ = D(a, 4);
    } else if (name == "SKCS") {
      kanji_adv_ = D(a, 0);
    } else if (name == "SCS") {
      single_adv_ = D(a, 0);
    } else if (name == "KWM") {
      vertical_ = p == "V";
    } else if (name == "PDIR") {
      pdir_ = static_cast<int>(D(a, 0));
    } else {
      Fail(i, "unknown command " + name);
      return s.size();
    }
    return next;
  }

  // A TEXT inside a macro being recorded: its delimited string and ",E;" (shift codes of the
  // modes hold no delimiter outside kanji runs).
  size_t Skip(const std::string& s, size_t i) {
    size_t mark = out_.pages.size();
    (void)mark;
    const bool was = recording_on_;
    recording_on_ = false;
    Page keep = page_;
    const bool drawn = drawn_;
    PrPoint cur = cur_;
    size_t cells = page_.cells.size();
    size_t end = Text(s, i);
    page_ = keep, drawn_ = drawn, cur_ = cur;
    page_.cells.resize(std::min(cells, page_.cells.size()));
    recording_on_ = was;
    return end;
  }
  size_t SkipRaster(const std::string& s, size_t i) {
    Page keep = page_;
    const bool drawn = drawn_;
    size_t end = Raster(s, i);
    page_ = keep, drawn_ = drawn;
    return end;
  }
};

}  // namespace

Decoded DecodePrescribe(const std::string& stream) { return PrescribeDecoder(stream).Run(); }

}  // namespace pdl
