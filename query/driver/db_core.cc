// The fifteen DB entry points over the SQL call set (see db_core.h). A query connection reads
// its rows a rowset (up to 128 rows) at a time into one buffer laid out by column: for each
// column its values for every row of the rowset, then its length indicators, which are the
// platform's SQLLEN (8 bytes here). DBFieldValue returns pointers into that buffer.
//
// Without extended fetch the columns are bound to the last row slot, which every single-row
// SQLFetch fills, and each fetched row is copied into its own slot; with it, SQLExtendedFetch
// fills the whole rowset column-wise, and the row map skips deleted rows.
//
// A driver that converts texts (odbcdrv) speaks Shift-JIS to its callers and the data source's
// character set to the data source: the SQL text, object and table names go out converted,
// column names, values and error texts come back converted. Values are read as SQL_C_WCHAR
// (UTF-16, which the data source converts to from whatever it holds) when the connect string
// names no character set and the data source takes that binding, else as bytes of the named
// set (UTF-8 by default); each rowset's values are converted once, after its fetch, into a
// store beside the row buffer that DBFieldValue points into.
//
// A value longer than its slot (a data source that does not hold a text to its declared
// size, or one that grows in its character set) is read whole: after a single-row fetch with
// SQLGetData, into a store of its own that DBFieldValue and the conversion then read; with
// extended fetch by reading the rowset again into grown slots. A data source that can do
// neither fails the fetch rather than hand out the part that fitted.
#include "db_core.h"

#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "connect_items.h"
#include "platform/export.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/ui.h"
#include "report/startup.h"

// Every driver exports the entry points under these ordinals.
PAXMERE_ORDINALS({1, "DBOpen"}, {2, "DBClose"}, {3, "DBExec"}, {4, "DBFetch"}, {5, "DBFieldCount"},
                 {6, "DBFieldInfo"}, {7, "DBFieldValue"}, {8, "DBRecordCount"}, {9, "DBLastError"},
                 {10, "DBGetTables"}, {11, "DBDriverConnect"}, {12, "DBGetFieldNames"},
                 {13, "DBDisconnect"}, {14, "DBConnect"}, {15, "DBGetAllData"})

namespace dbcore {

namespace {

// Limits, each with its reason.
constexpr size_t kSqlMax = 32767;     // the SQL text buffer of DBExec is 32768 bytes
constexpr size_t kMessageMax = 768;   // the last-error message text
constexpr uint32_t kRowsetMax = 128;  // the row-status array and the row map hold 128 rows
constexpr int kElementMax = 32769;    // a value of at most 32768 bytes and its zero
constexpr int kObjectNameMax = 127;   // the object name of modes 1 and 2
constexpr const char* kDefaultTypes = "'TABLE','VIEW','SYNONYM'";

struct LastError {
  int16_t code = 0;
  char state[6] = "";
  int32_t native = 0;
  char message[kMessageMax] = "";
} g_error;

const char g_empty[1] = "";
std::string g_error_charset;  // of the texts of the errors recorded now

struct Connection {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  bool stmt_allocated = false;
  bool connected = false;
  int16_t column_count = 0;
  int32_t record_count = 0;  // no operation sets it
  uint32_t rows_in_buffer = 0, current_row = 0;
  int32_t mode = 0;
  std::string object_name;
  int32_t fetch_flags = 0;  // bit 0 end of data, bit 1 the buffer holds the first rowset
  bool executed = false;
  int16_t extended_fetch = 0;
  uint32_t fetch_direction = 0;
  uint32_t rowset_size = kRowsetMax;
  std::vector<DbColumn> columns;
  std::vector<unsigned char> rows;  // the row buffer; SQLLEN-aligned by vector's allocator
  std::string charset;              // of the data source's texts; "" : not converted
  bool wide = false;                // values bound as SQL_C_WCHAR
  std::vector<std::string> converted;  // per slot and column, the values in Shift-JIS
  std::vector<bool> replaced_logged;   // per column: its replaced characters logged once
  // Per slot and column, a value its slot could not hold, read whole (bytes as the slot
  // holds them, without the zero), and whether the slot's value is one.
  std::vector<std::string> whole;
  std::vector<char> has_whole;
  size_t wholes = 0;                // how many are set
  std::vector<size_t> slot_bytes;   // per column, the bytes of one value in the buffer
  SQLLEN rowset_start = 1;          // the cursor's row number of the rowset's first row
  size_t row_size = 0;              // of a row-wise buffer
  SQLUSMALLINT row_status[kRowsetMax] = {};
  int32_t row_map[kRowsetMax] = {};
  DbDriverInfo info = {};

  Handles H() const { return {env, dbc, stmt}; }
  size_t Unit() const { return wide ? 2 : 1; }
  size_t Slot(const DbColumn& c) const {
    return slot_bytes[static_cast<size_t>(&c - columns.data())];
  }
  // The bytes a value of the column first gets: bound wide, the element counted in UTF-16
  // units (the room for a text that grows is in characters), up to the largest element's
  // 32770 bytes.
  size_t FirstSlot(const DbColumn& c) const {
    size_t n = static_cast<size_t>(c.element_size);
    return wide ? std::min<size_t>(2 * n, kElementMax + 1) : n;
  }
  // Whether the value in slot is longer than the slot holds (or its length is not told).
  bool IsCut(const DbColumn& c, uint32_t slot) {
    SQLLEN ind = *Indicator(c, slot);
    return ind == SQL_NO_TOTAL || (ind > 0 && static_cast<size_t>(ind) > Slot(c) - Unit());
  }
  const std::string* Whole(size_t k, uint32_t slot) const {
    size_t at = slot * columns.size() + k;
    return wholes && has_whole[at] ? &whole[at] : nullptr;
  }
  void ForgetWholes() {
    if (!wholes) return;
    std::fill(has_whole.begin(), has_whole.end(), 0);
    wholes = 0;
  }
  bool UsesExtendedFetch() const {
    return mode == DB_EXEC_SQL && extended_fetch && (fetch_direction & SQL_FD_FETCH_NEXT);
  }
  SQLLEN* Indicator(const DbColumn& c, uint32_t slot) {
    if (row_size)
      return reinterpret_cast<SQLLEN*>(rows.data() + slot * row_size + c.indicator_offset);
    return reinterpret_cast<SQLLEN*>(rows.data() + c.indicator_offset) + slot;
  }
  char* Value(const DbColumn& c, uint32_t slot) {
    if (row_size) return reinterpret_cast<char*>(rows.data() + slot * row_size + c.value_offset);
    return reinterpret_cast<char*>(rows.data() + c.value_offset) +
           static_cast<size_t>(slot) * Slot(c);
  }
  bool IsNull(const DbColumn& c, uint32_t slot) {
    if (!row_size) return *Indicator(c, slot) == SQL_NULL_DATA;
    int16_t ind;  // the client's 16 bits at the start of the field
    memcpy(&ind, Indicator(c, slot), sizeof ind);
    return ind == -1;
  }
};

std::map<DbConnection, std::unique_ptr<Connection>> g_open;
DbConnection g_next_handle = 1;

Connection* Find(DbConnection h) {
  auto it = g_open.find(h);
  return it == g_open.end() ? nullptr : it->second.get();
}

const char* Q() { return Traits().query_module; }

void DropStatement(Connection& c) {
  if (c.stmt_allocated) Record(Calls().FreeStmt(c.stmt, SQL_DROP), Q(), 40, c.H());
  c.stmt = SQL_NULL_HSTMT;
  c.stmt_allocated = false;
}

void CloseConnection(Connection& c) {
  c.rows.clear();
  c.columns.clear();
  DropStatement(c);
  if (c.dbc) {
    if (c.connected) Record(Calls().Disconnect(c.dbc), Q(), 41, c.H());
    Record(Calls().FreeConnect(c.dbc), Q(), 42, c.H());
  }
  if (c.env) Record(Calls().FreeEnv(c.env), Q(), 43, c.H());
  c.dbc = SQL_NULL_HDBC;
  c.env = SQL_NULL_HENV;
}

std::string InfoText(Connection& c, SQLUSMALLINT what) {
  char buf[2048] = "";
  SQLSMALLINT len = 0;
  SQLRETURN rc = Calls().GetInfo(c.dbc, what, buf, sizeof buf, &len);
  Record(rc, Q(), 20, c.H());
  if (!Ok(rc)) return "";
  buf[sizeof buf - 1] = 0;
  return buf;
}

// The 4-byte information fields: empty when the answer starts below "!".
void SmallInfo(char* dst, const std::string& text) {
  if (text.empty() || static_cast<unsigned char>(text[0]) < '!') {
    dst[0] = 0;
  } else {
    CopyCut(dst, 4, text);
  }
}

// Settings of the data source in the driver's settings file: the rowset size and, for a
// driver that has it, extended fetch.
void ApplySettings(Connection& c) {
  std::string file = SettingsFile();
  std::string section = std::string(c.info.dbms_name) + " " + c.info.dbms_version;
  char buf[512];
  plat::GetProfileStr(file.c_str(), section.c_str(), "SQL_ROWSET_SIZE", "", buf, sizeof buf);
  if (!buf[0]) {
    if (plat::SjisEqualNoCase(c.info.dbms_name, "BTRIEVE")) c.rowset_size = 16;
    std::string v = c.rowset_size == kRowsetMax ? "0" : std::to_string(c.rowset_size);
    plat::WriteProfileStr(file.c_str(), section.c_str(), "SQL_ROWSET_SIZE", v.c_str());
  } else {
    long n = strtol(buf, nullptr, 10);
    if (n > 0) c.rowset_size = n > static_cast<long>(kRowsetMax) ? kRowsetMax : n;
  }
  if (c.rowset_size > kRowsetMax) c.rowset_size = kRowsetMax;
  if (!Traits().extended_fetch) return;
  int v = plat::GetProfileInt(file.c_str(), section.c_str(), "SQL_EXTENDED_FETCH", -1);
  c.extended_fetch = v < 0 ? 0 : static_cast<int16_t>(v);
  plat::WriteProfileStr(file.c_str(), section.c_str(), "SQL_EXTENDED_FETCH",
                        c.extended_fetch ? "1" : "0");
}

// Runs the statement of the connection by its mode.
bool Run(Connection& c, const char* sql) {
  SQLRETURN rc;
  if (c.mode == DB_EXEC_COLUMNS) {
    rc = Calls().Columns(c.stmt, nullptr, 0, nullptr, 0,
                         reinterpret_cast<SQLCHAR*>(c.object_name.data()), SQL_NTS, nullptr, 0);
    return Record(rc, Q(), 10, c.H());
  }
  if (c.mode == DB_EXEC_TABLES) {
    rc = Calls().Tables(c.stmt, nullptr, 0, nullptr, 0, nullptr, 0,
                        reinterpret_cast<SQLCHAR*>(c.object_name.data()), SQL_NTS);
    return Record(rc, Q(), 11, c.H());
  }
  if (sql) {
    rc = Calls().Prepare(c.stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
    if (!Record(rc, Q(), 12, c.H())) return false;
  }
  return Record(Calls().Execute(c.stmt), Q(), 13, c.H());
}

bool ReExecute(Connection& c) {
  if (c.executed) {
    Record(Calls().FreeStmt(c.stmt, SQL_CLOSE), Q(), 14, c.H());
    if (!Run(c, nullptr)) return false;
  }
  c.executed = true;
  return true;
}

bool Describe(Connection& c);

// Lays out the column-wise row buffer by the columns' slot sizes and binds it.
bool LayOut(Connection& c) {
  int64_t offset = 0;
  for (DbColumn& col : c.columns) {
    col.value_offset = static_cast<int32_t>(offset);
    offset += static_cast<int64_t>(c.rowset_size) * static_cast<int64_t>(c.Slot(col));
    offset = (offset + 7) & ~int64_t{7};  // the indicators are SQLLEN
    col.indicator_offset = static_cast<int32_t>(offset);
    offset += static_cast<int64_t>(c.rowset_size) * sizeof(SQLLEN);
    if (offset > INT32_MAX) {
      RecordOwn(Q(), 21, "HY001", "row buffer too large");
      return false;
    }
  }
  c.rows.assign(static_cast<size_t>(offset), 0);
  bool ext = c.UsesExtendedFetch();
  for (SQLUSMALLINT i = 1; i <= c.columns.size(); ++i) {
    DbColumn& col = c.columns[i - 1];
    uint32_t slot = ext ? 0 : c.rowset_size - 1;
    SQLRETURN rc = Calls().BindCol(c.stmt, i, c.wide ? SQL_C_WCHAR : SQL_C_CHAR, c.Value(col, slot),
                                   static_cast<SQLLEN>(c.Slot(col)), c.Indicator(col, slot));
    if (!Ok(rc) && c.wide && i == 1) {
      // A data source without wide binding: its bytes, in the default character set.
      c.wide = false;
      Calls().FreeStmt(c.stmt, SQL_UNBIND);
      return Describe(c);
    }
    if (!Record(rc, Q(), 22, c.H())) return false;
  }
  return true;
}

// Describes the result columns and lays out and binds the row buffer.
bool Describe(Connection& c) {
  SQLSMALLINT n = 0;
  if (!Record(Calls().NumResultCols(c.stmt, &n), Q(), 15, c.H())) return false;
  c.column_count = n;
  c.columns.assign(n > 0 ? n : 0, DbColumn{});
  int64_t offset = 0;
  for (SQLUSMALLINT i = 1; i <= c.columns.size(); ++i) {
    DbColumn& col = c.columns[i - 1];
    SQLLEN display = 0, length = 0;
    SQLRETURN rc =
        Calls().ColAttributes(c.stmt, i, SQL_COLUMN_DISPLAY_SIZE, nullptr, 0, nullptr, &display);
    if (!Record(rc, Q(), 16, c.H())) return false;
    rc = Calls().ColAttributes(c.stmt, i, SQL_COLUMN_LENGTH, nullptr, 0, nullptr, &length);
    if (!Record(rc, Q(), 17, c.H())) return false;
    char type_name[256] = "";
    SQLSMALLINT got = 0;
    rc = Calls().ColAttributes(c.stmt, i, SQL_COLUMN_TYPE_NAME, type_name, sizeof type_name, &got,
                               nullptr);
    if (!Record(rc, Q(), 18, c.H())) return false;
    type_name[sizeof type_name - 1] = 0;
    CopyCut(col.type_name, sizeof col.type_name, type_name);
    char name[256] = "";
    SQLSMALLINT type = 0, scale = 0, nullable = 0;
    SQLULEN precision = 0;
    rc = Calls().DescribeCol(c.stmt, i, reinterpret_cast<SQLCHAR*>(name), sizeof name, &got, &type,
                             &precision, &scale, &nullable);
    if (!Record(rc, Q(), 19, c.H())) return false;
    name[sizeof name - 1] = 0;
    CopyCut(col.name, sizeof col.name, FromSource(name, c.charset, "column name"));
    col.sql_type = type;
    col.scale = scale;
    col.nullable = nullable;
    col.value_type = 1;
    col.precision = precision > INT32_MAX ? INT32_MAX : static_cast<int32_t>(precision);
    col.display_size = display < 0 ? -1 : display > INT32_MAX ? INT32_MAX : display;
    // Twice the display size leaves room for a text that grows in conversion; no total
    // (negative) or a long column takes the largest element.
    int64_t twice = display < 0 ? INT64_MAX : 2 * static_cast<int64_t>(display);
    if (Traits().row_wise) {
      // A size of 0 is unknown, not empty.
      if (twice == 0 || twice > 32769) twice = 32768;
      col.element_size = static_cast<int32_t>(twice + 1);
      col.value_offset = static_cast<int32_t>(offset);
      offset = (offset + col.element_size + 7) & ~int64_t{7};  // the indicator is SQLLEN
      col.indicator_offset = static_cast<int32_t>(offset);
      offset += sizeof(SQLLEN);
      continue;
    }
    col.element_size = twice < 32770 ? static_cast<int32_t>(twice + 1) : kElementMax;
  }
  c.slot_bytes.resize(c.columns.size());
  for (size_t k = 0; k < c.columns.size(); ++k) c.slot_bytes[k] = c.FirstSlot(c.columns[k]);
  if (Traits().row_wise) {
    c.row_size = static_cast<size_t>(offset);
    if (offset * c.rowset_size > INT32_MAX) {
      RecordOwn(Q(), 21, "HY001", "row buffer too large");
      return false;
    }
    c.rows.assign(c.row_size * c.rowset_size, 0);
    Calls().SetStmtOption(c.stmt, SQL_BIND_TYPE, c.row_size);
    for (SQLUSMALLINT i = 1; i <= c.columns.size(); ++i) {
      DbColumn& col = c.columns[i - 1];
      SQLRETURN rc = Calls().BindCol(c.stmt, i, SQL_C_CHAR, c.Value(col, 0), col.element_size,
                                     c.Indicator(col, 0));
      if (!Record(rc, Q(), 23, c.H())) return false;
    }
    return true;
  }
  c.row_size = 0;
  c.replaced_logged.assign(c.columns.size(), false);
  c.whole.assign(c.columns.size() * c.rowset_size, std::string());
  c.has_whole.assign(c.whole.size(), 0);
  c.wholes = 0;
  return LayOut(c);
}

// The values of the rows just fetched, converted into the store DBFieldValue reads.
void ConvertRows(Connection& c) {
  if (c.charset.empty() && !c.wide) return;
  size_t n = c.columns.size();
  c.converted.resize(static_cast<size_t>(c.rowset_size) * n);
  const char* source = c.wide ? "UTF-16LE" : c.charset.c_str();
  size_t unit = c.Unit();
  // ASCII is the same bytes in Shift-JIS: such a value (a database's numbers and codes, most
  // of its texts) is copied into the kept string without a conversion or an allocation. The
  // character set is told once a rowset, not once a value.
  const bool utf8 = !c.wide && (plat::SjisEqualNoCase(c.charset, "UTF-8") ||
                                plat::SjisEqualNoCase(c.charset, "UTF8"));
  auto ascii_copy = [&](std::string& out, const char* v, size_t len) {
    if (c.wide) {
      for (size_t at = 0; at < len; at += 2)
        if ((v[at] & 0x80) || v[at + 1]) return false;
      out.resize(len / 2);
      for (size_t at = 0; at < len; at += 2) out[at / 2] = v[at];
      return true;
    }
    if (!utf8) return false;
    for (size_t at = 0; at < len; ++at)
      if (v[at] & 0x80) return false;
    out.assign(v, len);
    return true;
  };
  for (uint32_t r = 0; r < c.rows_in_buffer; ++r) {
    uint32_t slot = static_cast<uint32_t>(c.row_map[r]);
    for (size_t k = 0; k < n; ++k) {
      const DbColumn& col = c.columns[k];
      std::string& out = c.converted[slot * n + k];
      out.clear();
      if (c.IsNull(col, slot)) continue;
      // What the buffer holds: the indicator's length, or up to the zero unit when its
      // length is not known; a value read whole, all of it.
      const char* v = c.Value(col, slot);
      size_t len;
      if (const std::string* w = c.Whole(k, slot)) {
        v = w->data();
        len = w->size();
      } else {
        size_t room = (c.Slot(col) - unit) / unit * unit;
        SQLLEN ind = *c.Indicator(col, slot);
        len = ind >= 0 && static_cast<size_t>(ind) <= room ? static_cast<size_t>(ind) : room;
      }
      len = len / unit * unit;
      for (size_t at = 0; at + unit <= len; at += unit)
        if (v[at] == 0 && (unit == 1 || v[at + 1] == 0)) {
          len = at;
          break;
        }
      if (ascii_copy(out, v, len)) continue;
      int replaced = 0;
      std::optional<std::string> text = plat::ToSjis(std::string_view(v, len), source, &replaced);
      out = text ? std::move(*text) : std::string();
      if (replaced && !c.replaced_logged[k]) {
        c.replaced_logged[k] = true;
        plat::Log("[" + std::string(Traits().caption) + "] " + col.name +
                      ": a character without a Shift-JIS form became '?'\r\n",
                  1);
      }
    }
  }
}

// The value of column k (from 0) of the statement's current row, read whole from its start;
// known: the length the fetch told (SQL_NO_TOTAL when it told none).
bool ReadWhole(Connection& c, size_t k, SQLLEN known, std::string* out) {
  const size_t unit = c.Unit();
  const SQLSMALLINT type = c.wide ? SQL_C_WCHAR : SQL_C_CHAR;
  out->clear();
  // The whole length and the zero at once when it is known, else parts of 64 KB.
  size_t size = known > 0 ? static_cast<size_t>(known) + unit : 65536;
  std::vector<char> buf;
  for (;;) {
    size = (size + unit - 1) / unit * unit;
    buf.resize(size);
    SQLLEN got = 0;
    SQLRETURN rc = Calls().GetData(c.stmt, static_cast<SQLUSMALLINT>(k + 1), type, buf.data(),
                                   static_cast<SQLLEN>(size), &got);
    if (rc == SQL_NO_DATA) return true;  // every part read
    if (!Record(rc, Q(), 33, c.H())) return false;
    if (got == SQL_NULL_DATA) return true;
    const size_t room = size - unit;
    if (got >= 0 && static_cast<size_t>(got) <= room) {
      out->append(buf.data(), static_cast<size_t>(got) / unit * unit);
      return true;
    }
    out->append(buf.data(), room);
    size = got > 0 ? static_cast<size_t>(got) - room + unit : 65536;
  }
}

// The values of the row in slot from (the statement's current row) that their slots could not
// hold, read whole and kept for slot. False when the data source could not give one: its
// error is recorded.
bool ReadCutValues(Connection& c, uint32_t from, uint32_t slot) {
  if (Traits().row_wise) return true;  // the Oracle call layer hands out no parts
  for (size_t k = 0; k < c.columns.size(); ++k) {
    const DbColumn& col = c.columns[k];
    if (!c.IsCut(col, from)) continue;
    size_t at = slot * c.columns.size() + k;
    if (!ReadWhole(c, k, *c.Indicator(col, from), &c.whole[at])) return false;
    c.has_whole[at] = 1;
    ++c.wholes;
  }
  return true;
}

// Up to a rowset of single-row fetches, each copied from the last slot into its own.
SQLRETURN FetchRows(Connection& c, uint32_t* got) {
  SQLRETURN rc = SQL_SUCCESS;
  uint32_t last = c.rowset_size - 1;
  const size_t unit = c.Unit();
  *got = 0;
  c.ForgetWholes();
  while (*got < c.rowset_size) {
    rc = Calls().Fetch(c.stmt);
    Record(rc, Q(), 30, c.H());
    if (!Ok(rc)) break;
    uint32_t slot = *got;
    if (!ReadCutValues(c, last, slot)) return SQL_ERROR;
    if (slot != last) {
      for (const DbColumn& col : c.columns) {
        SQLLEN ind = *c.Indicator(col, last);
        *c.Indicator(col, slot) = ind;
        size_t n = ind < 0 ? 0 : std::min<size_t>(ind, c.Slot(col) - unit) / unit * unit;
        memcpy(c.Value(col, slot), c.Value(col, last), n);
        memset(c.Value(col, slot) + n, 0, unit);
      }
    }
    c.row_status[slot] = SQL_ROW_SUCCESS;
    ++*got;
  }
  return rc;
}

// A rowset by extended fetch; start: the cursor's row number of its first row. A rowset holding
// values longer than their slots is read again, by its row number, into slots grown to the
// lengths told (a block cursor's rows cannot be read in parts).
SQLRETURN Extended(Connection& c, SQLUSMALLINT direction, SQLLEN start, uint32_t* got) {
  SQLULEN rows = 0;
  c.rowset_start = start;
  SQLRETURN rc = Calls().ExtendedFetch(c.stmt, direction, 0, &rows, c.row_status);
  for (;;) {
    Record(rc, Q(), 31, c.H());
    *got = Ok(rc) ? static_cast<uint32_t>(std::min<SQLULEN>(rows, c.rowset_size)) : 0;
    const size_t unit = c.Unit();
    bool grown = false;
    for (DbColumn& col : c.columns) {
      size_t need = 0;
      for (uint32_t i = 0; i < *got; ++i) {
        if (c.row_status[i] == SQL_ROW_DELETED || !c.IsCut(col, i)) continue;
        SQLLEN ind = *c.Indicator(col, i);
        need = std::max(need, ind > 0 ? static_cast<size_t>(ind) + unit : 2 * c.Slot(col));
      }
      if (!need) continue;
      c.slot_bytes[static_cast<size_t>(&col - c.columns.data())] = (need + unit - 1) / unit * unit;
      grown = true;
    }
    if (!grown) return rc;
    if (!(c.fetch_direction & SQL_FD_FETCH_ABSOLUTE)) {
      RecordOwn(Q(), 34, "01004", "a value is longer than its buffer");
      *got = 0;
      return SQL_ERROR;
    }
    Calls().FreeStmt(c.stmt, SQL_UNBIND);
    if (!LayOut(c)) {
      *got = 0;
      return SQL_ERROR;
    }
    rows = 0;
    rc = Calls().ExtendedFetch(c.stmt, SQL_FETCH_ABSOLUTE, start, &rows, c.row_status);
  }
}

int AfterFetch(Connection& c, SQLRETURN rc, uint32_t got) {
  c.current_row = 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < got; ++i)
    if (c.row_status[i] != SQL_ROW_DELETED) c.row_map[n++] = static_cast<int32_t>(i);
  c.rows_in_buffer = n;
  ConvertRows(c);
  return Ok(rc) || rc == SQL_NO_DATA ? 1 : 0;
}

// One rowset into the cleared row-wise buffer; the end is a short or an empty rowset.
int FetchRowWise(Connection& c, SQLUSMALLINT direction) {
  std::fill(c.rows.begin(), c.rows.end(), 0);
  // The call layer's last rowset comes with "no data" and the rows it still holds.
  SQLULEN rows = 0;
  SQLRETURN rc = Calls().ExtendedFetch(c.stmt, direction, 0, &rows, c.row_status);
  Record(rc, Q(), 32, c.H());
  uint32_t got = Ok(rc) || rc == SQL_NO_DATA
                     ? static_cast<uint32_t>(std::min<SQLULEN>(rows, c.rowset_size))
                     : 0;
  for (uint32_t i = 0; i < got; ++i) c.row_status[i] = SQL_ROW_SUCCESS;
  if (rc == SQL_NO_DATA || got < c.rowset_size) {
    c.fetch_flags |= 1;
  } else if (Ok(rc) && direction == SQL_FETCH_NEXT) {
    c.fetch_flags &= ~2;
  }
  return AfterFetch(c, rc, got);
}

int FetchFirst(Connection& c) {
  c.fetch_flags = 2;
  if (Traits().row_wise) {
    if (!ReExecute(c)) return 0;
    return FetchRowWise(c, SQL_FETCH_FIRST);
  }
  SQLRETURN rc;
  uint32_t got = 0;
  if (c.UsesExtendedFetch()) {
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    if (!(c.fetch_direction & SQL_FD_FETCH_FIRST)) {
      if (!ReExecute(c)) return 0;
      direction = SQL_FETCH_NEXT;
    }
    rc = Extended(c, direction, 1, &got);
  } else {
    if (!ReExecute(c)) return 0;
    rc = FetchRows(c, &got);
  }
  if (!Ok(rc) && rc != SQL_NO_DATA && c.wide && got == 0) {
    // A data source that takes the wide binding but cannot fill it (psqlODBC's ANSI driver):
    // the connection reads bytes of its character set from now on, this statement run again.
    c.wide = false;
    Calls().FreeStmt(c.stmt, SQL_UNBIND);
    if (!Describe(c)) return 0;
    c.executed = true;
    return FetchFirst(c);
  }
  if (rc == SQL_NO_DATA || got < c.rowset_size) c.fetch_flags |= 1;
  return AfterFetch(c, rc, got);
}

int FetchNext(Connection& c) {
  ++c.current_row;
  if (c.current_row < c.rows_in_buffer || (c.fetch_flags & 1)) return 1;
  if (Traits().row_wise) return FetchRowWise(c, SQL_FETCH_NEXT);
  uint32_t got = 0;
  SQLRETURN rc = c.UsesExtendedFetch()
                     ? Extended(c, SQL_FETCH_NEXT, c.rowset_start + c.rowset_size, &got)
                     : FetchRows(c, &got);
  if (rc == SQL_NO_DATA || got < c.rowset_size) {
    c.fetch_flags |= 1;
  } else if (Ok(rc)) {
    c.fetch_flags &= ~2;
  }
  return AfterFetch(c, rc, got);
}

DbConnection Open(void* owner, const char* connect, DbDriverInfo* info) {
  auto conn = std::make_unique<Connection>();
  Connection& c = *conn;
  DbConnection handle = g_next_handle++;
  g_open[handle] = std::move(conn);
  auto fail = [&] {
    LastError failure = g_error;  // what went wrong, not the clean-up after it
    CloseConnection(c);
    g_error = failure;
    g_open.erase(handle);
    return DbConnection{0};
  };
  if (!Record(Calls().AllocEnv(&c.env), Q(), 1, c.H())) return fail();
  if (!Record(Calls().AllocConnect(c.env, &c.dbc), Q(), 2, c.H())) return fail();
  std::string text = connect ? connect : "";
  DebugBox(DriverCaption(" - SQL Connect String"), MaskPasswords(text));
  if (Traits().converts_text) {
    bool named = false;
    c.charset = TextCharset(text, &named);
    c.wide = !named;
    if (!c.charset.empty() && !plat::ToSjis("", c.charset.c_str(), nullptr)) {
      RecordOwn(Q(), 6, "HY024", "unknown character set: " + c.charset);
      return fail();
    }
  }
  SetErrorCharset(c.charset);
  if (!Record(Traits().connect(c.dbc, owner, text.c_str(), c.H()), Q(), 3, c.H())) return fail();
  c.connected = true;
  if (Traits().extended_fetch) {
    SQLUSMALLINT exists = 0;
    Record(Calls().GetFunctions(c.dbc, SQL_API_SQLEXTENDEDFETCH, &exists), Q(), 4, c.H());
    c.extended_fetch = static_cast<int16_t>(exists);
    SQLUINTEGER mask = 0;
    Record(Calls().GetInfo(c.dbc, SQL_FETCH_DIRECTION, &mask, sizeof mask, nullptr), Q(), 5, c.H());
    c.fetch_direction = mask;
    DebugBox("SQL_API_SQLEXTENDEDFETCH", std::to_string(c.extended_fetch));
    char hex[16];
    snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(mask));
    DebugBox("SQL_FETCH_DIRECTION", hex);
  }
  struct {
    SQLUSMALLINT what;
    const char* name;
  } infos[] = {{SQL_DBMS_NAME, "SQL_DBMS_NAME"},
               {SQL_DBMS_VER, "SQL_DBMS_VER"},
               {SQL_QUALIFIER_NAME_SEPARATOR, "SQL_QUALIFIER_NAME_SEPARATOR"},
               {SQL_SEARCH_PATTERN_ESCAPE, "SQL_SEARCH_PATTERN_ESCAPE"},
               {SQL_IDENTIFIER_QUOTE_CHAR, "SQL_IDENTIFIER_QUOTE_CHAR"},
               {SQL_COLUMN_ALIAS, "SQL_COLUMN_ALIAS"},
               {SQL_OUTER_JOINS, "SQL_OUTER_JOINS"}};
  std::string answers[7];
  for (int i = 0; i < 7; ++i) {
    answers[i] = InfoText(c, infos[i].what);
    DebugBox(infos[i].name, answers[i]);
  }
  CopyCut(c.info.dbms_name, sizeof c.info.dbms_name, answers[0]);
  CopyCut(c.info.dbms_version, sizeof c.info.dbms_version, answers[1]);
  SmallInfo(c.info.qualifier_separator, answers[2]);
  SmallInfo(c.info.search_escape, answers[3]);
  SmallInfo(c.info.identifier_quote, answers[4]);
  c.info.column_alias = !answers[5].empty() && (answers[5][0] == 'Y' || answers[5][0] == 'y');
  char oj = answers[6].empty() ? 0 : static_cast<char>(toupper(answers[6][0]));
  c.info.outer_joins = oj == 'Y' || oj == 'P' || oj == 'F';
  if (info) *info = c.info;
  ApplySettings(c);
  return handle;
}

int Exec(Connection& c, const char* text, int mode) {
  std::string sql;
  if (text) {
    // A longer text would be cut and its prefix run: refused instead.
    if (strlen(text) > kSqlMax) {
      RecordOwn(Q(), 50, "HY090", "SQL text longer than 32767 bytes");
      return 0;
    }
    sql = text;
    // The Oracle call layer takes the text as it is (a line break may stand in a literal).
    if (!Traits().row_wise)
      for (char& ch : sql)
        if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
  }
  if (!c.charset.empty()) sql = ToSource(sql, c.charset, "SQL text");
  c.mode = mode;
  DropStatement(c);
  if (!Record(Calls().AllocStmt(c.dbc, &c.stmt), Q(), 51, c.H())) return 0;
  c.stmt_allocated = true;
  c.rows.clear();
  c.columns.clear();
  c.converted.clear();
  c.column_count = 0;
  c.rows_in_buffer = c.current_row = 0;
  if (c.UsesExtendedFetch()) {
    Calls().SetStmtOption(c.stmt, SQL_CONCURRENCY, SQL_CONCUR_READ_ONLY);
    Calls().SetStmtOption(c.stmt, SQL_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN);
    Calls().SetStmtOption(c.stmt, SQL_ROWSET_SIZE, c.rowset_size);
  }
  if (Traits().row_wise) Calls().SetStmtOption(c.stmt, SQL_ROWSET_SIZE, c.rowset_size);
  Calls().SetStmtOption(c.stmt, SQL_MAX_LENGTH, 32768);
  if (mode < 0 && Traits().describe_only) Traits().describe_only(c.stmt);
  DebugBox(DriverCaption(" - SQL String"), text ? sql : "(null)");
  if (mode == DB_EXEC_COLUMNS) {
    c.object_name = sql.substr(0, plat::SjisCutLength(sql, kObjectNameMax));
  } else if (mode == DB_EXEC_TABLES) {
    c.object_name =
        sql.empty() ? kDefaultTypes : sql.substr(0, plat::SjisCutLength(sql, kObjectNameMax));
  }
  if (!Run(c, text ? sql.c_str() : "")) return 0;
  if (!Describe(c)) return 0;
  c.fetch_flags = 3;
  c.current_row = c.rows_in_buffer = 0;
  c.executed = false;
  return 1;
}

}  // namespace

bool CatalogStatement(DbCatalog* cat, const char* module, int site) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!Record(Calls().AllocStmt(static_cast<SQLHDBC>(cat->connection), &stmt), module, site,
              CatalogHandles(cat)))
    return false;
  cat->statement = stmt;
  return true;
}

void DropCatalogStatement(DbCatalog* cat) {
  SQLRETURN rc = Calls().FreeStmt(static_cast<SQLHSTMT>(cat->statement), SQL_DROP);
  cat->statement = nullptr;
  // After rows that simply ended the drop is the listing's last call, so a listing that found
  // nothing leaves no error (that its caller would show); a failure's record stays.
  if (Ok(g_error.code) || g_error.code == SQL_NO_DATA)
    Record(rc, Traits().catalog_module, 84, CatalogHandles(cat));
}

int ListTables(DbCatalog* cat, DbTableCallback callback, const char* module, size_t text_size,
               size_t remarks_size) {
  if (!CatalogStatement(cat, module, 80)) return 0;
  SQLHSTMT stmt = static_cast<SQLHSTMT>(cat->statement);
  char types[] = "'TABLE','VIEW','SYNONYM'";
  SQLRETURN rc = Calls().Tables(stmt, nullptr, 0, nullptr, 0, nullptr, 0,
                                reinterpret_cast<SQLCHAR*>(types), SQL_NTS);
  if (!Record(rc, module, 81, CatalogHandles(cat))) {
    DropCatalogStatement(cat);
    return 0;
  }
  // Qualifier, owner, name, type, remarks.
  std::vector<char> text[5];
  SQLLEN ind[5];
  for (SQLUSMALLINT i = 0; i < 5; ++i) {
    text[i].assign(i == 4 ? remarks_size : text_size, 0);
    Calls().BindCol(stmt, i + 1, SQL_C_CHAR, text[i].data(), static_cast<SQLLEN>(text[i].size()),
                    &ind[i]);
  }
  std::string quote =
      IdentifierQuote(static_cast<SQLHDBC>(cat->connection), CatalogHandles(cat), module, 82);
  std::string charset = TextCharset(cat->connect);
  int reported = 0;
  char* owner = text[1].data();
  char* name = text[2].data();
  for (;;) {
    owner[0] = name[0] = 0;
    rc = Calls().Fetch(stmt);
    Record(rc, module, 83, CatalogHandles(cat));
    if (!Ok(rc)) break;
    if (ind[1] == SQL_NULL_DATA) owner[0] = 0;
    if (ind[2] == SQL_NULL_DATA) name[0] = 0;
    std::string composed = owner[0] ? FromSource(owner, charset, "table owner") + "." : "";
    composed += quote + FromSource(name, charset, "table name") + quote;
    if (callback) callback(composed.c_str());
    ++reported;
  }
  DropCatalogStatement(cat);
  return reported > 0 ? 1 : 0;
}

std::string SettingsFile() {
  return plat::ResolveSettingsFile(report::Startup().base_name + ".ini");
}

bool Record(SQLRETURN rc, const char* module, int site, Handles h) {
  g_error.code = static_cast<int16_t>(rc);
  if (rc == SQL_SUCCESS) {
    g_error.state[0] = 0;
    g_error.message[0] = 0;
    g_error.native = 0;
    return true;
  }
  int n = snprintf(g_error.message, sizeof g_error.message, " [%s:%d]", module, site);
  SQLCHAR state[6] = "";
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  char* rest = g_error.message + n;
  size_t room = sizeof g_error.message - n;
  rest[0] = 0;
  state[0] = 0;
  SQLRETURN e =
      Calls().Error(h.env, h.dbc, h.stmt, state, &native, reinterpret_cast<SQLCHAR*>(rest),
                    static_cast<SQLSMALLINT>(room), &len);
  if (Ok(e)) {
    rest[room - 1] = 0;
    if (!g_error_charset.empty()) {
      std::string text = FromSource(rest, g_error_charset, nullptr);
      CopyCut(rest, room, text);
    }
    // A message cut by the driver may end in half a character.
    EndWhole(rest);
    memcpy(g_error.state, state, 6);
    g_error.state[5] = 0;
    g_error.native = native;
  } else {
    g_error.state[0] = 0;
    g_error.native = 0;
  }
  return Ok(rc);
}

void RecordOwn(const char* module, int site, const char* state, const std::string& text) {
  g_error.code = SQL_ERROR;
  CopyCut(g_error.state, sizeof g_error.state, state);
  g_error.native = 0;
  char prefix[64];
  snprintf(prefix, sizeof prefix, " [%s:%d]", module, site);
  CopyCut(g_error.message, sizeof g_error.message, prefix + text);
}

void EndWhole(char* text) {
  size_t n = strlen(text);
  size_t i = 0;
  while (i < n) {
    if (plat::IsLeadByte(static_cast<unsigned char>(text[i]))) {
      if (i + 1 == n) {
        text[i] = 0;  // the first half of a character whose second half was cut off
        return;
      }
      i += 2;
    } else {
      ++i;
    }
  }
}

void CopyCut(char* dst, size_t size, const std::string& text) {
  if (!size) return;
  size_t n = plat::SjisCutLength(text, size - 1);
  memcpy(dst, text.data(), n);
  dst[n] = 0;
}

std::string MaskPasswords(const std::string& connect) {
  return querycommon::MaskPasswords(connect);
}

std::string TextCharset(const std::string& connect, bool* named) {
  if (named) *named = false;
  if (!Traits().converts_text) return "";
  auto trimmed = [](const std::string& v) {
    size_t b = v.find_first_not_of(' '), e = v.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : v.substr(b, e - b + 1);
  };
  std::string charset, dsn;
  for (const auto& item : querycommon::SplitConnect(connect)) {
    if (!item.has_value) continue;
    if (plat::SjisEqualNoCase(item.key, "CHARSET") && !trimmed(item.value).empty())
      charset = trimmed(item.value);
    if (plat::SjisEqualNoCase(item.key, "DSN")) dsn = trimmed(item.value);
  }
  if (connect.find('=') == std::string::npos) dsn = trimmed(connect);
  if (charset.empty() && !dsn.empty() && Traits().dsn_setting)
    charset = trimmed(Traits().dsn_setting(dsn, "CHARSET"));
  if (named) *named = !charset.empty();
  if (charset.empty()) charset = "UTF-8";
  return plat::IsSjisCharset(charset) ? "" : charset;
}

namespace {
std::string Converted(std::optional<std::string> text, int replaced, const char* where,
                      const char* target) {
  if (replaced && where)
    plat::Log("[" + std::string(Traits().caption) + "] " + where + ": a character without a " +
                  target + " form became '?'\r\n",
              1);
  return text ? std::move(*text) : std::string();
}
}  // namespace

std::string FromSource(const std::string& text, const std::string& charset, const char* where) {
  if (charset.empty()) return text;
  int replaced = 0;
  return Converted(plat::ToSjis(text, charset.c_str(), &replaced), replaced, where, "Shift-JIS");
}

std::string ToSource(const std::string& text, const std::string& charset, const char* where) {
  if (charset.empty()) return text;
  int replaced = 0;
  return Converted(plat::FromSjis(text, charset.c_str(), &replaced), replaced, where,
                   charset.c_str());
}

void SetErrorCharset(const std::string& charset) { g_error_charset = charset; }

bool DebugMode() { return report::Startup().debug_mode != 0; }

std::string DriverCaption(const char* what) {
  // Appended, not joined with +: GCC 12 warns falsely (-Warray-bounds) on the joined temporary.
  std::string caption(Traits().caption);
  caption += what;
  return caption;
}

void DebugBox(const std::string& caption, const std::string& text) {
  if (DebugMode()) plat::MessageBox(text, caption, plat::kMbOk);
}

std::string IdentifierQuote(SQLHDBC dbc, Handles h, const char* module, int site) {
  char quote[8] = "";
  SQLSMALLINT len = 0;
  SQLRETURN rc = Calls().GetInfo(dbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &len);
  Record(rc, module, site, h);
  if (!Ok(rc) || static_cast<unsigned char>(quote[0]) < '!') return "";
  quote[1] = 0;
  return quote;
}

// No table name can change the statement it goes into.
std::string QuotedTableName(const std::string& name, const std::string& quote, bool upper_plain) {
  std::string out;
  size_t i = 0;
  const char q = quote.empty() ? 0 : quote[0];
  while (true) {
    std::string part;
    if (q && i < name.size() && name[i] == q) {
      size_t j = i + 1;
      while (j < name.size() && name[j] != q) {
        if (plat::IsLeadByte(static_cast<unsigned char>(name[j])) && j + 1 < name.size()) ++j;
        ++j;
      }
      if (j >= name.size()) return "";
      part = name.substr(i + 1, j - i - 1);
      i = j + 1;
    } else {
      size_t j = i;
      while (j < name.size()) {
        unsigned char ch = name[j];
        if (plat::IsLeadByte(ch) && j + 1 < name.size()) {
          j += 2;
        } else if (isalnum(ch) || ch == '_' || ch == '$' || ch == '#' ||
                   (ch >= 0xA1 && ch <= 0xDF)) {
          ++j;
        } else {
          break;
        }
      }
      part = name.substr(i, j - i);
      if (upper_plain) part = plat::SjisUpper(part);
      i = j;
    }
    if (part.empty()) return "";
    out += q ? quote + part + quote : part;
    if (i == name.size()) return out;
    if (name[i] != '.') return "";
    out += '.';
    ++i;
  }
}

}  // namespace dbcore

using namespace dbcore;

namespace {

const char* C() { return Traits().catalog_module; }

void FreeCatalog(DbCatalog* cat) {
  if (cat->connection) Calls().FreeConnect(static_cast<SQLHDBC>(cat->connection));
  cat->connection = nullptr;
  if (cat->environment) Calls().FreeEnv(static_cast<SQLHENV>(cat->environment));
  cat->environment = nullptr;
}

bool AllocCatalog(DbCatalog* cat, int site) {
  SQLHENV env = SQL_NULL_HENV;
  if (!Record(Calls().AllocEnv(&env), C(), site, {})) return false;
  cat->environment = env;
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!Record(Calls().AllocConnect(env, &dbc), C(), site + 1, CatalogHandles(cat))) {
    FreeCatalog(cat);
    return false;
  }
  cat->connection = dbc;
  return true;
}

}  // namespace

extern "C" {

PAXMERE_EXPORT DbConnection DBOpen(void* owner, const char* connect, DbDriverInfo* info) {
  try {
    report::EnsureStarted();
    return Open(owner, connect, info);
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int DBClose(DbConnection handle) {
  try {
    auto it = g_open.find(handle);
    if (it == g_open.end()) return 0;
    std::unique_ptr<Connection> c = std::move(it->second);
    g_open.erase(it);
    CloseConnection(*c);
    return 1;
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int DBExec(DbConnection handle, const char* text, int mode) {
  try {
    Connection* c = Find(handle);
    if (c) SetErrorCharset(c->charset);
    return c ? Exec(*c, text, mode) : 0;
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int DBFetch(DbConnection handle, int code) {
  try {
    Connection* c = Find(handle);
    if (!c || !c->stmt_allocated) return 0;
    SetErrorCharset(c->charset);
    switch (code) {
      case DB_FETCH_END:
        return (c->fetch_flags & 1) && c->current_row >= c->rows_in_buffer ? 1 : 0;
      case DB_FETCH_START:
        return (c->fetch_flags & 2) && c->current_row == 0 ? 1 : 0;
      case DB_FETCH_FIRST:
        return FetchFirst(*c);
      case DB_FETCH_NEXT:
        return FetchNext(*c);
      case 4:
      case 5:
        // The Oracle drivers empty their row buffer for these.
        if (Traits().row_wise) std::fill(c->rows.begin(), c->rows.end(), 0);
        return 0;
      default:
        return 0;
    }
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int DBFieldCount(DbConnection handle) {
  Connection* c = Find(handle);
  return c ? c->column_count : 0;
}

PAXMERE_EXPORT DbColumn* DBFieldInfo(DbConnection handle, int index, int* sql_type,
                                     int* display_size) {
  Connection* c = Find(handle);
  if (!c || index < 0 || static_cast<size_t>(index) >= c->columns.size()) return nullptr;
  DbColumn* col = &c->columns[index];
  if (sql_type) *sql_type = col->sql_type;
  if (display_size) *display_size = col->display_size;
  return col;
}

PAXMERE_EXPORT const char* DBFieldValue(DbConnection handle, int index) {
  Connection* c = Find(handle);
  if (!c || index < 0 || static_cast<size_t>(index) >= c->columns.size() ||
      c->current_row >= c->rows_in_buffer)
    return nullptr;
  uint32_t slot = static_cast<uint32_t>(c->row_map[c->current_row]);
  const DbColumn& col = c->columns[index];
  if (c->IsNull(col, slot)) return g_empty;
  if (!c->converted.empty()) return c->converted[slot * c->columns.size() + index].c_str();
  if (const std::string* w = c->Whole(static_cast<size_t>(index), slot)) return w->c_str();
  return c->Value(col, slot);
}

PAXMERE_EXPORT int DBRecordCount(DbConnection handle) {
  Connection* c = Find(handle);
  return c ? c->record_count : 0;
}

PAXMERE_EXPORT int DBLastError(const char** state, const char** message, int32_t* native) {
  if (state) *state = g_error.state;
  if (message) *message = g_error.message;
  if (native) *native = g_error.native;
  return g_error.code;
}

PAXMERE_EXPORT int DBConnect(DbCatalog* cat) {
  try {
    report::EnsureStarted();
    if (!cat) return 0;
    SetErrorCharset(TextCharset(cat->connect));
    if (!AllocCatalog(cat, 60)) return 0;
    cat->connect[sizeof cat->connect - 1] = 0;
    SQLRETURN rc =
        Calls().Connect(static_cast<SQLHDBC>(cat->connection),
                        reinterpret_cast<SQLCHAR*>(cat->connect), SQL_NTS, nullptr, 0, nullptr, 0);
    if (!Record(rc, C(), 62, CatalogHandles(cat))) {
      FreeCatalog(cat);
      return 0;
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int DBDriverConnect(void* owner, DbCatalog* cat) {
  try {
    report::EnsureStarted();
    if (!cat) return 0;
    SetErrorCharset(TextCharset(cat->connect));
    if (!AllocCatalog(cat, 63)) return 0;
    cat->connect[sizeof cat->connect - 1] = 0;
    SQLSMALLINT out = 0;
    // The ODBC driver manager is never asked to prompt: the data source completes what it
    // can without asking. The Oracle drivers ask through their logon box.
    SQLRETURN rc = Calls().DriverConnect(
        static_cast<SQLHDBC>(cat->connection), static_cast<SQLHWND>(owner),
        reinterpret_cast<SQLCHAR*>(cat->connect), SQL_NTS, reinterpret_cast<SQLCHAR*>(cat->scratch),
        sizeof cat->scratch, &out, Traits().catalog_completion);
    if (!Record(rc, C(), 65, CatalogHandles(cat)) || rc == SQL_NO_DATA) {
      FreeCatalog(cat);
      return 0;
    }
    cat->scratch[sizeof cat->scratch - 1] = 0;
    memcpy(cat->connect, cat->scratch, sizeof cat->connect);
    return 1;
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int DBDisconnect(DbCatalog* cat) {
  try {
    if (!cat) return 0;
    if (cat->connection) {
      Record(Calls().Disconnect(static_cast<SQLHDBC>(cat->connection)), C(), 66,
             CatalogHandles(cat));
      Calls().FreeConnect(static_cast<SQLHDBC>(cat->connection));
      cat->connection = nullptr;
    }
    SQLRETURN rc = SQL_INVALID_HANDLE;
    if (cat->environment) rc = Calls().FreeEnv(static_cast<SQLHENV>(cat->environment));
    cat->environment = nullptr;
    return rc;
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int DBGetTables(DbCatalog* cat, DbTableCallback callback) {
  try {
    if (!cat || !cat->connection) return 0;
    SetErrorCharset(TextCharset(cat->connect));
    return Traits().get_tables(cat, callback);
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int DBGetFieldNames(DbCatalog* cat, DbFieldCallback callback) {
  try {
    if (!cat || !cat->connection) return 0;
    SetErrorCharset(TextCharset(cat->connect));
    return Traits().get_field_names(cat, callback);
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int DBGetAllData(DbCatalog* cat, int count, DbDataCallback callback) {
  try {
    if (!cat || !cat->connection || !callback) return 0;
    SQLHDBC dbc = static_cast<SQLHDBC>(cat->connection);
    cat->table[sizeof cat->table - 1] = 0;
    std::string quote = IdentifierQuote(dbc, CatalogHandles(cat), C(), 70);
    std::string table = QuotedTableName(cat->table, quote);
    if (table.empty()) {
      RecordOwn(C(), 71, "42S02", std::string("not a table name: ") + cat->table);
      return 0;
    }
    std::string charset = TextCharset(cat->connect);
    SetErrorCharset(charset);
    std::string sql = ToSource("SELECT * FROM " + table, charset, "table name");
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!Record(Calls().AllocStmt(dbc, &stmt), C(), 72, CatalogHandles(cat))) return 0;
    cat->statement = stmt;
    bool delivered = false;
    SQLRETURN rc = Calls().ExecDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
    if (Record(rc, C(), 73, CatalogHandles(cat))) {
      for (int row = 1;; ++row) {
        rc = Calls().Fetch(stmt);
        Record(rc, C(), 74, CatalogHandles(cat));
        if (!Ok(rc)) break;
        for (int col = 1; col <= count; ++col) {
          char text[255];
          SQLLEN ind = 0;
          rc = Calls().GetData(stmt, static_cast<SQLUSMALLINT>(col), SQL_C_CHAR, text, sizeof text,
                               &ind);
          if (!Record(rc, C(), 75, CatalogHandles(cat))) continue;
          // A NULL is an empty text; a value cut at the buffer keeps whole characters.
          if (ind == SQL_NULL_DATA) text[0] = 0;
          text[sizeof text - 1] = 0;
          EndWhole(text);
          std::string value = FromSource(text, charset, "value");
          callback(row, col, value.c_str());
          delivered = true;
        }
      }
    }
    DropCatalogStatement(cat);
    return delivered ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
