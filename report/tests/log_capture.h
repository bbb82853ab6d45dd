// The process's log sink for a test program: the libraries' log lines (message boxes among
// them) reach it as they reach printapi's. Include it in one file of a program only.
#pragma once
#include <string>
#include <initializer_list>
#include <vector>

inline std::vector<std::string> g_log;

extern "C" __attribute__((visibility("default"))) void KyDebugPrint(const char* text, int) {
  g_log.push_back(text ? text : "");
}

// Whether a line holding every one of the texts was logged.
inline bool Logged(std::initializer_list<std::string> texts) {
  for (const std::string& line : g_log) {
    bool all = true;
    for (const std::string& t : texts) all = all && line.find(t) != std::string::npos;
    if (all) return true;
  }
  return false;
}
