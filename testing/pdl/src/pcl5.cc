// PCL5 read back for the tests: the PJL lines before a job's PCL, the PCL commands of page set-up
// (reset, orientation, page size, registration, units, cursor, picture frame, transparency,
// macros), text (parsing mode, symbol set, font by height or pitch, stroke and style, the
// characters as cells), raster graphics in compressions 0, 2 and 3 with the Y offset at any
// raster resolution, and HP-GL/2 (IN, SP,
// SC, IR, IW, PA, PU, PD, RR, EA, WG, AA, PM, FP, FT, LT, PW, LA). A byte the decoder does not
// understand ends the decoding with its offset, so a test sees any byte left over.
//
// Pages are rendered at the first unit of measure the stream sets (ESC &u#D; 300 dpi without
// one). The logical page of a portrait page starts a quarter inch in from the paper's left edge,
// as the printers place it; the registration offsets (ESC &l#U, #Z) move it further.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pdl/page.h"

namespace pdl {
// A namespace of its own: the decoders share one unity source.
namespace pcl5dec {
namespace {

constexpr uint8_t kEsc = 0x1B, kFF = 0x0C;
// A universal exit looks like a parameterised command, so Parse compares for it before Escape can
// read it as one. It ends with a marked page ejected and PJL possibly following.
const std::string kUel = "\x1b%-12345X";

// Page size codes of ESC &l#A: paper in millimetres (tenths for the inch sizes).
struct PclPaper {
  // Each entry lists the short side first, as the sheet lies in portrait. LogicalSize and ToPage
  // turn it for landscape.
  int code;
  double w_mm, h_mm;
};
constexpr PclPaper kPclPapers[] = {
    {26, 210, 297},   {27, 297, 420},   {25, 148, 210},   {45, 182, 257},   {46, 257, 364},
    {2, 215.9, 279.4}, {1, 184.15, 266.7}, {3, 215.9, 355.6}, {71, 100, 148}, {72, 148, 200},
    {91, 162, 229},   {90, 110, 220},   {80, 98.4, 190.5}, {81, 104.8, 241.3},
};

// A point in whichever space the caller works in: user units, plotter units, logical dots or paper
// dots. The conversions run ToPlotter, then PlotterToPage, which ends in ToPage.
struct Pt {
  double x, y;
};

// A filled area in page dots, by the even-odd rule, each dot whose centre lies inside. An edge
// within a twentieth of a dot of a centre counts as on it: 3.3867 plotter units a dot is not
// exactly 1016 / 300, and an edge that falls on a centre must not drift off it.
constexpr double kEdgeSlack = 0.05;
// Scan conversion: for each row the crossings of its centre line with the polygon edges are sorted
// and the dots between each pair are inked. A rectangle from x 10.5 to 20.5 gives ceil(9.95) = 10
// and ceil(19.95) - 1 = 19, so ten dots, and two shapes sharing an edge neither overlap nor leave
// a gap. An empty ink function means solid.
void FillPolygons(Page& page, const std::vector<std::vector<Pt>>& polys,
                  const std::function<bool(int, int)>& ink) {
  double y0 = 1e18, y1 = -1e18;
  for (const auto& p : polys)
    for (const Pt& q : p) y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  // With no points at all the bounds are still at their starting values, and there is nothing to
  // fill.
  if (y0 > y1) return;
  int ya = std::max(0, static_cast<int>(std::floor(y0))),
      yb = std::min(page.height() - 1, static_cast<int>(std::ceil(y1)));
  std::vector<double> xs;
  for (int y = ya; y <= yb; ++y) {
    // The slack moves the sample line down as it moves the x limits below: an edge at y 10.5 has
    // row 10 (sampled at 10.55) inside and row 9 (9.55) outside.
    const double cy = y + 0.5 + kEdgeSlack;
    xs.clear();
    for (const auto& p : polys) {
      for (size_t i = 0; i < p.size(); ++i) {
        const Pt& a = p[i];
        const Pt& b = p[(i + 1) % p.size()];
        // The half-open test counts a vertex shared by two edges once, which keeps the crossings
        // in pairs. It also passes over horizontal edges, so the division below never meets b.y
        // equal to a.y.
        if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy))
          xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
      }
    }
    std::sort(xs.begin(), xs.end());
    // Crossings are taken two by two, which is the even-odd rule: a polygon inside another one in
    // the same call becomes a hole.
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      int xa = std::max(0, static_cast<int>(std::ceil(xs[i] - 0.5 - kEdgeSlack)));
      int xb = std::min(page.width() - 1,
                        static_cast<int>(std::ceil(xs[i + 1] - 0.5 - kEdgeSlack)) - 1);
      for (int x = xa; x <= xb; ++x)
        if (!ink || ink(x, y)) page.Set(x, y);
    }
  }
}

// The HP-GL/2 fixed line types 1 to 8: dash and gap lengths in percent of the pattern.
const std::vector<double>& LineTypeSegments(int type) {
  // Even positions are dashes and odd ones gaps, and a dash of 0 is a dot. Each list has an even
  // length and sums to 100, so StrokeSegment can wrap its running index and still tell dash from
  // gap by parity.
  static const std::map<int, std::vector<double>> kTypes = {
      {1, {0, 100}},          {2, {50, 50}},          {3, {70, 30}},
      {4, {80, 10, 0, 10}},   {5, {70, 10, 10, 10}},  {6, {50, 10, 10, 10, 10, 10}},
      {7, {70, 10, 0, 10, 0, 10}}, {8, {50, 10, 0, 10, 10, 10, 0, 10}},
  };
  static const std::vector<double> kSolid;
  auto it = kTypes.find(std::abs(type));
  // Type 0 and unknown types give the empty list, which StrokeSegment draws as a solid line.
  return it == kTypes.end() ? kSolid : it->second;
}

// Reads a PCL stream in one forward pass. Parse splits it into escape sequences, control bytes and
// characters; Command changes the state or hands over to RasterRow, Hpgl2 or RunMacro, which move
// the shared read offset past the data they consume. Ink goes to page_ through Mark, which opens
// the page on first use, and Eject moves the finished page to the result. Positions stay in
// logical dots or plotter units until ToPage turns them into paper dots. The first failure stops
// the parsing loops.
class Pcl5Decoder {
 public:
  // The decoder keeps a reference, so the string must outlive it.
  explicit Pcl5Decoder(const std::string& s) : s_(s) {}

  Decoded Run() {
    // The resolution has to be known before the first page is opened, and the command that sets it
    // may come after others that already depend on it, hence the search ahead.
    dpi_ = FirstUnit();
    size_t at = 0;
    Parse(at, s_.size(), 0);
    // Ink still on an open page at the end of the stream means the job lacks its form feed, reset
    // or exit. That is an error and not an implied last page.
    if (out_.ok() && marked_) Fail(s_.size(), "page not ejected");
    return out_;
  }

 private:
  const std::string& s_;
  Decoded out_;
  // Page dots per inch, fixed for the whole stream by FirstUnit. A later unit command changes
  // unit_ only.
  int dpi_ = 300;

  // PCL state.
  int paper_code_ = 26;
  int orientation_ = 0;
  double reg_left_ = 0, reg_top_ = 0;  // decipoints
  double unit_ = 300;                  // PCL units per inch
  double cx_ = 0, cy_ = 0;             // cursor, logical page dots
  // Raster dots per inch. Each raster dot covers dpi_ / raster_res_ page dots each way, 300 / 75 =
  // 4 by default.
  int raster_res_ = 75;
  int compression_ = 0;
  bool raster_on_ = false;
  double raster_x_ = 0, raster_y_ = 0;  // where the next row goes (dots)
  double raster_top_ = 0;               // where the raster began
  size_t raster_bytes_ = 0;             // the longest row so far
  // The last row decoded, whatever its compression; compression 3 codes the next row as changes to
  // it.
  std::vector<uint8_t> seed_;
  int raster_width_ = 0;  // pixels, 0 = no limit
  double frame_x_ = 0, frame_y_ = 0;  // picture frame anchor, logical dots
  double frame_w_dp_ = 0, frame_h_dp_ = 0;  // decipoints; 0 = the logical page
  int macro_id_ = 0;
  std::map<int, std::string> macros_;
  bool overlay_ = false;
  bool in_overlay_ = false;

  // Text: the font selected and the parsing mode.
  int symbol_set_ = 277;  // Roman-8 (8U)
  int typeface_ = 4099;
  double height_pt_ = 12, pitch_cpi_ = 0;
  bool two_byte_ = false;

  // HP-GL/2 state.
  struct Hpgl {
    double p1x = 0, p1y = 0, p2x = 0, p2y = 0;  // plotter units from the frame's lower left
    bool scaled = false;
    // For SC types other than 2: xmin, xmax, ymin, ymax, type. For type 2 the second and fourth
    // are plotter units per user unit instead of maxima.
    double sc[5] = {0, 0, 0, 0, 0};
    double px = 0, py = 0;  // pen, plotter units
    bool down = false, absolute = true;
    double width_mm = 0.35;
    int line_type = 0;  // 0 solid
    // Percent of the P1 to P2 distance, or millimetres when pattern_mode is 1.
    double pattern_len = 4;
    int pattern_mode = 0;
    int fill_type = 1;
    // The meaning depends on fill_type: line spacing in user units and angle for 3 and 4,
    // percentage of ink for 10, pattern number for 21.
    double fill_opt1 = 0, fill_opt2 = 0;
    int pen = 1;
    bool polygon = false;
    std::vector<std::vector<Pt>> polys;  // user... kept in plotter units
  } gl_;

  Page page_;
  // Open means page_ has been made for the current sheet; marked means something was put on it.
  // Commands that end a page implicitly look at marked_, so an untouched sheet yields no blank
  // page.
  bool page_open_ = false;
  bool marked_ = false;

  void Fail(size_t at, const std::string& what) {
    // The first error stands, since what follows it may only be its consequence.
    if (!out_.ok()) return;
    out_.error = what;
    out_.offset = at;
  }

  // Takes the first unit command whose digits are directly followed by an upper case D and lie in
  // 1 to 2400; others are passed over and the search goes on.
  int FirstUnit() const {
    for (size_t at = s_.find("\x1b&u"); at != std::string::npos; at = s_.find("\x1b&u", at + 1)) {
      size_t k = at + 3;
      int v = 0;
      bool digits = false;
      while (k < s_.size() && isdigit(static_cast<uint8_t>(s_[k]))) v = v * 10 + (s_[k++] - '0'), digits = true;
      if (digits && k < s_.size() && s_[k] == 'D' && v > 0 && v <= 2400) return v;
    }
    return 300;
  }

  // --- Page geometry ---
  void PaperDots(int* w, int* h) const {
    // An unlisted paper code falls back to 210 x 297 mm. At 300 dpi that is 2480 x 3508 dots, from
    // 2480.3 and 3507.9.
    double wm = 210, hm = 297;
    for (const PclPaper& p : kPclPapers)
      if (p.code == paper_code_) wm = p.w_mm, hm = p.h_mm;
    *w = static_cast<int>(std::lround(wm / 25.4 * dpi_));
    *h = static_cast<int>(std::lround(hm / 25.4 * dpi_));
  }
  bool Landscape() const { return orientation_ == 1 || orientation_ == 3; }
  // Logical page size in dots (the long edge across in landscape).
  void LogicalSize(double* w, double* h) const {
    int pw, ph;
    PaperDots(&pw, &ph);
    // The quarter inch comes off both ends of the logical width and not off the height: at 300 dpi
    // a 2480 x 3508 sheet gives 2330 x 3508 in portrait and 3358 x 2480 in landscape.
    const double margin = dpi_ / 4.0;
    if (Landscape())
      *w = ph - 2 * margin, *h = pw;
    else
      *w = pw - 2 * margin, *h = ph;
  }
  // A logical-page point to the paper's dots.
  Pt ToPage(double x, double y) const {
    int pw, ph;
    PaperDots(&pw, &ph);
    return ToPage(x, y, pw, ph);
  }
  // The same on paper of pw x ph dots (PaperDots'), for callers that map many points.
  Pt ToPage(double x, double y, int pw, int ph) const {
    const double margin = dpi_ / 4.0;
    // Margin and registration are applied in logical directions, before the turn, so they rotate
    // with the page. Registration is in decipoints, 720 to the inch: 72 of them are 30 dots at 300
    // dpi.
    const double lx = x + margin + reg_left_ * dpi_ / 720.0, ly = y + reg_top_ * dpi_ / 720.0;
    switch (orientation_) {
      case 1:  // landscape: the logical top edge along the paper's right edge
        // On paper 2480 dots wide at 300 dpi, logical (100, 200) without registration becomes lx
        // 175, ly 200 and lands on (2280, 175): going down the logical page moves left on the
        // paper.
        return {pw - ly, lx};
      case 2:
        return {pw - lx, ph - ly};
      case 3:
        return {ly, ph - lx};
      default:
        return {lx, ly};
    }
  }

  void OpenPage() {
    if (page_open_) return;
    int w, h;
    PaperDots(&w, &h);
    page_ = Page(w, h);
    page_open_ = true;
  }
  void Mark() {
    // Call this before touching page_: opening replaces page_ with a new one, and anything added
    // earlier would be lost.
    OpenPage();
    marked_ = true;
  }
  void Eject() {
    // A form feed on an untouched sheet still yields a page, so one is opened if need be.
    OpenPage();
    // The overlay macro is drawn last, just before the page is stored. Inside a macro in_overlay_
    // keeps an ejection from starting the overlay again. An id with no macro leaves the page as it
    // is.
    if (overlay_ && !in_overlay_) {
      auto it = macros_.find(macro_id_);
      if (it != macros_.end()) RunMacro(it->second);
    }
    out_.pages.push_back(page_);
    page_open_ = false;
    marked_ = false;
    cx_ = 0;
    cy_ = 0;
  }

  // Runs a macro's bytes on a copy of the state: only its marks stay.
  void RunMacro(const std::string& body) {
    // The macro gets a decoder of its own, because offsets and reads refer to s_ and the body is
    // another string. Cursor, font and plotter changes made by the macro vanish with it.
    Pcl5Decoder sub(body);
    sub.dpi_ = dpi_;
    CopyStateTo(sub);
    sub.page_ = page_;
    sub.page_open_ = true;
    sub.in_overlay_ = true;
    size_t at = 0;
    sub.Parse(at, body.size(), 0);
    if (!sub.out_.ok()) {
      Fail(0, "in macro: " + sub.out_.error);
      return;
    }
    // The page is copied back only after success; a failing macro leaves this one untouched.
    page_ = sub.page_;
  }
  // Carries over the geometry, cursor, plotter and font settings a macro may rely on. A raster
  // under way is not passed on: the macro begins without one.
  void CopyStateTo(Pcl5Decoder& d) const {
    d.paper_code_ = paper_code_, d.orientation_ = orientation_;
    d.reg_left_ = reg_left_, d.reg_top_ = reg_top_, d.unit_ = unit_;
    d.cx_ = cx_, d.cy_ = cy_, d.raster_res_ = raster_res_;
    d.frame_x_ = frame_x_, d.frame_y_ = frame_y_;
    d.frame_w_dp_ = frame_w_dp_, d.frame_h_dp_ = frame_h_dp_;
    d.gl_ = gl_;
    d.symbol_set_ = symbol_set_, d.typeface_ = typeface_, d.height_pt_ = height_pt_;
    d.pitch_cpi_ = pitch_cpi_, d.two_byte_ = two_byte_;
  }

  void Reset() {
    // The page goes out before the settings are cleared, because an overlay run by Eject still
    // needs the old orientation, frame and registration.
    if (marked_) Eject();
    const int keep_dpi = dpi_;
    std::map<int, std::string> permanent = macros_;
    paper_code_ = 26, orientation_ = 0, reg_left_ = reg_top_ = 0, unit_ = 300;
    cx_ = cy_ = 0, raster_res_ = 75, compression_ = 0, raster_on_ = false, seed_.clear();
    raster_width_ = 0, frame_x_ = frame_y_ = 0, frame_w_dp_ = frame_h_dp_ = 0;
    overlay_ = false, macro_id_ = 0;
    symbol_set_ = 277, typeface_ = 4099, height_pt_ = 12, pitch_cpi_ = 0, two_byte_ = false;
    gl_ = Hpgl{};
    dpi_ = keep_dpi;
    macros_ = permanent;  // permanent macros survive a reset; ours are made permanent
    page_open_ = false;
  }

  // --- PJL ---
  // After a universal exit: PJL lines up to ENTER LANGUAGE, or PCL straight away.
  void Pjl(size_t& at, size_t end) {
    while (at < end) {
      // Anything other than a PJL line is PCL, and at stays on its first byte for Parse.
      if (s_.compare(at, 4, "@PJL") != 0) return;
      size_t nl = s_.find('\n', at);
      if (nl == std::string::npos || nl >= end) return Fail(at, "PJL line without its end");
      std::string line = s_.substr(at, nl - at);
      at = nl + 1;
      std::string squeezed;
      // Blanks, carriage returns and letter case are dropped for the comparison, so "@PJL enter
      // language = pcl" matches too. Lines that do not enter a language are skipped.
      for (char c : line)
        if (c != ' ' && c != '\r') squeezed += static_cast<char>(toupper(static_cast<uint8_t>(c)));
      if (squeezed.rfind("@PJLENTERLANGUAGE=", 0) == 0) {
        if (squeezed != "@PJLENTERLANGUAGE=PCL") return Fail(at, "PJL enters " + line);
        return;
      }
    }
  }

  // --- PCL ---
  struct Param {
    double value;
    bool has_value;
    // Set when a plus or minus was written. Command needs it besides the value, as "+50" moves the
    // cursor by 50 and "50" moves it to 50.
    bool sign;
    char name;  // upper case
    // An upper case letter ends the escape sequence; a lower case one lets another parameter
    // follow.
    bool last;
  };

  void Parse(size_t& at, size_t end, int depth) {
    while (at < end && out_.ok()) {
      const uint8_t c = static_cast<uint8_t>(s_[at]);
      if (c == kEsc) {
        // This test must come before Escape, where the same bytes read as a % command named X,
        // which Command rejects.
        if (s_.compare(at, kUel.size(), kUel) == 0) {
          if (marked_) Eject();
          at += kUel.size();
          Pjl(at, end);
          continue;
        }
        Escape(at, end, depth);
        continue;
      }
      if (c == kFF) {
        ++at;
        Eject();
        continue;
      }
      if (c == '\r') {
        cx_ = 0;
        ++at;
        continue;
      }
      // A line feed is accepted and does not move the cursor; carriage return above resets only x.
      if (c == '\n') {
        ++at;
        continue;
      }
      // ESC, form feed, CR and LF are dealt with above; another control byte means that a
      // command's data length was misjudged or the stream is damaged.
      if (c < 0x20) return Fail(at, "byte outside a command");
      Character(at, end);
      continue;
    }
  }

  // Splits a sequence into its parameters and runs them one at a time. ESC *p100x200Y has the
  // character '*', the group p and two parameters: 100 with X, where the lower case letter lets
  // the sequence go on, then 200 with Y, which ends it.
  void Escape(size_t& at, size_t end, int depth) {
    const size_t start = at;
    if (at + 1 >= end) return Fail(at, "ESC at the end");
    const char p = s_[at + 1];
    if (p == 'E') {
      at += 2;
      Reset();
      return;
    }
    if (p < '!' || p > '/') return Fail(at, "ESC followed by " + std::to_string(p));
    size_t k = at + 2;
    char group = 0;
    // The group letter is optional: in ESC (8U the byte after the bracket is a digit, so group
    // stays 0. After % none is looked for.
    if (p != '%' && k < end && s_[k] >= '`' && s_[k] <= '~') group = s_[k++];
    // Parameters: value (sign, digits, point) then a letter; lower case goes on.
    for (;;) {
      Param prm{0, false, false, 0, false};
      std::string num;
      while (k < end && (isdigit(static_cast<uint8_t>(s_[k])) || s_[k] == '.' || s_[k] == '+' ||
                         s_[k] == '-')) {
        if (s_[k] == '+' || s_[k] == '-') prm.sign = true;
        num += s_[k++];
      }
      if (k >= end) return Fail(start, "command without its end");
      const char letter = s_[k++];
      if (!((letter >= '`' && letter <= '~') || (letter >= '@' && letter <= '^')))
        return Fail(start, "bad parameter letter");
      prm.has_value = !num.empty();
      prm.value = num.empty() ? 0 : strtod(num.c_str(), nullptr);
      prm.last = letter >= '@' && letter <= '^';
      prm.name = static_cast<char>(prm.last ? letter : letter - 32);
      // Command starts right behind the letter and may move at past data that belongs to the
      // command, such as raster bytes. The loop picks the new offset up again through k below.
      at = k;
      Command(start, p, group, prm, at, end, depth);
      if (!out_.ok() || prm.last) return;
      k = at;
    }
  }

  // Turns PCL units into page dots. With pages at 300 dpi and a later unit of 600, a move of 600
  // units is 600 * 300 / 600 = 300 dots.
  double UnitsToDots(double v) const { return v * dpi_ / unit_; }

  void Command(size_t start, char p, char g, const Param& q, size_t& at, size_t end, int depth) {
    const double v = q.value;
    const int iv = static_cast<int>(v);
    auto bad = [&] { Fail(start, std::string("command ") + p + (g ? g : ' ') + q.name); };
    if (p == '%') {
      // Hpgl2 takes over the offset and returns behind the sequence that switches back to PCL.
      if (q.name == 'B') return Hpgl2(at, end);
      if (q.name == 'A') return;  // already in PCL
      return bad();
    }
    if (p == '&' && g == 'l') {
      switch (q.name) {
        case 'O':
          if (iv < 0 || iv > 3) return bad();
          // What is already drawn belongs to the old orientation, so it goes out first. The
          // picture frame falls back to the logical page, whose size just changed.
          if (marked_) Eject();
          orientation_ = iv;
          frame_w_dp_ = frame_h_dp_ = 0;
          return;
        case 'A':
          if (marked_) Eject();
          paper_code_ = iv;
          frame_w_dp_ = frame_h_dp_ = 0;
          cx_ = cy_ = 0;
          return;
        case 'U': reg_left_ = v; return;
        case 'Z': reg_top_ = v; return;
        // Known set-up commands that are read without affecting the decoded page.
        case 'S': case 'H': case 'X': case 'E': case 'C': case 'L': case 'D': case 'F': case 'P':
          return;
        default: return bad();
      }
    }
    if (p == '&' && g == 'u' && q.name == 'D') {
      if (v > 0) unit_ = v;
      return;
    }
    if (p == '&' && g == 't' && q.name == 'P') {
      if (iv != 0 && iv != 1 && iv != 21 && iv != 31 && iv != 38) return bad();
      two_byte_ = iv == 21 || iv == 31 || iv == 38;
      return;
    }
    if (p == '&' && g == 'f') {
      if (q.name == 'Y') {
        macro_id_ = iv;
        return;
      }
      if (q.name != 'X') return bad();
      switch (iv) {
        case 0: {  // the definition runs to the stop command
          const std::string stop = "\x1b&f1X";
          // The body ends at whichever of the two spellings of the stop command comes first. It is
          // cut out without the stop, and parsing goes on behind it, so defining a macro draws
          // nothing.
          size_t e = s_.find(stop, at);
          const std::string stop2 = "\x1b&f0y1X";
          size_t e2 = s_.find(stop2, at);
          size_t len = stop.size();
          if (e2 != std::string::npos && (e == std::string::npos || e2 < e)) e = e2, len = stop2.size();
          if (e == std::string::npos || e > end) return Fail(start, "macro without its end");
          std::string body = s_.substr(at, e - at);
          // The body must read as PCL on its own.
          Pcl5Decoder check(body);
          // A trial run on a small throwaway page finds errors at the definition. Its offsets
          // count from the body's start, so at is added to report them as positions in this
          // stream.
          check.dpi_ = dpi_;
          size_t b = 0;
          check.page_ = Page(8, 8);
          check.page_open_ = true;
          check.in_overlay_ = true;
          check.Parse(b, body.size(), depth + 1);
          if (!check.out_.ok()) return Fail(at + check.out_.offset, "macro: " + check.out_.error);
          macros_[macro_id_] = body;
          at = e + len;
          return;
        }
        case 1: return;
        // Both ways of starting a macro go through RunMacro, so its state changes are dropped in
        // either case.
        case 2: case 3: {
          auto it = macros_.find(macro_id_);
          if (it == macros_.end()) return Fail(start, "no such macro");
          if (depth > 2) return Fail(start, "macros nested too deep");
          RunMacro(it->second);
          return;
        }
        case 4: overlay_ = true; return;
        case 5: overlay_ = false; return;
        case 6:
        case 7:
          macros_.clear();
          overlay_ = false;
          return;
        case 8:
          macros_.erase(macro_id_);
          overlay_ = false;
          return;
        // Making a macro temporary or permanent needs no action, as Reset keeps the stored ones in
        // either case.
        case 9: case 10: return;
        default: return bad();
      }
    }
    if (p == '*' && g == 't' && q.name == 'R') {
      if (v > 0) raster_res_ = iv;
      return;
    }
    if (p == '*' && g == 'p') {
      const double d = UnitsToDots(v);
      if (q.name == 'X') {
        cx_ = q.sign ? cx_ + d : d;
        return;
      }
      if (q.name == 'Y') {
        cy_ = q.sign ? cy_ + d : d;
        return;
      }
      return bad();
    }
    if (p == '*' && g == 'r') {
      switch (q.name) {
        case 'F': return;
        case 'S': raster_width_ = iv; return;
        case 'T': return;
        case 'A':
          raster_on_ = true;
          // Mode 1 starts the raster at the cursor, any other mode at the logical page's left
          // edge. raster_top_ stays put while raster_y_ moves down with the rows, and RecordRaster
          // takes the height from the difference.
          raster_x_ = iv == 1 ? cx_ : 0;
          raster_y_ = raster_top_ = cy_;
          raster_bytes_ = 0;
          seed_.clear();
          return;
        case 'B': case 'C':
          // The area is recorded while the raster still counts as on, then the cursor drops to
          // below its last row. B and C differ only in that C also returns to uncompressed rows.
          if (raster_on_) RecordRaster();
          if (raster_on_) cy_ = raster_y_;
          raster_on_ = false;
          seed_.clear();
          if (q.name == 'C') compression_ = 0;
          return;
        default: return bad();
      }
    }
    if (p == '*' && g == 'b') {
      switch (q.name) {
        case 'M':
          if (iv != 0 && iv != 2 && iv != 3) return Fail(start, "compression " + std::to_string(iv));
          compression_ = iv;
          return;
        case 'Y':
          if (!raster_on_) StartRasterImplicit();
          // Skips raster rows, not page dots: 10 rows at 75 dpi on a 300 dpi page are 40 dots. The
          // seed row turns white, so a following compression 3 row builds on blank bytes.
          raster_y_ += iv * static_cast<double>(dpi_) / raster_res_;
          std::fill(seed_.begin(), seed_.end(), 0);
          return;
        case 'W': return RasterRow(start, at, end, iv);
        default: return bad();
      }
    }
    if (p == '*' && g == 'c') {
      switch (q.name) {
        case 'T':
          // The anchor is the cursor at this moment; later cursor moves leave the frame where it
          // is.
          frame_x_ = cx_, frame_y_ = cy_;
          return;
        case 'X': frame_w_dp_ = v; return;
        case 'Y': frame_h_dp_ = v; return;
        default: return bad();
      }
    }
    if (p == '*' && g == 'v' && (q.name == 'N' || q.name == 'O')) return;
    if (p == '(' && g == 0) {  // symbol set: its number and letter
      if (!q.has_value || q.name < '@' || q.name > '^') return bad();
      // The set's number times 32 plus the letter's place after '@': 8U gives 8 * 32 + 21 = 277,
      // the default.
      symbol_set_ = iv * 32 + (q.name - 64);
      return;
    }
    if (p == '(' && g == 's') {
      switch (q.name) {
        case 'T': typeface_ = iv; return;
        // Height and pitch exclude each other: setting one zeroes the other, and Character picks
        // its rule by whether pitch_cpi_ is above 0.
        case 'V': height_pt_ = v, pitch_cpi_ = 0; return;
        case 'H': pitch_cpi_ = v, height_pt_ = 0; return;
        case 'B': case 'S': case 'P': return;
        default: return bad();
      }
    }
    bad();
  }

  // One character at the cursor (its baseline) as a cell: a font chosen by height is an em high,
  // its double-byte characters an em wide and its single-byte ones half that; a font chosen by
  // pitch is 1 / pitch inch wide and twice that high. The cell reaches 0.8 of its height above
  // the baseline. No ink: the printer's faces are not ours to draw.
  void Character(size_t& at, size_t end) {
    const uint8_t c = static_cast<uint8_t>(s_[at]);
    // These are the Shift-JIS lead byte ranges. They count only in a two-byte parsing mode; the
    // second byte is taken as it comes.
    const bool lead = two_byte_ && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
    if (lead && at + 1 >= end) return Fail(at, "lead byte at the end");
    const std::string code = s_.substr(at, lead ? 2 : 1);
    at += code.size();
    double w, h;
    if (pitch_cpi_ > 0) {
      // At 300 dpi a pitch of 10 gives a cell 30 wide and 60 high, while a 12 point font gives a
      // height of 50 with widths 50 and 25.
      w = dpi_ / pitch_cpi_, h = 2 * w;
    } else {
      h = height_pt_ * dpi_ / 72.0, w = lead ? h : h / 2;
    }
    Mark();
    const Pt q = ToPage(cx_, cy_ - 0.8 * h);
    Cell cell;
    cell.x = static_cast<int>(std::lround(q.x)), cell.y = static_cast<int>(std::lround(q.y));
    cell.width = static_cast<int>(std::lround(w)), cell.height = static_cast<int>(std::lround(h));
    cell.code = code;
    cell.charset = symbol_set_;
    page_.cells.push_back(cell);
    // The cursor advances by the exact width, not the rounded one, so rounding does not add up
    // along a line.
    cx_ += w;
  }

  void RecordRaster() {
    // A raster that never advanced, or whose rows were all white on an unopened page, leaves no
    // area behind.
    if (raster_y_ <= raster_top_ || !page_open_) return;
    const double scale = static_cast<double>(dpi_) / raster_res_;
    const Pt a = ToPage(raster_x_, raster_top_);
    Page::Area r;
    r.x = static_cast<int>(std::lround(a.x)), r.y = static_cast<int>(std::lround(a.y));
    // Without a set width the longest row decides: 10 bytes at 75 dpi on a 300 dpi page are 10 * 8
    // * 4 = 320 dots.
    r.width = static_cast<int>(std::lround(raster_width_ > 0 ? raster_width_ * scale
                                                             : raster_bytes_ * 8 * scale));
    r.height = static_cast<int>(std::lround(raster_y_ - raster_top_));
    page_.rasters.push_back(r);
  }

  void StartRasterImplicit() {
    raster_on_ = true;
    raster_x_ = 0;
    raster_y_ = raster_top_ = cy_;
    raster_bytes_ = 0;
    seed_.clear();
  }

  void RasterRow(size_t start, size_t& at, size_t end, int n) {
    // Checked before d is formed, so the decoding below can rely on n readable bytes.
    if (n < 0 || at + static_cast<size_t>(n) > end) return Fail(start, "raster data past the end");
    if (!raster_on_) StartRasterImplicit();
    const uint8_t* d = reinterpret_cast<const uint8_t*>(s_.data()) + at;
    std::vector<uint8_t> row;
    if (compression_ == 0) {
      row.assign(d, d + n);
    } else if (compression_ == 2) {
      for (int i = 0; i < n;) {
        // A control byte c from 0 to 127 copies the next c + 1 bytes, one from -1 to -127 repeats
        // the next byte 1 - c times, and -128 does nothing. So 0xFE, which is -2, gives three
        // copies.
        const int8_t c = static_cast<int8_t>(d[i++]);
        if (c >= 0) {
          if (i + c + 1 > n) return Fail(at + i, "literal run past the row");
          row.insert(row.end(), d + i, d + i + c + 1);
          i += c + 1;
        } else if (c != -128) {
          if (i >= n) return Fail(at + i, "repeat without its byte");
          row.insert(row.end(), static_cast<size_t>(1 - c), d[i++]);
        }
      }
    } else {
      // Starts from the previous row, so a row of no data bytes repeats it unchanged.
      row = seed_;
      size_t pos = 0;
      for (int i = 0; i < n;) {
        const uint8_t c = d[i++];
        // The top three bits are the number of bytes replaced less one, the low five the bytes
        // skipped since the last replacement. 0x41 skips 1 byte and replaces 3.
        const int count = (c >> 5) + 1;
        size_t offset = c & 31;
        // An offset of 31 goes on in further bytes, each added, until one is not 255: 31, 255, 4
        // makes 290.
        if (offset == 31) {
          for (;;) {
            if (i >= n) return Fail(at + i, "offset past the row");
            const uint8_t o = d[i++];
            offset += o;
            if (o != 255) break;
          }
        }
        pos += offset;
        if (i + count > n) return Fail(at + i, "replacement past the row");
        // A replacement beyond the seed row lengthens the row, with white in the bytes skipped.
        if (row.size() < pos + count) row.resize(pos + count, 0);
        std::copy(d + i, d + i + count, row.begin() + static_cast<long>(pos));
        i += count;
        pos += count;
      }
    }
    // Moved only now, so that the failures above can report at + i as the position inside the
    // row's data.
    at += static_cast<size_t>(n);
    raster_bytes_ = std::max(raster_bytes_, row.size());
    seed_ = row;
    const double scale = static_cast<double>(dpi_) / raster_res_;
    size_t bits = row.size() * 8;
    if (raster_width_ > 0) bits = std::min(bits, static_cast<size_t>(raster_width_));
    bool any = false;
    int pw, ph;
    PaperDots(&pw, &ph);
    for (size_t b = 0; b < bits; ++b) {
      if (!row[b / 8]) {
        b |= 7;  // the byte's last dot; the loop steps past it
        continue;
      }
      if (!(row[b / 8] & (0x80 >> (b % 8)))) continue;
      // The page is marked at the first black dot, so white rows alone open no page.
      if (!any) Mark(), any = true;
      // Each raster dot covers its share of the page's dots.
      const double x0 = raster_x_ + b * scale, y0 = raster_y_;
      if (scale < 1) {  // a finer raster: each of its dots inks the page dot it falls in
        // The tiny addition keeps a product such as 3 * (1 / 3) from falling just below its whole
        // number and into the dot before.
        Pt q = ToPage(std::floor(x0 + 1e-9), std::floor(y0 + 1e-9), pw, ph);
        page_.Set(static_cast<int>(std::lround(q.x)), static_cast<int>(std::lround(q.y)));
        continue;
      }
      // Both limits are rounded, so neighbours share a boundary. At 200 dpi on a 300 dpi page the
      // scale is 1.5: the first raster dot covers page dots 0 and 1, the second dot 2, the third 3
      // and 4.
      for (int yy = static_cast<int>(std::lround(y0)); yy < static_cast<int>(std::lround(y0 + scale)); ++yy)
        for (int xx = static_cast<int>(std::lround(x0)); xx < static_cast<int>(std::lround(x0 + scale)); ++xx) {
          Pt q = ToPage(xx, yy, pw, ph);
          page_.Set(static_cast<int>(std::lround(q.x)), static_cast<int>(std::lround(q.y)));
        }
    }
    // White rows advance too, and the fraction is kept so that the raster's height stays true over
    // many rows.
    raster_y_ += scale;
  }

  // --- HP-GL/2 ---
  double FrameW() const {
    double w, h;
    LogicalSize(&w, &h);
    // A frame size of 0 means the logical page's own size.
    return frame_w_dp_ > 0 ? frame_w_dp_ * dpi_ / 720.0 : w;
  }
  double FrameH() const {
    double w, h;
    LogicalSize(&w, &h);
    return frame_h_dp_ > 0 ? frame_h_dp_ * dpi_ / 720.0 : h;
  }
  // A plotter unit is 1/1016 inch, so a dot at 300 dpi is about 3.387 of them.
  double PluPerDot() const { return 1016.0 / dpi_; }
  void DefaultP1P2() {
    gl_.p1x = 0, gl_.p1y = 0;
    gl_.p2x = FrameW() * PluPerDot(), gl_.p2y = FrameH() * PluPerDot();
  }
  // User units to plotter units.
  Pt ToPlotter(double x, double y) const {
    // With scale 0 to 1000 across and P1 to P2 running from 0 to 2000, user x 250 becomes plotter
    // x 500. Type 2 multiplies instead: minimum 0 and factor 3 turn 100 into 300 past P1. A range
    // of zero width maps to P1 and avoids a division by zero.
    if (!gl_.scaled) return {x, y};
    if (gl_.sc[4] == 2)
      return {gl_.p1x + (x - gl_.sc[0]) * gl_.sc[1], gl_.p1y + (y - gl_.sc[2]) * gl_.sc[3]};
    // Anisotropic or isotropic: xmin..xmax onto P1..P2 (isotropy not kept).
    const double xs = gl_.sc[1] - gl_.sc[0], ys = gl_.sc[3] - gl_.sc[2];
    return {gl_.p1x + (xs ? (x - gl_.sc[0]) * (gl_.p2x - gl_.p1x) / xs : 0),
            gl_.p1y + (ys ? (y - gl_.sc[2]) * (gl_.p2y - gl_.p1y) / ys : 0)};
  }
  // The inverse of ToPlotter. The pen is stored in plotter units, so relative moves come through
  // here to add their distance in user units.
  Pt FromPlotter(double px, double py) const {
    if (!gl_.scaled) return {px, py};
    if (gl_.sc[4] == 2)
      return {gl_.sc[0] + (gl_.sc[1] ? (px - gl_.p1x) / gl_.sc[1] : 0),
              gl_.sc[2] + (gl_.sc[3] ? (py - gl_.p1y) / gl_.sc[3] : 0)};
    const double xs = gl_.sc[1] - gl_.sc[0], ys = gl_.sc[3] - gl_.sc[2];
    const double dx = gl_.p2x - gl_.p1x, dy = gl_.p2y - gl_.p1y;
    return {gl_.sc[0] + (dx ? (px - gl_.p1x) * xs / dx : 0),
            gl_.sc[2] + (dy ? (py - gl_.p1y) * ys / dy : 0)};
  }
  // Plotter units to the paper's dots.
  // A user point names a dot: strokes are centred on the dot's middle, and a fill from x to
  // x2 covers the dots x to x2 - 1.
  Pt PlotterToPage(double px, double py) const {
    const double lx = frame_x_ + px / PluPerDot() + 0.5;
    // Plotter y grows upward from the frame's lower edge while dots count downward, hence the
    // subtraction from the frame's height.
    const double ly = frame_y_ + FrameH() - py / PluPerDot() + 0.5;
    return ToPage(lx, ly);
  }
  double PenDots() const {
    // A pen is at least one dot wide, so that thin lines do not vanish between dot centres. 0.35
    // mm is about 4.1 dots at 300 dpi.
    return std::max(1.0, gl_.width_mm / 25.4 * dpi_);
  }

  // Fill of dots by the fill type; (x, y) are page dots.
  bool FillInk(int x, int y) const {
    // The patterns depend on the position on the page and not on the shape, so they run on
    // unbroken from one filled area to the next.
    switch (gl_.fill_type) {
      case 3: case 4: {
        const double spacing_dots = std::max(2.0, std::fabs(gl_.fill_opt1) * UserScaleDots());
        const double w = std::max(1.0, PenDots());
        auto on = [&](double angle) {
          const double a = angle * M_PI / 180.0;
          // Distance along the normal of lines at angle a (measured with y upward).
          const double d = -x * std::sin(a) - y * std::cos(a);
          // fmod keeps the sign of d, so negative remainders are shifted up into 0 to spacing
          // before the comparison with the line width.
          double m = std::fmod(d, spacing_dots);
          if (m < 0) m += spacing_dots;
          return m < w;
        };
        if (on(gl_.fill_opt2)) return true;
        return gl_.fill_type == 4 && on(gl_.fill_opt2 + 90);
      }
      case 10: {
        static const int kBayer[4][4] = {
            {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        const double level = std::clamp(gl_.fill_opt1, 0.0, 100.0);
        // Ordered dither on a 4 x 4 tile: at 50 percent the entries 0 to 7 pass, which is 8 dots
        // of 16. 0 inks none and 100 inks all.
        return (kBayer[y & 3][x & 3] + 0.5) / 16 < level / 100.0;
      }
      case 21: {
        const int k = static_cast<int>(gl_.fill_opt1);
        // The lines of the pattern lie dpi_ / 19 dots apart, 15 at 300 dpi, and at least 2.
        const int s = dpi_ / 19 > 2 ? dpi_ / 19 : 2;
        const bool h = y % s == 0, v = x % s == 0, d1 = (x + y) % s == 0, d2 = ((x - y) % s + s) % s == 0;
        switch (k) {
          case 1: return h;
          case 2: return v;
          case 3: return d1;
          case 4: return d2;
          case 5: return h || v;
          case 6: return d1 || d2;
          default: return true;
        }
      }
      default:
        return true;
    }
  }
  // Dots per user unit (along x).
  double UserScaleDots() const {
    // The difference of two mapped points drops the offset of P1 and leaves the scale alone.
    Pt a = ToPlotter(0, 0), b = ToPlotter(1, 0);
    return std::fabs(b.x - a.x) / PluPerDot();
  }

  void FillPlotterPolys(const std::vector<std::vector<Pt>>& polys) {
    std::vector<std::vector<Pt>> dots;
    for (const auto& p : polys) {
      std::vector<Pt> q;
      for (const Pt& v : p) q.push_back(PlotterToPage(v.x, v.y));
      // Fewer than three points enclose nothing. If no polygon remains, the page is not marked.
      if (q.size() >= 3) dots.push_back(q);
    }
    if (dots.empty()) return;
    Mark();
    // All polygons go into one call, so that the even-odd rule can cut inner ones out of outer
    // ones.
    FillPolygons(page_, dots, [this](int x, int y) { return FillInk(x, y); });
  }

  // A stroke in plotter units with the pen width and butt ends; the dash pattern applied.
  void StrokeSegment(Pt a, Pt b) {
    Pt pa = PlotterToPage(a.x, a.y), pb = PlotterToPage(b.x, b.y);
    const double len = std::hypot(pb.x - pa.x, pb.y - pa.y);
    const auto& segs = LineTypeSegments(gl_.line_type);
    if (gl_.line_type == 0 || segs.empty()) return StrokeDots(pa, pb);
    const double pattern = gl_.pattern_mode == 1 ? gl_.pattern_len / 25.4 * dpi_
                                                 : gl_.pattern_len / 100.0 *
                                                       std::hypot(gl_.p2x - gl_.p1x, gl_.p2y - gl_.p1y) /
                                                       PluPerDot();
    if (pattern <= 0 || len == 0) return StrokeDots(pa, pb);
    double t = 0;
    size_t i = 0;
    while (t < len) {
      const double piece = segs[i % segs.size()] / 100.0 * pattern;
      if (i % 2 == 0) {
        const double e = std::min(len, t + std::max(piece, 0.0));
        Pt s{pa.x + (pb.x - pa.x) * t / len, pa.y + (pb.y - pa.y) * t / len};
        Pt f{pa.x + (pb.x - pa.x) * e / len, pa.y + (pb.y - pa.y) * e / len};
        StrokeDots(s, f);
      }
      t += piece;
      ++i;
      if (i > 100000) break;
    }
  }
  void StrokeDots(Pt a, Pt b) {
    const double w = PenDots() / 2;
    double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    Mark();
    // A line without length has no direction to take a normal from, so it becomes a square of the
    // pen's width. Dashes of length 0 become dots this way.
    if (len < 1e-9) {
      page_.FillRect(static_cast<int>(std::lround(a.x - w)), static_cast<int>(std::lround(a.y - w)),
                     static_cast<int>(std::lround(a.x + w)), static_cast<int>(std::lround(a.y + w)));
      return;
    }
    // The normal, scaled to half the pen's width, is added on one side and subtracted on the other
    // to make the stroke's rectangle. It is filled solid, whatever the fill type.
    const double nx = -dy / len * w, ny = dx / len * w;
    FillPolygons(page_, {{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny},
                          {a.x - nx, a.y - ny}}},
                 nullptr);
  }
  // A join: a square of the pen's width at a corner of a path.
  void Join(Pt p) {
    if (gl_.line_type != 0) return;
    Pt q = PlotterToPage(p.x, p.y);
    const double w = PenDots() / 2;
    // Pens up to 1.5 dots wide get no square at their corners.
    if (w <= 0.75) return;
    page_.FillRect(static_cast<int>(std::lround(q.x - w)), static_cast<int>(std::lround(q.y - w)),
                   static_cast<int>(std::lround(q.x + w)), static_cast<int>(std::lround(q.y + w)));
  }

  // Both modes end by moving the pen. In polygon mode points are only collected: pen down extends
  // the current outline and pen up begins another, with no ink until FP or EP.
  void MoveTo(Pt to, bool joined) {
    const Pt from{gl_.px, gl_.py};
    if (gl_.polygon) {
      if (gl_.down) {
        if (gl_.polys.empty()) gl_.polys.push_back({from});
        gl_.polys.back().push_back(to);
      } else {
        gl_.polys.push_back({to});
      }
    } else if (gl_.down) {
      if (joined) Join(from);
      StrokeSegment(from, to);
    }
    gl_.px = to.x, gl_.py = to.y;
  }

  // Arc points in user units about a centre, from the pen, sweeping degrees.
  std::vector<Pt> ArcPoints(Pt centre_user, double sweep, Pt start_user) const {
    const double r = std::hypot(start_user.x - centre_user.x, start_user.y - centre_user.y);
    const double a0 = std::atan2(start_user.y - centre_user.y, start_user.x - centre_user.x);
    const int n = std::max(8, static_cast<int>(std::fabs(sweep)));  // a degree a chord
    std::vector<Pt> pts;
    // Starts at 1, as the pen already stands on the first point. A sweep of 90 degrees gives 90
    // chords, one of 5 degrees the minimum of 8.
    for (int i = 1; i <= n; ++i) {
      const double a = a0 + sweep * M_PI / 180.0 * i / n;
      pts.push_back({centre_user.x + r * std::cos(a), centre_user.y + r * std::sin(a)});
    }
    return pts;
  }

  bool IsLetter(char c) const { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

  void Hpgl2(size_t& at, size_t end) {
    while (at < end && out_.ok()) {
      const char c = s_[at];
      if (c == kEsc) {
        // These two sequences are the only way out; running into end without one is reported
        // below.
        if (s_.compare(at, 4, "\x1b%0A") == 0 || s_.compare(at, 4, "\x1b%1A") == 0) {
          at += 4;
          return;
        }
        return Fail(at, "escape inside HP-GL/2");
      }
      if (c == ';' || c == ' ' || c == '\r' || c == '\n' || c == ',' || c == '\t') {
        ++at;
        continue;
      }
      if (at + 1 >= end || !IsLetter(c) || !IsLetter(s_[at + 1]))
        return Fail(at, "HP-GL/2 byte outside a mnemonic");
      const size_t start = at;
      const std::string mn{static_cast<char>(toupper(c)), static_cast<char>(toupper(s_[at + 1]))};
      at += 2;
      std::vector<double> args;
      for (;;) {
        while (at < end && (s_[at] == ' ' || s_[at] == ',')) ++at;
        if (at >= end) break;
        const char d = s_[at];
        if (!(isdigit(static_cast<uint8_t>(d)) || d == '.' || d == '+' || d == '-')) break;
        // A sign is taken only at a number's start, so "10-5" reads as 10 and -5 without a
        // separator.
        size_t k = at;
        if (s_[k] == '+' || s_[k] == '-') ++k;
        bool digits = false;
        while (k < end && isdigit(static_cast<uint8_t>(s_[k]))) ++k, digits = true;
        if (k < end && s_[k] == '.') {
          ++k;
          while (k < end && isdigit(static_cast<uint8_t>(s_[k]))) ++k, digits = true;
        }
        if (!digits) return Fail(at, "HP-GL/2 number without digits");
        args.push_back(strtod(s_.substr(at, k - at).c_str(), nullptr));
        at = k;
      }
      // The semicolon is optional, because the letters of the next mnemonic end the parameters
      // just as well.
      if (at < end && s_[at] == ';') ++at;
      Instruction(start, mn, args);
    }
    if (out_.ok()) Fail(at, "HP-GL/2 not left");
  }

  void Instruction(size_t start, const std::string& mn, const std::vector<double>& a) {
    // Reports a short parameter list and returns false, so that callers leave before indexing past
    // the end.
    auto need = [&](size_t n) {
      if (a.size() < n) Fail(start, mn + " with too few parameters");
      return a.size() >= n;
    };
    if (mn == "IN") {
      gl_ = Hpgl{};
      // Has to follow the reset, which leaves P1 and P2 both at zero.
      DefaultP1P2();
      return;
    }
    if (mn == "SP") {
      gl_.pen = a.empty() ? 0 : static_cast<int>(a[0]);
      return;
    }
    if (mn == "SC") {
      if (a.empty()) {
        gl_.scaled = false;
        return;
      }
      if (!need(4)) return;
      gl_.scaled = true;
      for (int i = 0; i < 4; ++i) gl_.sc[i] = a[static_cast<size_t>(i)];
      gl_.sc[4] = a.size() > 4 ? a[4] : 0;
      return;
    }
    if (mn == "IR") {
      const double w = FrameW() * PluPerDot(), h = FrameH() * PluPerDot();
      if (a.empty()) return DefaultP1P2();
      if (!need(2)) return;
      // The extent is read before P1 changes, because the two-parameter form moves P2 along with
      // it: with P1 at 0,0 and P2 at 2000,1000 filling the frame, IR50,50 gives 1000,500 and
      // 3000,1500.
      const double dx = gl_.p2x - gl_.p1x, dy = gl_.p2y - gl_.p1y;
      gl_.p1x = w * a[0] / 100, gl_.p1y = h * a[1] / 100;
      if (a.size() >= 4)
        gl_.p2x = w * a[2] / 100, gl_.p2y = h * a[3] / 100;
      else
        gl_.p2x = gl_.p1x + dx, gl_.p2y = gl_.p1y + dy;
      return;
    }
    if (mn == "IW" || mn == "LA") return;
    if (mn == "PA" || mn == "PR" || mn == "PU" || mn == "PD") {
      if (mn == "PA") gl_.absolute = true;
      if (mn == "PR") gl_.absolute = false;
      if (mn == "PU") gl_.down = false;
      if (mn == "PD") gl_.down = true;
      if (a.size() % 2 != 0) return Fail(start, mn + " with an odd number of coordinates");
      for (size_t i = 0; i + 1 < a.size(); i += 2) {
        Pt to;
        if (gl_.absolute) {
          to = ToPlotter(a[i], a[i + 1]);
        } else {
          Pt cur = FromPlotter(gl_.px, gl_.py);
          to = ToPlotter(cur.x + a[i], cur.y + a[i + 1]);
        }
        // Only corners between two segments of the same instruction are joined; the first segment
        // has none before it here.
        MoveTo(to, i > 0);
      }
      if (mn == "PD" && a.empty() && !gl_.polygon) Join({gl_.px, gl_.py});
      return;
    }
    if (mn == "LT") {
      if (a.empty()) {
        gl_.line_type = 0;
        return;
      }
      gl_.line_type = static_cast<int>(a[0]);
      // Parameters left out keep their earlier values, as they do for FT.
      if (a.size() > 1) gl_.pattern_len = a[1];
      if (a.size() > 2) gl_.pattern_mode = static_cast<int>(a[2]);
      if (gl_.line_type < -8 || gl_.line_type > 8) return Fail(start, "line type out of range");
      return;
    }
    if (mn == "PW") {
      gl_.width_mm = a.empty() ? 0.35 : a[0];
      if (gl_.width_mm < 0) return Fail(start, "negative pen width");
      return;
    }
    if (mn == "FT") {
      if (a.empty()) {
        gl_.fill_type = 1;
        return;
      }
      gl_.fill_type = static_cast<int>(a[0]);
      if (a.size() > 1) gl_.fill_opt1 = a[1];
      if (a.size() > 2) gl_.fill_opt2 = a[2];
      switch (gl_.fill_type) {
        case 1: case 2: case 3: case 4: case 10: case 21: return;
        default: return Fail(start, "fill type " + std::to_string(gl_.fill_type));
      }
    }
    if (mn == "RR" || mn == "ER") {
      if (!need(2)) return;
      Pt cur = FromPlotter(gl_.px, gl_.py);
      Pt q = ToPlotter(cur.x + a[0], cur.y + a[1]);
      // Rect takes the pen's position as one corner and leaves the pen there.
      Rect({gl_.px, gl_.py}, q, mn == "RR");
      return;
    }
    if (mn == "RA" || mn == "EA") {
      if (!need(2)) return;
      Rect({gl_.px, gl_.py}, ToPlotter(a[0], a[1]), mn == "RA");
      return;
    }
    if (mn == "WG") {
      if (!need(3)) return;
      Pt c = FromPlotter(gl_.px, gl_.py);
      const double r = a[0], a0 = a[1] * M_PI / 180.0;
      Pt s{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
      // The outline is the centre, the arc's start and then the arc's points; the start is added
      // here because ArcPoints leaves it out. The points are worked out in user units and mapped
      // singly, so unequal scales turn the circle into an ellipse.
      std::vector<Pt> poly{ToPlotter(c.x, c.y), ToPlotter(s.x, s.y)};
      for (const Pt& p : ArcPoints(c, a[2], s)) poly.push_back(ToPlotter(p.x, p.y));
      FillPlotterPolys({poly});
      return;
    }
    if (mn == "AA") {
      if (!need(3)) return;
      Pt cur = FromPlotter(gl_.px, gl_.py);
      // Going through MoveTo lets an arc draw, add to a polygon or just move, as the pen and mode
      // stand, and leaves the pen at its end.
      for (const Pt& p : ArcPoints({a[0], a[1]}, a[2], cur)) MoveTo(ToPlotter(p.x, p.y), true);
      return;
    }
    if (mn == "PM") {
      const int m = a.empty() ? 0 : static_cast<int>(a[0]);
      if (m == 0) {
        gl_.polygon = true;
        gl_.polys.clear();
        gl_.polys.push_back({{gl_.px, gl_.py}});
      } else if (m == 1) {
        gl_.polys.push_back({{gl_.px, gl_.py}});
      } else if (m == 2) {
        // Leaving polygon mode keeps the collected points, which FP and EP use afterwards, more
        // than once if asked.
        gl_.polygon = false;
      } else {
        return Fail(start, "PM " + std::to_string(m));
      }
      return;
    }
    if (mn == "FP") {
      std::vector<std::vector<Pt>> polys;
      for (const auto& p : gl_.polys)
        if (p.size() >= 3) polys.push_back(p);
      FillPlotterPolys(polys);
      return;
    }
    if (mn == "EP") {
      for (const auto& p : gl_.polys)
        for (size_t i = 0; i + 1 < p.size(); ++i) StrokeSegment(p[i], p[i + 1]);
      return;
    }
    Fail(start, "HP-GL/2 " + mn);
  }

  void Rect(Pt a, Pt b, bool fill) {
    if (fill) {
      FillPlotterPolys({{a, {b.x, a.y}, b, {a.x, b.y}}});
      return;
    }
    // Follows the four sides in turn and puts a square at each corner, where the butt ends would
    // leave a notch with a wide pen.
    const Pt c[4] = {a, {b.x, a.y}, b, {a.x, b.y}};
    for (int i = 0; i < 4; ++i) {
      StrokeSegment(c[i], c[(i + 1) % 4]);
      Join(c[i]);
    }
  }
};

}  // namespace
}  // namespace pcl5dec

Decoded DecodePcl5(const std::string& stream) { return pcl5dec::Pcl5Decoder(stream).Run(); }

}  // namespace pdl
