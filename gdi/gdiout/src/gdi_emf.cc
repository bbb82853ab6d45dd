// The EMF container road: the page's drawing recorded as EMF records (metafile/emf_writer.h)
// through a recording device context, the page metafile file, and the container append.
//
// The container is kept valid at every step: a later page's entry is written before the page
// count that includes it, and an entry that could not be written whole is cut off again, so a
// reader that trusts the count never meets a partial entry of a later page. The first page
// comes with its count of 1 (a count of 0 means "count at the end" to readers).
#include "gdi_emf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "gdi_state.h"
#include "gdiout/page_files.h"
#include "metafile/emf_writer.h"
#include "platform/draw_recorder.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace gdi {

namespace {

constexpr const char* kEmfIni = "QZREPORT.INI";
constexpr int kDefaultEmfResolution = 2540;
constexpr int kStyledLineResolution = 400;
constexpr size_t kHeaderTextMax = 255;
constexpr uint32_t kPenHandle = 1, kBrushHandle = 2, kFontHandle = 3;
constexpr uint32_t kRopSrcCopy = 0xCC0020, kRopSrcAnd = 0x8800C6;
// "SQZ Image Print" and its two closing zeros.
const std::u16string kDescription = std::u16string(u"SQZ Image Print") + u'\0' + u'\0';

std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = n == 3 ? c & 0x07 : n == 2 ? c & 0x0F : n == 1 ? c & 0x1F : c;
    if (i + n >= s.size() && n > 0) break;
    for (int k = 1; k <= n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

bool SjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

std::u16string SjisToUtf16(std::string_view sjis) { return Utf8ToUtf16(plat::SjisToUtf8(sjis)); }

// The drawing of one page as EMF records. Objects and colours are written only when they
// change: the pen, the brush and the font each keep one slot of the handle table.
class EmfPageRecorder final : public plat::DrawRecorder {
 public:
  EmfPageRecorder(int width, int height, int resolution, double width_mm, double height_mm)
      : mm_w_(std::max(1, static_cast<int>(width_mm))),
        mm_h_(std::max(1, static_cast<int>(height_mm))),
        dev_w_(static_cast<int>(std::lround(mm_w_ / 25.4 * resolution))),
        dev_h_(static_cast<int>(std::lround(mm_h_ / 25.4 * resolution))),
        w_(dev_w_, dev_h_, width, height, mm_w_, mm_h_, static_cast<int>(width_mm * 100),
           static_cast<int>(height_mm * 100), kDescription) {
    (void)width, (void)height;
    w_.SetMapMode(1);  // MM_TEXT
    // GM_ADVANCED with the transform that puts the drawing's dots at true size on the
    // reference device (the page itself at the EMF resolution, so nearly the identity).
    float m11 = static_cast<float>(static_cast<double>(dev_w_) / mm_w_ * 25.4 / resolution);
    float m22 = static_cast<float>(static_cast<double>(dev_h_) / mm_h_ * 25.4 / resolution);
    w_.SetWorldTransform(m11, 0, 0, m22, 0, 0);
    w_.SetTextAlign(0);  // TA_TOP | TA_LEFT
    w_.SetBkMode(1);
    w_.SetPolyFillMode(1);
  }

  std::vector<uint8_t> Finish() { return w_.Finish(); }

  void Line(const plat::DeviceContext& dc, int x1, int y1, int x2, int y2) override {
    if (dc.pen().style == plat::PenStyle::kNull) return;
    Pen(dc.pen());
    w_.MoveTo(x1, y1);
    w_.LineTo(x2, y2);
  }
  void Rectangle(const plat::DeviceContext& dc, int l, int t, int r, int b) override {
    Pen(dc.pen());
    Brush(dc.brush());
    w_.Rectangle(l, t, r, b);
  }
  void RoundRect(const plat::DeviceContext& dc, int l, int t, int r, int b, int cw,
                 int ch) override {
    Pen(dc.pen());
    Brush(dc.brush());
    w_.RoundRect(l, t, r, b, cw, ch);
  }
  void Polygon(const plat::DeviceContext& dc, const int* xy, int points) override {
    Pen(dc.pen());
    Brush(dc.brush());
    w_.Polygon(xy, points);
  }
  void Fill(const plat::DeviceContext&, int l, int t, int r, int b, plat::Rgb color) override {
    Pen({plat::PenStyle::kNull, 0, 0});
    Brush({false, color});
    // Without a pen GDI fills up to one dot short of right and bottom.
    w_.Rectangle(l, t, r + 1, b + 1);
  }
  void Mono(const plat::DeviceContext& dc, int x, int y, int dst_w, int dst_h,
            const plat::MonoBits& src, plat::Rop rop) override {
    // Set bits index palette entry 1. Bits that leave the page are white under SRCAND.
    uint32_t pal[2] = {plat::kWhite, plat::kBlack};
    uint32_t op = kRopSrcCopy;
    switch (rop) {
      case plat::kSrcCopy: pal[0] = dc.bk_color(), pal[1] = dc.text_color(); break;
      case plat::kNotSrcCopy: pal[0] = dc.text_color(), pal[1] = dc.bk_color(); break;
      case plat::kSrcAnd: pal[1] = dc.text_color(), op = kRopSrcAnd; break;
      case plat::kBrushWhereSet:
        pal[1] = dc.brush().null ? plat::kBlack : dc.brush().color, op = kRopSrcAnd;
        break;
      default: return;
    }
    w_.StretchDib(x, y, dst_w, dst_h, src.width, src.height, 1, src.bits, src.stride, pal, 2, op);
  }
  void Colour(const plat::DeviceContext&, int x, int y, int dst_w, int dst_h,
              const uint32_t* pixels, int width, int height, int stride) override {
    w_.StretchDib(x, y, dst_w, dst_h, width, height, 32,
                  reinterpret_cast<const uint8_t*>(pixels), stride, nullptr, 0, kRopSrcCopy);
  }
  void Text(const plat::DeviceContext& dc, int x, int y, std::string_view sjis,
            const std::vector<int>& advances) override {
    Font(dc.font());
    if (!have_text_color_ || text_color_ != dc.text_color()) {
      w_.SetTextColor(dc.text_color());
      text_color_ = dc.text_color(), have_text_color_ = true;
    }
    if (opaque_ != dc.bk_opaque()) {
      w_.SetBkMode(dc.bk_opaque() ? 2 : 1);
      opaque_ = dc.bk_opaque();
    }
    if (opaque_ && (!have_bk_color_ || bk_color_ != dc.bk_color())) {
      w_.SetBkColor(dc.bk_color());
      bk_color_ = dc.bk_color(), have_bk_color_ = true;
    }
    // One advance per character of the run becomes one per UTF-16 unit.
    std::u16string text;
    std::vector<int> dx;
    size_t ch = 0;
    for (size_t i = 0; i < sjis.size(); ++ch) {
      size_t len = SjisLead(static_cast<unsigned char>(sjis[i])) && i + 1 < sjis.size() ? 2 : 1;
      std::u16string u = SjisToUtf16(sjis.substr(i, len));
      i += len;
      for (size_t k = 0; k < u.size(); ++k) {
        text.push_back(u[k]);
        dx.push_back(k == 0 && ch < advances.size() ? advances[ch] : 0);
      }
    }
    if (advances.empty() && text.size() > 1) dx.clear();
    w_.TextOutW(x, y, text, dx);
  }
  void Clip(const plat::DeviceContext&, int l, int t, int r, int b) override {
    if (clipped_) {
      w_.RestoreDc(-1);
      state_ = saved_;
      clipped_ = false;
    }
    if (r <= l || b <= t) return;
    saved_ = state_;
    w_.SaveDc();
    w_.IntersectClipRect(l, t, r, b);
    clipped_ = true;
  }

 private:
  // The objects in the context; RestoreDC brings back those of its SaveDC.
  struct Objects {
    bool pen_set = false, brush_set = false, font_set = false;
    plat::Pen pen;
    plat::Brush brush;
    plat::LogFont font;
  };

  void Pen(const plat::Pen& p) {
    Objects& s = state_;
    bool null = p.style == plat::PenStyle::kNull;
    if (s.pen_set && (null ? s.pen.style == plat::PenStyle::kNull
                           : s.pen.style == p.style && s.pen.width == p.width &&
                                 s.pen.color == p.color))
      return;
    s.pen_set = true, s.pen = p;
    if (null) {
      w_.SelectObject(metafile::kStockNullPen);
      return;
    }
    if (pen_made_) {
      w_.SelectObject(metafile::kStockBlackPen);
      w_.DeleteObject(kPenHandle);
    }
    w_.CreatePen(kPenHandle, static_cast<int>(p.style), std::max(1, p.width), p.color);
    w_.SelectObject(kPenHandle);
    pen_made_ = true;
  }
  void Brush(const plat::Brush& b) {
    Objects& s = state_;
    if (s.brush_set && (b.null ? s.brush.null : !s.brush.null && s.brush.color == b.color)) return;
    s.brush_set = true, s.brush = b;
    if (b.null) {
      w_.SelectObject(metafile::kStockNullBrush);
      return;
    }
    if (brush_made_) {
      w_.SelectObject(metafile::kStockWhiteBrush);
      w_.DeleteObject(kBrushHandle);
    }
    w_.CreateBrush(kBrushHandle, 0, b.color);
    w_.SelectObject(kBrushHandle);
    brush_made_ = true;
  }
  void Font(const plat::LogFont& f) {
    Objects& s = state_;
    if (s.font_set && s.font.height == f.height && s.font.width == f.width &&
        s.font.escapement == f.escapement && s.font.weight == f.weight &&
        s.font.italic == f.italic && s.font.underline == f.underline && s.font.face == f.face)
      return;
    s.font_set = true, s.font = f;
    if (font_made_) {
      w_.SelectObject(metafile::kStockSystemFont);
      w_.DeleteObject(kFontHandle);
    }
    metafile::EmfFont ef;
    ef.height = f.height, ef.width = f.width;
    ef.escapement = ef.orientation = f.escapement;
    ef.weight = f.weight, ef.italic = f.italic, ef.underline = f.underline;
    ef.face = SjisToUtf16(f.face);
    w_.CreateFont(kFontHandle, ef);
    w_.SelectObject(kFontHandle);
    font_made_ = true;
  }

  int mm_w_, mm_h_, dev_w_, dev_h_;
  metafile::EmfWriter w_;
  Objects state_, saved_;
  bool clipped_ = false;
  bool pen_made_ = false, brush_made_ = false, font_made_ = false;
  bool have_text_color_ = false, have_bk_color_ = false, opaque_ = false;
  plat::Rgb text_color_ = 0, bk_color_ = 0;
};

struct Container {
  int reso = -1;            // RESO
  int pages_made = 0;       // page metafiles made in this container
  int pages_appended = 0;   // entries in the file
  bool failed = false;      // an append failed: later pages would leave a gap
  size_t header_length = 0;  // the header text written with the first page
  int resolution = kDefaultEmfResolution;
  EmfPageRecord record;
  std::string page_file;
  std::unique_ptr<EmfPageRecorder> recorder;
  std::unique_ptr<plat::DeviceContext> dc;
};

Container& C() {
  static Container c;
  return c;
}

bool StyledLines() {
  const engine::EngineTables& t = engine::Tables();
  for (int i = 0; i < t.line.count && t.line.rec; ++i)
    if (t.line.rec[i].LineType != 0) return true;
  for (int i = 0; i < t.fline.count && t.fline.rec; ++i)
    if (t.fline.rec[i].LineType != 0) return true;
  for (int i = 0; i < t.box.count && t.box.rec; ++i)
    if (t.box.rec[i].LineType != 0) return true;
  for (int i = 0; i < t.fbox.count && t.fbox.rec; ++i)
    if (t.fbox.rec[i].LineType != 0) return true;
  return false;
}

void Put32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

bool PWriteAll(int fd, const void* data, size_t size, off_t at) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = pwrite(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n, size -= static_cast<size_t>(n), at += n;
  }
  return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

void AppendError(int code) {
  char text[128];
  snprintf(text, sizeof text,
           "ＥＭＦからｽﾌﾟｰﾙ ﾌｧｲﾙへ以降段階でｴﾗｰが発生!! ｺｰﾄﾞ=[%d]", code);
  Log(1, "%s", plat::Utf8ToSjis(text).c_str());
  engine::SetErrStatus(kStatusDevice, "(WriteEmfContainerPage)");
}

}  // namespace

bool EmfRoad() {
  return J().set.output == kOutputPrinter && engine::SpoolMethod() == 2 && J().dot_image_mode == 0;
}

void SetEmfResoValue(int value) { C().reso = value; }

int EmfResolution() {
  int res = plat::GetProfileInt(kEmfIni, "Emulate", "EmfResolution", kDefaultEmfResolution);
  // A client printer of a terminal-service session would name its own; there is no client
  // printer library here, so only RESO gives a value.
  int value = C().reso;
  if (value == -1) {
    if (StyledLines()) res = kStyledLineResolution;
  } else {
    res = value;
  }
  if (res <= 0) res = kDefaultEmfResolution;
  C().resolution = res;
  return res;
}

void ResetEmfContainer() {
  Container& c = C();
  c.pages_made = 0;
  c.pages_appended = 0;
  c.failed = false;
  c.recorder.reset();
  c.dc.reset();
}

plat::DeviceContext* CreateEmfPage() {
  Container& c = C();
  Job& j = J();
  const engine::PageRecord& page = engine::Tables().page;
  ++c.pages_made;
  c.page_file = engine::SpoolFileName() + "." + std::to_string(c.pages_made);
  double w = 210, h = 297;
  if (!PaperMillimetres(page.Size, page.PaperLength, &w, &h)) w = 210, h = 297;
  if (page.Landscape != 0 && page.Size != 7) std::swap(w, h);
  c.record = EmfPageRecord{};
  c.record.width_mm = w, c.record.height_mm = h;
  c.recorder = std::make_unique<EmfPageRecorder>(j.page_w, j.page_h, c.resolution, w, h);
  c.dc = plat::DeviceContext::CreateRecording(c.recorder.get(), j.page_w, j.page_h, j.res_x,
                                              j.res_y);
  if (engine::SpoolFileName().empty() || !c.dc) {
    Log(1, "<CreateEnhMetaFile> Err=[%d]", engine::SpoolFileName().empty() ? 2 : 8);
    engine::SetErrStatus(kStatusDevice, "(CreateEnhMetaFile)");
    c.recorder.reset();
    c.dc.reset();
    return nullptr;
  }
  return c.dc.get();
}

void DropEmfPage() {
  C().dc.reset();
  C().recorder.reset();
}

void PackEmfPageRecord(const EmfPageRecord& r, uint8_t* out) {
  memset(out, 0, kEmfPageRecordSize);
  const int32_t ints[14] = {r.one,  r.resolution, r.paper,   r.landscape, r.free_width,
                            r.continuous_length,  r.reduce_kind, r.tray,  r.duplex,
                            r.binding, r.bin,     r.staple,  r.sort,      r.punch};
  for (int i = 0; i < 14; ++i) Put32(out + 4 * i, ints[i]);
  memcpy(out + 56, &r.width_mm, 8);
  memcpy(out + 64, &r.height_mm, 8);
}

int WriteEmfContainerPage() {
  Container& c = C();
  if (!c.recorder) return 0;
  // The page metafile: closed, written to its file, the surface gone.
  std::vector<uint8_t> emf = c.recorder->Finish();
  c.dc.reset();
  c.recorder.reset();
  {
    int fd = open(c.page_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = fd >= 0 && WriteFully(fd, emf.data(), emf.size());
    int err = errno;
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (!ok) {
      AppendError(err);
      return 0;
    }
  }
  const engine::PageRecord& page = engine::Tables().page;
  EmfPageRecord& r = c.record;
  r.one = 1;
  r.paper = page.Size, r.landscape = page.Landscape, r.free_width = page.PaperWidth;
  r.continuous_length = page.PaperLength, r.reduce_kind = page.ReduceKind;
  r.tray = page.Tray;
  r.duplex = page.Duplex, r.binding = page.Binding, r.bin = page.OutputBin;
  r.staple = page.Staple, r.sort = page.Sort, r.punch = page.Punch;
  r.resolution = c.resolution;

  std::vector<uint8_t> data;
  if (c.failed) {
    // A page after a failed one stays in its own file: appended, it would stand in the
    // failed page's place.
    AppendError(EIO);
    return 0;
  }
  if (!ReadFile(c.page_file, &data)) {
    AppendError(errno);
    return 0;
  }
  const std::string& path = engine::SpoolFileName();
  int fd;
  off_t end = 0;
  if (c.pages_appended == 0) {
    // The first page makes the container anew: header text, the count of 1 and the zero
    // word. A count of 0 with bytes after it would tell a reader to take the count from the
    // file's last bytes, so 0 is written only over a container left with no entry.
    std::string header = plat::ProfileString(kEmfIni, "Emulate", "EmfHeaderText");
    if (header.size() > kHeaderTextMax) header.resize(kHeaderTextMax);
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    uint8_t head[8] = {1};
    if (fd < 0 || !WriteFully(fd, header.data(), header.size()) || !WriteFully(fd, head, 8)) {
      AppendError(errno);
      if (fd >= 0) close(fd);
      return 0;
    }
    c.header_length = header.size();
    end = static_cast<off_t>(header.size() + 8);
  } else {
    fd = open(path.c_str(), O_RDWR);
    end = fd < 0 ? -1 : lseek(fd, 0, SEEK_END);
    if (fd < 0 || end < static_cast<off_t>(c.header_length + 8)) {
      AppendError(fd < 0 ? errno : EINVAL);
      if (fd >= 0) close(fd);
      return 0;
    }
  }
  uint8_t head[kEmfPageRecordSize + 4];
  PackEmfPageRecord(r, head);
  Put32(head + kEmfPageRecordSize, static_cast<int32_t>(data.size()));
  bool ok = PWriteAll(fd, head, sizeof head, end) &&
            PWriteAll(fd, data.data(), data.size(), end + static_cast<off_t>(sizeof head));
  int err = errno;
  if (ok && c.pages_appended > 0) {
    uint8_t count[4];
    Put32(count, c.pages_appended + 1);
    ok = PWriteAll(fd, count, 4, static_cast<off_t>(c.header_length));
    err = errno;
  }
  if (!ok) {
    // The partial entry goes again; the count names the entries before it.
    if (ftruncate(fd, end) != 0) Log(1, "<WriteEmfContainerPage> ftruncate Err=[%d]", errno);
    static const uint8_t none[4] = {};
    if (c.pages_appended == 0 && !PWriteAll(fd, none, 4, static_cast<off_t>(c.header_length)))
      Log(1, "<WriteEmfContainerPage> count Err=[%d]", errno);
    close(fd);
    c.failed = true;
    AppendError(err);
    return 0;
  }
  if (close(fd) != 0) {
    AppendError(errno);
    return 0;
  }
  ++c.pages_appended;
  unlink(c.page_file.c_str());
  return 1;
}

}  // namespace gdi
