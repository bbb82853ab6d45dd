// Registry access of the settings tool over the platform's registry files.
#include "setuptool/registry_ops.h"

#include "platform/registry.h"
#include "platform/sjis.h"

namespace setuptool {
namespace {

plat::RegRoot Root(RegRoot r) {
  return r == RegRoot::kLocalMachine ? plat::RegRoot::LocalMachine : plat::RegRoot::CurrentUser;
}

std::string SubKey(const std::string& section) { return std::string(kProductKey) + "\\" + section; }

// A write leaves the product key under the current user in place, whatever its root. Reads
// leave it alone: here the key is a file in the settings folder, which a read must not make.
void TouchUserKey() { plat::RegCreateKey(plat::RegRoot::CurrentUser, kProductKey); }

}  // namespace

bool RegValueExists(const std::string& section, const std::string& name, RegRoot root) {
  if (!plat::RegKeyExists(Root(root), kProductKey) || !plat::RegKeyExists(Root(root), SubKey(section)))
    return false;
  for (const std::string& v : plat::RegEnumValues(Root(root), SubKey(section)))
    if (plat::SjisEqualNoCase(v, name)) return true;
  return false;
}

std::string RegReadString(const std::string& section, const std::string& name,
                          const std::string& def, RegRoot root) {
  if (!plat::RegKeyExists(Root(root), kProductKey)) return def;
  std::optional<std::string> v = plat::RegGetString(Root(root), SubKey(section), name);
  if (v) return *v;
  // There, but not a string (a number, say): an error, not the default, so that a page does
  // not show the default and then save it over the value.
  if (RegValueExists(section, name, root))
    throw RegistryError("registry value " + section + "\\" + name + " is not a string");
  return def;
}

bool RegReadBool(const std::string& section, const std::string& name, bool def) {
  if (!plat::RegKeyExists(plat::RegRoot::LocalMachine, kProductKey)) return def;
  return plat::SjisEqualNoCase(
      RegReadString(section, name, def ? "TRUE" : "FALSE", RegRoot::kLocalMachine), "TRUE");
}

void RegWriteString(const std::string& section, const std::string& name, const std::string& text,
                    RegRoot root) {
  TouchUserKey();
  if (!plat::RegCreateKey(Root(root), SubKey(section))) return;
  plat::RegSetString(Root(root), SubKey(section), name, text);
}

}  // namespace setuptool
