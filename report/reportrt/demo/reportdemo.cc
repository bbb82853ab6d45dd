// reportdemo <samples folder> <output folder>: prints the sample report forms of
// <samples folder>/reports (each <name>.frm with its rows in <name>.txt: "#" lines saying what
// it shows, then "customer|date|item|quantity|price" lines in UTF-8) through the report engine
// into <output folder>/<name>.pdf. The rows are handed over unsorted, one report record each,
// as an application reading a database would; the engine sorts, groups and totals them.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sjis.h"
#include "printapi/printapi.h"

// Gives each sample form its own engine session. main sorts the .frm names and calls PrintReport
// for each with a separate home folder below one temporary folder. PrintReport writes the printer
// settings there, feeds the rows between KySetForm and KyPrint, closes the handle, then moves the
// PDF it finds to the output folder. A failed form is counted and the next one still runs.
extern "C" int KyEndRecord(int handle);
extern "C" int KyPrint(int handle);

namespace {

int PrintReport(const std::string& form, const std::string& data, const std::string& home,
                const std::string& pdf, std::vector<std::string>* about) {
  mkdir(home.c_str(), 0700);
  mkdir((home + "/pdf").c_str(), 0700);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before KyInit runs.
  std::ofstream(home + "/QZREPORT.INI") << "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" << home
                                        << "/pdf\r\n";
  setenv("PAXMERE_HOME", home.c_str(), 1);
  int h = KyInit();
  if (h <= 0) return h ? h : -1;
  int st = KySetForm(h, form.c_str(), 5);
  std::ifstream in(data);
  int failed = 0;
  for (std::string line; st == 0 && std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '#') {
      if (about->size() < 3) about->push_back(line.substr(line.find_first_not_of("# ")));
      continue;
    }
    std::vector<std::string> cols;
    std::istringstream c(line);
    for (std::string x; std::getline(c, x, '|');) cols.push_back(plat::Utf8ToSjis(x));
    // Only rows of exactly five columns are sent. getline yields no last empty column, so
    // "a|b|c|d|" counts as four and is skipped without counting as a failure.
    if (cols.size() != 5) continue;
    const char* names[] = {"CUSTOMER", "DATE", "ITEM", "QTY", "PRICE"};
    // A refused field does not stop the run: the count turns the status into -1 only after
    // printing and closing.
    for (int i = 0; i < 5; ++i) failed += KysOut(h, names[i], cols[i].c_str()) != 0;
    failed += KyEndRecord(h) != 0;
  }
  if (st == 0) st = KyPrint(h);
  // Runs even when the form or the printing failed, so the handle is closed; its status counts
  // only if nothing failed before.
  int q = KyQuit(h);
  if (st == 0) st = q;
  if (st == 0 && failed) st = -1;
  std::string made;
  if (DIR* d = opendir((home + "/pdf").c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".pdf") == 0) made = home + "/pdf/" + n;
    }
    closedir(d);
  }
  if (st == 0 && (made.empty() || rename(made.c_str(), pdf.c_str()) != 0)) st = -1;
  return st;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: reportdemo <samples folder> <output folder>\n");
    return 2;
  }
  std::string samples = argv[1], out = argv[2];
  mkdir(out.c_str(), 0755);
  char real[4096];
  if (!realpath(samples.c_str(), real)) {
    fprintf(stderr, "reportdemo: no folder %s\n", samples.c_str());
    return 2;
  }
  // Copied out before the next realpath call overwrites the buffer.
  samples = real;
  if (realpath(out.c_str(), real)) out = real;
  std::vector<std::string> forms;
  if (DIR* d = opendir((samples + "/reports").c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".frm") == 0) forms.push_back(n);
    }
    closedir(d);
  }
  // readdir gives no fixed order; sorting keeps the listing the same from run to run.
  std::sort(forms.begin(), forms.end());
  // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X
  // characters.
  char tmpl[] = "/tmp/reportdemo.XXXXXX";
  if (!mkdtemp(tmpl)) {
    perror("reportdemo: temporary folder");
    return 1;
  }
  int failed = 0;
  for (const std::string& f : forms) {
    std::string stem = f.substr(0, f.size() - 4);
    std::vector<std::string> about;
    std::string pdf = out + "/" + stem + ".pdf";
    int st = PrintReport(samples + "/reports/" + f, samples + "/reports/" + stem + ".txt",
                         std::string(tmpl) + "/" + stem, pdf, &about);
    if (st == 0) {
      printf("%-24s -> %s\n", f.c_str(), pdf.c_str());
      for (const std::string& line : about) printf("    %s\n", line.c_str());
    } else {
      ++failed;
      printf("%-24s FAILED (status %d)\n", f.c_str(), st);
    }
  }
  std::string rm = std::string("rm -rf '") + tmpl + "'";
  if (system(rm.c_str()) != 0) fprintf(stderr, "reportdemo: could not remove %s\n", tmpl);
  return failed ? 1 : 0;
}
