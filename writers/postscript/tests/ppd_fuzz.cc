// Fuzz target of the PPD reader: any bytes as a PPD file, read by EnumPPDFileData with every
// key kind and walked with the query codes. No crash, no read past a buffer, no leak.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pswriter/ppd_reader.h"
#include "testing/fuzz.h"

namespace {

const std::string& Folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/ppdfuzzXXXXXX";
    const char* d = mkdtemp(tmpl);
    std::freopen("/dev/null", "w", stderr);  // the reader's messages are not the point here
    unsetenv("PPD_PATH");
    return std::string(d ? d : "/tmp");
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
