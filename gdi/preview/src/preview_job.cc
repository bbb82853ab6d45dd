// The preview's part of the job: storing pages that are not shown, and the work files' end.
// The settings are read where they are used, with the keys printapi writes when it switches
// the preview on ([Emulate] DispToScreen, MultiPage, FieldTemp, ColorTemp).
#include <unistd.h>

#include <string>

#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/status.h"
#include "gdipreview/page_store.h"
#include "gdipreview/preview.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace preview {

namespace {

constexpr int kStatusStored = 80;  // the page was stored without being shown
constexpr int kStatusPrint = 77;

std::string Emulate(const char* key) {
  return plat::ProfileString("QZREPORT.INI", "Emulate", key);
}
bool IsFalse(const std::string& v) { return plat::SjisEqualNoCase(v, "False"); }
bool IsTrue(const std::string& v) { return plat::SjisEqualNoCase(v, "True"); }

PageStore& Store() {
  static PageStore store;
  return store;
}

}  // namespace

void ScreenPageEnd() {
  if (!IsFalse(Emulate("DispToScreen"))) return;  // shown: the window's part
  engine::State().status = kStatusStored;
  engine::LinkProc();
  if (!IsTrue(Emulate("MultiPage"))) return;
  PageStore& s = Store();
  s.SetPath(Emulate("FieldTemp"), engine::State().max_field_len);
  int n = s.Append(engine::State().forms_read, false);
  engine::EngineLog(7, "<SavePreviewPage> PageCnt=[%d]\r\n", n);
}

void ScreenJobEnd() {
  const bool print = (engine::EngineStatus() & 0xFF) == kStatusPrint && engine::EngineStatus() > 0;
  PageStore& s = Store();
  if (print) s.WriteIndex();
  s.Close(print);
  std::string colour = Emulate("ColorTemp");
  if (!print && !colour.empty()) unlink(colour.c_str());
}

int StoredPages() { return Store().pages(); }

}  // namespace preview
