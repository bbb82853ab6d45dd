// Stand-in drivers whose every connect fails and reports nothing: libkyqpartial.so exports
// fourteen of the fifteen DB entry points (DBGetAllData is missing, so the query runtime must
// refuse to load it), libkyqsilent.so (built with WHOLE) all fifteen. DBOpen counts its calls
// in $PAXMERE_PARTIAL_DRIVER_CALLS.
#include <cstdlib>
#include <fstream>

#include "query/dbdriver.h"

#define STANDIN extern "C" __attribute__((visibility("default")))

STANDIN DbConnection DBOpen(void*, const char*, DbDriverInfo*) {
  if (const char* f = getenv("PAXMERE_PARTIAL_DRIVER_CALLS"))
    std::ofstream(f, std::ios::app) << "DBOpen\n";
  return 0;
}
STANDIN int DBClose(DbConnection) { return 0; }
STANDIN int DBExec(DbConnection, const char*, int) { return 0; }
STANDIN int DBFetch(DbConnection, int) { return 0; }
STANDIN int DBFieldCount(DbConnection) { return 0; }
STANDIN DbColumn* DBFieldInfo(DbConnection, int, int*, int*) { return nullptr; }
STANDIN const char* DBFieldValue(DbConnection, int) { return nullptr; }
STANDIN int DBRecordCount(DbConnection) { return 0; }
STANDIN int DBLastError(const char**, const char**, int32_t*) { return 0; }
STANDIN int DBGetTables(DbCatalog*, DbTableCallback) { return 0; }
STANDIN int DBDriverConnect(void*, DbCatalog*) { return 0; }
STANDIN int DBGetFieldNames(DbCatalog*, DbFieldCallback) { return 0; }
STANDIN int DBDisconnect(DbCatalog*) { return 0; }
STANDIN int DBConnect(DbCatalog*) { return 0; }
#ifdef WHOLE
STANDIN int DBGetAllData(DbCatalog*, int, DbDataCallback) { return 0; }
#endif
