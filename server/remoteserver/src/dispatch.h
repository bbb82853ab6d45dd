// Runs one request block through the driver binding and writes its reply into the block.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rsv {

// The block's data area (kyreq::kBlockDataSize bytes). Sets the accepted flag, runs the call
// and writes the reply; a number without a row answers -40, a damaged block -4971. remote:
// the request came over the link, so the utility library's services are forwarded to the
// client machine while it runs (registration removed for a local request).
void DispatchRequest(unsigned char* area, size_t size, bool remote);

}  // namespace rsv
