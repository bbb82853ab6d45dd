// The XEROX DP300's document control: the [XEROX DP300] document settings, the page-start
// step that ends a document when the printer needs a new ticket, the line sink every writer
// line leaves through (the print buffer, or while an end sheet is pending the spool job's
// temporary file, spliced into the print buffer at the spool document's end), the device
// names of the trays and the binding shift of the page image.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "abi/status.h"
#include "engine/engine.h"
#include "engine/pictures.h"
#include "engine/print_job.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/writer.h"
#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"
#include "ps_state.h"
#include "writercommon/paper_source.h"

namespace ps {
namespace {

constexpr const char* kIni = "QZREPORT.INI";
constexpr const char* kSection = "XEROX DP300";
constexpr int kPiece = 256;  // the engine's line buffer: the splice feeds pieces of this size

// A back-end unloaded in the middle of a spool job leaves no temporary file behind. The name
// is kept apart from the module state, which may be gone when this destructor runs.
char g_temp_path[4096];
struct TempFileCleanup {
  ~TempFileCleanup() {
    if (g_temp_path[0]) unlink(g_temp_path);
  }
} g_cleanup;
void NoteTempPath(const std::string& path) {
  snprintf(g_temp_path, sizeof g_temp_path, "%s", path.c_str());
}

void Flag(const char* key, const char* def, bool* flag) {
  char buf[64] = {};
  plat::GetProfileStr(kIni, kSection, key, def, buf, sizeof buf);
  if (plat::SjisEqualNoCase(buf, "True")) *flag = true;
  if (plat::SjisEqualNoCase(buf, "False")) *flag = false;
}

// The ticket's sink: every ticket line goes through PutOneLineDP300 like any other.
class TicketSink : public DpaLineSink {
 public:
  void PutLine(const std::string& line) override { PutOneLineDP300(line); }
  long TempFileBytes() const override { return PsState().tempFile.bytesWritten; }
};

DpaPage PageFromRecord(const engine::PageRecord& p) {
  DpaPage d;
  d.paperNumber = p.Size;
  d.landscape = p.Landscape != 0;
  d.trayNumber = p.Tray;
  d.copyCount = p.Copies;
  d.duplexType = p.Duplex;
  d.bindingShift = p.Binding;
  return d;
}

DuplexOverride EngineOverride() {
  const engine::JobOverrides& o = engine::Job().overrides;
  return DuplexOverride{o.duplex, o.binding};
}

void PutDpaHeaderNow() {
  PsWriterState& s = PsState();
  engine::PageRecord& rec = engine::Tables().page;
  DpaPage page = PageFromRecord(rec);
  DuplexOverride ov = EngineOverride();
  TicketSink sink;
  bool repeat = true;
  DpaContext ctx;
  ctx.page = &page;
  ctx.duplexOverride = &ov;
  ctx.docName = engine::PmDocName();
  // In job spool mode the first ticket comes before the spool document has read the key: the
  // ticket then reads it with its own default, and leaves the engine's unread.
  ctx.spoolMethod = engine::SpoolMethodIfRead();
  ctx.multiAttribute = s.dp300.MultiAttribute;
  ctx.docCount = s.docCount;
  ctx.pendingEndSheet = &s.pendingEndSheet;
  ctx.currentFeeder = &s.currentFeeder;
  ctx.repeatPageCopies = &repeat;
  ctx.trayDevice = GetTrayDevice;
  ctx.sink = &sink;
  PutDpaHeader(s.attrs, ctx);
  rec.Duplex = page.duplexType;
  rec.Binding = page.bindingShift;
  engine::SetEngineCopySwitch(repeat);
}

void CloseTemp() {
  DpaTempFile& t = PsState().tempFile;
  if (t.fd >= 0) close(t.fd);
  t.fd = -1;
}

// Copies bytes into the print buffer in pieces of the engine's line buffer.
void FeedPrintBuffer(const uint8_t* data, size_t n) {
  for (size_t at = 0; at < n; at += kPiece) {
    size_t len = n - at < static_cast<size_t>(kPiece) ? n - at : kPiece;
    engine::EscBuffWrite(static_cast<int>(len), data + at);
  }
}

}  // namespace

void ReadDp300DocSettings() {
  PsWriterState& s = PsState();
  DuplexOverride ov = EngineOverride();
  ReadDp300JobAttributes(s.attrs, ov);
  engine::Job().overrides.duplex = ov.mode;
  engine::Job().overrides.binding = ov.bindingShift;
  // The ticket switches the engine's copies (CopyCountMode, which no command changes); the
  // page loop counts its copies before the first page's ticket is written, so the switch is
  // set from the start.
  engine::SetEngineCopySwitch(s.attrs.CopyCountMode != 1);
  Flag("SeparateDocument", "True", &s.dp300.SeparateDocument);
  Flag("MultiAttribute", "False", &s.dp300.MultiAttribute);
  s.dp300.MultiAttributeCount = plat::GetProfileInt(kIni, kSection, "MultiAttributeCount", 2048);
}

std::string GetTrayDevice(int tray) {
  if (tray < 0) return "";
  bool none = false;
  std::string out = wc::PaperSourceDevice(kSection, tray, &none);
  if (none) PsLog(Fmt("PaperDev%d info is not specify", tray), 5);
  PsLog(Fmt("GetTrayDevice() enter => idx[%d] Ret[%s]\r\n", tray, out), 5);
  return out;
}

int Dp300AttributesChanged() {
  PsWriterState& s = PsState();
  engine::PageRecord& p = engine::Tables().page;
  std::string feeder = s.attrs.FeederUsed == "frm" ? GetTrayDevice(p.Tray) : s.attrs.FeederUsed;
  // The duplex type is settled in the page record itself, as the ticket settles it: the
  // previous page's record (savedPage) then holds the settled value too. Compared unsettled,
  // a form read afresh (duplex -1) after a settled page looked like a change and started a
  // new document on every other page.
  if (p.Duplex == -1) p.Duplex = 0;
  DuplexOverride ov = EngineOverride();
  if (ov.mode != -1) {
    p.Duplex = ov.mode;
    p.Binding = ov.bindingShift;
  }
  const int duplex = p.Duplex;
  const engine::PageRecord& prev = s.savedPage;
  bool changed = feeder != s.currentFeeder || duplex != prev.Duplex;
  if (s.attrs.Pattern == 0 && prev.Duplex != 0 &&
      (p.Size != prev.Size || p.Landscape != prev.Landscape || p.ReduceKind != prev.ReduceKind))
    changed = true;
  return s.dp300.SeparateDocument && changed ? 1 : 0;
}

void Dp300PageStart(void (*jobEnd)(int type)) {
  PsWriterState& s = PsState();
  bool changed = s.pageCount > 0 && Dp300AttributesChanged();
  if (changed && s.dp300.MultiAttribute && s.docCount + 1 < s.dp300.MultiAttributeCount) {
    s.suppressFinish = true;
    jobEnd(1);
    s.suppressFinish = false;
    s.pageCount = s.docPageCount = 0;
    ++s.docCount;
    changed = false;
  }
  if (changed) {
    jobEnd(1);
    engine::EndDocument();
    engine::StartDocument();
    s.pageCount = s.docPageCount = s.docCount = 0;
  }
  if (s.pageCount == 0) {
    s.docPageCount = 0;
    PutDpaHeaderNow();
  }
}

void PutOneLineDP300(std::string_view bytes) {
  PsWriterState& s = PsState();
  // In page spool mode too the lines of a pending end sheet gather here: every page is a
  // spool job of its own, and Page_Out hands the file on at the page's end.
  if (!s.dp300.MultiAttribute || !s.pendingEndSheet.pending) {
    engine::EscBuffWrite(static_cast<int>(bytes.size()), bytes.data());
    return;
  }
  DpaTempFile& t = s.tempFile;
  if (t.fd < 0 && !t.failed) {
    // Made here rather than by the engine's picture names. A failure is logged and the
    // lines are held in memory instead.
    plat::TempFile f = plat::CreateTempFile("DPS", ".tmp");
    t.fd = f.fd;
    t.fileName = f.fd < 0 ? std::string() : f.path;
    NoteTempPath(t.fileName);
    if (t.fd < 0) {
      t.failed = true;
      PsLog(Fmt("\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc9"
                "\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd (%d) (PutOneLineDP300)",
                errno),
            1);
    }
  }
  t.bytesWritten += static_cast<long>(bytes.size());
  if (t.fd < 0 || !t.held.empty()) {
    t.held.append(bytes);
    return;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(t.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  t.fileBytes += static_cast<long>(done);
  if (done < bytes.size()) {
    PsLog(Fmt("\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xc9"
              "\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd (%d) (PutOneLineDP300)",
              errno),
          1);
    t.held.append(bytes.substr(done));
  }
}

void FinishDpaTempFile(int type) {
  PsWriterState& s = PsState();
  if (!s.dp300.MultiAttribute || !s.pendingEndSheet.pending || type == 0 || s.suppressFinish)
    return;
  DpaTempFile& t = s.tempFile;
  CloseTemp();
  std::string name = t.fileName;
  if (!name.empty() || !t.held.empty()) OutputFileToPrintBuff(name.c_str());
  t.failed = false;
  t.bytesWritten = t.fileBytes = 0;
  t.held.clear();
  t.fileName.clear();
  if (!name.empty()) unlink(name.c_str());
  NoteTempPath("");
}

int OutputFileToPrintBuff(const char* fileName) {
  PsWriterState& s = PsState();
  const DpaTempFile& t = s.tempFile;
  std::vector<uint8_t> data;
  // The file holds the first fileBytes of the output (none when it could not be made); what
  // it could not take follows from memory.
  if (t.fileBytes > 0 || (fileName && *fileName)) {
    struct stat st {};
    int fd = fileName && *fileName ? plat::OpenRegularFile(fileName, &st, O_NOFOLLOW) : -1;
    if (fd < 0) {
      PsLog(Fmt("\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc9"
                "\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd (%d) (OutputFileToPrintBuff)",
                errno),
            1);
      // The spool document would lack its pages: the job fails rather than print a part.
      engine::SetErrStatus(paxabi::kFileCreate, "(OutputFileToPrintBuff)");
      return 1;
    }
    bool ok = st.st_size >= t.fileBytes;
    if (ok) {
      data.resize(static_cast<size_t>(t.fileBytes));
      size_t got = 0;
      while (got < data.size()) {
        ssize_t n = read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      ok = got == data.size();
    }
    int err = errno;
    close(fd);
    if (!ok) {
      PsLog(Fmt("\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9"
                "\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd (%d) (OutputFileToPrintBuff)",
                err),
            1);
      engine::SetErrStatus(paxabi::kFileCreate, "(OutputFileToPrintBuff)");
      return 1;
    }
  }
  data.insert(data.end(), t.held.begin(), t.held.end());
  // A write that failed part-way leaves fewer bytes than the recorded offsets: the splice
  // is kept within the bytes the file holds.
  size_t offset =
      s.pendingEndSheet.lineOffset < 0 ? 0 : static_cast<size_t>(s.pendingEndSheet.lineOffset);
  if (offset > data.size()) offset = data.size();
  size_t skip =
      static_cast<size_t>(s.pendingEndSheet.lineLength < 0 ? 0 : s.pendingEndSheet.lineLength);
  if (skip > data.size() - offset) skip = data.size() - offset;
  FeedPrintBuffer(data.data(), offset);
  std::string line = "-end-sheet " + s.pendingEndSheet.name + "\r\n";
  engine::EscBuffWrite(static_cast<int>(line.size()), line.data());
  FeedPrintBuffer(data.data() + offset + skip, data.size() - offset - skip);
  return 1;
}

void GetImageShift(int* x, int* y) {
  PsWriterState& s = PsState();
  *x = *y = 0;
  const engine::PageRecord& p = engine::Tables().page;
  if (p.Duplex == 0 || p.Binding == 0 || s.attrs.Pattern != 0) return;
  if (s.docPageCount == 0) s.firstPageLandscape = p.Landscape != 0;
  int S = engine::MmTo400(p.Binding);
  bool land = p.Landscape != 0, first = s.firstPageLandscape;
  int col = (land ? 2 : 0) + (first ? 1 : 0);
  // Front side (x, y) by duplex type and (page landscape, first page landscape). Type 3's
  // row carries its turned sign: turning the binding as well would undo it.
  static const int kShift[3][4][2] = {
      {{0, -1}, {1, 0}, {-1, 0}, {0, -1}},
      {{1, 0}, {0, 1}, {0, -1}, {1, 0}},
      {{-1, 0}, {0, -1}, {0, 1}, {-1, 0}},
  };
  if (p.Duplex < 1 || p.Duplex > 3) return;
  int sign = s.docPageCount % 2 == 0 ? 1 : -1;
  *x = kShift[p.Duplex - 1][col][0] * S * sign;
  *y = kShift[p.Duplex - 1][col][1] * S * sign;
}

void ResetDp300State() {
  PsWriterState& s = PsState();
  CloseTemp();
  if (!s.tempFile.fileName.empty()) unlink(s.tempFile.fileName.c_str());
  NoteTempPath("");
  s.tempFile = DpaTempFile{};
}

}  // namespace ps
