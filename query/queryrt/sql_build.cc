// The SQL statement of a query definition: SELECT (or the crosstab TRANSFORM ... PIVOT form),
// FROM with ANSI joins or a table list, WHERE (joins, the criteria grid, run-time conditions),
// GROUP BY, HAVING and ORDER BY. Field references and criteria were converted when the
// definition was read; double-quoted identifiers are adapted to the driver when the statement
// is prepared for execution.
#include <cstring>

#include "definition.h"
#include "platform/sjis.h"

namespace queryrt {
namespace {

// A computed column is bracketed so that the operators in its expression stay together wherever
// the text is placed; a plain field needs no brackets.
std::string Item(const QColumn& c) { return c.field ? c.expr : "(" + c.expr + ")"; }

// A quote inside the field name is doubled so that it cannot end the identifier early: field a"b
// of alias DB1 gives DB1."a""b". The alias must be the one FromItem writes after the table name.
std::string Ref(const QField* f) {
  std::string name;
  for (char c : f->name) {
    name += c;
    if (c == '"') name += '"';
  }
  return f->table->alias + ".\"" + name + "\"";
}

std::string FromItem(const QueryDefinition& def, const QTable* t) {
  return QuotedTableName(def, t->current) + " " + t->alias;
}

// Only the first join decides, so one table counts as outer or inner as a whole, both for the join
// keyword and for its place in the table list.
bool StartsOuter(const QTable* t) { return !t->joins.empty() && t->joins.front()->outer; }

// The criteria grid of rows 1 to 4 over the columns that pass keep; "" when it has none.
std::string Grid(const QueryDefinition& def, bool where, bool oracle) {
  std::vector<std::vector<std::string>> rows;
  for (int k = 0; k < 4; ++k) {
    std::vector<std::string> row;
    for (const auto& c : def.columns) {
      if (c->where != where || !c->criteria[k] || c->criteria[k]->empty()) continue;
      std::string text = *c->criteria[k];
      // In the (+) form a filter on an outer table needs the mark as well, or it would drop the
      // rows the outer join filled with nulls. It goes right after the leading column: DB2."city"
      // = 'x' becomes DB2."city" (+) = 'x'. Text that does not begin with the column is left as it
      // is.
      if (oracle && c->field && StartsOuter(c->field->table)) {
        std::string ref = Ref(c->field);
        if (text.compare(0, ref.size(), ref) == 0) text = ref + " (+)" + text.substr(ref.size());
      }
      row.push_back(text);
    }
    if (!row.empty()) rows.push_back(row);
  }
  if (rows.empty()) return "";
  // Cells of a row are joined by AND, rows by OR. Two cells a, b in one row and c in another give
  // (((a) AND (b)) OR (c)); the outermost bracket lets the caller add further AND conditions
  // without splitting the OR.
  bool many = rows.size() > 1;
  std::string out = many ? "(" : "";
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r) out += " OR ";
    bool bracket = many && rows[r].size() > 1;
    if (bracket) out += "(";
    for (size_t i = 0; i < rows[r].size(); ++i) {
      if (i) out += " AND ";
      out += "(" + rows[r][i] + ")";
    }
    if (bracket) out += ")";
  }
  if (many) out += ")";
  return out;
}

}  // namespace

char IdentifierQuote(const DbDriverInfo& info) {
  char q = info.identifier_quote[0];
  // Blank, control characters and NUL mean the driver has no quote character. Without the cast,
  // bytes from 0x80 up would be negative where char is signed and be taken for none.
  return static_cast<unsigned char>(q) < '!' ? 0 : q;
}

std::string QuotedTableName(const QueryDefinition& def, const std::string& name) {
  char q = IdentifierQuote(def.info);
  if (!q) q = '"';
  // A name already ending in the quote character, or one without blanks, is passed through
  // untouched.
  if ((!name.empty() && name.back() == q) || name.find(' ') == std::string::npos) return name;
  size_t blank = name.rfind(' '), dot = name.rfind('.');
  // Only the last part is quoted when the blank lies after the last dot: dbo.Order Details becomes
  // dbo."Order Details". Otherwise the whole name is quoted as one identifier.
  if (dot != std::string::npos && blank > dot)
    return name.substr(0, dot + 1) + q + name.substr(dot + 1) + q;
  return q + name.substr(0, plat::SjisCutLength(name, 125)) + q;
}

// Accepts dot-separated parts, each either quoted or a plain run of letters, digits, _, $, # and
// Shift-JIS characters. An empty name, an empty part as in a..b, a trailing dot or an unclosed
// quote is refused.
bool SafeTableName(const std::string& name, char quote) {
  size_t i = 0;
  while (true) {
    size_t b = i;
    if (quote && i < name.size() && name[i] == quote) {
      ++i;
      while (i < name.size() && name[i] != quote) {
        // The second byte of a double-byte character can equal a quote such as the backtick
        // (0x60), so it is skipped with its lead byte.
        if (plat::IsLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) ++i;
        ++i;
      }
      if (i >= name.size()) return false;
      ++i;
      if (i - b == 2) return false;
    } else {
      while (i < name.size()) {
        unsigned char c = name[i];
        if (plat::IsLeadByte(c) && i + 1 < name.size()) {
          i += 2;
        } else if (isalnum(c) || c == '_' || c == '$' || c == '#' || (c >= 0xA1 && c <= 0xDF)) {
          ++i;
        } else {
          break;
        }
      }
      if (i == b) return false;
    }
    if (i == name.size()) return true;
    if (name[i] != '.') return false;
    ++i;
  }
}

// Not a pure function: output_names is rebuilt here, in the order of the select list.
std::string BuildSql(QueryDefinition& def) {
  std::string dbms = plat::SjisUpper(def.info.dbms_name);
  // Three join forms follow: without outer joins, a table list with joins in WHERE; for these two
  // systems, the same with (+); for others, ANSI joins.
  bool oracle = def.has_outer && (dbms.find("ORACLE") != std::string::npos ||
                                  dbms.find("BTRIEVE") != std::string::npos);
  bool ansi = def.has_outer && !oracle;
  def.output_names.clear();
  std::string out;

  bool first = true, transform = false;
  for (const auto& c : def.columns) {
    if (!c->transform) continue;
    transform = true;
    out += first ? "TRANSFORM\n" : ",\n";
    out += "  " + Item(*c);
    first = false;
  }
  if (!first) out += "\n";

  first = true;
  auto select_head = [&] {
    out += first ? std::string("SELECT") + (def.distinct ? " DISTINCT" : "") + "\n" : ",\n";
    first = false;
  };
  bool any_selected = false;
  for (const auto& c : def.columns) {
    if (!c->selected) continue;
    select_head();
    any_selected = true;
    out += "  " + Item(*c);
    def.output_names.push_back(!c->print.empty() ? c->print : c->field ? c->field->name : c->expr);
  }
  // With nothing selected, or with all set, the fields not marked used are listed too, table by
  // table. A crosstab never gets them.
  if (!transform && (!any_selected || def.all)) {
    for (const QTable* t : def.order) {
      for (const auto& f : t->fields) {
        if (f->used) continue;
        select_head();
        out += "  " + Ref(f.get());
        def.output_names.push_back(f->name);
      }
    }
  }
  if (!first) out += "\n";

  if (ansi) {
    out += "FROM\n  ";
    // Joins nest to the left, one opening bracket for each table after the second: (A INNER JOIN B
    // ON (x)) INNER JOIN C ON (y).
    for (size_t i = 2; i < def.order.size(); ++i) out += "(";
    for (size_t i = 0; i < def.order.size(); ++i) {
      const QTable* t = def.order[i];
      if (i == 0) {
        out += FromItem(def, t);
        continue;
      }
      if (i >= 2) out += " ";
      out += StartsOuter(t) ? " LEFT OUTER JOIN " : " INNER JOIN ";
      out += FromItem(def, t);
      for (size_t j = 0; j < t->joins.size(); ++j) {
        const QJoin* join = t->joins[j];
        out += j == 0 ? " ON (" : ") AND (";
        out += Ref(join->left) + " = " + Ref(join->right);
      }
      out += "))\n";
    }
    if (def.order.size() > 1) {
      // Each join wrote one bracket to close its ON and one for the nesting, but the last join has
      // no nesting bracket to close, so its final ")" and newline are cut.
      out.resize(out.size() - 2);
      out += "\n";
    } else {
      out += "\n";
    }
  } else {
    first = true;
    for (int pass = 0; pass < 2; ++pass) {
      for (const QTable* t : def.order) {
        if (StartsOuter(t) != (pass == 1)) continue;
        out += first ? "FROM\n" : ",\n";
        out += "  " + FromItem(def, t);
        first = false;
      }
    }
    if (!first) out += "\n";
  }

  bool where = false;
  bool joins_in_where = !ansi && !def.joins.empty();
  if (joins_in_where) {
    for (const auto& j : def.joins) {
      out += where ? " AND " : "WHERE\n     ";
      where = true;
      out += "(" + Ref(j->left) + " = " + Ref(j->right) + (oracle && j->outer ? " (+))\n" : ")\n");
    }
  }
  // An OR condition added at run time must not lift the join conditions written before it:
  // then the criteria and the conditions are put in one bracket of their own.
  bool group = false;
  // Grouping needs at least one condition, so the bracket opened below is never empty, and the
  // joins have already written WHERE before it.
  if (joins_in_where)
    for (const auto& c : def.conditions) group = group || c.or_mode;
  bool group_first = false;
  if (group) {
    out += " AND (\n";
    group_first = true;
  }
  if (def.use_own_criteria) {
    std::string grid = Grid(def, true, oracle);
    if (!grid.empty()) {
      out += group_first ? "     " : where ? " AND " : "WHERE\n     ";
      where = true;
      group_first = false;
      out += grid + "\n";
    }
  }
  for (const auto& c : def.conditions) {
    // The first text in the bracket or after WHERE takes no connector, so its or_mode has no
    // effect there.
    out += group_first ? "     " : !where ? "WHERE\n     " : c.or_mode ? " OR  " : " AND ";
    where = true;
    group_first = false;
    out += "(" + c.text + ")\n";
  }
  if (group) out += ")\n";

  first = true;
  for (const auto& c : def.columns) {
    if (!c->group) continue;
    out += first ? "GROUP BY\n  " : ",\n  ";
    out += c->field ? c->expr : "(" + c->expr + ")";
    first = false;
  }
  if (!first) out += "\n";

  first = true;
  for (const auto& c : def.columns) {
    if (!c->pivot) continue;
    out += first ? "PIVOT\n" : ",\n";
    out += "  " + Item(*c);
    first = false;
  }
  if (!first) out += "\n";

  std::string having = Grid(def, false, false);
  if (!having.empty()) out += "HAVING\n     " + having + "\n";

  first = true;
  // Sort priority is the order of the columns in the definition; 2 means descending, any other
  // nonzero value leaves the default ascending order.
  for (const auto& c : def.columns) {
    if (!c->sort) continue;
    out += first ? "ORDER BY\n  " : ",\n  ";
    out += c->field ? c->expr : "(" + c->expr + ")";
    if (c->sort == 2) out += " DESC";
    first = false;
  }
  if (!first) out += "\n";
  return out;
}

}  // namespace queryrt
