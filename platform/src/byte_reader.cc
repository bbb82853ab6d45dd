// Where every bounded reader's damage passes: one place to break when a file, record or reply
// is found to lie about its sizes.
#include "platform/byte_reader.h"

namespace plat {

__attribute__((noinline)) void ByteReader::Damaged() { asm volatile(""); }

}  // namespace plat
