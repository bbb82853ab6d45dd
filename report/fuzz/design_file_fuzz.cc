// Fuzz target of the record design file reader and of records built from what it read. The
// input is two files, split at the first line "#INC" (without it the second is empty): the
// first is FZ.DSL, the design file of the record FZ; the second is INC.DSL, the file of the
// record INC that FZ may include through a group's value (and that may define FZ again, which
// replaced the definition being walked). Every definition read is walked, FZ and INC are built
// as local records and cleared. No crash, no read past a definition, no size that wraps, and
// no allocation past the store's limit, whatever the files claim.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "report/recordstore.h"
#include "testing/fuzz.h"

namespace {

std::string Folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/dslfuzz.XXXXXX";
    std::string d = mkdtemp(tmpl) ? tmpl : "";
    if (d.empty()) abort();
    setenv("PAXMERE_HOME", d.c_str(), 1);
    FILE* ini = fopen((d + "/WIN.INI").c_str(), "wb");
    if (!ini) abort();
    fprintf(ini, "[recordstore]\r\nFileLocation1=%s/FZ.DSL\r\n", d.c_str());
    fclose(ini);
    return d;
  }();
  // Registered after the folder's name is made, so it runs before the name's destructor.
  static const bool removed_at_exit = atexit([] {
    for (const char* name : {"/FZ.DSL", "/INC.DSL", "/WIN.INI"}) unlink((dir + name).c_str());
    rmdir(dir.c_str());
  }) == 0;
  (void)removed_at_exit;
  return dir;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) abort();
  if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    abort();
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = Folder();
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find("\n#INC");
  std::string first = input.substr(0, split);
  std::string second;
  if (split != std::string::npos) {
    size_t line = input.find('\n', split + 1);
    second = line == std::string::npos ? "" : input.substr(line + 1);
  }
  WriteFile(dir + "/FZ.DSL", first);
  WriteFile(dir + "/INC.DSL", second);
  DslInit();
  for (const char* name : {"FZ", "INC"}) {
    RecordDefinition* def = nullptr;
    if (DslOpenRecDef(&def, name)) {
      // A group's length is kept as the file wrote it, any int: summed wide.
      volatile long long fields = 0;
      for (FLDDEF* f = DslFirstFldDef(def); f; f = DslNextFldDef(f)) fields = fields + f->dsplen;
    }
    DslHandle* h = nullptr;
    if (DslGetHandle(&h, name, 0)) {
      DslClear(h, 1);
      DslFieldInfo info{};
      DslGetFieldInfo(h, nullptr, &info);
      DslDestroy(&h);
    }
  }
  for (RecordDefinition* d = DslFirstRecDef(); d; d = DslNextRecDef(d)) DslFirstFldDef(d);
  DslExit();
  return 0;
}
