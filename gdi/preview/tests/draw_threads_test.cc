// The drawing threads as the window drives them: page changes that stop a drawing half-way
// and start the next, the back part only after the front part, BackRunning read by the
// asking thread while the back thread ends. Run by scripts/tsan under ThreadSanitizer too.
#include "draw_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

TEST(DrawThreads, StopsAndRestartsWithoutLosingOrder) {
  preview::DrawThreads threads;
  // What a drawing wrote; read here only after StopAndWait, as the window reads a surface.
  std::vector<int> front_drawn, back_drawn;
  std::atomic<int> started{0};
  for (int run = 0; run < 40; ++run) {
    front_drawn.assign(1, -1);
    back_drawn.assign(1, -1);
    threads.Start(
        [&, run](const std::atomic<bool>& stop) {
          ++started;
          for (int i = 0; i < 200 && !stop; ++i) front_drawn[0] = run;
        },
        [&, run](const std::atomic<bool>& stop) {
          // The front part is done before the back part starts.
          EXPECT_EQ(front_drawn[0], run);
          for (int i = 0; i < 200 && !stop; ++i) back_drawn[0] = run;
        });
    if (run % 2) (void)threads.BackRunning();  // asked while the back part may be ending
    // Every third run draws to its end; the others are stopped at once (a page change).
    if (run % 3 == 0) {
      while (threads.BackRunning()) {
      }
      EXPECT_EQ(back_drawn[0], run);
    }
    threads.StopAndWait();
    EXPECT_FALSE(threads.BackRunning());
    EXPECT_TRUE(back_drawn[0] == run || back_drawn[0] == -1);
  }
  EXPECT_EQ(started.load(), 40);
}

}  // namespace
