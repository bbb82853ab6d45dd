// The stand-in Oracle client of the tests: sessions and cursors over SQLite, shared by the
// stand-in Oracle 7 (libociw32.so) and Oracle 8i (liboci.so) libraries. Everything is
// controlled by the folder named in $PAXMERE_ORACLE_STANDIN:
//   <service>.db   the database of a service name (lower case; "default.db" for none);
//   users          lines "USER/PASSWORD": when present, a logon must match one of them;
//   trace.sql      written: one line per logon, parsed statement, commit, rollback, logoff
//                  (never a password), so that tests can compare the SQL the drivers send.
// The data dictionary (USER_CATALOG, ALL_CATALOG, USER_TAB_COLUMNS, ALL_TAB_COLUMNS) is made
// of temporary views, TO_DATE(text, format) answers its text, and a PL/SQL block
// "begin ... end;" succeeds unless it names a procedure starting with "missing".
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// Oracle codes the stand-in answers.
enum { kNoData = 1403, kNotInSelectList = 1007, kLogonDenied = 1017, kNoService = 12154,
       kInvalidSql = 900, kInvalidCharacter = 911, kPlsql = 6550, kNotExecuted = 24338 };

struct Session {
  sqlite3* db = nullptr;
  std::string user;
};

struct Define {
  void* value = nullptr;
  int32_t size = 0;
  int16_t* indicator = nullptr;
  uint32_t value_skip = 0, indicator_skip = 0;
};

struct Cursor {
  Session* session = nullptr;
  sqlite3_stmt* stmt = nullptr;
  std::string text;
  bool block = false;  // a PL/SQL block
  bool done = false;
  uint32_t rows_processed = 0;
  std::vector<Define> defines;  // by position - 1
};

struct Column {
  std::string name;
  int type = 1;
  int size = 0, display = 0, precision = 0, scale = 0;
  bool nullable = true;
};

// Each answers 0 or an Oracle code with its message in *message.
int Logon(Session& s, const std::string& user, const std::string& password,
          const std::string& service, std::string* message);
void Logoff(Session& s);
int Commit(Session& s);
int Rollback(Session& s);
// Takes the text of a statement; with session set, checks it at once.
int Parse(Cursor& c, const std::string& text, std::string* message);
// Runs a statement other than a query; resets a query to its first row.
int Execute(Cursor& c, std::string* message);
bool IsQuery(const Cursor& c);
// Up to rows rows into the defines; *got is how many. kNoData when fewer came.
int Fetch(Cursor& c, uint32_t rows, uint32_t* got, std::string* message);
int ColumnCount(Cursor& c);
int Describe(Cursor& c, int position, Column* out, std::string* message);
void Close(Cursor& c);
void Trace(const std::string& line);
// "ORA-01017: ..." text of code.
std::string MessageText(int code, const std::string& detail);

}  // namespace standin
