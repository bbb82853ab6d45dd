// Any bytes as a colour ESC/Page stream for the decoder of the tests, and as a BMP file image
// for the colour picture operation: what that sends must decode with no byte left over, its
// planes kept (the page has a colour command whenever a band went out).
#include <cstdint>
#include <string>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/writer.h"
#include "escpage/colorpage_writer.h"
#include "pdl/page.h"
#include "testing/fuzz.h"

namespace {

std::string g_out;
bool Capture(int length, const void* bytes) {
  g_out.append(static_cast<const char*>(bytes), static_cast<size_t>(length));
  return true;
}

void Setup() {
  static engine::EngineBuild build = [] {
    engine::EngineBuild b = engine::ColorPageBuild();
    b.route_print_buffer = Capture;
    return b;
  }();
  static engine::BackendDescriptor d = [] {
    engine::BackendDescriptor x;
    x.build = &build;
    x.writer = &escpage::ColorPageWriterOps();
    return x;
  }();
  static char line[engine::kPrintBuffSize];
  static bool done = false;
  if (done) return;
  done = true;
  engine::RegisterBackend(&d);
  engine::State().PrintBuff = line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  pdl::DecodeEscPage(std::string(reinterpret_cast<const char*>(data), size));
  g_out.clear();
  escpage::D_Bitmap2CPN4(0, 0, 0, 0, data, size, "fuzz.bmp");
  engine::FlushEscBuff();
  const pdl::Decoded d = pdl::DecodeEscPage(g_out + "\x0c");
  if (!d.ok() || d.pages.size() != 1) __builtin_trap();
  if (g_out.find("bi{I") != std::string::npos && d.pages[0].planes.size() != 4) __builtin_trap();
  return 0;
}
