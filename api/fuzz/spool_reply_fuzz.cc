// Fuzz target of the spool server's replies: the first byte picks the call whose reply this
// is (a plain call, or one of the information calls), the rest is what the server sends.
// The reply is received from a socket as the client receives it, within the call's buffer,
// and unpacked into outputs of the size the caller gives. No crash, no read or write past a
// buffer, whatever the server claims.
//
// The client's routines are internal to printapi (hidden), so this program links their
// objects, as the client's own tests do.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../src/spool_client_state.h"
#include "../src/spool_client_wire.h"
#include "testing/fuzz.h"

namespace printapi::spool {

// The client keeps reply texts until its next call; here until the input is done.
std::vector<std::unique_ptr<char[]>>& ReplyTexts() {
  static std::vector<std::unique_ptr<char[]>> texts;
  return texts;
}
char* AllocReplyText(size_t n) {
  ReplyTexts().push_back(std::make_unique<char[]>(n + 1));
  return ReplyTexts().back().get();
}
void FreeReplyTexts() { ReplyTexts().clear(); }

}  // namespace printapi::spool

namespace {

using namespace printapi::spool;

// The calls' reply buffers, as the client declares them.
constexpr size_t kCapacity[] = {kPlainReplySize, 2048, 10240, 1024, 40960, 40960, 409600};
// An array the caller sized from an earlier count: no larger than this in a real job.
constexpr int32_t kMaxItems = 4096;

// room < 0: an array as large as the reply counts; else the count an earlier count-only
// call gave the caller, which the reply may exceed.
template <typename T, typename F>
void UnpackArray(const Reply& r, F unpack, int room) {
  int32_t n = r.Result();
  unpack(r, static_cast<T*>(nullptr), room);
  if (room < 0 && (n <= 0 || n > kMaxItems)) return;
  std::vector<T> out(static_cast<size_t>(room < 0 ? n : room) + 1);
  unpack(r, out.data(), room);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t kind = data[0] % (sizeof kCapacity / sizeof *kCapacity);
  const int room = data[0] >= 224 ? -1 : data[0] / 32;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  // The whole reply is written before it is read: the buffer of a local socket holds it.
  int buf = 1 << 20;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  size_t sent = 0;
  while (sent < size - 1) {
    ssize_t n = write(fds[0], data + 1 + sent, size - 1 - sent);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  shutdown(fds[0], SHUT_WR);
  Reply r;
  int e = ReceiveMessage(fds[1], kCapacity[kind], 1000, &r);
  close(fds[0]);
  close(fds[1]);
  if (e != 0) return 0;
  r.Result();
  r.Flag();
  switch (kind) {
    case 1: {
      char out[256];
      UnpackAttribute(r, out);
      break;
    }
    case 2: {
      int32_t n = r.Result();
      if (n >= 0 && n <= (1 << 20)) {
        std::vector<char> out(static_cast<size_t>(n) + 1);
        UnpackPrintFlags(r, out.data());
      }
      break;
    }
    case 3: {
      FormInfo out;
      UnpackFormInfo(r, &out);
      break;
    }
    case 4: UnpackArray<SubFormInfo>(r, UnpackSubForms, room); break;
    case 5: UnpackArray<RecordInfo>(r, UnpackRecords, room); break;
    case 6: UnpackArray<FieldInfo>(r, UnpackFields, room); break;
    default: break;
  }
  FreeReplyTexts();
  return 0;
}
