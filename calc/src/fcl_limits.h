// Every limit of the formula language in one place, each with its reason.
#pragma once
#include <cstddef>

namespace fcl {

// A text value is at most 512 bytes; with its type byte and NUL a value takes 514.
constexpr size_t kMaxText = 512;
// Formula texts are at most 527 bytes (the original copied them into a 528-byte buffer).
constexpr size_t kMaxFormula = 527;
// The compiled code of a formula: 528 bytes by design, but the form engine's buffers are
// 512 bytes, and we never write past what the caller holds (see FCL_CALLER_BUFFER).
constexpr size_t kMaxCode = 512;
constexpr size_t kMaxResultValue = 512;
// Work area shared by the compiler's nodes and the evaluator's values.
constexpr size_t kWorkArea = 4096;
// Parser stacks: operator stack (the bottom marker counts) and operand stack.
constexpr size_t kParseStack = 127;
// Open function calls whose argument counts the parser tracks.
constexpr size_t kOpenCalls = 15;
// Evaluator value stack.
constexpr size_t kEvalStack = 31;
// Token lengths: text literal, number literal, identifier and bracketed name.
constexpr size_t kMaxTextLiteral = 523;
constexpr size_t kMaxNumberLiteral = 526;
constexpr size_t kMaxName = 524;
// A node costs 14 bytes plus 6 per argument plus its text (with the NUL) of the node area.
constexpr size_t kNodeBase = 14;
constexpr size_t kNodePerArg = 6;
// FORMAT lays out into 256 bytes and holds back at most 63 literal bytes.
constexpr size_t kFormatResult = 256;
constexpr size_t kFormatHeld = 63;
constexpr int kMinusMarks = 10;
// LIKE: 16 segment entries (the last stays empty), a 544-byte segment area and a 1056-byte
// candidate area.
constexpr int kLikeSegments = 16;
constexpr size_t kLikeSegmentArea = 544;
constexpr size_t kLikeCandidate = 1056;
// Running totals: the built-in tables and COUNT's fixed table.
constexpr int kBuiltinSlots = 10;
constexpr int kCountSlots = 64;
// The tables of SUM, AVG, MIN and MAX grow to the running totals of a page, up to this many
// slots (40 bytes each: 2.6 MB a family). No form has that many totals on a page; only a
// caller that never reports a new page gets there, and a setting above it reserves no more.
constexpr int kMaxRunningSlots = 65536;
// An aggregate stops a scan whose callback never ends it after this many calls.
constexpr int kMaxScanCalls = 100000;
// Month names and eras.
constexpr size_t kMonthName = 16;
constexpr int kMaxEras = 10;
constexpr int kFunctions = 148;

}  // namespace fcl
