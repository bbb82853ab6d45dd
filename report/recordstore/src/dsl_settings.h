// The record store's settings, definition locations, log file, debug hook and converter
// library: what the store finds when it starts and drops when it ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dsl {

struct Settings {
  std::string settings_file;              // private profile file read at start
  std::vector<std::string> locations;     // design-file paths, in the order of their keys
  std::string log_file;
  int debug_mode = 0;
  int check_mode = 0;
  int largest_record = 16 * 1024;         // LPCBuffer x 1024
  // The lists handed out by DslGetFileDir and DslGetFileType: texts ended by zero bytes, an
  // empty text ends the list.
  std::string dir_list;
  std::string type_list;
  std::string last_found;                 // source path of the last definition found
};

Settings& StoreSettings();
// Reads the settings (library start, once per start).
void ReadSettings();
// Sets or clears (empty) the entry behind the location directories.
void SetLastFound(const std::string& path);

// Home folder and path split of the exports _jsplitpath and GetHomeDir; both separators
// split, a trail byte 0x5C never does.
std::string HomeFolder(const std::string& path);
struct PathParts {
  std::string drive, dir, name, ext;
};
PathParts SplitPath(const std::string& path);

// The path of the running program's file.
std::string ProgramPath();

// Debug hook: armed at start when the debug mode is on, loaded at the first handle.
void ArmDebugHook();
void LoadDebugHookOnce();
void DebugNotify(int code, long value, const void* pointer);
bool DebugHookLoaded();
void UnloadDebugHook();

// Converter library WCNVDSL.DLL: false when it is missing or fails. data has capacity bytes;
// *length is in and out.
bool ConvertGet(char* data, int* length, int capacity);
bool ConvertSet(char* data, int* length, int capacity);
void UnloadConverter();

// Reads a design file or module text: null name or a ".DLL"/".EXE" name gives the module
// text; any other name the file, prefix bytes left free in front, spare bytes behind, a zero
// byte after the text. False when it cannot be read.
bool ReadFileOrResource(const char* name, std::string* out, int prefix, int spare, bool convert);

// Resource ids of the stored texts: the text (int32 length, then the converted bytes) in
// Japanese, and the zero-terminated UTF-16 fallback in any language.
inline constexpr uint32_t kResTypeString = 6;
inline constexpr uint32_t kResStoredText = 0xBDEF;
inline constexpr uint32_t kResFallbackText = 0xFDEF;
inline constexpr uint32_t kResJapanese = 17;
// Room behind a text for the converter's result.
inline constexpr int kSpareRoom = 1024;
bool LoadModuleText(const char* module, std::string* text);

// The stored texts of a module live beside it in "<module file>.res" (ELF has no resources).
struct ResourceEntry {
  uint32_t type = 0, id = 0, language = 0;
  std::string bytes;
};
std::string ResourceFileOf(const std::string& module_path);
bool ReadResources(const std::string& file, std::vector<ResourceEntry>* entries);
std::string WriteResources(const std::vector<ResourceEntry>& entries);
// The module file a name means: null the running program; a name that exists as given; a
// library name found by the module loader's rules.
std::string ModuleFileFor(const char* name);

}  // namespace dsl
