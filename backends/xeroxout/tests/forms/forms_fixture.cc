// The jobs and renders of the form tests (see forms_fixture.h).
#include "forms_fixture.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/sjis.h"
#include "testing/form_lines.h"
#include "printapi/printapi.h"

namespace xeroxforms {
namespace {

std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The folder of libprintapi.so: printapi loads the back-ends from there.
std::string LibraryFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&KyInit), &info) || !info.dli_fname) return "";
  std::string p = info.dli_fname;
  return p.substr(0, p.rfind('/'));
}

// PM_SetSpoolFileName of the back-end printapi has loaded: what a print manager calls to
// name the spool file of the next spool document.
using SetSpoolFileName = int (*)(const char*);
SetSpoolFileName LoadedBackendSpoolName(const std::string& lib) {
  void* h = dlopen((LibraryFolder() + "/" + lib).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return nullptr;
  auto f = reinterpret_cast<SetSpoolFileName>(dlsym(h, "PM_SetSpoolFileName"));
  dlclose(h);  // printapi holds its own reference
  return f;
}

// Runs pages through an open session; the answers go to calls.
void SendPages(int h, const std::vector<Page>& pages, std::vector<int>* calls,
               const std::function<void(size_t)>& beforePage = nullptr) {
  for (size_t i = 0; i < pages.size(); ++i) {
    if (beforePage) beforePage(i);
    // No form: the form stays (every KySetForm would end a sheet of repeated copies).
    if (!pages[i].form.empty()) calls->push_back(KySetForm(h, pages[i].form.c_str(), 1));
    for (const FieldValue& v : pages[i].values) {
      std::string field = plat::Utf8ToSjis(v.field),
                  text = v.sjis ? v.text : plat::Utf8ToSjis(v.text);
      calls->push_back(v.repeat > 0 ? KysOutn(h, field.c_str(), v.repeat, text.c_str())
                                    : KysOut(h, field.c_str(), text.c_str()));
    }
    calls->push_back(KyEndPage(h));
  }
}

struct HomeSwitch {
  explicit HomeSwitch(const std::string& dir) {
    const char* old = getenv("PAXMERE_HOME");
    had = old != nullptr;
    if (old) saved = old;
    setenv("PAXMERE_HOME", dir.c_str(), 1);
  }
  ~HomeSwitch() {
    if (had)
      setenv("PAXMERE_HOME", saved.c_str(), 1);
    else
      unsetenv("PAXMERE_HOME");
  }
  bool had = false;
  std::string saved;
};

Gray ReadPgm(const std::string& path) {
  Gray g;
  std::string data = paxtest::ReadAll(path);
  if (data.rfind("P5", 0) != 0) return g;
  size_t at = 2;
  auto number = [&] {
    while (at < data.size() && (isspace(static_cast<unsigned char>(data[at])) || data[at] == '#'))
      if (data[at] == '#')
        while (at < data.size() && data[at] != '\n') ++at;
      else
        ++at;
    int v = 0;
    while (at < data.size() && isdigit(static_cast<unsigned char>(data[at])))
      v = v * 10 + (data[at++] - '0');
    return v;
  };
  int w = number(), h = number(), max = number();
  ++at;
  if (max != 255 || data.size() < at + static_cast<size_t>(w) * h) return g;
  g.width = w, g.height = h;
  // One copy of the bytes: an element-wise char to unsigned char copy costs seconds a page in
  // the sanitizer build, where test code is not optimised.
  g.pixels.resize(static_cast<size_t>(w) * h);
  memcpy(g.pixels.data(), data.data() + at, g.pixels.size());
  return g;
}

// The default settings: half-width characters as the printer's own two-byte codes of rows
// 0x85 and 0x86 (HanCodeType 1), which the job's fonts map to the half-width glyphs.
const char* const kPsSettings = "";

}  // namespace

int Gray::Darkest(int x, int y, int r) const {
  int d = 255;
  for (int yy = y - r; yy <= y + r; ++yy)
    for (int xx = x - r; xx <= x + r; ++xx) d = std::min(d, at(xx, yy));
  return d;
}

// The pixel loops below read through plain pointers: a page at 400 dpi is 15 million pixels,
// and test code is built without optimisation (and with address checks under the sanitizers),
// where a vector's operator[] is a call per pixel.
int Gray::InkCount(int x1, int y1, int x2, int y2, int below) const {
  int n = 0;
  x1 = std::max(x1, 0), y1 = std::max(y1, 0);
  x2 = std::min(x2, width - 1), y2 = std::min(y2, height - 1);
  for (int y = y1; y <= y2; ++y) {
    const unsigned char* row = pixels.data() + static_cast<size_t>(y) * width;
    for (int x = x1; x <= x2; ++x) n += row[x] < below;
  }
  return n;
}

Ink InkAlongX(const Gray& g, int y1, int y2, int x1, int x2) {
  Ink ink;
  if (x2 < 0) x2 = g.width - 1;
  for (int x = x1; x <= x2; ++x)
    if (g.InkCount(x, y1, x, y2) > 0) {
      if (ink.first < 0) ink.first = x;
      ink.last = x;
    }
  return ink;
}

Ink InkAlongY(const Gray& g, int x1, int x2, int y1, int y2) {
  Ink ink;
  if (y2 < 0) y2 = g.height - 1;
  for (int y = y1; y <= y2; ++y)
    if (g.InkCount(x1, y, x2, y) > 0) {
      if (ink.first < 0) ink.first = y;
      ink.last = y;
    }
  return ink;
}

std::vector<std::string> InkMismatches(const Gray& a, const Gray& b, int size, double tolerance) {
  std::vector<std::string> out;
  if (a.width != b.width || a.height != b.height) {
    out.push_back("page sizes differ: " + std::to_string(a.width) + "x" + std::to_string(a.height) +
                  " and " + std::to_string(b.width) + "x" + std::to_string(b.height));
    return out;
  }
  // Equal renders (most comparisons: a page spooled alone against the job's) have no
  // mismatch; a band of rows equal in both has none either.
  if (a.pixels == b.pixels) return out;
  const double area = static_cast<double>(size) * size;
  const size_t stride = static_cast<size_t>(a.width);
  for (int y = 0; y + size <= a.height; y += size) {
    const size_t band = static_cast<size_t>(y) * stride;
    if (memcmp(a.pixels.data() + band, b.pixels.data() + band, stride * size) == 0) continue;
    for (int x = 0; x + size <= a.width; x += size) {
      double sa = a.InkCount(x, y, x + size - 1, y + size - 1) / area;
      double sb = b.InkCount(x, y, x + size - 1, y + size - 1) / area;
      if (std::fabs(sa - sb) > tolerance) {
        char t[96];
        snprintf(t, sizeof t, "cell at (%d,%d): %.2f against %.2f", x, y, sa, sb);
        out.push_back(t);
      }
    }
  }
  return out;
}

bool PsJob::ok() const {
  if (init <= 0 || quit != 0 || files.empty()) return false;
  for (int c : calls)
    if (c != 0) return false;
  return true;
}

std::string PsJob::PostScript(size_t i) const {
  if (i >= files.size()) return "";
  size_t at = files[i].find("%!PS-Adobe-2.0");
  return at == std::string::npos ? "" : files[i].substr(at);
}

void FormsTest::SetUp() {
  for (const char* t : {"gs", "pdftoppm"}) PAXTEST_REQUIRE_TOOL(t);
}

std::string FormsTest::Form(const std::string& name, const std::vector<std::string>& lines) const {
  home.WriteFile(name, paxtest::form::FormText(lines));
  return home.Path(name);
}

PsJob FormsTest::RunPs(const std::vector<Page>& pages, bool jobSpool, const std::string& ini) {
  PsJob job;
  std::string dir = home.Path("ps" + std::to_string(++job_));
  mkdir(dir.c_str(), 0700);
  WriteBytes(
      dir + "/QZREPORT.INI",
      Crlf("[Printer]\nDevice=XEROX\n[SpoolMode]\nMode=" + std::string(jobSpool ? "1" : "0") +
           "\n[PrintManage]\nSpoolMethod=2\nPutIndexFile=1\n" + kPsSettings + ini));
  HomeSwitch sw(dir);
  job.init = KyInit();
  if (job.init <= 0) return job;
  SetSpoolFileName name = LoadedBackendSpoolName("libxeroxout.so");
  EXPECT_NE(name, nullptr) << "PM_SetSpoolFileName of libxeroxout.so";
  const std::string spool = dir + "/SPOOL.RAW", index = dir + "/SPOOL.#IX";
  if (name) name(spool.c_str());
  SendPages(job.init, pages, &job.calls);
  job.quit = KyQuit(job.init);
  std::string bytes = paxtest::ReadAll(spool);
  if (jobSpool) {
    if (Exists(spool)) job.files.push_back(bytes);
    return job;
  }
  // Page spool mode: the spool file holds the pages one after another; the index gives the
  // offset of each (4 bytes, little-endian), as a print manager reads them apart.
  std::string ix = paxtest::ReadAll(index);
  EXPECT_EQ(ix.size() % 4, 0u);
  std::vector<size_t> at;
  for (size_t i = 0; i + 4 <= ix.size(); i += 4) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(ix.data() + i);
    at.push_back(b[0] | b[1] << 8 | b[2] << 16 | static_cast<size_t>(b[3]) << 24);
  }
  for (size_t i = 0; i < at.size(); ++i) {
    size_t end = i + 1 < at.size() ? at[i + 1] : bytes.size();
    EXPECT_LE(at[i], end);
    EXPECT_LE(end, bytes.size());
    if (at[i] <= end && end <= bytes.size()) job.files.push_back(bytes.substr(at[i], end - at[i]));
  }
  return job;
}

std::string FormsTest::RunPdf(const std::vector<Page>& pages, const std::string& pdfKeys,
                              std::vector<int>* answers) {
  std::string dir = home.Path("pdf" + std::to_string(++job_)), out = dir + "/out";
  mkdir(dir.c_str(), 0700);
  mkdir(out.c_str(), 0700);
  WriteBytes(dir + "/QZREPORT.INI",
             Crlf("[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + out + "\n" + pdfKeys));
  HomeSwitch sw(dir);
  int h = KyInit();
  EXPECT_GT(h, 0) << "KyInit (PDF)";
  if (h <= 0) return "";
  std::vector<int> calls;
  SendPages(h, pages, &calls);
  EXPECT_EQ(KyQuit(h), 0);
  if (answers)
    *answers = calls;
  else
    for (int c : calls) EXPECT_EQ(c, 0);
  std::string file;
  if (DIR* d = opendir(out.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n[0] != '.' && strcasecmp(n.c_str() + n.size() - 4, ".pdf") == 0)
        file = out + "/" + n;
    }
    closedir(d);
  }
  if (!file.empty()) Keep(file, "");
  return file;
}

std::string FormsTest::RenderPsPng(const std::string& ps, int page, const std::string& name) {
  std::string in = home.Path(name), out = home.Path(name + ".png");
  home.WriteFile(name, ps);
  Keep(in, "");
  paxtest::ToolResult r =
      paxtest::RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray",
                        "-r" + std::to_string(kScanDpi), "-dFirstPage=" + std::to_string(page),
                        "-dLastPage=" + std::to_string(page), "-sOutputFile=" + out, in});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  return out;
}

// Ghostscript interprets the whole job for any one page, and most tests look at most pages
// of a job more than once: every page of a text is rendered in one run, and kept.
const std::vector<Gray>& FormsTest::PsPages(const std::string& ps, const std::string& name) {
  auto known = ps_pages_.find(ps);
  if (known != ps_pages_.end()) return known->second;
  std::string in = home.Path(name), out = home.Path(name + "-%d.pgm");
  home.WriteFile(name, ps);
  Keep(in, "");
  paxtest::ToolResult r = paxtest::RunTool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                            "-sDEVICE=pgmraw", "-r" + std::to_string(kDpi),
                                            "-sOutputFile=" + out, in});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  std::vector<Gray> pages;
  for (int page = 1;; ++page) {
    std::string file = home.Path(name + "-" + std::to_string(page) + ".pgm");
    struct stat st;
    if (stat(file.c_str(), &st) != 0) break;
    pages.push_back(ReadPgm(file));
    std::remove(file.c_str());
  }
  return ps_pages_.emplace(ps, std::move(pages)).first->second;
}

Gray FormsTest::RenderPs(const std::string& ps, int page, const std::string& name) {
  // A page past the job's end is an empty render, as Ghostscript gives none.
  const std::vector<Gray>& pages = PsPages(ps, name);
  if (page < 1 || page > static_cast<int>(pages.size())) return Gray();
  return pages[static_cast<size_t>(page - 1)];
}

// pdftoppm, likewise: every page of a file at once (numbered with as many digits as the
// last page needs, so the names sort in page order).
Gray FormsTest::RenderPdf(const std::string& pdf, int page) {
  std::string bytes = paxtest::ReadAll(pdf);
  auto known = pdf_pages_.find(bytes);
  if (known == pdf_pages_.end()) {
    std::string prefix = home.Path("pdfpage");
    paxtest::ToolResult r = paxtest::RunTool({"pdftoppm", "-gray", "-r", std::to_string(kDpi),
                                              "-aa", "no", "-aaVector", "no", pdf, prefix});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> files;
    if (DIR* d = opendir(home.dir().c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.rfind("pdfpage-", 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".pgm") == 0)
          files.push_back(home.Path(n));
      }
      closedir(d);
    }
    std::sort(files.begin(), files.end());
    std::vector<Gray> pages;
    for (const std::string& f : files) {
      pages.push_back(ReadPgm(f));
      std::remove(f.c_str());
    }
    known = pdf_pages_.emplace(std::move(bytes), std::move(pages)).first;
  }
  if (page < 1 || page > static_cast<int>(known->second.size())) {
    ADD_FAILURE() << "pdftoppm rendered " << known->second.size() << " pages, not page " << page;
    return Gray();
  }
  return known->second[static_cast<size_t>(page - 1)];
}

paxtest::ToolResult FormsTest::CheckPs(const std::string& ps, const std::string& name) {
  home.WriteFile(name, ps);
  Keep(home.Path(name), "");
  return paxtest::RunTool(
      {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", home.Path(name)});
}

std::string FormsTest::BackToText(const std::string& ps, int page) {
  if (!paxtest::HaveTool("ps2pdf") || !paxtest::HaveTool("pdftotext")) {
    ADD_FAILURE() << "ps2pdf and pdftotext are needed";
    return "";
  }
  // One conversion per text, however many of its pages are read.
  auto known = back_pdfs_.find(ps);
  if (known == back_pdfs_.end()) {
    std::string name = "back" + std::to_string(back_pdfs_.size());
    home.WriteFile(name + ".ps", ps);
    paxtest::ToolResult r =
        paxtest::RunTool({"ps2pdf", home.Path(name + ".ps"), home.Path(name + ".pdf")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    known = back_pdfs_.emplace(ps, home.Path(name + ".pdf")).first;
  }
  // In the order drawn: characters placed one by one come back as they were sent.
  std::vector<std::string> argv = {"pdftotext", "-raw"};
  if (page > 0) argv.insert(argv.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
  argv.insert(argv.end(), {known->second, "-"});
  paxtest::ToolResult r = paxtest::RunTool(argv);
  std::string text;
  for (char c : r.out)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\f') text += c;
  return text;
}

void FormsTest::Keep(const std::string& path, const std::string& suffix) const {
  const char* keep = getenv("XEROX_KEEP");
  if (!keep) return;
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string base = path.substr(path.rfind('/') + 1);
  std::string to = std::string(keep) + "/" + t->name() + "." + base + suffix;
  WriteBytes(to, paxtest::ReadAll(path));
}

}  // namespace xeroxforms
