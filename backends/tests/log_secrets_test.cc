// No password reaches the debug log, however the application spells its key: the job
// ticket's password on the two PostScript kinds (through the engine's command trace and the
// ticket reader's own line, for items it takes and items it refuses) and the PC-FAX password
// (the fax call's arguments, the recipient command and its trace). The log is the file an
// application would read, written at every level.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "printapi/printapi.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

class LogSecretsTest : public paxtest::HomeTest {
 protected:
  std::string Settings(const std::string& device) {
    std::string log = home.Path("debug.log");
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=" + device +
                                      "\nQZType=DP300\n[Debug]\nDebug=ON\nLevel=65535\n"
                                      "Output=File\nFileName=" + log + "\n");
    home.WriteIni("WIN.INI", "[Devices]\npcfax=TAVEL  PC FAX,PCFAX1:\n");
    return log;
  }
};

// Every text carries its own secret, "SecretN": none may show in the log. The rows the
// reader takes (first block) and the ones it refuses, whose item still holds the key.
const char* const kTicketTexts[] = {
    "/{XATR JobPassword Secret1}/",
    "/{XATR jobpassword,Secret2}/",
    "/{XATR JOBPASSWORD \t Secret3 with blanks}/",
    "/{XATR\tJobPassword\tSecret4}/",
    "/{XATR UseJobPassword Secret5}/",  // a flag item given the password
    // Refused: the item as typed holds the value.
    "/{XATR \"JobPassword\" Secret6}/",
    "/{XATR JobPassword=Secret7}/",
    "/{XATR JobPassword:Secret8}/",
    "/{XATR JobPassword\vSecret9}/",
    "/{XATR JobPassword\x81\x40Secret10}/",  // a full-width blank
    "/{XATR\x81\x40JobPassword\x81\x40Secret11}/",
    "/{ XATR JobPassword Secret12}/",
    "/{XATR\vJobPassword\vSecret13}/",
    "/{XATR JobPasswd Secret14}/",
    "/{XATR Password Secret15}/",
    "/{XATR Job\x82\x6f\x82\x81\x82\x93\x82\x93word Secret16}/",  // full-width "Pass"
    "/{XATR JobPassword Secret17",  // never closed
};

TEST_F(LogSecretsTest, JobTicketPasswordOnBothPostScriptKinds) {
  for (const char* device : {"POSTSCRIPT", "XEROX"}) {
    SCOPED_TRACE(device);
    std::string log = Settings(device);
    int h = KyInit();
    ASSERT_GT(h, 0) << h;
    for (const char* text : kTicketTexts) KyComout(h, text);
    KyComout(h, "/{XATR JobName Visible}/");
    EXPECT_EQ(KyQuit(h), 0);
    std::string text = paxtest::ReadAll(log);
    EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
    // The reader's own line is there, for an item it takes and one it refuses.
    EXPECT_NE(text.find("<SetXeroxAttribute> "), std::string::npos) << text;
    EXPECT_NE(text.find("=[JobPassword] "), std::string::npos) << text;
    EXPECT_NE(text.find("=[\"JobPassword] "), std::string::npos) << text;
    EXPECT_NE(text.find("Visible"), std::string::npos) << text;
    unlink(log.c_str());
  }
}

TEST_F(LogSecretsTest, PcFaxPassword) {
  std::string log = Settings("PCFAX");
  int h = KyInit();
  ASSERT_GT(h, 0) << h;
  const char* const recipients[] = {
      "0311,1,0930,1,Sato,Invoice,Secret1",
      "0311 0322,,,1,u,d,Secret2}x",  // a brace inside the password
  };
  for (const char* r : recipients) KyStartSendFax(h, r, "");
  const char* const commands[] = {
      "/{PCFD 0311,1,0930,1,Sato,Invoice,Secret3}/",
      "/{pcfd 0311,,,1,u,d,Secret4}/",
      "/{ PCFD 0311,,,1,u,d,Secret5}/",
      "/{PCFD 0311,,,1,u,d,Sec}ret6}/",
      "/{PCFD 0311,,,1,u,d,Secret7",
  };
  for (const char* c : commands) KyComout(h, c);
  EXPECT_EQ(KyQuit(h), 0);
  std::string text = paxtest::ReadAll(log);
  EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
  EXPECT_EQ(text.find("ret6"), std::string::npos) << text;
  EXPECT_NE(text.find("Invoice,****"), std::string::npos) << text;
}

}  // namespace
