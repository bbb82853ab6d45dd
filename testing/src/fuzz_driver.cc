// A bounded fuzz driver for g++ builds: runs LLVMFuzzerTestOneInput on every seed file given
// (files or folders, in name order), then on random mutations of them. Crashes, overflows and
// leaks show through the sanitizers of the build. The same target source also links with
// clang's -fsanitize=fuzzer for longer runs by hand.
//
//   target [--runs N] [--seconds S] [--seed N] [--crash-dir DIR] seed-file-or-folder...
//
// The mutations follow one generator seeded with --seed (else FUZZ_SEED, else a fixed seed
// when CI is set, else a random one), so a seed and a run count replay a run exactly. In CI
// only the run count bounds the run: a time bound would make the inputs tried depend on how
// fast the machine is. The seed is printed and flushed before the first input, because a
// sanitizer that aborts loses whatever stdout still buffers. With --crash-dir, the input that
// was running when the process died (sanitizer report, fatal signal, SIGTERM from a time-out)
// is written there as "crash-input" before the process ends.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testing/fuzz.h"

// Present when the build links a sanitizer runtime; called before a report ends the process.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

// UBSan's runtime has a death callback of its own (the one above is ASan's): let its reports
// end in abort(), which the SIGABRT handler below sees. UBSAN_OPTIONS still overrides this.
// The runtime looks the function up in the program's dynamic symbols: under the build's hidden
// visibility it would be a local symbol the runtime never sees.
extern "C" __attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
  return "abort_on_error=1";
}

namespace {

// A fixed seed for CI: any value does, as long as it never changes by itself.
constexpr uint32_t kCiSeed = 1;
// A CI run with no --runs given: enough mutations to reach past the seeds' first bytes.
constexpr long kCiDefaultRuns = 1000;

struct Seed {
  std::string name;
  std::string data;
};

// What the failure handlers write out; set before each run, read only in the handlers.
struct Current {
  const uint8_t* data = nullptr;
  size_t size = 0;
  long run = -1;             // mutation number, or -1 while the seed files run
  const char* seed_name = "";
  std::string crash_path;    // empty without --crash-dir
  volatile sig_atomic_t written = 0;
} g_current;

void AddSeeds(const std::string& path, std::vector<Seed>& seeds) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "fuzz: no seed file or folder %s\n", path.c_str());
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    }
    // readdir's order differs between file systems; the generator's inputs must not.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) AddSeeds(path + "/" + n, seeds);
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  seeds.push_back({path, s.str()});
}

// Only calls that are safe in a signal handler from here on.
void WriteText(int fd, const char* text) {
  ssize_t ignored = write(fd, text, strlen(text));
  (void)ignored;
}

void WriteNumber(int fd, long n) {
  char buf[24];
  char* p = buf + sizeof buf;
  *--p = '\0';
  bool negative = n < 0;
  unsigned long u = negative ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
  do *--p = static_cast<char>('0' + u % 10); while ((u /= 10) != 0);
  if (negative) *--p = '-';
  WriteText(fd, p);
}

void SaveCurrentInput() {
  if (g_current.written) return;
  g_current.written = 1;
  if (!g_current.data) {
    // Between inputs: a leak found at the process's end, which no single input owns.
    WriteText(2, "fuzz: failed after the last input\n");
    return;
  }
  if (g_current.run < 0) {
    WriteText(2, "fuzz: failed on seed file ");
    WriteText(2, g_current.seed_name);
  } else {
    WriteText(2, "fuzz: failed on mutation run ");
    WriteNumber(2, g_current.run + 1);
  }
  WriteText(2, "\n");
  if (g_current.crash_path.empty()) return;
  int fd = open(g_current.crash_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t done = 0;
  while (done < g_current.size) {
    ssize_t n = write(fd, g_current.data + done, g_current.size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  WriteText(2, "fuzz: input saved as ");
  WriteText(2, g_current.crash_path.c_str());
  WriteText(2, "\n");
}

void OnFatalSignal(int sig) {
  SaveCurrentInput();
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallFailureHandlers() {
  bool sanitized = __sanitizer_set_death_callback != nullptr;
  if (sanitized) __sanitizer_set_death_callback(SaveCurrentInput);
  // A sanitizer reports SIGSEGV and friends itself and then calls the death callback; taking
  // those signals here would hide its report. abort() and a time-out's SIGTERM it leaves alone.
  std::vector<int> signals = {SIGABRT, SIGTERM};
  if (!sanitized) signals.insert(signals.end(), {SIGSEGV, SIGBUS, SIGFPE, SIGILL});
  for (int sig : signals) signal(sig, OnFatalSignal);
}

void Run(const std::string& data, long run, const char* seed_name) {
  // A copy of exactly the input's size, so a read past the end is caught; never null, even
  // when empty (targets hand it to calls that take no null, as under libFuzzer).
  std::unique_ptr<uint8_t[]> buf(new uint8_t[data.size()]);
  std::copy(data.begin(), data.end(), buf.get());
  g_current.data = buf.get();
  g_current.size = data.size();
  g_current.run = run;
  g_current.seed_name = seed_name;
  LLVMFuzzerTestOneInput(buf.get(), data.size());
  g_current.data = nullptr;
  g_current.seed_name = "";  // the seed's name dies with the seeds, before the leak check
}

std::string Mutate(std::string s, std::mt19937& rng, const std::vector<Seed>& seeds) {
  static const char* kTokens[] = {"\"", ";", "\r\n", "/{", "}/", "[", "]", "=", ",", "-",
                                  "9999999999", "\x81", "\x82\xA0", "\x95\x5C", " ", "\t"};
  int steps = 1 + rng() % 8;
  for (int i = 0; i < steps; ++i) {
    size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 7) {
      case 0:
        if (!s.empty()) s[pos % s.size()] = static_cast<char>(rng());
        break;
      case 1:
        if (!s.empty()) s.erase(pos % s.size(), 1 + rng() % 16);
        break;
      case 2: s.insert(pos, 1, static_cast<char>(rng())); break;
      case 3: s.insert(pos, kTokens[rng() % (sizeof kTokens / sizeof *kTokens)]); break;
      case 4:
        if (!s.empty()) {
          size_t from = rng() % s.size();
          s.insert(pos, s.substr(from, 1 + rng() % 64));
        }
        break;
      case 5:
        if (!seeds.empty()) {
          const std::string& o = seeds[rng() % seeds.size()].data;
          if (!o.empty()) s.insert(pos, o.substr(rng() % o.size(), 1 + rng() % 128));
        }
        break;
      case 6: s.insert(pos, std::string(1 + rng() % 600, static_cast<char>('A' + rng() % 26)));
        break;
    }
    if (s.size() > 65536) s.resize(65536);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = -1;
  long runs = -1;
  bool have_seed = false;
  uint32_t seed = 0;
  std::vector<Seed> seeds;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--seconds") && i + 1 < argc) {
      seconds = atof(argv[++i]);
    } else if (!strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = atol(argv[++i]);
    } else if (!strcmp(argv[i], "--seed") && i + 1 < argc) {
      seed = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 10));
      have_seed = true;
    } else if (!strcmp(argv[i], "--crash-dir") && i + 1 < argc) {
      g_current.crash_path = std::string(argv[++i]) + "/crash-input";
    } else {
      AddSeeds(argv[i], seeds);
    }
  }
  const char* ci = getenv("CI");
  bool in_ci = ci && *ci;
  if (!have_seed && getenv("FUZZ_SEED")) {
    seed = static_cast<uint32_t>(strtoul(getenv("FUZZ_SEED"), nullptr, 10));
    have_seed = true;
  }
  if (!have_seed) seed = in_ci ? kCiSeed : std::random_device{}();
  if (in_ci) {
    seconds = -1;
    if (runs < 0) runs = kCiDefaultRuns;
  } else if (runs < 0 && seconds < 0) {
    seconds = 5;
  }
  if (seeds.empty()) seeds.push_back({"(empty input)", ""});
  std::printf("fuzz: seed %u, %zu seed inputs, ", seed, seeds.size());
  if (runs >= 0) std::printf("%ld runs", runs);
  if (runs >= 0 && seconds >= 0) std::printf(" or ");
  if (seconds >= 0) std::printf("%.1f s", seconds);
  std::printf(" (replay: --seed %u --runs N)\n", seed);
  std::fflush(stdout);
  InstallFailureHandlers();

  for (const Seed& s : seeds) Run(s.data, -1, s.name.c_str());
  std::mt19937 rng(seed);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long done = 0;
  while ((runs < 0 || done < runs) &&
         (seconds < 0 || std::chrono::steady_clock::now() < end)) {
    std::string input = Mutate(seeds[rng() % seeds.size()].data, rng, seeds);
    Run(input, done, "");
    ++done;
  }
  std::printf("fuzz: %ld runs, no failure\n", done);
  std::fflush(stdout);
  return 0;
}
