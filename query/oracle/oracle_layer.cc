// The Oracle call layer (see oracle_layer.h).
#include "oracle_layer.h"

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "oracle_text.h"
#include "platform/log.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "report/kyqutils.h"
#include "report/startup.h"
#include "service_list.h"

namespace oracle {

namespace {

constexpr size_t kStatementMax = 32767;  // the statement buffer is 32768 bytes
constexpr size_t kServiceListSize = 512;
constexpr size_t kUserBox = 80;  // the user text of the logon box, organisation included
constexpr const char* kSection = "ORACLE AP";

// The client pointer is null until SetFlavour runs, and the calls below use it without a check, so
// the driver has to set its flavour before the first AllocEnv.
Flavour g_flavour{};

// Live objects: a handle is used only when it is one of them and points to itself.
std::set<const void*> g_envs, g_conns, g_stmts;

// A failure outside every object (the client library missing).
struct {
  // AllocEnv fills these when it fails and so has no handle to give back. Error reads them when it
  // is called with null handles.
  int32_t code = 0;
  std::string state, text;
} g_own;

// The set lookup comes before the self test on purpose: a stale or foreign pointer is rejected by
// its address alone and is never dereferenced. AsConn and AsStmt keep the same order.
Env* AsEnv(SQLHENV h) {
  auto* e = static_cast<Env*>(h);
  return e && g_envs.count(e) && e->self == e ? e : nullptr;
}
Conn* AsConn(SQLHDBC h) {
  auto* c = static_cast<Conn*>(h);
  return c && g_conns.count(c) && c->self == c ? c : nullptr;
}
Stmt* AsStmt(SQLHSTMT h) {
  auto* s = static_cast<Stmt*>(h);
  return s && g_stmts.count(s) && s->self == s ? s : nullptr;
}

// Every call starts afresh: an error of an earlier call is never reported for this one.
void Clear(Conn& c) {
  c.last_code = 0;
  c.own_state.clear();
  c.own_text.clear();
  // The environment's code goes too, because Capture stores each client failure in both places and
  // Error falls back to the environment when the connection has none.
  if (c.env) c.env->last_code = 0;
}

// Records a failure the layer found itself. Error prefers this text over any client code, so the
// -1 is not sent to the client for a message. It returns SQL_ERROR so that callers can return its
// result directly.
SQLRETURN Own(Conn& c, const char* state, const std::string& text) {
  c.last_code = -1;
  c.own_state = state;
  c.own_text = text;
  return SQL_ERROR;
}

std::string SettingsFile() { return dbcore::SettingsFile(); }

// Reads one key of the driver's settings section. The value passes through a 1024-byte buffer,
// which limits how long a configured statement can be.
std::string Setting(const char* key, const char* def) {
  char buf[1024];
  plat::GetProfileStr(SettingsFile().c_str(), kSection, key, def, buf, sizeof buf);
  return buf;
}

// Any negative length, not just SQL_NTS, means a NUL-terminated text, and a null pointer gives an
// empty string. Other lengths are taken as given, so the text then needs no terminator.
std::string Text(SQLCHAR* text, SQLINTEGER length) {
  if (!text) return "";
  const char* p = reinterpret_cast<const char*>(text);
  if (length == SQL_NTS || length < 0) return p;
  return std::string(p, static_cast<size_t>(length));
}

// The client closes its cursor first, while the statement and its connection are still whole.
// Removing the statement from the connection's list is what ends the loops in Logoff and
// FreeConnection, which free the front element until the list is empty.
void FreeStatement(Stmt* s) {
  g_flavour.client->CloseStmt(*s);
  s->conn->stmts.remove(s);
  g_stmts.erase(s);
  delete s;
}

// Returns a statement owned by the connection's list, or null with *code set and captured. It is
// registered only after the client has opened it, so a failed open is simply deleted, without
// CloseStmt being called; OpenStmt must leave nothing behind when it fails.
Stmt* NewStatement(Conn& c, int* code) {
  auto s = std::make_unique<Stmt>();
  s->self = s.get();
  s->conn = &c;
  *code = g_flavour.client->OpenStmt(*s);
  if (*code) {
    Capture(c, *code);
    return nullptr;
  }
  g_stmts.insert(s.get());
  c.stmts.push_back(s.get());
  return s.release();
}

// Parses, runs and commits one statement of the driver's own on a cursor of its own.
int RunOwn(Conn& c, const std::string& text) {
  // A statement the settings leave empty has nothing to run.
  if (TrimAll(text).empty()) return 0;
  int code = 0;
  Stmt* s = NewStatement(c, &code);
  if (!s) return code;
  code = g_flavour.client->Parse(*s, text);
  if (!code) code = g_flavour.client->RunAndCommit(*s);
  // The code is captured on the connection, not on the statement, so it can still be read after
  // the temporary statement is gone.
  if (code) Capture(c, code);
  FreeStatement(s);
  return code;
}

// Ends the session in a fixed order: the logoff statement while the session still works, then the
// open statements, then the client's logoff. On a connection that is not logged on it does nothing
// and succeeds.
SQLRETURN Logoff(Conn& c) {
  if (!c.logged_on) return SQL_SUCCESS;
  // A failure here does not stop the logoff. The text is cleared afterwards, so it runs at most
  // once for each logon.
  if (!c.logoff.empty()) RunOwn(c, c.logoff);
  c.logoff.clear();
  while (!c.stmts.empty()) FreeStatement(c.stmts.front());
  int code = g_flavour.client->Logoff(c);
  // Cleared even if the client reports an error, so a later Disconnect or FreeConnect does not try
  // the logoff a second time.
  c.logged_on = false;
  if (code) {
    Capture(c, code);
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

void FreeConnection(Conn* c) {
  while (!c->stmts.empty()) FreeStatement(c->stmts.front());
  // Logoff may still open a statement of its own to run the logoff procedure, so the connection
  // stays registered and linked to its environment until this returns.
  Logoff(*c);
  c->env->conns.remove(c);
  g_conns.erase(c);
  delete c;
}

// *length receives the size of the whole text, limited to 32767, even when the buffer is smaller:
// a 300-byte text for a 256-byte buffer reports 300, which tells the caller it was cut. A null
// buffer or a size of 0 only asks for the length.
void CopyOut(const std::string& text, SQLCHAR* out, SQLSMALLINT size, SQLSMALLINT* length) {
  if (length) *length = static_cast<SQLSMALLINT>(std::min<size_t>(text.size(), INT16_MAX));
  if (out && size > 0) dbcore::CopyCut(reinterpret_cast<char*>(out), size, text);
}

// Maps an Oracle internal type code to the ODBC type DescribeCol reports and the name
// ColAttributes uses when the client gives none.
struct TypeRow {
  int oracle;
  SQLSMALLINT sql;
  const char* name;
};
constexpr TypeRow kTypes[] = {{1, SQL_VARCHAR, "VARCHAR2"},      {2, SQL_NUMERIC, "NUMBER"},
                              {8, SQL_LONGVARCHAR, "LONG"},      {11, SQL_BINARY, "ROWID"},
                              {12, SQL_TIMESTAMP, "DATE"},       {23, SQL_BINARY, "RAW"},
                              {24, SQL_LONGVARBINARY, "LONGRAW"}, {96, SQL_CHAR, "CHAR"},
                              {105, SQL_CHAR, "MLSLABEL"}};

// Null for a code not in the table. DescribeCol then reports type 0 and ColAttributes an empty
// type name.
const TypeRow* FindType(int oracle) {
  for (const TypeRow& row : kTypes)
    if (row.oracle == oracle) return &row;
  return nullptr;
}

// Describes column of a prepared statement; SQL_ERROR with the code captured.
SQLRETURN DescribeItem(Stmt& s, SQLUSMALLINT column, ColumnInfo* info) {
  int code = g_flavour.client->Describe(s, column, info);
  if (code == 0) return SQL_SUCCESS;
  // The layer's own marker means nothing to the client, so a column past the select list becomes
  // Oracle error 1007, for which Error can ask the client's text.
  Capture(*s.conn, code == kNotInSelectList ? 1007 : code);
  return SQL_ERROR;
}

// The logon box, the user text with its organisation edited in place.
bool LogonBox(void* owner, std::string* user, std::string* password, std::string* dbq) {
  char u[kUserBox] = "", p[64] = "", d[64] = "";
  // The box edits these fixed buffers in place, so longer values are cut to fit: the password and
  // database buffers have 64 bytes each, the user buffer 80.
  dbcore::CopyCut(u, sizeof u, *user);
  dbcore::CopyCut(p, sizeof p, *password);
  dbcore::CopyCut(d, sizeof d, *dbq);
  char services[kServiceListSize];
  ReadServiceList(ServiceFiles(g_flavour.one_service_file), g_flavour.cut_service_domain,
                  services, sizeof services);
  bool ok = report::CallVtLogonBox(owner, "Oracle Login", u, p, d, services, 0) != 0;
  // Terminators are forced before the buffers are read back, in case the box filled one to its
  // last byte. The strings are written back even when the box was cancelled; DriverConnect stops
  // in that case and does not use them.
  u[sizeof u - 1] = p[sizeof p - 1] = d[sizeof d - 1] = 0;
  *user = u;
  *password = p;
  *dbq = d;
  memset(p, 0, sizeof p);
  return ok;
}

// ---- the call set ----

SQLRETURN AllocEnv(SQLHENV* out) {
  if (!out) return SQL_ERROR;
  *out = SQL_NULL_HENV;
  g_own = {};
  // Tried on each AllocEnv, and a failure leaves no environment object. The caller learns the
  // reason by calling Error with null handles.
  if (!g_flavour.client->Load()) {
    std::string file = g_flavour.client->LibraryName();
    g_own.code = -1;
    g_own.state = "IM003";
    g_own.text = "the Oracle client library " + file + " is not installed";
    return SQL_ERROR;
  }
  auto e = std::make_unique<Env>();
  e->self = e.get();
  e->all_tables =
      plat::GetProfileInt(SettingsFile().c_str(), "OPTIONS", "AllTables", 1) != 0;
  if (int code = g_flavour.client->InitEnv(*e)) {
    g_own.code = code;
    // An empty state tells Error to report the client's code as the native error. The missing
    // library above has a state instead, and its native error is reported as 0.
    g_own.state.clear();
    g_own.text = "the Oracle client cannot be initialised (" + std::to_string(code) + ")";
    return SQL_ERROR;
  }
  // Registered only now: before this point a failure just deletes the object, and no handle to it
  // has been given out.
  g_envs.insert(e.get());
  *out = e.release();
  return SQL_SUCCESS;
}

// Creates only the layer's object and links it to the environment; the client is not called until
// Connect.
SQLRETURN AllocConnect(SQLHENV henv, SQLHDBC* out) {
  Env* e = AsEnv(henv);
  if (!e || !out) return SQL_INVALID_HANDLE;
  e->last_code = 0;
  auto c = std::make_unique<Conn>();
  c->self = c.get();
  c->env = e;
  g_conns.insert(c.get());
  e->conns.push_back(c.get());
  *out = c.release();
  return SQL_SUCCESS;
}

SQLRETURN Connect(SQLHDBC hdbc, SQLCHAR* server, SQLSMALLINT server_length, SQLCHAR* user,
                  SQLSMALLINT user_length, SQLCHAR* password, SQLSMALLINT password_length) {
  Conn* c = AsConn(hdbc);
  if (!c) return SQL_INVALID_HANDLE;
  Clear(*c);
  // A second connect on a live session succeeds without logging on again, and the new user,
  // password and server are ignored.
  if (c->logged_on) return SQL_SUCCESS;
  std::string u = Text(user, user_length), p = Text(password, password_length),
              d = Text(server, server_length);
  int code = g_flavour.client->Logon(*c, u, p, d);
  std::fill(p.begin(), p.end(), '\0');
  if (code) {
    Capture(*c, code);
    return SQL_ERROR;
  }
  c->logged_on = true;
  return SQL_SUCCESS;
}

// The casts only satisfy ODBC's non-const arguments; Connect copies the texts and does not write
// to them.
SQLRETURN ConnectText(Conn& c, const std::string& dbq, const std::string& user,
                      const std::string& password) {
  return Connect(&c, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dbq.c_str())), SQL_NTS,
                 reinterpret_cast<SQLCHAR*>(const_cast<char*>(user.c_str())), SQL_NTS,
                 reinterpret_cast<SQLCHAR*>(const_cast<char*>(password.c_str())), SQL_NTS);
}

// Connects from a key string in this order: check the procedure names, complete the user through
// the box if allowed, log on, set the organisation, run the logon procedure, and return the
// completed string. A failure after the logon logs off again, so an error never leaves a
// half-prepared session.
SQLRETURN DriverConnect(SQLHDBC hdbc, SQLHWND owner, SQLCHAR* in, SQLSMALLINT in_length,
                        SQLCHAR* out, SQLSMALLINT out_size, SQLSMALLINT* out_length,
                        SQLUSMALLINT completion) {
  Conn* c = AsConn(hdbc);
  if (!c) return SQL_INVALID_HANDLE;
  Clear(*c);
  // The logoff statement is set again only after a successful logon, so one from an earlier
  // connect cannot be carried over.
  c->logoff.clear();
  ConnectKeys k = ParseConnect(Text(in, in_length));
  if (k.prompt_off) completion = SQL_DRIVER_NOPROMPT;
  // Procedure names go into a PL/SQL block as they are: only names are taken.
  std::optional<std::string> pre, post;
  if (!k.pre_proc.empty() && !(pre = ProcedureName(k.pre_proc)))
    return Own(*c, "HY024", "PRE_PROC is not a procedure name");
  if (!k.post_proc.empty() && !(post = ProcedureName(k.post_proc)))
    return Own(*c, "HY024", "POST_PROC is not a procedure name");
  SQLRETURN rc;
  if (completion == SQL_DRIVER_NOPROMPT) {
    rc = ConnectText(*c, k.dbq, k.user, k.password);
  } else {
    std::string user = k.user;
    // The box shows the organisation behind the user; one that does not fit stays as given.
    bool shown = !k.org_name.empty() && user.size() + 1 + k.org_name.size() < kUserBox;
    // The user box has 80 bytes with its terminator. A 5-byte user, the slash and a 73-byte
    // organisation make 79 and are shown; with 74 bytes they make 80, and the organisation is kept
    // out of the box.
    if (shown) user += "/" + k.org_name;
    // The box appears only when the user or the password is missing. Otherwise the joined text is
    // just split again below and gives the same values back.
    if (k.user.empty() || k.password.empty()) {
      if (!LogonBox(owner, &user, &k.password, &k.dbq)) return SQL_NO_DATA;
    }
    // Splits at the first slash: "SCOTT/ACME" gives user SCOTT and organisation ACME. Further
    // slashes stay in the organisation.
    size_t slash = user.find('/');
    if (slash != std::string::npos) {
      k.org_name = user.substr(slash + 1);
      user.resize(slash);
    } else if (shown) {
      // The organisation was in the box and its slash is gone, so the user removed it. One that
      // was not shown could not be edited and keeps its value.
      k.org_name.clear();
    }
    k.user = user;
    rc = ConnectText(*c, k.dbq, k.user, k.password);
  }
  if (rc != SQL_SUCCESS) return rc;
  std::string exec = Setting("EXEC_PROC", "begin %s; end;");
  // Set before the organisation and the logon procedure run, so the logoff statement also runs if
  // one of them fails and the session is closed below.
  if (post) c->logoff = FillName(exec, *post);
  if (!k.org_id.empty() || !k.org_name.empty() || pre) {
    int code = 0;
    // An organisation id takes precedence over a name. With a name, the registering statement must
    // succeed before the name is set. The logon procedure comes last, once the organisation is in
    // place, and the first failure skips the rest.
    if (!k.org_id.empty()) {
      code = RunOwn(*c, FillLiteral(Setting("SET_ORG_ID", ""), k.org_id));
    } else if (!k.org_name.empty()) {
      code = RunOwn(*c, Setting("REG_ORG_PROC", ""));
      if (!code) code = RunOwn(*c, FillLiteral(Setting("SET_ORG_NAME", ""), k.org_name));
    }
    if (!code && pre) code = RunOwn(*c, FillName(exec, *pre));
    if (code) {
      // Logoff runs statements of its own and may capture another error. The code is saved and put
      // back so that the caller sees why the connect failed, not how the cleanup went.
      int32_t failed = c->last_code;
      Logoff(*c);
      c->last_code = failed;
      return SQL_ERROR;
    }
  }
  if (out) {
    // For DBQ ORCL, user SCOTT, a five-character password and no DSN the result is
    // "DSN=ORCL;DBQ=ORCL;UID=SCOTT;PWD=*****;APP_ID=SCOTT;". ORG_NAME is added at the end when
    // there is one.
    std::string dsn = k.dsn.empty() ? k.dbq : k.dsn;
    // The completed string goes back to the caller, who may show or keep it: no password.
    std::string masked(k.password.size(), '*');
    std::string done = "DSN=" + dsn + ";DBQ=" + k.dbq + ";UID=" + k.user + ";PWD=" + masked +
                       ";APP_ID=" + k.user + ";";
    if (!k.org_name.empty()) done += "ORG_NAME=" + k.org_name;
    CopyOut(done, out, out_size, out_length);
  }
  std::fill(k.password.begin(), k.password.end(), '\0');
  return SQL_SUCCESS;
}

SQLRETURN Disconnect(SQLHDBC hdbc) {
  Conn* c = AsConn(hdbc);
  if (!c) return SQL_INVALID_HANDLE;
  Clear(*c);
  return Logoff(*c);
}

SQLRETURN FreeConnect(SQLHDBC hdbc) {
  Conn* c = AsConn(hdbc);
  if (!c) return SQL_INVALID_HANDLE;
  FreeConnection(c);
  return SQL_SUCCESS;
}

SQLRETURN FreeEnv(SQLHENV henv) {
  Env* e = AsEnv(henv);
  if (!e) return SQL_INVALID_HANDLE;
  while (!e->conns.empty()) FreeConnection(e->conns.front());
  // The connections have to go first, since logging them off still needs the client's environment.
  g_flavour.client->FreeEnv(*e);
  g_envs.erase(e);
  delete e;
  return SQL_SUCCESS;
}

SQLRETURN AllocStmt(SQLHDBC hdbc, SQLHSTMT* out) {
  Conn* c = AsConn(hdbc);
  if (!c || !out) return SQL_INVALID_HANDLE;
  Clear(*c);
  int code = 0;
  // On failure the caller gets a null handle, and the error is kept on the connection, where Error
  // can find it.
  Stmt* s = NewStatement(*c, &code);
  *out = s;
  return s ? SQL_SUCCESS : SQL_ERROR;
}

// SQL_DROP destroys the statement. SQL_CLOSE ends the current fetch but keeps the statement
// prepared, so it can be executed again without a new parse. Other options are refused.
SQLRETURN FreeStmt(SQLHSTMT hstmt, SQLUSMALLINT option) {
  Stmt* s = AsStmt(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Clear(*s->conn);
  if (option == SQL_DROP) {
    FreeStatement(s);
    return SQL_SUCCESS;
  }
  if (option != SQL_CLOSE) return SQL_ERROR;
  if (s->fetching) {
    if (int code = g_flavour.client->Cancel(*s)) {
      Capture(*s->conn, code);
      return SQL_ERROR;
    }
  }
  s->execute_pending = s->fetching = false;
  return SQL_SUCCESS;
}

SQLRETURN Prepare(SQLHSTMT hstmt, SQLCHAR* text, SQLINTEGER length) {
  Stmt* s = AsStmt(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Clear(*s->conn);
  // All state of the previous text is dropped before anything can fail, so after a failed Prepare
  // an Execute is refused with HY010. describe_only is deliberately not touched here: it is set
  // before ExecDirect, which passes through this function.
  s->prepared = s->execute_pending = s->fetching = s->described_only = false;
  std::string sql = Text(text, length);
  if (sql.size() > kStatementMax) return Own(*s->conn, "HY090", "statement longer than 32767 bytes");
  sql = RewriteEscapes(sql);
  // Rewriting lengthens a statement: one that no longer fits is refused, never cut.
  if (sql.size() > kStatementMax) return Own(*s->conn, "HY090", "statement longer than 32767 bytes");
  if (int code = g_flavour.client->Parse(*s, sql)) {
    Capture(*s->conn, code);
    return SQL_ERROR;
  }
  s->prepared = true;
  return SQL_SUCCESS;
}

SQLRETURN Execute(SQLHSTMT hstmt) {
  Stmt* s = AsStmt(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Clear(*s->conn);
  if (!s->prepared) return Own(*s->conn, "HY010", "statement not prepared");
  s->fetching = false;
  s->described_only = false;
  if (int code = g_flavour.client->Execute(*s, s->describe_only)) {
    Capture(*s->conn, code);
    return SQL_ERROR;
  }
  // Set only after success. It makes FetchRows answer "no data" without asking the client, because
  // a described statement was not run.
  s->described_only = s->describe_only;
  return SQL_SUCCESS;
}

SQLRETURN ExecDirect(SQLHSTMT hstmt, SQLCHAR* text, SQLINTEGER length) {
  SQLRETURN rc = Prepare(hstmt, text, length);
  return rc == SQL_SUCCESS ? Execute(hstmt) : rc;
}

// Shared by Fetch and ExtendedFetch. The client may report the end together with the last rows, so
// *got can be above 0 while the result is SQL_NO_DATA.
SQLRETURN FetchRows(Stmt& s, uint32_t rows, uint32_t* got) {
  *got = 0;
  // A statement only described has no rows.
  if (s.described_only) return SQL_NO_DATA;
  int code = g_flavour.client->Fetch(s, rows, got);
  if (code == 0 || code == kEnd) s.fetching = true;  // SQL_CLOSE cancels it
  if (code == kEnd) return SQL_NO_DATA;
  if (code) {
    Capture(*s.conn, code);
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

SQLRETURN Fetch(SQLHSTMT hstmt) {
  Stmt* s = AsStmt(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Clear(*s->conn);
  uint32_t got = 0;
  return FetchRows(*s, 1, &got);
}

SQLRETURN ExtendedFetch(SQLHSTMT hstmt, SQLUSMALLINT type, SQLLEN, SQLULEN* rows_out,
                        SQLUSMALLINT* statuses) {
  Stmt* s = AsStmt(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Clear(*s->conn);
  // Each status of the rowset is set to success before the fetch, so the array needs room for the
  // full rowset, up to 128 entries. Only the row count tells how many of them stand for fetched
  // rows.
  if (statuses)
    for (uint32_t i = 0; i < s->rowset; ++i) statuses[i] = SQL_ROW_SUCCESS;
  if (rows_out) *rows_out = 0;
  if (type != SQL_FETCH_NEXT && type != SQL_FETCH_FIRST) return SQL_ERROR;
  // No cursor is ever moved back: "first" fetches the next rows just as "next" does. Flavours with
  // this rule therefore accept it only while the execution is still pending.
  if (type == SQL_FETCH_FIRST && g_flavour.first_fetch_needs_pending && !s->execute_pending)
    return Own(*s->conn, "HY106", "fetch type out of range");
  uint32_t got = 0;
  SQLRETURN rc = FetchRows(*s, s->rowset, &got);
  // Written whatever the result, so a partial last rowset that arrives with SQL_NO_DATA still has
  // its count.
  if (rows_out) *rows_out = got;
  return rc;
}

SQLRETURN NumResultCols(SQLHSTMT hstmt, SQLSMALLINT* count) {
  Stmt* s = AsStmt(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Clear(*s->conn);
  if (!s->prepared) return Own(*s->conn, "HY010", "statement not prepared");
  int n = 0;
  if (int code = g_flavour.client->ColumnCount(*s, &n)) {
    Capture(*s->conn, code);
    return SQL_ERROR;
  }
  if (count) *count = static_cast<SQLSMALLINT>(n);
  return SQL_SUCCESS;
}

SQLRETURN DescribeCol(SQLHSTMT hstmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT size,
                      SQLSMALLINT* name_length, SQLSMALLINT* type, SQLULEN* precision,
                      SQLSMALLINT* scale, SQLSMALLINT* nullable) {
  Stmt* s = AsStmt(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Clear(*s->conn);
  if (!s->prepared) return Own(*s->conn, "HY010", "statement not prepared");
  ColumnInfo info;
  if (SQLRETURN rc = DescribeItem(*s, column, &info)) return rc;
  const TypeRow* row = FindType(info.type);
  // The name is cut to 63 bytes before its length is reported, so with its terminator it fits the
  // 64-byte buffer GetFieldNames passes.
  CopyOut(info.name.substr(0, plat::SjisCutLength(info.name, 63)), name, size, name_length);
  // For example a NUMBER(10,2) column gives SQL_NUMERIC with 10 as its precision, while a text
  // column whose precision is 0 gives its size instead.
  if (type) *type = row ? row->sql : 0;
  // A number's precision; a text's or raw's size.
  if (precision) *precision = info.precision > 0 ? info.precision : info.db_size;
  if (scale) *scale = info.scale;
  if (nullable) *nullable = info.nullable;
  return SQL_SUCCESS;
}

SQLRETURN ColAttributes(SQLHSTMT hstmt, SQLUSMALLINT column, SQLUSMALLINT attribute,
                        SQLPOINTER text, SQLSMALLINT size, SQLSMALLINT* text_length,
                        SQLLEN* number) {
  Stmt* s = AsStmt(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Clear(*s->conn);
  if (!s->prepared) return Own(*s->conn, "HY010", "statement not prepared");
  auto answer = [&](SQLLEN n) {
    if (number) *number = n;
    return SQL_SUCCESS;
  };
  auto answer_text = [&](const std::string& t) {
    CopyOut(t, static_cast<SQLCHAR*>(text), size, text_length);
    return SQL_SUCCESS;
  };
  // The column count belongs to the whole statement, so it is answered before the column number is
  // used.
  if (attribute == SQL_COLUMN_COUNT) {
    int n = 0;
    if (int code = g_flavour.client->ColumnCount(*s, &n)) {
      Capture(*s->conn, code);
      return SQL_ERROR;
    }
    return answer(n);
  }
  if (attribute > 18) return SQL_ERROR;
  // These answers are the same for each column and need no call to the client, so a column number
  // out of range is not noticed here.
  switch (attribute) {
    case 8: case 9: case 11: case 12: case 13:
      return answer(0);
    case 10:
      return answer(2);
    case 15: case 16: case 17: case 18:
      return answer_text("");
    default:
      break;
  }
  ColumnInfo info;
  if (SQLRETURN rc = DescribeItem(*s, column, &info)) return rc;
  const TypeRow* row = FindType(info.type);
  switch (attribute) {
    case 1: return answer_text(info.name);
    // This is the Oracle code itself, not the ODBC type DescribeCol reports: a VARCHAR2 column
    // gives 1 here.
    case 2: return answer(info.type);
    case 3: return answer(info.db_size);
    case 4: return answer(info.precision);
    case 5: return answer(info.scale);
    case 6: return answer(info.display_size);
    case 7: return answer(info.nullable);
    case 14:
      return answer_text(!info.type_name.empty() ? info.type_name : row ? row->name : "");
    default: return SQL_ERROR;
  }
}

SQLRETURN BindCol(SQLHSTMT hstmt, SQLUSMALLINT column, SQLSMALLINT value_type, SQLPOINTER buffer,
                  SQLLEN size, SQLLEN* indicator) {
  Stmt* s = AsStmt(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Clear(*s->conn);
  // The client fills only 16 bits of this wider field, so the remaining bytes are zeroed
  // beforehand and do not keep the caller's old contents.
  if (indicator) *indicator = 0;
  if (!s->prepared) return Own(*s->conn, "HY010", "statement not prepared");
  int type = 10;
  int32_t bytes = static_cast<int32_t>(std::min<SQLLEN>(size, INT32_MAX));
  // Translates the caller's C type into the client's external type. Fixed-size types replace the
  // size passed in: value type 4 with size 0 still becomes type 3 with 4 bytes. A type not listed
  // keeps external type 10 and the caller's size.
  switch (value_type) {
    case 1: type = 5; break;
    case 4: case -16: type = 3; bytes = 4; break;
    case 5: case -15: case -17: type = 10; bytes = 2; break;
    case 7: type = 10; bytes = 4; break;
    case 8: type = 4; bytes = 8; break;
    case 9: case 10: case 11: type = 10; bytes = 0; break;
    case -2: case 99: type = 23; break;
    case -6: case -26: case -28: type = 10; bytes = 1; break;
    case -18: type = 68; bytes = 4; break;
    case -7: type = 23; bytes = 0; break;
    default: break;
  }
  // The client writes its 16-bit indicator at the start of the caller's indicator field.
  uint32_t stride = s->rowset != 1 ? s->stride : 0;
  // The row size is passed on here and only for rowsets above one row, so SetStmtOption has to set
  // the rowset and the bind type before the columns are bound; later changes do not reach the
  // client through it.
  if (int code = g_flavour.client->Define(*s, column, buffer, bytes, type,
                                          reinterpret_cast<int16_t*>(indicator), stride)) {
    Capture(*s->conn, code);
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

SQLRETURN GetData(SQLHSTMT hstmt, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) {
  Stmt* s = AsStmt(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Clear(*s->conn);
  return Own(*s->conn, "IM001", "SQLGetData is not supported");
}

SQLRETURN SetStmtOption(SQLHSTMT hstmt, SQLUSMALLINT option, SQLULEN value) {
  Stmt* s = AsStmt(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Clear(*s->conn);
  if (option == SQL_BIND_TYPE) {
    s->stride = static_cast<uint32_t>(value);
  } else if (option == SQL_ROWSET_SIZE) {
    // The rowset is kept between 1 and 128 without an error: 0 becomes 1 and 500 becomes 128.
    // ExtendedFetch relies on this limit for its row count and statuses.
    s->rowset = value == 0 ? 1 : static_cast<uint32_t>(std::min<SQLULEN>(value, 128));
  } else {
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

// Answers about the driver, not the session, so no logon is needed. Each supported item is a text,
// and other items are refused.
SQLRETURN GetInfo(SQLHDBC hdbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                  SQLSMALLINT* length) {
  Conn* c = AsConn(hdbc);
  if (!c) return SQL_INVALID_HANDLE;
  Clear(*c);
  const char* answer = nullptr;
  switch (type) {
    case SQL_DRIVER_NAME: answer = g_flavour.driver_name; break;
    case SQL_DRIVER_VER: answer = "1.0.0"; break;
    case SQL_ODBC_VER: answer = "1.0"; break;
    case SQL_SEARCH_PATTERN_ESCAPE: case SQL_KEYWORDS: answer = ""; break;
    case SQL_DBMS_NAME: answer = "ORACLE"; break;
    case SQL_DBMS_VER: answer = g_flavour.dbms_version; break;
    case SQL_IDENTIFIER_QUOTE_CHAR: answer = "\""; break;
    case SQL_QUALIFIER_NAME_SEPARATOR: answer = "."; break;
    case SQL_COLUMN_ALIAS: answer = "Y"; break;
    default: return SQL_ERROR;
  }
  CopyOut(answer, static_cast<SQLCHAR*>(value), size, length);
  return SQL_SUCCESS;
}

SQLRETURN GetFunctions(SQLHDBC, SQLUSMALLINT, SQLUSMALLINT* exists) {
  if (exists) *exists = 0;
  return SQL_ERROR;
}

// A name as a literal of the catalog statements: quotes doubled, cut at 127 bytes.
std::string CatalogLiteral(SQLCHAR* text, SQLSMALLINT length) {
  std::string s = Text(text, length);
  // The cut comes before the doubling, so a doubled quote can never be split and leave the literal
  // open. O'BRIEN becomes O''BRIEN, and the result can be up to 254 bytes long.
  s.resize(plat::SjisCutLength(s, 127));
  std::string out;
  for (char ch : s) {
    out += ch;
    if (ch == '\'') out += '\'';
  }
  return out;
}

// The whole statement is put in upper case, the names in its literals included, so a request for
// emp looks up EMP.
SQLRETURN RunCatalog(SQLHSTMT hstmt, const std::string& sql) {
  std::string upper = plat::SjisUpper(sql);
  return ExecDirect(hstmt, reinterpret_cast<SQLCHAR*>(upper.data()), SQL_NTS);
}

// 'TABLE','VIEW': single-quoted names of letters, digits, "_" and blanks, joined by commas.
bool TypeList(const std::string& list) {
  size_t i = 0;
  while (true) {
    while (i < list.size() && list[i] == ' ') ++i;
    // A quote is required at the start of each round, which also refuses an empty list and a
    // trailing comma. In "'TABLE', 'VIEW'" the first name ends at index 6, the comma is at 7, and
    // the blank at 8 is skipped before the next quote at 9.
    if (i >= list.size() || list[i] != '\'') return false;
    size_t j = i + 1;
    while (j < list.size() && (isalnum(static_cast<unsigned char>(list[j])) || list[j] == '_' ||
                               list[j] == ' '))
      ++j;
    if (j >= list.size() || list[j] != '\'' || j == i + 1) return false;
    i = j + 1;
    while (i < list.size() && list[i] == ' ') ++i;
    if (i == list.size()) return true;
    if (list[i] != ',') return false;
    ++i;
  }
}

SQLRETURN Tables(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                 SQLSMALLINT, SQLCHAR* types, SQLSMALLINT types_length) {
  Stmt* s = AsStmt(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  std::string list = Text(types, types_length);
  // It goes into the statement as it is, so it must be quoted type names and commas only.
  if (!TypeList(list)) {
    // The connection is cleared here because this path returns before ExecDirect, which otherwise
    // does it.
    Clear(*s->conn);
    return Own(*s->conn, "HY024", "not a list of table types");
  }
  std::string sql =
      s->conn->env->all_tables
          ? "SELECT '' AS TABLE_QUALIFIER, OWNER AS TABLE_OWNER, TABLE_NAME AS TABLE_NAME, "
            "TABLE_TYPE AS TABLE_TYPE, '' AS REMARKS FROM ALL_CATALOG WHERE OWNER <> 'PUBLIC' "
            "AND TABLE_TYPE IN (" + list + ") ORDER BY OWNER, TABLE_NAME"
          : "SELECT '' AS TABLE_QUALIFIER, '' AS TABLE_OWNER, TABLE_NAME AS TABLE_NAME, "
            "TABLE_TYPE AS TABLE_TYPE, '' AS REMARKS FROM USER_CATALOG WHERE TABLE_TYPE IN (" +
                list + ") ORDER BY TABLE_NAME";
  return RunCatalog(hstmt, sql);
}

SQLRETURN Columns(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR* owner, SQLSMALLINT owner_length,
                  SQLCHAR* table, SQLSMALLINT table_length, SQLCHAR*, SQLSMALLINT) {
  if (!AsStmt(hstmt)) return SQL_INVALID_HANDLE;
  const std::string head =
      "SELECT '' AS TABLE_QUALIFIER, %OWNER% AS TABLE_OWNER, TABLE_NAME AS TABLE_NAME, "
      "COLUMN_NAME AS COLUMN_NAME, 0 AS DATA_TYPE, DATA_TYPE AS TYPE_NAME, DATA_PRECISION AS "
      "PRECISION, DATA_LENGTH AS LENGTH, DATA_SCALE AS SCALE, 10 AS RADIX, 1 AS NULLABLE, '' AS "
      "REMARKS FROM ";
  std::string sql;
  // With an owner the columns come from all tables the user can see, without one from the user's
  // own tables.
  if (owner && Text(owner, owner_length).size()) {
    sql = head + "ALL_TAB_COLUMNS WHERE OWNER = '" + CatalogLiteral(owner, owner_length) +
          "' AND TABLE_NAME = '" + CatalogLiteral(table, table_length) + "'";
    // The 7 is the length of the placeholder. The search finds the one in the head, which stands
    // before the names, so the same text inside a name is left alone.
    sql.replace(sql.find("%OWNER%"), 7, "OWNER");
  } else {
    sql = head + "USER_TAB_COLUMNS WHERE TABLE_NAME = '" + CatalogLiteral(table, table_length) +
          "'";
    sql.replace(sql.find("%OWNER%"), 7, "''");
  }
  return RunCatalog(hstmt, sql);
}

// Reports the latest failure without clearing it, so asking twice gives the same answer. It looks
// first at the layer's own text, then at the connection's code, then at the environment's, and
// with null handles at the failure of AllocEnv.
SQLRETURN Error(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, SQLCHAR* state, SQLINTEGER* native,
                SQLCHAR* message, SQLSMALLINT size, SQLSMALLINT* length) {
  Env* e = nullptr;
  Conn* c = nullptr;
  // A null handle just means "not given", but one that is not null and not live is an error.
  if ((henv && !(e = AsEnv(henv))) || (hdbc && !(c = AsConn(hdbc)))) return SQL_INVALID_HANDLE;
  if (hstmt) {
    Stmt* s = AsStmt(hstmt);
    if (!s) return SQL_INVALID_HANDLE;
    c = s->conn;
  }
  if (c) e = c->env;
  std::string st, text;
  int32_t code = 0;
  if (c && !c->own_text.empty()) {
    st = c->own_state;
    text = c->own_text;
  } else if (c && c->last_code) {
    code = c->last_code;
  } else if (e && e->last_code) {
    code = e->last_code;
  } else if (!c && !e && g_own.code) {
    st = g_own.state;
    text = g_own.text;
    code = g_own.state.empty() ? g_own.code : 0;
  }
  if (code && text.empty()) text = g_flavour.client->Message(e, c, code);
  text.resize(plat::SjisCutLength(text, 255));
  if (state) {
    // The caller's state buffer must hold 6 bytes, five characters and the terminator. It is all
    // zeros when the failure has only a client code.
    memset(state, 0, 6);
    memcpy(state, st.data(), std::min<size_t>(st.size(), 5));
  }
  if (native) *native = code;
  CopyOut(text, message, size, length);
  return SQL_SUCCESS;
}

// The order must match the members of SqlCallSet. Several neighbours have the same signature, such
// as Execute and Fetch or Disconnect and FreeConnect, so swapping them would compile and call the
// wrong function.
const dbcore::SqlCallSet kCalls = {
    &AllocEnv,     &AllocConnect,  &Connect,       &DriverConnect, &AllocStmt,
    &Prepare,      &Execute,       &ExecDirect,    &NumResultCols, &DescribeCol,
    &ColAttributes, &BindCol,      &Fetch,         &ExtendedFetch, &GetData,
    &SetStmtOption, &GetInfo,      &GetFunctions,  &Tables,        &Columns,
    &Error,        &FreeStmt,      &Disconnect,    &FreeConnect,   &FreeEnv,
};

}  // namespace

void SetFlavour(const Flavour& flavour) { g_flavour = flavour; }

// Never called for its effect; only its address matters, as a place inside this module that Open
// hands to the module loader.
void ClientAnchor() {}

// Functions bound through Bind point into this module and must not be called once it is released.
ClientLibrary::~ClientLibrary() {
  if (module_) plat::FreeModule(module_);
}

bool ClientLibrary::Open() {
  // A successful load is kept for the life of the object. After a failure module_ stays null, so
  // the next call tries and logs again.
  if (module_) return true;
  module_ = plat::LoadModule(file_, reinterpret_cast<const void*>(&ClientAnchor));
  if (!module_)
    plat::Log(std::string(driver_) + ": the Oracle client library " + file_ +
                  " is not installed (" + plat::ModuleErrorText() + ")",
              1);
  return module_ != nullptr;
}

// Looks up one name in the loaded module, so Open must have succeeded first. Each missing name
// gets its own log line.
void* ClientLibrary::Symbol(const char* name) {
  void* sym = plat::ModuleSymbol(module_, name);
  if (!sym)
    plat::Log(std::string(driver_) + ": the Oracle client library " + file_ + " has no " + name,
              1);
  return sym;
}

const dbcore::SqlCallSet& CallSet() { return kCalls; }

void Capture(Conn& c, int code) {
  // The end of a fetch is a normal outcome. Storing it would make Error report a failure that
  // never happened.
  if (code == 0 || code == kEnd) return;
  c.last_code = code;
  if (c.env) c.env->last_code = code;
}

SQLRETURN SetDescribeOnly(SQLHSTMT hstmt) {
  Stmt* s = AsStmt(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  // Stays set for the life of the statement, since nothing resets it. It must be set before
  // Execute, which passes it to the client.
  s->describe_only = true;
  return SQL_SUCCESS;
}

SQLRETURN DriverConnectRoutine(SQLHDBC dbc, void* owner, const char* connect, dbcore::Handles) {
  SQLCHAR out[512];
  SQLSMALLINT length = 0;
  // SQL_DRIVER_COMPLETE allows the logon box when the user or password is missing, unless the
  // connect string turns prompting off. The completed string is dropped here, and a null connect
  // text counts as empty.
  return DriverConnect(dbc, static_cast<SQLHWND>(owner),
                       reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect ? connect : "")),
                       SQL_NTS, out, sizeof out, &length, SQL_DRIVER_COMPLETE);
}

}  // namespace oracle

// Every Oracle driver's call set is the layer.
const dbcore::SqlCallSet& dbcore::Calls() { return oracle::CallSet(); }
