// The linearizer (fast web view): rewrites a finished PDF file of this writer so that the
// first page and everything it needs come first, behind a linearization dictionary, a
// first-page cross-reference section and the primary hint stream. The new file is written
// beside the old one and renamed into place, so the old file stays whole on every failure.
#pragma once

namespace pdf {

// Results of PdfLinearize; callers use only the sign.
enum PdfLinearizeResult {
  kLinOk = 0,
  kLinCannotOpen = -1,          // the file cannot be opened for reading
  kLinNoStartxref = -2,         // "startxref" not found near the end
  kLinNoTrailer = -3,           // the cross-reference section or its trailer is unreadable
  kLinNoRoot = -4,              // the trailer names no Catalog or no information object
  kLinNoPages = -5,             // the Catalog names no Pages or no Outlines object
  kLinBadPageCount = -6,        // no page, or /Count differs from the /Kids references
  kLinCannotCreate = -7,        // the new file cannot be created beside the old one
  kLinOnePage = -9,             // /Count is 1 or less: nothing to put ahead, the file stays
  kLinWriteFailed = -10,        // a write or the rename failed (the old file stays)
  kLinAlreadyLinearized = -11,  // the file begins with a linearization dictionary
  kLinBadObject = -12,          // an object is not where the cross-reference section says
};

// path: the finished, closed PDF file. 0 when it was replaced by its linearized form; a
// negative PdfLinearizeResult otherwise, the file then unchanged (a file of one page is left
// as written: kLinOnePage).
int PdfLinearize(const char* path);

}  // namespace pdf
