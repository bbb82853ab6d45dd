// A print API library for the server's protocol tests, installed as libreportrt.so in a folder
// the loader searches first. Its job output is a file of a chosen size: KysOut(h, "SIZE", n)
// sets the size, KysOut(h, "BYTE", c) the byte, and KyQuit/KyEndDoc/KySetPrinter write that
// many bytes to the spool file. KysOut with "fail" answers -5; KyComout "/{CRASH}/" faults.
// KysOut(h, "PAGES", n) makes KyGetPrintFlag answer n recorded pages ("1" and "0" in turn).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
struct State {
  int session = -1;
  std::string spool;
  long long size = 0;
  char byte = 'x';
  int pages = 0;
  std::string log;  // every call, for KyGetAttribute(h, "$LOG$")
} g;

void Note(const std::string& s) { g.log += s + ";"; }

int WriteJob() {
  if (g.spool.empty() || g.size <= 0) return 0;
  int fd = open(g.spool.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return -34;
  std::string block(65536, g.byte);
  long long left = g.size;
  while (left > 0) {
    size_t n = static_cast<size_t>(left < 65536 ? left : 65536);
    if (write(fd, block.data(), n) != static_cast<ssize_t>(n)) break;
    left -= static_cast<long long>(n);
  }
  close(fd);
  g.size = 0;
  return 0;
}
}  // namespace

EXPORT int KyInit() {
  Note("KyInit");
  if (g.session != -1) return -2;
  g.session = getpid();
  return g.session;
}
EXPORT int KyQuit(int h) {
  Note("KyQuit");
  if (h != g.session) return -1;
  int r = WriteJob();
  g.session = -1;
  return r;
}
EXPORT int KyEndDoc(int) { Note("KyEndDoc"); return WriteJob(); }
EXPORT int KySetPrinter(int, const char* k, const char*) {
  Note(std::string("KySetPrinter ") + (k ? k : "(null)"));
  return WriteJob();
}
EXPORT int KySetForm(int, const char* f, int m) {
  Note(std::string("KySetForm ") + (f ? f : "(null)") + " " + std::to_string(m));
  return 0;
}
EXPORT int KyEndPage(int) { Note("KyEndPage"); return 0; }
EXPORT int KysOut(int, const char* f, const char* t) {
  std::string field = f ? f : "(null)", text = t ? t : "(null)";
  Note("KysOut " + field + "=" + text);
  if (field == "SIZE") g.size = atoll(text.c_str());
  if (field == "BYTE" && !text.empty()) g.byte = text[0];
  if (field == "PAGES") g.pages = atoi(text.c_str());
  return text == "fail" ? -5 : 0;
}
EXPORT int KyiOut(int, const char* f, int v) {
  Note(std::string("KyiOut ") + (f ? f : "(null)") + "=" + std::to_string(v));
  return 0;
}
EXPORT int KyComout(int, const char* t) {
  if (t && !strcmp(t, "/{CRASH}/")) raise(SIGSEGV);  // an access violation inside the call
  Note(std::string("KyComout ") + (t ? t : "(null)"));
  return 0;
}
EXPORT int KySetSpoolFileName2(int, const char* n) {
  g.spool = n ? n : "";
  Note("KySetSpoolFileName2");
  return 0;
}
EXPORT int KySetCSVFileName(int, const char*, int l, int m) {
  Note("KySetCSVFileName " + std::to_string(l) + " " + std::to_string(m));
  return 0;
}
EXPORT int KyGetAttribute(int, const char* f, const char* a, char* out) {
  // The call log ("$LOG$") or the item's own text ("$ECHO$"), cut to the documented 4096
  // bytes of the answer buffer.
  std::string text = f && !strcmp(f, "$LOG$")    ? g.log
                     : f && !strcmp(f, "$ECHO$") ? std::string(a ? a : "")
                                                 : "attr";
  text = text.substr(0, 4095);
  memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}
EXPORT void KyDebugPrint(const char* t, int) { Note(std::string("KyDebugPrint ") + (t ? t : "")); }
// The settings a program may make before its session, noted with their values.
EXPORT int KySetServerName(const char* n) { Note(std::string("KySetServerName ") + (n ? n : "(null)")); return 0; }
EXPORT int KySetUseOrdwell(int v) { Note("KySetUseOrdwell " + std::to_string(v)); return 0; }
EXPORT int KySetDocName(const char* n) { Note(std::string("KySetDocName ") + (n ? n : "(null)")); return 0; }
EXPORT int KySetSpoolMode(int m) { Note("KySetSpoolMode " + std::to_string(m)); return 0; }
EXPORT int KySetSpoolFileName(const char* n) { Note(std::string("KySetSpoolFileName ") + (n ? n : "(null)")); return 0; }
EXPORT int KyNotUseServer() { Note("KyNotUseServer"); return 0; }
EXPORT int KySetPreviewAndSpool(int v) { Note("KySetPreviewAndSpool " + std::to_string(v)); return 0; }
EXPORT int KyGetPrintFlag(int, char* out) {
  if (out) {
    for (int i = 0; i < g.pages; ++i) out[i] = i % 2 ? '0' : '1';
    out[g.pages] = 0;
  }
  return g.pages;
}
