// What the Sml and Lpc halves of the library share: the in-process block object, its lists
// and the library lock.
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "platform/sync.h"
#include "sharedmem/object_names.h"
#include "sharedmem/sharedmem.h"

struct SmlObject {
  enum Kind { kMutex, kEvent, kProcess } kind;
  plat::NamedMutex* mutex = nullptr;  // owned by the block
  plat::NamedEvent* event = nullptr;  // owned by the block
  int pid = 0;
  int pidfd = -1;
};

struct SmlBlock {
  SmlBlock* next = nullptr;
  SmlBlock* server = nullptr;  // a queue client block's server block
  int kind = 0;                // 0 plain, 1 queue client, 2 queue server
  int references = 0;
  HSMLOBJ server_process = nullptr;
  int client_id = 0;
  uint32_t lock_timeout = 15000;
  unsigned char* header = nullptr;
  size_t data_size = 0;  // the data area this process mapped (header excluded)
  std::unique_ptr<plat::SharedMemory> mapping;
  std::unique_ptr<plat::NamedMutex> mutex;
  std::unique_ptr<plat::NamedEvent> events[3];
  SmlObject mutex_object{SmlObject::kMutex};
  SmlObject event_objects[3]{{SmlObject::kEvent}, {SmlObject::kEvent}, {SmlObject::kEvent}};
  std::string name;
  std::string object_names[5];  // for unlinking when the last open goes
  unsigned char* data() const { return header + 16; }
};

namespace sml {

constexpr size_t kHeaderSize = 16;
std::recursive_mutex& LibraryLock();
// The block list (plain and queue client blocks) and the server list, heads.
SmlBlock*& BlockList();
SmlBlock*& ServerList();
// The block of handle in the block list, or null (never dereferences an unknown handle).
SmlBlock* FindBlock(HSML handle);
// Unlinks block from list; true when it was there.
bool Unlink(SmlBlock*& list, SmlBlock* block);
// The program's file name without folder and extension, upper-cased.
std::string ProgramBaseName();
std::string Upper(std::string text);
// Waitables known to MsgWaitFor.
void Register(SmlObject* object);
void Deregister(SmlObject* object);
uint32_t Wait(int count, SmlObject* const* objects, uint32_t timeout_ms, int pump);
// Posts key to a queue block and waits for the reply; 1 when it came.
int CallServer(SmlBlock* block, int key);
// SmlDelete of a block in either list (the exit path uses it for server blocks).
int DeleteBlock(SmlBlock* block);

}  // namespace sml
