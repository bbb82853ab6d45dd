// liboracle7drv.so (also libkyqorcl.so, the name the query runtime loads as "KYQORCL.DLL"):
// the DB entry points over the Oracle call layer and the Oracle 7 client library, which is
// loaded by its file name "OCIW32.DLL" when the first environment is made. Without it every
// connect fails as on a machine without the client: state IM003 and a log line.
#include <memory>

#include "oci7.h"
#include "oracle_layer.h"
#include "platform/export.h"
#include "report/kyqutils.h"
#include "report/startup.h"

// Implements the Oracle layer's client interface on data areas that the driver allocates and the
// client library fills in. A static object registers the one shared client with the layer as the
// library is loaded. Load binds the calls, Logon makes the areas that OpenStmt attaches a cursor
// to, and the statement methods then work on that cursor. Methods return 0, the code left in the
// area, or -1 where there is none, with kEnd and kNotInSelectList marking the end of rows and of
// columns. Execute only marks a query as pending, so the first Fetch both runs it and reads rows.
PAXMERE_FILE_VERSION("1.0.0.0")

namespace oracle {

namespace {

// Both areas share one heap block because the client goes on using them at the same addresses
// until logoff, so they must not move or be copied while the connection is open.
struct LogonAreas {
  Oci7Logon lda{};
  Oci7Host hda{};
};

Oci7Cursor* CursorOf(Stmt& s) { return static_cast<Oci7Cursor*>(s.native); }
LogonAreas* LogonOf(Conn& c) { return static_cast<LogonAreas*>(c.native); }
// A failed call's code, from the data area it was made on.
int CodeOf(const Oci7Cursor& area) { return area.code ? area.code : -1; }

class Client7 final : public Client {
 public:
  const char* LibraryName() const override { return "OCIW32.DLL"; }

  // Bind stands to the left of &&, so the remaining names are still tried after one is not found.
  // Only a complete set makes bound_ true, after which Load returns at once.
  bool Load() override {
    if (bound_) return true;
    if (!library_.Open()) return false;
    bool all = true;
    all = library_.Bind(init_, OCI7_INIT) && all;
    all = library_.Bind(logon_, OCI7_LOGON) && all;
    all = library_.Bind(logoff_, OCI7_LOGOFF) && all;
    all = library_.Bind(open_, OCI7_OPEN) && all;
    all = library_.Bind(close_, OCI7_CLOSE) && all;
    all = library_.Bind(cancel_, OCI7_CANCEL) && all;
    all = library_.Bind(parse_, OCI7_PARSE) && all;
    all = library_.Bind(execute_, OCI7_EXECUTE) && all;
    all = library_.Bind(exec_fetch_, OCI7_EXEC_FETCH) && all;
    all = library_.Bind(fetch_, OCI7_FETCH) && all;
    all = library_.Bind(describe_, OCI7_DESCRIBE) && all;
    all = library_.Bind(define_, OCI7_DEFINE) && all;
    all = library_.Bind(define_skip_, OCI7_DEFINE_SKIP) && all;
    all = library_.Bind(commit_, OCI7_COMMIT) && all;
    all = library_.Bind(rollback_, OCI7_ROLLBACK) && all;
    all = library_.Bind(message_, OCI7_MESSAGE) && all;
    bound_ = all;
    return all;
  }

  int InitEnv(Env&) override {
    // The call initialises the whole process, so it succeeds once however many environments are
    // made; after a failure the flag stays clear and the next environment tries again.
    if (!initialised_) {
      if (init_(0)) return -1;
      initialised_ = true;
    }
    return 0;
  }
  void FreeEnv(Env&) override {}

  int Logon(Conn& c, const std::string& user, const std::string& password,
            const std::string& database) override {
    auto l = std::make_unique<LogonAreas>();
    // A length of -1 tells the client that the string is zero-terminated, hence c_str().
    if (logon_(&l->lda, &l->hda, user.c_str(), -1, password.c_str(), -1, database.c_str(), -1, 0))
      return CodeOf(l->lda);
    // The connection takes ownership only after a successful logon; on failure the unique_ptr
    // frees the areas once the code has been read from them.
    c.native = l.release();
    return 0;
  }
  int Logoff(Conn& c) override {
    LogonAreas* l = LogonOf(c);
    if (!l) return 0;
    // The code is read before the area holding it is deleted. The connection gives up its areas
    // even if the call fails.
    int code = logoff_(&l->lda) ? CodeOf(l->lda) : 0;
    delete l;
    c.native = nullptr;
    return code;
  }
  int Commit(Conn& c) override {
    LogonAreas* l = LogonOf(c);
    return l && commit_(&l->lda) ? CodeOf(l->lda) : 0;
  }
  int Rollback(Conn& c) override {
    LogonAreas* l = LogonOf(c);
    return l && rollback_(&l->lda) ? CodeOf(l->lda) : 0;
  }
  int OpenStmt(Stmt& s) override {
    LogonAreas* l = LogonOf(*s.conn);
    if (!l) return -1;
    auto cursor = std::make_unique<Oci7Cursor>();
    if (open_(cursor.get(), &l->lda, nullptr, -1, -1, nullptr, -1)) return CodeOf(*cursor);
    s.native = cursor.release();
    return 0;
  }
  void CloseStmt(Stmt& s) override {
    if (!s.native) return;
    close_(CursorOf(s));
    delete CursorOf(s);
    s.native = nullptr;
  }
  int Parse(Stmt& s, const std::string& text) override {
    // Not deferred, Oracle 7 behaviour.
    return parse_(CursorOf(s), text.c_str(), -1, 0, 2) ? CodeOf(*CursorOf(s)) : 0;
  }
  int Execute(Stmt& s, bool) override {
    // A query runs with its first fetch; any other statement (one without a select list)
    // runs and commits now, as it would never be fetched.
    ColumnInfo info;
    // Describing position 1 is enough: a statement with no select list already fails there with
    // 1007, which Describe turns into kNotInSelectList. The cursor must have been parsed by now.
    int code = Describe(s, 1, &info);
    if (code == kNotInSelectList) return RunAndCommit(s);
    if (code) return code;
    s.execute_pending = true;
    return 0;
  }
  int RunAndCommit(Stmt& s) override {
    if (execute_(CursorOf(s))) return CodeOf(*CursorOf(s));
    return Commit(*s.conn);
  }
  int Fetch(Stmt& s, uint32_t rows, uint32_t* got) override {
    Oci7Cursor* cursor = CursorOf(s);
    // The cursor's count runs on over the fetches of one execution, so a later batch is a
    // difference: from 100 to 130 means 30 rows. Execute-and-fetch starts a new count, so before
    // stays 0 for it.
    uint32_t before = 0;
    int failed;
    if (s.execute_pending) {
      s.execute_pending = false;
      failed = exec_fetch_(cursor, rows, 0, 0);
      // A first batch that already meets the end of the data still counts as started, so another
      // Fetch asks the client again and does not drop into the -1 branch.
      if (!failed || cursor->code == OCI7_NO_DATA) s.fetching = true;
    } else if (s.fetching) {
      before = cursor->rows_processed;
      failed = fetch_(cursor, static_cast<int>(rows));
    } else {
      return -1;
    }
    *got = cursor->rows_processed - before;
    if (!failed) return 0;
    // Rows and the end can arrive together: asking for 100 with 30 left sets *got to 30 and
    // returns kEnd, so a caller must use the rows before it stops.
    return cursor->code == OCI7_NO_DATA ? kEnd : CodeOf(*cursor);
  }
  int Cancel(Stmt& s) override { return cancel_(CursorOf(s)) ? CodeOf(*CursorOf(s)) : 0; }
  int ColumnCount(Stmt& s, int* count) override {
    ColumnInfo info;
    int n = 0;
    // The count is found by probing: with three columns, positions 1 to 3 succeed and position 4
    // ends the loop with n at 3.
    for (;;) {
      int code = Describe(s, n + 1, &info);
      if (code == kNotInSelectList) break;
      if (code) return code;
      ++n;
    }
    *count = n;
    return 0;
  }
  int Describe(Stmt& s, int position, ColumnInfo* info) override {
    int32_t db_size = 0, name_length = 64, display = 0;
    int16_t type = 0, precision = 0, scale = 0, nullable = 0;
    char name[64] = "";
    if (describe_(CursorOf(s), position, &db_size, &type, name, &name_length, &display, &precision,
                  &scale, &nullable)) {
      int code = CodeOf(*CursorOf(s));
      return code == OCI7_NOT_IN_SELECT_LIST ? kNotInSelectList : code;
    }
    // name_length went in as the buffer's capacity and came back as the name's length. Clamping it
    // to 0..64 keeps assign inside the buffer, and no terminator is needed.
    info->name.assign(name, std::min<size_t>(name_length < 0 ? 0 : name_length, sizeof name));
    info->type = type;
    info->db_size = db_size;
    info->display_size = display;
    info->precision = precision;
    info->scale = scale;
    info->nullable = nullable;
    return 0;
  }
  int Define(Stmt& s, int position, void* buffer, int32_t size, int type, int16_t* indicator,
             uint32_t stride) override {
    Oci7Cursor* cursor = CursorOf(s);
    // A stride other than 0 spaces both values and indicators that many bytes apart: with 48, the
    // third row's value starts 96 bytes after buffer.
    int failed =
        stride ? define_skip_(cursor, 1, position, buffer, size, type, -1, indicator, nullptr, -1,
                              -1, nullptr, nullptr, static_cast<int32_t>(stride),
                              static_cast<int32_t>(stride), 0, 0)
               : define_(cursor, position, buffer, size, type, -1, indicator, nullptr, -1, -1,
                         nullptr, nullptr);
    return failed ? CodeOf(*cursor) : 0;
  }
  std::string Message(Env*, Conn* c, int code) override {
    if (!bound_ || code < 0) return "";
    // Without a logged-on connection there is no logon area, so a zeroed local one takes its place
    // for the lookup.
    Oci7Logon none{};
    char text[256] = "";
    message_(c && LogonOf(*c) ? &LogonOf(*c)->lda : &none, static_cast<int16_t>(code), text,
             sizeof text);
    text[sizeof text - 1] = 0;
    return text;
  }

 private:
  ClientLibrary library_{"oracle7drv", "OCIW32.DLL"};
  bool bound_ = false, initialised_ = false;
  // These stay null until Load binds them and are called without a null check, so Load has to
  // succeed before the client is used.
  Oci7InitFn init_ = nullptr;
  Oci7LogonFn logon_ = nullptr;
  Oci7LogoffFn logoff_ = nullptr;
  Oci7OpenFn open_ = nullptr;
  Oci7CursorFn close_ = nullptr, cancel_ = nullptr, execute_ = nullptr;
  Oci7ParseFn parse_ = nullptr;
  Oci7ExecFetchFn exec_fetch_ = nullptr;
  Oci7FetchFn fetch_ = nullptr;
  Oci7DescribeFn describe_ = nullptr;
  Oci7DefineFn define_ = nullptr;
  Oci7DefineSkipFn define_skip_ = nullptr;
  Oci7LogonCallFn commit_ = nullptr, rollback_ = nullptr;
  Oci7MessageFn message_ = nullptr;
};

Client7 g_client;

const dbcore::DriverTraits kTraits = {
    "oracle7drv", "ORACLE7DRV", "QZRORCL", false, &DriverConnectRoutine, &GetTables,
    &GetFieldNames, true, SQL_DRIVER_COMPLETE, nullptr};

// Its constructor runs as the library is loaded, so the flavour and the hooks are in place before
// an entry point can be called.
struct Register {
  Register() {
    SetFlavour({&g_client, "ORACLE7DRV.DLL", "7.3", true, false, true});
    report::SetLibHooks({[] { report::LoadKyqUtils(); }, [] { report::FreeKyqUtils(); }});
  }
} g_register;

}  // namespace

}  // namespace oracle

// Defines a function that the driver core declares, so each driver library answers with its own
// table and two drivers cannot be linked into one.
const dbcore::DriverTraits& dbcore::Traits() { return oracle::kTraits; }
