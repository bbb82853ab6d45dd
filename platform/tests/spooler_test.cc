// Printers from WIN.INI and CUPS, and RAW jobs to files, sockets and a real CUPS server.
#include "platform/spooler.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "platform/process.h"
#include "testing/listener.h"
#include "testing/cupsd.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using paxtest::Listener;

// The one document a listener received, or "<timeout>".
std::string Received(Listener& l) {
  // An empty list becomes a marker text, so a job that never arrived fails as a plain mismatch
  // instead of calling front() on an empty container.
  auto docs = l.Docs(1);
  return docs.empty() ? "<timeout>" : docs.front();
}

std::string Payload() {
  // The prefix is 15 bytes, so the payload is 15 + 256 = 271 bytes. The odd length makes PrintJob
  // write two unequal parts, 135 and then 136 bytes.
  std::string s = "\x1b%-12345X@PJL\r\n";
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);  // every byte value, NUL included
  return s;
}

// Runs one job through the full call order: open, document, page, two writes, end of page, end of
// document, close. Writing in two parts shows that successive writes are joined without loss or
// change.
bool PrintJob(const std::string& printer, const std::string& data) {
  int h = plat::OpenPrinter(printer);
  if (h <= 0) return false;
  // The title holds bytes above 0x7F, so the job is also started with a name that is not plain
  // ASCII.
  bool ok = plat::StartDocPrinter(h, "\x8e\xa6 doc", "RAW") > 0 && plat::StartPagePrinter(h);
  size_t written = 0;
  ok = ok && plat::WritePrinter(h, data.data(), data.size() / 2, &written) &&
       written == data.size() / 2;
  // Starting at size / 2 and taking the rest, not size / 2 again, keeps the last byte of an
  // odd-sized document.
  ok = ok && plat::WritePrinter(h, data.data() + data.size() / 2, data.size() - data.size() / 2,
                                &written);
  ok = ok && plat::EndPagePrinter(h) && plat::EndDocPrinter(h);
  // The handle is closed even when a step failed. The && chain has then skipped the later calls,
  // so closing alone must end the unfinished job.
  plat::ClosePrinter(h);
  return ok;
}

class Spooler : public paxtest::HomeTest {
 protected:
  // Points at a socket that does not exist, so queues of a CUPS server on the test machine cannot
  // join the lists, whose sizes and order are compared exactly.
  void SetUp() override { setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1); }
  void TearDown() override { unsetenv("CUPS_SERVER"); }
};

TEST_F(Spooler, PrintersPortsAndDriversFromWinIni) {
  home.WriteIni("WIN.INI",
                "[windows]\ndevice=Office,LIPS4 Driver,LPT1:\n"
                "[Devices]\nOffice=LIPS4 Driver,LPT1:\nFiles=PS Driver,FILE:/tmp/x.prn,LPT2:\n"
                "Broken=no comma here\n[Ports]\nCOM1:=9600,n,8,1\n");
  auto printers = plat::EnumPrinters(plat::PrinterSet::Local);
  ASSERT_EQ(printers.size(), 2u);  // the entry without a port is not a printer
  EXPECT_EQ(printers[1].name, "Files");
  EXPECT_EQ(printers[1].driver, "PS Driver");
  // Only the first port of an entry counts: LPT2: follows in the same line, yet it appears neither
  // here nor in the port list below.
  EXPECT_EQ(printers[1].port, "FILE:/tmp/x.prn");
  // The order is part of the check: the bare FILE: first, then the [Ports] keys, then the ports of
  // the [Devices] entries as they stand in the file.
  EXPECT_EQ(plat::EnumPorts(),
            (std::vector<std::string>{"FILE:", "COM1:", "LPT1:", "FILE:/tmp/x.prn"}));
  EXPECT_EQ(plat::EnumDrivers(), (std::vector<std::string>{"LIPS4 Driver", "PS Driver"}));
  EXPECT_EQ(plat::DefaultPrinter(), "Office");
  // Names match without regard to case, and the default is then reported in the spelling of its
  // entry.
  ASSERT_TRUE(plat::SetDefaultPrinter("files"));
  EXPECT_EQ(plat::DefaultPrinter(), "Files");

  // The new port must be seen by a later lookup, here with the name in yet another case.
  ASSERT_TRUE(plat::SetPrinterPort("OFFICE", "socket://printer:9100"));
  plat::PrinterInfo info;
  ASSERT_TRUE(plat::FindPrinter("office", &info));
  EXPECT_EQ(info.port, "socket://printer:9100");
  EXPECT_FALSE(plat::FindPrinter("nobody", &info));
  EXPECT_EQ(plat::OpenPrinter("nobody"), 0);
}

TEST_F(Spooler, FilePortGetsTheDocumentWhole) {
  std::string out = home.Path("job.prn");
  home.WriteIni("WIN.INI", "[Devices]\nFilePrinter=Raw," "FILE:" + out + "\n");
  int h = plat::OpenPrinter("FilePrinter");
  ASSERT_GT(h, 0);
  // No page is started in this test: a document may be written and ended without the page calls.
  ASSERT_GT(plat::StartDocPrinter(h, "doc", "RAW"), 0u);
  size_t w;
  ASSERT_TRUE(plat::WritePrinter(h, "abc", 3, &w));
  EXPECT_FALSE(std::filesystem::exists(out)) << "no half-written file under the final name";
  ASSERT_TRUE(plat::EndDocPrinter(h));
  EXPECT_EQ(home.ReadFile("job.prn"), "abc");

  // An aborted document leaves nothing behind, not even its temporary file.
  std::filesystem::remove(out);
  // The same handle takes a second document after the first has ended. The finished file was
  // removed above, so whatever is found afterwards would come from the aborted job.
  ASSERT_GT(plat::StartDocPrinter(h, "doc", "RAW"), 0u);
  ASSERT_TRUE(plat::WritePrinter(h, "xyz", 3, &w));
  ASSERT_TRUE(plat::AbortPrinter(h));
  ASSERT_TRUE(plat::ClosePrinter(h));
  // Counts the entries directly in the home folder, so a leftover temporary file under any name
  // would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.dir()),
                          std::filesystem::directory_iterator()),
            1) << "only WIN.INI is left";

  ASSERT_TRUE(PrintJob("FilePrinter", Payload()));
  EXPECT_EQ(home.ReadFile("job.prn"), Payload());
}

TEST_F(Spooler, JobPortLeavesThePrinterAsItIs) {
  std::string own = home.Path("own.prn"), job = home.Path("job.prn");
  home.WriteIni("WIN.INI", "[Devices]\nQueue=Raw,FILE:" + own + "\n");
  std::string before = home.ReadFile("WIN.INI");
  // The other port belongs to this handle only. The checks below show the three sides of that: the
  // handle reports it, the job goes there, and WIN.INI stays byte for byte the same.
  int h = plat::OpenPrinterOnPort("queue", "FILE:" + job);
  ASSERT_GT(h, 0);
  plat::PrinterInfo info;
  ASSERT_TRUE(plat::GetPrinterInfo(h, &info));
  EXPECT_EQ(info.port, "FILE:" + job);
  size_t w;
  ASSERT_GT(plat::StartDocPrinter(h, "doc", "RAW"), 0u);
  ASSERT_TRUE(plat::WritePrinter(h, "abc", 3, &w));
  ASSERT_TRUE(plat::EndDocPrinter(h));
  ASSERT_TRUE(plat::ClosePrinter(h));
  EXPECT_EQ(home.ReadFile("job.prn"), "abc");
  EXPECT_FALSE(std::filesystem::exists(own));
  EXPECT_EQ(home.ReadFile("WIN.INI"), before) << "the queue's own port is untouched";
  // Opened by name again, the queue prints to its own port, so nothing of the earlier override
  // remains.
  ASSERT_TRUE(PrintJob("Queue", "own"));
  EXPECT_EQ(home.ReadFile("own.prn"), "own");
}

TEST_F(Spooler, BadPortsAndHandlesFail) {
  // Four ports that cannot be used: FILE: without a path, a relative path, a folder that does not
  // exist, and a socket port where no listener is expected.
  home.WriteIni("WIN.INI",
                "[Devices]\nAsk=Raw,FILE:\nRel=Raw,relative.prn\nNoDir=Raw,/no/such/dir/x\n"
                "Refused=Raw,socket://127.0.0.1:1\n");
  for (const char* name : {"Ask", "Rel", "NoDir", "Refused"}) {
    // Opening succeeds even for these, since the port is only tried when a document starts. That
    // start returns 0, and a write without a started document then fails too.
    int h = plat::OpenPrinter(name);
    ASSERT_GT(h, 0) << name;
    EXPECT_EQ(plat::StartDocPrinter(h, "doc", "RAW"), 0u) << name;
    size_t w;
    EXPECT_FALSE(plat::WritePrinter(h, "x", 1, &w)) << name;
    plat::ClosePrinter(h);
  }
  EXPECT_FALSE(plat::WritePrinter(12345, "x", 1, nullptr));
  EXPECT_FALSE(plat::ClosePrinter(12345));
}

TEST_F(Spooler, SocketPortGetsTheSameBytes) {
  // The listener must exist before WIN.INI is written, because its port number goes into the
  // entry.
  Listener l;
  home.WriteIni("WIN.INI",
                "[Devices]\nNet=Raw,socket://127.0.0.1:" + std::to_string(l.port()) + "\n");
  ASSERT_TRUE(PrintJob("Net", Payload()));
  EXPECT_EQ(Received(l), Payload());
}

// A private CUPS server with one queue whose device is a socket of this test: a raw job must
// arrive byte for byte.
TEST_F(Spooler, RealCupsServerGetsRawJobByteForByte) {
  PAXTEST_REQUIRE_TOOL("cupsd");
  if (geteuid() != 0) GTEST_SKIP() << "cupsd needs root to drop to the lp user";
  paxtest::PrivateCupsd cups(home);
  ASSERT_TRUE(cups.running());

  Listener l;
  std::string err;
  EXPECT_TRUE(cups.AddQueue("paxq", l.Url(), &err)) << err;
  plat::PrinterInfo info;
  EXPECT_TRUE(plat::FindPrinter("paxq", &info));
  // This test writes no WIN.INI entry, so the printer can only have been found through the CUPS
  // server.
  EXPECT_TRUE(info.cups);
  EXPECT_TRUE(PrintJob("paxq", Payload()));
  EXPECT_EQ(Received(l), Payload());
}

}  // namespace
