// IDD_DIALOG1, the CSV writer's save dialog: the file name, level, mode, delimiter,
// replacement text, edit style and three switches of the print session, taken on OK and left
// as they were on Cancel or the close box. Its "参照(&R)" button opens a file chooser whose
// choice replaces the file name box. With no display there is no dialog: a level-1 log line
// says so and the settings stay.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "csv_internal.h"
#include "csv_texts.h"
#include "csvwriter/csv_writer.h"
#include "engine/engine.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "writercommon/format.h"

namespace csv {
namespace {

enum Id : int {
  kOk = 1,
  kCancel = 2,
  kBrowse = 101,
  kFileName = 201,
  kLevel = 301,
  kMode = 302,
  kDelimiter = 401,
  kReplace = 402,
  kStyle = 501,
  kDivide = 601,
  kUnformat = 602,
  kOverwrite = 603,
  kLabelFile = 1001,
  kLabelLevel,
  kLabelMode,
  kLabelDelimiter,
  kLabelHex,
  kLabelReplace,
  kLabelStyle,
  kLabelOptions,
};

std::string Cut(const std::string& t, size_t bytes) {
  return t.substr(0, plat::SjisCutLength(t, bytes));
}

// The open-file chooser over no parent: the initial file, the two filters (CSV first), the
// default extension "csv". The chosen path in Shift-JIS, or "" when cancelled.
std::string Browse(const std::string& initial) {
  GtkWidget* d = gtk_file_chooser_dialog_new(plat::SjisToUtf8(kDlgCaption).c_str(), nullptr,
                                             GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                             GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_ACCEPT,
                                             nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(d);
  std::string local = plat::WinPathToLocal(Cut(initial, kMaxFileName));
  if (!local.empty()) {
    std::string dir = plat::DirName(local);
    if (!dir.empty()) gtk_file_chooser_set_current_folder(fc, dir.c_str());
    gtk_file_chooser_set_current_name(fc, plat::SjisToUtf8(plat::BaseName(local)).c_str());
  }
  const struct {
    const char* name;
    const char* pattern;
  } filters[] = {{kDlgCsvFiles, "*.csv"}, {kDlgAllFiles, "*"}};
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, plat::SjisToUtf8(f.name).c_str());
    gtk_file_filter_add_pattern(filter, f.pattern);
    gtk_file_chooser_add_filter(fc, filter);
  }
  std::string out;
  if (gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_ACCEPT) {
    char* name = gtk_file_chooser_get_filename(fc);
    if (name) {
      out = plat::Utf8ToSjis(name);
      if (plat::BaseName(out).find('.') == std::string::npos) out += ".csv";
    }
    g_free(name);
  }
  gtk_widget_destroy(d);
  return out;
}

}  // namespace

int HexPrefix(const std::string& t) {
  int v = 0;
  for (char c : t) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : -1;
    if (d < 0) break;
    v = (v * 16 + d) & 0xFFFFFF;  // only the low byte is used; no overflow on long texts
  }
  return v;
}

bool ShowSaveDialog() {
  if (!plat::ui::Init()) {
    engine::CallKyDebugPrint(kLogNoDisplay, 1);
    return false;
  }
  CsvSettings& s = W().s;
  plat::ui::Dialog d(nullptr, kDlgCaption);
  d.AddLabel(kLabelFile, kDlgFile);
  d.AddEntry(kFileName, static_cast<int>(kMaxFileName));
  d.AddButton(kBrowse, kDlgBrowse, false, false);
  d.NewRow();
  d.AddLabel(kLabelOptions, kDlgOptions);
  d.AddSeparator();
  d.NewRow();
  d.AddLabel(kLabelLevel, kDlgLevel);
  d.AddChoice(kLevel, {"0", "1", "2"}, s.level >= 0 && s.level <= 2 ? s.level : -1);
  d.AddLabel(kLabelMode, kDlgMode);
  d.AddChoice(kMode, {"0", "1"}, s.mode == 0 || s.mode == 1 ? s.mode : -1);
  d.NewRow();
  d.AddLabel(kLabelDelimiter, kDlgDelimiter);
  d.AddLabel(kLabelHex, "0x");
  d.AddEntry(kDelimiter, 2);
  d.AddLabel(kLabelReplace, kDlgReplace);
  d.AddEntry(kReplace, static_cast<int>(kMaxSettingText));
  d.NewRow();
  d.AddLabel(kLabelStyle, kDlgStyle);
  d.AddChoice(kStyle,
              {kDlgStyleNone, kDlgStyle0, kDlgStyle1, kDlgStyle2, kDlgStyle3, kDlgStyle4,
               kDlgStyle5},
              s.field_edit_style >= -1 && s.field_edit_style <= 5 ? s.field_edit_style + 1 : -1);
  d.NewRow();
  d.AddCheck(kDivide, kDlgDivide);
  d.NewRow();
  d.AddCheck(kUnformat, kDlgUnformat);
  d.NewRow();
  d.AddCheck(kOverwrite, kDlgOverwrite);
  d.NewRow();
  d.AddButton(kOk, "OK", true, false);
  d.AddButton(kCancel, kDlgCancel, false, true);
  d.SetText(kFileName, s.file_name);
  d.SetText(kDelimiter, wc::Fmt("%02X", s.delimiter & 0xFF));
  d.SetText(kReplace, s.replace_with);
  d.SetChecked(kDivide, s.divide_file);
  d.SetChecked(kUnformat, s.field_unformat);
  d.SetChecked(kOverwrite, s.file_overwrite);
  d.on_button = [&](int id) {
    if (id == kBrowse) {
      std::string chosen = Browse(d.Text(kFileName));
      if (!chosen.empty()) d.SetText(kFileName, Cut(chosen, kMaxFileName));
      return false;
    }
    if (id == kOk) {
      s.file_name = Cut(d.Text(kFileName), kMaxFileName);
      if (d.ChoiceIndex(kLevel) >= 0) s.level = d.ChoiceIndex(kLevel);
      if (d.ChoiceIndex(kMode) >= 0) s.mode = d.ChoiceIndex(kMode);
      s.delimiter = HexPrefix(d.Text(kDelimiter)) & 0xFF;
      s.replace_with = Cut(d.Text(kReplace), kMaxSettingText);
      if (d.ChoiceIndex(kStyle) >= 0) s.field_edit_style = d.ChoiceIndex(kStyle) - 1;
      s.divide_file = d.Checked(kDivide);
      s.field_unformat = d.Checked(kUnformat);
      s.file_overwrite = d.Checked(kOverwrite);
    }
    return id == kOk || id == kCancel;
  };
  d.Run();
  return true;
}

}  // namespace csv
