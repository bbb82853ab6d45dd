// The variants of an engine routine that a build's slot names (engine/build.h).
#pragma once
#include <cstdint>

namespace engine {

enum class Variant : uint8_t {
  // The reference build's routine (xeroxout's, and the base of every other).
  kReference,
  // The newer build's (the LIPS family): the writer's page brackets. BatchOutput and TestPrint
  // open the writer with STD_Init, FormRegistStart and Page_Start(0) as the job asks and never
  // call STD_End; the job signal closes the page (Page_End(0), BatchEnd, the banner after the
  // job) before the writer's job end; the stack output frames its pages with the brackets.
  kNewer,
  // The ESC/Page build's: STD_Init and FormRegistStart in every batch's own document; the
  // writer's job end only for a job with output, after the banner; the stack output a
  // document of its own in every spool mode, with no writer job end; a stored page keeps the
  // form name of the last READ; the PostScript writer's verbs accepted, doing nothing.
  kEscPage,
  // The screen writers' (pdfout, gdiout): StackOutputFirst a document in every spool mode,
  // STD_Init for the page, STD_End once after its parts and copies, then the document end;
  // their verbs (an eject without a sheet, RIDC, PVSP).
  kScreen,
  // The dot family's verbs: STKM, STKD, XATR and DEJT accepted, doing nothing; "/{FEED a,b}/"
  // the writer's paper feed.
  kDot,
  // The dot printers' (pr201out, escpout): the dot family's rows, and BIND accepted, doing
  // nothing.
  kDotPrinter,
};

}  // namespace engine
