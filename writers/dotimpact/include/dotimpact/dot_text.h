// The text output of the serial dot printers (PC-PR201, ESC/P) on the dot layer: the writer's
// hook table (field output, text, the rebuild in the printer's units, the attribute reset).
#pragma once

#include "dotimpact/dot_layer.h"

namespace dotimpact {

const DotWriterHooks& DotTextHooks();
// The text state and its cached settings, as at process start.
void ResetDotText();

}  // namespace dotimpact
