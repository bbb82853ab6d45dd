// The PPD reader beside libcups's own PPD functions (ppdOpenFile, ppdFindOption,
// ppdFindChoice) on the PPD files the system ships that cupstestppd accepts, and on a small
// PPD of our own with groups, UIs outside groups, translations, defaults and order
// dependencies: the same options with the same UI types, the same choices in the same order
// with the same translations, the same defaults, the same order dependencies.
//
// libcups is linked into this test only; its PPD functions are deprecated, so the warning is
// silenced here.
#define _PPD_DEPRECATED
#define _CUPS_DEPRECATED
#include <cups/ppd.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../ppd_test_util.h"
#include "pswriter/ppd_reader.h"
#include "testing/temp_home.h"
#include "testing/tools.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// What one reader makes of an option.
struct Option {
  std::string ui;                           // "PickOne", "PickMany", "Boolean"
  std::vector<std::string> choices, texts;  // texts: "" where the file gives no translation
  std::string defchoice;
  bool hasOrder = false;
  double order = 0;
  std::string section;
};
using Options = std::map<std::string, Option>;

std::string S(const char* s) { return s ? s : ""; }

// A translation as libcups keeps it: cut at 40 bytes (PPD_MAX_TEXT 81 for choice texts).
std::string Trim(std::string s) {
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.pop_back();
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return s.substr(b);
}

// A translation's hex substrings ("<3A>" for a colon) decoded, as libcups keeps them; this
// reader hands translations on as the file writes them.
std::string Unhex(const std::string& s) {
  std::string out;
  bool hex = false;
  int nibbles = 0, v = 0;
  for (char c : s) {
    if (!hex && c == '<') {
      hex = true;
      nibbles = v = 0;
    } else if (hex && c == '>') {
      hex = false;
    } else if (hex && isxdigit(static_cast<unsigned char>(c))) {
      v = v * 16 + (isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(c) - 'a' + 10));
      if (++nibbles == 2) {
        out += static_cast<char>(v);
        nibbles = v = 0;
      }
    } else if (!hex) {
      out += c;
    }
  }
  return out;
}

// Our reader: every group, UI and key, defaults and order dependencies.
Options OursOf(const std::string& folder, const std::string& name, std::string* err) {
  Options out;
  pstest::CaptureLog();
  if (ps::PPDInit(folder.c_str(), name.c_str()) != 0) {
    *err = pstest::CapturedLog() + "PPDInit failed";
    return out;
  }
  ps::PpdRequest* req = ps::PPDCreate(ps::kPpdRequest, ps::kPpdGroupNames, "*", nullptr,
                                      ps::kPpdUiNames, "*", nullptr, ps::kPpdKeyNames, "*", nullptr,
                                      ps::kPpdFlags, ps::kPpdKeepValues, ps::kPpdEnd);
  if (!req || ps::PPDParse(req) != 0) {
    *err = pstest::CapturedLog() + "PPDParse failed";
    if (req) ps::PPDFree(req);
    return out;
  }
  auto addUi = [&](const ps::PpdUi* u) {
    // The empty entry that ends an "all" list, or the request's own "*" when none was read.
    if (!u->name || !u->name[0] || u->name[0] == '*') return;
    Option& o = out[u->name];
    o.ui = Trim(S(u->type));
    for (const ps::PpdKey* k = u->options; k; k = k->next) {
      if (!k->keyword || S(k->keyword) != u->name || !k->option) continue;
      o.choices.push_back(k->option);
      o.texts.push_back(Unhex(Trim(S(k->optionTranslation))));
    }
  };
  for (const ps::PpdGroup* g = req->groups; g; g = g->next)
    for (const ps::PpdUi* u = g->uis; u; u = u->next) addUi(u);
  for (const ps::PpdUi* u = req->uis; u; u = u->next) addUi(u);
  for (const ps::PpdDefault* d = req->defaults; d; d = d->next) {
    if (!d->name) continue;
    auto it = out.find(d->name);
    if (it != out.end() && it->second.defchoice.empty()) it->second.defchoice = Trim(S(d->value));
  }
  for (const ps::PpdOrderDep* d = req->orderDeps; d; d = d->next) {
    if (!d->keyword) continue;
    auto it = out.find(d->keyword);
    if (it == out.end() || it->second.hasOrder) continue;
    it->second.hasOrder = true;
    it->second.order = atof(S(d->order).c_str());
    it->second.section = S(d->section);
  }
  ps::PPDFree(req);
  *err = pstest::CapturedLog();
  return out;
}

const char* UiName(ppd_ui_t ui) {
  return ui == PPD_UI_BOOLEAN ? "Boolean" : ui == PPD_UI_PICKMANY ? "PickMany" : "PickOne";
}
const char* SectionName(ppd_section_t s) {
  switch (s) {
    case PPD_ORDER_EXIT:
      return "ExitServer";
    case PPD_ORDER_JCL:
      return "JCLSetup";
    case PPD_ORDER_DOCUMENT:
      return "DocumentSetup";
    case PPD_ORDER_PAGE:
      return "PageSetup";
    case PPD_ORDER_PROLOG:
      return "Prolog";
    default:
      return "AnySetup";
  }
}

// The names of the file's "JCLOpenUI" blocks: JCL options, which this reader takes for
// plain keys (it reads "OpenUI" blocks only).
std::vector<std::string> JclUis(const std::string& path) {
  std::vector<std::string> names;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return names;
  char line[1024];
  while (fgets(line, sizeof line, f)) {
    const char* p = strstr(line, "*JCLOpenUI");
    if (p != line) continue;
    p = strchr(p + 10, '*');
    if (!p) continue;
    std::string n;
    for (++p; *p && *p != '/' && *p != ':' && *p != ' ' && *p != '\t'; ++p) n += *p;
    names.push_back(n);
  }
  fclose(f);
  return names;
}

// libcups: every option of every group and subgroup but the JCL blocks; the choice it adds
// for a custom size ("Custom", from "*CustomPageSize") is not in the UI block and is left
// out.
Options CupsOf(ppd_file_t* ppd, const std::vector<std::string>& jcl) {
  Options out;
  auto add = [&](ppd_group_t* g, auto&& self) -> void {
    for (int i = 0; i < g->num_options; ++i) {
      ppd_option_t* o = &g->options[i];
      if (std::find(jcl.begin(), jcl.end(), o->keyword) != jcl.end()) continue;
      Option& x = out[o->keyword];
      x.ui = UiName(o->ui);
      x.defchoice = o->defchoice;
      for (int c = 0; c < o->num_choices; ++c) {
        if (!strcmp(o->choices[c].choice, "Custom") &&
            (ppdFindCustomOption(ppd, o->keyword) ||
             (!strcmp(o->keyword, "PageRegion") && ppdFindCustomOption(ppd, "PageSize"))))
          continue;
        x.choices.push_back(o->choices[c].choice);
        x.texts.push_back(o->choices[c].text);
      }
      x.order = o->order;
      x.section = SectionName(o->section);
    }
    for (int s = 0; s < g->num_subgroups; ++s) self(&g->subgroups[s], self);
  };
  for (int i = 0; i < ppd->num_groups; ++i) add(&ppd->groups[i], add);
  return out;
}

// The file's options compared; failures name the file and the option. Returns the number of
// options compared.
size_t Compare(const std::string& path, const std::string& folder, const std::string& name) {
  SCOPED_TRACE(path);
  ppd_file_t* ppd = ppdOpenFile(path.c_str());
  if (!ppd) {
    ADD_FAILURE() << ppdErrorString(ppdLastError(nullptr));
    return 0;
  }
  std::string err;
  Options ours = OursOf(folder, name, &err);
  Options cups = CupsOf(ppd, JclUis(path));
  EXPECT_EQ(ours.size(), cups.size()) << err;
  for (const auto& [keyword, c] : cups) {
    SCOPED_TRACE(keyword);
    auto it = ours.find(keyword);
    if (it == ours.end()) {
      ADD_FAILURE() << "option missing in our tree";
      continue;
    }
    const Option& o = it->second;
    EXPECT_EQ(o.ui, c.ui);
    EXPECT_EQ(o.choices, c.choices);
    // libcups cuts translations at its text size (PPD_MAX_TEXT - 1 bytes).
    EXPECT_EQ(o.texts.size(), c.texts.size());
    for (size_t i = 0; i < o.texts.size() && i < c.texts.size(); ++i)
      if (!o.texts[i].empty()) {  // else libcups makes its own ("Yes", "No" of a Boolean)
        EXPECT_EQ(o.texts[i].substr(0, PPD_MAX_TEXT - 1), c.texts[i]) << o.choices[i];
      }
    EXPECT_EQ(o.defchoice, c.defchoice);
    if (o.hasOrder) {
      EXPECT_DOUBLE_EQ(o.order, c.order);
      EXPECT_EQ(o.section, c.section);
    }
    // The lookups a caller makes.
    ppd_option_t* found = ppdFindOption(ppd, keyword.c_str());
    EXPECT_NE(found, nullptr);
    if (!found) continue;
    for (const std::string& choice : o.choices)
      EXPECT_NE(ppdFindChoice(found, choice.c_str()), nullptr) << choice;
    if (!o.defchoice.empty()) {
      EXPECT_NE(ppdFindChoice(found, o.defchoice.c_str()), nullptr);
    }
  }
  ppdClose(ppd);
  return cups.size();
}

void Collect(const std::string& dir, std::vector<std::string>* out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name, p = dir + "/" + n;
    if (n == "." || n == "..") continue;
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Collect(p, out);
    } else if (S_ISREG(st.st_mode) && n.size() > 4 &&
               strcasecmp(n.c_str() + n.size() - 4, ".ppd") == 0) {
      out->push_back(p);
    }
  }
  closedir(d);
}

// The PPD files the system ships (uncompressed; our reader reads plain files) that
// cupstestppd accepts.
std::vector<std::string> SystemPpds() {
  std::vector<std::string> all, ok;
  for (const char* dir : {"/usr/share/ppd", "/usr/share/cups/model", "/usr/share/ghostscript"})
    Collect(dir, &all);
  for (const std::string& p : all)
    if (paxtest::RunTool({"cupstestppd", "-q", p}).exit_code == 0) ok.push_back(p);
  return ok;
}

TEST(PpdAgainstCups, SystemPpds) {
  PAXTEST_REQUIRE_TOOL("cupstestppd");
  std::vector<std::string> files = SystemPpds();
  if (files.empty()) GTEST_SKIP() << "no PPD file that cupstestppd accepts";
  size_t compared = 0;
  for (const std::string& p : files) {
    size_t slash = p.rfind('/');
    compared += Compare(p, p.substr(0, slash), p.substr(slash + 1));
  }
  EXPECT_GT(compared, 0u) << "no option of these files was compared";
}

// Our own file: groups, a UI outside any group, a PickMany and a Boolean, translations with
// colons and hex, a default given before its UI, order dependencies in and out of the UI,
// a query, a multi-line value.
TEST(PpdAgainstCups, OwnPpd) {
  paxtest::TempHome home;
  std::string text =
      "*PPD-Adobe: \"4.3\"\n"
      "*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n*PCFileName: \"OWN.PPD\"\n*Manufacturer: \"Own\"\n"
      "*Product: \"(Own)\"\n*ModelName: \"Own Printer\"\n*ShortNickName: \"Own Printer\"\n"
      "*NickName: \"Own Printer\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
      "*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
      "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
      "*DefaultResolution: 600dpi\n"
      "*DefaultDuplex: None\n"
      "*OpenGroup: General/General Settings\n"
      "*OpenUI *PageSize/Media Size: PickOne\n"
      "*OrderDependency: 10 AnySetup *PageSize\n"
      "*DefaultPageSize: A4\n"
      "*PageSize A4/A4 210 x 297 mm: \"<</PageSize[595 842]>>setpagedevice\"\n"
      "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
      "*PageSize B5/JIS B5: \"<</PageSize[516 729]\n>>setpagedevice\"\n"
      "*End\n"
      "*?PageSize: \"save currentpagedevice /PageSize get == restore\"\n*End\n"
      "*CloseUI: *PageSize\n"
      "*OpenUI *PageRegion: PickOne\n"
      "*OrderDependency: 10 AnySetup *PageRegion\n"
      "*DefaultPageRegion: A4\n"
      "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
      "*PageRegion Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
      "*PageRegion B5/JIS B5: \"<</PageSize[516 729]>>setpagedevice\"\n"
      "*CloseUI: *PageRegion\n"
      "*DefaultImageableArea: A4\n"
      "*ImageableArea A4/A4: \"18 18 577 824\"\n*ImageableArea Letter/US Letter: \"18 18 594 "
      "774\"\n"
      "*ImageableArea B5/JIS B5: \"18 18 498 711\"\n"
      "*DefaultPaperDimension: A4\n"
      "*PaperDimension A4/A4: \"595 842\"\n*PaperDimension Letter/US Letter: \"612 792\"\n"
      "*PaperDimension B5/JIS B5: \"516 729\"\n"
      "*OpenUI *Duplex/Two-Sided: PickOne\n"
      "*OrderDependency: 20 DocumentSetup *Duplex\n"
      "*Duplex None/Off: \"<</Duplex false>>setpagedevice\"\n"
      "*Duplex DuplexNoTumble/Long Edge: \"<</Duplex true/Tumble false>>setpagedevice\"\n"
      "*Duplex DuplexTumble/Short Edge: \"<</Duplex true/Tumble true>>setpagedevice\"\n"
      "*CloseUI: *Duplex\n"
      "*CloseGroup: General\n"
      "*OpenGroup: Finishing/Finishing: Staple and Punch\n"
      "*OpenUI *Staple/Staple: PickMany\n"
      "*OrderDependency: 30.5 PageSetup *Staple\n"
      "*DefaultStaple: None\n"
      "*Staple None/No Staple: \"\"\n"
      "*Staple TopLeft/Top Left: \"1 dict dup /Staple 1 put setpagedevice\"\n"
      "*Staple Dual/Two Staples<3A> Top: \"2 dict dup /Staple 2 put setpagedevice\"\n"
      "*CloseUI: *Staple\n"
      "*OpenUI *Collate/Collate: Boolean\n"
      "*OrderDependency: 40 AnySetup *Collate\n"
      "*DefaultCollate: True\n"
      "*Collate True/On: \"<</Collate true>>setpagedevice\"\n"
      "*Collate False/Off: \"<</Collate false>>setpagedevice\"\n"
      "*CloseUI: *Collate\n"
      "*CloseGroup: Finishing\n"
      "*OpenUI *Resolution/Resolution: PickOne\n"
      "*OrderDependency: 5 Prolog *Resolution\n"
      "*Resolution 300dpi/300 dpi: \"<</HWResolution[300 300]>>setpagedevice\"\n"
      "*Resolution 600dpi/600 dpi: \"<</HWResolution[600 600]>>setpagedevice\"\n"
      "*CloseUI: *Resolution\n"
      "*DefaultFont: Courier\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n";
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  home.WriteFile("own.ppd", crlf);
  ASSERT_EQ(paxtest::RunTool({"cupstestppd", "-q", "-W", "none", home.Path("own.ppd")}).exit_code,
            0)
      << paxtest::RunTool({"cupstestppd", home.Path("own.ppd")}).out;
  EXPECT_EQ(Compare(home.Path("own.ppd"), home.dir(), "own.ppd"), 6u);
}

}  // namespace
