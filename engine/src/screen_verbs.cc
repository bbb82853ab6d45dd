// The verbs of the screen back-ends' builds (engine/screen_verbs.h).
#include "engine/screen_verbs.h"

#include <cstdlib>

#include "engine/engine.h"
#include "engine/print_manager.h"
#include "engine/status.h"
#include "engine/tables.h"

namespace engine {

namespace {
bool g_preview_spool = false;
}  // namespace

// A field index outside the table counts as RpCnt 0. With RpCnt 3 and repeat_offset 2, argument 6
// passes (4 > 4 is false) and 7 sets status -1.
void RepeatIndexCheck(const Command& cmd) {
  const EngineState& st = State();
  if (cmd.args.empty() || st.overflow_p == 0) return;
  const Table<FieldRecord>& fields = Tables().field;
  int f = st.current_field;
  int rp = fields.rec && f >= 0 && f < fields.count ? fields.rec[f].RpCnt : 0;
  if (atoi(cmd.args[0].c_str()) - st.repeat_offset > rp + 1) State().status = -1;
}

// Any argument count but one leaves the flag as it was. Turning it on swaps in 0 and puts the
// returned value back, unless that was -1: then the 0 stays.
void PreviewSpoolVerb(const Command& cmd) {
  if (cmd.args.size() != 1) return;
  g_preview_spool = atoi(cmd.args[0].c_str()) != 0;
  if (!g_preview_spool) return;
  int before = PmSwapUse(0);
  if (before != -1) PmSwapUse(before);
}

bool PreviewSpool() { return g_preview_spool; }

// The previewer's print answer: the job end leaves it for the application.
constexpr int kPreviewPrint = 77;

// Status 77 is kept, since ImgePassAfterJobEnd tests for it to skip its pass.
void ImgePassBeforeJobEnd(int type) {
  if (type == 1 && EngineStatus() != kPreviewPrint) ResetEngineStatus();
}

// A nonzero status from before the pass overwrites whatever From1A left; after 0, the pass's own
// status stands.
void ImgePassAfterJobEnd(int type) {
  if (type != 1) return;
  int before = EngineStatus();
  if (before == kPreviewPrint) return;
  char imge[] = "/{IMGE}/";
  From1A(8, imge);
  if (before != 0) State().status = before;
}

}  // namespace engine
