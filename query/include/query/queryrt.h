// libqueryrt.so: database queries for the report writer. It loads database drivers by name
// ("KYQ<name>.DLL" through the module loader), shares their connections, runs queries and
// hands rows and column values to its caller as text, and passes a design tool's catalog
// calls through to a driver. Results are null or 0 on failure; KyqLastError tells why.
#pragma once
#include <stdint.h>

#include "query/dbdriver.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KyqDriver KyqDriver;
typedef struct KyqQuery KyqQuery;

// Error codes of the runtime (a driver failure gives the driver's return code instead).
enum {
  KYQ_ERR_PARAM_TYPE = -1000,
  KYQ_ERR_MEMORY = -1001,
  KYQ_ERR_LOAD = -1002,
  KYQ_ERR_SOURCE = -1003,
  KYQ_ERR_TABLE_COUNT = -1004,
  KYQ_ERR_JOIN_SIDE = -1005,
  KYQ_ERR_FIELD = -1007,
  KYQ_ERR_CONDITION_TEXT = -1008,
  KYQ_ERR_UNREACHABLE = -1009,
  KYQ_ERR_JOIN_ORDER = -1010,
  KYQ_ERR_CONDITION = -1012,
  KYQ_ERR_PARAMETER = -1013,
  KYQ_ERR_NO_VALUE = -1014,
  KYQ_ERR_CONNECT = -1016,
  KYQ_ERR_NO_DRIVER = -1017,
};

KyqDriver* KyqLoadDriver(const char* name);
int KyqFreeDriver(KyqDriver* driver);
KyqQuery* KyqCreate(KyqDriver* driver, void* owner, const char* data_source, const char* source,
                    int mode);
int KyqDelete(KyqQuery* query);
int KyqCondition(KyqQuery* query, const char* text, int mode);
const char* KyqNativeSQL(KyqQuery* query);
KyqQuery* KyqOpen(KyqQuery* query);
int KyqClose(KyqQuery* query);
int KyqFetch(KyqQuery* query, int code);
int KyqFieldCount(KyqQuery* query);
const char* KyqFieldInfo(KyqQuery* query, int index, int* sql_type, int* display_size);
const char* KyqFieldValue(KyqQuery* query, int index);
int KyqRecordCount(KyqQuery* query);
const char* KyqLastError(int* code);
int KyqDriverConnect(KyqDriver* driver, void* owner, DbCatalog* catalog);
int KyqConnect(KyqDriver* driver, DbCatalog* catalog);
int KyqDisconnect(KyqDriver* driver, DbCatalog* catalog);
int KyqGetTables(KyqDriver* driver, DbCatalog* catalog, DbTableCallback callback);
int KyqGetFieldNames(KyqDriver* driver, DbCatalog* catalog, DbFieldCallback callback);
int KyqGetAllData(KyqDriver* driver, DbCatalog* catalog, int count, DbDataCallback callback);
const char* KyqFormInfo(KyqQuery* query, int* mode);
int KyqGetObjects(KyqQuery* query, const char* text, int mode);
int KyqGetDriverName(KyqDriver* driver, char* buffer, int size);

#ifdef __cplusplus
}
#endif
