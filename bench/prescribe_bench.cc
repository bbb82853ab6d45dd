// A 200-page invoice job (bench/invoice_job.h) through the print API to PRESCRIBE: printer
// kind PRESCRIBE2, job spool mode, spool method 2 into one file named as a print manager names
// it; once as the form is, once with every field bold (each bold text goes out four times).
// Reports pages per second and spooled bytes per page.
//
// No Ghostscript device writes PRESCRIBE; the peer is its pxlmono device (PCL XL, the nearest
// vector page language) writing the same job at 300 dpi from pdfout's PDF of it (made once,
// not timed). Each side runs in a child process ("--job-child"), alternated round by round,
// the ratios by the wall clock and per CPU second of each child, min and median. Equal work
// with a difference: PRESCRIBE from us carries character codes, the device's output glyphs.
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

// The invoice form with every field bold (the token after the lightness).
std::string BoldForm() {
  std::string f = Form();
  const std::string plain = " 520 90 0 0 0 0 0 ", bold = " 520 90 0 0 0 1 0 ";
  for (size_t at = f.find(plain); at != std::string::npos; at = f.find(plain, at + bold.size()))
    f.replace(at, plain.size(), bold);
  return f;
}

// "--job-child DIR plain|bold|pdf": the job alone with DIR as the settings folder, its spool
// file DIR/INVOICE.RAW (or pdfout's PDF in DIR/pdf).
int JobChild(const std::string& dir, const std::string& what) {
  invoice_job::Api api;
  if (!api.Load()) return 1;
  invoice_job::SjisCells cells;
  std::ofstream(dir + "/invoice.frm", std::ios::binary) << (what == "bold" ? BoldForm() : Form());
  const std::string spool = dir + "/INVOICE.RAW";
  const bool pdf = what == "pdf";
  invoice_job::UseSettings(
      dir, pdf ? gs_device_job::PdfIni(dir + "/pdf") : gs_device_job::KindIni("PRESCRIBE2"));
  double s = invoice_job::RunJob(api, dir + "/invoice.frm", cells, kPages, true, [&] {
    if (!pdf) invoice_job::NameSpool("prescribeout", spool);
  });
  return s > 0 && (pdf || FileSize(spool) > 0) ? 0 : 1;
}

int Table() {
  char plain_dir[] = "/tmp/prescribebench-XXXXXX", bold_dir[] = "/tmp/prescribebench-b-XXXXXX";
  if (!mkdtemp(plain_dir) || !mkdtemp(bold_dir)) return 1;
  const std::string plain = plain_dir, bold = bold_dir, self = SelfPath();
  const std::string pdf = gs_device_job::PeerPdf({self, "--job-child", plain, "pdf"}, plain);
  if (pdf.empty()) {
    invoice_job::RemoveWorkFolder(plain);
    invoice_job::RemoveWorkFolder(bold);
    return 1;
  }
  const std::string pxl = plain + "/gs-pxlmono.pxl";
  const std::string outputs[3] = {plain + "/INVOICE.RAW", bold + "/INVOICE.RAW", pxl};
  long sizes[3] = {-1, -1, -1};
  PrintChildRatioHeader("pages, child processes alternated");
  auto runs = AlternateChildren({{self, "--job-child", plain, "plain"},
                                 {self, "--job-child", bold, "bold"},
                                 GsArgv("pxlmono", "-r300", pdf, pxl)},
                                5, [&] {
                                  for (int k = 0; k < 3; ++k) {
                                    if (FileSize(outputs[k]) > 0) sizes[k] = FileSize(outputs[k]);
                                    std::remove(outputs[k].c_str());
                                  }
                                });
  PrintChildRatioRow("PRESCRIBE, ours / gs pxlmono", runs[0], runs[2], kPages, "pages");
  PrintChildRatioRow("PRESCRIBE bold, ours / gs pxlmono", runs[1], runs[2], kPages, "pages");
  std::printf("bytes/page: ours %.0f, ours bold %.0f, gs pxlmono %.0f\n",
              static_cast<double>(sizes[0]) / kPages, static_cast<double>(sizes[1]) / kPages,
              static_cast<double>(sizes[2]) / kPages);
  invoice_job::RemoveWorkFolder(plain);
  invoice_job::RemoveWorkFolder(bold);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--job-child") == 0) return JobChild(argv[2], argv[3]);
  return Table();
}
