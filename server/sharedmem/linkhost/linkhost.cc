// linkhost: the local message-queue server that the Lpc calls of libsharedmem talk to. The
// system only has the client side; this is our own small server with the block layout, keys
// and event roles the clients rely on. One thread waits on the server block (registrations),
// one per client block (that client's requests); queues and clients are guarded by one lock.
//
// Queues belong to the client that added them. A queue name "CLIENT.QUEUE" names another
// client's queue (the client part in any case: registered names are upper-cased); a bare
// name is the writer's own queue of that name, else the first queue of that name of any
// client. A client name that another server serves already is refused: client blocks are
// named by the client alone. Messages are at most the queue's size and never more than the
// client block holds; a full queue answers 0. The server ends when its last client
// unregisters, or on SIGTERM or SIGINT, and removes its block.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "sharedmem/lpc_layout.h"
#include "sharedmem/sharedmem.h"

namespace {

constexpr int kMaxBuffer = 64 << 20;       // a client's message room: 64 MiB at most
constexpr int32_t kTaken = INT32_MIN;      // the key field once a request is taken

struct Message {
  std::vector<unsigned char> data;
  int number = 0;
  int flag = 0;
};

struct Queue {
  std::string owner, name;
  int tag = 0, count = 0, size = 0;
  std::deque<Message> messages;
};

struct Client {
  int id = 0;
  std::string name;
  HSML block = nullptr;
  unsigned char* data = nullptr;
  size_t size = 0;
  bool stop = false;
  std::thread thread;
};

struct Server {
  std::mutex lock;
  std::map<int, std::unique_ptr<Client>> clients;
  std::map<std::string, Queue> queues;  // by "OWNER.NAME"
  int next_id = 1;
  bool had_client = false;
  bool done = false;
  HSML block = nullptr;
  unsigned char* data = nullptr;
  size_t size = 0;
} g;

std::string TextAt(const unsigned char* area, size_t size, size_t at) {
  size_t n = 0;
  const char* p = lpc::Text(area, size, at, lpc::kQueueNameRoom, &n);
  return std::string(p, n);
}

// Whether name is "CLIENT.QUEUE" for q: the client part without regard to case, as LpcCreate
// upper-cases the names it registers ("receiver" and "RECEIVER" are one client), the queue
// part as written.
bool NamesQueueOf(const std::string& name, const Queue& q) {
  const size_t n = q.owner.size();
  if (name.size() != n + 1 + q.name.size() || name[n] != '.') return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != static_cast<unsigned char>(q.owner[i]))
      return false;
  return name.compare(n + 1, std::string::npos, q.name) == 0;
}

Queue* Resolve(const std::string& name, const std::string& self, bool own_only) {
  auto it = g.queues.find(name);
  if (name.find('.') != std::string::npos && it != g.queues.end())
    return own_only && it->second.owner != self ? nullptr : &it->second;
  it = g.queues.find(self + "." + name);
  if (it != g.queues.end()) return &it->second;
  if (!own_only)
    for (auto& [key, q] : g.queues)
      if (q.name == name) return &q;
  // Last, what named no queue as written: "client.QUEUE" with the client as it was given.
  if (name.find('.') != std::string::npos)
    for (auto& [key, q] : g.queues)
      if (NamesQueueOf(name, q)) return own_only && q.owner != self ? nullptr : &q;
  return nullptr;
}

Client* Owner(const std::string& name) {
  for (auto& [id, c] : g.clients)
    if (c->name == name) return c.get();
  return nullptr;
}

// One request of client c, under the lock.
void Serve(Client* c, int32_t key) {
  unsigned char* d = c->data;
  switch (key) {
    case lpc::kDummy:
    case lpc::kConnect:
    case lpc::kDisconnect:
      lpc::Put32(d, lpc::kResult, 1);
      break;
    case lpc::kAddQueue: {
      std::string name = TextAt(d, c->size, lpc::kQueueName);
      int count = lpc::Get32(d, lpc::kArg2), size = lpc::Get32(d, lpc::kArg3);
      std::string full = c->name + "." + name;
      bool ok = !name.empty() && count > 0 && size > 0 && !g.queues.count(full);
      if (ok) g.queues[full] = Queue{c->name, name, lpc::Get32(d, lpc::kArg1), count, size, {}};
      lpc::Put32(d, lpc::kResult, ok ? 1 : 0);
      break;
    }
    case lpc::kRemoveQueue: {
      std::string name = TextAt(d, c->size, lpc::kRemoveNameAt);
      lpc::Put32(d, lpc::kResult, g.queues.erase(c->name + "." + name) ? 1 : 0);
      break;
    }
    case lpc::kRead: {
      std::string name = TextAt(d, c->size, lpc::kQueueName);
      Queue* q = nullptr;
      if (name.empty()) {
        for (auto& [k, each] : g.queues)
          if (each.owner == c->name && !each.messages.empty()) {
            q = &each;
            break;
          }
      } else {
        q = Resolve(name, c->name, true);
      }
      if (!q || q->messages.empty()) {
        lpc::Put32(d, lpc::kResult, 0);
        break;
      }
      Message m = std::move(q->messages.front());
      q->messages.pop_front();
      size_t room = c->size - lpc::kMessage;
      size_t n = std::min(m.data.size(), room);
      if (n) std::memcpy(d + lpc::kMessage, m.data.data(), n);
      lpc::PutText(d, lpc::kQueueName, lpc::kQueueNameRoom, q->name.c_str());
      lpc::Put32(d, lpc::kArg1, q->tag);
      lpc::Put32(d, lpc::kArg2, m.number);
      lpc::Put32(d, lpc::kArg3, static_cast<int32_t>(n));
      lpc::Put32(d, lpc::kResult, static_cast<int32_t>(n));
      break;
    }
    case lpc::kWrite: {
      std::string name = TextAt(d, c->size, lpc::kQueueName);
      int32_t length = lpc::Get32(d, lpc::kArg3);
      Queue* q = Resolve(name, c->name, false);
      bool ok = q && length > 0 && length <= q->size &&
                static_cast<size_t>(length) <= c->size - lpc::kMessage &&
                q->messages.size() < static_cast<size_t>(q->count);
      if (ok) {
        Message m;
        m.data.assign(d + lpc::kMessage, d + lpc::kMessage + length);
        m.number = lpc::Get32(d, lpc::kArg1);
        m.flag = lpc::Get32(d, lpc::kArg2);
        q->messages.push_back(std::move(m));
        if (Client* owner = Owner(q->owner)) SmlPost3(owner->block);
      }
      lpc::Put32(d, lpc::kResult, ok ? 1 : 0);
      break;
    }
    case lpc::kQueueInfo: {
      Queue* q = Resolve(TextAt(d, c->size, lpc::kQueueName), c->name, false);
      if (q) {
        lpc::Put32(d, lpc::kArg1, q->tag);
        lpc::Put32(d, lpc::kArg2, static_cast<int32_t>(q->messages.size()));
        lpc::Put32(d, lpc::kArg3, q->size);
      }
      lpc::Put32(d, lpc::kResult, q ? 1 : 0);
      break;
    }
    default:
      lpc::Put32(d, lpc::kResult, 0);
  }
}

void ClientLoop(Client* c) {
  for (;;) {
    if (SmlWait(c->block, SML_INFINITE) != 0) return;
    std::lock_guard<std::mutex> guard(g.lock);
    if (c->stop) return;
    int32_t key = lpc::Get32(c->data, lpc::kKey);
    if (key == kTaken) continue;
    lpc::Put32(c->data, lpc::kKey, kTaken);
    Serve(c, key);
    SmlPost2(c->block);
  }
}

void StopClient(std::unique_ptr<Client> c) {
  {
    std::lock_guard<std::mutex> guard(g.lock);
    c->stop = true;
  }
  SmlPost(c->block);
  if (c->thread.joinable()) c->thread.join();
  for (auto it = g.queues.begin(); it != g.queues.end();)
    it = it->second.owner == c->name ? g.queues.erase(it) : std::next(it);
  SmlDelete(c->block);
}

void Register() {
  unsigned char* d = g.data;
  int32_t size = lpc::Get32(d, lpc::kArg2);
  std::string name = TextAt(d, g.size, lpc::kClientNameAt);
  lpc::Put32(d, lpc::kResult, 0);
  lpc::Put32(d, lpc::kArg1, static_cast<int32_t>(getpid()));
  std::lock_guard<std::mutex> guard(g.lock);
  if (name.empty() || size < 0 || size > kMaxBuffer || Owner(name)) return;
  auto c = std::make_unique<Client>();
  void* area = nullptr;
  c->block = SmlCreate(name.c_str(), static_cast<int>(lpc::kMessage) + size, &area);
  if (!c->block) return;
  // A client block is named by the client alone: one that a live process made already is
  // another server's client of that name (or a block of the program's own), and serving it
  // too would take that client's requests. A block left by a process that ended is taken.
  int creator = 0;
  SmlGetInfo(c->block, nullptr, &creator, nullptr);
  if (creator > 0 && creator != getpid() && !plat::ProcessGone(creator)) {
    SmlDelete(c->block);
    return;
  }
  c->data = static_cast<unsigned char*>(area);
  c->size = lpc::kMessage + static_cast<size_t>(size);
  c->name = name;
  c->id = g.next_id++;
  Client* raw = c.get();
  raw->thread = std::thread(ClientLoop, raw);
  g.clients[c->id] = std::move(c);
  g.had_client = true;
  lpc::Put32(d, lpc::kResult, raw->id);
}

void Unregister() {
  int id = lpc::Get32(g.data, lpc::kArg1);
  std::unique_ptr<Client> c;
  {
    std::lock_guard<std::mutex> guard(g.lock);
    auto it = g.clients.find(id);
    if (it == g.clients.end()) return;
    c = std::move(it->second);
    g.clients.erase(it);
  }
  StopClient(std::move(c));
  std::lock_guard<std::mutex> guard(g.lock);
  if (g.had_client && g.clients.empty()) g.done = true;
}

}  // namespace

int main(int argc, char** argv) {
  // Started by LpcCreate with no arguments; anything else is a person asking.
  if (argc > 1) {
    const bool help = !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h");
    FILE* out = help ? stdout : stderr;
    if (!help) std::fprintf(out, "linkhost: invalid option: %s\n\n", argv[1]);
    std::fprintf(out,
                 "usage: linkhost\n"
                 "\n"
                 "The local message-queue server of libsharedmem. LpcCreate starts it when a\n"
                 "program first registers with a queue server; it serves under the name it was\n"
                 "started by, and ends when its last client unregisters or on SIGTERM.\n"
                 "\n"
                 "options\n"
                 "  -h, --help  this help\n");
    return help ? 0 : 2;
  }
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // every thread inherits the mask

  // The block is named after the program as started: a link of another name serves under
  // that name (LpcCreate starts "<server name>.EXE").
  std::string name = argv[0] ? argv[0] : "linkhost";
  name = name.substr(name.rfind('/') + 1);
  if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  void* area = nullptr;
  g.block = SmlCreate(name.c_str(), lpc::kServerBlockSize, &area);
  if (!g.block) {
    std::fprintf(stderr, "linkhost: cannot make the server block\n");
    return 1;
  }
  g.data = static_cast<unsigned char*>(area);
  g.size = lpc::kServerBlockSize;

  std::thread signals([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    {
      std::lock_guard<std::mutex> guard(g.lock);
      g.done = true;
    }
    lpc::Put32(g.data, lpc::kKey, kTaken);
    SmlPost(g.block);
  });
  signals.detach();

  SmlPost2(g.block);  // the first readiness: the block exists
  for (;;) {
    if (SmlWait(g.block, SML_INFINITE) != 0) break;
    {
      std::lock_guard<std::mutex> guard(g.lock);
      if (g.done) break;
    }
    int32_t key = lpc::Get32(g.data, lpc::kKey);
    if (key == kTaken) continue;
    lpc::Put32(g.data, lpc::kKey, kTaken);
    if (key == lpc::kRegister) Register();
    else if (key == lpc::kUnregister) Unregister();
    else lpc::Put32(g.data, lpc::kResult, 0);
    SmlPost2(g.block);
    std::lock_guard<std::mutex> guard(g.lock);
    if (g.done) break;
  }
  std::map<int, std::unique_ptr<Client>> rest;
  {
    std::lock_guard<std::mutex> guard(g.lock);
    rest.swap(g.clients);
  }
  for (auto& [id, c] : rest) StopClient(std::move(c));
  SmlDelete(g.block);
  return 0;
}
