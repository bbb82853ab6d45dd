// Process-wide state held by libpaxprocess.so (see process_state.cc).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

struct PaxProcessState {
  std::mutex mem_lock;
  std::unordered_map<const void*, size_t> mem_blocks;  // block -> size
  std::mutex bitmap_lock;
  std::unordered_map<const void*, bool> bitmaps;  // live bitmap handles
  bool closing = false;  // the process is exiting: the registries were emptied
  std::atomic<uint64_t> profile_writes{0};  // settings files rewritten by any library
};

extern "C" uint32_t* PaxLastErrorSlot();
extern "C" PaxProcessState* PaxProcessStateGet();
