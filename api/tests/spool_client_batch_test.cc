// Batching of the field-output calls: collected after KySetForm modes 0 and 1 (unless the
// server's flag forbids it), sent as one message per 40960 bytes, ahead of any call that is
// not batched and ahead of the quit; a batch the server refuses is reported by the next
// call.
#include <string>
#include <vector>

#include "spool_client_fixture.h"

namespace sctest {
namespace {

using namespace printapi;

class SpoolBatchTest : public SpoolClientTest {
 protected:
  // Connects and loads a form in mode; the form's message is forgotten.
  int Open(int mode, uint32_t no_batch_flag = 0) {
    SpoolPeer::Script s;
    s.flag = no_batch_flag;
    peer.Set(4, s);
    int h = Connect();
    EXPECT_GE(h, 0);
    EXPECT_EQ(KySetFormRemote(h, "a.frm", mode), 0);
    Sent(1);
    peer.Clear();
    return h;
  }
  static std::string SOut(int h, const std::string& field, const std::string& text) {
    return Bytes::Head(6, h).Field(field, 31).Z(text).Total(44 + text.size());
  }
};

TEST_F(SpoolBatchTest, FieldCallsWaitForThePageEnd) {
  int h = Open(0);
  EXPECT_EQ(KysOutRemote(h, "A", "1"), 0);
  EXPECT_EQ(KysOutRemote(h, "B", "22"), 0);
  EXPECT_EQ(KyiOutnRemote(h, "C", 2, 7), 0);
  usleep(50000);
  EXPECT_TRUE(peer.Messages().empty());
  EXPECT_EQ(KyEndPageRemote(h), 0);
  auto m = Sent(2);
  ASSERT_EQ(m.size(), 2u);
  std::string inner = SOut(h, "A", "1") + SOut(h, "B", "22") +
                      Bytes::Head(12, h).Field("C", 32).I32(2).I32(7).Total(52);
  EXPECT_EQ(Hex(m[0]), Hex(Bytes::Head(53, 3).Raw(inner).Total(12 + inner.size())));
  EXPECT_EQ(m[1], Bytes::Head(5, h).Total(12));
}

// Sub-form and record boundaries send the batch too; so does every call that is not batched,
// so nothing overtakes field data given before it; and so does the quit.
TEST_F(SpoolBatchTest, EveryUnbatchedCallAndTheQuitSendTheBatchFirst) {
  struct Row {
    const char* name;
    std::function<int(int)> call;
    uint8_t id;
  };
  const std::vector<Row> rows = {
      {"SetSubForm", [](int h) { return KySetSubFormRemote(h, "S"); }, 40},
      {"SetRecord", [](int h) { return KySetRecordRemote(h, "R", 1); }, 41},
      {"Attribute", [](int h) { return KyAttributeRemote(h, "A", "Bold=1"); }, 35},
      {"GetManageNum", [](int h) { return KyGetManageNumRemote(h); }, 52},
      {"Quit", [](int h) { return KyQuitRemote(h); }, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ResetClient();
    peer.Clear();
    int h = Open(1);
    EXPECT_EQ(KysOutRemote(h, "A", "x"), 0);
    EXPECT_EQ(r.call(h), 0);
    auto m = Sent(2);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0][4], 53);
    EXPECT_EQ(SplitBatch(m[0]), std::vector<std::string>{SOut(h, "A", "x")});
    EXPECT_EQ(static_cast<uint8_t>(m[1][4]), r.id);
  }
}

TEST_F(SpoolBatchTest, NotBatchedWhenTheServerSaysSoOrTheModeIsNotZeroOrOne) {
  struct Row {
    int mode;
    uint32_t flag;
  };
  for (Row r : {Row{0, 1}, Row{2, 0}, Row{'R', 0}, Row{7, 0}}) {
    SCOPED_TRACE(r.mode);
    ResetClient();
    peer.Clear();
    int h = Open(r.mode, r.flag);
    EXPECT_EQ(KysOutRemote(h, "A", "x"), 0);
    auto m = Sent(1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], SOut(h, "A", "x"));
  }
}

// Messages of 10237 bytes: three fill 12 + 30711 bytes, a fourth would make exactly 40960,
// so the three go first.
TEST_F(SpoolBatchTest, ABatchThatWouldReachExactly40960IsSentFirst) {
  int h = Open(0);
  std::string text(10237 - 44, 't');
  for (int i = 0; i < 4; ++i) EXPECT_EQ(KysOutRemote(h, "A", text.c_str()), 0);
  auto m = Sent(1);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(ReadLe32(m[0], 0), 12u + 3 * 10237);
  EXPECT_EQ(ReadLe32(m[0], 8), 3u);
  EXPECT_EQ(KyEndPageRemote(h), 0);
  m = Sent(3);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(ReadLe32(m[1], 8), 1u);
}

// 2,000 integer calls (48 bytes each): every batch is as full as the rule allows, under
// 40960 bytes, and together they carry every call once, in order.
TEST_F(SpoolBatchTest, OneMessagePer40960Bytes) {
  int h = Open(0);
  const int kCalls = 2000;
  for (int i = 0; i < kCalls; ++i) ASSERT_EQ(KyiOutRemote(h, "N", i), 0);
  EXPECT_EQ(KyEndPageRemote(h), 0);
  // 853 messages per batch: 12 + 853 * 48 = 40956; one more would pass 40960.
  const size_t kBatches = (kCalls + 852) / 853;
  auto m = Sent(kBatches + 1);
  ASSERT_EQ(m.size(), kBatches + 1);
  int next = 0;
  for (size_t b = 0; b < kBatches; ++b) {
    ASSERT_EQ(m[b][4], 53);
    uint32_t used = ReadLe32(m[b], 0);
    EXPECT_LT(used, 40960u);
    if (b + 1 < kBatches) {
      EXPECT_GE(used + 48, 40960u);
    }
    for (const std::string& inner : SplitBatch(m[b]))
      EXPECT_EQ(inner, Bytes::Head(7, h).Field("N", 32).I32(next++).Total(48));
  }
  EXPECT_EQ(next, kCalls);
  EXPECT_EQ(m.back()[4], 5);
}

// A message that an empty batch cannot hold goes on its own, after the batch before it.
TEST_F(SpoolBatchTest, AMessageTooLargeForTheBatchGoesAlone) {
  int h = Open(0);
  EXPECT_EQ(KysOutRemote(h, "A", "x"), 0);
  std::string big(40948 - 44, 'b');
  EXPECT_EQ(KysOutRemote(h, "B", big.c_str()), 0);
  auto m = Sent(2);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0][4], 53);
  EXPECT_EQ(m[1], SOut(h, "B", big));
}

TEST_F(SpoolBatchTest, ARefusedBatchIsReportedByTheNextCall) {
  SpoolPeer::Script refuse;
  refuse.result = -5;
  peer.Set(53, refuse);
  int h = Open(0);
  EXPECT_EQ(KysOutRemote(h, "A", "x"), 0);
  EXPECT_EQ(KyEndPageRemote(h), -5);
  EXPECT_EQ(Sent(2).size(), 2u);
  EXPECT_EQ(KyTestRemote(h), 0);
}

}  // namespace
}  // namespace sctest
