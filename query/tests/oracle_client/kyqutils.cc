// A stand-in query-utilities library (libkyqutils.so) with only its logon box: the box writes
// what it was shown to logonbox in $PAXMERE_ORACLE_STANDIN (caption, user, service name and
// the service list; never the password) and answers with the lines of logonbox.answer (user,
// password, service name), or as cancelled when that file is missing. The process is in
// remote mode while $PAXMERE_KYQUTILS_REMOTE is set.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

extern "C" __attribute__((visibility("default"))) int VtLogonBox(void*, const char* caption,
                                                                 char* user, char* password,
                                                                 char* database,
                                                                 const char* list, int flags) {
  const char* folder = getenv("PAXMERE_ORACLE_STANDIN");
  std::string dir = folder ? folder : ".";
  {
    std::ofstream out(dir + "/logonbox", std::ios::binary | std::ios::app);
    out << caption << "|" << user << "|" << (database ? database : "") << "|";
    for (const char* p = list; p && *p; p += strlen(p) + 1) out << p << ",";
    out << "|" << flags << "\n";
  }
  std::ifstream answer(dir + "/logonbox.answer");
  if (!answer) return 0;
  std::string u, p, d;
  std::getline(answer, u);
  std::getline(answer, p);
  std::getline(answer, d);
  snprintf(user, 80, "%s", u.c_str());
  snprintf(password, 64, "%s", p.c_str());
  if (database) snprintf(database, 64, "%s", d.c_str());
  return 1;
}

extern "C" __attribute__((visibility("default"))) int VtIsRemoteMode() {
  return getenv("PAXMERE_KYQUTILS_REMOTE") ? 1 : 0;
}
