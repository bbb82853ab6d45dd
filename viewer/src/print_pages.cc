// Printing the viewer's pages on a CUPS destination. Windows set paper, orientation, tray,
// scale and duplex page by page on one device context; CUPS takes them per job, so a print
// run is split into one job per run of pages with the same paper, tray and duplex. The page
// box of every page is its paper as the page lies (landscape pages are wider than high), so
// orientation never needs a job of its own, and the reduction's scale shrinks the drawing.
#include "print_pages.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "emf_reader.h"
#include "metafile/metafile.h"
#include "platform/byte_reader.h"
#include "platform/file_io.h"
#include "platform/cups_calls.h"
#include "platform/lasterror.h"
#include "platform/sjis.h"
#include "platform/spooler.h"
#include "viewer_texts.h"

namespace emfv {

namespace {

constexpr const char* kListChars = "0123456789,- ";

// Leading blanks skipped, digits read, anything after them ignored (as atoi, without a sign
// and without overflow: a number past the page limit is just large).
long Number(const std::string& s) {
  size_t i = s.find_first_not_of(' ');
  long n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    n = std::min(n * 10 + (s[i] - '0'), 1L << 40);
  return n;
}

struct Item {
  long a = 0, b = 0;
};
std::vector<std::string> SplitItems(const std::string& list) {
  std::vector<std::string> items;
  size_t at = 0;
  for (;;) {
    size_t comma = list.find(',', at);
    items.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return items;
}
Item ParseItem(const std::string& item) {
  size_t dash = item.find('-');
  Item it;
  it.a = Number(item.substr(0, dash));
  it.b = dash == std::string::npos ? it.a : Number(item.substr(dash + 1));
  return it;
}
bool ItemValid(const Item& it, int page_count) {
  return it.a >= 1 && it.b >= it.a && it.b <= page_count;
}

// Paper numbers of the page record: the Windows paper code and the nominal size in 0.1 mm.
struct NominalPaper {
  int code, w, h;
};
constexpr NominalPaper kPapers[8] = {
    {-1, 1000, 1480},              // postcard: no paper code of its own
    {plat::kPaperA5, 1485, 2100},  // A5: 148.5 mm, not 148
    {plat::kPaperA4, 2100, 2970},
    {plat::kPaperA3, 2970, 4200},
    {plat::kPaperB5, 1820, 2570},
    {plat::kPaperB4, 2570, 3640},
    {plat::kPaperLetter, 2150, 2794},  // letter: 215 mm, not 215.9
    {plat::kPaperUser, 0, 0},          // free size: the page's own
};
// Reduction kinds 1 to 5: the paper printed on and the scale.
struct Reduction {
  int paper, scale;
};
constexpr Reduction kReductions[6] = {{-1, 100}, {5, 88}, {2, 70}, {2, 67}, {2, 80}, {2, 50}};
// Trays 0 to 4 to Windows bin codes (0: no bin set); the lower tray is DMBIN_LOWER (2).
constexpr int kBins[5] = {0, 1, 3, 2, 4};

// A free-size length in lines of 1/6 inch as 0.1 mm (254 / 6 per line, truncated).
int LinesTo01mm(int lines) { return static_cast<int>(lines * 42.333333333333336); }

// The size in a PWG self-describing media name ("iso_a4_210x297mm", "na_letter_8.5x11in")
// in 0.1 mm; false when the name has none.
bool PwgSize(const std::string& name, int* w, int* h) {
  size_t us = name.rfind('_');
  if (us == std::string::npos) return false;
  std::string dim = name.substr(us + 1);
  double unit = dim.size() > 2 && dim.compare(dim.size() - 2, 2, "mm") == 0   ? 10.0
                : dim.size() > 2 && dim.compare(dim.size() - 2, 2, "in") == 0 ? 254.0
                                                                              : 0;
  size_t x = dim.find('x');
  if (unit == 0 || x == std::string::npos) return false;
  double a = atof(dim.substr(0, x).c_str()), b = atof(dim.substr(x + 1).c_str());
  if (a <= 0 || b <= 0) return false;
  *w = static_cast<int>(std::lround(a * unit));
  *h = static_cast<int>(std::lround(b * unit));
  return true;
}

// The Windows paper code of a PWG media name; 0 for a paper without one.
int CodeOfMedia(const std::string& name) {
  for (int code : {plat::kPaperLetter, plat::kPaperLegal, plat::kPaperA3, plat::kPaperA4,
                   plat::kPaperA5, plat::kPaperB4, plat::kPaperB5, plat::kPaperPostcard})
    if (plat::PwgMediaName(code) == name) return code;
  return 0;
}

void Out(const std::string& line) {
  fputs(line.c_str(), stdout);
  fflush(stdout);
}

// A formatted line of any length: a printer name is not cut, and never overruns.
std::string Line(const char* format, ...) {
  va_list a, b;
  va_start(a, format);
  va_copy(b, a);
  int n = vsnprintf(nullptr, 0, format, a);
  va_end(a);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) vsnprintf(out.data(), out.size() + 1, format, b);
  va_end(b);
  return out;
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  plat::ReadRegularFile(path.c_str(), &bytes);
  return bytes;
}

// The EMF's reference size in millimetres (its header's szlMillimeters), else its frame.
bool EmfMillimetres(const std::string& data, double* w, double* h) {
  plat::ByteReader r(data);
  if (r.U32(0) != 1 || r.U32(40) != 0x464D4520) return false;
  *w = r.S32(80);
  *h = r.S32(84);
  if (*w <= 0 || *h <= 0) {
    *w = (r.S32(32) - r.S32(24)) / 100.0;
    *h = (r.S32(36) - r.S32(28)) / 100.0;
  }
  return r.ok() && *w > 0 && *h > 0;
}

}  // namespace

bool PageListValid(const std::string& list, int page_count) {
  if (list.find_first_not_of(kListChars) != std::string::npos) return false;
  std::vector<std::string> items = SplitItems(list);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].empty() && i + 1 == items.size()) continue;
    if (!ItemValid(ParseItem(items[i]), page_count)) return false;
  }
  return true;
}

std::vector<int> PageFlags(const std::string& list, bool all, int page_count) {
  std::vector<int> flags(static_cast<size_t>(std::max(page_count, 0)), all ? 1 : 0);
  if (all) return flags;
  for (const std::string& s : SplitItems(list)) {
    Item it = ParseItem(s);
    if (!ItemValid(it, page_count)) continue;
    for (long p = it.a; p <= it.b; ++p) flags[static_cast<size_t>(p - 1)] = 1;
  }
  return flags;
}

PrinterPapers PapersOf(const std::string& printer) {
  PrinterPapers out;
  const plat::CupsCalls& cups = plat::Cups();
  plat::FollowCupsServer();
  cups_dest_t* dest = cups.cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
  if (!dest) return out;
  if (cups_dinfo_t* info = cups.cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
    if (ipp_attribute_t* a =
            cups.cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA)) {
      for (int i = 0; i < cups.ippGetCount(a); ++i) {
        const char* v = cups.ippGetString(a, i, nullptr);
        if (!v) continue;
        std::string name = v;
        if (name.rfind("custom_min_", 0) == 0) out.user_size = true;
        int w = 0, h = 0;
        if (name.rfind("custom_", 0) != 0 && PwgSize(name, &w, &h)) {
          int code = CodeOfMedia(name);
          out.papers.push_back({code ? code : plat::kPaperUser, w, h});
        }
      }
    }
    if (ipp_attribute_t* a =
            cups.cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_SOURCE)) {
      for (int bin : {1, 2, 3, 4})
        for (int i = 0; i < cups.ippGetCount(a); ++i)
          if (const char* v = cups.ippGetString(a, i, nullptr);
              v && plat::PwgMediaSource(bin) && strcmp(v, plat::PwgMediaSource(bin)) == 0)
            out.bins.push_back(bin);
    }
    cups.cupsFreeDestInfo(info);
  }
  cups.cupsFreeDests(1, dest);
  return out;
}

PageSettings SettingsForPage(const EmfPageInfo& info, const PrinterPapers& printer,
                             std::string* log) {
  PageSettings s;
  s.setup.paper = 0;  // the printer's own paper unless one is chosen below
  int bin = info.Tray >= 0 && info.Tray <= 4 ? kBins[info.Tray] : 0;
  for (int b : printer.bins)
    if (bin && b == bin) s.setup.bin = bin;
  int paper = info.Paper;
  if (info.Reduction >= 1 && info.Reduction <= 5) {
    paper = kReductions[info.Reduction].paper;
    s.scale = kReductions[info.Reduction].scale;
  }
  bool known = paper >= 0 && paper <= 7;
  int code = known ? kPapers[paper].code : -1;
  // The size the page asks for, in 0.1 mm, portrait.
  int want_w = known ? kPapers[paper].w : 0, want_h = known ? kPapers[paper].h : 0;
  if (paper == 7) {
    want_w = info.FreeWidth > 0 ? info.FreeWidth : 3810;
    want_h = LinesTo01mm(info.LengthLines);
  }
  auto listed = [&](int c) {
    for (const auto& p : printer.papers)
      if (p.code == c) return &p;
    return static_cast<const PrinterPapers::Paper*>(nullptr);
  };
  int box_w = want_w, box_h = want_h;
  if (printer.papers.empty()) {
    // The printer names no papers: ask for the page's own.
    s.setup.paper = code == -1 ? plat::kPaperPostcard : code;
  } else if (paper == 7 && printer.user_size) {
    box_w = info.FreeWidth > 0 ? info.FreeWidth : 2540;
    box_h = LinesTo01mm(info.LengthLines);
    s.setup.paper = plat::kPaperUser;
  } else if (paper != 7 && code != -1 && listed(code)) {
    s.setup.paper = code;
  } else {
    int best = -1, best_sum = 19998;
    for (size_t i = 0; known && i < printer.papers.size(); ++i) {
      const auto& p = printer.papers[i];
      int sum = std::abs(p.width_01mm - want_w) + std::abs(p.length_01mm - want_h);
      if (sum < best_sum) {
        best = static_cast<int>(i);
        best_sum = sum;
      }
    }
    const auto& chosen = printer.papers[best >= 0 ? static_cast<size_t>(best) : 0];
    s.setup.paper = chosen.code;
    box_w = chosen.width_01mm;
    box_h = chosen.length_01mm;
    if (best >= 0 && log) {
      *log += Line(text::kPaperFound, best, chosen.width_01mm, chosen.length_01mm, chosen.code,
                   want_w, want_h) +
              "\n";
    }
  }
  if (s.setup.paper == plat::kPaperUser) {
    s.setup.width_01mm = box_w;
    s.setup.length_01mm = box_h;
  }
  if (box_w <= 0 || box_h <= 0) {
    box_w = kPapers[2].w;  // a free size without a length: A4 stands in for the box
    box_h = kPapers[2].h;
  }
  bool landscape = info.Landscape != 0;
  s.box_w_01mm = landscape ? box_h : box_w;
  s.box_h_01mm = landscape ? box_w : box_h;
  switch (info.Duplex) {
    case 0:
      s.setup.duplex = 1;
      break;
    case 1:
      s.setup.duplex = landscape ? 2 : 3;
      break;
    case 2:
    case 3:
      s.setup.duplex = landscape ? 3 : 2;
      break;
    default:
      break;  // left as the printer has it
  }
  return s;
}

bool SameJob(const plat::PrintSetup& a, const plat::PrintSetup& b) {
  return a.paper == b.paper && a.width_01mm == b.width_01mm && a.length_01mm == b.length_01mm &&
         a.bin == b.bin && a.duplex == b.duplex;
}

int EmfPrintPages(const std::string& printer, int page_count, EmfFileReader& reader,
                  const std::vector<int>& flags, std::string* job_text) {
  std::string error;
  std::unique_ptr<plat::PrinterDevice> dev = plat::PrinterDevice::Open(printer, &error);
  if (!dev) {
    if (job_text)
      *job_text += Line("[OpenPrinter(%s)] Error Code=[%d]\n", printer.c_str(),
                        static_cast<int>(plat::LastError()));
    return 0;
  }
  PrinterPapers papers = PapersOf(printer);
  int dpi = dev->dpi();
  auto px = [dpi](int tenths) { return static_cast<int>(std::lround(tenths * dpi / 254.0)); };
  int jobs = 0;
  bool open = false;
  plat::PrintSetup current;
  auto end_job = [&] {
    if (!open) return;
    std::string err;
    if (dev->EndDoc(&err))
      ++jobs;
    else
      Out(Line("EndDoc Error... Prn=[%s], Err=[%s]\n", printer.c_str(), err.c_str()));
    open = false;
  };
  for (int i = 0; i < page_count && i < static_cast<int>(flags.size()); ++i) {
    if (!flags[static_cast<size_t>(i)]) continue;
    std::string file = reader.PageFileName(i);
    const EmfPageInfo* info = reader.GetPageRecord(i);
    if (file.empty() || !info) continue;
    std::string log;
    PageSettings s = SettingsForPage(*info, papers, &log);
    Out(log);
    int w = px(s.box_w_01mm), h = px(s.box_h_01mm);
    if (open && !SameJob(current, s.setup)) end_job();
    if (!open) {
      std::string err;
      // The pages are metafiles played whole by cairo: cairo's own PDF keeps their vectors.
      if (!dev->StartDoc(text::kCaption, s.setup, false, w, h, &err, plat::SurfaceKind::kCairoPdf)) {
        Out(Line("StartDoc Error... Prn=[%s], Err=[%s]\n", printer.c_str(), err.c_str()));
        continue;
      }
      open = true;
      current = s.setup;
    }
    plat::DeviceContext* dc = dev->dc();
    dc->SetPageSize(w, h);
    std::string data = ReadFile(file);
    double mm_w = 0, mm_h = 0;
    if (EmfMillimetres(data, &mm_w, &mm_h)) {
      // The metafile's size at the printer's resolution, less one pixel, then scaled.
      double r = std::floor(dpi * mm_w * 0.03937007874015748 + 0.5) - 1;
      double b = std::floor(dpi * mm_h * 0.03937007874015748 + 0.5) - 1;
      r = r * s.scale / 100;
      b = b * s.scale / 100;
      dc->DrawInto(0, 0, w, h, [&](cairo_t* cr) {
        metafile::Play(cr, reinterpret_cast<const uint8_t*>(data.data()), data.size(), 0, 0, r, b);
      });
    }
    if (!dev->EndPage())
      Out(Line("(%d/%d) StartPage Error... Prn=[%s], Err=[%d]\n", i + 1, page_count,
               printer.c_str(), static_cast<int>(plat::LastError())));
  }
  end_job();
  return jobs;
}

}  // namespace emfv
