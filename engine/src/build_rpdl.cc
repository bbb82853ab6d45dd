// The RPDL build of the engine, carried by rpdlout: the ESC/Page build with these differences.
//
// - STD_Init runs only when the page-setting judge reports a change (always on the first
//   page: the saved size is unknown); the judge is asked where STD_Init is due.
// - "/{EJCT}/" makes the next page set the writer up and register the form again.
// - The job signal prints the banner after the job without the output test, sends nothing to
//   the writer at a printer switch, and puts the job end and the emulation switch each in a
//   document of its own outside job spool mode.
// - PM_SetDataPtrs and the form reader keep the tray as given (the writer maps every tray).
// - The form reader keeps ANK typefaces 0 to 6 (the writer's faces); 7 and above become 0.
// - Glyph images are drawn for any character code, the others than user-defined and
//   IBM-extension ones in the [TAVEL] Font0 / Font1 face at its FontWeight.
// - JPEG and PNG pictures are converted to BMPs, as the newer build's picture preparation does.
// The writer's own points (the second registration, the form store's test, the settings and
// the stored form number at PM_SetDataPtrs, the [TAVEL] keys) are rpdlout's descriptor's.
#include <cstring>

#include "engine/build.h"
#include "engine/engine.h"
#include "engine/page_setting_judge.h"
#include "engine/print_job.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "platform/profile.h"

namespace engine {
namespace {

struct Judge {
  PageRecord saved = [] {
    PageRecord p{};
    p.Size = p.Landscape = p.ReduceKind = p.Tray = -1;
    return p;
  }();
  bool duplex_changed = false;
  bool ini_read = false;
  int duplex_mode = -1;
};
Judge& J() {
  static Judge j;
  return j;
}

}  // namespace

int PageSettingChanged(int size, int orientation, int reduce, int tray) {
  Judge& j = J();
  PageRecord& page = Tables().page;
  const PageRecord& s = j.saved;
  int changed = size != s.Size || orientation != s.Landscape || reduce != s.ReduceKind ||
                tray != s.Tray || j.duplex_changed;
  if (!j.ini_read) {
    j.duplex_mode = plat::GetProfileInt("QZREPORT.INI", "TAVEL", "DuplexMode", -1);
    j.ini_read = true;
  }
  const JobOverrides& o = Job().overrides;
  if (o.duplex == -1 && j.duplex_mode == -1 &&
      (page.Duplex != s.Duplex || page.Binding != s.Binding))
    changed = 1;
  EngineLog(5, "Judg(Size=[%d,%d] Dir=[%d,%d] Mini=[%d,%d] Tray=[%d,%d] DuplexModFlg=[%d]) Result=[%d]\r\n",
            size, s.Size, orientation, s.Landscape, reduce, s.ReduceKind, tray, s.Tray,
            j.duplex_changed ? 1 : 0, changed);
  // An override of -1 is none: only a set one can differ.
  const int overrides[4] = {o.output_bin, o.staple, o.sort, o.punch};
  const int saved[4] = {s.OutputBin, s.Staple, s.Sort, s.Punch};
  for (int i = 0; i < 4; ++i)
    if (overrides[i] != -1 && overrides[i] != saved[i]) changed = 1;
  EngineLog(5, "OutputBin=[%d,%d] Staple=[%d,%d] Sort=[%d,%d] Punch=[%d,%d]", o.output_bin,
            s.OutputBin, o.staple, s.Staple, o.sort, s.Sort, o.punch, s.Punch);
  if (o.output_bin != -1) page.OutputBin = o.output_bin;
  if (o.staple != -1) page.Staple = o.staple;
  if (o.sort != -1) page.Sort = o.sort;
  if (o.punch != -1) page.Punch = o.punch;
  return changed != 0 ? 1 : 0;
}

bool JudgePageSettings() {
  const PageRecord& p = Tables().page;
  if (PageSettingChanged(p.Size, p.Landscape, p.ReduceKind, p.Tray) == 0) return false;
  J().saved = Tables().page;
  return true;
}

void ForgetSavedPageSettings() {
  PageRecord& s = J().saved;
  s.Size = s.Landscape = s.ReduceKind = s.Tray = -1;
}

void SetDuplexChanged(bool changed) { J().duplex_changed = changed; }
bool DuplexChanged() { return J().duplex_changed; }
void ResetPageSettingJudge() { J() = Judge{}; }

const EngineBuild& RpdlBuild() {
  static const EngineBuild build = [] {
    EngineBuild b = EscPageBuild();
    b.family = "rpdl";
    b.page_loop.setup_judge = JudgePageSettings;
    b.page_loop.eject_marks_new_form = true;
    b.job_signal.writer_job_end_at_switch = false;
    b.job_signal.banner_without_output_test = true;
    b.job_signal.writer_job_end_own_document = true;
    b.pm.tray_check = false;
    b.form_load.ank_typeface_limit = 7;
    b.form_load.page_tray_kept = true;
    b.glyph_font_section = "TAVEL";
    // Pictures are prepared as the newer build prepares them: JPEG and PNG become BMPs.
    b.jpeg_png_pictures = true;
    return b;
  }();
  return build;
}

}  // namespace engine
