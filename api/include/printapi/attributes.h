// The attribute and calculation calls of printapi: per-occurrence field attributes, reading
// one back, the formula library choice and the page numbers of the formulas.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// "/{ATTR field,text}/": text is "item=value,..." (items and ranges as the engine checks them).
int KyAttribute(int handle, const char* field, const char* text);
// "/{ATTN field,repetition,text}/": the same for one repetition (1-based) of the field.
int KyAttributen(int handle, const char* field, int repetition, const char* text);
// The attribute item of field as text into out (256 bytes).
int KyGetAttribute(int handle, const char* field, const char* item, char* out);
// 0 calclib (doubles), 1 calcmpl (decimal); kept for later back-end loads.
int KySetCalcMode(int handle, int choice);
// Runs "Page(page,count)" in the back-end's formula library.
int KySetPageCount(int handle, int page, int count);

#ifdef __cplusplus
}
#endif
