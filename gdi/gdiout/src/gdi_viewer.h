// Viewer mode inside gdiout: the page's reversed fields, the page bitmap kept, the debug
// channel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gdiout/gdi_writer.h"
#include "gdiout/viewer.h"
#include "gdi_state.h"

namespace gdi {

bool ViewerMode();
int ViewerZoom();
// Viewer mode on screen output: pages go to the viewer, not to the preview window.
bool ViewerScreen();
// The reference context is an untyped handle here: a screen's 96 dots per inch stand for its
// resolution, which the zoom scales.
constexpr int kViewerDpi = 96;
// A page in viewer mode: the reversed-field list of the page, the page drawn as a bitmap and
// kept for PM_GetViewInfo.
void ViewerPageOut();
// The name/data pairs as the page's data slots (each slot once); the list's length.
int BuildReversedFieldList();
const std::vector<int32_t>& ReversedSlots();
// The viewer's debug channel: with [Debug] Debug "ON" in the current folder's ZORiv32.INI the
// text goes to the job's log at its level.
void SendViewerLog(const std::string& text, int level);
// What viewer mode does with one field occurrence on its page: highlight it (its slot is in
// the reversed-field list) and record its rectangle (the record mode asks for it). Neither
// outside viewer mode.
struct FieldMarks {
  bool highlight = false, record = false;
};
FieldMarks ViewerFieldMarks(int slot);
// The occurrence was drawn over extent: the highlight inverts it (FieldReverseColor black)
// or XORs it with that colour; the record is appended to the caller's array.
void ViewerFieldDrawn(const FieldMarks& marks, const TextExtent& extent, const std::string& name);
// The page just drawn becomes the viewer's page bitmap (a monochrome bitmap handle).
void KeepViewerPage(const PageBitmap& page);

}  // namespace gdi
