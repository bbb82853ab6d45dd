// netclient's connection machinery: process settings from netclient.properties, the
// connections (checked handles of a table, never addresses), the request and reply exchange,
// the buffered-output packet and the trace files.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hash_table.h"
#include "stream/streams.h"

namespace ncl {

constexpr int kExchangeFailed = -4971;
// What a caller's buffer is documented to hold: an attribute's text, the print flags.
constexpr size_t kAttributeAnswerMax = 256;
constexpr size_t kPrintFlagAnswerMax = 1024;
// The field status cache is emptied when it reaches this many keys: a job with ever new
// field names must not grow it without end, and an emptied key is simply sent directly once.
constexpr int kStatusCacheMax = 4096;

struct ClientSettings {
  std::string default_spool = "default.pdf";
  int retry_count = 5;
  int retry_wait = 3;
  std::vector<std::string> hosts{"localhost"};
  int port = 4141;
  int recv_timeout = 120;
  int send_timeout = 15;
  bool trace = false;
  std::string log_dir;
  size_t next_host = 0;
};

// Read once per process (also builds the conversion tables).
ClientSettings& Settings();
std::mutex& ProcessLock();
// The settings folder: $QZRDIR, else the library's own folder.
std::string SettingsDir();
// Parses one properties file into s (for tests: ReadClientSettings reads the real one).
void ParseProperties(const std::string& path, ClientSettings& s);
void ReadClientSettings();

using StreamCallback = int (*)(int arg, const void* data, int size);

struct Connection {
  srv::ErrorContext ctx;
  int socket = -1;
  std::unique_ptr<srv::SocketInputStream> sin;
  std::unique_ptr<srv::SocketOutputStream> sout;
  std::unique_ptr<srv::DataInputStream> din;
  std::unique_ptr<srv::DataOutputStream> dout;
  std::unique_ptr<srv::DataInputBuffer> reply;
  std::unique_ptr<srv::DataOutputBuffer> request;
  std::unique_ptr<srv::DataOutputBuffer> buffered;
  StringHashTable cache{0};
  int handle = 0;
  int last_code = 0;
  bool pending = false;
  // The first failure of a buffered call not yet reported to the caller.
  int buffered_failure = 0;
  // An exchange failed half-way: the stream is out of step, every later call fails at once.
  bool broken = false;
  bool euc = false;
  bool trace = false;
  StreamCallback callback = nullptr;
  int callback_arg = 0;
  std::string local_file;
  std::string trace_file;
  std::string reply_text;
};

// Opens a connection: its handle, or 0.
int OpenConnection(const std::string& host, int port, bool from_list);
// The connection of a handle, or null (unknown or closed handles are refused).
Connection* Find(int handle);
int CloseAndFree(int handle);

srv::DataOutputBuffer& BeginRequest(Connection& c, int op);
// The status of a plain exchange (the pending packet first unless flush is false); -4971
// when the exchange fails.
int CallForStatus(Connection& c, bool flush = true);
// Sends the pending buffered-output packet; false when the exchange failed.
bool FlushBufferedOutput(Connection& c);
// Appends the built request to the buffered-output packet.
void AppendBufferedOutput(Connection& c);
// Marks the connection broken after a failed exchange (the socket is closed).
void Break(Connection& c, int code);

// The trace line of a call: written when tracing is on or the call failed (the connection's
// error context holds a failure); texts are shown with passwords masked.
void WriteTrace(Connection& c, const std::string& call, const std::string& result);
std::string MaskSecrets(const std::string& text);

}  // namespace ncl
