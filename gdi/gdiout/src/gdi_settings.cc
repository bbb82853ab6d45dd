// The settings of the GDI writer, read at every STD_Init from QZREPORT.INI (so a change of the
// file between pages takes effect at the next page), the paper table and the paper-source map.
//
// The fax program name is checked only for fax output: screen and printer output have no
// fax program, and refusing them for a missing [Emulate] Fax would fail every such job.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/colour.h"
#include "engine/report_error.h"
#include "engine/status.h"
#include "gdi_state.h"
#include "gdi_viewer.h"
#include "gdiout/viewer.h"
#include "platform/module.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "writercommon/paper_source.h"

namespace gdi {

namespace {

constexpr const char* kIni = "QZREPORT.INI";
// Message numbers of the settings errors.
constexpr int kMsgCaption = 461, kMsgFaxName = 462, kMsgOutput = 463;

std::optional<std::string> Value(const char* section, const char* key) {
  return plat::ProfileValue(kIni, section, key);
}

bool EqualNoCase(const std::string& a, const char* b) { return plat::SjisEqualNoCase(a, b); }

// A flag key: the first word sets it, the second clears it, anything else keeps the value.
void Flag(const char* key, const char* on, const char* off, bool* value) {
  auto v = Value("Emulate", key);
  if (!v) return;
  if (EqualNoCase(*v, on)) *value = true;
  else if (EqualNoCase(*v, off)) *value = false;
}

// Three decimal numbers, else black.
plat::Rgb Colour(const char* key) {
  auto v = Value("Emulate", key);
  if (!v) return plat::kBlack;
  int rgb[3];
  int n = 0;
  const char* p = v->c_str();
  while (n < 4 && *p) {
    char* end = nullptr;
    long x = strtol(p, &end, 10);
    if (end == p) return plat::kBlack;
    if (n < 3) rgb[n] = static_cast<int>(x < 0 ? 0 : x > 255 ? 255 : x);
    ++n;
    p = end;
    while (*p == ' ') ++p;
    if (*p == ',') ++p;
    else if (*p) return plat::kBlack;
  }
  return n == 3 ? plat::MakeRgb(rgb[0], rgb[1], rgb[2]) : plat::kBlack;
}

std::string MessageText(int id) {
  char buf[256] = {};
  plat::LoadModuleString(static_cast<plat::ModuleHandle>(engine::State().messages), id, buf,
                         sizeof buf);
  return buf;
}

void SettingsError(int id, const std::string& value) {
  std::string fmt = MessageText(id);
  char text[512];
  snprintf(text, sizeof text, fmt.empty() ? "%s" : fmt.c_str(), value.c_str());
  engine::ReportError(nullptr, text, MessageText(kMsgCaption).c_str(), 0);
  Log(1, "%s\r\n", text);
}

// The fax printer of a fax program: by its kind, as WIN.INI [PrinterPorts] knows it, StarFax
// and MyTalk also under their other names.
std::string FaxProgramPrinter(int program) {
  static const char* const kNames[] = {"WINFAX", "STARFAX", "", "MYFAX", "Rendering Subsystem"};
  static const char* const kOtherNames[] = {"", "MEGASOFT STARFAX", "", "Mytalk FAX", ""};
  if (program < 1 || program > 5) return "";
  if (program == 3) return plat::ProfileString(kIni, "Emulate", "EasyFaxPrn", "EasyFax");
  std::string name = kNames[program - 1];
  if (!plat::ProfileValue("WIN.INI", "PrinterPorts", name) && *kOtherNames[program - 1] &&
      plat::ProfileValue("WIN.INI", "PrinterPorts", kOtherNames[program - 1]))
    name = kOtherNames[program - 1];
  return name;
}

// The printer: the fax program's on fax output, else [Emulate] PrinterPorts, which
// PM_SetPrinterName's name and then a fax route's printer replace on printer output; without
// a name WIN.INI [windows] device. Its driver and port from WIN.INI [PrinterPorts].
void ChoosePrinter(Settings& s) {
  std::string name = plat::ProfileString(kIni, "Emulate", "PrinterPorts");
  if (name.size() > 255) name.resize(plat::SjisCutLength(name, 255));
  if (s.output == kOutputFax) name = FaxProgramPrinter(s.fax_program);
  if (s.output == kOutputPrinter && !engine::PmPrinterName().empty())
    name = engine::PmPrinterName();
  if (s.output == kOutputPrinter && FaxHooks().route_printer) {
    std::string route = FaxHooks().route_printer();
    if (!route.empty()) name = route;
  }
  if (!name.empty()) {
    s.device = name;
    auto entry = plat::ProfileValue("WIN.INI", "PrinterPorts", name);
    s.driver.clear(), s.port.clear();
    if (entry) {
      size_t c = entry->find(',');
      if (c == std::string::npos) {
        s.device = "NEC PC-PR201";
      } else {
        s.driver = entry->substr(0, c);
        std::string rest = entry->substr(c + 1);
        s.port = rest.substr(0, rest.find(','));
      }
    }
  } else {
    std::string dev = plat::ProfileString("WIN.INI", "windows", "device");
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= dev.size() && !dev.empty()) {
      size_t c = dev.find(',', at);
      std::string part = dev.substr(at, c == std::string::npos ? std::string::npos : c - at);
      while (!part.empty() && part[0] == ' ') part.erase(0, 1);
      parts.push_back(part);
      if (c == std::string::npos) break;
      at = c + 1;
    }
    if (parts.size() >= 3) {
      s.device = parts[0], s.driver = parts[1], s.port = parts[2];
    } else {
      s.device = "NEC PC-PR201", s.driver = "PR201", s.port = "LPT1:";
    }
  }
  Log(6, "PrnName=[%s], PortName=[%s], PrnPorts=[%s]\r\n", s.driver.c_str(), s.port.c_str(),
      s.device.c_str());
}

// "0.15,0.3,..." into the millimetre thickness table (codes 0 to 6).
void ParseLineThick(const std::string& text, double* table) {
  const char* p = text.c_str();
  for (int i = 0; i < kThickCodes && *p; ++i) {
    table[i] = atof(p);
    p = strchr(p, ',');
    if (!p) break;
    ++p;
  }
}

// The runs of each style as the log shows them: its runs and the table entry after them.
void LogDashRuns(const double* runs) {
  // Formatted only for a trace that keeps it (the settings are read for every page).
  if (engine::State().trace_level == 0) return;
  static const char* const kNames[5] = {"\x94j\x90\xFC" "1", "\x94j\x90\xFC" "2", "\x94j\x90\xFC" "3",
                                        "\x8D\xBD\x90\xFC" "1", "\x8D\xBD\x90\xFC" "2"};
  static const int kCounts[5] = {2, 2, 2, 4, 6};
  int at = 0;
  for (int s = 0; s < 5; ++s) {
    std::string line = kNames[s];
    line += "=";
    int i = at;
    for (int k = 0; k < kCounts[s] && i < kDashRunValues; ++k, ++i) {
      char v[40];
      snprintf(v, sizeof v, "(%f)", runs[i]);
      line += v;
    }
    char end[40];
    snprintf(end, sizeof end, "[%f]", i < kDashRunValues ? runs[i] : 0.0);
    Log(7, "%s%s\r\n", line.c_str(), end);
    while (at < kDashRunValues && runs[at] != 0) ++at;
    ++at;
  }
}

}  // namespace

void ParseLineLength(const std::string& text, double* runs) {
  const char* p = text.c_str();
  int n = 0;
  while (n < kDashRunValues - 1) {
    while (*p == ' ') ++p;
    if (*p < '1' || *p > '5' || p[1] != ',') break;
    p += 2;
    // The group's values, up to ";" or the end.
    while (*p && *p != ';' && n < kDashRunValues - 1) {
      char* end = nullptr;
      double v = strtod(p, &end);
      if (end == p) break;
      runs[n++] = v;
      p = end;
      while (*p == ' ') ++p;
      if (*p == ',') ++p;
    }
    // A group ends its style's list: with ";" as written, and the last one also without it,
    // so its runs never continue into the next style's.
    if (n < kDashRunValues - 1) runs[n++] = 0;
    if (*p != ';') break;
    ++p;
  }
  // Past 21 values the rest is dropped: the last entry stays the end of the last list.
  runs[kDashRunValues - 1] = 0;
}

// A comma-separated face list over entries first..count-1 of the list (the entries the text
// does not reach keep their defaults); each name cut at 32 bytes without splitting a character.
void ParseFaceList(const std::string& text, std::string* list, int first, int count) {
  size_t at = 0;
  for (int i = first; i < count && at <= text.size(); ++i) {
    size_t comma = text.find(',', at);
    std::string name = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (name.size() > 32) name.resize(plat::SjisCutLength(name, 32));
    list[i] = name;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
}

int PrinterResolutionInAdvance() {
  Log(5, "\x98" "A\x8E\xCA\x82\xAA\x82\xA0\x82\xE9\x82\xCC\x82\xC5\x89\xF0\x91\x9C\x93x\x82\xF0\x90\xE6\x8Ds\x8E\xE6\x93\xBE!!");
  // Viewer mode shows every output on the screen, at the resolution in force.
  if (ViewerMode() || !EqualNoCase(plat::ProfileString(kIni, "Emulate", "Output"), "OTHER"))
    return 0;
  Settings s = J().set;
  s.output = kOutputPrinter;
  ChoosePrinter(s);
  // The queue itself answers: its WIN.INI entry is logged, not needed.
  Log(5, "PrinterName=[%s], PrinterPorts=[%s]", s.device.c_str(),
      plat::ProfileValue("WIN.INI", "PrinterPorts", s.device).value_or("").c_str());
  std::string error;
  std::unique_ptr<plat::PrinterDevice> printer = plat::PrinterDevice::Open(s.device, &error);
  if (!printer) return 0;
  Log(5, "PrinterName=[%s], \x8E\xE6\x93\xBE\x82\xC5\x82\xAB\x82\xBD\x89\xF0\x91\x9C\x93x=[%d,%d]", s.device.c_str(), printer->dpi(), printer->dpi());
  return printer->dpi();
}

int GetEmulateSettings() {
  Settings& s = J().set;
  std::string out = plat::ProfileString(kIni, "Emulate", "Output");
  // Dot-image mode prints and viewer mode shows, whatever Output says.
  if (J().dot_image_mode != 0) s.output = kOutputPrinter;
  else if (ViewerMode()) s.output = kOutputScreen;
  else if (EqualNoCase(out, "SCREEN")) s.output = kOutputScreen;
  else if (EqualNoCase(out, "OTHER")) s.output = kOutputPrinter;
  else if (EqualNoCase(out, "FAX")) s.output = kOutputFax;
  else {
    SettingsError(kMsgOutput, out);
    return 0;
  }
  // The fax program only matters when the job is a fax.
  if (s.output == kOutputFax) {
    static const char* const kFaxes[] = {"WinFax Pro 3.0", "StarFax for Win", "EasyFax", "MyFax",
                                         "Microsoft Fax"};
    // No key: WinFax Pro. A value that names no program is refused.
    std::string fax = plat::ProfileValue(kIni, "Emulate", "Fax").value_or(kFaxes[0]);
    s.fax_program = 0;
    for (int i = 0; i < 5; ++i)
      if (EqualNoCase(fax, kFaxes[i])) s.fax_program = i + 1;
    if (s.fax_program == 0) {
      SettingsError(kMsgFaxName, fax);
      return 0;
    }
  }
  if (s.output == kOutputPrinter) Flag("OutputColor", "True", "False", &s.output_color);
  s.reset_paper_info = false;
  if (s.output == kOutputPrinter) Flag("ResetPaperInfo", "True", "False", &s.reset_paper_info);
  ChoosePrinter(s);
  // The fax server's printer lays its characters out as a fax does.
  s.fax_server_printer =
      s.output == kOutputPrinter &&
      EqualNoCase(s.device,
                  plat::ProfileString(kIni, "FaxPress", "Printer", "FAXPRESS API").c_str());

  auto ratio = Value("Emulate", "MagnifyRatio");
  s.magnify_x = s.magnify_y = 100;
  if (ratio) {
    int x = 0, y = 0;
    char extra;
    if (sscanf(ratio->c_str(), "%d,%d%c", &x, &y, &extra) == 2) {
      s.magnify_x = x < 10 ? 10 : x;
      s.magnify_y = y < 10 ? 10 : y;
    }
  }
  auto paint = Value("Emulate", "PaintDraw");
  s.paint_draw = paint && EqualNoCase(*paint, "TRUE");
  Flag("UseAbortDoc", "TRUE", "FALSE", &s.use_abort_doc);
  s.field_color = Colour("FieldColor");
  s.text_color = Colour("TextColor");
  s.line_color = Colour("LineColor");
  s.bmp_color = Colour("BmpColor");
  s.bar_color = Colour("BarColor");
  s.field_lock_color = Colour("FieldLockColor");
  s.field_active_color = s.output == kOutputScreen ? Colour("FieldActiveColor") : plat::kBlack;
  if (ViewerMode()) s.field_reverse_color = Colour("FieldReverseColor");
  // Black only, unless a colour printer prints in colour or the screen shows colour:
  // ScreenColor "COLOR" or "PCOLOR" (absent is "MONO"), which the Draft zoom turns off. The
  // field being keyed is one of these colours: a monochrome screen keys it in black too.
  const std::string screen_colour = plat::ProfileString(kIni, "Emulate", "ScreenColor", "MONO");
  const bool mono_screen =
      s.output == kOutputScreen &&
      ((!EqualNoCase(screen_colour, "COLOR") && !EqualNoCase(screen_colour, "PCOLOR")) ||
       EqualNoCase(plat::ProfileString(kIni, "Emulate", "ScreenMagnify", "Remake"), "Draft"));
  // ReflectPreviewColor "False" on a colour printer: the page's palette colours where it has
  // any, else black. Any other word (absent too) prints the preview's colours read above.
  // A dot printer prints its page bitmap in black whatever OutputColor says.
  const bool colour_printer =
      s.output == kOutputPrinter && s.output_color && J().dot_image_mode == 0;
  const bool printer_palette =
      colour_printer &&
      EqualNoCase(plat::ProfileString(kIni, "Emulate", "ReflectPreviewColor"), "False");
  const bool page_palette = engine::ColourRowCount() > 0;
  if (s.output == kOutputFax || (s.output == kOutputPrinter && !colour_printer) || mono_screen ||
      (printer_palette && !page_palette))
    s.field_color = s.text_color = s.line_color = s.bmp_color = s.bar_color =
        s.field_lock_color = s.field_active_color = plat::kBlack;
  Flag("DirectPrint", "True", "False", &s.direct_print);
  if (auto thick = Value("Emulate", "LineThick")) ParseLineThick(*thick, s.line_thick_mm);
  Log(7, "\x90\xFC\x82\xCC\x91\xBE\x82\xB3 [%f,%f,%f,%f,%f]", s.line_thick_mm[0],
      s.line_thick_mm[1], s.line_thick_mm[2], s.line_thick_mm[3], s.line_thick_mm[4]);
  static const char* const kZen[5] = {"\x82\x6c\x82\x72 \x96\xbe\x92\xa9",  // ＭＳ 明朝
                                      "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e",
                                      "", "", ""};
  static const char* const kHan[6] = {"", "Courier New", "Bookman Old Style", "Letter Gothic",
                                      "Times New Roman", ""};
  for (int i = 0; i < 5; ++i) s.zen_faces[i] = kZen[i];
  for (int i = 0; i < 6; ++i) s.han_faces[i] = kHan[i];
  if (auto faces = Value("Emulate", "FontName")) ParseFaceList(*faces, s.zen_faces, 0, 5);
  if (auto faces = Value("Emulate", "HanFont")) ParseFaceList(*faces, s.han_faces, 1, 6);
  s.brackets_rotate = plat::GetProfileInt(kIni, "Emulate", "BracketsRotate", 0) != 0;
  s.tate_rotate = plat::GetProfileInt(kIni, "Emulate", "TateRotate", 1) != 0;
  s.new_tate_270 = plat::GetProfileInt(kIni, "Emulate", "NewTate270", 1) != 0;
  s.shadow_mm = 0;
  if (auto shadow = Value("Emulate", "ShadowWidth")) s.shadow_mm = atoi(shadow->c_str());
  std::copy(std::begin(kDefaultDashRuns), std::end(kDefaultDashRuns), s.dash_runs);
  if (auto runs = Value("Emulate", "LineLength")) ParseLineLength(*runs, s.dash_runs);
  LogDashRuns(s.dash_runs);
  s.disp_back_bmp = false;
  if (s.output == kOutputScreen) Flag("DispBackBmp", "True", "False", &s.disp_back_bmp);
  s.auto_resol_calc = false;
  if (s.output == kOutputScreen) Flag("AutoResolCalc", "True", "False", &s.auto_resol_calc);
  s.back_bmp_color = Colour("BackBmpColor");
  s.bitmap_reverse = false;
  if (s.output != kOutputScreen) Flag("BitmapReverse", "True", "False", &s.bitmap_reverse);
  // Palette colours: on the screen with ScreenColor "PCOLOR" (not with the Draft zoom); on a
  // colour printer with ReflectPreviewColor "False" when the form has colour rows.
  if (s.output == kOutputScreen)
    s.palette_mode = !mono_screen && EqualNoCase(screen_colour, "PCOLOR");
  else
    s.palette_mode = printer_palette && page_palette;
  s.spool_mode = plat::GetProfileInt(kIni, "SpoolMode", "Mode", 0);
  s.print_dlg_mode = plat::GetProfileInt(kIni, "Emulate", "PrintDlgMode", 1);
  if (s.spool_mode == 0) s.print_dlg_mode = 1;
  Flag("NewLineDraw", "True", "False", &s.new_line_draw);
  s.new_paint_draw = plat::GetProfileInt(kIni, "Emulate", "NewPaintDraw", 0);
  s.spool_page_max = plat::GetProfileInt(kIni, "Emulate", "SpoolPageMax", 0);
  s.optimization = plat::GetProfileInt(kIni, "Emulate", "Optimization", 0);
  s.doc_name_default = plat::ProfileString(kIni, "Printer", "DefaultDocName",
                                           plat::Utf8ToSjis("Super Paxmere 印刷"));
  if (s.doc_name_default.size() > 255)
    s.doc_name_default.resize(plat::SjisCutLength(s.doc_name_default, 255));
  static int error_disp = plat::GetProfileInt(kIni, "SpoolMode", "ErrorDisp", 0);
  s.error_disp = error_disp;
  J().settings_read = true;
  return 1;
}

// --- Paper ------------------------------------------------------------------------------
namespace {
struct Paper {
  double w, h;
  int code;
};
// By paper number: postcard, A5, A4, A3, B5, B4, letter, free size.
constexpr Paper kPapers[] = {{100, 148, -1},   {148.5, 210, 11}, {210, 297, 9},
                             {297, 420, 8},    {182, 257, 13},   {257, 364, 12},
                             {215, 279.4, 1},  {381, 279.4, 4}};
constexpr int kFreeSize = 7;
}  // namespace

bool PaperMillimetres(int paper, int continuous_length, double* w, double* h) {
  if (paper < 0 || paper > kFreeSize) return false;
  *w = kPapers[paper].w;
  *h = paper == kFreeSize && continuous_length > 0 ? continuous_length * 25.4 / 6
                                                   : kPapers[paper].h;
  return true;
}

int WindowsPaperCode(int paper) {
  return paper >= 0 && paper <= kFreeSize ? kPapers[paper].code : -1;
}

// --- Paper sources --------------------------------------------------------------------
void GetPrintButtonSetting() {
  Job& j = J();
  Log(5, "GetPaperSourceInfo() enter");
  bool defaulted = false;
  j.trays = wc::ReadTrayMap(
      "EMULATE", {0, 1, 3, 2, 4},
      [](const char* key, int v) { Log(5, "Dev Key[%s] Result[%d]", key, v); }, &defaulted);
  // The map starts cleared: a tray no key reached asks for no bin.
  for (int n = j.trays.keys_read; n < wc::kTrayMapEntries; ++n) j.trays.codes[n] = 0;
  if (defaulted) {
    // The default row: tray 1 upper bin, 2 middle, 3 lower, 4 manual; its count stays 4, the
    // manual bin answering tray 4 as the one at the count.
    j.trays.keys_read = 4;
    Log(5, "Paper Device info is not specify");
  }
  // The print button of the job's preview; an EnablePrintBTN after this takes its place.
  EnablePrintButton(plat::GetProfileInt(kIni, "Emulate", "UsePrintBTN", 1) != 0 ? 1 : 0);
}

// Entry 0 of the map for a tray past the count (and for one outside the map).
int GetPaperSource(int tray) {
  const int ret = wc::TrayMapEntry(J().trays, tray);
  Log(5, "GetPaperSource() enter => idx[%d] Ret[%d] \n", tray, ret);
  return ret;
}

void Log(int level, const char* fmt, ...) {
  // The engine drops every line while its trace is off: nothing to format (a page's texts
  // log a few hundred lines).
  if (engine::State().trace_level == 0) return;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  // A line longer than the buffer is cut at a character boundary.
  if (static_cast<size_t>(n) >= sizeof buf) buf[plat::SjisCutLength(buf, sizeof buf - 1)] = '\0';
  engine::EngineLog(level, "%s", buf);
}

}  // namespace gdi
