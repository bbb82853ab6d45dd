// Dot-image bands: each column of 24 rows becomes 3 bytes (ESC/P: the top pin in the high
// bit; PC-PR201: in the low bit), and runs of white columns of 5 or more are skipped with a
// position command. A band without a black dot sends only its feed, and on a cut sheet even
// that is held back until a band with dots comes (the form feed ends the page).
#include "gdiout/dot_image.h"

#include "dotimpact/dot_columns.h"
#include "dotimpact/form_length.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <string>

namespace gdi {

namespace {

constexpr int kBandRows = 24;
// Five white columns sent as data take 15 bytes, more than the head of a new command (9 bytes for
// ESC/P, 12 for PC-PR201); four would take 12, no gain on PC-PR201.
constexpr int kMinSkip = 5;  // white columns worth a position command

void Add(std::vector<uint8_t>* v, std::initializer_list<uint8_t> bytes) {
  v->insert(v->end(), bytes);
}
// The clamp keeps the text exactly `digits` long, so an oversized value cannot push the later
// bytes of a command out of place: 7 in two digits gives "07", and 120 gives "99".
void AddDigits(std::vector<uint8_t>* v, int value, int digits) {
  char text[16];
  snprintf(text, sizeof text, "%0*d", digits, std::clamp(value, 0, digits == 4 ? 9999 : 99));
  v->insert(v->end(), text, text + digits);
}
// Low byte first, as ESC/P takes its two-byte numbers; the two bytes must already be in the
// vector.
void Put16At(std::vector<uint8_t>* v, size_t at, int value) {
  (*v)[at] = static_cast<uint8_t>(value & 0xFF);
  (*v)[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}
// Overwrites the four placeholder digits that the command head reserved, so the vector's length
// and the columns after the head stay as they are.
void PutDigitsAt(std::vector<uint8_t>* v, size_t at, int value) {
  char text[8];
  snprintf(text, sizeof text, "%04d", std::clamp(value, 0, 9999));
  std::copy(text, text + 4, v->begin() + static_cast<std::ptrdiff_t>(at));
}

// Neighbouring columns that are all blank or all inked; runs alternate between the two, so a
// skipped white run is followed by a black one or by the band's end.
struct Run {
  int first, length;
  bool black;
};

}  // namespace

// Positions and feeds depend on these values: one ESC/P position or feed unit is one dot at 180,
// and the PC-PR201 feed converts rows from 160 to 120 an inch.
int DotPrinterDpi(DotPrinter kind) { return kind == DotPrinter::kEscp ? 180 : 160; }

size_t EncodeDotBand(DotPrinter kind, bool erase_white, const uint8_t* bits, int stride,
                     int width, int rows, std::vector<uint8_t>* out) {
  const bool escp = kind == DotPrinter::kEscp;
  const size_t start = out->size();
  if (!bits || width <= 0) return 0;
  rows = std::clamp(rows, 0, kBandRows);
  std::vector<uint8_t> cols(static_cast<size_t>(width) * 3, 0);
  const uint8_t* row[kBandRows] = {};
  for (int p = 0; p < rows; ++p) row[p] = bits + static_cast<size_t>(p) * stride;
  if (!dotimpact::PackDotColumns(escp, row, rows, width, cols.data())) return 0;
  // Without white skipping the band goes out as one command over the full width, from column 0.
  if (!erase_white) {
    if (escp) {
      Add(out, {0x1B, 0x24, 0x00, 0x00, 0x1B, 0x2A, 0x27});
      out->push_back(static_cast<uint8_t>(width & 0xFF));
      out->push_back(static_cast<uint8_t>((width >> 8) & 0xFF));
    } else {
      Add(out, {0x1B, 0x46, '0', '0', '0', '0', 0x1B, 0x4A});
      AddDigits(out, width, 4);
    }
    out->insert(out->end(), cols.begin(), cols.end());
    return out->size() - start;
  }

  std::vector<Run> runs;
  for (int x = 0; x < width; ++x) {
    const uint8_t* c = &cols[static_cast<size_t>(x) * 3];
    bool black = (c[0] | c[1] | c[2]) != 0;
    if (!runs.empty() && runs.back().black == black)
      ++runs.back().length;
    else
      runs.push_back({x, 1, black});
  }
  // A command: its position head and graphics head, their numbers filled when it closes.
  size_t head_at = 0;
  // prev_end is the column where the head stands after the last closed command; ESC/P moves are
  // relative to it, while PC-PR201 positions are absolute columns.
  int cmd_start = 0, count = 0, prev_end = 0;
  auto open = [&](int column) {
    head_at = out->size();
    if (escp)
      Add(out, {0x1B, 0x5C, 0, 0, 0x1B, 0x2A, 0x27, 0, 0});
    else
      Add(out, {0x1B, 0x46, '0', '0', '0', '0', 0x1B, 0x4A, '0', '0', '0', '0'});
    cmd_start = column;
    count = 0;
  };
  // The column count is known only once the runs are collected, so the numbers are written back
  // into the head here. Offsets 2 and 7 (ESC/P) or 2 and 8 (PC-PR201) must match the layouts in
  // open.
  auto close = [&] {
    if (escp) {
      Put16At(out, head_at + 2, cmd_start - prev_end);
      Put16At(out, head_at + 7, count);
    } else {
      PutDigitsAt(out, head_at + 2, cmd_start);
      PutDigitsAt(out, head_at + 8, count);
    }
    prev_end = cmd_start + count;
  };
  // A wide white left margin is passed over by starting at the next run. That run exists only if
  // the band has ink, which is why a blank band has to leave at the PackDotColumns test.
  size_t r = !runs[0].black && runs[0].length >= kMinSkip ? 1 : 0;
  open(runs[r].first);
  // White runs under kMinSkip are sent as blank columns inside the command. With runs of 10 white,
  // 10 black, 3 white, 7 black and 70 white, one command starts at column 10 with a count of 20;
  // the last run closes it and opens an empty one at column 100.
  for (; r < runs.size(); ++r) {
    const Run& run = runs[r];
    if (!run.black && run.length >= kMinSkip) {
      close();
      open(run.first + run.length);
      continue;
    }
    const uint8_t* c = &cols[static_cast<size_t>(run.first) * 3];
    out->insert(out->end(), c, c + static_cast<size_t>(run.length) * 3);
    count += run.length;
  }
  if (count > 0)
    close();
  else
    out->resize(head_at);  // the empty last command
  return out->size() - start;
}

void LoadPR201PageFormat(int length, int lines, const DotBytes& out) {
  const std::vector<uint8_t> b = dotimpact::FormLengthBytes(length, lines);
  out(b.data(), b.size());
}

bool DotImageSpooling(DotPrinter kind, const DotImageSettings& set, DotImageState* state,
                      const DotPage& page, const DotBytes& out) {
  if (!page.bitmap || !state) return false;
  const PageBitmap& bm = *page.bitmap;
  const bool escp = kind == DotPrinter::kEscp;
  const int c = page.continuous_length;
  try {
    std::vector<uint8_t> b;  // what goes out before the bands
    if (escp) {
      Add(&b, {0x1B, 0x40, 0x1C, 0x26, 0x1C, 0x4B});
      if (set.use_page_size && page.free_size) {
        // The length is in sixths of an inch. 66 is a whole 11 inches and is sent as inches; 25 is
        // not, so the line spacing is set to 30/180 inch and the length given as 25 lines.
        if (c % 6 != 0 || c / 6 == 0)
          Add(&b, {0x1B, 0x33, 0x1E, 0x1B, 0x43, static_cast<uint8_t>(c & 0xFF)});
        else
          Add(&b, {0x1B, 0x43, 0x00, static_cast<uint8_t>((c / 6) & 0xFF)});
      }
    } else {
      if (set.cut_sheet_feeder) {
        // A sheet is ejected by the page after it: the first page only loads paper, and later ones
        // begin with a form feed.
        if (!state->first_sheet_sent)
          Add(&b, {0x1B, 0x61});
        else
          Add(&b, {0x0C});
        state->first_sheet_sent = true;
      }
      Add(&b, {0x1B, 0x48, 0x1B, 0x22, 0x1B, 0x4C, 0x30, 0x30, 0x30, 0x1B, 0x2F, 0x30, 0x30, 0x30,
               0x1B, 0x66});
      state->pr201_started = true;
    }
    if (escp)
      Add(&b, {0x1B, 0x55, static_cast<uint8_t>(set.print_dir ? 0x30 : 0x31)});
    else
      Add(&b, {0x1B, static_cast<uint8_t>(set.print_dir ? 0x5D : 0x3E)});
    out(b.data(), b.size());
    // Sent once for the life of the state; later pages keep the format loaded first.
    if (!escp && set.use_page_size_pr201 == 1 && page.free_size && c != 0 &&
        !state->page_format_loaded) {
      LoadPR201PageFormat(c, set.page_line, out);
      state->page_format_loaded = true;
    }

    const int bands = (bm.height + kBandRows - 1) / kBandRows;
    const int page_length = page.free_size ? c * 20 : 0;  // PC-PR201 feed units, 1/120 inch
    std::vector<uint8_t> held, held_second, band, end;
    band.reserve(2 * (3 * static_cast<size_t>(bm.width) + 32));
    for (int i = 0; i < bands; ++i) {
      const int rows = std::min(kBandRows, bm.height - kBandRows * i);
      const bool last = i == bands - 1;
      bool form_feed = false;
      // 24 rows at 160 an inch are 18 feed units of 1/120 inch. A shorter last band rounds down:
      // 10 rows give 7.
      int pitch = rows * 120 / 160;
      if (!escp && last) {
        if (set.use_page_size_pr201 == 1)
          form_feed = true;
        else if (rows < kBandRows && page.free_size)
          pitch = page_length - 18 * i;  // the rest of the page length
      }
      // A layer whose stride or row count does not fit the page is passed over, as the band is
      // read with the page's own stride.
      if (page.emphasis && page.emphasis->stride == bm.stride &&
          page.emphasis->rows.size() >= static_cast<size_t>(kBandRows * i + rows) * bm.stride) {
        const uint8_t* at = page.emphasis->rows.data() + static_cast<size_t>(i) * kBandRows * bm.stride;
        const bool ink = std::any_of(at, at + static_cast<size_t>(rows) * bm.stride,
                                     [](uint8_t v) { return v != 0; });
        band.clear();
        if (ink && EncodeDotBand(kind, set.erase_white, at, bm.stride, bm.width, rows, &band) > 0) {
          // Held feeds go out first so that the emphasis lands on its own band. The head then
          // returns without feeding, and with the held lists cleared the page's pass prints on the
          // same rows.
          held.insert(held.end(), held_second.begin(), held_second.end());
          held.insert(held.end(), band.begin(), band.end());
          if (escp)
            Add(&held, {0x0D});
          else
            Add(&held, {0x1B, 0x54, 0x30, 0x30, 0x0D, 0x0A});
          out(held.data(), held.size());
          held.clear();
          held_second.clear();
        }
      }
      band.clear();
      size_t n = EncodeDotBand(kind, set.erase_white,
                               bm.rows.data() + static_cast<size_t>(i) * kBandRows * bm.stride,
                               bm.stride, bm.width, rows, &band);
      end.clear();
      if (escp)
        Add(&end, {0x1B, 0x33, static_cast<uint8_t>(rows), 0x0D, 0x0A});
      else if (form_feed)
        Add(&end, {0x0D, 0x0C});
      else {
        Add(&end, {0x1B, 0x54});
        AddDigits(&end, pitch, 2);
        Add(&end, {0x0D, 0x0A});
      }
      // Ink releases the feeds of the blank bands above it, ahead of the band's own bytes. Only
      // one of the two held lists fills on a given page, since free_size decides between them.
      if (n > 0) {
        held.insert(held.end(), held_second.begin(), held_second.end());
        held.insert(held.end(), band.begin(), band.end());
        held.insert(held.end(), end.begin(), end.end());
        out(held.data(), held.size());
        held.clear();
        held_second.clear();
      } else if (!page.free_size) {
        held.insert(held.end(), end.begin(), end.end());
      } else if (form_feed) {
        out(end.data(), end.size());
      } else if (escp && set.use_page_size) {
        held_second.insert(held_second.end(), end.begin(), end.end());
      } else {
        out(end.data(), end.size());
      }
    }
    // Feeds still held are dropped here. Other continuous pages get no form feed at this point
    // because their blank bands were fed as they came.
    if (!page.free_size || (escp && set.use_page_size)) {
      // The blank bottom of the page costs nothing: the form feed ends it.
      if (escp || !set.cut_sheet_feeder) {
        const uint8_t ff = 0x0C;
        out(&ff, 1);
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool DotParameterReset(DotPrinter kind, bool reset, const DotImageState& state,
                       const DotBytes& out) {
  // pr201_started is set by DotImageSpooling, so a job that follows no PC-PR201 page output sends
  // no reset.
  if (!reset || kind != DotPrinter::kPr201 || !state.pr201_started) return false;
  const uint8_t b[] = {0x1B, 0x63, 0x38};
  out(b, sizeof b);
  return true;
}

bool DotCutSheetPaperOut(DotPrinter kind, const DotImageSettings& set, const DotBytes& out) {
  // Needed after the last page, as no following page comes to push its sheet out.
  if (kind != DotPrinter::kPr201 || !set.cut_sheet_feeder) return false;
  const uint8_t b[] = {0x1B, 0x62};
  out(b, sizeof b);
  return true;
}

}  // namespace gdi
