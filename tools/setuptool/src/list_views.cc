// Version rows (the loader's version query) and form-file rows (the form's Page line).
#include "setuptool/list_views.h"

#include <algorithm>

#include "platform/module.h"
#include "platform/paths.h"
#include "platform/sjis.h"
#include "setuptool/form_page.h"
#include "setuptool/settings_store.h"

namespace setuptool {
namespace {

// Shown when the file exists but yields no version text; AddModule compares it with the expected
// version like a real one.
constexpr const char* kNoVersion = "?.??";
constexpr const char* kNoFile =  // ﾌｧｲﾙが存在しません
    "\xCC\xA7\xB2\xD9\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1";

}  // namespace

// Tries the name as a path first, then just its base name in the home directory, ignoring case.
// The second result is returned untested, so GetFileVersion checks existence again.
std::string ResolveModule(const std::string& name) {
  std::string local = plat::WinPathToLocal(name);
  if (plat::FileExists(local)) return local;
  return plat::FindNoCase(plat::JoinPath(plat::HomeDir(), plat::BaseName(local)));
}

std::string GetFileVersion(const std::string& name) {
  std::string path = ResolveModule(name);
  if (!plat::FileExists(path)) return kNoFile;
  std::string v = plat::FileVersionOf(path);
  return v.empty() ? kNoVersion : v;
}

void VersionList::AddModule(const std::string& name, const std::string& expected) {
  VersionRow row;
  row.caption = plat::BaseName(ResolveModule(name));
  row.expected = expected;
  row.found = GetFileVersion(name);
  // An empty expected version turns the warning off, even for a missing file.
  row.warning = !expected.empty() && !SameText(expected, row.found);
  rows_.push_back(row);
}

void VersionList::SortByColumn(int column) {
  // A new column starts ascending, and the flip at the end reverses the next sort of the same
  // column: after column 0, calls with 1, 1, 0 sort up, down, up.
  if (column != last_column_) ascending_ = true;
  auto key = [column](const VersionRow& r) -> const std::string& {
    return column == 0 ? r.caption : column == 1 ? r.expected : r.found;
  };
  bool up = ascending_;
  std::stable_sort(rows_.begin(), rows_.end(), [&](const VersionRow& a, const VersionRow& b) {
    int c = plat::SjisCompareNoCase(key(a), key(b));
    return up ? c < 0 : c > 0;
  });
  last_column_ = column;
  ascending_ = !ascending_;
}

std::string TrayCodeName(int code) {
  switch (code) {
    case -1: return "\x8E\xE8\x8D\xB7\x82\xB5";  // 手差し
    case 1: case 2: case 3: case 4: case 5:
      return "\xC4\xDA\xB2" + std::to_string(code);  // ﾄﾚｲn
    case 6: return "\xCF\xD9\xC1\xCC\xA8\xB0\xC0\xDE\xB0";  // ﾏﾙﾁﾌｨｰﾀﾞｰ
    default: return "\x91\x49\x91\xF0\x82\xC8\x82\xB5";  // 選択なし
  }
}

bool FormList::AddFormFile(const std::string& path) {
  for (const FormRow& r : rows_)
    if (SameText(r.path, path)) {
      count_ = rows_.size();
      return true;
    }
  // The row goes in before the file is read, so an unreadable file stays listed with blank columns
  // although the call returns false.
  rows_.push_back({path, "", "", "", false});
  count_ = rows_.size();
  std::optional<FormPageInfo> info = ReadFormPageInfo(path);
  if (!info) return false;
  FormRow& row = rows_.back();
  row.name = info->name;
  row.kana = info->kana;
  row.tray = TrayCodeName(info->tray);
  return true;
}

void FormList::DeleteSelected() {
  // Runs from the end because erase shifts later rows down: with rows 1 and 2 of three selected,
  // it erases 2, then 1.
  for (size_t i = rows_.size(); i-- > 0;)
    if (rows_[i].selected) rows_.erase(rows_.begin() + static_cast<long>(i));
  count_ = rows_.size();
}

void FormList::ClearAll() {
  rows_.clear();
  count_ = 0;
}

void FormList::ReloadAll() {
  std::vector<std::string> paths;
  // Paths are copied out first since clear() destroys the rows; the rebuilt rows come back
  // unselected.
  for (const FormRow& r : rows_) paths.push_back(r.path);
  rows_.clear();
  for (const std::string& p : paths) AddFormFile(p);
  count_ = rows_.size();
}

}  // namespace setuptool
