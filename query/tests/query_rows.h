// The rows of an open query as the tests compare them with sqlite3 and psql: columns joined
// by "|", a line per row.
#pragma once
#include <string>

#include "query/queryrt.h"

inline std::string FetchedRows(KyqQuery* q) {
  std::string out;
  int n = KyqFieldCount(q);
  if (!KyqFetch(q, DB_FETCH_FIRST)) return "fetch failed";
  while (!KyqFetch(q, DB_FETCH_END)) {
    for (int i = 0; i < n; ++i) {
      if (i) out += '|';
      const char* v = KyqFieldValue(q, i);
      out += v ? v : "<none>";
    }
    out += '\n';
    if (!KyqFetch(q, DB_FETCH_NEXT)) return out + "fetch failed";
  }
  return out;
}
