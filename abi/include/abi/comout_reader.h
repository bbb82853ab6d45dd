// Reading the engine's Comout documents for a reprint: the trailer, the page index, the
// picture index and the left-over lines, each count and offset checked against the file.
// The one reader of the format: printapi's print-flag selection and the print manager's
// stand-in both use it.
#pragma once
#include <string>
#include <string_view>

#include "abi/print_manager_blocks.h"

namespace paxabi {

// True when the file starts with "#COMOUT" or " COMOUT" (letters in any case) and a NUL.
bool IsComoutFile(int fd);
// Page 1..count, or -1 for the final command block; false when it is not there or damaged.
// reprint_flags, when not empty, goes into the read's block as the pointer block's re-print
// flag text (one character a page, "1": the page's bitmap fields print again).
bool ReadComoutPage(int fd, int page, engine::PmPageHeader* header,
                    engine::PmPointerBlock* pointers, engine::PmKindBlock* kind, char* part_flags,
                    std::string_view reprint_flags = {});
// The page count of a complete Comout document, -1 when the trailer is not sound.
int ComoutPageCount(int fd);
// The print-flag characters of a Comout document, one per page; false when not sound.
bool ComoutPrintFlags(int fd, std::string* flags);

}  // namespace paxabi
