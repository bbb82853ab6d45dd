// TIFF pictures for the writers that hand the engine a converted file (the writer operation
// ConvertPicture): the TIFF named by a picture path becomes a temporary BMP ("tf" in
// the temporary folder), which the engine reads in its place and deletes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace wc {

// A ".TIF"/".TIFF" path (any case) converted into a temporary BMP whose name replaces it: 1;
// 0 when the path names no TIFF; -1 when the TIFF could not be converted (path unchanged, one
// level-1 log line) or is not there (no line: the engine's reader answers for it, -31).
// gdiout's: its own reader then takes an unconverted TIFF as a 1-bit picture or reports it.
int ConvertTiffToBmp(char* path, int room);
// The same, except that a TIFF there that does not convert gives an empty temporary BMP and
// 1: the engine then logs the failed conversion, deletes the file and prints nothing for the
// picture (rpdlout).
int ConvertTiffOrEmpty(char* path, int room);

// The TIFF file at path, found whatever the case of its letters (its first image, any kind
// libtiff reads) as a BMP file image: 1-bit for a bilevel TIFF, else 24-bit; transparent dots
// as paper; false when libtiff refuses it or it passes the picture limits.
bool TiffFileToBmp(const std::string& path, std::vector<uint8_t>* bmp);

}  // namespace wc
