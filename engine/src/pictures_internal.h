// Shared between the picture files: the job's temporary-picture lists.
#pragma once
#include <string>

namespace engine {

// kind 1: list A (Bitmap objects); 0: list B (picture fields).
void AddTempPicture(int kind, const std::string& path);

}  // namespace engine
