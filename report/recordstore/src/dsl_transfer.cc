// Records between processes: thin calls over sharedmem's local message queues. A message is
// a record's data area, raw. The queue's value at the server is a 32-bit number of our own
// table of queue records (a record handle is a native pointer and never crosses); a received
// message is stored only into a live record of that table, and only when its length is the
// record's data size.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dsl_record.h"
#include "dsl_settings.h"
#include "dsl_types.h"
#include "platform/export.h"
#include "report/recordstore.h"
#include "report/startup.h"
#include "sharedmem/sharedmem.h"

using report::Guarded;

namespace {

// Moves the data areas of records through named queues and finds the right record for whatever
// arrives. DslAddQueue gives a record a tag and passes it along as the queue's value; DslRecvData
// gets that value back with a message and looks the record up before it stores anything.
// DslRemoveQueue clears the tag once the queue is removed. The tag table is shared state, so its
// three helpers each take the same lock.
constexpr size_t kQueueNameMax = 259;

struct QueueRecords {
  std::mutex lock;
  std::vector<DslHandle*> table;  // tag n is table[n - 1]
} queue_records;

// Gives the same record the same tag on every call, so adding it twice uses one slot. With the
// table {A, null, C}, C keeps tag 3, a new B gets 2, and the next new record is appended as 4.
int TagOf(DslHandle* h) {
  std::lock_guard<std::mutex> g(queue_records.lock);
  auto& t = queue_records.table;
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == h) return static_cast<int>(i) + 1;
  // Empty slots are tried only after the whole table was searched, because the record may sit
  // behind one and would otherwise get a second tag.
  for (size_t i = 0; i < t.size(); ++i)
    if (!t[i]) {
      t[i] = h;
      return static_cast<int>(i) + 1;
    }
  t.push_back(h);
  return static_cast<int>(t.size());
}

// The tag comes in with a message, so it is checked against the table before it is used as an
// index; 0, negative and too large tags give null. The slot's pointer must also still pass
// DslIsHandle.
DslHandle* RecordOfTag(int tag) {
  std::lock_guard<std::mutex> g(queue_records.lock);
  auto& t = queue_records.table;
  if (tag < 1 || static_cast<size_t>(tag) > t.size()) return nullptr;
  DslHandle* h = t[static_cast<size_t>(tag) - 1];
  return h && DslIsHandle(h) ? h : nullptr;
}

// Slots are emptied, not erased: erasing would shift the later records and change tags their
// queues already hold.
void ForgetTag(DslHandle* h) {
  std::lock_guard<std::mutex> g(queue_records.lock);
  for (DslHandle*& each : queue_records.table)
    if (each == h) each = nullptr;
}

const char* TF(bool b) { return b ? "TRUE" : "FALSE"; }
// Drops the record type, since %p in a variable argument list expects a void pointer.
const void* Ptr(const void* p) { return p; }

}  // namespace

extern "C" {

PAXMERE_EXPORT void* DslRegister(const char* server, const char* client, unsigned size) {
  return Guarded(
      [&]() -> void* {
        unsigned largest = static_cast<unsigned>(dsl::StoreSettings().largest_record);
        // The size asked for is a minimum; it is raised to the largest record size in the
        // settings.
        if (size < largest) size = largest;
        // A size above 0x7FFFFFFF would turn negative in the cast to int, so it yields null
        // without a call.
        void* c = size > 0x7FFFFFFFu ? nullptr : LpcCreate(server, client, static_cast<int>(size));
        dsl::Trace(!c, "DslRegister(\"%s\", \"%s\", %u) = %p", server ? server : "",
                   client ? client : "", size, c);
        return c;
      },
      static_cast<void*>(nullptr));
}

PAXMERE_EXPORT int DslUnregister(void* c) {
  return Guarded(
      [&] {
        bool ok = LpcDelete(static_cast<HLPC>(c)) != 0;
        dsl::Trace(!ok, "DslUnregister(%p) = %s", c, TF(ok));
        return ok ? 1 : 0;
      },
      0);
}

PAXMERE_EXPORT int DslConnect(void* c, const char* name, int value) {
  return Guarded(
      [&] {
        bool ok = LpcConnect(static_cast<HLPC>(c), name, value) != 0;
        dsl::Trace(!ok, "DslConnect(%p, \"%s\", %d) = %s", c, name ? name : "", value, TF(ok));
        return ok ? 1 : 0;
      },
      0);
}

PAXMERE_EXPORT int DslDisconnect(void* c) {
  return Guarded(
      [&] {
        bool ok = LpcDisconnect(static_cast<HLPC>(c)) != 0;
        dsl::Trace(!ok, "DslDisconnect(%p) = %s", c, TF(ok));
        return ok ? 1 : 0;
      },
      0);
}

PAXMERE_EXPORT int DslAddQueue(void* c, DslHandle* h, int count) {
  return Guarded(
      [&] {
        // The order matters: the handle is checked before its name is read or TagOf can put it in
        // the table.
        bool ok = h && DslIsHandle(h) &&
                  LpcAddQueue(static_cast<HLPC>(c), h->name, h->data_size, count, TagOf(h)) > 0;
        dsl::Trace(!ok, "DslAddQueue(%p, %p, %d) = %s", c, Ptr(h), count, TF(ok));
        return ok ? 1 : 0;
      },
      0);
}

PAXMERE_EXPORT int DslRemoveQueue(void* c, DslHandle* h) {
  return Guarded(
      [&] {
        bool ok = h && DslIsHandle(h) && LpcRemoveQueue(static_cast<HLPC>(c), h->name) > 0;
        // The tag goes only after the removal succeeded; a queue that still exists needs it to
        // find its record.
        if (ok) ForgetTag(h);
        dsl::Trace(!ok, "DslRemoveQueue(%p, %p) = %s", c, Ptr(h), TF(ok));
        return ok ? 1 : 0;
      },
      0);
}

PAXMERE_EXPORT int DslSendData(void* c, DslHandle* h, const char* target, unsigned value,
                               int wait) {
  return Guarded(
      [&] {
        // Stays -1 when the handle is not a live record or has no data.
        int result = -1;
        if (h && DslIsHandle(h) && h->data) {
          // Target "A" and record "B" address the queue "A.B"; a null or empty target leaves plain
          // "B".
          std::string queue = target && *target ? std::string(target) + "." + h->name : h->name;
          // 259 characters and a terminator just fill a buffer of 260, the size DslRecvData uses
          // for names.
          if (queue.size() > kQueueNameMax) queue.resize(kQueueNameMax);
          result = LpcWriteQueue(static_cast<HLPC>(c), queue.c_str(), h->data, h->data_size,
                                 wait, static_cast<int>(value));
        }
        dsl::Trace(result <= 0, "DslSendData(%p, %p, \"%s\", %u, %s) = %d", c, Ptr(h),
                   target ? target : "", value, TF(wait != 0), result);
        return result;
      },
      -1);
}

PAXMERE_EXPORT DslHandle* DslRecvData(void* c, const char* name, int wait) {
  return Guarded(
      [&]() -> DslHandle* {
        DslHandle* got = nullptr;
        for (;;) {
          // Filled afresh on each pass, so nothing the read may do to this buffer carries over
          // into the next try.
          char queue[260] = {};
          std::snprintf(queue, sizeof queue, "%s", name ? name : "");
          void* data = nullptr;
          int length = 0, value = 0;
          int r = LpcReadQueue(static_cast<HLPC>(c), queue, &data, &length, 0, &value);
          // An empty queue is retried only when the caller waits; a wait that returns -1 ends the
          // loop with null.
          if (r == 0 && wait) {
            if (LpcMsgWaitFor(static_cast<HLPC>(c), SML_INFINITE, 1) == -1) break;
            continue;
          }
          if (r > 0) {
            DslHandle* h = RecordOfTag(value);
            // Only a record of ours, and only a message of its very size, is stored.
            if (h && r == h->data_size &&
                DslSetData(h, nullptr, nullptr, data, dsl::kGroup, 0) != 0)
              got = h;
          }
          // A message that was not stored also ends here: the caller gets null, even when waiting.
          break;
        }
        dsl::Trace(!got, "DslRecvData(%p, %p, %s) = %p", c, Ptr(name), TF(wait != 0), Ptr(got));
        return got;
      },
      static_cast<DslHandle*>(nullptr));
}

PAXMERE_EXPORT int DslMsgWaitFor(void* c, unsigned ms, int pump) {
  return Guarded(
      [&] {
        int r = LpcMsgWaitFor(static_cast<HLPC>(c), ms, pump);
        // Renumbers the result: 0 becomes 1, 1 becomes 2, 258 becomes 0 and all else -1, so only
        // failures are negative.
        int mapped = r == 0 ? 1 : r == 1 ? 2 : r == 258 ? 0 : -1;
        dsl::Trace(mapped < 0, "DslMsgWaitFor(%p, %u, %s) = %d", c, ms, TF(pump != 0), mapped);
        return mapped;
      },
      -1);
}

PAXMERE_EXPORT void DslSleep(unsigned ms) {
  Guarded(
      [&] {
        MsgWaitFor(0, nullptr, ms, 1);
        dsl::Trace(false, "DslSleep(%u)", ms);
        return 0;
      },
      0);
}

}  // extern "C"
