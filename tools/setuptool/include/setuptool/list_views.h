// The rows of the version list and of the form-file list, apart from their widgets.
#pragma once
#include <string>
#include <vector>

namespace setuptool {

// --- the version list --------------------------------------------------------------------
struct VersionRow {
  std::string caption;   // the file name without folder
  std::string expected;  // what the settings expect (may be empty)
  std::string found;     // the file's version text, or a placeholder
  bool warning = false;  // expected and found differ
};
// The file by its own path when it exists, else in the settings folder.
std::string ResolveModule(const std::string& name);
// The file's version text through the loader; "?.??" without one, "ﾌｧｲﾙが存在しません"
// (Shift-JIS) for a file that is not there.
std::string GetFileVersion(const std::string& name);

class VersionList {
 public:
  void AddModule(const std::string& name, const std::string& expected);
  // The same column again reverses the order; another column starts ascending.
  void SortByColumn(int column);
  const std::vector<VersionRow>& rows() const { return rows_; }

 private:
  std::vector<VersionRow> rows_;
  int last_column_ = -1;
  bool ascending_ = true;
};

// --- the form-file list ------------------------------------------------------------------
// Tray names by tray code (Shift-JIS).
std::string TrayCodeName(int code);

struct FormRow {
  std::string path, name, kana, tray;
  bool selected = false;
};

class FormList {
 public:
  // A path already listed (in any letter case) is not added again. False when the file
  // cannot be read or its page line's numbers are not numbers (the row stays, path alone).
  bool AddFormFile(const std::string& path);
  void DeleteSelected();
  void ClearAll();
  void ReloadAll();
  const std::string& RowFileName(size_t row) const { return rows_[row].path; }
  size_t FileCount() const { return count_; }
  std::vector<FormRow>& rows() { return rows_; }

 private:
  std::vector<FormRow> rows_;
  size_t count_ = 0;
};

}  // namespace setuptool
