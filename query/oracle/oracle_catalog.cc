// The catalog entry points of the Oracle drivers: tables from the data dictionary through
// SQLTables, and a table's columns from the description of "SELECT * FROM <table>" (parsed
// and described, never fetched).
#include <string>

#include "oracle_layer.h"

namespace oracle {

namespace {

using dbcore::Calls;
using dbcore::CatalogHandles;
using dbcore::Record;

const char* Module() { return dbcore::Traits().catalog_module; }

}  // namespace

int GetTables(DbCatalog* cat, DbTableCallback callback) {
  return dbcore::ListTables(cat, callback, Module(), 64, 256);
}

int GetFieldNames(DbCatalog* cat, DbFieldCallback callback) {
  cat->table[sizeof cat->table - 1] = 0;
  // The name goes into the statement: plain or quoted names only, each quoted.
  std::string table = dbcore::QuotedTableName(cat->table, "\"", true);
  if (table.empty()) {
    dbcore::RecordOwn(Module(), 90, "42S02", std::string("not a table name: ") + cat->table);
    return 0;
  }
  if (!dbcore::CatalogStatement(cat, Module(), 91)) return 0;
  SQLHSTMT stmt = static_cast<SQLHSTMT>(cat->statement);
  std::string sql = "SELECT * FROM " + table;
  SetDescribeOnly(stmt);
  SQLRETURN rc = Calls().ExecDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
  SQLSMALLINT count = 0;
  if (!Record(rc, Module(), 92, CatalogHandles(cat)) ||
      !Record(Calls().NumResultCols(stmt, &count), Module(), 93, CatalogHandles(cat))) {
    dbcore::DropCatalogStatement(cat);
    return 0;
  }
  int reported = 0;
  for (SQLUSMALLINT i = 1; i <= count; ++i) {
    char name[64] = "";
    SQLSMALLINT length = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN precision = 0;
    rc = Calls().DescribeCol(stmt, i, reinterpret_cast<SQLCHAR*>(name), sizeof name, &length,
                             &type, &precision, &scale, &nullable);
    if (!Record(rc, Module(), 94, CatalogHandles(cat))) continue;
    std::string type_text = std::to_string(type), length_text = std::to_string(precision);
    if (callback) callback(name, type_text.c_str(), length_text.c_str());
    ++reported;
  }
  dbcore::DropCatalogStatement(cat);
  return reported > 0 ? 1 : 0;
}

}  // namespace oracle
