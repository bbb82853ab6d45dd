// A database driver loaded by its Windows name through the module loader, as the query
// runtime loads it, with its fifteen DB entry points bound by name.
#pragma once
#include <string>
#include <type_traits>

#include "platform/module.h"
#include "query/dbdriver.h"

// Loads a driver module, resolves its entry points into typed function pointers, and offers two
// helpers that call through them. Load must return true before Error or Rows is used, since both
// call the bound pointers directly. Rows reports a failed fetch in its returned text, using Error
// for the details. The destructor releases the module, so the pointers must not outlive this
// object.
struct DbBinding {
  plat::ModuleHandle module = nullptr;
  DBOpenFn Open;
  DBCloseFn Close;
  DBExecFn Exec;
  DBFetchFn Fetch;
  DBFieldCountFn FieldCount;
  DBFieldInfoFn FieldInfo;
  DBFieldValueFn FieldValue;
  DBRecordCountFn RecordCount;
  DBLastErrorFn LastError;
  DBGetTablesFn GetTables;
  DBDriverConnectFn DriverConnect;
  DBGetFieldNamesFn GetFieldNames;
  DBDisconnectFn Disconnect;
  DBConnectFn Connect;
  DBGetAllDataFn GetAllData;

  // A missing symbol makes the result false, yet the module stays loaded until destruction.
  bool Load(const char* name) {
    module = plat::LoadModule(name, nullptr);
    if (!module) return false;
    bool all = true;
    auto bind = [&](auto& fn, const char* name) {
      fn =
          reinterpret_cast<std::remove_reference_t<decltype(fn)>>(plat::ModuleSymbol(module, name));
      // Binding goes on after a miss, so one absent name leaves only its own pointer null.
      all = all && fn;
    };
    bind(Open, "DBOpen");
    bind(Close, "DBClose");
    bind(Exec, "DBExec");
    bind(Fetch, "DBFetch");
    bind(FieldCount, "DBFieldCount");
    bind(FieldInfo, "DBFieldInfo");
    bind(FieldValue, "DBFieldValue");
    bind(RecordCount, "DBRecordCount");
    bind(LastError, "DBLastError");
    bind(GetTables, "DBGetTables");
    bind(DriverConnect, "DBDriverConnect");
    bind(GetFieldNames, "DBGetFieldNames");
    bind(Disconnect, "DBDisconnect");
    bind(Connect, "DBConnect");
    bind(GetAllData, "DBGetAllData");
    return all;
  }
  ~DbBinding() {
    if (module) plat::FreeModule(module);
  }
  std::string Error() {
    const char *state = nullptr, *message = nullptr;
    int32_t native = 0;
    int code = LastError(&state, &message, &native);
    return std::to_string(code) + " " + state + message;
  }
  // Every row of the open statement, columns joined by "|", rows ended by "\n".
  std::string Rows(DbConnection c) {
    std::string out;
    int n = FieldCount(c);
    if (!Fetch(c, DB_FETCH_FIRST)) return "fetch failed: " + Error();
    // Tested before each row: if the first fetch succeeds on an empty result, the text is "".
    while (!Fetch(c, DB_FETCH_END)) {
      for (int i = 0; i < n; ++i) {
        if (i) out += '|';
        const char* v = FieldValue(c, i);
        out += v ? v : "<none>";
      }
      out += '\n';
      // Stepping past the last row must still return nonzero; zero counts as an error, and the
      // rows so far are kept ahead of its text.
      if (!Fetch(c, DB_FETCH_NEXT)) return out + "fetch failed: " + Error();
    }
    return out;
  }
};
