// The texts the Oracle call layer reads from outside: the driver connect string with its own
// keys, ODBC date and time escapes in statements, and the procedure and organisation formats
// of the settings file filled with connect-string values. Pure functions, so that the fuzz
// target can drive them alone.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace oracle {

struct ConnectKeys {
  std::string dsn, dbq, user, password, org_name, org_id, pre_proc, post_proc;
  bool prompt_off = false;  // "PROMPT" with an even number (or no number): no logon box
};

// Splits at ";": keys upper-cased and trimmed, values trimmed (the full-width blank too), an
// item cut at 511 bytes and each value at its key's limit; other keys are ignored.
ConnectKeys ParseConnect(std::string_view connect);

// Trims blanks and full-width blanks at both ends.
std::string TrimAll(std::string_view text);

// {d '...'}, {t '...'} and {ts '...'} outside quoted parts become TO_DATE calls with the
// matching format; everything else stays as it is.
std::string RewriteEscapes(std::string_view sql);

// A procedure name for the EXEC_PROC format: names (letters, digits, "_", "$", "#",
// double-byte characters, or a double-quoted name) joined by "."; null for anything else,
// which could otherwise change the PL/SQL block it is put into.
std::optional<std::string> ProcedureName(std::string_view text);

// The format with its first "%s" replaced by value as a literal: quotes doubled, and enclosed
// in single quotes unless the format already encloses the "%s" in them. A format with no
// "%s" is returned as it is; any other "%" directive is kept as text.
std::string FillLiteral(std::string_view format, std::string_view value);
// The format with its first "%s" replaced by text as given (for a checked procedure name).
std::string FillName(std::string_view format, std::string_view text);

}  // namespace oracle
