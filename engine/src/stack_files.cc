// The stack files of page stacking: their names, their line format and the free-space test.
// A stack file is one line per data slot (the text, then LF). The original format cut a
// text at its first LF and lost a trailing CR; here LF, CR and the escape byte itself are
// escaped, so every byte of the data comes back, while a text without those bytes (every
// ordinary Shift-JIS text) is written exactly as before.
#include <sys/statvfs.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/stack.h"
#include "platform/paths.h"

namespace engine {
namespace {

constexpr char kEscape = '\x7F';

}  // namespace

std::string EncodeStackLine(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (char c : text) {
    if (c == '\n') {
      out += kEscape;
      out += 'n';
    } else if (c == '\r') {
      out += kEscape;
      out += 'r';
    } else if (c == kEscape) {
      out += kEscape;
      out += kEscape;
    } else {
      out += c;
    }
  }
  out += '\n';
  return out;
}

std::vector<std::string> DecodeStackFile(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string raw = bytes.substr(at, end - at);
    at = end + 1;
    // A file written with CR LF line ends (by hand, or by another build) loses its CR.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != kEscape || i + 1 == raw.size()) {
        text += raw[i];
        continue;
      }
      char code = raw[++i];
      if (code == 'n')
        text += '\n';
      else if (code == 'r')
        text += '\r';
      else if (code == kEscape)
        text += kEscape;
      else {  // not one of ours: kept as it stands
        text += kEscape;
        text += code;
      }
    }
    lines.push_back(std::move(text));
  }
  return lines;
}

std::string StackFilePath(const std::string& dir, int number, const std::string& tag) {
  char head[32];
  snprintf(head, sizeof head, "%s.%03d", "PAGESTK", number);
  std::string name = head;
  if (!tag.empty()) name += "." + tag;
  std::string windows = dir;
  if (!windows.empty() && windows.back() != '\\' && windows.back() != '/') windows += '\\';
  return plat::WinPathToLocal(windows + name);
}

double GetDiskFreeBytes(const std::string& path) {
  struct statvfs fs;
  std::string local = plat::WinPathToLocal(path.empty() ? "." : path);
  if (statvfs(local.c_str(), &fs) != 0) return -1;
  return static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
}

}  // namespace engine
