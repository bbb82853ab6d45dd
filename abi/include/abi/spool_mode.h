// The job spool mode as the print API and the engine both read it: [SpoolMode] Mode of
// QZREPORT.INI, which KySetSpoolMode writes. Read afresh at every call (a page end asks), so
// a change between jobs is seen without a reload.
#pragma once

namespace paxabi {

// 1 when [SpoolMode] Mode is set and is not "0": one spool document for the whole job; 0:
// one per page.
int IsJobSpoolMode();

}  // namespace paxabi
