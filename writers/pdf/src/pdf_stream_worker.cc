// Compressed content streams are deflated on a second thread while the page loop lays out
// the next page. A page's content stream is its last object, so its bytes are needed only
// when the next byte of the file is written: every write of the document first writes the
// stream in flight (PdfWritePendingStream), and the file is byte for byte the one written
// in line. One stream is in flight at a time, and the thread lives while a document is open.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "pdfwriter/pdf_writer.h"
#include "writercommon/flate.h"

namespace pdf {
namespace {

struct Job {
  std::string buffer;   // dictionary and "stream" line; then the whole stream object body
  std::string content;  // the uncompressed content
  size_t contentStart = 0;
  bool ok = false;
};

class Worker {
 public:
  ~Worker() { Stop(); }

  // false: no thread could be had; the job is left to the caller.
  bool Submit(Job& job) {
    if (!thread_.joinable()) {
      try {
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
      } catch (...) {
        return false;
      }
    }
    std::lock_guard<std::mutex> lock(m_);
    job_ = std::move(job);
    queued_ = true;
    done_ = false;
    cv_.notify_all();
    return true;
  }

  Job Collect() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return done_; });
    done_ = false;
    return std::move(job_);
  }

  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
      cv_.notify_all();
    }
    thread_.join();
  }

 private:
  void Run() {
    wc::Deflater deflater;  // the writer's thread keeps its own for pictures
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      cv_.wait(lock, [this] { return queued_ || stop_; });
      if (queued_) {
        queued_ = false;
        Job job = std::move(job_);
        lock.unlock();
        std::string packed;
        job.ok = deflater.Flate(job.content, &packed) &&
                 PdfCloseStreamBody(job.buffer, job.contentStart, packed, true);
        job.content = std::string();
        lock.lock();
        job_ = std::move(job);
        done_ = true;
        cv_.notify_all();
      } else {
        return;
      }
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::thread thread_;
  bool queued_ = false, done_ = false, stop_ = false;
  Job job_;
};

Worker& TheWorker() {
  static Worker worker;
  return worker;
}

bool g_pending = false;
int g_pendingNumber = 0;

}  // namespace

bool PdfCompressLater(int number, std::string& buffer, std::string& content,
                      size_t contentStart) {
  Job job;
  job.buffer = std::move(buffer);
  job.content = std::move(content);
  job.contentStart = contentStart;
  if (!TheWorker().Submit(job)) {
    buffer = std::move(job.buffer);
    content = std::move(job.content);
    return false;
  }
  g_pending = true;
  g_pendingNumber = number;
  return true;
}

int PdfWritePendingStream() {
  if (!g_pending) return 1;
  g_pending = false;  // the object's own writes below find nothing pending
  Job job = TheWorker().Collect();
  if (!job.ok) {
    PdfLog("PDF Flate Error: the content stream could not be compressed", 1);
    Doc().failed = true;
    return 0;
  }
  return PdfWriteStreamObject(g_pendingNumber, job.buffer);
}

void PdfEndStreamWorker() {
  if (g_pending) {
    g_pending = false;
    TheWorker().Collect();
  }
  TheWorker().Stop();
}

}  // namespace pdf
