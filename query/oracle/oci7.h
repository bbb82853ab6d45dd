// The calls of the Oracle 7 client library ("OCIW32.DLL") that oracle7drv makes, declared
// here from what the driver needs of them; the library is loaded at run time and each call
// bound by name. The data areas are the caller's memory, read and written by the client: the
// driver looks only at a cursor's return code and rows-processed count.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A cursor data area, and (with the same layout) the logon data area of a connection.
typedef struct Oci7Cursor {
  int16_t v2_code;     // the code in Oracle 6 numbering
  uint16_t sql_function;
  uint32_t rows_processed;
  uint16_t parse_offset;
  uint8_t function_code;
  uint8_t reserved1;
  uint16_t code;       // the return code of the last call on the area
  uint8_t reserved[50];
} Oci7Cursor;
typedef Oci7Cursor Oci7Logon;

// The host data area of a logon.
typedef struct Oci7Host {
  uint8_t data[256];
} Oci7Host;

#ifdef __cplusplus
static_assert(sizeof(Oci7Cursor) == 64, "cursor data area");
#endif

// Codes the driver tells apart.
enum {
  OCI7_NO_DATA = 1403,          // no more rows
  OCI7_NOT_IN_SELECT_LIST = 1007,  // a describe past the last select-list item
};

// External types of a define.
enum {
  OCI7_EXT_INTEGER = 3,
  OCI7_EXT_FLOAT = 4,
  OCI7_EXT_STRING = 5,  // zero-terminated text
  OCI7_EXT_DEFAULT = 10,
  OCI7_EXT_RAW = 23,
  OCI7_EXT_UNSIGNED = 68,
};

typedef int (*Oci7InitFn)(uint32_t mode);
typedef int (*Oci7LogonFn)(Oci7Logon* lda, Oci7Host* hda, const char* user, int user_length,
                           const char* password, int password_length, const char* connect,
                           int connect_length, uint32_t mode);
typedef int (*Oci7LogoffFn)(Oci7Logon* lda);
typedef int (*Oci7OpenFn)(Oci7Cursor* cursor, Oci7Logon* lda, const char* unused1, int unused2,
                          int unused3, const char* unused4, int unused5);
typedef int (*Oci7CursorFn)(Oci7Cursor* cursor);  // close, cancel, execute
typedef int (*Oci7ParseFn)(Oci7Cursor* cursor, const char* text, int32_t length, int deferred,
                           uint32_t language);
typedef int (*Oci7ExecFetchFn)(Oci7Cursor* cursor, uint32_t rows, int cancel, int exact);
typedef int (*Oci7FetchFn)(Oci7Cursor* cursor, int rows);
typedef int (*Oci7DescribeFn)(Oci7Cursor* cursor, int position, int32_t* db_size, int16_t* db_type,
                              char* name, int32_t* name_length, int32_t* display_size,
                              int16_t* precision, int16_t* scale, int16_t* nullable);
typedef int (*Oci7DefineFn)(Oci7Cursor* cursor, int position, void* buffer, int size, int type,
                            int scale, int16_t* indicator, const char* format, int format_length,
                            int format_type, uint16_t* length, uint16_t* column_code);
typedef int (*Oci7DefineSkipFn)(Oci7Cursor* cursor, uint8_t opcode, int position, void* buffer,
                                int32_t size, int type, int scale, int16_t* indicator,
                                const char* format, int32_t format_length, int format_type,
                                uint16_t* length, uint16_t* column_code, int32_t value_skip,
                                int32_t indicator_skip, int32_t length_skip, int32_t code_skip);
typedef int (*Oci7LogonCallFn)(Oci7Logon* lda);  // commit, rollback
typedef int (*Oci7MessageFn)(Oci7Logon* lda, int16_t code, char* text, int size);

// The names the calls are bound by, in the client library.
#define OCI7_INIT "opinit"
#define OCI7_LOGON "olog"
#define OCI7_LOGOFF "ologof"
#define OCI7_OPEN "oopen"
#define OCI7_CLOSE "oclose"
#define OCI7_CANCEL "ocan"
#define OCI7_PARSE "oparse"
#define OCI7_EXECUTE "oexec"
#define OCI7_EXEC_FETCH "oexfet"
#define OCI7_FETCH "ofen"
#define OCI7_DESCRIBE "odescr"
#define OCI7_DEFINE "odefin"
#define OCI7_DEFINE_SKIP "odefinps"
#define OCI7_COMMIT "ocom"
#define OCI7_ROLLBACK "orol"
#define OCI7_MESSAGE "oerhms"

#ifdef __cplusplus
}
#endif
