// A stand-in query-utilities library (libkyqutils.so). Its logon box writes what it was shown
// to logonbox in $PAXMERE_ORACLE_STANDIN (caption, user, service name and the service list;
// never the password) and answers with the lines of logonbox.answer (user, password, service
// name; a field without its line stays as shown), or as cancelled when that file is missing.
// Its input box writes a line to inputbox (caption, prompt, the value it was given, the type
// letter) and answers with the next line of inputbox.answer, or as cancelled when there is
// none. The process is in remote mode while $PAXMERE_KYQUTILS_REMOTE is set.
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
  // A line missing leaves its field as shown.
  std::string line;
  if (std::getline(answer, line)) snprintf(user, 80, "%s", line.c_str());
  if (std::getline(answer, line)) snprintf(password, 64, "%s", line.c_str());
  if (database && std::getline(answer, line)) snprintf(database, 64, "%s", line.c_str());
  return 1;
}

extern "C" __attribute__((visibility("default"))) int VtIsRemoteMode() {
  return getenv("PAXMERE_KYQUTILS_REMOTE") ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int VtInputBox(void*, const char* caption,
                                                                 const char* prompt, char* value,
                                                                 int type) {
  const char* folder = getenv("PAXMERE_ORACLE_STANDIN");
  std::string dir = folder ? folder : ".";
  int asked = 0;
  {
    std::ifstream seen(dir + "/inputbox");
    for (std::string line; std::getline(seen, line);) ++asked;
  }
  {
    std::ofstream out(dir + "/inputbox", std::ios::binary | std::ios::app);
    out << caption << "|" << prompt << "|" << value << "|" << static_cast<char>(type) << "\n";
  }
  std::ifstream answer(dir + "/inputbox.answer");
  std::string line;
  for (int i = 0; i <= asked; ++i)
    if (!std::getline(answer, line)) return 0;
  snprintf(value, 256, "%s", line.c_str());
  return 1;
}
