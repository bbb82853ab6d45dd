// The platform's own log lines go to the one sink of the system, KyDebugPrint, when the
// process has it; tests can install their own sink.
#pragma once
#include <string>
#include <string_view>

namespace plat {

using LogSink = void (*)(const char* text, int level);
void SetLogSink(LogSink sink);  // null restores the default
void Log(const std::string& text, int level);

// The line as it may be logged: the value of a job ticket's password ("/{XATR JobPassword
// value}/", any case, with any blanks, commas, quotes, "=" or ":" around the item, full-width
// blanks and a blank inside "{ XATR" included; any item that holds a password key, see
// PasswordKeyEnd) becomes "********", and the PC-FAX password of "/{PCFD ...}/" ("{ PCFD"
// too) "****". The one masking routine of the system: the log sink runs every line through
// it.
std::string MaskSecrets(std::string_view line);
// A PC-FAX recipient text (numbers, then simultaneous print, send time, document box flag,
// user name, document name, password, comma-separated) with its password field, when there is
// one, as "****". MaskSecrets masks it inside "/{PCFD ...}/"; callers that log the recipient
// text alone (the fax call's arguments) mask it with this.
std::string MaskPcFaxPassword(std::string_view recipients);

}  // namespace plat
