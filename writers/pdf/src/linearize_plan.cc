// The plan of a linearized file: which objects each page uses, the section of the file each
// object goes to, the new object numbers, every object's rewritten size and offset, and the
// primary hint stream.
//
// Objects are classified the way a reader checks the hint tables: an object the first page
// uses (directly or through any other object, the page tree excepted) belongs to the
// first-page section; an object only one later page uses belongs to that page; one that
// several later pages use is a shared object; what only the information dictionary uses
// comes last. Nothing is classified by its kind, so patterns, colour spaces, images, user-
// defined characters, font descriptors and any number of content streams are carried over
// with the page that uses them, and nothing that a page refers to is left behind.
//
// File order:
//   header, linearization dictionary (157 bytes at 16), first-page cross-reference section
//   (at 173), Catalog, hint stream, first-page section, each later page with its private
//   objects, the shared objects, the information dictionary and the page tree, the main
//   cross-reference section.
// Numbers: the later pages, the shared objects, the information dictionary and the page tree
// take 1 to n (the main section); the linearization dictionary n+1, the Catalog n+2, the
// first page's objects from n+3 on, the hint stream last.

#include <algorithm>

#include "linearize_internal.h"
#include "pdfwriter/linearize.h"
#include "pdfwriter/pdf_writer.h"
#include "platform/sjis.h"
#include "writercommon/flate.h"
#include "writercommon/format.h"

namespace pdf::lin {

using wc::Fmt;

size_t DecimalDigits(long long v) {
  size_t n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

namespace {

void Log(const std::string& utf8) {
  if (Doc().debug) PdfLog(plat::Utf8ToSjis(utf8), 6);
}

// Bits to hold v, at least 1: a field of 0 bits is legal but some readers mishandle it.
int BitsNeeded(long long v) {
  int n = 1;
  while (n < 32 && v > (1LL << n) - 1) ++n;
  Log(Fmt("%lld(Hexa=%llX) を表現するのに必要なビット数=[%d]", v, v, n));
  return n;
}

class BitWriter {
 public:
  void Put(unsigned long long v, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (fill_ == 0) out_.push_back(0);
      if ((v >> i) & 1) out_.back() |= static_cast<unsigned char>(0x80 >> fill_);
      fill_ = (fill_ + 1) & 7;
    }
  }
  // Every run of entries starts on a byte boundary.
  void Align() { fill_ = 0; }
  size_t size() const { return out_.size(); }
  const std::string& data() const { return out_; }

 private:
  std::string out_;
  int fill_ = 0;
};

// Walks everything an object uses from `start`, recording `user` (a page index, or -1 for
// the information dictionary) on each object met. A walk never enters another page, the
// page tree or the Catalog, and a page's /Parent is not followed.
int Walk(Document& doc, int start, int user, std::vector<int>* order) {
  const int mark = user >= 0 ? user : -2;
  std::vector<int> stack{start};
  while (!stack.empty()) {
    int n = stack.back();
    stack.pop_back();
    if (doc.objects[n].stamp == mark) continue;
    if (int st = ScanObject(doc, n)) return st;
    ObjectEntry& o = doc.objects[n];
    o.stamp = mark;
    order->push_back(n);
    if (user == 0) {
      o.firstPage = true;
    } else if (user > 0) {
      if (o.otherPages++ == 0) o.onlyPage = user;
    } else {
      o.other = true;
    }
    for (int i = o.refCount - 1; i >= 0; --i) {
      const RefSpan r = doc.refs[o.firstRef + i];
      if (r.inlined || (o.type == kTypePage && r.key == kKeyParent)) continue;
      if (int st = ScanObject(doc, r.target)) return st;
      if (doc.objects[r.target].type != kTypeOther) continue;
      stack.push_back(r.target);
    }
  }
  return 0;
}

Section Classify(const ObjectEntry& o) {
  if (o.firstPage) return kSecFirstPage;
  if (o.otherPages == 1 && !o.other) return kSecPrivate;
  if (o.otherPages > 1) return kSecShared;
  return kSecRest;
}

long long CopySize(const Document& doc, const ObjectEntry& o) {
  long long size =
      (o.end - o.offset) - o.headerLen + static_cast<long long>(DecimalDigits(o.newNumber)) + 6;
  for (int i = 0; i < o.refCount; ++i) {
    const RefSpan& r = RefsOf(doc, o)[i];
    const ObjectEntry& t = doc.objects[r.target];
    long long repl = r.inlined ? static_cast<long long>(DecimalDigits(t.intValue))
                               : static_cast<long long>(DecimalDigits(t.newNumber)) + 4;
    size += repl - r.len;
  }
  return size;
}

std::string CatalogText(const Plan& plan, bool tagged) {
  std::string s =
      Fmt("%d 0 obj\r<<\r/Type /Catalog\r/Pages %d 0 R\r", plan.catalogNumber, plan.pagesNumber);
  if (tagged) {
    s += "/StructTreeRoot << /Type /StructTreeRoot /K << /Lang (JA) >> >>\r";
    s += "/MarkInfo << /Marked true /LetterspaceFlags 0 >>\r";
  }
  s += "/PageMode /UseNone\r>>\rendobj\r";
  return s;
}

std::string PagesText(const Document& doc, const Plan& plan) {
  std::string s = Fmt("%d 0 obj\r<<\r/Type /Pages\r/Count %d\r/Kids [", plan.pagesNumber,
                      static_cast<int>(doc.pages.size()));
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    s += Fmt(" %d 0 R", doc.objects[doc.pages[i]].newNumber);
    if (i % 10 == 9) s += "\r";
  }
  s += " ]\r>>\rendobj\r";
  return s;
}

std::string FirstTrailer(const Plan& plan, long long prev) {
  return Fmt("trailer << /Size %d\r/Info %d 0 R\r/Root %d 0 R\r/Prev ", plan.hintNumber + 1,
             plan.infoNumber, plan.catalogNumber) +
         std::string(plan.prevWidth - std::min<size_t>(plan.prevWidth, DecimalDigits(prev)), ' ') +
         Fmt("%lld\r>>\rstartxref\r0\r%%%%EOF\r     \r", prev);
}

// The hint data before compression: the page offset hint table, then the shared object hint
// table at the returned /S. Offsets are taken as if the hint stream were not in the file.
std::string HintData(const Document& doc, const Plan& plan, long long* sharedAt) {
  const size_t pages = plan.pages.size();
  std::vector<long long> nobj(pages), len(pages), coff(pages), clen(pages);
  for (size_t p = 0; p < pages; ++p) {
    const PageLayout& pl = plan.pages[p];
    nobj[p] = pl.count;
    len[p] = 0;
    for (int i = 0; i < pl.count; ++i) len[p] += doc.objects[plan.order[pl.first + i]].newSize;
    coff[p] = clen[p] = 0;
    const ObjectEntry& page = doc.objects[plan.order[pl.first]];
    if (pl.contents) {
      const ObjectEntry& c = doc.objects[pl.contents];
      if (c.newOffset >= page.newOffset && c.newOffset < page.newOffset + len[p]) {
        coff[p] = c.newOffset - page.newOffset;
        clen[p] = c.newSize;
      }
    }
  }
  auto [cmin, cmax] = std::minmax_element(nobj.begin(), nobj.end());
  auto [lmin, lmax] = std::minmax_element(len.begin(), len.end());
  auto [omin, omax] = std::minmax_element(coff.begin(), coff.end());
  auto [smin, smax] = std::minmax_element(clen.begin(), clen.end());
  Log(Fmt("<Hintﾃｰﾌﾞﾙ作成> 最少ｵﾌﾞｼﾞｪｸﾄ数=[%lld], 最多ｵﾌﾞｼﾞｪｸﾄ数=[%lld]", *cmin, *cmax));
  Log(Fmt("最少のﾍﾟｰｼﾞ･ﾃﾞｰﾀ長=[%lld], 最大のﾍﾟｰｼﾞ･ﾃﾞｰﾀ長=[%lld]", *lmin, *lmax));
  size_t maxShared = 0;
  int maxId = 0;
  for (const PageLayout& pl : plan.pages) {
    maxShared = std::max(maxShared, pl.shared.size());
    for (int id : pl.shared) maxId = std::max(maxId, id);
  }
  const int bc = BitsNeeded(*cmax - *cmin), bl = BitsNeeded(*lmax - *lmin);
  const int bo = BitsNeeded(*omax - *omin), bs = BitsNeeded(*smax - *smin);
  const int bn = BitsNeeded(static_cast<long long>(maxShared)), bi = BitsNeeded(maxId);

  BitWriter w;
  const ObjectEntry& first = doc.objects[plan.order[0]];
  w.Put(static_cast<unsigned long long>(*cmin), 32);
  w.Put(static_cast<unsigned long long>(first.newOffset), 32);
  w.Put(bc, 16);
  w.Put(static_cast<unsigned long long>(*lmin), 32);
  w.Put(bl, 16);
  w.Put(static_cast<unsigned long long>(*omin), 32);
  w.Put(bo, 16);
  w.Put(static_cast<unsigned long long>(*smin), 32);
  w.Put(bs, 16);
  w.Put(bn, 16);
  w.Put(bi, 16);
  w.Put(0, 16);  // no fractional positions
  w.Put(8, 16);
  for (size_t p = 0; p < pages; ++p) w.Put(static_cast<unsigned long long>(nobj[p] - *cmin), bc);
  w.Align();
  for (size_t p = 0; p < pages; ++p) w.Put(static_cast<unsigned long long>(len[p] - *lmin), bl);
  w.Align();
  for (const PageLayout& pl : plan.pages) w.Put(pl.shared.size(), bn);
  w.Align();
  for (const PageLayout& pl : plan.pages)
    for (int id : pl.shared) w.Put(static_cast<unsigned long long>(id), bi);
  w.Align();
  for (size_t p = 0; p < pages; ++p) w.Put(static_cast<unsigned long long>(coff[p] - *omin), bo);
  w.Align();
  for (size_t p = 0; p < pages; ++p) w.Put(static_cast<unsigned long long>(clen[p] - *smin), bs);
  w.Align();

  *sharedAt = static_cast<long long>(w.size());
  // Shared object groups of one object each: the whole first-page section, then the shared
  // objects of the later pages.
  std::vector<long long> groups;
  for (size_t i = 0; i < plan.firstEnd; ++i) groups.push_back(doc.objects[plan.order[i]].newSize);
  for (size_t i = plan.privateEnd; i < plan.sharedEnd; ++i)
    groups.push_back(doc.objects[plan.order[i]].newSize);
  auto [gmin, gmax] = std::minmax_element(groups.begin(), groups.end());
  const int bg = BitsNeeded(*gmax - *gmin);
  const bool haveShared = plan.sharedEnd > plan.privateEnd;
  const ObjectEntry* firstShared = haveShared ? &doc.objects[plan.order[plan.privateEnd]] : nullptr;
  w.Put(firstShared ? firstShared->newNumber : 0, 32);
  w.Put(firstShared ? static_cast<unsigned long long>(firstShared->newOffset) : 0, 32);
  w.Put(plan.firstEnd, 32);
  w.Put(groups.size(), 32);
  w.Put(0, 16);  // every group is one object
  w.Put(static_cast<unsigned long long>(*gmin), 32);
  w.Put(bg, 16);
  for (long long g : groups) w.Put(static_cast<unsigned long long>(g - *gmin), bg);
  w.Align();
  for (size_t i = 0; i < groups.size(); ++i) w.Put(0, 1);  // no MD5 signatures
  w.Align();
  return w.data();
}

// Offsets of everything after the first-page cross-reference section, with the hint stream
// taking hintSize bytes (0 gives the offsets the hint tables use).
void Layout(Document& doc, Plan& plan, long long hintSize) {
  plan.catalogOffset = kFirstXrefOffset + plan.firstXrefSize;
  plan.hintOffset = plan.catalogOffset + static_cast<long long>(plan.catalog.size());
  long long pos = plan.hintOffset + hintSize;
  for (size_t i = 0; i < plan.order.size(); ++i) {
    if (i == plan.firstEnd) plan.firstPageEnd = pos;
    ObjectEntry& o = doc.objects[plan.order[i]];
    o.newOffset = pos;
    pos += o.newSize;
  }
  if (plan.order.size() == plan.firstEnd) plan.firstPageEnd = pos;
  plan.pagesOffset = pos;
  pos += static_cast<long long>(plan.pagesTree.size());
  plan.mainXref = pos;
  plan.fileSize = pos + static_cast<long long>(MainXref(doc, plan).size());
}

}  // namespace

std::string RewrittenHead(const Document& doc, const ObjectEntry& o, std::string_view bytes) {
  std::string out = Fmt("%d 0 obj", o.newNumber);
  size_t at = o.headerLen;
  for (int i = 0; i < o.refCount; ++i) {
    const RefSpan& r = RefsOf(doc, o)[i];
    out.append(bytes.substr(at, r.pos - at));
    const ObjectEntry& t = doc.objects[r.target];
    out += r.inlined ? Fmt("%lld", t.intValue) : Fmt("%d 0 R", t.newNumber);
    at = r.pos + r.len;
  }
  out.append(bytes.substr(at, o.dictEnd - at));
  return out;
}

std::string LinearizationDictionary(const Plan& plan, int pageCount) {
  std::string s =
      Fmt("%d 0 obj\r<<\r/Linearized 1\r/O %d\r/H [ %lld %lld ]\r", plan.linNumber,
          plan.firstPageNumber, plan.hintOffset, static_cast<long long>(plan.hint.size()));
  s += Fmt("/L %lld \r/E %lld\r/N %d\r", plan.fileSize, plan.firstPageEnd, pageCount);
  long long t =
      plan.mainXref + static_cast<long long>(Fmt("xref\r0 %d", plan.mainCount + 1).size());
  s += Fmt("/T %lld \r>>\rendobj\r", t);
  if (s.size() < kLinDictSize) s.append(kLinDictSize - s.size(), ' ');
  return s;
}

std::string FirstPageXref(const Document& doc, const Plan& plan) {
  std::string s = Fmt("xref\r\n%d %d\r\n", plan.linNumber, plan.hintNumber - plan.linNumber + 1);
  s += Fmt("%010lld 00000 n\r\n", 16LL);
  s += Fmt("%010lld 00000 n\r\n", plan.catalogOffset);
  for (size_t i = 0; i < plan.firstEnd; ++i)
    s += Fmt("%010lld 00000 n\r\n", doc.objects[plan.order[i]].newOffset);
  s += Fmt("%010lld 00000 n\r\n", plan.hintOffset);
  return s + FirstTrailer(plan, plan.mainXref);
}

std::string MainXref(const Document& doc, const Plan& plan) {
  std::string s = Fmt("xref\r0 %d\r0000000000 65535 f\r\n", plan.mainCount + 1);
  s.reserve(s.size() + 20 * static_cast<size_t>(plan.mainCount) + 64);
  char entry[32];
  for (size_t i = plan.firstEnd; i < plan.order.size(); ++i) {
    snprintf(entry, sizeof entry, "%010lld 00000 n\r\n", doc.objects[plan.order[i]].newOffset);
    s += entry;
  }
  s += Fmt("%010lld 00000 n\r\n", plan.pagesOffset);
  s += Fmt("trailer\r<<\r/Size %d\r>>\rstartxref\r%lld\r%%%%EOF\r", plan.mainCount + 1,
           kFirstXrefOffset);
  return s;
}

int MakePlan(Document& doc, Plan& plan, bool taggedCatalog) {
  const size_t pages = doc.pages.size();
  std::vector<std::vector<int>> walks(pages);
  for (size_t p = 0; p < pages; ++p)
    if (int st = Walk(doc, doc.pages[p], static_cast<int>(p), &walks[p])) return st;
  std::vector<int> infoWalk;
  if (int st = Walk(doc, doc.info, -1, &infoWalk)) return st;

  for (auto& w : walks)
    for (int n : w) doc.objects[n].section = Classify(doc.objects[n]);
  for (int n : infoWalk) doc.objects[n].section = Classify(doc.objects[n]);

  // Order: the first page's walk, each later page's private objects, the shared objects in
  // the order first met, then what only the information dictionary uses.
  plan.order = walks[0];
  plan.firstEnd = plan.order.size();
  plan.pages.resize(pages);
  plan.pages[0].first = 0;
  plan.pages[0].count = static_cast<int>(plan.firstEnd);
  for (size_t p = 1; p < pages; ++p) {
    plan.pages[p].first = static_cast<int>(plan.order.size());
    for (int n : walks[p])
      if (doc.objects[n].section == kSecPrivate && doc.objects[n].onlyPage == static_cast<int>(p))
        plan.order.push_back(n);
    plan.pages[p].count = static_cast<int>(plan.order.size()) - plan.pages[p].first;
  }
  plan.privateEnd = plan.order.size();
  for (size_t i = 0; i < plan.firstEnd; ++i)
    doc.objects[plan.order[i]].sharedIndex = static_cast<int>(i);
  for (size_t p = 1; p < pages; ++p)
    for (int n : walks[p]) {
      ObjectEntry& o = doc.objects[n];
      if (o.section == kSecShared && o.sharedIndex < 0) {
        o.sharedIndex = static_cast<int>(plan.firstEnd + plan.order.size() - plan.privateEnd);
        plan.order.push_back(n);
      }
    }
  plan.sharedEnd = plan.order.size();
  for (int n : infoWalk) {
    ObjectEntry& o = doc.objects[n];
    if (o.section == kSecRest && o.stamp != -3) {
      o.stamp = -3;
      plan.order.push_back(n);
    }
  }

  // A later page lists the shared objects it uses, by their hint table entry.
  for (size_t p = 0; p < pages; ++p) {
    const ObjectEntry& page = doc.objects[doc.pages[p]];
    for (int i = 0; i < page.refCount; ++i)
      if (RefsOf(doc, page)[i].key == kKeyContents)
        plan.pages[p].contents = RefsOf(doc, page)[i].target;
    if (p == 0) continue;
    std::vector<int>& shared = plan.pages[p].shared;
    for (int n : walks[p])
      if (doc.objects[n].sharedIndex >= 0) shared.push_back(doc.objects[n].sharedIndex);
    std::sort(shared.begin(), shared.end());
  }
  walks.clear();

  // Numbers.
  int next = 1;
  for (size_t i = plan.firstEnd; i < plan.order.size(); ++i)
    doc.objects[plan.order[i]].newNumber = next++;
  plan.pagesNumber = next++;
  plan.mainCount = next - 1;
  plan.infoNumber = doc.objects[doc.info].newNumber;
  plan.linNumber = next++;
  plan.catalogNumber = next++;
  plan.firstPageNumber = next;
  for (size_t i = 0; i < plan.firstEnd; ++i) doc.objects[plan.order[i]].newNumber = next++;
  plan.hintNumber = next;
  doc.objects[doc.pagesObject].newNumber = plan.pagesNumber;
  doc.objects[doc.root].newNumber = plan.catalogNumber;
  // Each later page's new numbers: the page, its resources and its first two streams.
  for (size_t p = 1; Doc().debug && p < pages; ++p) {
    const ObjectEntry& page = doc.objects[doc.pages[p]];
    int resources = 0, streams[2] = {0, 0}, found = 0;
    for (int i = 0; i < page.refCount; ++i) {
      const RefSpan& r = RefsOf(doc, page)[i];
      if (r.key == kKeyResources && !resources) resources = r.target;
      if (r.key == kKeyContents && found < 2) streams[found++] = r.target;
    }
    auto renumbered = [&](int n) {
      return n > 0 && n < static_cast<int>(doc.objects.size()) ? doc.objects[n].newNumber : 0;
    };
    Log(Fmt("新ｵﾌﾞｼﾞｪｸﾄ番号 [%d] --> [%d], Resource [%d]->[%d], Contents [%d,%d]->[%d,%d]",
            doc.pages[p], page.newNumber, resources, renumbered(resources), streams[0],
            streams[1], renumbered(streams[0]), renumbered(streams[1])));
  }
  Log(Fmt("新 /Linearized=[%d], /Catalog=[%d], /Pages=[%d]", plan.linNumber, plan.catalogNumber,
          plan.pagesNumber));

  // Sizes. Every reference of a carried object must name a carried object.
  for (int n : plan.order) {
    ObjectEntry& o = doc.objects[n];
    for (int i = 0; i < o.refCount; ++i) {
      const RefSpan& r = RefsOf(doc, o)[i];
      if (!r.inlined && doc.objects[r.target].newNumber == 0) {
        Log(Fmt("object %d refers to %d, which is not carried over", n, r.target));
        return kLinBadObject;
      }
    }
    o.newSize = CopySize(doc, o);
  }
  plan.catalog = CatalogText(plan, taggedCatalog);
  plan.pagesTree = PagesText(doc, plan);

  // The first-page cross-reference section holds /Prev in at least nine characters; its
  // size, and so every offset after it, depends on that width: settle it by repeating.
  const int firstCount = plan.hintNumber - plan.linNumber + 1;
  for (;;) {
    plan.firstXrefSize =
        static_cast<long long>(Fmt("xref\r\n%d %d\r\n", plan.linNumber, firstCount).size() +
                               20 * static_cast<size_t>(firstCount) + FirstTrailer(plan, 0).size());
    Layout(doc, plan, 0);
    if (plan.fileSize > UINT32_MAX) {
      Log("PDF linearize: the file is too large for the hint tables");
      return kLinWriteFailed;
    }
    long long sharedAt = 0;
    std::string data = HintData(doc, plan, &sharedAt);
    std::string packed;
    if (!wc::Flate(data, &packed)) return kLinWriteFailed;
    plan.hint = Fmt("%d 0 obj\r<< /S %lld /Filter /FlateDecode /Length %d >>\rstream\r\n",
                    plan.hintNumber, sharedAt, static_cast<int>(packed.size())) +
                packed + "\rendstream\rendobj\r";
    Layout(doc, plan, static_cast<long long>(plan.hint.size()));
    if (plan.fileSize > kMaxOffset) return kLinWriteFailed;
    size_t width = std::max<size_t>(9, DecimalDigits(plan.mainXref));
    if (static_cast<int>(width) == plan.prevWidth) break;
    plan.prevWidth = static_cast<int>(width);
  }
  return 0;
}

}  // namespace pdf::lin
