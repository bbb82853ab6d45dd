// The ini cache on damaged files: any bytes are read without a crash, a key written through
// the cache reads back after the write-back, and every line of the file survives it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ini_internal.h"
#include "query/inicache.h"
#include "testing/fuzz.h"

namespace {

std::string Folder() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/inifuzz.XXXXXX";
    std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
    setenv("PAXMERE_HOME", d.c_str(), 1);
    return d;
  }();
  return dir;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  return ok;
}

std::string ReadFile(const std::string& path) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return out;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    out.push_back(bytes.substr(pos, end - pos));
    pos = end + 1;
    if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') ++pos;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/F.INI";
  inicache::DropAll();
  const std::string before(reinterpret_cast<const char*>(data), size);
  if (!WriteFile(path, before)) return 0;
  char buf[256];
  GetIniString("Sec", "Key", "", buf, sizeof buf, "F.INI");
  GetIniSection("Sec", buf, sizeof buf, "F.INI");
  GetIniInt("Other", "X", 0, "F.INI");
  // A section the input names only by chance.
  if (!WriteIniString("Z\x01", "Key", "new value", "F.INI")) abort();
  if (!UnloadIniFile(nullptr, 0)) abort();
  GetIniString("Z\x01", "Key", "", buf, sizeof buf, "F.INI");
  if (strcmp(buf, "new value") != 0) abort();
  // An input that names the section itself, in either case (names match without regard to
  // case), has lines the write replaces.
  if (before.find("Z\x01") != std::string::npos || before.find("z\x01") != std::string::npos) {
    inicache::DropAll();
    return 0;
  }
  const std::string after = ReadFile(path);
  std::vector<std::string> kept = Lines(after);
  size_t at = 0;
  for (const std::string& line : Lines(before)) {
    while (at < kept.size() && kept[at] != line) ++at;  // in order, new lines between
    if (at == kept.size()) abort();
    ++at;
  }
  inicache::DropAll();
  return 0;
}
