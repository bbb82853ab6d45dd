// The reader on containers that the GDI back-end writes through the print API (printer kind
// PRINTER, spool method 2): 1, 3 (with a header text), 120 and 400 pages, the counts whose
// low byte is 0x78 among them. Every page the reader extracts is byte for byte the metafile
// the back-end appended (split here by the layout), with its page record; emf2svg-conv reads
// the extracted pages. The 3-page container, compressed whole and as a compressed page file by
// make_fixtures.py --pack (zlib, struct), opens with the same pages.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "emfviewer/emfviewer.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

namespace fs = std::filesystem;

uint32_t U32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

// The page entries of a container: record and metafile, by the layout alone.
struct Entry {
  std::string record, emf;
};
std::vector<Entry> SplitContainer(const std::string& b) {
  size_t at = b.empty() || b[0] != '#' ? 0 : b.find('#', 1) + 1;
  uint32_t count = U32At(b, at);
  at += 8;
  std::vector<Entry> out;
  for (uint32_t i = 0; i < count && at + 100 <= b.size(); ++i) {
    uint32_t n = U32At(b, at + 96);
    out.push_back({b.substr(at, 96), b.substr(at + 100, n)});
    at += 100 + n;
  }
  return out;
}

class GdioutContainers : public paxtest::HomeTest {
 protected:
  // A job of `pages` pages of a small A4 form (a solid rule and one field naming the page),
  // the form set on every page.
  std::string Job(const std::string& name, int pages, const std::string& header = "") {
    home.WriteIni("SMALL.FRM",
                  "Page 2 0 0 0 0 0 1 1 \"S\"\n"
                  "Line 0 1 0 200 200 3000 200 0 \"1\" 0 0\n"
                  "Field 1 name 0 40 1 1 1 1 300 0 200 2000 210 0 0 0 0 0 0 0 0 0 0 0 "
                  "\"\" \"\" \"\" \"1\" -1 0 0 0 0 0 0 \"\" 0 0\n");
    printjob::JobSpec spec;
    spec.home = home.Path(name);
    spec.kind = "PRINTER";
    std::string container = home.Path(name + ".EMC");
    spec.spoolFile = container;
    spec.moreIni = "[PrintManage]\nSpoolMethod=2\n[Emulate]\nPrinterPorts=nosuch\n" +
                   (header.empty() ? "" : "EmfHeaderText=" + header + "\n");
    for (int p = 0; p < pages; ++p) {
      printjob::Page page;
      page.form = home.Path("SMALL.FRM");
      page.values.push_back({"name", 0, "P" + std::to_string(p + 1), false});
      spec.pages.push_back(page);
    }
    printjob::JobResult r = printjob::RunJob(spec);
    EXPECT_GT(r.init, 0);
    for (int e : r.endPage) EXPECT_EQ(e, 0);
    return container;
  }

  // Opens the document with a reader of the export and checks every page against the
  // container's entries; the names of the extracted pages (left until Release).
  void ExpectPages(SqzEmfFile* f, const std::string& doc, const std::vector<Entry>& want, int kind,
                   std::vector<std::string>* files = nullptr) {
    ASSERT_EQ(f->ops->Open(f, doc.c_str()), static_cast<int>(want.size()));
    EXPECT_EQ(f->ops->FileKind(f), kind);
    for (size_t i = 0; i < want.size(); ++i) {
      char name[4096];
      ASSERT_NE(f->ops->GetPageFileName(f, static_cast<int>(i), name, sizeof name), nullptr);
      ASSERT_EQ(paxtest::ReadAll(name), want[i].emf) << "page " << i + 1;
      const EmfPageInfo* info = f->ops->GetPageRecord(f, static_cast<int>(i));
      // The record's bytes 4 to 55 are the thirteen ints, 56 to 71 the two doubles.
      EXPECT_EQ(memcmp(info, want[i].record.data() + 4, 52), 0) << "page " << i + 1;
      EXPECT_EQ(memcmp(info->Doubles, want[i].record.data() + 56, 16), 0) << "page " << i + 1;
      if (files) files->push_back(name);
    }
  }
};

TEST_F(GdioutContainers, BackEndContainersOpenWithTheirPages) {
  PAXTEST_REQUIRE_TOOL("emf2svg-conv");
  PAXTEST_REQUIRE_TOOL("python3");
  struct Doc {
    int pages;
    const char* header;
  } const docs[] = {{1, ""}, {3, "#viewer job#"}, {120, ""}, {400, ""}};
  std::vector<std::string> to_convert;
  std::vector<SqzEmfFile*> readers;
  std::vector<Entry> three;
  std::string three_path;
  for (const Doc& d : docs) {
    SCOPED_TRACE(d.pages);
    std::string path = Job("job" + std::to_string(d.pages), d.pages, d.header);
    std::string bytes = paxtest::ReadAll(path);
    ASSERT_EQ(bytes.compare(0, strlen(d.header), d.header), 0);
    std::vector<Entry> entries = SplitContainer(bytes);
    ASSERT_EQ(entries.size(), static_cast<size_t>(d.pages));
    std::string temp = home.Path("pages" + std::to_string(d.pages));
    fs::create_directory(temp);
    SqzEmfFile* f = CreateSqzEmfFile();
    readers.push_back(f);
    f->ops->SetTempDirectory(f, temp.c_str());
    std::vector<std::string> files;
    ExpectPages(f, path, entries, kEmfKindContainer, &files);
    // A few pages of each through the outside converter: the first and the last.
    if (!files.empty()) to_convert.push_back(files.front());
    if (files.size() > 1) to_convert.push_back(files.back());
    if (d.pages == 3) {
      three = entries;
      three_path = path;
    }
  }
  for (const std::string& emf : to_convert) {
    paxtest::ToolResult t = paxtest::RunTool({"emf2svg-conv", "-i", emf, "-o", emf + ".svg"});
    EXPECT_EQ(t.exit_code, 0) << emf << ": " << t.err;
    EXPECT_NE(paxtest::ReadAll(emf + ".svg").find("<svg"), std::string::npos) << emf;
  }
  for (SqzEmfFile* f : readers) f->ops->Release(f);

  // The same three pages, compressed whole and as a compressed page file.
  paxtest::ToolResult packed =
      paxtest::RunTool({"python3", paxtest::SourcePath("viewer/tests/make_fixtures.py"), "--pack",
                        three_path, home.Path("three.z"), home.Path("three.sqz")});
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  SqzEmfFile* f = CreateSqzEmfFile();
  fs::create_directory(home.Path("packed"));
  f->ops->SetTempDirectory(f, home.Path("packed").c_str());
  ExpectPages(f, home.Path("three.z"), three, kEmfKindCompressed);
  f->ops->Close(f);
  ExpectPages(f, home.Path("three.sqz"), three, kEmfKindPageFile);
  f->ops->Release(f);
  EXPECT_TRUE(fs::is_empty(home.Path("packed")));
}

}  // namespace
