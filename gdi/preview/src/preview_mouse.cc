// The window's mouse hook: every mouse message of the window comes here before its control
// takes it. A press on the canvas drags the page while a scroll bar is on; holding the next or
// previous button repeats it (after half a second, then every 20 ms) while the pointer stays
// on it; with [Emulate] DumpCood the pointer's place goes into the caption. Nothing of this
// while key-in mode is on: key-in takes the canvas's clicks.
#include <cstdio>

#include "platform/profile.h"
#include "preview_view.h"

namespace preview {

namespace {

using plat::ui::Axis;

constexpr int kFirstDelayMs = 500, kRepeatMs = 20;

bool RepeatTick();

void Arm(int id, int ms) {
  MouseState& m = V().mouse;
  m.repeat = id;
  m.timer = plat::ui::StartTimer(ms, RepeatTick);
}

// The repeat timer: another page while the button is held and the pointer on it.
bool RepeatTick() {
  View& v = V();
  MouseState& m = v.mouse;
  m.timer = 0;
  if (!v.win) return false;
  if (m.repeat == 0) {
    v.win->Redraw();
    return false;
  }
  int id = m.repeat;
  m.repeat = 0;
  if (!m.pressed || !v.win->PointerOver(id)) return false;
  if (id == kIdNext ? v.shown >= v.count : v.shown <= 1) return false;
  RepeatPageMove(id);
  if (v.win && m.pressed) Arm(id, kRepeatMs);
  return false;
}

// [Emulate] DumpCood, read on the first mouse message of the process.
int DumpCood() {
  static int factor = plat::GetProfileInt("QZREPORT.INI", "Emulate", "DumpCood", 0);
  return factor;
}

}  // namespace

void MouseHook(plat::ui::Mouse kind, int control, int x, int y) {
  View& v = V();
  if (!v.win || v.key_in) return;
  if (int f = DumpCood()) {
    char caption[64];
    snprintf(caption, sizeof caption, "Mouse X,Y=[%d,%d]", x * f, y * f);
    v.win->SetTitle(caption);
  }
  MouseState& m = v.mouse;
  switch (kind) {
    case plat::ui::Mouse::kPress:
      if (control == kIdZoom) return;  // the zoom list keeps its own clicks
      m.pressed = true;
      if (m.timer == 0 && control == kIdNext && v.count - v.shown > 1) Arm(kIdNext, kFirstDelayMs);
      if (m.timer == 0 && control == kIdBefore && v.shown > 2) Arm(kIdBefore, kFirstDelayMs);
      if (control == 0 && (v.win->ScrollEnabled(Axis::kHorizontal) ||
                           v.win->ScrollEnabled(Axis::kVertical))) {
        m.dragging = true;
        m.last_x = x, m.last_y = y;
      }
      break;
    case plat::ui::Mouse::kMove:
      if (!m.pressed || !m.dragging) return;
      // The page follows the pointer; SetScrollPos keeps the origin inside the page.
      if (v.win->ScrollEnabled(Axis::kHorizontal))
        v.win->SetScrollPos(Axis::kHorizontal, v.win->ScrollPos(Axis::kHorizontal) + m.last_x - x);
      if (v.win->ScrollEnabled(Axis::kVertical))
        v.win->SetScrollPos(Axis::kVertical, v.win->ScrollPos(Axis::kVertical) + m.last_y - y);
      m.last_x = x, m.last_y = y;
      break;
    case plat::ui::Mouse::kRelease:
      m.pressed = m.dragging = false;
      break;
  }
}

void ReleaseMouse() {
  MouseState& m = V().mouse;
  if (m.timer) plat::ui::StopTimer(m.timer);
  m = MouseState{};
}

}  // namespace preview
