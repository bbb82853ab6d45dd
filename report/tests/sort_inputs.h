// Key inputs of the sort tests and the reading of the reference sorters' output.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// n key values of one shape, with repeats: "sorted", "reversed", "organ-pipe", "equal", or
// anything else for scattered values.
inline std::vector<int> ShapeOfKeys(const std::string& name, int n) {
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (name == "sorted") v[i] = i / 3;
    else if (name == "reversed") v[i] = (n - i) / 3;
    else if (name == "organ-pipe") v[i] = i < n / 2 ? i : n - i;
    else if (name == "equal") v[i] = 7;
    else v[i] = static_cast<int>((static_cast<uint64_t>(i) * 2654435761u >> 7) % 997);
  }
  return v;
}

// The numbers in one tab-separated column of every line.
inline std::vector<int> ColumnOf(const std::string& text, int column) {
  std::vector<int> v;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string f;
    for (int i = 0; i <= column && std::getline(fields, f, '\t'); ++i) {
    }
    v.push_back(std::stoi(f));
  }
  return v;
}

// Test names of the input shapes ("organ-pipe" becomes "organ_pipe").
struct ShapeName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    std::string s = info.param;
    for (char& c : s)
      if (c == '-') c = '_';
    return s;
  }
};
