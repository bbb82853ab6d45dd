// Reading the input of the linearizer: the cross-reference section and trailer at the end of
// the file, the Catalog and the page tree, and the dictionary part of each object with the
// references it holds. It reads what this writer writes (one classic cross-reference
// section, uncompressed objects) but parses object syntax properly rather than by line and
// column, so pages, resources, patterns, images and fonts of any shape are all followed.
//
// Every offset, count and number read from the file is checked before use; what does not fit
// gives a status, never a read past a buffer.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "linearize_internal.h"
#include "pdfwriter/linearize.h"
#include "pdfwriter/pdf_writer.h"
#include "platform/sjis.h"
#include "writercommon/format.h"

namespace pdf::lin {

using wc::Fmt;

// Fills out with up to n bytes from offset at, clamped to the file size, so a successful read can
// still return fewer bytes than asked: with size 1000, Read(900, 1024) gives 100. Reading exactly
// at the end succeeds with an empty buffer, while a negative offset or one past the end fails.
// Callers that need a minimum must check out->size() themselves.
bool Input::Read(long long at, size_t n, std::string* out) const {
  out->clear();
  if (at < 0 || at >= size) return at == size;
  n = static_cast<size_t>(std::min<long long>(static_cast<long long>(n), size - at));
  out->resize(n);
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd, out->data() + done, n - done, static_cast<off_t>(at + done));
    if (r < 0 && errno == EINTR) continue;
    // Since n was clamped to the size, a return of 0 here means the file is shorter than in.size
    // says, and is treated as an error like any other.
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

namespace {

// Messages are written as UTF-8 and converted to Shift-JIS for the log. The debug test comes after
// the caller has built the string, so formatting costs the same either way.
void Log(const std::string& utf8) {
  if (Doc().debug) PdfLog(plat::Utf8ToSjis(utf8), 6);
}

// Marks a malformed input in one place (a breakpoint here finds every cause).
int Corrupt(int status, const std::string& what) {
  Log("PDF linearize: " + what);
  return status;
}

bool IsWhite(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
// These characters end a name, number or keyword without any white space, which is how "/Kids[3 0
// R]" splits after "/Kids" and after "R".
bool IsDelim(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// The pos field is relative to the buffer given to the Lexer, and text points into that buffer, so
// a token must not outlive it. For kEnd and kError only kind and pos are set. Use value only with
// kInt: the digits of a real are gathered without regard to the dot, so "4.5" leaves 45.
struct Token {
  enum Kind {
    kEnd,
    kInt,
    kReal,
    kName,
    kKeyword,
    kDictOpen,
    kDictClose,
    kArrOpen,
    kArrClose,
    kString,
    kError
  } kind = kEnd;
  size_t pos = 0, len = 0;
  long long value = 0;
  std::string_view text;
};

// PDF tokens of a buffer that may be a prefix of the object: a token that reaches the end
// of the buffer is reported as kEnd when more bytes could follow.
class Lexer {
 public:
  Lexer(std::string_view s, bool complete) : s_(s), complete_(complete) {}
  size_t pos() const { return p_; }

  // Skips white space and comments, then reads one token. An unfinished token ends in Cut, which
  // asks for more bytes or reports an error depending on complete_. Running out of bytes between
  // tokens gives kEnd in both cases.
  Token Next() {
    Token t;
    for (;;) {
      while (p_ < s_.size() && IsWhite(s_[p_])) ++p_;
      if (p_ < s_.size() && s_[p_] == '%') {
        while (p_ < s_.size() && s_[p_] != '\r' && s_[p_] != '\n') ++p_;
        continue;
      }
      break;
    }
    t.pos = p_;
    if (p_ >= s_.size()) return t;
    unsigned char c = s_[p_];
    if (c == '(') {
      int depth = 0;
      // Parentheses nest and a backslash hides the character after it, so "(a\)b(c))" is one
      // string: the depth goes 1, 2, 1, 0. Taking strings whole keeps an "R", ">>" or "endobj"
      // inside them from being read as syntax.
      while (p_ < s_.size()) {
        char d = s_[p_++];
        if (d == '\\') {
          ++p_;
        } else if (d == '(') {
          ++depth;
        } else if (d == ')' && --depth == 0) {
          return Done(t, Token::kString);
        }
      }
      return Cut(t);
    }
    if (c == '<') {
      if (p_ + 1 >= s_.size()) return Cut(t);
      if (s_[p_ + 1] == '<') {
        p_ += 2;
        return Done(t, Token::kDictOpen);
      }
      size_t e = s_.find('>', p_);
      if (e == std::string_view::npos) return Cut(t);
      p_ = e + 1;
      return Done(t, Token::kString);
    }
    if (c == '>') {
      if (p_ + 1 >= s_.size()) return Cut(t);
      if (s_[p_ + 1] != '>') return Error(t);
      p_ += 2;
      return Done(t, Token::kDictClose);
    }
    if (c == '[' || c == ']') {
      ++p_;
      return Done(t, c == '[' ? Token::kArrOpen : Token::kArrClose);
    }
    if (c == ')') return Error(t);
    if (c == '{' || c == '}') {
      ++p_;
      return Done(t, Token::kKeyword);
    }
    size_t start = p_;
    if (c == '/') ++p_;
    while (p_ < s_.size() && !IsWhite(s_[p_]) && !IsDelim(s_[p_])) ++p_;
    // In a partial buffer "12" may be the start of "123", and "endo" the start of "endobj", so a
    // word touching the end is held back. In a complete buffer the end of the data ends the word.
    if (p_ >= s_.size() && !complete_) return Cut(t);
    std::string_view w = s_.substr(start, p_ - start);
    if (c == '/') return Done(t, Token::kName);
    return Number(t, w);
  }

 private:
  Token Done(Token& t, Token::Kind k) {
    t.kind = k;
    t.len = p_ - t.pos;
    t.text = s_.substr(t.pos, t.len);
    return t;
  }
  Token Cut(Token& t) {
    t.kind = complete_ ? Token::kError : Token::kEnd;
    return t;
  }
  Token Error(Token& t) {
    t.kind = Token::kError;
    return t;
  }
  // Classifies a word that is not a name. An optional sign, digits and at most one dot make a
  // number; anything else, a lone sign included, is a keyword.
  Token Number(Token& t, std::string_view w) {
    size_t i = (w[0] == '+' || w[0] == '-') ? 1 : 0;
    bool digits = i < w.size(), dot = false;
    long long v = 0;
    for (size_t k = i; k < w.size(); ++k) {
      if (w[k] >= '0' && w[k] <= '9') {
        // Digits stop being added once v reaches 10^12, so a very long number cannot overflow; it
        // stays large enough to fail the range checks made on it later.
        if (v < 1'000'000'000'000LL) v = v * 10 + (w[k] - '0');
      } else if (w[k] == '.' && !dot) {
        dot = true;
      } else {
        digits = false;
      }
    }
    if (!digits) return Done(t, Token::kKeyword);
    t.value = w[0] == '-' ? -v : v;
    return Done(t, dot ? Token::kReal : Token::kInt);
  }

  std::string_view s_;
  bool complete_;
  size_t p_ = 0;
};

RefKey KeyOf(std::string_view name) {
  if (name == "/Parent") return kKeyParent;
  if (name == "/Length") return kKeyLength;
  if (name == "/Kids") return kKeyKids;
  if (name == "/Pages") return kKeyPages;
  if (name == "/Outlines") return kKeyOutlines;
  if (name == "/Contents") return kKeyContents;
  if (name == "/Root") return kKeyRoot;
  if (name == "/Info") return kKeyInfo;
  if (name == "/Resources") return kKeyResources;
  return kKeyOther;
}

// The offsets count from the start of the parsed text. An intValue of -1 means the object is not a
// plain non-negative integer, and a count of -1 means no /Count was found in the top dictionary.
struct Parsed {
  ObjType type = kTypeOther;
  bool stream = false;
  size_t headerLen = 0, end = 0;  // end: offset of "stream" / "endobj" (or of ">>" end)
  long long intValue = -1, count = -1;
  std::vector<RefSpan> refs;
};

// kNeedMore means the text ran out before the value ended. It can also come back for a complete
// buffer, where the caller has to treat it as an error. Only kParsed leaves a fully filled Parsed.
enum ParseResult { kParsed, kNeedMore, kMalformed };

// One object value with its references. With header, "N G obj" comes first and must name
// `number`; without (the trailer), the value is a dictionary and ends at its ">>".
ParseResult ParseValue(std::string_view s, bool complete, bool header, int number, Parsed* out) {
  Lexer lx(s, complete);
  Token t;
  if (header) {
    // Declarators in one declaration are evaluated left to right, so a, b and c follow the order
    // in the file.
    Token a = lx.Next(), b = lx.Next(), c = lx.Next();
    if (a.kind == Token::kEnd || b.kind == Token::kEnd || c.kind == Token::kEnd) return kNeedMore;
    if (a.kind != Token::kInt || a.value != number || b.kind != Token::kInt ||
        c.kind != Token::kKeyword || c.text != "obj")
      return kMalformed;
    out->headerLen = c.pos + c.len;
  }
  std::vector<char> stack;
  // expectKey tells whether the next name in the outermost dictionary is a key or a value, which
  // is the only way to tell "/Type" from "/Page" in "/Type /Page".
  bool expectKey = false, seen = false;
  RefKey key = kKeyOther;
  std::string_view keyName;
  Token prev1, prev2;  // the two tokens before the current one
  // Counts the tokens outside any dictionary or array. "7 0 obj 345 endobj" gives 1 and so an
  // intValue of 345; "7 0 obj 5 0 R endobj" gives 3 and is not an integer.
  int simpleAtTop = 0;
  for (;;) {
    t = lx.Next();
    if (t.kind == Token::kEnd) return kNeedMore;
    if (t.kind == Token::kError) return kMalformed;
    const size_t depth = stack.size();
    const bool inTopDict = depth == 1 && stack[0] == 'd';
    // Requiring seen means an empty object is not accepted: its "endobj" is counted as a value,
    // and the text then runs out.
    if (depth == 0 && seen && header && t.kind == Token::kKeyword &&
        (t.text == "stream" || t.text == "endobj")) {
      out->stream = t.text == "stream";
      out->end = t.pos;
      if (simpleAtTop == 1 && prev1.kind == Token::kInt && prev1.value >= 0 && out->refs.empty() &&
          !out->stream)
        out->intValue = prev1.value;
      return kParsed;
    }
    switch (t.kind) {
      case Token::kDictOpen:
      case Token::kArrOpen:
        // Nesting is accepted up to 64 levels; the opening of a 65th makes the object malformed.
        if (stack.size() >= 64) return kMalformed;
        stack.push_back(t.kind == Token::kDictOpen ? 'd' : 'a');
        if (stack.size() == 1) expectKey = t.kind == Token::kDictOpen;
        break;
      case Token::kDictClose:
      case Token::kArrClose:
        if (stack.empty() || stack.back() != (t.kind == Token::kDictClose ? 'd' : 'a'))
          return kMalformed;
        stack.pop_back();
        // Back in the outermost dictionary, the container just closed was the value of the current
        // key, so a key comes next.
        if (stack.size() == 1 && stack[0] == 'd') expectKey = true;
        if (stack.empty()) {
          seen = true;
          if (!header) {
            out->end = t.pos + t.len;
            return kParsed;
          }
        }
        break;
      case Token::kName:
        if (inTopDict && expectKey) {
          keyName = t.text;
          key = KeyOf(t.text);
          expectKey = false;
        } else if (inTopDict) {
          if (keyName == "/Type") {
            if (t.text == "/Page") out->type = kTypePage;
            if (t.text == "/Pages") out->type = kTypePages;
            if (t.text == "/Catalog") out->type = kTypeCatalog;
          }
          expectKey = true;
        }
        break;
      case Token::kKeyword:
        if (t.text == "R" && prev1.kind == Token::kInt && prev2.kind == Token::kInt &&
            prev2.value > 0 && prev2.value < kMaxObjects && prev1.value >= 0) {
          // The span runs from the object number to the "R": for "12 0 R" at offset 40 it is
          // offset 40, length 6, target 12. The bound on prev2.value also makes the cast to int
          // fit.
          RefSpan r{static_cast<uint32_t>(prev2.pos), static_cast<uint32_t>(t.pos + 1 - prev2.pos),
                    static_cast<int>(prev2.value), depth >= 1 && stack[0] == 'd' ? key : kKeyOther,
                    false};
          out->refs.push_back(r);
        } else if (t.text == "R") {
          return kMalformed;
        }
        if (inTopDict) expectKey = true;
        break;
      case Token::kInt:
        // In "/Length 5 0 R" the 5 already sets expectKey, but key keeps its value until the next
        // name, so the "R" is still recorded under /Length.
        if (inTopDict && !expectKey && keyName == "/Count") out->count = t.value;
        if (inTopDict) expectKey = true;
        break;
      default:
        if (inTopDict) expectKey = true;
        break;
    }
    if (depth == 0 && t.kind != Token::kDictOpen && t.kind != Token::kArrOpen) {
      seen = true;
      ++simpleAtTop;
    }
    prev2 = prev1;
    prev1 = t;
  }
}

// Stricter than the lexer's numbers: digits only, no sign, and at most 12 of them, so the result
// is exact and cannot overflow.
bool ParseLong(std::string_view s, long long* v) {
  if (s.empty() || s.size() > 12) return false;
  long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *v = n;
  return true;
}

}  // namespace

// Parses one object on first use, stores its facts in the ObjectEntry and appends its references
// to doc.refs. Later calls return the stored status, so callers may ask for the same object
// repeatedly. Needs offset and end to be set already, as ReadStructure does before its first call.
int ScanObject(Document& doc, int number) {
  if (number <= 0 || number >= static_cast<int>(doc.objects.size()))
    return Corrupt(kLinBadObject, Fmt("no object %d", number));
  ObjectEntry& o = doc.objects[number];
  if (o.scanned) return o.scanStatus;
  o.scanned = true;
  // The failing status is stored first so that each early return leaves it behind, and so that a
  // stream whose /Length leads back to itself gets an error instead of endless recursion.
  o.scanStatus = kLinBadObject;
  if (o.offset < 0) return Corrupt(kLinBadObject, Fmt("object %d is not in use", number));
  const long long length = o.end - o.offset;
  // Positions inside an object are kept as uint32_t, hence the upper limit.
  if (length <= 0 || length > UINT32_MAX) return Corrupt(kLinBadObject, Fmt("object %d", number));

  // The object must end with "endobj" (and white space): a wrong offset shows here.
  std::string tail;
  const long long tailLen = std::min<long long>(length, 64);
  if (!doc.in.Read(o.end - tailLen, static_cast<size_t>(tailLen), &tail))
    return Corrupt(kLinBadObject, Fmt("read error at object %d", number));
  size_t e = tail.size();
  while (e > 0 && IsWhite(tail[e - 1])) --e;
  if (e < 6 || tail.compare(e - 6, 6, "endobj") != 0)
    return Corrupt(kLinBadObject, Fmt("object %d does not end with endobj", number));

  Parsed p;
  std::string buf;
  // Starts with a small read so that a large stream's data is not loaded just to see its
  // dictionary. When the text runs out, four times as much is read and parsed again from the
  // start, with a fresh Parsed to drop the references already collected. The loop ends at the
  // latest when the whole object has been read.
  for (size_t want = kFirstRead;; want *= 4) {
    bool complete = static_cast<long long>(want) >= length;
    if (!doc.in.Read(o.offset, complete ? static_cast<size_t>(length) : want, &buf))
      return Corrupt(kLinBadObject, Fmt("read error at object %d", number));
    p = Parsed();
    ParseResult r = ParseValue(buf, complete, true, number, &p);
    if (r == kParsed) break;
    if (r == kMalformed || complete)
      return Corrupt(kLinBadObject, Fmt("object %d cannot be parsed", number));
  }
  o.type = p.type;
  o.stream = p.stream;
  o.headerLen = static_cast<uint32_t>(p.headerLen);
  o.dictEnd = static_cast<uint32_t>(p.end);
  o.intValue = p.intValue;
  o.count = p.count;
  o.firstRef = static_cast<int>(doc.refs.size());
  o.refCount = static_cast<int>(p.refs.size());
  // All references of this object are appended before any other object is scanned, because
  // firstRef and refCount describe one unbroken run in doc.refs.
  for (const RefSpan& r : p.refs) {
    if (r.target >= static_cast<int>(doc.objects.size()) || doc.objects[r.target].offset < 0)
      return Corrupt(kLinBadObject, Fmt("object %d refers to missing object %d", number, r.target));
    doc.refs.push_back(r);
  }
  // A stream's /Length held in an object of its own is written directly: the length
  // object then has no user left and is not carried over.
  if (o.stream) {
    for (int i = 0; i < o.refCount; ++i) {
      RefSpan& r = doc.refs[o.firstRef + i];
      if (r.key != kKeyLength) continue;
      // Scanning the length object may grow doc.refs, so look it up by index afterwards.
      int target = r.target;
      int st = ScanObject(doc, target);
      if (st != 0) return o.scanStatus = st;
      if (doc.objects[target].intValue >= 0) doc.refs[o.firstRef + i].inlined = true;
    }
  }
  o.scanStatus = 0;
  return 0;
}

// Works from the end of the file: startxref, the cross-reference section, the trailer, the extent
// of each object, then the Catalog, the page tree root and the pages. On 0 those objects have been
// scanned and doc.pages holds the pages in reading order; others are scanned when ScanObject is
// called for them. kLinAlreadyLinearized and kLinOnePage are returned without a log message, as
// they do not mean damage.
int ReadStructure(Document& doc) {
  Input& in = doc.in;
  std::string head;
  if (!in.Read(0, 1024, &head) || head.size() < 16)
    return Corrupt(kLinNoStartxref, "file too short");
  // A file whose first object is a linearization dictionary is left alone.
  size_t obj = head.find(" obj");
  if (obj != std::string::npos) {
    size_t endobj = head.find("endobj", obj);
    // Searching from the first " obj" and requiring the key before the first "endobj" keeps the
    // same word in a later object from counting.
    size_t lin = head.find("/Linearized", obj);
    if (lin != std::string::npos && (endobj == std::string::npos || lin < endobj))
      return kLinAlreadyLinearized;
  }

  std::string tail;
  long long tailAt = std::max<long long>(0, in.size - static_cast<long long>(kTailRead));
  if (!in.Read(tailAt, kTailRead, &tail)) return Corrupt(kLinNoStartxref, "read error");
  // The last occurrence is taken, since the word could also appear earlier in the bytes read.
  size_t sx = tail.rfind("startxref");
  if (sx == std::string::npos) return Corrupt(kLinNoStartxref, "no startxref");
  {
    Lexer lx(std::string_view(tail).substr(sx + 9), true);
    Token t = lx.Next();
    if (t.kind != Token::kInt || t.value <= 0 || t.value >= in.size)
      return Corrupt(kLinNoStartxref, "bad startxref offset");
    doc.xrefOffset = t.value;
  }
  Log(Fmt("ｸﾛｽ･ﾘﾌｧﾚﾝｽのﾌｧｲﾙ上の位置=[%lld]", doc.xrefOffset));

  // The cross-reference section and trailer run to the end of the file.
  std::string xref;
  if (!in.Read(doc.xrefOffset, static_cast<size_t>(in.size - doc.xrefOffset), &xref))
    return Corrupt(kLinNoTrailer, "read error");
  Lexer lx(xref, true);
  Token t = lx.Next();
  if (t.kind != Token::kKeyword || t.text != "xref") return Corrupt(kLinNoTrailer, "no xref");
  std::vector<std::pair<int, long long>> entries;  // number, offset
  int size = 0;
  for (;;) {
    t = lx.Next();
    if (t.kind == Token::kKeyword && t.text == "trailer") break;
    Token c = lx.Next();
    if (t.kind != Token::kInt || c.kind != Token::kInt || t.value < 0 || c.value < 0 ||
        t.value + c.value > kMaxObjects)
      return Corrupt(kLinNoTrailer, "bad cross-reference subsection");
    // Each entry is at least 18 bytes: bound the count by what is left before reading.
    if (c.value > static_cast<long long>((xref.size() - lx.pos()) / 18 + 1))
      return Corrupt(kLinNoTrailer, "cross-reference section cut short");
    for (long long i = 0; i < c.value; ++i) {
      Token off = lx.Next(), gen = lx.Next(), kind = lx.Next();
      long long offset = 0;
      if (off.kind != Token::kInt || gen.kind != Token::kInt || kind.kind != Token::kKeyword ||
          (kind.text != "n" && kind.text != "f") || !ParseLong(off.text, &offset))
        return Corrupt(kLinNoTrailer, "bad cross-reference entry");
      int number = static_cast<int>(t.value + i);
      // Free entries and number 0 are not recorded, so their ObjectEntry keeps its default state
      // and references to them are refused in ScanObject.
      if (kind.text == "n" && number > 0) entries.emplace_back(number, offset);
    }
    // One more than the highest number covered: a single subsection "0 6" gives 6, for objects 1
    // to 5.
    size = std::max(size, static_cast<int>(t.value + c.value));
  }
  Log(Fmt("ＰＤＦ内のｵﾌﾞｼﾞｪｸﾄ数=[%d]", size > 0 ? size - 1 : 0));
  Parsed trailer;
  if (ParseValue(std::string_view(xref).substr(lx.pos()), true, false, 0, &trailer) != kParsed)
    return Corrupt(kLinNoTrailer, "bad trailer");
  for (const RefSpan& r : trailer.refs) {
    if (r.key == kKeyRoot) doc.root = r.target;
    if (r.key == kKeyInfo) doc.info = r.target;
  }

  doc.objects.assign(static_cast<size_t>(size) + 1, ObjectEntry());
  for (const auto& [number, offset] : entries) {
    if (offset < 16 || offset >= doc.xrefOffset)
      return Corrupt(kLinBadObject, Fmt("object %d has offset %lld", number, offset));
    doc.objects[number].offset = offset;
    Log(Fmt("(%d/%d) ﾌｧｲﾙ位置=[%lld]", number, size - 1, offset));
  }
  // Each object runs to the next one, the last to the cross-reference section.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  for (size_t i = 0; i < entries.size(); ++i) {
    long long next = i + 1 < entries.size() ? entries[i + 1].second : doc.xrefOffset;
    // After sorting, equal offsets are neighbours. Refusing them, with every offset below
    // xrefOffset, guarantees that each object recorded here has a length above zero.
    if (next == entries[i].second)
      return Corrupt(kLinBadObject, Fmt("objects share offset %lld", next));
    doc.objects[entries[i].first].end = next;
  }

  Log(Fmt("/Catalog=[%d], /Info=[%d]", doc.root, doc.info));
  auto inUse = [&](int n) {
    return n > 0 && n < static_cast<int>(doc.objects.size()) && doc.objects[n].offset >= 0;
  };
  if (!inUse(doc.root) || !inUse(doc.info)) return Corrupt(kLinNoRoot, "no /Root or /Info");

  if (int st = ScanObject(doc, doc.root)) return st;
  // This reference stays valid while other objects are scanned, because doc.objects is not resized
  // after the assign above; doc.refs does grow, so its elements are reached through RefsOf each
  // time.
  const ObjectEntry& cat = doc.objects[doc.root];
  for (int i = 0; i < cat.refCount; ++i) {
    const RefSpan& r = RefsOf(doc, cat)[i];
    if (r.key == kKeyPages && !doc.pagesObject) doc.pagesObject = r.target;
    if (r.key == kKeyOutlines && !doc.outlines) doc.outlines = r.target;
  }
  Log(Fmt("/Pages=[%d], /Outlines=[%d]", doc.pagesObject, doc.outlines));
  if (!doc.pagesObject || !doc.outlines) return Corrupt(kLinNoPages, "no /Pages or /Outlines");

  if (int st = ScanObject(doc, doc.pagesObject)) return st;
  const ObjectEntry& tree = doc.objects[doc.pagesObject];
  for (int i = 0; i < tree.refCount; ++i) {
    const RefSpan& r = RefsOf(doc, tree)[i];
    // The targets are copied to doc.pages before any page is scanned, since scanning appends to
    // doc.refs.
    if (r.key == kKeyKids) doc.pages.push_back(r.target);
  }
  Log(Fmt("ページ数=[%lld], /Kinds 内の数=[%d]", tree.count, static_cast<int>(doc.pages.size())));
  // One page has nothing to come first: the file stays as it is. (-1 is a missing /Count.)
  if (tree.count != -1 && tree.count <= 1) return kLinOnePage;
  // Only a flat page tree passes. A /Count of 5 over two intermediate /Pages nodes fails here as 5
  // against 2, and a node whose count happens to match fails the type test below.
  if (tree.count <= 0 || tree.count != static_cast<long long>(doc.pages.size()))
    return Corrupt(kLinBadPageCount, "page count");
  for (int page : doc.pages) {
    if (int st = ScanObject(doc, page)) return st;
    if (doc.objects[page].type != kTypePage)
      return Corrupt(kLinBadPageCount, Fmt("kid %d is not a page", page));
  }
  // Sorting a copy brings duplicates together while doc.pages keeps the page order.
  std::vector<int> sorted = doc.pages;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
    return Corrupt(kLinBadPageCount, "a page is listed twice");
  return 0;
}

}  // namespace pdf::lin
