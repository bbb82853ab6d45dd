// The page-list text of the preview's page-list dialog and of the print API's reprint: one
// reading for both, so a list prints the same pages whichever asks.
#pragma once
#include <string>
#include <vector>

namespace paxabi {

// "1,3,6,4-8": the page numbers in the order written, duplicates kept, each 1..max_page. An
// item without "-" is read as a decimal number (leading blanks skipped, digits up to the first
// other character); a range has only digits around its "-". The count, or 0 for an invalid
// text (an empty text or item, a number out of range, a range that runs backwards or has
// anything but digits around its "-"). out may be null.
int ParsePageList(const std::string& text, int max_page, std::vector<int>* out);

}  // namespace paxabi
