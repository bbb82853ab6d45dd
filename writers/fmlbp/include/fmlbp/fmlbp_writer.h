// The FM-LBP writer (400 dpi): its operation table for the engine and the pieces the tests
// drive on their own.
#pragma once
#include <string>

#include "engine/writer.h"

namespace fmlbp {

// The writer's operation table (fmlbpout's descriptor names it).
const engine::WriterOps& FmlbpWriterOps();

// A number as an FS command's operand: each digit ANDed with 0x2F, the last one ORed with
// 0x60 for the first operand (second = false) or 0x70 for the second.
std::string FsNumber(int value, bool second);

// The fill pattern of a box's fill code and density (0: none).
int FillPattern(int code, int density);

// The images larger than this many bytes are refused (a level-1 log line, nothing sent).
constexpr long kMaxImageBytes = 16L << 20;

// Forgets the job state (the text cache, the pen).
void ResetFmlbpWriter();

}  // namespace fmlbp
