// The connector's reply readers on any bytes: the input is the start of a reply block (the
// rest zero), read as every kind of reply.
#include <algorithm>
#include <cstring>

#include "gdifax/fax.h"
#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> block(fax::kPacketSize);
  if (size) std::memcpy(block.data(), data, std::min(size, block.size()));
  int32_t v = 0;
  int16_t state = 0;
  std::string text;
  std::vector<int32_t> jobs;
  volatile size_t sink = 0;
  if (fax::ReplyInt(block, &v)) sink = sink + static_cast<size_t>(v);
  if (fax::ReplyText(block, &text)) sink = sink + text.size();
  if (fax::ReplyJobNumbers(block, &jobs)) sink = sink + jobs.size();
  if (fax::ReplyLoginServer(block, &v)) sink = sink + static_cast<size_t>(v);
  if (fax::ReplyJobState(block, &state)) sink = sink + static_cast<size_t>(state);
  // A short block is refused whatever it holds.
  block.resize(size % fax::kPacketSize);
  if (fax::ReplyText(block, &text) || fax::ReplyJobNumbers(block, &jobs)) __builtin_trap();
  return 0;
}
