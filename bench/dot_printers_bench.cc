// The serial dot printers through the print API on kind PR201 (libpr201out.so) and kind ESCP
// (libescpout.so), job spool mode, spool method 2 into one file named as a print manager names
// it. Three jobs on each printer:
// - the 200-page invoice job (bench/invoice_job.h);
// - 100 pages of graphics: every line kind at three widths, vertical rules, six boxes (fills
//   among them), ten pictures (a 1-bit BMP of 320 x 160 dots) and twenty fields underlined by
//   units 1-5 (the underline set with KyComout on every page, as an application sends it);
// - 200 dense text pages: 50 rows of 40 kanji and 4 user-defined characters (2,000 characters
//   and 200 glyphs a page).
// Reports pages per second and spooled bytes per page of each.
//
// The peers are Ghostscript's pr201 device (160 dpi) and its lq850 device at 180 dpi (ESC/P)
// converting pdfout's PDF of the same job (printed once, not timed) in the same run. Ratio =
// our pages per second / the device's; then the table of child processes alternated round by
// round, by the wall clock and per CPU second, min and median. The jobs print the form's
// texts, rules, boxes and pictures ([DotPrinter] TextPrint, LinePrint, BitmapPrint 1); the
// devices send a bit image of every page.
//
// dot_printers_bench [benchmark options]; a child is dot_printers_bench --job-child job|pdf DIR
// with DOT_PRINTERS_BENCH_JOB naming its row (kind/job).
#include "gs_device_job.h"

namespace {

using invoice_job::Api;

std::string N(int v) { return std::to_string(v); }

// A Field line of `keta` bytes at (x, y), `size` tenths of a point, ending at `end`.
std::string FieldLine(int number, const std::string& name, int keta, int x, int y, int end,
                      int size) {
  return "Field " + N(number) + " " + name + " 0 " + N(keta) + " 1 1 1 1 " + N(end) + " 0 " + N(x) +
         " " + N(y) + " " + N(size) +
         " 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\r\n";
}

// --- The graphics page ----------------------------------------------------------------------
constexpr int kPictures = 10, kUnderlined = 20;

void GraphicsFiles(const std::string& folder) {
  std::ofstream(folder + "/DOTBENCH.BMP", std::ios::binary) << invoice_job::MonoBmp(320, 160);
}

std::string GraphicsForm() {
  std::string f = "Page 2 0 0 1 0 0 1 1 \"Graphics\"\r\n";
  for (int kind = 0; kind <= 5; ++kind)
    for (int w = 1; w <= 3; ++w) {
      const int x = 200 + (w - 1) * 1000, y = 200 + kind * 80;
      f += "Line " + N(kind) + " " + N(w) + " 0 " + N(x) + " " + N(y) + " " + N(x + 900) + " " +
           N(y) + " 0 \"1\" 0 0\r\n";
    }
  for (int kind = 0; kind <= 5; ++kind) {
    const int x = 200 + kind * 500;
    f += "Line " + N(kind) + " 2 0 " + N(x) + " 750 " + N(x) + " 1150 0 \"1\" 0 0\r\n";
  }
  const int fills[] = {0, 2, 8, 17, 19, 23};
  for (int i = 0; i < 6; ++i) {
    const int x = 200 + i * 500;
    f += "Box 0 2 0 " + N(fills[i]) + " 1 " + N(x) + " 1250 " + N(x + 400) +
         " 1650 0 0 0 50 \"1\" 0 0 0\r\n";
  }
  for (int i = 0; i < kPictures; ++i)
    f += "Bitmap " + N(200 + (i % 2) * 1600) + " " + N(1750 + (i / 2) * 300) +
         " 640 240 \"DOTBENCH.BMP\" \"1\" 0 0\r\n";
  for (int i = 0; i < kUnderlined; ++i)
    f += FieldLine(i + 1, "U" + N(i + 1), 20, 200 + (i % 2) * 1600, 3350 + (i / 2) * 120,
                   1400 + (i % 2) * 1600, 100);
  return f;
}

int GraphicsPage(const Api& api, int h, int page) {
  static std::string names[kUnderlined], attrs[kUnderlined], values[100];
  if (names[0].empty()) {
    for (int i = 0; i < kUnderlined; ++i) {
      names[i] = "U" + N(i + 1);
      attrs[i] =
          "/{ATTR " + names[i] + ",UnderLine=(0," + N(1 + i % 2) + "," + N(1 + i % 5) + ")}/";
    }
    for (int k = 0; k < 100; ++k) values[k] = "ITEM-" + N(1000 + k * 37);
  }
  int bad = 0;
  for (int i = 0; i < kUnderlined; ++i) {
    bad += api.KyComout(h, attrs[i].c_str()) != 0;
    api.KysOutn(h, names[i].c_str(), 1, values[(page + i) % 100].c_str());
  }
  return bad;
}

// --- The text page ----------------------------------------------------------------------------
constexpr int kTextRows = 50, kKanji = 40, kGlyphs = 4;

std::string TextForm() {
  std::string f = "Page 2 0 0 1 0 0 1 1 \"Text\"\r\n";
  const int keta = (kKanji + kGlyphs) * 2;
  for (int r = 0; r < kTextRows; ++r)
    f += FieldLine(r + 1, "R" + N(r + 1), keta, 200, 300 + r * 80, 200 + keta * 27, 90);
  return f;
}

// Row r of page p: 40 kanji of JIS level 1 (lead 0x89-0x97, trail 0x40-0x7E) with the
// user-defined characters F040-F043 among them.
std::string TextRow(int page, int r) {
  std::string s;
  for (int i = 0; i < kKanji + kGlyphs; ++i) {
    if (i % 11 == 10) {
      s += '\xF0';
      s += static_cast<char>(0x40 + (i / 11));
      continue;
    }
    const int k = page * 7 + r * 44 + i;
    s += static_cast<char>(0x89 + (k / 63) % 15);
    s += static_cast<char>(0x40 + k % 63);
  }
  return s;
}

int TextPage(const Api& api, int h, int page) {
  static std::string names[kTextRows], rows[8][kTextRows];
  if (names[0].empty())
    for (int r = 0; r < kTextRows; ++r) {
      names[r] = "R" + N(r + 1);
      for (int v = 0; v < 8; ++v) rows[v][r] = TextRow(v, r);
    }
  for (int r = 0; r < kTextRows; ++r)
    api.KysOutn(h, names[r].c_str(), 1, rows[page % 8][r].c_str());
  return 0;
}

const gs_device_job::PageJob kGraphics = {"dotgraphics", GraphicsForm, GraphicsFiles, GraphicsPage};
const gs_device_job::PageJob kText = {"dottext", TextForm, nullptr, TextPage};

// The form's texts, rules, boxes and pictures all printed (the printers' switches default to 0).
constexpr char kSwitches[] = "[DotPrinter]\r\nTextPrint=1\r\nLinePrint=1\r\nBitmapPrint=1\r\n";
struct Row {
  const char* name;  // the benchmarks' prefix and DOT_PRINTERS_BENCH_JOB
  gs_device_job::GsDeviceJob job;
};
const Row kRows[] = {
    {"PR201/invoice",
     {"PR201", "pr201out", "pr201", "PC-PR201 invoice, ours / gs pr201", 200, "-r160", kSwitches}},
    {"ESCP/invoice",
     {"ESCP", "escpout", "lq850", "ESC/P invoice, ours / gs lq850", 200, "-r180", kSwitches}},
    {"PR201/graphics",
     {"PR201", "pr201out", "pr201", "PC-PR201 graphics, ours / gs pr201", 100, "-r160", kSwitches,
      &kGraphics}},
    {"ESCP/graphics",
     {"ESCP", "escpout", "lq850", "ESC/P graphics, ours / gs lq850", 100, "-r180", kSwitches,
      &kGraphics}},
    {"PR201/text",
     {"PR201", "pr201out", "pr201", "PC-PR201 text, ours / gs pr201", 200, "-r160", kSwitches,
      &kText}},
    {"ESCP/text",
     {"ESCP", "escpout", "lq850", "ESC/P text, ours / gs lq850", 200, "-r180", kSwitches, &kText}},
};

const gs_device_job::GsDeviceJob& JobOf(const char* name) {
  for (const auto& r : kRows)
    if (name && std::strcmp(r.name, name) == 0) return r.job;
  return kRows[0].job;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace gs_device_job;
  if (argc == 4 && std::strcmp(argv[1], "--job-child") == 0) {
    Spec() = &JobOf(getenv("DOT_PRINTERS_BENCH_JOB"));
    return JobChild(argv[2], argv[3]);
  }
  for (const Row& r : kRows) {
    const GsDeviceJob* job = &r.job;
    benchmark::RegisterBenchmark((std::string(r.name) + "/OurJob").c_str(),
                                 [job](benchmark::State& s) {
                                   Spec() = job;
                                   OurJob(s);
                                 })
        ->Apply(RepeatedManual);
    benchmark::RegisterBenchmark((std::string(r.name) + "/GsJob").c_str(),
                                 [job](benchmark::State& s) {
                                   Spec() = job;
                                   GsJob(s);
                                 })
        ->Apply(RepeatedManual);
  }
  benchmark::Initialize(&argc, argv);
  RateCollector collector("pages_per_s");
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintRatioHeader("pages/s");
  for (const Row& r : kRows) {
    const std::string k = r.name;
    PrintRatioRow(r.job.label, collector.all[k + "/OurJob/iterations:1"],
                  collector.all[k + "/GsJob/iterations:1"]);
  }
  for (const Row& r : kRows) {
    Spec() = &r.job;
    setenv("DOT_PRINTERS_BENCH_JOB", r.name, 1);
    AlternatedTable();
  }
  invoice_job::RemoveWorkFolder(Home());
  benchmark::Shutdown();
  return 0;
}
