// Dates and identities that writers put into their output (creation dates, author names).
// In deterministic mode they are fixed, so golden files compare byte for byte.
#pragma once
#include <string>

namespace wc {

struct LocalTime {
  int year, month, day, hour, minute, second;
};

// On when set by SetDeterministic(true), or when PAXMERE_DETERMINISTIC is set to anything
// but "" or "0".
bool Deterministic();
void SetDeterministic(bool on);

// The local time now; 2000-01-01 00:00:00 in deterministic mode.
LocalTime Now();
// The user's login name (at most 255 bytes); "paxmere" in deterministic mode.
std::string UserName();

}  // namespace wc
