// The registry as two profile files in the settings folder ("registry-user.ini" for the
// current user, "registry-machine.ini" for the local machine), one section per key path
// ("SOFTWARE\QNT\..." without the root). Values are strings or 32-bit numbers; the
// unnamed default value is "@".
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat {

enum class RegRoot { CurrentUser, LocalMachine };

std::string RegistryFile(RegRoot root);

bool RegKeyExists(RegRoot root, const std::string& path);
bool RegCreateKey(RegRoot root, const std::string& path);  // creates the parents too
// Deletes a key that has no subkeys (as Windows NT does); false otherwise.
bool RegDeleteKey(RegRoot root, const std::string& path);

std::optional<std::string> RegGetString(RegRoot root, const std::string& path,
                                        const std::string& name);
std::optional<uint32_t> RegGetDword(RegRoot root, const std::string& path,
                                    const std::string& name);
bool RegSetString(RegRoot root, const std::string& path, const std::string& name,
                  const std::string& value);
bool RegSetDword(RegRoot root, const std::string& path, const std::string& name,
                 uint32_t value);
bool RegDeleteValue(RegRoot root, const std::string& path, const std::string& name);

std::vector<std::string> RegEnumKeys(RegRoot root, const std::string& path);  // direct children
std::vector<std::string> RegEnumValues(RegRoot root, const std::string& path);

}  // namespace plat
