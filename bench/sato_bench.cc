// 5,000 labels through the print API to the SATO label printer: printer kind M410, job spool
// mode, spool method 2 into one file named as a print manager names it. Each label (a postcard
// form) has 30 text fields and 4 barcodes (Code 39, JAN-13, ITF, CODE128) and a frame and a
// rule in the printer's overlay. Reports labels per second and spooled bytes per label.
//
// No Ghostscript device writes SATO; the peer is Ghostscript rasterising pdfout's PDF of the
// same labels at 300 dpi (pbmraw), the image a label printer without its own commands would
// be sent (the PDF made once, not timed). Each side runs in a child process ("--job-child"),
// alternated round by round, the ratios by the wall clock and per CPU second of each child,
// min and median. Unequal work by nature: ours sends commands and character codes, the peer
// draws every dot.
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

// Five rounds; gs draws every dot, so fewer labels keep the table to minutes.
constexpr int kLabels = 5000;
constexpr int kTextFields = 30;

std::string FieldName(int i) { return "T" + std::to_string(i); }

// A postcard label: two columns of 15 text fields, four barcodes below them.
std::string LabelForm() {
  std::string f = "Page 0 0 0 0 0 0 1 1 \"Label\"\r\n";
  f += "fBox 0 1 50 50 1500 2280 0 0 0 1\r\n";
  f += "fLine 0 1 50 200 1500 200 0 0\r\n";
  f += invoice_job::Sjis(
           "fText 0 1 1 1 1 1400 0 100 80 105 0 0 0 0 0 0 0 0 0 0 \"出荷ラベル\" 0 0 0 0") +
       "\r\n";
  for (int i = 0; i < kTextFields; ++i) {
    const int x = i < 15 ? 100 : 800, y = 250 + (i % 15) * 70;
    f += "Field " + std::to_string(i + 1) + " " + FieldName(i) + " 0 20 1 1 1 1 " +
         std::to_string(x + 650) + " 0 " + std::to_string(x) + " " + std::to_string(y) +
         " 90 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\r\n";
  }
  const struct {
    const char* name;
    int kind, y;
  } bars[] = {{"C39", 11, 1350}, {"JAN", 13, 1600}, {"ITF", 15, 1850}, {"C128", 16, 2080}};
  for (int b = 0; b < 4; ++b)
    f += "Field " + std::to_string(kTextFields + b + 1) + " " + bars[b].name + " " +
         std::to_string(bars[b].kind) + " 20 1 1 1 1 1400 0 100 " + std::to_string(bars[b].y) +
         " 150 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 2\r\n";
  return f;
}

// "--job-child DIR sato|pdf": the job alone with DIR as the settings folder, its spool file
// DIR/LABELS.RAW (or pdfout's PDF in DIR/pdf).
int JobChild(const std::string& dir, const std::string& what) {
  invoice_job::Api api;
  if (!api.Load()) return 1;
  std::ofstream(dir + "/label.frm", std::ios::binary) << LabelForm();
  const std::string spool = dir + "/LABELS.RAW";
  const bool pdf = what == "pdf";
  invoice_job::UseSettings(
      dir, pdf ? gs_device_job::PdfIni(dir + "/pdf") : gs_device_job::KindIni("M410"));
  std::string texts[kTextFields];
  for (int i = 0; i < kTextFields; ++i)
    texts[i] = invoice_job::Sjis("品目" + std::to_string(i) + " ABC-123");
  const std::string form = dir + "/label.frm";
  return gs_device_job::LabelJob(api, form, pdf ? nullptr : "satoout", spool, kLabels,
                                 [&](int h, int l) {
                                   for (int i = 0; i < kTextFields; ++i)
                                     api.KysOutn(h, FieldName(i).c_str(), 1, texts[i].c_str());
                                   char n[16];
                                   snprintf(n, sizeof n, "%06d", l);
                                   api.KysOutn(h, "C39", 1, (std::string("L") + n).c_str());
                                   api.KysOutn(h, "JAN", 1, (std::string("490000") + n).c_str());
                                   api.KysOutn(h, "ITF", 1, (std::string("1400") + n).c_str());
                                   api.KysOutn(h, "C128", 1, (std::string("Lbl-") + n).c_str());
                                 });
}

int Table() {
  char dir_buf[] = "/tmp/satobench-XXXXXX";
  if (!mkdtemp(dir_buf)) return 1;
  const std::string dir = dir_buf, self = SelfPath();
  const std::string pdf = gs_device_job::PeerPdf({self, "--job-child", dir, "pdf"}, dir, "labels");
  if (pdf.empty()) {
    invoice_job::RemoveWorkFolder(dir);
    return 1;
  }
  const std::string spool = dir + "/LABELS.RAW";
  long bytes = -1;
  PrintChildRatioHeader("labels, child processes alternated");
  // The peer's pages go to /dev/null: thousands of labels at 300 dpi are gigabytes of file on a
  // shared disk; the peer is spared the writes, ours writes its spool file.
  const std::string pages = "/dev/null";
  auto runs = AlternateChildren(
      {{self, "--job-child", dir, "sato"}, gs_device_job::GsArgv("pbmraw", "-r300", pdf, pages)}, 5,
      [&] {
        if (invoice_job::FileSize(spool) > 0) bytes = invoice_job::FileSize(spool);
        std::remove(spool.c_str());
      });
  PrintChildRatioRow("SATO labels, ours / gs pbmraw of pdfout's PDF", runs[0], runs[1], kLabels,
                     "labels");
  std::printf("bytes/label: ours %.0f\n", static_cast<double>(bytes) / kLabels);
  invoice_job::RemoveWorkFolder(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--job-child") == 0) return JobChild(argv[2], argv[3]);
  return Table();
}
