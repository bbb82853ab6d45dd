// The EMF container road: the page's drawing recorded as EMF records (metafile/emf_writer.h)
// through a recording device context, and the container append.
//
// The container is written under an exclusive work name beside its final name (created
// O_EXCL|O_NOFOLLOW, 0600) and renamed to the final name at the job end, only when every page
// of the job was appended: a job killed or failed half-way leaves nothing under the final name
// that reads as a whole job (a killed writer's work file goes with the next writer of the
// folder), and a link planted under either name is never followed. Inside the work file an
// entry is written before the page count that includes it. The page metafile lives in memory
// from the page's drawing to its append, so no page file is ever left behind.
#include "abi/status.h"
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
#include "platform/file_io.h"
#include "platform/draw_recorder.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"

namespace gdi {

namespace {

constexpr const char* kEmfIni = "QZREPORT.INI";
constexpr int kDefaultEmfResolution = 2540;
constexpr int kStyledLineResolution = 400;
constexpr size_t kHeaderTextMax = 255;
constexpr uint32_t kPenHandle = 1, kBrushHandle = 2, kFontHandle = 3;
constexpr uint32_t kRopSrcCopy = 0xCC0020, kRopSrcAnd = 0x8800C6;
// The system's description text, whose last four characters are a backslash, a zero, a
// backslash and a zero (not zeros), then the two zeros that close the application name and the
// (empty) picture name of an EMF description.
const std::u16string kDescription = std::u16string(u"SQZ Image Print\\0\\0") + u'\0' + u'\0';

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
      size_t len = plat::IsLeadByte(static_cast<unsigned char>(sjis[i])) && i + 1 < sjis.size() ? 2 : 1;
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
  int first_failed = 0;     // the first page not appended (0: none)
  size_t header_length = 0;  // the header text written with the first page
  int resolution = kDefaultEmfResolution;
  EmfPageRecord record;
  int fd = -1;               // the work file, open from the first page to the job end
  std::string work_path, final_path;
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

void AppendError(int code) {
  char text[128];
  snprintf(text, sizeof text,
           "ＥＭＦからｽﾌﾟｰﾙ ﾌｧｲﾙへ以降段階でｴﾗｰが発生!! ｺｰﾄﾞ=[%d]", code);
  Log(1, "%s", plat::Utf8ToSjis(text).c_str());
  engine::SetErrStatus(paxabi::kSpoolWrite, "(WriteEmfContainerPage)");
}

}  // namespace

bool EmfRoad() {
  return J().set.output == kOutputPrinter && engine::SpoolMethod() == 2 && J().dot_image_mode == 0;
}

void SetEmfResoValue(int value) { C().reso = value; }

bool EmfContainerOpen() { return C().fd >= 0; }

int EmfResolution() {
  int res = plat::GetProfileInt(kEmfIni, "Emulate", "EmfResolution", kDefaultEmfResolution);
  // A client printer of a terminal-service session names its own (its height's dots); else
  // only RESO gives a value.
  int value = C().reso;
  int client_x = 0, client_y = 0;
  if (engine::State().terminal_service &&
      engine::ClientPrinterResolution(J().set.device, &client_x, &client_y))
    value = client_y;
  if (value == -1) {
    if (StyledLines()) res = kStyledLineResolution;
  } else {
    res = value;
  }
  if (res <= 0) res = kDefaultEmfResolution;
  C().resolution = res;
  return res;
}

namespace {
void DropWorkFile() {
  Container& c = C();
  if (c.fd >= 0) close(c.fd);
  if (!c.work_path.empty()) unlink(c.work_path.c_str());
  c.fd = -1;
  c.work_path.clear();
}
}  // namespace

bool FinishEmfContainer() {
  Container& c = C();
  c.recorder.reset();
  c.dc.reset();
  bool ok = !c.failed;
  if (c.failed) {
    Log(1, "<WriteEmfContainerPage> pages %d to %d not appended: no container [%s]\r\n",
        c.first_failed, c.pages_made, c.final_path.c_str());
    DropWorkFile();
  } else if (c.fd >= 0) {
    bool whole = fsync(c.fd) == 0;
    whole = close(c.fd) == 0 && whole;
    c.fd = -1;
    if (!whole || !plat::CommitWorkFile(c.work_path, c.final_path, true)) {
      AppendError(errno);
      unlink(c.work_path.c_str());
      ok = false;
    }
    c.work_path.clear();
  }
  c.pages_made = 0;
  c.pages_appended = 0;
  c.failed = false;
  c.first_failed = 0;
  return ok;
}

void ResetEmfContainer() {
  // A container of a job that never ended is no whole job.
  Container& c = C();
  DropWorkFile();
  c.recorder.reset();
  c.dc.reset();
  c.pages_made = 0;
  c.pages_appended = 0;
  c.failed = false;
  c.first_failed = 0;
}

plat::DeviceContext* CreateEmfPage() {
  Container& c = C();
  Job& j = J();
  const engine::PageRecord& page = engine::Tables().page;
  ++c.pages_made;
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
    engine::SetErrStatus(paxabi::kSpoolWrite, "(CreateEnhMetaFile)");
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

namespace {
// The page is not appended: it and every later page of the job fail, and the job leaves no
// container.
int PageFailed(int err) {
  Container& c = C();
  if (!c.failed) c.first_failed = c.pages_made;
  c.failed = true;
  AppendError(err);
  return 0;
}
}  // namespace

int WriteEmfContainerPage() {
  Container& c = C();
  if (!c.recorder) return 0;
  // The page metafile: closed, the surface gone.
  std::vector<uint8_t> data = c.recorder->Finish();
  c.dc.reset();
  c.recorder.reset();
  const engine::PageRecord& page = engine::Tables().page;
  EmfPageRecord& r = c.record;
  r.one = 1;
  r.paper = page.Size, r.landscape = page.Landscape, r.free_width = page.PaperWidth;
  r.continuous_length = page.PaperLength, r.reduce_kind = page.ReduceKind;
  r.tray = page.Tray;
  r.duplex = page.Duplex, r.binding = page.Binding, r.bin = page.OutputBin;
  r.staple = page.Staple, r.sort = page.Sort, r.punch = page.Punch;
  r.resolution = c.resolution;

  // A page after a failed one would stand in the failed page's place.
  if (c.failed) return PageFailed(EIO);
  off_t end = 0;
  if (c.pages_appended == 0) {
    // The first page makes the container anew: header text, the count of 1 and the zero
    // word.
    c.final_path = engine::SpoolFileName();
    plat::TempFile work = plat::CreateWorkFile(c.final_path, plat::FileFor::kUser);
    if (work.fd < 0) return PageFailed(errno);
    c.fd = work.fd;
    c.work_path = work.path;
    std::string header = plat::ProfileString(kEmfIni, "Emulate", "EmfHeaderText");
    if (header.size() > kHeaderTextMax) header.resize(kHeaderTextMax);
    uint8_t head[8] = {1};
    if (!plat::PWriteAll(c.fd, 0, header.data(), header.size()) ||
        !plat::PWriteAll(c.fd, header.size(), head, 8))
      return PageFailed(errno);
    c.header_length = header.size();
    end = static_cast<off_t>(header.size() + 8);
  } else {
    end = lseek(c.fd, 0, SEEK_END);
    if (end < static_cast<off_t>(c.header_length + 8)) return PageFailed(EINVAL);
  }
  uint8_t head[kEmfPageRecordSize + 4];
  PackEmfPageRecord(r, head);
  Put32(head + kEmfPageRecordSize, static_cast<int32_t>(data.size()));
  bool ok = plat::PWriteAll(c.fd, static_cast<uint64_t>(end), head, sizeof head) &&
            plat::PWriteAll(c.fd, static_cast<uint64_t>(end) + sizeof head, data.data(), data.size());
  if (ok && c.pages_appended > 0) {
    uint8_t count[4];
    Put32(count, c.pages_appended + 1);
    ok = plat::PWriteAll(c.fd, static_cast<uint64_t>(c.header_length), count, 4);
  }
  if (!ok) return PageFailed(errno);
  ++c.pages_appended;
  return 1;
}

}  // namespace gdi
