// Preview and spool: a job previewed here is printed by the spool server. On the print
// answer the recorded calls are replayed over a spool-server session opened for them (the
// replayed exports forward because the session is remote by then); a multi-page collection
// sends the user's print and change flags and the edited pages' field texts first and closes
// the server session afterwards, the collected preview keeps it until KyQuit.
#include <cstdint>
#include <string>
#include <vector>

#include "debug_log.h"
#include "preview_state.h"
#include "printapi/printapi.h"
#include "session.h"
#include "spool_client.h"

namespace printapi {

int ChangedPages() {
  int n = 0;
  for (uint8_t c : Preview().change_flags) n += c != 0;
  return n;
}

namespace {

// The field texts of one page as the server takes them: the entry count, one byte per entry
// with the low 8 bits of its text's length, then the texts with their NULs (attribute texts
// are not sent).
std::string FieldTextPacket(const FieldPage& page) {
  std::string out;
  uint32_t n = static_cast<uint32_t>(page.entries.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
  for (const FieldEntry& e : page.entries) out.push_back(static_cast<char>(e.text.size() & 0xFF));
  for (const FieldEntry& e : page.entries) {
    out += e.text;
    out.push_back('\0');
  }
  return out;
}

// Reads each changed page's block; a page whose block reads back damaged loses its change
// flag, so the server prints the recorded data rather than texts from a broken file (as
// the local replay does).
std::vector<std::string> ReadChangedPages() {
  PreviewState& p = Preview();
  std::vector<std::string> packets(p.change_flags.size());
  for (size_t i = 0; i < p.change_flags.size(); ++i) {
    if (p.change_flags[i] == 0) continue;
    FieldPage block;
    if (p.field_fd < 0 || i >= p.page_offsets.size() ||
        !ReadFieldPage(p.field_fd, p.page_offsets[i], p.field_len, &block)) {
      p.change_flags[i] = 0;
      continue;
    }
    packets[i] = FieldTextPacket(block);
  }
  return packets;
}

}  // namespace

int SendPreviewFieldPage(int page, const std::string& packet) {
  return SendPreviewData(3, page, packet.data(), static_cast<uint32_t>(packet.size()));
}

int PrintPreviewViaServer(int changed) {
  KySession& s = Session();
  PreviewState& p = Preview();
  const bool collection = s.multi_page;
  std::vector<std::string> packets;
  if (collection && changed != 0) packets = ReadChangedPages();
  p.spool_local_handle = s.handle;
  p.spool_run = true;
  SetSpoolPreviewReplay(true);
  int remote = KyInit();
  if (remote < 0 || !RemoteMode()) {
    // No server session: nothing was printed, and the caller hears so.
    LogF(1, "[PrintPreviewViaServer] no spool-server session: [%d]\r\n", remote);
    SetSpoolPreviewReplay(false);
    s.remote = false;
    s.handle = p.spool_local_handle;
    p.spool_run = false;
    return remote < 0 ? remote : -1;
  }
  if (collection) {
    // The server is sent every page of the file: those of a collection closed before this one
    // (EarlierPagePrinting) come first, neither printed nor changed.
    const size_t earlier = static_cast<size_t>(p.earlier_pages);
    std::vector<uint8_t> print(earlier, 0), change(earlier, 0);
    print.insert(print.end(), p.print_flags.begin(), p.print_flags.end());
    change.insert(change.end(), p.change_flags.begin(), p.change_flags.end());
    SendPreviewData(1, 0, print.data(), static_cast<uint32_t>(print.size()));
    SendPreviewData(2, 0, change.data(), static_cast<uint32_t>(change.size()));
    for (size_t i = 0; i < packets.size(); ++i)
      if (p.change_flags[i] != 0)
        SendPreviewFieldPage(static_cast<int>(earlier + i) + 1, packets[i]);
  }
  ReplayPages(false);
  if (collection) {
    KyQuit(s.handle);
    s.remote = false;
    SetSpoolPreviewReplay(false);
    s.handle = p.spool_local_handle;
    p.spool_run = false;
  }
  s.status = 0;
  return 0;
}

bool PreviewSpoolQuitPending() {
  KySession& s = Session();
  return s.preview_and_spool && !s.multi_page && Preview().spool_run;
}

int QuitPreviewSpool(int handle) {
  KySession& s = Session();
  PreviewState& p = Preview();
  int result = KyQuitRemote(handle);
  s.handle = p.spool_local_handle;
  s.remote = false;
  p.spool_run = false;
  SetSpoolPreviewReplay(false);
  KyQuit(s.handle);
  return result;
}

}  // namespace printapi
