// A grouped report form written on the fly (region > customer > product, one detail line per
// row, a footer per level with SUM, COUNT, AVG, MIN and MAX, a grand-total record and a page
// header with the page numbers), and the rows that fill it. Shared by the report engine's
// tests and its benchmark. Every printed line starts with a marker ("#H", "#D", "#P", "#C",
// "#R", "#G") so that a test can read the pages back with pdftotext.
#pragma once
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace reporttest {

struct FieldSpec {
  std::string name;
  int x = 0, keta = 10, typ = 0;
  std::string edit{}, calc{};
  int flg = 0, order = 0;
  std::string rec{}, hdr{};
  std::string lnk{};  // the field that continues this one
  int rpid = 0, rpcnt = 0, pitch = 0;  // repeat group, repeats after the first, y pitch
  int order2 = 0;                      // the sort order of collapsed mode's second sort
};

// One Field line at (x, y), 8 pt half-width cells.
inline std::string FieldLine(int number, const FieldSpec& s, int y) {
  auto q = [](const std::string& t) {
    std::string o = "\"";
    for (char c : t) o += c == '"' ? std::string("\"\"") : std::string(1, c);
    return o + "\"";
  };
  std::string l = "Field " + std::to_string(number) + " " + s.name + " 0 " +
                  std::to_string(s.keta) + " 1 1 1 1 " + std::to_string(s.x + s.keta * 23) +
                  " 0 " + std::to_string(s.x) + " " + std::to_string(y) +
                  " 80 0 0 0 0 0 0 0 0 0 0 0 " + q(s.edit) + " " + q(s.calc) + " \"\" \"1\" -1 0 " +
                  std::to_string(s.typ) + " " + std::to_string(s.rpid) + " " +
                  std::to_string(s.rpcnt) + (s.rpcnt ? " 1 " : " 0 ") + std::to_string(s.pitch) + " " +
                  q(s.lnk) + " 0 0";
  for (int i = 0; i < 20; ++i) l += " 0";
  l += " 0 0 0 0 0 \"\" 0 " + std::to_string(s.flg) + " " + std::to_string(s.order) + " " +
       q(s.rec) + " " + std::to_string(s.order2) + " 0 0 0 0 " + q(s.hdr) + " \"\"";
  return l;
}

struct RecordSpec {
  std::string name;
  int flags = 0;
  std::vector<FieldSpec> fields;
};

// A form of one subform holding the records one under the other, each 60 units high.
// Fields outside the subform print at every page end, on a line below it.
inline std::string ReportForm(const std::vector<RecordSpec>& records,
                              const std::vector<FieldSpec>& page_fields = {},
                              int subform_height = 4400) {
  std::string f = "Page 2 0 0 1 0 0 1 1 \"report\"\r\n";
  int number = 100;
  for (const FieldSpec& s : page_fields) f += FieldLine(number++, s, 200 + subform_height) + "\r\n";
  f += "SubForm BODY 100 100 3200 " + std::to_string(100 + subform_height) +
       " 1 0 0 \"\" 0 0 0 0 0 -1 0 0 -1 0 0 -1 0 0 -1 0 0 0\r\n";
  int y = 0;
  number = 1;
  for (const RecordSpec& r : records) {
    f += "Record " + r.name + " 0 " + std::to_string(y) + " 3100 " + std::to_string(y + 59) +
         " " + std::to_string(r.flags) +
         " 0 0 0 \"\" 0 0 0 0 0 -1 0 0 -1 0 0 -1 0 0 -1 0 0 0 0 0\r\n";
    for (const FieldSpec& s : r.fields) f += FieldLine(number++, s, 100 + y + 8) + "\r\n";
    y += 60;
  }
  return f;
}

// A footer record <p>FOOT: its marker, its key and the five summaries of AMOUNT over scope
// ("" the group, "G" the report).
inline RecordSpec FooterRecord(const std::string& marker, const std::string& key,
                               const std::string& p, const std::string& scope) {
  RecordSpec r{p + "FOOT", 0, {}};
  r.fields = {{p + "M", 100, 2, 0, "\"" + marker + "\""},
              {p + "K", 200, 8, 0, key},
              {p + "SUM", 500, 16, 1, "", scope + "SUM(AMOUNT)"},
              {p + "CNT", 950, 8, 1, "", scope + "COUNT(AMOUNT)"},
              {p + "AVG", 1200, 22, 1, "", scope + "AVG(AMOUNT)"},
              {p + "MIN", 1800, 12, 1, "", scope + "MIN(AMOUNT)"},
              {p + "MAX", 2150, 12, 1, "", scope + "MAX(AMOUNT)"}};
  return r;
}

// Region > customer > product, with the five summaries in every footer and the grand total.
inline std::vector<RecordSpec> GroupedReport() {
  auto foot = FooterRecord;
  std::vector<RecordSpec> rs;
  rs.push_back({"PHEAD", 4,
                {{"HM", 100, 2, 0, "\"#H\""},
                 {"HPAGE", 200, 6, 0, "PAGE(2)"},
                 {"HGPAGE", 400, 6, 0, "PAGE(1)"}}});
  rs.push_back({"RHEAD", 0, {{"RHM", 100, 2, 0, "\"#r\""}, {"RHK", 200, 8, 0, "REGION"}}});
  rs.push_back({"CHEAD", 0, {{"CHM", 100, 2, 0, "\"#c\""}, {"CHK", 200, 8, 0, "CUST"}}});
  rs.push_back({"DETAIL", 2,
                {{"DM", 100, 2, 0, "\"#D\""},
                 {"SEQ", 200, 8, 1},
                 {"REGION", 500, 8, 0, "", "", 0, 1, "RFOOT", "RHEAD"},
                 {"CUST", 750, 8, 0, "", "", 0, 2, "CFOOT", "CHEAD"},
                 {"PROD", 1000, 8, 0, "", "", 0, 3, "PFOOT", ""},
                 {"AMOUNT", 1300, 14, 1}}});
  rs.push_back(foot("#P", "PROD", "P", ""));
  rs.push_back(foot("#C", "CUST", "C", ""));
  rs.push_back(foot("#R", "REGION", "R", ""));
  RecordSpec g = foot("#G", "\"ALL\"", "G", "G");
  g.name = "GTOTAL", g.flags = 0x10;
  rs.push_back(g);
  return rs;
}

struct Row {
  int seq;
  std::string region, cust, prod;
  long cents;  // the amount in hundredths
};

// The page-end line: the page's own total and count, and the page number again.
inline std::vector<FieldSpec> PageEndFields() {
  return {{"TM", 100, 2, 0, "\"#T\""},
          {"TSUM", 200, 16, 1, "", "PSUM(AMOUNT)"},
          {"TCNT", 650, 8, 1, "", "PCOUNT(AMOUNT)"},
          {"TPAGE", 900, 6, 0, "PAGE(2)"}};
}

// Deterministic rows in an order that is not the report's (the engine sorts them).
inline std::vector<Row> GeneratedRows(int n) {
  std::vector<Row> rows;
  uint32_t x = 12345;
  auto next = [&] { return x = x * 1103515245u + 12345u, (x >> 8) & 0xFFFFF; };
  for (int i = 0; i < n; ++i) {
    Row r;
    r.seq = i;
    r.region = std::string("R") + static_cast<char>('A' + next() % 4);
    r.cust = "C" + std::to_string(10 + next() % 5);
    r.prod = "P" + std::to_string(100 + next() % 5);
    r.cents = static_cast<long>(next() % 150000) - 50000;  // -500.00 .. 999.99
    rows.push_back(r);
  }
  return rows;
}

inline std::string Amount(long cents) {
  char buf[32];
  snprintf(buf, sizeof buf, "%s%ld.%02ld", cents < 0 ? "-" : "", labs(cents) / 100, labs(cents) % 100);
  return buf;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace reporttest
