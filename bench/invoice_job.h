// The invoice job of the print API benchmarks: an A4 form with a frame, a title, 41 row lines
// and 40 rows of 8 fields, the Japanese and numeric text of each cell, and the job itself
// through the print API (libprintapi.so loaded by file name).
#pragma once
#include <dirent.h>
#include <dlfcn.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace invoice_job {

constexpr int kRows = 40;
constexpr int kColumns = 8;

inline std::string Sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// A file the job left in dir (the last one listed; "" when none): the PDF a peer reads.
inline std::string FileIn(const std::string& dir) {
  std::string file;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') file = dir + "/" + e->d_name;
    closedir(d);
  }
  return file;
}

// Removes a benchmark's work folder (nothing for "").
inline void RemoveWorkFolder(const std::string& dir) {
  if (dir.empty()) return;
  std::string rm = "rm -rf '" + dir + "'";
  if (system(rm.c_str()) != 0) fprintf(stderr, "cleanup of %s failed\n", dir.c_str());
}

inline std::string ExeDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return p.substr(0, p.rfind('/'));
}

inline long FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The settings file of the next job, in the folder the print API reads.
inline void UseSettings(const std::string& home, const std::string& ini) {
  std::ofstream(home + "/QZREPORT.INI", std::ios::binary) << ini;
  setenv("PAXMERE_HOME", home.c_str(), 1);
}

// The spool file of the back-end the print API loaded (libNAME.so), named as a print manager
// names it.
inline void NameSpool(const std::string& backend, const std::string& spool) {
  void* b =
      dlopen((ExeDir() + "/../lib/paxmere/lib" + backend + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  auto name = b ? reinterpret_cast<int (*)(const char*)>(dlsym(b, "PM_SetSpoolFileName")) : nullptr;
  if (name) name(spool.c_str());
  if (b) dlclose(b);
}

// Column x positions and widths (dots of 1/400 inch).
inline const int kX[kColumns] = {200, 500, 1300, 1700, 1950, 2250, 2600, 2900};
inline const int kEnd[kColumns] = {480, 1280, 1680, 1930, 2230, 2580, 2880, 3150};
inline const char* const kNames[kColumns] = {"NO",   "ITEM",  "CODE", "QTY",
                                             "UNIT", "PRICE", "TAX",  "AMT"};

inline std::string Form() {
  std::string f = "Page 2 0 0 1 0 0 1 1 \"Invoice\"\r\n";
  f += "Box 0 3 0 0 1 150 150 3160 4550 15 40 0 0 \"1\" 0 0 0\r\n";
  f += Sjis("fText 0 2 1 2 1 3000 0 1200 200 140 0 0 0 1 0 0 0 0 0 0 \"請求書\" 0 0 0 0") + "\r\n";
  for (int r = 0; r <= kRows; ++r) {
    int y = 500 + r * 100;
    f += "Line 0 1 0 150 " + std::to_string(y) + " 3160 " + std::to_string(y) + " 0 \"1\" 0 0\r\n";
  }
  for (int c = 0; c < kColumns; ++c) {
    int keta = (kEnd[c] - kX[c]) / 30;
    f += "Field " + std::to_string(c + 1) + " " + kNames[c] + " 0 " + std::to_string(keta) +
         " 1 1 1 1 " + std::to_string(kEnd[c]) + " 0 " + std::to_string(kX[c]) +
         " 520 90 0 0 0 0 0 "
         "0 0 0 0 0 " +
         (c >= 3 ? "1" : "0") + " \"\" \"\" \"\" \"1\" -1 0 0 0 " + std::to_string(kRows - 1) +
         " 1 100 \"\" 0 0\r\n";
  }
  return f;
}

inline std::string Cell(int page, int row, int column) {
  switch (column) {
    case 0:
      return std::to_string(row + 1);
    case 1:
      return "商品名サンプル" + std::to_string((page * 7 + row) % 100);
    case 2:
      return "A-" + std::to_string(1000 + row);
    case 3:
      return std::to_string(row % 9 + 1);
    case 4:
      return std::to_string(100 + row * 10);
    case 5:
      return std::to_string((row % 9 + 1) * (100 + row * 10));
    case 6:
      return std::to_string((row % 9 + 1) * (100 + row * 10) / 10);
    default:
      return std::to_string((row % 9 + 1) * (100 + row * 10) * 11 / 10);
  }
}

// Every cell's Shift-JIS text, converted once before any clock starts: the ITEM column has
// 100 texts, every other column depends on the row only.
struct SjisCells {
  std::string byRow[kRows][kColumns];
  std::string items[100];
  SjisCells() {
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) byRow[r][c] = Sjis(Cell(0, r, c));
    for (int k = 0; k < 100; ++k) items[k] = Sjis("商品名サンプル" + std::to_string(k));
  }
  const std::string& At(int page, int row, int column) const {
    return column == 1 ? items[(page * 7 + row) % 100] : byRow[row][column];
  }
};

// The picture of the benchmarks with pictures: a 1-bit BMP of w x h dots in diagonal bands,
// so that rows differ.
inline std::string MonoBmp(int w, int h) {
  const int stride = (w + 31) / 32 * 4;
  std::string b(62 + static_cast<size_t>(stride) * h, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 62);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1, b[28] = 1;
  put32(46, 2);
  put32(58, 0x00FFFFFF);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (((x + y) / 16) % 2 == 0)
        b[62 + static_cast<size_t>(y) * stride + x / 8] |= static_cast<char>(0x80 >> (x % 8));
  return b;
}

struct Api {
  void* lib = nullptr;
  int (*KyInit)() = nullptr;
  int (*KyQuit)(int) = nullptr;
  int (*KySetForm)(int, const char*, int) = nullptr;
  int (*KyEndPage)(int) = nullptr;
  int (*KysOutn)(int, const char*, int, const char*) = nullptr;
  int (*KyComout)(int, const char*) = nullptr;  // attribute commands of the jobs that send them
  bool Load() {
    lib = dlopen((ExeDir() + "/../lib/paxmere/libprintapi.so").c_str(), RTLD_NOW);
    if (!lib) return false;
    KyInit = reinterpret_cast<int (*)()>(dlsym(lib, "KyInit"));
    KyQuit = reinterpret_cast<int (*)(int)>(dlsym(lib, "KyQuit"));
    KySetForm = reinterpret_cast<int (*)(int, const char*, int)>(dlsym(lib, "KySetForm"));
    KyEndPage = reinterpret_cast<int (*)(int)>(dlsym(lib, "KyEndPage"));
    KysOutn = reinterpret_cast<int (*)(int, const char*, int, const char*)>(dlsym(lib, "KysOutn"));
    KyComout = reinterpret_cast<int (*)(int, const char*)>(dlsym(lib, "KyComout"));
    return KyInit && KyQuit && KySetForm && KyEndPage && KysOutn && KyComout;
  }
};

// One session of `pages` invoice pages (PAXMERE_HOME and QZREPORT.INI already set): KySetForm
// before every page, or before the first only; `opened` runs with the session open, before
// the first page. Returns the seconds from KyInit to KyQuit, or -1 when a call failed.
template <typename Opened>
double RunJob(const Api& api, const std::string& form, const SjisCells& cells, int pages,
              bool formEveryPage, Opened opened) {
  auto start = std::chrono::steady_clock::now();
  int h = api.KyInit();
  if (h <= 0) return -1;
  opened();
  int bad = 0;
  for (int p = 0; p < pages; ++p) {
    if (p == 0 || formEveryPage) bad += api.KySetForm(h, form.c_str(), 1) != 0;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c)
        api.KysOutn(h, kNames[c], r + 1, cells.At(p, r, c).c_str());
    bad += api.KyEndPage(h) != 0;
  }
  bad += api.KyQuit(h) != 0;
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return bad ? -1 : s;
}

}  // namespace invoice_job
