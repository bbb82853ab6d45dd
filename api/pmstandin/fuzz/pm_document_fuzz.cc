// Fuzz target of the print manager's document files and their records: any bytes read as a
// stored document, as the reprint reads it (a page image document or an engine Comout
// document: the page count and print flags, then the pages and the left-over command block
// into their arena), and the first 2128 bytes as a document record. No crash, no read past
// the file, no allocation beyond what the file holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "abi/comout_reader.h"
#include "abi/print_manager_blocks.h"
#include "page_image.h"
#include "platform/memory.h"
#include "testing/fuzz.h"

namespace {

using namespace pmstandin;
using namespace paxabi;  // the Comout reader

void ReadComout(int fd) {
  int pages = ComoutPageCount(fd);
  std::string flags;
  ComoutPrintFlags(fd, &flags);
  for (int page : {-1, 1, 2, pages, pages + 1}) {
    engine::PmPageHeader header;
    engine::PmPointerBlock pointers;
    engine::PmKindBlock kind;
    char part_flags[32] = {};
    std::memset(&pointers, 0, sizeof pointers);
    if (ReadComoutPage(fd, page, &header, &pointers, &kind, part_flags))
      plat::MemFree(pointers.arena);
  }
}

void ReadImage(int fd) {
  std::string flags;
  ImagePrintFlags(fd, &flags);
  for (int page : {1, 2, 3}) {
    std::vector<uint8_t> form, data;
    if (ReadImageParts(fd, page, &form, &data)) {
      engine::PmCounts counts;
      engine::PmTableSet set;
      engine::PmPointerBlock pointers;
      engine::PmKindBlock kind;
      char part_flags[32] = {};
      std::memset(&pointers, 0, sizeof pointers);
      if (BuildPage(form.data(), form.size(), data.data(), data.size(), &counts, &set, &pointers,
                    &kind, part_flags))
        plat::MemFree(pointers.arena);
    }
    engine::PmPageHeader header;
    engine::PmPointerBlock pointers;
    engine::PmKindBlock kind;
    std::memset(&pointers, 0, sizeof pointers);
    if (ReadDocFilePage(fd, page, &header, &pointers, &kind)) plat::MemFree(pointers.arena);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= static_cast<size_t>(engine::kDocRecordSize)) {
    engine::DocumentRecord rec;
    engine::ReadDocumentRecord(data, &rec);
  }
  int fd = memfd_create("document", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  if (IsComoutFile(fd)) ReadComout(fd);
  if (IsImageFile(fd)) ReadImage(fd);
  close(fd);
  return 0;
}
