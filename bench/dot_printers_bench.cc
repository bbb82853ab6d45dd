// The serial dot printers: a 200-page invoice job (bench/invoice_job.h) through the print API
// on kind PR201 (libpr201out.so) and kind ESCP (libescpout.so), job spool mode, spool method 2
// into one file named as a print manager names it. Reports pages per second and spooled bytes
// per page of each.
//
// The peers are Ghostscript's pr201 device (160 dpi) and its lq850 device at 180 dpi (ESC/P)
// converting pdfout's PDF of the same job (printed once, not timed) in the same run. Ratio =
// our pages per second / the device's; then the table of child processes alternated round by
// round, by the wall clock and per CPU second, min and median. The job prints the form's texts,
// rules, boxes and pictures ([DotPrinter] TextPrint, LinePrint, BitmapPrint 1): the rules and
// boxes as band images of downloaded cells and bit images; the devices send a bit image of
// every page.
//
// dot_printers_bench [benchmark options]; a child is dot_printers_bench --job-child job|pdf DIR
// with DOT_PRINTERS_BENCH_KIND naming its printer kind.
#include "gs_device_job.h"

namespace {

// The form's texts, rules, boxes and pictures all printed (the printers' switches default to 0).
constexpr char kSwitches[] = "[DotPrinter]\r\nTextPrint=1\r\nLinePrint=1\r\nBitmapPrint=1\r\n";
const gs_device_job::GsDeviceJob kJobs[] = {
    {"PR201", "pr201out", "pr201", "PC-PR201, ours / gs pr201", 200, "-r160", kSwitches},
    {"ESCP", "escpout", "lq850", "ESC/P, ours / gs lq850", 200, "-r180", kSwitches},
};

const gs_device_job::GsDeviceJob& JobOf(const char* kind) {
  for (const auto& j : kJobs)
    if (kind && std::strcmp(j.kind, kind) == 0) return j;
  return kJobs[0];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace gs_device_job;
  if (argc == 4 && std::strcmp(argv[1], "--job-child") == 0) {
    Spec() = &JobOf(getenv("DOT_PRINTERS_BENCH_KIND"));
    return JobChild(argv[2], argv[3]);
  }
  benchmark::RegisterBenchmark("PR201/OurJob", [](benchmark::State& s) {
    Spec() = &kJobs[0];
    OurJob(s);
  })->Apply(RepeatedManual);
  benchmark::RegisterBenchmark("PR201/GsJob", [](benchmark::State& s) {
    Spec() = &kJobs[0];
    GsJob(s);
  })->Apply(RepeatedManual);
  benchmark::RegisterBenchmark("ESCP/OurJob", [](benchmark::State& s) {
    Spec() = &kJobs[1];
    OurJob(s);
  })->Apply(RepeatedManual);
  benchmark::RegisterBenchmark("ESCP/GsJob", [](benchmark::State& s) {
    Spec() = &kJobs[1];
    GsJob(s);
  })->Apply(RepeatedManual);
  benchmark::Initialize(&argc, argv);
  RateCollector collector("pages_per_s");
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("pages/s");
  for (const auto& j : kJobs) {
    const std::string k = j.kind;
    PrintRatioRow(j.label, collector.all[k + "/OurJob/iterations:1"],
                  collector.all[k + "/GsJob/iterations:1"]);
  }
  for (const auto& j : kJobs) {
    Spec() = &j;
    setenv("DOT_PRINTERS_BENCH_KIND", j.kind, 1);
    AlternatedTable();
  }
  invoice_job::RemoveWorkFolder(Home());
  benchmark::Shutdown();
  return 0;
}
