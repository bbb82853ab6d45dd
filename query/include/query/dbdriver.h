// The database driver interface: the records that cross it and the fifteen DB entry points
// every driver exports (DBOpen ... DBGetAllData, ordinals 1 to 15). The query runtime loads a
// driver by name and binds the entry points by name; a design tool fills a DbCatalog and
// lists tables, columns and whole tables through it.
//
// A query connection is a small integer handle of the driver (0 is none), checked on every
// use. DbColumn and DbDriverInfo keep their fixed layouts (92 and 164 bytes). DbCatalog holds
// the driver's handles at their native size: it is shared by address within one process.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t DbConnection;

typedef struct DbCatalog {
  void* environment;  // handles of the SQL call set, filled by the driver
  void* connection;
  void* statement;
  char connect[1024];  // the connect string; DBDriverConnect puts the completed one here
  char table[1024];    // the table of DBGetFieldNames and DBGetAllData
  char scratch[1024];  // receives the completed connect string first
} DbCatalog;

typedef struct DbDriverInfo {
  char dbms_name[128];
  char dbms_version[16];
  char qualifier_separator[4];
  char search_escape[4];
  char identifier_quote[4];
  int32_t column_alias;  // 1 when the data source has column aliases
  int32_t outer_joins;   // 1 when it has outer joins
} DbDriverInfo;

typedef struct DbColumn {
  char name[32];
  char type_name[32];
  int16_t sql_type;  // ODBC SQL type number
  int16_t scale;
  int16_t nullable;
  int16_t value_type;  // always 1: values are text
  int32_t precision;
  int32_t element_size;  // bytes of one value in the row buffer
  int32_t display_size;
  int32_t indicator_offset;
  int32_t value_offset;
} DbColumn;

#ifdef __cplusplus
static_assert(sizeof(DbColumn) == 92, "DbColumn layout");
static_assert(sizeof(DbDriverInfo) == 164, "DbDriverInfo layout");
#endif

// DBExec modes and DBFetch codes.
enum { DB_EXEC_SQL = 0, DB_EXEC_COLUMNS = 1, DB_EXEC_TABLES = 2, DB_EXEC_LAYOUT = -1 };
enum { DB_FETCH_END = 0, DB_FETCH_START = 1, DB_FETCH_FIRST = 2, DB_FETCH_NEXT = 3 };

typedef void (*DbTableCallback)(const char* name);
typedef void (*DbFieldCallback)(const char* name, const char* type, const char* length);
typedef void (*DbDataCallback)(int row, int column, const char* text);

DbConnection DBOpen(void* owner, const char* connect, DbDriverInfo* info);
int DBClose(DbConnection connection);
int DBExec(DbConnection connection, const char* text, int mode);
int DBFetch(DbConnection connection, int code);
int DBFieldCount(DbConnection connection);
DbColumn* DBFieldInfo(DbConnection connection, int index, int* sql_type, int* display_size);
// The value of the current row; the driver's empty text for a NULL; null for no such value.
const char* DBFieldValue(DbConnection connection, int index);
int DBRecordCount(DbConnection connection);
int DBLastError(const char** state, const char** message, int32_t* native);
int DBGetTables(DbCatalog* catalog, DbTableCallback callback);
int DBDriverConnect(void* owner, DbCatalog* catalog);
int DBGetFieldNames(DbCatalog* catalog, DbFieldCallback callback);
int DBDisconnect(DbCatalog* catalog);
int DBConnect(DbCatalog* catalog);
int DBGetAllData(DbCatalog* catalog, int count, DbDataCallback callback);

// The entry-point types, for a caller that binds them by name.
typedef DbConnection (*DBOpenFn)(void*, const char*, DbDriverInfo*);
typedef int (*DBCloseFn)(DbConnection);
typedef int (*DBExecFn)(DbConnection, const char*, int);
typedef int (*DBFetchFn)(DbConnection, int);
typedef int (*DBFieldCountFn)(DbConnection);
typedef DbColumn* (*DBFieldInfoFn)(DbConnection, int, int*, int*);
typedef const char* (*DBFieldValueFn)(DbConnection, int);
typedef int (*DBRecordCountFn)(DbConnection);
typedef int (*DBLastErrorFn)(const char**, const char**, int32_t*);
typedef int (*DBGetTablesFn)(DbCatalog*, DbTableCallback);
typedef int (*DBDriverConnectFn)(void*, DbCatalog*);
typedef int (*DBGetFieldNamesFn)(DbCatalog*, DbFieldCallback);
typedef int (*DBDisconnectFn)(DbCatalog*);
typedef int (*DBConnectFn)(DbCatalog*);
typedef int (*DBGetAllDataFn)(DbCatalog*, int, DbDataCallback);

#ifdef __cplusplus
}
#endif
