// Any bytes as a CAPPL stream for the decoder, and as the text of a page Text for the writer:
// whatever the data (control bytes, cut double-byte characters, IBM extensions, user-defined
// characters), at any angle and writing direction, the text's commands decode whole, with no
// byte left over, and no data byte below 0x20 reaches the printer as a character.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cappl/cappl_writer.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/tables.h"
#include "engine/writer.h"
#include "pdl/page.h"
#include "testing/capture_backend.h"
#include "testing/fuzz.h"

namespace {

// The writer's bytes go to paxtest::CapturedBytes(); the tables are made once.
void Setup() {
  if (!paxtest::CaptureBackend::RegisterOnce(engine::CapplBuild(), &cappl::CapplWriterOps()))
    return;
  engine::FormCounts c{};
  c.Text = 1, c.Field = 1, c.mField = 1;
  if (!engine::AllocFormTables(c)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  pdl::DecodeCappl(std::string(reinterpret_cast<const char*>(data), size));
  if (size < 3) return 0;
  static const int kAngles[4] = {0, 90, 180, 270};
  engine::TextRecord& t = engine::Tables().text.rec[0];
  t = engine::TextRecord{};
  engine::Tables().text.count = 1;
  t.Printable = 1;
  t.TateBaiNum = 1 + data[0] % 3, t.TateBaiDen = 1, t.YokoBaiNum = 1 + data[0] / 3 % 3;
  t.YokoBaiDen = 1;
  t.Size = 60 + data[1] % 200, t.X = 300, t.Y = 300;
  t.Rotation = kAngles[data[2] % 4], t.Direction = data[2] / 4 % 2;
  t.EndPos = data[2] & 0x10 ? 3000 : 0;  // a room to spread the text over, or none
  t.Bold = data[2] >> 5 & 1, t.Meido = data[2] >> 6 & 1;
  const size_t n = std::min<size_t>(size - 3, sizeof t.Text - 1);
  std::memcpy(t.Text, data + 3, n);
  t.Text[n] = '\0';
  engine::Tables().page = engine::PageRecord{};
  engine::Tables().page.Size = 2;
  cappl::ResetCapplWriter();
  std::string& out = paxtest::CapturedBytes();
  out.clear();
  const engine::WriterOps& w = cappl::CapplWriterOps();
  w.STD_Init();
  w.Page_Out();
  engine::FlushEscBuff();
  pdl::Decoded d = pdl::DecodeCappl(out);
  if (!d.ok() || d.pages.size() != 1) {
    std::fprintf(stderr, "text stream refused: %s at %zu\n", d.error.c_str(), d.offset);
    std::abort();
  }
  for (const pdl::Cell& c : d.pages[0].cells) {
    const bool half = c.charset == 1;
    if (c.code.size() != 2 || (half && static_cast<unsigned char>(c.code[1]) < 0x20)) {
      std::fprintf(stderr, "a control byte sent as a character\n");
      std::abort();
    }
  }
  return 0;
}
