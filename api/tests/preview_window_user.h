// The user at the real preview window, for the build of the preview tests against gdiout's
// window (PAXTEST_WINDOW_PREVIEWER): the previewer script's tokens become what a user does
// there, typed and clicked through xdotool on a private Xvfb. The window never answers 78, 79
// or 81 (its page moves stay inside it), so those tokens are page moves in the window:
//   78, 79            the next and previous buttons
//   81:N              the shortest way to page N: Home, End, the next or previous button
//   skip:2,4          the print mark (210) of pages 2 and 4 taken off; the print then asks
//                     for the selected pages (print-range dialog, then the selection dialog)
//   edit:P:NAME=TEXT  on page P, key-in mode, Return to the field, TEXT typed over, Escape
//   0                 the exit button; in single high-speed mode the next button on the last
//                     page, which lets the application go on with its next page
//   anew              the window shown goes by itself (a single high-speed window when the
//                     application starts a collection); what follows is for the next window
//   77                the print button, all pages (or the selection) in the print-range dialog
// Every step waits, with a time limit, on what the X server shows (the window mapped, the
// caption's page, a dialog mapped or gone), never on a sleep.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/profile.h"
#include "testing/xvfb.h"

namespace apitest {

class WindowUser {
 public:
  ~WindowUser() { Stop(); }

  // The script performed on the windows the calls of the test open, on a thread of its own
  // (the window's loop runs on the test's thread, inside the print API's calls).
  void Start(const std::string& script) {
    Stop();
    std::istringstream in(script);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    stop_ = false;
    error_.clear();
    thread_ = std::thread([this, tokens] {
      Run(tokens);
      if (!error_.empty()) Abandon();
    });
  }
  // The calls returned: what is left of the script is not performed. The first step that
  // failed, "" when none did.
  std::string Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return error_;
  }

 private:
  static constexpr const char* kCaption = "Paxmere Report";
  static constexpr const char* kRangeCaption =
      "\xE8\xA4\x87\xE6\x95\xB0\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8";  // 複数ページ
  static constexpr const char* kSelectCaption =
      "\xE5\x8D\xB0\xE5\x88\xB7\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8";  // 印刷ページ
  // Tab stops from the canvas: exit, zoom, first, before, next, last, jump, print mark,
  // print, key-in.
  enum Tabs { kExit = 1, kBefore = 4, kNext = 5, kMark = 8, kPrint = 9, kKeyIn = 10 };

  // Polls until done() holds (at most 30 s); false at once when the user is stopped.
  bool WaitFor(const std::function<bool()>& done) {
    bool ok = false;
    paxtest::WaitUntil([&] { return (ok = done()) || stop_; }, 30000, 20);
    return ok;
  }
  static paxtest::ToolResult Xdo(const std::vector<std::string>& args) {
    return paxtest::Xdo(args);
  }
  static std::string Visible(const std::string& text) { return paxtest::VisibleWindow(text); }
  std::string WaitVisible(const std::string& text) {
    std::string w;
    WaitFor([&] { return !(w = Visible(text)).empty(); });
    return w;
  }
  bool WaitGone(const std::string& window, const std::string& text) {
    return WaitFor([&] { return Visible(text) != window; });
  }
  // Keys typed as a user types them (XTEST), into window: the focus is set in the same run,
  // which the server takes in order, so they reach it.
  static bool Keys(const std::string& window, const std::vector<std::string>& keys,
                   bool click_canvas = false) {
    std::vector<std::string> args = {"windowfocus", window};
    if (click_canvas) args.insert(args.end(), {"mousemove", "300", "300", "click", "1"});
    args.insert(args.end(), {"key", "--delay", "20"});
    args.insert(args.end(), keys.begin(), keys.end());
    return Xdo(args).exit_code == 0;
  }
  static bool Type(const std::string& window, const std::string& text) {
    return Xdo({"windowfocus", window, "type", "--delay", "20", text}).exit_code == 0;
  }
  // The caption's "[page / count".
  std::pair<int, int> Page() const {
    std::string t = Xdo({"getwindowname", window_}).out;
    for (size_t at = t.find('['); at != std::string::npos; at = t.find('[', at + 1)) {
      int page = 0, count = 0;
      if (sscanf(t.c_str() + at, "[%d / %d", &page, &count) == 2) return {page, count};
    }
    return {0, 0};
  }
  bool WaitPage(int page) {
    return WaitFor([&] { return Page().first == page; });
  }
  // A click on the canvas gives it the focus (the window covers the screen from its top
  // left; the top row is far above); n Tabs from there, then key.
  bool Press(int tabs, const char* key = "Return") {
    std::vector<std::string> keys(static_cast<size_t>(tabs), "Tab");
    keys.push_back(key);
    return Keys(window_, keys, true);
  }
  bool Move(int tabs, int to) { return Press(tabs) && WaitPage(to); }
  // The shortest way there: Home, End, or the next and previous buttons.
  bool GoTo(int page) {
    auto [shown, count] = Page();
    if (page < 1 || page > count) return false;
    if (page == 1 && shown != 1) return Keys(window_, {"Home"}) && WaitPage(1);
    if (page == count && shown != count) return Keys(window_, {"End"}) && WaitPage(count);
    if (std::abs(page - shown) > page - 1) {
      if (!(Keys(window_, {"Home"}) && WaitPage(1))) return false;
      shown = 1;
    }
    while (shown != page) {
      const bool on = page > shown;
      shown += on ? 1 : -1;
      if (!Move(on ? kNext : kBefore, shown)) return false;
    }
    return true;
  }

  // The window's mode as the print API handed it over (this process's keys).
  static bool MultiPage() {
    return plat::IsTrueText(plat::ProfileString("QZREPORT.INI", "Emulate", "MultiPage"));
  }
  static bool SingleHighSpeed() {
    return MultiPage() &&
           plat::IsTrueText(plat::ProfileString("QZREPORT.INI", "Emulate", "SingleHighSpeed"));
  }

  // The edits and deselections of the script, then print.
  bool Print() {
    for (const Edit& e : edits_) {
      // The sample form's input fields in their key order: Return moves key-in to the next.
      size_t steps = e.field.compare(0, 5, "ALIGN") == 0 ? atoi(e.field.c_str() + 5) : 0;
      if (!GoTo(e.page) || !Press(KeyInTab()))
        return Fail("no key-in on page " + std::to_string(e.page));
      if (steps > 0 && !Keys(window_, std::vector<std::string>(steps, "Return")))
        return Fail("no field " + e.field);
      if (!Type(window_, e.text) || !Keys(window_, {"Escape"})) return Fail("no key-in typed");
    }
    for (int page : skipped_)
      if (!GoTo(page) || !Press(kMark, "space"))
        return Fail("no print mark on " + std::to_string(page));
    if (!Press(PrintTab())) return Fail("no print button");
    // More than one page of a multi-page preview: the print-range dialog; else the window
    // closes (it stays only while it is not in its loop, that is in single high-speed mode
    // between two pages: the print is then taken at the next page end or the job end).
    std::string range;
    if (!WaitFor([&] {
          return !(range = Visible(kRangeCaption)).empty() || Visible(kCaption) != window_;
        }))
      return Fail("the print button did nothing");
    if (range.empty()) return true;
    if (skipped_.empty()) return Keys(range, {"Return"});  // 印刷する, all pages
    // The selected pages: the second radio button, then 印刷する; the selection dialog
    // shows the marks, and its 実行 has the focus.
    if (!Keys(range, {"shift+Tab", "Down", "Tab", "Return"})) return Fail("range dialog");
    std::string select = WaitVisible(kSelectCaption);
    if (select.empty()) return Fail("no page-selection dialog");
    return Keys(select, {"Return"});
  }
  // The print mark (210) is there and enabled only for a multi-page preview of more than one
  // page when the window opens; disabled, Tab passes it by.
  int PrintTab() const { return mark_ ? kPrint : kPrint - 1; }
  int KeyInTab() const { return mark_ ? kKeyIn : kKeyIn - 1; }

  bool Fail(const std::string& what) {
    if (error_.empty() && !stop_) error_ = what;
    return false;
  }

  // After a failed step: every preview window that shows up is left with its exit button, so
  // that the calls waiting on it return and the test reports the failure instead of hanging.
  void Abandon() {
    while (!stop_) {
      std::string w = Visible(kCaption);
      if (!w.empty()) {
        window_ = w;
        Press(kExit);
      }
      paxtest::WaitUntil([&] { return stop_.load(); }, 300, 20);
    }
  }

  void Run(const std::vector<std::string>& tokens) {
    edits_.clear();
    skipped_.clear();
    std::string gone;  // the window of the last answer, closed by it
    for (const std::string& t : tokens) {
      if (t.rfind("skip:", 0) == 0) {
        std::stringstream list(t.substr(5));
        for (std::string n; std::getline(list, n, ',');) skipped_.insert(atoi(n.c_str()));
        continue;
      }
      if (t.rfind("edit:", 0) == 0) {
        size_t colon = t.find(':', 5), eq = t.find('=');
        if (colon == std::string::npos || eq == std::string::npos) continue;
        edits_.push_back({atoi(t.substr(5, colon - 5).c_str()), t.substr(colon + 1, eq - colon - 1),
                          t.substr(eq + 1)});
        continue;
      }
      if (t == "anew") {
        gone = window_;
        continue;
      }
      if (!gone.empty() && !WaitGone(gone, kCaption)) return (void)Fail("the window stayed");
      gone.clear();
      std::string window = WaitVisible(kCaption);
      if (window.empty()) return (void)Fail("no preview window for " + t);
      if (window != window_) {
        window_ = window;
        if (!WaitFor([&] { return Page().first > 0; })) return (void)Fail("no page in the caption");
        mark_ = MultiPage() && !SingleHighSpeed() && Page().second > 1;
      }
      auto [shown, count] = Page();
      if (t == "78") {
        if (shown < count && !Move(kNext, shown + 1)) return (void)Fail("next");
      } else if (t == "79") {
        if (shown > 1 && !Move(kBefore, shown - 1)) return (void)Fail("previous");
      } else if (t.rfind("81:", 0) == 0) {
        if (!GoTo(atoi(t.c_str() + 3))) return (void)Fail(t);
      } else if (t == "0" && SingleHighSpeed()) {
        // The application goes on; its next page comes into this window, whose loop takes
        // the keys that follow, in order.
        if (!Press(kNext)) return (void)Fail("next on the last page");
      } else if (t == "0") {
        if (!Press(kExit)) return (void)Fail("exit");
        gone = window_;
      } else if (t == "77") {
        if (!Print()) return (void)Fail("print");
        edits_.clear();
        skipped_.clear();
        gone = window_;
      }
    }
  }

  struct Edit {
    int page;
    std::string field, text;
  };
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::string error_, window_;
  bool mark_ = false;
  std::vector<Edit> edits_;
  std::set<int> skipped_;
};

}  // namespace apitest
