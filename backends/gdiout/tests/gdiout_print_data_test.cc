// The print-data file mode of libgdiout.so, as a program that collects a job's print data
// uses it: it loads the back-end, switches the mode on with PM_SavePrintDataFileName(1, ...),
// runs a job through the print API with print-manager spooling on, and collects the file's
// name with PM_SavePrintDataFileName(0, buffer). The file is read back through the Comout
// reader: one command block a page with the page's data, the form stored with the first.
// No print manager is installed (its document store is not on the module path): the mode
// needs none.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abi/comout_reader.h"
#include "platform/memory.h"
#include "testing/print_job.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

using SaveNameFn = void (*)(int, char*);

class GdioutPrintData : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    tmp_ = home.Path("tmp");
    mkdir(tmp_.c_str(), 0700);
    setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    if (gdiout_) dlclose(gdiout_);
    unsetenv("TMPDIR");
  }
  // A job of two pages on a printer, stored by print-manager spooling; the mode is switched
  // on (switch_on_) once the print API has loaded the back-end.
  void RunStoredJob(const std::string& name, const std::string& emulate = "") {
    printjob::JobSpec spec;
    spec.home = home.Path(name);
    spec.kind = "PRINTER";
    spec.moreIni = "[Emulate]\nPrinterPorts=none\n" + emulate;
    mkdir(spec.home.c_str(), 0700);
    // No spool server answers there: the session stays local.
    home.WriteFile(name + "/QZRPRMNG.INI",
                   "[PrintManage]\r\nSpooler=Yes\r\nServerName=127.0.0.1\r\n");
    const std::string form = paxtest::SourcePath("testing/forms/field_placement.frm");
    for (int p = 1; p <= 2; ++p)
      spec.pages.push_back({p == 1 ? form : "", {{"ALIGN0", 0, "PAGE" + std::to_string(p)}}});
    spec.afterInit = [this](int) {
      if (!gdiout_) gdiout_ = dlopen("libgdiout.so", RTLD_NOW | RTLD_NOLOAD);
      if (gdiout_)
        save_ = reinterpret_cast<SaveNameFn>(dlsym(gdiout_, "PM_SavePrintDataFileName"));
      if (save_ && switch_on_) save_(1, nullptr);
    };
    printjob::JobResult r = printjob::RunJob(spec);
    EXPECT_GT(r.init, 0);
    for (int e : r.endPage) EXPECT_EQ(e, 0);
    EXPECT_EQ(r.quit, 0);
  }
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> out;
    if (DIR* d = opendir(tmp_.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') out.push_back(e->d_name);
      closedir(d);
    }
    return out;
  }
  std::string tmp_;
  void* gdiout_ = nullptr;
  SaveNameFn save_ = nullptr;
  bool switch_on_ = true;
};

TEST_F(GdioutPrintData, JobPagesGoToTheCollectedFile) {
  ASSERT_NO_FATAL_FAILURE(RunStoredJob("job"));
  ASSERT_NE(gdiout_, nullptr);
  ASSERT_NE(save_, nullptr) << "libgdiout.so has no PM_SavePrintDataFileName";
  char name[300];
  memset(name, 'x', sizeof name);
  save_(0, name);
  ASSERT_NE(memchr(name, '\0', sizeof name), nullptr);
  const std::string path = name;
  EXPECT_EQ(path.rfind(tmp_ + "/#VP", 0), 0u) << path;
  EXPECT_EQ(TempFiles().size(), 1u);

  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0) << path;
  EXPECT_TRUE(paxabi::IsComoutFile(fd));
  ASSERT_EQ(paxabi::ComoutPageCount(fd), 2);
  const std::string form_text =
      paxtest::ReadAll(paxtest::SourcePath("testing/forms/field_placement.frm"));
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    engine::PmPageHeader header{};
    engine::PmPointerBlock pointers{};
    engine::PmKindBlock kind{};
    char flags[32] = {};
    ASSERT_TRUE(paxabi::ReadComoutPage(fd, page, &header, &pointers, &kind, flags));
    std::string commands(pointers.commands, header.command_len);
    EXPECT_NE(commands.find(std::string("PAGE") + std::to_string(page) + '\0'),
              std::string::npos);
    EXPECT_EQ(commands.find(std::string("PAGE") + std::to_string(3 - page)), std::string::npos);
    // Both pages refer to the one copy of the form stored with the first.
    std::string form(reinterpret_cast<const char*>(pointers.form), header.form_len);
    EXPECT_EQ(form.substr(0, 40), form_text.substr(0, 40));
    plat::MemFree(pointers.arena);
  }
  close(fd);

  // Switched off by the collection: the next job stores no file of its own. Without the
  // print manager installed, print-manager spooling does not start and its pages print (here
  // as page images).
  save_ = nullptr;
  switch_on_ = false;
  ASSERT_NO_FATAL_FAILURE(RunStoredJob("again", "OutputToBitmap=True\n"));
  EXPECT_EQ(TempFiles().size(), 1u);
  for (const char* image : {"again/QZRIM001.BMP", "again/QZRIM002.BMP"})
    EXPECT_EQ(access(home.Path(image).c_str(), R_OK), 0) << image;
}

}  // namespace
