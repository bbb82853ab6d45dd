// The small system functions of the ini cache library. There are no terminal-service
// sessions here: every user has one settings folder (PAXMERE_HOME), which is both the
// system-wide and the per-user Windows folder, so no per-user copies are ever made and object
// names get no "Global\" or "Local\" prefix. Libraries load through the platform's module
// loader (Windows names map to our file names); machine values live in the platform's
// registry file.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "query/inicache.h"
#include "report/startup.h"

namespace {

// Result buffers of the calls made without one, as the callers expect (260 bytes each).
constexpr int kStaticBuffer = 260;
char g_profile_path[kStaticBuffer];
char g_global_name[kStaticBuffer];
char g_local_name[kStaticBuffer];

// Events made by CreateGlobalObject; they live (and keep their name taken) until the library
// is unloaded, since nothing here closes a handle.
struct Events {
  std::vector<std::unique_ptr<plat::NamedEvent>> open;
  std::vector<std::string> names;
  ~Events() {
    open.clear();
    for (const auto& n : names) plat::UnlinkNamedObjects(n);
  }
} g_events;

bool HasPathPart(const char* name) {
  return strchr(name, '\\') || strchr(name, ':') || strchr(name, '/');
}

// Copies at most size - 1 bytes and a terminator.
void CopyCut(char* buffer, int size, const std::string& text) {
  if (!buffer || size <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

// GetWindowsDirectoryA: the length without the terminator, or the size needed with it when
// the buffer is too small (and then nothing is stored).
unsigned WindowsDirectory(char* buffer, unsigned size) {
  std::string dir = plat::HomeDir();
  if (!buffer || dir.size() + 1 > size) return static_cast<unsigned>(dir.size() + 1);
  memcpy(buffer, dir.c_str(), dir.size() + 1);
  return static_cast<unsigned>(dir.size());
}

char* ObjectName(const char* name, char* buffer, int size, char* fallback) {
  if (!buffer) {
    buffer = fallback;
    size = kStaticBuffer;
  }
  CopyCut(buffer, size, name ? name : "");
  return buffer;
}

}  // namespace

extern "C" {

PAXMERE_EXPORT int IsTerminalServicesEnabled(void) { return 0; }
PAXMERE_EXPORT int IsRemoteSession(void) { return 0; }

PAXMERE_EXPORT unsigned GetRealWindowsDirectory(char* buffer, unsigned size) {
  try {
    return WindowsDirectory(buffer, size);
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT unsigned GetUserWindowsDirectory(char* buffer, unsigned size) {
  try {
    return WindowsDirectory(buffer, size);
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT char* GetUserProfilePath(const char* name, char* buffer, int size) {
  try {
    if (!buffer) {
      buffer = g_profile_path;
      size = kStaticBuffer;
    }
    if (!name) name = "";
    std::string path;
    if (HasPathPart(name)) {
      path = name;
    } else {
      path = plat::HomeDir();
      if (path.empty() || path.back() != '/') path += '/';
      path += name;
    }
    CopyCut(buffer, size, path);
    return buffer;
  } catch (...) {
    return nullptr;
  }
}

PAXMERE_EXPORT char* GetGlobalObjectName(const char* name, char* buffer, int size) {
  return ObjectName(name, buffer, size, g_global_name);
}

PAXMERE_EXPORT char* GetLocalObjectName(const char* name, char* buffer, int size) {
  return ObjectName(name, buffer, size, g_local_name);
}

PAXMERE_EXPORT void* CreateGlobalObject(const char* name) {
  try {
    if (!name) return nullptr;
    char object[kStaticBuffer];
    GetGlobalObjectName(name, object, sizeof object);
    for (const auto& taken : g_events.names)
      if (taken == object) return nullptr;
    auto ev = plat::NamedEvent::Open(object, false, false);
    if (!ev || !ev->created()) return nullptr;
    g_events.open.push_back(std::move(ev));
    g_events.names.push_back(object);
    return g_events.open.back().get();
  } catch (...) {
    return nullptr;
  }
}

PAXMERE_EXPORT void* LoadLibraryAt(void* module, const char* name) {
  try {
    if (!name) return nullptr;
    if (HasPathPart(name)) return plat::LoadModulePath(plat::FindNoCase(name));
    std::string owner;
    if (module) {
      owner = plat::ModulePath(module);
    } else {
      char exe[PATH_MAX];
      ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
      if (n > 0) owner.assign(exe, static_cast<size_t>(n));
    }
    if (owner.empty()) return nullptr;
    return plat::LoadModulePath(plat::JoinPath(plat::DirName(owner), plat::ModuleFileName(name)));
  } catch (...) {
    return nullptr;
  }
}

PAXMERE_EXPORT int GetProductValue(const char* key, const char* value, char* buffer, int size) {
  try {
    if (buffer && size > 0) buffer[0] = 0;
    if (!key || !buffer || size <= 0) return 0;
    auto v = plat::RegGetString(plat::RegRoot::LocalMachine, std::string("SOFTWARE\\") + key,
                                value ? value : "");
    // Windows answers "more data" and stores nothing when the text and its zero do not fit.
    if (!v || v->size() + 1 > static_cast<size_t>(size)) return 0;
    memcpy(buffer, v->c_str(), v->size() + 1);
    return static_cast<int>(v->size() + 1);
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int SetProductValue(const char* key, const char* value, const char* text) {
  try {
    if (!key || !text) return 0;
    std::string path = std::string("SOFTWARE\\") + key;
    if (!plat::RegCreateKey(plat::RegRoot::LocalMachine, path)) return 0;
    return plat::RegSetString(plat::RegRoot::LocalMachine, path, value ? value : "", text) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
