// A second application previewing at the same time as a test: it records a multi-page
// preview of <pages> pages of <form>, says "recorded" on its standard output, waits for its
// standard input to close, then shows the pages (the previewer named by the environment)
// and quits. Exit status 0 when KyPreviewEndPage and KyQuit both gave 0.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "printapi/preview.h"
#include "printapi/printapi.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int pages = atoi(argv[2]);
  int h = KyInit();
  if (h <= 0 || KyEnablePreview(h, 1, 0) != 0 || KyPreviewStartPage(h) != 0 ||
      KySetForm(h, argv[1], 1) != 0)
    return 3;
  for (int p = 1; p <= pages; ++p) {
    KysOut(h, "ALIGN0", ("PAGE" + std::to_string(p)).c_str());
    KyiOut(h, "ALIGN1", p * 7);
    KyrOut(h, "ALIGN2", p * 1.25);
    if (KyEndPage(h) != 0) return 4;
  }
  fputs("recorded\n", stdout);
  fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  int r = KyPreviewEndPage(h);
  int q = KyQuit(h);
  return r == 0 && q == 0 ? 0 : 1;
}
