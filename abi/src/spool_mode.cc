// The job spool mode setting (abi/spool_mode.h).
#include "abi/spool_mode.h"

#include <cstring>

#include "platform/profile.h"

namespace paxabi {

int IsJobSpoolMode() {
  char mode[64];  // read at every page end: no heap text; any longer value is not "0" either
  int n = plat::GetProfileStr("QZREPORT.INI", "SpoolMode", "Mode", "", mode, sizeof mode);
  return n > 0 && std::strcmp(mode, "0") != 0 ? 1 : 0;
}

}  // namespace paxabi
