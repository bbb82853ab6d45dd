// Connect strings: items of a key, "=" and a value, separated by ";". Shared by the query
// runtime and the drivers, so that a password is masked the same way everywhere.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace querycommon {

struct ConnectItem {
  std::string text;   // the whole item, without its ";"
  std::string key;    // the text before "=", blanks around it trimmed; the whole item without "="
  std::string value;  // the text after "="
  bool has_value = false;
};

// Splits at ";" (a value that starts with "{" runs to its "}" first); empty items dropped.
std::vector<ConnectItem> SplitConnect(std::string_view connect);
// The connect string as it may be shown or logged (plat::MaskConnectPasswords).
std::string MaskPasswords(std::string_view connect);

}  // namespace querycommon
