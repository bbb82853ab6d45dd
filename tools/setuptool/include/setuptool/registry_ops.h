// The product's registry key, \Software\QNT\Paxmere for Report, read and written like an ini
// file whose sections are sub-keys (the store uses SearchPath) and whose keys are value names.
// A key that cannot be opened counts as missing: no call reports an error for it. A value
// that is there but is not a string is another matter: the readers throw RegistryError, which
// the page load that asked catches (the page is then shown as failed and never saved over).
#pragma once
#include <stdexcept>
#include <string>

namespace setuptool {

enum class RegRoot { kCurrentUser, kLocalMachine };

constexpr const char* kProductKey = "Software\\QNT\\Paxmere for Report";

class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool RegValueExists(const std::string& section, const std::string& name, RegRoot root);
// The default when the key or the value is missing; RegistryError for a value of another type.
std::string RegReadString(const std::string& section, const std::string& name,
                          const std::string& def, RegRoot root);
// Under the local machine; true exactly for "TRUE" in any case. Throws as RegReadString.
bool RegReadBool(const std::string& section, const std::string& name, bool def);
void RegWriteString(const std::string& section, const std::string& name, const std::string& text,
                    RegRoot root);

}  // namespace setuptool
