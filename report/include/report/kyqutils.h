// The query-utilities library ("KYQUTILS.DLL") and its wrappers. The library is outside the
// system and does not exist on Linux, so every wrapper normally takes its fallback: the plain
// call it resembles (profile files, files, folders) or a fixed answer. Boxes become log
// lines: a message box answers as dismissed, a logon or input box as cancelled, a progress
// box is never cancelled.
#pragma once
#include <cstdint>

namespace report {

using VtHandle = void*;
// CreateFile's failure value.
inline VtHandle const kVtInvalidHandle = reinterpret_cast<VtHandle>(static_cast<intptr_t>(-1));

// CreateFile arguments the fallback understands.
enum : uint32_t {
  kVtGenericRead = 0x80000000u,
  kVtGenericWrite = 0x40000000u,
  kVtCreateNew = 1,
  kVtCreateAlways = 2,
  kVtOpenExisting = 3,
  kVtOpenAlways = 4,
  kVtTruncateExisting = 5,
  kVtFileBegin = 0,
  kVtFileCurrent = 1,
  kVtFileEnd = 2,
};

// The 43 names, bound in this order.
inline constexpr int kKyqUtilsEntries = 43;
extern const char* const kKyqUtilsNames[kKyqUtilsEntries];

int LoadKyqUtils();
int LoadKyqUtilsFrom(const char* name);  // tests stand a library of their own in
void FreeKyqUtils();

int CallVtInitRemote(void* p);
int CallVtIsRemoteMode();
int CallVtMessageBox(void* owner, const char* text, const char* caption, unsigned type);
int CallVtMessageBeep(unsigned type);
// The value buffer every caller of the input box gives it (its default in, the typed value
// out, with the zero); the last argument is the caller's type letter.
inline constexpr int kVtInputBoxValueBytes = 256;
int CallVtInputBox(void* owner, const char* caption, const char* prompt, char* value, int type);
// The room of the user, password and database buffers that every caller of the logon box
// gives at least (the ODBC driver's user and password).
inline constexpr int kVtLogonBoxFieldBytes = 64;
int CallVtLogonBox(void* owner, const char* caption, char* user, char* password, char* database,
                   const char* database_list, int flags);
int CallVtShowProgressBox(void* owner);
void CallVtHideProgressBox();
void CallVtPaintProgressBox();
int CallVtSetProgressCaption(const char* text);
int CallVtSetProgressMinMax(int minimum, int maximum);
int CallVtSetProgressPosition(int position, int mode);
int CallVtSetProgressMessage(const char* text);
int CallVtIsProgressBreak();
unsigned CallVtGetPrivateProfileInt(const char* section, const char* key, int def,
                                    const char* file);
unsigned CallVtGetPrivateProfileString(const char* section, const char* key, const char* def,
                                       char* buffer, unsigned size, const char* file);
unsigned CallVtGetPrivateProfileSection(const char* section, char* buffer, unsigned size,
                                        const char* file);
unsigned CallVtGetPrivateProfileSectionNames(char* buffer, unsigned size, const char* file);
int CallVtWritePrivateProfileString(const char* section, const char* key, const char* value,
                                    const char* file);
int CallVtWritePrivateProfileSection(const char* section, const char* text, const char* file);
int CallVtCloseHandle(VtHandle handle);
VtHandle CallVtCreateFile(const char* name, uint32_t access, uint32_t sharing, void* security,
                          uint32_t disposition, uint32_t flags, VtHandle templ);
int CallVtReadFile(VtHandle handle, void* buffer, uint32_t count, uint32_t* done, void* overlapped);
int CallVtWriteFile(VtHandle handle, const void* buffer, uint32_t count, uint32_t* done,
                    void* overlapped);
uint32_t CallVtGetFileSize(VtHandle handle, uint32_t* high);
uint32_t CallVtSetFilePointer(VtHandle handle, int32_t distance, int32_t* high, uint32_t method);
int CallVtSetEndOfFile(VtHandle handle);
int CallVtDeleteFile(const char* name);
uint32_t CallVtGetTempPath(uint32_t size, char* buffer);
uint32_t CallVtGetTempFileName(const char* folder, const char* prefix, uint32_t unique,
                               char* buffer);
uint32_t CallVtGetWindowsDirectory(char* buffer, uint32_t size);
uint32_t CallVtGetSystemDirectory(char* buffer, uint32_t size);
int CallVtDebugInit(void* a);
void CallVtDebugQuit(void* a, void* b);
int CallVtDebugOutput(void* a, void* b, void* c);
int CallPwCreate(void* a, void* b, void* c, void* d, void* e, void* f, void* g);
int CallPwDestroy(void* a);
int CallPwExecute(void* a, void* b);
int CallPwSetPageImage(void* a, void* b, void* c, void* d, void* e);
int CallPwSetEditImage(void* a, void* b, void* c, void* d, void* e, void* f, void* g);
int CallPwGetPrintFlag(void* a, void* b);

}  // namespace report
