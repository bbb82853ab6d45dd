// The reader through its export, as an outside program uses it: CreateSqzEmfFile and the nine
// slots. The documents are written by make_fixtures.py (struct and zlib, from the layout),
// once for the whole program; page i of each holds emf_<i % 5>.emf and the record of
// PageRecord(i).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "emfviewer/emfviewer.h"
#include "fixtures.h"
#include "testing/bounded_child.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

namespace fs = std::filesystem;

class Reader {
 public:
  Reader() : f_(CreateSqzEmfFile()) {}
  ~Reader() { f_->ops->Release(f_); }
  SqzEmfFile* operator->() const { return f_; }
  SqzEmfFile* get() const { return f_; }
  int Open(const std::string& name) { return f_->ops->Open(f_, emfvtest::Fixture(name).c_str()); }
  std::string PageFile(int page) {
    char buf[4096];
    const char* name = f_->ops->GetPageFileName(f_, page, buf, sizeof buf);
    return name ? name : "(null)";
  }

 private:
  SqzEmfFile* f_;
};

// What the fixture writer puts into page i's record, as the reader hands it on.
EmfPageInfo PageRecord(int i) {
  EmfPageInfo e{};
  e.Resolution = i % 2 == 0 ? 400 : 2540;
  e.Paper = i % 8;
  e.Landscape = i % 2;
  e.FreeWidth = 1000 + i;
  e.LengthLines = 60 + i;
  e.Reduction = i % 6;
  e.Tray = i % 5;
  e.Duplex = i % 4;
  for (int k = 0; k < 5; ++k) e.Extra[k] = 100 * (k + 1) + i;
  e.Doubles[0] = 210.5 + i;
  e.Doubles[1] = 297.25 + i;
  return e;
}

void ExpectRecord(const EmfPageInfo* got, const EmfPageInfo& want, int page) {
  ASSERT_NE(got, nullptr) << "page " << page;
  EXPECT_EQ(got->Resolution, want.Resolution) << "page " << page;
  EXPECT_EQ(0, memcmp(&got->Paper, &want.Paper, 12 * sizeof(int32_t))) << "page " << page;
  EXPECT_EQ(got->Doubles[0], want.Doubles[0]) << "page " << page;
  EXPECT_EQ(got->Doubles[1], want.Doubles[1]) << "page " << page;
}

bool FolderEmpty(const std::string& dir) { return fs::is_empty(dir); }

class ReaderTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    PAXTEST_REQUIRE_TOOL("python3");
    std::string err;
    ASSERT_FALSE(emfvtest::Fixtures(&err).empty()) << err;
    temp = home.Path("pages");
    fs::create_directory(temp);
    reader->ops->SetTempDirectory(reader.get(), temp.c_str());
  }
  std::string temp;
  Reader reader;
};

struct GoodCase {
  const char* file;
  int pages;
  int kind;
};
// Every kind, the header texts, the count at the end, a container of no page, and the page
// counts whose low byte is 0x78 (120, 376): once taken for zlib streams, they are containers.
const GoodCase kGood[] = {
    {"plain.emf", 1, kEmfKindPlain},           {"three.bin", 3, kEmfKindContainer},
    {"header.bin", 3, kEmfKindContainer},      {"long_header.bin", 2, kEmfKindContainer},
    {"trailing.bin", 3, kEmfKindContainer},    {"p120.bin", 120, kEmfKindContainer},
    {"p376.bin", 376, kEmfKindContainer},      {"p400.bin", 400, kEmfKindContainer},
    {"compressed.bin", 3, kEmfKindCompressed}, {"compressed_header.bin", 3, kEmfKindCompressed},
    {"pages.sqz", 3, kEmfKindPageFile},        {"pages_small.sqz", 3, kEmfKindPageFile},
    {"empty.sqz", 0, kEmfKindPageFile},        {"no_pages.bin", 0, kEmfKindContainer},
    // Documents that end inside a 256-byte block are read to their end, not refused as cut.
    {"compressed_short.bin", 0, kEmfKindCompressed}, {"short_block_header.bin", 0, kEmfKindContainer},
};

TEST_F(ReaderTest, EveryKindGivesItsPagesAndRecords) {
  SqzEmfFile* f = reader.get();
  for (const GoodCase& c : kGood) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(reader.Open(c.file), c.pages);
    EXPECT_EQ(f->ops->FileKind(f), c.kind);
    EXPECT_EQ(f->ops->IsPlainEmf(f), c.kind == kEmfKindPlain ? 1 : 0);
    EXPECT_EQ(f->ops->PageCount(f), c.pages);
    for (int i = 0; i < c.pages; ++i) {
      // A compressed page file's page is read only when its file is first asked for.
      if (c.kind == kEmfKindPageFile) {
        EXPECT_EQ(f->ops->GetPageRecord(f, i)->Resolution, -1);
      }
      std::string name = reader.PageFile(i);
      char want[32];
      snprintf(want, sizeof want, "/~tmpEMF%04d.tmp", i);
      ASSERT_EQ(name, temp + want);
      ASSERT_EQ(paxtest::ReadAll(name),
                paxtest::ReadAll(emfvtest::Fixture("emf_" + std::to_string(i % 5) + ".emf")))
          << "page " << i;
      struct stat st {};
      ASSERT_EQ(stat(name.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      EmfPageInfo plain{};
      plain.Resolution = 400;
      ExpectRecord(f->ops->GetPageRecord(f, i), c.kind == kEmfKindPlain ? plain : PageRecord(i), i);
    }
    EXPECT_EQ(f->ops->GetPageRecord(f, c.pages), nullptr);
    EXPECT_EQ(f->ops->GetPageRecord(f, -1), nullptr);
    f->ops->Close(f);
    EXPECT_EQ(f->ops->PageCount(f), 0);
    EXPECT_TRUE(FolderEmpty(temp)) << "page files left after Close";
  }
}

struct BadCase {
  const char* file;
  int code;
  const char* fault;
};
const BadCase kBad[] = {
    {"missing.bin", kEmfErrOpen, "no such file"},
    {"short_pages.bin", kEmfErrRead, "a page count above the pages held"},
    {"cut_emf.bin", kEmfErrRead, "the last metafile cut short"},
    {"size_past_end.bin", kEmfErrRead, "an EMF size past the end of the file"},
    {"size_above_limit.bin", kEmfErrBadFile, "an EMF size above the 30 MB page buffer"},
    {"count_32768.bin", kEmfErrBadFile, "a page count of 32768"},
    {"count_negative.bin", kEmfErrBadFile, "a negative page count"},
    {"no_closing_hash.bin", kEmfErrRead, "a header text without its closing '#'"},
    {"empty.bin", kEmfErrRead, "an empty file"},
    {"bad_zlib.bin", kEmfErrInflate, "a zlib head over data that does not inflate"},
    {"cut_zlib.bin", kEmfErrInflate, "a zlib stream that ends too soon"},
    {"no_idx.sqz", kEmfErrOpen, "no IDX tag at the index offset"},
    {"idx_past_end.sqz", kEmfErrOpen, "an index offset past the end"},
    {"idx_negative.sqz", kEmfErrOpen, "a negative page count"},
    {"idx_count_big.sqz", kEmfErrOpen, "an offset table past the end"},
    {"idx_block_past_end.sqz", kEmfErrOpen, "a page block past the end"},
    {"idx_length_past_end.sqz", kEmfErrOpen, "a compressed length past the end"},
    {"tiny.sqz", kEmfErrOpen, "a tag and nothing else"},
};

// A FIFO named as the document cannot be opened, at once (its open waited for a writer for
// ever); run in a child that only a hang outlasts.
TEST_F(ReaderTest, FifoDocumentIsRefusedAtOnce) {
  std::string fifo = home.Path("pipe.emf");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  SqzEmfFile* f = reader.get();
  int r = paxtest::RunBoundedChild(
      [&] { return f->ops->Open(f, fifo.c_str()) == kEmfErrOpen ? 0 : 1; });
  EXPECT_EQ(r, 0) << "-1: the open hung";
}

TEST_F(ReaderTest, DamagedDocumentsGiveTheirCodeAndLeaveNothing) {
  SqzEmfFile* f = reader.get();
  for (const BadCase& c : kBad) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.fault);
    EXPECT_EQ(reader.Open(c.file), c.code);
    EXPECT_EQ(f->ops->PageCount(f), 0);
    EXPECT_TRUE(FolderEmpty(temp)) << "a failed Open left files";
  }
  // A page whose stream does not inflate has an empty name and is tried again; the others
  // are read.
  ASSERT_EQ(reader.Open("idx_bad_stream.sqz"), 3);
  EXPECT_EQ(reader.PageFile(1), "");
  EXPECT_EQ(f->ops->GetPageRecord(f, 1)->Resolution, -1);
  EXPECT_EQ(reader.PageFile(1), "");
  EXPECT_NE(reader.PageFile(2), "");
  ExpectRecord(f->ops->GetPageRecord(f, 2), PageRecord(2), 2);
  f->ops->Close(f);
  EXPECT_TRUE(FolderEmpty(temp));
}

TEST_F(ReaderTest, PageFileNameBuffer) {
  SqzEmfFile* f = reader.get();
  ASSERT_EQ(reader.Open("three.bin"), 3);
  std::string name = temp + "/~tmpEMF0002.tmp";
  std::vector<char> buf(name.size() + 8, 'X');
  int n = static_cast<int>(name.size());
  // Exactly the name's length: copied without a terminator; shorter: null.
  ASSERT_EQ(f->ops->GetPageFileName(f, 2, buf.data(), n), buf.data());
  EXPECT_EQ(std::string(buf.data(), name.size()), name);
  EXPECT_EQ(buf[name.size()], 'X');
  EXPECT_EQ(f->ops->GetPageFileName(f, 2, buf.data(), n - 1), nullptr);
  EXPECT_EQ(f->ops->GetPageFileName(f, 3, buf.data(), n + 8), nullptr);
  ASSERT_EQ(f->ops->GetPageFileName(f, 2, buf.data(), n + 1), buf.data());
  EXPECT_STREQ(buf.data(), name.c_str());
}

// Each reader keeps its own compressed page file: a second one opened in the process leaves
// the first one's pages readable.
TEST_F(ReaderTest, TwoCompressedPageFilesAtOnce) {
  std::string other_temp = home.Path("other");
  fs::create_directory(other_temp);
  Reader other;
  other->ops->SetTempDirectory(other.get(), other_temp.c_str());
  ASSERT_EQ(reader.Open("pages.sqz"), 3);
  ASSERT_EQ(other.Open("pages_small.sqz"), 3);
  std::string emf2 = paxtest::ReadAll(emfvtest::Fixture("emf_2.emf"));
  EXPECT_EQ(paxtest::ReadAll(reader.PageFile(2)), emf2);
  other->ops->Close(other.get());
  EXPECT_EQ(paxtest::ReadAll(reader.PageFile(1)), paxtest::ReadAll(emfvtest::Fixture("emf_1.emf")));
}

// Without SetTempDirectory the page files go to the folder that was current when the reader
// was made, named by its full path, also after the process has moved to another folder.
TEST_F(ReaderTest, PageFilesGoToTheFolderCurrentAtCreation) {
  std::string made_in = home.Path("made_in"), moved_to = home.Path("moved_to");
  fs::create_directory(made_in);
  fs::create_directory(moved_to);
  fs::path before = fs::current_path();
  fs::current_path(made_in);
  Reader here;
  fs::current_path(moved_to);
  int pages = here.Open("three.bin");
  std::string name = here.PageFile(0);
  fs::current_path(before);
  ASSERT_EQ(pages, 3);
  EXPECT_EQ(name, made_in + "/~tmpEMF0000.tmp");
  EXPECT_TRUE(fs::exists(made_in + "/~tmpEMF0002.tmp"));
  EXPECT_TRUE(fs::is_empty(moved_to));
}

// Page files are made exclusively: a file or link already under a page's name is never
// written through, and the document is refused with the page-file code.
TEST_F(ReaderTest, PlantedPageFileIsNotWrittenThrough) {
  std::string target = home.Path("target");
  home.WriteFile("target", "keep");
  ASSERT_EQ(symlink(target.c_str(), (temp + "/~tmpEMF0001.tmp").c_str()), 0);
  EXPECT_EQ(reader.Open("three.bin"), kEmfErrTempOpen);
  EXPECT_EQ(paxtest::ReadAll(target), "keep");
  EXPECT_FALSE(fs::exists(temp + "/~tmpEMF0000.tmp"));
}

}  // namespace
