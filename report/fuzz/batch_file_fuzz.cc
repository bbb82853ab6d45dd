// Fuzz target of the batch file reader: the input is a batch file, replayed with every error
// passed over through a print API library that is outside the system, so that no call is made
// and each record's length, operation and arguments are read as far as the file lets them. No
// crash, no read past the file and no allocation larger than the file, whatever it claims.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/tempfile.h"
#include "report/batchexec.h"
#include "testing/fuzz.h"

namespace {
std::string& InputPath() {
  static std::string path = [] {
    plat::TempFile t = plat::CreateTempFile("bfz", ".bat");
    close(t.fd);
    return t.path;
  }();
  // Registered after the path is made, so it runs before the path's destructor.
  static const bool removed_at_exit = atexit([] { unlink(InputPath().c_str()); }) == 0;
  (void)removed_at_exit;
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  if (FILE* f = fopen(path.c_str(), "wb")) {
    if (size) fwrite(data, 1, size, f);
    fclose(f);
  }
  BatchObject* b = BatchCreate(path.c_str(), 1);
  if (!b) return 0;
  BatchExecute(b, 4, 1, 1);
  BatchClose(b);
  return 0;
}
