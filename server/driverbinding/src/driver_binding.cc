// The process's one print API binding: the loaded library, one pointer per entry point
// (null when the library lacks it), the page-ended flag and the name of the call in
// progress. Entry points that some libraries declare void (KyDebugPrint, KyNotUseServer,
// KySetDocName2, ...) are called as void and answer 0: reading a result register that a void
// function never set would hand garbage to the caller.
#include "driverbinding/driver_binding.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "driverbinding/entry_names.h"
#include "platform/module.h"

namespace kyd {
namespace {

// Turns calls by name into calls through a table of pointers taken from one loaded library.
// KyLoadDriver fills the table, the stubs index it with these enumerators, and KyFreeDriver
// empties it, after which the stubs find nulls again. All of them share the single Binding behind
// B(), so a load affects every later call in the process. KyBufferedOut sits on top: it decodes a
// packed buffer and sends each record through the same stubs, so replayed calls get the same
// missing-entry answers and page-ended bookkeeping as direct ones.
enum Entry {
#define KYD_ENUM(name) k_##name,
  KYD_ENTRIES(KYD_ENUM)
#undef KYD_ENUM
      kEntryCount
};

// Expanded from the same list as Entry, so kEntryNames[k_KyInit] is "KyInit". KyLoadDriver relies
// on this when it stores the symbol for name i in slot i.
constexpr const char* kEntryNames[] = {
#define KYD_NAME(name) #name,
    KYD_ENTRIES(KYD_NAME)
#undef KYD_NAME
};
// Stops the build when the entry list changes length, so that an accidentally dropped or added
// name is noticed; update the number together with the list.
static_assert(kEntryCount == 106);

// Everything the binding remembers between calls. It has no lock, which is why it must stay on one
// thread.
struct Binding {
  plat::ModuleHandle module = nullptr;
  // Becomes 1 when KyEndPage finds its entry, and goes back to 0 on load, free, KyInitEx, KyInit,
  // KyQuit, KySetForm, KySetPrinter and KyEndDoc.
  int page_ended = 0;
  // Indexed by Entry. The pointers are untyped; each stub supplies the signature when it calls.
  void* entries[kEntryCount] = {};
  char call[64] = "";
  std::string path;
};

// The function-local static is built on first use, so a stub called during another file's static
// initialization still finds a constructed Binding.
Binding& B() {
  static Binding b;
  return b;
}

// Stubs call this before looking up their entry, so the name is recorded even when the answer is
// -32. It is not cleared on return: the text stays until the next operation enters. snprintf cuts
// a name too long for the buffer instead of overrunning it.
void Enter(const char* name) { snprintf(B().call, sizeof B().call, "%s()", name); }

// Fn must match the library function's real signature exactly, because nothing checks the cast and
// a wrong type is undefined behaviour at the call. A null slot stays null, which is what the stubs
// test.
template <typename Fn>
Fn Bound(Entry e) {
  return reinterpret_cast<Fn>(B().entries[e]);
}

// Row number is the kind, and the names in a row are tried left to right. Kind 1 tries
// reportrt.DLL first and printapi.DLL only if that fails; a null second name means there is no
// fallback. A new row also needs the range check in KyLoadDriver widened.
const char* const kKindLibraries[][2] = {
    {"KYX32COM.DLL", nullptr}, {"reportrt.DLL", "printapi.DLL"}, {"printapi.DLL", nullptr},
    {"ifacelib.DLL", "printapi.DLL"}, {"DIVIDAVE.DLL", nullptr},
};

// A stub: the bound entry with the arguments unchanged, else -32.
#define KYD_CALL(name, params, args)                            \
  Enter(#name);                                                 \
  if (auto fn = Bound<int(*) params>(k_##name)) return fn args; \
  return kNotBound

// A stub of an entry some libraries declare void: 0 when bound.
#define KYD_CALL_VOID(name, params, args)                        \
  Enter(#name);                                                  \
  if (auto fn = Bound<void(*) params>(k_##name)) {               \
    fn args;                                                     \
    return 0;                                                    \
  }                                                              \
  return kNotBound

// Little-endian reads of the buffered records.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The bytes are widened to uint32_t before shifting, because shifting a top byte of 0x80 or more
// by 24 as a plain int would run into the sign bit. For example FE FF FF FF gives 0xFFFFFFFE,
// which is -2.
int32_t I32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                              (uint32_t{p[3]} << 24));
}
// Starts at the last byte so that p[0] ends up lowest: 00 00 00 00 00 00 F0 3F builds
// 0x3FF0000000000000, which is 1.0. The memcpy moves the bits into the double without breaking
// aliasing rules and puts no alignment demand on p.
double F64(const uint8_t* p) {
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
  double d;
  memcpy(&d, &u, 8);
  return d;
}

// One record's call; 0 for a request the table does not name.
int ReplayRecord(int h, uint16_t request, uint16_t index, const uint8_t* data, uint16_t length,
                 const char* field) {
  const char* text = reinterpret_cast<const char*>(data);
  // The stubs take C strings, so text counts only when its last byte is the terminator; this keeps
  // the reader inside the data. The length test comes first because data[length - 1] does not
  // exist for an empty record.
  const bool has_text = length > 0 && data[length - 1] == '\0';
  // Longer data is accepted and the extra bytes are ignored; shorter data makes the record answer
  // -1 without calling the library.
  const bool has_int = length >= 4;
  const bool has_double = length >= 8;
  switch (request) {
    // Goes through the stub, so a page end inside a buffer also sets the page-ended flag.
    case 4: return KyEndPage(h);
    case 5: return has_text ? KysOut(h, field, text) : -1;
    case 6: return has_int ? KyiOut(h, field, I32(data)) : -1;
    case 7: return has_int ? KylOut(h, field, I32(data)) : -1;
    case 8: return has_double ? KyrOut(h, field, F64(data)) : -1;
    case 9: return has_double ? KyrOutl(h, field, F64(data)) : -1;
    // From here the index field of the record matters only to the requests ending in n or nl,
    // which pass it on as the row argument; the others ignore it.
    case 10: return has_text ? KysOutn(h, field, index, text) : -1;
    case 11: return has_int ? KyiOutn(h, field, index, I32(data)) : -1;
    case 12: return has_int ? KylOutn(h, field, index, I32(data)) : -1;
    case 13: return has_double ? KyrOutn(h, field, index, F64(data)) : -1;
    case 14: return has_double ? KyrOutnl(h, field, index, F64(data)) : -1;
    case 20: return has_text ? KyComout(h, text) : -1;
    case 24: return has_text ? KySeqOut(h, text) : -1;
    case 35: return has_text ? KyAttribute(h, field, text) : -1;
    case 36: return has_text ? KyAttributen(h, field, index, text) : -1;
    case 47: return KyEndRecord(h);
    // An unlisted request is skipped without an error, and the replay goes on with the next
    // record.
    default: return 0;
  }
}

// The request that closes a buffered call. It carries no data, so only entries that need nothing
// but the handle are listed. known tells an unlisted number apart from a listed call that answered
// 0.
int FinalRequest(int h, int request, bool* known) {
  *known = true;
  switch (request) {
    case 4: return KyEndPage(h);
    case 15: return KyTest(h);
    case 21: return KyGetStatus(h);
    case 25: return KyStack(h);
    case 26: return KyStackOut(h);
    case 28: return KyEndSendFax(h);
    case 30: return KyPreviewStartPage(h);
    case 31: return KyPreviewEndPage(h);
    case 34: return KyPaperEject(h);
    case 46: return KyAbortDoc(h);
    case 47: return KyEndRecord(h);
    case 50: return KyExecQuery(h);
    case 51: return KyPrint(h);
    case 54: return KyGetManageNum(h);
    case 55: return KyTestPalette(h);
    default: *known = false; return 0;
  }
}

// Stands in for a missing entry point by sending its arguments as command text: KyFeed(h, 3, -1)
// becomes "/{FEED 3 -1}/". It takes the KyComout pointer directly and not through the stub, so the
// call in progress still reads "KyFeed()". With a four-letter verb and two eleven-character
// numbers the text needs 32 characters, well within the buffer.
int Command(int handle, const char* verb, int x, int y) {
  auto fn = Bound<int (*)(int, const char*)>(k_KyComout);
  if (!fn) return kNotBound;
  char text[64];
  snprintf(text, sizeof text, "/{%s %d %d}/", verb, x, y);
  return fn(handle, text);
}

}  // namespace

// Answers 0 once a library is bound, and -32 for an unknown kind or when no candidate loads.
int KyLoadDriver(int kind) {
  Enter("KyLoadDriver");
  Binding& b = B();
  // A second load keeps the current library even if another kind is asked for; call KyFreeDriver
  // first to switch.
  if (b.module) return 0;
  if (kind < 0 || kind > 4) return kNotBound;
  for (const char* name : kKindLibraries[kind]) {
    if (!name) break;
    b.module = plat::LoadModule(name, reinterpret_cast<const void*>(&KyLoadDriver));
    if (b.module) break;
  }
  if (!b.module) return kNotBound;
  b.page_ended = 0;
  // Asked of the loaded module and not taken from the table, so it shows which candidate was
  // really used.
  b.path = plat::ModulePath(b.module);
  // Missing symbols do not fail the load; their slots hold null and only the stubs concerned
  // notice.
  for (int i = 0; i < kEntryCount; ++i) b.entries[i] = plat::ModuleSymbol(b.module, kEntryNames[i]);
  return 0;
}

// Can be called with nothing loaded, and answers 0 in either case.
int KyFreeDriver() {
  Enter("KyFreeDriver");
  Binding& b = B();
  if (b.module) plat::FreeModule(b.module);
  b.module = nullptr;
  b.page_ended = 0;
  b.path.clear();
  // The old addresses point into a library that may now be unmapped. Clearing them makes later
  // stubs answer -32 or take their fallback instead of jumping there.
  for (void*& e : b.entries) e = nullptr;
  return 0;
}

void* KyGetDriverModule() { return B().module; }
int KyDriverPageEnded() { return B().page_ended; }
// Points into the shared buffer, so the text changes with the next operation; copy it to keep it.
const char* KyDriverCallInProgress() { return B().call; }
// The pointer holds only until the next load or free changes the path.
const char* KyDriverPath() { return B().path.c_str(); }

// Returns a pointer, so a missing entry is reported as null and not as -32; out is then left as it
// was.
char* KyGetErrorString(char* out) {
  Enter("KyGetErrorString");
  if (auto fn = Bound<char* (*)(char*)>(k_KyGetErrorString)) return fn(out);
  return nullptr;
}
// The 0 says only that the entry was found and called, not that the library succeeded.
int KyDebugPrint(const char* text, int level) { KYD_CALL_VOID(KyDebugPrint, (const char*, int), (text, level)); }
// A null or empty name is handed to KyInit, which then also replaces the recorded call name. A
// real name has no such fallback: without KyInitEx in the library the answer is -32, even if
// KyInit is there.
int KyInitEx(const char* name) {
  Enter("KyInitEx");
  B().page_ended = 0;
  if (!name || !*name) return KyInit();
  if (auto fn = Bound<int (*)(const char*)>(k_KyInitEx)) return fn(name);
  return kNotBound;
}
int KyInit() {
  // The reset has to stand before KYD_CALL, which returns on both of its paths. It therefore
  // happens even when the entry is missing.
  B().page_ended = 0;
  KYD_CALL(KyInit, (), ());
}
int KyQuit(int h) {
  B().page_ended = 0;
  KYD_CALL(KyQuit, (int), (h));
}
int KySetForm(int h, const char* form, int mode) {
  B().page_ended = 0;
  KYD_CALL(KySetForm, (int, const char*, int), (h, form, mode));
}
int KyEndPage(int h) {
  Enter("KyEndPage");
  if (auto fn = Bound<int (*)(int)>(k_KyEndPage)) {
    // Set before the call, so the flag is already 1 while the library runs and stays 1 whatever it
    // answers. With no entry bound the flag keeps its old value.
    B().page_ended = 1;
    return fn(h);
  }
  return kNotBound;
}
int KysOut(int h, const char* f, const char* t) { KYD_CALL(KysOut, (int, const char*, const char*), (h, f, t)); }
int KyiOut(int h, const char* f, int v) { KYD_CALL(KyiOut, (int, const char*, int), (h, f, v)); }
int KylOut(int h, const char* f, int32_t v) { KYD_CALL(KylOut, (int, const char*, int32_t), (h, f, v)); }
int KyrOut(int h, const char* f, double v) { KYD_CALL(KyrOut, (int, const char*, double), (h, f, v)); }
int KyrOutl(int h, const char* f, double v) { KYD_CALL(KyrOutl, (int, const char*, double), (h, f, v)); }
int KysOutn(int h, const char* f, int r, const char* t) { KYD_CALL(KysOutn, (int, const char*, int, const char*), (h, f, r, t)); }
int KyiOutn(int h, const char* f, int r, int v) { KYD_CALL(KyiOutn, (int, const char*, int, int), (h, f, r, v)); }
int KylOutn(int h, const char* f, int r, int32_t v) { KYD_CALL(KylOutn, (int, const char*, int, int32_t), (h, f, r, v)); }
int KyrOutn(int h, const char* f, int r, double v) { KYD_CALL(KyrOutn, (int, const char*, int, double), (h, f, r, v)); }
int KyrOutnl(int h, const char* f, int r, double v) { KYD_CALL(KyrOutnl, (int, const char*, int, double), (h, f, r, v)); }
int KyTest(int h) { KYD_CALL(KyTest, (int), (h)); }
int KyCopy(int h, int n) { KYD_CALL(KyCopy, (int, int), (h, n)); }
int KyAdjust(int h, int x, int y) { KYD_CALL(KyAdjust, (int, int, int), (h, x, y)); }
int KyPage(int h, const char* t) { KYD_CALL(KyPage, (int, const char*), (h, t)); }
// Choosing a printer clears the page-ended flag, as choosing a form does.
int KySetPrinter(int h, const char* k, const char* p) {
  B().page_ended = 0;
  KYD_CALL(KySetPrinter, (int, const char*, const char*), (h, k, p));
}
int KyComout(int h, const char* t) { KYD_CALL(KyComout, (int, const char*), (h, t)); }
int KyGetStatus(int h) { KYD_CALL(KyGetStatus, (int), (h)); }
int KyAdjustd(int h, const char* f, int x, int y) { KYD_CALL(KyAdjustd, (int, const char*, int, int), (h, f, x, y)); }
int KyAdjustm(int h, const char* f, int x, int y) { KYD_CALL(KyAdjustm, (int, const char*, int, int), (h, f, x, y)); }
int KySeqOut(int h, const char* t) { KYD_CALL(KySeqOut, (int, const char*), (h, t)); }
int KyStack(int h) { KYD_CALL(KyStack, (int), (h)); }
int KyStackOut(int h) { KYD_CALL(KyStackOut, (int), (h)); }
int KyStartSendFax(int h, const char* a, const char* b) { KYD_CALL(KyStartSendFax, (int, const char*, const char*), (h, a, b)); }
int KyEndSendFax(int h) { KYD_CALL(KyEndSendFax, (int), (h)); }
int KyEnablePreview(int h, int on, int d) { KYD_CALL(KyEnablePreview, (int, int, int), (h, on, d)); }
int KyPreviewStartPage(int h) { KYD_CALL(KyPreviewStartPage, (int), (h)); }
int KyPreviewEndPage(int h) { KYD_CALL(KyPreviewEndPage, (int), (h)); }
int KySetSpoolMode(int m) { KYD_CALL(KySetSpoolMode, (int), (m)); }
int KySetPageCount(int h, int p, int c) { KYD_CALL(KySetPageCount, (int, int, int), (h, p, c)); }
int KyPaperEject(int h) { KYD_CALL(KyPaperEject, (int), (h)); }
int KyAttribute(int h, const char* f, const char* t) { KYD_CALL(KyAttribute, (int, const char*, const char*), (h, f, t)); }
int KyAttributen(int h, const char* f, int r, const char* t) { KYD_CALL(KyAttributen, (int, const char*, int, const char*), (h, f, r, t)); }
int KyGetAttribute(int h, const char* f, const char* i, char* o) { KYD_CALL(KyGetAttribute, (int, const char*, const char*, char*), (h, f, i, o)); }
int KyGetPrintFlag(int h, char* o) { KYD_CALL(KyGetPrintFlag, (int, char*), (h, o)); }
int KySetSubForm(int h, const char* n) { KYD_CALL(KySetSubForm, (int, const char*), (h, n)); }
int KyCheckSpace(int h, const char* r) { KYD_CALL(KyCheckSpace, (int, const char*), (h, r)); }
int KySetRecord(int h, const char* n, int m) { KYD_CALL(KySetRecord, (int, const char*, int), (h, n, m)); }
int KyGetFormInfo(int h, void* o) { KYD_CALL(KyGetFormInfo, (int, void*), (h, o)); }
int KyGetSubFormName(int h, void* o) { KYD_CALL(KyGetSubFormName, (int, void*), (h, o)); }
int KyGetRecordInfo(int h, const char* s, void* o) { KYD_CALL(KyGetRecordInfo, (int, const char*, void*), (h, s, o)); }
int KyGetFieldInfo(int h, const char* s, const char* r, void* o) { KYD_CALL(KyGetFieldInfo, (int, const char*, const char*, void*), (h, s, r, o)); }
int KyAbortDoc(int h) { KYD_CALL(KyAbortDoc, (int), (h)); }
int KyEndRecord(int h) { KYD_CALL(KyEndRecord, (int), (h)); }
int KySetQuery(int h, int o, const char* d, const char* s, int m) { KYD_CALL(KySetQuery, (int, int, const char*, const char*, int), (h, o, d, s, m)); }
int KyCondition(int h, const char* t, int m) { KYD_CALL(KyCondition, (int, const char*, int), (h, t, m)); }
int KyExecQuery(int h) { KYD_CALL(KyExecQuery, (int), (h)); }
int KyPrint(int h) { KYD_CALL(KyPrint, (int), (h)); }
int KySetDocName(const char* n) { KYD_CALL(KySetDocName, (const char*), (n)); }
int KySetDocName2(int h, const char* n) { KYD_CALL_VOID(KySetDocName2, (int, const char*), (h, n)); }
int KyGetManageNum(int h) { KYD_CALL(KyGetManageNum, (int), (h)); }
int KyTestPalette(int h) { KYD_CALL(KyTestPalette, (int), (h)); }
int KyEnablePrintBTN(int h, int e) { KYD_CALL_VOID(KyEnablePrintBTN, (int, int), (h, e)); }
int KySetUseOrdwell(int n) { KYD_CALL_VOID(KySetUseOrdwell, (int), (n)); }
int KySetDocumentSaveMode(int h, int a, int b, const char* t, int c) { KYD_CALL_VOID(KySetDocumentSaveMode, (int, int, int, const char*, int), (h, a, b, t, c)); }
int KySetServerName(const char* n) { KYD_CALL_VOID(KySetServerName, (const char*), (n)); }
int KySetOutputVPrinter(int h, const char* n) { KYD_CALL(KySetOutputVPrinter, (int, const char*), (h, n)); }
int KySetOutputVPrinter2(int h, const char* n) { KYD_CALL(KySetOutputVPrinter2, (int, const char*), (h, n)); }
int KySetOutputPrinter(int h, const char* n, int x) { KYD_CALL(KySetOutputPrinter, (int, const char*, int), (h, n, x)); }
int KySetSpoolFileName(const char* n) { KYD_CALL(KySetSpoolFileName, (const char*), (n)); }
int KyPreLoadForm(int h, const char* f, int n) { KYD_CALL(KyPreLoadForm, (int, const char*, int), (h, f, n)); }
int KySetPrinterGroup(int h, const char* g) { KYD_CALL(KySetPrinterGroup, (int, const char*), (h, g)); }
int KySetPrinterKind(int h, int k) { KYD_CALL(KySetPrinterKind, (int, int), (h, k)); }
int KySetUserName(int h, const char* n) { KYD_CALL(KySetUserName, (int, const char*), (h, n)); }
int KySetComputerName(int h, const char* n) { KYD_CALL(KySetComputerName, (int, const char*), (h, n)); }
// The older entry takes no handle, so on the fallback path h is dropped. The inner stub also
// records its own name, so the call in progress becomes "KySetSpoolFileName()".
int KySetSpoolFileName2(int h, const char* n) {
  Enter("KySetSpoolFileName2");
  if (auto fn = Bound<int (*)(int, const char*)>(k_KySetSpoolFileName2)) return fn(h, n);
  return KySetSpoolFileName(n);
}
int KyEndDoc(int h) {
  B().page_ended = 0;
  KYD_CALL(KyEndDoc, (int), (h));
}
// Falls back to command text and not to KyAdjustd, whose arguments include a field name that this
// call does not have. The answer is -32 only when KyComout is missing too.
int KyAdjustd2(int h, int x, int y) {
  Enter("KyAdjustd2");
  if (auto fn = Bound<int (*)(int, int, int)>(k_KyAdjustd2)) return fn(h, x, y);
  return Command(h, "ADJ2", x, y);
}
int KyAdjustm2(int h, int x, int y) {
  Enter("KyAdjustm2");
  if (auto fn = Bound<int (*)(int, int, int)>(k_KyAdjustm2)) return fn(h, x, y);
  return Command(h, "ADM2", x, y);
}
int KyFeed(int h, int x, int y) {
  Enter("KyFeed");
  if (auto fn = Bound<int (*)(int, int, int)>(k_KyFeed)) return fn(h, x, y);
  return Command(h, "FEED", x, y);
}
int KyNotUseServer() { KYD_CALL_VOID(KyNotUseServer, (), ()); }
int KySetClientInfo(const char* a, const char* b) { KYD_CALL(KySetClientInfo, (const char*, const char*), (a, b)); }
// As with the spool file name, the fallback loses the handle.
int KySetClientInfo2(int h, const char* a, const char* b) {
  Enter("KySetClientInfo2");
  if (auto fn = Bound<int (*)(int, const char*, const char*)>(k_KySetClientInfo2)) return fn(h, a, b);
  return KySetClientInfo(a, b);
}
int KySetUseSaveMode() { KYD_CALL(KySetUseSaveMode, (), ()); }
int KySetUseSaveMode2(int h) {
  Enter("KySetUseSaveMode2");
  if (auto fn = Bound<int (*)(int)>(k_KySetUseSaveMode2)) return fn(h);
  return KySetUseSaveMode();
}
int KySetCalcMode(int h, int m) { KYD_CALL(KySetCalcMode, (int, int), (h, m)); }
int KyOutputQuery(int h, const char* f) { KYD_CALL(KyOutputQuery, (int, const char*), (h, f)); }
// The newer entry's own answer is passed on, while the fallback goes through a void entry and so
// answers 0 whenever that one is bound.
int KyDebugPrint2(int h, const char* t, int l) {
  Enter("KyDebugPrint2");
  if (auto fn = Bound<int (*)(int, const char*, int)>(k_KyDebugPrint2)) return fn(h, t, l);
  return KyDebugPrint(t, l);
}
int KySetDuplex(int h, int a, int b) { KYD_CALL(KySetDuplex, (int, int, int), (h, a, b)); }
int KySetTray(int h, int t) { KYD_CALL(KySetTray, (int, int), (h, t)); }
int KySetMachineKind(int h, int k) { KYD_CALL(KySetMachineKind, (int, int), (h, k)); }
int KySetCSVFileName(int h, const char* f, int l, int m) { KYD_CALL(KySetCSVFileName, (int, const char*, int, int), (h, f, l, m)); }
int KySetPreviewAndSpool(int f) { KYD_CALL(KySetPreviewAndSpool, (int), (f)); }
int KySetOutputBin(int h, int b) { KYD_CALL(KySetOutputBin, (int, int), (h, b)); }
int KySetStaple(int h, int s) { KYD_CALL(KySetStaple, (int, int), (h, s)); }
int KySetSort(int h, int s) { KYD_CALL(KySetSort, (int, int), (h, s)); }
int KySetPunch(int h, int p) { KYD_CALL(KySetPunch, (int, int), (h, p)); }
// Without the entry the answer is a string literal, never null, so callers must not free or modify
// it.
const char* KySetLang(int h, const char* a, const char* b) {
  Enter("KySetLang");
  if (auto fn = Bound<const char* (*)(int, const char*, const char*)>(k_KySetLang)) return fn(h, a, b);
  return "sjis";
}
int KySendFaxPress(int h, const char* t) { KYD_CALL(KySendFaxPress, (int, const char*), (h, t)); }
int KySetColumn(int h, const char* n, int a, int b, int c, int d) { KYD_CALL(KySetColumn, (int, const char*, int, int, int, int), (h, n, a, b, c, d)); }
int KyCheckColumn(int h, const char* n) { KYD_CALL(KyCheckColumn, (int, const char*), (h, n)); }
int KyGetColumnInfo(int h, const char* n, void* i) {
  Enter("KyGetColumnInfo");
  if (auto fn = Bound<int (*)(int, const char*, void*)>(k_KyGetColumnInfo)) return fn(h, n, i);
  // Unlike most stubs, a missing entry answers 0 here, and i is not written. A caller cannot tell
  // this case from a library that answered 0.
  return 0;
}
int KyGetFieldInfo2(int h, const char* a, const char* b, const char* c, void* i) {
  Enter("KyGetFieldInfo2");
  if (auto fn = Bound<int (*)(int, const char*, const char*, const char*, void*)>(k_KyGetFieldInfo2))
    return fn(h, a, b, c, i);
  // The older entry has no place for c. Asking it anyway would answer a different question, so a
  // non-null c gives 0 with i untouched; only a null c is passed on.
  if (c) return 0;
  return KyGetFieldInfo(h, a, b, i);
}
int KySetColumnLayout(int h, const char* n) { KYD_CALL(KySetColumnLayout, (int, const char*), (h, n)); }
int KySetColumnId(int h, int id) { KYD_CALL(KySetColumnId, (int, int), (h, id)); }
int KySetColumnLayout2(int h, const char* n, int a, int b, int c, int d) { KYD_CALL(KySetColumnLayout2, (int, const char*, int, int, int, int), (h, n, a, b, c, d)); }
// The fallback keeps a as the mode and drops b, c and d, so an older library sets the record
// without them.
int KySetRecord2(int h, const char* r, int a, int b, int c, int d) {
  Enter("KySetRecord2");
  if (auto fn = Bound<int (*)(int, const char*, int, int, int, int)>(k_KySetRecord2)) return fn(h, r, a, b, c, d);
  return KySetRecord(h, r, a);
}
// On the fallback path b is dropped and nothing is written through o1 or o2, so callers should
// initialize them beforehand.
int KySetRecordEx(int h, const char* r, int a, int b, void* o1, void* o2) {
  Enter("KySetRecordEx");
  if (auto fn = Bound<int (*)(int, const char*, int, int, void*, void*)>(k_KySetRecordEx)) return fn(h, r, a, b, o1, o2);
  return KySetRecord(h, r, a);
}
// Falls back without n, and again leaves o1 and o2 unwritten.
int KyCheckSpaceEx(int h, const char* r, int n, void* o1, void* o2) {
  Enter("KyCheckSpaceEx");
  if (auto fn = Bound<int (*)(int, const char*, int, void*, void*)>(k_KyCheckSpaceEx)) return fn(h, r, n, o1, o2);
  return KyCheckSpace(h, r);
}

// Replays the records through the stubs, never the library's own KyBufferedOut. A record
// that does not lie wholly within the length, or whose name does not end within it, ends
// the replay with -1 (nothing is read outside the buffer).
int KyBufferedOut(int h, int final_request, const void* records, int length) {
  Enter("KyBufferedOut");
  int result = 0;
  // A null or empty buffer is no error: only the final request runs.
  if (records && length > 0) {
    const uint8_t* p = static_cast<const uint8_t*>(records);
    size_t left = static_cast<size_t>(length);
    while (left > 0) {
      // Each record starts with three 16-bit fields: request, index and data length. The data
      // follows, then the zero-terminated name.
      if (left < 6) return -1;
      const uint16_t request = U16(p), index = U16(p + 2), data_len = U16(p + 4);
      // Equality is refused as well, because the name needs at least its terminator. With 4 data
      // bytes, 10 bytes left are too few and 11 allow an empty name.
      if (6 + size_t{data_len} >= left) return -1;
      const uint8_t* data = p + 6;
      const char* name = reinterpret_cast<const char*>(data + data_len);
      size_t name_room = left - 6 - data_len;
      size_t name_len = strnlen(name, name_room);
      // No terminator was found in the remaining bytes. As with the other -1 exits, records before
      // this one have already been carried out, and the final request is not run.
      if (name_len == name_room) return -1;
      int r = ReplayRecord(h, request, index, data, data_len, name);
      // A failing record does not stop the replay; the last nonzero answer is the one kept.
      if (r != 0) result = r;
      // For 3 data bytes and the name "F" this is 6 + 3 + 1 + 1 = 11. The checks above ensure that
      // size never exceeds left, so the unsigned subtraction cannot wrap and the loop ends at
      // exactly 0.
      size_t size = 6 + size_t{data_len} + name_len + 1;
      p += size;
      left -= size;
    }
  }
  bool known = false;
  int r = FinalRequest(h, final_request, &known);
  // A nonzero answer of the final request takes precedence over the records' result; if it answers
  // 0 or is not listed, the records' result is returned.
  if (known && r != 0) return r;
  return result;
}

}  // namespace kyd
