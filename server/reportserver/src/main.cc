// reportserver (and reportserverw, the same program under a second name): the command line
// picks one role: listener in the foreground (also under systemd), listener in input check
// mode, the child for one connection, or the stop of a running listener.
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "server.h"

namespace rsv {

namespace {

std::string g_program = "reportserver";

void Help() {
  printf("%s Version %s\n\n", kDescription, kVersion);
  printf("  usage: %s [options]\n", g_program.c_str());
  printf("\n");
  printf("  options\n");
  printf("    -P[n] ... listen port number   [n] (4141)\n");
  printf("    -B[a] ... listen bind address  [a] (0.0.0.0)\n");
  printf("    -W[n] ... Socket Recv Timeout  [n] (15 min)\n");
  printf("    -T[n] ... Socket Send Timeout  [n] (15 min)\n");
  printf("    -L[f] ... access log file name [f] (None)\n");
  printf("    -K    ... kill report server\n");
  printf("    -C[n] ... input check mode\n");
  printf("    -R    ... register   nt-service\n");
  printf("    -U    ... unregister nt-service\n");
  printf("    -H    ... this help\n");
}

// 0 to go on, or 1 when the help was shown (the program then ends with 0).
int ParseOptions(int argc, char** argv) {
  Options& o = Opt();
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-') continue;
    const char letter = static_cast<char>(toupper(static_cast<unsigned char>(arg[1])));
    const char* rest = arg[1] ? arg + 2 : arg + 1;
    const bool digit = isdigit(static_cast<unsigned char>(*rest));
    switch (letter) {
      case 'P':
        if (digit) {
          o.port = static_cast<int>(static_cast<uint16_t>(atoi(rest)));
          o.service_args.push_back(arg);
        }
        break;
      case 'B':
        if (*rest) {
          o.bind = rest;
          o.service_args.push_back(arg);
        }
        break;
      case 'W':
        if (digit) {
          o.recv_minutes = atoi(rest);
          o.service_args.push_back(arg);
        }
        break;
      case 'T':
        if (digit) {
          o.send_minutes = atoi(rest);
          o.service_args.push_back(arg);
        }
        break;
      case 'L':
        if (*rest) {
          o.log_file = rest;
          o.service_args.push_back(std::string("\"") + arg + "\"");
        }
        break;
      case 'K': o.action = o.action == 'A' ? 'A' : 'K'; break;
      case 'A':
        o.action = o.action == 'K' ? 'K' : 'A';
        o.child_arg = rest;
        break;
      case 'C': o.check_mode = digit ? atoi(rest) : 0; break;
      case 'R': case 'S': case 'U':
        if (o.action != 'K' && o.action != 'A') o.action = letter;
        break;
      case 'H': case '?':
        Help();
        return 1;
      default:
        printf("invalid option: %s\n\n", arg);
        Help();
        return 1;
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
  if (ParseOptions(argc, argv)) return 0;
  const Options& o = Opt();
  switch (o.action) {
    case 'K': return StopRunningServer(o.port);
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
