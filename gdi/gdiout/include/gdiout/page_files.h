// Page image files of gdiout's page bitmaps (DrawPageBitmap): 1-bit BMP files, one a page,
// and pages appended to a multi-page TIFF file through libtiff. Image output writes BMP pages;
// the fax routes that take image files write BMP pages (the mail route) or one TIFF file (the
// fax program's file mode).
#pragma once
#include <cstddef>
#include <string>

#include "gdiout/gdi_writer.h"

namespace gdi {

// Writes all n bytes to fd (a short write is retried); false on an error.
bool WriteFully(int fd, const void* data, size_t n);

// The resolution written into BMP pages: 7874 dots a metre.
constexpr int kBmpPageDpi = 200;

// Answers of WriteBmpPageFile: 0 written; else the message of the failure (467: the file
// cannot be created, 468: a write failed; the part written is removed).
constexpr int kBmpCannotCreate = 467;
constexpr int kBmpWriteFailed = 468;

// The page as a 1-bit BMP (palette black, white; rows bottom-up). rotate: a quarter turn
// clockwise (the page's left edge becomes the top edge), for a landscape fax page. The file
// is written whole under a work name and only then given its name: a file of that name (or
// a link planted there) is never written over or followed (467), and a failed write leaves
// nothing (468).
int WriteBmpPageFile(const std::string& path, const PageBitmap& page, bool rotate);

// The last number of a page series ("%03d" runs to 999, the names then grow a digit).
constexpr int kMaxBmpSeries = 99999;

// The page as the next free name of a numbered page series, "<dir>/<prefix>%03d.BMP" from
// *counter on, as WriteBmpPageFile writes it: a name that exists (an earlier job's page, or
// one another process took a moment before) is passed over, so two writers into one folder
// both keep every page. *path: the name written (or the one that failed); *counter stays on
// it. 0, or the message of the failure.
int WriteNextBmpPage(const std::string& dir, const char* prefix, int* counter,
                     const PageBitmap& page, bool rotate, std::string* path);

// Appends the page to the TIFF file at path (an empty or missing file gets the header):
// one strip and one directory per page, the directories chained in page order and the last
// one ending the chain, so the file is a whole baseline bilevel TIFF after every page
// (resolution tags included). packbits: PackBits coding (32773), else none. False on any
// failure (the pages before stay readable).
bool AppendTiffPage(const std::string& path, const PageBitmap& page, bool packbits);

}  // namespace gdi
