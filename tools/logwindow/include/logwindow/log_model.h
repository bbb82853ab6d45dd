// What the log window holds and shows, apart from any widget: every received line whose
// level passes the receive mask (the store), the lines of the levels switched on for display
// (the shown list, indices into the store), the caption, the level colours, and find, copy,
// save and clear over the shown lines. The GTK window draws from here; the tests drive it
// through the real channel.
//
// Texts are Shift-JIS bytes as the print API sent them; conversion happens where they are drawn.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace logwin {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

constexpr int kLevelBoxes = 12;   // LV1 .. LV12
// The store keeps the newest lines only: past this many the oldest go first, so a window left
// open on a busy log holds at most this many lines (about 35 MB at the print API's 255
// characters a line), and the status bar says so.
constexpr size_t kMaxStoredLines = 100000;
constexpr int kColorLevels = 15;  // levels with a colour entry; above that, the list's colour
constexpr const char* kBaseCaption = "Paxmere for Report";
// The application title of the window; the default caption has a full-width minus (0x81 0x7C).
constexpr const char* kAppTitle = "Paxmere for Report - Debug Window (32)";
constexpr const char* kDefaultCaption = "Paxmere for Report \x81\x7C Debug Window (32)";

// "[%2d] %s", then trailing blanks and control characters removed. Shift-JIS trail bytes are
// 0x40 or above, so cutting bytes up to 0x20 never splits a character.
std::string FormatLogLine(int level, std::string_view text);

// Bit (level - 1) mod 32 of a mask, as the window tests every level.
bool MaskHas(uint32_t mask, int level);

class LogModel {
 public:
  // mask: [Debug] Level; it fixes the receive mask for the run and starts the display mask.
  explicit LogModel(uint32_t mask);

  enum class Took { kCaption, kStored, kDropped };
  // One message of the channel: a level of 0 or less sets the caption, 1 or more is a line.
  // The text runs to its first NUL.
  Took Receive(int level, std::string_view text);

  const std::string& caption() const { return caption_; }
  void set_caption(std::string caption) { caption_ = std::move(caption); }
  uint32_t receive_mask() const { return receive_mask_; }
  uint32_t display_mask() const { return display_mask_; }
  // A level box can be switched only when its level is received at all.
  bool LevelBoxEnabled(int tag) const { return (receive_mask_ >> tag) & 1; }
  // Sets or clears bit tag of the display mask and rebuilds the shown list.
  void SetLevelShown(int tag, bool on);
  // One pass over the store; the list widget is then told the new count once.
  void Rebuild();

  size_t stored() const { return store_.size(); }
  size_t shown() const { return shown_.size(); }
  const std::string& ShownLine(size_t i) const { return At(shown_[i]).text; }
  int ShownLevel(size_t i) const { return At(shown_[i]).level; }
  // Lines dropped as the oldest since the start (or Clear): all of them, and those that were
  // shown (the shown list's indices move down by that many).
  uint64_t dropped() const { return first_; }
  // Whether the next line stored pushes out the oldest line, and that line is shown (it is
  // then ShownLine(0)).
  bool DropsShownLine() const {
    return store_.size() >= kMaxStoredLines && !shown_.empty() && shown_.front() == first_;
  }
  uint64_t dropped_shown() const { return dropped_shown_; }
  // The drawn text of shown line i: "%5.5d: %s" with line numbers on.
  std::string DisplayText(size_t i, bool line_numbers) const;
  // "Lines: shown/stored", and once the oldest lines went, the cap.
  std::string StatusText() const;
  // Save, Clear and Find are usable while anything is stored.
  bool HasLines() const { return !store_.empty(); }

  // The next shown line from selected (-1: none) that holds what; -1 without a match. Without
  // match_case only the ASCII letters are compared upper-cased.
  long Find(std::string_view what, long selected, bool down, bool match_case) const;
  // The clipboard text of a single-selection list: the selected line and CR LF, or "".
  std::string CopyText(long selected) const;
  // The shown lines, each with CR LF, without line numbers.
  std::string SaveText() const;
  // Writes SaveText to path under a work name and renames it into place (0600: the log
  // carries the application's field data). False when it cannot be written.
  bool SaveTo(const std::string& path) const;
  void Clear();

  // The text colour of a line of this level, or none for the list's own colour.
  std::optional<Rgb> LevelColor(int level) const;
  void SetLevelColor(int level, Rgb rgb);  // levels 1 .. kLevelBoxes

 private:
  struct Line {
    std::string text;
    int level;
  };
  uint32_t receive_mask_;
  uint32_t display_mask_;
  std::string caption_;
  const Line& At(uint64_t number) const { return store_[static_cast<size_t>(number - first_)]; }
  std::deque<Line> store_;
  std::deque<uint64_t> shown_;  // numbers of stored lines since the start
  uint64_t first_ = 0;          // the number of store_.front()
  uint64_t dropped_shown_ = 0;
  Rgb colors_[kColorLevels + 1];
};

}  // namespace logwin
