// Fuzz target of the query definition reader: the input is a definition file, read with the
// answers of a data source that quotes identifiers and has outer joins (a table with COUNT=0
// asks the data source for its fields: three come back), then its statement is built. No crash,
// no long walk over missing keys or joins, whatever the counts and names claim.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "definition.h"
#include "query/inicache.h"
#include "testing/fuzz.h"

namespace {

const std::string& Path() {
  static std::string path = [] {
    char tmpl[] = "/tmp/qryfuzz.XXXXXX";
    std::string d = mkdtemp(tmpl) ? tmpl : "";
    if (d.empty()) abort();
    setenv("PAXMERE_HOME", d.c_str(), 1);
    return d + "/fuzz.qry";
  }();
  // Registered after the path is made, so it runs before the path's destructor.
  static const bool removed_at_exit = atexit([] {
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
  }) == 0;
  (void)removed_at_exit;
  return path;
}

bool Lister(void*, const std::string&, std::vector<std::pair<std::string, int>>* fields) {
  *fields = {{"id", 4}, {"name", 12}, {"day", 9}};
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = Path();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) abort();
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  close(fd);
  UnloadIniFile(path.c_str(), 1);  // the cache keeps a file by its name
  DbDriverInfo info{};
  strcpy(info.identifier_quote, "\"");
  strcpy(info.search_escape, "\\");
  info.outer_joins = 1;
  info.column_alias = 1;
  queryrt::QError err;
  auto def = queryrt::ReadDefinition(path, info, 50, &Lister, nullptr, &err);
  if (def) queryrt::BuildSql(*def);
  return 0;
}
