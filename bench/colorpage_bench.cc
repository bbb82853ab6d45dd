// Colour ESC/Page through the print API (libprintapi.so loaded by file name, printer kind CPN4,
// job spool mode, one spool file named as a print manager names it), two jobs:
// - "picture": an A4 page holding a 2,480 x 3,508 24-bit picture (the whole page at 300 dpi);
// - "logos": 200 pages, each with a small 24-bit logo and one field.
// Reports pages/s, bytes/page and the peak resident size of each side.
//
// The peer is Ghostscript's lp8000c device (colour ESC/Page) at 300 dpi on pdfout's PDF of the
// same pages (made once, not timed). Both sides run as child processes, alternated round by
// round; the ratios (ours / peer as speeds) by the wall clock and per CPU second of each child,
// min and median.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "invoice_job.h"

namespace {

struct Job {
  const char* name;
  int pages;
  int width, height;  // the picture, in pixels
  int x, y, w, h;     // the picture item, 1/400 inch
};
constexpr Job kJobs[] = {
    {"picture", 1, 2480, 3508, 0, 0, 3306, 4677},
    {"logos", 200, 160, 80, 400, 400, 213, 106},
};

const Job* FindJob(const std::string& name) {
  for (const Job& j : kJobs)
    if (name == j.name) return &j;
  return nullptr;
}

// A 24-bit BMP of colour gradients and bars (rows bottom-up).
std::string GradientBmp(int w, int h) {
  const size_t row = (3 * static_cast<size_t>(w) + 3) / 4 * 4;
  std::string b(54, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  put32(2, static_cast<uint32_t>(54 + row * h));
  b[0] = 'B', b[1] = 'M';
  put32(10, 54), put32(14, 40), put32(18, static_cast<uint32_t>(w)),
      put32(22, static_cast<uint32_t>(h));
  b[26] = 1, b[28] = 24;
  b.resize(54 + row * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      char* p = &b[54 + static_cast<size_t>(y) * row + 3 * static_cast<size_t>(x)];
      const bool bar = (x / 40) % 5 == 0;
      p[0] = static_cast<char>(bar ? 0 : 255 * x / w);
      p[1] = static_cast<char>(bar ? 0 : 255 * y / h);
      p[2] = static_cast<char>(bar ? 0 : 255 - 255 * x / w);
    }
  return b;
}

void WriteJobFiles(const std::string& dir, const Job& j) {
  std::ofstream(dir + "/PIC.BMP", std::ios::binary) << GradientBmp(j.width, j.height);
  std::ofstream(dir + "/colour.frm", std::ios::binary)
      << "Page 2 0 0 1 0 0 1 1 \"colour\"\n"
      << "Bitmap " << j.x << " " << j.y << " " << j.w << " " << j.h << " \"PIC.BMP\" \"1\" 0 0\n"
      << "Field 1 NAME 0 10 1 1 1 1 2400 0 400 4400 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
         "\"1\" -1 0 0 0 0 0 \"\" 0\n";
}

// "--job-child DIR JOB [pdf]": the job alone with DIR as the settings folder (its form and
// picture written there before), its spool file DIR/COLOUR.RAW; with "pdf", pdfout's PDF of the
// same pages in DIR/pdf.
int JobChild(const std::string& dir, const Job& j, bool pdf) {
  invoice_job::Api api;
  if (!api.Load()) return 1;
  auto kys_out = reinterpret_cast<int (*)(int, const char*, const char*)>(dlsym(api.lib, "KysOut"));
  if (!kys_out) return 1;
  std::string ini =
      "[Printer]\r\nDevice=CPN4\r\n[SpoolMode]\r\nMode=1\r\n"
      "[PrintManage]\r\nSpoolMethod=2\r\n";
  if (pdf) {
    mkdir((dir + "/pdf").c_str(), 0700);
    ini = "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" + dir + "/pdf\r\n";
  }
  invoice_job::UseSettings(dir, ini + "[SearchPath]\r\nPath1=" + dir + "\r\n");
  const std::string form = dir + "/colour.frm", spool = dir + "/COLOUR.RAW";
  int h = api.KyInit();
  if (h <= 0) return 1;
  if (!pdf) invoice_job::NameSpool("colorpageout", spool);
  int bad = 0;
  for (int p = 0; p < j.pages; ++p) {
    bad += api.KySetForm(h, form.c_str(), 1) != 0;
    bad += kys_out(h, "NAME", ("PAGE " + std::to_string(p + 1)).c_str()) != 0;
    bad += api.KyEndPage(h) != 0;
  }
  bad += api.KyQuit(h) != 0;
  return bad == 0 && (pdf || invoice_job::FileSize(spool) > 0) ? 0 : 1;
}

long MedianPeakKb(std::vector<ChildRun> runs) {
  if (runs.empty()) return 0;
  std::sort(runs.begin(), runs.end(),
            [](const ChildRun& a, const ChildRun& b) { return a.peakKb < b.peakKb; });
  return runs[runs.size() / 2].peakKb;
}

void Table(const Job& j) {
  char dir[] = "/tmp/colorpagebench-XXXXXX";
  if (!mkdtemp(dir)) return;
  const std::string home = dir, self = SelfPath();
  const std::string ours_out = home + "/COLOUR.RAW", gs_out = home + "/gs-lp8000c.prn";
  WriteJobFiles(home, j);
  const std::string pdf = SpawnChild({self, "--job-child", home, j.name, "pdf"}).status == 0
                              ? invoice_job::FileIn(home + "/pdf")
                              : "";
  if (pdf.empty() || system("gs --version >/dev/null 2>&1") != 0) {
    std::printf("%s: no PDF of the job, or gs not installed: skipped\n", j.name);
    return invoice_job::RemoveWorkFolder(home);
  }
  long our_bytes = 0, gs_bytes = 0;
  auto runs = AlternateChildren({{self, "--job-child", home, j.name},
                                 {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=lp8000c",
                                  "-r300", "-sOutputFile=" + gs_out, pdf}},
                                j.pages > 1 ? 5 : 7, [&] {
                                  if (long n = invoice_job::FileSize(ours_out); n > 0)
                                    our_bytes = n;
                                  if (long n = invoice_job::FileSize(gs_out); n > 0) gs_bytes = n;
                                  std::remove(ours_out.c_str());
                                  std::remove(gs_out.c_str());
                                });
  const std::string label = std::string("colour ESC/Page ") + j.name + ", ours / gs lp8000c";
  PrintChildRatioRow(label.c_str(), runs[0], runs[1], j.pages, "pages");
  std::printf("%-40s bytes/page ours %.0f gs %.0f | peak RSS MB ours %.1f gs %.1f\n", "",
              static_cast<double>(our_bytes) / j.pages, static_cast<double>(gs_bytes) / j.pages,
              MedianPeakKb(runs[0]) / 1024.0, MedianPeakKb(runs[1]) / 1024.0);
  invoice_job::RemoveWorkFolder(home);
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--job-child") == 0) {
    const Job* j = FindJob(argv[3]);
    return j ? JobChild(argv[2], *j, argc == 5 && std::strcmp(argv[4], "pdf") == 0) : 2;
  }
  PrintChildRatioHeader("pages, child processes alternated");
  for (const Job& j : kJobs) Table(j);
  return 0;
}
