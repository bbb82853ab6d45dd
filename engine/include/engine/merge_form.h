// Merge forms: ADFR names forms whose fixed objects (lines, boxes, texts) are laid over the
// next form read. The list applies to one read only.
#pragma once

namespace engine {

// Adds a form to the list: 1, or 0 when the file cannot be read or memory runs out
// (status set).
int StoreMergeForm(const char* name);
// Run at the end of every successful read: loads each listed form, reads the main form
// again and appends the listed forms' objects. 1 done or nothing to do, 0 failed (-10).
int MergeForm(const char* main_form);
void FreeMergeForm();
// Forms in the list (tests).
int MergeFormCount();

// Installs the ADFR verb and the form reader's merge hook (by FillEngineServices).
void InstallMergeForm();

}  // namespace engine
