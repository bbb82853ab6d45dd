// The string utilities through the exports: tables of cases, and the full-width forms of
// Vhan_zen against Python's cp932 codec.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "report/recordstore.h"

namespace {

TEST(StrUtil, NumberTexts) {
  EXPECT_EQ(42, Lasc_long("  42xyz", 7));
  EXPECT_EQ(-7, Lasc_long("-7", 2));
  EXPECT_EQ(12, Lasc_long("1234", 2));  // only the first n characters
  EXPECT_EQ(0, Lasc_long("5", 21));
  EXPECT_EQ(static_cast<short>(70000), Sasc_short("70000", 5));  // 16-bit, as documented
  EXPECT_EQ(static_cast<char>(300), Casc_bin("300", 3));
  char dst[16];
  struct Case {
    int value, n;
    const char* text;
  } cases[] = {
      {-123, 4, "-123"},  // the fault: the sign was lost ("0123")
      {123, 11, "00000000123"}, {5, 0, ""}, {-5, 3, "-05"}, {42, 2, "42"},
      {12345, 4, "****"},  // too wide: never the last digits of another number
      {-2147483647 - 1, 11, "-2147483648"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.text, Plong_asc(c.value, dst, c.n)) << c.value;
  strcpy(dst, "keep");
  EXPECT_STREQ("keep", Plong_asc(1, dst, 12));
}

TEST(StrUtil, CopiesAndChecks) {
  char dst[300];
  Vstr_copy(dst, "ABCDEF", 3);
  EXPECT_STREQ("ABC", dst);
  Vstr_copy(dst, "AB", 10);  // stops at the source's end
  EXPECT_STREQ("AB", dst);
  Vstr_copy(dst, "AB", 256);
  EXPECT_STREQ("LENGTH ERROR:256BYTE OVER", dst);
  Vstr_copy(dst, "AB", 0);
  EXPECT_STREQ("LENGTH ERROR:0BYTE UNDER", dst);

  EXPECT_EQ(0, Sstr_check(1, "123  ", 5));
  EXPECT_EQ(-1, Sstr_check(1, " 123", 4));  // leading blanks are not removed
  EXPECT_EQ(-2, Sstr_check(1, "   ", 3));
  EXPECT_EQ(-1, Sstr_check(1, "12a", 3));
  EXPECT_EQ(-1, Sstr_check(0, "A\x82\xA0", 3));
  EXPECT_EQ(0, Sstr_check(0, "ABC", 3));

  const char* t = "A\x82\xA0\x01";
  EXPECT_EQ(0, Schr_check(t, 0));
  EXPECT_EQ(1, Schr_check(t, 1));
  EXPECT_EQ(2, Schr_check(t, 2));
  EXPECT_EQ(3, Schr_check(t, 3));
  EXPECT_EQ(-1, Schr_check(t, -1));
  EXPECT_EQ(-1, Schr_check(t, 50));  // past the text: no read beyond it
}

TEST(StrUtil, BlankCuts) {
  struct Case {
    int mode;
    const char* in;
    const char* out;
  } cases[] = {
      {0, "  \x81\x40 AB ", "AB "},
      {2, " AB  \x81\x40 ", " AB"},
      {3, " \x81\x40 A B \x81\x40", "A B"},
      {1, " A \x81\x40 B ", "AB"},
      // 0x8140 as a trail pair: "\x88\x81" is a character, and so is "\x40" after it.
      {2, "\x88\x81\x40", "\x88\x81\x40"},
  };
  for (const Case& c : cases) {
    char buf[64];
    strcpy(buf, c.in);
    EXPECT_STREQ(c.out, Pspc_cut(c.mode, buf)) << c.mode << " [" << c.in << "]";
  }
  // The fault: work buffers of 256 bytes overflowed on longer texts.
  std::string longer = "   " + std::string(600, 'x') + "   ";
  std::string buf = longer;
  Pspc_cut(3, buf.data());
  EXPECT_EQ(std::string(600, 'x'), std::string(buf.c_str()));
}

TEST(StrUtil, SubstringEditing) {
  char t[64];
  strcpy(t, "ABCDEF");
  EXPECT_STREQ("ABEF", DeleteStr(t, 2, 2));
  EXPECT_STREQ("AB", DeleteStr(t, 2, 100));
  EXPECT_STREQ("AB", DeleteStr(t, -1, 1));
  EXPECT_STREQ("AB", DeleteStr(t, 2, 1));  // p at the end: nothing
  char d[64];
  EXPECT_STREQ("CD", CopyStr(d, "ABCDEF", 2, 2));
  EXPECT_STREQ("EF", CopyStr(d, "ABCDEF", 4, 10));
  EXPECT_STREQ("", CopyStr(d, "ABCDEF", 6, 1));
  EXPECT_STREQ("", CopyStr(d, "ABCDEF", 0, 0));
  strcpy(t, "ABEF");
  EXPECT_STREQ("ABCDEF", InsertStr("CD", t, 2));
  EXPECT_STREQ("ABCDEFG", InsertStr("G", t, 6));
  EXPECT_STREQ("ABCDEFG", InsertStr("X", t, 8));
  EXPECT_STREQ("ABCDEFG!", AppendStr(t, "!"));
}

TEST(StrUtil, KanaPairs) {
  EXPECT_STREQ("\x82\xA0", Pkana_cnv(0, "\xB1", nullptr));  // half-width a: hiragana a
  EXPECT_STREQ("\x82\xF0", Pkana_cnv(0, "\xA6", nullptr));  // wo
  EXPECT_STREQ("\x82\x60", Pkana_cnv(0, "A", nullptr));     // full-width A
  EXPECT_STREQ("\x82\x58", Pkana_cnv(0, "9", nullptr));
  EXPECT_STREQ("\xDD", Pkana_cnv(1, nullptr, "\x82\xF1"));  // n
  EXPECT_STREQ("Z", Pkana_cnv(1, nullptr, "\x82\x79"));
  EXPECT_STREQ("", Pkana_cnv(0, "a", nullptr));  // lower case is not in the table
  EXPECT_STREQ("", Pkana_cnv(1, nullptr, "\x88\x9F"));
}

// Every printable ASCII byte and half-width katakana in its full-width form, as Python's
// cp932 codec writes the full-width character. The full-width quotes have two codes in code
// page 932; Python picks the NEC row (0xEEFC, 0xEEFB), Windows and glibc the IBM row (0xFA57,
// 0xFA56), which is what we write.
TEST(StrUtil, FullWidthAgreesWithPython) {
  const char* script =
      "import unicodedata\n"
      "out=[]\n"
      "for b in list(range(0x20,0x7f))+list(range(0xa1,0xe0)):\n"
      "  if b==0x20: u='\\u3000'\n"
      "  elif b<0x7f: u=chr(0xff01+b-0x21)\n"
      "  else:\n"
      "    u=unicodedata.normalize('NFKC', bytes([b]).decode('cp932'))\n"
      "    u={'\\u3099':'\\u309b','\\u309a':'\\u309c'}.get(u,u)\n"
      "  e=u.encode('cp932').hex()\n"
      "  e={'eefc':'fa57','eefb':'fa56'}.get(e,e)\n"
      "  out.append('%02x %s'%(b,e))\n"
      "print('\\n'.join(out))\n";
  std::string cmd = "python3 -c \"$PY\"";
  setenv("PY", script, 1);
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(nullptr, p);
  char line[64];
  int rows = 0;
  while (fgets(line, sizeof line, p)) {
    unsigned b, e;
    ASSERT_EQ(2, sscanf(line, "%x %x", &b, &e));
    char src[2] = {static_cast<char>(b), 0};
    char dst[2];
    Vhan_zen(src, dst, 2);
    unsigned got = (static_cast<unsigned char>(dst[0]) << 8) | static_cast<unsigned char>(dst[1]);
    EXPECT_EQ(e, got) << std::hex << b;
    ++rows;
  }
  ASSERT_EQ(0, pclose(p));
  EXPECT_EQ(95 + 63, rows);
  // Double-byte characters pass whole; a full-width form with one byte of room left becomes
  // a zero byte; the rest of n is blanks.
  char out[8];
  Vhan_zen("\x82\xA0" "A", out, 5);
  EXPECT_EQ(0, memcmp(out, "\x82\xA0\x82\x60 ", 5));
  Vhan_zen("AB", out, 3);
  EXPECT_EQ(0, memcmp(out, "\x82\x60\0", 3));
}

}  // namespace
