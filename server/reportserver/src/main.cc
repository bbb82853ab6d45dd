// reportserver (and reportserverw, the same program under a second name): the command line
// picks one role: listener in the foreground (also under systemd), listener in input check
// mode, the child for one connection, or the stop of a running listener.
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "server.h"

namespace rsv {

namespace {

std::string g_program = "reportserver";

// The usage: on standard output for -H, on standard error after a bad option.
void Usage(FILE* out) {
  fprintf(out, "%s Version %s\n\n", kDescription, kVersion);
  fprintf(out, "  usage: %s [options]\n", g_program.c_str());
  fprintf(out, "\n");
  fprintf(out, "  options\n");
  fprintf(out, "    -P[n] ... listen port number   [n] (4141, 1 to 65535)\n");
  fprintf(out, "    -B[a] ... listen bind address  [a] (0.0.0.0)\n");
  fprintf(out, "    -W[n] ... Socket Recv Timeout  [n] (15 min)\n");
  fprintf(out, "    -T[n] ... Socket Send Timeout  [n] (15 min)\n");
  fprintf(out, "    -L[f] ... access log file name [f] (None)\n");
  fprintf(out, "    -S    ... run as a service (systemd), in the foreground\n");
  fprintf(out, "    -K    ... kill report server\n");
  fprintf(out, "    -C[n] ... input check mode\n");
  fprintf(out, "    -R    ... register   nt-service\n");
  fprintf(out, "    -U    ... unregister nt-service\n");
  fprintf(out, "    -H    ... this help (also -h, --help)\n");
  fprintf(out, "\n");
  fprintf(out, "  settings ([ReportServer] of QZREPORT.INI)\n");
  fprintf(out, "    Allow=...            peers let in (127.0.0.0/8)\n");
  fprintf(out, "    MaxConnections=n     connections served at once (%d)\n", kDefaultMaxConnections);
  fprintf(out, "    MaxConnectionsPerPeer=n  connections of one address at once (MaxConnections)\n");
  fprintf(out, "    FirstRequestTimeout=n    seconds a connection's first request may take (%d)\n",
          kDefaultFirstRequestSeconds);
  fprintf(out, "    RequestTimeout=n     seconds a request may take from its first byte (the -W time)\n");
}

// A whole decimal number within [low, high]; false for anything else ("", "12x", "-1").
bool Number(const char* text, long low, long high, int* out) {
  if (!*text) return false;
  long v = 0;
  for (const char* p = text; *p; ++p) {
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    v = v * 10 + (*p - '0');
    if (v > high) return false;
  }
  if (v < low) return false;
  *out = static_cast<int>(v);
  return true;
}

// 0 to go on; else the exit status: 0 after the help, 2 after a bad option (the usage then
// goes to standard error with the reason).
int ParseOptions(int argc, char** argv) {
  Options& o = Opt();
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!strcmp(arg, "--help")) {
      Usage(stdout);
      return -1;
    }
    auto bad = [&](const char* why) {
      fprintf(stderr, "%s: %s: %s\n\n", g_program.c_str(), why, arg);
      Usage(stderr);
      return 2;
    };
    if (arg[0] != '-' || !arg[1]) return bad("invalid option");
    const char letter = static_cast<char>(toupper(static_cast<unsigned char>(arg[1])));
    const char* rest = arg + 2;
    switch (letter) {
      case 'P':
        if (!Number(rest, 1, 65535, &o.port)) return bad("invalid port number");
        o.service_args.push_back(arg);
        break;
      case 'B':
        if (!*rest) return bad("missing bind address");
        o.bind = rest;
        o.service_args.push_back(arg);
        break;
      case 'W':
        if (!Number(rest, 0, kMaxMinutes, &o.recv_minutes)) return bad("invalid time-out");
        o.service_args.push_back(arg);
        break;
      case 'T':
        if (!Number(rest, 0, kMaxMinutes, &o.send_minutes)) return bad("invalid time-out");
        o.service_args.push_back(arg);
        break;
      case 'L':
        if (!*rest) return bad("missing log file name");
        o.log_file = rest;
        o.service_args.push_back(std::string("\"") + arg + "\"");
        break;
      case 'K':
        if (*rest) return bad("invalid option");
        o.action = o.action == 'A' ? 'A' : 'K';
        break;
      case 'A':
        o.action = o.action == 'K' ? 'K' : 'A';
        o.child_arg = rest;
        break;
      case 'C':
        // Check mode only with a number other than 0: a bare -C runs the listener as usual.
        o.check_mode = 0;
        if (*rest && !Number(rest, 0, INT32_MAX, &o.check_mode)) return bad("invalid check mode");
        break;
      case 'R': case 'S': case 'U':
        if (*rest) return bad("invalid option");
        if (o.action != 'K' && o.action != 'A') o.action = letter;
        break;
      case 'H': case '?':
        if (*rest) return bad("invalid option");
        Usage(stdout);
        return -1;
      default:
        return bad("invalid option");
    }
  }
  return 0;
}

// Check mode: the listener on a thread; Q on standard input stops it. The end of a
// non-terminal input stops it too, rather than leaving a reader that can never read.
int CheckMode() {
  int result = 0;
  std::thread listener([&] { result = RunServer(); });
  termios saved{};
  const bool tty = isatty(0) && tcgetattr(0, &saved) == 0;
  if (tty) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    tcsetattr(0, TCSANOW, &raw);
  }
  for (;;) {
    unsigned char ch;
    ssize_t n = read(0, &ch, 1);
    if (n < 0 && errno == EINTR) continue;  // a child's end
    if (n <= 0 || toupper(ch) == 'Q') break;
  }
  if (tty) tcsetattr(0, TCSANOW, &saved);
  RequestStop();
  listener.join();
  return result == 0 ? 0 : result;
}

}  // namespace
}  // namespace rsv

int main(int argc, char** argv) {
  using namespace rsv;
  if (argc > 0) {
    const char* base = strrchr(argv[0], '/');
    g_program = base ? base + 1 : argv[0];
  }
  if (int r = ParseOptions(argc, argv)) return r < 0 ? 0 : r;
  const Options& o = Opt();
  switch (o.action) {
    case 'K':
      // The failed open is logged as the system logs it; the user is told in plain words.
      if (StopRunningServer(o.port) == 0) return 0;
      fprintf(stderr, "%s: no report server of yours runs on port %d\n", g_program.c_str(), o.port);
      return 1;
    case 'A': return RunChild(o.child_arg);
    case 'R': case 'U':
      // Services are systemd units here: reportserver.service (see the README).
      printf("Service is not supported\n");
      return -1;
    case 'S': return RunServer();
    default: break;
  }
  if (o.check_mode != 0) return CheckMode();
  return RunServer();
}
