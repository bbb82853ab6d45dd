// Paper reduction. The ratio is the smaller of the two ratios between the target paper's
// printable area and the form paper's; the spare room of the other axis is split evenly on
// both sides (the centring offsets). Around each page that is scaled every coordinate the
// writers read is saved, scaled (positions rounded up to a multiple of 4 dots so lines stay on
// the grid, sizes truncated) and put back afterwards, so the form's own values survive the page.
#include "engine/paper_reduction.h"

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "platform/profile.h"

namespace engine {
namespace {

constexpr int kContinuous = 7;

// Printable areas in 1/240 inch (first value, second value) of paper codes 0-6.
struct Area {
  double first, second;
};
constexpr Area kAreas[kContinuous] = {
    {816, 1296},   // postcard
    {1280, 1896},  // A5
    {1872, 2712},  // A4
    {2712, 3864},  // A3
    {1608, 2328},  // B5
    {2280, 3264},  // B4
    {1920, 2544},  // Letter
};

ReductionState& R() {
  static ReductionState s;
  return s;
}

// The values of one table that SizeExc changes, saved record by record.
template <typename V>
struct Saved {
  std::vector<V> values;
  int count = 0;
};

template <typename Rec, typename V, size_t N>
void SaveTable(const Table<Rec>& t, V Rec::*const (&m)[N], Saved<V>* out) {
  int n = t.count < t.cap ? t.count : t.cap;
  if (!t.rec || n < 0) n = 0;
  out->values.resize(static_cast<size_t>(n) * N);
  out->count = n;
  for (int i = 0; i < n; ++i)
    for (size_t j = 0; j < N; ++j) out->values[static_cast<size_t>(i) * N + j] = t.rec[i].*m[j];
}

template <typename Rec, typename V, size_t N>
void RestoreTable(Table<Rec>& t, V Rec::*const (&m)[N], const Saved<V>& in) {
  int n = in.count < t.cap ? in.count : t.cap;
  if (!t.rec) return;
  for (int i = 0; i < n; ++i)
    for (size_t j = 0; j < N; ++j) t.rec[i].*m[j] = in.values[static_cast<size_t>(i) * N + j];
}

constexpr int32_t BoxRecord::*kBox[] = {&BoxRecord::X1, &BoxRecord::Y1, &BoxRecord::X2,
                                        &BoxRecord::Y2, &BoxRecord::CornerSize};
constexpr int32_t FBoxRecord::*kFBox[] = {&FBoxRecord::X1, &FBoxRecord::Y1, &FBoxRecord::X2,
                                          &FBoxRecord::Y2, &FBoxRecord::CornerSize};
constexpr int32_t LineRecord::*kLine[] = {&LineRecord::X1, &LineRecord::Y1, &LineRecord::X2,
                                          &LineRecord::Y2};
constexpr int32_t FLineRecord::*kFLine[] = {&FLineRecord::X1, &FLineRecord::Y1, &FLineRecord::X2,
                                            &FLineRecord::Y2};
constexpr int32_t TextRecord::*kText[] = {&TextRecord::X, &TextRecord::Y, &TextRecord::EndPos,
                                          &TextRecord::Size, &TextRecord::Spare29};
constexpr int32_t FTextRecord::*kFText[] = {&FTextRecord::X, &FTextRecord::Y, &FTextRecord::EndPos,
                                            &FTextRecord::Size, &FTextRecord::Spare28};
constexpr int32_t FieldRecord::*kField[] = {&FieldRecord::X,
                                            &FieldRecord::Y,
                                            &FieldRecord::EndPos,
                                            &FieldRecord::RepeatPitch,
                                            &FieldRecord::RepeatPitchFrac,
                                            &FieldRecord::Spare73,
                                            &FieldRecord::Size};
constexpr int32_t FFieldRecord::*kFField[] = {&FFieldRecord::X, &FFieldRecord::Y,
                                              &FFieldRecord::EndPos, &FFieldRecord::Size};
constexpr int32_t MFieldRecord::*kMField[] = {&MFieldRecord::X,       &MFieldRecord::Y,
                                              &MFieldRecord::EndPos,  &MFieldRecord::RepeatPitch,
                                              &MFieldRecord::Spare39, &MFieldRecord::Size};
constexpr int16_t BitmapRecord::*kBitmap[] = {&BitmapRecord::X, &BitmapRecord::Y,
                                              &BitmapRecord::Width, &BitmapRecord::Height};
constexpr int32_t MaskRecord::*kMask[] = {&MaskRecord::X1, &MaskRecord::Y1, &MaskRecord::X2,
                                          &MaskRecord::Y2};

struct SaveSet {
  bool saved = false;
  bool scaled = false;
  Saved<int32_t> box, fbox, line, fline, text, ftext, field, ffield, mfield, mask;
  Saved<int16_t> bitmap;
  int32_t adjust_x = 0, adjust_y = 0;
  int32_t Size = 0, Landscape = 0, ReduceKind = 0, Spare17 = 0, Spare18 = 0, PaperWidth = 0,
          PaperLength = 0, AdjustX = 0, AdjustY = 0;
};
SaveSet& Save() {
  static SaveSet s;
  return s;
}

// with_tmp: null for heads without the saved Size, else the text after it (a comma in
// SizeRestore's head).
void LogCounts(const char* head, int tmp, const char* with_tmp) {
  const EngineTables& t = Tables();
  if (with_tmp)
    EngineLog(
        5, "%s Size[%d] tmp[%d]%s il,ifl,it,ift,ib,ifb,if,iff,ibm[%d,%d,%d,%d,%d,%d,%d,%d,%d]",
        head, t.page.Size, tmp, with_tmp, t.line.count, t.fline.count, t.text.count, t.ftext.count,
        t.box.count, t.fbox.count, t.field.count, t.ffield.count, t.bitmap.count);
  else
    EngineLog(5, "%s Size[%d] il,ifl,it,ift,ib,ifb,if,iff,ibm[%d,%d,%d,%d,%d,%d,%d,%d,%d]", head,
              t.page.Size, t.line.count, t.fline.count, t.text.count, t.ftext.count, t.box.count,
              t.fbox.count, t.field.count, t.ffield.count, t.bitmap.count);
}

// Kept spare values are any int; an enlargement must not carry them past one.
int P(int x) {
  double v = static_cast<double>(x) * R().ratio;
  if (!(v > INT32_MIN && v < INT32_MAX)) return v > 0 ? INT32_MAX : INT32_MIN;
  return static_cast<int>(v);
}
int RU(int x) { return RoundUpScaled(x, 4); }

template <typename Rec, typename F>
void Each(Table<Rec>& t, F&& f) {
  int n = t.count < t.cap ? t.count : t.cap;
  for (int i = 0; t.rec && i < n; ++i) f(t.rec[i]);
}

int16_t Short(int v) {
  return static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v);
}

bool Area7(bool target, const PageRecord& page, Area* a) {
  const ReductionState& r = R();
  if (target) {
    *a = {static_cast<double>(static_cast<int>(r.width * 240)),
          static_cast<double>(static_cast<int>(r.height * 240))};
  } else {
    *a = {static_cast<double>(page.PaperWidth * 240 / 254),
          static_cast<double>(page.PaperLength * 240 / 6)};
  }
  return a->first > 0 && a->second > 0;
}

bool AreaOf(int code, bool target, Area* a) {
  if (code >= 0 && code < kContinuous) {
    *a = kAreas[code];
    return true;
  }
  if (code == kContinuous) return Area7(target, Tables().page, a);
  return false;
}

// Saves the values SizeExc may change. Most pages are not scaled, so the tables' values are
// saved only once SizeExc knows it scales (SizeSave and SizeExc run back to back, nothing
// changes the tables between them): a page of many Records no longer copies every coordinate
// for nothing.
bool SaveTables(SaveSet& s) {
  EngineTables& t = Tables();
  try {
    SaveTable(t.box, kBox, &s.box);
    SaveTable(t.fbox, kFBox, &s.fbox);
    SaveTable(t.line, kLine, &s.line);
    SaveTable(t.fline, kFLine, &s.fline);
    SaveTable(t.text, kText, &s.text);
    SaveTable(t.ftext, kFText, &s.ftext);
    SaveTable(t.field, kField, &s.field);
    SaveTable(t.ffield, kFField, &s.ffield);
    SaveTable(t.mfield, kMField, &s.mfield);
    SaveTable(t.bitmap, kBitmap, &s.bitmap);
    SaveTable(t.mask, kMask, &s.mask);
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

const ReductionState& Reduction() { return R(); }

bool ReduceKindTarget(int kind, ReduceKindPaper* out) {
  static constexpr ReduceKindPaper kKinds[] = {{5, 88}, {2, 70}, {2, 67}, {2, 80}, {2, 50}};
  if (kind < 1 || kind > 5) return false;
  *out = kKinds[kind - 1];
  return true;
}

void GetReduceSizeInfo() {
  ReductionState& r = R();
  char buf[256] = {};
  plat::GetProfileStr(kIni, "Printer", "ReduceSize", "", buf, sizeof buf);
  r.target = -1;
  r.width = r.height = 0;
  r.engine_func = true;
  if (buf[0]) {
    if (strchr(buf, ',')) {
      int code = -1, w = 0, h = 0;
      if (sscanf(buf, "%d,%d,%d", &code, &w, &h) >= 1) {
        r.target = code;
        r.width = w;
        r.height = h / 6.0;
      }
    } else {
      int code = -1;
      if (sscanf(buf, "%d", &code) == 1) r.target = code;
    }
  }
  r.form_resize = false;
  if (Build().form_load.reduce_func_modes) {
    char func[64] = {};
    plat::GetProfileStr(kIni, "Printer", "ReduceFunc", "", func, sizeof func);
    // "OFF" is taken in any case, as "ON" is: a lower-case "off" meant no reduction, and
    // reducing to ReduceSize instead shrinks every page the user asked to keep.
    if (func[0] == 0 || strcasecmp(func, "ON") == 0 || strcmp(func, "1") == 0) {
      EngineLog(5, " ==> Absolute\n");
    } else if (strcasecmp(func, "OFF") == 0 || strcmp(func, "0") == 0) {
      EngineLog(5, " ==> no resize\n");
      r.target = -1;
      r.engine_func = false;
    } else if (strcmp(func, "2") == 0) {
      EngineLog(5, " ==> frm resize\n");
      r.target = -1;
      r.engine_func = false;
      r.form_resize = true;
    } else {
      EngineLog(5, " ==> other\n");
    }
  } else if (r.target != -1) {
    char func[64] = {};
    plat::GetProfileStr(kIni, "Printer", "ReduceFunc", "", func, sizeof func);
    r.engine_func = func[0] == 0 || strcmp(func, "ON") == 0 || strcmp(func, "1") == 0;
    if (!r.engine_func) r.target = -1;
  }
  EngineLog(5, "GetReduceSizeInfo() enter => Paper Reduce Size[%d] W[%d]inch H[%d]/6inch\r\n",
            r.target, static_cast<int>(r.width), static_cast<int>(r.height));
}

namespace {
// The measures of a scaled transfer, for its log line: target over source on each axis.
struct TransferMeasures {
  double h_to = 0, h_from = 0, h_ratio = 0, w_to = 0, w_from = 0, w_ratio = 0;
};

// Scales paper s onto the target: the ratio and the centring offsets into R().
void ScaleOnto(int s, int width, int length, TransferMeasures* m) {
  ReductionState& r = R();
  PageRecord page = Tables().page;
  page.PaperWidth = width;
  page.PaperLength = length;
  Area src{}, dst{};
  bool known = s >= 0 && s < kContinuous ? (src = kAreas[s], true)
                                         : s == kContinuous && Area7(false, page, &src);
  if (!known || !AreaOf(r.target, true, &dst)) {
    // A paper code without an area cannot be scaled: the page prints as designed.
    EngineLog(5, "GetPaperSizeTransfer() Src&DesrSize[%d->%d] no printable area\r\n", s, r.target);
    return;
  }
  double a = s < kContinuous ? src.first : src.second;
  double b = s < kContinuous ? src.second : src.first;
  double r1 = dst.first / a, r2 = dst.second / b;
  *m = {dst.second, b, r2, dst.first, a, r1};
  // The spare room goes on its own axis: spare height moves the page down, spare width
  // moves it sideways.
  if (r1 < r2) {
    r.ratio = r1;
    r.offset_y = static_cast<int>((dst.second - r1 * b) / 2 * 400 / 240);
  } else {
    r.ratio = r2;
    r.offset_x = static_cast<int>((dst.first - r2 * a) / 2 * 400 / 240);
  }
}
}  // namespace

double GetPaperSizeTransfer(int s, int k, int width, int length) {
  ReductionState& r = R();
  EngineLog(5, "GetPaperSizeTransferRatio(%d,%d,%d,%d)\n", s, k, width, length);
  r.offset_x = r.offset_y = 0;
  r.ratio = 1.0;
  const bool by_kind = r.form_resize && !Build().form_load.reference_paper_transfer;
  if (by_kind) {
    // The form's reduce type names its target paper, for kinds 1 to 4 (B4 for 1, A4 for 2
    // to 4); kind 5 has no printable area to scale by here.
    ReduceKindPaper kp{};
    r.target = k != 5 && ReduceKindTarget(k, &kp) ? kp.paper : -1;
  }
  const int destination = r.target;  // before a printer-side or same-paper answer turns it off
  TransferMeasures m;
  if (k != 0 && !by_kind)
    r.target = -1;
  else if (r.target != -1 && s == r.target)
    r.target = -1;
  else if (r.target != -1)
    ScaleOnto(s, width, length, &m);
  // Both lines on every road; a road that scales nothing has no measures (0).
  EngineLog(5, "GetPaperSizeTransfer() H:%f / %f = %f W:%f / %f = %f AdjtWH[%d, %d]\r\n", m.h_to,
            m.h_from, m.h_ratio, m.w_to, m.w_from, m.w_ratio, r.offset_x, r.offset_y);
  EngineLog(5, "GetPaperSizeTransfer() Src&DesrSize[%d->%d] ReduceSize[%d] Ratio[%f]\r\n", s,
            destination, r.target, r.ratio);
  return r.ratio;
}

int RoundUpScaled(int x, int n) {
  double v = static_cast<double>(x) * R().ratio;
  if (v > INT32_MAX - 8 || v < INT32_MIN + 8) v = v > 0 ? INT32_MAX - 8 : INT32_MIN + 8;
  int t = static_cast<int>(v);
  if (n <= 0) return t;
  int rem = t % n;
  if (rem > 0) return t + (n - rem);
  if (rem < 0) return t - rem;
  return t;
}

void SizeSave() {
  LogCounts("enter SizeSave", 0, nullptr);
  SaveSet& s = Save();
  const EngineTables& t = Tables();
  s = SaveSet{};
  const PageRecord& p = t.page;
  s.adjust_x = t.adjust_x, s.adjust_y = t.adjust_y;
  s.Size = p.Size, s.Landscape = p.Landscape, s.ReduceKind = p.ReduceKind;
  s.Spare17 = p.Spare17, s.Spare18 = p.Spare18, s.PaperWidth = p.PaperWidth;
  s.PaperLength = p.PaperLength, s.AdjustX = p.AdjustX, s.AdjustY = p.AdjustY;
  s.saved = true;
  s.scaled = false;
}

void SizeExc() {
  LogCounts("enter SizeExc", 0, nullptr);
  SaveSet& s = Save();
  EngineTables& t = Tables();
  PageRecord& page = t.page;
  ReductionState& r = R();
  // Without saved values nothing could be put back after the page.
  if (!s.saved) return;
  if (r.target != -1 && r.engine_func) page.ReduceKind = 0;
  GetPaperSizeTransfer(page.Size, page.ReduceKind, page.PaperWidth, page.PaperLength);
  if (r.target == -1 || r.ratio == 1.0) return;
  if (!SaveTables(s)) {
    // No room to keep the values: the page prints without reduction.
    page.ReduceKind = s.ReduceKind;
    r.ratio = 1.0;
    r.offset_x = r.offset_y = 0;
    s = SaveSet{};
    return;
  }
  s.scaled = true;
  Each(t.fbox, [](FBoxRecord& b) {
    b.X1 = RU(b.X1), b.Y1 = RU(b.Y1), b.X2 = RU(b.X2), b.Y2 = RU(b.Y2);
    b.CornerSize = P(b.CornerSize);
  });
  Each(t.box, [](BoxRecord& b) {
    b.X1 = RU(b.X1), b.Y1 = RU(b.Y1), b.X2 = RU(b.X2), b.Y2 = RU(b.Y2);
    b.CornerSize = P(b.CornerSize);
  });
  Each(t.fline,
       [](FLineRecord& l) { l.X1 = RU(l.X1), l.Y1 = RU(l.Y1), l.X2 = RU(l.X2), l.Y2 = RU(l.Y2); });
  Each(t.line,
       [](LineRecord& l) { l.X1 = RU(l.X1), l.Y1 = RU(l.Y1), l.X2 = RU(l.X2), l.Y2 = RU(l.Y2); });
  Each(t.ftext, [](FTextRecord& x) {
    x.X = RU(x.X), x.Y = RU(x.Y), x.EndPos = RU(x.EndPos), x.Size = P(x.Size);
    x.Spare28 = RU(x.Spare28);
  });
  Each(t.text, [](TextRecord& x) {
    x.X = RU(x.X), x.Y = RU(x.Y), x.EndPos = RU(x.EndPos), x.Size = P(x.Size);
    x.Spare29 = P(x.Spare29);
  });
  Each(t.field, [&r](FieldRecord& f) {
    f.X = RU(f.X), f.Y = RU(f.Y), f.EndPos = RU(f.EndPos);
    double v = (f.RepeatPitch + f.RepeatPitchFrac / 100.0) * r.ratio;
    f.RepeatPitch = static_cast<int32_t>(v);
    f.RepeatPitchFrac = static_cast<int32_t>((v - f.RepeatPitch) * 100);
    f.Spare73 = P(f.Spare73);
    // Barcodes and pictures keep their grid; character sizes are plain sizes.
    f.Size = f.DataStyle != 0 ? RU(f.Size) : P(f.Size);
  });
  Each(t.ffield, [](FFieldRecord& f) {
    f.X = RU(f.X), f.Y = RU(f.Y), f.EndPos = RU(f.EndPos), f.Size = P(f.Size);
  });
  Each(t.mfield, [](MFieldRecord& f) {
    f.X = RU(f.X), f.Y = RU(f.Y), f.EndPos = RU(f.EndPos);
    f.RepeatPitch = P(f.RepeatPitch), f.Spare39 = P(f.Spare39), f.Size = P(f.Size);
  });
  Each(t.bitmap, [](BitmapRecord& b) {
    b.X = Short(RU(b.X)), b.Y = Short(RU(b.Y));
    b.Width = Short(RU(b.Width)), b.Height = Short(RU(b.Height));
  });
  Each(t.mask,
       [](MaskRecord& m) { m.X1 = RU(m.X1), m.Y1 = RU(m.Y1), m.X2 = RU(m.X2), m.Y2 = RU(m.Y2); });
  t.adjust_x = P(t.adjust_x);
  t.adjust_y = P(t.adjust_y);
  if (page.Size == kContinuous) page.Landscape = 1;
  if (r.target == kContinuous) {
    page.PaperWidth = static_cast<int32_t>(r.width * 254);
    page.PaperLength = static_cast<int32_t>(r.height) * 6;
  }
  page.Size = r.target;
  page.AdjustX = P(page.AdjustX) + r.offset_x;
  page.AdjustY = P(page.AdjustY) + r.offset_y;
}

void SizeRestore() {
  SaveSet& s = Save();
  EngineTables& t = Tables();
  LogCounts("enter SizeRestore", s.Size, ",");
  if (!s.saved) return;
  PageRecord& p = t.page;
  if (!s.scaled) {
    p.ReduceKind = s.ReduceKind;
    EngineLog(5, "ret SizeRes Size[%d] tmp[%d]", p.Size, s.Size);
    return;
  }
  RestoreTable(t.box, kBox, s.box);
  RestoreTable(t.fbox, kFBox, s.fbox);
  RestoreTable(t.line, kLine, s.line);
  RestoreTable(t.fline, kFLine, s.fline);
  RestoreTable(t.text, kText, s.text);
  RestoreTable(t.ftext, kFText, s.ftext);
  RestoreTable(t.field, kField, s.field);
  RestoreTable(t.ffield, kFField, s.ffield);
  RestoreTable(t.mfield, kMField, s.mfield);
  RestoreTable(t.bitmap, kBitmap, s.bitmap);
  RestoreTable(t.mask, kMask, s.mask);
  t.adjust_x = s.adjust_x, t.adjust_y = s.adjust_y;
  p.Size = s.Size, p.Landscape = s.Landscape, p.ReduceKind = s.ReduceKind;
  p.Spare17 = s.Spare17, p.Spare18 = s.Spare18, p.PaperWidth = s.PaperWidth;
  p.PaperLength = s.PaperLength, p.AdjustX = s.AdjustX, p.AdjustY = s.AdjustY;
  R().offset_x = R().offset_y = 0;
  s.scaled = false;
  EngineLog(5, "ret SizeRes Size[%d] tmp[%d]", p.Size, s.Size);
}

void SizeFree() {
  SaveSet& s = Save();
  LogCounts("enter SizeFree", s.Size, "");
  s = SaveSet{};
  EngineLog(5, "ret SizeFree\n");
}

namespace {
// "/{MINI n}/": the printer-side reduction of the form loaded (its Page line's token 3).
void DoMini(const Command& cmd) { Tables().page.ReduceKind = atoi(cmd.args[0].c_str()); }
}  // namespace

void InstallPaperReduction() {
  SetVerbAction(kVerbMINI, DoMini);
  EngineServices& sv = detail::g_services;
  sv.get_reduce_size_info = GetReduceSizeInfo;
  sv.size_save = SizeSave;
  sv.size_exc = SizeExc;
  sv.size_restore = SizeRestore;
  sv.size_free = SizeFree;
}


}  // namespace engine
