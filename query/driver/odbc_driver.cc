// libodbcdrv.so: the database driver for any ODBC data source, over unixODBC. It supplies the
// SQL call set (the driver manager's own functions), its connect routine with the user and
// password items, and its table and column listings; the entry points are db_core.cc's.
//
// There is no logon dialog here: the driver manager is never asked to prompt, so a connect
// string that lacks what the data source needs (a password, say) fails with the data
// source's own error.
#include <cstring>
#include <string>

#include <odbcinst.h>

#include "db_core.h"
#include "platform/export.h"
#include "platform/sjis.h"
#include "report/kyqutils.h"
#include "report/startup.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace dbcore {

namespace {

// Items of a connect string are at most 255 characters; user and password at most 63.
constexpr size_t kItemMax = 255;
constexpr size_t kUserMax = 63;
constexpr const char* kModule = "QZRODBC";

std::string TrimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::string Cut(const std::string& s, size_t max) {
  return s.substr(0, plat::SjisCutLength(s, max));
}

struct ConnectItems {
  std::string passed;  // every other item, each followed by ";"
  std::string user, password;
  int completion = SQL_DRIVER_COMPLETE;
};

ConnectItems SplitConnect(const std::string& connect, int completion) {
  ConnectItems out;
  out.completion = completion;
  size_t pos = 0;
  while (pos <= connect.size()) {
    size_t end = connect.find(';', pos);
    if (end == std::string::npos) end = connect.size();
    std::string item = Cut(connect.substr(pos, end - pos), kItemMax);
    pos = end + 1;
    if (item.empty()) continue;
    size_t eq = item.find('=');
    std::string key = TrimBlanks(item.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (plat::SjisEqualNoCase(key, "UID")) {
      out.user = Cut(value, kUserMax);
    } else if (plat::SjisEqualNoCase(key, "PWD")) {
      out.password = Cut(value, kUserMax);
    } else if (plat::SjisEqualNoCase(key, "PROMPT")) {
      if (atoi(value.c_str()) % 2 == 0) out.completion = SQL_DRIVER_NOPROMPT;
    } else {
      out.passed += item + ";";
    }
  }
  return out;
}

SQLRETURN DriverConnect(SQLHDBC dbc, void* owner, const std::string& text) {
  SQLCHAR out[512];
  SQLSMALLINT len = 0;
  return Calls().DriverConnect(dbc, static_cast<SQLHWND>(owner),
                               reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS,
                               out, sizeof out, &len, SQL_DRIVER_NOPROMPT);
}

SQLRETURN Connect(SQLHDBC dbc, void* owner, const char* connect, Handles) {
  ConnectItems items = SplitConnect(connect ? connect : "", SQL_DRIVER_COMPLETE);
  auto login = [&] { return "UID=" + items.user + ";PWD=" + items.password + ";"; };
  if (!report::CallVtIsRemoteMode() || items.completion == SQL_DRIVER_NOPROMPT)
    return DriverConnect(dbc, owner, items.passed + login());
  SQLRETURN rc = DriverConnect(dbc, owner, items.passed + login());
  if (Ok(rc) || !items.user.empty()) return rc;
  // The box edits the login in place: the password given stays in it.
  char user[report::kVtLogonBoxFieldBytes] = "", password[report::kVtLogonBoxFieldBytes] = "";
  snprintf(password, sizeof password, "%s", items.password.c_str());
  if (!report::CallVtLogonBox(owner, "Database Login", user, password, nullptr, nullptr, 1))
    return SQL_NO_DATA;
  items.user = user;
  items.password = password;
  return DriverConnect(dbc, owner, items.passed + login());
}

int GetTables(DbCatalog* cat, DbTableCallback callback) {
  return ListTables(cat, callback, kModule, 129, 255);
}

// SQL type of a column whose data source reports 0 (some Oracle data sources), from its type
// name.
int TypeFromName(const char* name) {
  struct {
    const char* name;
    int type;
  } const table[] = {{"VARCHAR2", 12}, {"NUMBER", 2}, {"LONG", -1},    {"ROWID", -2},
                     {"DATE", 11},     {"RAW", -2},   {"LONGRAW", -4}, {"CHAR", 1}};
  for (const auto& row : table)
    if (strcmp(row.name, name) == 0) return row.type;
  return 1;
}

int GetFieldNames(DbCatalog* cat, DbFieldCallback callback) {
  cat->table[sizeof cat->table - 1] = 0;
  std::string work = cat->table;
  SQLHDBC dbc = static_cast<SQLHDBC>(cat->connection);
  std::string quote = IdentifierQuote(dbc, CatalogHandles(cat), kModule, 90);
  std::string owner, table = work;
  bool has_owner = false;
  size_t first = std::string::npos;
  if (!quote.empty()) {
    for (size_t i = 0; i < work.size(); ++i) {
      if (plat::IsLeadByte(static_cast<unsigned char>(work[i])) && i + 1 < work.size()) {
        ++i;
        continue;
      }
      if (work[i] == quote[0]) {
        first = i;
        break;
      }
    }
  }
  if (first != std::string::npos && first + 1 < work.size() && work.back() == quote[0]) {
    table = work.substr(first + 1, work.size() - first - 2);
    if (first > 0 && work[first - 1] == '.') {
      owner = work.substr(0, first - 1);
      has_owner = true;
    }
  } else {
    char dbms[128] = "";
    SQLSMALLINT len = 0;
    Calls().GetInfo(dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &len);
    size_t dot = work.find('.');
    if (strncasecmp(dbms, "TEXT", 4) != 0 && dot != std::string::npos) {
      owner = work.substr(0, dot);
      table = work.substr(dot + 1);
      has_owner = true;
    }
  }
  if (!CatalogStatement(cat, kModule, 91)) return 0;
  std::string charset = TextCharset(cat->connect);
  owner = ToSource(owner, charset, "table owner");
  table = ToSource(table, charset, "table name");
  SQLHSTMT stmt = static_cast<SQLHSTMT>(cat->statement);
  SQLRETURN rc = Calls().Columns(
      stmt, nullptr, 0, has_owner ? reinterpret_cast<SQLCHAR*>(owner.data()) : nullptr,
      has_owner ? SQL_NTS : 0, reinterpret_cast<SQLCHAR*>(table.data()), SQL_NTS, nullptr, 0);
  if (!Record(rc, kModule, 92, CatalogHandles(cat))) {
    DropCatalogStatement(cat);
    return 0;
  }
  char qualifier[129], own[129], tname[129], column[129], type_name[129], remarks[255];
  SQLSMALLINT data_type = 0, scale = 0, radix = 0, nullable = 0;
  SQLINTEGER precision = 0, length = 0;
  SQLLEN ind[12];
  Calls().BindCol(stmt, 1, SQL_C_CHAR, qualifier, sizeof qualifier, &ind[0]);
  Calls().BindCol(stmt, 2, SQL_C_CHAR, own, sizeof own, &ind[1]);
  Calls().BindCol(stmt, 3, SQL_C_CHAR, tname, sizeof tname, &ind[2]);
  Calls().BindCol(stmt, 4, SQL_C_CHAR, column, sizeof column, &ind[3]);
  Calls().BindCol(stmt, 5, SQL_C_SSHORT, &data_type, 0, &ind[4]);
  Calls().BindCol(stmt, 6, SQL_C_CHAR, type_name, sizeof type_name, &ind[5]);
  Calls().BindCol(stmt, 7, SQL_C_SLONG, &precision, 0, &ind[6]);
  Calls().BindCol(stmt, 8, SQL_C_SLONG, &length, 0, &ind[7]);
  Calls().BindCol(stmt, 9, SQL_C_SSHORT, &scale, 0, &ind[8]);
  Calls().BindCol(stmt, 10, SQL_C_SSHORT, &radix, 0, &ind[9]);
  Calls().BindCol(stmt, 11, SQL_C_SSHORT, &nullable, 0, &ind[10]);
  Calls().BindCol(stmt, 12, SQL_C_CHAR, remarks, sizeof remarks, &ind[11]);
  int reported = 0;
  std::string first_column;
  for (;;) {
    column[0] = type_name[0] = 0;
    precision = 0;
    rc = Calls().Fetch(stmt);
    Record(rc, kModule, 93, CatalogHandles(cat));
    if (!Ok(rc)) break;
    if (ind[3] == SQL_NULL_DATA) column[0] = 0;
    if (ind[5] == SQL_NULL_DATA) type_name[0] = 0;
    if (ind[6] == SQL_NULL_DATA) precision = 0;
    // The same first column again: the name matched a second table.
    if (reported == 0) {
      first_column = column;
    } else if (first_column == column) {
      break;
    }
    int type = data_type == 0 ? TypeFromName(type_name) : data_type;
    std::string type_text = std::to_string(type), length_text = std::to_string(precision);
    std::string name = FromSource(column, charset, "column name");
    if (callback) callback(name.c_str(), type_text.c_str(), length_text.c_str());
    ++reported;
  }
  DropCatalogStatement(cat);
  return reported > 0 ? 1 : 0;
}

const SqlCallSet kCalls = {
    &::SQLAllocEnv,      &::SQLAllocConnect,  &::SQLConnect,       &::SQLDriverConnect,
    &::SQLAllocStmt,     &::SQLPrepare,       &::SQLExecute,       &::SQLExecDirect,
    &::SQLNumResultCols, &::SQLDescribeCol,   &::SQLColAttributes, &::SQLBindCol,
    &::SQLFetch,         &::SQLExtendedFetch, &::SQLGetData,       &::SQLSetStmtOption,
    &::SQLGetInfo,       &::SQLGetFunctions,  &::SQLTables,        &::SQLColumns,
    &::SQLError,         &::SQLFreeStmt,      &::SQLDisconnect,    &::SQLFreeConnect,
    &::SQLFreeEnv,
};

// The data source's own settings in odbc.ini (the user's, then the system's).
std::string DsnSetting(const std::string& dsn, const char* key) {
  char value[256] = "";
  if (SQLGetPrivateProfileString(dsn.c_str(), key, "", value, sizeof value, "odbc.ini") <= 0)
    return "";
  value[sizeof value - 1] = 0;
  return value;
}

const DriverTraits kTraits = {"odbcdrv",      "ODBCDRV",  kModule,       true,
                              &Connect,       &GetTables, &GetFieldNames, false,
                              SQL_DRIVER_NOPROMPT, nullptr, true, &DsnSetting};

// The load hook loads the query-utilities library, whose remote mode decides how a logon is
// asked for.
struct RegisterHooks {
  RegisterHooks() {
    report::SetLibHooks({[] { report::LoadKyqUtils(); }, [] { report::FreeKyqUtils(); }});
  }
} g_register_hooks;

}  // namespace

const SqlCallSet& Calls() { return kCalls; }
const DriverTraits& Traits() { return kTraits; }

}  // namespace dbcore
