// The EMF container road of printer output (spool method 2, not in dot-image mode): each page
// is recorded as an enhanced metafile and appended to one multi-page file, the container,
// named by PM_SetSpoolFileName. No printer is opened on this road.
#pragma once
#include <cstdint>
#include <string>

namespace plat {
class DeviceContext;
}

namespace gdi {

// The 96-byte page record before each page's metafile in the container.
struct EmfPageRecord {
  int32_t one = 1;
  int32_t resolution = 0;
  int32_t paper = 0, landscape = 0, free_width = 0, continuous_length = 0, reduce_kind = 0;
  int32_t tray = 0, duplex = 0, binding = 0, bin = 0, staple = 0, sort = 0, punch = 0;
  double width_mm = 0, height_mm = 0;
};
constexpr int kEmfPageRecordSize = 96;

bool EmfRoad();
// A container of the job is being written (pages appended, not yet finished).
bool EmfContainerOpen();
// The drawing resolution of the road: [Emulate] EmfResolution, a RESO value, or 400 for a
// form with styled lines when neither RESO nor a client printer gave one.
int EmfResolution();
// The page's recording surface (the page metafile, kept in memory); null with status -102
// when it cannot be made.
plat::DeviceContext* CreateEmfPage();
// After the page is drawn: the page metafile closed, the page record filled and the page
// appended to the container's work file. 1 appended; 0 with status -102 (this page and every
// later page of the job fail: the job leaves no container).
int WriteEmfContainerPage();
// A page that was not drawn whole: its surface is dropped, nothing is appended.
void DropEmfPage();
// The job end: a container of pages all appended gets its final name (the spool file name
// of its first page); a failed job's work file goes, the failed pages are logged. False when
// the job leaves no container for a failure. The next page starts a new container.
bool FinishEmfContainer();
// Job start, printer switch: a container of a job that did not end is dropped.
void ResetEmfContainer();
// The record's 96 bytes, little-endian.
void PackEmfPageRecord(const EmfPageRecord& r, uint8_t* out);

}  // namespace gdi
