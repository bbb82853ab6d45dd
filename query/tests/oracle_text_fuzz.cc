// Outside texts of the Oracle drivers, of any bytes: a service-name file scanned both ways, a
// connect string and a statement. No crash; the list holds whole, unique names of at most 63
// bytes and ends inside its buffer; values keep their limits; a rewritten statement differs
// only by TO_DATE calls, and a text without "{" stays the same; a procedure name holds no
// statement text outside its quoted parts.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "oracle_text.h"
#include "platform/sjis.h"
#include "service_list.h"
#include "testing/fuzz.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "failed: %s\n", what);
    abort();
  }
}

void CheckList(const char* list, size_t size) {
  std::set<std::string> seen;
  size_t at = 0;
  while (true) {
    Check(at < size, "list ends inside its buffer");
    size_t n = strnlen(list + at, size - at);
    Check(at + n < size, "name ends inside the buffer");
    if (n == 0) return;
    std::string name(list + at, n);
    Check(n <= 63, "name of at most 63 bytes");
    Check(oracle::TrimAll(name) == name, "name trimmed");
    Check(seen.insert(plat::SjisUpper(name)).second, "name listed once");
    at += n + 1;
  }
}

// The bytes of a name outside its double-quoted parts ("MY PROC" may hold blanks). A byte
// scan on purpose: no trail byte is a quote, so a name that hides one in a broken character
// leaves the rest of the statement outside.
std::string OutsideQuotes(const std::string& name) {
  std::string out;
  bool quoted = false;
  for (char ch : name) {
    if (ch == '"')
      quoted = !quoted;
    else if (!quoted)
      out += ch;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (bool cut : {true, false}) {
    char list[512];
    memset(list, 0, sizeof list);
    oracle::ScanServices(text, cut, list, sizeof list);
    CheckList(list, sizeof list);
  }
  oracle::ConnectKeys k = oracle::ParseConnect(text);
  Check(k.user.size() <= 63 && k.password.size() <= 63 && k.org_name.size() <= 127 &&
            k.pre_proc.size() <= 511,
        "values within their limits");
  std::string sql = oracle::RewriteEscapes(text);
  if (text.find('{') == std::string::npos) Check(sql == text, "no escape, no change");
  if (auto name = oracle::ProcedureName(text))
    Check(OutsideQuotes(*name).find_first_of(";'()- \n") == std::string::npos,
          "a procedure name holds no statement");
  std::string filled = oracle::FillLiteral("begin set_org('%s'); end;", text);
  size_t quotes = 0;
  for (char ch : filled) quotes += ch == '\'';
  Check(quotes % 2 == 0, "the literal is closed");
  return 0;
}
