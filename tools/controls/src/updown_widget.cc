// The numeric edit's GTK widget (see updown_widget.h). Its state hangs on the outer box and
// goes with it.
#include "controls/updown_widget.h"

#include <cstring>

namespace controls {
namespace {

struct UpDownState {
  const UpDownRules* rules = nullptr;
  GtkWidget* entry = nullptr;
  bool setting = false;  // the program writes the text: no typing filter
};

UpDownState* StateOf(GtkWidget* edit) {
  return static_cast<UpDownState*>(g_object_get_data(G_OBJECT(edit), "updown"));
}

void Put(UpDownState& s, const std::string& text) {
  s.setting = true;
  gtk_entry_set_text(GTK_ENTRY(s.entry), text.c_str());
  s.setting = false;
}

// A step works on the text as it would stand after the fallback (an emptied edit steps from
// its default), then puts the caret at the end.
void Step(UpDownState& s, bool up) {
  std::string text = UpDownFallback(*s.rules, gtk_entry_get_text(GTK_ENTRY(s.entry)));
  Put(s, UpDownStep(*s.rules, text, up));
  gtk_editable_set_position(GTK_EDITABLE(s.entry), -1);
}

void InsertText(GtkEditable* e, const char* text, int len, int*, gpointer data) {
  if (static_cast<UpDownState*>(data)->setting) return;
  if (len < 0) len = static_cast<int>(strlen(text));
  for (int i = 0; i < len; ++i)
    if (!UpDownAcceptsChar(static_cast<unsigned char>(text[i]))) {
      gtk_widget_error_bell(GTK_WIDGET(e));
      g_signal_stop_emission_by_name(e, "insert-text");
      return;
    }
}

// The text a paste would leave: the clipboard's text in place of the selection, or at the caret.
void PasteClipboard(GtkEntry* e, gpointer) {
  gchar* clip = gtk_clipboard_wait_for_text(gtk_widget_get_clipboard(GTK_WIDGET(e), GDK_SELECTION_CLIPBOARD));
  std::string text = gtk_entry_get_text(e);
  int start = 0, end = 0;
  if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(e), &start, &end))
    start = end = gtk_editable_get_position(GTK_EDITABLE(e));
  gchar* head = g_utf8_substring(text.c_str(), 0, start);
  gchar* tail = g_utf8_substring(text.c_str(), end, g_utf8_strlen(text.c_str(), -1));
  std::string next = std::string(head) + (clip ? clip : "") + tail;
  g_free(head);
  g_free(tail);
  g_free(clip);
  if (!IsUpDownNumber(next)) {
    gtk_widget_error_bell(GTK_WIDGET(e));
    g_signal_stop_emission_by_name(e, "paste-clipboard");
  }
}

gboolean KeyPress(GtkWidget*, GdkEventKey* k, gpointer data) {
  bool up = k->keyval == GDK_KEY_Up || k->keyval == GDK_KEY_KP_Up;
  bool down = k->keyval == GDK_KEY_Down || k->keyval == GDK_KEY_KP_Down;
  if (!up && !down) return FALSE;
  Step(*static_cast<UpDownState*>(data), up);
  return TRUE;  // the arrow keys go no further (no focus move)
}

gboolean FocusOut(GtkWidget* entry, GdkEvent*, gpointer data) {
  auto& s = *static_cast<UpDownState*>(data);
  std::string text = gtk_entry_get_text(GTK_ENTRY(entry));
  if (!IsUpDownNumber(text)) Put(s, UpDownDefaultText(*s.rules));
  return FALSE;
}

void ArrowClicked(GtkButton* b, gpointer data) {
  Step(*static_cast<UpDownState*>(data), g_object_get_data(G_OBJECT(b), "up") != nullptr);
}

}  // namespace

GtkWidget* UpDownEditNew(const UpDownRules* rules, int width_chars, int button_width) {
  auto* s = new UpDownState{rules, gtk_entry_new(), false};
  GtkWidget* edit = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  g_object_set_data_full(G_OBJECT(edit), "updown", s, [](gpointer p) { delete static_cast<UpDownState*>(p); });
  gtk_entry_set_width_chars(GTK_ENTRY(s->entry), width_chars);
  gtk_entry_set_activates_default(GTK_ENTRY(s->entry), TRUE);
  gtk_box_pack_start(GTK_BOX(edit), s->entry, FALSE, FALSE, 0);
  g_signal_connect(s->entry, "insert-text", G_CALLBACK(InsertText), s);
  g_signal_connect(s->entry, "paste-clipboard", G_CALLBACK(PasteClipboard), s);
  g_signal_connect(s->entry, "key-press-event", G_CALLBACK(KeyPress), s);
  g_signal_connect(s->entry, "focus-out-event", G_CALLBACK(FocusOut), s);

  // Small arrows: the toolkit's button padding would make each one a full button high.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      css, "* { min-height: 0px; min-width: 0px; padding: 0px; font-size: 7px; }", -1, nullptr);
  GtkWidget* arrows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  for (bool up : {true, false}) {
    GtkWidget* b = gtk_button_new_with_label(up ? "\xE2\x96\xB4" : "\xE2\x96\xBE");  // ▴ ▾
    gtk_widget_set_can_focus(b, FALSE);
    // Above the programs' own styles, on the button and its label alike.
    for (GtkWidget* w : {b, gtk_bin_get_child(GTK_BIN(b))})
      gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(css),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    gtk_widget_set_size_request(b, button_width, 9);
    if (up) g_object_set_data(G_OBJECT(b), "up", b);
    g_signal_connect(b, "clicked", G_CALLBACK(ArrowClicked), s);
    gtk_box_pack_start(GTK_BOX(arrows), b, FALSE, FALSE, 0);
  }
  g_object_unref(css);
  gtk_box_pack_start(GTK_BOX(edit), arrows, FALSE, FALSE, 0);
  return edit;
}

GtkWidget* UpDownEditEntry(GtkWidget* edit) { return StateOf(edit)->entry; }

std::string UpDownEditText(GtkWidget* edit) {
  UpDownState& s = *StateOf(edit);
  return UpDownFallback(*s.rules, gtk_entry_get_text(GTK_ENTRY(s.entry)));
}

void UpDownEditSetText(GtkWidget* edit, const std::string& text) { Put(*StateOf(edit), text); }

void UpDownEditStep(GtkWidget* edit, bool up) { Step(*StateOf(edit), up); }

}  // namespace controls
