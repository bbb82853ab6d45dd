// Waits and log lines of the fax routes, recorded by the tests instead of slept or dropped.
#pragma once
#include <string>
#include <vector>

namespace faxtest {

inline std::vector<int>& Sleeps() {
  static std::vector<int> s;
  return s;
}
inline void RecordSleep(int ms) { Sleeps().push_back(ms); }
inline std::vector<std::string>& Logged() {
  static std::vector<std::string> l;
  return l;
}
inline void Capture(int, const std::string& text) { Logged().push_back(text); }

}  // namespace faxtest
