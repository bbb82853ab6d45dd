// Shared by the picture, barcode, QR code and glyph tests: engine tables and data slots made
// directly (no form file), a recording writer that reassembles every raster hand-over into
// whole rows (checking the block shape on the way), and PBM output for zbarimg.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/barcode_field.h"
#include "engine/engine.h"
#include "engine/gaiji.h"
#include "engine/picture_output.h"
#include "engine/pictures.h"
#include "engine/qr_code.h"
#include "engine/raster_blocks.h"
#include "engine/report_error.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace pictest {

using Bytes = std::vector<uint8_t>;

// One raster the writer received, as whole rows (width / 8 bytes each, 1 = black).
struct Raster {
  int call = 0;  // 1 D_BitmapSub, 2 D_BitmapSub2
  // index stays -1 for a raster that came through bitmap_sub, which is handed no index.
  int index = -1, x = 0, y = 0, width = 0, height = 0, count = 0;
  // rows_per_block is filled by bitmap_sub2 alone and stays 0 for a bitmap_sub raster.
  int block_bytes = 0, last_bytes = 0, row_bytes = 0, rows_per_block = 0;
  Bytes rows;
  // The leftmost dot is the top bit of its byte: px 10 is byte 1, shifted right by 5. Nothing is
  // range-checked, so px must stay below width and py below height.
  bool Black(int px, int py) const {
    return (rows[static_cast<size_t>(py) * (width / 8) + px / 8] >> (7 - px % 8)) & 1;
  }
  // Counts whole bytes, so black dots in the padding at the right of a row count too.
  int Ink() const {
    int n = 0;
    for (uint8_t b : rows) n += __builtin_popcount(b);
    return n;
  }
  // A PBM image with a white margin, as a page would show it.
  std::string Pbm(int margin = 16, int scale = 1) const {
    // The margin grows with the scale: a raster 48 wide with margin 16 and scale 2 gives (48 + 32)
    // * 2 = 160 dots.
    int w = (width + 2 * margin) * scale, h = (height + 2 * margin) * scale;
    std::string out = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    int rb = (w + 7) / 8;
    // A zero bit is white in a P4 image, so the margin is already right and the loop sets black
    // dots only.
    std::string body(static_cast<size_t>(rb) * h, '\0');
    for (int yy = 0; yy < height * scale; ++yy)
      for (int xx = 0; xx < width * scale; ++xx)
        if (Black(xx / scale, yy / scale)) {
          int px = xx + margin * scale, py = yy + margin * scale;
          body[static_cast<size_t>(py) * rb + px / 8] |= static_cast<char>(0x80 >> (px % 8));
        }
    return out + body;
  }
};

// Both ends of a test meet here: the vectors collect what the engine hands over, and the plain
// fields are the answers the engine gets when it asks, set by the test beforehand.
struct Recorder {
  std::vector<Raster> rasters;
  struct Bars {
    int x, y, bars, texts;
  };
  std::vector<Bars> vector_calls;
  struct Pattern {
    int kind, width, height;
    Bytes bits;
  };
  std::vector<Pattern> patterns;
  // A form unit is 1/400 inch, so at this default one unit comes out as one dot.
  int dpi_x = 400, dpi_y = 400;
  int stack_position = 0;
  int adjust_x = 0, adjust_y = 0;
  bool test_print = false;
  bool vector_mode = false;
  int copies_made = 0;
  // The blocks stay the test's own to free. An index past the end answers nullptr, so a test fills
  // these only when it has memory pictures.
  std::vector<void*> bitmap_memory, slot_memory;
};

// Returns a reference to the pointer, so the fixture can assign through it. It is null outside a
// running PictureTest, and the recording callbacks use it unchecked.
inline Recorder*& Current() {
  static Recorder* r = nullptr;
  return r;
}

// Joins the blocks in order into one run of rows. It returns a value, so its checks are EXPECTs
// (an ASSERT needs a void function) and a raster of bad shape is still recorded.
inline Raster Assemble(int width, int height, uint8_t** blocks, int count, int last_bytes,
                       int block_bytes) {
  Raster r;
  r.width = width, r.height = height, r.count = count;
  r.block_bytes = block_bytes, r.last_bytes = last_bytes;
  r.row_bytes = width / 8;
  EXPECT_EQ(width % 16, 0) << "rows are padded to 16 bits";
  EXPECT_LE(block_bytes, engine::kMaxRasterBlockBytes);
  size_t total = static_cast<size_t>(r.row_bytes) * height;
  // All blocks but the last must be full. A raster of 48 x 20 dots is 6 * 20 = 120 bytes, so in a
  // single block last_bytes has to be 120.
  EXPECT_EQ(static_cast<size_t>(block_bytes) * (count - 1) + last_bytes, total);
  r.rows.resize(total);
  size_t at = 0;
  // The sizes may already have failed the check above, so the loop and the min keep the copy
  // inside rows whatever count and last_bytes say.
  for (int i = 0; i < count && at < total; ++i) {
    size_t n = static_cast<size_t>(i == count - 1 ? last_bytes : block_bytes);
    memcpy(r.rows.data() + at, blocks[i], std::min(n, total - at));
    at += n;
  }
  return r;
}

// The table is built once, on first use, and shared by all tests. Its callbacks capture nothing
// and look up Current() on each call, which is how they reach the recorder of the running test.
inline const engine::PictureOutput& RecordingOutput() {
  static engine::PictureOutput o = [] {
    engine::PictureOutput p;
    p.get_resolution = [](int* x, int* y) { *x = Current()->dpi_x, *y = Current()->dpi_y; };
    p.bitmap_sub = [](int x, int y, int w, int h, uint8_t** blocks, int count, int last,
                      int per_block, int) {
      Raster r = Assemble(w, h, blocks, count, last, per_block);
      r.call = 1, r.x = x, r.y = y;
      Current()->rasters.push_back(r);
    };
    // Here the height comes before the width and the last block's size closes the list, unlike
    // bitmap_sub. Assemble takes the width first, hence the swapped arguments.
    p.bitmap_sub2 = [](int index, int x, int y, int h, int w, uint8_t** blocks, int count,
                       int per_block, int row_bytes, int rows_per_block, int last) {
      Raster r = Assemble(w, h, blocks, count, last, per_block);
      r.call = 2, r.index = index, r.x = x, r.y = y;
      EXPECT_EQ(row_bytes, w / 8);
      EXPECT_EQ(rows_per_block, engine::kMaxRasterBlockBytes / row_bytes);
      r.rows_per_block = rows_per_block;
      Current()->rasters.push_back(r);
    };
    // Just the counts are kept; the text pieces and rectangles themselves are not recorded.
    p.barcode_bars = [](int x, int y, int bars, int texts, BarTextPiece*, BarRect*) {
      Current()->vector_calls.push_back({x, y, bars, texts});
    };
    p.pattern = [](int kind, int w, int h, uint8_t* bits, int bytes) {
      // The bits are copied, so the record does not depend on how long the caller keeps its
      // buffer.
      Current()->patterns.push_back({kind, w, h, Bytes(bits, bits + bytes)});
      return 0;
    };
    p.stack_position = [] { return Current()->stack_position; };
    p.print_adjust = [](int* dx, int* dy) { *dx = Current()->adjust_x, *dy = Current()->adjust_y; };
    p.test_print = [] { return Current()->test_print; };
    p.rensya_copies_made = [] { return Current()->copies_made; };
    p.bitmap_memory = [](int i) -> void* {
      auto& v = Current()->bitmap_memory;
      return i < static_cast<int>(v.size()) ? v[i] : nullptr;
    };
    p.slot_memory = [](int s) -> void* {
      auto& v = Current()->slot_memory;
      return s < static_cast<int>(v.size()) ? v[s] : nullptr;
    };
    p.barcode_vector_mode = [] { return Current()->vector_mode; };
    return p;
  }();
  return o;
}

// The usual order in a test is MakeTables, then the records' own values, MakeSlots, SetData, the
// engine call, and last a look at rec.
class PictureTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    // Set before the output is installed, because its callbacks go straight through this pointer.
    Current() = &rec;
    engine::SetPictureOutput(&RecordingOutput());
    engine::ResetEngineStatus();
    engine::ResetSearchPath();
    engine::ResetPictureSettings();
    engine::ResetBarcodeSettings();
    engine::ResetGaijiSettings();
    engine::ResetReportError();
    engine::FreeGaijiFontMap();
    engine::Tables().page = engine::PageRecord{};
  }
  void TearDown() override {
    // The engine was given the address of descriptor_, a member of this fixture, so it is
    // unregistered before the fixture goes.
    engine::RegisterBackend(nullptr);
    engine::FreeFormTables();
    engine::EngineState& st = engine::State();
    // pFieldBuff points into ptrs_, which also dies with the fixture.
    st.pFieldBuff = nullptr;
    st.slot_total = 0;
    engine::DeleteTempPictures();
    engine::SetPictureOutput(nullptr);
    engine::FreeQRLibrary();
    engine::SetQrLibraryBinding(nullptr);
    // Cleared after the recording output has been taken out, so no callback can meet the null
    // pointer.
    Current() = nullptr;
  }

  // Tables for the given counts; fields get one slot per repeat (RpCnt set later by the test
  // through SetRepeats before MakeSlots).
  void MakeTables(int fields, int bitmaps = 0, int qrcodes = 0, int rensya = 0, int patterns = 0) {
    engine::FormCounts c{};
    c.Field = fields, c.Bitmap = bitmaps, c.QRCode = qrcodes, c.RensyaInf = rensya;
    c.Paintptn = patterns;
    ASSERT_TRUE(engine::AllocFormTables(c));
    engine::EngineTables& t = engine::Tables();
    // No form load fills in the counts here, so they are set by hand; MakeSlots walks field.count.
    t.field.count = fields, t.bitmap.count = bitmaps, t.qrcode.count = qrcodes;
    t.rensya.count = rensya, t.paintptn.count = patterns;
    for (int i = 0; i < fields; ++i) {
      t.field.rec[i] = engine::FieldRecord{};
      // Numbers start at 1 while the tables are indexed from 0.
      t.field.rec[i].Number = i + 1;
      t.field.rec[i].Printable = 1;
    }
    for (int i = 0; i < bitmaps; ++i) t.bitmap.rec[i] = engine::BitmapRecord{};
    // The rensya and paintptn records are not reset here; they stay as AllocFormTables left them.
    for (int i = 0; i < qrcodes; ++i) t.qrcode.rec[i] = engine::QRCodeRecord{};
  }
  // Data slots for the fields' repeats, 256 bytes of room each.
  void MakeSlots() {
    engine::EngineTables& t = engine::Tables();
    int n = 0;
    for (int i = 0; i < t.field.count; ++i) {
      // A field owns 1 + RpCnt slots in a row. With RpCnt 2 the first field has slots 0 to 2 and
      // the next starts at 3, so RpCnt must be final before this runs.
      t.field_slot_start[i] = n;
      n += 1 + t.field.rec[i].RpCnt;
    }
    // 256 bytes of text and the terminator. The loop below takes addresses into texts_ and slots_,
    // so both get their full size first.
    texts_.assign(static_cast<size_t>(n), std::string(257, '\0'));
    slots_.assign(static_cast<size_t>(n), engine::FieldSlot{});
    ptrs_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      slots_[i].str = texts_[i].data();
      ptrs_[i] = &slots_[i];
    }
    engine::EngineState& st = engine::State();
    st.pFieldBuff = ptrs_.data();
    st.slot_total = n;
    st.slot_len = 256;
    t.slot_count = n;
  }
  // Needs MakeSlots first. Repeat 0 is the field itself; longer text is cut at 256 bytes, and the
  // repeat is not checked against RpCnt.
  void SetData(int field, int repeat, const std::string& text) {
    int slot = engine::Tables().field_slot_start[field] + repeat;
    snprintf(slots_[slot].str, 257, "%s", text.c_str());
  }
  std::string Data(int field, int repeat = 0) {
    return slots_[engine::Tables().field_slot_start[field] + repeat].str;
  }
  engine::FieldRecord& Field(int i) { return engine::Tables().field.rec[i]; }

  std::string WriteBytes(const std::string& name, const Bytes& data) {
    home.WriteFile(name, std::string(data.begin(), data.end()));
    return home.Path(name);
  }

  // The engine runs `build` from here on (until the test ends), its rasters recorded, none yet.
  void UseBuild(const engine::EngineBuild& build) {
    descriptor_ = engine::BackendDescriptor{};
    descriptor_.build = &build;
    engine::RegisterBackend(&descriptor_);
    // Installed after the registration, so the recorder is the output in force whatever
    // registering does.
    engine::SetPictureOutput(&RecordingOutput());
    rec.rasters.clear();
  }

  Recorder rec;
  engine::BackendDescriptor descriptor_;
  // texts_ holds the characters, slots_ points into texts_ and ptrs_ into slots_. Resizing one of
  // the first two leaves the engine with stale pointers.
  std::vector<std::string> texts_;
  std::vector<engine::FieldSlot> slots_;
  std::vector<engine::FieldSlot*> ptrs_;
};

// zbarimg's decoding of a raster ("" when it finds nothing).
inline std::string Decode(const Raster& r, const std::string& dir, int scale = 1) {
  std::string path = dir + "/decode.pbm";
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the tool opens it.
  std::ofstream(path, std::ios::binary) << r.Pbm(16, scale);
  auto res = paxtest::RunTool({"zbarimg", "-q", "--raw", path});
  std::string out = res.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A BMP file image built field by field (depth 1, 4, 8 or 24; palette as given).
inline Bytes MakeBmp(int w, int h, int bits, const std::vector<uint32_t>& palette,
                     const std::function<int(int, int)>& pixel, bool top_down = false) {
  // Rows are padded to 4 bytes: 12 dots of 24 bits are 288 bits, so 36 bytes; 12 dots of 1 bit
  // still take 4.
  size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  // 14 bytes of file head, 40 of info head, then 4 for each palette entry.
  size_t offset = 54 + 4 * palette.size();
  Bytes b(offset + stride * h, 0);
  // Writes the low n bytes of v, lowest first. Head fields that are not put stay 0, among them the
  // compression at 30, which means uncompressed.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, static_cast<uint32_t>(b.size()), 4);
  put(10, static_cast<uint32_t>(offset), 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(w), 4);
  put(22, static_cast<uint32_t>(top_down ? -h : h), 4);
  put(26, 1, 2);
  put(28, static_cast<uint32_t>(bits), 2);
  put(46, static_cast<uint32_t>(palette.size()), 4);
  for (size_t i = 0; i < palette.size(); ++i) put(54 + 4 * i, palette[i], 4);
  for (int y = 0; y < h; ++y) {
    // Rows are stored bottom up unless the height is negative: with h = 6, row 0 of the picture is
    // the sixth one stored.
    size_t row = offset + stride * static_cast<size_t>(top_down ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      // A palette index up to 8 bits, a 0xRRGGBB colour at 24.
      int v = pixel(x, y);
      if (bits == 1) {
        if (v) b[row + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      } else if (bits == 4) {
        // The left dot of a pair sits in the high half of the byte, so an index has to stay below
        // 16.
        b[row + x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4);
      } else if (bits == 8) {
        b[row + x] = static_cast<uint8_t>(v);
      } else {
        put(row + 3 * static_cast<size_t>(x), static_cast<uint32_t>(v), 3);  // B, G, R
      }
    }
  }
  return b;
}

}  // namespace pictest
