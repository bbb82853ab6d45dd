// Page stacking: in stack mode ("/{STKM 1}/" on a form of more than one page part) every
// finished page is stored in a numbered stack file instead of being printed; "/{STKP from to}/"
// prints the stored pages part by part (all pages of part 1, then all of part 2, ...) and
// "/{STKD}/" deletes them. The stack lives in files and in QZREPORT.INI [Stack], so it
// survives the process.
//
// One routine serves every back-end: what a build does differently (which document and writer
// steps frame the output) it states in StackOutputParams, its EngineBuild's `stack`
// (engine/build.h).
#pragma once
#include <string>
#include <vector>

#include "engine/variant.h"

namespace engine {

struct StackOutputParams {
  // The slot of StackOutput: kReference (the data below), kNewer (the writer's page brackets:
  // a spool document of its own in every spool mode, no STD_End; it opens the writer with
  // STD_Init, FormRegistStart and Page_Start(0) and at its end closes the page (Page_End(0),
  // BatchEnd) and the document outside job spool mode; in job spool mode the writer's job
  // stays open for the job end to close) or kEscPage (a spool document of its own in every
  // spool mode, StartDocument first, the document end last).
  Variant output = Variant::kReference;
  // The slot of StackOutputFirst: kReference (STD_End after each part, D_JobEnd(1) and
  // EndDocument in job spool mode), kNewer (after STD_Init and FormRegistStart for the first
  // stacked page, Page_End(0), BatchEnd and the document end in every spool mode, no
  // D_JobEnd, no STD_End), kEscPage (a document of its own in every spool mode, no writer job
  // end) or kScreen (StartDocument always, the writer's STD_Init again after the first page's
  // set-up, the slots restored from the input slots for each copy round and part,
  // FormRegistEnd after each round, STD_End and document_end once at the end).
  Variant first = Variant::kReference;
  // StackOutput: StartDocument before the first page (in job spool mode), as the engine does.
  bool start_document = true;
  // StackOutput: the writer's STD_End after every page; false: once, after the last page.
  bool std_end_per_page = true;
  // StackOutput: the build's document end (document_end) after the last page, and when a
  // stack file cannot be opened. Off: the engine flushes the print buffer in job spool mode.
  bool end_document = false;
  // The document end both routines call; null: the engine's EndDocument.
  void (*document_end)() = nullptr;
  // The last step of both routines in every variant: the newer build drops the colour rows the
  // stacked pages added (TrimColorIndex); colour ESC/Page and psout trim them without page
  // brackets. Null: nothing.
  void (*after_output)() = nullptr;
  // "/{STKP from to}/" that stopped at a page file it could not read (the pages before it
  // are output) sets this status; 0: it ends quietly.
  int unreadable_file_status = 0;
};

// The reference build's (all defaults).
const StackOutputParams& EngineStackBuild();

// Installs the verbs STKM, STKP, STKD and the stack services (by FillEngineServices; tests that
// replace every verb action call it again).
void InstallStack();
// Stores the current page (page end in stack mode).
void StackPage();
// Prints stacked pages from..to, part by part.
void StackOutput(int from, int to);
// The same; false when it stopped at a stack file it could not read.
bool StackOutputPages(int from, int to);
// Prints the enabled parts of the page just stacked ([Stack] Print1 "ON").
void StackOutputFirst();
// Deletes stack files 1..StackCount and sets StackCount to 0.
void StackDelete();
// Free bytes of the file system that holds path (-1 when unknown).
double GetDiskFreeBytes(const std::string& path);

// The stack file format. One line per data slot, the slot's text and LF. A text holding LF,
// CR or 0x7F keeps every byte: those bytes are written as 0x7F followed by 'n', 'r' or 0x7F
// (0x7F is neither a Shift-JIS lead nor trail byte, so ordinary text is written unchanged).
std::string EncodeStackLine(const std::string& text);
// The slot texts of a stack file's bytes (a last line without LF counts).
std::vector<std::string> DecodeStackFile(const std::string& bytes);
// "PAGESTK.nnn" in dir, as a local path; with a tag, "PAGESTK.nnn.<tag>".
std::string StackFilePath(const std::string& dir, int number, const std::string& tag = "");

// The stack of this job: the number of pages stacked, and the path of stacked page number
// ("" for a page that is not stacked). Stack files belong to the job that wrote them: their
// names carry a tag of this process and the stack count is kept here, so two processes
// stacking in one folder with one settings file never read each other's pages.
int StackedPages();
// A stack nobody printed or deleted, as the back-end's unloading leaves it: files removed, no
// stack.
void DropStack();
std::string StackedPagePath(int number);

}  // namespace engine
