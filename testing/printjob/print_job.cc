// RunJob and the data-file reader (see print_job.h).
#include "testing/print_job.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/sjis.h"
#include "printapi/page_calls.h"
#include "printapi/pm_calls.h"
#include "printapi/printapi.h"

namespace printjob {
namespace {

// The order is whatever readdir gives, and a folder that cannot be opened yields an empty list,
// just like an empty one.
std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

// Takes text with bare \n line ends and writes each as \r\n; text that already has \r\n would come
// out as \r\r\n. Binary mode keeps the bytes as built here.
void WriteIni(const std::string& path, const std::string& text) {
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::ofstream(path, std::ios::binary) << crlf;
}

}  // namespace

// Judges only the handle, the form and page-end statuses, KyQuit and the output file. Statuses in
// commands and fields are not looked at, so a test that cares about them must check them itself.
bool JobResult::ok() const {
  if (init <= 0 || quit != 0 || file.empty()) return false;
  for (int s : setForm)
    if (s != 0) return false;
  for (int s : endPage)
    if (s != 0) return false;
  return true;
}

// Both INI files are written before KyInit, and PAXMERE_HOME points at the job's folder only while
// the job's calls run. The environment belongs to the whole process, so two jobs must not run at
// once in different threads.
JobResult RunJob(const JobSpec& spec) {
  JobResult r;
  mkdir(spec.home.c_str(), 0700);
  std::string out = spec.home + "/pdf";
  mkdir(out.c_str(), 0700);
  const bool pdf_kind = spec.kind == "PDF";
  // The GDI kinds draw and send their own jobs: their printer comes with the job's moreIni.
  const bool gdi_kind = spec.kind == "PRINTER" || spec.kind == "SCREEN" || spec.kind == "FAX";
  std::string ini = "[Printer]\nDevice=" + spec.kind + "\n" + spec.printerKeys;
  if (pdf_kind) {
    ini += "[PDF]\n";
    // A test may name its own Directory; the job's folder is the default.
    if (spec.pdfKeys.find("Directory=") == std::string::npos) ini += "Directory=" + out + "\n";
    ini += spec.pdfKeys;
  } else if (!gdi_kind) {
    // A printer of the WIN.INI [Devices] list whose port is the output file; the whole job
    // is one RAW document.
    ini += "Output=Printer\nPrinter=PaxdemoFile\n[PrintManage]\nSpoolMethod=1\n[SpoolMode]\n";
    ini += spec.jobSpool ? "Mode=1\n" : "Mode=0\n";
    // A port given by the test replaces the output file. Such a job gets no r.file below, so ok()
    // is false for it.
    std::string port = spec.port.empty() ? "FILE:" + spec.output : spec.port;
    WriteIni(spec.home + "/WIN.INI", "[Devices]\nPaxdemoFile=RAW," + port + "\n" + spec.winIni);
  }
  // Comes last, so its first keys fall into the section opened last above unless it starts with a
  // section of its own.
  ini += spec.moreIni;
  WriteIni(spec.home + "/QZREPORT.INI", ini);
  // Files an earlier job of the same folder left are not this job's.
  std::vector<std::string> before = Files(out);
  const char* old = getenv("PAXMERE_HOME");
  // Copied because setenv may replace the string old points to; afterwards old only tells an unset
  // variable from an empty one.
  std::string saved = old ? old : "";
  setenv("PAXMERE_HOME", spec.home.c_str(), 1);

  r.init = KyInit();
  if (r.init > 0) {
    int h = r.init;
    if (spec.spoolFile) r.spoolName = KySetSpoolFileName2(h, spec.spoolFile->c_str());
    if (spec.docName) KySetDocName2(h, spec.docName->c_str());
    if (spec.afterInit) spec.afterInit(h);
    for (const Page& page : spec.pages) {
      // A page without a form records 0, which keeps setForm at one entry per page and passes
      // ok().
      r.setForm.push_back(page.form.empty() ? 0 : KySetForm(h, page.form.c_str(), spec.formMode));
      for (const std::string& c : page.before) r.commands.push_back(KyComout(h, c.c_str()));
      for (const FieldValue& v : page.values) {
        if (v.command)
          r.commands.push_back(KyComout(h, v.text.c_str()));
        else if (v.repeat > 0)
          r.fields.push_back(KysOutn(h, v.field.c_str(), v.repeat, v.text.c_str()));
        else
          r.fields.push_back(KysOut(h, v.field.c_str(), v.text.c_str()));
      }
      r.endPage.push_back(KyEndPage(h));
      for (const std::string& c : page.after) r.commands.push_back(KyComout(h, c.c_str()));
    }
    for (const std::string& c : spec.atEnd) r.commands.push_back(KyComout(h, c.c_str()));
    r.quit = KyQuit(h);
  }
  if (old)
    setenv("PAXMERE_HOME", saved.c_str(), 1);
  else
    unsetenv("PAXMERE_HOME");

  if (!pdf_kind) {
    struct stat sb;
    if (spec.port.empty() && !spec.output.empty() && stat(spec.output.c_str(), &sb) == 0 &&
        S_ISREG(sb.st_mode))
      r.file = spec.output;
    return r;
  }
  // A file at the requested spool path takes precedence; new PDFs found in the folder then all
  // count as stray.
  struct stat named;
  if (spec.spoolFile && !spec.spoolFile->empty() && stat(spec.spoolFile->c_str(), &named) == 0)
    r.file = *spec.spoolFile;
  for (const std::string& name : Files(out)) {
    if (std::find(before.begin(), before.end(), name) != before.end()) continue;
    bool pdf = name.size() > 4 && (name.compare(name.size() - 4, 4, ".PDF") == 0 ||
                                   name.compare(name.size() - 4, 4, ".pdf") == 0);
    // The first new PDF that is not a dot file becomes the result. A second PDF, or anything else
    // new, is reported as stray.
    if (pdf && r.file.empty() && name[0] != '.') {
      r.file = out + "/" + name;
    } else {
      r.stray.push_back(name);
    }
  }
  if (!r.file.empty() && !spec.output.empty()) {
    // rename fails between file systems; r.file then keeps naming the file in the job's folder.
    if (std::rename(r.file.c_str(), spec.output.c_str()) == 0) r.file = spec.output;
  }
  return r;
}

// Reads UTF-8 lines and converts them to Shift-JIS. Blank lines end a page, and a file that cannot
// be opened gives no pages.
std::vector<Page> ReadDataFile(const std::string& path, const std::string& form) {
  std::vector<Page> pages;
  std::ifstream in(path, std::ios::binary);
  Page page;
  page.form = form;
  bool any = false;
  std::string line;
  // The form is set once, on the first page: the later pages keep it, as an application
  // prints a run of pages (and a label sheet collects its labels until it is full).
  auto flush = [&] {
    // Several blank lines in a row add no empty pages, and leading ones do not use up the form.
    if (!any) return;
    pages.push_back(page);
    page = Page();
    any = false;
  };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      flush();
      continue;
    }
    if (line[0] == '#') continue;
    // Set before the line is parsed, so a line without "=" still makes a page although it adds no
    // value. Comment lines do not.
    any = true;
    // Tested before the search for "=", so a command containing "=" stays whole.
    if (line.compare(0, 2, "/{") == 0) {
      FieldValue c;
      c.command = true;
      c.text = plat::Utf8ToSjis(line);
      page.values.push_back(c);
      continue;
    }
    // Splits at the first "=": a=b=c gives field a with text b=c.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    FieldValue v;
    std::string name = line.substr(0, eq);
    size_t br = name.find('[');
    if (br != std::string::npos) {
      // For item[3]=x, atoi reads "3]" and stops at the bracket: repeat 3, field item. A repeat of
      // 0 makes RunJob use KysOut instead of KysOutn.
      v.repeat = atoi(name.c_str() + br + 1);
      name.resize(br);
    }
    v.field = plat::Utf8ToSjis(name);
    v.text = plat::Utf8ToSjis(line.substr(eq + 1));
    page.values.push_back(v);
  }
  // Stores the last page when the file does not end in a blank line.
  flush();
  return pages;
}

}  // namespace printjob
