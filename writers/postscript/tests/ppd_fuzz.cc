// Fuzz target of the PPD reader: any bytes as a PPD file, read by EnumPPDFileData with every
// key kind and walked with the query codes. No crash, no read past a buffer, no leak.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pswriter/ppd_reader.h"
#include "testing/fuzz.h"

namespace {

char g_dir[4096];  // a plain copy: atexit handlers may run after static strings are gone

// One folder for the run, removed at exit. The reader's messages go to the debug log, so
// stderr stays free for a sanitizer's report.
const std::string& Folder() {
  static std::string dir = [] {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/ppdfuzzXXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (buf.size() > sizeof g_dir || !mkdtemp(buf.data())) std::abort();
    std::memcpy(g_dir, buf.data(), buf.size());
    unsetenv("PPD_PATH");
    std::atexit([] {
      unlink((std::string(g_dir) + "/f.ppd").c_str());
      rmdir(g_dir);
    });
    return std::string(buf.data());
  }();
  return dir;
}

void Walk(ps::PpdRequest* req) {
  ps::PpdGroup* g = nullptr;
  char* text = nullptr;
  while (ps::PPDGet(ps::kPpdRequest, req, ps::kPpdNextGroup, &g) == 0) {
    ps::PPDGet(ps::kPpdGroup, g, ps::kPpdGroupName, &text);
    ps::PpdUi* ui = nullptr;
    while (ps::PPDGet(ps::kPpdGroup, g, ps::kPpdGroupNextUi, &ui) == 0) {
      ps::PpdKey* k = nullptr;
      ps::PPDGet(ps::kPpdUi, ui, ps::kPpdUiType, &text);
      while (ps::PPDGet(ps::kPpdUi, ui, ps::kPpdUiNextOption, &k) == 0)
        ps::PPDGet(ps::kPpdKey, k, ps::kPpdKeyValue, &text);
    }
  }
  ps::PpdKey* k = nullptr;
  while (ps::PPDGet(ps::kPpdRequest, req, ps::kPpdNextKey, &k) == 0) {
    ps::PPDGet(ps::kPpdKey, k, ps::kPpdKeyValue, &text);
    if (k->keyword) ps::PPDGet(ps::kPpdRequest, req, ps::kPpdOrder, k->keyword, nullptr, &text);
  }
  ps::PPDGet(ps::kPpdRequest, req, ps::kPpdDefaultValue, "PageSize", &text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = Folder() + "/f.ppd";
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return 0;
  std::fwrite(data, 1, size, fp);
  std::fclose(fp);
  char buf[300];
  int count = 0;
  for (const char* kind : {"Main", "Default", "Option", "Value"})
    EnumPPDFileData(path.c_str(), "PageSize", kind, buf, sizeof buf, &count);
  EnumPPDFileData(path.c_str(), "PaperDimension", "Value", buf, 7, &count);
  if (ps::PPDInit(Folder().c_str(), "f.ppd") == 0) {
    ps::PpdRequest* req =
        ps::PPDCreate(ps::kPpdRequest, ps::kPpdGroupNames, "*", nullptr, ps::kPpdUiNames, "*",
                      nullptr, ps::kPpdKeyNames, "*", nullptr, ps::kPpdEnd);
    if (req) {
      req->flags &= ~ps::kPpdKeepValues;  // the read-back path too
      ps::PPDParse(req);
      Walk(req);
    }
    ps::PPDFree(req);
  }
  return 0;
}
