// Records sent from one queue client to another through our queue server: the record's data
// area arrives whole in the receiving record; a message that is not of the record's size, or
// names a queue value that is no record of ours, is stored nowhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/sync.h"
#include "report/recordstore.h"
#include "sharedmem/sharedmem.h"
#include "store_fixtures.h"
#include "testing/linked_program.h"
#include "testing/temp_home.h"

namespace {

DslHandle* TransferRecord(const char* name) {
  std::vector<FLDDEF> defs = {MakeFldDef(1, 0, "CODE", DSL_STRING, 8),
                              MakeFldDef(1, 0, "QTY", DSL_LONG, 6)};
  DslHandle* h = nullptr;
  EXPECT_EQ(1, DslCreate(&h, name, 0, 0, 0));
  EXPECT_EQ(1, DslAddField(h, defs.data(), static_cast<int>(defs.size())));
  EXPECT_EQ(1, DslBuild(h));
  return h;
}

class RecordTransfer : public paxtest::HomeTest {};

TEST_F(RecordTransfer, RecordArrivesInTheReceiversRecord) {
  std::string server = "lhrec" + std::to_string(getpid());
  paxtest::LinkedProgram link(LINKHOST_PROGRAM, server);
  ASSERT_TRUE(link.ok());
  void* sender = DslRegister(server.c_str(), "RSA", 0);
  void* receiver = DslRegister(server.c_str(), "RSB", 0);
  ASSERT_NE(sender, nullptr);
  ASSERT_NE(receiver, nullptr);
  DslHandle* out = TransferRecord("ORDER");
  DslHandle* in = TransferRecord("ORDER");
  ASSERT_EQ(DslAddQueue(receiver, in, 4), 1);

  int32_t qty = 42;
  ASSERT_EQ(DslSetData(out, "CODE", nullptr, "A-1001", DSL_STRING, 1), 1);
  ASSERT_EQ(DslSetData(out, "QTY", nullptr, &qty, DSL_LONG, 1), 1);
  EXPECT_EQ(DslMsgWaitFor(receiver, 0, 1), 0);            // nothing yet
  EXPECT_EQ(DslRecvData(receiver, "ORDER", 0), nullptr);   // at once, no wait
  EXPECT_GT(DslSendData(sender, out, "RSB", 7, 0), 0);
  EXPECT_LE(DslSendData(sender, out, "NOBODY", 7, 0), 0);
  EXPECT_EQ(DslMsgWaitFor(receiver, 30000, 1), 1);
  EXPECT_EQ(DslRecvData(receiver, "ORDER", 1), in);
  int32_t got = 0;
  DslGetData(in, "QTY", nullptr, &got, DSL_LONG, 1);
  EXPECT_EQ(got, 42);
  void* code = DslGetData(in, "CODE", nullptr, nullptr, DSL_STRING, 1);
  ASSERT_NE(code, nullptr);
  EXPECT_STREQ(static_cast<char*>(code), "A-1001  ");  // blank-padded to the field
  DslFreeData(code);

  // A message of another size is not stored into the record.
  qty = 7;
  DslSetData(in, "QTY", nullptr, &qty, DSL_LONG, 1);
  ASSERT_EQ(LpcWriteQueue(static_cast<HLPC>(sender), "RSB.ORDER", "short", 5, 0, 0), 1);
  EXPECT_EQ(DslRecvData(receiver, "ORDER", 0), nullptr);
  DslGetData(in, "QTY", nullptr, &got, DSL_LONG, 1);
  EXPECT_EQ(got, 7);

  EXPECT_EQ(DslRemoveQueue(receiver, in), 1);
  std::string block = "LHREC" + std::to_string(getpid());
  HSML server_block = SmlOpen(block.c_str(), nullptr);
  int server_pid = 0;
  SmlGetInfo(server_block, nullptr, &server_pid, nullptr);
  SmlDelete(server_block);
  EXPECT_EQ(DslUnregister(sender), 1);
  EXPECT_EQ(DslUnregister(receiver), 1);
  EXPECT_EQ(plat::WaitProgram(server_pid, 30000), 0);  // its last client gone, it ends
  DslDestroy(&out);
  DslDestroy(&in);
}

// A connection registered with size 0 holds the largest record built so far, here one past
// the default 16 KiB; a send without a target goes to the queue named after the record.
TEST_F(RecordTransfer, BufferHoldsTheLargestRecordAndAnEmptyTargetIsTheRecordsQueue) {
  std::string server = "lhbig" + std::to_string(getpid());
  paxtest::LinkedProgram link(LINKHOST_PROGRAM, server);
  ASSERT_TRUE(link.ok());
  std::vector<FLDDEF> defs = {MakeFldDef(1, 0, "TEXT", DSL_STRING, 20000)};
  DslHandle* big = nullptr;
  ASSERT_EQ(1, DslCreate(&big, "BIG", 0, 0, 0));
  ASSERT_EQ(1, DslAddField(big, defs.data(), 1));
  ASSERT_EQ(1, DslBuild(big));
  void* self = DslRegister(server.c_str(), "RSS", 0);
  ASSERT_NE(self, nullptr);
  DslHandle* in = nullptr;
  ASSERT_EQ(1, DslCreate(&in, "BIG", 0, 0, 0));
  ASSERT_EQ(1, DslAddField(in, defs.data(), 1));
  ASSERT_EQ(1, DslBuild(in));
  ASSERT_EQ(DslAddQueue(self, in, 2), 1);
  std::string text(19999, 'x');
  text.back() = 'y';
  ASSERT_EQ(DslSetData(big, "TEXT", nullptr, text.c_str(), DSL_STRING, 1), 1);
  EXPECT_GT(DslSendData(self, big, "", 1, 0), 0);
  EXPECT_EQ(DslMsgWaitFor(self, 30000, 1), 1);
  EXPECT_EQ(DslRecvData(self, "BIG", 1), in);
  void* got = DslGetData(in, "TEXT", nullptr, nullptr, DSL_STRING, 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(got)).substr(0, 19999), text);
  DslFreeData(got);
  EXPECT_EQ(DslRemoveQueue(self, in), 1);
  EXPECT_EQ(DslUnregister(self), 1);
  DslDestroy(&big);
  DslDestroy(&in);
}

}  // namespace
