// A program started under a name of the test's own: a link "<name>" to the program in a
// fresh folder put first on PAXMERE_MODULE_PATH (where programs are looked for by absolute
// path), removed with the fixture. Tests running side by side then never share a server that
// is found by its name (linkhost's block is named after the name it was started by).
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace paxtest {

class LinkedProgram {
 public:
  LinkedProgram(const std::string& program, const std::string& name) : name_(name) {
    char tmpl[] = "/tmp/paxlinkXXXXXX";
    if (const char* d = mkdtemp(tmpl)) dir_ = d;
    link_ = dir_ + "/" + name_;
    ok_ = !dir_.empty() && symlink(program.c_str(), link_.c_str()) == 0;
    const char* old = getenv("PAXMERE_MODULE_PATH");
    had_ = old != nullptr;
    old_ = old ? old : "";
    setenv("PAXMERE_MODULE_PATH", (dir_ + (had_ ? ":" + old_ : "")).c_str(), 1);
  }
  ~LinkedProgram() {
    if (had_) setenv("PAXMERE_MODULE_PATH", old_.c_str(), 1);
    else unsetenv("PAXMERE_MODULE_PATH");
    unlink(link_.c_str());
    rmdir(dir_.c_str());
  }
  LinkedProgram(const LinkedProgram&) = delete;
  LinkedProgram& operator=(const LinkedProgram&) = delete;
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_, dir_, link_, old_;
  bool had_ = false, ok_ = false;
};

}  // namespace paxtest
