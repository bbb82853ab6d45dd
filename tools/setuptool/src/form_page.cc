// The Page line of a form file, and the test print and adjustment built on it.
//
// The line is read in a buffer of 2048 bytes (the rest of a longer line is skipped for
// reading; a rewrite copies every other line whole). Tokens: blanks are skipped, a byte below
// 32 ends the line, a token runs to the next blank outside double quotes and is unquoted
// ("" is empty, a doubled quote is one quote, other quotes are dropped; 521 bytes at most).
#include "setuptool/form_page.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sjis.h"
#include "platform/tempfile.h"
#include "setuptool/settings_store.h"

namespace setuptool {
namespace {

namespace fs = std::filesystem;

bool IsStringField(int i) { return i == 8 || i == 9 || i == 13 || i == 21; }

// Defaults of fields a short line lacks: those the form reader gives, the open points 0.
std::string FieldDefault(int i) {
  switch (i) {
    case 15: return "1";
    case 18: return "3810";
    case 24: return "-1";
    default: return IsStringField(i) ? "" : "0";
  }
}

std::string Unquote(std::string_view token) {
  token = token.substr(0, std::min(token.size(), kTokenExamined));
  if (token == "\"\"") return "";
  std::string out;
  for (size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '"') {
      out.push_back(token[i]);
    } else if (i + 1 < token.size() && token[i + 1] == '"') {
      out.push_back('"');
      ++i;
    }
  }
  return out;
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}


bool ReadAll(const std::string& path, std::string* out) {
  return plat::ReadRegularFile(path.c_str(), out);
}

std::vector<std::string_view> Lines(const std::string& text) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string::npos ? text.size() : nl;
    size_t cut = end > at && text[end - 1] == '\r' ? end - 1 : end;
    lines.emplace_back(text.data() + at, cut - at);
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  return lines;
}

// A message: its fixed text (written here in UTF-8) in Shift-JIS, then bytes of the user's
// (a path) as they are.
void Say(const MessageSink& message, const char* text, const std::string& tail = "") {
  message(plat::Utf8ToSjis(text) + tail);
}

}  // namespace

bool IsPageLine(std::string_view line) {
  line = line.substr(0, std::min(line.size(), kPageLineBuffer - 1));
  size_t a = line.find_first_not_of(' ');
  if (a == std::string_view::npos) return false;
  size_t b = line.find(' ', a);
  std::string_view first = line.substr(a, b == std::string_view::npos ? line.size() - a : b - a);
  // A tab or line end after the word ends it as well.
  while (!first.empty() && static_cast<unsigned char>(first.back()) < 32) first.remove_suffix(1);
  return first == "Page";
}

std::vector<std::string> PageTokens(std::string_view line, size_t max) {
  line = line.substr(0, std::min(line.size(), kPageLineBuffer - 1));
  line = line.substr(0, std::min(line.size(), line.find('\0')));  // the line's end, as read
  std::vector<std::string> tokens;
  size_t at = line.find_first_not_of(' ');
  if (at == std::string_view::npos) return tokens;
  at = line.find(' ', at);  // past "Page"
  while (at != std::string_view::npos && at < line.size() && tokens.size() < max) {
    while (at < line.size() && line[at] == ' ') ++at;
    // A control character where a word would begin ends the words; inside a word (a form
    // name holding a tab) it is part of it.
    if (at >= line.size() || static_cast<unsigned char>(line[at]) < 32) break;
    bool quoted = false;
    size_t start = at;
    while (at < line.size() && (quoted || line[at] != ' ')) {
      if (line[at] == '"') quoted = !quoted;
      ++at;
    }
    tokens.push_back(Unquote(line.substr(start, at - start)));
  }
  return tokens;
}

std::optional<std::string> FormatPageLine(const std::vector<std::string>& given) {
  std::vector<std::string> f(kPageFields);
  for (int i = 0; i < kPageFields; ++i)
    f[i] = i < static_cast<int>(given.size()) ? given[static_cast<size_t>(i)] : FieldDefault(i);
  long n[kPageFields] = {};
  for (int i = 0; i < kPageFields; ++i) {
    if (IsStringField(i)) continue;
    std::optional<int32_t> v = StrictInteger(f[i]);
    if (!v) return std::nullopt;
    n[i] = *v;
  }
  char head[160];
  snprintf(head, sizeof head, " Page     %1ld    %1ld     %1ld       %1ld  %6ld  %6ld       %2ld        %2ld     ",
           n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
  std::string out = head;
  out += Quoted(f[8]) + " " + Quoted(f[9]);
  out += "  " + std::to_string(n[10]) + "  " + std::to_string(n[11]) + " " + std::to_string(n[12]);
  out += " " + Quoted(f[13]);
  for (int i = 14; i <= 20; ++i) out += " " + std::to_string(n[i]);
  out += " " + Quoted(f[21]);
  for (int i = 22; i <= 24; ++i) out += " " + std::to_string(n[i]);
  return out + "\r\n";
}

std::optional<FormPageInfo> ReadFormPageInfo(const std::string& form) {
  std::string text;
  if (!ReadAll(form, &text)) return std::nullopt;
  FormPageInfo info;
  for (std::string_view line : Lines(text)) {
    if (!IsPageLine(line)) continue;
    std::vector<std::string> t = PageTokens(line, 15);
    auto number = [&](size_t i, int* out) {
      if (i >= t.size()) return true;
      std::optional<int32_t> v = StrictInteger(t[i]);
      if (!v) return false;
      *out = *v;
      return true;
    };
    // Only the tray is a number the page needs; the shifts (4, 5) are the back-end's.
    if (!number(3, &info.tray)) return std::nullopt;
    if (t.size() > 8) info.name = t[8];
    if (t.size() > 9) info.kana = t[9];
    break;
  }
  return info;
}

int TrayValueWritten(int edition_mode, int index, int current) {
  if (edition_mode == 1) {
    if (index == 6) return -1;
    if (index == 7) return 6;
    return index;
  }
  return index == 5 ? current : index;
}

int TrayIndexShown(int edition_mode, int tray) {
  if (edition_mode == 1) {
    if (tray >= 0 && tray <= 5) return tray;
    return tray == 6 ? 7 : 6;
  }
  // Edition mode 2 lists eight trays, so 6 and 7 are entries of their own: shown as none,
  // a write of the shift alone would set the form's tray to -1. Elsewhere the list ends at
  // entry 4; a tray of 5 still keeps index 5, which writes the form's own tray back.
  int last = edition_mode == 2 ? 7 : 5;
  return tray >= 0 && tray <= last ? tray : -1;
}

int ShiftTenths(double mm) { return static_cast<int>(std::trunc(mm * 10 + (mm >= 0 ? 1e-9 : -1e-9))); }

bool RewriteFormTray(const std::string& form, const std::string& out, int edition_mode,
                     int tray_index, bool write, const MessageSink& message) {
  std::string text;
  if (!ReadAll(form, &text)) {
    Say(message, "様式ﾌｧｲﾙの更新に失敗しました。");
    return false;
  }
  std::string rewritten;
  for (std::string_view line : Lines(text)) {
    if (!IsPageLine(line)) {
      rewritten.append(line);
      rewritten += "\r\n";
      continue;
    }
    std::vector<std::string> fields = PageTokens(line);
    std::optional<int32_t> current =
        fields.size() > 3 ? StrictInteger(fields[3]) : std::optional<int32_t>(0);
    if (!current) {
      Say(message, "様式ﾌｧｲﾙの更新に失敗しました。");
      return false;
    }
    if (fields.size() < 4) fields.resize(4, "0");
    fields[3] = std::to_string(TrayValueWritten(edition_mode, tray_index, *current));
    std::optional<std::string> page = FormatPageLine(fields);
    if (!page) {
      Say(message, "様式ﾌｧｲﾙの更新に失敗しました。");
      return false;
    }
    rewritten += *page;
  }
  struct stat st{};
  int mode = stat(form.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : 0644;
  if (!plat::WriteFileAtomic(out, rewritten, mode)) {
    Say(message, "様式ﾌｧｲﾙの更新に失敗しました。");
    return false;
  }
  if (!write) return true;
  std::string backup = WithExtension(form, ".~RM");
  if (!plat::WriteFileAtomic(backup, text, mode)) {
    Say(message, "様式ﾌｧｲﾙのﾊﾞｯｸｱｯﾌﾟに失敗しました。(", backup + ")");
    return false;
  }
  // Replaced whole: a reader sees the old form or the new one, never half of it.
  if (!plat::WriteFileAtomic(form, rewritten, mode)) {
    Say(message, "様式ﾌｧｲﾙのｺﾋﾟｰに失敗しました。(", out + ")");
    return false;
  }
  return true;
}

void TestPrintForm(QzrComp& api, const std::string& form, const Destination& to, int h, int v,
                   bool test, const MessageSink& message) {
  int handle = api.KyInit();
  if (handle < 0) {
    Say(message, "ﾗｲﾌﾞﾗﾘ初期化ｴﾗｰ。(", std::to_string(handle) + ")");
    return;
  }
  if (api.KySetPrinter(handle, to.kind.c_str(), to.name.c_str()) == 0) {
    if (test) {
      api.KyPreviewStartPage(handle);
      int r = api.KySetForm(handle, form.c_str(), 0);
      if (r != 0) {
        Say(message, "様式ﾌｧｲﾙ読み込みｴﾗｰ(", std::to_string(r) + ")");
      } else {
        api.KyAdjustm(handle, form.c_str(), h, v);
        api.KyTest(handle);
      }
      api.KyPreviewEndPage(handle);
    } else {
      api.KyEnablePreview(handle, 0, -1);
      api.KyAdjustm(handle, form.c_str(), h, v);
    }
  }
  api.KyQuit(handle);
}

TestCopy::TestCopy(const std::string& form) {
  std::string pattern = plat::TempDir() + "/paxtest-XXXXXX";
  if (!mkdtemp(pattern.data())) return;  // 0700
  dir_ = pattern;
  std::string base = plat::BaseName(form);
  size_t dot = base.rfind('.');
  std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : base.substr(dot);
  // Another base name, so neither a ".ADJ" beside it nor a common file's section is the form's.
  path_ = dir_ + "/" + stem + "~TEST" + ext;
  int method = plat::GetProfileInt(kMainIni, "Printer", "PrintAdjustMethod", 0);
  std::string adj = WithExtension(form, ".ADJ");
  std::error_code ec;
  if (method == 1 && fs::exists(adj)) fs::copy_file(adj, WithExtension(path_, ".ADJ"), ec);
  if (method == 2) {
    common_file_ = plat::ProfileString(kMainIni, "Printer", "PrintAdjustFile");
    bool full = plat::GetProfileInt(kMainIni, "Printer", "PrintAdjustFullPath", 0) == 1;
    std::string from = full ? form : base;
    common_section_ = full ? path_ : plat::BaseName(path_);
    if (!common_file_.empty()) {
      for (const char* k : {"X", "Y"}) {
        std::optional<std::string> v = plat::ProfileValue(common_file_, from, k);
        if (v) plat::WriteProfileStr(common_file_.c_str(), common_section_.c_str(), k, v->c_str());
      }
    }
  }
}

TestCopy::~TestCopy() {
  if (!common_file_.empty() && plat::ProfileHasSection(common_file_, common_section_))
    plat::WriteProfileStr(common_file_.c_str(), common_section_.c_str(), nullptr, nullptr);
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

void AdjustButton(QzrComp& api, const AdjustRequest& r, const Destination& to, bool test,
                  const MessageSink& message) {
  int h = ShiftTenths(r.h_mm), v = ShiftTenths(r.v_mm);
  std::string tmp = WithExtension(r.form, ".TMP");
  if (test) {
    TestCopy copy(r.form);
    if (copy.path().empty() ||
        !RewriteFormTray(r.form, copy.path(), r.edition_mode, r.tray_index, false, message))
      return;
    TestPrintForm(api, copy.path(), to, h, v, true, message);
    return;
  }
  if (RewriteFormTray(r.form, tmp, r.edition_mode, r.tray_index, true, message) &&
      (r.h_mm != 0 || r.v_mm != 0))
    TestPrintForm(api, r.form, to, h, v, false, message);
  unlink(tmp.c_str());
}

void LumpButton(QzrComp& api, const std::vector<std::string>& forms, int tray_index, double h_mm,
                double v_mm, int edition_mode, const Destination& to, bool test,
                const MessageSink& message) {
  int h = ShiftTenths(h_mm), v = ShiftTenths(v_mm);
  bool shift = h_mm != 0 || v_mm != 0;
  int handle = api.KyInit();
  if (handle > 0 && api.KySetPrinter(handle, to.kind.c_str(), to.name.c_str()) == 0) {
    if (test)
      api.KyPreviewStartPage(handle);
    else
      api.KyEnablePreview(handle, 0, -1);
    // The copies live until the session's pages are out.
    std::vector<std::unique_ptr<TestCopy>> copies;
    for (const std::string& form : forms) {
      if (test) {
        copies.push_back(std::make_unique<TestCopy>(form));
        const std::string& copy = copies.back()->path();
        if (copy.empty() || !RewriteFormTray(form, copy, edition_mode, tray_index, false, message))
          continue;
        int rc = api.KySetForm(handle, copy.c_str(), 0);
        if (rc != 0) {
          Say(message, "様式ﾌｧｲﾙ読み込みｴﾗｰ(", std::to_string(rc) + ")");
          continue;
        }
        api.KyAdjustm(handle, copy.c_str(), h, v);
        api.KyTest(handle);
      } else {
        std::string tmp = WithExtension(form, ".TMP");
        if (RewriteFormTray(form, tmp, edition_mode, tray_index, true, message) && shift)
          api.KyAdjustm(handle, form.c_str(), h, v);
        unlink(tmp.c_str());
      }
    }
    if (test) api.KyPreviewEndPage(handle);
  }
  api.KyQuit(handle);
}

}  // namespace setuptool
