// Opening the lazily bound system libraries (see system_library.h).
#include "system_library.h"

#include <dlfcn.h>

#include <string>

#include "platform/log.h"

namespace plat::syslib {

void* Open(const char* soname, const char* without) {
  void* h = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!h) {
    // dlerror clears the message as it returns it, and may return null, which must not be appended
    // to a std::string.
    const char* e = dlerror();
    Log(std::string(soname) + " not loaded (" + (e ? e : "") + "): " + without + "\r\n", 1);
  }
  return h;
}

void* Symbol(void* library, const char* name) { return dlsym(library, name); }

void LogMissing(const char* soname, const char* name, const char* without) {
  Log(std::string(soname) + " has no " + name + ": " + without + "\r\n", 1);
}

}  // namespace plat::syslib
