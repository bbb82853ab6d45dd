// The page's printer set-up (SetupDevMode): which paper, tray, orientation, duplex and colour
// its CUPS job asks for, and at what scale the page is drawn.
//
// A CUPS queue stands for the Windows driver: the sizes it lists (libcups's media calls, in
// 0.1 mm) are the driver's paper sizes, a custom range in its media list is the user-defined
// paper code, its media sources are the driver's bins. A queue that lists none (a raw queue)
// takes whatever the job asks for, so the page's own paper and bin go as they are.
//
// CUPS has no per-job scale that a queue applies to our PDF, so a reduction is drawn: the page
// goes out on the reduction's paper and the magnification ratios become its scale (the
// resolution the page is drawn at shrinks, the paper does not). The engine's page record is
// left as the form gave it; the paper the page goes out on is the job's (J().paper).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/paper_reduction.h"
#include "engine/print_job.h"
#include "engine/tables.h"
#include "gdi_state.h"
#include "platform/profile.h"

namespace gdi {

namespace {

constexpr const char* kSettingsIni = "QZREPORT.INI";
constexpr int kFreeSizePaper = 7;
constexpr int kUserPaper = 256;  // the user-defined paper code of Windows
// The best nearest-size sum starts here: sums of this or more never win.
constexpr int kNoNearSize = 9999 + 9999;
// The paper-code list of the log is cut past this many characters.
constexpr size_t kPaperListLog = 500;

const char* BinName(int bin, char* buf, size_t size) {
  static const char* const kNames[16] = {
      "Unknown(0)",    "DMBIN_UPPER",    "DMBIN_LOWER",     "DMBIN_MIDDLE",
      "DMBIN_MANUAL",  "DMBIN_ENVELOPE", "DMBIN_ENVMANUAL", "DMBIN_AUTO",
      "DMBIN_TRACTOR", "DMBIN_SMALLFMT", "DMBIN_LARGEFMT",  "DMBIN_LARGECAPACITY",
      "Unknown(12)",   "Unknown(13)",    "DMBIN_CASSETTE",  "Unknown(15)"};
  if (bin >= 0 && bin < 16) return kNames[bin];
  snprintf(buf, size, "Unknown(%d)", bin);
  return buf;
}

// Step 5: the tray's bin, when the queue offers it (or names no bins at all).
int ChooseBin(int tray, const plat::MediaList& media) {
  int bin = GetPaperSource(tray);
  if (bin == 0) return 0;
  std::string line = "[DC_BINS] Count=[" + std::to_string(media.bins.size()) + "], [";
  bool listed = media.bins.empty();
  char buf[32];
  for (int b : media.bins) {
    line += BinName(b, buf, sizeof buf);
    line += ",";
    listed = listed || b == bin;
  }
  Log(5, "%s]", line.c_str());
  if (!listed) return 0;
  if (bin < 16) Log(5, "dmDefaultSource=[%s]\r\n", BinName(bin, buf, sizeof buf));
  return bin;
}

// The queue's paper codes: its sizes that have one, the user-defined code with a custom range.
std::vector<int> PaperCodes(const plat::MediaList& media) {
  std::vector<int> codes;
  for (const plat::MediaSize& m : media.sizes)
    if (m.code > 0) codes.push_back(m.code);
  if (media.custom) codes.push_back(kUserPaper);
  return codes;
}

bool Listed(const std::vector<int>& codes, int code) {
  for (int c : codes)
    if (c == code) return true;
  return false;
}

void LogPaperCodes(const std::vector<int>& codes) {
  char head[64];
  snprintf(head, sizeof head, "\x97p\x8E\x86\x90\x94=[%d], Papers=[",
           static_cast<int>(codes.size()));
  std::string line = head;
  for (int c : codes) {
    if (line.size() > kPaperListLog) {
      line += "...";
      break;
    }
    line += std::to_string(c) + ",";
  }
  Log(5, "%s]", line.c_str());
}

// Step 8c: the queue's size nearest to W x H (0.1 mm): the smallest |w - W| + |h - H|, the
// first of equal sums. None within kNoNearSize: the first size, and the scale that fits the
// page onto it.
void NearestSize(const plat::MediaList& media, int want_w, int want_h, plat::PrintSetup* s,
                 int* scale) {
  char head[64];
  snprintf(head, sizeof head, "\x97p\x8E\x86\x90\x94=[%d], \xBB\xB2\xBD\xDE(\xD0\xD8x10)=[",
           static_cast<int>(media.sizes.size()));
  std::string line = head;
  for (const plat::MediaSize& m : media.sizes)
    line += "(" + std::to_string(m.width_01mm) + "," + std::to_string(m.length_01mm) + "),";
  Log(5, "%s]", line.c_str());
  int best = kNoNearSize, found = -1;
  for (size_t i = 0; i < media.sizes.size(); ++i) {
    const plat::MediaSize& m = media.sizes[i];
    int d = std::abs(m.width_01mm - want_w) + std::abs(m.length_01mm - want_h);
    if (d < best) best = d, found = static_cast<int>(i);
  }
  if (found >= 0) {
    const plat::MediaSize& m = media.sizes[static_cast<size_t>(found)];
    s->paper = m.code, s->media = m.pwg;
    Log(6,
        "\x8C\xA9\x82\xC2\x82\xA9\x82\xC1\x82\xBD\xBB\xB2\xBD\xDE Idx=[%d], X,Y=[%d,%d](X0.1mm), "
        "Size=[%d], \x92T\x82\xB5\x82\xBD\xBB\xB2\xBD\xDE=[%d,%d]",
        found, m.width_01mm, m.length_01mm, m.code, want_w, want_h);
    return;
  }
  const plat::MediaSize& first = media.sizes[0];
  s->paper = first.code, s->media = first.pwg;
  // A wanted size of 0 (continuous paper without a length) has no scale to take.
  if (want_w <= 0 || want_h <= 0) return;
  int dw = first.width_01mm - want_w, dh = first.length_01mm - want_h;
  *scale = dw >= dh ? first.length_01mm * 100 / want_h : first.width_01mm * 100 / want_w;
}

void LogSetup(const plat::PrintSetup& s, int scale, int dpi) {
  if (engine::State().trace_level == 0) return;
  const char* device = J().set.device.c_str();
  Log(5, "Ret=[%d],Nam=[%s],Ver=[%x],Xtra=[%d],Field=[%lx],\x95\xFB\x8C\xFC=[%d]", 0, device, 0, 0,
      0L, s.landscape ? 2 : 1);
  Log(5,
      "\x97p\x8E\x86\xBB\xB2\xBD\xDE=[%d],Length=[%d],Width=[%d], Scale=[%d],\x95\x94\x90\x94=[%d]",
      s.paper, s.length_01mm, s.width_01mm, scale, s.copies);
  Log(5,
      "\xC4\xDA\xB2=[%d],\x89\xF0\x91\x9C\x93x=[%d,%d],Color=[%d],\x97\xBC\x96\xCA=[%d],TrueType=[%"
      "d]",
      s.bin, dpi, dpi, s.color ? 2 : 1, s.duplex, 0);
}

}  // namespace

plat::PrintSetup SetupDevMode(plat::PrinterDevice* printer) {
  Job& j = J();
  const engine::PageRecord& page = engine::Tables().page;
  plat::PrintSetup s;
  const plat::MediaList media = printer ? printer->Media() : plat::MediaList();
  int paper = page.Size;
  int scale = 0;  // 0: the magnification ratios stay as [Emulate] MagnifyRatio gave them
  // Step 3 and 6: the reduction's paper, drawn at its scale.
  engine::ReduceKindPaper reduced{};
  if (engine::ReduceKindTarget(page.ReduceKind, &reduced)) {
    Log(6,
        "\x8Fk\x8F\xAC\x82\xCC\x88\xD7\x82\xCC\x97p\x8E\x86\xBB\xB2\xBD\xDE\x93\xFC\x82\xEA\x91\xD6"
        "\x82\xA6 [%d] --> [%d]\r\n",
        paper, reduced.paper);
    paper = reduced.paper;
    scale = reduced.scale;
  }
  j.paper = paper;
  s.color = j.set.output_color;
  s.bin = ChooseBin(page.Tray, media);
  s.landscape = page.Landscape != 0 && paper != kFreeSizePaper;
  if (s.landscape) Log(5, "[\x97p\x8E\x86\x81\x81\x89\xA1] <-- \x90\xDD\x92\xE8\r\n");
  // Step 8: the paper, among the queue's codes.
  const std::vector<int> codes = PaperCodes(media);
  const bool any = media.sizes.empty() && !media.custom;  // a queue that lists no media
  if (!any) LogPaperCodes(codes);
  const int length = page.PaperLength > 0 ? page.PaperLength * 254 / 6 : 0;
  const int free_code = plat::GetProfileInt(kSettingsIni, "Emulate", "FreeSize", kUserPaper);
  const int code = paper == 0 ? plat::kPaperPostcard : WindowsPaperCode(paper);
  if (paper == kFreeSizePaper && (any || Listed(codes, free_code))) {
    s.paper = free_code;
    s.length_01mm = length;
    s.width_01mm = page.PaperWidth > 0
                       ? page.PaperWidth
                       : atoi(plat::ProfileString(kSettingsIni, "Emulate", "RenWidth").c_str());
  } else if (paper != kFreeSizePaper && code > 0 && (any || (paper != 0 && Listed(codes, code)))) {
    s.paper = code;
  } else if (!media.sizes.empty()) {
    double w = 0, h = 0;
    PaperMillimetres(paper, 0, &w, &h);
    int want_w = static_cast<int>(w * 10), want_h = static_cast<int>(h * 10);
    if (paper == kFreeSizePaper) {
      if (page.PaperWidth > 0) want_w = page.PaperWidth;
      want_h = length;
    }
    NearestSize(media, want_w, want_h, &s, &scale);
  } else {
    // Only a custom range and none of the page's paper: the page's size as a custom size.
    double w = 210, h = 297;
    PaperMillimetres(paper, page.PaperLength, &w, &h);
    s.paper = plat::kPaperUser;
    s.width_01mm = static_cast<int>(w * 10), s.length_01mm = static_cast<int>(h * 10);
  }
  if (scale > 0) j.set.magnify_x = j.set.magnify_y = scale;
  // Duplex mode 1 turns the sheet over the page's top edge (tumble: the short edge of a
  // portrait sheet, 3, the long edge of a landscape one, 2), modes 2 and 3 over its side; 0
  // and others simplex.
  int duplex = engine::Job().overrides.duplex >= 0 ? engine::Job().overrides.duplex : page.Duplex;
  if (duplex == 1)
    s.duplex = s.landscape ? 2 : 3;
  else if (duplex == 2 || duplex == 3)
    s.duplex = s.landscape ? 3 : 2;
  LogSetup(s, scale > 0 ? scale : 100, printer ? printer->dpi() : 0);
  return s;
}

bool SameJobOptions(const plat::PrintSetup& a, const plat::PrintSetup& b) {
  return a.paper == b.paper && a.media == b.media && a.width_01mm == b.width_01mm &&
         a.length_01mm == b.length_01mm && a.bin == b.bin && a.landscape == b.landscape &&
         a.duplex == b.duplex && a.color == b.color && a.copies == b.copies;
}

}  // namespace gdi
