// Query definition files, read through the ini cache: the driver name and connect string a
// query needs before its connection opens, then the tables (fields listed or asked from the
// driver), the joins, the column grid with its criteria, and the join order used for FROM.
//
// Counts in the file are checked against the limits below before any loop uses them, so a
// damaged count is a refused definition, not a long walk over missing keys.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>

#include "connect_items.h"
#include "definition.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "query/inicache.h"
#include "query/queryrt.h"
#include "queryrt_internal.h"

namespace queryrt {
namespace {

// A designer's grid holds far fewer: these only bound the loops over a damaged file.
constexpr int kMaxTables = 256;
constexpr int kMaxFields = 4096;  // listed fields of one table
constexpr int kMaxJoins = 1024;
constexpr int kMaxColumns = 1024;
constexpr int kValueBytes = 32768;

// Trims half-width blanks, control characters and full-width blanks (0x81 0x40).
std::string TrimValue(const std::string& v) {
  size_t b = 0, e = v.size();
  while (true) {
    if (b < e && static_cast<unsigned char>(v[b]) <= 0x20) {
      ++b;
    } else if (b + 1 < e && static_cast<unsigned char>(v[b]) == 0x81 &&
               static_cast<unsigned char>(v[b + 1]) == 0x40) {
      b += 2;
    } else {
      break;
    }
  }
  // The tail needs a check that the head does not: in 0x83 0x81 0x40 the 0x81 is the second half
  // of a character and the 0x40 a plain "@", so cutting both would leave half a character. Bytes
  // up to 0x20 are no Shift-JIS trail bytes and can go unchecked.
  while (true) {
    if (e > b && static_cast<unsigned char>(v[e - 1]) <= 0x20) {
      --e;
    } else if (e >= b + 2 && static_cast<unsigned char>(v[e - 2]) == 0x81 &&
               static_cast<unsigned char>(v[e - 1]) == 0x40 && !plat::SjisIsTrailAt(v, e - 2)) {
      e -= 2;
    } else {
      break;
    }
  }
  return v.substr(b, e - b);
}

// With the default left at "", a missing key, an empty value and a value of blanks all come back
// empty, so callers test empty() for "not given".
std::string Get(const std::string& path, const std::string& section, const std::string& key,
                const char* def = "") {
  std::string buf(kValueBytes, '\0');
  int n = GetIniString(section.c_str(), key.c_str(), def, buf.data(), kValueBytes, path.c_str());
  buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return TrimValue(buf);
}

// A missing key, or a value that does not start with a number, gives 0. Callers must therefore
// read 0 as "not given", as Tables does when it then asks the driver for the fields.
int GetInt(const std::string& path, const std::string& section, const std::string& key) {
  return atoi(Get(path, section, key).c_str());
}

// The 32 bytes are ample for the keys built here: the longest, such as "F4096_TYPE", has 10
// characters because the counts are limited beforehand. A longer result would be cut.
std::string Fmt(const char* f, int n) {
  char buf[32];
  snprintf(buf, sizeof buf, f, n);
  return buf;
}

// A keyword of the file, or the message library's alternative text for its number.
bool Keyword(const std::string& value, const char* word, int number) {
  if (plat::SjisEqualNoCase(value, word)) return true;
  // An empty alternative text must not take part in the comparison, or an empty value would match
  // the keyword.
  std::string alt = MessageText(number);
  return !alt.empty() && plat::SjisEqualNoCase(value, alt);
}

// The last part of a table name. A quoted last part is taken whole, so a dot inside it does not
// split it: with the quote character ", a."b.c" gives b.c. The opening quote has to start the name
// or follow a dot; otherwise the name is cut after its last dot, or returned unchanged when it has
// none.
std::string ShortName(const std::string& spec, char quote) {
  if (quote && spec.size() >= 2 && spec.back() == quote) {
    size_t open = spec.rfind(quote, spec.size() - 2);
    if (open != std::string::npos && (open == 0 || spec[open - 1] == '.'))
      return spec.substr(open + 1, spec.size() - open - 2);
  }
  size_t dot = std::string::npos;
  for (size_t i = 0; i < spec.size(); ++i) {
    if (plat::IsLeadByte(static_cast<unsigned char>(spec[i])) && i + 1 < spec.size()) {
      ++i;
    } else if (spec[i] == '.') {
      dot = i;
    }
  }
  return dot == std::string::npos ? spec : spec.substr(dot + 1);
}

// REPORTFILE: its own folder, name and extension; a missing extension is ".FRM", a missing
// folder the definition file's own.
std::string FormPath(const std::string& def_path, const std::string& report) {
  // Position of the last folder separator, or npos. Bytes are stepped through by character because
  // a Shift-JIS trail byte can be 0x5C, the code of the backslash. A colon counts only at index 1,
  // so "C:list" splits into "C:" and "list".
  auto last_sep = [](const std::string& p) {
    size_t at = std::string::npos;
    for (size_t i = 0; i < p.size(); ++i) {
      if (plat::IsLeadByte(static_cast<unsigned char>(p[i])) && i + 1 < p.size()) {
        ++i;
      } else if (p[i] == '\\' || p[i] == '/' || (i == 1 && p[i] == ':')) {
        at = i;
      }
    }
    return at;
  };
  size_t rs = last_sep(report);
  std::string folder, name;
  if (rs != std::string::npos) {
    folder = report.substr(0, rs + 1);
    name = report.substr(rs + 1);
  } else {
    size_t ds = last_sep(def_path);
    folder = ds == std::string::npos ? "" : def_path.substr(0, ds + 1);
    name = report;
  }
  // Only the name part is searched, so a dot in a folder name does not pass for an extension.
  if (name.find('.') == std::string::npos) name += ".FRM";
  return folder + name;
}

// Holds the steps of ReadDefinition, which share the path and the error to fill. They must run in
// the order Tables, Joins, Columns, Order: joins and columns resolve names against the tables, and
// the ordering works on the finished joins.
class Reader {
 public:
  Reader(const std::string& path, QError* err) : path_(path), err_(err) {}

  // Returns false so that a step can report and leave in one statement. Code 0 marks a failure
  // that has been reported already, as with a failed driver listing.
  bool Fail(int code, std::vector<std::string> args) {
    err_->code = code;
    err_->args = std::move(args);
    return false;
  }

  bool Tables(QueryDefinition& def, int count, ColumnLister lister, void* context) {
    char quote = IdentifierQuote(def.info);
    // Walking down and inserting at the front leaves the tables in ascending number. An empty
    // entry is skipped, so numbers can have gaps: use QTable::number, not the index in the vector,
    // to tell which DBn a table is.
    for (int n = count; n >= 1; --n) {
      std::string spec = Get(path_, "DATABASE", Fmt("DB%d", n));
      if (spec.empty()) continue;
      auto t = std::make_unique<QTable>();
      t->number = n;
      t->spec = spec;
      t->current = spec;
      // The alias doubles as the name of the file section that lists the table's fields.
      t->alias = Fmt("DB%d", n);
      t->short_name = ShortName(spec, quote);
      int fields = GetInt(path_, t->alias, "COUNT");
      if (fields < 0 || fields > kMaxFields) return Fail(KYQ_ERR_SOURCE, {path_});
      if (fields > 0) {
        for (int k = 1; k <= fields; ++k) {
          std::string name = Get(path_, t->alias, Fmt("F%d", k));
          if (name.empty()) continue;
          auto f = std::make_unique<QField>();
          // Raw pointers to tables and fields stay good while the vectors grow or shift, because
          // the vectors hold unique_ptrs and the objects themselves do not move.
          f->table = t.get();
          f->name = name;
          f->sql_type = GetInt(path_, t->alias, Fmt("F%d_TYPE", k));
          t->fields.push_back(std::move(f));
        }
      } else {
        std::vector<std::pair<std::string, int>> listed;
        if (!lister(context, spec, &listed)) return Fail(0, {});
        for (auto& [name, type] : listed) {
          auto f = std::make_unique<QField>();
          f->table = t.get();
          f->name = name;
          f->sql_type = type;
          t->fields.push_back(std::move(f));
        }
      }
      def.tables.insert(def.tables.begin(), std::move(t));
    }
    return true;
  }

  bool Joins(QueryDefinition& def) {
    int count = GetInt(path_, "JOIN", "COUNT");
    if (count < 0 || count > kMaxJoins) return Fail(KYQ_ERR_SOURCE, {path_});
    for (int z = count; z >= 1; --z) {
      std::string section = Fmt("JOIN%d", z);
      std::string kind = Get(path_, section, "KIND");
      if (kind.empty()) continue;
      QField* sides[2] = {};
      const char* keys[2] = {"LEFT", "RIGHT"};
      for (int s = 0; s < 2; ++s) {
        std::string text = Get(path_, section, keys[s]);
        // A side without brackets gets them around all that follows the first dot, so "DB1.Order
        // No" becomes "DB1.[Order No]" and a blank in the field name does not break the
        // conversion.
        size_t dot = text.find('.');
        if (!text.empty() && text.back() != ']' && dot != std::string::npos &&
            (dot + 1 >= text.size() || text[dot + 1] != '['))
          text = text.substr(0, dot + 1) + "[" + text.substr(dot + 1) + "]";
        ConvertArgs a;
        a.out_field = &sides[s];
        // The converted text is dropped; only the field it resolves to is wanted. A side that
        // converts but yields no field is refused too.
        if (!ConvertCriteria(def, text, a) || !sides[s])
          return Fail(KYQ_ERR_JOIN_SIDE, {path_, section, keys[s]});
      }
      auto j = std::make_unique<QJoin>();
      j->left = sides[0];
      j->right = sides[1];
      // After this, an outer join of either kind has its optional table on the right, so later
      // code need not tell LEFT from RIGHT. Any other kind is an inner join, whose sides are
      // interchangeable: the lower table number goes left, so DB3 joined to DB1 is stored as DB1,
      // DB3.
      if (plat::SjisEqualNoCase(kind, "RIGHT")) {
        std::swap(j->left, j->right);
        j->outer = true;
      } else if (plat::SjisEqualNoCase(kind, "LEFT")) {
        j->outer = true;
      } else if (j->right->table->number < j->left->table->number) {
        std::swap(j->left, j->right);
      }
      def.has_outer = def.has_outer || j->outer;
      def.joins.insert(def.joins.begin(), std::move(j));
    }
    return true;
  }

  // Each table is tried under all its names before the next one, so the lowest table number wins
  // when a name fits several. Null means no table fits, and the column is then converted without a
  // preferred table.
  const QTable* TableNamed(const QueryDefinition& def, const std::string& name) {
    for (const auto& t : def.tables)
      if (plat::SjisEqualNoCase(t->current, name) || plat::SjisEqualNoCase(t->alias, name) ||
          plat::SjisEqualNoCase(t->short_name, name))
        return t.get();
    return nullptr;
  }

  bool Columns(QueryDefinition& def) {
    // The index is significant: it becomes QColumn::summary and, added to 2001, the number of the
    // alternative keyword. Reordering the rows changes both. GROUP and CALC have no format, so
    // only indexes from 2 up may be used for wrapping.
    static const struct {
      const char* word;
      const char* format;
    } kTotals[] = {{"GROUP", nullptr}, {"CALC", nullptr},    {"SUM", "SUM(%s)"},
                   {"AVG", "AVG(%s)"}, {"MAX", "MAX(%s)"},   {"MIN", "MIN(%s)"},
                   {"COUNT", "COUNT(%s)"}, {"FIRST", "FIRST(%s)"}, {"LAST", "LAST(%s)"},
                   {"STDEV", "STDEV(%s)"}, {"VAR", "VAR(%s)"}};
    int count = GetInt(path_, "QUERY", "COUNT");
    if (count < 0 || count > kMaxColumns) return Fail(KYQ_ERR_SOURCE, {path_});
    for (int c = count; c >= 1; --c) {
      std::string section = Fmt("COL%d", c);
      std::string field = Get(path_, section, "FIELD");
      if (field.empty()) continue;
      auto col = std::make_unique<QColumn>();
      col->number = c;
      std::string total = Get(path_, section, "TOTAL");
      int kind = -1;  // -1: a where column
      for (int i = 0; i < 11; ++i)
        if (Keyword(total, kTotals[i].word, 2001 + i)) kind = i;
      if (kind == 0) {
        col->group = true;
      } else if (kind >= 1) {
        col->summary = kind;  // 1 calculated, 2..10 the functions
      } else {
        // An empty or unknown TOTAL ends up here as well as an explicit WHERE. The difference
        // comes next: only the explicit keyword skips DISP, so a column without a TOTAL can be a
        // where column and selected at once.
        col->where = true;
      }
      if (!Keyword(total, "WHERE", 2012)) {
        std::string disp = Get(path_, section, "DISP");
        if (Keyword(disp, "SELECT", 2013) || Keyword(disp, "ROW_LABEL", 2014)) {
          col->selected = true;
        } else if (Keyword(disp, "COL_LABEL", 2015)) {
          col->pivot = true;
          // A column label is marked by pivot alone, even when TOTAL said GROUP; the value column
          // below is treated likewise.
          col->group = false;
        } else if (Keyword(disp, "VALUE", 2016)) {
          col->transform = true;
          col->group = false;
        }
      }
      std::string sort = Get(path_, section, "SORT");
      col->sort = Keyword(sort, "ASC", 2017) ? 1 : Keyword(sort, "DESC", 2018) ? 2 : 0;
      std::string db = Get(path_, section, "DB");
      col->print = Get(path_, section, "PRINT");
      const QTable* preferred = db.empty() ? nullptr : TableNamed(def, db);
      QField* plain = nullptr;
      std::string expr = field;
      ConvertArgs a;
      a.preferred = preferred;
      a.out_field = &plain;
      if (!ConvertCriteria(def, expr, a)) return Fail(KYQ_ERR_FIELD, {std::to_string(c), field});
      // The column is tied to a field only when the text is one plain field and no summary
      // applies. SUM of a field leaves col->field null, which also decides the brackets for the
      // criteria below.
      if (plain) {
        if (col->summary == 0) {
          col->field = plain;
          plain->used = true;
          // An empty print stands for the field's own name, so a PRINT that merely repeats it is
          // dropped.
          if (plat::SjisEqualNoCase(col->print, plain->name)) col->print.clear();
        }
      }
      // Has to come before the criteria, which are converted against col->expr: a criterion on a
      // SUM column must compare SUM(x), not x.
      if (col->summary >= 2) {
        std::string f = kTotals[col->summary].format;
        expr = f.replace(f.find("%s"), 2, expr);
      }
      col->expr = expr;
      for (int k = 0; k < 4; ++k) {
        std::string cond = Get(path_, section, Fmt("CONDITION%d", k + 1));
        if (cond.empty()) continue;
        // The conversion rewrites its argument, so it works on a copy and the error can show the
        // text as the file has it.
        std::string text = cond;
        ConvertArgs ca;
        ca.preferred = preferred;
        ca.column = &col->expr;
        ca.bracket = !col->field;
        if (!ConvertCriteria(def, text, ca))
          return Fail(KYQ_ERR_CONDITION_TEXT, {std::to_string(c), cond});
        // Criteria keep their slot: CONDITION3 goes to index 2 even when the first two are empty.
        col->criteria[k] = text;
      }
      def.columns.insert(def.columns.begin(), std::move(col));
    }
    return true;
  }

  // The FROM order: outer joins hang on their right table, inner joins on theirs unless an
  // outer join is there first; depth counts the join chains that lead to a table.
  bool Order(QueryDefinition& def) {
    // Outer joins go in first because StartsOuter looks only at the front entry of a table's list.
    // Mixing the two loops would let an inner join hide an outer one.
    for (const auto& j : def.joins)
      if (j->outer) j->right->table->joins.push_back(j.get());
    for (const auto& j : def.joins) {
      if (j->outer) continue;
      // The net rule is that an inner join may not touch a table that is the optional side of an
      // outer join, on either side; the error names the table concerned.
      if (StartsOuter(j->right->table)) std::swap(j->left, j->right);
      if (StartsOuter(j->right->table)) return Fail(KYQ_ERR_JOIN_ORDER, {j->right->table->current});
      if (StartsOuter(j->left->table)) return Fail(KYQ_ERR_JOIN_ORDER, {j->left->table->current});
      j->right->table->joins.push_back(j.get());
    }
    if (!CountChains(def)) return false;
    std::vector<QTable*> sorted;
    for (const auto& t : def.tables) sorted.push_back(t.get());
    // Deepest tables first. This exchange does not keep ties in file order: depths 1, 1, 2 for
    // DB1, DB2, DB3 give DB3, DB2, DB1. Replacing it with a stable sort would change the FROM
    // order of such definitions.
    for (size_t i = 0; i < sorted.size(); ++i)
      for (size_t k = i + 1; k < sorted.size(); ++k)
        if (sorted[k]->depth > sorted[i]->depth) std::swap(sorted[i], sorted[k]);
    def.order.clear();
    auto place = [&](QTable* t) {
      if (t->placed) return;
      t->placed = true;
      def.order.push_back(t);
    };
    if (!sorted.empty()) place(sorted.front());
    // Inner joins are placed before outer ones, and within a pass the left tables go before the
    // table whose joins lead to them. Since place() ignores a table already listed, each table
    // keeps its earliest position.
    for (bool outer : {false, true}) {
      for (QTable* t : sorted) {
        bool any = false;
        for (QJoin* j : t->joins) {
          if (j->outer != outer) continue;
          place(j->left->table);
          any = true;
        }
        if (any) place(t);
      }
    }
    // Every table that takes part in a join is placed by now. What remains is a table with no join
    // that was not the first of the sorted list, so two tables without joins are refused while a
    // single one is accepted.
    for (QTable* t : sorted)
      if (!t->placed) return Fail(KYQ_ERR_UNREACHABLE, {t->current});
    return true;
  }

 private:
  // Meaningful only once Order has hung the outer joins on their tables.
  static bool StartsOuter(const QTable* t) { return !t->joins.empty() && t->joins.front()->outer; }

  // A table's joins lead to their left tables. A table's depth is the number of join chains
  // (paths of one join or more, from any table) that end at it; a table from which a chain
  // leads back onto itself (a table joined with itself, a circle through an outer join) has
  // none, and the first such table in the file is refused. Tables are taken leaves first
  // (Kahn's order on the joins), which leaves exactly those that reach a circle, and the
  // chains are then counted once per table from the tables whose joins lead to it: linear in
  // the joins, where walking every chain took time exponential in the tables. The count
  // saturates; it only orders the tables.
  bool CountChains(QueryDefinition& def) {
    std::unordered_map<const QTable*, size_t> index;
    for (size_t i = 0; i < def.tables.size(); ++i) index[def.tables[i].get()] = i;
    const size_t n = def.tables.size();
    std::vector<std::vector<size_t>> from(n);  // per table, the tables whose joins lead to it
    std::vector<size_t> open(n);               // joins of each table not yet taken
    for (size_t i = 0; i < n; ++i) {
      // Two joins between the same pair of tables give two entries here and count twice in open,
      // so the countdown still reaches zero; they also count as separate chains.
      for (QJoin* j : def.tables[i]->joins) from[index.at(j->left->table)].push_back(i);
      open[i] = def.tables[i]->joins.size();
    }
    std::vector<size_t> leaves_first;
    for (size_t i = 0; i < n; ++i)
      if (open[i] == 0) leaves_first.push_back(i);
    // The list grows while it is walked, hence the index instead of an iterator.
    for (size_t k = 0; k < leaves_first.size(); ++k)
      for (size_t u : from[leaves_first[k]])
        if (--open[u] == 0) leaves_first.push_back(u);
    if (leaves_first.size() < n)
      for (size_t i = 0; i < n; ++i)
        if (open[i] != 0) return Fail(KYQ_ERR_JOIN_ORDER, {def.tables[i]->current});
    std::vector<uint64_t> chains(n, 0);
    auto add = [](uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
    // Going backwards, the tables whose joins lead to x have their final counts before x is
    // reached. Each gives x its own chains, extended by one join, plus that join alone. If D leads
    // to B and C, and both lead to A, then D has 0, B and C have 1 each, and A has (1+1)+(1+1) =
    // 4.
    for (size_t k = n; k-- > 0;) {
      size_t x = leaves_first[k];
      for (size_t u : from[x]) chains[x] = add(chains[x], add(chains[u], 1));
    }
    for (size_t i = 0; i < n; ++i) def.tables[i]->depth = chains[i];
    return true;
  }

  std::string path_;
  QError* err_;
};

}  // namespace

// Nullopt has two meanings, told apart by is_definition: false when the file is no query
// definition, true when it is one without a KIND.
std::optional<std::string> ReadDriverName(const std::string& path, bool* is_definition) {
  *is_definition = !Get(path, "APPLICATION", "NAME").empty();
  if (!*is_definition) return std::nullopt;
  std::string kind = Get(path, "DATABASE", "KIND");
  if (kind.empty()) return std::nullopt;
  return kind;
}

std::string ReadConnect(const std::string& path) { return Get(path, "DATABASE", "CONNECT"); }

std::string BuildConnectString(const std::string* file_connect, const std::string& data_source,
                               int* prompt_flags) {
  std::string base = TrimValue(file_connect ? *file_connect : data_source);
  std::vector<std::string> items;
  for (const auto& item : querycommon::SplitConnect(base)) {
    size_t b = item.text.find_first_not_of(" ;");
    if (b != std::string::npos) items.push_back(item.text.substr(b));
  }
  // The key keeps its "=", so the value starts at key.size(). An item without "=", or starting
  // with it, has no key.
  auto key_of = [](const std::string& item) -> std::string {
    size_t eq = item.find('=');
    return eq == std::string::npos || eq == 0 ? "" : item.substr(0, eq + 1);
  };
  if (file_connect) {
    // The data source wins over the file. An item with a known key replaces the file's item in
    // place, a new key is appended, and an item without a key is dropped. Items DSN=a and UID=u
    // merged with uid=x and APP=z give "DSN=a;uid=x;APP=z;".
    for (const auto& item : querycommon::SplitConnect(data_source)) {
      size_t b = item.text.find_first_not_of(" ;");
      if (b == std::string::npos) continue;
      std::string text = item.text.substr(b);
      std::string key = key_of(text);
      if (key.empty()) continue;
      bool replaced = false;
      for (auto& mine : items) {
        if (plat::SjisEqualNoCase(key_of(mine), key)) {
          mine = text;
          replaced = true;
          break;
        }
      }
      if (!replaced) items.push_back(text);
    }
  }
  std::string out;
  *prompt_flags = -1;
  for (const auto& item : items) {
    out += item + ";";
    std::string key = key_of(item);
    // Read after the merge, so a PROMPT of the data source that replaced the file's is the one
    // that counts. The first value that is not negative is kept, -1 means none was found, and the
    // item stays in the connect string.
    if (*prompt_flags < 0 && !key.empty() &&
        plat::SjisEqualNoCase(TrimValue(key.substr(0, key.size() - 1)), "PROMPT"))
      *prompt_flags = atoi(item.substr(key.size()).c_str());
  }
  return out;
}

std::unique_ptr<QueryDefinition> ReadDefinition(const std::string& path, const DbDriverInfo& info,
                                                int zero_year, ColumnLister lister,
                                                void* context, QError* err) {
  Reader r(path, err);
  if (Get(path, "APPLICATION", "NAME").empty() || Get(path, "APPLICATION", "VERSION").empty()) {
    r.Fail(KYQ_ERR_SOURCE, {path});
    return nullptr;
  }
  auto def = std::make_unique<QueryDefinition>();
  def->path = path;
  def->info = info;
  def->zero_year = zero_year;
  def->title = Get(path, "FILEOPTION", "TITLE", path.c_str());
  // The default covers only a missing key; this covers a TITLE that is present but blank.
  if (def->title.empty()) def->title = path;
  int tables = GetInt(path, "DATABASE", "TABLE_COUNT");
  // Zero also stands for a missing or non-numeric count and has its own error, apart from a count
  // out of range.
  if (tables == 0) {
    r.Fail(KYQ_ERR_TABLE_COUNT, {});
    return nullptr;
  }
  if (tables < 0 || tables > kMaxTables) {
    r.Fail(KYQ_ERR_SOURCE, {path});
    return nullptr;
  }
  def->form_path = FormPath(path, Get(path, "FILEOPTION", "REPORTFILE"));
  std::string mode = Get(path, "FILEOPTION", "MODE");
  // MODE wins whenever it is given; without it, a nonzero SORT selects 5 and anything else 4.
  def->form_mode = !mode.empty() ? atoi(mode.c_str())
                   : GetInt(path, "FILEOPTION", "SORT") != 0 ? 5
                                                             : 4;
  // Presence is what counts for DISTINCT and ALL: any value that is not blank switches them on,
  // "0" included.
  def->distinct = !Get(path, "QUERY", "DISTINCT").empty();
  def->all = !Get(path, "QUERY", "ALL").empty();
  // The first step to fail stops the rest, so err keeps its code, and the partly filled definition
  // is freed on return.
  if (!r.Tables(*def, tables, lister, context) || !r.Joins(*def) || !r.Columns(*def) ||
      !r.Order(*def))
    return nullptr;
  return def;
}

}  // namespace queryrt
