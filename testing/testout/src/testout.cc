// The test back-end: the engine (of the family build $PAXMERE_TESTOUT_BUILD names) with a
// descriptor that records every entry call and its argument (command texts included), and
// the build's document steps, as one trace line each, so a test can read back what printapi
// sent. $PAXMERE_TESTOUT_PAUSE names a FIFO: while it exists, every page end ("/{EOFD}/")
// waits inside the call until the test writes a byte to it, so a test can act while a call
// is known to run, without timing. Lines go to the file named by $PAXMERE_TESTOUT_TRACE, else testout.trace in the
// settings folder ("off": no trace). A line is "<entry>\t<argument>", with CR, LF, tab and
// backslash written as \r, \n, \t and \\, so every byte of a command text can be compared.
// The writer operations trace themselves the same way (trace_writer.cc).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dotimpact/dot_layer.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/print_job.h"
#include "engine/status.h"
#include "platform/export.h"
#include "platform/paths.h"
#include "previewer.h"
#include "rpdl/rpdl_writer.h"
#include "trace.h"

PAXMERE_FILE_VERSION("1.0.0.0")

namespace testout {
namespace {

// Fixed at load: the destructor that writes "detach" may run at process exit, after the
// platform's own state is gone, so it must not ask the platform again.
char g_trace_path[4096];
bool g_trace_on = true;

void SetTracePath() {
  std::string path;
  const char* env = getenv("PAXMERE_TESTOUT_TRACE");
  g_trace_on = !(env && strcmp(env, "off") == 0);
  if (env && *env)
    path = env;
  else
    path = plat::JoinPath(plat::HomeDir(), "testout.trace");
  snprintf(g_trace_path, sizeof g_trace_path, "%s", path.c_str());
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace

bool TraceOn() { return g_trace_on; }

void Trace(const char* entry, const std::string& argument) {
  if (!g_trace_on) return;
  std::string line = std::string(entry) + "\t" + Escape(argument) + "\n";
  int fd = open(g_trace_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t n = write(fd, line.data(), line.size());
  (void)n;
  close(fd);
}

namespace {

// $PAXMERE_TESTOUT_FAIL_INIT=<status> makes InitPrinter fail with that status, so a test
// can reach every status a failing back-end may leave.
int InitPrinterHook() {
  SetTracePath();  // a program that links the library sets its environment after the load
  const char* fail = getenv("PAXMERE_TESTOUT_FAIL_INIT");
  if (!fail || !*fail) return 1;
  engine::SetErrStatus(atoi(fail), "");
  return 0;
}

// Opening the FIFO for reading meets the test's open for writing; the byte releases the call.
// The environment is read only for a page end: every field call passes here three times.
void PauseAtPageEnd(const char* entry, const char* argument) {
  if (strcmp(entry, "from1A") != 0 || !argument || strncmp(argument, "/{EOFD}/", 8) != 0) return;
  const char* fifo = getenv("PAXMERE_TESTOUT_PAUSE");
  if (!fifo || !*fifo) return;
  struct stat sb;
  if (stat(fifo, &sb) != 0 || !S_ISFIFO(sb.st_mode)) return;
  int fd = open(fifo, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char byte;
  ssize_t n = read(fd, &byte, 1);
  (void)n;
  close(fd);
}

void ObserveEntry(const char* entry, const char* argument) {
  if (g_trace_on) Trace(entry, argument ? argument : "");
  PauseAtPageEnd(entry, argument);
  if (!PreviewerRole()) return;
  if (strcmp(entry, "GetStatus") == 0) PreviewerAnswer();
  if (strcmp(entry, "Start_End_Signal") == 0 && argument && strcmp(argument, "1") == 0)
    PreviewerJobEnd();
}

void ObserveStep(const char* step) { Trace(step, ""); }

// $PAXMERE_TESTOUT_BUILD names the engine family build this load carries ("escpage", ...);
// unset or unknown: the reference build. Read once, at load. Under the dot build each page
// goes through the dot layer (trace_writer.cc).
const engine::EngineBuild* FamilyBuild() {
  const char* name = getenv("PAXMERE_TESTOUT_BUILD");
  const engine::EngineBuild* build = name && *name ? engine::FindBuild(name) : nullptr;
  // The dot build's back-ends carry the dot layer, which fills the build's layer hooks.
  if (build && build->field_work_tables) {
    // A stored page whose work tables cannot be had (the print-manager failure tests).
    if (getenv("PAXMERE_TESTOUT_FAIL_PM_TABLES"))
      dotimpact::detail::g_pm_work_tables = [](int) { return false; };
    static const engine::EngineBuild with_layer = dotimpact::WithLayer(*build);
    return &with_layer;
  }
  // RPDL's back-end carries the page-loop points of the forms its printer stores.
  if (build == &engine::RpdlBuild()) {
    static const engine::EngineBuild with_store = rpdl::WithStoreForms(*build);
    return &with_store;
  }
  return build;
}

// A build with colour rows is carried by colour back-ends, which all have the palette page.
void PalettePage(const engine::Command&) { engine::PaletteTestPage(); }
constexpr engine::BackendVerb kColourVerbs[] = {
    {"/{TPAL}/", PalettePage},
};

const engine::BackendDescriptor kDescriptor = [] {
  engine::BackendDescriptor d;
  d.name = "testout";
  d.build = FamilyBuild();
  if (d.build && d.build->form_load.colour_rows) {
    d.verbs = kColourVerbs;
    d.verb_count = static_cast<int>(sizeof kColourVerbs / sizeof kColourVerbs[0]);
  }
  // RPDL's store verbs and its own steps of READ, DUPL and MCKD.
  if (d.build && d.build->family && strcmp(d.build->family, "rpdl") == 0) {
    d.verbs = rpdl::RpdlVerbs(&d.verb_count);
    d.verb_overrides = rpdl::RpdlVerbOverrides(&d.verb_override_count);
  }
  d.observe_entry = ObserveEntry;
  d.observe_step = ObserveStep;
  d.init_printer = InitPrinterHook;
  d.writer = &kTraceWriter;
  return d;
}();

// The library's own path as it was loaded, which is the kind's library name in tests.
struct Registration {
  Registration() {
    SetTracePath();
    engine::RegisterBackend(&kDescriptor);
    Dl_info info;
    const char* name = "";
    if (dladdr(reinterpret_cast<const void*>(&ObserveEntry), &info) && info.dli_fname)
      name = info.dli_fname;
    SetPreviewerRole(name);
    Trace("attach", name);
  }
  ~Registration() { Trace("detach", ""); }
} g_registration;

}  // namespace
}  // namespace testout

// gdiout's print-button switch, traced: the previewer stand-in carries it like the previewer.
extern "C" PAXMERE_EXPORT int EnablePrintBTN(int flag) {
  testout::Trace("EnablePrintBTN", std::to_string(flag));
  return flag;
}
