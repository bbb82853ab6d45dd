// The page-level calls of printapi: test print, print-position adjustment, free command texts,
// copies, page-part selection, stacking, sequence data lines and the status query.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// "/{TEST}/": one page of generated test data.
int KyTest(int handle);
// "/{COPY n}/": copies of every later page.
int KyCopy(int handle, int copies);
// "/{ADJT x y}/": print-position adjustment in form units.
int KyAdjust(int handle, int x, int y);
// "/{SLSP mask}/": one "0" or "1" per page part; blanks and tabs are left out.
int KyPage(int handle, const char* parts);
// The text itself: a command text or a data line (at most 510 bytes).
int KyComout(int handle, const char* text);
// The last status (-1, which it also becomes, for a wrong handle).
int KyGetStatus(int handle);
// Reloads form, then "/{ADJT x y}/" (KyAdjustd) or "/{ADJM x y}/" (KyAdjustm).
int KyAdjustd(int handle, const char* form, int x, int y);
int KyAdjustm(int handle, const char* form, int x, int y);
// One data line in sequence mode.
int KySeqOut(int handle, const char* text);
// "/{STKM 1}/": later pages are stacked.
int KyStack(int handle);
// "/{STKP 1 999}/", "/{STKD}/", "/{STKM 0}/": the stack printed part by part and emptied.
int KyStackOut(int handle);

#ifdef __cplusplus
}
#endif
