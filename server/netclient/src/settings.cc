// netclient.properties: "key=value" lines in $QZRDIR (else the library's folder), read once
// per process under the process lock; keys compared exactly, nothing trimmed around "=".
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client.h"
#include "code_tables.h"
#include "platform/file_io.h"

namespace ncl {
namespace {

// Guarded by ProcessLock(); once set, later changes to QZRDIR or the file go unseen by this
// process.
bool g_read = false;

// Text that does not start with a number gives 0, which ParseProperties then turns into the
// default; "12x" gives 12.
int DecimalValue(const std::string& v) { return static_cast<int>(strtol(v.c_str(), nullptr, 10)); }

// Looks up the address of this very function, so dladdr names the module holding this code rather
// than the main program when the two differ.
std::string LibraryDir() {
  Dl_info info;
  if (dladdr(reinterpret_cast<const void*>(&LibraryDir), &info) && info.dli_fname) {
    std::string p = info.dli_fname;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
  }
  return ".";
}

}  // namespace

// Takes no lock itself; the fields hold their file values or defaults only after
// ReadClientSettings has run.
ClientSettings& Settings() {
  static ClientSettings s;
  return s;
}

std::mutex& ProcessLock() {
  static std::mutex m;
  return m;
}

// An empty QZRDIR counts as unset.
std::string SettingsDir() {
  const char* d = getenv("QZRDIR");
  return d && *d ? d : LibraryDir();
}

void ParseProperties(const std::string& path, ClientSettings& s) {
  FILE* f = plat::OpenRegularStream(path.c_str());
  if (f) {
    char buf[4096];
    while (fgets(buf, sizeof buf, f)) {
      std::string line = buf;
      while (!line.empty() && static_cast<unsigned char>(line.back()) <= 0x20) line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      // The first "=" splits the line, so a value may itself contain "=".
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "DefaultSpoolFileName") s.default_spool = value.substr(0, 259);
      else if (key == "Debug.LogDir") s.log_dir = value.substr(0, 259);
      else if (key == "Remote.retryCount") s.retry_count = DecimalValue(value);
      else if (key == "Remote.retryWait") s.retry_wait = DecimalValue(value);
      else if (key == "Remote.Port") s.port = DecimalValue(value);
      else if (key == "Remote.RecvTimeout") s.recv_timeout = DecimalValue(value);
      else if (key == "Remote.SendTimeout") s.send_timeout = DecimalValue(value);
      else if (key == "Debug.Mode") s.trace = value == "true";
      else if (key == "Remote.Hosts") {
        std::string list = value.substr(0, 16383);
        // A later Remote.Hosts line replaces the earlier list instead of adding to it.
        s.hosts.clear();
        size_t pos = 0;
        // For "a,b", pos goes 0, 2, 4 and the loop ends past the size of 3; "a,,b" keeps an empty
        // host, while a trailing comma adds none.
        while (pos < list.size() && s.hosts.size() < 256) {
          size_t comma = list.find(',', pos);
          if (comma == std::string::npos) comma = list.size();
          s.hosts.push_back(list.substr(pos, comma - pos).substr(0, 127));
          pos = comma + 1;
        }
      }
    }
    fclose(f);
  }
  // Defaults apply even when the file did not open. Zero means unset, so a configured 0 becomes
  // the default, but a negative number such as -1 stays.
  if (s.default_spool.empty()) s.default_spool = "default.pdf";
  if (s.retry_count == 0) s.retry_count = 5;
  if (s.retry_wait == 0) s.retry_wait = 3;
  if (s.port == 0) s.port = 4141;
  if (s.recv_timeout == 0) s.recv_timeout = 120;
  if (s.send_timeout == 0) s.send_timeout = 15;
  if (s.hosts.empty()) s.hosts = {"localhost"};
}

void ReadClientSettings() {
  std::lock_guard<std::mutex> g(ProcessLock());
  if (g_read) return;
  // Set before the work, so a missing file is not tried again on the next call.
  g_read = true;
  std::string dir = SettingsDir();
  BuildConversionTables(dir + "/netclient.euc");
  ParseProperties(dir + "/netclient.properties", Settings());
}

}  // namespace ncl
