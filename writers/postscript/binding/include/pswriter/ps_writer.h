// The PostScript writer as the engine sees it: the writer-interface table a back-end puts in
// its descriptor, and the parameters by which the back-ends that carry this one writer differ.
#pragma once

namespace engine {
struct WriterOps;
}

namespace ps {

struct PsWriterParams {
  // xeroxout: whatever "/{SPEC " names, the DP300 row is used (the job ticket is always on).
  // A back-end for other PostScript printers keeps the row the lookup found.
  bool alwaysDp300 = true;
  // The DP300 row writes the production printer's job ticket, with its temporary file, its
  // per-page attribute check and its image shift. Off (psout): every line goes straight to
  // the print buffer and the DP300 row is a model like the others.
  bool jobTicket = true;
  // psout's job level: the models' DSC level and page-device options (copies, trays, media
  // colour, bins, duplex, binding shift, the ORVEX8000 and LBP-1060 sets, the PJL wrapper),
  // the setup's policies, the field painter before the pictures, and colour on the models
  // that print it. Off: the setup and page setup of the production printer.
  bool deviceOptions = false;
};

// Sets the parameters (tests of other PostScript printers; the defaults are xeroxout's).
void SetPsWriterParams(const PsWriterParams& params);
// The operations of this writer, with the verbs it acts on ("/{DEJT}/", "/{XATR ").
const engine::WriterOps& PsWriterOps();
// InitPrinterXXXX: model row, DP300 settings, the picture output.
int InitPrinterPS();
// The back-end's QR step of a repeated copy (PsQRCodeField for the copy being laid out).
void PsQrCopyStep();
// psout's descriptor: whether the engine makes the current page's copies (false when the
// page-device NumCopies does) and the ruling widths of the field painter (1/400 inch).
bool PsEngineMakesCopies();
int PsPaintEdgeWidth(int width, int direct);
// The colour hooks of the drawing steps: the palette number of a colour row on the page part
// being printed (-1 without colour), its "r g b" text, and a tint of it towards white.
int GetPsColorIndex(int row);
const char* GetPsColorString(int palette);
const char* TintColorString(int palette, int tint);
// Forgets every state of one load (tests that run several jobs in one process).
void ResetPsWriter();

}  // namespace ps
