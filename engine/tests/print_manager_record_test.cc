// The document record's 2128 bytes, pinned offset by offset against a record built here
// independently, and the document-name template with its padding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/print_manager.h"
#include "engine/tables.h"

namespace {

using engine::DocumentRecord;

void Le(uint8_t* p, int at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) p[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}
void Str(uint8_t* p, int at, const char* s) { memcpy(p + at, s, strlen(s)); }

TEST(DocumentRecordTest, EveryFieldAtItsOffset) {
  DocumentRecord r;
  r.state = 5;
  r.pages = 0x0203;
  r.parts = 3;
  r.created = {2026, 12, 3, 16, 18, 30, 45, 123};
  r.ended = {2027, 1, 5, 2, 3, 4, 5, 6};
  r.created_method2 = {1, 2, 3, 4, 5, 6, 7, 8};
  r.ended_method2 = {9, 10, 11, 12, 13, 14, 15, 16};
  r.size = 0x01020304;
  r.file_name = "/docs/PMD0001.DAT";
  r.doc_name = "DOC";
  r.user_name = "user";
  r.computer_name = "host";
  r.form_name = "FORM.FRM";
  r.printer = "PRN1";
  r.look_ahead = 7;
  r.paper_size = 9;
  r.landscape = 1;
  r.save_mode = 2;
  r.save_value1 = -1;
  r.save_value2 = 0x11223344;
  r.save_text = "keep";
  r.paper_name = "A4-PAPER-NAME-LONGER-THAN-21";
  r.duplex = 1;
  r.binding = 2;
  r.method2 = 1;
  r.copies = 4;
  r.language = 3;
  r.group_flag = 1;
  r.comout = 1;
  uint8_t got[engine::kDocRecordSize];
  WriteDocumentRecord(r, got);

  uint8_t want[engine::kDocRecordSize] = {};
  Le(want, 2, 2128, 2);
  Le(want, 4, 5, 2);
  Le(want, 6, 0x0203, 2);
  Le(want, 8, 1, 2);
  Le(want, 10, 0x0203, 2);
  Le(want, 14, 3, 2);
  const uint16_t times[4][8] = {{2026, 12, 3, 16, 18, 30, 45, 123},
                                {2027, 1, 5, 2, 3, 4, 5, 6},
                                {1, 2, 3, 4, 5, 6, 7, 8},
                                {9, 10, 11, 12, 13, 14, 15, 16}};
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 8; ++i) Le(want, 16 + 16 * t + 2 * i, times[t][i], 2);
  Le(want, 96, 0x01020304, 4);
  Str(want, 100, "/docs/PMD0001.DAT");
  Str(want, 356, "DOC");
  Str(want, 437, "user");
  Str(want, 518, "host");
  Str(want, 599, "FORM.FRM");
  Str(want, 855, "PRN1");
  Le(want, 1388, 7, 4);
  Le(want, 1392, 9, 4);
  Le(want, 1396, 1, 4);
  Le(want, 1704, 2, 4);
  Le(want, 1708, 0xFFFFFFFF, 4);
  Le(want, 1712, 0x11223344, 4);
  Str(want, 1716, "keep");
  memcpy(want + 1972, "A4-PAPER-NAME-LONGER-", 21);  // its first 21 bytes, no terminator
  want[1993] = 1;
  Le(want, 1996, 2, 4);
  want[2007] = 1;
  Le(want, 2011, 4, 4);
  want[2021] = 3;
  want[2022] = 1;
  want[2033] = 1;
  for (int i = 0; i < engine::kDocRecordSize; ++i) ASSERT_EQ(got[i], want[i]) << "offset " << i;

  // Read back: the same record, and bytes it does not name pass through unchanged.
  got[3000 % engine::kDocRecordSize] = 0x5A;  // offset 872: inside the printer room, past its NUL
  got[1400] = 0xA5;                           // an unnamed byte
  DocumentRecord back;
  ReadDocumentRecord(got, &back);
  EXPECT_EQ(back.printer, "PRN1");
  EXPECT_EQ(back.paper_name, "A4-PAPER-NAME-LONGER-");
  EXPECT_EQ(back.save_value1, -1);
  EXPECT_EQ(back.created.ms, 123);
  uint8_t again[engine::kDocRecordSize];
  WriteDocumentRecord(back, again);
  EXPECT_EQ(again[1400], 0xA5);
  EXPECT_EQ(memcmp(again, got, 855), 0);
}

TEST(DocumentRecordTest, TextsNeverOverrunTheirRoom) {
  DocumentRecord r;
  r.doc_name = std::string(200, 'D');  // room of 81
  r.user_name = std::string(100, 'U');
  uint8_t out[engine::kDocRecordSize];
  WriteDocumentRecord(r, out);
  EXPECT_EQ(out[356 + 79], 'D');
  EXPECT_EQ(out[356 + 80], 0);
  EXPECT_EQ(out[437], 'U');
  DocumentRecord back;
  memset(out + 356, 'X', 81);  // a record from a file with no terminator in the room
  ReadDocumentRecord(out, &back);
  EXPECT_EQ(back.doc_name, std::string(81, 'X'));
}

struct NameCase {
  const char* tmpl;
  const char* title;
  std::string want;  // "%D" and "%T" in want stand for today's date and time texts
};

TEST(DocNameTest, TemplateInserts) {
  const NameCase cases[] = {
      {"%y", "TITLE", "TITLE"},
      {"%12y|", "TITLE", "TITLE       |"},
      {"%8y", "A LONG TITLE", "A LON..."},
      {"%q%yX", "T", "TX"},  // another letter after % is dropped with it
      {"\x82\xA0%y", "T", "\x82\xA0T"},
      // A double-byte character after % goes whole: its trail byte was left on its own.
      {"%\x82\xA0%y", "T", "T"},
      {"%3\x82\xA0X", "T", "X"},
  };
  for (const NameCase& c : cases) {
    engine::PageRecord& page = engine::Tables().page;
    memset(page.Title, 0, sizeof page.Title);
    memcpy(page.Title, c.title, strlen(c.title));
    EXPECT_EQ(engine::ExpandDocName(c.tmpl), c.want) << c.tmpl;
  }
  std::string dated = engine::ExpandDocName("%12y %d");
  ASSERT_EQ(dated.size(), 12u + 1 + 10);
  EXPECT_EQ(dated[12 + 1 + 4], '/');
  EXPECT_EQ(engine::ExpandDocName(std::string(100, 'n')), std::string(80, 'n'));
  // 79 bytes and a double-byte character at 79-80: cut to 79.
  EXPECT_EQ(engine::ExpandDocName(std::string(79, 'n') + "\x82\xA0").size(), 79u);
}

TEST(DocNameTest, PadStrLen) {
  EXPECT_EQ(engine::PadStrLen("AB", 5), "AB   ");
  EXPECT_EQ(engine::PadStrLen("ABCDEFG", 6), "ABC...");
  // A double-byte character that would be split at width - 3 becomes one blank.
  EXPECT_EQ(engine::PadStrLen("A\x82\xA0\x82\xA0X", 5), "A ...");
}

}  // namespace
