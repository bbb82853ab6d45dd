// The two list parsers of the preview: the typed page list of the page-list dialog and the
// comma-separated arguments of a command text.
#pragma once
#include <string>
#include <vector>

namespace preview {

// "1,3,6,4-8": the page numbers in the order written, duplicates kept, each 1..max_page.
// The count, or 0 for an invalid text (an empty text or item, a number out of range, a
// range that runs backwards or has anything but digits around its "-"). out may be null.
int ParsePageList(const std::string& text, int max_page, std::vector<int>* out);

// Room of one item and of the caller's item table.
constexpr size_t kCommandItemRoom = 255;
constexpr size_t kCommandItems = 50;

// The items of "/{VERB a,"b,c",d}/" after the verb: a double quote switches quoting (not
// copied), "," outside quotes ends an item, "}/" ends the text. An item longer than
// kCommandItemRoom bytes is cut there (never inside a double-byte character); items past
// kCommandItems are dropped. The item count.
int ParseCommandList(const std::string& text, std::vector<std::string>* items);

}  // namespace preview
