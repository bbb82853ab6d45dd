// Form file lines the back-ends' page tests print: the same page, lines, boxes, fields and
// texts go through every back-end, so their renders can be held against one another. Lines
// are written in UTF-8 and become a form file with FormText (Shift-JIS, CR LF, as a designer
// saves it).
#pragma once
#include <string>
#include <vector>

#include "platform/sjis.h"

namespace paxtest::form {

// The page line of an A4 portrait form with one page part.
inline const char* const kA4Page = "Page 2 0 0 1 0 0 1 1 \"test\"";

// A page Line (its part mask "1" is not an overlay rule: Lines always belong to the page).
inline std::string LineItem(int type, int width, int x1, int y1, int x2, int y2) {
  return "Line " + std::to_string(type) + " " + std::to_string(width) + " 0 " + std::to_string(x1) +
         " " + std::to_string(y1) + " " + std::to_string(x2) + " " + std::to_string(y2) +
         " 0 \"1\" 0 0";
}

// A Box of the page (mask "10": a "0" keeps it off the overlay) or of the form (mask "1").
struct BoxSpec {
  int paint = 0, frame = 1, x1 = 0, y1 = 0, x2 = 0, y2 = 0, corners = 0, size = 0, tint = 0,
      cut = 0, type = 0, width = 1;
};
inline std::string BoxItem(const BoxSpec& b, bool overlay = false) {
  auto n = [](int v) { return std::to_string(v) + " "; };
  return "Box " + n(b.type) + n(b.width) + "0 " + n(b.paint) + n(b.frame) + n(b.x1) + n(b.y1) +
         n(b.x2) + n(b.y2) + n(b.corners) + n(b.size) + "0 " + n(b.tint) +
         (overlay ? "\"1\" " : "\"10\" ") + "0 " + n(b.cut) + "0";
}

struct FieldSpec {
  std::string name;
  int x = 0, y = 0, end = 0, size = 105, keta = 20, hensyu = 0, direction = 0, rotation = 0,
      hanfont = 0, rpcnt = 0, repeatdir = 0, pitch = 0, zenfont = 0, bold = 0;
};
inline std::string FieldItem(int number, const FieldSpec& f) {
  auto n = [](int v) { return std::to_string(v) + " "; };
  std::string s = "Field " + n(number) + f.name + " " + n(f.zenfont) + n(f.keta) + "1 1 1 1 " +
                  n(f.end) + n(f.direction) + n(f.x) + n(f.y) + n(f.size) + "0 0 0 " + n(f.bold) +
                  "0 0 0 0 0 0 " + n(f.hensyu) + "\"\" \"\" \"\" \"1\" -1 " + n(f.rotation) +
                  "0 0 " + n(f.rpcnt) + n(f.repeatdir) + n(f.pitch) + "\"\" 0 0";
  for (int i = 39; i <= 62; ++i) s += " 0";
  return s + " " + std::to_string(f.hanfont);
}

// A page Text, or with form set a form text (fText, no part mask).
inline std::string TextItem(const std::string& text, int x, int y, int end, int rotation = 0,
                            bool form = false) {
  auto n = [](int v) { return std::to_string(v) + " "; };
  std::string head = std::string(form ? "fText" : "Text") + " 0 1 1 1 1 " + n(end) + "0 " + n(x) +
                     n(y) + "105 0 0 0 0 0 0 0 0 0 0 \"" + text + "\" ";
  return head + (form ? "" : "\"1\" ") + n(rotation) + "0 0 0";
}

// The engine prints a page only when it received data: a field at the page's foot that gets
// one value on every page.
inline const char* const kFootField =
    "Field 99 FOOT 0 2 1 1 1 1 3000 0 3000 4500 105 0 0 0 0 0 0 0 0 0 0 0 \"\" \"\" \"\" "
    "\"1\" -1 0 0 0 0 0 0 \"\" 0 0";

// The form file's bytes of lines in UTF-8.
inline std::string FormText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += plat::Utf8ToSjis(l) + "\r\n";
  return text;
}

}  // namespace paxtest::form
