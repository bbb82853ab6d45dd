// Fuzz target of the reader: any bytes as a document, every page extracted, then closed. A
// status is fine; a crash, a leak, a read past a buffer or a page file left behind is not.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "emf_reader.h"
#include "testing/fuzz.h"

namespace {

struct Folder {
  std::string dir, doc;
  Folder() {
    char tmpl[] = "/tmp/emfvfuzzXXXXXX";
    if (const char* d = mkdtemp(tmpl)) dir = d;
    doc = dir + "/doc";
  }
  ~Folder() {
    unlink(doc.c_str());
    rmdir(dir.c_str());  // fails, and shows in the folder list, if a page file was left
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  if (FILE* f = fopen(folder.doc.c_str(), "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
  emfv::EmfFileReader reader;
  reader.SetTempDirectory(folder.dir);
  int pages = reader.Open(folder.doc);
  for (int i = 0; i < pages; ++i) {
    reader.PageFileName(i);
    reader.GetPageRecord(i);
  }
  reader.Close();
  return 0;
}
