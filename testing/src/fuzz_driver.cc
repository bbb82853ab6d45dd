// A bounded fuzz driver for g++ builds: runs LLVMFuzzerTestOneInput on every seed file given
// (files or folders), then on random mutations of them until the time is up. Crashes,
// overflows and leaks show through the sanitizers of the build. The same target source also
// links with clang's -fsanitize=fuzzer for longer runs by hand.
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testing/fuzz.h"

namespace {

void AddSeeds(const std::string& path, std::vector<std::string>& seeds) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    DIR* d = opendir(path.c_str());
    if (!d) return;
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') AddSeeds(path + "/" + e->d_name, seeds);
    closedir(d);
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  seeds.push_back(s.str());
}

void Run(const std::string& data) {
  // A copy of exactly the input's size, so a read past the end is caught.
  std::vector<uint8_t> buf(data.begin(), data.end());
  LLVMFuzzerTestOneInput(buf.data(), buf.size());
}

std::string Mutate(std::string s, std::mt19937& rng, const std::vector<std::string>& seeds) {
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
          const std::string& o = seeds[rng() % seeds.size()];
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
  double seconds = 5;
  std::vector<std::string> seeds;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--seconds") && i + 1 < argc) {
      seconds = atof(argv[++i]);
    } else {
      AddSeeds(argv[i], seeds);
    }
  }
  if (seeds.empty()) seeds.push_back("");
  for (const std::string& s : seeds) Run(s);
  uint32_t seed = getenv("FUZZ_SEED") ? strtoul(getenv("FUZZ_SEED"), nullptr, 10)
                                      : std::random_device{}();
  std::mt19937 rng(seed);
  printf("fuzz: %zu seeds, random seed %u, %.1f s\n", seeds.size(), seed, seconds);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long runs = 0;
  while (std::chrono::steady_clock::now() < end) {
    Run(Mutate(seeds[rng() % seeds.size()], rng, seeds));
    ++runs;
  }
  printf("fuzz: %ld runs, no failure\n", runs);
  return 0;
}
