// Test prints and print-position adjustment of form files: the form's Page line (read, and
// rewritten with a new tray), the test-print and write sessions through the print API, and
// the two pages' button actions (one form, and a list of forms in one session).
//
// A test never touches the form or its adjustment: it prints a copy under another base name
// in a private folder (with the form's stored adjustment copied beside it), so the shift the
// back-end stores goes to the copy and is removed with it.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setuptool/qzr_comp.h"

namespace setuptool {

constexpr size_t kPageLineBuffer = 2048;
constexpr size_t kTokenExamined = 521;
constexpr int kPageFields = 25;

// Messages go through one sink (the window shows them as error boxes).
using MessageSink = std::function<void(const std::string& text)>;

// Whether the line's first blank-separated token is exactly "Page".
bool IsPageLine(std::string_view line);
// The tokens after "Page", numbered from 0, unquoted; at most max tokens.
std::vector<std::string> PageTokens(std::string_view line, size_t max = 64);
// The Page line in its fixed layout, with CR LF; fields beyond those given take their
// defaults (open points: 0, strings: empty). nullopt when an integer field is no number.
std::optional<std::string> FormatPageLine(const std::vector<std::string>& fields);

struct FormPageInfo {
  int tray = 0;
  std::string name, kana;
};
// The first Page line's tray (field 3), form name (8) and kana (9); zero and empty without a
// Page line. nullopt when the file cannot be read or the tray is not a number.
std::optional<FormPageInfo> ReadFormPageInfo(const std::string& form);

// Tray values between the tray lists and field 3.
int TrayValueWritten(int edition_mode, int index, int current);
int TrayIndexShown(int edition_mode, int tray);  // -1: none
// Millimetres as whole tenths, cut toward zero (1.25 -> 12, -0.05 -> 0).
int ShiftTenths(double mm);

// Writes out (the form with every Page line's tray set) and, with write, backs the form up to
// ".~RM" and puts the rewritten form in its place. tray_index: the tray list's entry (-1 none).
// False after a message.
bool RewriteFormTray(const std::string& form, const std::string& out, int edition_mode,
                     int tray_index, bool write, const MessageSink& message);

struct Destination {
  std::string kind;  // the printer kind key
  std::string name;  // port or printer; "" the default
};

// One print session: a test page of the form with the shift, or the shift stored (write).
void TestPrintForm(QzrComp& api, const std::string& form, const Destination& to, int h, int v,
                   bool test, const MessageSink& message);

// The adjustment page's buttons (test = "ﾃｽﾄ印刷", else "書き込み").
struct AdjustRequest {
  std::string form;
  int tray_index = -1;
  double h_mm = 0, v_mm = 0;
  int edition_mode = 0;
};
void AdjustButton(QzrComp& api, const AdjustRequest& r, const Destination& to, bool test,
                  const MessageSink& message);
// The lump page's buttons over a list of forms, in one print session.
void LumpButton(QzrComp& api, const std::vector<std::string>& forms, int tray_index, double h_mm,
                double v_mm, int edition_mode, const Destination& to, bool test,
                const MessageSink& message);

// The copy a test prints: a private folder holding the form under another base name, with
// the form's stored adjustment beside it; removed, adjustment and all, when it goes.
class TestCopy {
 public:
  explicit TestCopy(const std::string& form);
  ~TestCopy();
  TestCopy(const TestCopy&) = delete;
  TestCopy& operator=(const TestCopy&) = delete;
  const std::string& path() const { return path_; }  // empty when the folder failed

 private:
  std::string dir_, path_, common_file_, common_section_;
};

}  // namespace setuptool
