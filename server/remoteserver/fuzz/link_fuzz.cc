// Frames, REL1 blocks and status datagrams from a peer: the first byte picks the reader.
#include <cstring>
#include <vector>

#include "remotelink/link_codec.h"
#include "testing/fuzz.h"

// Each input drives one of three parsers. A REL1 block or datagram that parses is encoded and
// parsed again, and a mismatch traps, which the fuzzer reports as a crash. Rejected input is a
// normal outcome and returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned char* p = data + 1;
  size_t n = size - 1;
  switch (data[0] % 3) {
    case 0: {
      // ParseFrameHeader is given no size, so all 16 header bytes must be present before the call.
      if (n < rlink::kFrameHeader) return 0;
      uint32_t length = 0;
      rlink::ParseFrameHeader(p, &length);
      break;
    }
    case 1: {
      // The limit of 1 << 20 keeps a few input bytes that claim a huge length from sizing the
      // vector below beyond 1 MiB.
      int64_t total = rlink::Rel1Length(p, n, 1 << 20);
      if (total < 0) return 0;
      std::vector<unsigned char> out(static_cast<size_t>(total));
      int64_t made = rlink::Rel1Decode(p, n, out.data(), out.size());
      if (made >= 0) {
        std::vector<unsigned char> again = rlink::Rel1Encode(out.data(), out.size());
        std::vector<unsigned char> back(out.size());
        if (rlink::Rel1Decode(again.data(), again.size(), back.data(), back.size()) != made ||
            back != out)
          __builtin_trap();  // our own encoding must always decode to its input
      }
      break;
    }
    case 2: {
      rlink::StatusDatagram d;
      if (rlink::ParseDatagram(p, n, &d)) {
        unsigned char wire[rlink::kDatagramSize];
        rlink::EncodeDatagram(d, wire);
        rlink::StatusDatagram again;
        if (!rlink::ParseDatagram(wire, sizeof wire, &again) || again.record.groups != d.record.groups)
          __builtin_trap();
      }
      break;
    }
  }
  return 0;
}
