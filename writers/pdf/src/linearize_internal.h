// Shared pieces of the linearizer: the input file as read through the cross-reference
// section (linearize_read.cc), the plan of the output (linearize_plan.cc) and the writing
// (linearize_write.cc).
//
// The input is read one object at a time by offset, never whole: only each object's
// dictionary part is parsed (for its references), and stream data is copied as it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdf::lin {

// Limits. Object numbers above this are no file of this writer (its numbers grow by a few
// per page); the bound keeps a damaged entry count from sizing a huge table.
constexpr int kMaxObjects = 50'000'000;
// The dictionary part of an object is read in a first piece of this size and grown when
// the object's dictionary runs longer (fonts with width tables, resources of many fonts).
constexpr size_t kFirstRead = 8192;
// "startxref" is searched for in this many bytes at the end of the file.
constexpr size_t kTailRead = 1024;
// The linearization dictionary is written padded to this size, so that the first-page
// cross-reference section starts at 16 + 157 = 173 whatever its values.
constexpr size_t kLinDictSize = 157;
constexpr long long kFirstXrefOffset = 16 + kLinDictSize;
// Cross-reference entries hold offsets in ten digits.
constexpr long long kMaxOffset = 9'999'999'999LL;

// What a reference sits under, for the keys the linearizer acts on.
enum RefKey : uint8_t {
  kKeyOther,
  kKeyParent,
  kKeyLength,
  kKeyKids,
  kKeyPages,
  kKeyOutlines,
  kKeyContents,
  kKeyRoot,
  kKeyInfo,
  kKeyResources
};

enum ObjType : uint8_t { kTypeOther, kTypePage, kTypePages, kTypeCatalog };

// One "N G R" in an object's dictionary part, as a span of the object's bytes.
struct RefSpan {
  uint32_t pos;  // from the object's first byte
  uint32_t len;
  int target;    // old object number
  RefKey key;    // the key of the top-level dictionary it sits under
  bool inlined;  // a stream /Length written as the integer its object holds
};

enum Section : uint8_t { kSecNone, kSecFirstPage, kSecPrivate, kSecShared, kSecRest };

struct ObjectEntry {
  long long offset = -1;  // of "N G obj" in the input; -1 when free
  long long end = 0;      // past the object and its line ending
  // Scan results.
  bool scanned = false;
  int scanStatus = 0;
  ObjType type = kTypeOther;
  bool stream = false;
  uint32_t headerLen = 0;   // bytes of "N G obj"
  uint32_t dictEnd = 0;     // offset of "stream" or "endobj"
  long long intValue = -1;  // the value of an object that is one non-negative integer
  long long count = -1;     // a /Count directly in the dictionary
  int firstRef = 0, refCount = 0;
  // Users, counted the way a reader of the hint tables counts them.
  int stamp = -1;  // last page whose walk met the object
  bool firstPage = false;
  bool other = false;  // met from the information dictionary
  int otherPages = 0;
  int onlyPage = -1;  // the page, when exactly one later page uses it
  // Plan.
  Section section = kSecNone;
  int sharedIndex = -1;  // entry in the shared object hint table
  int newNumber = 0;
  long long newSize = 0;
  long long newOffset = 0;
};

struct Input {
  int fd = -1;
  long long size = 0;
  // Reads n bytes at `at` (fewer at the end of the file); false on a read error.
  bool Read(long long at, size_t n, std::string* out) const;
};

struct Document {
  Input in;
  std::string path;
  long long xrefOffset = 0;
  std::vector<ObjectEntry> objects;  // index = old object number; entry 0 unused
  std::vector<RefSpan> refs;
  int root = 0, info = 0, pagesObject = 0, outlines = 0;
  std::vector<int> pages;  // old page object numbers in /Kids order
};

// ---- reading (linearize_read.cc) -------------------------------------------------------------
// The file's structure: linearization test, startxref, cross-reference section, trailer,
// Catalog and page tree. Returns 0 or a PdfLinearizeResult.
int ReadStructure(Document& doc);
// Parses the dictionary part of one object once (later calls return the first result).
int ScanObject(Document& doc, int number);
// The references of an object that ScanObject has read.
inline const RefSpan* RefsOf(const Document& doc, const ObjectEntry& o) {
  return doc.refs.data() + o.firstRef;
}

// ---- planning (linearize_plan.cc) ------------------------------------------------------------
struct PageLayout {
  int first = 0, count = 0;  // its objects in the plan's file order (the page object first)
  int contents = 0;          // old number of the page's own content stream (its last)
  std::vector<int> shared;   // shared object hint table entries the page uses (later pages)
};

struct Plan {
  std::vector<int> order;  // old numbers of copied objects in file order: parts 6, 7, 8, 9
  size_t firstEnd = 0, privateEnd = 0, sharedEnd = 0;  // ends of the parts within order
  std::vector<PageLayout> pages;
  int mainCount = 0;  // objects 1..mainCount in the main section
  int infoNumber = 0, pagesNumber = 0, linNumber = 0, catalogNumber = 0, hintNumber = 0;
  int firstPageNumber = 0;
  std::string catalog, pagesTree, hint;  // generated objects
  long long catalogOffset = 0, hintOffset = 0, pagesOffset = 0, mainXref = 0, fileSize = 0;
  long long firstXrefSize = 0;
  int prevWidth = 9;
  long long firstPageEnd = 0;
};

// Classifies and numbers the objects, sizes everything, builds the hint stream and fixes
// every offset. Returns 0 or a PdfLinearizeResult.
int MakePlan(Document& doc, Plan& plan, bool taggedCatalog);
// The rewritten form of a copied object up to its stream data (or whole, without one).
std::string RewrittenHead(const Document& doc, const ObjectEntry& o, std::string_view bytes);
size_t DecimalDigits(long long v);
// Texts of the fixed parts, from the plan's final values.
std::string LinearizationDictionary(const Plan& plan, int pageCount);
std::string FirstPageXref(const Document& doc, const Plan& plan);
std::string MainXref(const Document& doc, const Plan& plan);

}  // namespace pdf::lin
