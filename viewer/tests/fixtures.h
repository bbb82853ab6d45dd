// The test documents of make_fixtures.py, written once per test program into a folder that
// is removed at exit.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_home.h"
#include "testing/tools.h"

namespace emfvtest {

inline std::string& FixtureFolder() {
  static std::string folder;
  return folder;
}

// The folder, or "" when the script failed (its error in *err).
inline const std::string& Fixtures(std::string* err = nullptr) {
  std::string& folder = FixtureFolder();
  static std::string error;
  if (folder.empty() && error.empty()) {
    char tmpl[] = "/tmp/emfvfixXXXXXX";
    std::string dir = mkdtemp(tmpl);
    paxtest::ToolResult r =
        paxtest::RunTool({"python3", paxtest::SourcePath("viewer/tests/make_fixtures.py"), dir});
    if (r.exit_code == 0) {
      folder = dir;
      atexit([] { std::filesystem::remove_all(FixtureFolder()); });
    } else {
      error = "make_fixtures.py: " + r.err;
      std::filesystem::remove_all(dir);
    }
  }
  if (err) *err = error;
  return folder;
}

inline std::string Fixture(const std::string& name) { return Fixtures() + "/" + name; }

// The page sizes pdfinfo gives for a document, "595x842" a page (points, rounded).
inline std::vector<std::string> PdfPageSizes(const std::string& pdf) {
  paxtest::ToolResult r = paxtest::RunTool({"pdfinfo", "-f", "1", "-l", "99", pdf});
  std::vector<std::string> sizes;
  for (size_t at = r.out.find(" size:"); at != std::string::npos;
       at = r.out.find(" size:", at + 1)) {
    double w = 0, h = 0;
    if (sscanf(r.out.c_str() + at, " size: %lf x %lf", &w, &h) == 2)
      sizes.push_back(std::to_string(static_cast<int>(w + 0.5)) + "x" +
                      std::to_string(static_cast<int>(h + 0.5)));
  }
  return sizes;
}

}  // namespace emfvtest
