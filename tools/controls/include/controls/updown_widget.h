// The numeric edit as a GTK widget, the one both programs show: an entry with a spin button of
// two small arrows beside it (they never take the focus). It drops a typed character that is
// no part of a number with a bell, refuses with a bell a paste that would leave no number,
// steps with the arrows and with the Up and Down keys, and writes its default text when the
// focus leaves it holding no number. What is typed stays while it is typed, so a number typed
// over a selected one replaces it (the toolkit deletes the selection first, which would
// otherwise fall back at once). The entry's "changed" signal tells every change.
#pragma once
#include <gtk/gtk.h>

#include <string>

#include "controls/updown_edit.h"

namespace controls {

// rules are read at every step and must outlive the widget (the caller may change them, say a
// bound, while the edit is shown). width_chars: the entry's width; button_width in pixels.
GtkWidget* UpDownEditNew(const UpDownRules* rules, int width_chars, int button_width);
// The entry inside, for its signals and the focus.
GtkWidget* UpDownEditEntry(GtkWidget* edit);
// The edit's number: its text, or the default text while the text is no number.
std::string UpDownEditText(GtkWidget* edit);
// Shows text as it is (a number the program holds, even one a user could not type).
void UpDownEditSetText(GtkWidget* edit, const std::string& text);
// One step, as a click on the up or down arrow.
void UpDownEditStep(GtkWidget* edit, bool up);

}  // namespace controls
