// The engine's error message box, or an event-log entry when a print server bound its
// message library with "/{SRVC ".
#pragma once
#include "engine/print_manager.h"

namespace engine {

// Reads a hexadecimal module handle from text and binds ZevMsg_PutEventLog in it; when the
// entry is found event-log mode is on. Returns whether it is on.
bool BindEventLog(const char* text);
// Binds an entry directly (the handle lookup's result); null turns event-log mode off.
void BindEventLogEntry(PutEventLogFn entry);

// Event-log mode: ZevMsg_PutEventLog(3, head, caption, message) and its result. Else, when
// [Printer] DispMessage (read once) is not 0, the platform message box and its answer; 0
// when nothing was shown. owner is kept for the callers' sake; boxes have no owner here.
int ReportError(void* owner, const char* message, const char* caption, unsigned style);
// The spool-write error box ("スプールへの書込みエラーが発生しました。(ｴﾗｰｺｰﾄﾞ=[code])", error icon,
// foreground) under `caption`, through ReportError; the callers decide when [SpoolMode]
// ErrorDisp asks for it.
int ReportSpoolWriteError(int code, const char* caption);
// Forgets DispMessage and the binding (a reload of the back-end starts afresh).
void ResetReportError();

}  // namespace engine
