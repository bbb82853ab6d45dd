// Process-wide state held by libpaxprocess.so (see process_state.cc).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

struct PaxProcessState {
  std::mutex mem_lock;
  std::unordered_map<const void*, size_t> mem_blocks;  // block -> size
  std::mutex bitmap_lock;
  std::unordered_map<const void*, bool> bitmaps;  // live bitmap handles
  bool closing = false;  // the process is exiting: the registries were emptied
  std::atomic<uint64_t> profile_writes{0};  // settings files rewritten by any library
  // Settings keys kept per process (profile.cc): "path\nSECTION\nKEY" -> value (none: absent).
  std::mutex kept_lock;
  std::map<std::string, std::optional<std::string>> kept;
  std::atomic<size_t> kept_count{0};
  std::atomic<uint64_t> kept_changes{0};  // any change of what is kept (each library's read memo)
  std::atomic<bool> keep_backends{false};  // a serving process keeps its back-ends loaded
  std::mutex unsynced_lock;
  std::string unsynced_folder;  // a serving process's private folder (tempfile.cc)
};

extern "C" uint32_t* PaxLastErrorSlot();
extern "C" PaxProcessState* PaxProcessStateGet();
