// Fuzz target for the settings tool's store: any bytes as QZREPORT.INI (and as WIN.INI for
// the section lists). Every key of the table is read as its page shows it and its fields are
// split; a page that loads every key and saves what it loaded leaves the file byte for byte as
// it was; then one key is written with the text it read. Nothing may crash, leak or read
// outside the data.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "setuptool/settings_store.h"
#include "testing/fuzz.h"

namespace {

std::string Folder() {
  static std::string dir = [] {
    // In memory where there is such a folder: every write of a settings file is synced.
    std::string tmpl = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                       "/setupfuzz.XXXXXX";
    std::string d = mkdtemp(tmpl.data()) ? tmpl : "/tmp";
    setenv("PAXMERE_HOME", d.c_str(), 1);
    return d;
  }();
  return dir;
}

// A new file each time (written aside and renamed), so no cached reading answers for it.
bool Place(const std::string& path, const std::string& bytes) {
  std::string work = path + ".new";
  int fd = open(work.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  return ok && rename(work.c_str(), path.c_str()) == 0;
}

std::string Contents(const std::string& path) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return out;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace setuptool;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string ini = Folder() + "/QZREPORT.INI";
  if (!Place(ini, bytes) || !Place(Folder() + "/WIN.INI", bytes)) return 0;

  ReadSection("devices");
  ReadSection("PrinterPorts");
  GetKankyoDispPreviewBtn();
  GetVersionValue("Version");
  std::vector<std::string> shown;
  {
    PageEdit page;
    for (const KeyDef& k : KeyTable()) {
      bool readable = false;
      shown.push_back(page.Load(k, &readable));
      SplitFields(shown.back());
      SplitFields(shown.back(), ';');
      StrictInteger(shown.back());
    }
    size_t i = 0;
    for (const KeyDef& k : KeyTable())
      if (page.Save(k, shown[i++])) abort();  // unchanged: nothing is written
  }
  if (Contents(ini) != bytes) abort();
  // One setter's write of its getter's reading (each write is a synced file replacement).
  const KeyDef& k = KeyTable()[size % KeyTable().size()];
  if (auto text = ReadKeyText(k)) WriteKeyText(k, *text);
  return 0;
}
