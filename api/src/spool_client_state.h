// State and core of the spool-server client shared by its files: the connection table,
// the batch, the settings read at connect, and Forward, the one road of every remote call.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sync.h"
#include "printapi/form_info.h"
#include "spool_client_wire.h"

namespace printapi::spool {

constexpr int kTableRows = 32;  // connections a process may hold
// Status codes of the client.
constexpr int kLinkBroken = -777;
constexpr int kNoConnection = -778;
constexpr int kSendFailed = -888;
constexpr int kReceiveFailed = -999;
constexpr int kNoMemory = -1000;
constexpr int kNoReplyMemory = -1001;
constexpr int kGroupBFailure = -1;
// A text too long for its fixed field: refused, nothing sent (a cut name could address
// another field).
constexpr int kTextTooLong = -20;

// Time-out defaults (milliseconds): a connect answers within seconds on any network that
// works; a reply waits for the server to print a page, which can take a while.
constexpr uint32_t kDefaultConnectMs = 10000;
constexpr uint32_t kDefaultSendMs = 60000;
constexpr uint32_t kDefaultReplyMs = 60000;
// The hello's answer is the server's session handle, the process id of the worker that runs
// the session (both systems hand out process ids far below 2^30; 0 is no session), or the
// server's refusal, a status of the system (the lowest of them is -111111). Any other value
// is no answer of the protocol: the connection failed.
constexpr int32_t kMaxServerHandle = (1 << 30) - 1;
constexpr int32_t kMinServerStatus = -999999;

// A connect that fails with "address in use" is retried every 2 s for at most this long.
constexpr int kAddrInUseRetrySeconds = 10;

struct Row {
  int fd = -1;
  int32_t handle = 0;
  bool used = false;
};

struct ClientState {
  bool link_broken = false;
  std::array<Row, kTableRows> rows;
  // The batch buffer (empty: none) with its write position and message count.
  std::vector<uint8_t> batch;
  size_t batch_pos = 0;
  uint32_t batch_count = 0;
  // A negative answer to a sent batch, returned by the next call.
  int batch_status = 0;
  bool no_batch = false;
  int form_mode = -1;
  std::unique_ptr<plat::NamedSemaphore> semaphore;
  std::vector<std::unique_ptr<char[]>> reply_texts;
  bool preview_replay = false;
  bool abs_use_socket = false;
  int disp_error = -1;  // -1 not read yet
  bool has_session = false;
  int32_t session_handle = 0;
  bool in_call = false;  // a remote call runs: its own log lines stay local
  uint32_t connect_ms = kDefaultConnectMs;
  uint32_t send_ms = kDefaultSendMs;
  uint32_t reply_ms = kDefaultReplyMs;
  // The last count the server answered to a count-only info call, per call, handle and
  // arguments: the caller sized its array by it, so a later fill never writes past it.
  std::map<std::string, int> info_counts;
};

ClientState& Client();

// One remote call: its id, the name its failure texts carry, and its reply buffer's size.
struct CallSpec {
  uint8_t id;
  const char* name;
  size_t reply_size = kPlainReplySize;
  // Calls 32, 48, 49 (no handle) take the session's connection and no row-0 substitution.
  bool uses_handle = true;
};

// Fills the message for the (possibly substituted) handle; a non-zero result is returned
// as the call's status and nothing is sent.
using Builder = std::function<int(int32_t handle, Message* message)>;
// Turns a received reply into the call's result (information replies); default: the
// reply's result word.
using Unpacker = std::function<int(const Reply& reply)>;

int Forward(const CallSpec& call, int handle, const Builder& build, const Unpacker& unpack = {});

// Shows a failure text when [PrintManage] DispError asks for it.
void ShowSpoolError(const std::string& text, const char* call_name);
// A failure text with its "%d" filled.
std::string WithCode(const char* format, int code);
// A block of n + 1 bytes (zeroed) that lives until the next KySetForm or KyQuit.
char* AllocReplyText(size_t n);
void FreeReplyTexts();

// Information replies (payload from byte 12) into the caller's output, each read bounded by
// what arrived and by what the local call would write; the call's result, or
// kReceiveFailed for a payload that does not hold what its result announces.
int UnpackAttribute(const Reply& reply, char* out);
int UnpackPrintFlags(const Reply& reply, char* out);
int UnpackFormInfo(const Reply& reply, FormInfo* out);
// The arrays: at most `room` items (negative: as many as the result counts); the number
// filled is the result.
int UnpackSubForms(const Reply& reply, SubFormInfo* out, int room);
int UnpackRecords(const Reply& reply, RecordInfo* out, int room);
int UnpackFields(const Reply& reply, FieldInfo* out, int room);

}  // namespace printapi::spool
