// The options dialog: display switches, the list font and its size, and the colours of
// levels 1 to 12. It opens on the stored colours (ZevDbg.Ini [Color]), not the ones in force;
// OK applies in the fixed order below, and a size that is no whole number stops there.
#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "controls/updown_widget.h"
#include "glyphs.h"
#include "log_window.h"

namespace logwin {
namespace {

// The order here must match the column types given to gtk_list_store_new, a pixbuf first and then
// a string; kColCount is the number of columns passed with them. The font enum below follows the
// same rule.
enum { kColSwatch, kColName, kColCount };
enum { kFontMark, kFontName, kFontCount };

// The faces the display offers, each with whether any of its files is TrueType.
std::vector<FontFace> ScreenFaces() {
  // Holds one entry per family name, in the order fontconfig first reports it. If no font set
  // comes back, the result is simply empty.
  std::vector<FontFace> faces;
  // An empty pattern puts no condition on the match, so fonts of every kind are listed; the object
  // set limits what comes back to family and format.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      // Only the first family name of a font is used, and a font without one is left out.
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
      FcChar8* format = nullptr;
      // The && matters: format is still null when the lookup fails, and building a std::string
      // from null is undefined.
      bool tt = FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                std::string(reinterpret_cast<char*>(format)) == "TrueType";
      // The name is copied because the strings belong to the font set, which is destroyed before
      // the function returns.
      std::string name = reinterpret_cast<char*>(family);
      auto it = std::find_if(faces.begin(), faces.end(),
                             [&](const FontFace& f) { return f.name == name; });
      // A family can be reported once per format. One listed first as CFF and then as TrueType
      // ends as a single entry with truetype true, whatever the order.
      if (it == faces.end())
        faces.push_back({name, tt});
      else
        it->truetype = it->truetype || tt;
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return faces;
}

// Builds a colour picker whose rows follow kColorList one for one. The OK branch relies on that
// when it uses the active row as an index into kColorList, so rows must not be sorted or skipped
// here.
GtkWidget* ColorCombo(Rgb stored) {
  GtkListStore* store = gtk_list_store_new(kColCount, GDK_TYPE_PIXBUF, G_TYPE_STRING);
  for (const NamedColor& c : kColorList) {
    // Channels go from 0..255 to fractions, so 255 becomes 1.0 and 51 becomes 0.2.
    GdkPixbuf* swatch = ColorSwatch(c.rgb.r / 255.0, c.rgb.g / 255.0, c.rgb.b / 255.0);
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, kColSwatch, swatch, kColName, c.name, -1);
    // The store holds its own reference to the pixbuf, so the one made here is dropped on each
    // pass. The store itself is released the same way once the combo holds it.
    g_object_unref(swatch);
  }
  GtkWidget* combo = gtk_combo_box_new_with_model(GTK_TREE_MODEL(store));
  g_object_unref(store);
  GtkCellRenderer* pix = gtk_cell_renderer_pixbuf_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(combo), pix, FALSE);
  gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(combo), pix, "pixbuf", kColSwatch);
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(combo), text, TRUE);
  gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(combo), text, "text", kColName);
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), ColorListIndex(stored));
  return combo;
}

// Pairs the widget with the list behind it; row i of the combo is entry i of list.faces(). The
// "changed" handler keeps a raw pointer to this object, so it must neither move nor die while the
// combo can still emit.
struct FontCombo {
  GtkWidget* combo = nullptr;
  FontList list;
};

// Carries the user's choice from the widget into the list, which is where OK later reads the font
// name. GTK reports -1 when no row is active, and that is passed on as it is.
void FontPicked(GtkComboBox* combo, gpointer data) {
  static_cast<FontCombo*>(data)->list.Pick(gtk_combo_box_get_active(combo));
}

void FillFontCombo(FontCombo& f) {
  f.list.Fill(ScreenFaces());
  GtkListStore* store = gtk_list_store_new(kFontCount, GDK_TYPE_PIXBUF, G_TYPE_STRING);
  GdkPixbuf* marks[2] = {FontMark(false), FontMark(true)};
  // The rows come from the list's own faces, not from the ScreenFaces result, so that row numbers
  // agree with the indexes Pick and selected() use.
  for (const FontFace& face : f.list.faces()) {
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    // The bool serves as an index: false takes marks[0], true takes marks[1].
    gtk_list_store_set(store, &it, kFontMark, marks[face.truetype], kFontName, face.name.c_str(),
                       -1);
  }
  g_object_unref(marks[0]);
  g_object_unref(marks[1]);
  f.combo = gtk_combo_box_new_with_model(GTK_TREE_MODEL(store));
  g_object_unref(store);
  GtkCellRenderer* pix = gtk_cell_renderer_pixbuf_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(f.combo), pix, FALSE);
  gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(f.combo), pix, "pixbuf", kFontMark);
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(f.combo), text, TRUE);
  gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(f.combo), text, "text", kFontName);
  // Long lists drop down as a list, not a menu that fills the screen.
  gtk_combo_box_set_wrap_width(GTK_COMBO_BOX(f.combo), 0);
}

// The list resolves the name first, then the combo is set to the index it settled on. Setting the
// row may emit "changed", which hands the same index back to the list.
void SelectInCombo(FontCombo& f, const std::string& name) {
  f.list.SelectFont(name);
  gtk_combo_box_set_active(GTK_COMBO_BOX(f.combo), f.list.selected());
}

GtkWidget* Heading(const char* text) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_pack_start(GTK_BOX(row), gtk_label_new(text), FALSE, FALSE, 0);
  GtkWidget* rule = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
  // Centred so that the rule sits level with the middle of the label; it then takes all the width
  // the label leaves.
  gtk_widget_set_valign(rule, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(row), rule, TRUE, TRUE, 0);
  return row;
}

// The font size edit: 1 to 96 in steps of 1, falling back to 1.
const controls::UpDownRules kFontSizeRules{1, 96, 1, 1, ""};

}  // namespace

// Builds the pages, loads them from the window and the stored colours, runs modally, and writes
// back to w only on OK. It blocks until the user answers.
void RunOptionDialog(LogWindow& w) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      "ｵﾌﾟｼｮﾝ", GTK_WINDOW(w.window), GTK_DIALOG_MODAL, "_OK", GTK_RESPONSE_OK, "ｷｬﾝｾﾙ",
      GTK_RESPONSE_CANCEL, nullptr);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget* pages = gtk_notebook_new();
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), pages);

  // Page 1: display and font.
  GtkWidget* disp = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_set_border_width(GTK_CONTAINER(disp), 8);
  gtk_box_pack_start(GTK_BOX(disp), Heading("表示関連"), FALSE, FALSE, 0);
  GtkWidget* status = gtk_check_button_new_with_label("ｽﾃｰﾀｽﾊﾞｰを表示する");
  GtkWidget* scroll = gtk_check_button_new_with_label("ﾂｰﾙﾊﾞｰのｽｸﾛｰﾙをする");
  GtkWidget* numbers = gtk_check_button_new_with_label("行番号を表示する");
  GtkWidget* savepos = gtk_check_button_new_with_label("表示位置情報を保存する");
  for (GtkWidget* c : {status, scroll, numbers, savepos})
    gtk_box_pack_start(GTK_BOX(disp), c, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(disp), Heading("表示ﾌｫﾝﾄ"), FALSE, FALSE, 0);
  GtkWidget* font_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  GtkWidget* font_label = gtk_label_new_with_mnemonic("ﾌｫﾝﾄ名(_N)：");
  gtk_box_pack_start(GTK_BOX(font_row), font_label, FALSE, FALSE, 0);
  // A local is enough because the dialog, and with it the signal handler, is destroyed before this
  // function returns.
  FontCombo font;
  FillFontCombo(font);
  gtk_label_set_mnemonic_widget(GTK_LABEL(font_label), font.combo);
  g_signal_connect(font.combo, "changed", G_CALLBACK(FontPicked), &font);
  gtk_box_pack_start(GTK_BOX(font_row), font.combo, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(disp), font_row, FALSE, FALSE, 0);
  GtkWidget* size_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
  GtkWidget* size_label = gtk_label_new_with_mnemonic("ｻｲｽﾞ(_S)：");
  gtk_box_pack_start(GTK_BOX(size_row), size_label, FALSE, FALSE, 0);
  // The settings program's numeric edit, with a spin button 15 pixels wide.
  GtkWidget* size = controls::UpDownEditNew(&kFontSizeRules, 4, 15);
  gtk_label_set_mnemonic_widget(GTK_LABEL(size_label), controls::UpDownEditEntry(size));
  gtk_box_pack_start(GTK_BOX(size_row), size, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(disp), size_row, FALSE, FALSE, 0);
  gtk_notebook_append_page(GTK_NOTEBOOK(pages), disp, gtk_label_new("表示／ﾌｫﾝﾄ"));

  // Page 2: level colours, odd levels left and even levels right.
  GtkWidget* grid = gtk_grid_new();
  gtk_container_set_border_width(GTK_CONTAINER(grid), 8);
  gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 6);
  GtkWidget* colors[kLevelBoxes];
  for (int n = 1; n <= kLevelBoxes; ++n) {
    // Each level takes two grid columns, label then combo. Level 5 gives column 0, row 2; level 6
    // gives column 2, row 2.
    int col = (n - 1) % 2 * 2, row = (n - 1) / 2;
    std::string label = "Level" + std::to_string(n) + "：";
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(label.c_str()), col, row, 1, 1);
    colors[n - 1] = ColorCombo(StoredLevelColor(n));
    gtk_grid_attach(GTK_GRID(grid), colors[n - 1], col + 1, row, 1, 1);
  }
  gtk_notebook_append_page(GTK_NOTEBOOK(pages), grid, gtk_label_new("ﾚﾍﾞﾙ色"));

  // Opening: the window's state in the switches, font and size.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(status), gtk_widget_get_visible(w.status_bar));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(scroll), w.tool_scrolling);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(numbers), w.line_numbers);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(savepos), w.place->save_position);
  SelectInCombo(font, w.font_name);
  controls::UpDownEditSetText(size, std::to_string(w.font_points));
  gtk_widget_show_all(dialog);
  // Must follow gtk_widget_show_all, since a notebook will not switch to a page whose child is
  // hidden.
  gtk_notebook_set_current_page(GTK_NOTEBOOK(pages), 0);

  // Cancel, Escape and closing the window all give another response, so they skip the whole block
  // and leave w untouched.
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    // 1. Switches.
    gtk_widget_set_visible(w.status_bar,
                           gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(status)));
    w.tool_scrolling = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(scroll));
    // Automatic shows scrollbars when the tools do not fit; external shows none, yet still lets
    // the scroller be smaller than its content.
    GtkPolicyType policy = w.tool_scrolling ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL;
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(w.tool_scroller), policy, policy);
    w.line_numbers = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(numbers));
    w.place->save_position = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(savepos));
    // 2. Font name, then its size: a size that is no whole number ends the apply here.
    w.font_name = font.list.font_name();
    std::string size_text = controls::UpDownEditText(size);
    std::optional<int> points = WholeNumber(size_text);
    // On this path the old size and level colours remain, while the switches and font name already
    // applied stay. The dialog closes after the message, with no second try.
    if (!points) {
      ApplyListFont(w);
      ShowInfo(GTK_WINDOW(dialog), "'" + size_text + "' は整数値ではありません。",
               GTK_MESSAGE_ERROR);
    } else {
      // Typed text is held to the edit's range here as well: 200 becomes 96 and 0 becomes 1.
      w.font_points = std::clamp(*points, 1, 96);
      // 3. and 4. The colours in force, then stored.
      Rgb chosen[kLevelBoxes];
      for (int n = 1; n <= kLevelBoxes; ++n) {
        int at = gtk_combo_box_get_active(GTK_COMBO_BOX(colors[n - 1]));
        // With no active row the index is -1, which must not reach kColorList; a default Rgb is
        // used instead. Levels count from 1 and the arrays from 0.
        chosen[n - 1] = at >= 0 ? kColorList[at].rgb : Rgb{};
        w.model.SetLevelColor(n, chosen[n - 1]);
      }
      // The model already has the new colours at this point, so a failed write does not take them
      // back.
      if (!WriteLevelColors(chosen)) {
        ShowInfo(GTK_WINDOW(dialog), std::string("設定ファイルに書き込めません: ") + kOwnIni,
                 GTK_MESSAGE_ERROR);
      } else {
        // 5. The list again, measured in the new font.
        ApplyListFont(w);
        RebuildShown(w);
        RecalcExtent(w);
        UpdateListRange(w);
      }
    }
    // Reached on every OK path, including the two that end in an error message, because the
    // switches may have changed what the list shows.
    gtk_widget_queue_draw(w.list);
  }
  gtk_widget_destroy(dialog);
}

}  // namespace logwin
