// Whole writes to a file descriptor: a short write is continued and an interrupted one retried,
// so a caller either has every byte written or a failure (with the last error set).
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

// Writes size bytes at the file position. false: an error (last error set) or a write that
// made no progress.
bool WriteAll(int fd, const void* data, size_t size);
// The same at offset at, leaving the file position alone.
bool PWriteAll(int fd, uint64_t at, const void* data, size_t size);

}  // namespace plat
