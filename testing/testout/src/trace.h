// The trace of the test back-end, shared by the entry observer and the trace writer.
#pragma once
#include <string>

#include "engine/writer.h"

namespace testout {

// False with PAXMERE_TESTOUT_TRACE=off (benchmarks): no line is formatted or written.
bool TraceOn();
// One line "<entry>\t<argument>" with CR, LF, tab and backslash escaped.
void Trace(const char* entry, const std::string& argument);

// The writer operations of the test back-end (trace_writer.cc).
extern const engine::WriterOps kTraceWriter;

}  // namespace testout
