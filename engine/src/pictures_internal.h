// Shared between the picture files: the job's temporary-picture lists.
#pragma once
#include <cstddef>
#include <string>

namespace engine {

// kind 1: list A (Bitmap objects); 0: list B (picture fields).
void AddTempPicture(int kind, const std::string& path);
// The newer build's JPEG and PNG pictures into a temporary 24-bit BMP whose name replaces the
// picture's (picture_convert.cc): 1 converted, 0 left as it was.
int ConvertJpegPngPicture(int kind, char* buf, size_t room);

}  // namespace engine
