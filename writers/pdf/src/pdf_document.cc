// The PDF file itself: its name, the header, indirect objects with their byte offsets, the
// fixed objects at the start, page objects, the page tree written last, the back-patched
// forward references, the cross-reference table and the trailer.
//
// The file is written under a temporary name beside its final one and renamed into place
// only when the document is complete, so a document that fails half-way leaves nothing that
// looks finished. Offsets are 64-bit: a file past 2 GiB still gets a correct table.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "abi/status.h"
#include "pdfwriter/linearize.h"
#include "pdfwriter/pdf_writer.h"
#include "platform/constinit.h"
#include "platform/lasterror.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"
#include "writercommon/clock.h"
#include "writercommon/format.h"
#include "writercommon/free_size.h"

namespace pdf {

using wc::AppendInt;
using wc::Fmt;

namespace {

// The file is written in pieces that end on a multiple of this many bytes of the file (the
// bytes past the last such point wait for the next piece): the kernel takes large aligned
// writes in whole large pages, where writes of a page or two at odd offsets cost it about
// twice the CPU a byte.
constexpr size_t kWriteUnit = 1 << 18;
// The page tree and the cross-reference table are written in pieces of about this size.
constexpr size_t kTablePiece = 1 << 14;
// A stream object body at least this long joins the bytes to write as it is, its storage
// handed to the file's writer (a page's stream is tens of KB); a shorter one is copied.
constexpr size_t kTakeAt = 8 << 10;
// Written chunks' storage kept for later chunks: about what one piece hands over.
constexpr size_t kSpareChunks = 8;
// The engine's file statuses: the file (or its working name) cannot be created; a write fails.
PdfLinearizer g_linearizer = PdfLinearize;

// Paper table in points, {width, height} of the portrait paper; landscape exchanges them.
constexpr int kPaperPoints[7][2] = {{283, 419}, {421, 595},  {595, 842}, {842, 1190},
                                    {516, 732}, {732, 1032}, {612, 792}};

// A failed create or write: the status the job answers, and a line naming the file and errno.
void NoteFileError(int status, const char* what, const std::string& name, int err) {
  PdfDocumentState& d = Doc();
  if (d.fileStatus == 0) d.fileStatus = status;
  PdfLog(Fmt("PDF %s Error: errno=[%d] %s, Name=[%s]", what, err, strerror(err), name), 1);
}

// errno of a failed write, 0 when `bytes` bytes of the chunks, from byte `from` of the first
// on, went out in order. A piece holds at most 2 x kWriteUnit / kTakeAt + 2 = 66 chunks, so
// one call writes them all unless the kernel takes fewer bytes.
int WriteAll(int fd, const std::vector<std::string>& chunks, size_t from, size_t bytes) {
  constexpr int kAtOnce = 80;
  size_t chunk = 0, done = from;  // the first chunk not wholly written, and its bytes written
  while (bytes > 0) {
    while (chunk < chunks.size() && done == chunks[chunk].size()) {
      ++chunk;
      done = 0;
    }
    if (chunk == chunks.size()) return 0;
    iovec parts[kAtOnce];
    int count = 0;
    size_t asked = 0;
    for (size_t c = chunk; c < chunks.size() && count < kAtOnce && asked < bytes; ++c) {
      const size_t start = c == chunk ? done : 0;
      const size_t len = std::min(chunks[c].size() - start, bytes - asked);
      if (len == 0) continue;
      parts[count++] = {const_cast<char*>(chunks[c].data()) + start, len};
      asked += len;
    }
    ssize_t n = writev(fd, parts, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes -= static_cast<size_t>(n);
    for (size_t left = static_cast<size_t>(n); left > 0;) {
      const size_t rest = chunks[chunk].size() - done;
      if (left < rest) {
        done += left;
        break;
      }
      left -= rest;
      ++chunk;
      done = 0;
    }
  }
  return 0;
}

// Keeps the storage of the first `count` chunks (done with) for later chunks, clearing it,
// and takes them off the list.
void KeepSpareChunks(std::vector<std::string>& chunks, size_t count) {
  PdfDocumentState& d = Doc();
  for (size_t i = 0; i < count; ++i) {
    std::string& c = chunks[i];
    if (c.capacity() <= std::string().capacity() || d.spareOut.size() >= kSpareChunks) continue;
    c.clear();
    d.spareOut.push_back(std::move(c));
  }
  chunks.erase(chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>(count));
}

// Storage for a chunk, cleared (an empty string when none is kept); largest: the largest
// kept, for a page's stream, which would otherwise grow by copying.
std::string SpareChunk(bool largest = false) {
  std::vector<std::string>& spare = Doc().spareOut;
  if (spare.empty()) return std::string();
  auto at = spare.end() - 1;
  if (largest)
    at = std::max_element(spare.begin(), spare.end(),
                          [](auto& a, auto& b) { return a.capacity() < b.capacity(); });
  std::string s = std::move(*at);
  spare.erase(at);
  return s;
}

void DropUnwritten() {
  PdfDocumentState& d = Doc();
  KeepSpareChunks(d.outChunks, d.outChunks.size());
  d.outChunkBytes = 0;
  d.outFirstDone = 0;
  d.outBuffer.clear();
}

void WriteFailed(int err) {
  PdfDocumentState& d = Doc();
  plat::SetLastError(plat::ErrnoToWin(err));
  NoteFileError(paxabi::kFileWrite, "Write", d.workName, err);
  d.failed = true;
  DropUnwritten();
}

// The buffer's bytes are written in line: a thread taking them costs more CPU in its
// wake-ups than the copy into the kernel, and a failed write fails the document at once.
// whole: every byte waiting (before a patch, at the end); else up to the last multiple of
// kWriteUnit of the file.
bool Flush(bool whole = true) {
  PdfDocumentState& d = Doc();
  if (d.failed) return false;
  if (!d.outBuffer.empty()) {
    d.outChunkBytes += d.outBuffer.size();
    d.outChunks.push_back(std::move(d.outBuffer));
    d.outBuffer = SpareChunk();
  }
  // The waiting bytes end the file so far, at byteCount.
  const size_t tail = whole ? 0 : static_cast<size_t>(d.byteCount % kWriteUnit);
  if (d.outChunkBytes <= tail) return true;
  const size_t bytes = d.outChunkBytes - tail;
  const uint64_t at = static_cast<uint64_t>(d.byteCount) - d.outChunkBytes;
  d.reserve.Ahead(d.fd, at, at + bytes);
  int err = WriteAll(d.fd, d.outChunks, d.outFirstDone, bytes);
  if (err != 0) {
    WriteFailed(err);
    return false;
  }
  // Chunks wholly written go; the first left keeps how much of it is written.
  size_t gone = 0, left = d.outFirstDone + bytes;
  while (gone < d.outChunks.size() && left >= d.outChunks[gone].size()) {
    left -= d.outChunks[gone].size();
    ++gone;
  }
  KeepSpareChunks(d.outChunks, gone);
  d.outFirstDone = left;
  d.outChunkBytes -= bytes;
  return true;
}

// Every write of the document passes here: its bytes go to the file's end, or, while
// compressed streams are in flight, into the queue behind them, so the file's bytes come in
// the order they were written either way.
bool Emit(std::string_view bytes, bool now = false) {
  PdfDocumentState& d = Doc();
  if (d.fd < 0 || d.failed) return false;
  if (!now && PdfStreamsInFlight()) return PdfQueueBytes(bytes);
  return PdfPlaceBytes(bytes);
}

// As Emit, for a body whose storage may be taken: one placed now and long enough joins the
// chunks to write as it is (body comes back empty); any other is copied.
bool EmitTaking(std::string& body, bool now) {
  PdfDocumentState& d = Doc();
  if (d.fd < 0 || d.failed) return false;
  if ((!now && PdfStreamsInFlight()) || body.size() < kTakeAt) return Emit(body, now);
  if (!d.outBuffer.empty()) {
    d.outChunkBytes += d.outBuffer.size();
    d.outChunks.push_back(std::move(d.outBuffer));
    d.outBuffer = SpareChunk();
  }
  const size_t size = body.size();
  d.outChunks.push_back(std::move(body));
  body = SpareChunk(true);
  d.outChunkBytes += size;
  d.byteCount += static_cast<long long>(size);
  if (d.outChunkBytes + d.outBuffer.size() >= kWriteUnit) return Flush(false);
  return true;
}

// Records the offset of the byte `delta` bytes on from the end of what is written so far,
// now or when the queue places that byte.
void Mark(PdfMarkKind kind, size_t index, size_t delta, bool now) {
  if (!now && PdfStreamsInFlight())
    PdfQueueMark(kind, index, delta);
  else
    PdfApplyMark(kind, index, Doc().byteCount + static_cast<long long>(delta));
}

// Overwrites bytes already counted; the placeholders are the only bytes ever rewritten.
bool PatchAt(long long offset, std::string_view bytes) {
  PdfDocumentState& d = Doc();
  if (!PdfPlaceAllStreams() || d.failed || !Flush()) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(d.fd, bytes.data() + done, bytes.size() - done,
                       static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      plat::SetLastError(plat::ErrnoToWin(err));
      NoteFileError(paxabi::kFileWrite, "Write", d.workName, err);
      d.failed = true;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The offsets' or the pages' table could not grow (no memory, or its file could not be
// written): the document cannot be finished and fails as a failed write does.
void SpillFailed() {
  PdfDocumentState& d = Doc();
  if (d.failed) return;
  NoteFileError(paxabi::kFileWrite, "Write", d.workName, errno ? errno : ENOSPC);
  d.failed = true;
}

void Reserve(int number) {
  PdfDocumentState& d = Doc();
  if (static_cast<int>(d.offsets.size()) < number) {
    size_t want = d.offsets.size();
    while (want < static_cast<size_t>(number)) want += kOffsetsStep;
    if (!d.offsets.Resize(want, -1)) SpillFailed();
  }
}

// A placeholder inside an object's body: the offset of its byte `inBody` of the body is
// recorded into `kind`'s entry `index`.
struct Placeholder {
  PdfMarkKind kind;
  size_t index;
  size_t inBody;
};

// Writes one indirect object under a given number; now: placed at once, past the queue. A
// stream object's body given as taken may be taken (EmitTaking).
int WriteNumbered(int number, std::string_view body, bool bracket,
                  const Placeholder* placeholder = nullptr, bool now = false,
                  std::string* taken = nullptr) {
  PdfDocumentState& d = Doc();
  if (d.fd < 0) return 0;
  Reserve(number);
  Mark(PdfMarkKind::kObject, static_cast<size_t>(number), 0, now);
  std::string out;
  out.reserve(body.size() + 32);
  AppendInt(out, number);
  out += bracket ? " 0 obj\r\n<<\r\n" : " 0 obj\r\n";
  if (placeholder)
    Mark(placeholder->kind, placeholder->index, out.size() + placeholder->inBody, now);
  if (d.streamFlag) {
    // A content stream is placed as it is: no copy of a page's stream.
    std::string tail = bracket ? "\r\n>>\r\nendobj\r\n" : "\r\nendobj\r\n";
    bool ok = Emit(out, now) && (taken ? EmitTaking(*taken, now) : Emit(body, now));
    return ok && Emit(tail, now) ? 1 : 0;
  } else {
    // Line by line: a CR ends a line, LF bytes are dropped, empty lines vanish, and bytes
    // after the last CR are not written; every line then ends with CR LF.
    for (size_t at = 0, cr; (cr = body.find('\r', at)) != std::string_view::npos; at = cr + 1) {
      const size_t lineStart = out.size();
      for (size_t from = at; from < cr;) {
        size_t lf = body.find('\n', from);
        if (lf == std::string_view::npos || lf > cr) lf = cr;
        out.append(body.data() + from, lf - from);
        from = lf + 1;
      }
      if (out.size() != lineStart) out += "\r\n";
    }
  }
  if (bracket) out += ">>\r\n";
  out += "endobj\r\n";
  return Emit(out, now) ? 1 : 0;
}

void ClearDocumentTables() {
  PdfDocumentState& d = Doc();
  d.offsets.Clear();
  d.pageObjects.Clear();
  d.parentPlaceholders.Clear();
  d.pagesPlaceholder = 0;
  d.pageTreeNumber = 0;
  d.pageCount = 0;
  for (int& p : d.patternObjects) p = 0;
  d.fonts = PdfFontTables();
  d.pageImages.clear();
  d.gaijiPage.clear();
  d.gaijiIndex = 0;
  d.gaijiCache.clear();
  d.gaijiCounter = 0;
  DropUnwritten();
  d.stream = PdfContentStream();
}

void CloseFile() {
  PdfDocumentState& d = Doc();
  PdfEndStreamWorker();  // the streams in flight are placed already unless abandoned
  if (d.fd >= 0) close(d.fd);
  d.fd = -1;
}

int WriteCatalog() {
  PdfDocumentState& d = Doc();
  PdfReadTextMethods();
  std::string body = "/Type /Catalog\r\n/Pages 00003 0 R\r\n/Outlines 3 0 R\r\n";
  if (Settings().newTextDrawMethod) {
    body += "/StructTreeRoot << /Type /StructTreeRoot /K << /Lang (JA) >> >>\r\n";
    body += "/MarkInfo << /Marked true /LetterspaceFlags 0 >>\r\n";
  }
  int number = PdfBeginObjects(1);
  const Placeholder pages{PdfMarkKind::kPages, 0, body.find("/Pages ") + 7};
  if (!WriteNumbered(number, body, true, &pages)) return 0;
  d.nextObject = number + 1;
  return 1;
}

int WriteInfo() {
  std::string body;
  if (!Settings().forEnglish) {
    const std::string product = "Paxmere for Report";
    std::string title = Doc().docName.empty() ? product + "\x88\xf3\x8d\xfc" : Doc().docName;
    body += Fmt("/Creator <%s>\r\n", PdfUnicodeHexText(product));
    body += Fmt("/Producer <%s>\r\n", PdfUnicodeHexText(product));
    body += Fmt("/Author <%s>\r\n", PdfUnicodeHexText(plat::Utf8ToSjis(wc::UserName())));
    body += Fmt("/Title <%s>\r\n", PdfUnicodeHexText(title));
  }
  wc::LocalTime t = wc::Now();
  body += Fmt("/CreationDate (D:%04d%02d%02d%02d%02d%02d)\r\n", t.year, t.month, t.day, t.hour,
              t.minute, t.second);
  return PdfWriteObject(body, true);
}

}  // namespace

PAXMERE_CONSTINIT PdfDocumentState g_document;

void PdfLog(const std::string& text, int level) {
  if (Doc().debug) plat::Log(text, level);
}

void PdfSetLinearizer(PdfLinearizer fn) { g_linearizer = fn; }

std::string PdfUnicodeHexText(std::string_view sjis) {
  std::string utf8 = plat::SjisToUtf8(sjis);
  std::vector<uint32_t> chars;
  for (size_t i = 0; i < utf8.size() && chars.size() < 510;) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    uint32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
    for (int k = 1; k < len && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    chars.push_back(cp);
    i += len;
  }
  if (chars.empty()) return "";
  std::string out = "FEFF001B6A61001B";
  for (uint32_t cp : chars) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += Fmt("%04X%04X", 0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF));
    } else {
      out += Fmt("%04X", cp);
    }
  }
  return out;
}

namespace {
// A paper code is any int of the form or a PAPR command: only 0-6 index the table.
bool TablePaper(const PdfPaper& paper) { return paper.size >= 0 && paper.size < 7; }
}  // namespace

void PdfPaperPoints(const PdfPaper& paper, int* width, int* height) {
  int index = TablePaper(paper) ? paper.size * 2 + (paper.landscape ? 1 : 0) : -1;
  if (index >= 0) {
    const int* wh = kPaperPoints[index / 2];
    *width = (index & 1) ? wh[1] : wh[0];
    *height = (index & 1) ? wh[0] : wh[1];
  } else {
    // Free size: the same in landscape as in portrait.
    *width = static_cast<int>(wc::FreeSizeWidth01mm(paper.freeWidth) / 254.0 * 72);
    *height = static_cast<int>(wc::FreeSizeLengthLines(paper.continuousLength) / 6.0 * 72);
  }
}

int PdfPageHeightDots(const PdfPaper& paper, int resolution) {
  if (TablePaper(paper)) {
    int w = 0, h = 0;
    PdfPaperPoints(paper, &w, &h);
    return static_cast<int>(h / 72.0 * resolution);
  }
  return static_cast<int>(wc::FreeSizeLengthLines(paper.continuousLength) / 6.0 * resolution);
}

int PdfWriteLine(const char* bytes, size_t count) {
  std::string line(bytes, count);
  line += "\r\n";
  return Emit(line) ? 1 : 0;
}

int PdfBeginObjects(int count) {
  PdfDocumentState& d = Doc();
  if (d.pageTreeNumber == 0 && d.nextObject + count - 1 >= kPlaceholderMaxNumber) {
    // The page tree is referred to through five-digit placeholders; keep a number that fits
    // for it rather than let a large document write a reference that does not.
    d.pageTreeNumber = d.nextObject++;
    Reserve(d.pageTreeNumber);
  }
  return d.nextObject;
}

int PdfTakeObjectNumber() {
  PdfDocumentState& d = Doc();
  int number = PdfBeginObjects(1);
  Reserve(number);
  Mark(PdfMarkKind::kObject, static_cast<size_t>(number), 0, false);
  d.nextObject = number + 1;
  return number;
}

bool PdfPlaceBytes(std::string_view bytes) {
  PdfDocumentState& d = Doc();
  if (d.fd < 0 || d.failed) return false;
  d.outBuffer.append(bytes);
  d.byteCount += static_cast<long long>(bytes.size());
  if (d.outChunkBytes + d.outBuffer.size() >= kWriteUnit) return Flush(false);
  return true;
}

void PdfApplyMark(PdfMarkKind kind, size_t index, long long offset) {
  PdfDocumentState& d = Doc();
  switch (kind) {
    case PdfMarkKind::kObject:
      if (!d.offsets.Set(index - 1, offset)) SpillFailed();
      break;
    case PdfMarkKind::kParent:
      if (!d.parentPlaceholders.Set(index, offset)) SpillFailed();
      break;
    case PdfMarkKind::kPages:
      d.pagesPlaceholder = offset;
      break;
  }
}

namespace {
int StreamObject(int number, std::string& body, bool now) {
  PdfDocumentState& d = Doc();
  bool streamFlag = d.streamFlag;
  d.streamFlag = true;
  int ok = WriteNumbered(number, body, false, nullptr, now, &body);
  d.streamFlag = streamFlag;
  return ok;
}
}  // namespace

int PdfPlaceStreamObject(int number, std::string& body) { return StreamObject(number, body, true); }

int PdfWriteStreamObject(int number, std::string& body) {
  PdfDocumentState& d = Doc();
  int ok = StreamObject(number, body, false);
  if (ok && d.nextObject <= number) d.nextObject = number + 1;
  return ok;
}

int PdfWriteObject(std::string_view body, bool bracket) {
  PdfDocumentState& d = Doc();
  int number = PdfBeginObjects(1);
  if (!WriteNumbered(number, body, bracket, nullptr)) return 0;
  d.nextObject = number + 1;
  return 1;
}

int PdfOpenDocument() {
  PdfDocumentState& d = Doc();
  if (d.fd >= 0) return 1;
  ClearDocumentTables();
  d.failed = false;
  d.fileStatus = 0;
  d.byteCount = 0;
  d.nextObject = 1;
  d.createdName = false;
  if (!d.offsets.Resize(kOffsetsStep, -1)) return 0;

  if (!d.spoolFileName.empty()) {
    d.fileName = plat::WinPathToLocal(d.spoolFileName);
  } else {
    // A name that is free now; the file appears under it only when it is complete.
    std::string unused = plat::UnusedName("PDF", ".PDF", Settings().directory);
    if (unused.empty()) {
      int err = errno;
      std::string dir = Settings().directory.empty() ? plat::TempDir() : Settings().directory;
      std::string name = plat::JoinPath(dir, "PDF????.PDF");
      PdfLog(Fmt("PDF Create Error=[%ld], Name=[%s]", static_cast<long>(plat::ErrnoToWin(err)),
                 name),
             1);
      NoteFileError(paxabi::kFileCreate, "Create", name, err);
      return 0;
    }
    d.fileName = unused;
    d.createdName = true;
  }
  PdfLog(Fmt("PDF Spool File Name=[%s]", d.fileName), 1);

  plat::TempFile work = plat::CreateWorkFile(d.fileName, plat::FileFor::kUser);
  if (work.fd < 0) {
    int err = errno;
    PdfLog(Fmt("PDF Create Error=[%ld], Name=[%s]", static_cast<long>(plat::ErrnoToWin(err)),
               d.fileName),
           1);
    NoteFileError(paxabi::kFileCreate, "Create", d.fileName, err);
    return 0;
  }
  d.fd = work.fd;
  d.workName = work.path;
  d.reserve.Reset();

  static const char kBinaryMark[] = "%\xE2\xE3\xCF\xD3";
  bool ok = PdfWriteLine("%PDF-1.2", 8) && PdfWriteLine(kBinaryMark, 5) && WriteCatalog() &&
            WriteInfo() && PdfWriteObject("/Type /Outlines\r\n/Count 0\r\n", true);
  if (ok && !Settings().forEnglish) ok = PdfWriteDefaultFonts();
  if (ok) {
    d.patternResources = d.nextObject;
    ok = PdfWriteObject("<< /ProcSet [/PDF /Text] >>\r\n", false);
  }
  if (!ok) {
    PdfLog(
        Fmt("PDF Create Error=[%ld], Name=[%s]", static_cast<long>(plat::LastError()), d.fileName),
        1);
    PdfAbortDocument();
    return 0;
  }
  return 1;
}

int PdfWritePage(int imageCount, bool /*patternsWritten*/, int patternCount) {
  PdfDocumentState& d = Doc();
  if (d.fd < 0) return 0;
  // The page, its resources and its content stream are numbers n, n+1 and n+2.
  int n = PdfBeginObjects(3);
  int width = 0, height = 0;
  PdfPaperPoints(d.page.paper, &width, &height);
  bool images = imageCount > 0 || !d.gaijiPage.empty();
  std::string body;
  body.reserve(192);
  body = "/Type /Page\r\n/Parent 00003 0 R\r\n/MediaBox [ 0 0 ";
  AppendInt(body, width);
  body += ' ';
  AppendInt(body, height);
  body += " ]\r\n/Resources ";
  AppendInt(body, n + 1);
  body += " 0 R\r\n";
  body += images ? "/ProcSet [ /PDF /Text /ImageB ]\r\n" : "/ProcSet [ /PDF /Text ]\r\n";
  if (!d.page.underObject && !d.page.overlayObject) {
    body += "/Contents ";
    AppendInt(body, n + 2);
    body += " 0 R\r\n";
  } else {
    body += "/Contents [";
    for (int c : {d.page.underObject, d.page.overlayObject}) {
      if (!c) continue;
      AppendInt(body, c);
      body += " 0 R ";
    }
    AppendInt(body, n + 2);
    body += " 0 R]\r\n";
  }
  d.page.underObject = 0;
  // Recorded when the page object is placed.
  if (!d.parentPlaceholders.Push(-1)) SpillFailed();
  const Placeholder parent{PdfMarkKind::kParent, d.parentPlaceholders.size() - 1,
                           body.find("/Parent ") + 8};
  if (!WriteNumbered(n, body, true, &parent)) return 0;
  d.nextObject = n + 1;
  if (!d.pageObjects.Push(n)) SpillFailed();
  if (!PdfWriteResources(patternCount, imageCount)) return 0;
  ++d.pageCount;
  return 1;
}

void PdfAbortDocument() {
  PdfDocumentState& d = Doc();
  if (d.fd < 0) return;
  CloseFile();
  unlink(d.workName.c_str());
  ClearDocumentTables();
  d.failed = false;
}

int PdfEndDocument() {
  PdfDocumentState& d = Doc();
  d.unoptimized = false;
  if (d.fd < 0) return -1;
  PdfPlaceAllStreams();  // a failure marks the document failed
  if (d.failed || d.pageObjects.empty()) {
    PdfLog(Fmt("PDF document discarded, Name=[%s]", d.fileName), 1);
    PdfAbortDocument();
    return 0;
  }
  int tree = d.pageTreeNumber ? d.pageTreeNumber : PdfBeginObjects(1);
  if (d.pageTreeNumber) tree = d.pageTreeNumber;
  std::string number = Fmt("%05d", tree);
  bool ok = true;
  for (size_t i = 0; i < d.parentPlaceholders.size() && ok; ++i) {
    long long at = -1;
    ok = d.parentPlaceholders.Get(i, &at) && PatchAt(at, number);
  }
  ok = ok && PatchAt(d.pagesPlaceholder, number);

  // The page tree's list and the cross-reference table grow with the pages: both go out in
  // pieces, so the job's end holds no copy of them whatever its length. The bytes are those
  // WriteNumbered writes for the same body (its lines hold no LF).
  std::string piece;
  piece.reserve(kTablePiece + 32);
  auto emitFull = [&]() {
    if (piece.size() < kTablePiece) return true;
    bool written = Emit(piece);
    piece.clear();
    return written;
  };
  if (ok) {
    Reserve(tree);
    Mark(PdfMarkKind::kObject, static_cast<size_t>(tree), 0, false);
    AppendInt(piece, tree);
    piece += Fmt(" 0 obj\r\n<<\r\n/Type /Pages\r\n/Count %d\r\n/Kids [", d.pageCount);
    for (size_t i = 0; i < d.pageObjects.size() && ok; ++i) {
      char digits[16];
      int page = 0;
      if (!d.pageObjects.Get(i, &page)) ok = false;
      piece.append(digits, std::to_chars(digits, digits + sizeof digits, page).ptr);
      piece += " 0 R ";
      ok = emitFull();
    }
    piece += "]\r\n>>\r\nendobj\r\n";
    ok = ok && Emit(piece);
    piece.clear();
  }
  if (tree == d.nextObject) d.nextObject = tree + 1;

  long long xref = d.byteCount;
  std::string& table = piece;
  table = Fmt("xref\r\n0 %d\r\n0000000000 65535 f\r\n", d.nextObject);
  for (int i = 1; i < d.nextObject && ok; ++i) {
    long long at = -1;
    if (!d.offsets.Get(static_cast<size_t>(i - 1), &at) || at < 0 || at > kMaxXrefOffset)
      ok = false;  // a hole, past ten digits, or the table's file unreadable
    char entry[] = "0000000000 00000 n\r\n";
    for (int k = 9; k >= 0 && at > 0; --k, at /= 10) entry[k] = static_cast<char>('0' + at % 10);
    table.append(entry, 20);
    ok = ok && emitFull();
  }
  table += Fmt("trailer\r\n<<\r\n/Size %d\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n>>\r\n", d.nextObject);
  table += Fmt("startxref\r\n%lld\r\n%%%%EOF\r\n", xref);
  ok = ok && Emit(table) && Flush();
  if (ok) d.reserve.Trim(d.fd);
  if (ok && !plat::SyncWorkFile(d.fd, d.workName)) {
    NoteFileError(paxabi::kFileWrite, "Write", d.workName, errno);
    ok = false;
  }
  if (!ok) {
    PdfLog(
        Fmt("PDF Write Error=[%ld], Name=[%s]", static_cast<long>(plat::LastError()), d.fileName),
        1);
    PdfAbortDocument();
    return 0;
  }
  CloseFile();
  // A linearizer that fails leaves the complete file as it was: it is kept, unoptimized, and
  // the result says the optimization failed. A file of one page is left as written, and that
  // is no failure: nothing of it could come sooner.
  int result = 1;
  if (Settings().useOptimize && g_linearizer) {
    const int lin = g_linearizer(d.workName.c_str());
    if (lin < 0 && lin != kLinOnePage) {
      result = 0;
      d.unoptimized = true;
    }
  }
  // A name of the caller's replaces what is there; a name of ours that another process has
  // taken since it was chosen is given up for another free one.
  const std::string chosen = d.fileName;
  bool committed = plat::CommitWorkFile(d.workName, d.fileName, !d.createdName, d.createdName);
  for (int retry = 0; !committed && d.createdName && errno == EEXIST && retry < 16; ++retry) {
    std::string unused = plat::UnusedName("PDF", ".PDF", plat::DirName(d.fileName));
    if (unused.empty()) break;
    d.fileName = unused;
    committed = plat::CommitWorkFile(d.workName, d.fileName, false, true);
  }
  if (!committed) {
    d.unoptimized = false;  // nothing was kept
    int err = errno;
    PdfLog(Fmt("PDF Create Error=[%ld], Name=[%s]", static_cast<long>(plat::ErrnoToWin(err)),
               d.fileName),
           1);
    NoteFileError(paxabi::kFileCreate, "Create", d.fileName, err);
    unlink(d.workName.c_str());
    ClearDocumentTables();
    return 0;
  }
  if (d.fileName != chosen) PdfLog(Fmt("PDF Spool File Name=[%s]", d.fileName), 1);
  ClearDocumentTables();
  return result;
}

void D_JobEndPDF(int type) {
  PdfDocumentState& d = Doc();
  if (type == 0) {
    d.stopFlag = false;
    d.jobStatus = 0;
    d.fileStatus = 0;
  }
  if (type == 1 && d.fd >= 0) PdfEndDocument();
}

}  // namespace pdf
