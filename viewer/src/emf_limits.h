// The limits of the reader, each with its reason. Every count, size and offset read from a
// document is checked against these and against the file before it is used.
#pragma once
#include <cstddef>
#include <cstdint>

namespace emfv {

// The container's page numbers are four-digit file names and the writer stops at 32767 pages;
// a larger count is a damaged file, not a large one.
constexpr int32_t kMaxPages = 0x7FFF;
// The largest EMF of one page: the size of the page buffer the viewer has always used. A
// page that claims more is refused instead of being read past that buffer.
constexpr uint32_t kMaxEmfSize = 30000000;
// A page's head in the container and in a compressed page: the 96-byte page record and the
// u32 EMF size.
constexpr size_t kPageRecordSize = 96;
constexpr size_t kPageHeadSize = 100;
// The kind of a document is told from its first bytes; the header text's closing '#' is
// searched in blocks of this size.
constexpr size_t kProbeSize = 256;
// zlib is fed and drained in pieces of this size, in both inflations.
constexpr size_t kZlibPiece = 1024;
// Page bytes are copied from the document to the page file in pieces of this size, so that a
// 30 MB page does not need a 30 MB buffer.
constexpr size_t kCopyPiece = 1 << 20;
// A compressed page file is read into memory whole; a larger file is refused.
constexpr uint64_t kMaxPageFileImage = uint64_t{1} << 31;

}  // namespace emfv
