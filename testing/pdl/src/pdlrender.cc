// pdlrender <language> <stream> <page.pbm>: decodes a printer command stream and writes its
// pages as PBM images: page 1 to <page.pbm>, page n > 1 to <page>-<n>.pbm. Beside each image
// <image>.cells lists the character cells ("x y width height charset hex-codes", one a line).
// Prints "pages N"; exits 1 when a byte of the stream was not understood (with its offset),
// 2 on bad usage or files.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "pdl/page.h"

namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

std::string PageName(const std::string& first, size_t n) {
  if (n == 1) return first;
  std::string stem = first, ext;
  size_t dot = first.rfind('.');
  if (dot != std::string::npos && first.find('/', dot) == std::string::npos)
    stem = first.substr(0, dot), ext = first.substr(dot);
  return stem + "-" + std::to_string(n) + ext;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::string names;
    for (const pdl::Language& l : pdl::Languages()) names += std::string(" ") + l.name;
    fprintf(stderr, "usage: pdlrender <language> <stream> <page.pbm>\nlanguages:%s\n",
            names.c_str());
    return 2;
  }
  const pdl::Language* lang = pdl::FindLanguage(argv[1]);
  if (!lang) {
    fprintf(stderr, "pdlrender: unknown language %s\n", argv[1]);
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    fprintf(stderr, "pdlrender: cannot read %s\n", argv[2]);
    return 2;
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  pdl::Decoded d = lang->decode(bytes.str());
  for (size_t n = 1; n <= d.pages.size(); ++n) {
    const pdl::Page& p = d.pages[n - 1];
    std::string name = PageName(argv[3], n);
    std::string cells;
    for (const pdl::Cell& c : p.cells) {
      char line[96];
      snprintf(line, sizeof line, "%d %d %d %d %d ", c.x, c.y, c.width, c.height, c.charset);
      cells += line;
      for (unsigned char b : c.code) {
        snprintf(line, sizeof line, "%02X", b);
        cells += line;
      }
      cells += "\n";
    }
    if (!WriteFile(name, p.Pbm()) || !WriteFile(name + ".cells", cells)) {
      fprintf(stderr, "pdlrender: cannot write %s\n", name.c_str());
      return 2;
    }
  }
  printf("pages %zu\n", d.pages.size());
  if (!d.ok()) {
    fprintf(stderr, "pdlrender: %s at byte %zu\n", d.error.c_str(), d.offset);
    return 1;
  }
  return 0;
}
