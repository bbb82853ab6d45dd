// The writer's module state, one per back-end that carries this writer: apart from the page
// output, so the production printer's document control (dp300_document.cc) reads it without
// reaching into the page output.
#include "ps_state.h"

namespace ps {

PsWriterState& PsState() {
  static PsWriterState state;
  return state;
}

bool IsDp300Model() { return PsState().model && PsState().model->id == kModelDp300; }

}  // namespace ps
