// A stand-in query-utilities library (libkyqutils.so) with its two profile readers, answering
// as a remote client's settings would: the value that remote.ini in $PAXMERE_KYQUTILS_STANDIN
// holds for the section and key (one "Section|Key|Value" a line; the file asked for is not
// read), else the default. Each call is appended to calls in the same folder. The progress
// box records its range and positions in progress; it answers "cancelled" from the position
// that the file cancel names on.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

int g_position = -1;  // the last position set

std::string Folder() {
  const char* d = getenv("PAXMERE_KYQUTILS_STANDIN");
  return d ? d : ".";
}

bool Remote(const char* section, const char* key, std::string* value) {
  std::ofstream(Folder() + "/calls", std::ios::app)
      << "profile " << (section ? section : "") << "|" << (key ? key : "") << "\n";
  if (!section || !key) return false;
  std::ifstream in(Folder() + "/remote.ini");
  const std::string head = std::string(section) + "|" + key + "|";
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, head.size(), head) == 0) {
      *value = line.substr(head.size());
      return true;
    }
  return false;
}

}  // namespace

extern "C" {

unsigned VtGetPrivateProfileString(const char* section, const char* key, const char* def,
                                   char* buffer, unsigned size, const char*) {
  std::string v;
  if (!Remote(section, key, &v)) v = def ? def : "";
  if (!buffer || size == 0) return 0;
  size_t n = std::min<size_t>(v.size(), size - 1);
  memcpy(buffer, v.data(), n);
  buffer[n] = 0;
  return static_cast<unsigned>(n);
}

unsigned VtGetPrivateProfileInt(const char* section, const char* key, int def, const char*) {
  std::string v;
  return static_cast<unsigned>(Remote(section, key, &v) ? atoi(v.c_str()) : def);
}

int VtSetProgressMinMax(int minimum, int maximum) {
  std::ofstream(Folder() + "/progress", std::ios::app) << "range " << minimum << " " << maximum << "\n";
  return 0;
}

int VtSetProgressPosition(int position, int mode) {
  if (mode == 0) g_position = position;
  std::ofstream(Folder() + "/progress", std::ios::app) << "at " << position << "\n";
  return 0;
}

int VtIsProgressBreak() {
  std::ifstream in(Folder() + "/cancel");
  int from = -1;
  return in >> from && g_position >= from ? 1 : 0;
}

}
