// libcups and libtiff are bound on first use (platform/cups_calls.h, platform/tiff_calls.h):
// a job printed to a file, as an application prints it through the print API, loads neither
// (their loading took a large share of a short job's CPU), and the first TIFF picture loads
// libtiff and prints. This program links neither library, unlike the picture tests beside it.
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "testing/print_job.h"
#include "testing/temp_home.h"

namespace {

int FindMapped(dl_phdr_info* info, size_t, void* data) {
  auto* soname = static_cast<const char**>(data);
  const char* name = info->dlpi_name;
  const char* slash = name ? strrchr(name, '/') : nullptr;
  if (!slash || strcmp(slash + 1, *soname) != 0) return 0;
  *soname = nullptr;
  return 1;
}
bool Loaded(const char* soname) {
  dl_iterate_phdr(FindMapped, &soname);
  return soname == nullptr;
}

void Put16(std::string* s, int v) {
  s->push_back(static_cast<char>(v & 255));
  s->push_back(static_cast<char>(v >> 8));
}
void Put32(std::string* s, int v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// An uncompressed bilevel TIFF of 32 x 16 dots, every dot black (min-is-white, bits 1):
// the header, one directory of nine entries (2 + 9 * 12 + 4 bytes), then the strip at 122.
std::string BlackTiff() {
  std::string s = "II*";
  s.push_back('\0');
  Put32(&s, 8);
  Put16(&s, 9);
  auto entry = [&s](int tag, int type, int value) {
    Put16(&s, tag);
    Put16(&s, type);
    Put32(&s, 1);
    if (type == 3) {
      Put16(&s, value);
      Put16(&s, 0);
    } else {
      Put32(&s, value);
    }
  };
  constexpr int kShort = 3, kLong = 4, kStrip = 8 + 2 + 9 * 12 + 4;
  entry(256, kShort, 32);      // width
  entry(257, kShort, 16);      // length
  entry(258, kShort, 1);       // bits per sample
  entry(259, kShort, 1);       // no compression
  entry(262, kShort, 0);       // min-is-white
  entry(273, kLong, kStrip);   // strip offset
  entry(277, kShort, 1);       // samples per pixel
  entry(278, kShort, 16);      // rows per strip
  entry(279, kLong, 16 * 4);   // strip bytes
  Put32(&s, 0);
  s.append(16 * 4, '\xff');
  return s;
}

// A box and a text field t (the field line's 24 unused items 39 to 62 are 0).
std::string Form() {
  std::string f = "Page 2 0 0 0 0 0 1 1 \"lazy\"\n"
                  "Box 0 4 0 0 1 200 200 600 400 0 0 0 0 \"10\" 0 0 0\n"
                  "Field 1 t 0 80 1 1 1 1 1000 0 200 600 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
                  "\"1\" -1 0 0 0 0 0 0 \"\" 0 0";
  for (int i = 39; i <= 62; ++i) f += " 0";
  return f + " 0\n";
}

TEST(LazyLibraries, OnlyTheJobsThatUseThemLoadCupsAndTiff) {
  ASSERT_FALSE(Loaded("libcups.so.2")) << "the test program itself links libcups";
  ASSERT_FALSE(Loaded("libtiff.so.6")) << "the test program itself links libtiff";
  paxtest::TempHome home;
  home.WriteIni("BOX.FRM", Form());
  home.WriteFile("BLACK.TIF", BlackTiff());
  home.WriteIni("PICTURE.FRM",
                Form() + "Bitmap 1200 200 160 80 \"" + home.Path("BLACK.TIF") +
                    "\" \"1\" 0 0\n");
  auto print = [&](const std::string& kind, const std::string& form, const std::string& out) {
    printjob::JobSpec spec;
    spec.home = home.Path(out + ".home");
    spec.kind = kind;
    spec.output = home.Path(out);
    spec.pages = {printjob::Page{home.Path(form), {{"t", 0, "TEXT", false}}}};
    printjob::JobResult r = printjob::RunJob(spec);
    EXPECT_TRUE(r.ok()) << kind;
    return paxtest::ReadAll(spec.output);
  };
  // Every KyInit lists the printers (it looks for the system's own one): where a cupsd or the
  // Avahi daemon runs, CUPS may have some, and libcups is asked (CI runs neither).
  const bool cups_here =
      access("/run/cups/cups.sock", F_OK) == 0 || access("/run/avahi-daemon/socket", F_OK) == 0;
  // A spool file through a WIN.INI FILE: port, and the PDF writer's own file.
  for (const std::string kind : {"PCL5", "POSTSCRIPT/ORVEX8000PS", "PDF"}) {
    SCOPED_TRACE(kind);
    EXPECT_FALSE(print(kind, "BOX.FRM", kind == "PDF" ? "box.pdf" : "box.prn").empty());
    if (!cups_here) {
      EXPECT_FALSE(Loaded("libcups.so.2"));
    }
    EXPECT_FALSE(Loaded("libtiff.so.6"));
  }
  // The picture's raster rows make the stream longer than the same page without it.
  const std::string plain = print("PCL5", "BOX.FRM", "plain.prn");
  const std::string picture = print("PCL5", "PICTURE.FRM", "picture.prn");
  EXPECT_TRUE(Loaded("libtiff.so.6"));
  EXPECT_GT(picture.size(), plain.size() + 16 * 4);
  if (!cups_here) {
    EXPECT_FALSE(Loaded("libcups.so.2"));
  }
}

}  // namespace
