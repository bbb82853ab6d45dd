// paxdemo <samples folder> <output folder>: prints every sample form (forms/*.frm) with its
// sample data (data/<form>.txt, "field=value" lines; a form without one is skipped)
// through the print API into <output>/<form>.pdf, in a settings folder of its own that selects
// the PDF printer kind. Prints one line per form and exits non-zero when a form failed.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "print_job.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: paxdemo <samples folder> <output folder>\n");
    return 2;
  }
  std::string samples = argv[1], out = argv[2];
  mkdir(out.c_str(), 0755);
  char real[4096];
  if (!realpath(samples.c_str(), real)) {
    fprintf(stderr, "paxdemo: no folder %s\n", samples.c_str());
    return 2;
  }
  samples = real;
  if (realpath(out.c_str(), real)) out = real;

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
    pdfdemo::JobSpec spec;
    spec.home = std::string(tmpl) + "/" + stem;
    spec.output = out + "/" + stem + ".pdf";
    std::string form = samples + "/forms/" + f;
    spec.pages = pdfdemo::ReadDataFile(samples + "/data/" + stem + ".txt", form);
    if (spec.pages.empty()) {
      // The engine prints a page only once it received data.
      printf("%-24s skipped: no sample data (%s/data/%s.txt)\n", f.c_str(), samples.c_str(),
             stem.c_str());
      continue;
    }
    pdfdemo::JobResult r = pdfdemo::RunJob(spec);
    if (r.ok()) {
      printf("%-24s %zu page(s) -> %s\n", f.c_str(), spec.pages.size(), r.file.c_str());
    } else {
      ++failed;
      printf("%-24s FAILED (KyInit %d, KyQuit %d", f.c_str(), r.init, r.quit);
      for (size_t i = 0; i < r.endPage.size(); ++i)
        printf(", page %zu: KySetForm %d KyEndPage %d", i + 1, r.setForm[i], r.endPage[i]);
      printf(")\n");
    }
  }
  std::string rm = std::string("rm -rf '") + tmpl + "'";
  if (system(rm.c_str()) != 0) fprintf(stderr, "paxdemo: could not remove %s\n", tmpl);
  return failed ? 1 : 0;
}
