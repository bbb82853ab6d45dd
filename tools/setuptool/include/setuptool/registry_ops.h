// The product's registry key, \Software\QNT\Paxmere for Report, read and written like an ini
// file whose sections are sub-keys (the store uses SearchPath) and whose keys are value names.
// A key that cannot be opened counts as missing: no call reports an error. Every call leaves
// the product key in place under the current user, as the tool always has.
#pragma once
#include <string>

namespace setuptool {

enum class RegRoot { kCurrentUser, kLocalMachine };

constexpr const char* kProductKey = "Software\\QNT\\Paxmere for Report";

bool RegValueExists(const std::string& section, const std::string& name, RegRoot root);
std::string RegReadString(const std::string& section, const std::string& name,
                          const std::string& def, RegRoot root);
// Under the local machine; true exactly for "TRUE" in any case.
bool RegReadBool(const std::string& section, const std::string& name, bool def);
void RegWriteString(const std::string& section, const std::string& name, const std::string& text,
                    RegRoot root);

}  // namespace setuptool
