// The drawing threads (draw_threads.h). No scheduling priorities: raising a thread's priority
// needs privileges on Linux, and the visible part is drawn first all the same.
#include "draw_threads.h"

#include <system_error>

#include "engine/status.h"

namespace preview {

void DrawThreads::Start(Draw front, Draw back) {
  StopAndWait();
  front_draw_ = std::move(front);
  back_draw_ = std::move(back);
  back_running_ = true;  // set before the window can ask; cleared when the back part ends
  try {
    front_ = std::thread([this] { RunFront(); });
  } catch (const std::system_error&) {
    engine::EngineLog(1, "<StartPage_Out> front drawing thread not started: drawn here\r\n");
    RunFront();
    if (back_.joinable()) back_.join();
  }
}

void DrawThreads::RunFront() {
  front_draw_(front_stop_);
  if (front_stop_) {
    back_running_ = false;
    return;
  }
  auto back = [this] {
    back_draw_(back_stop_);
    back_running_ = false;
  };
  try {
    back_ = std::thread(back);
  } catch (const std::system_error&) {
    engine::EngineLog(1, "<StartPage_Out> back drawing thread not started: drawn here\r\n");
    back();
  }
}

void DrawThreads::StopAndWait() {
  front_stop_ = true;
  if (front_.joinable()) front_.join();
  front_stop_ = false;
  back_stop_ = true;
  if (back_.joinable()) back_.join();
  back_stop_ = false;
  back_running_ = false;
}

}  // namespace preview
