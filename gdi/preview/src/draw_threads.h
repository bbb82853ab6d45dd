// The front and back drawing threads of the multi-threaded preview. The front thread draws
// the part of the page in view, then starts the back thread, which draws the whole page. Both
// draw off-screen; what they drew is handed to the UI thread through posted calls, as GTK
// draws only on its own thread.
//
// The engine's tables are read by one drawing thread at a time (the back thread starts after
// the front one has drawn) and by the UI thread only after StopAndWait: every page change,
// zoom change and key-in edit stops the threads first. The stop flags are atomics; the back
// thread's handle is made on the front thread and joined only after the front thread is.
#pragma once
#include <atomic>
#include <functional>
#include <thread>

namespace preview {

class DrawThreads {
 public:
  using Draw = std::function<void(const std::atomic<bool>& stop)>;
  ~DrawThreads() { StopAndWait(); }
  // Starts the front thread with front; unless stopped by then, it starts the back thread
  // with back. A thread that cannot be made draws its part on the thread that asked for it,
  // so the page is drawn all the same; the failure is logged.
  void Start(Draw front, Draw back);
  // Front stop flag, wait, clear; back stop flag, wait, clear.
  void StopAndWait();
  // The back thread is drawing (the window does not paint then).
  bool BackRunning() const { return back_running_.load(); }

 private:
  void RunFront();
  Draw front_draw_, back_draw_;
  std::thread front_, back_;
  std::atomic<bool> front_stop_{false}, back_stop_{false}, back_running_{false};
};

}  // namespace preview
