// A 200-page invoice job (bench/invoice_job.h) through the print API to CAPPL: printer kind
// CAPPL, job spool mode, spool method 2 into one file named as a print manager names it.
// Reports pages per second and spooled bytes per page.
//
// No Ghostscript device writes CAPPL; the peer is Ghostscript rasterising pdfout's PDF of the
// same job at the printer's 400 dpi (pbmraw; the PDF made once, not timed). Each side runs in
// a child process ("--job-child"), alternated round by round, the ratios by the wall clock and
// per CPU second of each child, min and median. Equal work with a difference: CAPPL from us
// carries character codes and vectors, the peer draws every dot of every page.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "child_run.h"
#include "gs_device_job.h"
#include "invoice_job.h"

namespace {

using gs_device_job::GsArgv;
using invoice_job::FileSize;
using invoice_job::Form;

constexpr int kPages = 200;

// "--job-child DIR cappl|pdf": the job alone with DIR as the settings folder, its spool file
// DIR/INVOICE.RAW (or pdfout's PDF in DIR/pdf).
int JobChild(const std::string& dir, const std::string& what) {
  invoice_job::Api api;
  if (!api.Load()) return 1;
  invoice_job::SjisCells cells;
  std::ofstream(dir + "/invoice.frm", std::ios::binary) << Form();
  const std::string spool = dir + "/INVOICE.RAW";
  const bool pdf = what == "pdf";
  invoice_job::UseSettings(
      dir, pdf ? gs_device_job::PdfIni(dir + "/pdf") : gs_device_job::KindIni("CAPPL"));
  double s = invoice_job::RunJob(api, dir + "/invoice.frm", cells, kPages, true, [&] {
    if (!pdf) invoice_job::NameSpool("capplout", spool);
  });
  return s > 0 && (pdf || FileSize(spool) > 0) ? 0 : 1;
}

int Table() {
  char dir_template[] = "/tmp/capplbench-XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  const std::string dir = dir_template, self = SelfPath();
  const std::string pdf = gs_device_job::PeerPdf({self, "--job-child", dir, "pdf"}, dir);
  if (pdf.empty()) {
    invoice_job::RemoveWorkFolder(dir);
    return 1;
  }
  const std::string pbm = dir + "/gs-%03d.pbm";
  const std::string ours = dir + "/INVOICE.RAW";
  long ours_bytes = -1, gs_bytes = -1;
  PrintChildRatioHeader("pages, child processes alternated");
  auto runs = AlternateChildren(
      {{self, "--job-child", dir, "cappl"}, GsArgv("pbmraw", "-r400", pdf, pbm)}, 5, [&] {
        if (FileSize(ours) > 0) ours_bytes = FileSize(ours);
        std::remove(ours.c_str());
        long total = 0;
        for (int n = 1; n <= kPages; ++n) {
          char name[64];
          std::snprintf(name, sizeof name, "/gs-%03d.pbm", n);
          const long size = FileSize(dir + name);
          if (size > 0) total += size;
          std::remove((dir + name).c_str());
        }
        if (total > 0) gs_bytes = total;
      });
  PrintChildRatioRow("CAPPL, ours / gs pbmraw -r400", runs[0], runs[1], kPages, "pages");
  std::printf("bytes/page: ours %.0f, gs pbmraw %.0f\n", static_cast<double>(ours_bytes) / kPages,
              static_cast<double>(gs_bytes) / kPages);
  invoice_job::RemoveWorkFolder(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--job-child") == 0) return JobChild(argv[2], argv[3]);
  return Table();
}
