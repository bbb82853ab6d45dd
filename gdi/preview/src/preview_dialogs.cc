// The page dialogs of the preview: the page to jump to (DIALOG_5), the print range (PRINTSEL),
// the page selection by groups of 100 check boxes (DIALOG_6) and the typed page list
// (DIALOG_7, with UseNewPrint). Each is modal over the window and lives for one question.
//
// Closing the print-range dialog goes back to the preview (-1): it never prints.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/report_error.h"
#include "gdipreview/page_lists.h"
#include "platform/module.h"
#include "preview_texts.h"
#include "preview_view.h"

namespace preview {

namespace {

constexpr unsigned kErrorIcon = 0x10;
constexpr int kMsgPageRange = 456, kMsgSamePage = 457;
constexpr int kGroup = 100;  // pages per group of the selection dialog

// The buffer starts zeroed, so when the load leaves it empty the caller gets the fallback text
// instead.
std::string Message(int id, const char* fallback) {
  char buf[256] = {};
  plat::LoadModuleString(static_cast<plat::ModuleHandle>(engine::State().messages), id, buf,
                         sizeof buf);
  return buf[0] ? buf : fallback;
}

void* Parent() { return V().win ? V().win->native() : nullptr; }

}  // namespace

// Returns the page typed, or -1 when the dialog ends without a valid one. The button handler
// returns false to keep the dialog open for another try.
int RunPageNumberDialog() {
  View& v = V();
  int result = -1;
  plat::ui::Dialog d(Parent(), text::kPageNoCaption);
  d.AddEntry(101, 9);
  d.AddLabel(0, text::kPageNoText);
  d.NewRow();
  d.AddButton(1, text::kConfirm, true, false);
  d.AddButton(2, text::kCancel, false, true);
  d.on_button = [&](int id) {
    if (id != 1) return true;
    // Nine characters at most keep the value at 999999999 or below, so atoi cannot overflow an
    // int. Empty or non-numeric text gives 0, which the range test refuses.
    std::string t = d.Text(101).substr(0, 9);
    int n = atoi(t.c_str());
    if (n >= 1 && n <= v.count && n != v.shown) {
      result = n;
      return true;
    }
    std::string msg = n == v.shown ? Message(kMsgSamePage, text::kPageNoSame)
                                   : Message(kMsgPageRange, text::kPageNoRange);
    engine::ReportError(nullptr, msg.c_str(), "Paxmere Report", kErrorIcon);
    return false;
  };
  d.Run();
  return result;
}

// Returns 101 for all pages, 102 for the selected ones and -2 for the system cancel. It only
// reports the choice and leaves the page marks alone.
int RunPrintRangeDialog() {
  plat::ui::Dialog d(Parent(), text::kPrintSelCaption);
  d.AddRadio(101, text::kPrintAll, true);
  d.NewRow();
  d.AddRadio(102, text::kPrintSelected, false);
  d.NewRow();
  d.AddButton(1, text::kPrintIt, true, false);
  d.AddButton(3, text::kCancel, false, false);
  d.SetEscape(2);  // the system cancel
  d.SetChecked(101, true);
  int r = d.Run();
  if (r == 1) return d.Checked(102) ? 102 : 101;
  if (r == 2) return -2;
  return -1;  // 取消, and closing the dialog
}

int RunPageSelectDialog() {
  View& v = V();
  // Rounds up so that a partly filled last group counts: 250 pages give (250 + 99) / 100 = 3
  // groups.
  const int groups = (v.count + kGroup - 1) / kGroup;
  // Ticks are edited in this copy, so cancelling leaves v.print as it was.
  std::vector<uint8_t> work(v.print);  // index 1 .. count
  int g = 1;
  plat::ui::Dialog d(Parent(), text::kSelPageCaption);
  for (int i = 1; i <= kGroup; ++i) {
    if (i % 10 == 1) d.NewRow();
    // Box ids run from 101 to 200, just below the first button id, 201. The toggle handler relies
    // on id - 100 being the box number.
    d.AddCheck(100 + i, std::to_string(i));
  }
  d.NewRow();
  d.AddButton(201, text::kGroupBack, false, false);
  d.AddButton(202, text::kGroupOn, false, false);
  d.AddButton(301, text::kSelectAll, false, false);
  d.AddButton(302, text::kClearAll, false, false);
  d.NewRow();
  d.AddButton(1, text::kRun, true, false);
  d.AddButton(2, text::kCancel, false, true);
  // Reads g at each call, so the same box follows the group on show: box 7 is page 7 in group 1
  // and page 207 in group 3.
  auto page_of = [&](int box) { return (g - 1) * kGroup + box; };
  auto load = [&] {
    for (int i = 1; i <= kGroup; ++i) {
      int p = page_of(i);
      bool exists = p <= v.count;
      d.SetText(100 + i, exists ? std::to_string(p) : "");
      d.SetEnabled(100 + i, exists);
      d.SetChecked(100 + i, exists && work[static_cast<size_t>(p)] != 0);
    }
    d.SetEnabled(201, g > 1);
    d.SetEnabled(202, g < groups);
  };
  auto save = [&] {
    // The last group may be partial: with 250 pages, group 3 saves 250 - 200 = 50 boxes.
    int boxes = g < groups ? kGroup : v.count - kGroup * (groups - 1);
    for (int i = 1; i <= boxes; ++i) work[static_cast<size_t>(page_of(i))] = d.Checked(100 + i);
  };
  load();
  d.on_button = [&](int id) {
    switch (id) {
      case 201:
      case 202:
        // Must run before g changes, since page_of would otherwise store these ticks under another
        // group's pages.
        save();
        g += id == 201 ? -1 : 1;
        g = std::max(1, std::min(g, groups));
        load();
        return false;
      case 301:
      case 302:
        // Covers the pages of all groups, not just the one on show.
        std::fill(work.begin() + 1, work.end(), id == 301 ? 1 : 0);
        load();
        return false;
      case 1: save(); return true;
      default: return true;
    }
  };
  // A tick also shows that page in the preview.
  d.on_toggle = [&](int id) {
    int p = page_of(id - 100);
    if (p < 1 || p > v.count || p == v.shown) return;
    work[static_cast<size_t>(p)] = d.Checked(id);
    // The page being left is saved while v.shown still names it. Cancelling later discards the
    // ticks but does not return to the earlier page.
    SaveIfDirty(v.shown);
    v.shown = p;
    ReadPreviewPage(false);
  };
  if (d.Run() != 1) return -1;
  v.print = work;
  return 1;
}

int RunPageListDialog() {
  View& v = V();
  int result = -1;
  plat::ui::Dialog d(Parent(), text::kPageListCaption);
  d.AddEntry(350, 1023);
  d.NewRow();
  d.AddButton(1, text::kConfirm, true, false);
  d.AddButton(2, text::kCancel, false, true);
  d.on_button = [&](int id) {
    if (id != 1) return true;
    std::vector<int> pages;
    if (ParsePageList(d.Text(350).substr(0, 1023), v.count, &pages) == 0) {
      engine::ReportError(nullptr, text::kPageListError, "Paxmere for Report", kErrorIcon);
      return false;
    }
    // Reached only after the list parsed, so a refused list keeps the old marks. The new list
    // replaces them: 2 and 5 leave just those two pages marked.
    std::fill(v.print.begin(), v.print.end(), 0);
    for (int p : pages) v.print[static_cast<size_t>(p)] = 1;
    result = 1;
    return true;
  };
  d.Run();
  return result;
}

}  // namespace preview
