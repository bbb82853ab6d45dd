// The query runtime: drivers loaded by name and counted, connections shared by connect string
// within a driver, queries of SQL text run through a driver's DB entry points, the last error,
// and the catalog calls passed through.
//
// A driver name is a plain name (letters, digits, "_"): "KYQ<name>.DLL" goes through the
// module loader, which looks only in the library folders, so only installed drivers load. A
// connection is shared only by connect strings of the same data source and the same user.
#include "query/queryrt.h"

#include <cstdarg>
#include <cstring>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect_items.h"
#include "definition.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/sjis.h"
#include "platform/ui.h"
#include "query/inicache.h"
#include "queryrt_internal.h"
#include "report/kyqutils.h"
#include "report/settings_path.h"
#include "report/startup.h"

PAXMERE_FILE_VERSION("1.0.0.0")
PAXMERE_ORDINALS({1, "KyqLoadDriver"}, {2, "KyqFreeDriver"}, {3, "KyqCreate"}, {4, "KyqDelete"},
                 {5, "KyqCondition"}, {6, "KyqNativeSQL"}, {7, "KyqOpen"}, {8, "KyqClose"},
                 {9, "KyqFetch"}, {10, "KyqFieldCount"}, {11, "KyqFieldInfo"},
                 {12, "KyqFieldValue"}, {13, "KyqRecordCount"}, {14, "KyqLastError"},
                 {15, "KyqDriverConnect"}, {16, "KyqConnect"}, {17, "KyqDisconnect"},
                 {18, "KyqGetTables"}, {19, "KyqGetFieldNames"}, {20, "KyqGetAllData"},
                 {21, "KyqFormInfo"}, {22, "KyqGetObjects"}, {23, "KyqGetDriverName"})

struct KyqConnection {
  // Points back to the driver whose list owns this connection; ReleaseConnection uses it to find
  // that list.
  KyqDriver* driver = nullptr;
  DbConnection handle = 0;
  DbDriverInfo info = {};
  // Counts the queries that took this connection. A query with keep_connection never gives its
  // count back, so the connection stays open until the driver is released.
  int refs = 0;
  // The string it was opened with. Matches compares later requests with it, so it is not replaced
  // when a request with fewer items shares the connection.
  std::string connect;
};

struct KyqDriver {
  std::string name;
  // One for each successful LoadDriver, including loads made by Create. ReleaseDriver unloads at
  // zero.
  int refs = 0;
  plat::ModuleHandle module = nullptr;
  // These pointers are filled by Bind and lead into module, so they are dead once the module is
  // freed.
  DBOpenFn Open = nullptr;
  DBCloseFn Close = nullptr;
  DBExecFn Exec = nullptr;
  DBFetchFn Fetch = nullptr;
  DBFieldCountFn FieldCount = nullptr;
  DBFieldInfoFn FieldInfo = nullptr;
  DBFieldValueFn FieldValue = nullptr;
  DBRecordCountFn RecordCount = nullptr;
  DBLastErrorFn LastError = nullptr;
  DBGetTablesFn GetTables = nullptr;
  DBDriverConnectFn DriverConnect = nullptr;
  DBConnectFn Connect = nullptr;
  DBGetFieldNamesFn GetFieldNames = nullptr;
  DBDisconnectFn Disconnect = nullptr;
  DBGetAllDataFn GetAllData = nullptr;
  std::list<std::unique_ptr<KyqConnection>> connections;  // newest first
  // Plain pointers, yet the driver is responsible for them: its last release deletes the queries
  // still listed. LiveQuery searches these lists to judge a caller's pointer.
  std::list<KyqQuery*> queries;                           // newest first
};

struct KyqQuery {
  KyqDriver* driver = nullptr;
  void* owner = nullptr;
  // 0 means that source is a definition file; above 0 it is SQL text, and KyqOpen passes the
  // number less one to the driver.
  int mode = 0;
  // Set when the caller gave a negative mode: a definition whose placeholders get fixed values
  // instead of real ones.
  bool neutral = false;
  bool owns_driver = false;
  bool keep_connection = false;
  // Set by BuildConnectString. PrepareStatement may ask the user for missing values only when it
  // is not negative and has the bit of value 2.
  int prompt_flags = -1;
  std::string source;
  KyqConnection* connection = nullptr;
  // Null for SQL text. Conditions, form information and output names exist only with a definition.
  std::unique_ptr<queryrt::QueryDefinition> def;
  // The statement handed to the driver by the last KyqOpen. While it is set, NativeSql returns it
  // in preference to building a new one.
  std::optional<std::string> executed;
};

namespace queryrt {
namespace {

// The last error text holds 512 bytes; a longer text is cut at a whole character.
constexpr size_t kErrorText = 512;
// Length of the bare name, without the "KYQ" and ".DLL" put around it. ReadSettings cuts to it,
// PlainName refuses beyond it.
constexpr size_t kDriverNameMax = 127;

struct State {
  std::list<std::unique_ptr<KyqDriver>> drivers;  // newest first
  // Set by KyqDriverConnect and KyqConnect and not cleared again. From then on errors open a
  // message box, new queries do not keep their connections, and freeing with a null driver does
  // nothing.
  bool message_flag = false;
  int last_code = 0;
  std::string last_text;
  // The settings are read once, at the first driver load, so a later change of the file has no
  // effect on a running process.
  bool settings_read = false;
  bool db_cache = false;
  std::string default_driver = "ODBC";
  int zero_year = 0;
  // The statement built last from a definition (KyqNativeSQL's text lives here until the next
  // build or read).
  std::string pool;
} g;

void SetText(const std::string& text) {
  // Limits the text to 511 bytes, which leaves room for the closing zero in 512, without splitting
  // a double-byte character.
  g.last_text = text.substr(0, plat::SjisCutLength(text, kErrorText - 1));
}

void ShowIfAsked() {
  if (g.message_flag && !g.last_text.empty())
    plat::MessageBox(g.last_text, MessageText(1001), plat::kMbOk | plat::kMbIconError);
}

// Replaces each "%s" with the next argument; a missing argument leaves nothing in its place.
// Arguments are not scanned themselves, so a "%s" inside a file name is shown as it is.
void Report(int code, const std::vector<std::string>& args = {}) {
  g.last_code = code;
  std::string format = MessageText(code), text;
  size_t arg = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      if (arg < args.size()) text += args[arg];
      ++arg;
      ++i;
    } else {
      text += format[i];
    }
  }
  SetText(text);
  ShowIfAsked();
}

// Takes code and text from the driver, so it belongs directly after the failing call, before
// another call can change them. A null message becomes an empty text, and then no box is shown.
void ReportDriver(KyqDriver* d) {
  const char *state = nullptr, *message = nullptr;
  int32_t native = 0;
  g.last_code = d->LastError(&state, &message, &native);
  SetText(message ? message : "");
  ShowIfAsked();
}

void ReadSettings() {
  if (g.settings_read) return;
  g.settings_read = true;
  std::string ini = report::SettingsIniPath();
  // Through the query-utilities library when it is there (remote mode reads the client's).
  auto text = [&](const char* section, const char* key, const char* def) {
    char buf[256] = "";
    report::CallVtGetPrivateProfileString(section, key, def, buf, sizeof buf, ini.c_str());
    return std::string(buf);
  };
  g.db_cache = plat::SjisEqualNoCase(text("ReportWriter", "DBCache", "OFF"), "ON");
  std::string name = text("ReportWriter", "DBDriver", "ODBC");
  // Cut at a whole character. PlainName still judges the result when the driver is loaded.
  g.default_driver = name.substr(0, plat::SjisCutLength(name, kDriverNameMax));
  g.zero_year =
      static_cast<int>(report::CallVtGetPrivateProfileInt("Vuzed", "ZeroYear", 0, ini.c_str()));
}

// Dots, colons and path separators are refused along with everything else that is not a letter,
// digit or "_", so the name can add neither a folder nor another extension.
bool PlainName(const std::string& name) {
  if (name.empty() || name.size() > kDriverNameMax) return false;
  for (unsigned char c : name)
    if (!isalnum(c) && c != '_') return false;
  return true;
}

// Compares addresses without following d, so a pointer to a driver already released can be passed
// and is simply not found.
std::list<std::unique_ptr<KyqDriver>>::iterator FindDriver(const KyqDriver* d) {
  for (auto it = g.drivers.begin(); it != g.drivers.end(); ++it)
    if (it->get() == d) return it;
  return g.drivers.end();
}

// Looks the pointer up in the lists of the loaded drivers without reading through it. The exported
// calls use this before they touch a query.
bool LiveQuery(const KyqQuery* q) {
  if (!q) return false;
  for (const auto& d : g.drivers)
    for (const KyqQuery* mine : d->queries)
      if (mine == q) return true;
  return false;
}

KyqDriver* LiveDriver(KyqDriver* d) { return FindDriver(d) == g.drivers.end() ? nullptr : d; }

// Closes the connection when its last user goes. After the erase c no longer exists, so the caller
// must not use it again.
void ReleaseConnection(KyqConnection* c) {
  KyqDriver* d = c->driver;
  for (auto it = d->connections.begin(); it != d->connections.end(); ++it) {
    if (it->get() != c) continue;
    if (--c->refs > 0) return;
    if (c->handle) d->Close(c->handle);
    d->connections.erase(it);
    return;
  }
}

// The first item with the key wins. A missing key and an empty value both give "", so two strings
// without a user count as having the same one.
std::string ItemValue(const std::vector<querycommon::ConnectItem>& items, const char* key) {
  for (const auto& i : items)
    if (i.has_value && plat::SjisEqualNoCase(i.key, key)) return i.value;
  return "";
}

// Whether an open connection of existing may serve requested: each item of requested with a
// "=" after its first character stands in existing (same text, any case), and both name the
// same data source and the same user, so a login is never lent to another user.
bool Matches(const std::string& existing, const std::string& requested) {
  // With "DSN=a;UID=u" open, a request for "DSN=A;UID=u" shares it. A request for "DSN=a" alone
  // does not: its one item is found, but its user is empty and the open one's is u.
  auto have = querycommon::SplitConnect(existing);
  auto want = querycommon::SplitConnect(requested);
  for (const auto& w : want) {
    std::string item = w.text.substr(w.text.find_first_not_of(' '));
    size_t eq = item.find('=');
    // Items without a key before "=" carry no setting to compare and do not prevent sharing.
    if (eq == std::string::npos || eq == 0) continue;
    bool found = false;
    for (const auto& h : have) {
      std::string other = h.text.substr(h.text.find_first_not_of(' '));
      if (other.size() == item.size() && plat::SjisEqualNoCase(other, item)) found = true;
    }
    if (!found) return false;
  }
  return plat::SjisEqualNoCase(ItemValue(have, "DSN"), ItemValue(want, "DSN")) &&
         ItemValue(have, "UID") == ItemValue(want, "UID");
}

// Tries the open connections, newest first, and opens one only when none matches. A failed open
// adds nothing to the list, and Create then asks the driver for the reason.
KyqConnection* GetConnection(KyqDriver* d, void* owner, const std::string& connect) {
  for (const auto& c : d->connections) {
    if (Matches(c->connect, connect)) {
      ++c->refs;
      return c.get();
    }
  }
  auto c = std::make_unique<KyqConnection>();
  c->driver = d;
  c->refs = 1;
  c->connect = connect;
  c->handle = d->Open(owner, connect.c_str(), &c->info);
  if (!c->handle) return nullptr;
  d->connections.push_front(std::move(c));
  return d->connections.front().get();
}

// Resolves every entry point even after one is missing, and returns true only when all were found.
// The other functions rely on this and call through the pointers without testing them.
bool Bind(KyqDriver* d) {
  bool all = true;
  auto bind = [&](auto& fn, const char* name) {
    // The cast takes its type from the field being filled, so the field's declaration decides the
    // signature used for the call.
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
        plat::ModuleSymbol(d->module, name));
    all = all && fn;
  };
  bind(d->Open, "DBOpen");
  bind(d->Close, "DBClose");
  bind(d->Exec, "DBExec");
  bind(d->Fetch, "DBFetch");
  bind(d->FieldCount, "DBFieldCount");
  bind(d->FieldInfo, "DBFieldInfo");
  bind(d->FieldValue, "DBFieldValue");
  bind(d->RecordCount, "DBRecordCount");
  bind(d->LastError, "DBLastError");
  bind(d->GetTables, "DBGetTables");
  bind(d->DriverConnect, "DBDriverConnect");
  bind(d->Connect, "DBConnect");
  bind(d->GetFieldNames, "DBGetFieldNames");
  bind(d->Disconnect, "DBDisconnect");
  bind(d->GetAllData, "DBGetAllData");
  return all;
}

// Has no work to do; only its address is used, which LoadDriver passes to the module loader.
void Anchor() {}

// A null or empty name stands for the default driver from the settings. Each non-null result adds
// one count that a ReleaseDriver has to take back. A driver already loaded is found by its exact
// name, case included.
KyqDriver* LoadDriver(const char* requested) {
  ReadSettings();
  std::string name = requested && *requested ? requested : g.default_driver;
  std::string file = plat::SjisUpper("KYQ" + name + ".DLL");
  for (const auto& d : g.drivers) {
    if (d->name == name) {
      ++d->refs;
      return d.get();
    }
  }
  if (!PlainName(name)) {
    Report(KYQ_ERR_LOAD, {file});
    return nullptr;
  }
  auto d = std::make_unique<KyqDriver>();
  d->name = name;
  d->refs = 1;
  d->module = plat::LoadModule(file, reinterpret_cast<const void*>(&Anchor));
  if (!d->module) {
    Report(KYQ_ERR_LOAD, {file});
    return nullptr;
  }
  if (!Bind(d.get())) {
    // The module has to be freed by hand, because destroying a KyqDriver does not unload it.
    plat::FreeModule(d->module);
    return nullptr;
  }
  g.drivers.push_front(std::move(d));
  return g.drivers.front().get();
}

// Declared ahead because ListColumns runs the driver's column listing through it.
int GetObjects(KyqQuery* q, const char* text, int mode);

bool DeleteQuery(KyqQuery* q) {
  if (!LiveQuery(q)) return false;
  KyqDriver* d = q->driver;
  // The query leaves the list first, so its pointer is no longer accepted anywhere. The driver's
  // own count is not changed by this.
  d->queries.remove(q);
  if (q->connection && !q->keep_connection) ReleaseConnection(q->connection);
  delete q;  // with its definition and executed SQL
  return true;
}

// Drops one load of the driver; at the last its queries, connections and library go.
bool ReleaseDriver(KyqDriver* d) {
  auto it = FindDriver(d);
  if (it == g.drivers.end()) return false;
  if (--d->refs > 0) return true;
  // Moved into a local so that d stays valid for the clean-up after its list entry is gone. With
  // the driver out of the list, LiveDriver and LiveQuery already refuse it and its queries.
  std::unique_ptr<KyqDriver> owned = std::move(*it);
  g.drivers.erase(it);
  // Its queries go, and then every connection, also those kept open for later queries.
  for (KyqQuery* q : d->queries) delete q;
  d->queries.clear();
  for (auto& c : d->connections)
    if (c->handle) d->Close(c->handle);
  d->connections.clear();
  // Last of all, because Close above is code inside this module.
  plat::FreeModule(d->module);
  return true;
}

// The fields of a table from the driver's column listing (name in result column 3, SQL type
// in column 4).
bool ListColumns(void* context, const std::string& spec,
                 std::vector<std::pair<std::string, int>>* fields) {
  // ReadDefinition gets this function together with the query as context. The query must already
  // have its connection, since the listing runs on that handle.
  auto* q = static_cast<KyqQuery*>(context);
  KyqDriver* d = q->driver;
  DbConnection h = q->connection->handle;
  if (!GetObjects(q, spec.c_str(), DB_EXEC_COLUMNS)) return false;
  if (!d->Fetch(h, DB_FETCH_FIRST)) {
    ReportDriver(d);
    return false;
  }
  // A nonzero answer to DB_FETCH_END ends the loop, and so does a failed step to the next row;
  // neither is an error. Rows without a name are skipped, and a missing type counts as 0.
  while (!d->Fetch(h, DB_FETCH_END)) {
    const char* name = d->FieldValue(h, 3);
    const char* type = d->FieldValue(h, 4);
    if (name && *name) fields->emplace_back(name, type ? atoi(type) : 0);
    if (!d->Fetch(h, DB_FETCH_NEXT)) break;
  }
  return true;
}

// Builds a query in a fixed order: source, driver, connection, then the definition, which needs
// the open connection to list table columns. On failure it returns null and takes the unfinished
// query away again.
KyqQuery* Create(KyqDriver* driver, void* owner, const char* data_source, const char* source,
                 int mode) {
  g.last_text.clear();
  std::string ds = data_source ? data_source : "";
  if (!source) {
    Report(KYQ_ERR_SOURCE, {"(null)"});
    return nullptr;
  }
  // A negative mode is a definition file opened neutrally, so from here on it runs as mode 0.
  bool neutral = mode < 0;
  if (neutral) mode = 0;
  std::string src = source;
  std::optional<std::string> kind;
  if (mode == 0) {
    // A bare name is taken from the current folder.
    if ((src.size() < 2 || src[1] != ':') && src.find_first_of("\\/") == std::string::npos)
      src = ".\\" + src;
    UnloadIniFile(src.c_str(), 0);
    bool is_definition = false;
    kind = ReadDriverName(src, &is_definition);
    if (!kind) {
      Report(g.message_flag ? KYQ_ERR_SOURCE : KYQ_ERR_NO_DRIVER, {src});
      return nullptr;
    }
  }
  bool owns = false;
  if (!driver) {
    // Without a driver from the caller, a definition file names its own and SQL text takes the
    // default. A driver passed in is used even if the file names another.
    driver = LoadDriver(kind ? kind->c_str() : nullptr);
    if (!driver) return nullptr;
    owns = true;
  } else if (!LiveDriver(driver)) {
    return nullptr;
  }
  auto q = std::make_unique<KyqQuery>();
  q->driver = driver;
  q->owner = owner;
  q->mode = mode;
  q->neutral = neutral;
  q->owns_driver = owns;
  q->source = src;
  // Connections are kept only with the setting on, a data source named by the caller, and message
  // boxes not in use.
  bool keep = g.db_cache && !ds.empty() && !g.message_flag;
  std::string file_connect;
  if (mode == 0) file_connect = ReadConnect(src);
  std::string connect =
      BuildConnectString(mode == 0 ? &file_connect : nullptr, ds, &q->prompt_flags);
  // Listed before connecting, because DeleteQuery works only on a listed query. From here the
  // driver's list is responsible for it, so even an exception leaves it where ReleaseDriver will
  // delete it.
  driver->queries.push_front(q.get());
  KyqQuery* query = q.release();
  // Emptied once more, so that a text found after the failed connection can only have come from
  // the attempt itself.
  g.last_text.clear();
  query->connection = GetConnection(driver, owner, connect);
  if (!query->connection) {
    if (g.last_text.empty()) {
      const char* message = nullptr;
      driver->LastError(nullptr, &message, nullptr);
      if (message && *message) {
        ReportDriver(driver);
      } else {
        // The driver gave no reason, so the connect string is shown instead, with its passwords
        // masked.
        Report(KYQ_ERR_CONNECT, {querycommon::MaskPasswords(connect)});
      }
    }
    DeleteQuery(query);
    return nullptr;
  }
  if (mode == 0) {
    QError err;
    query->def = ReadDefinition(src, query->connection->info, g.zero_year, &ListColumns, query,
                                &err);
    if (!query->def) {
      // A zero code adds no message, which leaves in place what ListColumns may have reported from
      // the driver.
      if (err.code) Report(err.code, err.args);
      DeleteQuery(query);
      return nullptr;
    }
  }
  // Set only at the very end: on the failing paths above it is still false, so DeleteQuery gives
  // the connection back.
  query->keep_connection = keep;
  return query;
}

// The shared way into the driver's Exec, for statements and for listings alike; mode tells the
// driver which it is. The query must be live and connected, as this is not tested here.
int GetObjects(KyqQuery* q, const char* text, int mode) {
  KyqDriver* d = q->driver;
  if (!d->Exec(q->connection->handle, text, mode)) {
    ReportDriver(d);
    return 0;
  }
  return 1;
}

// The executed SQL; else the statement built from the definition now; else the SQL text.
const char* NativeSql(KyqQuery* q) {
  // The result points into storage of the query or into g.pool. The pool is shared, so building
  // the statement of any other definition query replaces the text.
  if (q->executed) return q->executed->c_str();
  if (q->def) {
    g.pool = BuildSql(*q->def);
    return g.pool.c_str();
  }
  return q->source.c_str();
}

// Keeps C++ exceptions from leaving through the C interface: whatever is thrown, also during
// start-up, becomes the failure value. It sets no error text, so KyqLastError may still show an
// earlier one.
template <typename F>
auto Guard(F f, decltype(f()) failure) -> decltype(f()) {
  try {
    report::EnsureStarted();
    return f();
  } catch (...) {
    return failure;
  }
}

// The query-utilities library is loaded when the library starts and freed when it ends: the
// input box and the settings go through it.
struct KyqUtilsHooks {
  // Only registers the two hooks while the library's static objects are built; the loading itself
  // happens when they are called.
  KyqUtilsHooks() {
    report::SetLibHooks({[] { report::LoadKyqUtils(); }, [] { report::FreeKyqUtils(); }});
  }
} g_kyqutils_hooks;

}  // namespace
}  // namespace queryrt

using namespace queryrt;

extern "C" {

PAXMERE_EXPORT KyqDriver* KyqLoadDriver(const char* name) {
  return Guard([&] { return LoadDriver(name); }, static_cast<KyqDriver*>(nullptr));
}

PAXMERE_EXPORT int KyqFreeDriver(KyqDriver* driver) {
  return Guard(
      [&] {
        if (!driver) {
          if (g.message_flag) return 0;
          while (!g.drivers.empty()) ReleaseDriver(g.drivers.front().get());
          return 0;
        }
        return ReleaseDriver(driver) ? 1 : 0;
      },
      0);
}

PAXMERE_EXPORT KyqQuery* KyqCreate(KyqDriver* driver, void* owner, const char* data_source,
                                   const char* source, int mode) {
  return Guard([&] { return Create(driver, owner, data_source, source, mode); },
               static_cast<KyqQuery*>(nullptr));
}

PAXMERE_EXPORT int KyqDelete(KyqQuery* query) {
  return Guard([&] { return DeleteQuery(query) ? 1 : 0; }, 0);
}

PAXMERE_EXPORT int KyqCondition(KyqQuery* query, const char* text, int mode) {
  return Guard(
      [&] {
        if (!LiveQuery(query) || !query->def) return 0;
        QError err;
        // Changes only the definition. A statement already opened stays as it is until KyqOpen
        // builds a new one.
        int r = ApplyCondition(*query->def, text, mode, &err);
        if (!r && err.code) Report(err.code, err.args);
        return r;
      },
      0);
}

// Before KyqOpen a definition's statement still contains its placeholders; afterwards this returns
// the text with the values filled in.
PAXMERE_EXPORT const char* KyqNativeSQL(KyqQuery* query) {
  return Guard(
      [&]() -> const char* {
        if (!LiveQuery(query)) return nullptr;
        return NativeSql(query);
      },
      nullptr);
}

PAXMERE_EXPORT KyqQuery* KyqOpen(KyqQuery* query) {
  return Guard(
      [&]() -> KyqQuery* {
        if (!LiveQuery(query)) return nullptr;
        // Has to come first, or NativeSql would return the previous statement and conditions
        // changed since then would be lost.
        query->executed.reset();
        const char* native = NativeSql(query);
        if (!native) return nullptr;
        std::string sql = native;
        if (query->def) {
          QError err;
          PromptContext prompt{query->owner, query->prompt_flags, query->neutral};
          std::string prepared;
          if (!PrepareStatement(*query->def, sql, prompt, &prepared, &err)) {
            Report(err.code, err.args);
            return nullptr;
          }
          sql = prepared;
        }
        // Stored before it runs, so after a failure KyqNativeSQL still shows the statement that
        // failed.
        query->executed = sql;
        // Neutral queries run with -1, definitions with 0, and SQL text with its own mode less
        // one: mode 3 becomes 2.
        int mode = query->neutral ? -1 : query->mode > 0 ? query->mode - 1 : 0;
        return GetObjects(query, query->executed->c_str(), mode) ? query : nullptr;
      },
      nullptr);
}

PAXMERE_EXPORT int KyqClose(KyqQuery* query) {
  return Guard(
      [&] {
        // Forgets the statement, so KyqNativeSQL builds from the definition again. The driver is
        // not called, and the result is 1 even for an unknown query.
        if (LiveQuery(query)) query->executed.reset();
        return 1;
      },
      1);
}

PAXMERE_EXPORT int KyqFetch(KyqQuery* query, int code) {
  return Guard(
      [&] {
        if (!LiveQuery(query)) return 0;
        int r = query->driver->Fetch(query->connection->handle, code);
        // For codes below 2 a zero is handed back as a plain answer, without touching the last
        // error.
        if (r == 0 && code >= 2) ReportDriver(query->driver);
        return r;
      },
      0);
}

// The driver receives only the connection's handle, so it cannot tell apart two queries that share
// a connection.
PAXMERE_EXPORT int KyqFieldCount(KyqQuery* query) {
  return Guard(
      [&] { return LiveQuery(query) ? query->driver->FieldCount(query->connection->handle) : 0; },
      0);
}

PAXMERE_EXPORT const char* KyqFieldInfo(KyqQuery* query, int index, int* sql_type,
                                        int* display_size) {
  return Guard(
      [&]() -> const char* {
        if (!LiveQuery(query)) return nullptr;
        // Asked even when the name will come from the definition, because this call fills in type
        // and size, and its null result rejects the index.
        DbColumn* c =
            query->driver->FieldInfo(query->connection->handle, index, sql_type, display_size);
        if (!c) return nullptr;
        // A definition's own output names take precedence; a column beyond them keeps the name the
        // driver gives.
        if (query->def && index >= 0 &&
            static_cast<size_t>(index) < query->def->output_names.size())
          return query->def->output_names[index].c_str();
        return c->name;
      },
      nullptr);
}

PAXMERE_EXPORT const char* KyqFieldValue(KyqQuery* query, int index) {
  return Guard(
      [&]() -> const char* {
        return LiveQuery(query) ? query->driver->FieldValue(query->connection->handle, index)
                                : nullptr;
      },
      nullptr);
}

PAXMERE_EXPORT int KyqRecordCount(KyqQuery* query) {
  return Guard(
      [&] { return LiveQuery(query) ? query->driver->RecordCount(query->connection->handle) : 0; },
      0);
}

// Reading does not clear the error. The pointer is good only until the next error or KyqCreate
// changes the text, so callers that keep it must copy it.
PAXMERE_EXPORT const char* KyqLastError(int* code) {
  if (code) *code = g.last_code;
  return g.last_text.c_str();
}

PAXMERE_EXPORT int KyqDriverConnect(KyqDriver* driver, void* owner, DbCatalog* catalog) {
  return Guard(
      [&] {
        // Set before the driver is checked, so even a call with an unknown driver switches error
        // boxes on for the whole library.
        g.message_flag = true;
        if (!LiveDriver(driver)) return 0;
        int r = driver->DriverConnect(owner, catalog);
        if (!r) ReportDriver(driver);
        return r;
      },
      0);
}

PAXMERE_EXPORT int KyqConnect(KyqDriver* driver, DbCatalog* catalog) {
  return Guard(
      [&] {
        g.message_flag = true;
        if (!LiveDriver(driver)) return 0;
        int r = driver->Connect(catalog);
        if (!r) ReportDriver(driver);
        return r;
      },
      0);
}

// A failure here is only returned; unlike the other catalog calls, it does not replace the last
// error.
PAXMERE_EXPORT int KyqDisconnect(KyqDriver* driver, DbCatalog* catalog) {
  return Guard([&] { return LiveDriver(driver) ? driver->Disconnect(catalog) : 0; }, 0);
}

PAXMERE_EXPORT int KyqGetTables(KyqDriver* driver, DbCatalog* catalog, DbTableCallback cb) {
  return Guard(
      [&] {
        if (!LiveDriver(driver)) return 0;
        // Success leaves the last error untouched, so its text says something about this call only
        // when 0 comes back.
        int r = driver->GetTables(catalog, cb);
        if (!r) ReportDriver(driver);
        return r;
      },
      0);
}

PAXMERE_EXPORT int KyqGetFieldNames(KyqDriver* driver, DbCatalog* catalog, DbFieldCallback cb) {
  return Guard(
      [&] {
        if (!LiveDriver(driver)) return 0;
        int r = driver->GetFieldNames(catalog, cb);
        if (!r) ReportDriver(driver);
        return r;
      },
      0);
}

PAXMERE_EXPORT int KyqGetAllData(KyqDriver* driver, DbCatalog* catalog, int count,
                                 DbDataCallback cb) {
  return Guard(
      [&] {
        if (!LiveDriver(driver)) return 0;
        int r = driver->GetAllData(catalog, count, cb);
        if (!r) ReportDriver(driver);
        return r;
      },
      0);
}

PAXMERE_EXPORT const char* KyqFormInfo(KyqQuery* query, int* mode) {
  return Guard(
      [&]() -> const char* {
        // Only definition files name a report form.
        if (!LiveQuery(query) || !query->def) return "";
        // Written only for a live query with a definition; in the other cases the caller's
        // variable keeps its value.
        if (mode) *mode = query->def->form_mode;
        return query->def->form_path.c_str();
      },
      "");
}

// Does not set executed, so KyqNativeSQL goes on returning the statement last opened.
PAXMERE_EXPORT int KyqGetObjects(KyqQuery* query, const char* text, int mode) {
  return Guard([&] { return LiveQuery(query) ? GetObjects(query, text, mode) : 0; }, 0);
}

PAXMERE_EXPORT int KyqGetDriverName(KyqDriver* driver, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::string name = LiveDriver(driver) ? driver->name : "";
  // size includes the closing zero: "ODBC" with size 3 is stored as "OD", and 2 is returned. An
  // unknown driver gives an empty text and 0.
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

}  // extern "C"
