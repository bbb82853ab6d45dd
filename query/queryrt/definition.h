// The query definition as the runtime keeps it: tables with their fields, joins, the grid of
// output columns, run-time conditions and parameter values, and the routines that read it,
// convert criteria texts into SQL, build the statement and prepare it for execution.
//
// Texts come from two places and are trusted differently. The definition file is the
// application's own design and is converted as written. Run-time texts (KyqCondition texts,
// parameter values, replacement table names), which the report server forwards from remote
// clients, may only name the query's own tables and fields, literals, the criteria words and
// the grammar's operators, with balanced brackets: nothing in them can end a literal, comment
// out or end the statement, or reach outside its own bracket pair.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query/dbdriver.h"

namespace queryrt {

struct QTable;

struct QField {
  QTable* table = nullptr;
  std::string name;
  int sql_type = 0;
  bool used = false;
};

struct QJoin {
  bool outer = false;
  QField* left = nullptr;
  QField* right = nullptr;
};

struct QTable {
  int number = 0;
  std::string spec, short_name, alias, current;
  std::vector<std::unique_ptr<QField>> fields;
  std::vector<QJoin*> joins;  // filled by the join ordering
  uint64_t depth = 0;  // join chains that end at the table (the join ordering)
  bool placed = false;
};

enum Summary { kNone = 0, kCalc = 1, kSum = 2 };  // 2..10: SUM AVG MAX MIN COUNT FIRST LAST ...

struct QColumn {
  int number = 0;
  QField* field = nullptr;  // one plain field without a summary
  std::string expr;         // converted, wrapped by the summary function
  std::string print;        // output name; empty: the field's own name
  std::optional<std::string> criteria[4];
  bool selected = false, where = false, group = false, pivot = false, transform = false;
  int summary = 0;
  int sort = 0;  // 0 none, 1 ascending, 2 descending
};

struct QCondition {
  std::string text;
  bool or_mode = false;
};

struct QParameter {
  std::string name;  // the placeholder without brackets, cut before its second "|"
  std::optional<std::string> value;
};

struct QueryDefinition {
  std::string path;
  DbDriverInfo info = {};
  std::vector<std::string> output_names;
  std::vector<std::unique_ptr<QTable>> tables;  // ascending table numbers (storage)
  std::vector<QTable*> order;                   // join order: the FROM list
  std::vector<std::unique_ptr<QJoin>> joins;    // file order
  std::vector<std::unique_ptr<QColumn>> columns;
  std::vector<QCondition> conditions;
  std::list<QParameter> parameters;  // newest first
  std::string title, form_path;
  int form_mode = 4;
  bool distinct = false, all = false, has_outer = false, use_own_criteria = true;
  int zero_year = 0;  // [Vuzed] ZeroYear
};

// An error of the runtime's own: its code (-1000 ...) and the arguments of its text; code 0
// with failure means the error was reported already (a driver error).
struct QError {
  int code = 0;
  std::vector<std::string> args;
};

// What reading a definition asks of the driver: the fields of a table (name, SQL type) from
// its column listing; false when the listing failed (reported by the caller's side).
using ColumnLister = bool (*)(void* context, const std::string& spec,
                              std::vector<std::pair<std::string, int>>* fields);

// [APPLICATION] NAME must be set; then the [DATABASE] KIND (empty: none).
std::optional<std::string> ReadDriverName(const std::string& path, bool* is_definition);
// The connect string of a definition query (file's CONNECT merged with the data source), or of
// a query of SQL text (the data source alone, file_connect null); the prompt flags.
std::string BuildConnectString(const std::string* file_connect, const std::string& data_source,
                               int* prompt_flags);
std::string ReadConnect(const std::string& path);
// Reads the whole definition; null with err set on failure.
std::unique_ptr<QueryDefinition> ReadDefinition(const std::string& path, const DbDriverInfo& info,
                                                int zero_year, ColumnLister lister,
                                                void* context, QError* err);

// KyqCondition on a definition: 1 or 0 with err (code 0: no error text).
int ApplyCondition(QueryDefinition& def, const char* text, int mode, QError* err);
// The statement with its parameters filled and its identifiers quoted for the driver.
struct PromptContext {
  void* owner = nullptr;
  int prompt_flags = -1;
  bool neutral = false;
};
bool PrepareStatement(QueryDefinition& def, const std::string& sql, const PromptContext& prompt,
                      std::string* out, QError* err);

// Where a text comes from: the definition file, or a caller at run time (see the top).
enum class Trust { kDefinition, kRuntime };

struct ConvertArgs {
  const QTable* preferred = nullptr;
  QField** out_field = nullptr;
  const std::string* column = nullptr;  // criterion of a grid column: its expression
  bool bracket = false;                 // write the column expression in brackets
  bool free = false;                    // KyqCondition texts
  bool params_allowed = true;           // placeholders may stand in the text
  Trust trust = Trust::kDefinition;
};

// Whether every lead byte of text is followed by a trail byte (0x40-0x7E, 0x80-0xFC). A
// run-time text that is not would let a lead byte pair with a quote for one reader and not
// for another (a byte-wise SQL parser sees the quote): such texts are refused.
bool ValidSjis(std::string_view text);

// Converts a criteria text into SQL; false when it cannot be (the caller reports).
bool ConvertCriteria(const QueryDefinition& def, std::string& text, const ConvertArgs& args);

// Date and time literals of criteria ("{d '...'}", "{t '...'}", "{ts '...'}"); nullopt when the
// text is not a valid date or time. want: 'D' date alone, 'T' time alone, 'S' both, 0 any.
std::optional<std::string> DateLiteral(const std::string& text, int zero_year, char want = 0);

// The LIKE form of a pattern text: "*" and "?" become "%" and "_"; "%", "_" and the escape
// character itself are escaped unless free; double: single quotes are doubled.
std::string LikePattern(const QueryDefinition& def, const std::string& text, bool prefix,
                        bool double_quotes, bool free);

// The text of a double-quoted token's content in single-quote form (without outer quotes).
std::string SingleQuoteForm(const std::string& content);

// The statement built from the definition; also fills output_names.
std::string BuildSql(QueryDefinition& def);

// A table name as a FROM list writes it.
std::string QuotedTableName(const QueryDefinition& def, const std::string& name);

// Whether name is a plain table name (plain or quoted parts joined by ".").
bool SafeTableName(const std::string& name, char quote);

// The driver's identifier quote character, 0 when it has none.
char IdentifierQuote(const DbDriverInfo& info);

}  // namespace queryrt
