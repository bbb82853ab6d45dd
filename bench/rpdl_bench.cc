// A 200-page invoice job (bench/invoice_job.h) through the print API to RPDL at 400 and 240 dpi,
// with images plain and run-compressed: libprintapi.so loaded by file name, printer kind RPDL2,
// job spool mode, spool method 2 into one file named as a print manager names it
// (PM_SetSpoolFileName of the loaded librpdlout.so). Reports pages per second and spooled
// bytes per page.
//
// The peer is Ghostscript's rpdl device writing RPDL of the same job at the same resolution:
// the job is printed to PDF through the same print API (kind PDF, not timed), then gs converts
// that file, timed in the same run. Ratio = our pages per second / the device's.
//
// Last, the table that holds on a shared machine: our job in a child process ("--job-child")
// and the device, alternated round by round, the ratios by the wall clock and per CPU second
// of each child, min and median. Equal work with a difference: our RPDL carries character
// codes and the pictures, the device's whole page bitmaps. Every page expands the form the
// job registered on the printer once.
//
// Then a page of ten pictures (a 1-bit BMP of 320 x 160 dots) and twenty Code 128 barcodes,
// 50 pages, at 400 and 240 dpi, beside the rpdl device on pdfout's PDF of the same pages at
// the same resolution: the raster road (picture stretching, barcode rendering at the
// writer's resolution, image bytes).
//
// And the printer's form store: 1,000 look-ups of forms spread over a store file of 10,000
// lines (IKFRM001.MST), each opening and reading the file as a form's READ does, in a child
// ("--lookup-child"), beside a shell running grep -i -m1 -F for each of the same names.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "child_run.h"
#include "invoice_job.h"
#include "rate_collector.h"
#include "rpdl_internal.h"

namespace {

constexpr int kPages = 200;
std::string g_home, g_pdf;

std::string RpdlIni(int dpi, int compress) {
  return "[Printer]\r\nDevice=RPDL2\r\n[SpoolMode]\r\nMode=1\r\n[PrintManage]\r\nSpoolMethod=2\r\n"
         "[TAVEL]\r\nDensity=" +
         std::string(dpi == 240 ? "1" : "0") + "\r\nImgCompress=" + std::to_string(compress) + "\r\n";
}

void Setup(const std::string& home = "") {
  if (!g_home.empty()) return;
  char dir[] = "/tmp/rpdlbench-XXXXXX";
  g_home = home.empty() ? mkdtemp(dir) : home;
  std::ofstream(g_home + "/invoice.frm", std::ios::binary) << invoice_job::Form();
}

double Job(const invoice_job::Api& api, const std::string& ini, const std::string& spool) {
  static const invoice_job::SjisCells cells;
  invoice_job::UseSettings(g_home, ini);
  return invoice_job::RunJob(api, g_home + "/invoice.frm", cells, kPages, true, [&] {
    if (!spool.empty()) invoice_job::NameSpool("rpdlout", spool);
  });
}

double PdfJob(const invoice_job::Api& api, const std::string& dir) {
  mkdir(dir.c_str(), 0700);
  return Job(api, "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + dir + "\r\n", "");
}

std::string GsCommand(const std::string& pdf, const std::string& out, int dpi) {
  return "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=rpdl -r" + std::to_string(dpi) +
         " -sOutputFile=- '" + pdf + "' > '" + out + "'";
}

// Args: dpi, compress.
void OurJob(benchmark::State& state) {
  Setup();
  invoice_job::Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  const std::string spool = g_home + "/INVOICE.RAW";
  const std::string ini = RpdlIni(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    std::remove(spool.c_str());
    double s = Job(api, ini, spool);
    if (s < 0) return state.SkipWithError("a print call failed");
    long bytes = invoice_job::FileSize(spool);
    if (bytes <= 0) return state.SkipWithError("no spool file");
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = kPages / s;
    state.counters["bytes_per_page"] = static_cast<double>(bytes) / kPages;
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MB"] = u.ru_maxrss / 1024.0;
}

// Args: dpi.
void GsRpdlJob(benchmark::State& state) {
  Setup();
  if (system("gs --version >/dev/null 2>&1") != 0)
    return state.SkipWithError("gs not installed: peer skipped");
  invoice_job::Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  if (g_pdf.empty()) {
    if (PdfJob(api, g_home + "/pdf") < 0) return state.SkipWithError("the PDF job failed");
    g_pdf = invoice_job::FileIn(g_home + "/pdf");
    if (g_pdf.empty()) return state.SkipWithError("no PDF file");
  }
  const std::string prn = g_home + "/gs-rpdl.prn";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (system(GsCommand(g_pdf, prn, static_cast<int>(state.range(0))).c_str()) != 0)
      return state.SkipWithError("the rpdl device failed");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = kPages / s;
    state.counters["bytes_per_page"] = static_cast<double>(invoice_job::FileSize(prn)) / kPages;
  }
}

constexpr int kPicturePages = 50, kPictures = 10, kBarcodes = 20;
void PicturesSetup();
double PicturesJob(const invoice_job::Api& api, const std::string& ini, const std::string& spool);

// "--job-child job DPI COMPRESS DIR": our job alone (its spool file DIR/INVOICE.RAW);
// "--job-child pdf 0 0 DIR": pdfout's PDF of the invoice in DIR/pdf; "pictures DPI 1 DIR" and
// "picpdf 0 0 DIR" the same for the picture pages (DIR/PICTURES.RAW, DIR/picpdf); DIR the
// settings folder.
int JobChild(const std::string& what, int dpi, int compress, const std::string& dir) {
  Setup(dir);
  invoice_job::Api api;
  if (!api.Load()) return 1;
  if (what == "pdf") return PdfJob(api, dir + "/pdf") > 0 ? 0 : 1;
  if (what == "picpdf" || what == "pictures") {
    PicturesSetup();
    const std::string out = dir + "/picpdf", spool = dir + "/PICTURES.RAW";
    mkdir(out.c_str(), 0700);
    if (what == "picpdf")
      return PicturesJob(api, "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + out + "\r\n", "") > 0
                 ? 0
                 : 1;
    return PicturesJob(api, RpdlIni(dpi, compress), spool) > 0 && invoice_job::FileSize(spool) > 0
               ? 0
               : 1;
  }
  const std::string spool = dir + "/INVOICE.RAW";
  return Job(api, RpdlIni(dpi, compress), spool) > 0 && invoice_job::FileSize(spool) > 0 ? 0 : 1;
}

void AlternatedTable() {
  char dir[] = "/tmp/rpdlbench-alt-XXXXXX";
  if (!mkdtemp(dir)) return;
  const std::string home = dir, self = SelfPath();
  PrintChildRatioHeader("pages, child processes alternated");
  const std::string pdf = SpawnChild({self, "--job-child", "pdf", "0", "0", home}).status == 0
                              ? invoice_job::FileIn(home + "/pdf")
                              : "";
  if (pdf.empty() || system("gs --version >/dev/null 2>&1") != 0) {
    std::printf("no PDF of the job, or gs not installed: the table skipped\n");
    return invoice_job::RemoveWorkFolder(home);
  }
  for (int dpi : {400, 240}) {
    for (int compress : {0, 1}) {
      auto runs = AlternateChildren({{self, "--job-child", "job", std::to_string(dpi),
                                      std::to_string(compress), home},
                                     {"sh", "-c", GsCommand(pdf, home + "/gs.prn", dpi)}},
                                    5, [&] {
                                      std::remove((home + "/INVOICE.RAW").c_str());
                                      std::remove((home + "/gs.prn").c_str());
                                    });
      const std::string label = "RPDL " + std::to_string(dpi) + " dpi" +
                                (compress ? " compressed" : "") + ", ours / gs rpdl";
      PrintChildRatioRow(label.c_str(), runs[0], runs[1], kPages, "pages");
    }
  }
  const std::string picpdf = SpawnChild({self, "--job-child", "picpdf", "0", "0", home}).status == 0
                                 ? invoice_job::FileIn(home + "/picpdf")
                                 : "";
  for (int dpi : {400, 240}) {
    if (picpdf.empty()) break;
    auto runs = AlternateChildren(
        {{self, "--job-child", "pictures", std::to_string(dpi), "1", home},
         {"sh", "-c", GsCommand(picpdf, home + "/gs.prn", dpi)}},
        5, [&] {
          std::remove((home + "/PICTURES.RAW").c_str());
          std::remove((home + "/gs.prn").c_str());
        });
    const std::string label = "RPDL " + std::to_string(dpi) + " dpi pictures, ours / gs rpdl";
    PrintChildRatioRow(label.c_str(), runs[0], runs[1], kPicturePages, "pages");
  }
  invoice_job::RemoveWorkFolder(home);
}

// --- Pictures and barcodes -----------------------------------------------------------------
std::string g_pictures_pdf;

// Ten pictures in two columns, twenty barcodes (fields B1..B20, 1000 long, 150 high) below.
std::string PicturesForm() {
  std::string f = "Page 2 0 0 1 0 0 1 1 \"Pictures\"\r\n";
  for (int i = 0; i < kPictures; ++i)
    f += "Bitmap " + std::to_string(200 + (i % 2) * 1600) + " " + std::to_string(200 + (i / 2) * 300) +
         " 640 240 \"BENCH.BMP\" \"1\" 0 0\r\n";
  for (int i = 0; i < kBarcodes; ++i) {
    const int x = 200 + (i % 2) * 1600, y = 1800 + (i / 2) * 260;
    f += "Field " + std::to_string(i + 1) + " B" + std::to_string(i + 1) + " 16 10 1 1 1 1 " +
         std::to_string(x + 1000) + " 0 " + std::to_string(x) + " " + std::to_string(y) +
         " 150 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 2 0 0 0 0 \"\" 0 0 0 0 0 0 0 0 0 0 0 "
         "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\r\n";
  }
  return f;
}

void PicturesSetup() {
  Setup();
  std::ofstream(g_home + "/BENCH.BMP", std::ios::binary) << invoice_job::MonoBmp(320, 160);
  std::ofstream(g_home + "/pictures.frm", std::ios::binary) << PicturesForm();
}

// One session of the picture pages; the seconds from KyInit to KyQuit, or -1.
double PicturesJob(const invoice_job::Api& api, const std::string& ini, const std::string& spool) {
  static std::string values[kBarcodes];
  static std::string names[kBarcodes];
  for (int i = 0; i < kBarcodes; ++i)
    names[i] = "B" + std::to_string(i + 1), values[i] = "PX" + std::to_string(10000000 + i);
  invoice_job::UseSettings(g_home, ini + "[SearchPath]\r\nPath1=" + g_home + "\r\n");
  const std::string form = g_home + "/pictures.frm";
  auto start = std::chrono::steady_clock::now();
  int h = api.KyInit();
  if (h <= 0) return -1;
  if (!spool.empty()) invoice_job::NameSpool("rpdlout", spool);
  int bad = api.KySetForm(h, form.c_str(), 1) != 0;
  for (int p = 0; p < kPicturePages; ++p) {
    for (int i = 0; i < kBarcodes; ++i) api.KysOutn(h, names[i].c_str(), 1, values[i].c_str());
    bad += api.KyEndPage(h) != 0;
  }
  bad += api.KyQuit(h) != 0;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return bad ? -1 : s;
}

// Args: dpi.
void OurPictures(benchmark::State& state) {
  PicturesSetup();
  invoice_job::Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  const std::string spool = g_home + "/PICTURES.RAW";
  const std::string ini = RpdlIni(static_cast<int>(state.range(0)), 1);
  for (auto _ : state) {
    std::remove(spool.c_str());
    const double s = PicturesJob(api, ini, spool);
    if (s < 0) return state.SkipWithError("a print call failed");
    const long bytes = invoice_job::FileSize(spool);
    if (bytes <= 0) return state.SkipWithError("no spool file");
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = kPicturePages / s;
    state.counters["bytes_per_page"] = static_cast<double>(bytes) / kPicturePages;
  }
}

// Args: dpi.
void GsPictures(benchmark::State& state) {
  PicturesSetup();
  if (system("gs --version >/dev/null 2>&1") != 0)
    return state.SkipWithError("gs not installed: peer skipped");
  invoice_job::Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  if (g_pictures_pdf.empty()) {
    const std::string dir = g_home + "/pictures-pdf";
    mkdir(dir.c_str(), 0700);
    if (PicturesJob(api, "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + dir + "\r\n", "") < 0)
      return state.SkipWithError("the PDF job failed");
    g_pictures_pdf = invoice_job::FileIn(dir);
    if (g_pictures_pdf.empty()) return state.SkipWithError("no PDF file");
  }
  const std::string prn = g_home + "/gs-pictures.prn";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (system(GsCommand(g_pictures_pdf, prn, static_cast<int>(state.range(0))).c_str()) != 0)
      return state.SkipWithError("the rpdl device failed");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = kPicturePages / s;
    state.counters["bytes_per_page"] =
        static_cast<double>(invoice_job::FileSize(prn)) / kPicturePages;
  }
}

constexpr int kStoreLines = 10000, kLookups = 1000;

std::string StoredName(int n) { return "FORM" + std::to_string(n) + ".FRM"; }
int LookedUp(int k) { return k * (kStoreLines / kLookups) + 7; }

// The store file, and the peer's script of the same look-ups.
void WriteStore(const std::string& dir) {
  std::ofstream store(dir + "/IKFRM001.MST", std::ios::binary);
  for (int n = 0; n < kStoreLines; ++n)
    store << n + 1 << " " << StoredName(n) << " a b 1 \"STORE " << n << "\"\r\n";
  std::ofstream script(dir + "/lookups.sh", std::ios::binary);
  for (int k = 0; k < kLookups; ++k)
    script << "grep -i -m1 -F '" << StoredName(LookedUp(k)) << " ' '" << dir
           << "/IKFRM001.MST' >/dev/null || exit 1\n";
}

// "--lookup-child DIR": the 1,000 look-ups; 1 when one gives a wrong answer.
int LookupChild(const std::string& dir) {
  rpdl::FormRecord r;
  for (int k = 0; k < kLookups; ++k) {
    const int n = LookedUp(k);
    if (rpdl::FindStoredForm(dir + "/" + StoredName(n), dir + "/IKFRM001.MST", &r) != 0 ||
        r.no != n + 1)
      return 1;
  }
  return 0;
}

void LookupTable() {
  char dir[] = "/tmp/rpdlbench-store-XXXXXX";
  if (!mkdtemp(dir)) return;
  const std::string home = dir;
  WriteStore(home);
  PrintChildRatioHeader("look-ups, child processes alternated");
  auto runs = AlternateChildren({{SelfPath(), "--lookup-child", home},
                                 {"sh", home + "/lookups.sh"}},
                                5, [] {});
  PrintChildRatioRow("store look-ups, ours / grep -i -m1 -F", runs[0], runs[1], kLookups,
                     "look-ups");
  invoice_job::RemoveWorkFolder(home);
}

BENCHMARK(OurJob)->Args({400, 0})->Args({400, 1})->Args({240, 0})->Args({240, 1})->Apply(RepeatedManual);
BENCHMARK(GsRpdlJob)->Arg(400)->Arg(240)->Apply(RepeatedManual);
BENCHMARK(OurPictures)->Arg(400)->Arg(240)->Apply(RepeatedManual);
BENCHMARK(GsPictures)->Arg(400)->Arg(240)->Apply(RepeatedManual);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--job-child") == 0)
    return JobChild(argv[2], atoi(argv[3]), atoi(argv[4]), argv[5]);
  if (argc == 3 && std::strcmp(argv[1], "--lookup-child") == 0) return LookupChild(argv[2]);
  benchmark::Initialize(&argc, argv);
  RateCollector collector("pages_per_s");
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("pages/s");
  for (int dpi : {400, 240}) {
    const std::string gs = "GsRpdlJob/" + std::to_string(dpi) + "/iterations:1";
    for (int compress : {0, 1}) {
      const std::string ours =
          "OurJob/" + std::to_string(dpi) + "/" + std::to_string(compress) + "/iterations:1";
      const std::string label = "RPDL " + std::to_string(dpi) + " dpi" +
                                (compress ? " compressed" : "") + ", ours / gs rpdl";
      PrintRatioRow(label.c_str(), collector.all[ours], collector.all[gs]);
    }
  }
  for (int dpi : {400, 240}) {
    const std::string d = std::to_string(dpi);
    const std::string label = "RPDL " + d + " dpi, 10 pictures + 20 barcodes, ours / gs rpdl";
    PrintRatioRow(label.c_str(), collector.all["OurPictures/" + d + "/iterations:1"],
                  collector.all["GsPictures/" + d + "/iterations:1"]);
  }
  AlternatedTable();
  LookupTable();
  invoice_job::RemoveWorkFolder(g_home);
  benchmark::Shutdown();
  return 0;
}
