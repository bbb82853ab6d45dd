// The binding table is one per process, as the tool's own was: entry 0 the module, entries
// 1 .. 81 the functions in the fixed order below.
#include "setuptool/qzr_comp.h"

#include "platform/module.h"

namespace setuptool {
namespace {

// Binds the print library's functions by name at run time and forwards the class's methods to
// them. Load fills g_table from these names, and each Ky method goes through Call, which finds the
// slot by name and answers kNotBound when it is empty. The table is shared by the whole process,
// so loading through or destroying one QzrComp unbinds the functions for every other. Entry and
// EntryName expose the positions, so the order counts, and each slot needs a string because
// IndexOf compares them all.
const char* const kNames[kBoundNames + 1] = {
    "",
    "KyInitEx", "KyInit", "KyQuit", "KySetForm", "KyEndPage", "KysOut", "KyiOut", "KylOut",
    "KyrOut", "KyrOutl", "KysOutn", "KyiOutn", "KylOutn", "KyrOutn", "KyrOutnl", "KyTest",
    "KyCopy", "KyAdjust", "KyPage", "KySetPrinter", "KyComout", "KyGetStatus", "KyAdjustd",
    "KyAdjustm", "KySeqOut", "KyStack", "KyStackOut", "KyStartSendFax", "KyEndSendFax",
    "KyEnablePreview", "KyPreviewStartPage", "KyPreviewEndPage", "KySetSpoolMode",
    "KySetPageCount", "KyPaperEject", "KyAttribute", "KyAttributen", "KyGetAttribute",
    "KyGetPrintFlag", "KySetSubForm", "KyCheckSpace", "KySetRecord", "KyGetFormInfo",
    "KyGetSubFormName", "KyGetRecordInfo", "KyGetFieldInfo", "KyAbortDoc", "KyEndRecord",
    "KySetQuery", "KyCondition", "KyReport", "KyExecQuery", "KyPrint", "KySetDocName2",
    "KyGetManageNum", "KyTestPalette", "KyEnablePrintBTN", "KySetUseOrdwell",
    "KySetDocumentSaveMode", "KySetServerName", "KySetOutputVPrinter", "KySetOutputVPrinter2",
    "KySetOutputPrinter", "KySetSpoolFileName", "KySetSpoolFileName2", "KyPreLoadForm",
    "KySetPrinterGroup", "KySetPrinterKind", "KySetUserName", "KySetComputerName", "KyEndDoc",
    "KyAdjustd2", "KyAdjustm2", "KyFeed", "KyNotUseServer", "KySetClientInfo2",
    "KySetUseSaveMode2", "KyEnumPorts", "KyEnumDrivers", "KyEnumPPDFileData",
    "KyEnumPrintersTS"};

// Static storage starts out zeroed, so calls made before any Load answer kNotBound.
void* g_table[kBoundNames + 1];

void Unload() {
  if (g_table[0]) plat::FreeModule(g_table[0]);
  // Every slot is cleared along with the module; a pointer left behind would lead into unloaded
  // code. This also makes a second Unload harmless.
  for (void*& e : g_table) e = nullptr;
}

// Compares the text, not the pointers. 0 can mean "not found" because slot 0 holds the module and
// no function.
int IndexOf(const char* name) {
  for (int i = 1; i <= kBoundNames; ++i)
    if (std::string_view(kNames[i]) == name) return i;
  return 0;
}

// Calls entry name as a function of type F, or answers -32 when it is not bound.
template <typename F, typename... A>
int Call(const char* name, A... args) {
  int index = IndexOf(name);  // per call: one instantiation serves several names
  void* entry = g_table[index];
  // The index test matters by itself: with a library loaded, slot 0 is not null, and an unknown
  // name would otherwise call the module handle as a function.
  if (!index || !entry) return kNotBound;
  // The cast checks nothing, so the type F written in each wrapper below must match the library's
  // function exactly in arguments and result.
  return reinterpret_cast<F*>(entry)(args...);
}

}  // namespace

QzrComp::~QzrComp() { Unload(); }

void QzrComp::Load(const std::string& library) {
  // The earlier library goes first, so a load that fails leaves nothing bound rather than the old
  // functions.
  Unload();
  // The loader shows no message box; a failed load leaves every entry null.
  plat::ModuleHandle module = plat::LoadModule(library, reinterpret_cast<const void*>(&Unload));
  if (!module) return;
  g_table[0] = module;
  // A slot that comes back null affects calls by that name alone; they answer kNotBound and the
  // others work.
  for (int i = 1; i <= kBoundNames; ++i) g_table[i] = plat::ModuleSymbol(module, kNames[i]);
}

bool QzrComp::loaded() const { return g_table[0] != nullptr; }
const void* QzrComp::Entry(int index) {
  // Index 0 is refused as well, which keeps the module handle from being handed out as a function.
  return index >= 1 && index <= kBoundNames ? g_table[index] : nullptr;
}
const char* QzrComp::EntryName(int index) {
  return index >= 1 && index <= kBoundNames ? kNames[index] : "";
}

int QzrComp::KyInit() { return Call<int()>("KyInit"); }
int QzrComp::KyQuit(int h) { return Call<int(int)>("KyQuit", h); }
int QzrComp::KySetForm(int h, const char* form, int mode) {
  return Call<int(int, const char*, int)>("KySetForm", h, form, mode);
}
int QzrComp::KyTest(int h) { return Call<int(int)>("KyTest", h); }
int QzrComp::KySetPrinter(int h, const char* kind, const char* port) {
  return Call<int(int, const char*, const char*)>("KySetPrinter", h, kind, port);
}
int QzrComp::KyAdjustm(int h, const char* form, int x, int y) {
  return Call<int(int, const char*, int, int)>("KyAdjustm", h, form, x, y);
}
int QzrComp::KyEnablePreview(int h, int on, int data_input) {
  return Call<int(int, int, int)>("KyEnablePreview", h, on, data_input);
}
int QzrComp::KyPreviewStartPage(int h) { return Call<int(int)>("KyPreviewStartPage", h); }
int QzrComp::KyPreviewEndPage(int h) { return Call<int(int)>("KyPreviewEndPage", h); }
int QzrComp::KyEnumPorts(char* buffer, int size, short* count) {
  return Call<int(char*, int, short*)>("KyEnumPorts", buffer, size, count);
}
int QzrComp::KyEnumDrivers(char* buffer, int size, short* count) {
  return Call<int(char*, int, short*)>("KyEnumDrivers", buffer, size, count);
}
int QzrComp::KyEnumPPDFileData(const char* file, const char* key, const char* kind,
                               char* buffer, int size, int32_t* count) {
  return Call<int(const char*, const char*, const char*, char*, int, int32_t*)>(
      "KyEnumPPDFileData", file, key, kind, buffer, size, count);
}
int QzrComp::KyEnumPrintersTS(char* buffer, int size, short* count, int flag) {
  return Call<int(char*, int, short*, int)>("KyEnumPrintersTS", buffer, size, count, flag);
}

}  // namespace setuptool
