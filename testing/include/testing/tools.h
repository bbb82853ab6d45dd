// Runs outside tools (gs, qpdf, pdftoppm, zbarimg, tiffinfo, python3) that read what the
// system writes. A missing tool fails the test under CI (CI set in the environment) and
// skips it elsewhere, so a developer machine without it still runs the rest.
#pragma once
#include <string>
#include <vector>

namespace paxtest {

struct ToolResult {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

bool HaveTool(const std::string& name);
// Runs argv[0] (looked up on PATH) with the rest as arguments; stdin_data is fed to it.
ToolResult RunTool(const std::vector<std::string>& argv, const std::string& stdin_data = "");

// systemd-analyze verify of an installed unit, with the program of its ExecStart line (up to
// the first space) replaced by program (the built one); the copy is written into folder.
ToolResult VerifyUnit(const std::string& unit_path, const std::string& program,
                      const std::string& folder);

struct ZbarSymbol {
  std::string type;  // as zbarimg names it: "QR-Code", "EAN-13", ...
  std::string data;
};
// Reads every image with one zbarimg run (its start costs far more than scanning a small
// image): per image, in order, the symbols found there. options go before the images.
std::vector<std::vector<ZbarSymbol>> ZbarFiles(const std::vector<std::string>& images,
                                               const std::vector<std::string>& options = {});

}  // namespace paxtest

// Use at the top of a test: fails in CI, skips elsewhere, when the tool is absent.
#define PAXTEST_REQUIRE_TOOL(name)                                           \
  do {                                                                       \
    if (!::paxtest::HaveTool(name)) {                                        \
      if (getenv("CI")) FAIL() << "required tool missing: " << (name);      \
      GTEST_SKIP() << "tool not installed: " << (name);                      \
    }                                                                        \
  } while (0)
