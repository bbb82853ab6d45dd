// The page view of a writer without form overlays: for one page the form's fixed items
// (fLine, fText, fBox) are folded into the page's own Line, Text and Box tables, printed on
// every part, and the tables are put back afterwards. The engine makes the folded tables in
// its own object-table blocks, so every engine step that grows a table during the page (the
// underlines add Line records) works on them as on the form's own.
#pragma once

#include "engine/tables.h"

namespace engine {

// Folds the fixed items in (nothing when already folded); false when no memory (the tables
// stay as they were).
bool FoldFormItemsIntoPage();
// Puts the form's tables back and frees the folded ones (nothing when not folded).
void UnfoldFormItems();
bool FormItemsFolded();

// A fixed item as the page item that prints it on every part, with its colour rows.
LineRecord PageLineOf(const FLineRecord& f);
TextRecord PageTextOf(const FTextRecord& f);
BoxRecord PageBoxOf(const FBoxRecord& f);

}  // namespace engine
