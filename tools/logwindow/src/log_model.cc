// The line store and the shown list of the log window. The shown list holds indices, not
// copies, so a level toggle at 100,000 lines is one pass over the store's levels.
#include "logwindow/log_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/sjis.h"
#include "platform/tempfile.h"

namespace logwin {
namespace {

// Level colours before the options dialog changes them: 1 red, 2 blue, 3 lime, 4 fuchsia,
// 5 blue, 6 grey, 7 .. 15 black.
constexpr Rgb kBuiltInColors[kColorLevels + 1] = {
    {0, 0, 0},       {255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 255}, {0, 0, 255},
    {128, 128, 128}, {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},     {0, 0, 0},
    {0, 0, 0},       {0, 0, 0},   {0, 0, 0},   {0, 0, 0}};

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Whether what occurs in line starting on a character of it: a match never starts on the
// trail byte of a double-byte character, and only single-byte letters compare upper-cased
// (a trail byte may be an ASCII letter's code).
bool Holds(std::string_view line, std::string_view what, bool match_case) {
  if (what.empty()) return true;
  for (size_t at = 0; at + what.size() <= line.size();
       at += plat::IsLeadByte(static_cast<unsigned char>(line[at])) ? 2 : 1) {
    size_t i = 0;
    while (i < what.size()) {
      bool lead = plat::IsLeadByte(static_cast<unsigned char>(what[i]));
      char a = line[at + i], b = what[i];
      if (lead != plat::IsLeadByte(static_cast<unsigned char>(a))) break;
      if (lead) {
        if (a != b || i + 1 >= what.size() || line[at + i + 1] != what[i + 1]) break;
        i += 2;
        continue;
      }
      if (match_case ? a != b : AsciiUpper(a) != AsciiUpper(b)) break;
      ++i;
    }
    if (i >= what.size()) return true;
  }
  return false;
}

}  // namespace

bool MaskHas(uint32_t mask, int level) {
  return (mask >> ((static_cast<unsigned>(level) - 1u) % 32u)) & 1u;
}

std::string FormatLogLine(int level, std::string_view text) {
  char head[16];
  snprintf(head, sizeof head, "[%2d] ", level);
  std::string line = head;
  line.append(text);
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= 0x20) line.pop_back();
  return line;
}

LogModel::LogModel(uint32_t mask)
    : receive_mask_(mask), display_mask_(mask), caption_(kBaseCaption) {
  std::copy(std::begin(kBuiltInColors), std::end(kBuiltInColors), colors_);
}

LogModel::Took LogModel::Receive(int level, std::string_view text) {
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  if (level <= 0) {
    // Appended, not joined with +: GCC 12 warns falsely (-Warray-bounds) on the joined temporary.
    caption_ = kBaseCaption;
    if (!text.empty()) {
      caption_ += " - [";
      caption_ += text;
      caption_ += "]";
    }
    return Took::kCaption;
  }
  if (!MaskHas(receive_mask_, level)) return Took::kDropped;
  if (store_.size() >= kMaxStoredLines) {
    if (!shown_.empty() && shown_.front() == first_) {
      shown_.pop_front();
      ++dropped_shown_;
    }
    store_.pop_front();
    ++first_;
  }
  store_.push_back({FormatLogLine(level, text), level});
  if (MaskHas(display_mask_, level)) shown_.push_back(first_ + store_.size() - 1);
  return Took::kStored;
}

void LogModel::SetLevelShown(int tag, bool on) {
  if (tag < 0 || tag >= 32) return;
  if (on)
    display_mask_ |= 1u << tag;
  else
    display_mask_ &= ~(1u << tag);
  Rebuild();
}

void LogModel::Rebuild() {
  shown_.clear();
  for (size_t i = 0; i < store_.size(); ++i)
    if (MaskHas(display_mask_, store_[i].level)) shown_.push_back(first_ + i);
}

std::string LogModel::DisplayText(size_t i, bool line_numbers) const {
  if (!line_numbers) return ShownLine(i);
  char head[32];
  snprintf(head, sizeof head, "%5.5zu: ", i + 1);
  return head + ShownLine(i);
}

std::string LogModel::StatusText() const {
  char text[64];
  snprintf(text, sizeof text, "Lines: %zu/%zu", shown_.size(), store_.size());
  std::string out = text;
  if (first_ > 0) out += " (newest " + std::to_string(kMaxStoredLines) + " kept)";
  return out;
}

long LogModel::Find(std::string_view what, long selected, bool down, bool match_case) const {
  long count = static_cast<long>(shown_.size());
  if (count == 0) return -1;
  long at = selected < 0 ? 0 : (down ? selected + 1 : selected - 1);
  for (; at >= 0 && at < count; at += down ? 1 : -1)
    if (Holds(ShownLine(static_cast<size_t>(at)), what, match_case)) return at;
  return -1;
}

std::string LogModel::CopyText(long selected) const {
  if (selected < 0 || selected >= static_cast<long>(shown_.size())) return "";
  return ShownLine(static_cast<size_t>(selected)) + "\r\n";
}

std::string LogModel::SaveText() const {
  std::string out;
  for (uint64_t at : shown_) {
    out += At(at).text;
    out += "\r\n";
  }
  return out;
}

bool LogModel::SaveTo(const std::string& path) const {
  return plat::WriteFileAtomic(path, SaveText(), 0600);
}

void LogModel::Clear() {
  store_.clear();
  shown_.clear();
  first_ = 0;
  dropped_shown_ = 0;
}

std::optional<Rgb> LogModel::LevelColor(int level) const {
  if (level < 1 || level > kColorLevels) return std::nullopt;
  return colors_[level];
}

void LogModel::SetLevelColor(int level, Rgb rgb) {
  if (level >= 1 && level <= kLevelBoxes) colors_[level] = rgb;
}

}  // namespace logwin
