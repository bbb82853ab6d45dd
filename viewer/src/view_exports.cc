// The viewer's exports. The window runs modally on the caller's thread; without a display
// nothing is shown and the call answers at once. Nothing thrown leaves an export.
#include <gtk/gtk.h>

#include "emfviewer/emfviewer.h"
#include "platform/export.h"
#include "platform/log.h"
#include "platform/window.h"
#include "viewer_window.h"

extern "C" PAXMERE_EXPORT int EmfFileViewFlg(const char* path, int print_flag, void* parent) {
  try {
    if (!plat::ui::Init()) {
      plat::Log("[emfviewer] no display: the viewer is not shown", 1);
      return 0;
    }
    // Only a widget can be a parent; anything else is taken as none.
    if (parent && !GTK_IS_WIDGET(parent)) parent = nullptr;
    if (parent) gtk_widget_set_sensitive(GTK_WIDGET(parent), FALSE);
    {
      emfv::EmfViewerDialog viewer(path ? path : "", (print_flag & 0xFF) != 0, parent);
      viewer.Run();
    }
    if (parent) gtk_widget_set_sensitive(GTK_WIDGET(parent), TRUE);
  } catch (...) {
    plat::Log("[emfviewer] the viewer failed", 1);
  }
  return 0;
}

extern "C" PAXMERE_EXPORT int EmfFileViewFile(const char* path) {
  return EmfFileViewFlg(path, 1, nullptr);
}

extern "C" PAXMERE_EXPORT int EmfFileView(void* parent, const char* path) {
  return EmfFileViewFlg(path, 1, parent);
}
