// The viewer as an application starts it, for the window test: "viewer_host <document>" runs
// EmfFileViewFile; "viewer_host <document> <file>" runs EmfFileView over a parent window of
// its own, whose window procedure writes the message numbers it gets into <file>;
// "viewer_host <document> --tooltips <file>" runs EmfFileViewFile, writes the tooltip texts of
// the viewer's controls into <file> once its first page shows, each with "+" or "-" for
// enabled and "v" or "h" for visible, and closes it.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>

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
void Tooltips(GtkWidget* w, gpointer out) {
  if (gchar* t = gtk_widget_get_tooltip_text(w)) {
    *static_cast<std::string*>(out) += std::string(t) + (gtk_widget_is_sensitive(w) ? " +" : " -") +
                                       (gtk_widget_get_visible(w) ? "v" : "h") + "\n";
    g_free(t);
  }
  if (GTK_IS_CONTAINER(w)) gtk_container_forall(GTK_CONTAINER(w), Tooltips, out);
}

// Once the viewer shows its first page: its tooltips into the file, then the window closed.
gboolean WriteTooltips(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* viewer = nullptr;
  for (GList* l = windows; l; l = l->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
    if (title && std::strstr(title, "(1/")) viewer = GTK_WIDGET(l->data);
  }
  g_list_free(windows);
  if (!viewer) return G_SOURCE_CONTINUE;
  std::string texts;
  Tooltips(viewer, &texts);
  if (FILE* f = fopen(g_messages, "w")) {
    fputs(texts.c_str(), f);
    fclose(f);
  }
  gtk_window_close(GTK_WINDOW(viewer));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (argc == 2) return EmfFileViewFile(argv[1]);
  if (argc == 4 && std::strcmp(argv[2], "--tooltips") == 0) {
    if (!gtk_init_check(&argc, &argv)) return 1;
    g_messages = argv[3];
    g_timeout_add(50, WriteTooltips, nullptr);
    return EmfFileViewFile(argv[1]);
  }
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
