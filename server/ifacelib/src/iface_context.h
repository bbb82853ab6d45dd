// ifacelib's client contexts: one per KyInitEx, running its calls directly (the print API
// library loaded in this process through the driver binding), or as request blocks through a
// started remoteserver. Handles handed to the caller are small numbers of our own table.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "requestblock/request_block.h"
#include "sharedmem/sharedmem.h"

namespace iface {

constexpr size_t kRecordBufferSize = 262080;
constexpr int kHandleBase = 0x10000;  // handles are kHandleBase + table index

struct Context {
  int handle = 0;
  int server_pid = 0;
  HSMLOBJ server_process = nullptr;
  bool server_alive = false;  // the server's "window": cleared after a failed request
  HSML block = nullptr;
  unsigned char* area = nullptr;
  HSMLOBJ events[3] = {};
  int session = 0;
  bool direct = false, buffered = false, remote = false, loaded = false;
  int null_check = 0;
  // A failure of a flush that no call returned yet: the next synchronous call gives it.
  int pending_error = 0;
  std::vector<unsigned char> records;  // BufferedOutputRecords, at most kRecordBufferSize
  // The texts of the form-contents entries answered: the caller's entries point into them
  // while the context lives.
  std::set<std::string> contents_texts;
};

using Writer = kyreq::RequestWriter;

// The context of a handle, or null.
Context* Find(int handle);
// Opens a context (null on failure).
Context* OpenClient(const char* name);
// Sends the request in the context's block and waits for the reply: the result or -4971.
int PostRequest(Context* c);
// Ends a context: 1, or 0 when it is not one.
int CloseClient(Context* c);
// Builds request number with write and posts it; -4971 when it does not fit the block.
int Request(Context* c, int number, const std::function<void(Writer&)>& write);
// Flushes the record buffer with final request f (0: none); its result.
int Flush(Context* c, int final_request);
// Appends one record (length negative for a text); 0 or the result of a flush it caused.
// false in *appended when the record cannot be recorded (the caller sends it by itself).
int AppendRecord(Context* c, int number, int index, const char* field, const void* data,
                 int length, bool* appended);
// The pending error of c, once: its own result when that is an error, else the pending one.
int Deliver(Context* c, int result);
bool PumpFlag();

}  // namespace iface
