// librecordstore.so (the Dsl family): field types and string modes, the store's settings and
// stored texts, the path helpers and the Shift-JIS string utilities. extern "C", Shift-JIS
// texts; 1 or a pointer on success, 0 or null on failure.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Field types (DslType).
enum {
  DSL_GROUP = 0, DSL_BINARY, DSL_STRING, DSL_FLOAT, DSL_DOUBLE, DSL_EXTEND, DSL_SMALL,
  DSL_USMALL, DSL_SHORT, DSL_USHORT, DSL_LONG, DSL_ULONG
};

// Start and end of the library (run by the first call and the unload anyway).
int DslInit(void);
int DslMain(void);
int DslExit(void);
int WEP(int reserved);

const char* DslGetTypeName(int type);
int DslGetTypeID(const char* name);
// 0: blank-padded strings (returns the fill byte 32); any other value: zero-terminated (0).
int DslStrMode(int mode);
int DslStrLenZ(const char* text, int limit);
int DslStrLen(const char* text);
void DslStrCpyZ(char* dst, int dst_len, const char* src, int src_len);
int DslStrCmpZ(const char* a, int a_len, const char* b, int b_len);
int DslStrCmp(const char* a, const char* b);
void DslFreeData(void* buffer);

// Settings: lists of zero-terminated texts ended by an empty one.
const char* DslGetFileDir(void);
const char* DslGetFileType(void);
const char* DslGetLogFile(void);
// The text a module stores (null: the running program), in a new buffer; null when none.
char* DslLoadResource(const char* module);
int DslWriteResource(const char* module, const char* source);
void DslFreeResource(char* buffer);

// Path helpers (both separators split; double-byte characters are stepped over whole).
// Outputs hold at least 3 (drive) and 256 bytes.
void _jsplitpath(const char* path, char* drive, char* dir, char* name, char* ext);
void GetHomeDir(const char* path, char* out);

// String utilities.
char Casc_bin(const char* text, int n);
short Sasc_short(const char* text, int n);
int32_t Lasc_long(const char* text, int n);
char* Plong_asc(int32_t value, char* dst, int n);
void Vstr_copy(char* dst, const char* src, int n);
void Vhan_zen(const char* src, char* dst, int n);
int Sstr_check(int mode, const char* text, int n);
int Schr_check(const char* text, int index);
char* Pspc_cut(int mode, char* text);
char* Pkana_cnv(int direction, const char* half, const char* full);
char* AppendStr(char* dst, const char* src);
char* DeleteStr(char* text, int p, int n);
char* CopyStr(char* dst, const char* src, int p, int n);
char* InsertStr(const char* inserted, char* text, int p);
int Like(const char* pattern, const char* text);

#ifdef __cplusplus
}
#endif
