// libbatchexec.so: batch objects, the record writer, the bounded record reader and the replay
// through a print API library bound by name.
//
// A batch file holds field data, so it is created 0600 and exclusively, and the descriptor of
// that creation is the one written (never closed and opened again by name). Every length read
// back is checked against the bytes the file still holds before anything is allocated, and
// every text of a record is kept whole in its own buffer.
#include "report/batchexec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/export.h"
#include "platform/file_io.h"
#include "platform/module.h"
#include "platform/tempfile.h"
#include "report/print_api_calls.h"

PAXMERE_FILE_VERSION("1.0.0.0")

struct BatchObject {
  BatchObject* next = nullptr;
  std::string error;        // the last error text (nothing reads it but a debugger)
  std::string temp_path;    // deleted at close; empty for a file the caller named
  FILE* file = nullptr;
  int session = -1;         // the replay's session handle
  uint64_t size_seen = 0;   // the file's size at the last look (a file never shrinks under us)
  uint64_t read_at = 0;     // the replay's place in the file (ftell a record was a lock each)
  std::string record;       // the record being written, its room kept from one to the next
};

namespace {

constexpr int kDamaged = -4971;
constexpr int kNoReplay = -7474;
constexpr size_t kOutputBuffer = 16384;  // the output text of KyGetAttribute/KyGetPrintFlag

BatchObject*& Head() {
  static BatchObject* head = nullptr;
  return head;
}

bool IsOpen(const BatchObject* b) {
  for (BatchObject* o = Head(); o; o = o->next)
    if (o == b) return true;
  return false;
}

void Destroy(BatchObject* b) {
  if (b->file) fclose(b->file);
  if (!b->temp_path.empty()) unlink(b->temp_path.c_str());
  delete b;
}

// The temporary name: "<temp folder>/bat<counter in hex>.tmp", the counter from the clock's
// low 16 bits, raised until a name is free.
int CreateTempBatch(std::string* path) {
  std::string dir = plat::TempDir();
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) dir = ".";
  if (dir.empty() || dir.back() != '/') dir += '/';
  unsigned counter = static_cast<unsigned>(clock() / (CLOCKS_PER_SEC / 1000)) & 0xFFFF;
  for (int tries = 0; tries < 0x10000; ++tries, counter = (counter + 1) & 0xFFFF) {
    char name[32];
    snprintf(name, sizeof name, "bat%x.tmp", counter);
    std::string p = dir + name;
    int fd = open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      *path = p;
      return fd;
    }
    if (errno != EEXIST) {
      fprintf(stderr, "Error: %s = %s at [%s:%d]\n", "open()", strerror(errno), __FILE__,
              __LINE__);
      return -1;
    }
  }
  return -1;
}

// One record under construction: the length field first, filled in at the end. The bytes
// go to the batch's own buffer, and out with the stream unlocked: a batch belongs to the one
// thread that records or replays it.
class Writer {
 public:
  Writer(BatchObject* b, int op) : b_(b), bytes_(b->record) {
    bytes_.clear();
    I(0);
    I(op);
  }
  void I(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    const char b[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 8), static_cast<char>(u)};
    bytes_.append(b, 4);
  }
  void R(double v) {
    uint64_t u;
    memcpy(&u, &v, sizeof u);
    for (int s = 56; s >= 0; s -= 8) bytes_.push_back(static_cast<char>(u >> s));
  }
  void T(const char* t) {
    if (!t) return I(-1);
    size_t n = strlen(t);
    if (n > 0x7FFFFFFF - 64) return void(too_long_ = true);
    I(static_cast<int32_t>(n));
    bytes_.append(t, n);
  }
  int Done() {
    if (too_long_ || bytes_.size() - 4 > 0x7FFFFFFF) return -1;
    uint32_t n = static_cast<uint32_t>(bytes_.size() - 4);
    for (int i = 0; i < 4; ++i) bytes_[i] = static_cast<char>(n >> (24 - 8 * i));
    if (fwrite_unlocked(bytes_.data(), 1, bytes_.size(), b_->file) != bytes_.size()) {
      b_->error = std::string("fwrite() = ") + strerror(errno);
      return -1;
    }
    return 0;
  }

 private:
  BatchObject* b_;
  std::string& bytes_;
  bool too_long_ = false;
};

// The arguments of one record read back. A read past the body marks it damaged.
class Reader {
 public:
  explicit Reader(const std::string& body) : b_(body) {}
  bool ok() const { return ok_; }
  int32_t I() {
    if (b_.size() - at_ < 4) return Bad(), 0;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u = u << 8 | static_cast<unsigned char>(b_[at_++]);
    return static_cast<int32_t>(u);
  }
  double R() {
    if (b_.size() - at_ < 8) return Bad(), 0;
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u = u << 8 | static_cast<unsigned char>(b_[at_++]);
    double d;
    memcpy(&d, &u, sizeof d);
    return d;
  }
  // A text kept whole, zero-terminated, in one of the reader's own buffers (a record has at
  // most three texts); null for length -1.
  struct Text {
    const char* text = nullptr;
    const char* p() const { return text; }
  };
  Text T() {
    Text t;
    int32_t n = I();
    if (!ok_ || n == -1) return t;
    if (n < -1 || static_cast<size_t>(n) > b_.size() - at_) return Bad(), t;
    std::string& kept = kept_[next_++ % kept_.size()];
    kept.assign(b_, at_, static_cast<size_t>(n));
    t.text = kept.c_str();
    at_ += static_cast<size_t>(n);
    return t;
  }

 private:
  void Bad() { ok_ = false; }
  const std::string& b_;
  std::array<std::string, 4> kept_;
  size_t next_ = 0;
  size_t at_ = 0;
  bool ok_ = true;
};

// Reads the next record's operation and body. 1: a record, 0: the end of the file at a
// record boundary, kDamaged: cut short or a length the file cannot hold.
int ReadRecord(BatchObject* b, int* op, std::string* body) {
  unsigned char head[4];
  size_t got = fread_unlocked(head, 1, 4, b->file);
  if (got == 0 && feof(b->file)) return 0;
  if (got < 4) {
    b->error = std::string("fread() = ") + (ferror(b->file) ? strerror(errno) : "EOF");
    return kDamaged;
  }
  uint32_t n = static_cast<uint32_t>(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
  // The length is bounded by what the file still holds, before any allocation. The size is
  // asked of the file again only when a record would pass the size last seen (a replay reads
  // tens of thousands of records; a stat each was a tenth of its time).
  const uint64_t at = b->read_at + 4;
  auto left = [&] {
    uint64_t pos = static_cast<uint64_t>(at);
    return b->size_seen > pos ? b->size_seen - pos : 0;
  };
  if (n > left()) {
    struct stat st {};
    if (fstat(fileno(b->file), &st) != 0) return kDamaged;
    b->size_seen = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  if (n < 4 || n > left()) {
    b->error = "fread() = EOF";
    return kDamaged;
  }
  unsigned char code[4];
  body->resize(n - 4);
  if (fread_unlocked(code, 1, 4, b->file) != 4 ||
      fread_unlocked(body->data(), 1, n - 4, b->file) != n - 4)
    return kDamaged;
  b->read_at = at + n;
  *op = static_cast<int>(static_cast<uint32_t>(code[0]) << 24 | code[1] << 16 | code[2] << 8 |
                         code[3]);
  return 1;
}

// The replay's binding: the library of the kind, its entries by name.
struct Bound {
  plat::ModuleHandle module = nullptr;
#define BATCH_SLOT(kind, name, params, args) PrintApiType_##name* name = nullptr;
  PRINT_API_CALLS(BATCH_SLOT)
#undef BATCH_SLOT
};

void Bind(Bound& d, int kind) {
  const char* first = nullptr;
  bool fallback = false;
  switch (kind) {
    case 0: first = "KYX32COM.DLL"; break;
    case 1: first = "reportrt.DLL", fallback = true; break;
    case 2: first = "printapi.DLL"; break;
    case 3: first = "ifacelib.DLL", fallback = true; break;
    case 4: first = "DIVIDAVE.DLL"; break;
    default: return;
  }
  const void* self = reinterpret_cast<const void*>(&Bind);
  d.module = plat::LoadModule(first, self);
  if (!d.module && fallback) d.module = plat::LoadModule("printapi.DLL", self);
  if (!d.module) return;
#define BATCH_BIND(kind, name, params, args) \
  d.name = reinterpret_cast<PrintApiType_##name*>(plat::ModuleSymbol(d.module, #name));
  PRINT_API_CALLS(BATCH_BIND)
#undef BATCH_BIND
}

// Calls f with the session handle first when its signature takes one.
template <typename F, typename... A>
int Call(F* f, int handle, A... a) {
  if constexpr (std::is_invocable_v<F*, int, A...>) {
    return CallPrintApi(f, handle, a...);
  } else {
    return CallPrintApi(f, a...);
  }
}

// Reads the arguments of one signature in order, then makes the call.
#define REPLAY_N(f) return Call(d.f, h);
#define REPLAY_T(f) { auto a = r.T(); if (!r.ok()) return kDamaged; return Call(d.f, h, a.p()); }
#define REPLAY_I(f) { int32_t a = r.I(); if (!r.ok()) return kDamaged; return Call(d.f, h, a); }
#define REPLAY_TT(f) { auto a = r.T(); auto b = r.T(); if (!r.ok()) return kDamaged; \
    return Call(d.f, h, a.p(), b.p()); }
#define REPLAY_TI(f) { auto a = r.T(); int32_t b = r.I(); if (!r.ok()) return kDamaged; \
    return Call(d.f, h, a.p(), b); }
#define REPLAY_TR(f) { auto a = r.T(); double b = r.R(); if (!r.ok()) return kDamaged; \
    return Call(d.f, h, a.p(), b); }
#define REPLAY_II(f) { int32_t a = r.I(); int32_t b = r.I(); if (!r.ok()) return kDamaged; \
    return Call(d.f, h, a, b); }
#define REPLAY_TIT(f) { auto a = r.T(); int32_t b = r.I(); auto c = r.T(); \
    if (!r.ok()) return kDamaged; \
    return Call(d.f, h, a.p(), b, c.p()); }
#define REPLAY_TII(f) { auto a = r.T(); int32_t b = r.I(); int32_t c = r.I(); \
    if (!r.ok()) return kDamaged; \
    return Call(d.f, h, a.p(), b, c); }
#define REPLAY_TIR(f) { auto a = r.T(); int32_t b = r.I(); double c = r.R(); \
    if (!r.ok()) return kDamaged; \
    return Call(d.f, h, a.p(), b, c); }
#define REPLAY_TTO(f) { auto a = r.T(); auto b = r.T(); if (!r.ok()) return kDamaged; \
    std::vector<char> out(kOutputBuffer); return Call(d.f, h, a.p(), b.p(), out.data()); }
#define REPLAY_O(f) { std::vector<char> out(kOutputBuffer); return Call(d.f, h, out.data()); }
#define REPLAY_ITTI(f) { int32_t a = r.I(); auto b = r.T(); auto c = r.T(); int32_t e = r.I(); \
    if (!r.ok()) return kDamaged; \
    return Call(d.f, h, a, b.p(), c.p(), e); }
#define REPLAY_IITI(f) { int32_t a = r.I(); int32_t b = r.I(); auto c = r.T(); int32_t e = r.I(); \
    if (!r.ok()) return kDamaged; \
    return Call(d.f, h, a, b, c.p(), e); }

int Replay(Bound& d, BatchObject* batch, int op, const std::string& body) {
  Reader r(body);
  int h = batch->session;
  switch (op) {
    case 1: {  // KyInit: its handle serves the calls that follow
      int s = CallPrintApi(d.KyInit);
      if (s >= 0) batch->session = s;
      return s;
    }
    case 2: {
      int s = Call(d.KyQuit, h);
      batch->session = -1;
      return s;
    }
    case 77: {  // KySetLang answers 0 whatever the library says
      auto a = r.T();
      auto b = r.T();
      if (!r.ok()) return kDamaged;
      Call(d.KySetLang, h, a.p(), b.p());
      return 0;
    }
#define BATCH_CASE_R(name, op_, sig) \
  case op_:                          \
    REPLAY_##sig(name)
#define BATCH_CASE_S(name, op_, sig)
#define BATCH_CASE_O(name, op_, sig)
#define BATCH_CASE(ordinal, name, op_, sig, replay) BATCH_CASE_##replay(name, op_, sig)
      BATCH_RECORDERS(BATCH_CASE)
#undef BATCH_CASE
    default:
      return kNoReplay;  // 0, 76 and anything outside the table
  }
}

// Library detach: every open batch is closed, temporary files deleted.
struct CloseAllAtUnload {
  ~CloseAllAtUnload() {
    while (BatchObject* b = Head()) {
      Head() = b->next;
      Destroy(b);
    }
  }
} close_all_at_unload;

}  // namespace

extern "C" {

PAXMERE_EXPORT BatchObject* BatchCreate(const char* path, int forReading) {
  try {
    auto* b = new BatchObject;
    int fd = -1;
    const char* mode = "wb+";
    if (!path || !*path) {
      fd = CreateTempBatch(&b->temp_path);
    } else if (forReading) {
      fd = plat::OpenRegularFile(path);
      mode = "rb";
    } else {
      // Truncated at the caller's path, so never through a link planted under it.
      fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd >= 0) b->file = fdopen(fd, mode);
    if (!b->file) {
      if (fd >= 0) close(fd);
      Destroy(b);
      return nullptr;
    }
    b->next = Head();
    Head() = b;
    return b;
  } catch (...) {
    return nullptr;
  }
}

PAXMERE_EXPORT int BatchClose(BatchObject* batch) {
  for (BatchObject** p = &Head(); *p; p = &(*p)->next)
    if (*p == batch) {
      *p = batch->next;
      Destroy(batch);
      return 0;
    }
  return -1;
}

PAXMERE_EXPORT int BatchExecute(BatchObject* batch, int kind, int handle, int continueOnError) {
  if (!IsOpen(batch)) return -1;
  Bound d;
  int result = 0;
  try {
    Bind(d, kind);
    batch->session = handle;
    fflush(batch->file);
    if (fseek(batch->file, 0, SEEK_SET) != 0) result = kDamaged;
    batch->read_at = 0;
    std::string body;  // its room kept from one record to the next
    while (result != kDamaged && (continueOnError || result >= 0)) {
      int op = 0;
      int got = ReadRecord(batch, &op, &body);
      if (got == 0) break;
      if (got < 0) {
        result = got;
        break;
      }
      try {
        result = Replay(d, batch, op, body);
      } catch (...) {
        result = kDamaged;
      }
    }
  } catch (...) {
    result = kDamaged;
  }
  if (d.module) plat::FreeModule(d.module);
  return result;
}

#define BATCH_WRITE_N
#define BATCH_WRITE_T w.T(a);
#define BATCH_WRITE_I w.I(a);
#define BATCH_WRITE_TT w.T(a); w.T(b);
#define BATCH_WRITE_TI w.T(a); w.I(b);
#define BATCH_WRITE_TR w.T(a); w.R(b);
#define BATCH_WRITE_II w.I(a); w.I(b);
#define BATCH_WRITE_TIT w.T(a); w.I(b); w.T(c);
#define BATCH_WRITE_TII w.T(a); w.I(b); w.I(c);
#define BATCH_WRITE_TIR w.T(a); w.I(b); w.R(c);
#define BATCH_WRITE_TTO (void)out; w.T(a); w.T(b);
#define BATCH_WRITE_O (void)out;
#define BATCH_WRITE_ITTI w.I(a); w.T(b); w.T(c); w.I(d);
#define BATCH_WRITE_IITI w.I(a); w.I(b); w.T(c); w.I(d);

#define BATCH_RECORDER(ordinal, name, op, sig, replay)                                   \
  PAXMERE_EXPORT int Batch##name(BatchObject* batch BATCH_PARAMS_##sig) {       \
    try {                                                                        \
      if (!IsOpen(batch) || !batch->file) return -1;                             \
      Writer w(batch, op);                                                       \
      BATCH_WRITE_##sig return w.Done();                                         \
    } catch (...) {                                                              \
      return -1;                                                                 \
    }                                                                            \
  }
BATCH_RECORDERS(BATCH_RECORDER)
#undef BATCH_RECORDER

#define BATCH_ORDINAL(ordinal, name, op, sig, replay) {ordinal, "Batch" #name},
extern "C" PAXMERE_EXPORT const PaxOrdinal PaxmereOrdinals[] = {
    {1, "BatchCreate"}, {2, "BatchClose"}, {3, "BatchExecute"},
    BATCH_RECORDERS(BATCH_ORDINAL){0, nullptr}};
#undef BATCH_ORDINAL

}  // extern "C"
