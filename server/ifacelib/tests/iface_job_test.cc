// ifacelib as an application uses it: a three-page delivery slip into PDF through printapi
// itself, through ifacelib's direct mode and through a started remoteserver (with and
// without batched outputs); poppler reads every file back and the pages must agree.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sjis.h"
#include "printapi/form_info.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

namespace {

struct IfaceApi {
  void* module = nullptr;
  int (*KyInitEx)(const char*) = nullptr;
  int (*KyInit)() = nullptr;
  int (*KySetForm)(int, const char*, int) = nullptr;
  int (*KysOut)(int, const char*, const char*) = nullptr;
  int (*KysOutn)(int, const char*, int, const char*) = nullptr;
  int (*KyEndPage)(int) = nullptr;
  int (*KyQuit)(int) = nullptr;
  int (*KySetModule)(int) = nullptr;
  int (*KyNull)(int) = nullptr;
  int (*KyGetStatus)(int) = nullptr;
  int (*KyEnumPrintersTS)(char*, int, short*, int) = nullptr;
  int (*KySetDocName)(const char*) = nullptr;
  int (*KySetServerName)(const char*) = nullptr;
  int (*KySetSpoolFileName)(const char*) = nullptr;
  int (*KySetSpoolMode)(int) = nullptr;
  int (*KySetUseOrdwell)(int) = nullptr;
  int (*KySetPreviewAndSpool)(int) = nullptr;
  int (*KyNotUseServer)() = nullptr;
  int (*KyGetAttribute)(int, const char*, const char*, char*) = nullptr;
  int (*KyGetFormInfo)(int, FormInfo*) = nullptr;
  int (*KyGetSubFormName)(int, SubFormInfo*) = nullptr;
  int (*KyGetRecordInfo)(int, const char*, RecordInfo*) = nullptr;
  int (*KyGetFieldInfo)(int, const char*, const char*, FieldInfo*) = nullptr;
  int (*KyGetPrintFlag)(int, char*) = nullptr;

  explicit IfaceApi(const std::string& lib) {
    module = dlopen((std::string(IFACE_LIBDIR) + "/" + lib).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return;
#define IFACE_BIND(n) n = reinterpret_cast<decltype(n)>(dlsym(module, #n))
    IFACE_BIND(KyInitEx);
    IFACE_BIND(KyInit);
    IFACE_BIND(KySetForm);
    IFACE_BIND(KysOut);
    IFACE_BIND(KysOutn);
    IFACE_BIND(KyEndPage);
    IFACE_BIND(KyQuit);
    IFACE_BIND(KySetModule);
    IFACE_BIND(KyNull);
    IFACE_BIND(KyGetStatus);
    IFACE_BIND(KyEnumPrintersTS);
    IFACE_BIND(KySetDocName);
    IFACE_BIND(KySetServerName);
    IFACE_BIND(KySetSpoolFileName);
    IFACE_BIND(KySetSpoolMode);
    IFACE_BIND(KySetUseOrdwell);
    IFACE_BIND(KySetPreviewAndSpool);
    IFACE_BIND(KyNotUseServer);
    IFACE_BIND(KyGetAttribute);
    IFACE_BIND(KyGetFormInfo);
    IFACE_BIND(KyGetSubFormName);
    IFACE_BIND(KyGetRecordInfo);
    IFACE_BIND(KyGetFieldInfo);
    IFACE_BIND(KyGetPrintFlag);
#undef IFACE_BIND
  }
};

IfaceApi& Printapi() {
  static IfaceApi api("libprintapi.so");
  return api;
}
IfaceApi& Ifacelib() {
  static IfaceApi api("libifacelib.so");
  return api;
}

struct IfaceValue {
  std::string field;
  int repeat;
  std::string text;  // Shift-JIS
};

// The sample's "field=value" lines (UTF-8, "field[n]=value" for repetition n).
std::vector<IfaceValue> SampleValues() {
  std::ifstream in(paxtest::SourcePath("samples/data/delivery_slip.txt"));
  std::vector<IfaceValue> values;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    IfaceValue v{line.substr(0, eq), 0, plat::Utf8ToSjis(line.substr(eq + 1))};
    if (size_t br = v.field.find('['); br != std::string::npos) {
      v.repeat = std::atoi(v.field.c_str() + br + 1);
      v.field.resize(br);
    }
    values.push_back(v);
  }
  return values;
}

class IfaceJob : public paxtest::HomeTest {
 protected:
  // QZREPORT.INI for a PDF job into folder out, with the [ReportWriter] lines given.
  void Settings(const std::string& out, const std::string& report_writer) {
    mkdir(out.c_str(), 0700);
    home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + out +
                                      "\n[ReportWriter]\n" + report_writer);
  }
  // Three pages; the handle from init(); the PDF the job left ("" on any failure).
  std::string Run(IfaceApi& api, const std::string& out, int handle) {
    EXPECT_GT(handle, 0);
    if (handle <= 0) return "";
    std::string form = paxtest::SourcePath("samples/forms/delivery_slip.frm");
    std::vector<IfaceValue> values = SampleValues();
    for (int page = 1; page <= 3; ++page) {
      EXPECT_EQ(api.KySetForm(handle, form.c_str(), 1), 0);
      for (const IfaceValue& v : values) {
        std::string text = v.field == "SLIPNO" ? v.text + std::to_string(page) : v.text;
        int r = v.repeat ? api.KysOutn(handle, v.field.c_str(), v.repeat, text.c_str())
                         : api.KysOut(handle, v.field.c_str(), text.c_str());
        EXPECT_EQ(r, 0) << v.field;
      }
      EXPECT_EQ(api.KyEndPage(handle), 0);
    }
    EXPECT_EQ(api.KyQuit(handle), 0);
    std::string file;
    if (DIR* d = opendir(out.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strstr(e->d_name, ".pdf") || std::strstr(e->d_name, ".PDF"))
          file = out + "/" + e->d_name;
      closedir(d);
    }
    return file;
  }
  // KyInit of a session of the stand-in print API library (the server inherits the override).
  static int StandinInit(IfaceApi& api) {
    setenv("PAXMERE_MODULE_OVERRIDE", SERVER_TEST_MODULES, 1);
    int h = api.KyInit();
    unsetenv("PAXMERE_MODULE_OVERRIDE");
    return h;
  }
};

// What poppler sees of a file: the text of every page and a small rendering of each.
std::string IfaceProbe(const std::string& pdf) {
  paxtest::ToolResult text = paxtest::RunTool({"pdftotext", "-layout", pdf, "-"});
  paxtest::ToolResult pages = paxtest::RunTool({"pdftoppm", "-r", "30", "-gray", pdf});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(pages.exit_code, 0);
  return text.out + "\n--\n" + pages.out;
}

// The remoteserver processes this process started and that still run.
int IfaceServerChildren() {
  int n = 0;
  std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/children");
  int pid;
  while (in >> pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    comm >> name;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), {});
    if (name == "remoteserver" && s.find(") Z") == std::string::npos) ++n;
  }
  return n;
}

TEST_F(IfaceJob, SamePagesDirectAndThroughTheServer) {
  PAXTEST_REQUIRE_TOOL("pdftoppm");
  ASSERT_NE(Printapi().module, nullptr) << dlerror();
  ASSERT_NE(Ifacelib().module, nullptr) << dlerror();

  Settings(home.Path("ref"), "");
  std::string reference = Run(Printapi(), home.Path("ref"), Printapi().KyInit());
  ASSERT_FALSE(reference.empty());
  std::string expected = IfaceProbe(reference);
  EXPECT_NE(expected.find("\f"), std::string::npos);

  struct Mode {
    const char* name;
    std::string settings;
    bool direct;  // KyInitEx(""): direct when DirectIO allows it
  } modes[] = {
      {"direct", "DirectIO=ON\n", true},
      {"server, outputs batched", "BufferIO=ON\n", false},
      {"server, each output a request", "BufferIO=OFF\n", false},
  };
  IfaceApi& api = Ifacelib();
  api.KySetModule(1);  // printapi itself
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    std::string out = home.Path(std::string("out-") + (m.direct ? "d" : m.settings.substr(9, 1)));
    Settings(out, m.settings);
    int handle = m.direct ? api.KyInitEx("") : api.KyInit();
    EXPECT_EQ(IfaceServerChildren(), m.direct ? 0 : 1);
    std::string pdf = Run(api, out, handle);
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(IfaceProbe(pdf), expected);
    EXPECT_EQ(IfaceServerChildren(), 0);  // KyQuit ended the server
  }
}

TEST_F(IfaceJob, ServerGoneFailsTheContext) {
  ASSERT_NE(Ifacelib().module, nullptr) << dlerror();
  IfaceApi& api = Ifacelib();
  Settings(home.Path("gone"), "BufferIO=OFF\n");
  api.KySetModule(1);
  int h = api.KyInit();
  ASSERT_GT(h, 0);
  EXPECT_EQ(api.KyNull(h), 0);
  // The server dies: the next request fails, and every later one at once.
  std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/children");
  int pid = 0, last = 0;
  while (in >> pid) last = pid;
  ASSERT_GT(last, 0);
  ASSERT_EQ(kill(last, SIGKILL), 0);
  EXPECT_EQ(api.KyGetStatus(h), -4971);
  EXPECT_EQ(api.KyNull(h), -4971);
  EXPECT_EQ(api.KyQuit(h), -4971);
  EXPECT_EQ(api.KyNull(h), -1);  // no such context any more
  EXPECT_EQ(IfaceServerChildren(), 0);
}

// What the server's library is called with, in order (a stand-in notes every call): the
// settings made before the session go to it after the load and before KyInit, in their fixed
// order whatever the order they were made in; batched outputs go as one replay, a "clipboard"
// text by itself after what was batched before it, and KyEndPage as the replay's final call.
TEST_F(IfaceJob, KeptSettingsAndBatchedOutputsReachTheServerInOrder) {
  ASSERT_NE(Ifacelib().module, nullptr) << dlerror();
  IfaceApi& api = Ifacelib();
  Settings(home.Path("order"), "BufferIO=ON\n");
  setenv("PAXMERE_MODULE_OVERRIDE", SERVER_TEST_MODULES, 1);  // the server inherits it
  api.KySetModule(0);  // reportrt: the stand-in
  api.KySetDocName("DOC");
  api.KySetSpoolMode(1);
  api.KySetServerName("SRV");
  api.KyNotUseServer();
  api.KySetPreviewAndSpool(2);
  api.KySetUseOrdwell(3);
  api.KySetSpoolFileName("");  // empty: not kept
  int h = api.KyInit();
  unsetenv("PAXMERE_MODULE_OVERRIDE");
  ASSERT_GT(h, 0);
  EXPECT_EQ(api.KySetForm(h, "F.FRM", 1), 0);
  EXPECT_EQ(api.KysOut(h, "A", "1"), 0);
  EXPECT_EQ(api.KysOut(h, "B", "Clipboard"), 0);
  EXPECT_EQ(api.KysOut(h, "C", "2"), 0);
  EXPECT_EQ(api.KyEndPage(h), 0);
  char log[4096] = "";
  EXPECT_EQ(api.KyGetAttribute(h, "$LOG$", "", log), 0);
  EXPECT_EQ(std::string(log),
            "KySetServerName SRV;KySetUseOrdwell 3;KySetDocName DOC;KySetSpoolMode 1;"
            "KyNotUseServer;KySetPreviewAndSpool 2;KyInit;KySetForm F.FRM 1;KysOut A=1;"
            "KysOut B=Clipboard;KysOut C=2;KyEndPage;");
  EXPECT_EQ(api.KyQuit(h), 0);
  // Kept settings go to one session only.
  h = StandinInit(api);
  ASSERT_GT(h, 0);
  EXPECT_EQ(api.KyGetAttribute(h, "$LOG$", "", log), 0);
  EXPECT_STREQ(log, "KyInit;");
  EXPECT_EQ(api.KyQuit(h), 0);
}

// The print flags of a preview longer than any fixed answer buffer come back whole: one
// character per recorded page and the zero (the server wrote them past its 4 KiB text).
TEST_F(IfaceJob, PrintFlagsOfManyPagesThroughTheServer) {
  ASSERT_NE(Ifacelib().module, nullptr) << dlerror();
  IfaceApi& api = Ifacelib();
  Settings(home.Path("flags"), "BufferIO=OFF\n");
  api.KySetModule(0);  // reportrt: the stand-in
  int h = StandinInit(api);
  ASSERT_GT(h, 0);
  for (int pages : {3, 10000}) {
    SCOPED_TRACE(pages);
    EXPECT_EQ(api.KysOut(h, "PAGES", std::to_string(pages).c_str()), 0);
    std::vector<char> flags(static_cast<size_t>(pages) + 16, 'z');
    EXPECT_EQ(api.KyGetPrintFlag(h, flags.data()), pages);
    std::string want;
    for (int i = 0; i < pages; ++i) want += i % 2 ? '0' : '1';
    EXPECT_EQ(std::string(flags.data()), want);
  }
  EXPECT_EQ(api.KyNull(h), 0);  // the server lives on
  EXPECT_EQ(api.KyQuit(h), 0);
}

// NullCheck 3 in a batched output: a text without its NUL in the room left goes as the error
// text and shows it in a message box first (here a line of the debug log), as in a request.
TEST_F(IfaceJob, BatchedOverlongTextIsReplacedAndShown) {
  ASSERT_NE(Ifacelib().module, nullptr) << dlerror();
  IfaceApi& api = Ifacelib();
  const std::string out = home.Path("nc"), log = home.Path("debug.log");
  mkdir(out.c_str(), 0700);
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=PDF\n[PDF]\nDirectory=" + out +
                                    "\n[ReportWriter]\nDirectIO=ON\nBufferIO=ON\nNullCheck=3\n"
                                    "[Debug]\nDebug=ON\nLevel=255\nOutput=File\nFileName=" + log + "\n");
  api.KySetModule(1);
  int h = api.KyInitEx("");  // direct: the records replay in this process
  ASSERT_GT(h, 0);
  EXPECT_EQ(api.KySetForm(h, paxtest::SourcePath("samples/forms/delivery_slip.frm").c_str(), 1), 0);
  const std::string endless(300000, 'x');  // its NUL lies past the record buffer's room
  EXPECT_EQ(api.KysOut(h, "SLIPNO", endless.c_str()), 0);
  EXPECT_EQ(api.KyEndPage(h), 0);
  EXPECT_EQ(api.KyQuit(h), 0);
  const std::string text = paxtest::ReadAll(log);
  EXPECT_NE(text.find("[MessageBox] ifacelib: ***** [error] string too long *****"), std::string::npos)
      << text.substr(0, 2000);
  EXPECT_EQ(text.find(endless.substr(0, 1000)), std::string::npos);  // never sent as it was
}

// The loaded form's SubForms, Records and fields as one text per entry, through api.
std::string IfaceFormContents(IfaceApi& api, int h) {
  auto text = [](const char* t) { return std::string(t ? t : "(null)"); };
  std::ostringstream out;
  FormInfo form{};
  out << "form " << api.KyGetFormInfo(h, &form) << " " << form.Size << " " << form.Title << "\n";
  std::vector<SubFormInfo> subs(16);
  int n = api.KyGetSubFormName(h, subs.data());
  out << "subforms " << n << "\n";
  for (int i = 0; i < n && i < 16; ++i) {
    const SubFormInfo& s = subs[static_cast<size_t>(i)];
    out << text(s.Name) << "|" << text(s.LinkName) << "|" << s.Width << "x" << s.Height << "\n";
    std::vector<RecordInfo> recs(16);
    int r = api.KyGetRecordInfo(h, s.Name, recs.data());
    out << " records " << r << "\n";
    for (int k = 0; k < r && k < 16; ++k) {
      const RecordInfo& c = recs[static_cast<size_t>(k)];
      out << " " << text(c.Name) << "|" << c.Flags << "|" << c.Width << "x" << c.Height << "|"
          << c.Owner << "\n";
    }
  }
  std::vector<FieldInfo> fields(256);
  std::vector<RecordInfo> none(4);
  out << "records of nosuch " << api.KyGetRecordInfo(h, "nosuch", none.data()) << "\n";
  out << "fields of detail/line " << api.KyGetFieldInfo(h, "detail", "line", fields.data())
      << "\n";
  int f = api.KyGetFieldInfo(h, nullptr, nullptr, fields.data());
  out << "fields " << f << "\n";
  for (int i = 0; i < f && i < 256; ++i) {
    const FieldInfo& x = fields[static_cast<size_t>(i)];
    out << text(x.Name) << "|" << x.Flg << "," << x.Flg2 << "," << x.RpCnt << "," << x.RpID << ","
        << x.Keta << "," << x.Typ << "," << x.Kind << "|" << text(x.LinkField) << "|"
        << text(x.Rec) << "|" << text(x.Calc) << "|" << text(x.Edit) << "|" << text(x.Hdr) << "|"
        << text(x.Com) << "\n";
  }
  return out.str();
}

// The form's contents read through the server are what printapi itself answers: the names
// and texts of every SubForm, Record and field arrive as texts of this process, not as
// addresses inside the server's.
TEST_F(IfaceJob, FormContentsThroughTheServerAreThoseOfPrintapi) {
  ASSERT_NE(Printapi().module, nullptr) << dlerror();
  ASSERT_NE(Ifacelib().module, nullptr) << dlerror();
  const std::string form = paxtest::SourcePath("testing/forms/all_items.frm");
  Settings(home.Path("info"), "BufferIO=OFF\n");
  int h = Printapi().KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(Printapi().KySetForm(h, form.c_str(), 1), 0);
  const std::string expected = IfaceFormContents(Printapi(), h);
  EXPECT_EQ(Printapi().KyQuit(h), 0);
  EXPECT_NE(expected.find("subforms 1\ndetail|"), std::string::npos) << expected;
  EXPECT_NE(expected.find(" records 1\n line|"), std::string::npos) << expected;

  IfaceApi& api = Ifacelib();
  api.KySetModule(1);
  h = api.KyInit();
  ASSERT_GT(h, 0);
  ASSERT_EQ(api.KySetForm(h, form.c_str(), 1), 0);
  EXPECT_EQ(IfaceFormContents(api, h), expected);
  // Entries read before stay readable after the next call, as printapi's do.
  std::vector<FieldInfo> all(16), detail(16);
  ASSERT_EQ(api.KyGetFieldInfo(h, nullptr, nullptr, all.data()), 4);
  EXPECT_EQ(api.KyGetFieldInfo(h, nullptr, nullptr, detail.data()), 4);
  EXPECT_STREQ(all[0].Name, "CUSTOMER");
  EXPECT_STREQ(all[0].LinkField, "CUSTOMER2");
  EXPECT_EQ(api.KyQuit(h), 0);
}

TEST(IfaceCalls, TerminalServicesTestNames) {
  ASSERT_NE(Ifacelib().module, nullptr) << dlerror();
  char buffer[64];
  std::memset(buffer, 'z', sizeof buffer);
  short count = 0;
  EXPECT_EQ(Ifacelib().KyEnumPrintersTS(buffer, sizeof buffer, &count, -5151), 0);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(std::string(buffer, 24), std::string("aaa\0bbb\0ccc\0ddd\0eee\0fff\0", 24));
  EXPECT_EQ(Ifacelib().KyEnumPrintersTS(buffer, 10, &count, -5151), -1);  // no room
  EXPECT_EQ(Ifacelib().KyGetStatus(12345), -1);
}

}  // namespace
