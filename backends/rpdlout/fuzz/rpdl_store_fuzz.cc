// Any bytes as a line of the store files and as the files themselves: SplitStoreLine's tokens
// keep to 255 bytes and hold no double quote, and the group and form lookups (by name, by
// the output names, the stored form number with PreLoadFlg) read any file to its end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/print_job.h"
#include "rpdl_internal.h"
#include "testing/fuzz.h"

namespace {

// A folder of the run's own, removed at exit.
struct Folder {
  std::string path;
  Folder() {
    char tmpl[] = "/tmp/rpdlstore.XXXXXX";
    const char* d = mkdtemp(tmpl);
    path = d ? d : "";
  }
  ~Folder() {
    if (path.empty()) return;
    unlink((path + "/IKGROUP.MST").c_str());
    unlink((path + "/IKFRM001.MST").c_str());
    rmdir(path.c_str());
  }
};
const std::string& Dir() {
  static const Folder folder;
  return folder.path;
}

void Write(const std::string& name, const uint8_t* data, size_t size) {
  FILE* f = fopen((Dir() + "/" + name).c_str(), "wb");
  if (!f) return;
  fwrite(data, 1, size, f);
  fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Dir().empty()) return 0;
  const std::string line(reinterpret_cast<const char*>(data), size);
  for (const std::string& t : rpdl::SplitStoreLine(line))
    if (t.size() > rpdl::kStoreTokenMax || t.find('"') != std::string::npos) __builtin_trap();
  rpdl::StoreNumber(line);
  // The same bytes as the group file and (from its middle) as group 1's form store.
  Write("IKGROUP.MST", data, size);
  Write("IKFRM001.MST", data + size / 2, size - size / 2);
  engine::PmSetPrinterName("PRN", "LPT1:");
  rpdl::ResetRpdlWriter();
  const std::string form = Dir() + "/A.FRM";
  rpdl::GroupRecord g;
  rpdl::FormRecord r;
  for (const int method : {0, 1}) {
    rpdl::S().new_get_group = method;
    rpdl::FindPrinterGroup(rpdl::GroupFileName(form), size > 0 ? line.substr(0, 8) : "", &g);
  }
  rpdl::FindPrinterGroupByOutput(rpdl::GroupFileName(form), &g);
  rpdl::FindStoredForm(form, rpdl::FormStoreFileName(form, 1), &r);
  rpdl::S().group_name = "G", rpdl::S().preload_flg = size % 2;
  rpdl::GetStoredFormNo(form);
  rpdl::PreLoadForm(form.c_str(), 0);
  return 0;
}
