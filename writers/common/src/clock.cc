// The clock and identity of writer output, with the fixed values of deterministic mode.
#include "writercommon/clock.h"

#include <cstdlib>
#include <ctime>

#include "platform/process.h"

namespace wc {
namespace {
int g_forced = -1;  // -1: follow the environment
}

bool Deterministic() {
  if (g_forced >= 0) return g_forced != 0;
  const char* e = std::getenv("PAXMERE_DETERMINISTIC");
  return e && *e && std::string(e) != "0";
}

void SetDeterministic(bool on) { g_forced = on ? 1 : 0; }

LocalTime Now() {
  if (Deterministic()) return {2000, 1, 1, 0, 0, 0};
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string UserName() {
  if (Deterministic()) return "paxmere";
  std::string name = plat::UserName();
  if (name.size() > 255) name.resize(255);
  return name;
}

}  // namespace wc
