// A server that answers garbage, closes in the middle of a reply or never answers: every
// call ends with its status within the reply time-out (2 s here), the link counts as
// broken, later calls send nothing, and the quit still frees the connection. Information
// replies are read within what arrived and within the caller's buffer.
#include <cstring>
#include <string>
#include <vector>

#include "spool_client_fixture.h"

namespace sctest {
namespace {

using namespace printapi;

// Generous against the 2 s time-out: only a hang fails it.
constexpr long kBoundMs = 10000;

struct FaultCase {
  const char* name;
  Answer answer;
  uint8_t id;
  std::function<int(int)> call;
  int expected;
};

class SpoolFaultTest : public SpoolClientTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SpoolFaultTest, StatusWithinTheTimeOutThenTheLinkIsBroken) {
  const FaultCase& c = GetParam();
  SpoolPeer::Script s;
  s.answer = c.answer;
  peer.Set(c.id, s);
  int h = Connect();
  ASSERT_GE(h, 0);
  int result = 0;
  EXPECT_LT(Millis([&] { result = c.call(h); }), kBoundMs);
  EXPECT_EQ(result, c.expected);
  peer.Clear();
  EXPECT_EQ(KyTestRemote(h), -777);
  EXPECT_EQ(KyGetManageNumRemote(h), -1);
  EXPECT_EQ(KysOutRemote(h, "A", "x"), -777);
  EXPECT_EQ(KyQuitRemote(h), -777);
  usleep(50000);
  EXPECT_TRUE(peer.Messages().empty());
  // The broken connection was closed and its row freed all the same.
  EXPECT_EQ(KyTestRemote(h), -777);
  EXPECT_EQ(peer.WaitClosed(1), 1);
  // The next connect starts afresh.
  int h2 = Connect();
  ASSERT_GE(h2, 0);
  EXPECT_EQ(KyTestRemote(h2), 0);
}

FieldInfo g_fields[4];

const FaultCase kFaults[] = {
    {"GarbageA", Answer::kGarbage, 5, [](int h) { return KyEndPageRemote(h); }, -999},
    {"ClosedA", Answer::kCloseMidReply, 5, [](int h) { return KyEndPageRemote(h); }, -999},
    {"SilentA", Answer::kSilent, 5, [](int h) { return KyEndPageRemote(h); }, -999},
    {"GarbageB", Answer::kGarbage, 52, [](int h) { return KyGetManageNumRemote(h); }, -1},
    {"ClosedB", Answer::kCloseMidReply, 52, [](int h) { return KyGetManageNumRemote(h); }, -1},
    {"SilentB", Answer::kSilent, 52, [](int h) { return KyGetManageNumRemote(h); }, -1},
    {"SilentInfo", Answer::kSilent, 46,
     [](int h) { return KyGetFieldInfoRemote(h, nullptr, nullptr, g_fields); }, -999},
    {"ClosedInfo", Answer::kCloseMidReply, 46,
     [](int h) { return KyGetFieldInfoRemote(h, nullptr, nullptr, g_fields); }, -999},
};

INSTANTIATE_TEST_SUITE_P(Peer, SpoolFaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& i) {
                           return std::string(i.param.name);
                         });

// A batch the server does not answer: the field call that filled it gets -999 in time.
TEST_F(SpoolClientTest, AnUnansweredBatchEndsInTime) {
  SpoolPeer::Script silent;
  silent.answer = Answer::kSilent;
  peer.Set(53, silent);
  int h = Connect();
  ASSERT_EQ(KySetFormRemote(h, "a.frm", 0), 0);
  std::string text(20000, 't');
  EXPECT_EQ(KysOutRemote(h, "A", text.c_str()), 0);
  int result = 0;
  EXPECT_LT(Millis([&] {
              KysOutRemote(h, "A", text.c_str());
              result = KysOutRemote(h, "A", text.c_str());
            }),
            kBoundMs);
  EXPECT_EQ(result, -999);
}

// A hello that is not answered properly fails the connect with -153, remote mode off.
TEST_F(SpoolClientTest, AHelloNotAnsweredFailsTheConnect) {
  for (Answer a : {Answer::kGarbage, Answer::kCloseMidReply, Answer::kSilent}) {
    ResetClient();
    SpoolPeer::Script s;
    s.answer = a;
    peer.Set(1, s);
    int result = 0;
    EXPECT_LT(Millis([&] { result = ConnectSpoolServer(); }), kBoundMs);
    EXPECT_EQ(result, -153);
    EXPECT_FALSE(RemoteMode());
  }
}

// A plain reply longer than 16 bytes is read to its end: the next reply is still in step.
TEST_F(SpoolClientTest, ALongPlainReplyIsReadToItsEnd) {
  SpoolPeer::Script s;
  s.result = 3;
  s.payload = std::string(500, 'x');
  peer.Set(16, s);
  int h = Connect();
  EXPECT_EQ(KyTestRemote(h), 3);
  EXPECT_EQ(KyEndPageRemote(h), 0);
}

class SpoolInfoTest : public SpoolClientTest {
 protected:
  int Reply(uint8_t id, int32_t result, const std::string& payload, int64_t claimed = -1) {
    SpoolPeer::Script s;
    s.result = result;
    s.payload = payload;
    s.claimed = claimed;
    peer.Set(id, s);
    return Connect();
  }
};

// The attribute text: at most 255 bytes and a NUL in the caller's 256 bytes.
TEST_F(SpoolInfoTest, AttributeTextIsBoundedByTheCallersBuffer) {
  int h = Reply(37, 0, std::string(1500, 'A'));
  char out[300];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(KyGetAttributeRemote(h, "F", "Size", out), 0);
  EXPECT_EQ(std::string(out), std::string(255, 'A'));
  EXPECT_EQ(out[256], '#');
}

// The print flags: (length - 15) bytes, but never more than arrived nor than the result's
// count of flags and a NUL; a length far beyond the 10240-byte buffer is read and dropped.
TEST_F(SpoolInfoTest, PrintFlagsAreBoundedByWhatArrivedAndByTheResult) {
  struct Row {
    const char* name;
    int32_t result;
    std::string payload;
    int64_t claimed;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"exact", 3, "101" + std::string(3, '\0'), -1, "101"},
      {"claims more than its result", 2, std::string(4000, '1'), -1, "11"},
      {"claims more than arrived", 50, "1111", 12 + 4 + 30000, ""},
      {"beyond the buffer", 20000, std::string(12000, '1'), -1, std::string(10240 - 12, '1')},
      {"shorter than 15", 5, "", 14, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ResetClient();
    int h = Reply(39, r.result, r.payload, r.claimed);
    std::vector<char> out(20000, '#');
    int result = KyGetPrintFlagRemote(h, out.data());
    if (r.claimed > 12 + 4 + 1000) {
      // The server never sends what it claimed: the time-out ends the read.
      EXPECT_EQ(result, -999);
      EXPECT_EQ(out[0], '#');
      continue;
    }
    EXPECT_EQ(result, r.result);
    EXPECT_EQ(std::string(out.data()), r.expected);
    EXPECT_EQ(out[r.expected.size() + 1], '#');
    EXPECT_EQ(KyTestRemote(h), 0);  // still in step
  }
}

// The form record from explicit offsets; a short reply leaves zeros, texts always end.
TEST_F(SpoolInfoTest, FormInfoIsReadFieldByField) {
  std::string p(424, '\0');
  auto put = [&](size_t at, uint32_t v) { p.replace(at, 4, Le32(v)); };
  put(0, 3);
  put(28, 2);
  p.replace(32, 5, "TITLE");
  p.replace(92, 60, std::string(60, 'T'));  // no NUL inside its field
  put(160, 2970);
  p.replace(164, 5, "NEXT1");
  put(420, 7);
  int h = Reply(42, 0, p);
  FormInfo fi;
  std::memset(&fi, 0x55, sizeof fi);
  EXPECT_EQ(KyGetFormInfoRemote(h, &fi), 0);
  EXPECT_EQ(fi.Size, 3);
  EXPECT_EQ(fi.Parts, 2);
  EXPECT_STREQ(fi.Title, "TITLE");
  EXPECT_EQ(std::string(fi.Title2), std::string(59, 'T'));
  EXPECT_EQ(fi.PaperLength, 2970);
  EXPECT_STREQ(fi.NextForm, "NEXT1");
  EXPECT_EQ(fi.NextFormMode, 7);

  ResetClient();
  h = Reply(42, 0, p.substr(0, 34));
  std::memset(&fi, 0x55, sizeof fi);
  EXPECT_EQ(KyGetFormInfoRemote(h, &fi), 0);
  EXPECT_EQ(fi.Size, 3);
  EXPECT_STREQ(fi.Title, "TI");
  EXPECT_EQ(fi.NextFormMode, 0);
  EXPECT_STREQ(fi.NextForm, "");
}

std::string SubFormRecord(const std::string& name, const std::string& link, int32_t w, int32_t h,
                          int64_t len_override = -1) {
  std::string item = Le32(0xDEADBEEF) + Le32(0xDEADBEEF) + Le32(static_cast<uint32_t>(w)) +
                     Le32(static_cast<uint32_t>(h)) + Le32(9);
  std::string body = item + Le32(static_cast<uint32_t>(name.size())) +
                     Le32(static_cast<uint32_t>(link.size())) + name + std::string(1, '\0') + link +
                     std::string(1, '\0');
  uint32_t len = static_cast<uint32_t>(4 + body.size());
  return Le32(len_override >= 0 ? static_cast<uint32_t>(len_override) : len) + body;
}

TEST_F(SpoolInfoTest, SubFormRecordsBecomeItemsWithTheirTexts) {
  int h = Reply(43, 2, SubFormRecord("HEAD", "", 100, 20) + SubFormRecord("BODY", "HEAD", 50, 8));
  SubFormInfo out[2] = {};
  EXPECT_EQ(KyGetSubFormNameRemote(h, out), 2);
  EXPECT_STREQ(out[0].Name, "HEAD");
  EXPECT_STREQ(out[0].LinkName, "");
  EXPECT_EQ(out[0].Width, 100);
  EXPECT_EQ(out[0].StoredValue, 9u);
  EXPECT_STREQ(out[1].Name, "BODY");
  EXPECT_STREQ(out[1].LinkName, "HEAD");
  EXPECT_EQ(out[1].Height, 8);
}

// Record lengths and text lengths that do not fit what arrived give -999, never a read
// past the reply.
TEST_F(SpoolInfoTest, DamagedRecordsAreRefused) {
  struct Row {
    const char* name;
    int32_t result;
    std::string payload;
  };
  std::string good = SubFormRecord("HEAD", "L", 1, 1);
  std::string long_text = good;
  long_text.replace(24, 4, Le32(5000));  // text 1 longer than its record
  const std::vector<Row> rows = {
      {"more counted than sent", 3, good + good},
      {"record length past the end", 1, SubFormRecord("HEAD", "L", 1, 1, 100000)},
      {"record length below its fixed part", 1, SubFormRecord("HEAD", "L", 1, 1, 8)},
      {"text longer than its record", 1, long_text},
      {"zero length", 2, good + Le32(0) + std::string(40, '\0')},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ResetClient();
    int h = Reply(43, r.result, r.payload);
    SubFormInfo out[4] = {};
    EXPECT_EQ(KyGetSubFormNameRemote(h, out), -999);
    EXPECT_EQ(KyTestRemote(h), 0);  // the stream is still in step
  }
}

// The caller sizes its array by the count-only answer: a fill that answers more items than
// that writes only as many, and says how many it wrote.
TEST_F(SpoolInfoTest, FillNeverWritesPastTheCountTheCallerWasGiven) {
  int h = Reply(43, 1, "");
  EXPECT_EQ(KyGetSubFormNameRemote(h, nullptr), 1);
  SpoolPeer::Script s;
  s.result = 3;
  s.payload = SubFormRecord("A", "", 1, 1) + SubFormRecord("B", "", 2, 2) + SubFormRecord("C", "", 3, 3);
  peer.Set(43, s);
  SubFormInfo out[2] = {};
  out[1].Width = 77;
  EXPECT_EQ(KyGetSubFormNameRemote(h, out), 1);
  EXPECT_STREQ(out[0].Name, "A");
  EXPECT_EQ(out[1].Width, 77);
  EXPECT_EQ(out[1].Name, nullptr);
  EXPECT_EQ(KyTestRemote(h), 0);  // the rest of the reply was read: still in step

  // Counts belong to their arguments: another sub-form's records are not bounded by them.
  std::string item = Le32(0) + Le32(4) + Le32(300) + Le32(40) + Le32(1);
  std::string rec = item + Le32(1) + "R" + std::string(1, '\0');
  rec = Le32(static_cast<uint32_t>(4 + rec.size())) + rec;
  s.result = 1;
  s.payload = "";
  peer.Set(44, s);
  EXPECT_EQ(KyGetRecordInfoRemote(h, "S1", nullptr), 1);
  s.result = 2;
  s.payload = rec + rec;
  peer.Set(44, s);
  RecordInfo ri[2] = {};
  EXPECT_EQ(KyGetRecordInfoRemote(h, "S1", ri), 1);
  EXPECT_EQ(ri[1].Name, nullptr);
  EXPECT_EQ(KyGetRecordInfoRemote(h, "S2", ri), 2);
  EXPECT_STREQ(ri[1].Name, "R");
}

TEST_F(SpoolInfoTest, RecordAndFieldRecordsMapTheirTexts) {
  std::string item = Le32(0) + Le32(4) + Le32(300) + Le32(40) + Le32(1);
  std::string rec = item + Le32(3) + "REC" + std::string(1, '\0');
  int h = Reply(44, 1, Le32(static_cast<uint32_t>(4 + rec.size())) + rec);
  RecordInfo ri[1] = {};
  EXPECT_EQ(KyGetRecordInfoRemote(h, "S", ri), 1);
  EXPECT_STREQ(ri[0].Name, "REC");
  EXPECT_EQ(ri[0].Flags, 4);
  EXPECT_EQ(ri[0].Width, 300);
  EXPECT_EQ(ri[0].Owner, 1);

  ResetClient();
  std::string fitem = Le32(0);
  for (uint32_t v = 1; v <= 9; ++v) fitem += Le32(v * 11);
  fitem += std::string(24, '\xEE');  // the six text pointers of the wire item
  const char* texts[7] = {"NAME", "LINK", "REC", "CALC", "EDIT", "HDR", "COM"};
  std::string lens, body;
  for (const char* t : texts) {
    lens += Le32(static_cast<uint32_t>(std::strlen(t)));
    body += std::string(t) + std::string(1, '\0');
  }
  std::string frec = fitem + lens + body;
  h = Reply(46, 1, Le32(static_cast<uint32_t>(4 + frec.size())) + frec);
  FieldInfo fi[1] = {};
  EXPECT_EQ(KyGetFieldInfoRemote(h, "S", "R", fi), 1);
  EXPECT_STREQ(fi[0].Name, "NAME");
  EXPECT_STREQ(fi[0].LinkField, "LINK");
  EXPECT_STREQ(fi[0].Rec, "REC");
  EXPECT_STREQ(fi[0].Calc, "CALC");
  EXPECT_STREQ(fi[0].Edit, "EDIT");
  EXPECT_STREQ(fi[0].Hdr, "HDR");
  EXPECT_STREQ(fi[0].Com, "COM");
  EXPECT_EQ(fi[0].Flg, 11);
  EXPECT_EQ(fi[0].Kind, 99);
  // The texts live until the next form.
  EXPECT_EQ(KySetFormRemote(h, "a.frm", 2), 0);
  EXPECT_TRUE(spool::Client().reply_texts.empty());
}

}  // namespace
}  // namespace sctest
