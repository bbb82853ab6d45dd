// RPDL's page-setting judge: the page settings as they were at the last STD_Init, and whether
// a batch's page differs from them enough to send STD_Init again (RpdlBuild's
// page_loop.setup_judge). One copy per loaded back-end.
#pragma once

namespace engine {

// 1 when the paper size, orientation, reduce mode or tray differs from the saved copy, or a
// DUPL changed the duplex mode, or (without a DUPL override and with [TAVEL] DuplexMode -1)
// the page's duplex mode or margin differs, or a job override (OBIN, STAP, SORT, PNCH) differs
// from the saved value; else 0. Copies the job overrides into the current page record.
int PageSettingChanged(int size, int orientation, int reduce, int tray);
// The judge as the page loop asks it: on a change the whole page record becomes the saved
// copy (so STD_Init follows).
bool JudgePageSettings();
// The printer was reset ("/{EJCT}/"): size, orientation, reduce mode and tray unknown.
void ForgetSavedPageSettings();
// A DUPL that changed the duplex mode; STD_Init clears it.
void SetDuplexChanged(bool changed);
bool DuplexChanged();
// The saved copy and the DuplexMode read once, as at load.
void ResetPageSettingJudge();

}  // namespace engine
