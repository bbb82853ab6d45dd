// The output stages between EscBuffWrite and the print-buffer records: the first pushed stage
// is the last to see the bytes, a framing's own bytes go on to the stages after it (never back
// into it), a counter behind a framing counts the framed bytes, and a stage taken out or
// destroyed leaves the chain joined. The bytes are read where they leave the last stage (the
// build's routing hook).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/output_stage.h"
#include "engine/writer.h"

namespace {

std::string g_stage_records;

bool StageRecords(int length, const void* bytes) {
  g_stage_records.append(static_cast<const char*>(bytes), static_cast<size_t>(length));
  return true;
}

// Wraps every write as "<tag" bytes ">", the header and trailer passed on as writes of their own.
class Bracket final : public engine::OutputStage {
 public:
  explicit Bracket(std::string tag) : tag_(std::move(tag)) {}
  void Write(const uint8_t* bytes, size_t length) override {
    ++writes;
    const std::string open = "<" + tag_;
    Pass(open.data(), open.size());
    Pass(bytes, length);
    Pass(">", 1);
  }
  int writes = 0;

 private:
  std::string tag_;
};

void Send(const std::string& s) { engine::EscBuffWrite(static_cast<int>(s.size()), s.data()); }

class OutputStages : public ::testing::Test {
 protected:
  void SetUp() override {
    build_.route_print_buffer = StageRecords;
    desc_.name = "stagetest";
    desc_.build = &build_;
    engine::RegisterBackend(&desc_);
    g_stage_records.clear();
  }
  void TearDown() override { engine::RegisterBackend(nullptr); }
  engine::EngineBuild build_;
  engine::BackendDescriptor desc_;
};

TEST_F(OutputStages, FramingsNestAndPassOnwardNeverBack) {
  Send("plain");
  EXPECT_EQ(g_stage_records, "plain");

  Bracket inner("i"), outer("o");
  engine::CountingStage count;
  engine::PushOutputStage(&count);  // last: counts what reaches the records
  engine::PushOutputStage(&inner);
  engine::PushOutputStage(&outer);
  engine::PushOutputStage(&outer);  // already in: stays where it is, no loop
  g_stage_records.clear();
  Send("ab");
  // outer wraps first; each of its three writes is wrapped by inner on the way.
  EXPECT_EQ(g_stage_records, "<i<o><iab><i>>");
  EXPECT_EQ(outer.writes, 1);
  EXPECT_EQ(inner.writes, 3);
  EXPECT_EQ(count.count(), g_stage_records.size());

  // Taken out of the middle, the chain joins around it.
  engine::RemoveOutputStage(&inner);
  EXPECT_FALSE(inner.linked());
  g_stage_records.clear();
  count.Reset();
  Send("c");
  EXPECT_EQ(g_stage_records, "<oc>");
  EXPECT_EQ(count.count(), 4u);
  // A stage out of the chain hands on straight to the records.
  engine::RemoveOutputStage(&outer);
  engine::RemoveOutputStage(&count);
  g_stage_records.clear();
  Send("d");
  EXPECT_EQ(g_stage_records, "d");
}

TEST_F(OutputStages, ADestroyedStageLeavesTheChain) {
  engine::CountingStage count;
  engine::PushOutputStage(&count);
  {
    auto framing = std::make_unique<Bracket>("x");
    engine::PushOutputStage(framing.get());
    Send("1");
  }
  Send("2");
  EXPECT_EQ(g_stage_records, "<x1>2");
  EXPECT_EQ(count.count(), 5u);
  // Writes of no bytes reach no stage.
  engine::EscBuffWrite(0, "z");
  engine::EscBuffWrite(1, nullptr);
  EXPECT_EQ(count.count(), 5u);
  engine::RemoveOutputStage(&count);
}

}  // namespace
