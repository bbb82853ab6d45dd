// The "$SPOOLFILENAME$" attribute of the back-ends that write the user's files themselves (PDF,
// CSV): the application asks for the name of the file written last.
#pragma once
#include <cstddef>
#include <string_view>

namespace wc {

// GetAttribute's out buffer: 256 bytes in every caller.
constexpr size_t kAttributeRoom = 256;

// True when `field` is "$SPOOLFILENAME$" (any case). Then `name` goes into `out` (when not
// null), cut to kAttributeRoom - 1 bytes without splitting a double-byte character, and
// zero-terminated.
bool SpoolFileNameAttribute(const char* field, std::string_view name, char* out);

}  // namespace wc
