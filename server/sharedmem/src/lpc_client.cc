// The client side of the local message-queue server. A client registers through the
// server's block (under its mutex), then exchanges one request at a time through a client
// block that the server made for it. Every length and name is checked against the block
// before it is written or read: the server and the other clients are other processes.
#include <cstring>
#include <string>

#include "platform/export.h"
#include "platform/module.h"
#include "platform/process.h"
#include "sharedmem/lpc_layout.h"
#include "sml_internal.h"

namespace sml {

namespace {
constexpr const char* kDefaultServer = "LINKHOST";
constexpr uint32_t kStartMs = 15000;  // a started server has this long to make its block
constexpr int kOpenTries = 15;

HSMLOBJ ServerProcess(SmlBlock* b) {
  if (b->server_process) return b->server_process;
  return b->server ? b->server->server_process : nullptr;
}
}  // namespace

// Posts key to block and waits for the reply; 1 when it came, 0 otherwise.
int CallServer(SmlBlock* b, int key) {
  lpc::Put32(b->data(), lpc::kKey, key);
  b->events[0]->Set();
  while (lpc::Get32(b->header, 4) > 1) {
    SmlObject* waits[2] = {&b->event_objects[1], ServerProcess(b)};
    uint32_t r = Wait(waits[1] ? 2 : 1, waits, b->lock_timeout, 1);
    if (r == 0) return 1;
    if (r != SML_WAIT_TIMEOUT) return 0;
    if (lpc::Get32(b->data(), lpc::kKey) == key) return 0;  // never taken
  }
  return 0;
}

namespace {

SmlBlock* Client(HLPC h) {
  std::lock_guard<std::recursive_mutex> g(LibraryLock());
  SmlBlock* b = FindBlock(h);
  return b && b->kind == 1 ? b : nullptr;
}

int Call(SmlBlock* b, int key) {
  CallServer(b, key);
  return lpc::Get32(b->data(), lpc::kResult);
}

// Starts the queue server program by absolute path and waits for its first readiness (event
// 1 of its block, posted once the block exists) or its end.
bool StartServer(const std::string& server) {
  std::string program = plat::FindProgram(server + ".EXE", reinterpret_cast<void*>(&CallServer));
  if (program.empty()) return false;
  // Made before the start, so the server's post cannot come before we wait.
  std::string event_name = ObjectName("EventObject", 1, server);
  auto ready = plat::NamedEvent::Open(event_name, false, false);
  if (!ready) return false;
  bool made_event = ready->created();
  int pid = plat::StartProgram(program, {});
  HSMLOBJ process = pid > 0 ? SmlOpenProcess(pid) : nullptr;
  bool ok = false;
  if (process) {
    SmlObject event{SmlObject::kEvent};
    event.event = ready.get();
    Register(&event);
    SmlObject* waits[2] = {&event, process};
    ok = Wait(2, waits, kStartMs, 1) == 0;
    Deregister(&event);
    SmlCloseObject(process);
  }
  if (!ok && made_event) plat::UnlinkNamedObjects(event_name);
  return ok;
}

SmlBlock* ServerBlock(const std::string& server) {
  for (SmlBlock* s = ServerList(); s; s = s->next)
    if (s->name == server) return s;
  SmlBlock* s = SmlOpen(server.c_str(), nullptr);
  if (!s && StartServer(server))
    for (int i = 0; i < kOpenTries && !s; ++i) {
      s = SmlOpen(server.c_str(), nullptr);
      if (!s) plat::SleepMs(i ? 1000 : 0);
    }
  if (!s) return nullptr;
  Unlink(BlockList(), s);
  s->kind = 2;
  s->next = ServerList();
  ServerList() = s;
  return s;
}

}  // namespace
}  // namespace sml

using namespace sml;

extern "C" {

PAXMERE_EXPORT HLPC LpcCreate(const char* server, const char* client, int buffer_size) {
  try {
    if (buffer_size < 0 || buffer_size > 0x7FFFFFFF - 16 - int(lpc::kMessage)) return nullptr;
    std::string client_name = Upper(client && *client ? client : ProgramBaseName());
    std::string server_name = Upper(server && *server ? server : kDefaultServer);
    if (client_name.size() >= lpc::kQueueNameRoom) return nullptr;
    std::lock_guard<std::recursive_mutex> g(LibraryLock());
    for (SmlBlock* b = BlockList(); b; b = b->next)
      if (b->name == client_name) {
        if (b->kind != 1) break;
        ++b->references;
        return b;
      }
    SmlBlock* s = ServerBlock(server_name);
    if (!s || s->data_size < lpc::kClientNameAt + lpc::kQueueNameRoom) return nullptr;
    uint32_t r = SmlLock(s, s->lock_timeout);
    if (r != SML_WAIT_OBJECT_0 && r != SML_WAIT_ABANDONED_0) return nullptr;
    unsigned char* d = s->data();
    lpc::Put32(d, lpc::kResult, 0);
    lpc::Put32(d, lpc::kArg1, plat::ProcessId());
    lpc::Put32(d, lpc::kArg2, buffer_size);
    lpc::PutText(d, lpc::kClientNameAt, lpc::kQueueNameRoom, client_name.c_str());
    CallServer(s, lpc::kRegister);
    int id = lpc::Get32(d, lpc::kResult);
    if (id == 0) {
      SmlUnlock(s);
      return nullptr;
    }
    if (!s->server_process) s->server_process = SmlOpenProcess(lpc::Get32(d, lpc::kArg1));
    SmlBlock* c = s->server_process ? SmlOpen(client_name.c_str(), nullptr) : nullptr;
    // The server sizes the block; it must hold the request and the buffer asked for.
    if (c && c->data_size < lpc::kMessage + static_cast<size_t>(buffer_size)) {
      SmlDelete(c);
      c = nullptr;
    }
    if (!c) {
      lpc::Put32(d, lpc::kArg1, id);
      lpc::Put32(d, lpc::kResult, 0);
      CallServer(s, lpc::kUnregister);
      SmlUnlock(s);
      return nullptr;
    }
    c->kind = 1;
    c->references = 1;
    c->server = s;
    c->client_id = id;
    SmlUnlock(s);
    return c;
  } catch (...) {
    return nullptr;
  }
}

PAXMERE_EXPORT int LpcDelete(HLPC h) {
  std::lock_guard<std::recursive_mutex> g(LibraryLock());
  SmlBlock* b = FindBlock(h);
  if (!b || b->kind != 1) return 0;
  if (--b->references > 0) return 1;
  return DeleteBlock(b);
}

PAXMERE_EXPORT int LpcDummy(HLPC h) {
  SmlBlock* b = Client(h);
  if (!b) return 0;
  lpc::Put32(b->data(), lpc::kResult, 0);
  return Call(b, lpc::kDummy);
}

PAXMERE_EXPORT int LpcConnect(HLPC h, const char* name, int value) {
  SmlBlock* b = Client(h);
  if (!b) return 0;
  lpc::Put32(b->data(), lpc::kResult, 0);
  lpc::Put32(b->data(), lpc::kArg1, value);
  lpc::PutText(b->data(), lpc::kConnectNameAt, lpc::kQueueNameRoom, name ? name : "");
  return Call(b, lpc::kConnect);
}

PAXMERE_EXPORT int LpcDisconnect(HLPC h) {
  SmlBlock* b = Client(h);
  if (!b) return 0;
  lpc::Put32(b->data(), lpc::kResult, 0);
  return Call(b, lpc::kDisconnect);
}

PAXMERE_EXPORT int LpcAddQueue(HLPC h, const char* queue, int size, int count, int tag) {
  SmlBlock* b = Client(h);
  if (!b || !queue || !*queue || size == 0 || count == 0) return 0;
  if (std::strlen(queue) >= lpc::kQueueNameRoom) return 0;
  unsigned char* d = b->data();
  lpc::Put32(d, lpc::kResult, 0);
  lpc::Put32(d, lpc::kArg1, tag);
  lpc::Put32(d, lpc::kArg2, count);
  lpc::Put32(d, lpc::kArg3, size);
  lpc::PutText(d, lpc::kQueueName, lpc::kQueueNameRoom, queue);
  return Call(b, lpc::kAddQueue);
}

PAXMERE_EXPORT int LpcRemoveQueue(HLPC h, const char* queue) {
  SmlBlock* b = Client(h);
  if (!b || !queue || !*queue || std::strlen(queue) >= lpc::kQueueNameRoom) return 0;
  lpc::Put32(b->data(), lpc::kResult, 0);
  lpc::PutText(b->data(), lpc::kRemoveNameAt, lpc::kQueueNameRoom, queue);
  return Call(b, lpc::kRemoveQueue);
}

// queue is in and out: the caller's buffer holds at least 256 bytes (the name's room).
PAXMERE_EXPORT int LpcReadQueue(HLPC h, char* queue, void** data, int* arg3, int value,
                                int* arg1) {
  SmlBlock* b = Client(h);
  if (!b || !queue) return -1;
  unsigned char* d = b->data();
  lpc::Put32(d, lpc::kResult, -1);
  lpc::Put32(d, lpc::kArg1, 0);
  lpc::Put32(d, lpc::kArg2, value);
  lpc::Put32(d, lpc::kArg3, 0);
  size_t n = strnlen(queue, lpc::kQueueNameRoom);
  if (n >= lpc::kQueueNameRoom) return -1;
  lpc::PutText(d, lpc::kQueueName, lpc::kQueueNameRoom, queue);
  int result = Call(b, lpc::kRead);
  if (result <= 0) return result;
  // A length past the block would hand the caller memory that is not the message.
  if (static_cast<size_t>(result) > b->data_size - lpc::kMessage) return -1;
  size_t len = 0;
  const char* name = lpc::Text(d, b->data_size, lpc::kQueueName, lpc::kQueueNameRoom, &len);
  std::memcpy(queue, name, len);
  queue[len] = 0;
  if (data) *data = d + lpc::kMessage;
  if (arg3) *arg3 = lpc::Get32(d, lpc::kArg3);
  if (arg1) *arg1 = lpc::Get32(d, lpc::kArg1);
  return result;
}

PAXMERE_EXPORT int LpcWriteQueue(HLPC h, const char* queue, const void* data, int length,
                                 int flag, int number) {
  SmlBlock* b = Client(h);
  if (!b || !queue || !data) return -1;
  // The message and the name must fit the block: nothing is written past it.
  if (length < 0 || static_cast<size_t>(length) > b->data_size - lpc::kMessage) return -1;
  if (strnlen(queue, lpc::kQueueNameRoom) >= lpc::kQueueNameRoom) return -1;
  unsigned char* d = b->data();
  lpc::Put32(d, lpc::kResult, -1);
  lpc::Put32(d, lpc::kArg1, number);
  lpc::Put32(d, lpc::kArg2, flag);
  lpc::Put32(d, lpc::kArg3, length);
  lpc::PutText(d, lpc::kQueueName, lpc::kQueueNameRoom, queue);
  std::memcpy(d + lpc::kMessage, data, static_cast<size_t>(length));
  return Call(b, lpc::kWrite);
}

PAXMERE_EXPORT int LpcQueueInfo(HLPC h, const char* queue, int* arg3, int* arg2, int* arg1) {
  SmlBlock* b = Client(h);
  if (!b || !queue || strnlen(queue, lpc::kQueueNameRoom) >= lpc::kQueueNameRoom) return 0;
  unsigned char* d = b->data();
  lpc::Put32(d, lpc::kResult, 0);
  lpc::PutText(d, lpc::kQueueName, lpc::kQueueNameRoom, queue);
  if (Call(b, lpc::kQueueInfo) == 0) return 0;
  if (arg3) *arg3 = lpc::Get32(d, lpc::kArg3);
  if (arg2) *arg2 = lpc::Get32(d, lpc::kArg2);
  if (arg1) *arg1 = lpc::Get32(d, lpc::kArg1);
  return 1;
}

PAXMERE_EXPORT int LpcMsgWaitFor(HLPC h, uint32_t timeout_ms, int pump) {
  SmlBlock* b = Client(h);
  if (!b) return -1;
  SmlObject* waits[2] = {&b->event_objects[2], b->server ? b->server->server_process : nullptr};
  int n = waits[1] ? 2 : 1;
  uint32_t r = Wait(n, waits, timeout_ms, pump);
  if (r == 0) return 0;
  if (r == SML_WAIT_TIMEOUT) return 258;
  if (r == static_cast<uint32_t>(n)) return 1;
  return -1;
}

}  // extern "C"
