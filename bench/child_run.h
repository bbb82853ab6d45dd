// A peer (or our own program) run as a child process: wall time, exit status and the child's
// own CPU time and peak resident size from wait4, so no figure is mixed with the benchmark
// process's.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

struct ChildRun {
  double seconds = 0;
  double cpuSeconds = 0;  // the child's user and system time
  long peakKb = 0;
  int status = -1;  // the exit status, -1 when it did not start or was killed
};

// Runs argv (argv[0] looked up on PATH) with stdout to /dev/null.
inline ChildRun SpawnChild(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  ChildRun run;
  pid_t pid = 0;
  auto t0 = std::chrono::steady_clock::now();
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  return run;
}

inline std::string SelfPath() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

// Rounds of a command and its peers as child processes, alternated round by round (ours,
// peer 1, peer 2, ours, ...), so a load that drifts during the run weighs on every side alike.
// runs[k][i] is command k's run of round i; `between` runs after every child (clean-up).
template <typename Between>
std::vector<std::vector<ChildRun>> AlternateChildren(
    const std::vector<std::vector<std::string>>& commands, int rounds, Between between) {
  std::vector<std::vector<ChildRun>> runs(commands.size());
  for (int i = 0; i < rounds; ++i)
    for (size_t k = 0; k < commands.size(); ++k) {
      runs[k].push_back(SpawnChild(commands[k]));
      between();
    }
  return runs;
}

// A row of the ratios ours / peer as speeds (peer seconds / our seconds; above 1: ours
// faster), by the wall clock and per CPU second, min and median over the rounds both ran;
// `units` of work per run give the rates beside. Failed runs make the row say so.
inline void PrintChildRatioRow(const char* label, const std::vector<ChildRun>& ours,
                               const std::vector<ChildRun>& peer, double units,
                               const char* unit) {
  std::vector<double> wall, cpu, our_wall, our_cpu, peer_wall, peer_cpu;
  for (size_t i = 0; i < ours.size() && i < peer.size(); ++i) {
    if (ours[i].status != 0 || peer[i].status != 0 || ours[i].seconds <= 0 ||
        ours[i].cpuSeconds <= 0) {
      std::printf("%-40s a run failed (ours %d, peer %d)\n", label, ours[i].status,
                  peer[i].status);
      return;
    }
    wall.push_back(peer[i].seconds / ours[i].seconds);
    cpu.push_back(peer[i].cpuSeconds / ours[i].cpuSeconds);
    our_wall.push_back(units / ours[i].seconds), our_cpu.push_back(units / ours[i].cpuSeconds);
    peer_wall.push_back(units / peer[i].seconds), peer_cpu.push_back(units / peer[i].cpuSeconds);
  }
  if (wall.empty()) return;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  auto least = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  // Rates of a few jobs a second keep three digits.
  auto rate = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, v >= 1000 ? "%9.0f" : "%9.3g", v);
    return std::string(text);
  };
  std::printf("%-40s wall %s %s %s  ratio min %5.2f median %5.2f | CPU %s %s  "
              "ratio min %5.2f median %5.2f  (%zu rounds)\n",
              label, rate(median(our_wall)).c_str(), rate(median(peer_wall)).c_str(), unit,
              least(wall), median(wall), rate(median(our_cpu)).c_str(),
              rate(median(peer_cpu)).c_str(), least(cpu), median(cpu), wall.size());
}

inline void PrintChildRatioHeader(const char* unit) {
  std::printf("\n%-40s      ours/s    peer/s  (%s; ratio = ours / peer as speeds)\n", "", unit);
}
