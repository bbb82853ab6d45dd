// The invoice job (invoice_job.h) of a printer back-end through the print API beside the
// Ghostscript device of the same printer language (at 400 dpi unless the job names another): the
// settings of the kind, job spool mode, spool method 2 into one file named as a print manager names
// it; the peer converts pdfout's PDF of the same job (printed once, not timed) to its standard
// output. The timed runs in this process and the table of child processes alternated round by
// round. A benchmark program states its kind, library and device in one GsDeviceJob and hands its
// main over to GsDeviceMain. A job of other pages than the invoice names them in a PageJob:
// its form, the files the form reads, and the data of each page. A program with jobs and tables
// of its own (labels, several peers) takes the settings, the peer's PDF and the Ghostscript
// command from here.
#pragma once
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "child_run.h"
#include "invoice_job.h"
#include "rate_collector.h"

namespace gs_device_job {

// Pages other than the invoice's. The form is set once; `page` sends page n's data (its
// KysOutn and KyComout calls) and answers the calls that failed. The form's pictures are
// found through [SearchPath] in the settings folder.
struct PageJob {
  const char* name;                          // the form file's stem (in the settings folder)
  std::string (*form)();                     // the form file's text
  void (*files)(const std::string& folder);  // writes the files the form reads; may be null
  int (*page)(const invoice_job::Api& api, int handle, int page);
};

struct GsDeviceJob {
  const char* kind;     // [Printer] Device
  const char* library;  // the back-end whose PM_SetSpoolFileName names the spool file
  const char* device;   // Ghostscript's device
  const char* label;    // the ratio rows' label
  int pages = 200;
  const char* resolution = "-r400";  // the device's resolution option
  const char* extra_ini = "";        // more QZREPORT.INI lines of our job (the kind's switches)
  const PageJob* job = nullptr;      // null: the invoice
};

// QZREPORT.INI of a job of printer kind `kind`: job spool mode, spool method 2 (one file,
// named as a print manager names it), then `more`.
inline std::string KindIni(const std::string& kind, const std::string& more = "") {
  return "[Printer]\r\nDevice=" + kind +
         "\r\n[SpoolMode]\r\nMode=1\r\n[PrintManage]\r\nSpoolMethod=2\r\n" + more;
}

// QZREPORT.INI of the same job printed by pdfout into the folder dir (made here).
inline std::string PdfIni(const std::string& dir) {
  mkdir(dir.c_str(), 0700);
  return "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + dir + "\r\n";
}

// The peer: Ghostscript's device at the resolution on pdfout's PDF, its output to out.
inline std::vector<std::string> GsArgv(const std::string& device, const std::string& resolution,
                                       const std::string& pdf, const std::string& out) {
  std::vector<std::string> argv = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"};
  argv.insert(argv.end(), {"-sDEVICE=" + device, resolution, "-sOutputFile=" + out, pdf});
  return argv;
}

// pdfout's PDF of the job for the peer, which the child pdf_child leaves in dir/pdf; "", with
// the table's line saying it is skipped, when there is none or Ghostscript is not installed.
inline std::string PeerPdf(const std::vector<std::string>& pdf_child, const std::string& dir,
                           const char* job = "job") {
  const std::string pdf =
      SpawnChild(pdf_child).status == 0 ? invoice_job::FileIn(dir + "/pdf") : "";
  if (!pdf.empty() && system("gs --version >/dev/null 2>&1") == 0) return pdf;
  std::printf("no PDF of the %s, or gs not installed: the table skipped\n", job);
  return "";
}

// A child's label job: KyInit, the spool file named through `library` (none: pdfout's job),
// the form, `labels` labels each with the fields fields(handle, n) sends and KyEndPage,
// KyQuit. The child's exit status: 0 when every call answered without error and the spool
// file, when named, holds bytes.
inline int LabelJob(const invoice_job::Api& api, const std::string& form, const char* library,
                    const std::string& spool, int labels,
                    const std::function<void(int handle, int n)>& fields) {
  const int h = api.KyInit();
  if (h <= 0) return 1;
  if (library) invoice_job::NameSpool(library, spool);
  int bad = api.KySetForm(h, form.c_str(), 1) != 0;
  for (int n = 0; n < labels; ++n) {
    fields(h, n);
    bad += api.KyEndPage(h) != 0;
  }
  bad += api.KyQuit(h) != 0;
  return bad == 0 && (!library || invoice_job::FileSize(spool) > 0) ? 0 : 1;
}

inline const GsDeviceJob*& Spec() {
  static const GsDeviceJob* spec = nullptr;
  return spec;
}
inline std::string& Home() {
  static std::string home;
  return home;
}
// pdfout's PDF of each job (by form name), printed once.
inline std::string& PdfFile() {
  static std::map<std::string, std::string> pdf;
  return pdf[Spec()->job ? Spec()->job->name : "invoice"];
}

inline std::string Ini() { return KindIni(Spec()->kind, Spec()->extra_ini); }

inline std::string FormPath() {
  return Home() + "/" + (Spec()->job ? Spec()->job->name : "invoice") + ".frm";
}

// The settings folder with the form of the row's job (and its files) in it.
inline void Setup(const std::string& home = "") {
  if (Home().empty()) {
    char dir[] = "/tmp/gsdevicebench-XXXXXX";
    Home() = home.empty() ? mkdtemp(dir) : home;
  }
  if (access(FormPath().c_str(), F_OK) == 0) return;
  const PageJob* job = Spec()->job;
  if (job && job->files) job->files(Home());
  std::ofstream(FormPath(), std::ios::binary) << (job ? job->form() : invoice_job::Form());
}

// One session of a PageJob's pages: the seconds from KyInit to KyQuit, or -1 when a call failed.
inline double RunPages(const invoice_job::Api& api, const std::string& spool) {
  const PageJob& job = *Spec()->job;
  const auto start = std::chrono::steady_clock::now();
  const int h = api.KyInit();
  if (h <= 0) return -1;
  if (!spool.empty()) invoice_job::NameSpool(Spec()->library, spool);
  int bad = api.KySetForm(h, FormPath().c_str(), 1) != 0;
  for (int p = 0; p < Spec()->pages; ++p) {
    bad += job.page(api, h, p);
    bad += api.KyEndPage(h) != 0;
  }
  bad += api.KyQuit(h) != 0;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return bad ? -1 : s;
}

inline double Job(const invoice_job::Api& api, const std::string& ini, const std::string& spool) {
  static const invoice_job::SjisCells cells;
  if (Spec()->job) {
    invoice_job::UseSettings(Home(), ini + "[SearchPath]\r\nPath1=" + Home() + "\r\n");
    return RunPages(api, spool);
  }
  invoice_job::UseSettings(Home(), ini);
  return invoice_job::RunJob(api, FormPath(), cells, Spec()->pages, true, [&] {
    if (!spool.empty()) invoice_job::NameSpool(Spec()->library, spool);
  });
}

inline double PdfJob(const invoice_job::Api& api, const std::string& dir) {
  return Job(api, PdfIni(dir), "");
}

inline std::string GsCommand(const std::string& pdf, const std::string& out) {
  return std::string("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=") + Spec()->device + " " +
         Spec()->resolution + " -sOutputFile=- '" + pdf + "' > '" + out + "'";
}

inline void OurJob(benchmark::State& state) {
  Setup();
  invoice_job::Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  const std::string spool = Home() + "/INVOICE.RAW";
  for (auto _ : state) {
    std::remove(spool.c_str());
    double s = Job(api, Ini(), spool);
    if (s < 0) return state.SkipWithError("a print call failed");
    long bytes = invoice_job::FileSize(spool);
    if (bytes <= 0) return state.SkipWithError("no spool file");
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = Spec()->pages / s;
    state.counters["bytes_per_page"] = static_cast<double>(bytes) / Spec()->pages;
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MB"] = u.ru_maxrss / 1024.0;
}

inline void GsJob(benchmark::State& state) {
  Setup();
  if (system("gs --version >/dev/null 2>&1") != 0)
    return state.SkipWithError("gs not installed: peer skipped");
  invoice_job::Api api;
  if (!api.Load()) return state.SkipWithError("libprintapi.so not found");
  if (PdfFile().empty()) {
    const std::string dir = Home() + "/pdf-" + (Spec()->job ? Spec()->job->name : "invoice");
    if (PdfJob(api, dir) < 0) return state.SkipWithError("the PDF job failed");
    PdfFile() = invoice_job::FileIn(dir);
    if (PdfFile().empty()) return state.SkipWithError("no PDF file");
  }
  const std::string prn = Home() + "/gs.prn";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (system(GsCommand(PdfFile(), prn).c_str()) != 0)
      return state.SkipWithError("the Ghostscript device failed");
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    state.counters["pages_per_s"] = Spec()->pages / s;
    state.counters["bytes_per_page"] =
        static_cast<double>(invoice_job::FileSize(prn)) / Spec()->pages;
  }
}

// "--job-child job|pdf DIR": our job alone (its spool file DIR/INVOICE.RAW), or pdfout's PDF
// of the invoice in DIR/pdf, with DIR as the settings folder.
inline int JobChild(const std::string& what, const std::string& dir) {
  Setup(dir);
  invoice_job::Api api;
  if (!api.Load()) return 1;
  if (what == "pdf") return PdfJob(api, dir + "/pdf") > 0 ? 0 : 1;
  const std::string spool = dir + "/INVOICE.RAW";
  return Job(api, Ini(), spool) > 0 && invoice_job::FileSize(spool) > 0 ? 0 : 1;
}

inline void AlternatedTable() {
  char dir[] = "/tmp/gsdevicebench-alt-XXXXXX";
  if (!mkdtemp(dir)) return;
  const std::string home = dir, self = SelfPath();
  PrintChildRatioHeader("pages, child processes alternated");
  const std::string pdf = PeerPdf({self, "--job-child", "pdf", home}, home);
  if (pdf.empty()) return invoice_job::RemoveWorkFolder(home);
  auto runs = AlternateChildren(
      {{self, "--job-child", "job", home}, {"sh", "-c", GsCommand(pdf, home + "/gs.prn")}}, 5, [&] {
        std::remove((home + "/INVOICE.RAW").c_str());
        std::remove((home + "/gs.prn").c_str());
      });
  PrintChildRatioRow(Spec()->label, runs[0], runs[1], Spec()->pages, "pages");
  invoice_job::RemoveWorkFolder(home);
}

// The program: a child's job, or the benchmarks, their ratio row and the alternated table.
inline int GsDeviceMain(const GsDeviceJob& spec, int argc, char** argv) {
  Spec() = &spec;
  if (argc == 4 && std::strcmp(argv[1], "--job-child") == 0) return JobChild(argv[2], argv[3]);
  benchmark::RegisterBenchmark("OurJob", OurJob)->Apply(RepeatedManual);
  benchmark::RegisterBenchmark("GsJob", GsJob)->Apply(RepeatedManual);
  benchmark::Initialize(&argc, argv);
  RateCollector collector("pages_per_s");
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("pages/s");
  PrintRatioRow(spec.label, collector.all["OurJob/iterations:1"],
                collector.all["GsJob/iterations:1"]);
  AlternatedTable();
  invoice_job::RemoveWorkFolder(Home());
  benchmark::Shutdown();
  return 0;
}

}  // namespace gs_device_job
