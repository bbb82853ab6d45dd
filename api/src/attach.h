// Once-per-process set-up of printapi (see attach.cc).
#pragma once

namespace printapi {
void AttachOnce();
}
