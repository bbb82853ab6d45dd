// Limits and numbers of the report-server protocol that the server and its client share.
#pragma once
#include <cstdint>

namespace srv {

// Operation numbers with a meaning beyond a plain call.
constexpr int kOpGetPid = 0;
constexpr int kOpInit = 1;
constexpr int kOpQuit = 2;
constexpr int kOpSetPrinter = 15;
constexpr int kOpGetAttribute = 33;
constexpr int kOpGetPrintFlag = 34;
constexpr int kOpSetSpoolFileName2 = 51;
constexpr int kOpEndDoc = 57;
constexpr int kOpOutputQuery = 66;
constexpr int kOpSetCsvFileName = 70;
constexpr int kOpBufferedOutput = 76;
constexpr int kOpSetLang = 77;
constexpr int kOpLast = 78;

// Statuses of the protocol: an operation the server cannot bind; an argument that could
// not be read is the stream code minus 4000 (-4001, -4002, -4003); a fault inside a call.
constexpr int kStatusNotBound = -32;
constexpr int kArgumentErrorBase = -4000;
constexpr int kStatusFault = -4971;

// The longest request a server accepts. A request is one call's arguments, or a buffered-
// output packet of field outputs; a client sends its buffered packet before it passes
// kBufferedFlushSize, so 64 MiB leaves room for any single text the print API can take.
constexpr int32_t kMaxRequestLength = 64 * 1024 * 1024;
// A client flushes its buffered-output packet once it holds this many bytes.
constexpr int32_t kBufferedFlushSize = 1024 * 1024;
// Files up to this size go inside the reply when the client asked for them inline (fileMode
// 0); a larger file is streamed after the reply as with fileMode 1, so no side ever holds a
// whole large file in memory and the int32 packet length can never overflow.
constexpr int64_t kMaxInlineFile = 64 * 1024 * 1024;
// The longest reply a client accepts: an inline file, its size fields and the status.
constexpr int32_t kMaxReplyLength = static_cast<int32_t>(kMaxInlineFile + 64);
// Files streamed after a reply, and the pieces in which files are read into a reply.
constexpr int kFilePiece = 16384;

}  // namespace srv
