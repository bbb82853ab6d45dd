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
#include "testing/fuzz_files.h"
#include "testing/temp_home.h"

namespace {

std::string Home() {
  static std::string dir = [] {
    std::string d = paxfuzz::Folder("setupfuzz");
    setenv("PAXMERE_HOME", d.c_str(), 1);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace setuptool;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string ini = Home() + "/QZREPORT.INI";
  const std::string win = Home() + "/WIN.INI";
  if (!paxfuzz::PlaceFile(ini, data, size) || !paxfuzz::PlaceFile(win, data, size)) return 0;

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
  if (paxtest::ReadAll(ini) != bytes) abort();
  // One setter's write of its getter's reading (each write is a synced file replacement).
  const KeyDef& k = KeyTable()[size % KeyTable().size()];
  if (auto text = ReadKeyText(k)) WriteKeyText(k, *text);
  return 0;
}
