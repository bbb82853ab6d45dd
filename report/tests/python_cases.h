// Runs one of the reference scripts beside the tests and returns what it printed; the test
// fails when python3 cannot run it.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

inline std::string RunReferenceScript(const std::string& name) {
  std::string cmd = std::string("python3 ") + REPORT_TEST_SOURCE_DIR + "/" + name;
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
