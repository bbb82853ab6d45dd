// Small pictures that tests hand to the writers.
#pragma once
#include <string>

namespace paxtest {

// A 1-bit BMP file of width x height dots (width a multiple of 32), every dot black.
std::string BlackBmp(int width = 32, int height = 8);
// A 24-bit BMP file of width x height dots (width a multiple of 4), every dot black.
std::string BlackBmp24(int width, int height);

}  // namespace paxtest
