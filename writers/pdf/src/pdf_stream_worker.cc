// Compressed content streams are deflated on a few threads while the page loop lays out the
// next pages. Deflating a page's stream costs more than laying the page out, so several
// pages' streams are in flight at once; everything the document writes after a stream in
// flight is queued behind it with the offsets it records (object offsets, placeholders),
// and the queue is placed in order as the streams finish: the file is byte for byte the one
// written in line, and every offset is the byte count when its byte is placed. The pages in
// flight are capped (the oldest is waited for), so memory stays bounded; the threads live
// while a document is open.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "pdfwriter/pdf_writer.h"
#include "writercommon/flate.h"

namespace pdf {
namespace {

// Bytes queued behind the streams in flight beyond which the queue is placed before more
// comes (pictures, many fonts): memory stays bounded whatever the pages hold.
constexpr size_t kQueuedBytesCap = 8u << 20;

int g_threads = -1;  // PdfSetCompressorThreads

// Stream buffers kept for later streams: each stream in flight holds two (its content and
// its dictionary with the compressed bytes), and finished streams give theirs back several
// at once, so the spares cover the most in flight (2 x 3 + 2 streams with three threads)
// and one more; fewer would free storage a later page's stream then grows again by copying.
constexpr size_t kSpareBuffers = 2 * (2 * 3 + 2 + 1);

struct Slot {
  int number = 0;
  std::string buffer;   // dictionary and "stream" line; then the whole stream object body
  std::string content;  // the uncompressed content
  size_t contentStart = 0;
  bool ok = false;
  std::atomic<bool> done{false};
  // What the document wrote after this stream and before the next one, with its offsets.
  std::string after;
  std::vector<PdfMark> marks;
};

class Pool {
 public:
  ~Pool() { Stop(); }

  // false: no thread could be had; the slot is left to the caller.
  bool Submit(Slot* slot) {
    if (threads_.empty()) {
      // The cores this process may run on (a container or taskset may give it fewer).
      unsigned cores = std::thread::hardware_concurrency();
      cpu_set_t set;
      if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = static_cast<unsigned>(CPU_COUNT(&set));
      // Up to three compressors, leaving one core to the page loop.
      size_t want = g_threads >= 0 ? static_cast<size_t>(g_threads)
                                   : std::clamp<size_t>(cores > 1 ? cores - 1 : 1, 1, 3);
      if (want == 0) return false;
      stop_ = false;
      try {
        while (threads_.size() < want) threads_.emplace_back([this] { Run(); });
      } catch (...) {
        if (threads_.empty()) return false;
      }
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      todo_.push_back(slot);
    }
    work_.notify_one();
    return true;
  }

  // Up to this many streams in flight: enough to keep every compressor busy while the page
  // loop runs ahead.
  size_t Cap() const { return 2 * threads_.size() + 2; }

  void Wait(Slot* slot) {
    if (slot->done.load(std::memory_order_acquire)) return;
    std::unique_lock<std::mutex> lock(m_);
    finished_.wait(lock, [slot] { return slot->done.load(std::memory_order_acquire); });
  }

  // Streams not yet begun are dropped; those being compressed are finished first.
  void Stop() {
    if (threads_.empty()) return;
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
      todo_.clear();
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  void Run() {
    // Page content only: the page loop's thread keeps its own for pictures.
    wc::Deflater deflater(wc::FlateEffort::kFast);
    std::string packed;
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      work_.wait(lock, [this] { return !todo_.empty() || stop_; });
      if (stop_) return;
      Slot* slot = todo_.front();
      todo_.pop_front();
      lock.unlock();
      slot->ok = deflater.Flate(slot->content, &packed) &&
                 PdfCloseStreamBody(slot->buffer, slot->contentStart, packed, true);
      slot->content.clear();  // its storage serves a later stream
      lock.lock();
      slot->done.store(true, std::memory_order_release);
      finished_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable work_, finished_;
  std::vector<std::thread> threads_;
  std::deque<Slot*> todo_;
  bool stop_ = false;
};

// The page loop's side: the streams in flight in file order, and spare buffers.
struct Flight {
  ~Flight() { pool.Stop(); }  // before the slots the threads work on go (a process exit)
  Pool pool;
  std::deque<std::unique_ptr<Slot>> slots;
  size_t queuedBytes = 0;
  std::vector<std::string> spare;
};

Flight& F() {
  static Flight f;
  return f;
}

// Places the oldest stream (finished) and what was queued behind it. 0: the document failed.
int PlaceFront() {
  Flight& f = F();
  std::unique_ptr<Slot> slot = std::move(f.slots.front());
  f.slots.pop_front();
  f.queuedBytes -= slot->after.size();
  int ok = 1;
  if (!slot->ok) {
    PdfLog("PDF Flate Error: the content stream could not be compressed", 1);
    Doc().failed = true;
    ok = 0;
  }
  ok = ok && PdfPlaceStreamObject(slot->number, slot->buffer);
  size_t at = 0;
  for (const PdfMark& m : slot->marks) {
    if (!ok) break;
    ok = PdfPlaceBytes(std::string_view(slot->after).substr(at, m.at - at)) ? 1 : 0;
    at = m.at;
    PdfApplyMark(m.kind, m.index, Doc().byteCount);
  }
  ok = ok && PdfPlaceBytes(std::string_view(slot->after).substr(at));
  PdfRecycleStreamBuffer(slot->content);
  PdfRecycleStreamBuffer(slot->buffer);
  return ok;
}

// Places the streams finished in order so far; with wait, the oldest is waited for first.
int PlaceFinished(bool wait) {
  Flight& f = F();
  if (wait && !f.slots.empty()) f.pool.Wait(f.slots.front().get());
  while (!f.slots.empty() && f.slots.front()->done.load(std::memory_order_acquire))
    if (!PlaceFront()) return 0;
  return 1;
}

}  // namespace

bool PdfCompressLater(int number, std::string& buffer, std::string& content, size_t contentStart) {
  Flight& f = F();
  if (!PlaceFinished(false)) return false;
  while (!f.slots.empty() && f.slots.size() >= f.pool.Cap())
    if (!PlaceFinished(true)) return false;
  std::unique_ptr<Slot> slot;
  try {
    slot = std::make_unique<Slot>();
    f.slots.push_back(nullptr);
  } catch (...) {
    return false;
  }
  slot->number = number;
  slot->buffer = std::move(buffer);
  slot->content = std::move(content);
  slot->contentStart = contentStart;
  Slot* raw = slot.get();
  f.slots.back() = std::move(slot);
  if (!f.pool.Submit(raw)) {
    buffer = std::move(raw->buffer);
    content = std::move(raw->content);
    f.slots.pop_back();
    return false;
  }
  return true;
}

void PdfSetCompressorThreads(int count) { g_threads = count; }

bool PdfStreamsInFlight() { return !F().slots.empty(); }

bool PdfQueueBytes(std::string_view bytes) {
  Flight& f = F();
  try {
    f.slots.back()->after.append(bytes);
  } catch (...) {
    Doc().failed = true;
    return false;
  }
  f.queuedBytes += bytes.size();
  if (f.queuedBytes >= kQueuedBytesCap) return PdfPlaceAllStreams() == 1;
  return true;
}

void PdfQueueMark(PdfMarkKind kind, size_t index, size_t delta) {
  Slot& s = *F().slots.back();
  try {
    s.marks.push_back({kind, index, s.after.size() + delta});
  } catch (...) {
    Doc().failed = true;
  }
}

int PdfPlaceAllStreams() {
  while (!F().slots.empty())
    if (!PlaceFinished(true)) return 0;
  return 1;
}

void PdfEndStreamWorker() {
  Flight& f = F();
  f.pool.Stop();
  f.slots.clear();
  f.queuedBytes = 0;
}

void PdfRecycleStreamBuffer(std::string& s) {
  std::vector<std::string>& spare = F().spare;
  // An empty string's own room (no storage of its own) is not worth keeping: a buffer taken
  // from by a move is left with just that.
  if (s.capacity() <= std::string().capacity() || spare.size() >= kSpareBuffers) return;
  s.clear();
  spare.push_back(std::move(s));
}

std::string PdfSpareStreamBuffer(bool largest) {
  std::vector<std::string>& spare = F().spare;
  if (spare.empty()) return std::string();
  auto smaller = [](auto& a, auto& b) { return a.capacity() < b.capacity(); };
  auto at = largest ? std::max_element(spare.begin(), spare.end(), smaller)
                    : std::min_element(spare.begin(), spare.end(), smaller);
  std::string s = std::move(*at);
  spare.erase(at);
  return s;
}

}  // namespace pdf
