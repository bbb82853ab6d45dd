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
#include "testing/capture_backend.h"
#include "testing/fuzz.h"

namespace {

// The writer's bytes go to paxtest::CapturedBytes().
void Setup() {
  paxtest::CaptureBackend::RegisterOnce(engine::ColorPageBuild(), &escpage::ColorPageWriterOps());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  pdl::DecodeEscPage(std::string(reinterpret_cast<const char*>(data), size));
  paxtest::CapturedBytes().clear();
  escpage::D_Bitmap2CPN4(0, 0, 0, 0, data, size, "fuzz.bmp");
  engine::FlushEscBuff();
  const pdl::Decoded d = pdl::DecodeEscPage(paxtest::CapturedBytes() + "\x0c");
  if (!d.ok() || d.pages.size() != 1) __builtin_trap();
  if (paxtest::CapturedBytes().find("bi{I") != std::string::npos && d.pages[0].planes.size() != 4) __builtin_trap();
  return 0;
}
