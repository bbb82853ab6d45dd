// What the PCL5 writer's files share: the module state of one load and the command road.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "pcl5/pcl5_writer.h"
#include "writercommon/format.h"
#include "writercommon/put_numbers.h"

namespace pcl5 {

using wc::Fmt;

constexpr int kPaperDevEntries = 40;
constexpr int kAutoSource = 7;
constexpr int kCacheUnset = 0xFE00;

struct WriterState {
  std::string kana_font, alpha_font;
  bool text_image = false;
  int binding_edge = 0;
  int image_shift = 0;
  int paper_dev[kPaperDevEntries];
  int paper_dev_count = 0;
  bool hpgl2 = false;       // the printer is in HP-GL/2 mode
  bool job_header = false;  // a job header went out and its job end has not
  // The text cache: what the printer holds of the last resident-font character (0xFE00 and
  // blanks after a reset, so the next character sends everything again).
  int parse_mode = kCacheUnset;
  std::string symbol_set = std::string(256, ' ');
  int typeface = kCacheUnset;
  int font_size = kCacheUnset;
  long glyph_hits = 0, glyph_misses = 0;
  WriterState() {
    for (int& e : paper_dev) e = kAutoSource;
  }
};
WriterState& W();

// One command through the engine's line buffer (at most 255 bytes).
void PutPcl5Command(std::string_view text);
// ESC and text: one command.
void Esc(std::string_view text);

inline int To300(int v) { return engine::Conv400To300(v); }

template <class... A>
void Log(int level, const char* fmt, A... a) {
  engine::EngineLog(level, fmt, a...);
}

// The page's lines and boxes (pcl5_hpgl.cc).
void Write_LinePCL5();
void Form_Write_LinePCL5();
void Write_BoxPCL5();
void Form_Write_BoxPCL5();

// Texts and fields (pcl5_text.cc).
void ResetTextCachePCL5();
void Form_Write_Text();
void Write_Text();
void D_FieldSubPCL5(int field, int slot, int repeat);
void D_MFieldSubPCL5(int mfield, int slot, int repeat);

// Rasters and glyph images (pcl5_raster.cc).
void D_BitmapPCL5(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks,
                  int count, int last_bytes, int block_bytes);
void FontImagePrint(int x, int y, int h, int w, int bold, int italic, int rotation, int direction,
                    const char* face, int lead, int trail);
void FreeGlyphCache();

}  // namespace pcl5
