// The two list parsers of the preview: the typed page list of the page-list dialog and the
// comma-separated arguments of a command text.
#pragma once
#include <string>
#include <vector>

#include "abi/page_list.h"

namespace preview {

// The typed page list, read as the print API's reprint reads its lists.
using paxabi::ParsePageList;

// Room of one item and of the caller's item table.
constexpr size_t kCommandItemRoom = 255;
constexpr size_t kCommandItems = 50;

// The items of "/{VERB a,"b,c",d}/" after the verb: a double quote switches quoting (not
// copied), "," outside quotes ends an item, "}/" ends the text. An item longer than
// kCommandItemRoom bytes is cut there (never inside a double-byte character); items past
// kCommandItems are dropped. The item count.
int ParseCommandList(const std::string& text, std::vector<std::string>* items);

}  // namespace preview
