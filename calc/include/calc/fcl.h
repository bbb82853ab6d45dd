// The flat interface of the formula libraries (calclib: numbers as doubles; calcmpl: numbers
// as decimal text). extern "C", 16-bit statuses, Shift-JIS texts. The form engine and the
// report-writer runtime bind these five functions by name.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Value types, one bit each; the same numbers serve as masks (31 = any type).
enum {
  FCL_TYPE_C = 1,   // text, NUL-terminated, at most 512 bytes
  FCL_TYPE_N = 2,   // calclib: 8-byte little-endian double
  FCL_TYPE_B = 4,   // one byte 0 or 1
  FCL_TYPE_T = 8,   // HHMMSS, NUL-terminated
  FCL_TYPE_D = 16,  // YYYYMMDD, NUL-terminated
};

// Statuses of FCLCOMPILE and FCLEXECUTE.
enum {
  FCL_OK = 0,
  FCL_E_SYNTAX = 1001,
  FCL_E_FUNCTION = 1002,
  FCL_E_TYPE = 1003,
  FCL_E_TEXT_LONG = 1004,
  FCL_E_FIELD = 1005,
  FCL_E_LIMIT = 1006,
  FCL_E_CODE = 1007,
  FCL_E_NODES = 1008,
};

// The library never writes more than this many bytes into the code buffer of FCLCOMPILE or
// the result buffer of FCLEXECUTE: the form engine passes 512-byte buffers. A formula whose
// code would be longer is refused with 1006; a result value longer (a text above 510 bytes)
// with 1004.
#define FCL_CALLER_BUFFER 512
// The callback's value buffer holds at least this many bytes.
#define FCL_ANSWER_BUFFER 518

// Scan modes: when an aggregate scans a field, the callback's first argument points to one
// of these instead of the caller's context.
enum { FCL_SCAN_REPEATS = 1, FCL_SCAN_RUNNING = 2, FCL_SCAN_QUESTION = 3 };

// context: the caller's pointer, or a pointer to an int32 scan mode. value: null for a type
// query. type: in 0x20 (bracketed name) / 0x40 (plain name); out the answer's type word.
typedef int16_t (*FclCallback)(void* context, const char* name, void* value, uint16_t* type);

uint16_t FCLCOMPILE(FclCallback callback, void* context, const char* text, unsigned char* code,
                    uint16_t* length);
uint16_t FCLEXECUTE(FclCallback callback, void* context, const unsigned char* code,
                    unsigned char* result);
int FCLINIT(FclCallback callback, int* function);
int FCLDEBUG(int flag);
int FCLMODE(void);

#ifdef __cplusplus
}
#endif
