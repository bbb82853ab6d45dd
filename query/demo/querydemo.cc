// querydemo <samples folder> <output folder>: loads <samples>/queries/sales.sql into a SQLite
// database (through the query runtime and the ODBC driver, in Shift-JIS), then prints the
// query definition <samples>/queries/sales.qry through the report writer into the report form
// it names: <output>/sales_query.pdf, and writes its rows as <output>/sales_query.csv.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sjis.h"
#include "printapi/printapi.h"
#include "query/queryrt.h"

extern "C" {
int KyPrint(int handle);
int KySetQuery(int handle, int owner, const char* data_source, const char* source, int mode);
int KyExecQuery(int handle);
int KyOutputQuery(int handle, const char* file);
}

namespace {

// Runs the SQL file statement by statement and stops at the first failure, whose message is
// printed before the query is deleted.
bool LoadDatabase(const std::string& sql_file, const std::string& connect) {
  std::ifstream in(sql_file);
  if (!in) return false;
  // One query stays open meanwhile, so that every statement shares its connection.
  KyqQuery* holder = KyqCreate(nullptr, nullptr, connect.c_str(), "SELECT 1", 1);
  if (!holder) return false;
  bool ok = true;
  std::string statement;
  for (std::string line; ok && std::getline(in, line);) {
    // Only whole lines that start with "--" count as comments.
    if (line.rfind("--", 0) == 0 || line.empty()) continue;
    // Lines are joined with nothing between them, so a continued line must bring its own blank. A
    // statement ends only where ";" is the last character of a line.
    statement += line;
    if (statement.back() != ';') continue;
    statement.pop_back();
    std::string sjis = plat::Utf8ToSjis(statement);
    KyqQuery* q = KyqCreate(nullptr, nullptr, connect.c_str(), sjis.c_str(), 1);
    ok = q && KyqOpen(q) == q;
    if (!ok) fprintf(stderr, "querydemo: %s\n", KyqLastError(nullptr));
    if (q) KyqDelete(q);
    statement.clear();
  }
  KyqDelete(holder);
  return ok;
}

// Gives the path of a PDF in the folder, or an empty string if there is none; with several, the
// last one readdir returns wins.
std::string PdfIn(const std::string& folder) {
  std::string made;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && strcasecmp(n.c_str() + n.size() - 4, ".pdf") == 0) made = folder + "/" + n;
    }
    closedir(d);
  }
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: querydemo <samples folder> <output folder>\n");
    return 2;
  }
  // The output folder must exist before realpath can resolve it; an existing one is simply kept.
  // Both paths are made absolute because of the chdir further down.
  mkdir(argv[2], 0755);
  char samples[4096], out[4096];
  if (!realpath(argv[1], samples) || !realpath(argv[2], out)) {
    fprintf(stderr, "querydemo: no folder %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  // An array, not a pointer to a literal, because mkdtemp writes the final name into it.
  char tmpl[] = "/tmp/querydemo.XXXXXX";
  if (!mkdtemp(tmpl)) {
    perror("querydemo: temporary folder");
    return 1;
  }
  std::string home = tmpl;
  mkdir((home + "/pdf").c_str(), 0700);
  // The temporary stream is closed at the end of this statement, so the settings are on disk
  // before the report code starts.
  std::ofstream(home + "/QZREPORT.INI") << "[Printer]\r\nDevice=PDF\r\n[PDF]\r\nDirectory=" << home
                                        << "/pdf\r\n";
  setenv("PAXMERE_HOME", home.c_str(), 1);
  std::string db = home + "/sales.db";
  std::string queries = std::string(samples) + "/queries";
  if (!LoadDatabase(queries + "/sales.sql", "DRIVER=SQLite3;Database=" + db)) return 1;

  // The definition's report form is named relative to the definition's folder.
  if (chdir(queries.c_str()) != 0) return 1;
  int h = KyInit();
  if (h <= 0) return 1;
  std::string data_source = "Database=" + db;
  int st = KySetQuery(h, 0, data_source.c_str(), "sales.qry", 0);
  if (st == 0) st = KyExecQuery(h);
  if (st == 0) st = KyPrint(h);
  // The CSV is attempted even after a failed print. Its status is kept apart and, like that of
  // KyQuit, counts only if nothing failed earlier, so the first error is the one reported.
  int csv = KyOutputQuery(h, (std::string(out) + "/sales_query.csv").c_str());
  int q = KyQuit(h);
  if (st == 0) st = q;
  if (st == 0) st = csv;
  // The PDF is looked for only after KyQuit has ended the report. Finding none counts as a
  // failure, even if every call succeeded.
  std::string pdf = PdfIn(home + "/pdf");
  if (st == 0 && (pdf.empty() || rename(pdf.c_str(), (std::string(out) + "/sales_query.pdf").c_str()) != 0))
    st = -1;
  KyqFreeDriver(nullptr);
  if (st != 0) {
    fprintf(stderr, "querydemo: status %d: %s\n", st, KyqLastError(nullptr));
    return 1;
  }
  printf("sales_query.pdf: the sales report printed from the query definition sales.qry\n");
  printf("sales_query.csv: the same rows as CSV\n");
  return 0;
}
