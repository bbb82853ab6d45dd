// The calls of the Oracle 8i client library ("OCI.DLL") that oracle8drv makes, declared here
// from what the driver needs of them; the library is loaded at run time and each call bound by
// name. Handles are the client's own, opaque to the driver.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Gives a driver the handle types, constants and function-pointer types it needs to call a client
// library bound at run time. The handles are incomplete types, so the driver can hold and pass
// pointers to them but cannot look inside or create them itself. An environment is the parent of
// the error and statement handles, a logon yields the service context, and a statement is
// prepared, executed, described and fetched through these. Each signature has to agree with the
// library's, since looking a call up by name checks nothing about its arguments.
typedef struct OCIEnv OCIEnv;
typedef struct OCIError OCIError;
typedef struct OCISvcCtx OCISvcCtx;
typedef struct OCIStmt OCIStmt;
typedef struct OCIDefine OCIDefine;
typedef struct OCIParam OCIParam;

// Return codes.
enum { OCI8_SUCCESS = 0, OCI8_SUCCESS_WITH_INFO = 1, OCI8_NO_DATA = 100, OCI8_ERROR = -1,
       OCI8_INVALID_HANDLE = -2 };

// Modes.
enum { OCI8_DEFAULT = 0, OCI8_DESCRIBE_ONLY = 0x10, OCI8_COMMIT_ON_SUCCESS = 0x20 };
enum { OCI8_NTV_SYNTAX = 1, OCI8_FETCH_NEXT = 2 };

// Handle and descriptor types.
enum { OCI8_HTYPE_ENV = 1, OCI8_HTYPE_ERROR = 2, OCI8_HTYPE_SVCCTX = 3, OCI8_HTYPE_STMT = 4,
       OCI8_DTYPE_PARAM = 53 };

// Attributes.
enum {
  // OCIAttrGet writes through an untyped pointer, so the variable must have the width of the
  // attribute: the driver reads sizes and types into 16 bits, scale into 8, and row and column
  // counts into 32.
  OCI8_ATTR_DATA_SIZE = 1,
  OCI8_ATTR_DATA_TYPE = 2,
  OCI8_ATTR_DISP_SIZE = 3,
  OCI8_ATTR_NAME = 4,
  OCI8_ATTR_PRECISION = 5,
  OCI8_ATTR_SCALE = 6,
  OCI8_ATTR_IS_NULL = 7,
  OCI8_ATTR_TYPE_NAME = 8,
  OCI8_ATTR_ROW_COUNT = 9,
  OCI8_ATTR_PREFETCH_ROWS = 11,
  OCI8_ATTR_PREFETCH_MEMORY = 13,
  OCI8_ATTR_PARAM_COUNT = 18,
  OCI8_ATTR_STMT_TYPE = 24,
};
enum { OCI8_STMT_SELECT = 1 };

typedef int (*OCIInitializeFn)(uint32_t mode, void* context, void* (*alloc)(void*, size_t),
                               void* (*realloc)(void*, void*, size_t), void (*free)(void*, void*));
typedef int (*OCIEnvInitFn)(OCIEnv** env, uint32_t mode, size_t extra, void** user_memory);
typedef int (*OCIHandleAllocFn)(const void* parent, void** handle, uint32_t type, size_t extra,
                                void** user_memory);
typedef int (*OCIHandleFreeFn)(void* handle, uint32_t type);
typedef int (*OCITerminateFn)(uint32_t mode);
typedef int (*OCILogonFn)(OCIEnv* env, OCIError* error, OCISvcCtx** service, const char* user,
                          uint32_t user_length, const char* password, uint32_t password_length,
                          const char* database, uint32_t database_length);
typedef int (*OCILogoffFn)(OCISvcCtx* service, OCIError* error);
typedef int (*OCIStmtPrepareFn)(OCIStmt* stmt, OCIError* error, const char* text, uint32_t length,
                                uint32_t language, uint32_t mode);
typedef int (*OCIStmtExecuteFn)(OCISvcCtx* service, OCIStmt* stmt, OCIError* error,
                                uint32_t iterations, uint32_t row_offset, const void* snap_in,
                                void* snap_out, uint32_t mode);
// With rows at 0 the call fetches nothing and cancels the cursor, which is how the driver's Cancel
// uses it.
typedef int (*OCIStmtFetchFn)(OCIStmt* stmt, OCIError* error, uint32_t rows, uint16_t orientation,
                              uint32_t mode);
typedef int (*OCIParamGetFn)(const void* handle, uint32_t type, OCIError* error, void** param,
                             uint32_t position);
// The size is filled for attributes that return text, whose pointer need not lead to a
// zero-terminated string; for fixed-width values the driver passes null.
typedef int (*OCIAttrGetFn)(const void* handle, uint32_t type, void* value, uint32_t* size,
                            uint32_t attribute, OCIError* error);
typedef int (*OCIAttrSetFn)(void* handle, uint32_t type, void* value, uint32_t size,
                            uint32_t attribute, OCIError* error);
// The define handle comes back through the second argument and is what OCIDefineArrayOfStructFn
// needs, so strides can only be set after this call.
typedef int (*OCIDefineByPosFn)(OCIStmt* stmt, OCIDefine** define, OCIError* error,
                                uint32_t position, void* value, int32_t size, uint16_t type,
                                void* indicator, uint16_t* length, uint16_t* code, uint32_t mode);
typedef int (*OCIDefineArrayOfStructFn)(OCIDefine* define, OCIError* error, uint32_t value_skip,
                                        uint32_t indicator_skip, uint32_t length_skip,
                                        uint32_t code_skip);
typedef int (*OCIErrorGetFn)(void* handle, uint32_t record, char* state, int32_t* code, char* text,
                             uint32_t size, uint32_t type);

#ifdef __cplusplus
}
#endif
