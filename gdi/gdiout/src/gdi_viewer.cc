// Viewer mode and the other switches an outside program sets before a job: the reference
// context and zoom of a viewer, the list of fields to show reversed (as data slots, or as
// field name and data pairs found per page), the page bitmap the viewer takes, the print
// button and the spool method code. The viewer's debug channel goes to the job's log: there
// is no window to send it to.
#include "gdi_viewer.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/tables.h"
#include "gdi_state.h"
#include "platform/bitmap.h"
#include "platform/profile.h"
#include "platform/sjis.h"

namespace gdi {

namespace {

struct Viewer {
  bool on = false;
  void* reference = nullptr;
  int zoom = 100;
  std::vector<int32_t> slots;                    // the highlight list as data slots
  std::vector<std::string> names, data;          // the name/data form, resolved per page
  int record_mode = -1;
  int* record_count_out = nullptr;
  void** records_out = nullptr;
  // The page's field rectangle records (kRecordBytes each), handed to the caller by address:
  // the array stays ours and is valid until the next page.
  std::vector<uint8_t> records;
  int record_count = 0;
  plat::BitmapHandle bitmap = nullptr;           // the last page, until PM_GetViewInfo
  int page_w = 0, page_h = 0;
  bool print_button = true;
  int log_state = -1;  // -1 unread, 0 off, 1 on
};

Viewer& V() {
  static Viewer v;
  return v;
}

// A field rectangle record: int32 left, top, right, bottom (device pixels), the field name
// zero-ended in 36 bytes. The array grows by 100 records at a time.
constexpr size_t kRecordBytes = 52, kRecordName = 36, kRecordsStep = 100;

void Put32(uint8_t* at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(u >> (8 * i));
}

// The caller's count and array pointer, after every record and at each page.
void TellRecords() {
  Viewer& v = V();
  if (v.record_mode == -1) return;
  if (v.record_count_out) *v.record_count_out = v.record_count;
  if (v.records_out) *v.records_out = v.record_count > 0 ? v.records.data() : nullptr;
}

}  // namespace

void* Execute4Viewer(void* reference, int zoom) {
  Viewer& v = V();
  v.on = true;
  v.reference = reference;
  v.zoom = zoom > 0 ? zoom : 100;
  return reference;
}

void Execute4ViewerSlots(void* reference, int zoom, int count, const int* slots, int record_mode,
                         int* record_count_out, void** records_out) {
  Execute4Viewer(reference, zoom);
  Viewer& v = V();
  v.slots.clear();
  v.names.clear();
  v.data.clear();
  for (int i = 0; slots && i < count; ++i) v.slots.push_back(slots[i]);
  v.record_mode = record_mode;
  v.record_count_out = record_count_out;
  v.records_out = records_out;
}

void Execute4ViewerNames(void* reference, int zoom, int count, const char* const* names,
                         const char* const* data, int record_mode, int* record_count_out,
                         void** records_out) {
  Execute4Viewer(reference, zoom);
  Viewer& v = V();
  v.slots.clear();
  v.names.clear();
  v.data.clear();
  for (int i = 0; names && data && i < count; ++i) {
    v.names.push_back(names[i] ? names[i] : "");
    v.data.push_back(data[i] ? data[i] : "");
  }
  v.record_mode = record_mode;
  v.record_count_out = record_count_out;
  v.records_out = records_out;
}

bool ViewerMode() { return V().on; }
int ViewerZoom() { return V().zoom; }
bool ViewerScreen() { return V().on && J().set.output == kOutputScreen; }

void ViewerPageOut() {
  Job& j = J();
  // Screen pages end with STD_End each; the job's resolution and page size stay.
  if (j.res_x <= 0 || j.page_w <= 0) return;
  BuildReversedFieldList();
  V().record_count = 0;
  TellRecords();
  PageBitmap page;
  if (!DrawPageBitmap(&page)) return;
  KeepViewerPage(page);
  ++j.printed_pages;
  Log(5, "<Page_Out> End ...\r\n");
}

void SendViewerLog(const std::string& text, int level) {
  Viewer& v = V();
  if (v.log_state < 0) {
    // The current folder's ZORiv32.INI, as the viewer writes it.
    std::string debug = plat::ProfileString("./ZORiv32.INI", "Debug", "Debug");
    v.log_state = plat::SjisEqualNoCase(debug, "ON") ? 1 : 0;
  }
  if (v.log_state == 1) Log(level, "%s", text.c_str());
}

int BuildReversedFieldList() {
  Viewer& v = V();
  if (v.names.empty()) return static_cast<int>(v.slots.size());
  const engine::EngineTables& t = engine::Tables();
  engine::EngineState& st = engine::State();
  const int count = static_cast<int>(v.names.size());
  char line[1024];
  const std::string head = plat::Utf8ToSjis("反転ﾌｨｰﾙﾄﾞ数 = [%d]");
  const std::string pair = plat::Utf8ToSjis("反転ﾌｨｰﾙﾄﾞ (%d/%d) ﾌｨｰﾙﾄﾞ名=[%s], ﾃﾞｰﾀ=[%s]");
  const std::string found = plat::Utf8ToSjis(
      "(%d/%d) 登録数=[%d], 反転ﾌｨｰﾙﾄﾞ ｲﾝﾃﾞｯｸｽ=[%d], ﾌｨｰﾙﾄﾞ名=[%s], ﾃﾞｰﾀ=[%s]");
  snprintf(line, sizeof line, head.c_str(), count);
  SendViewerLog(line, 5);
  for (int i = 0; i < count; ++i) {
    snprintf(line, sizeof line, pair.c_str(), i + 1, count, v.names[i].c_str(), v.data[i].c_str());
    SendViewerLog(line, 5);
  }
  std::vector<int32_t> list;
  for (int i = 0; i < count; ++i) {
    for (int f = 0; f < t.field.count && t.field.rec; ++f) {
      const engine::FieldRecord& rec = t.field.rec[f];
      int first = t.field_slot_start ? t.field_slot_start[f] : f;
      for (int k = 0; k <= rec.RpCnt; ++k) {
        int slot = first + k;
        bool listed = false;
        for (int32_t s : list) listed |= s == slot;
        if (listed || slot < 0 || slot >= st.slot_total || !st.pFieldBuff) continue;
        std::string name(rec.Name, strnlen(rec.Name, sizeof rec.Name));
        const char* text = st.pFieldBuff[slot] ? st.pFieldBuff[slot]->str : nullptr;
        if (!text) continue;
        if (!plat::SjisEqualNoCase(name, v.names[i]) || !plat::SjisEqualNoCase(text, v.data[i]))
          continue;
        list.push_back(slot);
        snprintf(line, sizeof line, found.c_str(), i + 1, count, static_cast<int>(list.size()),
                 slot, v.names[i].c_str(), v.data[i].c_str());
        SendViewerLog(line, 5);
      }
    }
  }
  SendViewerLog(plat::Utf8ToSjis("反転 --------------------------------------------- ここまで"), 5);
  v.slots = list;
  return static_cast<int>(list.size());
}

const std::vector<int32_t>& ReversedSlots() { return V().slots; }

FieldMarks ViewerFieldMarks(int slot) {
  Viewer& v = V();
  FieldMarks m;
  if (!ViewerScreen()) return m;
  const bool listed = std::find(v.slots.begin(), v.slots.end(), slot) != v.slots.end();
  m.highlight = listed;
  m.record = v.record_mode != -1 && (v.slots.empty() || v.record_mode != 1 || listed);
  return m;
}

void ViewerFieldDrawn(const FieldMarks& marks, const TextExtent& e, const std::string& name) {
  Viewer& v = V();
  if (e.right == -1) return;
  if (marks.highlight && J().dc) {
    // R2_NOT when the colour is the default text colour (black), else R2_XORPEN: on a page
    // of black and white both are the difference with that colour.
    const plat::Rgb c = J().set.field_reverse_color == plat::kBlack
                            ? plat::kWhite
                            : J().set.field_reverse_color;
    const int w = e.right - e.left, h = e.bottom - e.top;
    J().dc->DrawInto(e.left, e.top, w, h, [&](cairo_t* cr) {
      cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
      cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                           (c & 0xFF) / 255.0);
      cairo_rectangle(cr, e.left, e.top, w, h);
      cairo_fill(cr);
    });
  }
  if (!marks.record) return;
  const size_t at = static_cast<size_t>(v.record_count) * kRecordBytes;
  if (at + kRecordBytes > v.records.capacity())
    v.records.reserve(v.records.capacity() + kRecordsStep * kRecordBytes);
  v.records.resize(at + kRecordBytes, 0);
  uint8_t* r = v.records.data() + at;
  // Device pixels: the page's print adjustment moves the drawing's origin.
  const int ox = ToDeviceX(engine::Tables().page.AdjustX);
  const int oy = ToDeviceY(engine::Tables().page.AdjustY);
  Put32(r, e.left + ox), Put32(r + 4, e.top + oy), Put32(r + 8, e.right + ox);
  Put32(r + 12, e.bottom + oy);
  memset(r + 16, 0, kRecordName);
  memcpy(r + 16, name.data(), std::min(name.size(), kRecordName - 1));
  ++v.record_count;
  TellRecords();
}

void KeepViewerPage(const PageBitmap& page) {
  Viewer& v = V();
  // A page the viewer did not take is dropped: the next page makes a new one.
  if (v.bitmap) plat::DeleteBitmap(v.bitmap);
  v.bitmap = plat::CreateBitmap(page.width, page.height, 1);
  v.page_w = page.width, v.page_h = page.height;
  if (plat::Bitmap* b = plat::BitmapFromHandle(v.bitmap)) {
    // GDI's monochrome bitmaps keep 0 for black.
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < (page.width + 7) / 8 && x < b->stride && x < page.stride; ++x)
        b->bits[static_cast<size_t>(y) * b->stride + x] =
            static_cast<uint8_t>(~page.rows[static_cast<size_t>(y) * page.stride + x]);
  }
}

void GetViewInfo(int* width, int* height, void** bitmap, int* count) {
  Viewer& v = V();
  if (width) *width = v.page_w;
  if (height) *height = v.page_h;
  if (bitmap) {
    *bitmap = v.bitmap;
    v.bitmap = nullptr;  // the caller owns it now
  }
  if (count) *count = static_cast<int>(v.slots.size());
}

int EnablePrintButton(int flag) {
  V().print_button = flag != 0;
  return flag;
}
bool PrintButtonEnabled() { return V().print_button; }

int SetViewerSpoolCode(int code) {
  engine::SetSpoolMethod(code);
  return code;
}

}  // namespace gdi
