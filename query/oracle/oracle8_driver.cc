// liboracle8drv.so (also libkyqora81.so, the name the query runtime loads as "KYQORA81.DLL"):
// the DB entry points over the Oracle call layer and the Oracle 8i client library, loaded by
// its file name "OCI.DLL" when the first environment is made. A statement other than a SELECT
// commits with its own execution; a statement of a negative DBExec mode is only described.
// Settings are oracle7drv's file (the DebugMode switch stays this driver's own).
#include <memory>

#include "oci8.h"
#include "oracle_layer.h"
#include "platform/export.h"
#include "report/kyqutils.h"
#include "report/startup.h"

// Implements the Oracle layer's client interface on opaque handles that the client library
// allocates. An environment owns an environment handle and an error handle, and its connections
// and statements report through that same error handle, so a failure's code has to be read before
// a further call replaces it. Work goes from Load and InitEnv through Logon, OpenStmt and Parse to
// Execute, after which the columns can be described and defined and the rows fetched. Results
// follow the layer's convention of 0, an Oracle code, or -1 where no code can be had.
PAXMERE_FILE_VERSION("1.0.0.0")

namespace oracle {

namespace {

OCIEnv* EnvOf(Env& e) { return static_cast<OCIEnv*>(e.native); }
OCIError* ErrorOf(Env& e) { return static_cast<OCIError*>(e.native_error); }
OCIError* ErrorOf(Conn& c) { return ErrorOf(*c.env); }
OCISvcCtx* ServiceOf(Conn& c) { return static_cast<OCISvcCtx*>(c.native); }
OCIStmt* StmtOf(Stmt& s) { return static_cast<OCIStmt*>(s.native); }

class Client8 final : public Client {
 public:
  const char* LibraryName() const override { return "OCI.DLL"; }

  // bound_ is set only when every name was found, so after an incomplete binding the next call
  // goes through the whole list again.
  bool Load() override {
    if (bound_) return true;
    if (!library_.Open()) return false;
    bool all = true;
    all = library_.Bind(initialize_, "OCIInitialize") && all;
    all = library_.Bind(env_init_, "OCIEnvInit") && all;
    all = library_.Bind(handle_alloc_, "OCIHandleAlloc") && all;
    all = library_.Bind(handle_free_, "OCIHandleFree") && all;
    all = library_.Bind(terminate_, "OCITerminate") && all;
    all = library_.Bind(logon_, "OCILogon") && all;
    all = library_.Bind(logoff_, "OCILogoff") && all;
    all = library_.Bind(prepare_, "OCIStmtPrepare") && all;
    all = library_.Bind(execute_, "OCIStmtExecute") && all;
    all = library_.Bind(fetch_, "OCIStmtFetch") && all;
    all = library_.Bind(param_get_, "OCIParamGet") && all;
    all = library_.Bind(attr_get_, "OCIAttrGet") && all;
    all = library_.Bind(attr_set_, "OCIAttrSet") && all;
    all = library_.Bind(define_, "OCIDefineByPos") && all;
    all = library_.Bind(define_array_, "OCIDefineArrayOfStruct") && all;
    all = library_.Bind(error_get_, "OCIErrorGet") && all;
    bound_ = all;
    return all;
  }

  int InitEnv(Env& e) override {
    // The process-wide initialisation runs when no environment is live, and FreeEnv pairs it with
    // the terminate call when the last one goes. With two environments envs_ runs 1, 2, 1, 0 and
    // each of the two calls is made once.
    if (envs_ == 0 && initialize_(OCI8_DEFAULT, nullptr, nullptr, nullptr, nullptr)) return -1;
    OCIEnv* env = nullptr;
    if (env_init_(&env, OCI8_DEFAULT, 0, nullptr)) return -1;
    void* error = nullptr;
    if (handle_alloc_(env, &error, OCI8_HTYPE_ERROR, 0, nullptr)) {
      // Nothing has been stored in e yet, so FreeEnv would pass this environment over; its handle
      // has to be freed here.
      handle_free_(env, OCI8_HTYPE_ENV);
      return -1;
    }
    e.native = env;
    e.native_error = error;
    ++envs_;
    return 0;
  }
  void FreeEnv(Env& e) override {
    // An environment whose InitEnv failed holds no handle and was not counted, so it must not
    // lower envs_.
    if (!e.native) return;
    // The error handle was allocated under the environment handle, so it is freed before its
    // parent.
    handle_free_(e.native_error, OCI8_HTYPE_ERROR);
    handle_free_(e.native, OCI8_HTYPE_ENV);
    e.native = e.native_error = nullptr;
    if (--envs_ == 0) terminate_(OCI8_DEFAULT);
  }

  int Logon(Conn& c, const std::string& user, const std::string& password,
            const std::string& database) override {
    OCISvcCtx* service = nullptr;
    // Lengths are passed with the strings, so no terminator is needed. The service context is made
    // by the logon call itself, which is why no handle is allocated for it first.
    int rc = logon_(EnvOf(*c.env), ErrorOf(c), &service, user.data(),
                    static_cast<uint32_t>(user.size()), password.data(),
                    static_cast<uint32_t>(password.size()), database.data(),
                    static_cast<uint32_t>(database.size()));
    if (Failed(rc)) return Code(c);
    c.native = service;
    return 0;
  }
  int Logoff(Conn& c) override {
    if (!c.native) return 0;
    int rc = logoff_(ServiceOf(c), ErrorOf(c));
    // The logoff call releases the service context, so it is not freed separately. Code reads the
    // environment's error handle, so it still works once this pointer is cleared.
    c.native = nullptr;
    return Failed(rc) ? Code(c) : 0;
  }
  // Statements commit with their own execution: there is no separate commit.
  int Commit(Conn&) override { return 0; }
  // Reports success without calling the client; what Execute has committed cannot be undone here.
  int Rollback(Conn&) override { return 0; }

  int OpenStmt(Stmt& s) override {
    Conn& c = *s.conn;
    void* stmt = nullptr;
    // Allocation takes no error handle, so there is no Oracle code to look up and a plain -1 is
    // returned.
    if (Failed(handle_alloc_(EnvOf(*c.env), &stmt, OCI8_HTYPE_STMT, 0, nullptr))) return -1;
    s.native = stmt;
    // A memory limit of 0 leaves the row count as the only bound, so the client reads up to 32
    // rows ahead. The results go unchecked because prefetching affects the number of round trips,
    // not which rows are returned.
    uint32_t rows = 32, memory = 0;
    attr_set_(stmt, OCI8_HTYPE_STMT, &rows, 0, OCI8_ATTR_PREFETCH_ROWS, ErrorOf(c));
    attr_set_(stmt, OCI8_HTYPE_STMT, &memory, 0, OCI8_ATTR_PREFETCH_MEMORY, ErrorOf(c));
    return 0;
  }
  void CloseStmt(Stmt& s) override {
    if (s.native) handle_free_(s.native, OCI8_HTYPE_STMT);
    s.native = nullptr;
  }
  // Preparing does not go to the server, so an error in the SQL comes to light in Execute and not
  // here.
  int Parse(Stmt& s, const std::string& text) override {
    int rc = prepare_(StmtOf(s), ErrorOf(*s.conn), text.data(), static_cast<uint32_t>(text.size()),
                      OCI8_NTV_SYNTAX, OCI8_DEFAULT);
    return Failed(rc) ? Code(*s.conn) : 0;
  }
  int Execute(Stmt& s, bool describe_only) override {
    Conn& c = *s.conn;
    uint16_t type = 0;
    if (Failed(attr_get_(StmtOf(s), OCI8_HTYPE_STMT, &type, nullptr, OCI8_ATTR_STMT_TYPE,
                         ErrorOf(c))))
      return Code(c);
    bool select = type == OCI8_STMT_SELECT;
    uint32_t mode = describe_only ? OCI8_DESCRIBE_ONLY
                    : select     ? OCI8_DEFAULT
                                 : OCI8_COMMIT_ON_SUCCESS;
    // A SELECT runs with 0 iterations, which leaves its rows to Fetch, while another statement
    // needs 1 iteration to take effect. A describe-only call passes 0 whatever the statement's
    // type, so it changes no data.
    int rc = execute_(ServiceOf(c), StmtOf(s), ErrorOf(c), select || describe_only ? 0 : 1, 0,
                      nullptr, nullptr, mode);
    return Failed(rc) ? Code(c) : 0;
  }
  // Execute already picks the commit mode for a statement other than a SELECT, so no commit call
  // has to follow.
  int RunAndCommit(Stmt& s) override { return Execute(s, false); }
  int Fetch(Stmt& s, uint32_t rows, uint32_t* got) override {
    Conn& c = *s.conn;
    // The row count attribute is cumulative over the execution, so the batch is the difference of
    // two readings: 64 before and 80 after gives 16 rows.
    uint32_t before = RowCount(s), after;
    int rc = fetch_(StmtOf(s), ErrorOf(c), rows, OCI8_FETCH_NEXT, OCI8_DEFAULT);
    if (rc != OCI8_SUCCESS && rc != OCI8_SUCCESS_WITH_INFO && rc != OCI8_NO_DATA) return Code(c);
    after = RowCount(s);
    *got = after - before;
    // The end of the data may come with a short last batch, so *got is already set when kEnd is
    // returned.
    return rc == OCI8_NO_DATA ? kEnd : 0;
  }
  int Cancel(Stmt& s) override {
    // Fetching 0 rows cancels the cursor and releases what it holds, while the statement handle
    // itself stays allocated until CloseStmt.
    int rc = fetch_(StmtOf(s), ErrorOf(*s.conn), 0, OCI8_FETCH_NEXT, OCI8_DEFAULT);
    return Failed(rc) ? Code(*s.conn) : 0;
  }
  int ColumnCount(Stmt& s, int* count) override {
    // The select list is known only after Execute has run, in full or describe-only, so asking
    // earlier gives no usable count.
    uint32_t n = 0;
    if (Failed(attr_get_(StmtOf(s), OCI8_HTYPE_STMT, &n, nullptr, OCI8_ATTR_PARAM_COUNT,
                         ErrorOf(*s.conn))))
      return Code(*s.conn);
    *count = static_cast<int>(n);
    return 0;
  }
  int Describe(Stmt& s, int position, ColumnInfo* info) override {
    Conn& c = *s.conn;
    int count = 0;
    if (int code = ColumnCount(s, &count)) return code;
    // The range is checked before the client is asked, so a position outside the list gives
    // kNotInSelectList and not an Oracle error. With 3 columns, positions 0 and 4 both end here.
    if (position < 1 || position > count) return kNotInSelectList;
    void* param = nullptr;
    if (Failed(param_get_(StmtOf(s), OCI8_HTYPE_STMT, ErrorOf(c), &param,
                          static_cast<uint32_t>(position))))
      return Code(c);
    uint16_t type = 0, size = 0, display = 0;
    int16_t precision = 0;
    // Signed, because Oracle allows a negative scale: NUMBER(5,-2) rounds to hundreds and has
    // scale -2.
    int8_t scale = 0;
    uint8_t nullable = 0;
    // The client hands back a pointer into its own memory with a length, so the text is copied by
    // that length into info below.
    char* name = nullptr;
    uint32_t name_length = 0;
    char* type_name = nullptr;
    uint32_t type_name_length = 0;
    OCIError* e = ErrorOf(c);
    if (Failed(attr_get_(param, OCI8_DTYPE_PARAM, &type, nullptr, OCI8_ATTR_DATA_TYPE, e)) ||
        Failed(attr_get_(param, OCI8_DTYPE_PARAM, &name, &name_length, OCI8_ATTR_NAME, e)) ||
        Failed(attr_get_(param, OCI8_DTYPE_PARAM, &precision, nullptr, OCI8_ATTR_PRECISION, e)) ||
        Failed(attr_get_(param, OCI8_DTYPE_PARAM, &scale, nullptr, OCI8_ATTR_SCALE, e)) ||
        Failed(attr_get_(param, OCI8_DTYPE_PARAM, &nullable, nullptr, OCI8_ATTR_IS_NULL, e)) ||
        Failed(attr_get_(param, OCI8_DTYPE_PARAM, &size, nullptr, OCI8_ATTR_DATA_SIZE, e)) ||
        Failed(attr_get_(param, OCI8_DTYPE_PARAM, &display, nullptr, OCI8_ATTR_DISP_SIZE, e)))
      return Code(c);
    // A type name that cannot be read does not fail the describe; the column just gets an empty
    // one.
    if (Failed(attr_get_(param, OCI8_DTYPE_PARAM, &type_name, &type_name_length,
                         OCI8_ATTR_TYPE_NAME, e)))
      type_name = nullptr;
    info->type = static_cast<int16_t>(type);
    info->name = name ? std::string(name, name_length) : "";
    info->precision = precision;
    info->scale = scale;
    info->nullable = nullable;
    info->db_size = size;
    info->display_size = display;
    info->type_name = type_name ? std::string(type_name, type_name_length) : "";
    return 0;
  }
  int Define(Stmt& s, int position, void* buffer, int32_t size, int type, int16_t* indicator,
             uint32_t stride) override {
    Conn& c = *s.conn;
    // Starts as null so that the client makes the define handle itself; that handle belongs to the
    // statement and goes when the statement is freed.
    OCIDefine* define = nullptr;
    if (Failed(define_(StmtOf(s), &define, ErrorOf(c), static_cast<uint32_t>(position), buffer,
                       size, static_cast<uint16_t>(type), indicator, nullptr, nullptr,
                       OCI8_DEFAULT)))
      return Code(c);
    // The stride is set on the handle the define has just returned, hence the order. With a stride
    // of 100, the fourth row's value starts 300 bytes after buffer, and its indicator lies equally
    // far from the first.
    if (stride && Failed(define_array_(define, ErrorOf(c), stride, stride, 0, 0))) return Code(c);
    return 0;
  }
  std::string Message(Env* e, Conn* c, int code) override {
    // A negative code is the driver's own mark and has no Oracle text, and before a complete Load
    // there is no call to ask with.
    if (!bound_ || code < 0) return "";
    Env* env = c ? c->env : e;
    if (!env || !env->native_error) return "";
    char text[256] = "";
    int32_t got = 0;
    // Reads the first record in the environment's error handle; the code argument does not select
    // the text, so the message must be fetched before another call replaces that record.
    error_get_(env->native_error, 1, nullptr, &got, text, sizeof text, OCI8_HTYPE_ERROR);
    text[sizeof text - 1] = 0;
    return text;
  }

 private:
  // No-data counts as a failure here, so Fetch, where it is a normal outcome, tests the return
  // codes itself.
  static bool Failed(int rc) { return rc != OCI8_SUCCESS && rc != OCI8_SUCCESS_WITH_INFO; }
  // The Oracle code of the call that just failed, from the environment's error handle.
  int Code(Conn& c) {
    int32_t code = 0;
    char text[8];
    if (error_get_(ErrorOf(c), 1, nullptr, &code, text, sizeof text, OCI8_HTYPE_ERROR) != 0 ||
        code == 0)
      return -1;
    return code;
  }
  // A count that cannot be read stays 0, as the result of the call is not looked at.
  uint32_t RowCount(Stmt& s) {
    uint32_t n = 0;
    attr_get_(StmtOf(s), OCI8_HTYPE_STMT, &n, nullptr, OCI8_ATTR_ROW_COUNT, ErrorOf(*s.conn));
    return n;
  }

  ClientLibrary library_{"oracle8drv", "OCI.DLL"};
  bool bound_ = false;
  int envs_ = 0;
  OCIInitializeFn initialize_ = nullptr;
  OCIEnvInitFn env_init_ = nullptr;
  OCIHandleAllocFn handle_alloc_ = nullptr;
  OCIHandleFreeFn handle_free_ = nullptr;
  OCITerminateFn terminate_ = nullptr;
  OCILogonFn logon_ = nullptr;
  OCILogoffFn logoff_ = nullptr;
  OCIStmtPrepareFn prepare_ = nullptr;
  OCIStmtExecuteFn execute_ = nullptr;
  OCIStmtFetchFn fetch_ = nullptr;
  OCIParamGetFn param_get_ = nullptr;
  OCIAttrGetFn attr_get_ = nullptr;
  OCIAttrSetFn attr_set_ = nullptr;
  OCIDefineByPosFn define_ = nullptr;
  OCIDefineArrayOfStructFn define_array_ = nullptr;
  OCIErrorGetFn error_get_ = nullptr;
};

// Has to be defined before g_register: objects in one source file are constructed in order, and
// Register hands out the address of this one.
Client8 g_client;

// The last entry goes with the describe_only argument that Execute honours here; Client7 ignores
// that argument and its table has null in this place.
const dbcore::DriverTraits kTraits = {
    "oracle8drv", "ORACLE8DRV", "QZRORA81", false, &DriverConnectRoutine, &GetTables,
    &GetFieldNames, true, SQL_DRIVER_COMPLETE, &SetDescribeOnly};

struct Register {
  Register() {
    SetFlavour({&g_client, "ORACLE8DRV.DLL", "8.1", false, true, false});
    // The settings file is oracle7drv's: the base name changes before anything reads it.
    report::SetLibHooks({[] {
                           report::Startup().base_name = "oracle7drv";
                           report::LoadKyqUtils();
                         },
                         [] { report::FreeKyqUtils(); }});
  }
} g_register;

}  // namespace

}  // namespace oracle

// The table has static storage, so the reference stays valid for as long as the library is loaded.
const dbcore::DriverTraits& dbcore::Traits() { return oracle::kTraits; }
