// The window's settings and the models behind its options dialog: the [Default] switches
// and [Color] level colours of ZevDbg.Ini, the list of 16 named colours, the font list's
// selection rule, and the window-place keeper (qzrdbg.INI in the program's folder).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logwindow/log_model.h"

namespace logwin {

constexpr const char* kOwnIni = "ZevDbg.Ini";

struct NamedColor {
  Rgb rgb;
  const char* name;  // UTF-8: shown by the dialog only
};
constexpr int kNamedColors = 16;
extern const NamedColor kColorList[kNamedColors];
// The list entry of rgb, or -1 (any other value selects nothing).
int ColorListIndex(Rgb rgb);

// A whole decimal number (an optional sign, digits, nothing else), as the font size is read.
std::optional<int> WholeNumber(std::string_view text);

// A whole number in decimal, or hexadecimal after "0x"; def when absent or no number.
int ReadNumber(const std::string& file, const char* section, const char* key, int def);

// Fields split at commas outside double quotes; quotes are dropped, one blank before an
// opening quote is dropped, an unquoted field loses its outer blanks.
std::vector<std::string> SplitFields(std::string_view text);
// [Color] key n: "r,g,b" when it names one of the 16 colours, else black.
Rgb StoredLevelColor(int level);
// Writes keys 1 .. 12 as "%d,%d,%d"; false at the first key that cannot be written.
bool WriteLevelColors(const Rgb colors[kLevelBoxes]);

struct DisplaySettings {
  bool status_bar = true;
  bool line_numbers = false;
  bool save_position = true;
};
DisplaySettings ReadDisplaySettings();
bool WriteDisplaySettings(const DisplaySettings& s);

// The font list: sorted face names with a TrueType mark, and a selection that moves only to
// an exact (case-sensitive) match.
struct FontFace {
  std::string name;
  bool truetype = false;
};
class FontList {
 public:
  void Fill(std::vector<FontFace> faces);
  // Selects name when it is listed; true when the selection changed (the change event).
  bool SelectFont(const std::string& name);
  void Pick(int index);  // a selection by the user
  const std::string& font_name() const { return font_name_; }
  int selected() const { return selected_; }
  const std::vector<FontFace>& faces() const { return faces_; }

 private:
  std::vector<FontFace> faces_;
  int selected_ = -1;
  std::string font_name_ = "System";
};

// Keeps a window's place: restored when it is shown, saved when it is closed.
struct Place {
  int left = 0, top = 0, width = 0, height = 0;
  bool maximised = false;
};
class WinPosi {
 public:
  // file: the ini in the program's folder; section: program file name, the title's file-name
  // part and the form's name, joined.
  WinPosi(const std::string& program_path, const std::string& title, const std::string& form,
          const std::string& ini = "qzrdbg");
  const std::string& file() const { return file_; }
  const std::string& section() const { return section_; }
  // The saved place, each value defaulting to current, moved back onto the screen where it
  // reaches past the right or bottom edge.
  Place Restore(const Place& current, int screen_width, int screen_height) const;
  // normal: the window's place when not maximised.
  bool Save(const Place& normal, bool maximised) const;

  bool save_position = true;
  bool save_rect = true;

 private:
  std::string file_;
  std::string section_;
};

}  // namespace logwin
