// What each engine part installs in the engine's tables (services, verb actions), called
// only by FillEngineServices (engine_state.cc), which wires the parts in one place.
#pragma once
#include <string>

namespace engine {

void InstallPageOutput();      // page_output.cc: BatchOutput, TEST
void InstallPrintBuffer();     // print_buffer.cc: the job signal, the job verbs
void InstallPrintManager();    // print_manager.cc: the print manager's steps, LQTP
void InstallComout();          // comout.cc: the Comout stream
void InstallGaiji();           // gaiji.cc: SFNT and its font map
void InstallPictureFiles();    // pictures_files.cc: the temporary pictures
void InstallViewerRedirect();  // viewer_redirect.cc: OWVIEWER
// WIN.INI [OW Viewer] InstallDir as a local folder, without a trailing separator ("" unset).
std::string ViewerInstallDir();

// The rows of the verb table variants (FamilyVerbs, engine_state.cc).
struct VerbOverride;
const VerbOverride* EscPageVerbRows(int* count);  // build_escpage.cc
const VerbOverride* ScreenVerbRows(int* count);   // build_screen.cc
const VerbOverride* DotVerbRows(int* count);      // build_dot.cc
const VerbOverride* DotPrinterVerbRows(int* count);  // build_dot.cc

}  // namespace engine
