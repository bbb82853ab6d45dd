// The core fixture on the decimal model: numlib bound once per process through the real
// loader (as calcmpl binds it), texts shown as they stand, log lines collected.
#pragma once
#include <string>
#include <vector>

#include "core_fixture.h"
#include "numlib_binding.h"

namespace calctest {

class MplTest : public CoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  static fcl::NumlibBinding& Numlib();
  static std::vector<std::string> lines;  // every line written, debug or not
};

}  // namespace calctest
