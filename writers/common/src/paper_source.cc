// The paper-source map (see writercommon/paper_source.h).
#include "writercommon/paper_source.h"

#include <cstdio>

#include "platform/profile.h"

namespace wc {

std::string PaperSourceDevice(const char* section, int tray) {
  if (tray < 0) return "";
  char key[32];
  snprintf(key, sizeof key, "PaperDev%d", tray);
  char buf[256] = {};
  plat::GetProfileStr("qzrsrcdv.ini", section, key, "none", buf, sizeof buf);
  std::string out = buf;
  return out == "none" ? "" : out;
}

int SourceDeviceNumber(const char* section, const char* key, int absent) {
  return plat::GetProfileInt("qzrsrcdv.ini", section, key, absent);
}

std::string SourceDeviceText(const char* section, const char* key) {
  char buf[256] = {};
  plat::GetProfileStr("qzrsrcdv.ini", section, key, "", buf, sizeof buf);
  return buf;
}

}  // namespace wc
