// Print-position adjustment: the ADJT, ADJM, ADJ2 and ADM2 verbs, storing an adjustment in
// the form file's Page line, a per-form ".ADJ" file or one common adjust file, and reading
// a stored adjustment back when a form's Page line is read.
#pragma once
#include <string>

#include "engine/tables.h"

namespace engine {

// [Printer] PrintAdjustMethod (0 form file, 1 per-form file, 2 common file) and, for 2,
// PrintAdjustFullPath and PrintAdjustFile; read once per load.
void ReadPrintAdjustSettings();
// Installs the four verbs and the Page-line hook (by FillEngineServices; tests that reset the
// interpreter's actions call it again).
void InstallPrintAdjust();
struct Command;
// The adjustment verbs: (x, y) in 1/400 inch, or 0.1 mm with millimetres. store (ADJT, ADJM):
// the difference is also kept where [Printer] PrintAdjustMethod says (SavePrintAdjust);
// without it only the running job's page adjustment changes.
void PrintAdjustVerb(const Command& cmd, bool millimetres, bool store);
// Stores the adjustment after ADJT / ADJM: 1 done, 0 failed (status -23 or -33 set).
int SavePrintAdjust();
// Methods 1 and 2: old stored value (or the Page adjust) plus the difference. Returns 1.
int SavePrintAdjustFile();
// The stored adjustment of the form at form_path into page (methods 1 and 2): 1 when a
// stored value was found, else 0 and the page keeps its values.
int ReadPrintAdjust(const char* form_path, PageRecord* page);
// The form reader's hook at a Page line (installed at load): ReadPrintAdjust of the form
// file being read.
void ReadPrintAdjustAtPage(PageRecord* page);

// The writer's unprintable top margin in 1/400 inch (0 until its printer set-up says), which
// builds with FormLoadVariant::adjust_less_base_clip take out of the vertical adjustment.
void SetBaseClipOffset(int32_t offset);
int32_t BaseClipOffset();

// Path pieces as the adjust files name them: drive "C:", folder up to the last "\" or "/",
// base name up to the last ".", extension from it. Double-byte aware.
struct FormPathParts {
  std::string drive, folder, name, ext;
};
FormPathParts SplitFormPath(const std::string& path);
// The local path a file of the adjust family is written or read at: an existing file is
// found without regard to case, else its folder is and the name is kept as given.
std::string AdjustLocalPath(const std::string& path);

}  // namespace engine
