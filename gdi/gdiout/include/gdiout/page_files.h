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
// is created new: an existing file of that name is never overwritten (467).
int WriteBmpPageFile(const std::string& path, const PageBitmap& page, bool rotate);

// The next free name of a numbered page series, "<dir>/<prefix>%03d.BMP" from *counter on
// (the counter moves past names that exist, so an earlier job's pages stay).
std::string NextBmpPageName(const std::string& dir, const char* prefix, int* counter);

// Appends the page to the TIFF file at path (an empty or missing file gets the header):
// one strip and one directory per page, the directories chained in page order and the last
// one ending the chain, so the file is a whole baseline bilevel TIFF after every page
// (resolution tags included). packbits: PackBits coding (32773), else none. False on any
// failure (the pages before stay readable).
bool AppendTiffPage(const std::string& path, const PageBitmap& page, bool packbits);

}  // namespace gdi
