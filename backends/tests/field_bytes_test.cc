// Field data with bytes that are no character (control bytes, a lead byte before a control
// byte, a digit or the end of the text, bytes the code page leaves unused) prints on every
// printer language as blanks in their cells: the stream decodes whole with the tests' reader
// of that language, and the text around them is kept. Once a lead byte before a control byte
// went out as a JIS pair holding that control byte (NPDL, FM-LBP), LIPS IV sent control
// bytes of the data raw, a lead byte at the end of a PRESCRIBE text swallowed its closing
// quote, the KM708B sent the code page's unused bytes inside its text, and PCL5 sent 0xA0
// and the control byte after it as a double-byte character.
#include <gtest/gtest.h>

#include <string>

#include "pdl/page.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

struct ByteLanguage {
  const char* kind;
  pdl::Decoded (*decode)(const std::string&);
  const char* more = "";  // further QZREPORT.INI sections
};
const ByteLanguage kByteLanguages[] = {
    {"ESCPAGE", pdl::DecodeEscPage},
    {"CPN4", pdl::DecodeEscPage},
    {"PRESCRIBE2", pdl::DecodePrescribe},
    {"PRESCRIBE2", pdl::DecodePrescribe, "[PRESCRIBE2]\nEmulationMode=15\n"},
    {"LIPS4", pdl::DecodeLips4},
    {"LIPS3", pdl::DecodeLips},
    {"NPDL2", pdl::DecodeNpdl},
    {"RPDL2", pdl::DecodeRpdl},
    {"CAPPL", pdl::DecodeCappl},
    {"FMLBP", pdl::DecodeFmlbp},
    {"PCL5", pdl::DecodePcl5},
    {"ESCP", pdl::DecodeEscp},
    {"PR201", pdl::DecodePr201},
    {"M410", pdl::DecodeSato},
    {"KM708A", pdl::DecodeKm708},
    {"KM708B", pdl::DecodeKm708b},
};

// An upright field and one turned by 90 degrees, wide enough for the whole text.
const char kBytesForm[] =
    "Page 2 0 0 0 0 0 1 1 \"bytes\"\n"
    "Field 1 U 0 60 1 1 1 1 3000 0 200 400 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 "
    "0 0 0 0 \"\" 0\n"
    "Field 2 T 0 60 1 1 1 1 3000 0 1600 1200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 90 "
    "0 0 0 0 0 \"\" 0\n";

// ESC, DLE, SOH and DEL alone; a lead byte before ESC, DC2, a digit and a quote; katakana,
// the unused 0xA0 and 0xFD, and 0xA0 before EOT; a kanji; a lead byte at the end.
const std::string kByteData =
    "A\x1b[B\x10\x01\x7f"
    "C\x88\x1b"
    "D\x88\x12"
    "E\x88"
    "1'\x88'\xb1\xb2\xa0\xfd\xa0\x04\x8a\x94"
    "F\x8a";

TEST(FieldBytes, EveryLanguageDecodesWhole) {
  paxtest::TempHome home;
  home.WriteIni("F.FRM", kBytesForm);
  for (const ByteLanguage& l : kByteLanguages) {
    const std::string name = std::string(l.kind) + (*l.more ? "-more" : "");
    SCOPED_TRACE(name);
    printjob::JobSpec spec;
    spec.home = home.Path(name);
    spec.kind = l.kind;
    spec.output = home.Path(name + ".prn");
    spec.moreIni = l.more;
    printjob::Page page;
    page.form = home.Path("F.FRM");
    page.values = {{"U", 0, kByteData, false}, {"T", 0, kByteData, false}};
    spec.pages.push_back(page);
    printjob::JobResult r = printjob::RunJob(spec);
    ASSERT_TRUE(r.ok()) << "init " << r.init << " quit " << r.quit;
    const std::string stream = paxtest::ReadAll(spec.output);
    pdl::Decoded d = l.decode(stream);
    EXPECT_TRUE(d.ok()) << d.error << " at byte " << d.offset;
    EXPECT_EQ(d.pages.size(), 1u);
  }
}

}  // namespace
