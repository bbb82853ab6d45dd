// Fuzz target for the client library's own files: any bytes as netclient.properties and as
// the code table file netclient.euc, then texts converted both ways through the tables laid
// over from that file. Nothing may crash, leak or read outside the data.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "client.h"
#include "code_tables.h"
#include "testing/fuzz.h"

namespace {

std::string Folder() {
  static std::string dir = [] {
    std::string tmpl = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                       "/netclientset.XXXXXX";
    return mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
  }();
  return dir;
}

bool Place(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string props = Folder() + "/netclient.properties";
  const std::string euc = Folder() + "/netclient.euc";
  if (!Place(props, data, size) || !Place(euc, data, size)) return 0;
  ncl::ClientSettings s;
  ncl::ParseProperties(props, s);
  if (s.hosts.empty() || s.hosts.size() > 256 || s.default_spool.size() > 259 ||
      s.log_dir.size() > 259)
    abort();
  for (const std::string& h : s.hosts)
    if (h.size() > 127) abort();
  ncl::BuildConversionTables(euc);
  std::string text(reinterpret_cast<const char*>(data), size);
  ncl::EucToSjis(text.c_str());
  ncl::SjisToEuc(text.c_str());
  return 0;
}
