// Verbs that the screen back-ends (pdfout, gdiout) carry in place of the engine's: the
// repeat-index check of a page-overflow run and the preview-spool flag.
#pragma once

namespace engine {

struct Command;

// "/{RIDC n}/": in a page-overflow run, a repeat number past the current field's repeats
// (after the run's offset) is refused with -1.
void RepeatIndexCheck(const Command& cmd);
// "/{PVSP n}/" with exactly one argument: while the previewer spools, the print manager
// counts as not in use. PM_IsUsePM answers once per print session; the flag decides that
// answer only when the question was not asked yet.
void PreviewSpoolVerb(const Command& cmd);
bool PreviewSpool();
// After the engine's job signals: at the job end the "/{IMGE}/" pass follows as the
// application would send it, unless the previewer asked for the print (77); an error status
// from before it is put back, so the pass never hides a failed job end. A back-end whose
// job end answers only for itself (pdfout) also takes the before step: the job end starts
// from status 0 (77 kept), so what an earlier call left there is not put back as a failure
// of the job end (gdiout keeps the fax send's answer as the job's status).
void ImgePassBeforeJobEnd(int type);
void ImgePassAfterJobEnd(int type);

}  // namespace engine
