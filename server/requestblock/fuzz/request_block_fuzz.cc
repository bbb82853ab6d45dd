// The request block's reader on any bytes: the input is the start of a block's data area
// (the rest zero). Whatever Parse accepts is read through every argument and answered. The
// same bytes are read as a form-contents reply of each kind, with a count from the input.
#include <cstring>
#include <vector>

#include "printapi/form_info.h"
#include "requestblock/form_contents.h"
#include "requestblock/request_block.h"
#include "testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<unsigned char> block(kyreq::kBlockDataSize);
  std::fill(block.begin(), block.end(), 0);
  if (size) std::memcpy(block.data(), data, std::min(size, block.size()));
  {
    // Entries past what the reply carries are never written: the room is the claim's.
    int claimed = size > 1 ? data[1] : 0;
    std::vector<FieldInfo> fields(static_cast<size_t>(claimed));
    std::vector<SubFormInfo> subforms(static_cast<size_t>(claimed));
    std::set<std::string> texts;
    kyreq::DecodeFormContents(45, data, size, claimed, fields.data(), &texts);
    kyreq::DecodeFormContents(43, data, size, claimed, subforms.data(), &texts);
  }
  kyreq::RequestReader reader(block.data(), block.size());
  if (!reader.Parse()) return 0;
  const kyreq::RequestRow* row = reader.row();
  volatile size_t sink = 0;
  for (int i = 0; row->slots[i]; ++i) {
    switch (row->slots[i]) {
      case 'T':
        if (const char* t = reader.Text(i)) sink = sink + std::strlen(t);
        break;
      case 'D': sink = sink + static_cast<size_t>(reader.Double(i) != 0); break;
      case 'B': {
        int n = 0;
        const unsigned char* b = reader.Bytes(i, i + 1, &n);
        for (int k = 0; b && k < n; ++k) sink = sink + b[k];
        break;
      }
      default: sink = sink + static_cast<size_t>(reader.Int(i));
    }
  }
  // A reply claiming more than the area must be cut, never written past it.
  size_t claim = size ? data[0] * 4096u : 0;
  std::vector<unsigned char> returned(claim, 0x5A);
  kyreq::WriteReply(block.data(), block.size(), row, 1, returned.data(), returned.size());
  const unsigned char* out = nullptr;
  size_t n = 0;
  if (kyreq::ReplyBytes(block.data(), block.size(), *row, &out, &n))
    for (size_t k = 0; k < n; k += 997) sink = sink + out[k];
  return 0;
}
