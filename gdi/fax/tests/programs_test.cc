// The fax-program (DDE) and mail routes against recording stand-ins, and as on a machine
// without them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <ctime>
#include <filesystem>
#include <functional>

#include <tiffio.h>

#include "../src/fax_texts.h"
#include "gdifax/fax.h"
#include "gdiout/page_files.h"
#include "page_bitmaps.h"
#include "platform/profile.h"
#include "testing/temp_home.h"

namespace {

// Records every transaction as one line; a step named in fail_at fails.
class RecordingDde : public fax::DdeClient {
 public:
  // Failed steps are listed too, because Note records a line before it judges it.
  std::vector<std::string> calls;
  // Compared with the start of each line: "poke" fails the first poke of any item, while "poke
  // Resolution" lets the others through. Empty fails nothing.
  std::string fail_at;
  // Handed back by Request. Tests change it between calls to play the program's next reply.
  std::string answer;
  bool Initialize() override { return Note("init"); }
  bool Connect(const std::string& s, const std::string& t) override { return Note("connect " + s + " " + t); }
  bool Poke(const std::string& item, const std::string& text) override { return Note("poke " + item + " " + text); }
  bool Execute(const std::string& c) override { return Note("execute " + c); }
  bool Request(const std::string& item, const std::string& data, std::string* a) override {
    *a = answer;
    return Note("request " + item + " " + data);
  }
  // The result is dropped, so a disconnect cannot fail, even when fail_at names it.
  void Disconnect() override { Note("disconnect"); }

 private:
  bool Note(const std::string& line) {
    calls.push_back(line);
    // The empty check is needed: comparing zero characters with an empty text gives 0, which would
    // count as a match and fail every step.
    return fail_at.empty() || line.compare(0, fail_at.size(), fail_at) != 0;
  }
};

// The error-box hook is a plain function with no context of its own, so its record has to be
// shared by the whole process. SetUp empties it, and tests clear it again where they count boxes.
std::vector<std::pair<std::string, std::string>>& Boxes() {
  static std::vector<std::pair<std::string, std::string>> b;
  return b;
}
void RecordBox(const std::string& caption, const std::string& text) { Boxes().push_back({caption, text}); }

class ProgramsTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    Boxes().clear();
    fax::SetErrorBox(RecordBox);
    // Most fields are named after their position, so a swapped field shows up at once in the texts
    // compared later. The exceptions are S2 "Sender Co", S7 "0399", R1 "0311", R2 "Mr Sato" and
    // R14 "Invoice May".
    ASSERT_EQ(info.SetFrom("/{FAXF s1,Sender Co,s3,s4,s5,s6,0399,s8,s9}/"), 0);
    ASSERT_EQ(info.SetDear("/{FAXD 0311,Mr Sato,r3,r4,r5,r6,r7,r8,r9,r10,r11,r12,r13,Invoice May,r15,r16}/"), 0);
  }
  // The hook outlives the fixture, so it is taken off before another test can reach it.
  void TearDown() override { fax::SetErrorBox(nullptr); }
  fax::FaxSendInfo info;
};

TEST_F(ProgramsTest, WithoutTheProgramEveryFaxsFailsWithItsBox) {
  // StarFax's file mode leaves no page file behind.
  home.WriteIni("QZREPORT.INI", "[Emulate]\nStarFaxSend=File\n");
  // Points TMPDIR at another folder for one scope. The old value is copied before setenv runs,
  // because setenv may invalidate the pointer getenv gave; after that the pointer only tells
  // whether the variable was set at all, which decides between restoring and unsetting.
  struct TmpDir {
    const char* old = getenv("TMPDIR");
    std::string saved = old ? old : "";
    explicit TmpDir(const std::string& dir) { setenv("TMPDIR", dir.c_str(), 1); }
    ~TmpDir() { old ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR"); }
  };
  {
    // A page file the route makes in the temporary folder then lands in the home folder, where the
    // scan after this block would find it.
    TmpDir tmp(home.dir());
    for (int program = 1; program <= 4; ++program) {
      Boxes().clear();
      // Each program gets a fresh route, so a state left by one failure cannot hide the next.
      fax::DdeFaxRoute route(fax::NoDdeClient());
      int status = 0;
      EXPECT_EQ(route.Send(program, info, &status), 0) << program;
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0].first, fax::text::kCaptionFax);
      EXPECT_EQ(Boxes()[0].second, fax::DdeConnectErrorText(program));
      EXPECT_FALSE(route.open());
    }
  }
  for (const auto& e : std::filesystem::directory_iterator(home.dir()))
    EXPECT_NE(e.path().extension(), ".TIF") << e.path();
  // MyTalk's box names MyTalk, not another program.
  EXPECT_EQ(std::string(fax::text::kMyTalkInit).find("EasyFax"), std::string::npos);
}

// Each program wants the same fields in its own order. A position the program gets no value for
// stays as a bare comma, so the ones after it keep their places.
TEST_F(ProgramsTest, TextsAndFieldOrders) {
  EXPECT_EQ(fax::SendToText(fax::kWinFax, info),
            "recipient(\"0311\",,,\"Mr Sato\",\"r4\",\"Invoice May\",\"r15\",\"r16\")");
  EXPECT_EQ(fax::SendToText(fax::kStarFax, info), "\"0311\",\"Mr Sato\",\"r3\",\"r4\",\"r5\",\"r13\",\"r6\"");
  // The sender goes out as S7, S2, S3, S4, S9, S1, with the number first; EasyFax and MyTalk start
  // with S1 instead.
  EXPECT_EQ(fax::SendFromText(fax::kStarFax, info), "\"0399\",\"Sender Co\",\"s3\",\"s4\",\"s9\",\"s1\"");
  EXPECT_EQ(fax::SendToText(fax::kEasyFax, info),
            "\"0311\",\"Mr Sato\",\"r3\",\"r4\",\"r5\",\"r13\",\"r6\",\"r7\",\"r8\",\"r9\",\"r10\",\"r11\",\"r12\"");
  EXPECT_EQ(fax::SendFromText(fax::kEasyFax, info), "\"s1\",\"Sender Co\",\"s3\",\"s4\",,,\"0399\",,\"s9\"");
  EXPECT_EQ(fax::SendToText(fax::kMyTalk, info), "\"0311\",\"Mr Sato\",\"r3\",\"r4\",\"r5\",\"r13\",\"r6\",\"r7\"");
  EXPECT_EQ(fax::SendFromText(fax::kMyTalk, info),
            "\"s1\",\"Sender Co\",\"s3\",\"s4\",\"s5\",\"s6\",\"0399\",\"s8\"");
  // Upper and lower case count alike.
  EXPECT_EQ(fax::ResolutionWord("high"), "SuperFine");
  EXPECT_EQ(fax::ResolutionWord("MEDIUM"), "Fine");
  EXPECT_EQ(fax::ResolutionWord("DRAFT"), "Normal");
  EXPECT_EQ(fax::DdeNamesOf(fax::kMyTalk, true).service, "MYFAXWC");
  EXPECT_EQ(fax::DdeNamesOf(fax::kWinFax, false).topic, "Transmit");
}

// Both faxes share one conversation: init and connect happen on the first Send only, and End
// closes it once. The second fax has no sender fields, so it adds a single SendTo.
TEST_F(ProgramsTest, StarFaxConversation) {
  RecordingDde dde;
  fax::DdeFaxRoute route(dde);
  int status = 0;
  ASSERT_EQ(route.Send(fax::kStarFax, info, &status), 1);
  fax::FaxSendInfo second;
  second.SetDear("/{FAXD 0322,Ms Ito}/");
  ASSERT_EQ(route.Send(fax::kStarFax, second, &status), 1);
  route.End(fax::kStarFax, 2, true);
  EXPECT_EQ(dde.calls, (std::vector<std::string>{
                           "init", "connect SFWMON SENDFAX",
                           "poke SendTo " + fax::SendToText(fax::kStarFax, info),
                           "poke SendFrom " + fax::SendFromText(fax::kStarFax, info),
                           "poke SendTo " + fax::SendToText(fax::kStarFax, second), "disconnect"}));
  EXPECT_FALSE(route.open());
  // Without S1, S2 and S7 no SendFrom goes.
  RecordingDde bare;
  fax::DdeFaxRoute route2(bare);
  fax::FaxSendInfo anon;
  anon.SetDear("/{FAXD 0322,Ms Ito}/");
  ASSERT_EQ(route2.Send(fax::kStarFax, anon, &status), 1);
  // The three calls are init, connect and the SendTo poke.
  EXPECT_EQ(bare.calls.size(), 3u);
}

// The page file's chain is ended at its last page's link, wherever that lies: libtiff's pages
// (data after each directory) read back whole and unchanged; a hand-made file whose last link
// points past its end gets 0 there.
TEST_F(ProgramsTest, StarFaxFileModeHandsOverItsOwnPageFile) {
  home.WriteIni("QZREPORT.INI", "[Emulate]\nStarFaxSend=File\n");
  RecordingDde a, b;
  fax::DdeFaxRoute one(a), two(b);
  int status = 0;
  ASSERT_EQ(one.Send(fax::kStarFax, info, &status), 1);
  // Sent right after the first, normally within the same second, so a name built from the time
  // alone would collide.
  ASSERT_EQ(two.Send(fax::kStarFax, info, &status), 1);
  ASSERT_FALSE(one.page_file().empty());
  EXPECT_NE(one.page_file(), two.page_file());  // two faxes in one second keep their pages apart
  // The pages differ in size and resolution, so a mixed-up or repeated directory is noticed. The
  // second dot, at 999 and 19, is the very last pixel of its page.
  std::vector<gdi::PageBitmap> pages = {pagetest::Blank(1728, 40), pagetest::Blank(1000, 20)};
  pagetest::Set(pages[0], 5, 7), pagetest::Set(pages[1], 999, 19);
  pages[1].dpi_x = 200, pages[1].dpi_y = 100;
  for (const gdi::PageBitmap& p : pages) ASSERT_TRUE(gdi::AppendTiffPage(one.page_file(), p, true));
  const std::string file1 = one.page_file(), file2 = two.page_file();
  // Taken before End so that the file can be compared byte for byte afterwards: libtiff has
  // already closed the chain with 0, and ending it again must change nothing.
  const std::string written = paxtest::ReadAll(file1);
  one.End(fax::kStarFax, 2, true);
  // Handed over: no later page goes into it.
  EXPECT_EQ(one.page_file(), "");
  EXPECT_TRUE(paxtest::ReadAll(file1) == written) << "the pages changed";
  TIFF* t = TIFFOpen(file1.c_str(), "r");
  ASSERT_NE(t, nullptr);
  int n = 0;
  do {
    SCOPED_TRACE(n);
    // Stops before pages[n] is read out of range if the chain runs on past the two pages.
    ASSERT_LT(n, 2);
    uint32_t w = 0, h = 0;
    float yres = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    ASSERT_EQ(TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres), 1);
    EXPECT_EQ(static_cast<int>(w), pages[n].width);
    EXPECT_EQ(static_cast<int>(h), pages[n].height);
    EXPECT_EQ(yres, n == 0 ? 200.0f : 100.0f);
    std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(t)));
    // The whole page is expected in strip 0, and the read must fill the buffer completely.
    ASSERT_EQ(TIFFReadEncodedStrip(t, 0, strip.data(), static_cast<tmsize_t>(strip.size())),
              static_cast<tmsize_t>(strip.size()));
    int x = n == 0 ? 5 : 999, y = n == 0 ? 7 : 19;
    // Rows are padded to whole bytes: 1728 pixels take 216 bytes and 1000 take 125.
    size_t row = (pages[n].width + 7) / 8;
    // The leftmost pixel is the highest bit, and ink is 0. For x = 999, y = 19 this reads byte 19
    // * 125 + 124 = 2499 and shifts by 0; for x = 5, y = 7 it reads byte 1512 and shifts by 2.
    EXPECT_EQ(strip[y * row + x / 8] >> (7 - x % 8) & 1, 0) << "the ink dot";
    EXPECT_EQ(strip[0] >> 7, 1) << "white";
    ++n;
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
  EXPECT_EQ(n, 2);
  // The last three calls are the file name, the execute and the disconnect. The name must go
  // first, as the execute acts on what was poked.
  EXPECT_EQ(a.calls[a.calls.size() - 3], "poke FaxFile " + file1);
  EXPECT_EQ(a.calls[a.calls.size() - 2], "execute SendFaxExecute");

  // One directory of no entries at 8 whose link points past the end, then 2 bytes of data.
  FILE* f = fopen(file2.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // Little-endian: the header sends the reader to offset 8, where two zero bytes give the entry
  // count, so the link lies at 10. It reads 256, far past the 16 bytes of the file.
  fwrite("II*\0\x08\0\0\0\0\0\x00\x01\0\0\xAB\xCD", 1, 16, f);
  fclose(f);
  two.End(fax::kStarFax, 1, true);
  // Just the link changes, and the two data bytes behind it stay, so the file may not be cut off
  // at the link.
  EXPECT_EQ(paxtest::ReadAll(file2), std::string("II*\0\x08\0\0\0\0\0\0\0\0\0\xAB\xCD", 16));
  // End leaves the handed-over files on disk for the fax program, so the test removes them itself.
  unlink(file1.c_str());
  unlink(file2.c_str());
}

TEST_F(ProgramsTest, EasyFaxAndWinFax) {
  home.WriteIni("QZREPORT.INI", "[Emulate]\nPrintQuality=LOW\n");
  RecordingDde dde;
  fax::DdeFaxRoute route(dde);
  int status = 0;
  ASSERT_EQ(route.Send(fax::kEasyFax, info, &status), 1);
  // LOW in the settings becomes the word Normal, poked after the other items.
  EXPECT_EQ(dde.calls.back(), "poke Resolution Normal");
  RecordingDde win;
  fax::DdeFaxRoute wroute(win);
  // The route keeps a reference to the client, so this still takes effect. Init and connect
  // succeed, and the first poke fails.
  win.fail_at = "poke";
  EXPECT_EQ(wroute.Send(fax::kWinFax, info, &status), 0);
  ASSERT_EQ(Boxes().size(), 2u);  // the step's box, then the text itself
  EXPECT_EQ(Boxes()[0].second, fax::text::kWinFaxPoke);
  EXPECT_EQ(Boxes()[1].second, fax::SendToText(fax::kWinFax, info));
  EXPECT_EQ(win.calls.back(), "disconnect");
  // The resolution poke's failure shows its box alone, and closes.
  Boxes().clear();
  RecordingDde easy;
  // The longer prefix lets the pokes before the resolution through, so the failure comes at the
  // last step of the Send.
  easy.fail_at = "poke Resolution";
  fax::DdeFaxRoute eroute(easy);
  EXPECT_EQ(eroute.Send(fax::kEasyFax, info, &status), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].second, fax::text::kEasyFaxPokeRes);
  EXPECT_EQ(easy.calls.back(), "disconnect");
  EXPECT_FALSE(eroute.open());
}

// Runs one route through two faxes, first without and then with result handling, so it also shows
// that a route can be used again after its conversation closed.
TEST_F(ProgramsTest, MyTalkReceiptAndStatus) {
  RecordingDde dde;
  fax::DdeFaxRoute route(dde);
  // Without a conversation there is nothing to ask, so both calls refuse with -40.
  EXPECT_EQ(route.MyTalkStatus(fax::kMyTalk, "1"), -40);  // before FAXS
  EXPECT_EQ(route.MyTalkEndFax(fax::kMyTalk, false, 0, true), -40);
  int status = 0;
  ASSERT_EQ(route.Send(fax::kMyTalk, info, &status), 1);
  EXPECT_EQ(status, 0);  // no result handling
  // No page was printed, so the fax is dropped just before the disconnect.
  route.End(fax::kMyTalk, 0, true);
  EXPECT_EQ(dde.calls[dde.calls.size() - 2], "execute ClearSendFax");
  EXPECT_FALSE(route.open());

  home.WriteIni("QZREPORT.INI", "[Emulate]\nResultHandling=True\n");
  dde.answer = "42";
  ASSERT_EQ(route.Send(fax::kMyTalk, info, &status), 1);
  // With result handling the number MyTalk replies to the Send becomes the status; the caller
  // passes it back later to ask about this fax.
  EXPECT_EQ(status, 42);
  route.End(fax::kMyTalk, 1, true);
  EXPECT_TRUE(route.open());  // kept for FSTS
  dde.answer = "42,SENDING";
  // The word after the comma decides the result: SENDING gives 2. The whole reply is also written
  // to the settings under MyFaxStatus.
  EXPECT_EQ(route.MyTalkStatus(fax::kMyTalk, "42"), 2);
  EXPECT_EQ(dde.calls.back(), "request Status Status42");
  EXPECT_EQ(plat::ProfileString("QZREPORT.INI", "Emulate", "MyFaxStatus"), "42,SENDING");
  dde.answer = "42";
  // A reply that holds only the number, with no state word, gives 6.
  EXPECT_EQ(route.MyTalkStatus(fax::kMyTalk, "42"), 6);
  EXPECT_EQ(route.MyTalkEndFax(fax::kMyTalk, false, 1, true), 0);
  EXPECT_FALSE(route.open());
}

// A job that ends without FAXE: MyTalk is told to drop the fax before the conversation
// closes; with result handling the conversation stays for FSTS; other programs just close,
// whatever MyTalk's result-handling key says.
TEST_F(ProgramsTest, JobEndWithTheConversationOpen) {
  struct Case {
    int program;
    const char* ini;
    std::vector<std::string> tail;  // the calls after the FAXS
    bool open_after;
  } const cases[] = {
      {fax::kMyTalk, "", {"execute ClearSendFax", "disconnect"}, false},
      {fax::kMyTalk, "[Emulate]\nResultHandling=True\n", {}, true},
      {fax::kWinFax, "", {"disconnect"}, false},
      {fax::kWinFax, "[Emulate]\nResultHandling=True\n", {"disconnect"}, false},  // MyTalk's key only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    home.WriteIni("QZREPORT.INI", c.ini);
    RecordingDde dde;
    fax::DdeFaxRoute route(dde);
    int status = 0;
    ASSERT_EQ(route.Send(c.program, info, &status), 1);
    // Marks where the Send's calls end, so the tail holds what JobEnd alone caused, whatever a
    // Send costs for the program at hand.
    size_t after_send = dde.calls.size();
    route.JobEnd(c.program, 1, true);
    EXPECT_EQ(std::vector<std::string>(dde.calls.begin() + after_send, dde.calls.end()), c.tail);
    EXPECT_EQ(route.open(), c.open_after);
  }
  // No conversation: nothing.
  RecordingDde idle;
  fax::DdeFaxRoute closed(idle);
  // The route never sent anything, so JobEnd must not even start a conversation in order to drop a
  // fax.
  closed.JobEnd(fax::kMyTalk, 0, true);
  EXPECT_TRUE(idle.calls.empty());
}

// MyTalk is told to drop the fax ("ClearSendFax") by ENDFAX on the screen, and by the FAXE
// steps that ENDFAX runs when no page was printed since FAXE (a fax with pages is not
// dropped); by a page that could not be printed on fax output. ENDFAX always closes, result
// handling or not; a page failure leaves the conversation as it is.
TEST_F(ProgramsTest, MyTalkIsToldToDropTheFax) {
  struct Case {
    const char* name;
    // A function for each row lets calls with different arguments share the same preparation and
    // the same checks.
    std::function<void(fax::DdeFaxRoute&)> step;
    std::vector<std::string> tail;  // the calls after the FAXE
    bool open_after;
  } const cases[] = {
      {"ENDFAX on the screen", [](fax::DdeFaxRoute& r) { EXPECT_EQ(r.MyTalkEndFax(fax::kMyTalk, true, 0, false), 0); },
       {"execute ClearSendFax", "disconnect"}, false},
      {"ENDFAX, no page since FAXE", [](fax::DdeFaxRoute& r) { EXPECT_EQ(r.MyTalkEndFax(fax::kMyTalk, false, 0, true), 0); },
       {"execute ClearSendFax", "disconnect"}, false},
      {"ENDFAX after pages", [](fax::DdeFaxRoute& r) { EXPECT_EQ(r.MyTalkEndFax(fax::kMyTalk, false, 2, true), 0); },
       {"disconnect"}, false},
      {"page failed on fax output", [](fax::DdeFaxRoute& r) { r.PageFailed(fax::kMyTalk, true); },
       {"execute ClearSendFax"}, true},
      {"page failed, not fax output", [](fax::DdeFaxRoute& r) { r.PageFailed(fax::kMyTalk, false); }, {}, true},
  };
  // Result handling keeps the conversation open through End; without it there would be nothing
  // left for the steps to act on.
  home.WriteIni("QZREPORT.INI", "[Emulate]\nResultHandling=True\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDde dde;
    dde.answer = "7";
    fax::DdeFaxRoute route(dde);
    int status = 0;
    ASSERT_EQ(route.Send(fax::kMyTalk, info, &status), 1);
    // One page is reported here, so End itself does not drop the fax and each ClearSendFax in a
    // tail comes from the step.
    route.End(fax::kMyTalk, 1, true);
    ASSERT_TRUE(route.open());
    size_t after_faxe = dde.calls.size();
    c.step(route);
    EXPECT_EQ(std::vector<std::string>(dde.calls.begin() + after_faxe, dde.calls.end()), c.tail);
    EXPECT_EQ(route.open(), c.open_after);
  }
  // Another program's failed page tells it nothing.
  RecordingDde star;
  fax::DdeFaxRoute sroute(star);
  int status = 0;
  ASSERT_EQ(sroute.Send(fax::kStarFax, info, &status), 1);
  size_t before = star.calls.size();
  sroute.PageFailed(fax::kStarFax, true);
  EXPECT_EQ(star.calls.size(), before);
}

// Records what the mail layer is asked; the document maker writes the page list into it.
class RecordingMail : public fax::MailService {
 public:
  // False plays a machine without a mail layer, as Load then fails.
  bool present = true;
  // Zero is success; another value makes the matching step fail.
  int logon_result = 0, send_result = 0;
  std::vector<fax::MailMessage> sent;
  std::vector<std::string> calls;
  bool Load() override {
    calls.push_back("load");
    return present;
  }
  int Logon(const std::string& profile, unsigned flags, uintptr_t* session) override {
    calls.push_back("logon " + profile + " " + std::to_string(flags));
    *session = 5;
    return logon_result;
  }
  int SendMail(uintptr_t, const fax::MailMessage& m) override {
    // A copy is kept, so the message can be examined after the route has finished with it.
    sent.push_back(m);
    calls.push_back("send");
    return send_result;
  }
  void Logoff(uintptr_t) override { calls.push_back("logoff"); }
  void Unload() override { calls.push_back("unload"); }
  // Writing the page names into the document lets a test read back which pages went in and in what
  // order. Only the part after the last slash is kept, since the folder differs from run to run.
  bool MakeDocument(const std::vector<std::string>& pages, const std::string& doc) override {
    std::string list;
    for (const std::string& p : pages) list += p.substr(p.rfind('/') + 1) + "\n";
    FILE* f = fopen(doc.c_str(), "wb");
    fputs(list.c_str(), f);
    fclose(f);
    return true;
  }
};

TEST_F(ProgramsTest, MailRoute) {
  home.WriteIni("QZREPORT.INI", "[Emulate]\nMapiLocation=Office\nProfile=Fax Profile\n");
  // The comma inside the quotes must not split the name. The fields after it are 03 and 9, and the
  // 9 becomes the prefix in "FAX:9.0311"; the sender's address gets no prefix.
  home.WriteIni("Telephon.Ini", "[Locations]\nOffice=\"Head, office\",03,9,1\n");
  std::string awd = home.Path("awd"), pages = fax::CreateJobFolder(home.dir());
  mkdir(awd.c_str(), 0700);
  ASSERT_FALSE(pages.empty());
  // Two jobs started from the same folder must not share page files.
  EXPECT_NE(pages, fax::CreateJobFolder(home.dir()));
  home.WriteFile("awd/V#FAX003.AWD", "");
  // The next document takes the highest number plus one, so 003 and 010 lead to 011 and the gap at
  // 004 is not filled.
  home.WriteFile("awd/V#FAX010.AWD", "");
  RecordingMail mail;
  fax::MailFaxRoute route(mail);
  ASSERT_EQ(route.AddRecipient(info, awd), 1);
  fax::FaxSendInfo second;
  second.SetDear("/{FAXD 0322,Ms Ito}/");
  ASSERT_EQ(route.AddRecipient(second, awd), 1);
  for (int p = 1; p <= 3; ++p) {
    // WriteFile takes a path inside the home folder, so the folder and the slash after it are cut
    // off first.
    home.WriteFile(fax::MailPagePath(pages, p).substr(home.dir().size() + 1), "BM");
    // The route only learns of a page through this call; a Send without it counts as a fax with no
    // pages.
    route.PageWritten();
  }
  EXPECT_EQ(route.Send(info, pages, awd), 0);
  ASSERT_EQ(mail.sent.size(), 1u);
  const fax::MailMessage& m = mail.sent[0];
  ASSERT_EQ(m.recipients.size(), 2u);
  EXPECT_EQ(m.recipients[0].address, "FAX:9.0311");
  EXPECT_EQ(m.recipients[1].name, "Ms Ito");
  EXPECT_EQ(m.subject, "Invoice May");
  EXPECT_TRUE(m.has_originator);
  EXPECT_EQ(m.originator.address, "FAX:0399");
  EXPECT_EQ(m.file_name, "V#FAX011.AWD");
  // The document is still there after the send, unlike the page bitmaps.
  EXPECT_EQ(paxtest::ReadAll(m.file_path), "V#FAX001.BMP\nV#FAX002.BMP\nV#FAX003.BMP\n");
  // The order matters: the session is closed before the layer that owns it is unloaded.
  EXPECT_EQ(mail.calls, (std::vector<std::string>{"load", "logon Fax Profile 4114", "send", "logoff", "unload"}));
  struct stat st;
  EXPECT_NE(stat(fax::MailPagePath(pages, 1).c_str(), &st), 0) << "page bitmaps are removed";

  // FAXE without pages, a failed log-on, a failed send; and no mail layer at all.
  mail.calls.clear();
  ASSERT_EQ(route.AddRecipient(info, awd), 1);
  EXPECT_EQ(route.Send(info, pages, awd), -98);
  EXPECT_EQ(mail.calls.back(), "unload");
  // A failed Send empties the recipient list too, so a leftover recipient cannot get the next fax.
  // That is why each further case adds one again.
  EXPECT_EQ(route.recipients(), 0u);
  mail.logon_result = 3;
  ASSERT_EQ(route.AddRecipient(info, awd), 1);
  route.PageWritten();
  EXPECT_EQ(route.Send(info, pages, awd), -96);
  mail.logon_result = 0, mail.send_result = 2;
  ASSERT_EQ(route.AddRecipient(info, awd), 1);
  route.PageWritten();
  EXPECT_EQ(route.Send(info, pages, awd), -97);
  fax::MailFaxRoute none(fax::NoMailService());
  // The box appears as soon as the recipient is added, and the Send still reports its own status,
  // -99.
  EXPECT_EQ(none.AddRecipient(info, awd), 0);
  EXPECT_EQ(Boxes().back().first, fax::text::kMailCaption);
  none.PageWritten();
  EXPECT_EQ(none.Send(info, pages, awd), -99);
  // A mail layer without the document encoder: -100, and nothing is left behind.
  struct NoEncoder : RecordingMail {
    bool MakeDocument(const std::vector<std::string>&, const std::string&) override { return false; }
  } noenc;
  fax::MailFaxRoute r3(noenc);
  ASSERT_EQ(r3.AddRecipient(info, awd), 1);
  r3.PageWritten();
  // A document left behind in the folder would raise this number, so an unchanged one shows that
  // the failed attempt left none.
  int before = fax::NextAwdNumber(awd);
  EXPECT_EQ(r3.Send(info, pages, awd), -100);
  EXPECT_EQ(fax::NextAwdNumber(awd), before);
}

// Days are counted from 1 January of year 1, which is day 1, so the difference of two numbers is
// the days between them. Divisible by 400, 2000 has a 29 February; 1900 has none.
TEST(MailDates, DayNumberAndExpiry) {
  EXPECT_EQ(fax::DayNumber(1, 1, 1), 1);
  EXPECT_EQ(fax::DayNumber(2000, 3, 1) - fax::DayNumber(2000, 2, 28), 2);  // 2000 is a leap year
  EXPECT_EQ(fax::DayNumber(1900, 3, 1) - fax::DayNumber(1900, 2, 28), 1);
  EXPECT_EQ(fax::DayNumber(2026, 12, 17) - fax::DayNumber(2025, 12, 17), 365);
  paxtest::TempHome home;
  home.WriteFile("V#FAX001.AWD", "");
  home.WriteFile("V#FAX002.AWD", "");
  home.WriteFile("other.AWD", "");
  time_t now = time(nullptr);
  // Moves a file's access and modification times back by whole days of 86400 seconds, so in UTC
  // the date falls exactly that many days back at any hour.
  auto age = [&](const char* name, int days) {
    timeval tv[2] = {{now - days * 86400, 0}, {now - days * 86400, 0}};
    utimes(home.Path(name).c_str(), tv);
  };
  age("V#FAX001.AWD", 7);
  age("V#FAX002.AWD", 6);
  age("other.AWD", 30);
  tm t{};
  gmtime_r(&now, &t);
  // Uses the same moment that the file ages were counted from. The tm fields count years from 1900
  // and months from 0.
  int today = fax::DayNumber(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  // A file goes once its age reaches the limit: 7 days is deleted and 6 is kept. The third file is
  // 30 days old but stays, because its name does not have the V#FAX form.
  EXPECT_EQ(fax::DeleteExpiredAwdFiles(home.dir(), 7, today), 1);
  EXPECT_NE(access(home.Path("V#FAX001.AWD").c_str(), F_OK), 0);
  EXPECT_EQ(access(home.Path("V#FAX002.AWD").c_str(), F_OK), 0);
  EXPECT_EQ(access(home.Path("other.AWD").c_str(), F_OK), 0);
  // A limit of 0 turns deletion off rather than expiring everything: the file that is 6 days old
  // is still there and is not counted.
  EXPECT_EQ(fax::DeleteExpiredAwdFiles(home.dir(), 0, today), 0);
}

}  // namespace
