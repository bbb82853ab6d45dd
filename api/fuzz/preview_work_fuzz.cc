// Fuzz target of the preview's work files, which live in the temporary folder between the
// recording and the print and may come back damaged: any bytes read as the function work file
// (length-prefixed call records, each read through its bounded view) and as the field file
// (the page table at its end, then every page block, for a few page counts and field
// lengths). No crash, no read past a buffer, no allocation a count in the file asks for
// beyond what the file holds.
//
// The readers are internal to printapi (hidden), so this program links their objects.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "../src/preview_records.h"
#include "testing/fuzz.h"

namespace printapi {

// The damage reports would go to the debug log; formatted and dropped here.
void LogF(int, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
}

}  // namespace printapi

namespace {

using namespace printapi;

// A record of every kind is read at the offsets the replay reads its arguments from.
void ReadRecord(const std::vector<uint8_t>& buf) {
  RecordView v(buf.data(), buf.size());
  volatile uint32_t sink = static_cast<uint32_t>(v.code());
  for (size_t at : {1u, 4u, 8u, 12u, 32u, 36u, 264u, 268u, 2044u, 2048u}) {
    sink = sink + static_cast<uint32_t>(v.Int(at));
    volatile double d = v.Real(at);
    (void)d;
    sink = sink + static_cast<uint32_t>(v.Text(at).size() + v.Text(at, kRecordNameRoom).size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("work", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  FunctionFile functions;
  if (functions.Open(dup(fd)) && functions.Rewind()) {
    std::vector<uint8_t> buf;
    while (functions.Next(&buf) == 1) ReadRecord(buf);
  }
  for (int pages = 1; pages <= 4; ++pages) {
    std::vector<uint32_t> offsets;
    if (!ReadFieldPageOffsets(fd, pages, &offsets)) continue;
    for (int field_len : {kMinFieldFileLen, 512})
      for (uint32_t offset : offsets) {
        FieldPage page;
        ReadFieldPage(fd, offset, field_len, &page);
      }
  }
  close(fd);
  return 0;
}
