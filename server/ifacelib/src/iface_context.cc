// Contexts, the exchange with a started remoteserver, and the record buffer.
//
// The server is started by absolute path, hidden, and its instance block is named after its
// main thread id (the process id here). The client waits at most 30000 ms for its readiness
// (event 1) or its end. A request is waited for in periods of 30000 ms; a period that passes
// while the server has not accepted the request, or the server's end, fails the request with
// -4971 and kills the context's exchange for good. Closing asks the server to end (SIGTERM,
// the stand-in of posting WM_CLOSE) and reaps it.
#include "iface_context.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "driverbinding/driver_binding.h"
#include "platform/log.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/sync.h"
#include "remotelink/link_io.h"
#include "sharedmem/object_names.h"

namespace iface {

namespace {

constexpr uint32_t kReadyMs = 30000;
constexpr uint32_t kAcceptMs = 30000;
constexpr uint32_t kCloseMs = 10000;  // a server asked to end has this long before SIGKILL
constexpr int kMaxContexts = 256;
constexpr const char* kCaption = "ifacelib";  // of the NullCheck message box

struct State {
  std::recursive_mutex lock;
  std::vector<std::unique_ptr<Context>> table = std::vector<std::unique_ptr<Context>>(kMaxContexts);
  bool direct_taken = false;
  bool pump = true;
};
State& S() {
  static State* s = new State;
  return *s;
}

bool On(const std::string& file, const char* section, const char* key, const char* def) {
  return plat::SjisEqualNoCase(plat::ProfileString(file, section, key, def), "ON");
}

// A remoteserver manager on this host: an empty name then selects the remote form, through
// the manager here ("localhost").
bool ManagerRunning() { return rlink::ManagerPresent(); }

void Stop(Context* c) {
  if (c->server_pid <= 0) return;
  kill(c->server_pid, SIGTERM);
  if (plat::WaitProgram(c->server_pid, kCloseMs) < 0) {
    kill(c->server_pid, SIGKILL);
    waitpid(c->server_pid, nullptr, 0);
  }
  c->server_pid = 0;
}

void Remove(Context* c) {
  State& s = S();
  for (auto& slot : s.table)
    if (slot.get() == c) slot.release();
}

}  // namespace

bool PumpFlag() { return S().pump; }

Context* Find(int handle) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  int i = handle - kHandleBase;
  if (i < 0 || i >= kMaxContexts) return nullptr;
  return s.table[static_cast<size_t>(i)].get();
}

Context* OpenClient(const char* name) {
  State& s = S();
  std::string ini = plat::ResolveSettingsFile("QZREPORT.INI");
  auto c = std::make_unique<Context>();
  s.pump = On(ini, "Debug", "Dispatch", "ON");
  bool direct_io = On(ini, "ReportWriter", "DirectIO", "OFF");
  c->buffered = On(ini, "ReportWriter", "BufferIO", "ON");
  bool server_io = On(ini, "ReportWriter", "ServerIO", "OFF");
  c->null_check = plat::GetProfileInt(ini.c_str(), "ReportWriter", "NullCheck", 0);
  if (c->buffered) c->records.reserve(kRecordBufferSize);

  std::lock_guard<std::recursive_mutex> g(s.lock);
  size_t slot = 0;
  while (slot < s.table.size() && s.table[slot]) ++slot;
  if (slot == s.table.size()) return nullptr;
  c->handle = kHandleBase + static_cast<int>(slot);

  std::vector<std::string> args;
  if (name && !plat::SjisEqualNoCase(name, "Internal")) {
    std::string remote_name;
    if (server_io && *name) remote_name = name;
    else if (server_io && ManagerRunning()) remote_name = "localhost";
    if (!remote_name.empty()) {
      c->remote = true;
      args.push_back("/CLIENT=" + remote_name);
    } else if (direct_io && !s.direct_taken) {
      c->direct = true;
      s.direct_taken = true;
      Context* made = c.get();
      s.table[slot] = std::move(c);
      return made;
    }
  }
  std::string program = plat::FindProgram("REMOTESERVER.EXE", reinterpret_cast<void*>(&OpenClient));
  if (program.empty()) {
    plat::Log("[ifacelib] REMOTESERVER.EXE not found", 1);
    return nullptr;
  }
  Context* made = c.get();
  s.table[slot] = std::move(c);
  made->server_pid = plat::StartProgram(program, args);
  bool ok = made->server_pid > 0;
  if (ok) made->server_process = SmlOpenProcess(made->server_pid);
  void* area = nullptr;
  if (ok && made->server_process) {
    std::string block = kyreq::InstanceName(static_cast<uint32_t>(made->server_pid));
    made->block = SmlCreate(block.c_str(), static_cast<int>(kyreq::kBlockDataSize), &area);
  }
  ok = made->block && SmlObjects(made->block, nullptr, made->events);
  if (ok) {
    made->area = static_cast<unsigned char*>(area);
    HSMLOBJ pair[2] = {made->events[1], made->server_process};
    ok = MsgWaitFor(2, pair, kReadyMs, s.pump ? 1 : 0) == 0;
  }
  if (!ok) {
    CloseClient(made);
    return nullptr;
  }
  made->server_alive = true;
  return made;
}

int PostRequest(Context* c) {
  if (!c->server_alive) return kyreq::kNotCompleted;
  kyreq::Put32(c->area + kyreq::kAcceptedAt, 0);
  kyreq::Put32(c->area + kyreq::kResultAt, kyreq::kNotCompleted);
  SmlPost(c->block);
  HSMLOBJ pair[2] = {c->events[1], c->server_process};
  for (;;) {
    uint32_t r = MsgWaitFor(2, pair, kAcceptMs, PumpFlag() ? 1 : 0);
    if (r == 0) {
      int32_t result = kyreq::Get32(c->area + kyreq::kResultAt);
      if (result != kyreq::kNotCompleted) return result;
      break;
    }
    if (r == 2) continue;  // input handled by the hook; wait on
    if (r == SML_WAIT_TIMEOUT && kyreq::Get32(c->area + kyreq::kAcceptedAt) != 0) {
      int status = 0;
      if (waitpid(c->server_pid, &status, WNOHANG) == 0) continue;  // accepted: no limit
    }
    break;
  }
  c->server_alive = false;
  return kyreq::kNotCompleted;
}

int Request(Context* c, int number, const std::function<void(Writer&)>& write) {
  Writer w(c->area, kyreq::kBlockDataSize, c->null_check, kCaption);
  if (!w.Begin(number)) return kyreq::kUnknownRequest;
  write(w);
  if (!w.ok()) {
    plat::Log("[ifacelib] request does not fit the block", 1);
    return kyreq::kNotCompleted;
  }
  return PostRequest(c);
}

int CloseClient(Context* c) {
  State& s = S();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (!c || Find(c->handle) != c) return 0;
  std::unique_ptr<Context> owned(c);
  Remove(c);
  if (c->loaded) {
    if (c->direct) kyd::KyFreeDriver();
    else Request(c, 71, [](Writer&) {});
  }
  if (c->direct) s.direct_taken = false;
  bool started = c->server_pid > 0;
  std::string block = kyreq::InstanceName(static_cast<uint32_t>(c->server_pid));
  Stop(c);
  if (c->block) SmlDelete(c->block);
  // The server has ended (reaped above): what a server that died left of the block goes too.
  if (started)
    for (const std::string& n : sml::ObjectNames(block)) plat::UnlinkNamedObjects(n);
  if (c->server_process) SmlCloseObject(c->server_process);
  return 1;
}

int Flush(Context* c, int final_request) {
  int result;
  if (c->direct) {
    result = kyd::KyBufferedOut(c->session, final_request, c->records.data(),
                                static_cast<int>(c->records.size()));
  } else {
    result = Request(c, 63, [&](Writer& w) {
      w.Int(c->session);
      w.Int(final_request);
      w.Bytes(c->records.data(), static_cast<int>(c->records.size()));
      w.Int(static_cast<int>(c->records.size()));
    });
  }
  c->records.clear();
  return result;
}

int AppendRecord(Context* c, int number, int index, const char* field, const void* data,
                 int length, bool* appended) {
  *appended = false;
  const char* name = field ? field : "";
  size_t name_length = std::strlen(name);
  std::string text;
  if (length < 0) {
    // The text checks of the request block, with the room of the record buffer.
    size_t room = kRecordBufferSize - 8 > name_length ? kRecordBufferSize - 8 - name_length : 0;
    size_t n = 0;
    const char* t = kyreq::CheckedText(static_cast<const char*>(data), room, c->null_check,
                                       kCaption, &n);
    text.assign(t, n);
    data = text.c_str();
    length = static_cast<int>(text.size()) + 1;
  }
  // The record's data length is 16 bits: a longer value is sent by itself.
  size_t size = 6 + static_cast<size_t>(length) + name_length + 1;
  if (length > 0xFFFF || size > kRecordBufferSize || name_length > 0xFFFF) return 0;
  int result = 0;
  if (c->records.size() + size > kRecordBufferSize) {
    result = Flush(c, 0);
  }
  auto put16 = [&](int v) {
    c->records.push_back(static_cast<unsigned char>(v & 0xFF));
    c->records.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
  };
  put16(number);
  put16(index);
  put16(length);
  const auto* d = static_cast<const unsigned char*>(data);
  c->records.insert(c->records.end(), d, d + length);
  c->records.insert(c->records.end(), name, name + name_length + 1);
  *appended = true;
  return result;
}

int Deliver(Context* c, int result) {
  int pending = c->pending_error;
  c->pending_error = 0;
  if (pending == 0) return result;
  if (result >= 0) return pending;
  char line[96];
  std::snprintf(line, sizeof line, "[ifacelib] batched outputs failed earlier: %d", pending);
  plat::Log(line, 1);
  return result;
}

}  // namespace iface
