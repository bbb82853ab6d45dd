// remoteserver's command line (the role, SERVER, CLIENT, BIND, GROUP, CACHE and WORKER words,
// with the Windows habit of "-" or "/" and any case) and its QZREPORT.INI settings (debug
// switches, managers, the status port, the peers allowed), read once at start.
#include "options.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"
#include "platform/profile.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "remotelink/link_codec.h"
#include "roles.h"

namespace rsv {

namespace {

// The comparison ends at the name's length, so the "=value" part of a word plays no role:
// "cache=8:2" matches CACHE, while "CAC" does not, because its end differs from the fourth letter.
bool Is(const char* word, const char* name) {
  return strncasecmp(word, name, std::char_traits<char>::length(name)) == 0;
}

// A word without "=" and one with nothing after it both give the empty string, so "/SERVER" and
// "/SERVER=" mean the same.
std::string ValueOf(const char* word) {
  const char* eq = std::strchr(word, '=');
  return eq ? eq + 1 : "";
}

// "a[:b]" split at the first ":".
void Split(const std::string& value, std::string* a, std::string* b) {
  size_t colon = value.find(':');
  *a = value.substr(0, colon);
  // Without a colon b keeps what it held, so a caller that needs it empty must pass it empty.
  // ":3707" gives an empty a and "3707" in b.
  if (colon != std::string::npos) *b = value.substr(colon + 1);
}

}  // namespace

// main blocks this set and the manager reads the same set through a signalfd. The two must agree:
// a signal left unblocked would take its default action instead of reaching the poll loop.
sigset_t StopSignals() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGTERM);
  sigaddset(&s, SIGINT);
  return s;
}

const char* UnknownOption(int argc, char** argv) {
  static const char* const kNames[] = {"SERVER", "CLIENT", "BIND", "GROUP", "CACHE", "WORKER"};
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    // Words without a prefix are passed over here and in ParseOptions alike.
    if (w[0] != '-' && w[0] != '/') continue;
    bool known = false;
    for (const char* n : kNames) known = known || Is(w + 1, n);
    if (!known) return w;
  }
  return nullptr;
}

const char* BadOptionValue(int argc, char** argv) {
  auto number = [](const std::string& t) {
    // Nine digits at most keep the number within an int, so the atoi calls in ParseOptions cannot
    // overflow.
    return !t.empty() && t.size() <= 9 &&
           std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    if ((w[0] != '-' && w[0] != '/') || !Is(w + 1, "CACHE")) continue;
    std::string max, initial;
    std::string value = ValueOf(w + 1);
    Split(value, &max, &initial);
    // The colon is looked for again because "8" and "8:" both leave initial empty; the first is
    // accepted, the second refused. A bare "/CACHE" fails on its empty maximum.
    if (!number(max) || (value.find(':') != std::string::npos && !number(initial))) return w;
  }
  return nullptr;
}

// Reports no errors, so main runs UnknownOption and BadOptionValue first. Repeated GROUP words add
// up.
Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    if (w[0] != '-' && w[0] != '/') continue;
    ++w;
    std::string value = ValueOf(w);
    if (Is(w, "SERVER")) {
      o.role = Role::kManager;
      Split(value, &o.server_address, &o.server_port);
    } else if (Is(w, "CLIENT")) {
      o.role = Role::kClient;
      std::string host;
      o.host_port.clear();
      Split(value, &host, &o.host_port);
      o.host = host.empty() ? "localhost" : host;
    } else if (Is(w, "BIND")) {
      std::string unused;
      Split(value, &o.bind_address, &unused);
    } else if (Is(w, "GROUP")) {
      size_t from = 0;
      while (from <= value.size()) {
        // The min turns "not found" into the end of the value; otherwise to + 1 would wrap to 0
        // and the loop would never end. "a;;b" gives A and B, the empty piece being dropped.
        size_t to = std::min(value.find(';', from), value.size());
        std::string n = plat::SjisUpper(value.substr(from, to - from));
        if (!n.empty()) o.groups.push_back(n);
        from = to + 1;
      }
    } else if (Is(w, "CACHE")) {
      std::string max, initial;
      Split(value, &max, &initial);
      o.cache_max = std::clamp(std::atoi(max.c_str()), 0, rlink::kMaxPool);
      // Needs cache_max already cut, as it is the upper bound here: "4:9" gives 4 and 4, and "8"
      // gives 8 and 0.
      o.cache_initial = std::clamp(std::atoi(initial.c_str()), 0, o.cache_max);
    } else if (Is(w, "WORKER")) {
      o.role = Role::kWorker;
      // StartWorker passes 3 here, the descriptor onto which it has duplicated the worker's end of
      // the channel.
      o.worker_fd = std::atoi(value.c_str());
    }
  }
  return o;
}

Settings ReadSettings() {
  std::string ini = plat::ResolveSettingsFile("QZREPORT.INI");
  // Anything but ON, in any case, counts as off, even for a key whose default is ON.
  auto on = [&](const char* section, const char* key, const char* def) {
    return plat::SjisEqualNoCase(plat::ProfileString(ini, section, key, def), "ON");
  };
  Settings s;
  s.debug = on("Debug", "Debug", "OFF");
  s.show_exception = on("Debug", "ShowException", "ON");
  s.auto_shutdown_minutes =
      std::max(0, plat::GetProfileInt(ini.c_str(), "Debug", "AutoShutDownTime", 0));
  s.managers = plat::ProfileString(ini, "RemoteServer", "Managers", "");
  s.status_port = plat::ProfileString(ini, "RemoteServer", "StatusPort", "");
  std::vector<std::string> ignored;
  s.allow = srv::ParsePeerRules(
      plat::ProfileString(ini, "RemoteServer", "Allow", srv::kDefaultAllow), &ignored);
  // An entry that was not understood is reported and skipped; the start goes on.
  for (const std::string& entry : ignored)
    std::fprintf(stderr, "remoteserver: Allow: ignored [%s]\n", entry.c_str());
  return s;
}

std::vector<std::string> GroupNames(const Options& o) {
  // The host's own name comes first, so the list has at least one entry even without GROUP.
  std::vector<std::string> names{plat::SjisUpper(plat::ComputerName().substr(0, 15))};
  names.insert(names.end(), o.groups.begin(), o.groups.end());
  return names;
}

}  // namespace rsv
