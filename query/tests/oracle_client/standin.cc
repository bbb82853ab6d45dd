// The stand-in Oracle client's sessions and cursors over SQLite (see standin.h).
#include "standin.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace standin {

namespace {

// Runs Oracle-style statements on a SQLite file and answers failures as Oracle codes. Logon opens
// the file and adds the functions and views that imitate Oracle; Parse keeps and prepares a text,
// Execute runs it or rewinds a query, and Fetch steps the query into the caller's buffers. The
// first statement other than a query opens a transaction, which lasts until Commit, Rollback or
// Logoff. The Cursor carries the prepared statement, the end-of-rows flag and the row count
// between these calls.
std::string Folder() {
  const char* f = getenv("PAXMERE_ORACLE_STANDIN");
  return f ? f : ".";
}

std::string Lower(std::string s) {
  // The cast matters for bytes above 127, as in double-byte text: tolower is undefined for
  // negative values.
  for (char& ch : s) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  return s;
}
std::string Upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  return s;
}

// The format is ignored and the result compares as text, so a stored '2001-04-15' equals
// TO_DATE('2001-04-15', 'YYYY-MM-DD') only because both are written alike.
void ToDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_value(ctx, argv[0]);
}

// The Oracle type of a declared SQLite type, with its size.
Column TypeOf(const char* decl) {
  Column c;
  std::string d = Upper(decl ? decl : "");
  int n = 0;
  size_t open = d.find('(');
  if (open != std::string::npos) n = atoi(d.c_str() + open + 1);
  // The first match wins. NUMERIC(10,2) gives type 2, precision 10, scale 2 and the fixed size 22.
  // VARCHAR(40) reaches the last branch with size 40, since CHAR counts only at the start. A null
  // declaration, as for an expression, ends there too, with size 4000.
  if (d.find("INT") != std::string::npos || d.find("NUM") != std::string::npos ||
      d.find("DEC") != std::string::npos || d.find("REAL") != std::string::npos ||
      d.find("FLOA") != std::string::npos || d.find("DOUB") != std::string::npos) {
    c.type = 2;
    c.size = 22;
    c.display = 40;
    c.precision = n;
    size_t comma = d.find(',');
    if (comma != std::string::npos) c.scale = atoi(d.c_str() + comma + 1);
  } else if (d.find("DATE") != std::string::npos || d.find("TIME") != std::string::npos) {
    c.type = 12;
    c.size = 7;
    c.display = 19;
  } else if (d.compare(0, 4, "CHAR") == 0) {
    c.type = 96;
    c.size = c.display = n ? n : 1;
  } else if (d.find("BLOB") != std::string::npos || d.find("RAW") != std::string::npos) {
    c.type = 23;
    c.size = c.display = n ? n : 2000;
  } else {
    c.type = 1;
    c.size = c.display = n ? n : 4000;
  }
  return c;
}

void TypeName(sqlite3_context* ctx, int, sqlite3_value** argv) {
  static const char* const names[] = {"", "VARCHAR2", "NUMBER"};
  Column c = TypeOf(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
  const char* name = c.type <= 2 ? names[c.type] : c.type == 12 ? "DATE" : c.type == 96 ? "CHAR"
                                                                                        : "RAW";
  sqlite3_result_text(ctx, name, -1, SQLITE_TRANSIENT);
}

void TypeLength(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Column c = TypeOf(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
  sqlite3_result_int(ctx, c.size);
}

// Temporary views vanish with the connection and leave the database file unchanged. They read
// main.sqlite_master, so they do not list themselves, and they give the logged-on user as owner of
// every table.
const char kDictionary[] =
    "CREATE TEMP VIEW USER_CATALOG AS SELECT UPPER(name) AS TABLE_NAME, UPPER(type) AS "
    "TABLE_TYPE FROM main.sqlite_master WHERE type IN ('table','view') AND name NOT LIKE "
    "'sqlite%';"
    "CREATE TEMP VIEW ALL_CATALOG AS SELECT standin_user() AS OWNER, * FROM USER_CATALOG;"
    "CREATE TEMP VIEW USER_TAB_COLUMNS AS SELECT UPPER(m.name) AS TABLE_NAME, UPPER(p.name) AS "
    "COLUMN_NAME, standin_type(p.type) AS DATA_TYPE, NULL AS DATA_PRECISION, "
    "standin_length(p.type) AS DATA_LENGTH, NULL AS DATA_SCALE FROM main.sqlite_master m, "
    "pragma_table_info(m.name) p WHERE m.type IN ('table','view');"
    "CREATE TEMP VIEW ALL_TAB_COLUMNS AS SELECT standin_user() AS OWNER, * FROM "
    "USER_TAB_COLUMNS;";

// Reads the session through the pointer given at registration, so the Session must not move while
// its database is open.
void UserName(sqlite3_context* ctx, int, sqlite3_value**) {
  auto* s = static_cast<Session*>(sqlite3_user_data(ctx));
  sqlite3_result_text(ctx, s->user.c_str(), -1, SQLITE_TRANSIENT);
}

// Skips leading blanks and opening brackets, so "(SELECT 1)" starts with select; the character
// after the word must not be a letter or digit, so "beginning" does not start with begin.
bool StartsWithWord(const std::string& text, const char* word) {
  size_t b = text.find_first_not_of(" \t\r\n(");
  if (b == std::string::npos) return false;
  size_t n = strlen(word);
  return strncasecmp(text.c_str() + b, word, n) == 0 &&
         (b + n == text.size() || !isalnum(static_cast<unsigned char>(text[b + n])));
}

int Prepare(Cursor& c, std::string* message) {
  // A block is never given to SQLite, which has no PL/SQL. A statement already prepared is kept,
  // so Execute can call this after Parse at no cost.
  if (c.block || c.stmt) return 0;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(c.session->db, c.text.c_str(), -1, &c.stmt, &tail);
  if (rc != SQLITE_OK) {
    *message = MessageText(kInvalidSql, sqlite3_errmsg(c.session->db));
    return kInvalidSql;
  }
  // One statement only: a second one after ";" is not SQL here.
  if (tail && std::string(tail).find_first_not_of(" \t\r\n") != std::string::npos) {
    // Set to null so that the next Prepare does not take it for ready. The tail starts after the
    // first ";", so "SELECT 1; " passes and "SELECT 1; SELECT 2" ends here.
    sqlite3_finalize(c.stmt);
    c.stmt = nullptr;
    *message = MessageText(kInvalidCharacter, "invalid character");
    return kInvalidCharacter;
  }
  return 0;
}

}  // namespace

std::string MessageText(int code, const std::string& detail) {
  char head[32];
  // Pads to five digits: 900 becomes "ORA-00900: ".
  snprintf(head, sizeof head, "ORA-%05d: ", code);
  return head + detail;
}

void Trace(const std::string& line) {
  // Opened and closed for each line, so a reader sees the line as soon as the call returns.
  std::ofstream out(Folder() + "/trace.sql", std::ios::app | std::ios::binary);
  out << line << "\n";
}

int Logon(Session& s, const std::string& user, const std::string& password,
          const std::string& service, std::string* message) {
  std::ifstream users(Folder() + "/users");
  if (users) {
    // The user is compared in capitals and the password as given: scott with tiger matches
    // "SCOTT/tiger", with Tiger it does not. Without the file, every user passes.
    bool found = false;
    std::string line;
    while (std::getline(users, line))
      if (line == Upper(user) + "/" + password) found = true;
    if (!found || user.empty()) {
      *message = MessageText(kLogonDenied, "invalid username/password; logon denied");
      return kLogonDenied;
    }
  }
  std::string path = Folder() + "/" + (service.empty() ? "default" : Lower(service)) + ".db";
  std::ifstream exists(path);
  if (!exists) {
    *message = MessageText(kNoService, "TNS:could not resolve service name");
    return kNoService;
  }
  if (sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    *message = MessageText(kNoService, sqlite3_errmsg(s.db));
    // SQLite usually gives a handle even when the open fails, and it has to be closed. Its error
    // text belongs to it, so the message is taken first.
    sqlite3_close(s.db);
    s.db = nullptr;
    return kNoService;
  }
  s.user = Upper(user);
  sqlite3_busy_timeout(s.db, 5000);
  sqlite3_create_function(s.db, "TO_DATE", 2, SQLITE_UTF8, nullptr, ToDate, nullptr, nullptr);
  sqlite3_create_function(s.db, "standin_type", 1, SQLITE_UTF8, nullptr, TypeName, nullptr, nullptr);
  sqlite3_create_function(s.db, "standin_length", 1, SQLITE_UTF8, nullptr, TypeLength, nullptr,
                          nullptr);
  sqlite3_create_function(s.db, "standin_user", 0, SQLITE_UTF8, &s, UserName, nullptr, nullptr);
  // Run after the functions are registered, because the views call them.
  sqlite3_exec(s.db, kDictionary, nullptr, nullptr, nullptr);
  Trace("LOGON " + s.user + "@" + service);
  return 0;
}

void Logoff(Session& s) {
  if (!s.db) return;
  // Work not committed is lost, so that a test sees every missing commit.
  if (!sqlite3_get_autocommit(s.db)) sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
  // With close_v2, a statement not yet finalized keeps the connection alive until its own Close.
  sqlite3_close_v2(s.db);
  s.db = nullptr;
  Trace("LOGOFF");
}

int Commit(Session& s) {
  Trace("COMMIT");
  // Autocommit on means that no transaction is open, and SQLite would refuse a COMMIT. The trace
  // line is written either way.
  if (s.db && !sqlite3_get_autocommit(s.db)) sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr);
  return 0;
}

int Rollback(Session& s) {
  Trace("ROLLBACK");
  if (s.db && !sqlite3_get_autocommit(s.db))
    sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
  return 0;
}

int Parse(Cursor& c, const std::string& text, std::string* message) {
  // Comes first: with the old statement still there, Prepare would return early and the new text
  // would never be compiled.
  Close(c);
  c.text = text;
  c.done = false;
  c.rows_processed = 0;
  c.defines.clear();
  c.block = StartsWithWord(text, "begin") || StartsWithWord(text, "declare");
  // Traced before it is checked, so a statement that fails is in the trace too.
  Trace("PARSE " + text);
  // Without a session the check waits for Execute, which calls Prepare itself.
  return c.session ? Prepare(c, message) : 0;
}

bool IsQuery(const Cursor& c) {
  return !c.block && (StartsWithWord(c.text, "select") || StartsWithWord(c.text, "with"));
}

int Execute(Cursor& c, std::string* message) {
  c.done = false;
  c.rows_processed = 0;
  if (c.block) {
    // The block is not run; the word is looked for anywhere in its text, in any case.
    if (Lower(c.text).find("missing") != std::string::npos) {
      *message = MessageText(kPlsql, "PLS-00201: identifier must be declared");
      return kPlsql;
    }
    return 0;
  }
  if (int code = Prepare(c, message)) return code;
  // Rewinds the statement so that it can run again without a new Parse. A query stops here, and
  // Fetch steps its rows.
  sqlite3_reset(c.stmt);
  if (IsQuery(c)) return 0;
  // Otherwise SQLite would commit the statement by itself, and a missing Commit would go unseen.
  if (sqlite3_get_autocommit(c.session->db))
    sqlite3_exec(c.session->db, "BEGIN", nullptr, nullptr, nullptr);
  int rc;
  while ((rc = sqlite3_step(c.stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    *message = MessageText(kInvalidSql, sqlite3_errmsg(c.session->db));
    return kInvalidSql;
  }
  c.rows_processed = static_cast<uint32_t>(sqlite3_changes(c.session->db));
  c.done = true;
  return 0;
}

int Fetch(Cursor& c, uint32_t rows, uint32_t* got, std::string* message) {
  *got = 0;
  if (!c.stmt || !IsQuery(c)) {
    *message = MessageText(kNotExecuted, "statement handle not executed");
    return kNotExecuted;
  }
  // Stepping a finished statement would start the query again, so done must stop the loop in later
  // calls as well.
  while (*got < rows && !c.done) {
    int rc = sqlite3_step(c.stmt);
    if (rc == SQLITE_DONE) {
      c.done = true;
      break;
    }
    if (rc != SQLITE_ROW) {
      *message = MessageText(kInvalidSql, sqlite3_errmsg(c.session->db));
      return kInvalidSql;
    }
    for (size_t i = 0; i < c.defines.size(); ++i) {
      const Define& d = c.defines[i];
      if (!d.value) continue;
      // With skip 0 and size 41, the third row goes to byte 82; with rows laid out as records of
      // 100 bytes, skip 100 puts it at byte 200.
      char* value = static_cast<char*>(d.value) + static_cast<size_t>(*got) * (d.value_skip ? d.value_skip : d.size);
      int16_t* ind = d.indicator ? reinterpret_cast<int16_t*>(reinterpret_cast<char*>(d.indicator) +
                                                              static_cast<size_t>(*got) *
                                                                  (d.indicator_skip ? d.indicator_skip : 2))
                                 : nullptr;
      const unsigned char* text = sqlite3_column_text(c.stmt, static_cast<int>(i));
      int16_t indicator = 0;
      if (!text) {
        indicator = -1;
        if (d.size > 0) value[0] = 0;
      } else if (d.size > 0) {
        size_t n = strlen(reinterpret_cast<const char*>(text));
        // One byte is left for the NUL. With size 5, "Alpha" is stored as "Alph" and the indicator
        // becomes 5, the full length; 0 means that all of it fitted, -1 a NULL.
        size_t keep = std::min<size_t>(n, static_cast<size_t>(d.size) - 1);
        memcpy(value, text, keep);
        value[keep] = 0;
        if (keep < n) indicator = static_cast<int16_t>(std::min<size_t>(n, INT16_MAX));
      }
      // Copied by bytes because an indicator inside a packed record may not be aligned.
      if (ind) memcpy(ind, &indicator, sizeof indicator);
    }
    ++*got;
  }
  c.rows_processed += *got;
  // Ten rows fetched 4 at a time answer 0, 0, then kNoData with 2 rows stored. Eight rows need a
  // third call, which stores none.
  return *got < rows ? kNoData : 0;
}

int ColumnCount(Cursor& c) { return c.stmt ? sqlite3_column_count(c.stmt) : 0; }

int Describe(Cursor& c, int position, Column* out, std::string* message) {
  if (!c.stmt || position < 1 || position > sqlite3_column_count(c.stmt)) {
    *message = MessageText(kNotInSelectList, "variable not in select list");
    return kNotInSelectList;
  }
  *out = TypeOf(sqlite3_column_decltype(c.stmt, position - 1));
  // Set after TypeOf, whose result replaces the whole Column, name included.
  out->name = Upper(sqlite3_column_name(c.stmt, position - 1));
  return 0;
}

// Keeps text, session and defines. The null pointer makes a second Close harmless and lets Prepare
// compile again.
void Close(Cursor& c) {
  if (c.stmt) sqlite3_finalize(c.stmt);
  c.stmt = nullptr;
}

}  // namespace standin
