// A client application for the tests across hosts: prints the three-page delivery slip
// through a print API library (printapi itself, or ifacelib with a host name), so that it can
// run inside a network namespace. Arguments: the library's path, the KyInitEx name ("-" for
// KyInit), a page after which to stop and wait for a line on standard input (0: none; -1:
// none, and the form's fields are printed after its first load), the form, its data, and
// optionally a spool file name set with KySetSpoolFileName2.
// Prints "fields <count> <name>..." when asked, "paused" when it waits and
// "fail <call> <status>" for the first failing call; exit
// code 0 when every call answered 0.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/sjis.h"
#include "printapi/form_info.h"

namespace {

template <typename F>
F Bind(void* module, const char* name) {
  return reinterpret_cast<F>(dlsym(module, name));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: remote_job library name pause form data [spool-file]\n");
    return 2;
  }
  void* m = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!m) {
    std::printf("fail dlopen %s\n", dlerror());
    return 3;
  }
  auto init_ex = Bind<int (*)(const char*)>(m, "KyInitEx");
  auto init = Bind<int (*)()>(m, "KyInit");
  auto set_module = Bind<int (*)(int)>(m, "KySetModule");
  auto set_form = Bind<int (*)(int, const char*, int)>(m, "KySetForm");
  auto out = Bind<int (*)(int, const char*, const char*)>(m, "KysOut");
  auto outn = Bind<int (*)(int, const char*, int, const char*)>(m, "KysOutn");
  auto end_page = Bind<int (*)(int)>(m, "KyEndPage");
  auto quit = Bind<int (*)(int)>(m, "KyQuit");
  auto spool_name = Bind<int (*)(int, const char*)>(m, "KySetSpoolFileName2");
  auto field_info =
      Bind<int (*)(int, const char*, const char*, FieldInfo*)>(m, "KyGetFieldInfo");
  if (set_module) set_module(1);  // printapi itself behind ifacelib
  int handle = std::strcmp(argv[2], "-") == 0 ? init() : init_ex(argv[2]);
  if (handle <= 0) {
    std::printf("fail KyInit %d\n", handle);
    return 1;
  }
  int pause = std::atoi(argv[3]);
  auto failed = [&](const char* call, int r) {
    if (r == 0) return false;
    std::printf("fail %s %d\n", call, r);
    std::fflush(stdout);
    return true;
  };
  if (argc > 6 && failed("KySetSpoolFileName2", spool_name(handle, argv[6]))) return 1;
  for (int page = 1; page <= 3; ++page) {
    if (failed("KySetForm", set_form(handle, argv[4], 1))) return 1;
    if (page == 1 && pause == -1) {
      FieldInfo fields[256];
      int n = field_info(handle, nullptr, nullptr, fields);
      std::printf("fields %d", n);
      for (int i = 0; i < n && i < 256; ++i) std::printf(" %s", fields[i].Name);
      std::printf("\n");
      std::fflush(stdout);
    }
    std::ifstream data(argv[5]);
    std::string line;
    while (std::getline(data, line)) {
      size_t eq = line.find('=');
      if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
      std::string field = line.substr(0, eq), text = plat::Utf8ToSjis(line.substr(eq + 1));
      if (field == "SLIPNO") text += std::to_string(page);
      size_t bracket = field.find('[');
      int r = bracket == std::string::npos
                  ? out(handle, field.c_str(), text.c_str())
                  : outn(handle, field.substr(0, bracket).c_str(),
                         std::atoi(field.c_str() + bracket + 1), text.c_str());
      if (failed("KysOut", r)) return 1;
    }
    if (failed("KyEndPage", end_page(handle))) return 1;
    if (page == pause) {
      std::printf("paused\n");
      std::fflush(stdout);
      std::getline(std::cin, line);
    }
  }
  return failed("KyQuit", quit(handle)) ? 1 : 0;
}
