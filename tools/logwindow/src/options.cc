// Settings of the log window and the models of its options dialog. Booleans are written
// "0"/"1" and read as numbers; numbers may be hexadecimal with "0x".
#include "logwindow/options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/paths.h"
#include "platform/profile.h"

namespace logwin {
namespace {

// Turns profile text into numbers, colours, flags and window places, and writes them back as
// decimal text. Reads pass through strict whole-text parsing, so a malformed value gives the
// caller's default, or black for a level colour, rather than a partial number. Level colours are
// split into fields first and must match an entry of the colour table. The font list keeps an
// index and a name in step, and the window place keeper fixes its file and section once, in its
// constructor, for both restoring and saving.
bool ParseWhole(std::string_view text, int base, int* out) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes a leading minus but no plus, so the plus is skipped here.
  if (base == 10 && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, *out, base);
  // "12.5" stops at the point, leaving end short of last, and is refused.
  return ec == std::errc() && end == last;
}

std::string Trim(std::string_view s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

bool WriteNumber(const char* file, const char* section, const char* key, int value) {
  std::string text = std::to_string(value);
  return plat::WriteProfileStr(file, section, key, text.c_str());
}

}  // namespace

const NamedColor kColorList[kNamedColors] = {
    {{0, 0, 0}, "黒"},           {{128, 0, 0}, "栗色"},      {{0, 128, 0}, "緑"},
    {{128, 128, 0}, "ｵﾘｰﾌﾞ"},    {{0, 0, 128}, "濃紺"},      {{128, 0, 128}, "紫"},
    {{0, 128, 128}, "緑青"},     {{128, 128, 128}, "灰色"},  {{192, 192, 192}, "銀"},
    {{255, 0, 0}, "赤"},         {{0, 255, 0}, "黄緑"},      {{255, 255, 0}, "黄色"},
    {{0, 0, 255}, "青"},         {{255, 0, 255}, "明るい紫"}, {{0, 255, 255}, "水色"},
    {{255, 255, 255}, "白"}};

int ColorListIndex(Rgb rgb) {
  for (int i = 0; i < kNamedColors; ++i)
    if (kColorList[i].rgb == rgb) return i;
  return -1;
}

std::optional<int> WholeNumber(std::string_view text) {
  int out = 0;
  if (!text.empty() && text[0] == '-' && ParseWhole(text.substr(1), 10, &out)) return -out;
  // "-2147483648" ends up here: its digits alone overflow an int above, but fit once read with the
  // sign.
  if (!ParseWhole(text, 10, &out)) return std::nullopt;
  return out;
}

int ReadNumber(const std::string& file, const char* section, const char* key, int def) {
  std::optional<std::string> value = plat::ProfileValue(file, section, key);
  if (!value) return def;
  std::string text = Trim(*value);
  int out = 0;
  // A bare "0x" fails the length test, goes to the decimal parse, stops at the x and yields def.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // Hexadecimal spells the 32 bits of a mask, so its top bit may be set (0xFFFFFFFF is -1).
    std::string_view digits = std::string_view(text).substr(2);
    uint32_t bits = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bits, 16);
    // Nine digits such as 0x100000000 overflow the 32 bits and give def, as does a stray letter in
    // 0x1G.
    if (ec != std::errc() || end != digits.data() + digits.size()) return def;
    return static_cast<int>(bits);
  }
  return ParseWhole(text, 10, &out) ? out : def;
}

std::vector<std::string> SplitFields(std::string_view text) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false, had_quote = false;
  auto finish = [&] {
    // A field that had quotes keeps its blanks; others are trimmed.
    fields.push_back(had_quote ? field : Trim(field));
    field.clear();
    had_quote = false;
  };
  for (char c : text) {
    if (c == '"') {
      // Drops the blank between a comma and an opening quote, which the skipped Trim would
      // otherwise leave in the field.
      if (!quoted && !field.empty() && field.back() == ' ') field.pop_back();
      quoted = !quoted;
      had_quote = true;
    } else if (c == ',' && !quoted) {
      finish();
    } else {
      field.push_back(c);
    }
  }
  // The last field has no comma to end it. Empty text therefore still gives one empty field.
  finish();
  return fields;
}

Rgb StoredLevelColor(int level) {
  std::string key = std::to_string(level);
  std::string text = plat::ProfileString(kOwnIni, "Color", key, "0,0,0");
  std::vector<std::string> f = SplitFields(std::string_view(text).substr(0, 255));
  int v[3];
  if (f.size() < 3) return {};
  for (int i = 0; i < 3; ++i)
    if (!ParseWhole(f[i], 10, &v[i]) || v[i] < 0 || v[i] > 255) return {};
  Rgb rgb{static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])};
  // "0,0,254" parses but is not in the table, so it becomes black; callers get only listed
  // colours.
  return ColorListIndex(rgb) >= 0 ? rgb : Rgb{};
}

// Keys count from 1 and the array from 0. The first failed write ends the loop, with the earlier
// levels already written.
bool WriteLevelColors(const Rgb colors[kLevelBoxes]) {
  for (int n = 1; n <= kLevelBoxes; ++n) {
    const Rgb& c = colors[n - 1];
    char text[32];
    snprintf(text, sizeof text, "%d,%d,%d", c.r, c.g, c.b);
    if (!plat::WriteProfileStr(kOwnIni, "Color", std::to_string(n).c_str(), text)) return false;
  }
  return true;
}

DisplaySettings ReadDisplaySettings() {
  DisplaySettings s;
  s.status_bar = ReadNumber(kOwnIni, "Default", "DispStatusBar", 1) != 0;
  s.line_numbers = ReadNumber(kOwnIni, "Default", "DispLineNumber", 0) != 0;
  s.save_position = ReadNumber(kOwnIni, "Default", "SavePosition", 1) != 0;
  return s;
}

bool WriteDisplaySettings(const DisplaySettings& s) {
  return WriteNumber(kOwnIni, "Default", "DispStatusBar", s.status_bar) &&
         WriteNumber(kOwnIni, "Default", "DispLineNumber", s.line_numbers) &&
         WriteNumber(kOwnIni, "Default", "SavePosition", s.save_position);
}

void FontList::Fill(std::vector<FontFace> faces) {
  std::sort(faces.begin(), faces.end(),
            [](const FontFace& a, const FontFace& b) { return a.name < b.name; });
  faces_ = std::move(faces);
  // Sorting moves the faces, so the old index is void. Without this reset SelectFont would return
  // early on the unchanged name and keep that index.
  selected_ = -1;
  SelectFont(font_name_);
}

// Returns true only when the selection changed. An unknown name changes neither index nor name.
bool FontList::SelectFont(const std::string& name) {
  if (selected_ >= 0 && name == font_name_) return false;
  for (size_t i = 0; i < faces_.size(); ++i) {
    if (faces_[i].name == name) {
      selected_ = static_cast<int>(i);
      font_name_ = name;
      return true;
    }
  }
  return false;  // the previous selection stays
}

void FontList::Pick(int index) {
  if (index < 0 || index >= static_cast<int>(faces_.size())) return;
  selected_ = index;
  font_name_ = faces_[static_cast<size_t>(index)].name;
}

WinPosi::WinPosi(const std::string& program_path, const std::string& title,
                 const std::string& form, const std::string& ini) {
  std::string name = ini.empty() ? title : ini;
  size_t dot = name.find_last_of('.');
  // A dot followed by a slash belongs to a folder name, not to an extension, and is kept.
  if (dot != std::string::npos && name.find_first_of("/\\", dot) == std::string::npos)
    name.resize(dot);
  file_ = plat::JoinPath(plat::DirName(program_path), name + ".INI");
  size_t cut = title.find_last_of("\\:");
  std::string title_part = cut == std::string::npos ? title : title.substr(cut + 1);
  section_ = plat::BaseName(program_path) + title_part + form;
}

Place WinPosi::Restore(const Place& current, int screen_width, int screen_height) const {
  Place p;
  p.left = ReadNumber(file_, section_.c_str(), "Left", current.left);
  p.top = ReadNumber(file_, section_.c_str(), "Top", current.top);
  p.width = ReadNumber(file_, section_.c_str(), "Width", current.width);
  p.height = ReadNumber(file_, section_.c_str(), "Height", current.height);
  // With top 600 and height 300 on a 768 screen, the bottom would be at 900, so top becomes 468.
  if (p.top + p.height > screen_height) p.top = screen_height - p.height;
  if (p.left + p.width > screen_width) p.left = screen_width - p.width;
  p.maximised = ReadNumber(file_, section_.c_str(), "Status", 0) == 1;
  return p;
}

// Takes the unmaximised rectangle even for a maximised window, so both survive a restart. The
// state is written with the size, not with the position.
bool WinPosi::Save(const Place& normal, bool maximised) const {
  const char* f = file_.c_str();
  const char* s = section_.c_str();
  if (save_position && !(WriteNumber(f, s, "Left", normal.left) && WriteNumber(f, s, "Top", normal.top)))
    return false;
  if (save_rect && !(WriteNumber(f, s, "Width", normal.width) &&
                     WriteNumber(f, s, "Height", normal.height) &&
                     WriteNumber(f, s, "Status", maximised ? 1 : 0)))
    return false;
  return true;
}

}  // namespace logwin
