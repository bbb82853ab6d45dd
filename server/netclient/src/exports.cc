// libnetclient.so's exports: the print API carried to a report server over a connection
// that KyConnect opened; the first argument of every call is that connection's handle.
//
// Order and failures: field outputs whose field last answered 0 are gathered into one
// buffered-output packet; the packet is sent before any other exchange of the connection,
// direct field outputs and attributes included, so calls reach the server in the order they
// were made. The first failure of a buffered call is kept and answered by the next call that
// waits for the server (in place of that call's own success). Every export catches
// everything: nothing C++ leaves the library.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <strings.h>

#include "client.h"
#include "netclient/netclient.h"
#include "code_tables.h"
#include "platform/export.h"
#include "platform/file_io.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"
#include "stream/protocol.h"

PAXMERE_FILE_VERSION("6.3.0.0")

namespace ncl {
namespace {

const char* const kDescription = "Paxmere for Report, Report Server Client";
const char* const kVersion = "6.3";

struct Arg {
  enum Kind { kInt, kReal, kText } kind;
  int i = 0;
  double d = 0;
  const char* s = nullptr;
};
Arg I(int v) { return {Arg::kInt, v, 0, nullptr}; }
Arg D(double v) { return {Arg::kReal, 0, v, nullptr}; }
Arg T(const char* s) { return {Arg::kText, 0, 0, s}; }

// A text as it goes to the server: converted from EUC-JP in EUC mode.
std::optional<std::string> Wire(const Connection& c, const char* s) {
  if (!s) return std::nullopt;
  return c.euc ? EucToSjis(s) : std::string(s);
}

std::string CallText(const Connection& c, const char* name, const std::vector<Arg>& args) {
  std::string t = std::string(name) + "(" + std::to_string(c.handle);
  for (const Arg& a : args) {
    t += ", ";
    char buf[64];
    switch (a.kind) {
      case Arg::kInt: t += std::to_string(a.i); break;
      case Arg::kReal: snprintf(buf, sizeof buf, "%f", a.d); t += buf; break;
      case Arg::kText: {
        auto w = Wire(c, a.s);
        t += "\"" + (w ? *w : std::string("(null)")) + "\"";
        break;
      }
    }
  }
  return t + ")";
}

void WriteArgs(Connection& c, srv::DataOutputBuffer& r, const std::vector<Arg>& args) {
  for (const Arg& a : args) {
    switch (a.kind) {
      case Arg::kInt: r.writeInt(a.i); break;
      case Arg::kReal: r.writeDouble(a.d); break;
      case Arg::kText: {
        auto w = Wire(c, a.s);
        if (w) r.writeString(*w); else r.writeString(static_cast<const char*>(nullptr));
        break;
      }
    }
  }
}

// The call's own status, or the first failure of a buffered call before it.
int Deliver(Connection& c, int status) {
  if (status >= 0 && c.buffered_failure != 0) {
    status = c.buffered_failure;
    c.buffered_failure = 0;
  }
  return status;
}

template <typename Body>
int Guard(int handle, Body&& body) {
  try {
    Connection* c = Find(handle);
    if (!c) return kExchangeFailed;
    return body(*c);
  } catch (...) {
    return kExchangeFailed;
  }
}

// P: one call, its status. trace: the call's trace text when it is not that of its
// arguments (the stream calls).
int Plain(int handle, int op, const char* name, std::vector<Arg> args,
          const std::string& trace = "") {
  return Guard(handle, [&](Connection& c) {
    int status = kExchangeFailed;
    if (!c.broken) {
      WriteArgs(c, BeginRequest(c, op), args);
      status = Deliver(c, CallForStatus(c));
    }
    WriteTrace(c, trace.empty() ? CallText(c, name, args) : trace, std::to_string(status));
    return status;
  });
}

void CachePut(Connection& c, const std::string& key, int status) {
  std::string v = std::to_string(status);
  if (c.cache.Replace(key.c_str(), static_cast<int>(key.size()), v.c_str(), static_cast<int>(v.size() + 1))) return;
  if (c.cache.count() >= kStatusCacheMax) c.cache.Clear();
  c.cache.Put(key.c_str(), static_cast<int>(key.size()), v.c_str(), static_cast<int>(v.size() + 1));
}

// F: a field output, buffered once the field has answered 0.
int FieldOut(int handle, int op, const char* name, const char* field, int index, bool indexed,
             Arg value) {
  return Guard(handle, [&](Connection& c) {
    std::vector<Arg> args{T(field)};
    if (indexed) args.push_back(I(index));
    args.push_back(value);
    int result = kExchangeFailed;
    if (!c.broken) {
      auto wf = Wire(c, field);
      std::string key = wf ? *wf : "";
      if (indexed) key += "[" + std::to_string(index) + "]";
      const bool cacheable = key.size() <= 127;
      int s = 74;  // a field not sent before
      if (cacheable)
        if (auto v = static_cast<const char*>(c.cache.Get(key.c_str(), static_cast<int>(key.size()))))
          s = atoi(v);
      if (s < 0) {
        result = s;
      } else {
        WriteArgs(c, BeginRequest(c, op), args);
        if (s == 0) {
          AppendBufferedOutput(c);
          result = 0;
          if (c.buffered->size() >= static_cast<size_t>(srv::kBufferedFlushSize) && !FlushBufferedOutput(c))
            result = kExchangeFailed;
        } else {
          // Sent at once, after what was buffered before it.
          result = CallForStatus(c, true);
          if (result != kExchangeFailed && cacheable) CachePut(c, key, result);
          result = Deliver(c, result);
        }
      }
    }
    WriteTrace(c, CallText(c, name, args), std::to_string(result));
    return result;
  });
}

// Copies text into buffer (max bytes with the NUL), never part of a character at the cut:
// characters are counted in the text's own code, EUC-JP or Shift_JIS.
void CopyAnswer(const std::string& text, bool euc, char* buffer, size_t max) {
  const size_t n = std::min(text.size(), max - 1);
  size_t i = 0;
  while (i < n) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    const size_t w = euc ? EucCharLength(ch) : plat::IsLeadByte(ch) ? 2 : 1;
    if (i + w > n) break;
    i += w;
  }
  memcpy(buffer, text.data(), i);
  buffer[i] = '\0';
}

// T: a status and a text answer, copied into the caller's buffer up to max bytes.
int TextAnswer(int handle, int op, const char* name, std::vector<Arg> args, char* buffer,
               size_t max) {
  return Guard(handle, [&](Connection& c) {
    if (buffer) buffer[0] = '\0';
    int status = kExchangeFailed;
    std::string answer;
    if (!c.broken) {
      WriteArgs(c, BeginRequest(c, op), args);
      status = CallForStatus(c);
      if (status != kExchangeFailed) {
        int code = c.ctx.Protect([&] {
          if (auto t = c.reply->readText()) answer = c.euc ? SjisToEuc(t->c_str()) : *t;
        });
        if (code != 0) {
          Break(c, code);
          status = kExchangeFailed;
        } else if (buffer) {
          CopyAnswer(answer, c.euc, buffer, max);
        }
      }
      status = Deliver(c, status);
    }
    args.push_back(T(answer.c_str()));
    WriteTrace(c, CallText(c, name, args), std::to_string(status));
    return status;
  });
}

// R: the call ends a job; the server may send the job's file after the status. It goes to the
// stream callback, else to the file (written under a work name, renamed when whole).
int64_t ReceiveFile(Connection& c, const std::string& file, StreamCallback cb, int cb_arg) {
  if (c.broken) return kExchangeFailed;
  if (!FlushBufferedOutput(c)) return kExchangeFailed;
  int64_t result = kExchangeFailed;
  std::string temp;
  int out = -1;
  // Set once the file's bytes are all off the connection: a failure here after that (the
  // file or callback could not take them) leaves the connection in step and usable.
  bool in_step = false;
  int code = c.ctx.Protect([&] {
    c.request->sendPacket(*c.dout);
    c.reply->readPacket(*c.din);
    int64_t r = c.reply->readInt();
    result = r;
    if (c.reply->available() < 4) return;
    int64_t size = c.reply->readInt();
    if (size == -1) {
      if (c.reply->available() < 8) return;
      int64_t hi = c.reply->readInt();
      int64_t lo = static_cast<uint32_t>(c.reply->readInt());
      size = hi * 4294967296LL + lo;
    }
    if (size <= 0) return;
    const bool inside = c.reply->available() > 0;
    if (inside && (size > INT32_MAX || size != c.reply->available()))
      c.ctx.Raise("ClientConnection", __LINE__, srv::kStreamFailure, "Illegal Receive Packet Size");
    in_step = inside;
    if (!cb) {
      // A work file of our own beside the name (exclusive, no link followed), renamed when
      // whole: a link planted under a predictable name is never written through. The file is
      // the user's, so the umask gives its mode.
      // Written straight to the descriptor: the file mostly comes whole in the reply, and a
      // stream's pieces are already large, so a stdio buffer only adds system calls.
      plat::TempFile work = plat::CreateWorkFile(file, plat::FileFor::kUser);
      out = work.fd;
      temp = work.path;
      if (out < 0) c.ctx.Raise("ClientConnection", __LINE__, srv::kStreamFailure, "fopen() = %s", strerror(errno));
    }
    auto take = [&](const uint8_t* p, size_t n) -> bool {
      if (cb) return cb(cb_arg, p, static_cast<int>(n)) == static_cast<int>(n);
      return plat::WriteAll(out, p, n);
    };
    int64_t count = 0;
    if (!inside) {
      std::vector<uint8_t> piece(srv::kFilePiece);
      while (count < size) {
        size_t want = static_cast<size_t>(std::min<int64_t>(size - count, srv::kFilePiece));
        c.din->readFully(piece.data(), 0, want);
        in_step = count + static_cast<int64_t>(want) == size;
        if (!take(piece.data(), want))
          c.ctx.Raise("ClientConnection", __LINE__, srv::kStreamFailure, cb ? "user stream() = %s" : "fwrite() = %s", "Disk Full");
        count += static_cast<int64_t>(want);
      }
    } else {
      const uint8_t* p = c.reply->data() + c.reply->position();
      if (!take(p, static_cast<size_t>(size)))
        c.ctx.Raise("ClientConnection", __LINE__, srv::kStreamFailure, cb ? "user stream() = %s" : "fwrite() = %s", "Disk Full");
      count = size;
    }
    if (out >= 0) {
      const int closed = close(out);
      out = -1;
      if (closed != 0)
        c.ctx.Raise("ClientConnection", __LINE__, srv::kStreamFailure, "fwrite() = %s", "Disk Full");
      const bool placed = plat::CommitWorkFile(temp, file, true);
      temp.clear();  // removed by the commit when it failed
      if (!placed)
        c.ctx.Raise("ClientConnection", __LINE__, srv::kStreamFailure, "rename() = %s", strerror(errno));
    }
    result = count;
  });
  if (out >= 0) close(out);
  if (!temp.empty()) unlink(temp.c_str());
  if (code != 0) {
    if (in_step)
      c.last_code = code;
    else
      Break(c, code);
    return kExchangeFailed;
  }
  return result;
}

int Returned(int handle, int op, const char* name, std::vector<Arg> args, const char* file_arg,
             StreamCallback cb, int cb_arg, bool use_connection_sink,
             const std::string& trace = "") {
  return Guard(handle, [&](Connection& c) {
    std::string file;
    if (use_connection_sink) {
      cb = c.callback;
      cb_arg = c.callback_arg;
      file = c.local_file.empty() ? Settings().default_spool : c.local_file;
    } else if (file_arg) {
      file = file_arg;
    }
    WriteArgs(c, BeginRequest(c, op), args);
    c.request->writeInt(1);  // fileMode 1: the server streams large files after the reply
    int64_t r = ReceiveFile(c, file, cb, cb_arg);
    WriteTrace(c, trace.empty() ? CallText(c, name, args) : trace, std::to_string(r));
    int status = r > INT32_MAX ? INT32_MAX : static_cast<int>(r);
    return Deliver(c, status);
  });
}

// Calls sent in one write, their replies read in turn (the server answers in the order the
// requests came): an answer is the reply's text for KySetLang, else its status. Only calls
// whose arguments depend on no answer still unread go together, so each answers what it
// answered when it waited for the one before it. Traced in order; after a failed exchange
// the rest are not traced, as calls on a broken connection are not.
struct Ahead {
  int op;
  const char* name;
  std::vector<Arg> args;
};

std::vector<std::string> Together(Connection& c, const std::vector<Ahead>& calls) {
  std::vector<std::string> answers(calls.size());
  if (c.broken || !c.dout || !FlushBufferedOutput(c)) return answers;
  srv::DataOutputBuffer wire(c.ctx);
  size_t read = 0;
  int code = c.ctx.Protect([&] {
    for (const Ahead& k : calls) {
      WriteArgs(c, BeginRequest(c, k.op), k.args);
      c.request->appendPacketTo(wire);
    }
    c.dout->write(wire.data(), 0, wire.size());
    c.dout->flush();
    for (; read < calls.size(); ++read) {
      c.reply->readPacket(*c.din);
      if (calls[read].op == srv::kOpSetLang) {
        if (auto t = c.reply->readText()) answers[read] = (c.euc ? SjisToEuc(t->c_str()) : *t).substr(0, 31);
      } else {
        answers[read] = std::to_string(Deliver(c, c.reply->readInt()));
      }
    }
  });
  if (code != 0) {
    Break(c, code);
    if (read < calls.size() && calls[read].op != srv::kOpSetLang) answers[read] = std::to_string(kExchangeFailed);
  }
  for (size_t i = 0; i < calls.size() && i <= read; ++i) {
    const bool lang = calls[i].op == srv::kOpSetLang;
    WriteTrace(c, CallText(c, calls[i].name, calls[i].args), lang ? "\"" + answers[i] + "\"" : answers[i]);
  }
  return answers;
}

std::string StreamText(const Connection& c, int arg) {
  char t[64];
  snprintf(t, sizeof t, "Stream_%08X(%d)", static_cast<unsigned>(c.handle), arg);
  return t;
}

// A stream call's trace line: the stream text bare (it names no file), then the numbers.
std::string StreamTrace(const Connection& c, const char* name, const std::string& text,
                        std::initializer_list<int> numbers) {
  std::string t = std::string(name) + "(" + std::to_string(c.handle) + ", " + text;
  for (int n : numbers) t += ", " + std::to_string(n);
  return t + ")";
}

const char* SetLocalLang(Connection& c, const char* scope, const char* value) {
  const char* before = c.euc ? "euc" : "sjis";
  if (scope && !strcasecmp(scope, "ap") && value) {
    if (!strcasecmp(value, "sjis")) c.euc = false;
    else if (!strcasecmp(value, "euc")) c.euc = true;
  }
  return before;
}

}  // namespace
}  // namespace ncl

using namespace ncl;

extern "C" {

PAXMERE_EXPORT int KyConnect(const char* host) {
  try {
    return OpenConnection(host ? host : "", 0, !host || !*host);
  } catch (...) {
    return 0;
  }
}
PAXMERE_EXPORT int KyConnectEx(const char* host, int port) {
  try {
    return OpenConnection(host ? host : "", port, false);
  } catch (...) {
    return 0;
  }
}
PAXMERE_EXPORT int KyDisconnect(int h) {
  try {
    return CloseAndFree(h);
  } catch (...) {
    return 0;
  }
}

PAXMERE_EXPORT int KyInitEx(int h, const char* encode) {
  return Guard(h, [&](Connection& c) {
    // Outputs still buffered from before go first: nothing is dropped unseen.
    FlushBufferedOutput(c);
    c.local_file.clear();
    c.callback = nullptr;
    c.callback_arg = 0;
    c.cache.Clear();
    int status = kExchangeFailed;
    if (!c.broken) {
      auto& r = BeginRequest(c, srv::kOpInit);
      if (encode) r.writeString(encode);
      status = CallForStatus(c, false);
    }
    WriteTrace(c, encode ? "KyInitEx(" + std::to_string(h) + ", \"" + encode + "\")"
                         : "KyInit(" + std::to_string(h) + ")",
               std::to_string(status));
    if (status < 0) return status;
    // Each scope set to "sjis" and back to what the server answered: three writes, each
    // holding the calls that need no answer still unread.
    std::string lang = LangOfEnvironment();
    char banner[600];
    snprintf(banner, sizeof banner, "%s, Version %s, encoding=[%s]", kDescription, kVersion, lang.c_str());
    const std::string os = Together(c, {{srv::kOpSetLang, "KySetLang", {T("os"), T("sjis")}}})[0];
    const std::string db = Together(c, {{srv::kOpSetLang, "KySetLang", {T("os"), T(os.c_str())}},
                                        {srv::kOpSetLang, "KySetLang", {T("db"), T("sjis")}}})[1];
    Together(c, {{srv::kOpSetLang, "KySetLang", {T("db"), T(db.c_str())}},
                 {srv::kOpSetLang, "KySetLang", {T("ap"), T("sjis")}},
                 {65, "KyDebugPrint2", {T(banner), I(10)}}});
    SetLocalLang(c, "ap", lang.c_str());
    return Deliver(c, status);
  });
}
PAXMERE_EXPORT int KyInit(int h) { return KyInitEx(h, nullptr); }

PAXMERE_EXPORT int KyGetPID(int h) { return Plain(h, srv::kOpGetPid, "KyGetPID", {}); }
PAXMERE_EXPORT int __dummy__1(int h) { return KyGetPID(h); }
PAXMERE_EXPORT int __dummy__2(int h) { return KyGetPID(h); }
PAXMERE_EXPORT int __dummy__3(int h) { return KyGetPID(h); }
PAXMERE_EXPORT int __dummy__4(int h) { return KyGetPID(h); }
PAXMERE_EXPORT int __dummy__5(int h) { return KyGetPID(h); }
PAXMERE_EXPORT int __dummy__6(int h) { return KyGetPID(h); }

PAXMERE_EXPORT const char* KyGetSpoolFileName(int h) {
  try {
    Connection* c = Find(h);
    if (!c || c->callback) return nullptr;
    return c->local_file.empty() ? Settings().default_spool.c_str() : c->local_file.c_str();
  } catch (...) {
    return nullptr;
  }
}

PAXMERE_EXPORT int KyQuit(int h) {
  if (Connection* c = Find(h)) c->cache.Clear();
  return Returned(h, srv::kOpQuit, "KyQuit", {}, nullptr, nullptr, 0, true);
}
PAXMERE_EXPORT int KySetForm(int h, const char* form, int mode) {
  if (Connection* c = Find(h)) c->cache.Clear();
  return Plain(h, 3, "KySetForm", {T(form), I(mode)});
}
PAXMERE_EXPORT int KyEndPage(int h) { return Plain(h, 4, "KyEndPage", {}); }
PAXMERE_EXPORT int KysOut(int h, const char* f, const char* d) { return FieldOut(h, 5, "KysOut", f, 0, false, T(d)); }
PAXMERE_EXPORT int KyiOut(int h, const char* f, int v) { return FieldOut(h, 6, "KyiOut", f, 0, false, I(v)); }
PAXMERE_EXPORT int KylOut(int h, const char* f, int v) { return FieldOut(h, 6, "KyiOut", f, 0, false, I(v)); }
PAXMERE_EXPORT int KyrOut(int h, const char* f, double v) { return FieldOut(h, 7, "KyrOut", f, 0, false, D(v)); }
PAXMERE_EXPORT int KysOutn(int h, const char* f, int n, const char* d) { return FieldOut(h, 8, "KysOutn", f, n, true, T(d)); }
PAXMERE_EXPORT int KyiOutn(int h, const char* f, int n, int v) { return FieldOut(h, 9, "KyiOutn", f, n, true, I(v)); }
PAXMERE_EXPORT int KylOutn(int h, const char* f, int n, int v) { return FieldOut(h, 9, "KyiOutn", f, n, true, I(v)); }
PAXMERE_EXPORT int KyrOutn(int h, const char* f, int n, double v) { return FieldOut(h, 10, "KyrOutn", f, n, true, D(v)); }
PAXMERE_EXPORT int KyTest(int h) { return Plain(h, 11, "KyTest", {}); }
PAXMERE_EXPORT int KyCopy(int h, int n) { return Plain(h, 12, "KyCopy", {I(n)}); }
PAXMERE_EXPORT int KyAdjust(int h, int x, int y) { return Plain(h, 13, "KyAdjust", {I(x), I(y)}); }
PAXMERE_EXPORT int KyPage(int h, const char* t) { return Plain(h, 14, "KyPage", {T(t)}); }
PAXMERE_EXPORT int KySetPrinter(int h, const char* p, const char* port) {
  return Returned(h, 15, "KySetPrinter", {T(p), T(port)}, nullptr, nullptr, 0, true);
}
PAXMERE_EXPORT int KyComout(int h, const char* t) { return Plain(h, 16, "KyComout", {T(t)}); }
PAXMERE_EXPORT int KyGetStatus(int h) { return Plain(h, 17, "KyGetStatus", {}); }
PAXMERE_EXPORT int KyAdjustd(int h, const char* f, int x, int y) { return Plain(h, 18, "KyAdjustd", {T(f), I(x), I(y)}); }
PAXMERE_EXPORT int KyAdjustm(int h, const char* f, int x, int y) { return Plain(h, 19, "KyAdjustm", {T(f), I(x), I(y)}); }
PAXMERE_EXPORT int KySeqOut(int h, const char* t) {
  return Guard(h, [&](Connection& c) {
    int result = kExchangeFailed;
    if (!c.broken) {
      WriteArgs(c, BeginRequest(c, 20), {T(t)});
      AppendBufferedOutput(c);
      result = 0;
      if (c.buffered->size() >= static_cast<size_t>(srv::kBufferedFlushSize) && !FlushBufferedOutput(c))
        result = kExchangeFailed;
    }
    WriteTrace(c, CallText(c, "KySeqOut", {T(t)}), std::to_string(result));
    return result;
  });
}
PAXMERE_EXPORT int KyStack(int h) { return Plain(h, 21, "KyStack", {}); }
PAXMERE_EXPORT int KyStackOut(int h) { return Plain(h, 22, "KyStackOut", {}); }
PAXMERE_EXPORT int KyStartSendFax(int h, const char* a, const char* b) { return Plain(h, 23, "KyStartSendFax", {T(a), T(b)}); }
PAXMERE_EXPORT int KyEndSendFax(int h) { return Plain(h, 24, "KyEndSendFax", {}); }
PAXMERE_EXPORT int KyEnablePreview(int h, int on, int in) { return Plain(h, 25, "KyEnablePreview", {I(on), I(in)}); }
PAXMERE_EXPORT int KyPreviewStartPage(int h) { return Plain(h, 26, "KyPreviewStartPage", {}); }
PAXMERE_EXPORT int KyPreviewEndPage(int h) { return Plain(h, 27, "KyPreviewEndPage", {}); }
PAXMERE_EXPORT int KySetSpoolMode(int h, int m) { return Plain(h, 28, "KySetSpoolMode", {I(m)}); }
PAXMERE_EXPORT int KySetPageCount(int h, int p, int n) { return Plain(h, 29, "KySetPageCount", {I(p), I(n)}); }
PAXMERE_EXPORT int KyPaperEject(int h) { return Plain(h, 30, "KyPaperEject", {}); }
// Attributes are sent at once, after the outputs buffered before them.
PAXMERE_EXPORT int KyAttribute(int h, const char* f, const char* d) { return Plain(h, 31, "KyAttribute", {T(f), T(d)}); }
PAXMERE_EXPORT int KyAttributen(int h, const char* f, int n, const char* d) { return Plain(h, 32, "KyAttributen", {T(f), I(n), T(d)}); }
PAXMERE_EXPORT int KyGetAttribute(int h, const char* field, const char* attr, char* buffer) {
  if (field) {
    Connection* c = Find(h);
    std::string conv = c && c->euc ? EucToSjis(field) : std::string(field);
    if (c && !strcasecmp(conv.c_str(), "$SPOOLFILENAME$")) {
      return Guard(h, [&](Connection& k) {
        const char* name = KyGetSpoolFileName(h);
        if (buffer) CopyAnswer(name ? name : "", k.euc, buffer, kAttributeAnswerMax);
        WriteTrace(k, CallText(k, "KyGetAttribute", {T(field), T(attr), T(buffer ? buffer : name)}), "0");
        return 0;
      });
    }
  }
  return TextAnswer(h, srv::kOpGetAttribute, "KyGetAttribute", {T(field), T(attr)}, buffer,
                    kAttributeAnswerMax);
}
PAXMERE_EXPORT int KyGetPrintFlag(int h, char* buffer) {
  return TextAnswer(h, srv::kOpGetPrintFlag, "KyGetPrintFlag", {}, buffer, kPrintFlagAnswerMax);
}
PAXMERE_EXPORT int KyAbortDoc(int h) { return Plain(h, 35, "KyAbortDoc", {}); }
PAXMERE_EXPORT int KyEndRecord(int h) { return Plain(h, 36, "KyEndRecord", {}); }
PAXMERE_EXPORT int KySetQuery(int h, const char* c, const char* q, int m) { return Plain(h, 37, "KySetQuery", {T(c), T(q), I(m)}); }
PAXMERE_EXPORT int KyCondition(int h, const char* t, int m) { return Plain(h, 38, "KyCondition", {T(t), I(m)}); }
PAXMERE_EXPORT int KyExecQuery(int h) { return Plain(h, 39, "KyExecQuery", {}); }
PAXMERE_EXPORT int KyReport(int h) { return Plain(h, 39, "KyExecQuery", {}); }
PAXMERE_EXPORT int KyPrint(int h) { return Plain(h, 40, "KyPrint", {}); }
PAXMERE_EXPORT int KySetDocName2(int h, const char* n) { return Plain(h, 41, "KySetDocName2", {T(n)}); }
PAXMERE_EXPORT int KyGetManageNum(int h) { return Plain(h, 42, "KyGetManageNum", {}); }
PAXMERE_EXPORT int KyTestPalette(int h) { return Plain(h, 43, "KyTestPalette", {}); }
PAXMERE_EXPORT int KyEnablePrintBTN(int h, int e) { return Plain(h, 44, "KyEnablePrintBTN", {I(e)}); }
PAXMERE_EXPORT int KySetUseOrdwell(int h, int u) { return Plain(h, 45, "KySetUseOrdwell", {I(u)}); }
PAXMERE_EXPORT int KySetDocumentSaveMode(int h, int m, int d, const char* dir, int c) {
  return Plain(h, 46, "KySetDocumentSaveMode", {I(m), I(d), T(dir), I(c)});
}
PAXMERE_EXPORT int KySetServerName(int h, const char* n) { return Plain(h, 47, "KySetServerName", {T(n)}); }
PAXMERE_EXPORT int KySetOutputVPrinter(int h, const char* n) { return Plain(h, 48, "KySetOutputVPrinter", {T(n)}); }
PAXMERE_EXPORT int KySetOutputVPrinter2(int h, const char* n) { return Plain(h, 49, "KySetOutputVPrinter2", {T(n)}); }
PAXMERE_EXPORT int KySetOutputPrinter(int h, const char* n, int c) { return Plain(h, 50, "KySetOutputPrinter", {T(n), I(c)}); }
PAXMERE_EXPORT int KySetSpoolFileName2(int h, const char* n) {
  if (Connection* c = Find(h)) {
    c->local_file = n ? std::string(n).substr(0, 259) : "";
    c->callback = nullptr;
    c->callback_arg = 0;
  }
  return Plain(h, srv::kOpSetSpoolFileName2, "KySetSpoolFileName2", {T(n)});
}
PAXMERE_EXPORT int KyPreLoadForm(int h, const char* f, int c) { return Plain(h, 52, "KyPreLoadForm", {T(f), I(c)}); }
PAXMERE_EXPORT int KySetPrinterGroup(int h, const char* g) { return Plain(h, 53, "KySetPrinterGroup", {T(g)}); }
PAXMERE_EXPORT int KySetPrinterKind(int h, int k) { return Plain(h, 54, "KySetPrinterKind", {I(k)}); }
PAXMERE_EXPORT int KySetUserName(int h, const char* n) { return Plain(h, 55, "KySetUserName", {T(n)}); }
PAXMERE_EXPORT int KySetComputerName(int h, const char* n) { return Plain(h, 56, "KySetComputerName", {T(n)}); }
PAXMERE_EXPORT int KyEndDoc(int h) { return Returned(h, 57, "KyEndDoc", {}, nullptr, nullptr, 0, true); }
PAXMERE_EXPORT int KyAdjustd2(int h, int x, int y) { return Plain(h, 58, "KyAdjustd2", {I(x), I(y)}); }
PAXMERE_EXPORT int KyAdjustm2(int h, int x, int y) { return Plain(h, 59, "KyAdjustm2", {I(x), I(y)}); }
PAXMERE_EXPORT int KyFeed(int h, int u, int l) { return Plain(h, 60, "KyFeed", {I(u), I(l)}); }
PAXMERE_EXPORT int KyNotUseServer(int h) { return Plain(h, 61, "KyNotUseServer", {}); }
PAXMERE_EXPORT int KySetClientInfo2(int h, const char* a, const char* b) { return Plain(h, 62, "KySetClientInfo2", {T(a), T(b)}); }
PAXMERE_EXPORT int KySetUseSaveMode2(int h) { return Plain(h, 63, "KySetUseSaveMode2", {}); }
PAXMERE_EXPORT int KySetCalcMode(int h, int m) { return Plain(h, 64, "KySetCalcMode", {I(m)}); }
PAXMERE_EXPORT int KyDebugPrint2(int h, const char* m, int l) { return Plain(h, 65, "KyDebugPrint2", {T(m), I(l)}); }
PAXMERE_EXPORT int KyOutputQuery(int h, const char* file) {
  return Returned(h, 66, "KyOutputQuery", {T(file)}, file, nullptr, 0, false);
}
PAXMERE_EXPORT int KySetDuplex(int h, int m, int g) { return Plain(h, 67, "KySetDuplex", {I(m), I(g)}); }
PAXMERE_EXPORT int KySetTray(int h, int t) { return Plain(h, 68, "KySetTray", {I(t)}); }
PAXMERE_EXPORT int KySetMachineKind(int h, int k) { return Plain(h, 69, "KySetMachineKind", {I(k)}); }
PAXMERE_EXPORT int KySetCSVFileName(int h, const char* n, int l, int m) {
  if (Connection* c = Find(h)) {
    c->local_file = n ? std::string(n).substr(0, 259) : "";
    c->callback = nullptr;
    c->callback_arg = 0;
  }
  return Plain(h, srv::kOpSetCsvFileName, "KySetCSVFileName", {T(n), I(l), I(m)});
}
PAXMERE_EXPORT int KySetPreviewAndSpool(int h, int f) { return Plain(h, 71, "KySetPreviewAndSpool", {I(f)}); }
PAXMERE_EXPORT int KySetOutputBin(int h, int b) { return Plain(h, 72, "KySetOutputBin", {I(b)}); }
PAXMERE_EXPORT int KySetStaple(int h, int s) { return Plain(h, 73, "KySetStaple", {I(s)}); }
PAXMERE_EXPORT int KySetSort(int h, int s) { return Plain(h, 74, "KySetSort", {I(s)}); }
PAXMERE_EXPORT int KySetPunch(int h, int p) { return Plain(h, 75, "KySetPunch", {I(p)}); }
PAXMERE_EXPORT const char* KySetLang(int h, const char* scope, const char* value) {
  try {
    Connection* c = Find(h);
    return c ? SetLocalLang(*c, scope, value) : "sjis";
  } catch (...) {
    return "sjis";
  }
}
PAXMERE_EXPORT int KySendFaxPress(int h, const char* t) { return Plain(h, 78, "KySendFaxPress", {T(t)}); }
PAXMERE_EXPORT int KySetSpoolFileStream(int h, StreamCallback cb, int arg) {
  Connection* c = Find(h);
  if (!c) return kExchangeFailed;
  c->callback = cb;
  c->callback_arg = arg;
  std::string text = StreamText(*c, arg);
  return Plain(h, srv::kOpSetSpoolFileName2, "KySetSpoolFileStream", {T(text.c_str())},
               StreamTrace(*c, "KySetSpoolFileStream", text, {arg}));
}
PAXMERE_EXPORT int KySetCSVFileStream(int h, StreamCallback cb, int arg, int level, int mode) {
  Connection* c = Find(h);
  if (!c) return kExchangeFailed;
  c->callback = cb;
  c->callback_arg = arg;
  std::string text = StreamText(*c, arg);
  return Plain(h, srv::kOpSetCsvFileName, "KySetCSVFileStream",
               {T(text.c_str()), I(level), I(mode)},
               StreamTrace(*c, "KySetCSVFileStream", text, {arg, level, mode}));
}
PAXMERE_EXPORT int KyOutputQueryStream(int h, StreamCallback cb, int arg) {
  Connection* c = Find(h);
  if (!c) return kExchangeFailed;
  std::string text = StreamText(*c, arg);
  return Returned(h, 66, "KyOutputQueryStream", {T(text.c_str())}, nullptr, cb, arg, false,
                  StreamTrace(*c, "KyOutputQueryStream", text, {}));
}

}  // extern "C"
