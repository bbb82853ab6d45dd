// What the ESC/Page writer's files share: the module state of one job, the command writer
// (GS and its text into the engine's line buffer) and the unit conversions.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/engine.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "escpage/escpage_writer.h"
#include "writercommon/format.h"

namespace escpage {

using wc::Fmt;

// Log subjects of WriterState::log_palette besides the text kinds.
enum LogSubject { kLogSubjectLine = 10, kLogSubjectFLine = 11, kLogSubjectBitmap = 12 };

struct WriterState {
  // [ESCPAGE] FrontProcess and EndProcess, kept for the back-end's life (every job enters and
  // leaves ESC/Page with them).
  std::vector<uint8_t> front, end;
  bool switched = false;  // the front bytes went out in this job
  int line_pattern_mask = 1;
  int tray_map[32] = {};
  int keys_read = 0;
  int use_ibm_ext = -1;  // -1 until the first text
  // What the colour writer changes in the shared operations (null hooks: the ESC/Page bytes).
  // The section of UseIbmExt and of the QZRSRCDV.INI tray map, and the room EndProcess is
  // read with.
  const char* section = "ESCPAGE";
  int end_room = 128;
  // The job set-up sends the duplex commands (and applies the DUPL request).
  bool duplex_setup = true;
  // Before each line's commands (page Line or overlay fLine, by index).
  void (*line_colour)(bool overlay, int index) = nullptr;
  // After a text's attributes: kind (TextKind) and object index.
  void (*text_colour)(int kind, int index) = nullptr;
  // A bit image, after its position and before its data.
  void (*bitmap_colour)() = nullptr;
  // The palette number the colour writer's log lines name (-1 with colour output off): of a
  // text of a TextKind, or of one of the log subjects below. Null: the ESC/Page log lines.
  int (*log_palette)(int what, int index) = nullptr;
};
WriterState& W();

// GS and text: one command.
void Gs(std::string_view text);
// GS, the numbers in decimal joined by ';', then the command's letters: GsCmd("ssF", 1, 2)
// sends "\x1d" "1;2ssF", as Gs(Fmt("%d;%dssF", 1, 2)) did, with no format text to read and no
// allocation (a page sends several a character).
void GsNumbers(std::string_view letters, const long long* numbers, size_t count);
template <class... I>
void GsCmd(std::string_view letters, I... numbers) {
  static_assert((std::is_integral_v<I> && ...), "command numbers are integers");
  const long long list[] = {static_cast<long long>(numbers)...};
  GsNumbers(letters, list, sizeof...(I));
}
// Raw bytes (front and end bytes, image data, JIS characters).
void Bytes(const void* data, size_t n);

inline int To300(int v) { return engine::Conv400To300(v); }
// x of the page in dots, after the page record's print adjustment.
inline int X300(int x) { return To300(x + engine::Tables().page.AdjustX); }
inline int Y300(int y) { return To300(y + engine::Tables().page.AdjustY); }

// The engine's log, only while logging is on.
template <class... A>
void Log(int level, const char* fmt, A... a) {
  engine::EngineLog(level, fmt, a...);
}

void SelectPaperSource(int tray);
// The page after its rules: texts, fields, pictures, barcodes, mFields and the form feed.
void PageTextsAndImages();
void PaperCommand(int size);  // GS "%d;%d;%dpsE" from the paper table (A4 outside it)

// Lines and boxes (escpage_vector.cc).
void LinePattern(int pattern);
void LineWidth(int mode, int width, int cap);
void PutRect(int x1, int y1, int x2, int y2, int r);
void RoundBoxOutline(int x1, int y1, int x2, int y2, int flags, int r, int style, int w);
void RoundBoxFilled(int x1, int y1, int x2, int y2, int flags, int r, bool outline, int style,
                    int w);
void Write_LineESCPAGE();
void Form_Write_LineESCPAGE();
// The frame of every box writer: transparent drawing and a solid pattern, then each box of
// the page that prints in this part (BoxRecord) or of the form (FBoxRecord), logged with
// log_head (its corners, frame and corner kind), handed to draw(b); then opaque again.
template <class R, class Draw>
void EachBox(const engine::Table<R>& t, const char* log_head, Draw draw) {
  const engine::PageRecord& p = engine::Tables().page;
  Gs(Fmt("%dtsE", 1));
  Gs(Fmt("%d;%d;%dspE", 1, 0, 100));
  for (int i = 0; t.rec && i < t.count; ++i) {
    const R& b = t.rec[i];
    if constexpr (requires { b.Printable; })
      if (!b.Printable || !engine::PartMaskPrints(b.Tsuzuri, sizeof b.Tsuzuri)) continue;
    Log(5, log_head, b.X1 + p.AdjustX, b.Y1 + p.AdjustY, b.X2 + p.AdjustX, b.Y2 + p.AdjustY,
        b.Frame, b.Corners, b.CornerCut, b.CornerSize);
    draw(b);
  }
  Gs(Fmt("%dtsE", 0));
}
void Write_BoxESCPAGE();
void Form_Write_BoxESCPAGE();

// Texts and fields (escpage_text.cc). The field and text operations end in a string writer,
// with or without the ESC/Page attribute commands before it (PRESCRIBE gives its own writer
// and sends its attributes there).
struct TextSink {
  PutTextFn put;
  bool attributes;
};
// ASCII 0x21..0x7E to its full-width Shift-JIS character, a full-width blank for others.
int AsciiToZenESCPAGE(int c);
void PageTextsWith(const TextSink& sink);  // the printable Texts of the stack position
void FormTextsWith(const TextSink& sink);  // the fTexts
void D_FieldSubWith(const TextSink& sink, int field, int slot, int repeat);
void D_MFieldSubWith(const TextSink& sink, int mfield, int slot, int line);
void D_TextESCPAGE();
void Form_Write_TextESCPAGE();
void D_FieldBeginESCPAGE();
void D_FieldEndESCPAGE();
void D_FieldSubESCPAGE(int field, int slot, int repeat);
void D_MFieldSubESCPAGE(int mfield, int slot, int line);

// Bit images (escpage_image.cc).
void PutBitImageESCPAGE(int x, int y, int width, int height, uint8_t** blocks, int count,
                        int last_bytes, int block_bytes);
void D_BitmapESCPAGE(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint8_t** blocks,
                     int count, int last_bytes, int block_bytes);

}  // namespace escpage
