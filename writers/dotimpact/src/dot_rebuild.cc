// The serial dot printers' print items: the head prints one band at a time, so whatever is
// taller than a band is cut into one item per band it crosses, and a vertical text into one
// item per character (its band index names the character). Items keep the field's number;
// the rule, picture and barcode printers read the band index to know which rows are theirs.
#include "dotimpact/dot_rebuild.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dotimpact/dot_fields.h"
#include "dotimpact/dot_layer.h"
#include "dotimpact/dot_printer.h"
#include "engine/engine.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/text_placement.h"
#include "platform/sjis.h"

namespace dotimpact {
namespace {
namespace rb {

bool Escp() { return Printer().kind == DotPrinterKind::kEscp; }
int Across(int v) { return Escp() ? Conv400To180(v) : Conv400To160(v); }
int Down(int v) {
  return Escp() ? Conv400To180(v) : RoundOff2(static_cast<float>(v) * 120.0f / 400.0f);
}
int CeilDiv(int a, int b) { return a <= 0 ? 0 : (a + b - 1) / b; }
bool Trail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
bool Wide(const std::string& s, size_t i) {
  return plat::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
         Trail(static_cast<unsigned char>(s[i + 1]));
}

const engine::FieldRecord* FieldOf(const PrintItem& it) {
  const engine::EngineTables& t = engine::Tables();
  const int f = it.number - 1;
  return t.field.rec && f >= 0 && f < t.field.count ? &t.field.rec[f] : nullptr;
}
int SlotOf(const PrintItem& it) {
  const engine::EngineTables& t = engine::Tables();
  return t.field_slot_start ? t.field_slot_start[it.number - 1] : -1;
}
bool VerticalText(const engine::FieldRecord& f) {
  return (f.DataStyle == 0 || f.DataStyle == 1) && f.Direction != 0;
}

// Appends a copy of item `from` (an index: the table may move) with what `edit` changes.
template <typename Edit>
bool Append(int from, Edit edit) {
  DotLayerState& L = Layer();
  if (!GrowItemTables(L.item_count + 1)) return false;
  PrintItem piece = L.items[from];
  edit(piece);
  L.items[L.item_count++] = piece;
  return true;
}

void Suffix(PrintItem& it, char c) {
  const size_t n = strnlen(it.name, sizeof it.name);
  if (n + 1 < sizeof it.name) it.name[n] = c, it.name[n + 1] = '\0';
}

// The band pieces of item i (its own unit is the first piece).
bool Pieces(int i) {
  DotLayerState& L = Layer();
  const PrintItem it = L.items[i];
  const engine::FieldRecord* fp = FieldOf(it);
  if (!fp) return true;
  const engine::FieldRecord& f = *fp;
  const int band = BandHeight();
  if (f.DataStyle == 4 && it.direction != 0) {
    const int n = std::max(0, f.Size - f.Y) / band + 1;
    L.items[i].band_count = n;
    for (int k = 1; k < n; ++k)
      if (!Append(i, [&](PrintItem& p) {
            p.y = it.y + k * band, p.right = p.x, p.band = k, p.band_count = n;
          }))
        return false;
    return true;
  }
  if (f.DataStyle == 5) {
    const int w = f.Bold / 2;
    const int n = CeilDiv(f.Size - f.Y, band) + 2;
    L.items[i].band_count = 2 * n - 2;
    for (int k = 1; k < n; ++k) {
      const bool last = k == n - 1;
      if (!Append(i, [&](PrintItem& p) {
            Suffix(p, 'L');
            p.x = f.X - w, p.right = last ? f.EndPos : f.X;
            p.y = last ? f.Size - w : it.y + (k - 1) * band;
            p.direction = 1, p.band = 2 * k - 1, p.band_count = 2 * n - 2;
          }))
        return false;
      if (last) break;
      if (!Append(i, [&](PrintItem& p) {
            Suffix(p, 'R');
            p.x = f.EndPos - w, p.right = f.EndPos, p.y = it.y + (k - 1) * band;
            p.direction = 1, p.band = 2 * k, p.band_count = 2 * n - 2;
          }))
        return false;
    }
    return true;
  }
  if (VerticalText(f)) {
    const VerticalLayout v = MeasureVertical(f, it.number - 1, SlotOf(it));
    const int shift = VerticalAnkShift(f);
    // The gap's fraction (1/100000 dot) is summed piece by piece: a piece where the sum
    // passes a whole dot stands one dot lower, and that dot is not carried on to the pieces
    // after it (27-dot cells 10.5 dots apart: 37, 75, 111, 149 below the first).
    int fraction = 0;
    size_t at = 0, len = 0;
    for (int k = 1; k < v.chars; ++k) {
      fraction += v.fraction;
      int extra = 0;
      if (fraction > 99999) extra = 1, fraction -= 100000;
      const int y = v.start_y + (v.height + v.gap) * k + extra;
      const bool ank = CharAt(v.text, k, &at, &len) && len == 1;
      if (!Append(i, [&](PrintItem& p) {
            p.x = v.start_x + (ank ? shift : 0), p.right = v.start_x + v.height;
            p.y = y, p.band = k, p.band_count = v.chars;
          }))
        return false;
    }
    return true;
  }
  // A picture or barcode across more than one band: one piece for each further band.
  if ((f.DataStyle == 2 || f.DataStyle == 3) && it.direction == 0 && it.band_count > 1) {
    const int b = it.band_count;
    for (int k = 0; k < b - 1; ++k)
      if (!Append(i, [&](PrintItem& p) { p.y = it.y + (k + 1) * band, p.band = k + 1; }))
        return false;
    return true;
  }
  if (f.DataStyle == 2 && it.direction != 0) {
    const int n = it.band_count - 1;
    for (int k = 0; k < n; ++k)
      if (!Append(i, [&](PrintItem& p) { p.y = it.y + (k + 1) * band, p.band = k + 1; }))
        return false;
  }
  return true;
}

}  // namespace rb
}  // namespace

int BandHeight() { return Printer().kind == DotPrinterKind::kEscp ? 24 : 18; }

bool CharAt(const std::string& text, int index, size_t* at, size_t* length) {
  size_t i = 0;
  for (int k = 0; i < text.size(); ++k) {
    const size_t n = rb::Wide(text, i) ? 2 : 1;
    if (k == index) {
      *at = i, *length = n;
      return true;
    }
    i += n;
  }
  return false;
}

int VerticalAnkShift(const engine::FieldRecord& f) {
  if (rb::Escp()) return 0;
  const bool tate2 = f.TateBaiNum == 2, yoko2 = f.YokoBaiNum == 2;
  if (f.Rotation == 0) {
    if (tate2 && !yoko2) return 2;
    if (yoko2 && !tate2) return 5;
    return 3;
  }
  if (f.Rotation == 90) return yoko2 ? -12 : -6;
  return 0;
}

VerticalLayout MeasureVertical(const engine::FieldRecord& f, int field, int slot) {
  VerticalLayout v;
  engine::EngineState& st = engine::State();
  if (!st.pFieldBuff || slot < 0 || slot >= st.slot_total) return v;
  std::string text = SlotText(slot);
  while (!text.empty() && static_cast<unsigned char>(text.back()) < 0x20) text.pop_back();
  const bool escp = rb::Escp();
  const int cell = escp ? f.Size / 4 : f.Size / 6;
  const int num = std::max(1, f.TateBaiNum), den = std::max(1, f.TateBaiDen);
  v.height = std::max(1, cell * num / den);
  v.width = (escp ? f.Size / 8 : f.Size * 2 / 9 / 2) * std::max(1, f.YokoBaiNum);
  int offset_x = 0, offset_y = 0;
  engine::GetFieldMojikanPitch(false, field, slot, &text, f.EndPos - f.Y, v.height, v.height,
                               v.height, &v.gap, &v.fraction, &offset_x, &offset_y);
  v.start_x = f.X + offset_x;
  v.start_y = f.Y + offset_y;
  for (size_t i = 0; i < text.size(); ++v.chars) {
    const bool wide = rb::Wide(text, i);
    v.has_kanji = v.has_kanji || wide;
    i += wide ? 2 : 1;
  }
  v.text = std::move(text);
  return v;
}

bool BuildPrinterPieces() {
  DotLayerState& L = Layer();
  for (int i = 0; i < L.item_count; ++i) {
    PrintItem& it = L.items[i];
    const engine::FieldRecord* fp = rb::FieldOf(it);
    if (!fp) continue;
    const engine::FieldRecord& f = *fp;
    if (f.DataStyle == 4 && it.direction == 0) {
      it.y -= f.Bold / 2;
    } else if (f.DataStyle == 2) {
      // The conversion leaves barcodes in 1/400 inch; their items are in dots.
      it.x = rb::Across(f.X), it.y = rb::Down(f.Y);
      if (it.direction == 0) {
        it.right = rb::Across(f.EndPos);
        // The band printer's rows (0.45 a unit on both printers), 24 a band.
        it.band_count = std::max(1, rb::CeilDiv(static_cast<int>(f.Size * 0.45), 24));
      } else {
        it.right = rb::Down(f.Size);
        // As many bands as its columns: the bar widths can make it longer than its field.
        const int columns = std::max(BarcodeColumns(it.number - 1), rb::Across(f.EndPos - f.Y));
        it.band_count = rb::CeilDiv(columns, 24) + 1;
      }
    } else if (f.DataStyle == 3) {
      // Size is in pin rows on both printers (the PC-PR201's across), 24 a band.
      it.band_count = std::max(1, rb::CeilDiv(f.Size, 24));
    } else if (rb::VerticalText(f)) {
      const VerticalLayout v = MeasureVertical(f, it.number - 1, rb::SlotOf(it));
      size_t at = 0, len = 0;
      const bool ank = CharAt(v.text, 0, &at, &len) ? len == 1 : false;
      it.x = v.start_x + (ank ? VerticalAnkShift(f) : 0);
      it.y = v.start_y;
      it.right = v.start_x + v.height;
      it.band_count = std::max(1, v.chars);
    }
  }
  if (!Build_Tategaki()) return false;
  AdjistLineTopEnd();
  return true;
}

bool Build_Tategaki() {
  engine::EngineLog(8, "Entrance of Build_Tategaki\r\n");
  DotLayerState& L = Layer();
  // Pieces go after the units; only the units themselves are cut.
  const int units = L.item_count;
  for (int i = 0; i < units; ++i)
    if (!rb::Pieces(i)) return false;
  engine::EngineLog(8, "Exit of Rebuild_Tategaki\r\n");
  return true;
}

void AdjistLineTopEnd() {
  engine::EngineLog(8, "Entrance of AdjistLineTopEnd\r\n");
  DotLayerState& L = Layer();
  for (int i = 0; i < L.item_count; ++i) {
    PrintItem& it = L.items[i];
    if (it.data_style != 5) continue;
    const engine::FieldRecord* f = rb::FieldOf(it);
    // Half the line width, as the top edge and the sides stand out: the bottom edge ends at
    // the right side's last column (a 1-dot box gains no column).
    const int w = (f ? f->Bold : 0) / 2;
    if (it.band == 0) {
      it.direction = 0;
      it.y -= 1;
    } else if (it.band + 1 == it.band_count) {
      it.direction = 0;
      const size_t n = strnlen(it.name, sizeof it.name);
      if (n > 0 && it.name[n - 1] == 'L') it.name[n - 1] = '\0';
      it.right += w;
    }
  }
}

}  // namespace dotimpact
