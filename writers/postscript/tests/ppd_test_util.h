// Helpers of the PPD reader tests: write a PPD into the test's folder, read it with a request
// that collects everything, and keep what the reader wrote to the debug log.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pswriter/ppd_reader.h"
#include "pswriter/ps_output.h"
#include "testing/temp_home.h"

namespace pstest {

// The reader's messages: CaptureLog turns the debug log on into a string, CapturedLog turns
// it off and answers what was logged. The reader writes nothing to stderr.
inline std::string& LogText() {
  static std::string text;
  return text;
}
inline void CaptureLog() {
  LogText().clear();
  ps::PsHost host;
  host.debugOn = [] { return true; };
  host.log = [](const char* text, int) { LogText() += text; };
  ps::SetPsHost(host);
}
inline std::string CapturedLog() {
  ps::SetPsHost(ps::PsHost{});
  return LogText();
}

// "\n" in text becomes CR LF, as PPD files are written.
inline std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class PpdTest : public paxtest::HomeTest {
 protected:
  void SetUp() override { unsetenv("PPD_PATH"); }
  void TearDown() override {
    if (req) Free();
  }
  std::string Write(const std::string& name, const std::string& text) {
    home.WriteFile(name, Crlf(text));
    return home.Path(name);
  }
  // Reads name from the test's folder (the search folder) with groups, UIs and keys "*";
  // err receives the reader's messages.
  void ReadAll(const std::string& name) {
    if (req) Free();
    CaptureLog();
    if (ps::PPDInit(home.dir().c_str(), name.c_str()) == 0) {
      req = ps::PPDCreate(ps::kPpdRequest, ps::kPpdGroupNames, "*", nullptr, ps::kPpdUiNames, "*",
                          nullptr, ps::kPpdKeyNames, "*", nullptr, ps::kPpdEnd);
      ps::PPDParse(req);
    }
    err = CapturedLog();
  }
  void ReadText(const std::string& text) {
    Write("t.ppd", text);
    ReadAll("t.ppd");
  }
  void Free() {
    CaptureLog();
    ps::PPDFree(req);
    freeErr = CapturedLog();
    req = nullptr;
  }
  // The first main key with this keyword.
  ps::PpdKey* Key(const char* keyword) {
    for (ps::PpdKey* k = req ? req->keys : nullptr; k; k = k->next)
      if (k->keyword && std::string(k->keyword) == keyword) return k;
    return nullptr;
  }

  ps::PpdRequest* req = nullptr;
  std::string err, freeErr;
};

inline std::string Str(const char* s) { return s ? s : "(null)"; }

}  // namespace pstest
