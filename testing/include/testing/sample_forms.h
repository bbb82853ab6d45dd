// What the back-ends' print-API tests share: the forms they print by name ("invoice" is a
// sample form, samples/forms with its data in samples/data; "testing/all_items" a feature-test
// form, testing/forms with its data beside it), and the word boxes of pdftotext -bbox that the
// decoded character cells are held against; the label printers' jobs and the PDF page their
// rules are held against.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/print_job.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace paxtest {

// The form's path without ".frm".
inline std::string FormPath(const std::string& form) {
  if (form.rfind("testing/", 0) == 0) return SourcePath("testing/forms/" + form.substr(8));
  return SourcePath("samples/forms/" + form);
}

// The folder the form is in (where the pictures it names are found).
inline std::string FormFolder(const std::string& form) {
  const std::string path = FormPath(form);
  return path.substr(0, path.rfind('/'));
}

// The pages of the form's data file.
inline std::vector<printjob::Page> FormPages(const std::string& form) {
  const std::string data = form.rfind("testing/", 0) == 0
                               ? SourcePath("testing/forms/" + form.substr(8) + ".txt")
                               : SourcePath("samples/data/" + form + ".txt");
  return printjob::ReadDataFile(data, FormPath(form) + ".frm");
}

// At least three pages: the pages again (the form kept) until there are three, so a
// whole-form test reads back page ends, ejects and the page count as well as one page's ink.
inline std::vector<printjob::Page> AtLeastThreePages(std::vector<printjob::Page> pages) {
  const std::vector<printjob::Page> once = pages;
  while (!once.empty() && pages.size() < 3)
    for (printjob::Page p : once) {
      p.form.clear();
      pages.push_back(p);
    }
  return pages;
}

// Page n of what pdftoppm drew to <prefix>: <prefix>-<n>.pbm, its number padded with zeros to
// the width of the page count (ref-01.pbm in a job of ten or more pages).
inline std::string PdftoppmPage(const std::string& prefix, int n) {
  std::string digits = std::to_string(n);
  for (int width = 0; width < 4; ++width, digits.insert(0, "0"))
    if (std::filesystem::exists(prefix + "-" + digits + ".pbm")) return prefix + "-" + digits + ".pbm";
  return prefix + "-" + std::to_string(n) + ".pbm";
}

// How many pages pdftoppm drew to <prefix>-1.pbm, <prefix>-2.pbm, ...
inline int PbmPages(const std::string& prefix) {
  int pages = 0;
  while (std::filesystem::exists(PdftoppmPage(prefix, pages + 1))) ++pages;
  return pages;
}

// A job of `kind` printing the form's data file (FormPages), the form's folder on the search
// path, in its own settings folder home/<kind>-job or -page, to the port or the file `output`;
// `before` is sent on every page.
inline printjob::JobSpec FormJob(const TempHome& home, const std::string& form,
                                 const std::string& kind, bool job_spool, const std::string& port,
                                 const std::string& output, const std::string& more_ini = "",
                                 const std::string& before = "") {
  printjob::JobSpec spec;
  spec.home = home.Path(kind + (job_spool ? "-job" : "-page"));
  spec.kind = kind;
  spec.jobSpool = job_spool;
  spec.port = port;
  spec.output = output;
  spec.pages = FormPages(form);
  if (!before.empty())
    for (printjob::Page& p : spec.pages) p.before.push_back(before);
  spec.moreIni = "[SearchPath]\nPath1=" + FormFolder(form) + "\n" + more_ini;
  return spec;
}

// The invoice's first page `pages` times (the form named on the first), `before` sent on each.
inline std::vector<printjob::Page> InvoicePages(int pages, const std::string& before = "") {
  const std::vector<printjob::Page> one = FormPages("invoice");
  std::vector<printjob::Page> out;
  for (int n = 0; n < pages; ++n) {
    printjob::Page p = one.front();
    if (n > 0) p.form.clear();
    if (!before.empty()) p.before.push_back(before);
    out.push_back(p);
  }
  return out;
}

// The pages through `kind` to a FILE: port (home/out.prn) in the given spool mode, the sample
// forms' folder on the search path: what the file holds, the last document outside job spool
// mode. A failure when a call fails.
inline std::string FileJobBytes(const TempHome& home, const std::string& kind,
                                const std::vector<printjob::Page>& pages, bool job_spool,
                                const std::string& more_ini = "") {
  printjob::JobSpec spec;
  spec.home = home.Path(job_spool ? "job" : "page");
  spec.kind = kind;
  spec.jobSpool = job_spool;
  spec.output = home.Path("out.prn");
  spec.pages = pages;
  spec.moreIni = "[SearchPath]\nPath1=" + SourcePath("samples/forms") + "\n" + more_ini;
  const printjob::JobResult r = printjob::RunJob(spec);
  EXPECT_TRUE(r.ok()) << r.init << " " << r.quit;
  return ReadAll(spec.output);
}

// The invoice's first page through `kind` (FileJobBytes, job spool mode) with every debug
// level on and `before` sent on the page: what the log file holds.
inline std::string InvoiceJobLog(const TempHome& home, const std::string& kind,
                                 const std::string& before) {
  const std::string log = home.Path("job.log");
  std::remove(log.c_str());
  FileJobBytes(home, kind, InvoicePages(1, before), true,
               "[Debug]\nDebug=ON\nLevel=31\nOutput=File\nFileName=" + log + "\n");
  return ReadAll(log);
}

struct WordBox {
  double x0, y0, x1, y1;
};

// The word boxes of page n (1-based) of a PDF, by pdftotext -bbox (its file in dir), in dots
// at dpi; pdftotext's exit code in *exit_code when given.
// (Compiled once in paxtesting: std::regex costs seconds in every unit that holds it.)
std::vector<WordBox> PdfWordBoxes(const std::string& pdf, int n, const std::string& dir,
                                  double dpi, int* exit_code = nullptr);

// A job of printer kind `kind` in its own settings folder, home/name.
inline printjob::JobSpec KindJob(const TempHome& home, const std::string& kind,
                                 const std::string& name, const std::vector<printjob::Page>& pages,
                                 const std::string& more_ini = "") {
  printjob::JobSpec spec;
  spec.home = home.Path(name);
  spec.kind = kind;
  spec.pages = pages;
  spec.moreIni = more_ini;
  return spec;
}

// How often `what` stands in s, overlapping places counted.
inline size_t Occurrences(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// The image-field form IMG.FRM (one picture field "pic" at 400, 400) written in home, and one
// page of it whose picture is the file `picture`.
inline printjob::Page ImageFieldPage(const TempHome& home, const std::string& picture) {
  home.WriteIni("IMG.FRM",
                "Page 2 0 0 0 0 0 1 1 \"Img\"\n"
                "Field 1 pic 0 40 1 1 1 1 2200 0 400 400 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                "\"111\" 0 0 3 0 0 0 0\n");
  printjob::Page page;
  page.form = home.Path("IMG.FRM");
  page.values.push_back({"pic", 0, picture, false});
  return page;
}

// The merge-form fixture in home: MAIN.FRM of two parts with a field NAME, and for every count
// n of `merge_parts` a form of n parts, named by n ("1.FRM", ...), whose one rule runs across
// at y 200 + 400 n (1/400 inch) on every part. The page to print: MAIN.FRM with NAME filled.
inline printjob::Page MergeFormsPage(const TempHome& home, const std::vector<int>& merge_parts) {
  home.WriteIni("MAIN.FRM",
                "Page 2 0 0 1 0 0 1 2 \"main\"\n"
                "Field 1 NAME 0 10 1 1 1 1 2400 0 400 2200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" "
                "\"\" \"11\" -1 0 0 0 0 0 \"\" 0\n");
  for (int n : merge_parts) {
    const std::string y = std::to_string(200 + 400 * n);
    home.WriteIni(std::to_string(n) + ".FRM",
                  "Page 2 0 0 1 0 0 1 " + std::to_string(n) + " \"m\"\nLine 0 6 0 400 " + y +
                      " 3000 " + y + " 0 \"" + std::string(static_cast<size_t>(n), '1') +
                      "\" 0 0\n");
  }
  printjob::Page page;
  page.form = home.Path("MAIN.FRM");
  page.values.push_back({"NAME", 0, "MERGED", false});
  return page;
}

// `count` labels of the form text `form`, written as LABEL.FRM; label n's data is
// page(form file, n), the form file named on the first label only. With two_forms the labels
// from count / 2 + 1 on name a copy, LABEL2.FRM, so that the job reads a second form.
inline std::vector<printjob::Page> LabelPages(
    const TempHome& home, const std::string& form, int count,
    const std::function<printjob::Page(const std::string& form_file, int n)>& page,
    bool two_forms) {
  home.WriteIni("LABEL.FRM", form);
  if (two_forms) home.WriteIni("LABEL2.FRM", form);
  std::vector<printjob::Page> pages;
  for (int n = 1; n <= count; ++n) {
    std::string file = n == 1 ? "LABEL.FRM" : two_forms && n == count / 2 + 1 ? "LABEL2.FRM" : "";
    pages.push_back(page(file.empty() ? "" : home.Path(file), n));
  }
  return pages;
}

// The job printed by pdfout instead (in its own settings folder), to home/<name>.pdf, its first
// page drawn black and white by pdftoppm at dpi (`more` options before the file): the PBM file's
// bytes, "" with a failure when either step fails. With "-gray" first in `more` the page is
// drawn grey and cut at half: pdftoppm's -mono strokes every line under about four dots wide
// as a one-dot hairline.
inline std::string PdfPagePbm(const TempHome& home, printjob::JobSpec spec, const std::string& name,
                              int dpi, const std::vector<std::string>& more = {}) {
  spec.kind = "PDF";
  spec.output = home.Path(name + ".pdf");
  const printjob::JobResult job = printjob::RunJob(spec);
  if (!job.ok()) {
    ADD_FAILURE() << "pdfout did not print " << name;
    return "";
  }
  const bool grey = !more.empty() && more[0] == "-gray";
  std::vector<std::string> argv = {"pdftoppm", "-r", std::to_string(dpi)};
  if (!grey) argv.push_back("-mono");
  argv.insert(argv.end(), more.begin(), more.end());
  argv.insert(argv.end(), {job.file, home.Path(name + "-ref")});
  if (RunTool(argv).exit_code != 0) {
    ADD_FAILURE() << "pdftoppm failed on " << job.file;
    return "";
  }
  if (!grey) return ReadAll(home.Path(name + "-ref-1.pbm"));
  const std::string pgm = ReadAll(home.Path(name + "-ref-1.pgm"));
  int w = 0, h = 0, max = 0, used = 0;
  if (sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &max, &used) != 3 || w <= 0 || h <= 0 ||
      pgm.size() < static_cast<size_t>(used) + 1 + static_cast<size_t>(w) * h) {
    ADD_FAILURE() << "no grey page from pdftoppm: " << job.file;
    return "";
  }
  const size_t row = (static_cast<size_t>(w) + 7) / 8;
  std::string pbm = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
  const size_t head = pbm.size();
  pbm.resize(head + row * h, '\0');
  const unsigned char* g = reinterpret_cast<const unsigned char*>(pgm.data()) + used + 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (g[static_cast<size_t>(y) * w + x] < 128)
        pbm[head + y * row + x / 8] =
            static_cast<char>(pbm[head + y * row + x / 8] | (0x80 >> (x % 8)));
  return pbm;
}

// The job printed by pdfout instead (in its own settings folder), to home/<name>.pdf: the word
// boxes of its first page in dots at dpi; none, with a failure, when it does not print.
inline std::vector<WordBox> PdfPageWords(const TempHome& home, printjob::JobSpec spec,
                                         const std::string& name, double dpi) {
  spec.kind = "PDF";
  spec.output = home.Path(name + ".pdf");
  if (!printjob::RunJob(spec).ok()) {
    ADD_FAILURE() << "pdfout did not print " << name;
    return {};
  }
  return PdfWordBoxes(spec.output, 1, home.dir(), dpi);
}

// The bytes the job spools to home/<file>; "" with a failure when KyInit fails.
inline std::string SpooledBytes(const TempHome& home, printjob::JobSpec spec,
                                const std::string& file) {
  spec.output = home.Path(file);
  if (printjob::RunJob(spec).init <= 0) {
    ADD_FAILURE() << "KyInit failed for " << file;
    return "";
  }
  return ReadAll(spec.output);
}

}  // namespace paxtest
