// The switches an outside viewer sets before a job (exported by backends/gdiout).
#pragma once

namespace gdi {

// PM_Execute4Viewer: viewer mode on (for the life of the library), the reference context and
// the zoom in percent kept; answers the reference.
void* Execute4Viewer(void* reference, int zoom);
// PM_Execute4ViewerEx: also the reversed fields as data slots (the name/data list cleared).
void Execute4ViewerSlots(void* reference, int zoom, int count, const int* slots, int record_mode,
                         int* record_count_out, void** records_out);
// PM_Execute4ViewerExtEx: also the reversed fields as field name and data pairs.
void Execute4ViewerNames(void* reference, int zoom, int count, const char* const* names,
                         const char* const* data, int record_mode, int* record_count_out,
                         void** records_out);
// PM_GetViewInfo: page size, the page bitmap (the caller owns it; null until the next page)
// and the length of the reversed-field list.
void GetViewInfo(int* width, int* height, void** bitmap, int* count);
// EnablePrintBTN and PM_OWViewerSetCode: they answer their argument.
int EnablePrintButton(int flag);
bool PrintButtonEnabled();
int SetViewerSpoolCode(int code);

}  // namespace gdi
