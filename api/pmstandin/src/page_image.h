// Page images in the stand-in's own document form: the engine tables of a page as the
// engine hands them over (print_manager.h), turned into bytes and back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "abi/print_manager_blocks.h"

namespace pmstandin {

// The form part: Page record, BarcodeElement block, form name and the tables.
bool SerializeForm(const engine::PmCounts& counts, const engine::PmTableSet& set, std::string* out);
// The page part: the page-part mask text and every output slot (text, result, attributes).
bool SerializePage(const engine::PmCounts& counts, const engine::PmTableSet& set, const char* mask,
                   std::string* out);
// Rebuilds a page from both parts into one arena (pointers->arena); false on any damage.
// extra bytes more are kept in the arena (16-byte aligned) at *extra_at. reprint marks the
// page for its re-printed pictures: the pointer block's first block, whose byte 26 is then 1
// (only for a page with field slots: one without would read as a Comout page).
bool BuildPage(const uint8_t* form, size_t form_size, const uint8_t* page, size_t page_size,
               engine::PmCounts* counts, engine::PmTableSet* set, engine::PmPointerBlock* pointers,
               engine::PmKindBlock* kind, char* part_flags, size_t extra = 0,
               void** extra_at = nullptr, bool reprint = false);

// The stand-in's page-image document file: head "#PMDOC", page count at byte 8, index offset
// at byte 12, 12 bytes of index a page, then the print-flag bits.
bool IsImageFile(int fd);
// The form and page parts of page 1..count; false when the page is not there or damaged.
bool ReadImageParts(int fd, int page, std::vector<uint8_t>* form, std::vector<uint8_t>* data);
// One character per page ("0" = to print) from the flag bits; false when not sound.
bool ImagePrintFlags(int fd, std::string* flags);
// The re-print flag text of a document of either form: the stand-in marks the pages its print
// flags call printed already ("1"), so printing one again prints its re-print pictures.
// Empty when the flags are not sound.
std::string ReprintFlags(int fd);
// Whether page 1..count is marked in ReprintFlags.
bool MarkedForReprint(int fd, int page);

// A page image read through the document interface: the rebuilt page, kept in the read's
// arena until the conversion calls hand it to the caller's table set and slots.
struct DocFilePage {
  static constexpr uint32_t kMagic = 0x31504644;  // "DFP1"
  uint32_t magic;
  engine::PmCounts counts;
  engine::PmTableSet set;
  char part_flags[32];
};
// Reads page 1..count into pointers->arena; the pointer block's form is the DocFilePage
// (header form_len its size) and the kind block keeps its address too (byte 8).
bool ReadDocFilePage(int fd, int page, engine::PmPageHeader* header,
                     engine::PmPointerBlock* pointers, engine::PmKindBlock* kind);
// The DocFilePage a kind block of ReadDocFilePage names, or null.
const DocFilePage* DocFilePageOf(const engine::PmKindBlock* kind);

}  // namespace pmstandin
