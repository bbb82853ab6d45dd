// The writer's module state, one per back-end that carries this writer: apart from the page
// output, so the production printer's document control (dp300_document.cc) reads it without
// reaching into the page output.
#include "ps_state.h"

namespace ps {

PsWriterState& PsState() {
  static PsWriterState state;
  return state;
}

bool IsDp300Model() {
  const PsWriterState& s = PsState();
  return s.params.jobTicket && s.model && s.model->id == kModelDp300;
}

bool DeviceOptions() { return PsState().params.deviceOptions; }

}  // namespace ps
