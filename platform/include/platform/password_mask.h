// Connect strings as they may be logged. Every library that traces, logs or shows a connect
// string (the report writer's trace, the ODBC driver's debug boxes, the query runtime's
// connect error, the client library's trace) passes it through this one routine, so that a key
// the ODBC drivers take for a password is masked the same way everywhere. A job ticket's
// password is plat::MaskSecrets' (log.h), which the log sink applies to every line.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// The text with the value of every password item of a connect string replaced by "********":
// an item whose key is PWD, PASSWORD, PASSWD or PASS (in any case, a whole word, blanks or
// tabs allowed around "="). A value runs to the next ";" or line end, or to a closing quote
// of a traced argument ('"' before "," or ")"), so the text may be a whole trace line; a
// value in braces runs to its closing "}" ("}}" inside is a literal brace) and may hold ";".
// Empty values stay as they are. Double-byte characters are stepped over whole, so no trail
// byte is taken for a key or a brace.
std::string MaskConnectPasswords(std::string_view text);

// Where a name (a ticket item as typed, quotes, "=" and the rest included) holds a password
// key: PASSWORD, PASSWD, PWD or PASS in any case, full-width letters taken as their ASCII
// ones, the key's last byte's offset + 1 in name; 0 when it holds none. A name the reader
// refuses can still be the password item mistyped, so a log leaves out what follows the key.
size_t PasswordKeyEnd(std::string_view name);

}  // namespace plat
