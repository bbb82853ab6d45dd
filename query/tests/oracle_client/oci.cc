// The stand-in Oracle 8i client library (liboci.so, loaded as "OCI.DLL"): the calls of
// query/oracle/oci8.h over the SQLite sessions of standin.h. A statement is only taken at
// prepare and checked when it is executed on a service context, as the client does.
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "oci8.h"
#include "standin.h"

struct OCIEnv {
  // The handle structs open with their own handle type code. The calls below go by the type their
  // caller passes in and do not read this tag.
  int type = OCI8_HTYPE_ENV;
};
struct OCIError {
  int type = OCI8_HTYPE_ERROR;
  // Zero means no error has been recorded, and OCIErrorGet then answers OCI8_NO_DATA.
  int32_t code = 0;
  std::string message;
};
struct OCISvcCtx {
  int type = OCI8_HTYPE_SVCCTX;
  standin::Session session;
};
// Describes one select-list column. The statement owns it through OCIStmt::params and it is not
// entered in g_handles, so OCIHandleFree answers OCI8_INVALID_HANDLE for it.
struct OCIParam {
  int type = OCI8_DTYPE_PARAM;
  standin::Column column;
};
// Names a slot in the cursor's define list by statement and 1-based position. A pointer to the
// slot would go stale when OCIDefineByPos resizes that vector.
struct OCIDefine {
  OCIStmt* stmt;
  uint32_t position;
};
struct OCIStmt {
  int type = OCI8_HTYPE_STMT;
  standin::Cursor cursor;
  // Set by a successful execute and cleared by prepare and describe. OCIStmtFetch refuses to run
  // while it is false.
  bool executed = false;
  // Held by unique_ptr so that the addresses given to callers stay put as the vectors grow. They
  // remain valid until the next prepare or until the statement is freed.
  std::vector<std::unique_ptr<OCIParam>> params;
  std::vector<std::unique_ptr<OCIDefine>> defines;
};

namespace {

// Environment, error, statement and service handles that are currently alive. A handle is added
// when created and erased before it is deleted, so a stale pointer can be refused by address
// without being read.
std::set<void*> g_handles;

// Records the error for a later OCIErrorGet. A null handle is accepted, and the caller then gets
// only the return code.
int Fail(OCIError* e, int code, const std::string& message) {
  if (e) {
    e->code = code;
    e->message = message;
  }
  return OCI8_ERROR;
}

// The error handle keeps the last error until the next one.
int Ok(OCIError*) { return OCI8_SUCCESS; }

// The index of the matching word is the OCI statement type code, so the order of the table
// matters. Blanks and opening parentheses are skipped and case is ignored: " (SELECT 1" is matched
// from offset 2 and gives 1. Text that is blank or starts with no listed word gives 0.
uint16_t StatementType(const std::string& text) {
  static const char* const words[] = {"", "select", "update", "delete", "insert",
                                      "create", "drop", "alter", "begin", "declare"};
  size_t b = text.find_first_not_of(" \t\r\n(");
  if (b == std::string::npos) return 0;
  // Starts at 1 because the empty word at index 0 would match any text.
  for (uint16_t i = 1; i < 10; ++i)
    if (strncasecmp(text.c_str() + b, words[i], strlen(words[i])) == 0) return i;
  // A query may open with a WITH clause, which has no code of its own and counts as a select.
  if (strncasecmp(text.c_str() + b, "with", 4) == 0) return OCI8_STMT_SELECT;
  return 0;
}

}  // namespace

// C linkage keeps the names unmangled and default visibility exports them, so they can be looked
// up by name in the loaded library.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int OCIInitialize(uint32_t, void*, void* (*)(void*, size_t), void* (*)(void*, void*, size_t),
                         void (*)(void*, void*)) {
  return OCI8_SUCCESS;
}

EXPORT int OCITerminate(uint32_t) { return OCI8_SUCCESS; }

EXPORT int OCIEnvInit(OCIEnv** env, uint32_t, size_t, void**) {
  *env = new OCIEnv;
  // The environment must be registered here, since OCIHandleAlloc accepts only a registered
  // parent.
  g_handles.insert(*env);
  return OCI8_SUCCESS;
}

EXPORT int OCIHandleAlloc(const void* parent, void** handle, uint32_t type, size_t, void**) {
  if (!g_handles.count(const_cast<void*>(parent))) return OCI8_INVALID_HANDLE;
  if (type == OCI8_HTYPE_ERROR) {
    *handle = new OCIError;
  } else if (type == OCI8_HTYPE_STMT) {
    *handle = new OCIStmt;
  } else {
    return OCI8_ERROR;
  }
  g_handles.insert(*handle);
  return OCI8_SUCCESS;
}

EXPORT int OCIHandleFree(void* handle, uint32_t type) {
  // Erasing first makes a second free of the same pointer return OCI8_INVALID_HANDLE instead of
  // deleting it twice.
  if (!g_handles.erase(handle)) return OCI8_INVALID_HANDLE;
  // The handle arrives as void*, so the type passed must be the one it was allocated with for the
  // right destructor to run.
  switch (type) {
    case OCI8_HTYPE_ENV: delete static_cast<OCIEnv*>(handle); break;
    case OCI8_HTYPE_ERROR: delete static_cast<OCIError*>(handle); break;
    case OCI8_HTYPE_STMT: {
      auto* s = static_cast<OCIStmt*>(handle);
      standin::Close(s->cursor);
      delete s;
      break;
    }
    default: return OCI8_ERROR;
  }
  return OCI8_SUCCESS;
}

EXPORT int OCILogon(OCIEnv*, OCIError* error, OCISvcCtx** service, const char* user,
                    uint32_t user_length, const char* password, uint32_t password_length,
                    const char* database, uint32_t database_length) {
  // Owned locally until the logon succeeds. On failure the context is destroyed, nothing is
  // registered and *service is left unwritten.
  auto svc = std::make_unique<OCISvcCtx>();
  std::string message;
  int code = standin::Logon(svc->session, std::string(user, user_length),
                            std::string(password, password_length),
                            std::string(database, database_length), &message);
  if (code) return Fail(error, code, message);
  *service = svc.release();
  g_handles.insert(*service);
  return Ok(error);
}

EXPORT int OCILogoff(OCISvcCtx* service, OCIError* error) {
  if (!g_handles.erase(service)) return OCI8_INVALID_HANDLE;
  standin::Logoff(service->session);
  delete service;
  return Ok(error);
}

// Drops everything tied to the previous text, including descriptors and defines already handed
// out. The parse result is ignored here, so a bad statement still prepares successfully and its
// error appears at describe or execute.
EXPORT int OCIStmtPrepare(OCIStmt* stmt, OCIError* error, const char* text, uint32_t length,
                          uint32_t, uint32_t) {
  if (!g_handles.count(stmt)) return OCI8_INVALID_HANDLE;
  std::string message;
  stmt->cursor.session = nullptr;
  stmt->executed = false;
  stmt->params.clear();
  stmt->defines.clear();
  standin::Parse(stmt->cursor, std::string(text, length), &message);
  return Ok(error);
}

EXPORT int OCIStmtExecute(OCISvcCtx* service, OCIStmt* stmt, OCIError* error, uint32_t iterations,
                          uint32_t, const void*, void*, uint32_t mode) {
  if (!g_handles.count(stmt) || !g_handles.count(service)) return OCI8_INVALID_HANDLE;
  standin::Cursor& c = stmt->cursor;
  std::string message;
  // The cursor points at the session inside the service context. Running on a different service
  // closes the cursor before it is attached to the new session, while repeated runs on the same
  // one keep it as it is.
  if (c.session != &service->session) {
    standin::Close(c);
    c.session = &service->session;
  }
  // Zero iterations are valid for a query, which can be executed first and fetched later, and for
  // a describe. An UPDATE with iterations 0 and no describe flag gets ORA-24333.
  bool query = standin::IsQuery(c);
  if (!query && iterations == 0 && !(mode & OCI8_DESCRIBE_ONLY))
    return Fail(error, 24333, "ORA-24333: zero iteration count");
  if (mode & OCI8_DESCRIBE_ONLY) {
    standin::Trace("DESCRIBE");
    // Parses again now that a session is attached, and this time reports the error. The statement
    // is not run, so a fetch needs a real execute first.
    if (int code = standin::Parse(c, c.text, &message)) return Fail(error, code, message);
    stmt->executed = false;
    return Ok(error);
  }
  standin::Trace("EXECUTE");
  if (int code = standin::Execute(c, &message)) return Fail(error, code, message);
  stmt->executed = true;
  if (mode & OCI8_COMMIT_ON_SUCCESS) standin::Commit(service->session);
  return Ok(error);
}

EXPORT int OCIStmtFetch(OCIStmt* stmt, OCIError* error, uint32_t rows, uint16_t, uint32_t) {
  if (!g_handles.count(stmt)) return OCI8_INVALID_HANDLE;
  if (!stmt->executed)
    return Fail(error, standin::kNotExecuted, "ORA-24338: statement handle not executed");
  // Fetching zero rows cancels the cursor: it is marked done, but the statement still counts as
  // executed.
  if (rows == 0) {
    stmt->cursor.done = true;  // cancelled
    return Ok(error);
  }
  std::string message;
  uint32_t got = 0;
  int code = standin::Fetch(stmt->cursor, rows, &got, &message);
  // The end of the data has its own return code and must be tested before the general error
  // branch, which would record it as an error.
  if (code == standin::kNoData) {
    Ok(error);
    return OCI8_NO_DATA;
  }
  if (code) return Fail(error, code, message);
  return Ok(error);
}

EXPORT int OCIParamGet(const void* handle, uint32_t, OCIError* error, void** param,
                       uint32_t position) {
  auto* stmt = static_cast<OCIStmt*>(const_cast<void*>(handle));
  if (!g_handles.count(stmt)) return OCI8_INVALID_HANDLE;
  auto p = std::make_unique<OCIParam>();
  std::string message;
  // Whatever the reason Describe fails, the caller sees ORA-24334, and the new descriptor is
  // dropped without being stored.
  if (standin::Describe(stmt->cursor, static_cast<int>(position), &p->column, &message))
    return Fail(error, 24334, "ORA-24334: no descriptor for this position");
  *param = p.get();
  stmt->params.push_back(std::move(p));
  return Ok(error);
}

// The width written through value depends on the attribute, so the caller must supply matching
// storage: for example 16 bits for the statement type, 32 for the row count and 8 for the scale.
EXPORT int OCIAttrGet(const void* handle, uint32_t type, void* value, uint32_t* size,
                      uint32_t attribute, OCIError* error) {
  if (type == OCI8_HTYPE_STMT) {
    auto* stmt = static_cast<OCIStmt*>(const_cast<void*>(handle));
    if (!g_handles.count(stmt)) return OCI8_INVALID_HANDLE;
    switch (attribute) {
      case OCI8_ATTR_STMT_TYPE:
        *static_cast<uint16_t*>(value) = StatementType(stmt->cursor.text);
        return Ok(error);
      case OCI8_ATTR_ROW_COUNT:
        *static_cast<uint32_t*>(value) = stmt->cursor.rows_processed;
        return Ok(error);
      case OCI8_ATTR_PARAM_COUNT:
        *static_cast<uint32_t*>(value) = static_cast<uint32_t>(standin::ColumnCount(stmt->cursor));
        return Ok(error);
      default:
        return Fail(error, 24315, "ORA-24315: illegal attribute type");
    }
  }
  if (type != OCI8_DTYPE_PARAM) return OCI8_INVALID_HANDLE;
  const standin::Column& c = static_cast<const OCIParam*>(handle)->column;
  switch (attribute) {
    case OCI8_ATTR_DATA_TYPE: *static_cast<uint16_t*>(value) = static_cast<uint16_t>(c.type); break;
    case OCI8_ATTR_DATA_SIZE: *static_cast<uint16_t*>(value) = static_cast<uint16_t>(c.size); break;
    case OCI8_ATTR_DISP_SIZE:
      *static_cast<uint16_t*>(value) = static_cast<uint16_t>(c.display);
      break;
    case OCI8_ATTR_PRECISION:
      *static_cast<int16_t*>(value) = static_cast<int16_t>(c.precision);
      break;
    case OCI8_ATTR_SCALE: *static_cast<int8_t*>(value) = static_cast<int8_t>(c.scale); break;
    case OCI8_ATTR_IS_NULL: *static_cast<uint8_t*>(value) = c.nullable ? 1 : 0; break;
    // Returns a pointer into the descriptor's own string, not a copy, so it lasts only as long as
    // the descriptor. This is the only attribute that fills in size.
    case OCI8_ATTR_NAME:
      *static_cast<const char**>(value) = c.name.c_str();
      if (size) *size = static_cast<uint32_t>(c.name.size());
      break;
    default:
      return Fail(error, 24315, "ORA-24315: illegal attribute type");
  }
  return Ok(error);
}

// Checks the handle, then accepts any attribute without storing it.
EXPORT int OCIAttrSet(void* handle, uint32_t, void*, uint32_t, uint32_t, OCIError* error) {
  if (!g_handles.count(handle)) return OCI8_INVALID_HANDLE;
  return Ok(error);
}

EXPORT int OCIDefineByPos(OCIStmt* stmt, OCIDefine** define, OCIError* error, uint32_t position,
                          void* value, int32_t size, uint16_t, void* indicator, uint16_t*,
                          uint16_t*, uint32_t) {
  if (!g_handles.count(stmt)) return OCI8_INVALID_HANDLE;
  if (position < 1) return Fail(error, 1007, "ORA-01007: variable not in select list");
  auto& defines = stmt->cursor.defines;
  // Columns may be defined in any order. Defining position 3 first makes three slots, fills index
  // 2 and leaves the other two blank.
  if (defines.size() < position) defines.resize(position);
  // Only the addresses are kept, so the caller's buffers must outlive the fetches that fill them.
  // Both skips start at 0, so defining a position again discards strides set earlier by
  // OCIDefineArrayOfStruct.
  defines[position - 1] = {value, size, static_cast<int16_t*>(indicator), 0, 0};
  stmt->defines.push_back(std::make_unique<OCIDefine>(OCIDefine{stmt, position}));
  *define = stmt->defines.back().get();
  return Ok(error);
}

// Sets the distances between successive rows' values and indicators for a column. It needs the
// define handle from OCIDefineByPos, and so must follow that call.
EXPORT int OCIDefineArrayOfStruct(OCIDefine* define, OCIError* error, uint32_t value_skip,
                                  uint32_t indicator_skip, uint32_t, uint32_t) {
  auto& d = define->stmt->cursor.defines[define->position - 1];
  d.value_skip = value_skip;
  d.indicator_skip = indicator_skip;
  return Ok(error);
}

EXPORT int OCIErrorGet(void* handle, uint32_t record, char* state, int32_t* code, char* text,
                       uint32_t size, uint32_t) {
  auto* e = static_cast<OCIError*>(handle);
  if (!g_handles.count(e)) return OCI8_INVALID_HANDLE;
  // Only one error is kept, so record 2 and above report no data, which ends a caller's loop over
  // the records.
  if (record != 1 || e->code == 0) return OCI8_NO_DATA;
  if (state) state[0] = 0;
  if (code) *code = e->code;
  // The message is cut to fit size and is always terminated.
  if (text && size) snprintf(text, size, "%s", e->message.c_str());
  return OCI8_SUCCESS;
}
