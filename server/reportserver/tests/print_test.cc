// Printing through the server into real back-ends, on a machine without the report writer
// (a private install folder that holds every library but libreportrt.so), so the server binds
// printapi. What the server's job writes must equal, byte for byte, the same job printed
// directly (fixed dates and names), and Ghostscript and poppler must read its three pages.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "driverbinding/driver_binding.h"
#include "server_harness.h"
#include "testing/tools.h"

namespace rsvprint {
namespace {

using rsvtest::Python;
using rsvtest::Server;

const std::string kClient = std::string(REPORTSERVER_TEST_DIR) + "/reference_client.py";

// Fields TITLE and PAGENO on an A4 page.
const char kForm[] =
    "Page 2 0 0 0 0 0 1 1 \"JOB\" \"\" 0 0 0\r\n"
    "Field 1 TITLE 0 30 1 1 1 1 780 0 400 200 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 1 80 \"\" 0\r\n"
    "Field 2 PAGENO 0 10 1 1 1 1 780 0 400 350 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" \"1\" -1 0 0 0 0 1 80 \"\" 0\r\n";


class PrintThroughServer : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    for (const char* t : {"python3", "pdftotext", "qpdf"}) PAXTEST_REQUIRE_TOOL(t);
    setenv("PAXMERE_DETERMINISTIC", "1", 1);
    program_ = rsvtest::InstallWithoutReportWriter(home, REPORTSERVER_PROGRAM, PAXMERE_LIBRARY_DIR);
    home.WriteFile("JOB.FRM", kForm);
  }
  void TearDown() override { unsetenv("PAXMERE_DETERMINISTIC"); }

  // The job printed in this process through printapi into file.
  void PrintDirect(const std::string& file) {
    ASSERT_EQ(kyd::KyLoadDriver(2), 0);
    int h = kyd::KyInit();
    ASSERT_GT(h, 0);
    if (!file.empty()) {
      EXPECT_EQ(kyd::KySetSpoolFileName2(h, file.c_str()), 0);
    }
    EXPECT_EQ(kyd::KySetForm(h, home.Path("JOB.FRM").c_str(), 1), 0);
    for (int p = 1; p <= 3; ++p) {
      std::string n = std::to_string(p) + " / 3";
      EXPECT_EQ(kyd::KysOut(h, "TITLE", "Report server page"), 0);
      EXPECT_EQ(kyd::KysOut(h, "PAGENO", n.c_str()), 0);
      EXPECT_EQ(kyd::KyEndPage(h), 0);
    }
    EXPECT_EQ(kyd::KyQuit(h), 0);
    kyd::KyFreeDriver();
  }

  paxtest::ToolResult Job(const Server& server, const std::vector<std::string>& more) {
    std::vector<std::string> argv = {Python(), kClient, "job", "--port",
                                     std::to_string(server.port()), "--form",
                                     home.Path("JOB.FRM"), "--pages", "3"};
    argv.insert(argv.end(), more.begin(), more.end());
    return paxtest::RunTool(argv);
  }

  std::string program_;
};

// The one file in dir ("" when there is not exactly one).
std::string OnlyFile(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  return names.size() == 1 ? names[0] : "";
}

// A PostScript job spooled to a file (spool method 2): the server returns that file to the
// client, to another host (fileMode 1 or none), to this host when it named a spool file; each
// equals the direct job's, and Ghostscript reads its three pages.
TEST_F(PrintThroughServer, ReturnedSpoolFileEqualsTheDirectJob) {
  PAXTEST_REQUIRE_TOOL("gs");
  home.WriteIni("QZREPORT.INI",
                "[Printer]\nDevice=XEROX\nQZType=DP300\n[SpoolMode]\nMode=1\n"
                "[PrintManage]\nSpoolMethod=2\n[PostScript]\nHanCodeType=2\n");
  std::string direct = home.Path("direct.prn");
  PrintDirect(direct);
  std::string bytes = paxtest::ReadAll(direct);
  ASSERT_NE(bytes.find("%%Pages: 3"), std::string::npos) << bytes.substr(0, 200);

  Server server(home, {}, {"PAXMERE_MODULE_PATH=", "PAXMERE_DETERMINISTIC=1"}, program_);
  ASSERT_TRUE(server.ready());
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"another host, streamed", {"--source", "127.0.0.2", "--file-mode", "1"}},
      {"another host, inline", {"--source", "127.0.0.2"}},
      {"this host, spool file named", {"--spool", home.Path("never-written.prn")}},
  };
  for (const Case& c : cases) {
    std::string out = home.Path("returned.prn");
    unlink(out.c_str());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", out});
    paxtest::ToolResult r = Job(server, args);
    ASSERT_EQ(r.exit_code, 0) << c.name << r.err;
    EXPECT_NE(r.out.find("\"quit\": 0"), std::string::npos) << c.name << r.out;
    EXPECT_EQ(paxtest::RunTool({"cmp", direct, out}).exit_code, 0) << c.name;
  }
  struct stat st {};
  EXPECT_NE(stat(home.Path("never-written.prn").c_str(), &st), 0)
      << "the server wrote a path of the client's choosing";
  home.WriteFile("job.ps", bytes.substr(bytes.find("%!PS-Adobe")));
  paxtest::ToolResult text = paxtest::RunTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                               "-sDEVICE=txtwrite", "-sOutputFile=-",
                                               home.Path("job.ps")});
  for (const char* n : {"1 / 3", "2 / 3", "3 / 3", "Report server page"})
    EXPECT_NE(text.out.find(n), std::string::npos) << n << "\n" << text.out;
}

// A PDF job of a client on this host: the back-end writes it into its [PDF] folder on the
// server, byte for byte the direct job's file. A client on another host gets the file back
// instead, and the server's folder stays empty.
TEST_F(PrintThroughServer, PdfOfTheServerEqualsTheDirectJob) {
  for (const char* dir : {"direct", "served"}) mkdir(home.Path(dir).c_str(), 0700);
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + home.Path("direct") + "\n");
  PrintDirect("");
  std::string direct = OnlyFile(home.Path("direct"));
  ASSERT_FALSE(direct.empty());
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + home.Path("served") + "\n");
  Server server(home, {}, {"PAXMERE_MODULE_PATH=", "PAXMERE_DETERMINISTIC=1"}, program_);
  ASSERT_TRUE(server.ready());
  paxtest::ToolResult r = Job(server, {});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("\"quit\": 0"), std::string::npos) << r.out;
  std::string served = OnlyFile(home.Path("served"));
  ASSERT_FALSE(served.empty());
  EXPECT_EQ(paxtest::RunTool({"cmp", direct, served}).exit_code, 0);
  EXPECT_EQ(paxtest::RunTool({"qpdf", "--check", served}).exit_code, 0);
  paxtest::ToolResult text = paxtest::RunTool({"pdftotext", "-layout", served, "-"});
  for (const char* n : {"1 / 3", "2 / 3", "3 / 3", "Report server page"})
    EXPECT_NE(text.out.find(n), std::string::npos) << n << "\n" << text.out;

  unlink(served.c_str());
  std::string returned = home.Path("returned.pdf");
  r = Job(server, {"--source", "127.0.0.2", "--out", returned});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("\"quit\": 0"), std::string::npos) << r.out;
  EXPECT_EQ(paxtest::RunTool({"cmp", direct, returned}).exit_code, 0);
  EXPECT_EQ(OnlyFile(home.Path("served")), "");
}

// One served job over a connection of the tests' own client: the spool file name (unless
// spool is false), the form,
// three pages of two fields, and the file KyQuit returns ("" when the reply carries none).
std::string ServedJob(rsvtest::Client& c, const std::string& form, bool spool = true) {
  EXPECT_GT((c.Begin(1), c.Call()), 0);
  if (spool) {
    c.Begin(51).writeString("job.prn");
    EXPECT_EQ(c.Call(), 0);
  }
  auto& f = c.Begin(3);
  f.writeString(form);
  f.writeInt(1);
  EXPECT_EQ(c.Call(), 0);
  for (int p = 1; p <= 3; ++p) {
    auto& a = c.Begin(5);
    a.writeString("TITLE");
    a.writeString("Report server page");
    EXPECT_EQ(c.Call(), 0);
    auto& b = c.Begin(5);
    b.writeString("PAGENO");
    b.writeString(std::to_string(p) + " / 3");
    EXPECT_EQ(c.Call(), 0);
    EXPECT_EQ((c.Begin(4), c.Call()), 0);
  }
  c.Begin(2).writeInt(1);
  std::string data;
  if (c.Exchange() != 0) return data;
  c.ctx.Protect([&] {
    EXPECT_EQ(c.reply.readInt(), 0);
    int32_t size = c.reply.available() >= 4 ? c.reply.readInt() : 0;
    if (size <= 0 || size != c.reply.available()) return;
    data.resize(static_cast<size_t>(size));
    c.reply.readFully(reinterpret_cast<uint8_t*>(data.data()), 0, data.size());
  });
  return data;
}

bool Maps(int pid, const char* library) {
  return paxtest::ReadAll("/proc/" + std::to_string(pid) + "/maps").find(library) != std::string::npos;
}

// The jobs of one connection follow each other in one serving process, which keeps each
// back-end it loaded: a job on a kept back-end, after a job of another kind, writes what the
// direct job (its back-end loaded afresh) writes.
TEST_F(PrintThroughServer, ConnectionKeepsItsBackEndsAndTheirJobsStayTheSame) {
  const std::string ps_ini = "[Printer]\nDevice=XEROX\nQZType=DP300\n[SpoolMode]\nMode=1\n"
                             "[PrintManage]\nSpoolMethod=2\n[PostScript]\nHanCodeType=2\n";
  const std::string pdf_ini = "[Printer]\nDevice=PDF\n[PDF]\nDirectory=";
  for (const char* dir : {"direct", "served"}) mkdir(home.Path(dir).c_str(), 0700);
  home.WriteIni("QZREPORT.INI", ps_ini);
  PrintDirect(home.Path("direct.prn"));
  const std::string ps = paxtest::ReadAll(home.Path("direct.prn"));
  home.WriteIni("QZREPORT.INI", pdf_ini + home.Path("direct") + "\n");
  PrintDirect("");
  const std::string pdf = paxtest::ReadAll(OnlyFile(home.Path("direct")));
  ASSERT_FALSE(ps.empty());
  ASSERT_FALSE(pdf.empty());

  Server server(home, {}, {"PAXMERE_MODULE_PATH=", "PAXMERE_DETERMINISTIC=1"}, program_);
  ASSERT_TRUE(server.ready());
  rsvtest::Client c(server.port());
  const int serving = (c.Begin(0), c.Call());
  ASSERT_GT(serving, 0);
  const std::string form = home.Path("JOB.FRM");
  home.WriteIni("QZREPORT.INI", ps_ini);
  EXPECT_EQ(ServedJob(c, form), ps);
  EXPECT_TRUE(Maps(serving, "libxeroxout.so"));
  EXPECT_TRUE(Maps(serving, "libcalclib.so"));
  home.WriteIni("QZREPORT.INI", pdf_ini + home.Path("served") + "\n");
  ServedJob(c, form, false);
  EXPECT_EQ(paxtest::ReadAll(OnlyFile(home.Path("served"))), pdf);
  EXPECT_TRUE(Maps(serving, "libpdfout.so"));
  home.WriteIni("QZREPORT.INI", ps_ini);
  EXPECT_EQ(ServedJob(c, form), ps);
}

}  // namespace
}  // namespace rsvprint
