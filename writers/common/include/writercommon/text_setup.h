// The per-object text set-up of the page printers that keep the last values they sent (RPDL,
// FM-LBP): font, the eight decoration values, the size ratios and the rotation, each sent only
// when it changed, in that order, through the writer's own commands; and the text position,
// which the running text routine reads back as its pen.
#pragma once
#include <algorithm>

namespace wc {

// One text object's values, as the set-up compares them.
struct TextSetup {
  int typeface = 0, ank = 0, size = 0, rotation = 0;
  // Bold, italic, outline, shadow, three more, and the writer's eighth (RPDL: the gray level).
  int dec[8] = {};
  // The size ratios (numerator / denominator, vertical and horizontal) and the writer's own
  // measure of them, the one its command expresses (RPDL: whole multiples, FM-LBP: percents):
  // a change of that measure sends the command again.
  int vn = 1, vd = 1, hn = 1, hd = 1;
  int vscale = 1, hscale = 1;
};

// The writer's commands of the set-up (null: nothing to send for that step).
struct TextSetupCommands {
  void (*font)(const TextSetup& o) = nullptr;         // typeface, size or ANK face changed
  void (*decorations)(const TextSetup& o) = nullptr;  // one of the eight values changed
  void (*scale)(const TextSetup& o) = nullptr;        // vscale or hscale changed
  void (*rotation)(int angle) = nullptr;              // the rotation changed
};

// `Cache` holds the last values sent (-1: unknown): typeface, size, ank, dec[8], vscale,
// hscale, rotation. A decoration change resets the printer's rendition, so the scale and
// rotation are sent again after it.
template <class Cache>
void ApplyTextSetup(const TextSetup& o, Cache* c, const TextSetupCommands& cmd) {
  if (o.typeface != c->typeface || o.size != c->size || o.ank != c->ank) {
    if (cmd.font) cmd.font(o);
    c->typeface = o.typeface, c->size = o.size, c->ank = o.ank;
  }
  if (!std::equal(o.dec, o.dec + 8, c->dec)) {
    c->rotation = c->vscale = c->hscale = -1;
    if (cmd.decorations) cmd.decorations(o);
    std::copy(o.dec, o.dec + 8, c->dec);
  }
  if (o.vscale != c->vscale || o.hscale != c->hscale) {
    if (cmd.scale) cmd.scale(o);
    c->vscale = o.vscale, c->hscale = o.hscale;
  }
  if (o.rotation != c->rotation) {
    if (cmd.rotation) cmd.rotation(o.rotation);
    c->rotation = o.rotation;
  }
}

// The absolute text position through the writer's command, kept as the pen the running text
// routine advances.
inline void SetTextPos(int x, int y, void (*position)(int x, int y), int* pen_x, int* pen_y) {
  position(x, y);
  *pen_x = x, *pen_y = y;
}

}  // namespace wc
