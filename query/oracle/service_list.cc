// The service list (see service_list.h). An entry of the file is a name, "=" and a
// description in parentheses that may run over many lines; "#" starts a comment to the end
// of its line. Names are taken only outside every parenthesis.
#include "service_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "oracle_text.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/sjis.h"

namespace oracle {

namespace {

constexpr size_t kNameMax = 63;
// A service file is a few kilobytes; a larger one is read only this far.
constexpr size_t kFileMax = 4 << 20;

bool Listed(const char* list, const std::string& name) {
  for (const char* p = list; *p; p += strlen(p) + 1)
    if (plat::SjisEqualNoCase(p, name)) return true;
  return false;
}

bool Add(const std::string& raw, bool cut_domain, char* list, size_t size) {
  std::string name = raw;
  if (cut_domain) {
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
  }
  name = TrimAll(name);
  if (name.empty() || Listed(list, name)) return false;
  size_t used = 0;
  while (used < size && list[used]) used += strlen(list + used) + 1;
  if (used >= size) return false;
  // Room for the name, its NUL and the empty name that ends the list.
  size_t room = size - used;
  if (name.size() + 1 >= room - 1) return false;
  memcpy(list + used, name.c_str(), name.size() + 1);
  list[used + name.size() + 1] = 0;
  return true;
}

}  // namespace

std::vector<std::string> ServiceFiles(bool first_only) {
  std::vector<std::string> files;
  const char* tns = getenv("TNS_ADMIN");
  const char* home = getenv("ORACLE_HOME");
  if (tns && *tns) files.push_back(plat::FindNoCase(std::string(tns) + "/TNSNAMES.ORA"));
  if (home && *home && !(first_only && !files.empty()))
    files.push_back(plat::FindNoCase(std::string(home) + "/network/admin/TNSNAMES.ORA"));
  return files;
}

int ScanServices(std::string_view text, bool cut_domain, char* list, size_t size) {
  if (size < 2) return 0;
  enum { kOutside, kComment, kName } state = kOutside;
  // After a name its line is skipped for names, but its parentheses still count, so that a
  // description opened on the name's line closes where it ends.
  bool rest_of_name_line = false;
  bool trail = false;
  long depth = 0;
  int count = 0;
  std::string name;
  for (unsigned char ch : text) {
    switch (state) {
      case kComment:
        if (ch == '\n') state = kOutside;
        break;
      case kName:
        if (ch == '=') {
          if (Add(name, cut_domain, list, size)) ++count;
          name.clear();
          state = kOutside;
          rest_of_name_line = true;
        } else if (name.size() < kNameMax) {
          name += ch < 0x20 ? ' ' : static_cast<char>(ch);
        }
        break;
      case kOutside:
        if (trail) {
          trail = false;  // of a double-byte character, which starts no name
        } else if (plat::IsLeadByte(ch)) {
          trail = true;
        } else if (ch == '\n') {
          rest_of_name_line = false;
        } else if (ch == '#') {
          state = kComment;
          rest_of_name_line = false;
        } else if (ch == '(') {
          ++depth;
        } else if (ch == ')') {
          if (depth > 0) --depth;  // a stray ")" never hides the names after it
        } else if (depth == 0 && !rest_of_name_line && ch > 0x20 && ch < 0x80) {
          name.assign(1, static_cast<char>(ch));
          state = kName;
        }
        break;
    }
  }
  return count;
}

int ReadServiceList(const std::vector<std::string>& files, bool cut_domain, char* list,
                    size_t size) {
  memset(list, 0, size);
  int count = 0;
  for (const std::string& path : files) {
    std::string text;
    // A missing file only shortens the list.
    if (!plat::ReadRegularFile(path.c_str(), &text, kFileMax) || text.empty()) continue;
    count += ScanServices(text, cut_domain, list, size);
  }
  return count;
}

}  // namespace oracle
