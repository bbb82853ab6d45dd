// One decoded printer page: a 1-bit image (1 = black) and the character cells the stream
// placed, each with the codes it carried, so a test can compare the page with another
// rendering and read the text back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pdl {

// A character the stream drew: its cell in dots (left, top, width, height), the bytes of
// the character as sent (two JIS bytes, or one byte) and the character set that held them.
struct Cell {
  int x = 0, y = 0, width = 0, height = 0;
  std::string code;
  int charset = 0;  // the language's own number (ESC/Page: 1 double-byte, 2 vertical, 8, 264)
};

// A colour image the stream drew (LIPS IV RGB rasters): its place in dots and its pixels, three
// bytes R, G, B each, rows top first.
struct ColourImage {
  int x = 0, y = 0, width = 0, height = 0;
  std::string rgb;
};

class Page {
 public:
  Page() = default;
  Page(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  bool Get(int x, int y) const;
  // Outside the page is ignored: a stream may draw past the paper's edge.
  void Set(int x, int y, bool black = true);
  void FillRect(int x0, int y0, int x1, int y1, bool black = true);  // x1, y1 exclusive
  // The black dots of `other` set on this page where both pages have them (an overlay
  // printed onto the page).
  void Overlay(const Page& other);
  // The P4 PBM bytes of the page.
  std::string Pbm() const;
  // Black dots.
  long Count() const;

  std::vector<Cell> cells;
  std::vector<ColourImage> images;
  // The area in dots of each raster picture the stream drew (PCL5: start to end of raster
  // graphics; CAPPL: every ESC "w" image), so a test can compare what the stream sent as pixels
  // apart from its vectors.
  struct Area {
    int x = 0, y = 0, width = 0, height = 0;
  };
  std::vector<Area> rasters;
  // A colour ESC/Page page: the cyan, magenta, yellow and black planes, a dot set where its
  // colour was above half strength (empty for a stream without colour commands).
  std::vector<Page> planes;

 private:
  friend bool ReadPbm(const std::string& bytes, Page* page);
  friend long UnmatchedDots(const Page& a, const Page& b, int reach, int dx, int dy);
  friend double BlockAgreement(const Page& a, const Page& b, int dy);
  size_t RowBytes() const { return static_cast<size_t>((width_ + 7) / 8); }
  // Rows from the top to the lowest one drawn: the rows below are white. A page of millions
  // of dots costs nothing until a stream draws on it, and a mark near the top costs only the
  // rows above it (decoders make a page at every form feed of any bytes they are given).
  int Held() const { return held_; }
  uint8_t* HoldRows(int rows);  // rows 0 .. rows - 1 held (new ones white); the bits
  int width_ = 0, height_ = 0, held_ = 0;
  std::vector<uint8_t> bits_;  // rows of (width + 7) / 8 bytes, MSB leftmost
};

// A P4 PBM read back (tests and the comparison tool); false when the bytes are no P4 image.
bool ReadPbm(const std::string& bytes, Page* page);

// Black dots of a without a black dot of b within `reach` dots (a square around the dot), b
// read (dx, dy) further on: how two renderings of one page are compared. Reads the packed
// rows, so the white of a page costs next to nothing (pages are millions of dots, and the
// sanitizer build runs this unoptimised).
long UnmatchedDots(const Page& a, const Page& b, int reach, int dx = 0, int dy = 0);

// The share of a's 10 x 10 blocks holding ink whose block of b (b read dy dots lower), or a
// neighbour of it, holds ink too; 1 when a has none. A coarse comparison of two renderings
// whose glyphs differ in shape; like UnmatchedDots it reads the packed rows.
double BlockAgreement(const Page& a, const Page& b, int dy = 0);

// What a decoder made of a stream: its pages, and where it stopped.
struct Decoded {
  std::vector<Page> pages;
  // Empty when every byte was understood; else what was not, and at which offset.
  std::string error;
  size_t offset = 0;
  bool ok() const { return error.empty(); }
};

// The languages pdlrender reads; each is one decode function (src/<language>.cc).
struct Language {
  const char* name;
  Decoded (*decode)(const std::string& stream);
};
const std::vector<Language>& Languages();
const Language* FindLanguage(const std::string& name);

// CAPPL at 400 dpi (src/cappl.cc), written from the language's command tables.
Decoded DecodeCappl(const std::string& stream);
// PRESCRIBE 2 at 300 dpi (src/prescribe.cc).
Decoded DecodePrescribe(const std::string& stream);
// ESC/Page at 300 dpi (src/escpage.cc), colour ESC/Page included.
Decoded DecodeEscPage(const std::string& stream);
// LIPS IV (src/lips4.cc): on A4 paper at the job header's resolution (300 without one), or
// on a page of the size given at 300 dpi or the resolution given.
Decoded DecodeLips4(const std::string& stream);
Decoded DecodeLips4(const std::string& stream, int width, int height);
Decoded DecodeLips4(const std::string& stream, int width, int height, int dpi);
// LIPS III and LIPS2+ (lips3out, Ghostscript's lips3 and lips2p): A4 pages at 300 dpi, or
// pages of the size and resolution given.
Decoded DecodeLips(const std::string& stream);
Decoded DecodeLips(const std::string& stream, int width, int height, int dpi);

// NPDL (src/npdl.cc): pages at the unit of FS "<1/N,i." (400 dpi without one), their paper
// from FS "f" (A4 without one).
Decoded DecodeNpdl(const std::string& stream);
// RPDL (rpdlout, Ghostscript's rpdl) at 400 dpi, or 240 after the stream's 240-dpi set-up.
Decoded DecodeRpdl(const std::string& stream);
// The run-compressed data of an RPDL image (mode 2: counts are whole runs; mode 4: further
// copies after the first two) into exactly `need` bytes; false for anything else.
bool ReadRpdlRuns(const std::string& in, int mode, size_t need, std::vector<uint8_t>* out);
// PCL5 with PJL and HP-GL/2 (src/pcl5.cc): pages at the stream's unit of measure (300 dpi
// without one).
Decoded DecodePcl5(const std::string& stream);
// FM-LBP at 400 dpi (src/fmlbp.cc), its paper from the paper set-up (A4 without one).
Decoded DecodeFmlbp(const std::string& stream);

// SATO label streams (src/sato.cc): each label an A4 page at 300 dpi, its characters as
// cells, its barcodes drawn with zint.
Decoded DecodeSato(const std::string& stream);

// The serial dot printers (src/dotprinters.cc): PC-PR201 A4 pages at 160 dpi (feeds in 1/120
// inch), ESC/P A4 pages at 180 dpi; bit images as dots, characters as cells.
Decoded DecodePr201(const std::string& stream);
Decoded DecodeEscp(const std::string& stream);
// KM708 label streams (src/km708.cc): each printed label (and each copy) one page of the
// label's size at 8 dots a millimetre, its characters as cells, its Code 39 drawn with zint.
Decoded DecodeKm708(const std::string& stream);
// The KM708B's: 12 dots a millimetre, its double-byte command with the spacing parameter.
Decoded DecodeKm708b(const std::string& stream);

}  // namespace pdl
