// The page view with the form's fixed items folded in (engine/inline_form.h). The fixed items
// come first (the form's overlay is drawn under the page), then the page's own; a folded item
// prints on every page part, as the overlay does.
#include "engine/inline_form.h"

#include <cstring>

#include "engine/memory_blocks.h"
#include "engine/tables.h"

namespace engine {
namespace {

struct Folded {
  bool on = false;
  Table<LineRecord> line;
  Table<TextRecord> text;
  Table<BoxRecord> box;
  int32_t fline = 0, ftext = 0, fbox = 0;
};

Folded& F() {
  static Folded f;
  return f;
}

template <size_t N>
void AllParts(char (&mask)[N]) {
  memset(mask, '1', N - 1);
  mask[N - 1] = '\0';
}

// An object-table block of `count` records (null for none, or on no memory: *ok false).
template <typename T>
T* Block(int count, bool* ok) {
  if (count <= 0) return nullptr;
  auto* p = static_cast<T*>(GMemAlloc2(sizeof(T) * static_cast<size_t>(count)));
  if (!p) *ok = false;
  return p;
}

template <typename T>
void Point(Table<T>& table, T* rec, int count) {
  table.rec = rec;
  table.count = count;
  table.cap = count;
}

}  // namespace

LineRecord PageLineOf(const FLineRecord& f) {
  LineRecord l{};
  l.LineType = f.LineType, l.LineWidth = f.LineWidth;
  l.X1 = f.X1, l.Y1 = f.Y1, l.X2 = f.X2, l.Y2 = f.Y2;
  l.WidthDirect = f.WidthDirect, l.ColourKey = f.ColourKey;
  l.Printable = 1;
  l.FrameRecord = l.OwnerSubForm = -1;
  l.SavedEnd1 = l.SavedEnd2 = -9999;  // as read: no end to put back after a layout
  AllParts(l.Tsuzuri);
  return l;
}

TextRecord PageTextOf(const FTextRecord& f) {
  TextRecord r{};
  r.ZenFont = f.ZenFont, r.TateBaiNum = f.TateBaiNum, r.TateBaiDen = f.TateBaiDen;
  r.YokoBaiNum = f.YokoBaiNum, r.YokoBaiDen = f.YokoBaiDen, r.EndPos = f.EndPos;
  r.Direction = f.Direction, r.X = f.X, r.Y = f.Y, r.Size = f.Size, r.Meido = f.Meido;
  r.Bold = f.Bold, r.Italic = f.Italic, r.OutLine = f.OutLine, r.Shadow = f.Shadow;
  r.Spare11 = f.Spare11, r.Spare12 = f.Spare12;
  r.Spare18 = f.Spare18, r.Spare19 = f.Spare19, r.Spare20 = f.Spare20;
  memcpy(r.Text, f.Text, sizeof r.Text);
  r.Rotation = f.Rotation, r.HanFont = f.HanFont, r.MinusFlg = f.MinusFlg;
  // A Text line has its page mask as token 22: its later tokens sit one place further on.
  r.Spare24 = f.Spare23, r.Spare28 = f.Spare27, r.Spare29 = f.Spare28;
  r.ColourKey = f.ColourKey;
  r.Printable = 1;
  AllParts(r.Tsuzuri);
  return r;
}

BoxRecord PageBoxOf(const FBoxRecord& f) {
  BoxRecord b{};
  b.LineType = f.LineType, b.LineWidth = f.LineWidth, b.Paint = f.Paint, b.Frame = f.Frame;
  b.X1 = f.X1, b.Y1 = f.Y1, b.X2 = f.X2, b.Y2 = f.Y2;
  b.Corners = f.Corners, b.CornerSize = f.CornerSize, b.Tint = f.Tint;
  b.CornerCut = f.CornerCut, b.WidthDirect = f.WidthDirect;
  b.FrameColourKey = f.FrameColourKey, b.FillColourKey = f.FillColourKey;
  b.Printable = 1;
  b.OwnerSubForm = b.FrameRecord = -1;
  b.SavedEnd1 = b.SavedEnd2 = -9999;
  AllParts(b.Tsuzuri);
  return b;
}

bool FormItemsFolded() { return F().on; }

bool FoldFormItemsIntoPage() {
  EngineTables& t = Tables();
  Folded& s = F();
  if (s.on) return true;
  const int fl = t.fline.rec ? t.fline.count : 0, pl = t.line.rec ? t.line.count : 0;
  const int ft = t.ftext.rec ? t.ftext.count : 0, pt = t.text.rec ? t.text.count : 0;
  const int fb = t.fbox.rec ? t.fbox.count : 0, pb = t.box.rec ? t.box.count : 0;
  bool ok = true;
  LineRecord* lines = Block<LineRecord>(fl + pl, &ok);
  TextRecord* texts = Block<TextRecord>(ft + pt, &ok);
  BoxRecord* boxes = Block<BoxRecord>(fb + pb, &ok);
  if (!ok) {
    GMemFree(lines);
    GMemFree(texts);
    GMemFree(boxes);
    return false;
  }

  for (int i = 0; i < fl; ++i) lines[i] = PageLineOf(t.fline.rec[i]);
  for (int i = 0; i < pl; ++i) lines[fl + i] = t.line.rec[i];

  for (int i = 0; i < ft; ++i) texts[i] = PageTextOf(t.ftext.rec[i]);
  for (int i = 0; i < pt; ++i) texts[ft + i] = t.text.rec[i];

  for (int i = 0; i < fb; ++i) boxes[i] = PageBoxOf(t.fbox.rec[i]);
  for (int i = 0; i < pb; ++i) boxes[fb + i] = t.box.rec[i];

  s.line = t.line;
  s.text = t.text;
  s.box = t.box;
  s.fline = t.fline.count;
  s.ftext = t.ftext.count;
  s.fbox = t.fbox.count;
  Point(t.line, lines, fl + pl);
  Point(t.text, texts, ft + pt);
  Point(t.box, boxes, fb + pb);
  t.fline.count = t.ftext.count = t.fbox.count = 0;
  s.on = true;
  return true;
}

void UnfoldFormItems() {
  EngineTables& t = Tables();
  Folded& s = F();
  if (!s.on) return;
  // The folded blocks, as the page's steps may have grown or replaced them.
  GMemFree(t.line.rec);
  GMemFree(t.text.rec);
  GMemFree(t.box.rec);
  t.line = s.line;
  t.text = s.text;
  t.box = s.box;
  t.fline.count = s.fline;
  t.ftext.count = s.ftext;
  t.fbox.count = s.fbox;
  s = Folded{};
}

}  // namespace engine
