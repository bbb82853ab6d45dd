// Windows paths and case-insensitive lookup. The system names files as Windows does
// ("C:\FORMS\Invoice.frm", "qzreport.ini"); here they become local paths, and a name the
// system opens but did not create is found whatever the case of its letters.
#include "platform/paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/log.h"
#include "platform/sjis.h"

namespace plat {

std::string WinPathToLocal(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    path.remove_prefix(2);
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsLeadByte(c) && i + 1 < path.size()) {
      // The trail byte may be 0x5C ("表" is 95 5C): it is not a separator.
      out += path[i];
      out += path[++i];
    } else {
      out += (c == '\\') ? '/' : static_cast<char>(c);
    }
  }
  return out;
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::string DirName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The one entry of dir that matches name without regard to case, "" when none does. Two or
// more matches ("Testing" beside "testing") are none: taking one of them would open a file the
// caller did not name, so they are logged and the name stays unfound.
std::string MatchInDir(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return "";
  std::vector<std::string> found;
  while (dirent* e = readdir(d)) {
    if (SjisEqualNoCase(e->d_name, name)) found.emplace_back(e->d_name);
  }
  closedir(d);
  if (found.size() == 1) return found[0];
  if (found.size() > 1) {
    std::string line = "[FindNoCase] " + JoinPath(dir, name) + ": " + std::to_string(found.size()) +
                       " entries differ from the name in case only, none taken:";
    for (const std::string& f : found) line += " [" + f + "]";
    Log(line + "\r\n", 1);
  }
  return "";
}

}  // namespace

std::string FindNoCase(std::string_view raw) {
  std::string path = WinPathToLocal(raw);
  if (path.empty() || Exists(path)) return path;
  std::string built = IsAbsolutePath(path) ? "/" : "";
  size_t pos = IsAbsolutePath(path) ? 1 : 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty()) continue;
    std::string candidate = built.empty() ? part : JoinPath(built, part);
    if (part != "." && part != ".." && !Exists(candidate)) {
      std::string match = MatchInDir(built, part);
      if (match.empty()) return path;
      candidate = built.empty() ? match : JoinPath(built, match);
    }
    built = candidate;
  }
  return built;
}

std::string HomeDir() {
  std::string dir;
  // PAXMERE_HOME, else the XDG configuration folder. XDG_CONFIG_HOME counts only when it is
  // absolute (a relative one would move with the current folder); the user's home comes from
  // the password entry when HOME is unset.
  if (const char* env = getenv("PAXMERE_HOME"); env && *env) {
    dir = env;
  } else if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    dir = std::string(xdg) + "/paxmere";
  } else {
    std::string home;
    if (const char* h = getenv("HOME"); h && *h) {
      home = h;
    } else {
      std::vector<char> buf(16384);
      passwd pw{};
      passwd* found = nullptr;
      if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
          found->pw_dir && *found->pw_dir)
        home = found->pw_dir;
    }
    dir = (home.empty() ? std::string("/tmp") : home) + "/.config/paxmere";
  }
  // The folder last seen to exist. Not thread_local: a thread-local object with a destructor
  // pins its library in memory (glibc), and back-ends must unload.
  static std::mutex lock;
  static std::string made;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (dir == made) return dir;
  }
  if (!DirExists(dir)) {
    // Create the parents too; a failure shows up when the caller opens the file.
    for (size_t i = 1; i <= dir.size(); ++i) {
      if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0700);
    }
  }
  std::lock_guard<std::mutex> guard(lock);
  made = dir;
  return dir;
}

std::string ResolveSettingsFile(std::string_view name) {
  std::string local = WinPathToLocal(name);
  if (local.find('/') == std::string::npos) return FindNoCase(JoinPath(HomeDir(), local));
  return FindNoCase(local);
}

}  // namespace plat
