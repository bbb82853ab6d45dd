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
};

// Sets the parameters (tests of other PostScript printers; the defaults are xeroxout's).
void SetPsWriterParams(const PsWriterParams& params);
// The operations of this writer, with the verbs it acts on ("/{DEJT}/", "/{XATR ").
const engine::WriterOps& PsWriterOps();
// InitPrinterXXXX: model row, DP300 settings, the picture output.
int InitPrinterPS();
// The back-end's QR step of a repeated copy (PsQRCodeField for the copy being laid out).
void PsQrCopyStep();
// Forgets every state of one load (tests that run several jobs in one process).
void ResetPsWriter();

}  // namespace ps
