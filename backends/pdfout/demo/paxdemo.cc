// paxdemo [--kind <kind>] <samples folder> <output folder>: prints every sample form
// (forms/*.frm) with its sample data (data/<form>.txt, "field=value" lines; a form without one
// is skipped) through the print API into <output>/<form>.pdf (kind PDF, the default), or for
// any other printer kind (ESCPAGE, ...) spooled through a FILE: port into <output>/<form>.prn,
// in a settings folder of its own that selects the printer kind (plus the sections of <samples folder>/QZREPORT.INI, when there is
// one). Prints one line per form, with what its page shows (the "#" lines at
// the head of its data file), and exits non-zero when a form failed.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "testing/print_job.h"

namespace {

const char kUsage[] = "usage: paxdemo [--kind <kind>] <samples folder> <output folder>\n";

// The "#" lines at the head of a data file say what its form shows.
std::vector<std::string> Description(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] != '#') break;
    size_t start = line.find_first_not_of("# ");
    lines.push_back(start == std::string::npos ? "" : line.substr(start));
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    printf("%s", kUsage);
    printf("Prints every form of <samples folder>/forms with its data <samples folder>/data/"
           "<form>.txt\nthrough the print API into <output folder>/<form>.pdf, or with --kind "
           "<kind> (ESCPAGE, ...)\nspooled through a FILE: port into <output folder>/<form>.prn.\n");
    return 0;
  }
  std::string kind = "PDF";
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--kind") == 0 && i + 1 < argc) {
      kind = argv[++i];
      for (char& c : kind) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    } else if (argv[i][0] == '-') {
      fprintf(stderr, "paxdemo: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() != 2) {
    fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::string samples = args[0], out = args[1];
  const std::string ext = kind == "PDF" ? ".pdf" : ".prn";
  mkdir(out.c_str(), 0755);
  char real[4096];
  if (!realpath(samples.c_str(), real)) {
    fprintf(stderr, "paxdemo: no folder %s\n", samples.c_str());
    return 2;
  }
  samples = real;
  if (realpath(out.c_str(), real)) out = real;

  // The folder's own QZREPORT.INI, when it has one, adds its sections to the job's settings
  // (the job's [Printer] Device and [PDF] Directory come first and win).
  std::string settings;
  {
    std::ifstream in(samples + "/QZREPORT.INI");
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      settings += line + "\n";
    }
  }
  std::vector<std::string> forms;
  if (DIR* d = opendir((samples + "/forms").c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".frm") == 0) forms.push_back(n);
    }
    closedir(d);
  }
  std::sort(forms.begin(), forms.end());
  char tmpl[] = "/tmp/paxdemo.XXXXXX";
  if (!mkdtemp(tmpl)) {
    perror("paxdemo: temporary folder");
    return 1;
  }
  // Picture names in the forms (a Bitmap's "LOGO.BMP") are found in the current folder, as
  // for an application started beside its forms.
  if (chdir((samples + "/forms").c_str()) != 0) perror("paxdemo: forms folder");
  int failed = 0;
  for (const std::string& f : forms) {
    std::string stem = f.substr(0, f.size() - 4);
    printjob::JobSpec spec;
    spec.home = std::string(tmpl) + "/" + stem;
    spec.kind = kind;
    spec.output = out + "/" + stem + ext;
    std::string form = samples + "/forms/" + f;
    spec.pages = printjob::ReadDataFile(samples + "/data/" + stem + ".txt", form);
    spec.moreIni = settings;
    if (spec.pages.empty()) {
      // The engine prints a page only once it received data.
      printf("%-24s skipped: no sample data (%s/data/%s.txt)\n", f.c_str(), samples.c_str(),
             stem.c_str());
      continue;
    }
    printjob::JobResult r = printjob::RunJob(spec);
    // A field or command the job refused is a failure too: its object would be missing.
    int refused = 0;
    for (int s : r.fields) refused += s < 0;
    for (int s : r.commands) refused += s < 0;
    if (r.ok() && refused == 0) {
      printf("%-24s -> %s\n", f.c_str(), r.file.c_str());
      for (const std::string& line : Description(samples + "/data/" + stem + ".txt"))
        printf("    %s\n", line.c_str());
    } else {
      ++failed;
      printf("%-24s FAILED (KyInit %d, KyQuit %d, %d field or command call(s) refused", f.c_str(),
             r.init, r.quit, refused);
      for (size_t i = 0; i < r.endPage.size(); ++i)
        printf(", page %zu: KySetForm %d KyEndPage %d", i + 1, r.setForm[i], r.endPage[i]);
      printf(")\n");
    }
  }
  std::string rm = std::string("rm -rf '") + tmpl + "'";
  if (system(rm.c_str()) != 0) fprintf(stderr, "paxdemo: could not remove %s\n", tmpl);
  return failed ? 1 : 0;
}
