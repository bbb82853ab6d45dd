// TIFF pictures for the writers that hand the engine a converted file (the writer operation
// ConvertPicture): the TIFF named by a picture path becomes a temporary 24-bit BMP ("tf" in
// the temporary folder), which the engine reads in its place and deletes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace wc {

// A ".TIF"/".TIFF" path (any case) converted into a temporary BMP whose name replaces it: 1;
// 0 when the path names no TIFF; -1 when the TIFF could not be converted (path unchanged, one
// level-1 log line).
int ConvertTiffToBmp(char* path, int room);

// The TIFF file at path (its first image, any kind libtiff reads) as a 24-bit BMP file image,
// transparent dots as paper; false when libtiff refuses it or it passes the picture limits.
bool TiffFileToBmp(const std::string& path, std::vector<uint8_t>* bmp);

}  // namespace wc
