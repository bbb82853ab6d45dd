// Runs the counting pass, the table allocation and the reading pass over one input, as a
// back-end does for a form, and frees everything: no input may crash, leak or overflow.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/form.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "testing/fuzz.h"

namespace {
std::string g_dir;
void RemoveDir() {
  unlink((g_dir + "/F.FRM").c_str());
  rmdir(g_dir.c_str());
}
const std::string& FormPath() {
  static std::string path = [] {
    char dir[] = "/tmp/formfuzz.XXXXXX";
    if (!mkdtemp(dir)) abort();
    setenv("PAXMERE_HOME", dir, 1);  // no settings: defaults, search path off
    g_dir = dir;
    atexit(RemoveDir);
    return std::string(dir) + "/F.FRM";
  }();
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FormPath();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  engine::ResetEngineStatus();
  if (engine::AllocSepaBuff() == 0) {
    engine::FormCounts counts{};
    if (engine::GetShosikiInfo(path.c_str(), &counts) == 1 && engine::AllocFormTables(counts)) {
      engine::ReadFormDefinition(path.c_str());
      engine::ReadFormDefinition(path.c_str());  // a second READ over the same tables
    }
  }
  engine::FreeFormTables();
  engine::FreeSepaBuff();
  return 0;
}
