// Runs the reference tools of the tests (python3 scripts beside them, sort) and returns what
// they printed.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Runs a command and returns what it printed; the test fails when it does not exit with 0.
inline std::string CaptureCommand(const std::string& cmd) {
  std::string all;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    ADD_FAILURE() << "cannot run " << cmd;
    return all;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
  EXPECT_EQ(0, pclose(p)) << cmd;
  return all;
}

inline std::string RunReferenceScript(const std::string& name) {
  return CaptureCommand(std::string("python3 ") + REPORT_TEST_SOURCE_DIR + "/" + name);
}
