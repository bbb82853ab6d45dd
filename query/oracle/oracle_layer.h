// The Oracle call layer: the part of the SQL call set that the shared DB entry points use,
// with ODBC's handles, arguments and return codes, over an Oracle client library. The layer
// keeps the objects (environments, connections, statements), the driver connect with its own
// keys, logon box, organisation and logon/logoff procedures, the escape rewriting, the
// catalog statements and the answers about the driver; what differs between the client
// versions is a Client.
//
// Return codes: 0 success, 100 no data (also a cancelled logon), -1 error, -2 invalid handle.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <list>
#include <string>

#include "db_core.h"

namespace oracle {

struct Env;
struct Conn;
struct Stmt;

// One select-list item as the client describes it.
struct ColumnInfo {
  std::string name;
  int16_t type = 0;  // the Oracle internal type code
  int32_t db_size = 0;
  int32_t display_size = 0;
  int16_t precision = 0;
  int16_t scale = 0;
  int16_t nullable = 1;
  std::string type_name;  // the client's own, when it has one
};

// A client call's outcome: 0 success, else the Oracle error code (-1 when it has none).
// Fetches end with kEnd.
constexpr int kEnd = -100;
constexpr int kNotInSelectList = -101;

class Client {
 public:
  virtual ~Client() = default;
  virtual const char* LibraryName() const = 0;  // "OCIW32.DLL"
  // Loads and binds the library once; false when it or one of its calls is missing.
  virtual bool Load() = 0;
  virtual int InitEnv(Env& env) = 0;
  virtual void FreeEnv(Env& env) = 0;
  virtual int Logon(Conn& c, const std::string& user, const std::string& password,
                    const std::string& database) = 0;
  virtual int Logoff(Conn& c) = 0;
  virtual int Commit(Conn& c) = 0;
  virtual int Rollback(Conn& c) = 0;
  virtual int OpenStmt(Stmt& s) = 0;
  virtual void CloseStmt(Stmt& s) = 0;
  virtual int Parse(Stmt& s, const std::string& text) = 0;
  // SQLExecute: the statement runs now or with its first fetch.
  virtual int Execute(Stmt& s, bool describe_only) = 0;
  // Runs a statement of the driver's own (procedures, organisation) and commits it.
  virtual int RunAndCommit(Stmt& s) = 0;
  // Fetches up to rows rows; *got is how many came. kEnd when no more rows remain.
  virtual int Fetch(Stmt& s, uint32_t rows, uint32_t* got) = 0;
  virtual int Cancel(Stmt& s) = 0;
  virtual int ColumnCount(Stmt& s, int* count) = 0;
  // kNotInSelectList past the last item.
  virtual int Describe(Stmt& s, int position, ColumnInfo* info) = 0;
  // Output variable position (from 1) of an external type; with stride, row-wise arrays.
  virtual int Define(Stmt& s, int position, void* buffer, int32_t size, int external_type,
                     int16_t* indicator, uint32_t stride) = 0;
  // The client's text for code (of that connection or environment).
  virtual std::string Message(Env* env, Conn* c, int code) = 0;
};

// A client library, loaded once by its file name through the module loader; a missing
// library or call is a level-1 log line of the driver.
class ClientLibrary {
 public:
  ClientLibrary(const char* driver, const char* file) : driver_(driver), file_(file) {}
  ~ClientLibrary();
  ClientLibrary(const ClientLibrary&) = delete;
  ClientLibrary& operator=(const ClientLibrary&) = delete;
  bool Open();
  // Binds fn to the call name; false when the library has no such call.
  template <typename F>
  bool Bind(F& fn, const char* name) {
    fn = reinterpret_cast<F>(Symbol(name));
    return fn != nullptr;
  }

 private:
  void* Symbol(const char* name);
  const char* driver_;
  const char* file_;
  void* module_ = nullptr;
};

// What makes oracle7drv and oracle8drv different beyond their client.
struct Flavour {
  Client* client;
  const char* driver_name;   // "ORACLE7DRV.DLL"
  const char* dbms_version;  // "7.3"
  bool cut_service_domain;   // "ORCL.WORLD" listed as "ORCL"
  bool one_service_file;
  bool first_fetch_needs_pending;  // SQLExtendedFetch "first" only before the first fetch
};
void SetFlavour(const Flavour& flavour);

struct Env {
  Env* self = nullptr;
  std::list<Conn*> conns;
  bool all_tables = true;
  void* native = nullptr;  // the client's environment and error handles
  void* native_error = nullptr;
  int32_t last_code = 0;
};

struct Conn {
  Conn* self = nullptr;
  Env* env = nullptr;
  std::list<Stmt*> stmts;
  std::string logoff;  // the statement run at logoff
  bool logged_on = false;
  int32_t last_code = 0;
  std::string own_state, own_text;  // a failure of the layer's own, not of the client
  void* native = nullptr;           // the client's logon areas or service context
};

struct Stmt {
  Stmt* self = nullptr;
  Conn* conn = nullptr;
  void* native = nullptr;  // the client's cursor or statement handle
  bool prepared = false, execute_pending = false, fetching = false;
  bool describe_only = false, described_only = false;
  uint32_t rowset = 1, stride = 0;
  uint32_t rows_before = 0;  // the client's row count when the fetch began
};

// The call set bound to the layer.
const dbcore::SqlCallSet& CallSet();
// The driver's routines of the shared entry points.
SQLRETURN DriverConnectRoutine(SQLHDBC dbc, void* owner, const char* connect, dbcore::Handles h);
int GetTables(DbCatalog* catalog, DbTableCallback callback);
int GetFieldNames(DbCatalog* catalog, DbFieldCallback callback);
SQLRETURN SetDescribeOnly(SQLHSTMT stmt);

// Records a failure of the client call on c (0 or kEnd record nothing).
void Capture(Conn& c, int code);

}  // namespace oracle
