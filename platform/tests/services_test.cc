// Memory blocks, temporary files, bitmaps, process services and the headless message box.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/file_io.h"
#include "platform/lasterror.h"
#include "platform/log.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/tempfile.h"
#include "platform/ui.h"
#include "testing/bounded_child.h"
#include "testing/temp_home.h"

namespace {

std::vector<std::pair<std::string, int>> g_lines;
void Capture(const char* text, int level) { g_lines.emplace_back(text, level); }

class Captured : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    plat::SetLogSink(Capture);
  }
  void TearDown() override { plat::SetLogSink(nullptr); }
};

TEST_F(Captured, MemoryBlocksRefuseForeignPointers) {
  size_t before = plat::MemBlockCount();
  char* p = static_cast<char*>(plat::MemAlloc(16));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(plat::MemSize(p), 16u);
  EXPECT_EQ(p[15], 0);
  memcpy(p, "0123456789abcdef", 16);
  p = static_cast<char*>(plat::MemReAlloc(p, 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 16), "0123456789abcdef");
  EXPECT_EQ(p[4095], 0);  // grown bytes are zero

  int local = 0;
  EXPECT_FALSE(plat::MemFree(&local));
  EXPECT_EQ(plat::MemReAlloc(&local, 8), nullptr);
  EXPECT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[0].second, 1);
  EXPECT_TRUE(plat::MemFree(p));
  EXPECT_FALSE(plat::MemFree(p));  // a second free is refused, not a heap corruption
  EXPECT_TRUE(plat::MemFree(nullptr));
  void* empty = plat::MemAlloc(0);
  EXPECT_NE(empty, nullptr) << "Windows hands out a block for 0 bytes";
  EXPECT_TRUE(plat::MemFree(empty));
  EXPECT_EQ(plat::MemBlockCount(), before);
}

// Blocks of a megabyte and more live in mappings of their own: across every size change
// (heap to mapping, mapping to mapping, back to the heap) the contents are kept and the
// grown bytes are zero, also the ones a shrink left behind in the last page.
TEST_F(Captured, LargeBlocksKeepContentsAndZeroGrowth) {
  size_t before = plat::MemBlockCount();
  const size_t sizes[] = {64 << 10, 3 << 20, (3 << 20) + 100, 9 << 20, (1 << 20) + 10,
                          (1 << 20) + 4000, 12 << 20, 4096};
  char* p = static_cast<char*>(plat::MemAlloc(16));
  ASSERT_NE(p, nullptr);
  size_t size = 16;
  for (size_t next : sizes) {
    memset(p, 'x', size);  // every byte written, so a stale byte would show after growth
    p = static_cast<char*>(plat::MemReAlloc(p, next));
    ASSERT_NE(p, nullptr) << next;
    EXPECT_EQ(plat::MemSize(p), next);
    size_t kept = std::min(size, next);
    EXPECT_EQ(std::string(p, kept), std::string(kept, 'x')) << next;
    for (size_t i = kept; i < next; ++i)
      if (p[i] != 0) {
        ADD_FAILURE() << "byte " << i << " of " << next << " is not zero";
        break;
      }
    size = next;
  }
  EXPECT_TRUE(plat::MemFree(p));
  void* big = plat::MemAlloc(5 << 20, false);
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(plat::MemFree(big));
  EXPECT_FALSE(plat::MemFree(big));
  EXPECT_EQ(plat::MemBlockCount(), before);
}

// Heap blocks of 64 KB to 1 MB that are freed are reused for later requests: a zeroed request
// or growth still reads zero wherever the old block was written, whatever block it is given,
// and two blocks in use never share a byte.
TEST_F(Captured, ReusedHeapBlocksComeBackZeroed) {
  const size_t before = plat::MemBlockCount();
  auto written = [](size_t n) {
    char* p = static_cast<char*>(plat::MemAlloc(n, false));
    if (p) memset(p, 'x', n);
    return p;
  };
  auto zero_from = [](const char* p, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (p[i] != 0) return false;
    return true;
  };
  for (size_t n : {size_t{300} << 10, size_t{200} << 10, size_t{90} << 10})
    EXPECT_TRUE(plat::MemFree(written(n)));
  char* a = static_cast<char*>(plat::MemAlloc(250 << 10, true));
  char* b = static_cast<char*>(plat::MemAlloc(180 << 10, true));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(zero_from(a, 0, 250 << 10));
  EXPECT_TRUE(zero_from(b, 0, 180 << 10));
  memset(a, 'a', 250 << 10);
  memset(b, 'b', 180 << 10);
  EXPECT_EQ(std::string(a, 250 << 10), std::string(250 << 10, 'a'));
  // Growth within the block it has, and past it, and after a shrink: the new bytes are zero.
  for (size_t next : {size_t{260} << 10, size_t{600} << 10, size_t{70} << 10, size_t{500} << 10}) {
    const size_t size = plat::MemSize(a);
    memset(a, 'x', size);
    a = static_cast<char*>(plat::MemReAlloc(a, next));
    ASSERT_NE(a, nullptr) << next;
    const size_t kept = std::min(size, next);
    EXPECT_EQ(std::string(a, kept), std::string(kept, 'x')) << next;
    EXPECT_TRUE(zero_from(a, kept, next)) << next;
  }
  EXPECT_EQ(std::string(b, 180 << 10), std::string(180 << 10, 'b'));
  EXPECT_TRUE(plat::MemFree(a));
  EXPECT_TRUE(plat::MemFree(b));
  EXPECT_EQ(plat::MemBlockCount(), before);
}

TEST(TempFiles, ExclusiveAndPrivate) {
  paxtest::TempHome home;
  plat::TempFile a = plat::CreateTempFile("QR", ".BMP", home.dir());
  plat::TempFile b = plat::CreateTempFile("QR", ".BMP", home.dir());
  ASSERT_GE(a.fd, 0);
  ASSERT_GE(b.fd, 0);
  EXPECT_NE(a.path, b.path);
  EXPECT_EQ(a.path.size(), home.dir().size() + 1 + 2 + 4 + 4);  // QRxxxx.BMP
  struct stat st;
  ASSERT_EQ(fstat(a.fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  close(a.fd);
  close(b.fd);

  // An existing file or a planted link is never opened in its place.
  EXPECT_EQ(plat::CreateExclusive(a.path), -1);
  std::string link = home.Path("planted");
  ASSERT_EQ(symlink(home.Path("target").c_str(), link.c_str()), 0);
  EXPECT_EQ(plat::CreateExclusive(link), -1);
  EXPECT_NE(access(home.Path("target").c_str(), F_OK), 0);

  ASSERT_TRUE(plat::WriteFileAtomic(home.Path("out.csv"), "a,b\r\n"));
  EXPECT_EQ(home.ReadFile("out.csv"), "a,b\r\n");
  ASSERT_EQ(stat(home.Path("out.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(plat::WriteFileAtomic(home.Path("no/such/dir/x"), "x"));
}

// A work file is left by a writer that ended; the next writer in its folder removes it. The
// fault: a writer that had ended but was not yet reaped (a zombie) counted as alive, so a
// parent that never reaps kept its children's work files for ever.
TEST(TempFiles, WorkFilesOfEndedWritersGo) {
  paxtest::TempHome home;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);  // a zombie
  const std::string zombie = ".out.pdf." + std::to_string(child) + "-0a1b.part";
  const std::string alive = ".out.pdf." + std::to_string(getppid()) + "-0a1b.part";
  home.WriteFile(zombie, "half");
  home.WriteFile(alive, "half");
  plat::TempFile work = plat::CreateWorkFile(home.Path("out.pdf"));
  ASSERT_GE(work.fd, 0);
  close(work.fd);
  unlink(work.path.c_str());
  EXPECT_NE(access(home.Path(zombie).c_str(), F_OK), 0);
  EXPECT_EQ(access(home.Path(alive).c_str(), F_OK), 0);
  waitpid(child, nullptr, 0);
}

// A file written for the user gets the mode the umask gives (0666 & ~umask), under its final
// name; a file for the system stays 0600 whatever the umask.
TEST(TempFiles, UserFilesTakeTheUmask) {
  paxtest::TempHome home;
  struct Case {
    mode_t umask;
    plat::FileFor who;
    mode_t want;
  } cases[] = {
      {022, plat::FileFor::kUser, 0644},
      {077, plat::FileFor::kUser, 0600},
      {002, plat::FileFor::kUser, 0664},
      {022, plat::FileFor::kSystem, 0600},
  };
  const mode_t old = umask(022);
  for (const Case& c : cases) {
    umask(c.umask);
    std::string path = home.Path("out.pdf");
    plat::TempFile work = plat::CreateWorkFile(path, c.who);
    ASSERT_GE(work.fd, 0);
    close(work.fd);
    ASSERT_TRUE(plat::CommitWorkFile(work.path, path, true));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.want) << std::oct << c.umask;
  }
  umask(old);
}

// A file written in large pieces with its blocks reserved ahead: its size is at every step
// what was written (a reader never sees a reserved tail), and what was reserved past its end
// goes before it is closed, so it holds no more space than the same file written plainly.
TEST(FileWrites, ReservedBlocksNeverShowAndGoAtTheEnd) {
  paxtest::TempHome home;
  const std::string path = home.Path("big.prn");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::string piece(256 * 1024, '\0');
  for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>(i * 7 + i / 4096);
  plat::GrowthReserve reserve;
  uint64_t written = 0;
  struct stat st {};
  blkcnt_t most = 0;
  for (int i = 0; i < 24; ++i) {
    const size_t n = i == 23 ? 123 : piece.size();
    reserve.Ahead(fd, written, written + n);
    ASSERT_TRUE(plat::WriteAll(fd, piece.data(), n));
    written += n;
    ASSERT_EQ(fstat(fd, &st), 0);
    ASSERT_EQ(static_cast<uint64_t>(st.st_size), written) << "after piece " << i;
    most = std::max(most, st.st_blocks);
  }
  reserve.Trim(fd);
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), written);
  const uint64_t pages = (written + 4095) / 4096 * 4096;
  EXPECT_LE(static_cast<uint64_t>(st.st_blocks) * 512, pages + 64 * 1024)
      << "reserved at most " << most * 512 << " bytes";
  std::string back(written, '\0');
  ASSERT_EQ(pread(fd, back.data(), back.size(), 0), static_cast<ssize_t>(back.size()));
  close(fd);
  for (uint64_t at = 0; at < written; at += piece.size())
    ASSERT_EQ(back.compare(at, std::min<uint64_t>(piece.size(), written - at), piece, 0,
                           std::min<uint64_t>(piece.size(), written - at)),
              0)
        << at;
}

// A serving process's private folder skips the sync of the files its jobs write there, and
// only that folder: a file beside it, in a folder of a longer name or below it is synced (a
// pipe's descriptor, which cannot be synced, shows which were).
TEST(TempFiles, OnlyThePrivateFolderSkipsTheSync) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  plat::SkipSyncIn("/tmp/rsv1f_abc123");
  const struct {
    const char* path;
    bool skipped;
  } cases[] = {
      {"/tmp/rsv1f_abc123/.default.1-0a1b.part", true},
      {"/tmp/rsv1f_abc1234/.default.1-0a1b.part", false},
      {"/tmp/rsv1f_abc123/sub/.default.1-0a1b.part", false},
      {"/tmp/.default.1-0a1b.part", false},
      {"rsv1f_abc123/.default.1-0a1b.part", false},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::SyncWorkFile(p[1], c.path), c.skipped) << c.path;
  plat::SkipSyncIn("");
  EXPECT_FALSE(plat::SyncWorkFile(p[1], cases[0].path));
  close(p[0]);
  close(p[1]);
}

// Only a regular file opens for reading, and nothing else is waited on: a FIFO without a
// writer held a plain open for ever. Run in a child whose bound only a hang reaches.
TEST(FileReads, OnlyRegularFilesOpenAndNothingWaits) {
  paxtest::TempHome home;
  home.WriteFile("plain", "abc");
  ASSERT_EQ(mkfifo(home.Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(home.Path("dir").c_str(), 0700), 0);
  ASSERT_EQ(symlink(home.Path("plain").c_str(), home.Path("link").c_str()), 0);
  const struct {
    std::string path;
    int extra;
    int err;  // 0: opens
  } cases[] = {
      {home.Path("plain"), 0, 0},
      {home.Path("link"), 0, 0},
      {home.Path("link"), O_NOFOLLOW, ELOOP},
      {home.Path("plain"), O_RDWR, 0},
      {home.Path("fifo"), 0, EACCES},
      {home.Path("fifo"), O_RDWR, EACCES},
      {home.Path("dir"), 0, EACCES},
      {"/dev/null", 0, EACCES},
      {home.Path("none"), 0, ENOENT},
  };
  for (const auto& c : cases) {
    int r = paxtest::RunBoundedChild([&] {
      struct stat st {};
      int fd = plat::OpenRegularFile(c.path.c_str(), &st, c.extra);
      if (fd < 0) return errno == c.err ? 0 : 1;
      char buf[4] = {};
      // Reads block again (the flag was only for the open), and st is the file's.
      bool ok = c.err == 0 && !(fcntl(fd, F_GETFL) & O_NONBLOCK) && st.st_size == 3 &&
                read(fd, buf, 3) == 3 && std::string(buf) == "abc";
      close(fd);
      FILE* f = plat::OpenRegularStream(c.path.c_str());
      ok = ok && (c.extra != 0 || f);
      if (f) fclose(f);
      return ok ? 0 : 2;
    });
    EXPECT_EQ(r, 0) << c.path << " (-1: the open hung)";
  }
  int r = paxtest::RunBoundedChild([&] {
    std::string bytes = "x";
    bool refused = !plat::ReadRegularFile(home.Path("fifo").c_str(), &bytes) &&
                   errno == EACCES && bytes.empty();
    return !plat::OpenRegularStream(home.Path("fifo").c_str()) && errno == EACCES && refused ? 0
                                                                                            : 1;
  });
  EXPECT_EQ(r, 0);
  // Whole, or at most the bytes asked for.
  std::string bytes;
  EXPECT_TRUE(plat::ReadRegularFile(home.Path("plain").c_str(), &bytes));
  EXPECT_EQ(bytes, "abc");
  EXPECT_TRUE(plat::ReadRegularFile(home.Path("plain").c_str(), &bytes, 2));
  EXPECT_EQ(bytes, "ab");
  EXPECT_FALSE(plat::ReadRegularFile(home.Path("dir").c_str(), &bytes));
}

TEST(Bitmaps, HandlesAreChecked) {
  plat::BitmapHandle h = plat::CreateBitmap(17, 3, 1);
  ASSERT_NE(h, nullptr);
  plat::Bitmap* b = plat::BitmapFromHandle(h);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->stride, 4);  // 17 dots padded to 32 bits of 16-bit words
  EXPECT_EQ(b->bits.size(), 12u);
  EXPECT_EQ(b->bits[0], 0xFF);  // white
  int other = 0;
  EXPECT_EQ(plat::BitmapFromHandle(&other), nullptr);
  EXPECT_FALSE(plat::DeleteBitmap(&other));
  EXPECT_TRUE(plat::DeleteBitmap(h));
  EXPECT_FALSE(plat::DeleteBitmap(h));
  EXPECT_EQ(plat::CreateBitmap(0, 3, 1), nullptr);
  EXPECT_EQ(plat::CreateBitmap(3, 3, 8), nullptr);
}

TEST(Process, IdentityTicksAndPrograms) {
  EXPECT_EQ(plat::ProcessId(), getpid());
  EXPECT_FALSE(plat::UserName().empty());
  EXPECT_FALSE(plat::ComputerName().empty());
  uint32_t t0 = plat::TickCount();
  plat::SleepMs(20);
  EXPECT_GE(plat::TickCount() - t0, 20u);

  int pid = plat::StartProgram("/bin/sh", {"-c", "exit 7"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(plat::WaitProgram(pid, 10000), 7);
  EXPECT_EQ(plat::StartProgram("sh", {}), -1);  // never through PATH or the current folder
}

TEST_F(Captured, HeadlessMessageBoxLogsAndAnswersDismissed) {
  struct Case {
    unsigned type;
    int answer;
  } cases[] = {{plat::kMbOk, plat::kIdOk},
               {plat::kMbOkCancel | plat::kMbIconError, plat::kIdCancel},
               {plat::kMbYesNo, plat::kIdNo},
               {plat::kMbYesNoCancel, plat::kIdCancel},
               {plat::kMbRetryCancel, plat::kIdCancel},
               {plat::kMbAbortRetryIgnore, plat::kIdAbort}};
  for (const Case& c : cases) EXPECT_EQ(plat::MessageBox("text", "Super", c.type), c.answer);
  ASSERT_EQ(g_lines.size(), 6u);
  EXPECT_EQ(g_lines[0].first, "[MessageBox] Super: text\r\n");
  EXPECT_EQ(g_lines[0].second, 1);
}

}  // namespace
