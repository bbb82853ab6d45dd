// Fuzz target for a shared block as another process left it: a block is made, then its
// memory is replaced by a segment of the input's size holding the input's bytes (the header's
// data size, user count, process and thread taken from there), and the block is opened, its
// data area written whole, locked, and closed from both ends. Nothing may crash, leak or
// touch memory outside the segment.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/sync.h"
#include "sharedmem/object_names.h"
#include "sharedmem/sharedmem.h"
#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty segment is one whose maker has not sized it yet: the opener waits a second for
  // it, which would only slow the runs.
  if (size == 0) return 0;
  static const std::string name = "fuzzblock" + std::to_string(getpid());
  const std::string mapping = sml::ObjectName("FileMapping", -1, name);
  void* mine = nullptr;
  HSML maker = SmlCreate(name.c_str(), 64, &mine);
  if (!maker) abort();
  // The block's memory as another process wrote it.
  plat::UnlinkNamedObjects(mapping);
  std::unique_ptr<plat::SharedMemory> other = plat::SharedMemory::Open(mapping, size, true);
  if (!other || other->size() != size) abort();
  memcpy(other->data(), data, size);

  void* area = nullptr;
  if (HSML joiner = SmlOpen(name.c_str(), &area)) {
    int data_size = 0, pid = 0, tid = 0;
    SmlGetInfo(joiner, &data_size, &pid, &tid);
    // The data area lies inside the segment: the whole of it can be written.
    if (!area || data_size <= 0 || static_cast<size_t>(data_size) + 16 > size) abort();
    memset(area, 0x5A, static_cast<size_t>(data_size));
    if (SmlLock(joiner, 0) == SML_WAIT_OBJECT_0) SmlUnlock(joiner);
    SmlDelete(joiner);
  } else if (area) {
    abort();
  }
  SmlDelete(maker);
  other.reset();
  for (const std::string& n : sml::ObjectNames(name)) plat::UnlinkNamedObjects(n);
  return 0;
}
