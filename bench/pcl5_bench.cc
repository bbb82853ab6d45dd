// Three jobs through the print API to PCL5: libprintapi.so loaded by file name, printer kind
// PCL5, job spool mode, spool method 2 into one file named as a print manager names it
// (PM_SetSpoolFileName of the loaded libpcl5out.so):
//   rules: 60 pages of 2,000 lines (every width and line type) and 500 boxes (framed, filled,
//          rounded and cut);
//   invoice: 100 pages of the invoice job (a frame, a title, 41 row lines, 40 rows of 8 fields
//          of Japanese and numeric text);
//   glyphs: 20 pages of 3,000 characters each, mixed double- and single-byte, a third of them
//          vertical or turned, with [PCL5] TextImageOut=TRUE: most of them glyph images.
// Reports pages per second and spooled bytes per page, and for the glyph job the glyph cache's
// hit rate as the stream shows it: the glyph rasters sent against the distinct ones among them
// (a cached glyph goes out with the same rows each time).
//
// The peer is Ghostscript's ljet4pjl device at 300 dpi writing the same job: it is printed to
// PDF through the same print API (kind PDF, not timed), then gs converts that file, timed in the
// same run. Ratio = our pages per second / the device's.
//
// Last, the table that holds on a shared machine: each job in a child process ("--job-child")
// and the device, alternated round by round, the ratios by the wall clock and per CPU second of
// each child, min and median. Equal work with a difference: our PCL5 carries rules as HP-GL/2
// vectors and resident-font text as characters, the device the page as raster rows.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "child_run.h"
#include "invoice_job.h"
#include "rate_collector.h"

namespace {

std::string g_home;

// 2,000 lines (a grid of 1,000 across and 1,000 down, widths 0 to 6, line types 0 to 6) and 500
// boxes (50 x 10, every corner kind, fills 0, 1, 8 and greys).
std::string RulesForm() {
  std::string f = "Page 2 0 0 0 0 0 1 1 \"Rules\"\n";
  for (int k = 0; k < 1000; ++k) {
    const int y = 200 + k * 4, x0 = 200 + (k % 7) * 20;
    f += "Line " + std::to_string(k % 7) + " " + std::to_string(k % 7) + " 0 " +
         std::to_string(x0) + " " + std::to_string(y) + " " + std::to_string(x0 + 2600) + " " +
         std::to_string(y) + " 0 \"1\" 0 0\n";
    const int x = 200 + k * 3, y0 = 200 + (k % 5) * 30;
    f += "Line " + std::to_string(k % 3) + " " + std::to_string(1 + k % 3) + " 0 " +
         std::to_string(x) + " " + std::to_string(y0) + " " + std::to_string(x) + " " +
         std::to_string(y0 + 4000) + " 0 \"1\" 0 0\n";
  }
  static const int kPaints[] = {0, 1, 8, 17, 0};
  for (int k = 0; k < 500; ++k) {
    const int x = 200 + (k % 50) * 58, y = 300 + (k / 50) * 420;
    const int corners = (k % 4 == 0) ? 0 : 15, cut = (k / 4) % 2;
    f += "Box 0 " + std::to_string(1 + k % 3) + " 0 " + std::to_string(kPaints[k % 5]) +
         " 1 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 50) +
         " " + std::to_string(y + 380) + " " + std::to_string(corners) + " 12 0 " +
         std::to_string(k % 100) + " \"1\" 0 " + std::to_string(cut) + " 0\n";
  }
  // The invoice's row numbers (the job's only data): a page prints once data came.
  f += "Field 1 NO 0 9 1 1 1 1 480 0 200 4400 90 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 "
       "0 " + std::to_string(invoice_job::kRows - 1) + " 1 10 \"\" 0 0\n";
  return f;
}

// 40 texts of 75 characters (3,000), two double-byte characters to one single-byte one; every
// third line vertical, and of the horizontal ones every third turned by 90, 180 or 270 degrees,
// every fourth bold. Size 8 points.
std::string GlyphForm() {
  const std::string dbcs = invoice_job::Sjis("請求書納品明細金額合計数量単価備考東京大阪株式会社");
  const std::string sbcs = "ABCxyz0123456789-+/()";
  std::string f = "Page 2 0 0 0 0 0 1 1 \"Glyphs\"\n";
  int horizontal = 0, vertical = 0;
  for (int k = 0; k < 40; ++k) {
    std::string text;
    for (int c = 0; c < 75; ++c) {
      if (c % 3 == 2) {
        text += sbcs[static_cast<size_t>(k + c) % sbcs.size()];
      } else {
        const size_t at = static_cast<size_t>((k * 7 + c) % (dbcs.size() / 2)) * 2;
        text += dbcs.substr(at, 2);
      }
    }
    const bool down = k % 3 == 2;
    int x, y, end;
    if (down) {
      x = 2550 + vertical++ * 55, y = 200, end = 4400;
    } else {
      x = 150, y = 200 + horizontal++ * 150, end = 2500;
    }
    static const int kTurns[] = {0, 0, 90, 0, 180, 0, 270};
    const int turn = down ? 0 : kTurns[k % 7];
    f += "Text 0 1 1 1 1 " + std::to_string(end) + " " + (down ? "1" : "0") + " " +
         std::to_string(x) + " " + std::to_string(y) + " 80 0 0 0 " + (k % 4 == 3 ? "1" : "0") +
         " 0 0 0 0 0 0 \"" + text + "\" \"1\" " + std::to_string(turn) + " 0 0 0\n";
  }
  // A page prints once data came: the invoice's row numbers, out of sight.
  f += "Field 1 NO 0 9 1 1 1 1 480 0 200 4600 20 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 "
       "0 " + std::to_string(invoice_job::kRows - 1) + " 1 1 \"\" 0 0\n";
  return f;
}

const std::string kPcl5Ini =
    "[Printer]\r\nDevice=PCL5\r\n[SpoolMode]\r\nMode=1\r\n[PrintManage]\r\nSpoolMethod=2\r\n";

// One job of the benchmark: its form, its pages, what QZREPORT.INI adds, and its PDF.
struct Workload {
  const char* name;
  const char* form;
  int pages;
  const char* ini;
  std::string pdf;
};
Workload g_jobs[] = {
    // gs rasterises a rules page in about 0.25 s: 60 pages keep five rounds near a minute.
    {"rules", "rules.frm", 60, "", ""},
    {"invoice", "invoice.frm", 100, "", ""},
    {"glyphs", "glyphs.frm", 20, "[PCL5]\r\nTextImageOut=TRUE\r\n", ""},
};
Workload* Find(const std::string& name) {
  for (Workload& w : g_jobs)
    if (name == w.name) return &w;
  return nullptr;
}

void Setup(const std::string& home = "") {
  if (!g_home.empty()) return;
  char dir[] = "/tmp/pcl5bench-XXXXXX";
  g_home = home.empty() ? mkdtemp(dir) : home;
  std::ofstream(g_home + "/rules.frm", std::ios::binary) << RulesForm();
  std::ofstream(g_home + "/invoice.frm", std::ios::binary) << invoice_job::Form();
  std::ofstream(g_home + "/glyphs.frm", std::ios::binary) << GlyphForm();
}

std::string SpoolOf(const Workload& w) { return g_home + "/" + w.name + ".raw"; }

double Job(const invoice_job::Api& api, const Workload& w, const std::string& ini,
           const std::string& spool) {
  // Forms without the invoice's cells refuse their calls, which cost next to nothing.
  static const invoice_job::SjisCells cells;
  invoice_job::UseSettings(g_home, ini);
  return invoice_job::RunJob(api, g_home + "/" + w.form, cells, w.pages, true, [&] {
    if (!spool.empty()) invoice_job::NameSpool("pcl5out", spool);
  });
}

// Glyph rasters in a spool file, and the distinct ones among them (by their rows).
void CountGlyphs(const std::string& path, long* sent, long* distinct) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string s = ss.str();
  std::set<std::string> seen;
  *sent = 0;
  for (size_t at = s.find("\x1b*t600R"); at != std::string::npos; at = s.find("\x1b*t600R", at)) {
    const size_t rows = s.find("\x1b*r", s.find("Y", at));  // past the cursor
    const size_t end = s.find("\x1b*rC", rows);
    if (rows == std::string::npos || end == std::string::npos) break;
    seen.insert(s.substr(rows, end - rows));
    ++*sent;
    at = end;
  }
  *distinct = static_cast<long>(seen.size());
}

void OurJob(benchmark::State& state, Workload* w) {
  Setup();
  invoice_job::Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  const std::string spool = SpoolOf(*w);
  for (auto _ : state) {
    std::remove(spool.c_str());
    double s = Job(api, *w, kPcl5Ini + w->ini, spool);
    if (s < 0) return state.SkipWithError("a print call failed");
    long bytes = invoice_job::FileSize(spool);
    if (bytes <= 0) return state.SkipWithError("no spool file");
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = w->pages / s;
    state.counters["bytes_per_page"] = static_cast<double>(bytes) / w->pages;
  }
  long sent = 0, distinct = 0;
  CountGlyphs(spool, &sent, &distinct);
  if (sent > 0) {
    state.counters["glyphs_per_page"] = static_cast<double>(sent) / w->pages;
    state.counters["glyph_cache_hit_rate"] = 1.0 - static_cast<double>(distinct) / sent;
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MB"] = u.ru_maxrss / 1024.0;
}

bool MakePdf(const invoice_job::Api& api, Workload* w) {
  if (!w->pdf.empty()) return true;
  const std::string out = g_home + "/pdf-" + w->name;
  mkdir(out.c_str(), 0700);
  if (Job(api, *w, "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + out + "\r\n", "") < 0)
    return false;
  w->pdf = invoice_job::FileIn(out);
  return !w->pdf.empty();
}

void GsLjet4Job(benchmark::State& state, Workload* w) {
  Setup();
  if (system("gs --version >/dev/null 2>&1") != 0)
    return state.SkipWithError("gs not installed: peer skipped");
  invoice_job::Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  if (!MakePdf(api, w)) return state.SkipWithError("the PDF job failed");
  const std::string prn = g_home + "/gs-ljet4pjl.prn";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ljet4pjl -r300 -sOutputFile='" +
                      prn + "' '" + w->pdf + "'";
    if (system(cmd.c_str()) != 0) return state.SkipWithError("the ljet4pjl device failed");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = w->pages / s;
    state.counters["bytes_per_page"] = static_cast<double>(invoice_job::FileSize(prn)) / w->pages;
  }
}

// "--job-child JOB|pdf-JOB DIR": our job alone (its spool file in DIR), or pdfout's PDF of it in
// DIR/pdf-JOB, with DIR as the settings folder.
int JobChild(const std::string& what, const std::string& dir) {
  Setup(dir);
  invoice_job::Api api;
  if (!api.Load()) return 1;
  const bool pdf = what.rfind("pdf-", 0) == 0;
  Workload* w = Find(pdf ? what.substr(4) : what);
  if (!w) return 1;
  if (pdf) return MakePdf(api, w) ? 0 : 1;
  const std::string spool = SpoolOf(*w);
  double s = Job(api, *w, kPcl5Ini + w->ini, spool);
  return s > 0 && invoice_job::FileSize(spool) > 0 ? 0 : 1;
}

void AlternatedTable(const Workload& w) {
  char dir[] = "/tmp/pcl5bench-alt-XXXXXX";
  if (!mkdtemp(dir)) return;
  const std::string home = dir, self = SelfPath();
  PrintChildRatioHeader((std::string(w.name) + " pages, child processes alternated").c_str());
  const std::string pdf =
      SpawnChild({self, "--job-child", std::string("pdf-") + w.name, home}).status == 0
          ? invoice_job::FileIn(home + "/pdf-" + w.name)
          : "";
  if (pdf.empty() || system("gs --version >/dev/null 2>&1") != 0) {
    std::printf("no PDF of the job, or gs not installed: the table skipped\n");
    return invoice_job::RemoveWorkFolder(home);
  }
  const std::string spool = home + "/" + w.name + ".raw";
  auto runs = AlternateChildren(
      {{self, "--job-child", w.name, home},
       {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ljet4pjl", "-r300",
        "-sOutputFile=" + home + "/gs.prn", pdf}},
      5, [&] {
        std::remove(spool.c_str());
        std::remove((home + "/gs.prn").c_str());
      });
  PrintChildRatioRow("ours / gs ljet4pjl", runs[0], runs[1], w.pages, "pages");
  invoice_job::RemoveWorkFolder(home);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--job-child") == 0) return JobChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  for (Workload& w : g_jobs) {
    benchmark::RegisterBenchmark((std::string("OurJob/") + w.name).c_str(), OurJob, &w)
        ->Apply(RepeatedManual);
    benchmark::RegisterBenchmark((std::string("GsLjet4Job/") + w.name).c_str(), GsLjet4Job, &w)
        ->Apply(RepeatedManual);
  }
  RateCollector collector("pages_per_s");
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("pages/s");
  for (const Workload& w : g_jobs)
    PrintRatioRow((std::string("ours / gs ljet4pjl, ") + w.name).c_str(),
                  collector.all[std::string("OurJob/") + w.name + "/iterations:1"],
                  collector.all[std::string("GsLjet4Job/") + w.name + "/iterations:1"]);
  for (const Workload& w : g_jobs) AlternatedTable(w);
  invoice_job::RemoveWorkFolder(g_home);
  benchmark::Shutdown();
  return 0;
}
