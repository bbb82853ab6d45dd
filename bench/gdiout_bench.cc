// A 200-page dense job (the invoice page of pdfout_bench: an A4 form with a frame, a title,
// 41 row lines and 40 rows of 8 fields of Japanese text and amounts) through the print API
// with printer kind PRINTER: libgdiout.so draws every page and sends the job to a CUPS queue
// of a private cupsd (started here; it needs root) whose device is a socket of this program,
// at 300 and 600 dpi (the queue's printer-resolution). Reports pages per second until the
// last byte reached the device, and peak RSS.
//
// The peer is Ghostscript rendering pdfout's PDF of the same job to 1-bit pages
// (gs -sDEVICE=pngmono) at the same resolutions, timed in the same run. Ratio = our pages per
// second / Ghostscript's.
//
// Two drawing cases at 600 dpi, in ms per page: a 200 x 250 mm box of each of the 23 fill
// patterns (one page each) against a plain cairo fill of the same area on a PDF page; and a
// page of 3,000 characters (60 texts of 50, full- and half-width) against pdfout's page of
// the same form.
//
// Equal work for the page images: the same 200-page job through image output
// ([Emulate] OutputToBitmap, a 1-bit BMP file a page at 200 dpi) beside Ghostscript's
// `bmpmono` (1-bit BMP files) and `tiffg4` (one G4 TIFF file) devices rendering pdfout's PDF
// of the same job at 200 dpi; every side a child process, the three alternated round by round,
// ratios by the wall clock and per CPU second of each child.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "invoice_job.h"
#include "rate_collector.h"
#include "testing/cupsd.h"
#include "testing/listener.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using invoice_job::Cell;
using invoice_job::ExeDir;
using invoice_job::Form;
using invoice_job::kColumns;
using invoice_job::kNames;
using invoice_job::kRows;
using invoice_job::Api;
using invoice_job::Sjis;

constexpr int kPages = 200;
std::map<int, double> g_ours, g_peer;


// The queues' device: a loopback socket that notes when each document's last byte came, so
// a job's time ends at its arrival, not at a poll or a settling wait after it. It keeps the
// last document only.
class Device {
 public:
  using Clock = std::chrono::steady_clock;
  Device() {
    fd_ = paxtest::ListenLoopback(&port_);
    thread_ = std::thread([this] {
      for (;;) {
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string data;
        char buf[65536];
        ssize_t n;
        while ((n = read(c, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
        close(c);
        const auto now = Clock::now();
        std::lock_guard<std::mutex> g(lock_);
        last_ = std::move(data);
        arrived_ = now;
        ++count_;
        cv_.notify_all();
      }
    });
  }
  ~Device() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string Url() const { return "socket://127.0.0.1:" + std::to_string(port_); }
  size_t Count() {
    std::lock_guard<std::mutex> g(lock_);
    return count_;
  }
  // Waits (60 s at most: only a hang fails) until `count` documents came; the arrival of the
  // last one, or nullopt.
  std::optional<Clock::time_point> WaitFor(size_t count) {
    std::unique_lock<std::mutex> g(lock_);
    if (!cv_.wait_for(g, std::chrono::seconds(60), [&] { return count_ >= count; }))
      return std::nullopt;
    return arrived_;
  }
  std::string Last() {
    std::lock_guard<std::mutex> g(lock_);
    return last_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable cv_;
  size_t count_ = 0;
  std::string last_;
  Clock::time_point arrived_;
};

// The private server and the queues, made once.
struct Rig {
  std::unique_ptr<paxtest::TempHome> home;
  std::unique_ptr<paxtest::PrivateCupsd> cups;
  std::unique_ptr<Device> device;
  std::string error;
  Rig() {
    if (geteuid() != 0 || !paxtest::HaveTool("cupsd")) {
      error = "cupsd needs root";
      return;
    }
    home = std::make_unique<paxtest::TempHome>();
    cups = std::make_unique<paxtest::PrivateCupsd>(*home);
    device = std::make_unique<Device>();
    if (!cups->running()) {
      error = "cupsd did not start";
      return;
    }
    for (int dpi : {300, 600}) {
      std::string q = "q" + std::to_string(dpi);
      if (!cups->AddQueue(q, device->Url(), &error)) return;
      paxtest::RunTool({"lpadmin", "-h", cups->socket(), "-p", q, "-o",
                        "printer-resolution-default=" + std::to_string(dpi) + "dpi"});
    }
    std::ofstream(home->Path("invoice.frm"), std::ios::binary) << Form();
    error.clear();
  }
};
Rig& TheRig() {
  static Rig rig;
  return rig;
}

double RunJob(Api& api, const std::string& ini) {
  Rig& rig = TheRig();
  std::ofstream(rig.home->Path("QZREPORT.INI"), std::ios::binary) << ini;
  std::string form = rig.home->Path("invoice.frm");
  auto start = std::chrono::steady_clock::now();
  int h = api.KyInit();
  if (h <= 0) return -1;
  int bad = 0;
  for (int p = 0; p < kPages; ++p) {
    bad += api.KySetForm(h, form.c_str(), 1) != 0;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c)
        api.KysOutn(h, kNames[c], r + 1, Sjis(Cell(p, r, c)).c_str());
    bad += api.KyEndPage(h) != 0;
  }
  bad += api.KyQuit(h) != 0;
  return bad ? -1 : std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void GdioutJob(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  Rig& rig = TheRig();
  if (!rig.error.empty()) return state.SkipWithError(rig.error.c_str());
  Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  for (auto _ : state) {
    size_t before = rig.device->Count();
    auto start = std::chrono::steady_clock::now();
    double s = RunJob(api, "[Printer]\r\nDevice=PRINTER\r\n[Emulate]\r\nPrinterPorts=q" +
                               std::to_string(dpi) + "\r\n[SpoolMode]\r\nMode=1\r\n");
    if (s < 0) return state.SkipWithError("a print call failed");
    // Until the job has passed the server and reached the device.
    auto arrived = rig.device->WaitFor(before + 1);
    if (!arrived || rig.device->Count() != before + 1)
      return state.SkipWithError("the job did not reach the device");
    s = std::chrono::duration<double>(*arrived - start).count();
    g_ours[dpi] = kPages / s;
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = g_ours[dpi];
    const std::string doc = rig.device->Last();
    state.counters["bytes_per_page"] = static_cast<double>(doc.size()) / kPages;
    // GDIBENCH_KEEP=<file>: the document the device received, for a look.
    if (const char* keep = getenv("GDIBENCH_KEEP")) std::ofstream(keep, std::ios::binary) << doc;
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MB"] = u.ru_maxrss / 1024.0;
}

// --- Drawing cases -------------------------------------------------------------------------

// One page per form (each form holds the data field "D"); the seconds until the job reached
// the device (printer kinds) or the writer ended (PDF), -1 on a failure.
double RunForms(Api& api, const std::string& ini, const std::vector<std::string>& forms,
                bool to_device) {
  Rig& rig = TheRig();
  std::ofstream(rig.home->Path("QZREPORT.INI"), std::ios::binary) << ini;
  size_t before = rig.device->Count();
  auto start = std::chrono::steady_clock::now();
  int h = api.KyInit();
  if (h <= 0) return -1;
  int bad = 0;
  for (const std::string& f : forms) {
    bad += api.KySetForm(h, f.c_str(), 1) != 0;
    bad += api.KysOutn(h, "D", 1, ".") != 0;
    bad += api.KyEndPage(h) != 0;
  }
  bad += api.KyQuit(h) != 0;
  if (bad) return -1;
  if (!to_device) return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto arrived = rig.device->WaitFor(before + 1);
  if (!arrived || rig.device->Count() != before + 1) return -1;
  return std::chrono::duration<double>(*arrived - start).count();
}

const char kDataField[] =
    "Field 1 D 0 8 1 1 1 1 1000 0 3000 4500 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 "
    "0 0 0 0 0 \"\" 0 0\n";

// The 23 pattern pages: a box of 200 x 250 mm (3150 x 3937 form units) at (100, 100).
std::vector<std::string> PatternForms() {
  Rig& rig = TheRig();
  std::vector<std::string> forms;
  for (int fill = 1; fill <= 23; ++fill) {
    std::string path = rig.home->Path("pat" + std::to_string(fill) + ".frm");
    std::ofstream(path, std::ios::binary)
        << "Page 2 0 0 1 0 0 1 1 \"pat\"\nBox 0 3 0 " << fill << " 1 100 100 3250 4037 0 0 0 "
        << (fill == 17 ? 50 : 0) << " \"10\" 0 0 0\n"
        << kDataField;
    forms.push_back(path);
  }
  return forms;
}

// 60 texts of 50 characters each (25 full-width, 25 half-width).
std::vector<std::string> TextForms(int pages) {
  Rig& rig = TheRig();
  std::string path = rig.home->Path("text3000.frm");
  std::string line;
  for (int i = 0; i < 25; ++i) line += Sjis("字") + static_cast<char>('A' + i);
  std::ofstream f(path, std::ios::binary);
  f << "Page 2 0 0 1 0 0 1 1 \"text\"\n";
  for (int r = 0; r < 60; ++r)
    f << "Text 0 1 1 1 1 3200 0 100 " << 100 + r * 70 << " 90 0 0 0 0 0 0 0 0 0 0 \"" << line
      << "\" \"1\" 0 0 1 0\n";
  f << kDataField;
  return std::vector<std::string>(pages, path);
}

void Report(benchmark::State& state, double seconds, int pages) {
  state.SetIterationTime(seconds);
  state.counters["ms_per_page"] = seconds * 1000 / pages;
  state.counters["pages_per_s"] = pages / seconds;
}

// One job of `forms` through gdiout to the 600-dpi queue.
void GdioutForms(benchmark::State& state, const std::vector<std::string>& forms) {
  Rig& rig = TheRig();
  if (!rig.error.empty()) return state.SkipWithError(rig.error.c_str());
  Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  for (auto _ : state) {
    double s = RunForms(api, "[Printer]\r\nDevice=PRINTER\r\n[Emulate]\r\nPrinterPorts=q600\r\n"
                             "[SpoolMode]\r\nMode=1\r\n", forms, true);
    if (s < 0) return state.SkipWithError("the job failed");
    Report(state, s, static_cast<int>(forms.size()));
  }
}

void GdioutPatternBoxes(benchmark::State& state) {
  if (!TheRig().error.empty()) return state.SkipWithError(TheRig().error.c_str());
  GdioutForms(state, PatternForms());
}

// The peer: the same 23 boxes as plain fills on the pages of a cairo PDF surface at 600 dpi.
void CairoPlainFill(benchmark::State& state) {
  const double w = 210 / 25.4 * 72, h = 297 / 25.4 * 72, mm = 72 / 25.4;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    size_t bytes = 0;
    cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(
        [](void* closure, const unsigned char*, unsigned int n) {
          *static_cast<size_t*>(closure) += n;
          return CAIRO_STATUS_SUCCESS;
        },
        &bytes, w, h);
    cairo_t* cr = cairo_create(pdf);
    cairo_scale(cr, 72.0 / 600, 72.0 / 600);
    for (int p = 0; p < 23; ++p) {
      cairo_rectangle(cr, 6.35 * 600 / 25.4, 6.35 * 600 / 25.4, 200 * mm * 600 / 72,
                      250 * mm * 600 / 72);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_fill(cr);
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    cairo_surface_destroy(pdf);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report(state, s, 23);
  }
}

void GdioutTextPage(benchmark::State& state) {
  if (!TheRig().error.empty()) return state.SkipWithError(TheRig().error.c_str());
  GdioutForms(state, TextForms(20));
}

// The peer: pdfout's pages of the same form.
void PdfoutTextPage(benchmark::State& state) {
  Rig& rig = TheRig();
  if (!rig.error.empty()) return state.SkipWithError(rig.error.c_str());
  Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  std::vector<std::string> forms = TextForms(20);
  const std::string out = rig.home->Path("pdf-text");
  mkdir(out.c_str(), 0700);
  for (auto _ : state) {
    double s = RunForms(api, "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + out + "\r\n",
                        forms, false);
    if (s < 0) return state.SkipWithError("the PDF job failed");
    Report(state, s, static_cast<int>(forms.size()));
  }
}

void GhostscriptJob(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  Rig& rig = TheRig();
  if (!rig.error.empty()) return state.SkipWithError(rig.error.c_str());
  if (system("gs --version >/dev/null 2>&1") != 0)
    return state.SkipWithError("gs not installed: peer skipped");
  Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  const std::string out = rig.home->Path("pdf");
  mkdir(out.c_str(), 0700);
  std::string pdf;
  pdf = invoice_job::FileIn(out);
  if (pdf.empty()) {
    // pdfout's PDF of the same job (not timed): Ghostscript's input.
    if (RunJob(api, "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + out + "\r\n") < 0)
      return state.SkipWithError("the PDF job failed");
    pdf = invoice_job::FileIn(out);
  }
  if (pdf.empty()) return state.SkipWithError("no PDF file");
  const std::string png = rig.home->Path("page-%03d.png");
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pngmono -r" +
                      std::to_string(dpi) + " -sOutputFile='" + png + "' '" + pdf + "'";
    if (system(cmd.c_str()) != 0) return state.SkipWithError("gs failed");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_peer[dpi] = kPages / s;
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = g_peer[dpi];
  }
  std::string rm = "rm -f " + rig.home->Path("page-") + "*.png";
  if (system(rm.c_str()) != 0) state.SkipWithError("cleanup failed");
}

// --- Page images, equal work ---------------------------------------------------------------

constexpr int kImageRounds = 5;
// The drawn-pages-to-CUPS rows run a whole day's job, so a process's start weighs as it does
// in one.
constexpr int kCupsPages = 1000;

void RemoveFilesIn(const std::string& dir, const char* prefix) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strncmp(e->d_name, prefix, std::strlen(prefix)) == 0)
        unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
  }
}

// "--image-child N DIR [pdf]": N invoice pages with DIR as the settings folder, as page images
// there or, with "pdf", as pdfout's PDF in DIR/pdf.
int ImageChild(int pages, const std::string& dir, bool pdf) {
  Api api;
  if (!api.Load()) return 1;
  invoice_job::SjisCells cells;
  std::ofstream(dir + "/invoice.frm", std::ios::binary) << Form();
  std::string ini = "[Printer]\r\nDevice=PRINTER\r\n[Emulate]\r\nOutputToBitmap=True\r\n";
  if (pdf) {
    mkdir((dir + "/pdf").c_str(), 0700);
    ini = "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + dir + "/pdf\r\n";
  }
  invoice_job::UseSettings(dir, ini);
  return invoice_job::RunJob(api, dir + "/invoice.frm", cells, pages, true, [] {}) > 0 ? 0 : 1;
}

// "--cups-child N DIR DPI": N invoice pages with DIR as the settings folder, drawn and sent to
// the rig's queue for DPI (CUPS_SERVER comes from the parent).
int CupsChild(int pages, const std::string& dir, int dpi) {
  Api api;
  if (!api.Load()) return 1;
  invoice_job::SjisCells cells;
  std::ofstream(dir + "/invoice.frm", std::ios::binary) << Form();
  invoice_job::UseSettings(dir, "[Printer]\r\nDevice=PRINTER\r\n[Emulate]\r\nPrinterPorts=q" +
                                    std::to_string(dpi) + "\r\n[SpoolMode]\r\nMode=1\r\n");
  return invoice_job::RunJob(api, dir + "/invoice.frm", cells, pages, true, [] {}) > 0 ? 0 : 1;
}

// Drawn pages to a CUPS queue beside pdfout writing the same job to a file, both children
// alternated. Our wall time runs until the job reached the queue's device (the server's part
// of the road counts); our CPU is the drawing child's alone. Beside bare cairo drawing the
// same content into a file.
void CupsRows() {
  Rig& rig = TheRig();
  if (!rig.error.empty()) return (void)std::printf("CUPS rows skipped: %s\n", rig.error.c_str());
  const std::string self = SelfPath(), pages = std::to_string(kCupsPages);
  // Bare cairo drawing the same page content (pdfout_cairo, pdfout_bench's peer): what the
  // road cost at least while it drew on cairo's PDF surface, before it wrote its own pages.
  const std::string cairo_program = ExeDir() + "/pdfout_cairo";
  const bool with_cairo = access(cairo_program.c_str(), X_OK) == 0;
  PrintChildRatioHeader("pages of a 1,000-page job, drawn to CUPS / pdfout's PDF file");
  for (int dpi : {300, 600}) {
    char dir[] = "/tmp/gdibench-cups-XXXXXX";
    if (!mkdtemp(dir)) return;
    const std::string home = dir;
    std::vector<ChildRun> ours, peer, cairo;
    for (int i = 0; i < kImageRounds; ++i) {
      size_t before = rig.device->Count();
      auto t0 = std::chrono::steady_clock::now();
      ChildRun run = SpawnChild({self, "--cups-child", pages, home, std::to_string(dpi)});
      auto arrived = rig.device->WaitFor(before + 1);
      if (!arrived || rig.device->Count() != before + 1) run.status = -1;
      else run.seconds = std::chrono::duration<double>(*arrived - t0).count();
      ours.push_back(run);
      peer.push_back(SpawnChild({self, "--image-child", pages, home, "pdf"}));
      RemoveFilesIn(home + "/pdf", "");
      if (with_cairo) cairo.push_back(SpawnChild({cairo_program, pages, home + "/cairo.pdf"}));
    }
    PrintChildRatioRow((std::to_string(dpi) + " dpi to CUPS / pdfout").c_str(), ours, peer,
                       kCupsPages, "pages");
    if (with_cairo)
      PrintChildRatioRow((std::to_string(dpi) + " dpi to CUPS / bare cairo").c_str(), ours,
                         cairo, kCupsPages, "pages");
    invoice_job::RemoveWorkFolder(home);
  }
}

void PageImageRows() {
  char dir[] = "/tmp/gdibench-img-XXXXXX";
  if (!mkdtemp(dir)) return;
  const std::string home = dir, self = SelfPath(), pages = std::to_string(kPages);
  PrintChildRatioHeader("pages, 200 dpi page images");
  if (SpawnChild({self, "--image-child", pages, home, "pdf"}).status != 0) {
    std::printf("the PDF job for the peers failed\n");
    return invoice_job::RemoveWorkFolder(home);
  }
  const std::string pdf = invoice_job::FileIn(home + "/pdf");
  if (system("gs --version >/dev/null 2>&1") != 0) {
    std::printf("gs not installed: the page image peers skipped\n");
    return invoice_job::RemoveWorkFolder(home);
  }
  auto gs = [&](const char* device, const char* out) {
    return std::vector<std::string>{"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                    std::string("-sDEVICE=") + device, "-r200",
                                    "-sOutputFile=" + home + "/" + out, pdf};
  };
  auto runs = AlternateChildren({{self, "--image-child", pages, home},
                                 gs("bmpmono", "gs-%03d.bmp"), gs("tiffg4", "gs.tif")},
                                kImageRounds, [&] {
                                  RemoveFilesIn(home, "QZRIM");
                                  RemoveFilesIn(home, "gs");
                                });
  PrintChildRatioRow("image output BMP / gs bmpmono", runs[0], runs[1], kPages, "pages");
  PrintChildRatioRow("image output BMP / gs tiffg4", runs[0], runs[2], kPages, "pages");
  invoice_job::RemoveWorkFolder(home);
}

BENCHMARK(GdioutJob)->Arg(300)->Arg(600)->Apply(RepeatedManual);
BENCHMARK(GhostscriptJob)->Arg(300)->Arg(600)->Apply(RepeatedManual);
BENCHMARK(CairoPlainFill)->Apply(RepeatedManual);
BENCHMARK(GdioutPatternBoxes)->Apply(RepeatedManual);
BENCHMARK(PdfoutTextPage)->Apply(RepeatedManual);
BENCHMARK(GdioutTextPage)->Apply(RepeatedManual);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--cups-child") == 0)
    return CupsChild(std::atoi(argv[2]), argv[3], std::atoi(argv[4]));
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--image-child") == 0)
    return ImageChild(std::atoi(argv[2]), argv[3], argc == 5 && std::strcmp(argv[4], "pdf") == 0);
  benchmark::Initialize(&argc, argv);
  RateCollector collector("pages_per_s");
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("pages/s");
  for (const char* dpi : {"300", "600"})
    PrintRatioRow((std::string(dpi) + " dpi, ours / gs pngmono").c_str(),
                  collector.all[std::string("GdioutJob/") + dpi + "/iterations:1"],
                  collector.all[std::string("GhostscriptJob/") + dpi + "/iterations:1"]);
  PrintRatioRow("23 pattern boxes at 600 dpi, ours / a plain cairo fill",
                collector.all["GdioutPatternBoxes/iterations:1"],
                collector.all["CairoPlainFill/iterations:1"]);
  PrintRatioRow("3,000-character page at 600 dpi, ours / pdfout",
                collector.all["GdioutTextPage/iterations:1"],
                collector.all["PdfoutTextPage/iterations:1"]);
  PageImageRows();
  CupsRows();
  benchmark::Shutdown();
  return 0;
}
