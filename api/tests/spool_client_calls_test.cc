// Every remote counterpart's message, byte for byte against the protocol tables, and the
// server's result passed back. Each case runs on a fresh connection (form mode unset, so
// the field calls go unbatched).
#include <string>
#include <vector>

#include "platform/process.h"
#include "spool_client_fixture.h"

namespace sctest {
namespace {

using namespace printapi;

// One row of the protocol table: a client call, paired with the exact message it must put on the
// wire. The handle is known only once a test has connected, so call and expected are both
// functions of it and are run with the same value. Rows whose message carries no handle leave the
// parameter unnamed.
struct CallCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores. That is why two rows for one message differ here, as
  // SetSubForm and SetSubFormNull do for id 40.
  const char* name;
  // Selects which message the peer answers with the scripted result, and gives that result its
  // value. It is not itself compared with the message sent; the id byte is checked through the
  // literal that expected passes to Head or ShortHead.
  uint8_t id;
  // Must return the server's result as the client hands it back. A call without a result has to
  // produce 1000 + id itself, as the DebugPrint row does by turning true into 1068.
  std::function<int(int h)> call;
  // Builds the wanted bytes from literals and not from the client's own code, so a changed layout
  // shows up as a difference. The number given to Total is the length of the whole message, head
  // included: iOut has 12 bytes of head, a 32-byte field and a 4-byte number, which makes 48.
  std::function<std::string(int h)> expected;
};

// The information block of PrintStart4PM, filled with a pattern in place of real content. The call
// and the expected message each build their own copy, so the result must depend on nothing but the
// position.
std::string DocInfo() {
  std::string info(336, '\0');
  // The value is cut to one byte: index 0 gives 1, index 1 gives 8, and index 37 gives 260, kept
  // as 4. Neighbouring bytes differ, so a shifted copy is noticed. Index 73 gives 512, kept as 0,
  // so a copy that treated the block as text would stop there instead of carrying all 336 bytes.
  for (size_t i = 0; i < info.size(); ++i) info[i] = static_cast<char>(i * 7 + 1);
  return info;
}

// The table is handed out by reference from a function, so it is built on first use and does not
// depend on the order in which static objects are initialised.
const std::vector<CallCase>& Cases() {
  using B = Bytes;
  // The lambdas capture nothing, so a row holds no state from one test to the next, and the order
  // of rows has no effect on the results; Quit may stand anywhere. Where a row passes null for an
  // output, only the request and the returned number are checked. Null sub-form and record names
  // are expected on the wire as the text (Null), not as an empty text.
  static const std::vector<CallCase> cases = {
      {"SetPrinter", 3, [](int h) { return KySetPrinterRemote(h, "LIPS4", "LPT1:"); },
       [](int h) { return B::Head(3, h).Field("LIPS4", 21).Z("LPT1:").Total(36 + 5); }},
      {"SetForm", 4, [](int h) { return KySetFormRemote(h, "a.frm", 2); },
       [](int h) { return B::Head(4, h).I32(2).Z("a.frm").Total(20 + 5); }},
      {"EndPage", 5, [](int h) { return KyEndPageRemote(h); },
       [](int h) { return B::Head(5, h).Total(12); }},
      {"sOut", 6, [](int h) { return KysOutRemote(h, "F1", "abc"); },
       [](int h) { return B::Head(6, h).Field("F1", 31).Z("abc").Total(44 + 3); }},
      {"iOut", 7, [](int h) { return KyiOutRemote(h, "F1", -7); },
       [](int h) { return B::Head(7, h).Field("F1", 32).I32(-7).Total(48); }},
      {"lOut", 8, [](int h) { return KylOutRemote(h, "F1", 123456); },
       [](int h) { return B::Head(8, h).Field("F1", 32).I32(123456).Total(48); }},
      {"rOut", 9, [](int h) { return KyrOutRemote(h, "F1", 1.5); },
       [](int h) { return B::Head(9, h).Field("F1", 32).Zeros(4).F64(1.5).Total(56); }},
      {"rOutl", 10, [](int h) { return KyrOutlRemote(h, "F1", -0.25); },
       [](int h) { return B::Head(10, h).Field("F1", 32).Zeros(4).F64(-0.25).Total(56); }},
      {"sOutn", 11, [](int h) { return KysOutnRemote(h, "F1", 3, "xy"); },
       [](int h) { return B::Head(11, h).Field("F1", 32).I32(3).Z("xy").Total(52 + 2); }},
      {"iOutn", 12, [](int h) { return KyiOutnRemote(h, "F1", 3, 9); },
       [](int h) { return B::Head(12, h).Field("F1", 32).I32(3).I32(9).Total(52); }},
      // KylOutn is id 13 and KyiOutn 12, not the other way round.
      {"lOutn", 13, [](int h) { return KylOutnRemote(h, "F1", 4, 10); },
       [](int h) { return B::Head(13, h).Field("F1", 32).I32(4).I32(10).Total(52); }},
      {"rOutn", 14, [](int h) { return KyrOutnRemote(h, "F1", 3, 2.25); },
       [](int h) { return B::Head(14, h).Field("F1", 32).I32(3).F64(2.25).Total(56); }},
      {"rOutnl", 15, [](int h) { return KyrOutnlRemote(h, "F1", 5, 1e10); },
       [](int h) { return B::Head(15, h).Field("F1", 32).I32(5).F64(1e10).Total(56); }},
      {"Test", 16, [](int h) { return KyTestRemote(h); },
       [](int h) { return B::Head(16, h).Total(12); }},
      {"Adjust", 17, [](int h) { return KyAdjustRemote(h, 5, -6); },
       [](int h) { return B::Head(17, h).I32(5).I32(-6).Total(20); }},
      {"Adjustd", 18, [](int h) { return KyAdjustdRemote(h, "f.frm", 5, 6); },
       [](int h) { return B::Head(18, h).I32(5).I32(6).Z("f.frm").Total(24 + 5); }},
      {"Adjustm", 19, [](int h) { return KyAdjustmRemote(h, "f.frm", -1, 2); },
       [](int h) { return B::Head(19, h).I32(-1).I32(2).Z("f.frm").Total(24 + 5); }},
      {"Comout", 20, [](int h) { return KyComoutRemote(h, "/{X}/"); },
       [](int h) { return B::Head(20, h).Z("/{X}/").Total(16 + 5); }},
      {"Copy", 21, [](int h) { return KyCopyRemote(h, 3); },
       [](int h) { return B::Head(21, h).I32(3).Total(16); }},
      {"Page", 22, [](int h) { return KyPageRemote(h, "1-3"); },
       [](int h) { return B::Head(22, h).Z("1-3").Total(16 + 3); }},
      {"GetStatus", 23, [](int h) { return KyGetStatusRemote(h); },
       [](int h) { return B::Head(23, h).Total(12); }},
      {"SeqOut", 24, [](int h) { return KySeqOutRemote(h, "seq"); },
       [](int h) { return B::Head(24, h).Z("seq").Total(16 + 3); }},
      {"Stack", 25, [](int h) { return KyStackRemote(h); },
       [](int h) { return B::Head(25, h).Total(12); }},
      {"StackOut", 26, [](int h) { return KyStackOutRemote(h); },
       [](int h) { return B::Head(26, h).Total(12); }},
      {"StartSendFax", 27, [](int h) { return KyStartSendFaxRemote(h, "name", "0123"); },
       [](int h) { return B::Head(27, h).U32(4).U32(4).Z("name").Z("0123").Total(25 + 4 + 4); }},
      {"EndSendFax", 28, [](int h) { return KyEndSendFaxRemote(h); },
       [](int h) { return B::Head(28, h).Total(12); }},
      {"EnablePreview", 29, [](int h) { return KyEnablePreviewRemote(h, 1, 0); },
       [](int h) { return B::Head(29, h).I32(1).I32(0).Total(20); }},
      {"PreviewStartPage", 30, [](int h) { return KyPreviewStartPageRemote(h); },
       [](int h) { return B::Head(30, h).Total(12); }},
      {"PreviewEndPage", 31, [](int h) { return KyPreviewEndPageRemote(h); },
       [](int h) { return B::Head(31, h).Total(12); }},
      // The mode stands where the handle would.
      {"SetSpoolMode", 32, [](int) { return KySetSpoolModeRemote(1); },
       [](int) { return B::Head(32, 1).Total(12); }},
      {"SetPageCount", 33, [](int h) { return KySetPageCountRemote(h, 2, 5); },
       [](int h) { return B::Head(33, h).I32(2).I32(5).Total(20); }},
      {"PaperEject", 34, [](int h) { return KyPaperEjectRemote(h); },
       [](int h) { return B::Head(34, h).Total(12); }},
      {"Attribute", 35, [](int h) { return KyAttributeRemote(h, "F1", "Bold=1"); },
       [](int h) { return B::Head(35, h).Field("F1", 31).Z("Bold=1").Total(44 + 6); }},
      {"Attributen", 36, [](int h) { return KyAttributenRemote(h, "F1", 2, "Bold=1"); },
       [](int h) { return B::Head(36, h).Field("F1", 32).I32(2).Z("Bold=1").Total(52 + 6); }},
      {"GetAttribute", 37, [](int h) { return KyGetAttributeRemote(h, "F1", "Size", nullptr); },
       [](int h) { return B::Head(37, h).Field("F1", 31).Z("Size").Total(44 + 4); }},
      {"GetPrintFlag", 39, [](int h) { return KyGetPrintFlagRemote(h, nullptr); },
       [](int h) { return B::Head(39, h).Total(12); }},
      {"SetSubForm", 40, [](int h) { return KySetSubFormRemote(h, "SUB"); },
       [](int h) { return B::Head(40, h).Z("SUB").Total(16 + 3); }},
      {"SetSubFormNull", 40, [](int h) { return KySetSubFormRemote(h, nullptr); },
       [](int h) { return B::Head(40, h).Z("(Null)").Total(16 + 6); }},
      {"SetRecord", 41, [](int h) { return KySetRecordRemote(h, "REC", 2); },
       [](int h) { return B::Head(41, h).I32(2).Z("REC").Total(20 + 3); }},
      {"SetRecordNull", 41, [](int h) { return KySetRecordRemote(h, nullptr, 0); },
       [](int h) { return B::Head(41, h).I32(0).Z("(Null)").Total(20 + 6); }},
      {"GetFormInfo", 42, [](int h) { return KyGetFormInfoRemote(h, nullptr); },
       [](int h) { return B::Head(42, h).Total(12); }},
      // A null output asks for the count only.
      {"GetSubFormName", 43, [](int h) { return KyGetSubFormNameRemote(h, nullptr); },
       [](int h) { return B::Head(43, h).U32(1).Total(16); }},
      {"GetRecordInfo", 44, [](int h) { return KyGetRecordInfoRemote(h, "SUB", nullptr); },
       [](int h) { return B::Head(44, h).U32(1).Z("SUB").Total(20 + 3); }},
      {"CheckSpace", 45, [](int h) { return KyCheckSpaceRemote(h, "REC"); },
       [](int h) { return B::Head(45, h).Z("REC").Total(16 + 3); }},
      {"GetFieldInfo", 46, [](int h) { return KyGetFieldInfoRemote(h, "SUB", nullptr, nullptr); },
       [](int h) { return B::Head(46, h).U32(1).Field("SUB", 31).Z("(Null)").Total(81 + 3 + 6); }},
      {"AbortDoc", 47, [](int h) { return KyAbortDocRemote(h); },
       [](int h) { return B::Head(47, h).Total(12); }},
      // Calls 48 and 49: a 5-byte head.
      {"SetSpoolFileName", 48, [](int) { return KySetSpoolFileNameRemote("a.spl"); },
       [](int) { return B::ShortHead(48).Z("a.spl").Total(8 + 5); }},
      {"SetSpoolFileName2", 48, [](int h) { return KySetSpoolFileName2Remote(h, "a.spl"); },
       [](int) { return B::ShortHead(48).Z("a.spl").Total(8 + 5); }},
      {"SetDocName", 49, [](int) { return KySetDocNameRemote("doc"); },
       [](int) { return B::ShortHead(49).Z("doc").Total(8 + 3); }},
      {"SetDocName2", 49, [](int h) { return KySetDocName2Remote(h, "doc"); },
       [](int) { return B::ShortHead(49).Z("doc").Total(8 + 3); }},
      // The start page stands where the handle would.
      {"PrintStart4PM", 51,
       [](int h) {
         // A named string keeps the block alive until the call has returned.
         std::string info = DocInfo();
         return KyPrintStart4PMRemote(h, "d.doc", 2, 5, "LIPS4", "LPT1:", 77, "name", 3,
                                      info.data());
       },
       [](int) {
         // After the head come the end page 5, then 77 and 3, then the lengths of the four texts
         // without terminators: 5, 5, 5 and 4. The block and the texts follow in that same order,
         // the document name first. The fixed 383 is 12 bytes of head, 28 for the seven numbers,
         // 336 for the block and 7 more; the 19 characters of text bring the message to 402. The
         // connection's handle appears nowhere in it.
         return B::Head(51, 2)
             .I32(5)
             .U32(77)
             .I32(3)
             .U32(5)
             .U32(5)
             .U32(5)
             .U32(4)
             .Raw(DocInfo())
             .Z("d.doc")
             .Z("LIPS4")
             .Z("LPT1:")
             .Z("name")
             .Total(383 + 5 + 5 + 5 + 4);
       }},
      {"GetManageNum", 52, [](int h) { return KyGetManageNumRemote(h); },
       [](int h) { return B::Head(52, h).Total(12); }},
      {"SetOutputPrinter", 54, [](int h) { return KySetOutputPrinterRemote(h, "P1", 2); },
       [](int h) { return B::Head(54, h).I32(2).Z("P1").Total(20 + 2); }},
      {"SetDocumentSaveMode", 55,
       [](int h) { return KySetDocumentSaveModeRemote(h, 1, 2, "t", 3); },
       [](int h) { return B::Head(55, h).I32(1).I32(2).I32(3).Z("t").Total(28 + 1); }},
      {"SetOutputVPrinter", 56, [](int h) { return KySetOutputVPrinterRemote(h, "V", 0); },
       [](int h) { return B::Head(56, h).I32(0).Z("V").Total(20 + 1); }},
      {"SetOutputVPrinter2", 56, [](int h) { return KySetOutputVPrinterRemote(h, "V", 1); },
       [](int h) { return B::Head(56, h).I32(1).Z("V").Total(20 + 1); }},
      {"SetUserName", 57, [](int h) { return KySetUserNameRemote(h, "bob"); },
       [](int h) { return B::Head(57, h).Field("bob", 256).Total(268); }},
      // Empty: the process's own names.
      {"SetUserNameEmpty", 57, [](int h) { return KySetUserNameRemote(h, ""); },
       [](int h) { return B::Head(57, h).Field(plat::UserName(), 256).Total(268); }},
      {"SetComputerNameEmpty", 58, [](int h) { return KySetComputerNameRemote(h, nullptr); },
       [](int h) { return B::Head(58, h).Field(plat::ComputerName(), 256).Total(268); }},
      {"EndDoc", 59, [](int h) { return KyEndDocRemote(h); },
       [](int h) { return B::Head(59, h).Total(12); }},
      {"SetCalcMode", 67, [](int h) { return KySetCalcModeRemote(h, 1); },
       [](int h) { return B::Head(67, h).I32(1).Total(16); }},
      // The level stands where the handle would; no result.
      {"DebugPrint", 68, [](int) { return KyDebugPrintRemote("line", 3) ? 1068 : -1; },
       [](int) { return B::Head(68, 3).Z("line").Total(16 + 4); }},
      {"SetDuplex", 69, [](int h) { return KySetDuplexRemote(h, 1, 2); },
       [](int h) { return B::Head(69, h).I32(1).I32(2).Total(20); }},
      {"SetTray", 70, [](int h) { return KySetTrayRemote(h, 3); },
       [](int h) { return B::Head(70, h).I32(3).Total(16); }},
      {"SetMachineKind", 71, [](int h) { return KySetMachineKindRemote(h, 4); },
       [](int h) { return B::Head(71, h).I32(4).Total(16); }},
      {"PreviewData", 72, [](int) { return SendPreviewData(3, 2, "abc", 3); },
       [](int) { return B::Head(72, 3).I32(2).U32(3).Raw("abc").Total(24 + 3); }},
      {"SetOutputBin", 73, [](int h) { return KySetOutputBinRemote(h, 5); },
       [](int h) { return B::Head(73, h).I32(5).Total(16); }},
      {"SetStaple", 74, [](int h) { return KySetStapleRemote(h, 6); },
       [](int h) { return B::Head(74, h).I32(6).Total(16); }},
      {"SetSort", 75, [](int h) { return KySetSortRemote(h, 7); },
       [](int h) { return B::Head(75, h).I32(7).Total(16); }},
      {"SetPunch", 76, [](int h) { return KySetPunchRemote(h, 8); },
       [](int h) { return B::Head(76, h).I32(8).Total(16); }},
      {"SendFaxPress", 77, [](int h) { return KySendFaxPressRemote(h, "fp"); },
       [](int h) { return B::Head(77, h).U32(2).Z("fp").Total(20 + 2); }},
      {"Quit", 2, [](int h) { return KyQuitRemote(h); },
       [](int h) { return B::Head(2, h).Total(12); }},
  };
  return cases;
}

// Adds the table row to the shared client fixture. WithParamInterface is used because the fixture
// already brings the test base class, which TestWithParam would bring in a second time.
class SpoolCallTest : public SpoolClientTest, public ::testing::WithParamInterface<CallCase> {};

// Runs one row from end to end: script the peer's answer, connect, make the call, then compare
// both the returned number and the bytes the peer received.
TEST_P(SpoolCallTest, MessageBytesAndResult) {
  const CallCase& c = GetParam();
  SpoolPeer::Script s;
  // The result differs for each id and is not zero, so neither a plain success nor the answer to
  // another message can pass for it. For sOut it is 1006.
  s.result = 1000 + c.id;
  // The script has to be in place before the call is made, since the peer answers as soon as the
  // message arrives.
  peer.Set(c.id, s);
  int h = Connect();
  // Zero counts as a valid handle here. The test stops on a negative one, because the expected
  // bytes are built from it.
  ASSERT_GE(h, 0);
  EXPECT_EQ(c.call(h), 1000 + c.id);
  auto m = Sent(1);
  // Exactly one message is wanted: connecting must leave nothing in the list, and the call must
  // not be split. Stopping here also protects the access to the first element.
  ASSERT_EQ(m.size(), 1u);
  // Compared as hex text so that a failure stays readable, as the messages hold zero bytes and
  // binary numbers.
  EXPECT_EQ(Hex(m[0]), Hex(c.expected(h)));
}

// Makes a separate test of each row, so one failing message does not hide the others and a single
// call can be run by its name.
INSTANTIATE_TEST_SUITE_P(Table, SpoolCallTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CallCase>& i) {
                           // Without this function the tests would be numbered by position, and
                           // their names would shift whenever a row is inserted.
                           return std::string(i.param.name);
                         });

// Texts too long for their fixed fields are refused, nothing sent; the longest that fit go.
TEST_F(SpoolClientTest, TextsLongerThanTheirFieldsAreRefused) {
  int h = Connect();
  ASSERT_GE(h, 0);
  // A field holds its text and a terminator, so 30 characters are the most for a 31-byte field and
  // 31 the most for a 32-byte one. The same 31-character name is therefore refused by KysOut but
  // accepted by KyiOut.
  std::string n30(30, 'F'), n31(31, 'F');
  EXPECT_EQ(KysOutRemote(h, n31.c_str(), "x"), -20);
  EXPECT_EQ(KyAttributeRemote(h, n31.c_str(), "x"), -20);
  // One character more makes 32, which leaves no room for the terminator in the 32-byte field.
  EXPECT_EQ(KyiOutRemote(h, (n31 + "F").c_str(), 1), -20);
  // The printer kind has a 21-byte field, so 20 characters would be the longest that fit.
  EXPECT_EQ(KySetPrinterRemote(h, std::string(21, 'K').c_str(), ""), -20);
  // Shows that -20 is the client's own answer, given before anything is written. It also means
  // that the two accepted calls below are the first messages in the list.
  EXPECT_TRUE(peer.Messages().empty());
  EXPECT_EQ(KysOutRemote(h, n30.c_str(), "x"), 0);
  EXPECT_EQ(KyiOutRemote(h, n31.c_str(), 1), 0);
  auto m = Sent(2);
  ASSERT_EQ(m.size(), 2u);
  // The length is 12 for the head, 31 for the field, one character and its terminator: 45.
  EXPECT_EQ(m[0], Bytes::Head(6, h).Field(n30, 31).Z("x").Total(45));
  EXPECT_EQ(m[1], Bytes::Head(7, h).Field(n31, 32).I32(1).Total(48));
  // A user name over 255 bytes is cut to 255, never inside a double-byte character.
  std::string name = std::string(254, 'u') + "\x82\xA0";
  // The name is 256 bytes long. A plain cut at 255 would keep the first half of the last
  // character, so the whole pair is dropped and 254 bytes remain. Unlike a field name, the
  // overlong text is shortened and the call succeeds.
  EXPECT_EQ(KySetUserNameRemote(h, name.c_str()), 0);
  // The list keeps growing over the test, so the user name's message is the third one.
  m = Sent(3);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[2], Bytes::Head(57, h).Field(std::string(254, 'u'), 256).Total(268));
}

}  // namespace
}  // namespace sctest
