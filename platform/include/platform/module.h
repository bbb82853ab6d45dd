// Module loading by Windows file name. "NPDLOUT.DLL", "npdlout.DLL" and "npdlout" all map to
// "libnpdlout.so", looked for by absolute path only: the folder of the loading module, then
// the install folder, then each folder of $PAXMERE_MODULE_PATH (':' separated). A name with
// no such file fails with kErrModNotFound, as an absent product does on Windows. Tests may
// name one folder in $PAXMERE_MODULE_OVERRIDE that is searched before all of these, to
// stand a back-end of their own in for a real one.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plat {

using ModuleHandle = void*;

// "NPDLOUT.DLL" -> "libnpdlout.so"; a folder part is dropped.
std::string ModuleFileName(std::string_view windows_name);
// "logwindow.EXE" -> "logwindow".
std::string ProgramFileName(std::string_view windows_name);

// The folders searched, in order, for a load made from the module holding caller.
std::vector<std::string> ModuleSearchPath(const void* caller);

// Loads the module; caller is any address inside the loading module (its folder is searched
// first). Null with LastError on failure.
ModuleHandle LoadModule(std::string_view windows_name, const void* caller);
// Loads a module by absolute path.
ModuleHandle LoadModulePath(const std::string& path);
// The module of that name if this process has it loaded already, with a reference of its
// own for the caller to free; null (nothing loaded) otherwise.
ModuleHandle LoadedModule(std::string_view windows_name);
void* ModuleSymbol(ModuleHandle module, const char* name);
// Resolves "ordinal N of module" through the module's ordinal table.
void* ModuleSymbolByOrdinal(ModuleHandle module, int ordinal);
// The export name of an ordinal, or "" when the module has no such ordinal.
std::string ModuleOrdinalName(ModuleHandle module, int ordinal);
std::string ModulePath(ModuleHandle module);
// File version text ("1.0.0.0") of a loaded module, "" when it has none.
std::string ModuleFileVersion(ModuleHandle module);
// File version of a module file on disk, loading it briefly.
std::string FileVersionOf(const std::string& path);
bool FreeModule(ModuleHandle module);

// A serving process keeps the back-ends it loads for the jobs that follow: each starts its
// sessions afresh, so a job need not map and relocate its back-end again. Process-wide, for
// every library of the process; off unless the program turns it on.
void KeepBackendsLoaded();
// In such a process the module stays mapped until the process ends, whatever frees it later;
// elsewhere nothing changes. For a module that starts each session afresh.
void KeepForNextSessions(ModuleHandle module);
// Text of the last loader failure (dlerror), for log lines.
std::string ModuleErrorText();

// Path and folder of the module (library or program) that holds address.
std::string ModulePathOf(const void* address);
std::string ModuleDirOf(const void* address);
// The absolute path of a program named the Windows way ("REMOTESERVER.EXE" -> remoteserver):
// the programs folder beside the caller's library folder (bin/ of the install or the build
// tree), the caller's own folder, then $PAXMERE_MODULE_PATH; "" when none has it. Programs
// are never found through the current folder.
std::string FindProgram(std::string_view windows_name, const void* caller);
// The install folder: where libprintapi.so lives (lib/paxmere of the install or of the
// build tree).
std::string InstallDir(const void* caller);
// A data file the install ships (share/paxmere/<name> beside the install folder's lib/paxmere,
// in the install or the build tree); "" when there is none.
std::string InstalledDataFile(std::string_view name, const void* caller);

}  // namespace plat

namespace plat {
// Loads string resource id of a module into buf (at most size-1 bytes, never half a
// double-byte character) and returns its length, 0 when the module has no such string.
// A module offers strings by exporting PaxmereLoadString(int id) -> const char* (or null).
int LoadModuleString(ModuleHandle module, int id, char* buf, int size);
}  // namespace plat
