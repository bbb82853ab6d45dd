// The second process of the shared-memory tests, started by absolute path:
//   join NAME SIZE     join block NAME asking for SIZE bytes; 3 when refused, 4 when the
//                      creator's "ABCD" is not there; writes "WXYZ" behind it
//   hold NAME          create block NAME, take its mutex, post event 2, wait to be killed
//   client SERVER NAME register as client NAME with SERVER; 3 when refused
//   echo SERVER WINDOW register as P<SERVER> with queue IN, announce itself in M<SERVER>.ACK, read
//                      numbered messages and answer each WINDOW of them with the count and
//                      the sum of the numbers, until a "STOP" message; 5 when one is missing
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sharedmem/sharedmem.h"

namespace {

int Join(const char* name, int size) {
  void* data = nullptr;
  HSML b = SmlCreate(name, size, &data);
  if (!b) return 3;
  auto* d = static_cast<char*>(data);
  if (std::memcmp(d, "ABCD", 4) != 0) return 4;
  std::memcpy(d + 4, "WXYZ", 4);
  SmlDelete(b);
  return 0;
}

int Hold(const char* name) {
  HSML b = SmlCreate(name, 64, nullptr);
  if (!b || SmlLock(b, SML_INFINITE) != 0) return 3;
  SmlPost3(b);
  for (;;) pause();
}

int Client(const char* server, const char* name) {
  HLPC h = LpcCreate(server, name, 64);
  if (!h) return 3;
  return LpcDelete(h) == 1 ? 0 : 9;
}

int Echo(const char* server, int window) {
  std::string self = std::string("P") + server, main_ack = std::string("M") + server + ".ACK";
  for (std::string* n : {&self, &main_ack})
    for (char& c : *n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  HLPC h = LpcCreate(server, self.c_str(), 64);
  if (!h || LpcAddQueue(h, "IN", 16, window, 7) != 1) return 3;
  if (LpcWriteQueue(h, main_ack.c_str(), "ready", 5, 0, 0) != 1) return 3;
  uint32_t expected = 0;
  uint64_t sum = 0;
  for (;;) {
    char queue[256] = "IN";
    void* data = nullptr;
    int length = 0, tag = 0;
    int r = LpcReadQueue(h, queue, &data, &length, 0, &tag);
    if (r == 0) {
      if (LpcMsgWaitFor(h, 15000, 1) != 0) return 6;
      continue;
    }
    if (r < 0 || tag != 7 || std::strcmp(queue, "IN") != 0) return 7;
    if (r == 4 && std::memcmp(data, "STOP", 4) == 0) break;
    uint32_t seq;
    std::memcpy(&seq, data, 4);
    if (r != 16 || seq != expected) return 5;
    ++expected;
    sum += seq;
    if (expected % static_cast<uint32_t>(window) == 0) {
      unsigned char ack[12];
      std::memcpy(ack, &expected, 4);
      std::memcpy(ack + 4, &sum, 8);
      if (LpcWriteQueue(h, main_ack.c_str(), ack, 12, 0, 0) != 1) return 8;
    }
  }
  return LpcDelete(h) == 1 ? 0 : 9;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "join" && argc == 4) return Join(argv[2], std::atoi(argv[3]));
  if (mode == "hold" && argc == 3) return Hold(argv[2]);
  if (mode == "client" && argc == 4) return Client(argv[2], argv[3]);
  if (mode == "echo" && argc == 4) return Echo(argv[2], std::atoi(argv[3]));
  return 2;
}
