// The job ticket as it reaches the spooler: the ticket of the default settings byte for byte
// against a golden file written from the ticket's definition, and a ticket with every
// "/{XATR " item whose converted texts Python's iso2022_jp_ext codec decodes back to the
// texts sent. PAXMERE_UPDATE_GOLDEN=1 rewrites the golden from the output, for review.
#include <cstdio>
#include <map>
#include <sstream>

#include "platform/sjis.h"
#include "xerox_fixture.h"

namespace xerox {
namespace {

const char* const kGolden = "backends/xeroxout/tests/goldens/default_ticket.dpa";

class TicketTest : public XeroxTest {
 protected:
  // One page of job spool mode; the ticket ahead of its PostScript.
  std::string OnePageTicket(const std::vector<std::string>& commands = {}) {
    StartJob(FormText(FieldLine(1, "name", 200, 400, 3000)));
    for (const std::string& c : commands) {
      Send(c);
      EXPECT_EQ(GetStatus(), 0) << c;
    }
    Field("name", "X");
    EndPage();
    EndJob();
    const std::string& out = Captured();
    return out.substr(0, out.find("%!PS-Adobe-2.0"));
  }
};

TEST_F(TicketTest, DefaultTicketIsTheGolden) {
  Settings("");
  std::string ticket = OnePageTicket();
  std::string path = paxtest::SourcePath(kGolden);
  if (paxtest::UpdateGoldens()) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(ticket.data(), 1, ticket.size(), f);
    fclose(f);
  }
  std::string golden = paxtest::ReadAll(path);
  ASSERT_FALSE(golden.empty()) << path;
  EXPECT_EQ(ticket, golden);
}

// Every item of the command, the texts with Japanese (levels 1 and 2 of JIS X 0208),
// half-width katakana, blanks, a double quote and a backslash.
TEST_F(TicketTest, EveryXatrItemReachesTheTicketAndDecodes) {
  PAXTEST_REQUIRE_TOOL("python3");
  Settings("");
  home.WriteIni("qzrsrcdv.ini", "[XEROX DP300]\nPaperDev1=tray-a\n");
  const std::map<std::string, std::string> texts = {
      {"LogicalPrinterName", "本社１階プリンタ"},
      {"JobName", "請求書 2024年度 ｶﾅ｢ﾜ｣"},
      {"JobOwner", "営業部 \"O'Neil\" \\ 課"},
      {"JobOriginator", "弌丐システム"},
      {"UserName", "山田 太郎"},
      {"DocumentDescriptor", "伝票（控）"},
  };
  const char* const words[][2] = {
      {"UseJobAttribute", "True"},  {"FeederUsed", "tray-2"},          {"MediaUsed", "A4"},
      {"CopyCount", "3"},           {"OutputBinName", "face-up"},      {"Plex", "duplex"},
      {"ImageShift", "5"},          {"LogicalPageScaling", "150"},     {"Pattern", "0"},
      {"JobOffsetUsed", "per-doc"}, {"Side1PrintMode", "side-2-path"}, {"Output", "page-collate"},
      {"UseJobPassword", "True"},   {"JobPassword", "secret"},         {"StartSheet", "full"},
      {"EndSheet", "brief"},
  };
  std::vector<std::string> commands;
  for (const auto& [item, text] : texts)
    commands.push_back("/{XATR " + item + " " + plat::Utf8ToSjis(text) + "}/");
  for (const auto& w : words) commands.push_back(std::string("/{XATR ") + w[0] + " " + w[1] + "}/");
  std::string ticket = OnePageTicket(commands);
  ASSERT_EQ(ticket.rfind("# DPA-FX-1.0\r\n", 0), 0u) << ticket;
  for (const char* line :
       {"-feeder-used id-val-feeder-tray-2", "-media-used id-val-medium-iso-a4-white",
        "-copy-count 3", "-output id-val-output-page-collate",
        "-output-bin-name id-val-output-bin-face-up", "-sides 2", "-plex id-val-plex-duplex",
        "-x-image-shift 0", "-y-image-shift 0", "-logical-page-scaling 1.500",
        "-job-offset-used id-val-job-offset-per-doc",
        "-side-1-print-mode-used id-val-side-1-print-mode-side-2-path", "-job-password \"secret\"",
        "-start-sheet id-val-job-sheet-full", "-end-sheet id-val-job-sheet-brief"})
    EXPECT_NE(ticket.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line;
  // Every ticket byte is 7-bit: the converted texts carry ESC sequences, never Shift-JIS.
  for (unsigned char c : ticket) EXPECT_LT(c, 0x80);

  // Python reads each quoted value as ISO-2022. The backslash escapes belong to the ASCII
  // runs only: a byte 0x5C or 0x22 inside a double-byte run is half of a JIS code (0x4B5C),
  // and in a katakana run it is a katakana (0x5C is ﾜ).
  home.WriteFile("ticket.dpa", ticket);
  const char* script =
      "import re,sys\n"
      "def unescape(v):\n"
      "  out=bytearray();i=0;single=True\n"
      "  while i<len(v):\n"
      "    if v[i]==27:\n"
      "      single=v[i+1:i+3]==b'(B'\n"
      "      n=3 if v[i+1:i+2]==b'(' else 4\n"
      "      out+=v[i:i+n];i+=n;continue\n"
      "    if single and v[i]==92: i+=1\n"
      "    out.append(v[i]);i+=1\n"
      "  return bytes(out)\n"
      "for l in open(sys.argv[1],'rb').read().split(b'\\r\\n'):\n"
      "  m=re.match(rb'^(-[a-z-]+) \"(.*)\"$',l,re.S)\n"
      "  if m: sys.stdout.buffer.write(m.group(1)+b'\\t'+unescape(m.group(2))"
      ".decode('iso2022_jp_ext').encode('utf-8')+b'\\n')\n";
  paxtest::ToolResult r = paxtest::RunTool({"python3", "-c", script, home.Path("ticket.dpa")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::map<std::string, std::string> decoded;
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) {
    size_t tab = l.find('\t');
    if (tab != std::string::npos) decoded[l.substr(0, tab)] = l.substr(tab + 1);
  }
  const std::map<std::string, std::string> attribute = {
      {"LogicalPrinterName", "-printer-name-requested"},
      {"JobName", "-job-name"},
      {"JobOwner", "-job-owner"},
      {"JobOriginator", "-job-originator"},
      {"UserName", "-user-name"},
      {"DocumentDescriptor", "-document-descriptor"}};
  for (const auto& [item, text] : texts) EXPECT_EQ(decoded[attribute.at(item)], text) << item;
  EXPECT_EQ(decoded["-job-password"], "secret");
}

}  // namespace
}  // namespace xerox
