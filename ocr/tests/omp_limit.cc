// Tesseract runs its recognition on OpenMP threads, which spin for their work; on a machine
// busy with other builds and tests that turns a two-second page into minutes. OpenMP reads
// its thread limit once, when it is loaded, so the test program sets it and starts itself
// again before any test runs.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct OneOmpThread {
  OneOmpThread() {
    if (getenv("OMP_THREAD_LIMIT")) return;
    setenv("OMP_THREAD_LIMIT", "1", 1);
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string a; std::getline(in, a, '\0');) args.push_back(a);
    if (args.empty()) return;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
  }
} one_omp_thread;

}  // namespace
