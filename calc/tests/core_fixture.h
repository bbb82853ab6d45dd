// A fixture that compiles and runs formulas on the core with the double model, in a fresh
// settings folder, answering fields through the test callback.
#pragma once
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "calc/fcl.h"
#include "core.h"
#include "test_callback.h"
#include "testing/temp_home.h"

namespace calctest {

struct Outcome {
  uint16_t compile = 0, run = 0;
  std::string value;  // Show() of the result
  std::string code;
};

class CoreTest : public paxtest::HomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Re-reads the load-time settings after writing QZREPORT.INI.
  void Reload();
  void Ini(const std::string& text);
  Outcome Run(const std::string& formula);
  // Compile status alone, or the run's status when compiling worked.
  uint16_t Status(const std::string& formula);
  std::string Value(const std::string& formula);
  Callback cb;
  // The number build the fixture attaches (null: the double model) and how Show renders its
  // numbers.
  const fcl::NumberModel* model = nullptr;
  int number_mode = 0;
};

}  // namespace calctest
