// The steps the engine's page loops share (BatchOutput and TestPrint in page_output.cc, the
// stack output in stack.cc): one copy of each, engine-private, so a build's loop is these
// steps in the order its build table gives, never a copy of them.
#pragma once
#include <string>

namespace engine::loop {

// The page parts of the loaded form (at least 1).
int Parts();
// Whether page part `part` prints under the part mask: only a '0' at that position keeps it
// off; a shorter mask prints.
bool PartEnabled(const std::string& mask, int part);
// The copies the engine makes of a page (1 while the writer makes them, EngineCopySwitch).
int Copies();
// The input slot texts of the page into its output slots (the slots in use).
void CopyInputToOutput();
// The calculation and edit formulas of the page's fields.
void RunFormulas();
// A stored page printed again (by the print manager, or in a layout-check job, /{OWLK}/):
// its texts are already computed, so no formula runs on them again.
bool ReplayMode();
// Under writer page brackets: a loop other than BatchOutput (the stack output) opened the
// writer's job, so the job end closes it.
void NoteWriterJobOpen();

}  // namespace engine::loop
