// What the PCL5 writer's files share: the module state of one load and the command road.
#pragma once
#include <string>

#include "engine/engine.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "pcl5/pcl5_writer.h"
#include "writercommon/format.h"

namespace pcl5 {

using wc::Fmt;

constexpr int kPaperDevEntries = 40;
constexpr int kAutoSource = 7;

struct WriterState {
  std::string kana_font, alpha_font;
  bool text_image = false;
  int binding_edge = 0;
  int image_shift = 0;
  int paper_dev[kPaperDevEntries];
  int paper_dev_count = 0;
  bool hpgl2 = false;       // the printer is in HP-GL/2 mode
  bool job_header = false;  // a job header went out and its job end has not
  WriterState() {
    for (int& e : paper_dev) e = kAutoSource;
  }
};
WriterState& W();

// One command through the engine's line buffer (at most 255 bytes).
void PutPcl5Command(const std::string& text);
inline void Esc(const std::string& text) { PutPcl5Command("\x1b" + text); }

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

}  // namespace pcl5
