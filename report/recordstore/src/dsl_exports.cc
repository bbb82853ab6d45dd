// The exports of the record store's types, settings and stored texts, and its start and end.
// Every export starts the library on first use and lets no exception out.
#include <cstring>
#include <string>

#include "dsl_record.h"
#include "dsl_settings.h"
#include "dsl_types.h"
#include "platform/export.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"
#include "report/loaders.h"
#include "report/recordstore.h"
#include "report/startup.h"

PAXMERE_FILE_VERSION("1.0.0.0")

using report::Guarded;

namespace {

// The order is the type numbering itself: DslGetTypeName indexes the table and DslGetTypeID
// returns the index. The names are also what design files contain, so changing one would make
// existing files read differently.
const char* const kTypeNames[dsl::kTypeCount] = {"GROUP", "BINARY", "STRING", "FLOAT",
                                                 "DOUBLE", "EXTEND", "SMALL", "USMALL",
                                                 "SHORT", "USHORT", "LONG", "ULONG"};

// Passed to the report library as its start hook. The settings must be read before debug_mode is
// tested.
void StoreStart() {
  report::LoadNumberLibrary();
  dsl::SetStringMode(0);
  dsl::ReadSettings();
  if (dsl::StoreSettings().debug_mode) dsl::ArmDebugHook();
}

}  // namespace

namespace dsl {
void FreeAllDefinitions();
void DestroyAllHandles();
}

namespace {

// Counterpart of StoreStart. Record handles are destroyed before the definitions are freed.
void StoreEnd() {
  dsl::UnloadConverter();
  dsl::UnloadDebugHook();
  dsl::DestroyAllHandles();
  dsl::FreeAllDefinitions();
  report::FreeNumberLibrary();
}

// The constructor of g_hooks runs when the library is loaded, so the hooks are in place before a
// caller can reach an export that starts it.
struct Hooks {
  Hooks() { report::SetLibHooks({&StoreStart, &StoreEnd}); }
} g_hooks;

// size counts the terminator, so at most size - 1 bytes are copied: a drive buffer of 3 holds C:
// and the NUL. The cut goes through SjisCutLength because a plain byte cut could split a
// double-byte character.
void CopyCut(char* out, const std::string& text, size_t size) {
  if (!out) return;
  size_t n = plat::SjisCutLength(text, size - 1);
  memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

extern "C" {

PAXMERE_EXPORT int DslInit(void) { return report::LibStartup(); }
PAXMERE_EXPORT int DslMain(void) { return report::LibStartup(); }
PAXMERE_EXPORT int DslExit(void) { return report::LibUnload(); }
PAXMERE_EXPORT int WEP(int) {
  report::LibUnload();
  return 1;
}

// Returns null for a number outside the table. DefinitionText can print the result directly
// because DslFldDef admits only numbers inside it.
PAXMERE_EXPORT const char* DslGetTypeName(int type) {
  return type >= 0 && type < dsl::kTypeCount ? kTypeNames[type] : nullptr;
}

// Ignores case and returns -1 for a null or unknown name, which the design file reader takes as a
// group.
PAXMERE_EXPORT int DslGetTypeID(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < dsl::kTypeCount; ++i)
    if (plat::SjisEqualNoCase(name, kTypeNames[i])) return i;
  return -1;
}

PAXMERE_EXPORT int DslStrMode(int mode) {
  report::EnsureStarted();
  return dsl::SetStringMode(mode);
}

PAXMERE_EXPORT int DslStrLenZ(const char* text, int limit) { return dsl::StrLenZ(text, limit); }
// 2147483647 is the largest int, so the length is in effect unlimited and the text must end with a
// NUL.
PAXMERE_EXPORT int DslStrLen(const char* text) { return dsl::StrLenZ(text, 2147483647); }
PAXMERE_EXPORT void DslStrCpyZ(char* dst, int dst_len, const char* src, int src_len) {
  dsl::StrCpyZ(dst, dst_len, src, src_len);
}
PAXMERE_EXPORT int DslStrCmpZ(const char* a, int a_len, const char* b, int b_len) {
  return dsl::StrCmpZ(a, a_len, b, b_len);
}
PAXMERE_EXPORT int DslStrCmp(const char* a, const char* b) {
  return dsl::StrCmpZ(a, 2147483647, b, 2147483647);
}
PAXMERE_EXPORT void DslFreeData(void* buffer) {
  dsl::Trace(false, "DslFreeData(%p)", buffer);  // before the release: the value is still a pointer
  dsl::FreeData(buffer);
}

// The pointer leads into the library's own settings, so the caller must not free it. The same
// holds for the next two calls.
PAXMERE_EXPORT const char* DslGetFileDir(void) {
  return Guarded([] { return dsl::StoreSettings().dir_list.c_str(); }, static_cast<const char*>(""));
}
PAXMERE_EXPORT const char* DslGetFileType(void) {
  return Guarded([] { return dsl::StoreSettings().type_list.c_str(); }, static_cast<const char*>(""));
}
PAXMERE_EXPORT const char* DslGetLogFile(void) {
  return Guarded([] { return dsl::StoreSettings().log_file.c_str(); }, static_cast<const char*>(""));
}

// Returns a NUL-terminated copy from plat::MemAlloc, or null on failure. Release it with
// DslFreeResource, which uses the matching plat::MemFree.
PAXMERE_EXPORT char* DslLoadResource(const char* module) {
  return Guarded(
      [&]() -> char* {
        std::string text;
        if (!dsl::LoadModuleText(module, &text)) return nullptr;
        char* out = static_cast<char*>(plat::MemAlloc(text.size() + 1));
        if (!out) return nullptr;
        memcpy(out, text.data(), text.size());
        out[text.size()] = 0;
        return out;
      },
      static_cast<char*>(nullptr));
}

// Stores the text of source as the module's Japanese string resource. The text is read with 4
// bytes free in front, converted, given its length in those bytes and put among the entries of the
// module's resource file.
PAXMERE_EXPORT int DslWriteResource(const char* module, const char* source) {
  return Guarded(
      [&]() -> int {
        if (!module || !source) return 0;
        std::string path = dsl::ModuleFileFor(module);
        if (path.empty()) return 0;
        std::string data;
        if (!dsl::ReadFileOrResource(source, &data, 4, dsl::kSpareRoom, false)) return 0;
        int len = static_cast<int>(data.size()) - 4;
        data.resize(data.size() + dsl::kSpareRoom);
        // A failed conversion ends the call here, unlike WriteDefinition, which then saves the
        // text unconverted.
        if (!dsl::ConvertSet(data.data() + 4, &len, len + dsl::kSpareRoom)) return 0;
        data.resize(static_cast<size_t>(len) + 4);
        // Writes the converted length, without the prefix itself, lowest byte first: 300 becomes
        // 2C 01 00 00 in hex. It has to follow the conversion, which may change the length.
        for (int i = 0; i < 4; ++i) data[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(len) >> (8 * i)) & 0xFF);
        std::string file = dsl::ResourceFileOf(path);
        std::vector<dsl::ResourceEntry> entries;
        // Other resources are kept; a damaged file is not overwritten.
        if (plat::FileExists(file) && !dsl::ReadResources(file, &entries)) return 0;
        bool replaced = false;
        for (dsl::ResourceEntry& e : entries) {
          // Type, id and language must all match, so the same text in another language is left
          // alone.
          if (e.type == dsl::kResTypeString && e.id == dsl::kResStoredText &&
              e.language == dsl::kResJapanese) {
            e.bytes = data;
            replaced = true;
          }
        }
        if (!replaced)
          entries.push_back({dsl::kResTypeString, dsl::kResStoredText, dsl::kResJapanese, data});
        return plat::WriteFileAtomic(file, dsl::WriteResources(entries), 0644) ? 1 : 0;
      },
      0);
}

PAXMERE_EXPORT void DslFreeResource(char* buffer) { plat::MemFree(buffer); }

// Any output may be null. The others must hold 3 bytes for drive and 256 for each remaining part.
// All are emptied first, so a failure leaves valid strings. A null path means the program's own.
PAXMERE_EXPORT void _jsplitpath(const char* path, char* drive, char* dir, char* name, char* ext) {
  try {
    for (char* p : {drive, dir, name, ext})
      if (p) p[0] = 0;
    dsl::PathParts parts = dsl::SplitPath(path ? path : dsl::ProgramPath());
    CopyCut(drive, parts.drive, 3);
    CopyCut(dir, parts.dir, 256);
    CopyCut(name, parts.name, 256);
    CopyCut(ext, parts.ext, 256);
  } catch (...) {
  }
}

// out must hold 260 bytes and may be null. If an exception occurs before the copy, out keeps its
// old contents.
PAXMERE_EXPORT void GetHomeDir(const char* path, char* out) {
  try {
    CopyCut(out, dsl::HomeFolder(path ? path : dsl::ProgramPath()), 260);
  } catch (...) {
  }
}

}  // extern "C"
