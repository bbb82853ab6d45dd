// The registry kept in two profile files of the settings folder. A key is a section named by
// its path; a parent exists as long as any key below it does. Strings are stored as
// sz:"text" so blanks and quotes survive the profile reader; numbers as dword:0000000a, the
// form the Windows registry editor uses.
#include "platform/registry.h"

#include <cstdio>
#include <set>

#include "platform/lasterror.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace plat {
namespace {

// Answers registry calls by reading and writing sections of a profile file, one file for each
// root. Paths pass through Normalize before they are compared or used as section names, and value
// names through ValueName, so that the unnamed value has a key to live under. No tree is stored:
// key existence and child lists are worked out from the full list of section names. Values carry
// their type as a prefix, so a getter of one type treats a value of the other as absent.
std::string Normalize(const std::string& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    // A double-byte character is copied as a pair, because its second byte may be 0x5C, the code
    // of the backslash, and must not be taken for a separator here.
    if (IsLeadByte(c) && i + 1 < path.size()) {
      out += path[i];
      out += path[++i];
    } else if (c == '\\' || c == '/') {
      if (!out.empty() && out.back() != '\\') out += '\\';
    } else {
      out += static_cast<char>(c);
    }
  }
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// The empty name stands for a key's default value, filed under "@"; RegEnumValues turns it back
// into the empty name.
std::string ValueName(const std::string& name) { return name.empty() ? "@" : name; }

// Whether section lies below key (key "A\B" holds "A\B\C").
bool IsBelow(const std::string& section, const std::string& key) {
  // At least one character must follow the separator: for key "A\B" (3 bytes), "A\B\C" has 5 bytes
  // and passes, while "A\BC" has 4 and fails. Testing the size first also keeps the index in
  // range.
  return section.size() > key.size() + 1 && section[key.size()] == '\\' &&
         SjisEqualNoCase(std::string_view(section).substr(0, key.size()), key);
}

}  // namespace

std::string RegistryFile(RegRoot root) {
  return JoinPath(HomeDir(), root == RegRoot::CurrentUser ? "registry-user.ini"
                                                          : "registry-machine.ini");
}

bool RegKeyExists(RegRoot root, const std::string& path) {
  std::string key = Normalize(path);
  if (key.empty()) return true;
  for (const std::string& s : ProfileSections(RegistryFile(root)))
    if (SjisEqualNoCase(s, key) || IsBelow(s, key)) return true;
  return false;
}

bool RegCreateKey(RegRoot root, const std::string& path) {
  // Every level gets its own section, so a parent outlives the deletion of its last child.
  std::string key = Normalize(path);
  // The loop runs one past the last character, so the end of the path counts as a separator: "A\B"
  // makes "A" at i = 1 and "A\B" at i = 3.
  for (size_t i = 0; i <= key.size(); ++i) {
    if (i < key.size() && key[i] != '\\') {
      if (IsLeadByte(static_cast<unsigned char>(key[i]))) ++i;
      continue;
    }
    if (!ProfileHasSection(RegistryFile(root), key.substr(0, i)) &&
        !ProfileAddSection(RegistryFile(root), key.substr(0, i)))
      return false;
  }
  return true;
}

bool RegDeleteKey(RegRoot root, const std::string& path) {
  std::string key = Normalize(path);
  if (key.empty() || !RegKeyExists(root, key)) {
    SetLastError(kErrFileNotFound);
    return false;
  }
  if (!RegEnumKeys(root, key).empty()) {
    SetLastError(kErrAccessDenied);
    return false;
  }
  return WriteProfileStr(RegistryFile(root).c_str(), key.c_str(), nullptr, nullptr);
}

std::optional<std::string> RegGetString(RegRoot root, const std::string& path,
                                        const std::string& name) {
  auto v = ProfileValue(RegistryFile(root), Normalize(path), ValueName(name));
  if (!v || v->compare(0, 3, "sz:") != 0) {
    SetLastError(kErrFileNotFound);
    return std::nullopt;
  }
  std::string s = v->substr(3);
  // Only the outer pair of quotes goes, so sz:"a"b" gives a"b; the size test keeps a single quote
  // mark from counting as both ends.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

std::optional<uint32_t> RegGetDword(RegRoot root, const std::string& path,
                                    const std::string& name) {
  auto v = ProfileValue(RegistryFile(root), Normalize(path), ValueName(name));
  unsigned int n = 0;
  if (!v || v->compare(0, 6, "dword:") != 0 || sscanf(v->c_str() + 6, "%x", &n) != 1) {
    SetLastError(kErrFileNotFound);
    return std::nullopt;
  }
  return n;
}

bool RegSetString(RegRoot root, const std::string& path, const std::string& name,
                  const std::string& value) {
  std::string text = "sz:\"" + value + "\"";
  return WriteProfileStr(RegistryFile(root).c_str(), Normalize(path).c_str(),
                         ValueName(name).c_str(), text.c_str());
}

bool RegSetDword(RegRoot root, const std::string& path, const std::string& name,
                 uint32_t value) {
  char text[32];
  // Ten becomes dword:0000000a, 14 characters and the terminator, which fits the buffer.
  snprintf(text, sizeof text, "dword:%08x", value);
  return WriteProfileStr(RegistryFile(root).c_str(), Normalize(path).c_str(),
                         ValueName(name).c_str(), text);
}

bool RegDeleteValue(RegRoot root, const std::string& path, const std::string& name) {
  std::string file = RegistryFile(root), key = Normalize(path);
  if (!ProfileValue(file, key, ValueName(name))) {
    SetLastError(kErrFileNotFound);
    return false;
  }
  return WriteProfileStr(file.c_str(), key.c_str(), ValueName(name).c_str(), nullptr);
}

// Children are derived from longer section names, so a level between needs no section of its own:
// with only "A\B\C" in the file, asking for "A" gives "B". A child met in several spellings is
// listed once, in the first.
std::vector<std::string> RegEnumKeys(RegRoot root, const std::string& path) {
  std::string key = Normalize(path);
  std::vector<std::string> out;
  std::set<std::string> seen;  // upper-cased names already listed
  for (const std::string& s : ProfileSections(RegistryFile(root))) {
    std::string rest;
    if (key.empty()) {
      rest = s;
    } else if (IsBelow(s, key)) {
      rest = s.substr(key.size() + 1);
    } else {
      continue;
    }
    std::string child = rest.substr(0, rest.find('\\'));
    if (!child.empty() && seen.insert(SjisUpper(child)).second) out.push_back(child);
  }
  return out;
}

std::vector<std::string> RegEnumValues(RegRoot root, const std::string& path) {
  std::vector<std::string> out;
  for (std::string& k : ProfileKeys(RegistryFile(root), Normalize(path)))
    out.push_back(k == "@" ? "" : k);
  return out;
}

}  // namespace plat
