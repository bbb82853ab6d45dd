// The command argument parser (gdipreview/page_lists.h); the page list is abi's.
#include "gdipreview/page_lists.h"

#include "platform/sjis.h"

namespace preview {

int ParseCommandList(const std::string& text, std::vector<std::string>* items) {
  items->clear();
  if (text.size() <= 6) return 0;
  size_t i = 6;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string item;
  bool open = false, quoted = false;
  auto close = [&] {
    if (items->size() < kCommandItems)
      items->push_back(item.substr(0, plat::SjisCutLength(item, kCommandItemRoom)));
    item.clear();
    open = false;
  };
  for (; i < text.size(); ++i) {
    char c = text[i];
    // A double-byte character goes whole: its second byte may look like "}".
    if (plat::IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
      item.append(text, i, 2);
      ++i;
      open = true;
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      open = true;
      continue;
    }
    if (!quoted && c == '}' && i + 1 < text.size() && text[i + 1] == '/') break;
    // A comma ends its item, empty or not; what follows the last comma is an item only
    // when it holds a character.
    if (!quoted && c == ',') {
      close();
      continue;
    }
    item.push_back(c);
    open = true;
  }
  if (open) close();
  return static_cast<int>(items->size());
}

}  // namespace preview
