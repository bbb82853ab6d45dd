// A label-form library for the tests: MakeSatoDummyFrm answers a "group,layout_pid" name with
// the form its buffer names on entry (the management path, here a form file of the test), and
// refuses the group 99. The real library is an outside product; printapi's road to it is
// tested against this one.
#include <cstdlib>
#include <cstring>

#include "platform/export.h"

extern "C" PAXMERE_EXPORT int MakeSatoDummyFrm(const char* name, char* buffer) {
  if (!name || !buffer || strchr(name, ',') == nullptr) return 1;
  return atoi(name) == 99 ? 1 : 0;
}
