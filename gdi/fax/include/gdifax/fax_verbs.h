// The fax verbs of gdiout and its fax steps in the printer job (gdi/fax).
#pragma once

namespace engine {
struct Command;
}

namespace gdiout {

void FaxFrom(const engine::Command& cmd);      // FAXF
void FaxDear(const engine::Command& cmd);      // FAXD
void FaxSend(const engine::Command& cmd);      // FAXS
void FaxEnd(const engine::Command& cmd);       // FAXE
void FaxStatus(const engine::Command& cmd);    // FSTS
void FaxEndMyTalk(const engine::Command& cmd); // ENDFAX
void FaxPress(const engine::Command& cmd);     // SDFP
void PcFaxVerb(const engine::Command& cmd);    // PCFS, PCFD, PCFL, PCFE
// Start_End_Signal: 0 clears the sent mark, 1 sends a job that has not been sent.
void FaxJobSignal(int type);
// Installs the job steps (connect, disconnect, the stopped PC-FAX set-up) in the writer.
void InstallFaxHooks();

}  // namespace gdiout
