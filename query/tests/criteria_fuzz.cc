// Criteria texts of any bytes: converted as a definition's text, as a grid criterion and as a
// run-time condition, then prepared with parameter values of the same bytes. No crash; and a
// run-time text that is accepted gives SQL whose literals are all closed, whose brackets
// balance, and that holds no ";" or comment outside a literal.
#include <cstdlib>
#include <string>

#include "definition.h"
#include "testing/fuzz.h"
#include "tokens.h"

namespace {

queryrt::QueryDefinition& Def() {
  static queryrt::QueryDefinition* def = [] {
    auto* d = new queryrt::QueryDefinition;
    for (int n = 1; n <= 2; ++n) {
      auto t = std::make_unique<queryrt::QTable>();
      t->number = n;
      t->alias = "DB" + std::to_string(n);
      t->spec = t->current = t->short_name = n == 1 ? "customers" : "orders";
      for (const char* name : {"id", "name", "city", "amount", "Date"}) {
        auto f = std::make_unique<queryrt::QField>();
        f->table = t.get();
        f->name = name;
        t->fields.push_back(std::move(f));
      }
      d->order.push_back(t.get());
      d->tables.push_back(std::move(t));
    }
    return d;
  }();
  return *def;
}

// The safety property of an accepted run-time text.
void CheckSafe(const std::string& sql) {
  int depth = 0;
  size_t pos = 0;
  while (true) {
    queryrt::Token t = queryrt::NextToken(sql, pos);
    if (t.kind == queryrt::Tok::kEnd) break;
    if (t.kind == queryrt::Tok::kError) abort();  // a literal left open
    std::string_view tx = t.Text(sql);
    if (tx == ";") abort();
    if (t.kind == queryrt::Tok::kOpen) ++depth;
    if (t.kind == queryrt::Tok::kClose && --depth < 0) abort();
    // A comment would begin where two operator characters touch.
    if (t.kind == queryrt::Tok::kOperator && t.end < sql.size() &&
        ((tx == "-" && sql[t.end] == '-') || (tx == "/" && sql[t.end] == '*')))
      abort();
    pos = t.end;
  }
  if (depth != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  queryrt::QueryDefinition& def = Def();
  def.conditions.clear();
  def.parameters.clear();
  std::string column = "DB1.\"name\"";
  for (int variant = 0; variant < 3; ++variant) {
    std::string text = input;
    queryrt::ConvertArgs a;
    if (variant == 1) a.column = &column;
    if (variant == 2) {
      a.free = true;
      a.trust = queryrt::Trust::kRuntime;
    }
    bool ok = queryrt::ConvertCriteria(def, text, a);
    if (ok && variant == 2) CheckSafe(text);
  }
  queryrt::QError err;
  if (queryrt::ApplyCondition(def, input.c_str(), 1, &err)) {
    for (const char* p : {"[X|p]=", "[9|p]=", "[B|p]=", "[D|p]=", "[%|p]="})
      queryrt::ApplyCondition(def, (p + input).c_str(), 4, &err);
    std::string sql = queryrt::BuildSql(def), prepared;
    queryrt::PromptContext prompt;
    if (queryrt::PrepareStatement(def, sql, prompt, &prepared, &err)) CheckSafe(prepared);
  }
  for (const char* p : {"[X|p]=", "[9|p]=", "[B|p]=", "[D|p]=", "[%|p]="})
    queryrt::ApplyCondition(def, (p + input).c_str(), 4, &err);
  def.conditions.clear();
  queryrt::ApplyCondition(def, "name = [X|p] Or name Like [X|p] Or DB1.id = [B|p]", 1, &err);
  std::string sql = queryrt::BuildSql(def), prepared;
  queryrt::PromptContext prompt;
  if (queryrt::PrepareStatement(def, sql, prompt, &prepared, &err)) CheckSafe(prepared);
  return 0;
}
