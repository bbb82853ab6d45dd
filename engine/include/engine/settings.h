// Services every engine part and writer shares: device-unit conversions with their rounding,
// the form search path (registry first, then QZREPORT.INI), the registry-or-ini profile read,
// and Shift-JIS-aware path and case helpers.
#pragma once
#include <cstddef>
#include <string>

#include "abi/form_units.h"
#include "engine/engine_limits.h"

namespace engine {

// --- Units ---------------------------------------------------------------------------
// Character size (tenths of a point) to the width of a full-width character (flag != 0) or
// of a half-width cell (flag 0), truncated toward zero. ConvFormTo400 is abi/form_units.h's,
// shared with the writers.
int ConvFormTo300(int v, int flag);
int ConvFormTo240(int v, int flag);
// 1/400 inch to device units, through a single-precision quotient and RoundOff.
int Conv400To300(int v);
int Conv400To240(int v);
int Conv400To120(int v);
// 1/240 and 1/120 inch back to 1/400 inch, rounded the same way (NPDL's form texts).
int Conv240To400(int v);
int Conv120To400(int v);
// Millimetres (or tenths) to dots.
int MmTo400(int v);
int Mm10To400(int v);
int MmTo300(int v);
int MmTo180(int v);
int MmTo160(int v);
int MmTo120(int v);
// Magnitude rounded half up, sign kept: 2.5 -> 3, -2.5 -> -3, 2.49 -> 2. Saturates at the
// int range (a NaN gives 0).
int RoundOff(float x);
// part 0: integer part of |a / b|, part 1: fractional part x 100000 (truncated); both with
// the sign of a / b. 0 when b is 0.
int DivIntFrac(int a, int b, int part);
// Both parts of one division (the pitch of every field needs both).
void DivIntFrac(int a, int b, int* whole, int* frac);

// --- Settings ------------------------------------------------------------------------
// The settings file of the engine's own sections.
inline constexpr char kIni[] = "QZREPORT.INI";
enum class Hive { CurrentUser, LocalMachine };
// [Memory] EscapeBuffLen held to kMinEscapeBuff..kMaxEscapeBuff (engine_limits.h): every
// print buffer is sized through it, so no record outgrows its 2-byte count.
int ReadEscapeBuffLen();
// The value key of registry key "SOFTWARE\QNT\Paxmere for Report\<section>" in hive; when the
// key or value is missing: for LocalMachine section/key of the ini file, for CurrentUser the
// default. Copies at most size - 1 bytes (always terminated) and returns the length.
int KyGetPrivateProfileString(const char* section, const char* key, const char* def, char* out,
                              int size, const char* ini, Hive hive);

// Codes of GetSearchPath.
enum : int {
  kSearchNotUsed = 0,
  kSearchAsGiven = 1,
  kSearchCurrentDir = 2,
  kSearchEntry = 100,  // + entry index
  kSearchNotFound = -1,
  kSearchWildcard = -2,
};
constexpr int kSearchPathText = 511;  // bytes of the joined path text kept
// The path to open for name (name itself, or a candidate valid until the next call) and the
// code. [SearchPath] Used and the search-path table are read on first use and kept
// (ResetSearchPath forgets them).
// A name found is remembered for the job and not searched for again while its file opens
// (ForgetSearchResults forgets, at every InitPrinter; ResetSearchPath too).
const char* GetSearchPath(const char* name, int* code);
void ResetSearchPath();
void ForgetSearchResults();

// --- Text helpers --------------------------------------------------------------------
// Splits a Windows path: drive "C:", folder up to the last "\" (never a trail byte), name up
// to the last ".", extension from it. Any output may be null; each gets at most its size-1.
// path is read while the outputs are written: it must not be the text of one of them.
void SplitPath(const char* path, std::string* drive, std::string* folder, std::string* name,
               std::string* ext);
// 1 when the file opens for reading (Windows path, case-insensitive lookup), else logs and 0.
int FileCanOpen(const char* path);
// The local path a Windows-style name opens as (backslashes, case-insensitive match).
std::string LocalFilePath(const char* path);
void StrUpperAscii(char* text);
void StrUpperMB(char* text);
// Overwrites the first n bytes with blanks, a full-width blank where a double-byte
// character begins (a lone lead byte at the end of the range gets a single blank).
void BlankOutMB(char* text, int n);
// [Debug] Debug and Trace of QZREPORT.INI (63 bytes each, missing = empty); buffers of 64.
void ReadDebugSettings(char* debug, char* trace);
// Copies src into dst of room bytes (room - 1 bytes and a zero) without splitting a
// double-byte character.
void CopyTextMB(char* dst, size_t room, const char* src);

}  // namespace engine
