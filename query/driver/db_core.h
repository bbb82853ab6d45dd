// The one implementation of the fifteen DB entry points that every driver shares, written
// against the SQL call set (the ODBC 2 calls below). A driver supplies the call set and its
// few own routines (the connect routine, the table and column listings, its names) in a
// DriverTraits record; the entry points are defined once, in db_core.cc.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "query/dbdriver.h"

namespace dbcore {

struct SqlCallSet {
  decltype(&::SQLAllocEnv) AllocEnv;
  decltype(&::SQLAllocConnect) AllocConnect;
  decltype(&::SQLConnect) Connect;
  decltype(&::SQLDriverConnect) DriverConnect;
  decltype(&::SQLAllocStmt) AllocStmt;
  decltype(&::SQLPrepare) Prepare;
  decltype(&::SQLExecute) Execute;
  decltype(&::SQLExecDirect) ExecDirect;
  decltype(&::SQLNumResultCols) NumResultCols;
  decltype(&::SQLDescribeCol) DescribeCol;
  decltype(&::SQLColAttributes) ColAttributes;
  decltype(&::SQLBindCol) BindCol;
  decltype(&::SQLFetch) Fetch;
  decltype(&::SQLExtendedFetch) ExtendedFetch;
  decltype(&::SQLGetData) GetData;
  decltype(&::SQLSetStmtOption) SetStmtOption;
  decltype(&::SQLGetInfo) GetInfo;
  decltype(&::SQLGetFunctions) GetFunctions;
  decltype(&::SQLTables) Tables;
  decltype(&::SQLColumns) Columns;
  decltype(&::SQLError) Error;
  decltype(&::SQLFreeStmt) FreeStmt;
  decltype(&::SQLDisconnect) Disconnect;
  decltype(&::SQLFreeConnect) FreeConnect;
  decltype(&::SQLFreeEnv) FreeEnv;
};

// Handles of the object a call was made on, for the error query.
struct Handles {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
};

inline Handles CatalogHandles(const DbCatalog* cat) {
  return {static_cast<SQLHENV>(cat->environment), static_cast<SQLHDBC>(cat->connection),
          static_cast<SQLHSTMT>(cat->statement)};
}

struct DriverTraits {
  const char* caption;         // "odbcdrv": captions of the debug boxes
  const char* query_module;    // "ODBCDRV": location of errors of the query entry points
  const char* catalog_module;  // "QZRODBC": location of errors of the catalog entry points
  bool extended_fetch;         // the driver may use SQLExtendedFetch (and its settings key)
  // Connects dbc (DBOpen's connect routine); returns the call's code.
  SQLRETURN (*connect)(SQLHDBC dbc, void* owner, const char* connect, Handles h);
  int (*get_tables)(DbCatalog* catalog, DbTableCallback callback);
  int (*get_field_names)(DbCatalog* catalog, DbFieldCallback callback);
  // The Oracle drivers' buffers: laid out by row (each value followed by its indicator
  // field, whose first 16 bits the client writes), bound row-wise to row 0, every rowset read
  // with one extended fetch into the cleared buffer.
  bool row_wise = false;
  // The completion of DBDriverConnect.
  SQLUSMALLINT catalog_completion = SQL_DRIVER_NOPROMPT;
  // Marks a statement of a negative DBExec mode to be described, never run (or null).
  SQLRETURN (*describe_only)(SQLHSTMT stmt) = nullptr;
  // The data source's texts are in its own character set (the connect string's CHARSET item,
  // else UTF-8) and are converted from and to Shift-JIS at this border; result columns are
  // read as SQL_C_WCHAR when no character set is named and the data source takes it.
  bool converts_text = false;
  // A key of a data source name's own settings (odbc.ini), "" when it has none (or null).
  std::string (*dsn_setting)(const std::string& dsn, const char* key) = nullptr;
};

// The character set of a connect string's texts for a driver that converts: its CHARSET item
// (an iconv name), else the CHARSET key of the data source it names (its DSN item, or the whole
// text when it is a bare data source name as DBConnect takes), else "UTF-8"; "" when nothing
// is converted (the driver does not convert, or the set named is Shift-JIS). named: whether a
// set was named.
std::string TextCharset(const std::string& connect, bool* named = nullptr);
// Texts of the data source to Shift-JIS and back in the given character set ("" : as they are),
// a character without a form in the target becoming '?' and a log line naming what (where).
std::string FromSource(const std::string& text, const std::string& charset, const char* where);
std::string ToSource(const std::string& text, const std::string& charset, const char* where);
// The character set of the connection or catalog an entry point works on, for the texts of
// the errors it records (set by each entry point).
void SetErrorCharset(const std::string& charset);

// The driver's own (defined by each driver).
const SqlCallSet& Calls();
const DriverTraits& Traits();

// Records the code of a call of the call set made at site (a number that names the place)
// of module, with SQLError's state and message when it is not plain success. Returns true
// when the code counts as success (0 or 1).
bool Record(SQLRETURN rc, const char* module, int site, Handles h);
// Records a failure of our own (not of the call set): code -1, the state and the text.
void RecordOwn(const char* module, int site, const char* state, const std::string& text);
inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The connect string as it may be shown or logged (plat::MaskConnectPasswords).
std::string MaskPasswords(const std::string& connect);
// Shows a debug box when the library's DebugMode is set.
void DebugBox(const std::string& caption, const std::string& text);
std::string DriverCaption(const char* what);  // the driver's caption, then what
bool DebugMode();

// The identifier quote character of a connection ("" when it has none).
std::string IdentifierQuote(SQLHDBC dbc, Handles h, const char* module, int site);

// The catalog's own statement, allocated (failure recorded at site of module) and dropped.
bool CatalogStatement(DbCatalog* catalog, const char* module, int site);
void DropCatalogStatement(DbCatalog* catalog);
// DBGetTables: SQLTables of tables, views and synonyms, the result columns bound to buffers of
// text_size bytes (remarks remarks_size), each name reported as owner, ".", quote, name,
// quote (without an owner: quote, name, quote). Sites 80 to 83 of module.
int ListTables(DbCatalog* catalog, DbTableCallback callback, const char* module,
               size_t text_size, size_t remarks_size);

// The driver's settings file: its base name and ".ini" in the settings folder.
std::string SettingsFile();

// A table name for a statement: parts joined by ".", each a plain name (letters, digits, "_",
// "$", "#", double-byte characters) or one already enclosed in the quote character, each
// coming out enclosed in it (plain parts upper-cased first with upper_plain, as a data source
// that folds unquoted names does); "" when the name is none of that.
std::string QuotedTableName(const std::string& name, const std::string& quote,
                            bool upper_plain = false);

// Drops a first half of a double-byte character left at the end of text by a cut.
void EndWhole(char* text);
// Cuts text to at most max bytes without splitting a double-byte character.
void CopyCut(char* dst, size_t size, const std::string& text);

}  // namespace dbcore
