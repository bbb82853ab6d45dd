// The PCL5 writer: a PJL-framed PCL job per print job, the page set-up and the overlay macro in
// PCL, every line and box in HP-GL/2 (300-dpi user units, y downward). Linked by pcl5out.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/writer.h"

namespace pcl5 {

// The writer's operation table for the engine's slots.
const engine::WriterOps& Pcl5WriterOps();
// Back to the state of a freshly loaded library (settings unread, PCL mode).
void ResetPcl5Writer();

// The PCL paper source of a tray number (the [PCL5] PaperDev map; 7, automatic, where unset).
int GetPaperSourcePCL5(int tray);
// The PCL page size code of a paper number (A4's for numbers outside the table).
int PageSizeCodePCL5(int paper);

// HP-GL/2 drawing in 300-dpi user units (the routines the page's lines and boxes go through).
void DrawLineHPGL2(int x1, int y1, int x2, int y2, int pattern, int width, int unit);
void RectangleHPGL2(int x, int y, int width, int height, int pattern, int grey, int corner_kind,
                    int corners, int radius, int frame, int frame_pattern, int frame_width,
                    int unit);
void ChoicePattern(int pattern, int grey);
void FillTypeHPGL2(int type, int option1, int option2);
void SetLineTypeHPGL2(int pattern);
void SetPenWidthHPGL2(int width, int unit);
// Texts: one character at a baseline position in dots (pcl5_text.cc), in a resident font or as
// a glyph image; the text cache's reset (the next character sends every font command again).
void PutSbcsCharPCL5(int x, int y, int h, int w, int bold, int italic, int font, int rotation,
                     int direction, int byte);
void PutDbcsCharPCL5(int x, int y, int h, int w, int bold, int italic, int font, int rotation,
                     int direction, int lead, int trail);
// One string of a Text (kind 0), Field (1), fText (2) or mField (3) record.
void PutStrProc(int kind, int index, int w1, int w2, int p, int f, const std::string& text,
                int x_adjust, int y_adjust, int h_dot, int w_dot);
void ResetTextCachePCL5();

// A rendered character: rows of width / 8 bytes, glyph pixels 1, the first pixel in the high
// bit, at 600 dpi.
struct GlyphBits {
  std::vector<uint8_t> bits;
  int width = 0, height = 0, bytes = 0;
};
// One character (lead alone, trail 0, for a single byte) in a cell of cell_width x height
// pixels of the face; null with status -2 (no memory) or -3 (nothing drawn). Kept in the
// glyph cache.
std::shared_ptr<const GlyphBits> GetFontimage(int height, int cell_width, int bold, int italic,
                                              int escapement, const char* face, int lead,
                                              int trail, int* status);
struct GlyphCacheCounts {
  long hits = 0, misses = 0;
};
GlyphCacheCounts GlyphCacheStats();
// The sw x sh bitmap (bytes / sh bytes a row) turned by angle (0, 90, 180, 270 degrees
// anticlockwise) and scaled to dw x dh into out (rows of (dw + 7) / 8 bytes); bytes becomes its
// size. False for any other angle and for sizes past 16 bits.
bool AffineTransfer(const uint8_t* bits, int sw, int sh, long* bytes, int* dw, int* dh, int angle,
                    std::vector<uint8_t>* out);

// ESC %0B / ESC %0A, each only when the mode changes.
void EnterHPGL2();
void LeaveHPGL2();
bool InHPGL2();

}  // namespace pcl5
