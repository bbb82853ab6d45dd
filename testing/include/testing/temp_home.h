// A temporary settings folder for one test: PAXMERE_HOME points at it while the fixture
// lives, and the test writes the ini files it needs into it.
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace paxtest {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Writes name in the folder; "\n" in text becomes CR LF, as Windows tools write ini files.
  void WriteIni(const std::string& name, const std::string& text) const;
  // Writes bytes exactly as given.
  void WriteFile(const std::string& name, const std::string& bytes) const;
  std::string ReadFile(const std::string& name) const;

 private:
  std::string dir_;
  std::string old_home_;
  bool had_home_ = false;
};

// A fixture whose every test runs in a fresh settings folder.
class HomeTest : public ::testing::Test {
 protected:
  TempHome home;
};

// Reads a whole file; "" when it cannot be read.
std::string ReadAll(const std::string& path);
// The source tree (PAXMERE_SOURCE_DIR, set by CTest) joined with rel.
std::string SourcePath(const std::string& rel);
// True when PAXMERE_UPDATE_GOLDEN is set: tests with golden files then rewrite them from
// their output, for review, before comparing.
bool UpdateGoldens();

// The private folders a server's clean-up finds in dir: one of a process that is gone,
// dir + "/" + prefix + its pid in hex + "_AAAAAA" (to be removed), and one of this live
// process, "..._BBBBBB" (to be kept), each holding `file` with the text "job".
struct ProcessFolders {
  std::string stale, live;
};
void MakeProcessFolders(const std::string& dir, const std::string& prefix,
                        const std::string& file, ProcessFolders* out);

}  // namespace paxtest
