// A private settings folder for a benchmark whose printer is the test back-end (installed as
// the NPDL back-end): made under /tmp, published through PAXMERE_HOME and the module
// variables, the back-end's trace off. lib_dir is where the system's libraries are; with
// search_lib_dir the module path also looks there after the private folder.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace benchhome {

inline std::string MakeTestoutHome(const std::string& prefix, const std::string& lib_dir,
                                   bool search_lib_dir) {
  std::string tmpl = "/tmp/" + prefix + "XXXXXX";
  std::string home = mkdtemp(tmpl.data());
  std::string modules = home + "/modules";
  std::filesystem::create_directories(modules);
  std::filesystem::create_symlink(lib_dir + "/libtestout.so", modules + "/libnpdlout.so");
  setenv("PAXMERE_HOME", home.c_str(), 1);
  setenv("PAXMERE_MODULE_OVERRIDE", modules.c_str(), 1);
  setenv("PAXMERE_MODULE_PATH", (search_lib_dir ? modules + ":" + lib_dir : modules).c_str(), 1);
  setenv("PAXMERE_TESTOUT_TRACE", "off", 1);
  return home;
}

}  // namespace benchhome
