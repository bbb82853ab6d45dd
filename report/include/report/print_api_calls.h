// The print API calls that reportrt passes to printapi and that batchexec replays, as one list:
// X(kind, name, parameters, arguments). kind V marks a call that printapi declares void (its
// stub answers 0), S the one that returns a text, I one that returns a status. The parameter types are printapi's own, so a
// library bound by name is called with the signature it was built with.
#pragma once
#include <cstdint>
#include <type_traits>

#include "printapi/form_info.h"

// One list of print API calls drives every place that needs them: a user defines a macro of four
// arguments, hands it over as X, and gets one expansion per row. Here the rows become function
// types, which give a bound pointer the right signature, and CallPrintApi then calls through such
// a pointer and reduces the outcome to an int. Parameters and arguments keep their own parentheses
// so that their commas count as one macro argument; the arguments repeat the parameter names in
// the same order. Each row but the last ends in a backslash, and a // comment inside would swallow
// the following rows.
#define PRINT_API_CALLS(X)                                                                    \
  X(I, KyInit, (), ())                                                                        \
  X(I, KyQuit, (int h), (h))                                                                  \
  X(I, KySetForm, (int h, const char* form, int mode), (h, form, mode))                       \
  X(I, KyEndPage, (int h), (h))                                                               \
  X(I, KysOut, (int h, const char* f, const char* t), (h, f, t))                              \
  X(I, KyiOut, (int h, const char* f, int v), (h, f, v))                                      \
  X(I, KylOut, (int h, const char* f, int32_t v), (h, f, v))                                  \
  X(I, KyrOut, (int h, const char* f, double v), (h, f, v))                                   \
  X(I, KyrOutl, (int h, const char* f, double v), (h, f, v))                                  \
  X(I, KysOutn, (int h, const char* f, int n, const char* t), (h, f, n, t))                   \
  X(I, KyiOutn, (int h, const char* f, int n, int v), (h, f, n, v))                           \
  X(I, KylOutn, (int h, const char* f, int n, int32_t v), (h, f, n, v))                       \
  X(I, KyrOutn, (int h, const char* f, int n, double v), (h, f, n, v))                        \
  X(I, KyrOutnl, (int h, const char* f, int n, double v), (h, f, n, v))                       \
  X(I, KyTest, (int h), (h))                                                                  \
  X(I, KyCopy, (int h, int n), (h, n))                                                        \
  X(I, KyAdjust, (int h, int x, int y), (h, x, y))                                            \
  X(I, KyPage, (int h, const char* t), (h, t))                                                \
  X(I, KySetPrinter, (int h, const char* kind, const char* port), (h, kind, port))            \
  X(I, KyComout, (int h, const char* t), (h, t))                                              \
  X(I, KyGetStatus, (int h), (h))                                                             \
  X(I, KyAdjustd, (int h, const char* form, int x, int y), (h, form, x, y))                   \
  X(I, KyAdjustm, (int h, const char* form, int x, int y), (h, form, x, y))                   \
  X(I, KySeqOut, (int h, const char* t), (h, t))                                              \
  X(I, KyStack, (int h), (h))                                                                 \
  X(I, KyStackOut, (int h), (h))                                                              \
  X(I, KyStartSendFax, (int h, const char* a, const char* b), (h, a, b))                      \
  X(I, KyEndSendFax, (int h), (h))                                                            \
  X(I, KyEnablePreview, (int h, int on, int input), (h, on, input))                           \
  X(I, KyPreviewStartPage, (int h), (h))                                                      \
  X(I, KyPreviewEndPage, (int h), (h))                                                        \
  X(I, KySetSpoolMode, (int mode), (mode))                                                    \
  X(I, KySetPageCount, (int h, int start, int step), (h, start, step))                        \
  X(I, KyPaperEject, (int h), (h))                                                            \
  X(I, KyAttribute, (int h, const char* f, const char* t), (h, f, t))                         \
  X(I, KyAttributen, (int h, const char* f, int n, const char* t), (h, f, n, t))              \
  X(I, KyGetAttribute, (int h, const char* name, const char* key, char* out),                 \
    (h, name, key, out))                                                                      \
  X(I, KySetSubForm, (int h, const char* name), (h, name))                                    \
  X(I, KySetRecord, (int h, const char* name, int mode), (h, name, mode))                     \
  X(I, KyGetFormInfo, (int h, FormInfo* out), (h, out))                                       \
  X(I, KyGetSubFormName, (int h, SubFormInfo* out), (h, out))                                 \
  X(I, KyGetRecordInfo, (int h, const char* sub, RecordInfo* out), (h, sub, out))             \
  X(I, KyGetFieldInfo, (int h, const char* sub, const char* rec, FieldInfo* out),             \
    (h, sub, rec, out))                                                                       \
  X(I, KyAbortDoc, (int h), (h))                                                              \
  X(I, KyEndRecord, (int h), (h))                                                             \
  X(I, KyGetPrintFlag, (int h, char* out), (h, out))                                          \
  X(I, KySetQuery, (int h, int owner, const char* ds, const char* src, int mode),             \
    (h, owner, ds, src, mode))                                                                \
  X(I, KyCondition, (int h, const char* text, int mode), (h, text, mode))                     \
  X(I, KyExecQuery, (int h), (h))                                                             \
  X(I, KyCheckSpace, (int h, const char* rec), (h, rec))                                      \
  X(I, KyPrint, (int h), (h))                                                                 \
  X(I, KySetDocName, (const char* name), (name))                                              \
  X(V, KySetDocName2, (int h, const char* name), (h, name))                                   \
  X(I, KyGetManageNum, (int h), (h))                                                          \
  X(I, KyTestPalette, (int h), (h))                                                           \
  X(V, KyEnablePrintBTN, (int h, int on), (h, on))                                            \
  X(V, KySetUseOrdwell, (int n), (n))                                                         \
  X(V, KySetDocumentSaveMode, (int h, int a, int b, const char* t, int c), (h, a, b, t, c))   \
  X(V, KySetServerName, (const char* name), (name))                                           \
  X(I, KySetOutputVPrinter, (int h, const char* name), (h, name))                             \
  X(I, KySetOutputPrinter, (int h, const char* name, int n), (h, name, n))                    \
  X(V, KyDebugPrint, (const char* t, int level), (t, level))                                  \
  X(S, KyGetErrorString, (char* out), (out))                                                  \
  X(I, KySetSpoolFileName, (const char* name), (name))                                        \
  X(I, KyPreLoadForm, (int h, const char* form, int n), (h, form, n))                         \
  X(I, KySetPrinterGroup, (int h, const char* g), (h, g))                                     \
  X(I, KySetPrinterKind, (int h, int kind), (h, kind))                                        \
  X(I, KySetOutputVPrinter2, (int h, const char* name), (h, name))                            \
  X(I, KySetUserName, (int h, const char* name), (h, name))                                   \
  X(I, KySetComputerName, (int h, const char* name), (h, name))                               \
  X(I, KySetSpoolFileName2, (int h, const char* name), (h, name))                             \
  X(I, KyEndDoc, (int h), (h))                                                                \
  X(I, KyAdjustd2, (int h, int x, int y), (h, x, y))                                          \
  X(I, KyAdjustm2, (int h, int x, int y), (h, x, y))                                          \
  X(I, KyFeed, (int h, int a, int b), (h, a, b))                                              \
  X(V, KyNotUseServer, (), ())                                                                \
  X(I, KySetClientInfo, (const char* a, const char* b), (a, b))                               \
  X(I, KySetClientInfo2, (int h, const char* a, const char* b), (h, a, b))                    \
  X(I, KySetUseSaveMode, (), ())                                                              \
  X(I, KySetUseSaveMode2, (int h), (h))                                                       \
  X(I, KySetCalcMode, (int h, int mode), (h, mode))                                           \
  X(I, KyOutputQuery, (int h, const char* file), (h, file))                                   \
  X(I, KySetDuplex, (int h, int a, int b), (h, a, b))                                         \
  X(I, KySetTray, (int h, int n), (h, n))                                                     \
  X(I, KySetMachineKind, (int h, int n), (h, n))                                              \
  X(I, KySetCSVFileName, (int h, const char* file, int level, int mode), (h, file, level, mode)) \
  X(I, KySetPreviewAndSpool, (int flag), (flag))                                              \
  X(I, KySetOutputBin, (int h, int n), (h, n))                                                \
  X(I, KySetStaple, (int h, int n), (h, n))                                                   \
  X(I, KySetSort, (int h, int n), (h, n))                                                     \
  X(I, KySetPunch, (int h, int n), (h, n))                                                    \
  X(I, KySendFaxPress, (int h, const char* t), (h, t))                                        \
  X(I, KySetColumn, (int h, const char* name, int a, int b, int c, int d), (h, name, a, b, c, d)) \
  X(I, KyCheckColumn, (int h, const char* name), (h, name))                                   \
  X(I, KyGetColumnInfo, (int h, const char* name, void* info), (h, name, info))               \
  X(I, KyGetFieldInfo2, (int h, const char* a, const char* b, const char* c, FieldInfo* info), \
    (h, a, b, c, info))                                                                       \
  X(I, KySetColumnLayout, (int h, const char* name), (h, name))                               \
  X(I, KySetColumnId, (int h, int id), (h, id))                                               \
  X(I, KySetColumnLayout2, (int h, const char* name, int a, int b, int c, int d),             \
    (h, name, a, b, c, d))                                                                    \
  X(I, KySetRecord2, (int h, const char* rec, int a, int b, int c, int d), (h, rec, a, b, c, d)) \
  X(I, KySetRecordEx, (int h, const char* rec, int mode, int n, const char** f, const char** t), \
    (h, rec, mode, n, f, t))                                                                  \
  X(I, KyCheckSpaceEx, (int h, const char* rec, int n, const char** f, const char** t),       \
    (h, rec, n, f, t))                                                                        \
  X(I, KySetLang, (int h, const char* a, const char* b), (h, a, b))                           \
  X(I, KyDebugPrint2, (int h, const char* t, int level), (h, t, level))

// The signature of each call as a function type: PrintApiType_KyCopy.
#define PRINT_API_TYPE_I(name, params) using PrintApiType_##name = int params;
// The parenthesised parameter list lands directly behind the return type and so forms the function
// type: KyEnablePrintBTN becomes void (int h, int on). The parameter names are allowed there and
// have no effect on the type. The void result matters later, because CallPrintApi decides from it
// whether there is a value to return, so a row marked with the wrong kind changes how its call is
// compiled.
#define PRINT_API_TYPE_V(name, params) using PrintApiType_##name = void params;
// KyGetErrorString is the one row of this kind, giving char* (char* out). It needs a kind of its
// own because a pointer declared as an int result would lose its upper half on a 64-bit platform.
#define PRINT_API_TYPE_S(name, params) using PrintApiType_##name = char* params;
// Picks the macro by pasting the kind letter onto its name, and drops the arguments, which a type
// has no use for. X(I, KyCopy, (int h, int n), (h, n)) turns into PRINT_API_TYPE_I(KyCopy, (int h,
// int n)) and then into using PrintApiType_KyCopy = int (int h, int n). A row with a new kind
// letter needs a matching PRINT_API_TYPE_ macro, else the pasted name stays undefined and the
// build stops here. Any other macro that is passed to the list has to cope with the same letters.
#define PRINT_API_TYPE(kind, name, params, args) PRINT_API_TYPE_##kind(name, params)
// Expands at global scope, outside namespace report, into one alias per row. The aliases are
// function types, not pointers, so a bound entry is held as PrintApiType_KyCopy*. They declare no
// function, and so including this header creates no link dependency on printapi. Two rows of the
// same name with different signatures fail to compile here. The helper macros are undefined right
// after, while PRINT_API_CALLS stays defined for the files that include this one.
PRINT_API_CALLS(PRINT_API_TYPE)
#undef PRINT_API_TYPE
#undef PRINT_API_TYPE_I
#undef PRINT_API_TYPE_V
#undef PRINT_API_TYPE_S

// Calls a bound entry point: -32 when it is missing, 0 for a void one.
template <typename F, typename... A>
inline int CallPrintApi(F* f, A... a) {
  // The test comes before any use of the pointer, so with a missing entry nothing is called and
  // output arguments, such as the FormInfo of KyGetFormInfo, keep whatever they held. A caller has
  // to look at the result before it reads them.
  if (!f) return -32;
  // The choice is made at compile time, and the branch not taken is never instantiated; with a
  // plain if, the return of a void call in the other branch would not compile. The types A come
  // from the arguments passed, not from the signature, and convert only at the call: an int 3
  // given for KyrOut's double arrives as 3.0, but a literal 0 for a text is deduced as int and
  // does not convert to const char*, so a null text is passed as nullptr.
  if constexpr (std::is_void_v<std::invoke_result_t<F*, A...>>) {
    // A void entry has no status to hand on, so a failure inside it can't show in the result.
    f(a...);
    // For a void entry 0 therefore says only that the entry was bound and has returned, as with
    // KyNotUseServer.
    return 0;
  } else {
    // The status goes back unchanged, and its type must convert to int. The char* of
    // KyGetErrorString does not, so that entry has to be called through its own pointer, with its
    // own null test, and not through this template.
    return f(a...);
  }
}
