// 4,000 labels of 100 fields through the print API to the KM708A label printer: printer kind
// KM708A, job spool mode, spool method 2 into one file named as a print manager names it.
// Each label has 96 text fields, 4 Code 39 barcodes, and a frame and a rule of the form.
// Reports labels per second, spooled bytes per label and settings-file parses per label (the
// opens of QZREPORT.INI, seen with inotify on the settings folder: the settings layer reads a
// file only to parse it, and checks it with stat otherwise).
//
// No Ghostscript device writes the KM708 language; the peer is Ghostscript rasterising
// pdfout's PDF of the same labels at 200 dpi (pbmraw), the image a label printer without its
// own commands would be sent (the PDF made once, not timed). Each side runs in a child process
// ("--job-child"), alternated round by round, the ratios by the wall clock and per CPU second
// of each child, min and median. Unequal work by nature: ours sends commands and character
// codes, the peer draws every dot. The same labels through km708bout (kind KM708B, 300 dpi)
// beside Ghostscript at 300 dpi and beside km708aout, in the same alternated rounds.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "child_run.h"
#include "gs_device_job.h"
#include "invoice_job.h"

namespace {

// Five rounds of four sides; gs draws every dot, so fewer labels keep the table to minutes.
constexpr int kLabels = 4000;
constexpr int kTextFields = 96;
constexpr int kBarcodes = 4;

std::string FieldName(int i) { return "T" + std::to_string(i); }

// A label of 100 x 100 mm: two columns of 48 small text fields, four Code 39 below them.
std::string LabelForm() {
  std::string f = "Page 2 0 0 0 0 0 1 1 \"Label\"\r\n";
  f += "fBox 0 1 20 20 1580 1580 0 0 0 1\r\n";
  f += "fLine 0 1 20 60 1580 60 0 0\r\n";
  for (int i = 0; i < kTextFields; ++i) {
    const int x = i < 48 ? 40 : 800, y = 80 + (i % 48) * 22;
    f += "Field " + std::to_string(i + 1) + " " + FieldName(i) + " 0 20 1 1 1 1 " +
         std::to_string(x + 740) + " 0 " + std::to_string(x) + " " + std::to_string(y) +
         " 60 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\r\n";
  }
  for (int b = 0; b < kBarcodes; ++b)
    f += "Field " + std::to_string(kTextFields + b + 1) + " C" + std::to_string(b) +
         " 11 12 1 1 1 1 " + std::to_string(b % 2 ? 1560 : 780) + " 0 " +
         std::to_string(b % 2 ? 800 : 40) + " " + std::to_string(b < 2 ? 1160 : 1380) +
         " 160 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" 0 0 2\r\n";
  return f;
}

// "--job-child DIR km708|km708b|pdf": the job alone with DIR as the settings folder, its spool
// file DIR/LABELS.RAW through km708aout (km708: kind KM708A) or km708bout (km708b: kind KM708B),
// or pdfout's PDF in DIR/pdf.
int JobChild(const std::string& dir, const std::string& what) {
  invoice_job::Api api;
  if (!api.Load()) return 1;
  std::ofstream(dir + "/label.frm", std::ios::binary) << LabelForm();
  const std::string spool = dir + "/LABELS.RAW";
  const bool model_b = what == "km708b";
  const bool pdf = what == "pdf";
  invoice_job::UseSettings(dir, pdf ? gs_device_job::PdfIni(dir + "/pdf")
                                    : gs_device_job::KindIni(model_b ? "KM708B" : "KM708A"));
  std::string texts[kTextFields];
  for (int i = 0; i < kTextFields; ++i) texts[i] = "ITEM " + std::to_string(i) + " ABC-123";
  const std::string form = dir + "/label.frm";
  const char* library = pdf ? nullptr : model_b ? "km708bout" : "km708aout";
  return gs_device_job::LabelJob(api, form, library, spool, kLabels, [&](int h, int l) {
    for (int i = 0; i < kTextFields; ++i) api.KysOutn(h, FieldName(i).c_str(), 1, texts[i].c_str());
    char n[16];
    snprintf(n, sizeof n, "%06d", l);
    for (int b = 0; b < kBarcodes; ++b)
      api.KysOutn(h, ("C" + std::to_string(b)).c_str(), 1, (std::to_string(b) + "L" + n).c_str());
  });
}

// Opens of QZREPORT.INI in dir while one job of ours runs; -1 when inotify lost events.
long SettingsOpens(const std::string& self, const std::string& dir) {
  const int fd = inotify_init1(IN_NONBLOCK);
  if (fd < 0) return -1;
  if (inotify_add_watch(fd, dir.c_str(), IN_OPEN) < 0) return close(fd), -1;
  long opens = 0;
  bool lost = false;
  auto drain = [&] {
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
      const ssize_t got = read(fd, buf, sizeof buf);
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->mask & IN_Q_OVERFLOW) lost = true;
        if (e->len > 0 && strcasecmp(e->name, "QZREPORT.INI") == 0) ++opens;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  };
  const ChildRun run = SpawnChild({self, "--job-child", dir, "km708"});
  drain();
  close(fd);
  return run.status == 0 && !lost ? opens : -1;
}

int Table() {
  char dir_buf[] = "/tmp/km708bench-XXXXXX";
  if (!mkdtemp(dir_buf)) return 1;
  const std::string dir = dir_buf, self = SelfPath();
  const std::string pdf = gs_device_job::PeerPdf({self, "--job-child", dir, "pdf"}, dir, "labels");
  if (pdf.empty()) {
    invoice_job::RemoveWorkFolder(dir);
    return 1;
  }
  const std::string spool = dir + "/LABELS.RAW";
  const long opens = SettingsOpens(self, dir);
  const long bytes = invoice_job::FileSize(spool);
  std::remove(spool.c_str());
  long bytes_b = -1;
  if (SpawnChild({self, "--job-child", dir, "km708b"}).status == 0)
    bytes_b = invoice_job::FileSize(spool);
  std::remove(spool.c_str());
  PrintChildRatioHeader("labels, child processes alternated");
  // The peer's pages go to /dev/null: thousands of labels at 300 dpi are gigabytes of file on a
  // shared disk; the peer is spared the writes, ours writes its spool file.
  const std::string pages = "/dev/null";
  auto gs = [&](const char* resolution) {
    return gs_device_job::GsArgv("pbmraw", resolution, pdf, pages);
  };
  auto runs = AlternateChildren({{self, "--job-child", dir, "km708"},
                                 gs("-r200"),
                                 {self, "--job-child", dir, "km708b"},
                                 gs("-r300")},
                                5, [&] {
                                  std::remove(spool.c_str());
                                });
  PrintChildRatioRow("KM708A labels, ours / gs pbmraw of pdfout's PDF", runs[0], runs[1], kLabels,
                     "labels");
  PrintChildRatioRow("KM708B labels, ours / gs pbmraw -r300", runs[2], runs[3], kLabels, "labels");
  PrintChildRatioRow("KM708B labels / KM708A labels", runs[2], runs[0], kLabels, "labels");
  std::printf("bytes/label: KM708A %.0f, KM708B %.0f\n", static_cast<double>(bytes) / kLabels,
              static_cast<double>(bytes_b) / kLabels);
  if (opens >= 0)
    std::printf("settings-file parses/label: ours %.4f (%ld opens of QZREPORT.INI in %d labels)\n",
                static_cast<double>(opens) / kLabels, opens, kLabels);
  else
    std::printf(
        "settings-file parses/label: not counted (inotify lost events or the job failed)\n");
  invoice_job::RemoveWorkFolder(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--job-child") == 0) return JobChild(argv[2], argv[3]);
  return Table();
}
