// The PPD reader's file side: the allocator and its byte count, messages, finding and
// opening PPD files, the reading loop with includes, and the syntax of one line (keyword,
// option, translations, quoted and multi-line values). Every offset and length used here
// comes from our own reads, never from the file's text.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "ppd_internal.h"
#include "pswriter/ps_output.h"

namespace ps {

PpdState& Ppd() {
  static PpdState state;
  return state;
}

int PPDRefCount() { return Ppd().refCount; }

void PpdFailAllocAfter(int allocations) { Ppd().failAllocAfter = allocations; }

void* PPDAlloc(size_t size) {
  PpdState& st = Ppd();
  void* block = nullptr;
  if (st.failAllocAfter != 0) block = plat::MemAlloc(size, true);
  if (st.failAllocAfter > 0) --st.failAllocAfter;
  if (!block) {
    PPDReportError("PPDAllocError", "Call to alloc function retured a NULL pointer", nullptr,
                   kPpdWarning);
    return nullptr;
  }
  st.refCount += static_cast<int>(size);
  return block;
}

void PPDFreeNode(void* node, size_t size) {
  if (!node) return;
  Ppd().refCount -= static_cast<int>(size);
  plat::MemFree(node);
}

void PPDFreeString(char* text) {
  if (text) plat::MemFree(text);
}

char* PPDStrDup(const char* text, size_t length) {
  char* s = static_cast<char*>(PPDAlloc(length + 1));
  if (s && length) std::memcpy(s, text, length);
  return s;
}

char* PPDStrDup(const char* text) { return PPDStrDup(text ? text : "", text ? strlen(text) : 0); }

bool PpdStartsWith(const char* text, const char* prefix) {
  return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool PpdEquals(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// The reader's complaints go to the debug log: a PPD is the printer maker's file, and the
// application's stderr is not ours to write on.
int PPDReportError(const char* /*routine*/, const char* message, PpdFileContext* file, int type) {
  switch (type) {
    case kPpdSyntaxError:
      PsLog(Fmt("PPDP: Syntax error in %s at line %d\n%s!!\n",
                file && file->fileName ? file->fileName : "", file ? file->lineNumber : 0,
                message),
            3);
      break;
    case kPpdWarning:
      PsLog(Fmt("PPDP: Warning - %s!!\n", message), 3);
      break;
    case kPpdSilent:
      break;
    default:
      PsLog("Wow..a recursive error!!\nError in error:-)\n", 3);
      break;
  }
  return -1;
}

namespace {

void WarnUnableToOpen(const char* name) {
  std::string msg = "Unable to open ";
  std::string_view n(name ? name : "");
  msg.append(n.substr(0, plat::SjisCutLength(n, kPpdMessageMax - msg.size())));
  PPDReportError("PPDInit", msg.c_str(), nullptr, kPpdWarning);
}

// Only regular files are read: a device or a pipe named as a PPD or in an Include (/dev/zero,
// a FIFO without a writer) would never end the reading or would hold the open for ever. *err
// keeps the most telling failure of a search: a file found but refused, over "not there".
FILE* OpenRegular(const std::string& path, int* err) {
  FILE* fp = plat::OpenRegularStream(plat::FindNoCase(path).c_str());
  if (!fp && errno != ENOENT) *err = errno;
  return fp;
}

FILE* TryFolders(const char* folders, const std::string& name, int* err) {
  if (!folders) return nullptr;
  std::string_view rest(folders);
  while (true) {
    size_t cut = rest.find(';');
    std::string folder = plat::WinPathToLocal(rest.substr(0, cut));
    if (!folder.empty()) {
      std::string path = folder;
      if (path.back() != '/') path += '/';
      path += name;
      if (FILE* fp = OpenRegular(path, err)) return fp;
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return nullptr;
}

}  // namespace

PpdFile* PpdOpenSearched(const char* folders, const char* name) {
  std::string local = plat::WinPathToLocal(name);
  FILE* fp = nullptr;
  int err = ENOENT;
  if (!local.empty()) {
    fp = TryFolders(std::getenv("PPD_PATH"), local, &err);
    if (!fp) fp = TryFolders(folders, local, &err);
    if (!fp) fp = OpenRegular(local, &err);
  }
  if (!fp) {
    errno = err;
    return nullptr;
  }
  PpdFile* file = new PpdFile;
  file->fp = fp;
  file->name = name;
  file->nextOpen = Ppd().openFiles;
  Ppd().openFiles = file;
  return file;
}

int PPDInit(const char* searchFolders, const char* fileName) {
  PpdState& st = Ppd();
  if (!fileName) return PPDReportError("PPDInit", "Invalid PPD file name!", nullptr, kPpdWarning);
  PpdFile* file = PpdOpenSearched(searchFolders, fileName);
  if (!file) {
    WarnUnableToOpen(fileName);
    return -1;
  }
  st.mainFile = file;
  st.mainName = fileName;
  st.mainFolders = searchFolders ? searchFolders : "";
  return 0;
}

// CR, LF and CR LF each end a line: files from older systems end theirs with CR alone, and
// read as one line they held a single key. The LF of a CR LF cut by the read's limit is a line
// of its own, as it always was.
bool PpdReadPiece(PpdFileContext* fc, long* start, int* length) {
  FILE* fp = fc->file->fp;
  *start = std::ftell(fp);
  char* buf = Ppd().lineBuf;
  int n = 0;
  while (n < kPpdReadChars) {
    int c = getc_unlocked(fp);
    if (c == EOF) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
    if (c == '\r') {
      int next = n < kPpdReadChars ? getc_unlocked(fp) : EOF;
      if (next == '\n')
        buf[n++] = '\n';
      else if (next != EOF)
        ungetc(next, fp);
      break;
    }
  }
  buf[n] = 0;
  *length = n;
  if (n == 0) return false;
  ++fc->lineNumber;
  return true;
}

bool PpdLookedAt(const char* text, int length) {
  return length >= 1 && text[0] == '*' && !(length >= 2 && text[1] == '%');
}

void PpdFreeLine(PpdLine* line) {
  PPDFreeString(line->keyword);
  PPDFreeString(line->option);
  PPDFreeString(line->optionTranslation);
  PPDFreeString(line->valueTranslation);
  PPDFreeString(line->value);
  line->keyword = line->option = line->optionTranslation = nullptr;
  line->valueTranslation = line->value = nullptr;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Length of the piece without its line end.
int ContentEnd(const char* text, int length) {
  int end = length;
  if (end > 0 && text[end - 1] == '\n') --end;
  if (end > 0 && text[end - 1] == '\r') --end;
  return end;
}

// First c in text[from, end) not preceded by a backslash, or -1. A 0x5C that is the second
// byte of a Shift-JIS character (as in the translations of Japanese PPDs) is no backslash; the
// characters are counted from base, the first character boundary of the piece (1 when the piece
// starts with the trail byte of a character that the read's limit cut).
int FindUnescaped(const char* text, int from, int end, char c, int base = 0) {
  for (int i = from; i < end; ++i) {
    if (text[i] != c) continue;
    if (i == 0 || text[i - 1] != '\\') return i;
    if (i - 1 < base ||
        plat::SjisIsTrailAt(std::string_view(text + base, static_cast<size_t>(end - base)),
                            static_cast<size_t>(i - 1 - base)))
      return i;
  }
  return -1;
}

// Where the characters of the next piece start: 1 when this piece (its characters counted from
// base) was cut by the read's limit just after a lead byte, else 0.
int NextPieceBase(const char* text, int base, int length) {
  if (length < kPpdReadChars || text[length - 1] == '\n' || text[length - 1] == '\r') return 0;
  std::string_view piece(text + base, static_cast<size_t>(length - base));
  size_t last = piece.size() - 1;
  return plat::IsLeadByte(static_cast<unsigned char>(piece[last])) &&
                 !plat::SjisIsTrailAt(piece, last)
             ? 1
             : 0;
}

int FindChar(const char* text, int from, int end, char c) {
  for (int i = from; i < end; ++i)
    if (text[i] == c) return i;
  return -1;
}

int SkipBlanks(const char* text, int pos, int end) {
  while (pos < end && IsBlank(text[pos])) ++pos;
  return pos;
}

// A multi-line value being gathered. Its block grows by doubling, so a value of n bytes costs
// O(n) copying (grown to its exact size at every line it cost O(n^2): 17 s for 4 MB).
struct GrowingValue {
  char* text = nullptr;
  long size = 0;
  size_t room = 0;  // bytes of the block, the terminating zero included

  bool Append(const char* part, int length) {
    size_t need = static_cast<size_t>(size) + static_cast<size_t>(length) + 1;
    if (need > room) {
      size_t grown = room ? room : 256;
      while (grown < need) grown *= 2;
      char* block = static_cast<char*>(PPDAlloc(grown));
      if (!block) return false;
      if (text) std::memcpy(block, text, static_cast<size_t>(size));
      PPDFreeString(text);
      text = block;
      room = grown;
    }
    if (length) std::memcpy(text + size, part, static_cast<size_t>(length));
    size += length;
    text[size] = 0;
    return true;
  }
  void Drop() {
    PPDFreeString(text);
    *this = GrowingValue{};
  }
};

// After a multi-line value the next "*" line must be an "*End" line.
bool VerifySyntax(PpdFileContext* fc) {
  long start;
  int length;
  while (PpdReadPiece(fc, &start, &length)) {
    const char* t = Ppd().lineBuf;
    if (t[0] != '*') continue;
    if (length >= 4 && std::strncmp(t + 1, "End", 3) == 0) return true;
    break;
  }
  PPDReportError("VerifySyntax", "Expected *End key", fc, kPpdSyntaxError);
  return false;
}

// Reads the rest of a value whose closing quote is not on its first line. first/firstLen is
// the rest of the first line with its line end.
bool GetClosingQuotation(PpdFileContext* fc, const char* first, int firstLen, int base,
                         PpdLine* line) {
  GrowingValue value;
  if (!value.Append(first, firstLen)) return false;
  long start;
  int length;
  bool closed = false;
  while (PpdReadPiece(fc, &start, &length)) {
    const char* t = Ppd().lineBuf;
    if (length >= 4 && std::strncmp(t, "*End", 4) == 0) break;
    int q = FindUnescaped(t, 0, length, '"', base);
    base = NextPieceBase(t, base, length);
    if (!value.Append(t, q >= 0 ? q : length)) {
      value.Drop();
      return false;
    }
    if (q >= 0) {
      closed = true;
      break;
    }
  }
  if (!closed) {
    value.Drop();
    PPDReportError("GetClosingQuotation", "Missing \"", fc, kPpdSyntaxError);
    return false;
  }
  if (!VerifySyntax(fc)) {
    value.Drop();
    return false;
  }
  line->value = value.text;
  line->valueLength = value.size;
  return true;
}

// The value translation after a closing quote: a quoted text or the rest of the line.
bool ParseValueTran(PpdFileContext* fc, const char* t, int pos, int end, PpdLine* line) {
  pos = SkipBlanks(t, pos, end);
  if (pos < end && t[pos] == '"') {
    int close = FindUnescaped(t, pos + 1, end, '"');
    if (close < 0) {
      PPDReportError("ParseValueTran", "Error in the translation string", fc, kPpdSyntaxError);
      return false;
    }
    line->valueTranslation = PPDStrDup(t + pos + 1, static_cast<size_t>(close - pos - 1));
  } else {
    line->valueTranslation = PPDStrDup(t + pos, static_cast<size_t>(end - pos));
  }
  return line->valueTranslation != nullptr;
}

void ParseValue(PpdFileContext* fc, const char* t, int length, long start, PpdLine* line) {
  int end = ContentEnd(t, length);
  int pos = SkipBlanks(t, line->pos, end);
  line->valueOffset = start + pos;
  line->valueLength = 0;
  if (pos >= end || t[pos] != '"') {
    int slash = FindUnescaped(t, pos, end, '/');
    int vend = slash >= 0 ? slash : end;
    line->value = PPDStrDup(t + pos, static_cast<size_t>(vend - pos));
    line->valueLength = vend - pos;
    if (slash >= 0)
      line->valueTranslation = PPDStrDup(t + slash + 1, static_cast<size_t>(end - slash - 1));
    return;
  }
  ++pos;
  line->valueOffset = start + pos;
  int close = FindUnescaped(t, pos, end, '"');
  if (close >= 0) {
    int slash = FindUnescaped(t, close + 1, end, '/');
    if (slash >= 0 && !ParseValueTran(fc, t, slash + 1, end, line)) {
      line->valueOffset = start + pos;
      return;  // a broken translation leaves the entry without a value
    }
    line->value = PPDStrDup(t + pos, static_cast<size_t>(close - pos));
    line->valueLength = close - pos;
    return;
  }
  // The value goes on over the following lines; the first part keeps its line end. The
  // shared buffer is about to be overwritten, so the part is copied first.
  std::string first(t + pos, static_cast<size_t>(length - pos));
  GetClosingQuotation(fc, first.data(), static_cast<int>(first.size()),
                      NextPieceBase(t, pos, length), line);
}

}  // namespace

int PpdParseLine(PpdFileContext* fc, const char* t, int length, long start, PpdLine* line) {
  *line = PpdLine{};
  line->text = t;
  line->length = length;
  line->file = fc;
  line->lineStart = start;
  // Keyword: after "*" up to the first blank or colon, else to the line end.
  int end = ContentEnd(t, length);
  int kwEnd = 1;
  while (kwEnd < end && !IsBlank(t[kwEnd]) && t[kwEnd] != ':') ++kwEnd;
  // A piece shorter than a full read ended at a line end or at the end of the file.
  bool hasLineEnd = end < length || length < kPpdReadChars;
  if (kwEnd == 1 || (kwEnd == end && !hasLineEnd)) return -1;
  line->keyword = PPDStrDup(t + 1, static_cast<size_t>(kwEnd - 1));
  if (!line->keyword) return -1;
  int pos = kwEnd;
  if (kwEnd < end && t[kwEnd] == ':') {
    line->flags |= kPpdColonEnded;
    ++pos;
  } else {
    line->flags |= kPpdBlankEnded;
  }
  if (line->flags & kPpdBlankEnded) {
    int p = SkipBlanks(t, pos, end);
    int colon = FindChar(t, p, end, ':');
    if (colon >= 0) {
      int slash = FindChar(t, p, colon, '/');
      int optEnd = slash >= 0 ? slash : colon;
      line->option = PPDStrDup(t + p, static_cast<size_t>(optEnd - p));
      pos = optEnd + 1;
      // A translation follows only a "/": after a colon the value begins, and a colon in
      // the value must not be taken for the end of a translation.
      if (slash >= 0) {
        int tp = SkipBlanks(t, pos, end);
        line->optionTranslation = PPDStrDup(t + tp, static_cast<size_t>(colon - tp));
        pos = colon + 1;
      }
    }
  }
  line->pos = pos;
  ParseValue(fc, t, length, start, line);
  return 0;
}

namespace {

std::pair<unsigned long long, unsigned long long> FileId(FILE* fp) {
  struct stat st {};
  if (!fp || fstat(fileno(fp), &st) != 0) return {0, 0};
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

// Reads the file an Include line names. -1 when it cannot be opened (the including file
// ends there); a loop or an include past the limits is refused with its warning and 0, so the
// including file reads on: what it holds after the line is no less its own.
int IncludeFile(PpdFileContext* fc, PpdRequest* request, PpdLineProc lineProc, PpdLine* line) {
  PpdState& st = Ppd();
  const char* name = line->value ? line->value : "";
  if (st.depth >= kPpdMaxIncludeDepth || st.includedFiles >= kPpdMaxIncludedFiles) {
    PPDReportError("GetIncludeFilePtr", "Too many included files", fc, kPpdWarning);
    return 0;
  }
  PpdFile* file = PpdOpenSearched(st.mainFolders.c_str(), name);
  if (!file) {
    PsLog(Fmt("GetIncludeFilePtr: %s\n", std::strerror(errno ? errno : ENOENT)), 3);
    WarnUnableToOpen(name);
    return -1;
  }
  auto id = FileId(file->fp);
  for (const auto& r : st.reading)
    if (r == id) {
      // Nothing of it is in the tree: closed now, so a file naming itself over and over
      // holds no descriptor for each refusal.
      st.openFiles = file->nextOpen;
      std::fclose(file->fp);
      delete file;
      PPDReportError("GetIncludeFilePtr", "Recursive include", fc, kPpdWarning);
      return 0;
    }
  ++st.includedFiles;
  PpdFileContext inc{file->name.c_str(), st.mainFolders.c_str(), 0, file, 0};
  ++st.depth;
  st.reading.push_back(id);
  ReadPPDLines(&inc, request, lineProc);
  st.reading.pop_back();
  --st.depth;
  return 0;
}

}  // namespace

int ReadPPDLines(PpdFileContext* fc, PpdRequest* request, PpdLineProc lineProc) {
  PpdState& st = Ppd();
  if (!fc || !fc->file || !fc->file->fp || !lineProc) return -1;
  int result = 0;
  if (std::fseek(fc->file->fp, fc->lineStart, SEEK_SET) != 0) {
    PPDReportError("ReadPPDLines", "fseek failed", fc, kPpdWarning);
    result = -1;
  }
  while (result == 0 && !st.stop) {
    long start;
    int length;
    if (!PpdReadPiece(fc, &start, &length)) break;
    const char* t = st.lineBuf;
    if (PpdLookedAt(t, length)) {
      PpdLine line;
      if (PpdParseLine(fc, t, length, start, &line) != 0) {
        PpdFreeLine(&line);
        PPDReportError("ReadPPDLines", "Missing Key word", fc, kPpdSyntaxError);
        result = -1;
        break;
      }
      if (PpdEquals(line.keyword, "Include")) {
        if (IncludeFile(fc, request, lineProc, &line) != 0) result = -1;
      } else if (lineProc(request, &line) != 0) {
        st.stop = true;
      }
      PpdFreeLine(&line);
    }
    fc->lineStart = std::ftell(fc->file->fp);
  }
  if (st.depth == 0 && !st.stop) lineProc(request, nullptr);
  return st.stop ? 1 : result;
}

int PPDParse(PpdRequest* request) {
  PpdState& st = Ppd();
  if (!request) return -1;
  if (!st.mainFile) return -1;
  st.stop = false;  // every reading starts afresh, whatever stopped the last one
  st.depth = 0;
  st.includedFiles = 0;
  st.reading.assign(1, FileId(st.mainFile->fp));
  PpdFileContext main{st.mainName.c_str(), st.mainFolders.c_str(), 0, st.mainFile, 0};
  ReadPPDLines(&main, request, PPDProcessLine);
  st.reading.clear();
  return 0;
}

}  // namespace ps
