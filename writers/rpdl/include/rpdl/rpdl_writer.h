// The RPDL writer (400 dpi, or 240 with [TAVEL] Density): its operation table for the engine
// and the pieces the tests drive on their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/writer.h"

namespace rpdl {

// The writer's operation table (rpdlout's descriptor names it).
const engine::WriterOps& RpdlWriterOps();

// Forgets the settings read at the back-end start and the job state.
void ResetRpdlWriter();

// The printer device of a logical tray ([RPDL] PaperDev0..31 of QZRSRCDV.INI; the tray itself
// past the keys read).
int GetPaperSource(int tray);

// Run compression of image bytes: a literal, a repeat of it marks a run, then its length.
std::vector<uint8_t> CompressImageRuns(const uint8_t* src, size_t n);

// One raster image at (x, y) in 1/400 inch, its rows in blocks (the engine's raster blocks).
void Pctl_ImagePut(int x, int y, int w, int h, uint8_t** blocks, int count, int last_bytes,
                   int block_bytes);

// The job-definition user id: HHMMSS and a count within that second.
std::string NextUserId();

// --- The back-end's points of the engine build (rpdlout's descriptor) ----------------------
// AllocInitialize: the [TAVEL] keys read at every form load.
void ReadFormSettings();
// InitPrinter, after the print buffer: AdjustPercent and the form-store keys.
void ReadInitSettings();
// Before a batch that did not register the form: the job's preload has run and the form has
// no stored number.
bool RegisterAgain();
// TEST with the form store on the hard disk ("/{FRMW}/"): registration only; and the store
// state right after that registration.
bool TestRegistersOnly();
void TestRegistered();
// PM_SetDataPtrs: the settings read again and the stored page's form number looked up.
void StoredPageSet(const char* form_name);
// After the engine's job signal: the form-store state reset at the job start, the preload
// list released at the job end.
void AfterJobSignal(int type);
// The build with the page-loop points of the forms the printer stores (the second
// registration, the form store's test, the stored page's number): rpdlout's, and the test
// back-end's RPDL row.
engine::EngineBuild WithStoreForms(engine::EngineBuild build);
// The back-end's own actions of engine verbs (READ: the stored form number first).
const engine::VerbOverride* RpdlVerbOverrides(int* count);
// Its own verbs: the forms the printer stores and the printer's disk.
const engine::BackendVerb* RpdlVerbs(int* count);
// The exports SetPrinterKind, SetPrinterGroupName and PreLoadForm.
void SetPrinterKindEntry(int kind);
void SetPrinterGroupNameEntry(const char* name);
void PreLoadFormEntry(const char* form, int cache);

}  // namespace rpdl
