// The viewer as an application starts it, for the window test: "viewer_host <document>" runs
// EmfFileViewFile; "viewer_host <document> <file>" runs EmfFileView over a parent window of
// its own, whose window procedure writes the message numbers it gets into <file>.
#include <gtk/gtk.h>

#include <cstdio>

#include "emfviewer/emfviewer.h"

namespace {
const char* g_messages = nullptr;

intptr_t ParentProc(void*, unsigned message, uintptr_t wparam, intptr_t lparam) {
  if (FILE* f = fopen(g_messages, "a")) {
    fprintf(f, "0x%X %lu %ld\n", message, static_cast<unsigned long>(wparam),
            static_cast<long>(lparam));
    fclose(f);
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (argc == 2) return EmfFileViewFile(argv[1]);
  if (!gtk_init_check(&argc, &argv)) return 1;
  g_messages = argv[2];
  GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(parent), "viewer parent");
  g_object_set_data(G_OBJECT(parent), EMFVIEWER_WINDOW_PROC, reinterpret_cast<void*>(ParentProc));
  gtk_widget_show(parent);
  int r = EmfFileView(parent, argv[1]);
  // The parent is usable again once the viewer has ended.
  if (FILE* f = fopen(g_messages, "a")) {
    fprintf(f, "sensitive %d\n", gtk_widget_get_sensitive(parent) ? 1 : 0);
    fclose(f);
  }
  gtk_widget_destroy(parent);
  return r;
}
