// The message layer between a manager and its workers (the stand-in of the hand-over and pool
// window messages): a SOCK_SEQPACKET pair, one 8-byte message a packet, a socket passed with
// SCM_RIGHTS.
#pragma once
#include <cstdint>

namespace rsv {

enum : int32_t {
  kMsgReady = 1,        // worker to manager: started and waiting (value: its pid)
  kMsgHandOver = 2027,  // manager to worker with a socket; answered with value 1 when taken
  kMsgReturn = 2028,    // worker to manager, value 16; answered with 1 when taken back
  kMsgClose = 2029,     // manager to worker: close at once
};

struct Message {
  int32_t type = 0;
  int32_t value = 0;
};

bool SendMessage(int channel, Message m, int pass_fd = -1);
// One message within timeout_ms (-1: no limit); a passed socket in *passed (else -1; a
// socket that came with an unexpected message is closed). false on end, error or time-out.
bool ReceiveMessage(int channel, Message* m, int* passed, int timeout_ms);

}  // namespace rsv
