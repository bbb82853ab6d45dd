// Where the session's printer comes from: the system's default printer (and the first
// port fixed on the own printer), and the kind and port of [Printer].
#include "printer_settings.h"

#include "debug_log.h"
#include "limits.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "printers_ports.h"
#include "session.h"

namespace printapi {

// Works out which printer, driver and port the session uses, from the system's default printer and
// the [Printer] settings, and hands the result on through process-level profile values.
// ReadDefaultPrinter fills the session's default names; SetPrintManagerNames falls back on them
// when a setting is empty, so it needs them read first. The small read and write helpers keep the
// two kinds of profile write apart: the plain one and the one for the process.
std::string ReadSetting(const char* section, const char* key, int width, const char* file) {
  // One byte more than width leaves room for the closing NUL; the resize below then cuts the
  // buffer to the length read, or to nothing when the read gives none.
  std::string buf(static_cast<size_t>(width) + 1, '\0');
  int n = plat::GetProfileStr(file, section, key, "", buf.data(), width + 1);
  buf.resize(static_cast<size_t>(n > 0 ? n : 0));
  return buf;
}

void WriteSetting(const char* section, const char* key, const std::string& value) {
  plat::WriteProfileStr(kQzreport, section, key, value.c_str());
}

void DeleteSetting(const char* section, const char* key) {
  // The null value removes the key, where an empty string would be written as a value.
  plat::WriteProfileStr(kQzreport, section, key, nullptr);
}

void WriteHandOver(const char* key, const std::string& value) {
  plat::WriteProfileStrForProcess(kQzreport, "Emulate", key, value.c_str());
}

void WritePrinterHandOver(const char* section, const char* key, const std::string& value) {
  plat::WriteProfileStrForProcess(kQzreport, section, key, value.c_str());
}

void DeletePrinterHandOver(const char* section, const char* key) {
  plat::WriteProfileStrForProcess(kQzreport, section, key, nullptr);
}

void StartHandOver() {
  for (const char* key : {"PreviewTemp", "FieldTemp", "ColorTemp"})
    plat::KeepProfileValueForProcess(kQzreport, "Emulate", key, nullptr);
}

void EndHandOver() { plat::ReleaseProfileValuesForProcess(); }

// "printer,driver,port": blanks after each comma are skipped, a further comma ends the
// port. Stepped by character, so a trail byte that looks like a comma splits nothing.
static void SplitDefaultPrinter(const std::string& text, std::string parts[3]) {
  int part = 0;
  bool skipping = false;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ',') {
      // The third comma ends the split: "P 1, drv,LPT1:,x" gives "P 1", "drv" and "LPT1:". Parts
      // that the text lacks stay empty.
      if (++part > 2) break;
      skipping = true;
      continue;
    }
    // Only blanks directly after a comma are dropped; those inside a name, or before the first
    // one, are kept.
    if (skipping && c == ' ') continue;
    skipping = false;
    parts[part].push_back(text[i]);
    // The second byte of a double-byte character is copied along with its lead byte, so the loop
    // never tests it as a comma or blank. A lead byte at the very end is copied alone.
    if (plat::IsLeadByte(c) && i + 1 < text.size()) parts[part].push_back(text[++i]);
  }
}

void ReadDefaultPrinter() {
  KySession& s = Session();
  SelectOwnPrinterNames(&s.own_printer, &s.own_driver);
  std::string text;
  s.default_printer.clear();
  s.default_driver.clear();
  s.default_port.clear();
  s.has_default = false;
  // The default fields were cleared above, so a failed or empty lookup leaves no names from an
  // earlier call behind.
  if (GetDefaultPrinter4Win32(&text) < 0 || text.empty()) return;
  std::string parts[3];
  SplitDefaultPrinter(text, parts);
  s.has_default = true;
  s.default_printer = plat::SjisUpper(parts[0]);
  s.default_driver = plat::SjisUpper(parts[1]);
  s.default_port = parts[2];  // a file or a device: its case is its name
  LogF(3, "KyInit GetProfile String lpPrintType=[%s], lpPrintDriver=[%s], lpPrintPort=[%s]\r\n",
       s.default_printer.c_str(), s.default_driver.c_str(), s.default_port.c_str());
  // With a spool method set, only the pm_ names and their handed-over values are filled; the
  // return below leaves the target_ fields as they were.
  if (s.spool_method != 0) {
    if (s.output_is_printer) {
      WritePrinterHandOver("Printer", "PrinterName", s.default_printer);
      // PrinterName alone selects a printer, so a port left from an earlier choice has to go.
      DeletePrinterHandOver("Printer", "OutPort");
      s.pm_printer = s.default_printer;
      s.pm_port.clear();
    } else {
      WritePrinterHandOver("Printer", "PrinterName", s.own_printer);
      WritePrinterHandOver("Printer", "OutPort", s.default_port);
      s.pm_printer = s.own_printer;
      s.pm_port = s.default_port;
    }
    return;
  }
  s.target_driver = s.own_driver;
  s.target_printer = s.own_printer;
  // LPT1: stands in for the target only; default_port itself stays empty.
  s.target_port = s.default_port.empty() ? "LPT1:" : s.default_port;
  // A preview gets its target names in the session but neither sets the system's port nor hands
  // the names over.
  if (s.preview) return;
  SetPrinterPort4Win32(s.target_port);
  WritePrinterHandOver("Printer", "QZDriver", s.target_driver);
  WritePrinterHandOver("Printer", "QZType", s.target_printer);
  WritePrinterHandOver("Printer", "QZPort", s.target_port);
}

void ReadPrinterDeviceSettings(std::string* kind_text, std::string* port_text) {
  *kind_text = ReadSetting("Printer", "Device", kSettingWidth);
  *port_text =
      ReadSetting("Printer", Session().output_is_printer ? "Printer" : "Port", kSettingWidth);
}

std::string SplitKindSpec(std::string* kind_text) {
  // The first slash divides: "PDF/a/b" leaves "PDF" in kind_text and returns "a/b". Without a
  // slash the text is untouched.
  size_t slash = kind_text->find('/');
  if (slash == std::string::npos) return "";
  std::string spec = kind_text->substr(slash + 1);
  kind_text->resize(slash);
  return spec;
}

void SetPrintManagerNames(bool write_names) {
  KySession& s = Session();
  if (s.output_is_printer) {
    std::string printer = ReadSetting("Printer", "Printer", kSettingWidth);
    // The setting keeps its case, while the fallback was upper-cased by ReadDefaultPrinter.
    if (printer.empty()) printer = s.default_printer;
    // write_names governs this branch only; the port branch below hands its values over in either
    // case.
    if (write_names) {
      WritePrinterHandOver("Printer", "PrinterName", printer);
      DeletePrinterHandOver("Printer", "OutPort");
    }
    s.pm_printer = printer;
    s.pm_port.clear();
    return;
  }
  std::string port = ReadSetting("Printer", "Port", kSettingWidth);
  if (port.empty()) port = s.default_port;
  WritePrinterHandOver("Printer", "PrinterName", s.own_printer);
  WritePrinterHandOver("Printer", "OutPort", port);
  s.pm_printer = s.own_printer;
  s.pm_port = port;
}

}  // namespace printapi
