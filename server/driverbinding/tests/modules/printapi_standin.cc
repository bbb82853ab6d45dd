// A print API library for the binding's tests, installed as libprintapi.so in a folder that
// the loader searches first: it has only a few entries and records every call it gets.
#include <cstdio>
#include <string>

namespace {
std::string& Calls() {
  static std::string calls;
  return calls;
}
void Note(const std::string& s) { Calls() += s + ";"; }
}  // namespace

extern "C" {
__attribute__((visibility("default"))) const char* StandInCalls() { return Calls().c_str(); }
__attribute__((visibility("default"))) int KyInit() { Note("KyInit"); return 4242; }
__attribute__((visibility("default"))) int KyQuit(int h) { Note("KyQuit " + std::to_string(h)); return 0; }
__attribute__((visibility("default"))) int KyEndPage(int h) { Note("KyEndPage " + std::to_string(h)); return 0; }
__attribute__((visibility("default"))) int KysOut(int h, const char* f, const char* t) {
  Note("KysOut " + std::to_string(h) + " " + f + "=" + t);
  return std::string(t) == "fail" ? -5 : 0;
}
__attribute__((visibility("default"))) int KyiOut(int h, const char* f, int v) {
  Note("KyiOut " + std::to_string(h) + " " + f + "=" + std::to_string(v));
  return v < 0 ? -3 : 0;
}
__attribute__((visibility("default"))) int KyrOutn(int h, const char* f, int r, double v) {
  char text[64];
  snprintf(text, sizeof text, "%g", v);
  Note("KyrOutn " + std::to_string(h) + " " + f + "[" + std::to_string(r) + "]=" + text);
  return 0;
}
__attribute__((visibility("default"))) int KyComout(int h, const char* t) {
  Note("KyComout " + std::to_string(h) + " " + t);
  return 0;
}
}
