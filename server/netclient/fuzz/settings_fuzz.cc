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
#include "testing/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = paxfuzz::Folder("netclientset");
  const std::string props = dir + "/netclient.properties";
  const std::string euc = dir + "/netclient.euc";
  if (!paxfuzz::PlaceFile(props, data, size) || !paxfuzz::PlaceFile(euc, data, size)) return 0;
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
