// The hand-made tables of page_fixture.h with attribute entries made by the engine itself
// (ATTR/ATTN append through the engine's memory blocks), freed again after each test.
#pragma once
#include <string>
#include <vector>

#include "engine/attributes.h"
#include "engine/engine.h"
#include "engine/formula_binding.h"
#include "engine/memory_blocks.h"
#include "page_fixture.h"

namespace attrtest {

class AttrTest : public pagetest::PageTest {
 protected:
  void SetUp() override {
    pagetest::PageTest::SetUp();
    // Another suite may have replaced every verb action.
    engine::RegisterAttributeCommands();
    engine::RegisterFormulaBinding();
  }
  void TearDown() override {
    for (engine::FieldSlot& s : slots_) {
      engine::GMemFree(s.Attrs);
      s.Attrs = nullptr;
      s.AttrCount = 0;
    }
    pagetest::PageTest::TearDown();
  }
  // Runs one command text through the interpreter; returns the status.
  int Run(const std::string& text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    engine::ResetEngineStatus();
    engine::CommandExe(static_cast<int>(text.size()), buf.data());
    return engine::EngineStatus();
  }
  std::vector<std::string> EntriesOf(int slot) {
    std::vector<std::string> out;
    const engine::FieldSlot& s = slots_[slot];
    for (int e = 0; s.Attrs && e < s.AttrCount; ++e) out.push_back(s.Attrs[e]);
    return out;
  }
};

}  // namespace attrtest
