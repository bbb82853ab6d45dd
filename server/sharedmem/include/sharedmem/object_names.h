// The names of a block's five objects, for a process that must remove what a dead peer left
// (the names outlive a process that dies holding the block).
#pragma once
#include <algorithm>
#include <string>
#include <vector>

namespace sml {

// "%s.%s.%.*s": the library's prefix, the word ("MutexObject", "EventObject" with digit 0 to
// 2, "FileMapping"), the block name cut so the object name stays within 259 characters.
inline std::string ObjectName(const char* word, int digit, const std::string& block) {
  constexpr size_t kMaxObjectName = 259;
  std::string head = std::string("SHAREDMEM.") + word;
  if (digit >= 0) head += static_cast<char>('0' + digit);
  head += ".";
  size_t room = kMaxObjectName > head.size() ? kMaxObjectName - head.size() : 0;
  return head + block.substr(0, std::min(room, block.size()));
}

inline std::vector<std::string> ObjectNames(const std::string& block) {
  return {ObjectName("MutexObject", -1, block), ObjectName("EventObject", 0, block),
          ObjectName("EventObject", 1, block), ObjectName("EventObject", 2, block),
          ObjectName("FileMapping", -1, block)};
}

}  // namespace sml
