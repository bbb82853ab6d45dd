// Whole jobs through the engine with this writer in the test process, for the tests of the
// back-ends that carry it: the back-end entries as printapi calls them (InitPrinter,
// AllocInitialize, READ, MODE, field data, EOFD, Start_End_Signal), every byte that reaches
// the spooler captured, and the PostScript kept for review. Each back-end's fixture registers
// its own descriptor and writes its own forms.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/colour.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "pswriter/ps_writer.h"
#include "testing/temp_home.h"

extern "C" {
int from1A(int length, char* text);
int AllocInitialize(const char* path);
int DeAlloc(void);
int GetStatus(void);
int InitPrinter(int dc, void* messages);
int Start_End_Signal(int type);
}

namespace pstesting {

inline std::string& Captured() {
  static std::string bytes;
  return bytes;
}
inline void Tap(const uint8_t* payload, int length) {
  Captured().append(reinterpret_cast<const char*>(payload), static_cast<size_t>(length));
}

class PsJobTest : public paxtest::HomeTest {
 protected:
  // keep_variable: the environment variable naming a folder that keeps every PostScript file
  // a test writes, for review.
  explicit PsJobTest(const char* keep_variable) : keep_variable_(keep_variable) {}

  // The engine afresh and the writer reset; the caller sets the writer up, then Register.
  void ResetAll() {
    Captured().clear();
    engine::ResetEngineState();
    engine::ResetJobState();
    engine::ResetPageLoop();
    engine::ResetEngineStatus();
    engine::ResetSearchPath();
  }
  void Register(const engine::BackendDescriptor* descriptor) {
    engine::RegisterBackend(descriptor);
    engine::SetRecordTap(Tap);
  }
  void TearDown() override {
    DeAlloc();
    engine::SetRecordTap(nullptr);
    engine::FreeFormTables();
    engine::FreeColorIndex();
    engine::RegisterBackend(nullptr);
    engine::ResetJobState();
    engine::FreeAtDetach();  // the line buffer InitPrinter made
    engine::ResetEngineState();
    engine::ResetPageLoop();
    engine::ResetEngineStatus();
    ps::SetPsWriterParams(ps::PsWriterParams{});
    ps::ResetPsWriter();
  }

  // QZREPORT.INI for the job; spool file method so no printer is needed.
  void Settings(const std::string& extra, bool jobSpool = true) {
    spool_ = home.Path("job.prn");
    home.WriteIni("QZREPORT.INI", std::string("[SpoolMode]\nMode=") + (jobSpool ? "1" : "0") +
                                      "\n[PrintManage]\nSpoolMethod=2\n" + extra);
  }
  void Send(const std::string& text) {
    std::vector<char> b(text.begin(), text.end());
    b.push_back('\0');
    from1A(static_cast<int>(text.size()), b.data());
  }
  // The spool file named, the command text `before` (when given), InitPrinter and
  // Start_End_Signal(0), then the form.
  void StartJobWith(const std::string& form, const std::string& before = "") {
    engine::PmSetSpoolFileName(spool_.c_str());
    if (!before.empty()) Send(before);
    ASSERT_NE(InitPrinter(0, nullptr), 0);
    Start_End_Signal(0);
    LoadForm(form);
  }
  void LoadForm(const std::string& form, const std::string& name = "F.FRM") {
    home.WriteIni(name, form);
    std::string path = home.Path(name);
    DeAlloc();
    ASSERT_NE(AllocInitialize(path.c_str()), 0) << GetStatus();
    Send("/{READ " + path + "}/");
    ASSERT_EQ(GetStatus(), 0);
    Send("/{MODE R}/");
  }
  void Field(const std::string& name, const std::string& value) {
    Send("/{FDID " + name + "}/");
    Send(value);
  }

  // Writes ps into the settings folder (and the keep folder when set); its path.
  std::string WritePs(const std::string& ps, const std::string& name = "out.ps") {
    home.WriteFile(name, ps);
    if (const char* keep = getenv(keep_variable_)) {
      const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string n = std::string(keep) + "/" + t->test_suite_name() + "." + t->name() + "." + name;
      if (FILE* f = fopen(n.c_str(), "wb")) {
        fwrite(ps.data(), 1, ps.size(), f);
        fclose(f);
      }
    }
    return home.Path(name);
  }
  bool Keeping() const { return getenv(keep_variable_) != nullptr; }

  static int Count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
  }

  std::string spool_;

 private:
  const char* keep_variable_;
};

}  // namespace pstesting
