// A temporary settings folder per test.
#include "testing/bmp.h"
#include "testing/temp_home.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

namespace paxtest {

namespace {

// A death test's child ends by exit() with its fixture still alive: the folders this process
// made and still holds are removed at exit. A forked child never removes its parent's.
struct LiveHomes {
  std::mutex lock;
  std::set<std::string> dirs;
  // The process that built the registry. A forked child inherits this value unchanged, so
  // comparing it with getpid() tells the two apart.
  pid_t owner = 0;
};

// The first call builds the registry and registers the exit handler. The object is never deleted,
// so the handler can still use it whatever the order in which statics are destroyed.
LiveHomes& Live() {
  static LiveHomes* live = [] {
    auto* l = new LiveHomes;
    l->owner = getpid();
    atexit([] {
      LiveHomes& h = Live();
      std::lock_guard<std::mutex> g(h.lock);
      if (h.owner != getpid()) return;
      // With an error code, a folder that cannot be removed does not throw out of the exit
      // handler, which would end the process by terminate.
      std::error_code ec;
      for (const std::string& d : h.dirs) std::filesystem::remove_all(d, ec);
      h.dirs.clear();
    });
    return l;
  }();
  return *live;
}

}  // namespace

TempHome::TempHome() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/paxhome.XXXXXX";
  // mkdtemp overwrites the six X in place, so it needs a writable buffer. The returned pointer
  // leads into pattern and is copied to dir_ before pattern goes away.
  char* made = mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  dir_ = made;
  {
    LiveHomes& live = Live();
    std::lock_guard<std::mutex> g(live.lock);
    // A home made in a forked child is not recorded, as the exit handler would skip it there; only
    // its destructor removes it.
    if (live.owner == getpid()) live.dirs.insert(dir_);
  }
  // The old value is copied because setenv may invalidate the pointer from getenv. A variable that
  // was set but empty counts as present and is later restored as empty.
  if (const char* old = getenv("PAXMERE_HOME")) {
    had_home_ = true;
    old_home_ = old;
  }
  setenv("PAXMERE_HOME", dir_.c_str(), 1);
}

// Restores the environment this object found, so nested homes must end in reverse order of their
// making. The folder leaves the registry only after its removal, so an exit in between still finds
// it listed.
TempHome::~TempHome() {
  if (had_home_) {
    setenv("PAXMERE_HOME", old_home_.c_str(), 1);
  } else {
    unsetenv("PAXMERE_HOME");
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
  LiveHomes& live = Live();
  std::lock_guard<std::mutex> g(live.lock);
  live.dirs.erase(dir_);
}

// Puts a carriage return before each newline: "a\nb" is written as "a\r\nb". Pass bare newlines,
// since an existing "\r\n" would become "\r\r\n".
void TempHome::WriteIni(const std::string& name, const std::string& text) const {
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  WriteFile(name, crlf);
}

void TempHome::WriteFile(const std::string& name, const std::string& bytes) const {
  std::filesystem::path p = std::filesystem::path(dir_) / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempHome::ReadFile(const std::string& name) const { return ReadAll(Path(name)); }

// Read straight into a string of the file's size, then whatever was added meanwhile (a log
// being written): through a string stream, a render of millions of bytes was copied three
// times into ever larger blocks, which under the sanitizers costs more than the reading.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string s;
  if (!in) return s;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    s.resize(static_cast<size_t>(st.st_size));
    in.read(s.data(), static_cast<std::streamsize>(s.size()));
    // The file may have shrunk since stat, so the string is cut to the bytes that were really
    // read.
    s.resize(static_cast<size_t>(in.gcount()));
  }
  char block[1 << 16];
  // The last, shorter block sets the stream's fail state yet still holds data, so the loop tests
  // gcount and not the stream. The next read then yields 0 and ends it.
  while (in.read(block, sizeof block), in.gcount() > 0)
    s.append(block, static_cast<size_t>(in.gcount()));
  return s;
}

std::string SourcePath(const std::string& rel) {
  const char* src = getenv("PAXMERE_SOURCE_DIR");
  return std::string(src && *src ? src : PAXMERE_SOURCE_DIR_DEFAULT) + "/" + rel;
}

// Being set is enough: even an empty value turns updating on.
bool UpdateGoldens() { return getenv("PAXMERE_UPDATE_GOLDEN") != nullptr; }

std::string BlackBmp(int width, int height) {
  auto le = [](std::string& s, unsigned v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  // Rows get no padding, while BMP rows end on 4 bytes, so width has to be a multiple of 32. For
  // 64 x 2 this is 16 bytes, and the file is 62 + 16 = 78.
  unsigned bytes = static_cast<unsigned>(width / 8 * height);
  std::string b = "BM";
  le(b, 62 + bytes, 4), le(b, 0, 4), le(b, 62, 4);
  le(b, 40, 4), le(b, static_cast<unsigned>(width), 4), le(b, static_cast<unsigned>(height), 4);
  le(b, 1, 2), le(b, 1, 2), le(b, 0, 4), le(b, bytes, 4), le(b, 0, 4), le(b, 0, 4), le(b, 2, 4);
  le(b, 0, 4);
  le(b, 0, 4), le(b, 0x00FFFFFF, 4);  // palette: 0 black, 1 white
  return b + std::string(bytes, '\0');
}

std::string BlackBmp24(int width, int height) {
  auto le = [](std::string& s, unsigned v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  // Three bytes a dot without row padding, so width has to be a multiple of 4. Without a palette
  // the dots start at 54: 4 x 2 gives 24 bytes and a file of 78.
  unsigned bytes = static_cast<unsigned>(width * 3 * height);
  std::string b = "BM";
  le(b, 54 + bytes, 4), le(b, 0, 4), le(b, 54, 4);
  le(b, 40, 4), le(b, static_cast<unsigned>(width), 4), le(b, static_cast<unsigned>(height), 4);
  le(b, 1, 2), le(b, 24, 2), le(b, 0, 4), le(b, bytes, 4), le(b, 2835, 4), le(b, 2835, 4);
  le(b, 0, 4), le(b, 0, 4);
  return b + std::string(bytes, '\0');
}

void MakeProcessFolders(const std::string& dir, const std::string& prefix,
                        const std::string& file, ProcessFolders* out) {
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  // Until it is reaped, the ended child still holds its process number and would look alive to a
  // check by number. The stale folder's name needs a number that is no longer in use.
  waitpid(gone, nullptr, 0);
  char name[64];
  snprintf(name, sizeof name, "/%s%x_AAAAAA", prefix.c_str(), static_cast<unsigned>(gone));
  out->stale = dir + name;
  snprintf(name, sizeof name, "/%s%x_BBBBBB", prefix.c_str(), static_cast<unsigned>(getpid()));
  out->live = dir + name;
  for (const std::string& d : {out->stale, out->live}) {
    ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
    std::ofstream(d + "/" + file) << "job";
  }
}

}  // namespace paxtest
