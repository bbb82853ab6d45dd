// Viewer mode of a back-end ("/{OWVIEWER}/"): the settings files the back-end reads by bare
// name are taken from the viewer's install folder (WIN.INI [OW Viewer] InstallDir). On
// Windows the back-end rewrote its own import slots of the profile functions; here the
// platform's profile layer, which each library holds a copy of, redirects this back-end's
// calls the same way and no further, and its font metrics file (QZRPSAFM.DAT) with them. Installed once per load; a second command changes
// nothing. An empty InstallDir installs nothing (it would send the files to the root).
#include <string>

#include "engine_parts.h"
#include "engine/engine.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace engine {

std::string ViewerInstallDir() {
  char buf[256] = {};
  plat::GetProfileStr("WIN.INI", "OW Viewer", "InstallDir", "", buf, sizeof buf);
  std::string dir = plat::WinPathToLocal(buf);
  // Every separator is "/" now: a backslash left is the trail byte of a double-byte
  // character (0x95 0x5C) that ends the folder's name.
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

namespace {

void RedirectProfileApi(const Command&) {
  EngineState& st = State();
  if (st.viewer_redirect) return;
  const std::string dir = ViewerInstallDir();
  if (dir.empty()) return;
  static plat::ProfileRedirect redirect;
  redirect.dir = dir;
  redirect.string_reads = {"QZREPORT.INI", "QZRDEFLT.INI", "QZRPRMNG.INI", "QZRSRCDV.INI"};
  redirect.int_reads = {"QZREPORT.INI", "QZRDEFLT.INI", "QZRPRMNG.INI", "QZRSRCDV.INI",
                        "QZRPDFNT.INI"};
  redirect.writes = {"QZREPORT.INI"};
  redirect.opens = {"QZRPSAFM.DAT"};  // the PostScript writer's font metrics
  plat::SetProfileRedirect(&redirect);
  st.viewer_redirect = true;
}

}  // namespace

void InstallViewerRedirect() { SetVerbAction(kVerbOWVIEWER, RedirectProfileApi); }
}  // namespace engine
