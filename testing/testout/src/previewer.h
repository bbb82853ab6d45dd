// The test back-end standing in for the previewer: loaded under the previewer's name with
// PAXMERE_TESTOUT_PREVIEW naming a script file, it prints nothing and answers each shown
// page end from the script, and on a print answer writes the print-flag and field files the
// print API reads back (see previewer.cc).
#pragma once

namespace testout {

// Decided at load from the library's own name and the environment.
void SetPreviewerRole(const char* loaded_path);
bool PreviewerRole();
// A page was composed (Page_Out): captures its field data; the next GetStatus answers.
void PreviewerPage();
// The job end of a collected preview: the next GetStatus answers.
void PreviewerJobEnd();
// At GetStatus: puts the due answer into the engine status.
void PreviewerAnswer();

}  // namespace testout
