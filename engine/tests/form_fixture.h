// A fixture that writes a form file into a temporary settings folder and runs it through
// the counting pass, the table allocation and the reading pass, as AllocInitialize and READ do.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/form.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "testing/temp_home.h"

namespace formtest {

// Value of numeric token i in the generated lines: distinct, and recognisable in a failure.
inline int V(int i) { return 100 + i; }

// "kind" followed by tokens 1..last: token i is V(i) unless overridden.
inline std::string MakeLine(const std::string& kind, int last,
                            const std::map<int, std::string>& over = {}) {
  std::string line = kind;
  for (int i = 1; i <= last; ++i) {
    auto it = over.find(i);
    line += " " + (it != over.end() ? it->second : std::to_string(V(i)));
  }
  return line;
}

class FormTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    engine::ResetEngineStatus();
    engine::ResetSearchPath();
    ASSERT_EQ(engine::AllocSepaBuff(), 0);
  }
  void TearDown() override {
    engine::FreeFormTables();
    engine::FreeSepaBuff();
    engine::ResetEngineStatus();
    engine::ResetSearchPath();
    engine::Tables().page = engine::PageRecord{};
  }
  std::string Write(const std::string& text, const std::string& name = "F.FRM") {
    home.WriteIni(name, text);
    return home.Path(name);
  }
  // Counts, allocates and reads; returns ReadFormDefinition's result (or -99 when the
  // counting or allocation failed).
  int Load(const std::string& text) {
    path_ = Write(text);
    engine::ResetEngineStatus();
    if (engine::GetShosikiInfo(path_.c_str(), &counts) != 1) return -99;
    if (!engine::AllocFormTables(counts)) return -99;
    return engine::ReadFormDefinition(path_.c_str());
  }
  engine::EngineTables& T() { return engine::Tables(); }
  engine::FormCounts counts{};
  std::string path_;
};

}  // namespace formtest
