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

// The 133 element codes of a Japanese postal barcode of data as zint draws it (its --dump
// of the three rows: 0 full bar, 1 upper, 2 lower, 3 timing, 4 no bar); empty when zint gives
// no three rows of that length.
std::vector<int> ZintPostalCodes(const std::string& data);

// A systemd unit as cmake --install writes it: the install script of one build folder
// (its cmake_install.cmake) run for prefix, then systemd-analyze verify and security
// (offline) of prefix/lib/systemd/system/<unit>. problems is empty when the unit names
// prefix/bin/<program>, passes verify, and its exposure is in the "OK" band or better;
// else it says what failed, with the tools' output.
struct UnitCheck {
  std::string problems;
  std::string exposure;  // security's overall line
};
UnitCheck InstallAndCheckUnit(const std::string& cmake, const std::string& install_script,
                              const std::string& prefix, const std::string& unit,
                              const std::string& program);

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
