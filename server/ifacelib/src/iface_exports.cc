// libifacelib.so's exports: the print API under its usual names. Each call runs directly
// through the driver binding, or travels as a request block to the context's server. The
// first argument is the context handle that KyInitEx returned.
#include <cstring>
#include <string>

#include "driverbinding/driver_binding.h"
#include "iface_context.h"
#include "ifacelib/ifacelib.h"
#include "platform/export.h"
#include "platform/module.h"
#include "platform/sjis.h"
#include "requestblock/form_contents.h"

// Exports the print API as C functions that turn the caller's context handle into a session call,
// made in this process for a direct context or sent as a numbered request block to the context's
// server. KyInitEx comes first: it opens the context, loads the library, sends the kept settings
// and stores the session number that later calls use instead of the handle. The templates differ
// in how they treat the record buffer: Output adds to it, EndUnit sends it together with its own
// request, and Plain empties it before its call. KyQuit, or the exit hook at the end, closes the
// context.
PAXMERE_FILE_VERSION("1.0.0.0")

using iface::Context;
using iface::Writer;

namespace {

// Not unique to bad handles: KyBufferedOut also answers -1 for broken records, and
// KyEnumPrintersTS for a buffer that is too small.
constexpr int kBadHandle = -1;  // a handle that is no context of ours

// Settings made before any context exists, sent to the next one.
struct Pending {
  // Unlike the other settings this one is not cleared by SendPending, so it holds for every later
  // context until KySetModule changes it.
  int module = 0;
  // Because empty means not kept, setting a null or empty text withdraws a value kept earlier.
  std::string server_name, doc_name, spool_file;  // empty: not kept
  // The flags are needed because 0 is a legal value: they tell a setting of 0 from one never made.
  bool spool_mode_set = false, ordwell_set = false, preview_spool_set = false,
       not_use_server = false;
  int spool_mode = 0, ordwell = 0, preview_spool = 0;
} pending;

// Keeps at most room - 1 bytes, never half a double-byte character.
std::string Kept(const char* text, size_t room) {
  // Null becomes the empty string, which SendPending skips.
  if (!text) return "";
  size_t n = std::strlen(text);
  // With room 260, a text of 259 bytes is kept whole and one of 260 is cut; the byte held back is
  // for the terminating NUL.
  if (n >= room) n = static_cast<size_t>(plat::SjisCutLength(text, static_cast<int>(room - 1)));
  return std::string(text, n);
}

// The plain pattern: a buffered context flushes first; then the call, direct or as a request.
template <typename Write, typename Direct>
int Plain(int h, int number, Write write, Direct direct) {
  // The callers are C functions, so an exception such as a failed allocation has to end here and
  // become a result code.
  try {
    Context* c = iface::Find(h);
    if (!c) return kBadHandle;
    int flushed = 0;
    // The records were output before this call, so they must reach the session before it does. The
    // call is still made when the flush fails.
    if (c->buffered && !c->records.empty()) flushed = iface::Flush(c, 0);
    // Deliver picks the answer: a flush result of -3 and a call result of 0 give -3, while a call
    // result of -5 is returned itself and the -3 is only logged.
    if (flushed != 0) c->pending_error = flushed;
    // Both forms get the session number, never the caller's handle, which means something only in
    // this process's table.
    int result = c->direct ? direct(c->session)
                           : iface::Request(c, number, [&](Writer& w) { write(w, c->session); });
    return iface::Deliver(c, result);
  } catch (...) {
    return kyreq::kNotCompleted;
  }
}

// Calls that end a unit of work: with the context buffered the flush carries them.
template <typename Direct>
int EndUnit(int h, int number, Direct direct) {
  try {
    Context* c = iface::Find(h);
    if (!c) return kBadHandle;
    // The request number travels as the flush's final request, so the records and the call share
    // one exchange. KyEndPage, for instance, becomes request 63 with final request 4. This happens
    // with an empty buffer too.
    if (c->buffered) return iface::Deliver(c, iface::Flush(c, number));
  } catch (...) {
    return kyreq::kNotCompleted;
  }
  // An unbuffered context has no records to carry, so the call goes out as an ordinary request
  // that holds only the session.
  return Plain(h, number, [](Writer& w, int s) { w.Int(s); }, direct);
}

// Field outputs: one record into the buffer of a buffered context, else the plain pattern.
template <typename Write, typename Direct>
int Output(int h, int number, int index, const char* field, const void* data, int length,
           Write write, Direct direct) {
  try {
    Context* c = iface::Find(h);
    if (!c) return kBadHandle;
    if (c->buffered) {
      bool appended = false;
      // The result is 0 or that of a flush this record caused, so it speaks of earlier records. A
      // failure of this output itself shows up only at a later flush.
      int r = iface::AppendRecord(c, number, index, field, data, length, &appended);
      if (appended) return r;
    }
  } catch (...) {
    return kyreq::kNotCompleted;
  }
  // Reached by unbuffered contexts and by records that AppendRecord refuses, such as a text longer
  // than 65534 bytes. Plain flushes first, so the refused output still follows the earlier ones.
  return Plain(h, number, write, direct);
}

// A null text is not the clipboard word; it goes on to the normal output path.
bool IsClipboard(const char* text) { return text && plat::SjisEqualNoCase(text, "CLIPBOARD"); }

// A call with returned data: copies what the reply holds (at most want bytes) to out.
template <typename Write, typename Direct>
int WithData(int h, int number, void* out, Write write, Direct direct) {
  try {
    Context* c = iface::Find(h);
    if (!c) return kBadHandle;
    // The library writes into out itself here, so there is no reply block to copy from.
    if (c->direct) return Plain(h, number, write, direct);
    // The reply stays in the context's block after Plain returns, so it must be read before
    // anything else is posted for this context. Plain's own flush comes before the request and
    // does not disturb it.
    int result = Plain(h, number, write, direct);
    const kyreq::RequestRow* row = kyreq::FindRequest(number);
    const unsigned char* data = nullptr;
    size_t length = 0;
    // Here out stays untouched: on a null out, a failed call, a count of 0 items, or a reply
    // without usable data. A negative flush error that Deliver puts in place of a good result has
    // the same effect.
    if (!out || !row || result < 0 || (row->reply == kyreq::Reply::kPerResult && result == 0) ||
        !kyreq::ReplyBytes(c->area, kyreq::kBlockDataSize, *row, &data, &length))
      return result;
    if (kyreq::IsFormContents(number)) {
      // The decoded entries point at texts held in contents_texts, so the caller may use them only
      // while the context is open.
      kyreq::DecodeFormContents(number, data, length, result, out, &c->contents_texts);
      return result;
    }
    size_t want = length;
    if (row->reply == kyreq::Reply::kFixed) want = static_cast<size_t>(row->unit);
    // The result is the number of items here: 3 items of 40 bytes give 120. It is above 0 at this
    // point, so the casts cannot wrap a negative number into a huge size.
    if (row->reply == kyreq::Reply::kPerResult)
      want = static_cast<size_t>(result) * static_cast<size_t>(row->unit);
    if (row->reply == kyreq::Reply::kText) {
      const void* nul = std::memchr(data, 0, length);
      // Copies up to and including the first NUL. A reply without one gives 0, and out is left as
      // it was rather than filled with an unterminated text.
      want = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - data) + 1 : 0;
    }
    // Never more than the reply holds, whatever the result claims.
    std::memcpy(out, data, want < length ? want : length);
    return result;
  } catch (...) {
    return kyreq::kNotCompleted;
  }
}

int LoadLibraryFor(Context* c) {
  // Module 1 selects kind 2, module 2 selects kind 4, and any other number, the initial 0
  // included, selects kind 1.
  int kind = pending.module == 1 ? 2 : pending.module == 2 ? 4 : 1;
  int r = c->direct ? kyd::KyLoadDriver(kind)
                    : iface::Request(c, 70, [&](Writer& w) { w.Int(kind); });
  // CloseClient unloads the library only when this is set, so a context whose load failed is
  // closed without an unload.
  if (r == 0) c->loaded = true;
  return r;
}

// Sends and clears the kept settings, in their order.
void SendPending(Context* c) {
  // These calls take no session, because they run before KyInit has made one. Their results are
  // not looked at, so a refused setting does not stop KyInitEx.
  auto text = [&](int number, std::string& value, int (*direct)(const char*)) {
    if (value.empty()) return;
    if (c->direct) direct(value.c_str());
    else iface::Request(c, number, [&](Writer& w) { w.Text(value.c_str()); });
    // Cleared once sent, so the text reaches a single context and the next one starts without it.
    value.clear();
  };
  auto value = [&](int number, bool& set, int v, int (*direct)(int)) {
    if (!set) return;
    if (c->direct) direct(v);
    else iface::Request(c, number, [&](Writer& w) { w.Int(v); });
    // Only the flag is reset; the number left in pending is not read again until a setter raises
    // the flag.
    set = false;
  };
  text(59, pending.server_name, kyd::KySetServerName);
  value(57, pending.ordwell_set, pending.ordwell, kyd::KySetUseOrdwell);
  text(52, pending.doc_name, kyd::KySetDocName);
  value(32, pending.spool_mode_set, pending.spool_mode, kyd::KySetSpoolMode);
  text(66, pending.spool_file, kyd::KySetSpoolFileName);
  // This setting has no value to send: the request is empty and its number alone carries the
  // meaning.
  if (pending.not_use_server) {
    if (c->direct) kyd::KyNotUseServer();
    else iface::Request(c, 80, [](Writer&) {});
    pending.not_use_server = false;
  }
  value(92, pending.preview_spool_set, pending.preview_spool, kyd::KySetPreviewAndSpool);
}

}  // namespace

// Argument writers of the slot patterns.
#define W_H [](Writer& w, int s) { w.Int(s); }
// The order of the w calls is the order of the arguments in the block, session first. Capturing by
// reference works because the writer runs before the export returns.
#define W_HI(a) [&](Writer& w, int s) { w.Int(s); w.Int(a); }
#define W_HII(a, b) [&](Writer& w, int s) { w.Int(s); w.Int(a); w.Int(b); }
#define W_HT(a) [&](Writer& w, int s) { w.Int(s); w.Text(a); }
#define W_HTT(a, b) [&](Writer& w, int s) { w.Int(s); w.Text(a); w.Text(b); }
#define W_HTI(a, b) [&](Writer& w, int s) { w.Int(s); w.Text(a); w.Int(b); }
#define W_HTD(a, b) [&](Writer& w, int s) { w.Int(s); w.Text(a); w.Double(b); }
#define W_HTII(a, b, c) [&](Writer& w, int s) { w.Int(s); w.Text(a); w.Int(b); w.Int(c); }
#define W_HTIT(a, b, c) [&](Writer& w, int s) { w.Int(s); w.Text(a); w.Int(b); w.Text(c); }
#define W_HTID(a, b, c) [&](Writer& w, int s) { w.Int(s); w.Text(a); w.Int(b); w.Double(c); }
// The text comes between the session and the four numbers, matching the parameter order of the
// exports built on it.
#define W_HTIIII(a, b, c, d, e) \
  [&](Writer& w, int s) { w.Int(s); w.Text(a); w.Int(b); w.Int(c); w.Int(d); w.Int(e); }

// The kyd:: prefix matters: without it the name would find the export being defined, which would
// then call itself. Use these macros inside the extern "C" block so the names are exported
// unmangled.
#define PLAIN_H(name, n) \
  PAXMERE_EXPORT int name(int h) { return Plain(h, n, W_H, [&](int s) { return kyd::name(s); }); }
// The number n serves twice: as the request number of an unbuffered context and as the final
// request of a buffered flush.
#define END_UNIT(name, n) \
  PAXMERE_EXPORT int name(int h) { return EndUnit(h, n, [&](int s) { return kyd::name(s); }); }
// The argument is passed once through the writer and once through the direct call; a change to one
// must be made to the other.
#define PLAIN_HI(name, n) \
  PAXMERE_EXPORT int name(int h, int a) { return Plain(h, n, W_HI(a), [&](int s) { return kyd::name(s, a); }); }
#define PLAIN_HII(name, n)                                                                  \
  PAXMERE_EXPORT int name(int h, int a, int b) {                                           \
    return Plain(h, n, W_HII(a, b), [&](int s) { return kyd::name(s, a, b); });             \
  }
#define PLAIN_HT(name, n)                                                                   \
  PAXMERE_EXPORT int name(int h, const char* a) {                                          \
    return Plain(h, n, W_HT(a), [&](int s) { return kyd::name(s, a); });                    \
  }
#define PLAIN_HTT(name, n)                                                                  \
  PAXMERE_EXPORT int name(int h, const char* a, const char* b) {                           \
    return Plain(h, n, W_HTT(a, b), [&](int s) { return kyd::name(s, a, b); });             \
  }
#define PLAIN_HTI(name, n)                                                                  \
  PAXMERE_EXPORT int name(int h, const char* a, int b) {                                   \
    return Plain(h, n, W_HTI(a, b), [&](int s) { return kyd::name(s, a, b); });             \
  }
#define PLAIN_HTII(name, n)                                                                 \
  PAXMERE_EXPORT int name(int h, const char* a, int b, int c) {                            \
    return Plain(h, n, W_HTII(a, b, c), [&](int s) { return kyd::name(s, a, b, c); });      \
  }
#define PLAIN_HTIIII(name, n)                                                               \
  PAXMERE_EXPORT int name(int h, const char* a, int b, int c, int d, int e) {              \
    return Plain(h, n, W_HTIIII(a, b, c, d, e),                                             \
                 [&](int s) { return kyd::name(s, a, b, c, d, e); });                       \
  }

extern "C" {

// ---- sessions ----

PAXMERE_EXPORT int KySetModule(int n) {
  // Takes effect at the next KyInitEx; contexts already open keep the library they loaded. The
  // number is not checked here.
  pending.module = n;
  return 0;
}

PAXMERE_EXPORT int KyInitEx(const char* name) {
  try {
    // The name and the settings file decide the form of the context: null or "Internal" gives a
    // local server, while other names, the empty one included, may give a remote or direct one.
    Context* c = iface::OpenClient(name);
    if (!c) return kyreq::kNotBound;
    // The library has to be loaded before any setting or KyInit can reach it. On failure the
    // context is closed, which frees its table slot and ends its server.
    if (LoadLibraryFor(c) != 0) {
      iface::CloseClient(c);
      return kyreq::kNotBound;
    }
    // Must come before KyInit, as these settings belong to the session about to be made. They are
    // used up even if KyInit then fails, so the caller has to set them again before another try.
    SendPending(c);
    int r = c->direct ? kyd::KyInit() : iface::Request(c, 1, [](Writer&) {});
    // Only negative values are errors; 0 and above are session numbers.
    if (r < 0) {
      iface::CloseClient(c);
      return r;
    }
    // The two numbers stay apart: the library may answer 4242 for the session while the caller
    // receives 65536, the handle of the first table slot.
    c->session = r;
    return c->handle;
  } catch (...) {
    return kyreq::kNotCompleted;
  }
}

// A null name skips both the remote and the direct form in OpenClient, so this starts a local
// server even with DirectIO=ON.
PAXMERE_EXPORT int KyInit() { return KyInitEx(nullptr); }
PAXMERE_EXPORT int KyInit16() { return KyInitEx(nullptr); }

PAXMERE_EXPORT int KyQuit(int h) {
  try {
    Context* c = iface::Find(h);
    if (!c) return kBadHandle;
    // The records need a living session, so they go out before the session is ended.
    int flushed = c->buffered && !c->records.empty() ? iface::Flush(c, 0) : 0;
    int r = c->direct ? kyd::KyQuit(c->session)
                      : iface::Request(c, 2, [&](Writer& w) { w.Int(c->session); });
    // Set only after the quit call, then handed to Deliver at once, since the context will not be
    // there for a later call to report it.
    if (flushed != 0) c->pending_error = flushed;
    r = iface::Deliver(c, r);
    // Done whatever the result was: after a failed quit the handle is gone too. It destroys the
    // context, so Deliver must come before it.
    iface::CloseClient(c);
    return r;
  } catch (...) {
    return kyreq::kNotCompleted;
  }
}

PAXMERE_EXPORT int KyNull(int h) {
  Context* c = iface::Find(h);
  if (!c) return kBadHandle;
  // Returns without flushing, so records buffered in a direct context stay where they are.
  if (c->direct) return 0;
  // An empty request that shows whether the server still answers; going through Plain, it also
  // flushes the buffer. The direct lambda only satisfies the template, as direct contexts have
  // already returned.
  return Plain(h, 72, [](Writer&, int) {}, [](int) { return 0; });
}

// ---- settings kept for the next context ----

PAXMERE_EXPORT int KySetSpoolMode(int mode) {
  // Nothing is sent yet, so the 0 returned says only that the value was kept. The last value set
  // before KyInitEx wins.
  pending.spool_mode = mode;
  pending.spool_mode_set = true;
  return 0;
}
PAXMERE_EXPORT int KySetSpoolMode16(int mode) { return KySetSpoolMode(mode); }
PAXMERE_EXPORT int KySetUseOrdwell(int value) {
  pending.ordwell = value;
  pending.ordwell_set = true;
  return 0;
}
PAXMERE_EXPORT int KySetDocName(const char* text) {
  // Keeps at most 511 bytes.
  pending.doc_name = Kept(text, 512);
  return 0;
}
PAXMERE_EXPORT int KySetServerName(const char* text) {
  pending.server_name = Kept(text, 512);
  return 0;
}
PAXMERE_EXPORT int KySetSpoolFileName(const char* text) {
  // Keeps at most 259 bytes, fewer than the other kept texts.
  pending.spool_file = Kept(text, 260);
  return 0;
}
PAXMERE_EXPORT int KyNotUseServer() {
  // There is no call to take this back; it stays set until the next context has been sent it.
  pending.not_use_server = true;
  return 0;
}
PAXMERE_EXPORT int KySetPreviewAndSpool(int value) {
  pending.preview_spool = value;
  pending.preview_spool_set = true;
  return 0;
}

// ---- field outputs ----

PAXMERE_EXPORT int KysOut(int h, const char* field, const char* text) {
  auto direct = [&](int s) { return kyd::KysOut(s, field, text); };
  // The clipboard word is sent at once instead of being recorded, so it is acted on before the
  // caller goes on. Records already buffered still go first.
  if (IsClipboard(text)) return Plain(h, 5, W_HTT(field, text), direct);
  // A length of -1 tells AppendRecord that the data is a text: it measures and checks the text
  // itself and stores it with its NUL.
  return Output(h, 5, 0, field, text, -1, W_HTT(field, text), direct);
}
PAXMERE_EXPORT int KysOutn(int h, const char* field, int n, const char* text) {
  auto direct = [&](int s) { return kyd::KysOutn(s, field, n, text); };
  if (IsClipboard(text)) return Plain(h, 10, W_HTIT(field, n, text), direct);
  return Output(h, 10, n, field, text, -1, W_HTIT(field, n, text), direct);
}
PAXMERE_EXPORT int KyiOut(int h, const char* field, int v) {
  // AppendRecord copies the 4 bytes, so the address of the parameter is good enough. For the field
  // QTY the record takes 6 + 4 + 3 + 1 = 14 bytes: header, value, name and NUL.
  return Output(h, 6, 0, field, &v, 4, W_HTI(field, v), [&](int s) { return kyd::KyiOut(s, field, v); });
}
PAXMERE_EXPORT int KylOut(int h, const char* field, int v) {
  // The record has the same shape as KyiOut's; only the request number tells them apart.
  return Output(h, 7, 0, field, &v, 4, W_HTI(field, v), [&](int s) { return kyd::KylOut(s, field, v); });
}
PAXMERE_EXPORT int KyrOut(int h, const char* field, double v) {
  // A double takes 8 bytes, so the field PRICE makes a record of 6 + 8 + 5 + 1 = 20.
  return Output(h, 8, 0, field, &v, 8, W_HTD(field, v), [&](int s) { return kyd::KyrOut(s, field, v); });
}
PAXMERE_EXPORT int KyrOutl(int h, const char* field, double v) {
  return Output(h, 9, 0, field, &v, 8, W_HTD(field, v), [&](int s) { return kyd::KyrOutl(s, field, v); });
}
PAXMERE_EXPORT int KyiOutn(int h, const char* field, int n, int v) {
  // The index n goes into the second header field of the record, which the outputs without an
  // index fill with 0.
  return Output(h, 11, n, field, &v, 4, W_HTII(field, n, v),
                [&](int s) { return kyd::KyiOutn(s, field, n, v); });
}
PAXMERE_EXPORT int KylOutn(int h, const char* field, int n, int v) {
  return Output(h, 12, n, field, &v, 4, W_HTII(field, n, v),
                [&](int s) { return kyd::KylOutn(s, field, n, v); });
}
PAXMERE_EXPORT int KyrOutn(int h, const char* field, int n, double v) {
  return Output(h, 13, n, field, &v, 8, W_HTID(field, n, v),
                [&](int s) { return kyd::KyrOutn(s, field, n, v); });
}
PAXMERE_EXPORT int KyrOutnl(int h, const char* field, int n, double v) {
  return Output(h, 14, n, field, &v, 8, W_HTID(field, n, v),
                [&](int s) { return kyd::KyrOutnl(s, field, n, v); });
}
PAXMERE_EXPORT int KyComout(int h, const char* text) {
  // There is no field here, so the record ends in an empty name, a single NUL: the text AB takes 6
  // + 3 + 0 + 1 = 10 bytes.
  return Output(h, 20, 0, nullptr, text, -1, W_HT(text), [&](int s) { return kyd::KyComout(s, text); });
}
PAXMERE_EXPORT int KySeqOut(int h, const char* text) {
  return Output(h, 24, 0, nullptr, text, -1, W_HT(text), [&](int s) { return kyd::KySeqOut(s, text); });
}
PAXMERE_EXPORT int KyAttribute(int h, const char* field, const char* text) {
  return Output(h, 35, 0, field, text, -1, W_HTT(field, text),
                [&](int s) { return kyd::KyAttribute(s, field, text); });
}
PAXMERE_EXPORT int KyAttributen(int h, const char* field, int n, const char* text) {
  return Output(h, 36, n, field, text, -1, W_HTIT(field, n, text),
                [&](int s) { return kyd::KyAttributen(s, field, n, text); });
}

PAXMERE_EXPORT int KyBufferedOut(int h, int final_request, const void* buffer, int count) {
  // With no records and no final request there is nothing to do; this is answered before the
  // handle is looked up, so even a bad handle gets 0.
  if (final_request == 0 && (!buffer || count <= 0)) return 0;
  // Plain first flushes the context's own buffer, so the caller's records are replayed after those
  // already collected.
  return Plain(h, 63,
               [&](Writer& w, int s) {
                 w.Int(s);
                 w.Int(final_request);
                 // A negative count is sent as 0, leaving just the final request. The order of
                 // session, final request, bytes and count is the one iface::Flush uses for
                 // request 63.
                 w.Bytes(buffer, count > 0 ? count : 0);
                 w.Int(count > 0 ? count : 0);
               },
               [&](int s) { return kyd::KyBufferedOut(s, final_request, buffer, count); });
}

// ---- calls that end a unit of work ----

END_UNIT(KyEndPage, 4)
END_UNIT(KyTest, 15)
END_UNIT(KyGetStatus, 21)
END_UNIT(KyStack, 25)
END_UNIT(KyStackOut, 26)
END_UNIT(KyEndSendFax, 28)
END_UNIT(KyPreviewStartPage, 30)
END_UNIT(KyPreviewEndPage, 31)
END_UNIT(KyPaperEject, 34)
END_UNIT(KyAbortDoc, 46)
END_UNIT(KyEndRecord, 47)
END_UNIT(KyExecQuery, 50)
END_UNIT(KyPrint, 51)
END_UNIT(KyGetManageNum, 54)
END_UNIT(KyTestPalette, 55)
PAXMERE_EXPORT int KyReport(int h) { return KyExecQuery(h); }

// ---- the plain pattern ----

PLAIN_H(KyEndDoc, 76)
PLAIN_H(KySetUseSaveMode2, 84)
PLAIN_HI(KyCopy, 16)
PLAIN_HI(KyEnablePrintBTN, 56)
PLAIN_HI(KySetPrinterKind, 69)
PLAIN_HI(KySetCalcMode, 85)
PLAIN_HI(KySetTray, 89)
PLAIN_HI(KySetMachineKind, 90)
PLAIN_HI(KySetOutputBin, 93)
PLAIN_HI(KySetStaple, 94)
PLAIN_HI(KySetSort, 95)
PLAIN_HI(KySetPunch, 96)
PLAIN_HI(KySetColumnId, 104)
PLAIN_HII(KyAdjust, 17)
PLAIN_HII(KyEnablePreview, 29)
PLAIN_HII(KySetPageCount, 33)
PLAIN_HII(KyAdjustd2, 77)
PLAIN_HII(KyAdjustm2, 78)
PLAIN_HII(KyFeed, 79)
PLAIN_HII(KySetDuplex, 88)
PLAIN_HT(KyPage, 18)
PLAIN_HT(KySetSubForm, 39)
PLAIN_HT(KyCheckSpace, 40)
PLAIN_HT(KySetDocName2, 53)
PLAIN_HT(KySetOutputVPrinter, 60)
PLAIN_HT(KySetOutputVPrinter2, 61)
PLAIN_HT(KySetPrinterGroup, 68)
PLAIN_HT(KySetUserName, 73)
PLAIN_HT(KySetComputerName, 74)
PLAIN_HT(KySetSpoolFileName2, 75)
PLAIN_HT(KyOutputQuery, 86)
PLAIN_HT(KySendFaxPress, 98)
PLAIN_HT(KyCheckColumn, 100)
PLAIN_HT(KySetColumnLayout, 103)
PLAIN_HTT(KySetPrinter, 19)
PLAIN_HTT(KyStartSendFax, 27)
PLAIN_HTT(KySetClientInfo2, 82)
PLAIN_HTI(KySetForm, 3)
PLAIN_HTI(KySetRecord, 41)
PLAIN_HTI(KyCondition, 49)
PLAIN_HTI(KySetOutputPrinter, 62)
PLAIN_HTI(KyPreLoadForm, 67)
PLAIN_HTI(KyDebugPrint2, 87)
PLAIN_HTII(KyAdjustd, 22)
PLAIN_HTII(KyAdjustm, 23)
PLAIN_HTII(KySetCSVFileName, 91)
PLAIN_HTIIII(KySetColumn, 99)
PLAIN_HTIIII(KySetColumnLayout2, 105)
PLAIN_HTIIII(KySetRecord2, 106)

PAXMERE_EXPORT int KySetQuery(int h, int window, const char* a, const char* b, int mode) {
  // Written out by hand because the number comes before the two texts, an order none of the macros
  // has.
  return Plain(h, 48,
               [&](Writer& w, int s) {
                 w.Int(s);
                 w.Int(window);
                 w.Text(a);
                 w.Text(b);
                 w.Int(mode);
               },
               [&](int s) { return kyd::KySetQuery(s, window, a, b, mode); });
}

PAXMERE_EXPORT int KySetDocumentSaveMode(int h, int a, int b, const char* text, int c) {
  return Plain(h, 58,
               [&](Writer& w, int s) {
                 w.Int(s);
                 w.Int(a);
                 w.Int(b);
                 // The text sits between the second and third number, in the block as in the
                 // parameter list.
                 w.Text(text);
                 w.Int(c);
               },
               [&](int s) { return kyd::KySetDocumentSaveMode(s, a, b, text, c); });
}

// ---- calls with returned data ----

PAXMERE_EXPORT int KyGetAttribute(int h, const char* field, const char* item, char* out) {
  return WithData(h, 37, out,
                  [&](Writer& w, int s) {
                    w.Int(s);
                    w.Text(field);
                    w.Text(item);
                    // The caller's pointer means nothing in the server's process, so out is not
                    // written to the block; WithData copies the reply into it afterwards.
                    w.OutputText();
                  },
                  [&](int s) { return kyd::KyGetAttribute(s, field, item, out); });
}
PAXMERE_EXPORT int KyGetPrintFlag(int h, char* out) {
  return WithData(h, 38, out,
                  [&](Writer& w, int s) {
                    w.Int(s);
                    w.OutputText();
                  },
                  [&](int s) { return kyd::KyGetPrintFlag(s, out); });
}
PAXMERE_EXPORT int KyGetFormInfo(int h, void* out) {
  return WithData(h, 42, out,
                  [&](Writer& w, int s) {
                    w.Int(s);
                    // As with OutputText, only the place of the result is marked; how many bytes
                    // come back is settled in WithData from the request's table row.
                    w.Output();
                  },
                  [&](int s) { return kyd::KyGetFormInfo(s, out); });
}
PAXMERE_EXPORT int KyGetSubFormName(int h, void* out) {
  return WithData(h, 43, out,
                  [&](Writer& w, int s) {
                    w.Int(s);
                    w.Output();
                  },
                  [&](int s) { return kyd::KyGetSubFormName(s, out); });
}
PAXMERE_EXPORT int KyGetRecordInfo(int h, const char* subform, void* out) {
  return WithData(h, 44, out,
                  [&](Writer& w, int s) {
                    w.Int(s);
                    w.Text(subform);
                    w.Output();
                  },
                  [&](int s) { return kyd::KyGetRecordInfo(s, subform, out); });
}
PAXMERE_EXPORT int KyGetFieldInfo(int h, const char* subform, const char* record, void* out) {
  return WithData(h, 45, out,
                  [&](Writer& w, int s) {
                    w.Int(s);
                    w.Text(subform);
                    w.Text(record);
                    w.Output();
                  },
                  [&](int s) { return kyd::KyGetFieldInfo(s, subform, record, out); });
}
PAXMERE_EXPORT int KyGetColumnInfo(int h, const char* name, void* out) {
  return WithData(h, 101, out,
                  [&](Writer& w, int s) {
                    w.Int(s);
                    w.Text(name);
                    w.Output();
                  },
                  [&](int s) { return kyd::KyGetColumnInfo(s, name, out); });
}
PAXMERE_EXPORT int KyGetFieldInfo2(int h, const char* a, const char* b, const char* c,
                                   void* out) {
  return WithData(h, 102, out,
                  [&](Writer& w, int s) {
                    w.Int(s);
                    w.Text(a);
                    w.Text(b);
                    w.Text(c);
                    w.Output();
                  },
                  [&](int s) { return kyd::KyGetFieldInfo2(s, a, b, c, out); });
}

// ---- printers of a terminal-services session ----

static const char* const kTestNames[] = {"aaa", "bbb", "ccc", "ddd", "eee", "fff"};

PAXMERE_EXPORT int KyEnumPrintersTS(char* buffer, int size, short* count, int flags) {
  try {
    // This call takes no context handle, so it works before KyInit and has no buffer to flush.
    if (flags == -5151) {
      // Six fixed names for a caller's test; a buffer without room for them all is refused.
      size_t need = 0;
      // Six names of three letters with their NULs need 24 bytes, so a size of 23 is refused and
      // count is left alone.
      for (const char* n : kTestNames) need += std::strlen(n) + 1;
      if (!buffer || size < static_cast<int>(need)) return -1;
      char* p = buffer;
      for (const char* n : kTestNames) {
        std::memcpy(p, n, std::strlen(n) + 1);
        // The names lie back to back, the second at offset 4, with no extra NUL after the last;
        // the caller needs count to know where they end.
        p += std::strlen(n) + 1;
      }
      if (count) *count = 6;
      return 0;
    }
    plat::ModuleHandle m = plat::LoadModule("printapi", reinterpret_cast<void*>(&KyEnumPrintersTS));
    if (!m) return kyreq::kNotBound;
    auto fn = reinterpret_cast<int (*)(char*, int, short*, int)>(
        plat::ModuleSymbol(m, "KyEnumPrintersTS"));
    // A library without this entry gives the same answer as a library that could not be loaded.
    int r = fn ? fn(buffer, size, count, flags) : kyreq::kNotBound;
    // Only after the call has returned, since fn points into the library being released.
    plat::FreeModule(m);
    return r;
  } catch (...) {
    return kyreq::kNotCompleted;
  }
}

}  // extern "C"

namespace {
// The exit hook: every context still open is closed (its server asked to end).
struct IfaceExit {
  // Runs when the library's static objects are destroyed. CloseClient neither flushes nor quits
  // the session, so records still buffered are dropped; a caller who wants them out must call
  // KyQuit.
  ~IfaceExit() {
    // The 256 has to match kMaxContexts in iface_context.cc; with a smaller number, contexts in
    // the higher slots would keep their servers running. Find gives null for empty slots.
    for (int i = 0; i < 256; ++i)
      if (Context* c = iface::Find(iface::kHandleBase + i)) iface::CloseClient(c);
  }
} iface_exit;
}  // namespace
