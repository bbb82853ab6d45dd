// LIPS IV through the print API: libprintapi.so loaded by file name, printer kind LIPS4, job
// spool mode, spool method 2 into one file named as a print manager names it
// (PM_SetSpoolFileName of the loaded liblips4out.so). Two jobs:
// - the invoice (bench/invoice_job.h, KySetForm before every page), plain LIPS IV and wrapped
//   in CPCA packets ([LIPS4] PeripheralControl=CPCA-LBP);
// - a page of one A4 24-bit picture (a form Bitmap item covering the page), printed as an RGB
//   raster at 300 dpi.
// Reports pages per second and spooled bytes per page.
//
// The peers are Ghostscript's lips4v (vector) and lips4 (raster) devices writing LIPS IV of the
// same pages at 300 dpi: the invoice printed to PDF through the same print API (kind PDF, not
// timed), the picture page as ImageMagick's PDF of the picture on an A4 page; gs converts each,
// timed in the same run as a child process. The table gives the median rates and the ratios.
//
// Last, the table that holds on a shared machine: our jobs in child processes ("--job-child",
// the inputs of the parent's folder) and the devices, alternated round by round, the ratios by
// the wall clock and per CPU second of each child, min and median; the picture as one page on
// both sides. Equal work with a difference: our LIPS IV carries character codes, the devices'
// glyph bitmaps or vectors.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "invoice_job.h"
#include "rate_collector.h"

namespace {

using invoice_job::Api;
using invoice_job::ExeDir;
using invoice_job::SjisCells;

constexpr int kInvoicePages = 200;
constexpr int kPicturePages = 10;
constexpr int kRepeats = 3;
std::string g_home, g_invoice_pdf, g_picture_pdf;

using invoice_job::FileSize;

void UseSettings(const std::string& ini) { invoice_job::UseSettings(g_home, ini); }
void NameSpool(const std::string& spool) { invoice_job::NameSpool("lips4out", spool); }

const char* kLips4Ini = "[Printer]\r\nDevice=LIPS4\r\n[SpoolMode]\r\nMode=1\r\n"
                        "[PrintManage]\r\nSpoolMethod=2\r\n";

// The picture job: kPicturePages pages of the picture form, each with its page number (a page
// end with no field data prints no page).
double PictureJob(const Api& api, int pages = kPicturePages) {
  int h = api.KyInit();
  if (h <= 0) return -1;
  NameSpool(g_home + "/PICTURE.RAW");
  int bad = 0;
  for (int p = 0; p < pages; ++p) {
    bad += api.KySetForm(h, (g_home + "/picture.frm").c_str(), 1) != 0;
    bad += api.KysOutn(h, "N", 1, std::to_string(p + 1).c_str()) != 0;
    bad += api.KyEndPage(h) != 0;
  }
  bad += api.KyQuit(h) != 0;
  return bad ? -1 : 0;
}

void Report(benchmark::State& state, double seconds, int pages, const std::string& file) {
  state.SetIterationTime(seconds);
  state.counters["pages_per_s"] = pages / seconds;
  state.counters["bytes_per_page"] = static_cast<double>(FileSize(file)) / pages;
}

void OurInvoice(benchmark::State& state, bool cpca) {
  static Api api;
  if (!api.lib && !api.Load()) return state.SkipWithError("libprintapi.so not found");
  static const SjisCells cells;
  const std::string spool = g_home + "/INVOICE.RAW";
  for (auto _ : state) {
    std::remove(spool.c_str());
    UseSettings(std::string(kLips4Ini) + (cpca ? "[LIPS4]\r\nPeripheralControl=CPCA-LBP\r\n" : ""));
    double s = invoice_job::RunJob(api, g_home + "/invoice.frm", cells, kInvoicePages, true,
                                   [&] { NameSpool(spool); });
    if (s < 0 || FileSize(spool) <= 0) return state.SkipWithError("the LIPS IV job failed");
    Report(state, s, kInvoicePages, spool);
  }
}

void OurPicture(benchmark::State& state) {
  static Api api;
  if (!api.lib && !api.Load()) return state.SkipWithError("libprintapi.so not found");
  const std::string spool = g_home + "/PICTURE.RAW";
  for (auto _ : state) {
    std::remove(spool.c_str());
    UseSettings(kLips4Ini);
    auto start = std::chrono::steady_clock::now();
    if (PictureJob(api) < 0 || FileSize(spool) <= 0)
      return state.SkipWithError("the picture job failed");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report(state, s, kPicturePages, spool);
  }
}

// An A4 PDF page showing the binary PPM (P6, maxval 255) at ppm over the whole page: the
// picture page as the peers read it.
bool PpmToPdf(const std::string& ppm, const std::string& pdf) {
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  std::string pixels(static_cast<size_t>(w) * h * 3, '\0');
  if (magic != "P6" || maxval != 255 || !in.read(pixels.data(), static_cast<long>(pixels.size())))
    return false;
  const std::string content = "q 595 0 0 842 0 0 cm /Im Do Q\n";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im 4 0 R "
      ">> >> /Contents 5 0 R >>",
      "<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
          std::to_string(h) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
          std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream"};
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> at;
  for (size_t i = 0; i < objects.size(); ++i) {
    at.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t a : at) {
    char line[24];
    snprintf(line, sizeof line, "%010zu 00000 n \n", a);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return static_cast<bool>(std::ofstream(pdf, std::ios::binary) << out);
}

// The inputs (not timed): the picture (ImageMagick, a 24-bit BMP for us and a PDF page for
// the peers) and the invoice as PDF through the print API.
bool MakeInputs() {
  std::ofstream(g_home + "/invoice.frm", std::ios::binary) << invoice_job::Form();
  std::ofstream(g_home + "/picture.frm", std::ios::binary)
      << "Page 2 0 0 1 0 0 1 1 \"pic\"\r\nBitmap 0 0 3307 4677 \"" << g_home
      << "/A4.BMP\" \"1\" 0 0\r\n"
      << "Field 1 N 0 10 1 1 1 1 4400 0 4000 4600 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" "
         "-1 0 0 0 0 0 \"\" 0\r\n";
  ChildRun pic = SpawnChild({"convert", "-size", "1240x1754", "gradient:red-blue", "-type",
                             "TrueColor", "(", "+clone", "-write", "BMP3:" + g_home + "/A4.BMP",
                             "+delete", ")", "-depth", "8", "PPM:" + g_home + "/A4.PPM"});
  if (pic.status == 0 && PpmToPdf(g_home + "/A4.PPM", g_home + "/picture.pdf"))
    g_picture_pdf = g_home + "/picture.pdf";
  Api api;
  if (!api.Load()) return false;
  const std::string out = g_home + "/pdf";
  mkdir(out.c_str(), 0700);
  UseSettings("[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + out + "\r\n");
  SjisCells cells;
  if (invoice_job::RunJob(api, g_home + "/invoice.frm", cells, kInvoicePages, true, [] {}) < 0)
    return false;
  if (DIR* d = opendir(out.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') g_invoice_pdf = out + "/" + e->d_name;
    closedir(d);
  }
  return !g_invoice_pdf.empty();
}

void GsJob(benchmark::State& state, const char* device, bool picture) {
  if (system("gs --version >/dev/null 2>&1") != 0)
    return state.SkipWithError("gs not installed: peer skipped");
  const std::string& pdf = picture ? g_picture_pdf : g_invoice_pdf;
  if (pdf.empty()) return state.SkipWithError("no input PDF");
  const int pages = picture ? 1 : kInvoicePages;
  const std::string out = g_home + "/gs-" + device + ".prn";
  for (auto _ : state) {
    ChildRun r = SpawnChild({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                             std::string("-sDEVICE=") + device, "-r300", "-sOutputFile=" + out, pdf});
    if (r.status != 0) return state.SkipWithError("the gs device failed");
    Report(state, r.seconds, pages, out);
  }
}

// "--job-child invoice|cpca|picture DIR": one of our jobs alone over the inputs in DIR (the
// picture job of one page).
int JobChild(const std::string& what, const std::string& dir) {
  g_home = dir;
  Api api;
  if (!api.Load()) return 1;
  if (what == "picture") {
    UseSettings(kLips4Ini);
    return PictureJob(api, 1) == 0 && FileSize(g_home + "/PICTURE.RAW") > 0 ? 0 : 1;
  }
  SjisCells cells;
  const std::string spool = g_home + "/INVOICE.RAW";
  UseSettings(std::string(kLips4Ini) +
              (what == "cpca" ? "[LIPS4]\r\nPeripheralControl=CPCA-LBP\r\n" : ""));
  double s = invoice_job::RunJob(api, g_home + "/invoice.frm", cells, kInvoicePages, true,
                                 [&] { NameSpool(spool); });
  return s > 0 && FileSize(spool) > 0 ? 0 : 1;
}

void AlternatedTable() {
  PrintChildRatioHeader("pages, child processes alternated");
  if (g_invoice_pdf.empty() || system("gs --version >/dev/null 2>&1") != 0) {
    std::printf("no PDF of the job, or gs not installed: the table skipped\n");
    return;
  }
  const std::string self = SelfPath(), out = g_home + "/gs.prn";
  auto gs = [&](const char* device, const std::string& pdf) {
    return std::vector<std::string>{"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                    std::string("-sDEVICE=") + device, "-r300",
                                    "-sOutputFile=" + out, pdf};
  };
  std::vector<std::vector<std::string>> commands = {
      {self, "--job-child", "invoice", g_home}, {self, "--job-child", "cpca", g_home},
      gs("lips4v", g_invoice_pdf), gs("lips4", g_invoice_pdf)};
  if (!g_picture_pdf.empty()) {
    commands.push_back({self, "--job-child", "picture", g_home});
    commands.push_back(gs("lips4v", g_picture_pdf));
    commands.push_back(gs("lips4", g_picture_pdf));
  }
  auto runs = AlternateChildren(commands, 5, [&] {
    std::remove(out.c_str());
    std::remove((g_home + "/INVOICE.RAW").c_str());
    std::remove((g_home + "/PICTURE.RAW").c_str());
  });
  PrintChildRatioRow("invoice / lips4v", runs[0], runs[2], kInvoicePages, "pages");
  PrintChildRatioRow("invoice / lips4", runs[0], runs[3], kInvoicePages, "pages");
  PrintChildRatioRow("invoice CPCA / lips4v", runs[1], runs[2], kInvoicePages, "pages");
  if (!g_picture_pdf.empty()) {
    PrintChildRatioRow("picture page / lips4v", runs[4], runs[5], 1, "pages");
    PrintChildRatioRow("picture page / lips4", runs[4], runs[6], 1, "pages");
  }
}

#define REPEATED(b) \
  b->Iterations(1)->Repetitions(kRepeats)->UseManualTime()->Unit(benchmark::kMillisecond)
REPEATED(BENCHMARK_CAPTURE(OurInvoice, plain, false)->Name("ours_invoice"));
REPEATED(BENCHMARK_CAPTURE(OurInvoice, cpca, true)->Name("ours_invoice_cpca"));
REPEATED(BENCHMARK_CAPTURE(GsJob, lips4v, "lips4v", false)->Name("gs_lips4v_invoice"));
REPEATED(BENCHMARK_CAPTURE(GsJob, lips4, "lips4", false)->Name("gs_lips4_invoice"));
REPEATED(BENCHMARK(OurPicture)->Name("ours_picture"));
REPEATED(BENCHMARK_CAPTURE(GsJob, lips4v, "lips4v", true)->Name("gs_lips4v_picture"));
REPEATED(BENCHMARK_CAPTURE(GsJob, lips4, "lips4", true)->Name("gs_lips4_picture"));

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--job-child") == 0) return JobChild(argv[2], argv[3]);
  char dir[] = "/tmp/lips4bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  g_home = dir;
  if (!MakeInputs()) fprintf(stderr, "the peers' inputs could not be made\n");
  benchmark::Initialize(&argc, argv);
  RateCollector collector("pages_per_s", true);
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("pages/s");
  auto& all = collector.all;
  PrintRatioRow("invoice vs lips4v", all["ours_invoice"], all["gs_lips4v_invoice"]);
  PrintRatioRow("invoice vs lips4", all["ours_invoice"], all["gs_lips4_invoice"]);
  PrintRatioRow("invoice CPCA vs lips4v", all["ours_invoice_cpca"], all["gs_lips4v_invoice"]);
  PrintRatioRow("picture vs lips4v", all["ours_picture"], all["gs_lips4v_picture"]);
  PrintRatioRow("picture vs lips4", all["ours_picture"], all["gs_lips4_picture"]);
  AlternatedTable();
  benchmark::Shutdown();
  std::string rm = "rm -rf '" + g_home + "'";
  return system(rm.c_str()) == 0 ? 0 : 1;
}
