// The settings window apart from its toolkit: the 31 pages and their controls (what each
// shows and holds), the click handlers that enable and disable controls, the load and save of
// every page (rows of control-to-key mappings), the checks before saving, the page groups with
// their failure locking and the edition modes. The GTK window (app/) shows these controls and
// passes the user's acts back through SetIndex, SetChecked, SetText and Choose.
//
// Texts are Shift-JIS. A save writes a key only when the page now holds a value other than the
// one it held right after loading, so loading and saving without a change touches no file.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "controls/updown_edit.h"
#include "setuptool/form_page.h"
#include "setuptool/list_views.h"
#include "setuptool/page_tree.h"
#include "setuptool/printer_lists.h"
#include "setuptool/qzr_comp.h"
#include "setuptool/settings_store.h"

namespace setuptool {

enum class CtlKind {
  kGroup,       // a group box or panel: passes its enabled state on to what it holds
  kLabel,
  kRadioGroup,  // items, index
  kRadio,       // one radio button of `group`
  kCheck,
  kCombo,       // drop-down list: items, index
  kEditCombo,   // editable combo: items, text
  kEdit,
  kUpDown,      // numeric edit with a spin button: text, updown
  kButton,
  kColor,       // colour button
  kGrid,        // DefPrinterGrid
};

struct Control {
  CtlKind kind = CtlKind::kLabel;
  std::string name;
  std::string caption;             // Shift-JIS
  std::vector<std::string> items;  // Shift-JIS
  std::string parent;              // the group holding it ("" the page)
  std::string group;               // kRadio: the buttons checked one at a time
  int columns = 1;                 // kRadioGroup
  int index = -1;
  bool checked = false;
  std::string text;
  Rgb color;
  controls::UpDownRules updown;    // kUpDown: bounds, step, default and format
  int max_chars = 0;
  bool password = false;
  bool enabled = true;
  bool visible = true;
  bool modified = false;           // kEdit: changed since the load (the search paths)
};

struct Page {
  int index = 0;
  std::string sheet;
  std::string title, description;  // Shift-JIS
  std::vector<Control> controls;
  int mark = 0;                    // 1: never saved (load failed, or removed by the edition mode)
  bool hidden = false;
};

constexpr int kPageCount = 31;
// The default printer page's grid: row 0 is the header, then the kind's drivers, then an
// empty row for adding.
struct DriverKind {
  std::string name;                // display name
  std::vector<std::string> drivers;
  // Stored drivers not installed on this machine: the lists are shared between machines, so
  // the page does not show them and a save writes them back after the shown ones.
  std::vector<std::string> elsewhere;
};

class SettingsForm {
 public:
  // The pages with their design values. platform_id 1 is the 9x family (the fax list's fifth
  // entry, the DriverName95 section); 2 otherwise.
  SettingsForm();
  ~SettingsForm();

  // --- window start (the order of the window's creation) ---
  void ReadApplicationSettings();  // mode, title, the per-user path switch
  // Loads every page group in order, or removes it for the edition mode; a failing group is
  // hidden, marked, its node locked and reported through message.
  void LoadAll(QzrComp& api, PageTree& tree, const std::function<void(const std::string&)>& message);
  // The checks before saving; on a failure: the page to show, the control and the message.
  struct CheckFailure {
    int page = 0;
    std::string control, message;
  };
  std::optional<CheckFailure> CheckInput() const;
  // Saves every page in use in the window's order (after CheckInput passed).
  void SaveAll();

  // --- the controls ---
  Page& page(int index) { return pages_[static_cast<size_t>(index)]; }
  const Page& page(int index) const { return pages_[static_cast<size_t>(index)]; }
  Control* Find(const std::string& name);
  const Control* Find(const std::string& name) const;
  Control& At(const std::string& name);  // the control must exist
  // Whether the control accepts input: its own state and every group holding it.
  bool Enabled(const std::string& name) const;

  // The user's acts (and the loads'): run the click handlers of radio buttons, radio groups
  // and check boxes. Choose is a drop-down choice by the user: it runs the change handler.
  void SetIndex(const std::string& name, int index);
  void SetChecked(const std::string& name, bool on);
  void SetText(const std::string& name, const std::string& text);
  void Choose(const std::string& name, int index);
  void SetEnabled(const std::string& name, bool on);  // passes on to what a group holds
  // A plain button: the colour reset, the adjustment page's test print and write.
  void Click(const std::string& name);

  // The screen's font names for the font lists (the window gives them; none without one).
  void set_screen_fonts(std::function<std::vector<std::string>()> fonts);

  int mode() const { return mode_; }
  int platform_id() const { return platform_id_; }
  void set_platform_id(int id) { platform_id_ = id; }
  const std::string& title() const { return title_; }
  bool use_user_path() const { return use_user_path_; }

  // --- the default-printer page ---
  std::vector<DriverKind>& def_kinds() { return def_kinds_; }
  const StringList& driver_entries() const { return driver_entries_; }  // PrnDrvListBox
  const StringList& kinds() const { return kinds_; }                    // PrinterKindCombo
  int IndexOfPrinterDriver(const std::string& name) const;
  std::string ShownDriverText(const std::string& driver) const;
  const std::string& default_kind() const { return default_kind_; }
  int def_row = 1;  // the grid's current row
  void DefPrinterComboChange();
  void DefCheckBoxClick();
  // A driver picked from the list for the current row: appended on the empty last row, else
  // replacing the row's driver.
  void PickDriver(int entry);
  // Delete on the grid: removes the current row's driver (not the empty last row).
  void DeleteDriverRow();
  // The driver list's entry selected as it opens: the current row's driver, or -1 (none) on
  // the empty last row or for a driver the list does not hold.
  int DriverListSelection();
  DriverKind* SelectedDefKind();

  // The PPD file edit changed (by the user or the load).
  void PPDFileNameEditChange();

  // --- the adjustment page ---
  // The form file edit changed: the group is enabled exactly while the file exists, the
  // form's names and tray shown, the shifts reset.
  void AdjustFrmEditChange();
  // Where a test print or write goes: the output page's choice as it stands.
  Destination OutputDestination() const;

  // --- the lump page ---
  FormList& form_list() { return form_list_; }
  // Forms chosen to add (a form already listed is not added again); the selected rows
  // deleted (the Delete key). After either, the group below the list is enabled exactly while
  // the list holds a file, and an empty list selects "変更なし" again.
  void AddLumpForms(const std::vector<std::string>& paths);
  void DeleteSelectedForms();

  // Tray list of the adjustment page, after the edition mode.
  std::vector<std::string> tray_items;

  // The link-field value of the page as it stands (tests).
  std::string LinkDelimiterValue() const;

  // The key texts a save of the pages would write now (tests: what changed).
  std::map<std::string, std::string> SaveTexts();

  struct Impl;
  Impl* impl() { return impl_.get(); }

 private:
  void RunHandler(const std::string& name);
  void Load(int page);
  void Save(int page);
  std::vector<Page> pages_;
  std::map<std::string, std::pair<int, size_t>> where_;
  int mode_ = 0;
  int platform_id_ = 2;
  bool use_user_path_ = false;
  std::string title_;
  int field_max_ = 32767;
  bool load_error_ = false;
  QzrComp* api_ = nullptr;
  std::function<void(const std::string&)> message_;  // the window's error box
  FormList form_list_;
  void LumpListChanged();
  StringList kinds_, driver_entries_;
  std::vector<DriverKind> def_kinds_;
  std::string default_kind_;
  int debug_level_unshown_ = 0;  // [Debug] Level bits above the page's 12 boxes
  std::unique_ptr<Impl> impl_;
  friend struct FormAccess;
};

// Builds the pages with their controls at design (page_defs.cc).
std::vector<Page> BuildPages();

// The link-field value's two halves (exposed for the tests).
std::string AppendDelimiterToken(const std::string& value, const std::string& hex, int mode);
bool IsKanjiLeadByte(unsigned char c);

}  // namespace setuptool
