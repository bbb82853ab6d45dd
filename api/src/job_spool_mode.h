// The job spool mode that KySetSpoolMode writes, as the session and the preview read it
// (spool_mode.cc).
#pragma once

namespace printapi {

// 1 when [SpoolMode] Mode is set and not "0".
int IsJobSpoolMode();

}  // namespace printapi
