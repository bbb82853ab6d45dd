// Page counters, two-pass printing and KyGetAttribute's own answers.
//
// A report form whose formulas name _TOTAL_PAGE_COUNT is printed twice: once with the printer
// output switched off by [ReportWriter] NullOutputCommand while every call is recorded into a
// batch, then the batch is replayed through reportrt's own exports with the total known.
// When the batch cannot be made the form is not opened and the caller gets the status, rather
// than a job printed once with a total of 0.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "api_frame.h"
#include "calc/fcl.h"
#include "platform/paths.h"
#include "platform/tempfile.h"
#include "report/kyqutils.h"
#include "report/loaders.h"

namespace rrt {

// A two-pass job whose batch file cannot be made: the file status of the report writer.
constexpr int kBatchCreateFailed = -556;

void ResetPageCounters() {
  EngineState& e = E();
  e.serial_pages = e.form_pages = e.session_pages = e.group_page_total = e.form_group_pages = 0;
  e.replay_total_pages = 0;
  e.uses_total_pages = e.uses_serial_pages = false;
  e.page_start = e.page_step = 1;
  A().serial_count_job = false;
}

// NullOutputCommand with its number: the first "%d" becomes the number and nothing else of the
// text is read as a format, so a stray "%" in the setting cannot make printf read past its
// arguments.
int SendNullOutputCommand(int handle, int on_off) {
  std::string text = S().null_output_command;
  size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(on_off));
  return Pass<&Driver::KyComout>(handle, text.c_str());
}

namespace {

// Whether the back-end reads the null-output command as "output off": it takes a command
// "/{VERB n}/" whose verb its own copy of the setting names, and n other than 0 switches the
// output off. Any other setting leaves the first pass printing.
bool SwitchesOutputOff(std::string text) {
  size_t at = text.find("%d");
  if (at == std::string::npos || text.compare(0, 2, "/{") != 0) return false;
  text.replace(at, 2, "1");
  size_t i = 2;
  while (i < text.size() && text[i] == ' ') ++i;
  while (i < text.size() && text[i] != ' ') ++i;
  return atoi(text.c_str() + i) != 0;
}

}  // namespace

int StartTwoPassJob(int handle, const std::string& form, int mode) {
  ApiState& a = A();
  EngineState& e = E();
  BatchObject* b = BatchCreate(nullptr, 0);
  if (!b) {
    Pass<&Driver::KyDebugPrint>("batch print mode start error !!", 10);
    return kBatchCreateFailed;
  }
  a.recording = b;
  // A refused output-off command drops the batch, but the batch was made: the start is
  // still logged.
  if (SendNullOutputCommand(handle, 1) < 0) {
    FinishBatchPrint(handle, false);
  } else {
    e.output_off = SwitchesOutputOff(S().null_output_command);
    BatchKySetForm(b, form.c_str(), mode);
    a.saved_session_pages = e.session_pages;
    a.saved_serial_pages = e.serial_pages;
    a.saved_group_page_total = e.group_page_total;
    a.serial_count_job = e.uses_serial_pages;
  }
  Pass<&Driver::KyDebugPrint>("start batch print mode", 10);
  return 0;
}

int FinishBatchPrint(int handle, bool replay) {
  ApiState& a = A();
  EngineState& e = E();
  if (!a.recording) return 0;
  BatchObject* b = a.recording;
  a.recording = nullptr;
  e.output_off = false;
  int status = 0;
  if (replay) {
    e.session_pages = a.saved_session_pages;
    e.group_page_total = a.saved_group_page_total;
    e.replay_total_pages = a.serial_count_job ? e.serial_pages : e.form_pages;
    e.serial_pages = a.saved_serial_pages;
    a.replaying = true;
    Pass<&Driver::KyDebugPrint>("start batch print job", 10);
    status = BatchExecute(b, 1, handle, 0);
    Pass<&Driver::KyDebugPrint>("end batch print job", 10);
  }
  BatchClose(b);
  a.replaying = false;
  a.serial_count_job = false;
  return status;
}

namespace {

// The keys $PROPERTIES$ answers: the report writer's own settings, none of them a secret.
bool OwnSettingsKey(const std::string& section, const std::string& key) {
  static const char* kKeys[][2] = {
      {"Debug", "Progress"}, {"Debug", "Debug"}, {"Debug", "Output"}, {"Debug", "FileName"},
      {"ReportWriter", "LinkFormMode"}, {"Vuzed", "MaxStringLen"}, {"ReportWriter", "BIRCH"},
      {"Memory", "MaxFieldLen"}, {"ReportWriter", "TotalPageCountMode"},
      {"ReportWriter", "LinkFieldRefMode"}, {"ReportWriter", "FormOutputMode"},
      {"ReportWriter", "LinkFieldCutSpaceChar"}, {"ReportWriter", "LinkFieldAllSpaceMode"},
      {"ReportWriter", "CutRightSpaceChar"}, {"ReportWriter", "BreakHeaderOutputMode"},
      {"ReportWriter", "FormBreakCommand"}, {"ReportWriter", "NullOutputCommand"},
      {"ReportWriter", "SuppressMode"}, {"ReportWriter", "AutoFormQuery"},
      {"ReportWriter", "CalcLogic"}, {"ReportWriter", "MaxSyoLen"},
      {"ReportWriter", "ForceRecordOutput"}, {"ReportWriter", "EmptyRecordOutput"},
      {"ReportWriter", "DecimalMode"}, {"ReportWriter", "AttributeMarker"},
      {"Vuzed", "UseMPL"}, {"LinkField", "Delimiter"}, {"ReportWriter", "IgnoreErrors"},
      {"Version", "ProductName"}, {"Version", "Qzreport"}};
  for (auto& k : kKeys)
    if (strcasecmp(section.c_str(), k[0]) == 0 && strcasecmp(key.c_str(), k[1]) == 0) return true;
  return false;
}

std::string Profile(const char* section, const char* key, const char* def, int size) {
  std::vector<char> buf(static_cast<size_t>(size));
  report::CallVtGetPrivateProfileString(section, key, def, buf.data(), static_cast<unsigned>(size),
                                        "QZREPORT.INI");
  return buf.data();
}

// The answer text is cut to what every caller's buffer holds (a profile string's 256 bytes).
void Put(char* out, const std::string& text) {
  size_t n = static_cast<size_t>(MbcsSafeLength(text.data(), static_cast<int>(text.size()), 255));
  memcpy(out, text.data(), n);
  out[n] = 0;
}

std::string DebugLogFile() {
  if (!S().debug) return {};
  if (strcasecmp(Profile("Debug", "Output", "", 128).c_str(), "File") != 0) return {};
  std::string name = plat::WinPathToLocal(Profile("Debug", "FileName", "", 256));
  if (name.empty()) return {};
  std::string path = name;
  if (name[0] != '/') {
    path = plat::TempDir();
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? path : std::string();
}

bool LooksNumeric(const char* s) {
  while (*s == ' ') ++s;
  if (*s == '+' || *s == '-') ++s;
  if (!isdigit(static_cast<unsigned char>(*s))) return false;
  while (isdigit(static_cast<unsigned char>(*s))) ++s;
  if (*s == '.') {
    ++s;
    while (isdigit(static_cast<unsigned char>(*s))) ++s;
  }
  return *s == 0;
}

// Every name of an attribute expression stands for its own spelling.
int16_t AttributeNameCallback(void*, const char* name, void* value, uint16_t* type) {
  if (!name) return 0;
  if (type) *type = LooksNumeric(name) ? FCL_TYPE_N : FCL_TYPE_C;
  if (value) {
    size_t n = static_cast<size_t>(MbcsSafeLength(name, static_cast<int>(strlen(name)),
                                                  FCL_ANSWER_BUFFER - 1));
    memcpy(value, name, n);
    static_cast<char*>(value)[n] = 0;
  }
  return 0;
}

int EvaluateAttributeExpression(const char* expression, std::string* out) {
  while (*expression == ' ') ++expression;
  out->clear();
  if (!*expression) return 0;
  if (report::LoadFormulaLibrary(S().use_mpl ? 1 : 0) != 1) return -32;
  report::NumSetup(report::FormulaIsDecimal() ? 5 : 0);
  unsigned char code[FCL_CALLER_BUFFER] = {}, result[FCL_CALLER_BUFFER] = {};
  uint16_t len = 0;
  uint16_t e = report::CallFclCompile(AttributeNameCallback, nullptr, expression, code, &len);
  if (e) return -e;
  e = report::CallFclExecute(AttributeNameCallback, nullptr, code, result);
  if (e) return -e;
  const char* payload = reinterpret_cast<const char*>(result + 1);
  switch (result[0]) {
    case FCL_TYPE_C:
    case FCL_TYPE_T:
    case FCL_TYPE_D: *out = std::string(payload, strnlen(payload, sizeof result - 1)); break;
    case FCL_TYPE_N: {
      alignas(16) unsigned char num[64] = {};
      if (report::CallFclMode() != 0) {
        report::NumFromStr(num, payload);
      } else {
        double d;
        memcpy(&d, payload, sizeof d);
        report::NumFromDbl(num, d);
      }
      char text[512] = "";
      report::NumToStr(num, text, -1, -1);
      *out = text;
      break;
    }
    case FCL_TYPE_B: *out = std::to_string(static_cast<int>(result[1])); break;
    default: *out = "(internal error: unknown type)";
  }
  return 0;
}

}  // namespace

int AnswerAttribute(int handle, const char* name, const char* key, char* out) {
  if (!out) return -20;
  *out = 0;
  std::string n = name ? name : "";
  std::string k = key ? key : "";
  if (strcasecmp(n.c_str(), "$PRODUCTNAME$") == 0) {
    Put(out, Profile("Version", "ProductName", "Super Paxmere", 128) + ", Version " +
                 Profile("Version", "Qzreport", "(unknown)", 128));
    return 0;
  }
  if (strcasecmp(n.c_str(), "$PROPERTIES$") == 0) {
    size_t dot = k.find('.');
    if (dot == std::string::npos) return 0;
    std::string section = k.substr(0, std::min<size_t>(dot, 127)), item = k.substr(dot + 1);
    // Only the report writer's own keys: the file also holds other components' secrets.
    if (OwnSettingsKey(section, item)) Put(out, Profile(section.c_str(), item.c_str(), "", 256));
    return 0;
  }
  if (strcasecmp(n.c_str(), "$DEBUGLOGFILE$") == 0) {
    Put(out, DebugLogFile());
    return 0;
  }
  if (k == "=") {
    std::string value;
    int st = EvaluateAttributeExpression(n.c_str(), &value);
    if (st == 0) Put(out, value);
    return st;
  }
  if (S().birch != 0 || !n.empty()) return Pass<&Driver::KyGetAttribute>(handle, name, key, out);
  EngineState& e = E();
  long v;
  bool mode = S().total_page_count_mode != 0;
  if (strcasecmp(k.c_str(), "SerialPageCount") == 0) v = e.serial_pages;
  else if (strcasecmp(k.c_str(), "TotalPageCount") == 0) v = mode ? e.form_pages : e.session_pages;
  else if (strcasecmp(k.c_str(), "GroupPageCount") == 0)
    v = mode ? e.form_group_pages : e.group_page_total;
  else return -40;
  snprintf(out, 32, "%ld", v);
  return 0;
}

}  // namespace rrt
