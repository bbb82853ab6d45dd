/*
 * Screens a command line that may hold only a help request and the options named in passed, a
 * null-ended list that may itself be null. It answers 0 once help is printed, 2 after an error
 * with the usage on stderr, and -1 when every argument was accepted.
 */
#include "platform/usage.h"

#include <cstdio>
#include <cstring>

namespace plat {
namespace {
bool NamesPassed(const char* a, const char* const* passed) {
  for (const char* const* p = passed; p && *p; ++p)
    if (strcmp(a, *p) == 0) return true;
  return false;
}
}  // namespace

int CheckHelpOnly(int argc, char** argv, const char* program, const char* usage,
                  const char* const* passed) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (strcmp(a, "-h") == 0 || strcmp(a, "--help") == 0) {
      fputs(usage, stdout);
      return 0;
    }
    bool known = false;
    for (const char* const* p = passed; p && *p; ++p) {
      size_t n = strlen(*p);
      if (strncmp(a, *p, n) != 0) continue;
      if (a[n] == '=' && a[n + 1] != '\0') {
        known = true;
      } else if (a[n] == '\0' && i + 1 < argc) {
        known = true;
        // Steps over the value unread: with --out in passed, "--out -h" takes -h as the value and
        // prints no help.
        ++i;
      }
      break;
    }
    if (known) continue;
    if (NamesPassed(a, passed)) {
      fprintf(stderr, "%s: option '%s' needs a value\n", program, a);
      fputs(usage, stderr);
      return 2;
    }
    fprintf(stderr, "%s: %s '%s'\n", program,
            a[0] == '-' ? "unknown option" : "unexpected argument", a);
    fputs(usage, stderr);
    return 2;
  }
  return -1;
}

}  // namespace plat
