// The printer-kind table and the mapping of the default printer's driver to a kind name
// (QZRDEFLT.INI). The four outside libraries are loaded by name like any back-end; they
// are not part of this system, so on a machine without them their kinds fail to load.
#include "printer_kinds.h"

#include <vector>

#include "debug_log.h"
#include "limits.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "session.h"

namespace printapi {

// Holds the fixed table of printer kinds and answers lookups in it by number, by name and by
// Windows driver name. The rows stand in kind order, because KindEntry turns a kind straight into
// an index; a new or moved row has to keep that. ConvWin2ZevDriveName consults QZRDEFLT.INI first
// and falls back on the table's own driver names, and the kind name it returns can be turned into
// a number by KindOfName. Nothing is cached, so each mapping reads the profile again.
const PrinterKindEntry kPrinterKinds[30] = {
    {1, "NPDL2", "npdlout.DLL", "NPDL2Driver", AfterLoad::kNone, "", "NPDL2"},
    {2, "LIPS3", "lips3out.DLL", "LIPS3Driver", AfterLoad::kNone, "", "LIPS3"},
    {3, "ESCPAGE", "escpageout.DLL", "ESCPAGEDriver", AfterLoad::kNone, "", "E_PAGE01"},
    {4, "ESCP", "escpout.DLL", "ESCPDriver", AfterLoad::kNone, "", "EPSON_J"},
    {5, "PR201", "pr201out.DLL", "PR201Driver", AfterLoad::kNone, "", "PR201"},
    {6, "SCREEN", "gdiout.DLL", "EMULATEDriver", AfterLoad::kEmulateOutput, "Screen", "SCREEN"},
    {7, "PRINTER", "gdiout.DLL", "EMULATEDriver", AfterLoad::kEmulateOutput, "Other", "PRINTER"},
    {8, "FAX", "gdiout.DLL", "EMULATEDriver", AfterLoad::kEmulateOutput, "Fax", "WPSUNI"},
    {9, "RPDL2", "rpdlout.DLL", "RPDL2Driver", AfterLoad::kNone, "", "RPDL2"},
    {10, "FMLBP", "fmlbpout.DLL", "FMLBPDriver", AfterLoad::kNone, "", "FMLBP"},
    {11, "KM708A", "km708aout.DLL", "KM708ADriver", AfterLoad::kNone, "", "KM708A"},
    {12, "KM708B", "km708bout.DLL", "KM708BDriver", AfterLoad::kNone, "", "KM708B"},
    {13, "M400", "KY32M400.DLL", "M400Driver", AfterLoad::kNone, "", "M400"},
    {14, "M410", "satoout.DLL", "M410Driver", AfterLoad::kNone, "", "M410"},
    {15, "LIPS4C", "KY32L4C.DLL", "LIPS4CDriver", AfterLoad::kNone, "", "BJRSTRMS"},
    {16, "ESCPI", "gdiout.DLL", "EMULATEDriver", AfterLoad::kDotImageMode, "ESCP", "EPSON_J"},
    {17, "PR201I", "gdiout.DLL", "EMULATEDriver", AfterLoad::kDotImageMode, "PR201", "PR201"},
    {18, "PRESCRIBE2", "prescribeout.DLL", "PRESCRIBE2Driver", AfterLoad::kNone, "", "KS-LCJPN"},
    {19, "CPN4", "colorpageout.DLL", "CPN4Driver", AfterLoad::kNone, "", "CPN4W95"},
    {20, "PCL5", "pcl5out.DLL", "PCL5Driver", AfterLoad::kNone, "", "HP4PJMS"},
    {21, "PDF", "pdfout.DLL", "PDFDriver", AfterLoad::kNone, "", "PDF"},
    {22, "POSTSCRIPT", "psout.DLL", "POSTSCRIPTDriver", AfterLoad::kNone, "", "PSCRIPT"},
    {23, "XEROX", "xeroxout.DLL", "XEROXDriver", AfterLoad::kNone, "", "DWPRTAL"},
    {24, "CAPPL", "capplout.DLL", "CAPPLDriver", AfterLoad::kNone, "", "CP300095"},
    {25, "CSV", "csvout.DLL", "CSVDriver", AfterLoad::kNone, "", "CSV"},
    {26, "FAXPRESS", "gdiout.DLL", "EMULATEDriver", AfterLoad::kNone, "", "FPAPID"},
    {27, "LIPS4", "lips4out.DLL", "LIPS4Driver", AfterLoad::kNone, "", "LIPS4"},
    {28, "SVG", "KY32SVG.DLL", "SVGDriver", AfterLoad::kNone, "", "SVG"},
    {29, "SATO", "KY32SATO.DLL", "SATODriver", AfterLoad::kNone, "", "SATO"},
    {30, "PCFAX", "gdiout.DLL", "EMULATEDriver", AfterLoad::kNone, "", "PCFAX"},
};

const PrinterKindEntry* KindEntry(int kind) {
  // Kinds count from 1 and the array from 0: kind 30 is element 29, while 0 and 31 give null.
  // kKindCount has to agree with the table's length.
  if (kind < 1 || kind > kKindCount) return nullptr;
  return &kPrinterKinds[kind - 1];
}

int KindOfName(const std::string& text) {
  for (const auto& row : kPrinterKinds)
    if (text == row.name) return row.kind;
  // A caller cannot tell this fallback from a real LIPS3 match; an empty text or "screen" in lower
  // case also ends here.
  return 2;
}

namespace {

constexpr const char* kDefaultsIni = "QZRDEFLT.INI";

std::string Value(const char* section, const char* key) {
  char buf[kPathWidth + 1] = {};
  int n = plat::GetProfileStr(kDefaultsIni, section, key, "", buf, sizeof buf);
  // A zero or negative length becomes an empty string, so callers see a missing key and an empty
  // value alike.
  return std::string(buf, static_cast<size_t>(n > 0 ? n : 0));
}

// The comma-separated driver names of a value. The system's list holds 40 names; a longer
// value is compared in full rather than cut, so no name is silently ignored.
std::vector<std::string> SplitNames(const std::string& value) {
  std::vector<std::string> names;
  size_t from = 0;
  // The test is <= so that the last name, which no comma follows, is handled like the others:
  // "A,B" gives "A" at 0 and "B" at 2, then from becomes 4 and the loop ends. An empty value gives
  // one empty name, and blanks around a name are kept.
  while (from <= value.size()) {
    size_t to = value.find(',', from);
    if (to == std::string::npos) to = value.size();
    names.push_back(value.substr(from, to - from));
    from = to + 1;
  }
  return names;
}

bool ListHas(const std::string& value, const char* driver) {
  for (const std::string& name : SplitNames(value))
    if (plat::SjisEqualNoCase(name, driver)) return true;
  return false;
}

}  // namespace

std::string ConvWin2ZevDriveName(const char* driver) {
  // This system runs on the NT line of the platform.
  const char* section = "DriverNameNT";
  LogF(3, "[ConvWin2ZevDriveName] Ver=[%d], Section=[%s]\r\n", 2, section);
  if (driver) {
    char keys[kKeyListWidth + 1] = {};
    // A null key asks for the section's key names instead of a value. They come back one after
    // another, each closed by a NUL, and an empty name ends the list.
    int n = plat::GetProfileStr(kDefaultsIni, section, nullptr, "", keys, sizeof keys);
    for (int at = 0; at < n && keys[at];) {
      std::string key(keys + at);
      at += static_cast<int>(key.size()) + 1;
      // The key itself is the kind name, and the first key whose list holds the driver wins, so
      // the order of keys in the file matters.
      if (ListHas(Value(section, key.c_str()), driver)) return key;
    }
    for (const auto& row : kPrinterKinds) {
      std::string list = Value(section, row.name);
      // A list in the file replaces the row's built-in name rather than adding to it. The built-in
      // comparison is case-sensitive, unlike the list's. Rows sharing a name resolve to the
      // earlier one: EPSON_J gives ESCP, not ESCPI.
      if (!list.empty()) {
        if (ListHas(list, driver)) return row.name;
      } else if (std::string(driver) == row.builtin_driver) {
        return row.name;
      }
    }
  }
  // Reached with a null driver as well as with one that matched nothing. The configured default is
  // returned without a check against the table.
  if (plat::ProfileValue(kDefaultsIni, section, "Default")) return Value(section, "Default");
  return "NPDL2";
}

}  // namespace printapi
