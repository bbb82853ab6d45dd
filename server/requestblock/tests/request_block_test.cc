// The request block's byte layout, the text rules of NullCheck, and the reader's refusal of
// blocks whose slots lie outside the bytes in use, and the form-contents replies as items and
// texts.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "printapi/form_info.h"
#include "requestblock/form_contents.h"
#include "requestblock/request_block.h"

namespace {

using kyreq::Get32;

struct ReqBlock {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kyreq::kBlockDataSize, 0xEE);
  unsigned char* data() { return bytes.data(); }
  int32_t at(size_t off) const { return Get32(bytes.data() + off); }
};

TEST(RequestBlock, LayoutOfOneRequestIsPinned) {
  ReqBlock b;
  kyreq::RequestWriter w(b.data(), b.bytes.size(), 0);
  ASSERT_TRUE(w.Begin(3));  // KySetForm: H, T form, I mode
  w.Int(7);
  w.Text("FORM");
  w.Int(3);
  ASSERT_TRUE(w.ok());
  const unsigned char expected[] = {
      0, 0, 0, 0,  3, 0, 0, 0,  0x95, 0xEC, 0xFF, 0xFF,  17, 0, 0, 0,  // -4971; 12 + 5 bytes
      7, 0, 0, 0,  12, 0, 0, 0,  3, 0, 0, 0,  'F', 'O', 'R', 'M', 0};
  EXPECT_EQ(std::memcmp(b.data(), expected, sizeof expected), 0);

  // A double takes two slots, its low four bytes first.
  ASSERT_TRUE(w.Begin(13));  // KyrOutn: H, T, I, D
  w.Int(1);
  w.Text("F");
  w.Int(2);
  w.Double(1.5);  // 0x3FF8000000000000
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(b.at(16 + 12), 0);
  EXPECT_EQ(b.at(16 + 16), 0x3FF80000);
  EXPECT_EQ(b.at(12), 20 + 2);

  kyreq::RequestReader r(b.data(), b.bytes.size());
  ASSERT_TRUE(r.Parse());
  EXPECT_EQ(r.number(), 13);
  EXPECT_STREQ(r.Text(1), "F");
  EXPECT_EQ(r.Int(2), 2);
  EXPECT_EQ(r.Double(3), 1.5);

  // Arguments out of the row's order or number are refused.
  ASSERT_TRUE(w.Begin(5));
  w.Int(1);
  w.Int(2);
  EXPECT_FALSE(w.ok());
  ASSERT_TRUE(w.Begin(5));
  w.Int(1);
  w.Text("a");
  EXPECT_FALSE(w.ok());  // one text short
  EXPECT_FALSE(w.Begin(97));
  EXPECT_FALSE(w.Begin(200));
  EXPECT_EQ(kyreq::InstanceName(0x1A2B), "REMOTESERVERINSTANCE:00001A2B");
}

TEST(RequestBlock, NullAndOverlongTextsByNullCheck) {
  // A text without a NUL in the room left: the whole argument area and then some.
  std::vector<char> endless(kyreq::kArgAreaSize + 64, 'x');
  // Texts at and before memory that cannot be read: a page without access behind one with.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto* pages = static_cast<char*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  char* unreadable = pages + page;
  std::memcpy(unreadable - 7, "xyz\0xyz", 7);  // "xyz" ends before it, "xyz..." runs into it
  ASSERT_EQ(mprotect(unreadable, page, PROT_NONE), 0);
  const char* invalid = "***** [error] invalid string *****";
  struct Case {
    int null_check;
    const char* text;  // null: the endless text
    bool null_arg;
    bool ok;
    const char* arrives;  // null: slot 0
  } cases[] = {
      {0, nullptr, true, true, nullptr},
      {1, nullptr, true, true, ""},
      {2, nullptr, true, true, ""},
      {0, nullptr, false, false, nullptr},  // does not fit: refused, nothing written past
      {1, nullptr, false, true, ""},
      {2, nullptr, false, true, "***** [error] string too long *****"},
      {3, nullptr, false, true, "***** [error] string too long *****"},
      {0, "abc", false, true, "abc"},
      {1, unreadable, false, true, ""},
      {2, unreadable, false, true, invalid},
      {3, unreadable, false, true, invalid},
      {2, unreadable - 3, false, true, invalid},
      {2, unreadable - 7, false, true, "xyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.null_check);
    ReqBlock b;
    kyreq::RequestWriter w(b.data(), b.bytes.size(), c.null_check, "ifacelib");
    ASSERT_TRUE(w.Begin(24));  // KySeqOut: H, T
    w.Int(1);
    endless.back() = c.null_check == 0 ? 0 : 'x';  // NullCheck 0 reads to a NUL
    w.Text(c.null_arg ? nullptr : c.text ? c.text : endless.data());
    EXPECT_EQ(w.ok(), c.ok);
    if (!c.ok) continue;
    kyreq::RequestReader r(b.data(), b.bytes.size());
    ASSERT_TRUE(r.Parse());
    if (!c.arrives) {
      EXPECT_EQ(r.Text(1), nullptr);
    } else {
      ASSERT_NE(r.Text(1), nullptr);
      EXPECT_STREQ(r.Text(1), c.arrives);
    }
  }
  munmap(pages, 2 * page);
}

// Damaged blocks: each names the field that lies.
TEST(RequestBlock, ReaderRefusesSlotsOutsideTheBytes) {
  auto setform = [](ReqBlock& b) {
    kyreq::RequestWriter w(b.data(), b.bytes.size(), 0);
    w.Begin(3);
    w.Int(7);
    w.Text("FORM");
    w.Int(3);
  };
  struct Damage {
    const char* what;
    size_t at;
    int32_t value;
  } damages[] = {
      {"count past the area", 12, 0x3FFE1},
      {"count negative", 12, -1},
      {"count smaller than the slots", 12, 8},
      {"count cuts the text before its NUL", 12, 16},
      {"text offset inside the slots", 20, 4},
      {"text offset at the count", 20, 17},
      {"text offset far past", 20, 0x7FFFFFF0},
      {"number outside the table", 4, 200},
      {"an empty place of the table", 4, 108},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    ReqBlock b;
    setform(b);
    kyreq::Put32(b.data() + d.at, d.value);
    kyreq::RequestReader r(b.data(), b.bytes.size());
    EXPECT_FALSE(r.Parse());
    EXPECT_EQ(r.Text(1), nullptr);
  }
  // A byte buffer longer than the bytes in use.
  ReqBlock b;
  kyreq::RequestWriter w(b.data(), b.bytes.size(), 0);
  w.Begin(63);
  w.Int(7);
  w.Int(4);
  w.Bytes("abcdefgh", 8);
  w.Int(8);
  ASSERT_TRUE(w.ok());
  kyreq::Put32(b.data() + 16 + 12, 9);
  kyreq::RequestReader r(b.data(), b.bytes.size());
  EXPECT_FALSE(r.Parse());
  // A reader given less than a block sees only what it was given.
  kyreq::Put32(b.data() + 16 + 12, 8);
  kyreq::RequestReader small(b.data(), 30);
  EXPECT_FALSE(small.Parse());
}

TEST(RequestBlock, RepliesWithReturnedBytes) {
  ReqBlock b;
  kyreq::RequestWriter w(b.data(), b.bytes.size(), 0);
  ASSERT_TRUE(w.Begin(43));  // KyGetSubFormName: H, O
  w.Int(7);
  w.Output();
  ASSERT_TRUE(w.ok());
  const kyreq::RequestRow* row = kyreq::FindRequest(43);
  std::string names(60, 'n');
  kyreq::WriteReply(b.data(), b.bytes.size(), row, 3, names.data(), names.size());
  EXPECT_EQ(b.at(0), 1);
  EXPECT_EQ(b.at(8), 3);
  EXPECT_EQ(b.at(12), 8 + 60);  // exactly 60 bytes behind the slots
  const unsigned char* data = nullptr;
  size_t n = 0;
  ASSERT_TRUE(kyreq::ReplyBytes(b.data(), b.bytes.size(), *row, &data, &n));
  EXPECT_EQ(n, 60u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), n), names);

  // A negative status returns nothing.
  kyreq::WriteReply(b.data(), b.bytes.size(), row, -5, nullptr, 0);
  EXPECT_EQ(b.at(12), 0);
  EXPECT_FALSE(kyreq::ReplyBytes(b.data(), b.bytes.size(), *row, &data, &n));

  // A claim larger than the area is cut to it.
  std::vector<unsigned char> huge(kyreq::kBlockDataSize, 'h');
  kyreq::WriteReply(b.data(), b.bytes.size(), row, 100000, huge.data(), huge.size());
  EXPECT_EQ(static_cast<size_t>(b.at(12)), kyreq::kArgAreaSize);
  ASSERT_TRUE(kyreq::ReplyBytes(b.data(), b.bytes.size(), *row, &data, &n));
  EXPECT_EQ(n, kyreq::kArgAreaSize - 8);

  // Input texts of a reply are cleared; the output text is found by its slot.
  ASSERT_TRUE(w.Begin(37));  // KyGetAttribute: H, T, T, P
  w.Int(7);
  w.Text("FIELD");
  w.Text("ITEM");
  w.OutputText();
  kyreq::WriteReply(b.data(), b.bytes.size(), kyreq::FindRequest(37), 0, "VALUE", 6);
  EXPECT_EQ(b.at(16 + 4), 0);
  EXPECT_EQ(b.at(16 + 8), 0);
  ASSERT_TRUE(kyreq::ReplyBytes(b.data(), b.bytes.size(), *kyreq::FindRequest(37), &data, &n));
  EXPECT_STREQ(reinterpret_cast<const char*>(data), "VALUE");
}

}  // namespace

namespace {

// Field entries as the wire carries them: the 64-byte items and then the texts; a reply cut
// short or claiming more entries than it carries fills what arrived and nothing past it.
TEST(RequestBlock, FormContentsAsItemsAndTexts) {
  FieldInfo in[2] = {};
  in[0].Name = "CUSTOMER";
  in[0].Keta = 40;
  in[0].Hdr = "";
  in[1].Name = "AMOUNT";
  in[1].RpCnt = 4;
  in[1].Calc = "Sum";
  std::vector<unsigned char> wire = kyreq::EncodeFormContents(45, in, 2);
  ASSERT_GE(wire.size(), 128u);
  EXPECT_EQ(Get32(wire.data()), 0);             // the name's slot
  EXPECT_EQ(Get32(wire.data() + 4 + 4 * 5), 40);  // Keta
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wire.data() + 128), 9), std::string("CUSTOMER\0", 9));

  struct {
    const char* what;
    size_t length;
    int claimed;
    const char* first_name;
    const char* second_name;  // null: the second entry is not written
    const char* second_calc;
  } const cases[] = {
      {"whole", wire.size(), 2, "CUSTOMER", "AMOUNT", "Sum"},
      {"the last texts cut short", wire.size() - 5, 2, "CUSTOMER", "AMOUNT", ""},
      {"items only", 128, 2, "", "", ""},
      {"a count beyond the items", wire.size(), 1000, "CUSTOMER", "AMOUNT", "Sum"},
      {"half an item", 100, 2, "", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FieldInfo> out(4);
    out[1].Name = "untouched";
    std::set<std::string> texts;
    kyreq::DecodeFormContents(45, wire.data(), c.length, c.claimed, out.data(), &texts);
    EXPECT_STREQ(out[0].Name, c.first_name);
    EXPECT_EQ(out[0].Keta, 40);
    EXPECT_STREQ(out[0].Com, "");
    EXPECT_EQ(out[2].Name, nullptr);
    if (!c.second_name) {
      EXPECT_STREQ(out[1].Name, "untouched");
      continue;
    }
    EXPECT_STREQ(out[1].Name, c.second_name);
    EXPECT_STREQ(out[1].Calc, c.second_calc);
    EXPECT_EQ(out[1].RpCnt, 4);
  }
}

}  // namespace
