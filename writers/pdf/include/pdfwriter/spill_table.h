// A table of fixed-size entries that grows with a document's pages (the objects' offsets, the
// page objects, the page dictionaries' parent placeholders). The newest entries stay in
// memory; whole blocks of older ones go to an unlinked temporary file, so a job of a million
// pages holds what a job of a few thousand does: at most two blocks (2 x 8,192 entries, 128 KB
// of offsets) a table, and one block read back. A job that stays under two blocks never makes
// the file.
//
// Entries are written nearly in order (an object's offset is known when it is placed, a few
// pages after its number was taken at the most): a late entry of a block already on file is
// written there. The reads at the document's end go in order, a block at a time.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/tempfile.h"

namespace pdf {

template <typename T>
class SpillTable {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  SpillTable() = default;
  SpillTable(const SpillTable&) = delete;
  SpillTable& operator=(const SpillTable&) = delete;
  SpillTable(SpillTable&& other) noexcept { *this = std::move(other); }
  SpillTable& operator=(SpillTable&& other) noexcept {
    if (this == &other) return *this;
    Clear();
    tail_ = std::move(other.tail_), read_ = std::move(other.read_);
    base_ = other.base_, readBase_ = other.readBase_, fd_ = other.fd_;
    other.base_ = 0, other.readBase_ = kNone, other.fd_ = -1;
    other.tail_.clear(), other.read_.clear();
    return *this;
  }
  ~SpillTable() { Clear(); }

  size_t size() const { return base_ + tail_.size(); }
  bool empty() const { return size() == 0; }

  // Empty again, the file closed and the memory given back.
  void Clear() {
    std::vector<T>().swap(tail_);
    std::vector<T>().swap(read_);
    base_ = 0;
    readBase_ = kNone;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // false from here on: no memory, or the file could not be made or written.
  bool Push(T v) {
    try {
      tail_.push_back(v);
    } catch (...) {
      return false;
    }
    return tail_.size() < 2 * kBlock || SpillOldest();
  }
  bool Resize(size_t n, T fill) {
    while (size() < n)
      if (!Push(fill)) return false;
    return true;
  }
  bool Set(size_t i, T v) {
    if (i >= size()) return false;
    if (i >= base_) {
      tail_[i - base_] = v;
      return true;
    }
    if (readBase_ != kNone && i >= readBase_ && i < readBase_ + read_.size()) read_[i - readBase_] = v;
    return WriteAt(&v, 1, i);
  }
  bool Get(size_t i, T* v) {
    if (i >= size()) return false;
    if (i >= base_) {
      *v = tail_[i - base_];
      return true;
    }
    if (readBase_ == kNone || i < readBase_ || i >= readBase_ + read_.size()) {
      const size_t first = i / kBlock * kBlock;
      const size_t count = std::min(kBlock, base_ - first);
      try {
        read_.resize(count);
      } catch (...) {
        return false;
      }
      if (!ReadAt(read_.data(), count, first)) {
        readBase_ = kNone;
        return false;
      }
      readBase_ = first;
    }
    *v = read_[i - readBase_];
    return true;
  }

  static constexpr size_t kBlock = size_t{8192};

 private:
  static constexpr size_t kNone = SIZE_MAX;

  bool SpillOldest() {
    if (fd_ < 0) fd_ = OpenSpillFile();
    if (fd_ < 0 || !WriteAt(tail_.data(), kBlock, base_)) return false;
    tail_.erase(tail_.begin(), tail_.begin() + static_cast<std::ptrdiff_t>(kBlock));
    base_ += kBlock;
    return true;
  }

  static int OpenSpillFile() {
    const std::string folder = plat::TempDir();
#ifdef O_TMPFILE
    int tmp = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (tmp >= 0) return tmp;
#endif
    std::string name = folder + "/paxmere-pdf-XXXXXX";
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
  }

  bool WriteAt(const T* from, size_t count, size_t index) {
    const char* p = reinterpret_cast<const char*>(from);
    size_t left = count * sizeof(T);
    off_t at = static_cast<off_t>(index * sizeof(T));
    while (left > 0) {
      ssize_t n = pwrite(fd_, p, left, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n, left -= static_cast<size_t>(n), at += n;
    }
    return true;
  }
  bool ReadAt(T* to, size_t count, size_t index) {
    char* p = reinterpret_cast<char*>(to);
    size_t left = count * sizeof(T);
    off_t at = static_cast<off_t>(index * sizeof(T));
    while (left > 0) {
      ssize_t n = pread(fd_, p, left, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n, left -= static_cast<size_t>(n), at += n;
    }
    return true;
  }

  std::vector<T> tail_;  // entries base_ .. size() - 1
  size_t base_ = 0;      // entries before the tail, all on file
  int fd_ = -1;
  std::vector<T> read_;  // entries readBase_ .. of the file, read back
  size_t readBase_ = kNone;
};

}  // namespace pdf
