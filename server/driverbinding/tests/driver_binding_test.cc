// The binding against a stand-in print API that records its calls (loaded first through the
// loader's override folder) and against the real libraries of the build tree.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "driverbinding/driver_binding.h"

namespace bindingtest {
namespace {

std::string Calls() {
  auto fn = reinterpret_cast<const char* (*)()>(dlsym(kyd::KyGetDriverModule(), "StandInCalls"));
  return fn ? fn() : "<no stand-in>";
}

class StandInBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("PAXMERE_MODULE_OVERRIDE", BINDING_TEST_MODULES, 1);
    ASSERT_EQ(kyd::KyLoadDriver(2), 0);
  }
  void TearDown() override {
    kyd::KyFreeDriver();
    unsetenv("PAXMERE_MODULE_OVERRIDE");
  }
  size_t mark_ = 0;
  // The calls since the last look.
  std::string NewCalls() {
    std::string all = Calls();
    std::string fresh = all.substr(mark_);
    mark_ = all.size();
    return fresh;
  }
};

// Little-endian records: request, index, data length, data, field name.
void Record(std::vector<uint8_t>& out, uint16_t request, uint16_t index, const std::string& data,
            const std::string& name) {
  auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  u16(request);
  u16(index);
  u16(static_cast<uint16_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
}
std::string Text(const char* s) { return std::string(s, strlen(s) + 1); }
std::string Int(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Real(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

TEST_F(StandInBinding, MissingEntriesAnswerTheirFallbacks) {
  EXPECT_EQ(kyd::KyInit(), 4242);
  EXPECT_EQ(kyd::KySetQuery(1, 0, "ds", "q", 0), -32);
  EXPECT_EQ(kyd::KySetPrinter(1, "PDF", "FILE:"), -32);
  EXPECT_EQ(kyd::KyGetColumnInfo(1, "c", nullptr), 0);
  EXPECT_STREQ(kyd::KySetLang(1, "a", "b"), "sjis");
  EXPECT_EQ(kyd::KyInitEx(""), 4242);  // an empty name opens a plain session
  EXPECT_EQ(kyd::KyInitEx("other"), -32);
  EXPECT_EQ(kyd::KyAdjustd2(7, 10, 20), 0);
  EXPECT_EQ(kyd::KyAdjustm2(7, -1, 2), 0);
  EXPECT_EQ(kyd::KyFeed(7, 3, 4), 0);
  EXPECT_EQ(NewCalls(),
            "KyInit;KyInit;KyComout 7 /{ADJ2 10 20}/;KyComout 7 /{ADM2 -1 2}/;"
            "KyComout 7 /{FEED 3 4}/;");
  EXPECT_STREQ(kyd::KyDriverCallInProgress(), "KyFeed()");
  // A second load keeps the first library, whatever the kind.
  void* first = kyd::KyGetDriverModule();
  EXPECT_EQ(kyd::KyLoadDriver(1), 0);
  EXPECT_EQ(kyd::KyGetDriverModule(), first);
}

TEST_F(StandInBinding, PageEndedFlag) {
  EXPECT_EQ(kyd::KyDriverPageEnded(), 0);
  kyd::KyEndPage(1);
  EXPECT_EQ(kyd::KyDriverPageEnded(), 1);
  kyd::KysOut(1, "A", "x");
  EXPECT_EQ(kyd::KyDriverPageEnded(), 1);
  kyd::KySetForm(1, "f", 0);  // unbound, still clears it
  EXPECT_EQ(kyd::KyDriverPageEnded(), 0);
}

TEST_F(StandInBinding, BufferedRecordsReplayThroughTheStubs) {
  std::vector<uint8_t> recs;
  Record(recs, 5, 0, Text("one"), "NAME");
  Record(recs, 6, 0, Int(-1), "QTY");  // answers -3
  Record(recs, 13, 2, Real(2.5), "PRICE");
  Record(recs, 99, 0, "", "IGNORED");  // not in the table: skipped, answer 0
  Record(recs, 5, 0, Text("two"), "NAME");
  EXPECT_EQ(kyd::KyBufferedOut(9, 4, recs.data(), static_cast<int>(recs.size())), -3);
  EXPECT_EQ(NewCalls(),
            "KysOut 9 NAME=one;KyiOut 9 QTY=-1;KyrOutn 9 PRICE[2]=2.5;KysOut 9 NAME=two;"
            "KyEndPage 9;");
  // The final request's failure wins over the records'; no records and request 0: no call.
  EXPECT_EQ(kyd::KyBufferedOut(9, 0, nullptr, 0), 0);
  EXPECT_EQ(NewCalls(), "");
}

TEST_F(StandInBinding, RecordsThatBreakTheirLengthStopTheReplay) {
  std::vector<uint8_t> good;
  Record(good, 5, 0, Text("ok"), "A");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> no_nul = good;
  no_nul.pop_back();
  std::vector<uint8_t> long_data = good;
  long_data[4] = 0xFF;  // data length past the buffer
  std::vector<uint8_t> short_head(good.begin(), good.begin() + 3);
  const Case cases[] = {{"name without its NUL", no_nul},
                        {"data length past the end", long_data},
                        {"half a header", short_head}};
  for (const Case& c : cases) {
    EXPECT_EQ(kyd::KyBufferedOut(1, 0, c.bytes.data(), static_cast<int>(c.bytes.size())), -1)
        << c.name;
  }
  EXPECT_EQ(NewCalls(), "");
}

TEST(DriverBindingKinds, LibrariesByKind) {
  unsetenv("PAXMERE_MODULE_OVERRIDE");
  // The outside libraries are absent here, as on a machine without them.
  for (int kind : {0, 4, 5, -1}) {
    EXPECT_EQ(kyd::KyLoadDriver(kind), -32) << kind;
    EXPECT_EQ(kyd::KyInit(), -32);
  }
  ASSERT_EQ(kyd::KyLoadDriver(1), 0);
  EXPECT_NE(std::string(kyd::KyDriverPath()).find("libreportrt.so"), std::string::npos);
  kyd::KyFreeDriver();
  EXPECT_EQ(kyd::KyGetDriverModule(), nullptr);
  ASSERT_EQ(kyd::KyLoadDriver(2), 0);
  EXPECT_NE(std::string(kyd::KyDriverPath()).find("libprintapi.so"), std::string::npos);
  // printapi has no report calls.
  EXPECT_EQ(kyd::KyExecQuery(1), -32);
  kyd::KyFreeDriver();
}

}  // namespace
}  // namespace bindingtest
