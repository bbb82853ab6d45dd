// Page images in the stand-in's own document form: the engine tables of a page as the
// engine hands them over (print_manager.h), turned into bytes and back.
#pragma once
#include <cstdint>
#include <string>

#include "engine/print_manager.h"

namespace pmstandin {

// The form part: Page record, BarcodeElement block, form name and the tables.
bool SerializeForm(const engine::PmCounts& counts, const engine::PmTableSet& set, std::string* out);
// The page part: the page-part mask text and every output slot (text, result, attributes).
bool SerializePage(const engine::PmCounts& counts, const engine::PmTableSet& set, const char* mask,
                   std::string* out);
// Rebuilds a page from both parts into one arena (pointers->arena); false on any damage.
bool BuildPage(const uint8_t* form, size_t form_size, const uint8_t* page, size_t page_size,
               engine::PmCounts* counts, engine::PmTableSet* set, engine::PmPointerBlock* pointers,
               engine::PmKindBlock* kind, char* part_flags);

}  // namespace pmstandin
