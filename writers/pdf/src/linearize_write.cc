// PdfLinearize: reads the finished file, plans the linearized layout and writes it in one
// pass to a new file beside the old one, which is then renamed into place. Every value of the
// linearization dictionary, the cross-reference sections and the hint tables is known before
// the first byte is written, so nothing is estimated or patched afterwards; each object's
// offset is checked against the plan as it is written.
//
// The old file is never written to: on any failure the new file is removed and the old one
// stays as it was. Every table lives in this call only, and every handle is closed on every
// path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "linearize_internal.h"
#include "pdfwriter/linearize.h"
#include "pdfwriter/pdf_writer.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"
#include "writercommon/format.h"

namespace pdf {

using wc::Fmt;

namespace {

using namespace lin;

constexpr size_t kCopyChunk = 1 << 20;
constexpr size_t kFlushAt = 1 << 20;

void Log(const std::string& utf8) {
  if (Doc().debug) PdfLog(plat::Utf8ToSjis(utf8), 6);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// The new file: removed unless it was renamed into place.
struct Output {
  int fd = -1;
  std::string path;
  long long count = 0;
  std::string buffer;
  bool failed = false;

  ~Output() {
    if (fd >= 0) close(fd);
    if (!path.empty()) unlink(path.c_str());
  }
  bool Flush() {
    if (!failed && !plat::WriteAll(fd, buffer.data(), buffer.size())) failed = true;
    buffer.clear();
    return !failed;
  }
  bool Put(std::string_view bytes) {
    buffer.append(bytes);
    count += static_cast<long long>(bytes.size());
    return buffer.size() < kFlushAt || Flush();
  }
};

bool CopyObject(const Document& doc, const ObjectEntry& o, Output& out) {
  std::string bytes;
  if (!doc.in.Read(o.offset, o.dictEnd, &bytes) || bytes.size() != o.dictEnd) return false;
  const long long start = out.count;
  if (!out.Put(RewrittenHead(doc, o, bytes))) return false;
  for (long long at = o.offset + o.dictEnd; at < o.end;) {
    size_t n = static_cast<size_t>(std::min<long long>(kCopyChunk, o.end - at));
    if (!doc.in.Read(at, n, &bytes) || bytes.size() != n || !out.Put(bytes)) return false;
    at += static_cast<long long>(n);
  }
  return out.count - start == o.newSize;
}

int Write(const Document& doc, const Plan& plan, Output& out) {
  static const char kHeader[] = "%PDF-1.2\r%\xE2\xE3\xCF\xD3\r\n";
  std::string lin = LinearizationDictionary(plan, static_cast<int>(doc.pages.size()));
  if (lin.size() != kLinDictSize) return kLinWriteFailed;
  out.Put(std::string_view(kHeader, 16));
  out.Put(lin);
  out.Put(FirstPageXref(doc, plan));
  if (out.count != plan.catalogOffset) return kLinWriteFailed;
  out.Put(plan.catalog);
  out.Put(plan.hint);
  for (int n : plan.order) {
    const ObjectEntry& o = doc.objects[n];
    if (out.count != o.newOffset || !CopyObject(doc, o, out)) return kLinWriteFailed;
  }
  if (out.count != plan.pagesOffset) return kLinWriteFailed;
  out.Put(plan.pagesTree);
  out.Put(MainXref(doc, plan));
  if (!out.Flush() || out.count != plan.fileSize) return kLinWriteFailed;
  return 0;
}

int Linearize(const char* path) {
  if (!path || !*path) return kLinCannotOpen;
  Document doc;
  doc.path = path;
  Fd in;
  struct stat st {};
  in.fd = plat::OpenRegularFile(path, &st);
  if (in.fd < 0) return kLinCannotOpen;
  doc.in.fd = in.fd;
  doc.in.size = st.st_size;

  if (int r = ReadStructure(doc)) return r;
  PdfReadTextMethods();
  Plan plan;
  if (int r = MakePlan(doc, plan, Settings().newTextDrawMethod)) return r;

  std::string dir = plat::DirName(doc.path);
  std::string prefix = ".";
  prefix += plat::BaseName(doc.path);
  prefix += '.';
  plat::TempFile tmp = plat::CreateTempFile(prefix, ".lin", dir.empty() ? "." : dir);
  if (tmp.fd < 0) return kLinCannotCreate;
  Output out;
  out.fd = tmp.fd;
  out.path = tmp.path;
  out.buffer.reserve(kFlushAt + kCopyChunk);
  if (int r = Write(doc, plan, out)) {
    Log(Fmt("PDF linearize: write error, Name=[%s]", doc.path));
    return r;
  }
  if (fchmod(out.fd, st.st_mode & 07777) != 0 || fsync(out.fd) != 0) return kLinWriteFailed;
  int fd = out.fd;
  out.fd = -1;
  if (close(fd) != 0 || rename(out.path.c_str(), doc.path.c_str()) != 0) return kLinWriteFailed;
  out.path.clear();
  return kLinOk;
}

}  // namespace

int PdfLinearize(const char* path) {
  try {
    return Linearize(path);
  } catch (const std::bad_alloc&) {
    return kLinWriteFailed;
  } catch (...) {
    return kLinWriteFailed;
  }
}

}  // namespace pdf
