// The demo as a user runs it: paxdemo prints every form of samples/ into PDF files, and every
// object of every sample is on its page; the same for the guide's examples in doc/examples, so
// the guide cannot drift from what prints. The forms themselves say what must be there: each
// Text item's text and each Field's and mField's data (for a formula field of a sample, the
// value the test computes from the data; in the guide's examples, what a "#= FIELD=text|text"
// line of the data file says prints, nothing when empty) must come back from pdftotext, each
// barcode Field and QRCode item must decode with zbarimg, each Bitmap item and picture Field
// must leave ink in its rectangle.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pdfout_fixture.h"
#include "pictures_items.h"
#include "platform/sjis.h"

namespace pdfouttest {
namespace {

// The tokens of one form line (UTF-8), as the form reader splits them: blanks separate, a
// quoted token keeps its blanks and "" stands for one double quote, ";" outside quotes ends
// the line.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] == ';') break;
    std::string t;
    if (line[i] == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          t += '"';
          ++i;
        } else if (line[i] == '"') {
          ++i;
          break;
        } else {
          t += line[i];
        }
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') t += line[i++];
    }
    out.push_back(t);
  }
  return out;
}

std::vector<std::vector<std::string>> FormLines(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(plat::SjisToUtf8(pdftest::Slurp(path)));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto t = Tokens(line);
    if (!t.empty()) lines.push_back(t);
  }
  return lines;
}

// Text for comparison: no blanks or line ends; pdftotext's non-breaking hyphen is a hyphen.
std::string Squeeze(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 3, "\xE2\x80\x91") == 0) {
      out += '-';
      i += 2;
    } else if (s[i] != ' ' && s[i] != '\n' && s[i] != '\r' && s[i] != '\t' && s[i] != '\f') {
      out += s[i];
    }
  }
  return out;
}

std::string Grouped(long long v) {
  std::string digits = std::to_string(v), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The data of one sample: field name (upper case) to its texts, one per repetition or page.
using Data = std::map<std::string, std::vector<std::string>>;
Data ReadData(const std::string& path) {
  Data d;
  for (const printjob::Page& p : printjob::ReadDataFile(path, ""))
    for (const printjob::FieldValue& v : p.values) {
      if (v.command) continue;
      std::string name = plat::SjisToUtf8(v.field);
      std::transform(name.begin(), name.end(), name.begin(), ::toupper);
      d[name].push_back(plat::SjisToUtf8(v.text));
    }
  return d;
}

long long Number(const std::string& s) { return atoll(s.c_str()); }

// The "#= FIELD=text|text" lines of a data file: what those fields print.
std::map<std::string, std::vector<std::string>> Expected(const std::string& path) {
  std::map<std::string, std::vector<std::string>> e;
  std::istringstream in(pdftest::Slurp(path));
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 3, "#= ") != 0) continue;
    size_t eq = line.find('=', 3);
    if (eq == std::string::npos) continue;
    std::vector<std::string>& v = e[line.substr(3, eq - 3)];
    std::istringstream texts(line.substr(eq + 1));
    for (std::string t; std::getline(texts, t, '|');) v.push_back(t);
  }
  return e;
}

// What the formula fields of each sample print, computed here from the data.
std::map<std::string, std::vector<std::string>> Computed(const std::string& sample,
                                                         const Data& d) {
  std::map<std::string, std::vector<std::string>> c;
  if (sample == "invoice") {
    long long sub = 0;
    const auto& qty = d.at("QTY");
    const auto& price = d.at("PRICE");
    for (size_t i = 0; i < qty.size(); ++i) {
      long long amount = Number(qty[i]) * Number(price[i]);
      c["AMOUNT"].push_back(Grouped(amount));
      sub += amount;
    }
    long long tax = sub / 10;
    c["SUBTOTAL"] = {Grouped(sub)};
    c["TAX"] = {Grouped(tax)};
    c["TOTAL"] = {Grouped(sub + tax)};
    c["BILLED"] = {Grouped(sub + tax)};
    // Prices print through FORMAT with thousands separators.
    for (const std::string& p : price) c["PRICE"].push_back(Grouped(Number(p)));
  }
  if (sample == "delivery_slip") {
    long long n = 0;
    for (const std::string& q : d.at("QTY")) n += Number(q);
    c["COUNT"] = {Grouped(n)};
  }
  return c;
}

const char* Symbology(const std::string& type) {
  static const std::map<std::string, const char*> kNames = {
      {"10", "Codabar:"}, {"11", "CODE-39:"}, {"12", "CODE-39:"}, {"13", "EAN-13:"},
      {"14", "EAN-8:"},   {"15", "I2/5:"},    {"16", "CODE-128:"}};
  auto it = kNames.find(type);
  return it == kNames.end() ? "?" : it->second;
}

struct FolderCase {
  const char* folder;
  std::vector<std::string> forms;  // every form the folder holds
};

class DemoSamples : public PdfOutTest, public ::testing::WithParamInterface<FolderCase> {
 protected:
  void SetUp() override {
    PdfOutTest::SetUp();
    for (const char* t : {"pdftotext", "pdftoppm", "zbarimg"}) PAXTEST_REQUIRE_TOOL(t);
  }
};

TEST_P(DemoSamples, EveryObjectOfEveryFormIsOnItsPage) {
  const std::string samples = paxtest::SourcePath(GetParam().folder);
  const std::string out = home.Path("out");
  paxtest::ToolResult demo = paxtest::RunTool({PAXDEMO_PROGRAM, samples, out});
  ASSERT_EQ(demo.exit_code, 0) << demo.out << demo.err;

  std::vector<std::string> forms;
  for (const auto& e : std::filesystem::directory_iterator(samples + "/forms"))
    if (e.path().extension() == ".frm") forms.push_back(e.path().stem().string());
  std::sort(forms.begin(), forms.end());
  ASSERT_EQ(forms, GetParam().forms);

  for (const std::string& sample : forms) {
    SCOPED_TRACE(sample);
    const std::string pdf = out + "/" + sample + ".pdf";
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_NE(demo.out.find(sample + ".frm"), std::string::npos);
    EXPECT_TRUE(QpdfOk(pdf));
    const int pages = PageCount(pdf);
    ASSERT_GE(pages, 1);
    std::string text = Squeeze(pdftest::Tool({"pdftotext", "-raw", pdf, "-"}).out);
    // Every page in one pdftoppm run and one zbarimg run (each start reads the fonts or the
    // image libraries again); zbarimg prints the symbols of its files in their order.
    std::vector<pdftest::Gray> renders = pdftest::RenderAll(pdf, 200);
    ASSERT_EQ(static_cast<int>(renders.size()), pages);
    std::vector<std::string> zbar = {"zbarimg", "-q", "-Si25.min-length=2",
                                     "-Scodabar.min-length=2", "-Scode39.min-length=1"};
    for (size_t p = 0; p < renders.size(); ++p)
      zbar.push_back(SavePgm(renders[p], home.Path("p" + std::to_string(p + 1) + ".pgm")));
    const std::string codes = pdftest::Tool(zbar).out;

    const Data data = ReadData(samples + "/data/" + sample + ".txt");
    auto computed = Computed(sample, data);
    for (const auto& [name, texts] : Expected(samples + "/data/" + sample + ".txt"))
      computed[name] = texts;
    std::map<std::string, std::string> byNumber;  // the QR code's sources
    int texts = 0, fields = 0, barcodes = 0, qrs = 0, pictures = 0;
    for (const auto& t : FormLines(samples + "/forms/" + sample + ".frm")) {
      if (t[0] == "Text" && t.size() > 21) {
        ++texts;
        EXPECT_NE(text.find(Squeeze(t[21])), std::string::npos) << "Text " << t[21];
      } else if ((t[0] == "Field" && t.size() > 31) || (t[0] == "mField" && t.size() > 13)) {
        std::string name = t[2];
        std::transform(name.begin(), name.end(), name.begin(), ::toupper);
        const int style = t[0] == "Field" ? atoi(t[31].c_str()) : 0;
        std::vector<std::string> want;
        if (computed.count(name))
          want = computed.at(name);
        else if (data.count(name))
          want = data.at(name);
        else
          ADD_FAILURE() << "no data and no formula value for field " << name;
        if (want.empty()) continue;  // "#= NAME=": nothing to read back
        byNumber[t[1]] = want[0];
        if (style == 2) {
          ++barcodes;
          EXPECT_NE(codes.find(Symbology(t[3]) + want[0] + "\n"), std::string::npos)
              << "barcode " << name << " in\n"
              << codes;
          continue;
        }
        if (style == 3) {
          // A picture field: ink from its start over its width, one character size high.
          ++pictures;
          int x = atoi(t[11].c_str()) / 2, y = atoi(t[12].c_str()) / 2;
          int x2 = atoi(t[9].c_str()) / 2, h = atoi(t[13].c_str()) * 400 / 720 / 2;
          EXPECT_GT(renders[0].InkCount(x, y, x2, y + h, 200), 0) << "picture field " << name;
          continue;
        }
        ++fields;
        for (const std::string& w : want)
          EXPECT_NE(text.find(Squeeze(w)), std::string::npos) << "Field " << name << ": " << w;
      } else if (t[0] == "QRCode" && t.size() > 17) {
        ++qrs;
        // The code holds the listed fields' printed texts, joined by the delimiter (2C).
        std::string want;
        std::istringstream list(t[17]);
        for (std::string n; std::getline(list, n, ',');) want += (want.empty() ? "" : ",") + byNumber[n];
        size_t at = codes.find("QR-Code:");
        ASSERT_NE(at, std::string::npos) << codes;
        EXPECT_EQ(Squeeze(codes.substr(at + 8, codes.find('\n', at) - at - 8)), Squeeze(want));
      } else if (t[0] == "Bitmap" && t.size() > 4) {
        ++pictures;
        // Ink covers a good part of the picture's rectangle (dots of 1/400 inch at 200 dpi).
        int x = atoi(t[1].c_str()) / 2, y = atoi(t[2].c_str()) / 2;
        int w = atoi(t[3].c_str()) / 2, h = atoi(t[4].c_str()) / 2;
        EXPECT_GT(renders[0].InkCount(x, y, x + w, y + h, 200), w * h / 10) << "Bitmap " << t[5];
      }
    }
    EXPECT_GT(texts + fields + barcodes + qrs + pictures, 0);
    if (sample == "invoice") {
      EXPECT_EQ(barcodes, 1);
      EXPECT_EQ(qrs, 1);
      EXPECT_EQ(pictures, 1);
    }
    if (sample == "delivery_slip") {
      EXPECT_EQ(barcodes, 1);
    }
    // The label sheet collects its 24 labels on one page.
    if (sample == "address_labels") {
      EXPECT_EQ(pages, 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DemoSamples,
    ::testing::Values(FolderCase{"samples", {"address_labels", "delivery_slip", "invoice"}},
                      FolderCase{"doc/examples",
                                 {"barcodes", "fields", "first_invoice", "labels", "lines_boxes",
                                  "pictures", "qrcode", "report", "texts"}}),
    [](const auto& info) { return info.index == 0 ? std::string("Samples") : std::string("Guide"); });

}  // namespace
}  // namespace pdfouttest
