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

// A field definition: the caller's record for DslFldDef, and the records of a loaded
// definition (DslFirstFldDef, DslNextFldDef). In-process and native; design files hold its
// text form.
typedef struct FLDDEF {
  char name[20];     // the first 16 characters are used
  int32_t level;     // below 1: 1
  int32_t repeat;    // negative: 0
  int32_t type;      // DslType
  int32_t dsplen;    // display length
  int32_t decimals;  // SYOLEN; negative for a BINARY field: a decimal number of numlib
  int32_t flag;
  char* value;       // initial value as text (null: empty)
  struct FLDDEF* next;
} FLDDEF;

// The caller's header for DslRecDef.
typedef struct RecordDefHeader {
  char name[20];  // the first 16 characters are used
  int32_t repeat;
  int32_t flag;
  int32_t atr_size;
} RecordDefHeader;

// A loaded record definition (REC-NAME, REPEAT, FLAG, ATR-SIZE and its fields).
typedef struct RecordDefinition {
  char name[20];
  int32_t repeat;
  int32_t flag;
  int32_t atr_size;
  FLDDEF* last;
  FLDDEF* first;
  struct RecordDefinition* next;
  void* process_handle;  // the record handles made from it, once made
  void* shared_handle;
  char* source;          // the file or module it was read from; "" when built at run time
} RecordDefinition;

// Record handles. Kind 0: a local handle; 1: the process's handle of a definition; 2: a
// handle whose data and status bytes live in the named shared block of the record's name.
typedef struct DslHandle DslHandle;
int DslCreate(DslHandle** out, const char* name, int repeat, int atr_size, int kind);
int DslAddField(DslHandle* handle, const FLDDEF* fields, int count);
int DslBuild(DslHandle* handle);
int DslDestroy(DslHandle** handle);
int DslGetHandleEx(DslHandle** handle, const char* name, int repeat, int atr_size, int kind);
int DslGetHandle(DslHandle** handle, const char* name, int kind);
int DslIsHandle(const void* pointer);
int DslLock(DslHandle* handle);
int DslUnlock(DslHandle* handle);

// What DslGetFieldInfo tells of a field. identity points at the field, whose first bytes
// are its name, so it may stand wherever a field name is expected.
typedef struct DslFieldInfo {
  const char* identity;
  int32_t level, repeat, type, dsplen, decimals, flag, element_size, slots_per_element;
  int32_t dim_count;
  int32_t dims[8];  // the repeat of each dimension, outermost first
} DslFieldInfo;

// Subscript lists (DslSubscripts): an int32 count, then that many int32 subscripts,
// outermost first; null means none. Element counts: n elements of the field's own dimension
// from the addressed one, cut at its repeat; n <= 0 all that remain.
int DslGetFieldInfo(DslHandle* handle, const char* name, DslFieldInfo* out);
int DslGetFieldOffset(DslHandle* handle, const char* group, const char* member,
                      const int32_t* subscripts, int* offset);
int DslEnumFields(DslHandle* handle, const char* name, const char** out);
const char* DslGetParent(DslHandle* handle, const char* name);
int DslIsGroup(DslHandle* handle, const char* group, const char* member);
int DslGetStatus(DslHandle* handle, const char* name, const int32_t* subscripts, int* status,
                 int count);
int DslSetStatus(DslHandle* handle, const char* name, const int32_t* subscripts, int value,
                 int count);
void* DslGetAttribute(DslHandle* handle, const char* name, const int32_t* subscripts, void* dst,
                      int count);
int DslSetAttribute(DslHandle* handle, const char* name, const int32_t* subscripts,
                    const void* bytes, int count);
// The first field with a changed element (its subscripts into *subscripts, which must hold
// a count and 8 subscripts), or null; the change is consumed.
const char* DslGetChanged(DslHandle* handle, int32_t* subscripts, int* status);

// Values. type -1: the field's own; data is count elements of type back to back (texts of
// the field's text width); null data clears. A value the field cannot hold is refused.
int DslSetData(DslHandle* handle, const char* name, const int32_t* subscripts, const void* data,
               int type, int count);
// Into dst (null: a temporary buffer, released with DslFreeData); a STRING field copied as it
// is gets a zero byte behind its bytes.
void* DslGetData(DslHandle* handle, const char* name, const int32_t* subscripts, void* dst,
                 int type, int count);
int DslClear(DslHandle* handle, int reset);
int DslIsClrData(DslHandle* handle, const char* name, const int32_t* subscripts, int count);

// Moves count elements (<= 0: the shorter run) from one field to another, by conversion when
// they differ; into a group by matching member names. 1 when something was moved.
int DslMoveTo(DslHandle* src, const char* src_name, const int32_t* src_subs, DslHandle* dst,
              const char* dst_name, const int32_t* dst_subs, int count);
// Compares two runs of fields of the same shape as stored bytes (-1, 0 or 1 in *result).
int DslCompare(DslHandle* a, const char* a_name, const int32_t* a_subs, DslHandle* b,
               const char* b_name, const int32_t* b_subs, int count, int* result);
// Compares a STRING element with a text.
int DslCmpData(DslHandle* handle, const char* name, const int32_t* subscripts, const char* text,
               int* result);

// Array operations. The field's own subscript in the list is the start element.
int DslShiftData(DslHandle* handle, const char* name, const int32_t* subscripts, int shift);
// Moves the block of length elements from the start element in front of the element that
// stands at position (positions counted before the block is taken out).
int DslExchgData(DslHandle* handle, const char* name, const int32_t* subscripts, int position,
                 int length);

// A sort or selection key: a member of the array field's element (or the field itself).
// type, size and offset are filled by the call. Native, in-process.
typedef struct DslSortKey {
  const char* member;
  int32_t member_subscript;  // the element of the member when it is an array in the element
  int32_t descending;        // DslSortData only
  int32_t type;
  int32_t size;
  int32_t offset;            // from the start of the array field's element
} DslSortKey;
// Moves the entries of index (element numbers, entry s for position s) whose key member's
// text matches pattern to the front of the run, in their order; *count in: the run (<= 0:
// all that remain), out: the matches.
int DslSelectData(DslHandle* handle, const char* name, const int32_t* subscripts, int32_t* index,
                  int* count, DslSortKey* key, const char* pattern);
// Sorts the run by the keys (equal keys keep the order of their element numbers): the index
// entries when index is given, else the elements themselves.
int DslSortData(DslHandle* handle, const char* name, const int32_t* subscripts, int32_t* index,
                int count, DslSortKey* keys, int key_count);

int DslRecDef(RecordDefinition** out, const RecordDefHeader* header);
int DslFldDef(RecordDefinition* def, const FLDDEF* fields, int count);
// Registers def (replacing a loaded one of the same name); with a file name it is first
// written to that design file, keeping the file's other definitions and group blocks.
int DslEndDef(RecordDefinition* def, const char* file);
int DslOpenRecDef(RecordDefinition** out, const char* name);
int DslCloseRecDef(RecordDefinition** def);
RecordDefinition* DslFirstRecDef(void);
RecordDefinition* DslNextRecDef(RecordDefinition* def);
FLDDEF* DslFirstFldDef(RecordDefinition* def);
FLDDEF* DslNextFldDef(FLDDEF* field);
void* DslReset(void);

// Records sent between processes through the local message queues (libsharedmem). A
// connection is the queue client handle of LpcCreate; a queue is named after its record, and
// a message to another client's queue is addressed "<client>.<record>".
void* DslRegister(const char* server, const char* client, unsigned size);
int DslUnregister(void* connection);
int DslConnect(void* connection, const char* name, int value);
int DslDisconnect(void* connection);
int DslAddQueue(void* connection, DslHandle* handle, int count);
int DslRemoveQueue(void* connection, DslHandle* handle);
// The queue server's result; above 0 is success.
int DslSendData(void* connection, DslHandle* handle, const char* target, unsigned value,
                int wait);
// The record that received the message, or null.
DslHandle* DslRecvData(void* connection, const char* name, int wait);
// 1 a message is signalled, 2 window input waits, 0 time-out, -1 the server ended.
int DslMsgWaitFor(void* connection, unsigned ms, int pump);
void DslSleep(unsigned ms);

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
