// What libgdiout.so's descriptor (backends/gdiout) names beside the writer's operation table:
// the engine's GDI build with this writer's steps, the verbs the back-end adds past the
// engine's 72 and its own actions of engine verbs, its printer set-up and its step after the
// job signal. The actions live beside what they drive (gdi_verbs.cc); the fax verbs are
// gdi/fax's.
#pragma once

namespace engine {
struct BackendVerb;
struct EngineBuild;
struct VerbOverride;
}  // namespace engine

namespace gdi {

const engine::EngineBuild& GdiOutBuild();
// The verb tables, in matching order, with their row counts.
const engine::BackendVerb* GdiVerbs(int* count);
const engine::VerbOverride* GdiVerbOverrides(int* count);
// InitPrinter: the print button's setting; 1.
int GdiInitPrinter();
// Start_End_Signal: the job end's "/{IMGE}/" pass, then the fax-server send of a job without
// SDFP.
void GdiAfterJobSignal(int type);
// The print manager is kept out of the job: the preview-spool flag (PVSP) is set and the job
// was set up for the screen (the output counts as the printer until the first STD_Init).
bool GdiPrintManagerKeptOut();

}  // namespace gdi
