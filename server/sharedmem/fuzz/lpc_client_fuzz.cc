// Fuzz target for the local message-queue client's view of the blocks its server writes: a
// server of the target's own, on a thread, answers every request (registration and
// unregistration on the server block, the queue calls on the client block it made) by
// writing the input's reply bytes anywhere in the data area, sizes the client block as the
// input says, and may post the message-waiting event. The client calls run in the order the
// input gives. Nothing may crash, hang, write past a block (each block has a guard behind
// its data area), or hand the caller a message or queue name outside the block.
//
// The server works on the named objects directly, not through the Sml calls: the client
// holds the library lock while it waits for a reply, as it may, since its server is always
// another process.
//
// Input: byte 0 the client's buffer (times 4), byte 1 the client block's size against what
// the client asked (signed; 0x80: no block), byte 2 the number of call bytes that follow;
// the rest are the server's replies, each a flag byte (bit 0: post the message event), a
// 16-bit offset into the data area, a 16-bit length and that many bytes.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/syscall.h>
#include <thread>

#include "platform/process.h"
#include "platform/sync.h"
#include "sharedmem/lpc_layout.h"
#include "sharedmem/object_names.h"
#include "sharedmem/sharedmem.h"
#include "testing/fuzz.h"

namespace {

constexpr size_t kHeader = 16;
constexpr size_t kGuard = 64;
constexpr unsigned char kGuardByte = 0xA5;
constexpr int32_t kTaken = INT32_MIN;  // the key field once a request is taken

// One block as its maker (the server) holds it: its objects and its memory, with a guard.
struct ServerSide {
  std::string name;
  std::unique_ptr<plat::NamedMutex> mutex;
  std::unique_ptr<plat::NamedEvent> events[3];
  std::unique_ptr<plat::SharedMemory> memory;
  size_t size = 0;

  static std::unique_ptr<ServerSide> Make(const std::string& name, size_t size) {
    for (const std::string& n : sml::ObjectNames(name)) plat::UnlinkNamedObjects(n);
    auto s = std::make_unique<ServerSide>();
    s->name = name;
    s->size = size;
    s->mutex = plat::NamedMutex::Open(sml::ObjectName("MutexObject", -1, name));
    for (int i = 0; i < 3; ++i)
      s->events[i] = plat::NamedEvent::Open(sml::ObjectName("EventObject", i, name), false, false);
    s->memory = plat::SharedMemory::Open(sml::ObjectName("FileMapping", -1, name),
                                         kHeader + size + kGuard);
    if (!s->mutex || !s->events[0] || !s->events[1] || !s->events[2] || !s->memory) abort();
    unsigned char* h = s->header();
    lpc::Put32(h, 0, static_cast<int32_t>(size));
    lpc::Put32(h, 4, 1);
    lpc::Put32(h, 8, plat::ProcessId());
    lpc::Put32(h, 12, static_cast<int32_t>(syscall(SYS_gettid)));
    std::memset(s->data() + size, kGuardByte, kGuard);
    return s;
  }
  ~ServerSide() {
    memory.reset();
    for (const std::string& n : sml::ObjectNames(name)) plat::UnlinkNamedObjects(n);
  }
  unsigned char* header() const { return static_cast<unsigned char*>(memory->data()); }
  unsigned char* data() const { return header() + kHeader; }
  void CheckGuard() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (data()[size + i] != kGuardByte) abort();  // written past the data area
  }
};

struct Replies {
  const uint8_t* at;
  const uint8_t* end;
  // Writes the next reply into block; false when none is left.
  bool Next(ServerSide& block) {
    if (end - at < 5) return false;
    const uint8_t flags = at[0];
    size_t offset = at[1] | at[2] << 8, length = at[3] | at[4] << 8;
    at += 5;
    length = std::min<size_t>(length, static_cast<size_t>(end - at));
    if (offset < block.size)
      std::memcpy(block.data() + offset, at, std::min(length, block.size - offset));
    at += length;
    if (flags & 1) block.events[2]->Set();
    return true;
  }
};

// The server thread: answers the requests posted on the block the caller said it will use.
struct FakeServer {
  ServerSide* server_block = nullptr;
  std::string client_name;
  int client_size = 0;
  Replies replies{nullptr, nullptr};
  std::unique_ptr<ServerSide> client;
  std::atomic<int> watch{0};  // 0 the server block, 1 the client block
  std::atomic<bool> stop{false};
  std::thread thread;

  void Run() {
    while (!stop.load()) {
      ServerSide* b = watch.load() == 0 ? server_block : client.get();
      if (!b || b->events[0]->Wait(1000) != plat::WaitResult::Signaled) continue;
      const int32_t key = lpc::Get32(b->data(), lpc::kKey);
      if (key == kTaken) continue;  // woken to look at watch and stop again
      if (b == server_block && key == lpc::kRegister && !client && client_size > 0)
        client = ServerSide::Make(client_name, static_cast<size_t>(client_size));
      lpc::Put32(b->data(), lpc::kKey, kTaken);
      replies.Next(*b);
      // The server's pid only picks the process whose end the client's waits watch.
      if (b == server_block && key == lpc::kRegister)
        lpc::Put32(b->data(), lpc::kArg1, plat::ProcessId());
      b->events[1]->Set();
    }
  }
  // Between two calls nothing is posted: a post with the key taken only wakes the thread.
  void Look(int block, bool end = false) {
    ServerSide* b = watch.load() == 0 ? server_block : client.get();
    watch = block;
    stop = end;
    if (!b) return;
    lpc::Put32(b->data(), lpc::kKey, kTaken);
    b->events[0]->Set();
  }
};

const char* QueueName(int which) {
  static const std::string longest(lpc::kQueueNameRoom - 1, 'Q');
  static const std::string too_long(lpc::kQueueNameRoom, 'Q');
  switch (which & 3) {
    case 0: return "Q";
    case 1: return "OTHER.Q";
    case 2: return longest.c_str();
    default: return (which & 4) ? too_long.c_str() : "";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const std::string server_name = "FUZZLPCSERVER" + std::to_string(getpid());
  static const std::string client_name = "FUZZLPCCLIENT" + std::to_string(getpid());
  // The client library keeps its server's block for the life of the process: so does ours.
  static std::unique_ptr<ServerSide> server_block =
      ServerSide::Make(server_name, lpc::kServerBlockSize);

  const int buffer = data[0] * 4;
  const size_t calls = std::min<size_t>(data[2], size - 3);
  // 0x80: the server makes no client block at all.
  const int client_size =
      data[1] == 0x80 ? 0 : static_cast<int>(lpc::kMessage) + buffer + static_cast<int8_t>(data[1]);
  FakeServer fake;
  fake.server_block = server_block.get();
  fake.client_name = client_name;
  fake.client_size = client_size;
  fake.replies = {data + 3 + calls, data + size};
  fake.thread = std::thread(&FakeServer::Run, &fake);

  HLPC h = LpcCreate(server_name.c_str(), client_name.c_str(), buffer);
  server_block->CheckGuard();
  if (h) {
    if (!fake.client) abort();
    fake.Look(1);
    const size_t area = fake.client->size;
    const uint8_t* op = data + 3;
    std::string message(static_cast<size_t>(buffer) + 8, 'm');
    for (size_t i = 0; i < calls; ++i) {
      const int arg = op[i] >> 4;
      switch (op[i] % 9) {
        case 0: LpcDummy(h); break;
        case 1: LpcConnect(h, QueueName(arg), arg); break;
        case 2: LpcDisconnect(h); break;
        case 3: LpcAddQueue(h, QueueName(arg), 16, 4, arg); break;
        case 4: LpcRemoveQueue(h, QueueName(arg)); break;
        case 5: {
          char queue[lpc::kQueueNameRoom];
          std::snprintf(queue, sizeof queue, "%s", QueueName(arg));
          void* got = nullptr;
          int arg3 = 0, arg1 = 0;
          int r = LpcReadQueue(h, queue, &got, &arg3, arg, &arg1);
          if (r > 0) {
            // The message lies in the block's data area, and the name within its room.
            if (!got || lpc::kMessage + static_cast<size_t>(r) > area) abort();
            if (std::memcmp(got, fake.client->data() + lpc::kMessage, static_cast<size_t>(r)))
              abort();
            if (strnlen(queue, sizeof queue) >= sizeof queue) abort();
          }
          break;
        }
        case 6: {
          // Lengths around the buffer: the client must refuse what its block cannot hold.
          int length = buffer + (arg & 7) - 4;
          LpcWriteQueue(h, QueueName(arg), message.data(), length, arg, arg);
          break;
        }
        case 7: {
          int a = 0, b = 0, c = 0;
          LpcQueueInfo(h, QueueName(arg), &a, &b, &c);
          break;
        }
        default: LpcMsgWaitFor(h, 0, 0); break;
      }
      fake.client->CheckGuard();
    }
    fake.Look(0);
    LpcDelete(h);
  }
  server_block->CheckGuard();
  fake.Look(0, true);
  fake.thread.join();
  if (fake.client) fake.client->CheckGuard();
  return 0;
}
