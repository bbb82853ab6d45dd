// The dot layer in the test process: the engine of the dot build with the layer's hooks, a
// form read by the engine's reader from lines written here, and a recording dot writer that
// keeps every D_FieldSubXXXX call in print order.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dotimpact/dot_layer.h"
#include "engine/engine.h"
#include "engine/form.h"
#include "engine/memory_blocks.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/work_tables.h"
#include "engine/writer.h"
#include "testing/temp_home.h"

namespace dottest {

// "kind" and tokens 1..last: `fill` unless overridden.
inline std::string Line(const std::string& kind, int last, const std::map<int, std::string>& over,
                        const std::string& fill = "0") {
  std::string line = kind;
  // The kind is token 0, so a key in `over` is the token's position: Line("Mask", 2, {{2, "7"}})
  // gives "Mask 0 7". Keys outside 1..last are dropped without notice.
  for (int i = 1; i <= last; ++i) {
    auto it = over.find(i);
    line += " " + (it != over.end() ? it->second : fill);
  }
  return line;
}

// Adds no escaping. Q("") still yields a token, a pair of quotes, so an empty string keeps the
// tokens after it in position.
inline std::string Q(const std::string& text) { return "\"" + text + "\""; }

// A Field line of 66 tokens: a text field at (x, y), size 105, ratios 1/1, mask "1".
inline std::string FieldLine(int number, const std::string& name, int x, int y,
                             std::map<int, std::string> over = {}) {
  std::map<int, std::string> t = {{1, std::to_string(number)},
                                  {2, name},
                                  {4, "10"},
                                  {5, "1"},
                                  {6, "1"},
                                  {7, "1"},
                                  {8, "1"},
                                  {9, std::to_string(x + 800)},
                                  {11, std::to_string(x)},
                                  {12, std::to_string(y)},
                                  {13, "105"},
                                  {25, Q("")},
                                  {26, Q("")},
                                  {27, Q("")},
                                  {28, Q("1")},
                                  {29, "-1"},
                                  {36, Q("")},
                                  {64, Q("")}};
  // Runs after the defaults, so a caller can replace one of them or fill a token that would stay
  // "0", such as 33 and 35 for a repeated field.
  for (auto& [k, v] : over) t[k] = v;
  return Line("Field", 66, t);
}

// Text (page) and fText (form) lines: `text` at (x, y).
inline std::string TextLine(const std::string& text, int x, int y, bool form = false) {
  // Token 6 is the right end, 800 past x: x 10 gives 810, the EndPos that PseudoFieldsOfEveryKind
  // expects.
  std::map<int, std::string> t = {{2, "1"},  {3, "1"},  {4, "1"},  {5, "1"},
                                  {6, std::to_string(x + 800)},    {8, std::to_string(x)},
                                  {9, std::to_string(y)},          {10, "105"},
                                  {21, Q(text)}};
  // An fText line keeps the plain fill in token 22 and ends one token sooner.
  if (!form) t[22] = Q("1");
  return Line(form ? "fText" : "Text", form ? 25 : 26, t);
}
// With direct 0 the width is taken as dots; with direct 1 it is taken as 1/400 inch and halved, so
// LineAndBoxWidths expects 9 to become 5, and 0 to become 1.
inline std::string LineLine(int x1, int y1, int x2, int y2, int width, int direct = 0) {
  return Line("Line", 12,
              {{2, std::to_string(width)}, {4, std::to_string(x1)}, {5, std::to_string(y1)},
               {6, std::to_string(x2)}, {7, std::to_string(y2)}, {9, Q("1")},
               {11, std::to_string(direct)}});
}
// The coordinates start one token earlier than in a Line line, at 3, and the direct flag sits at 8
// instead of 11.
inline std::string FLineLine(int x1, int y1, int x2, int y2, int width, int direct = 0) {
  return Line("fLine", 9,
              {{2, std::to_string(width)}, {3, std::to_string(x1)}, {4, std::to_string(y1)},
               {5, std::to_string(x2)}, {6, std::to_string(y2)}, {8, std::to_string(direct)}});
}
// Even dot widths end up one higher: 2 is expected as 3 with direct 0, but as 1 with direct 1,
// where it is halved first.
inline std::string BoxLine(int x1, int y1, int x2, int y2, int width, int direct = 0) {
  return Line("Box", 18,
              {{2, std::to_string(width)}, {5, "1"}, {6, std::to_string(x1)},
               {7, std::to_string(y1)}, {8, std::to_string(x2)}, {9, std::to_string(y2)},
               {14, Q("10")}, {17, std::to_string(direct)}});
}
inline std::string BitmapLine(int x, int y, int w, int h, const std::string& file) {
  return "Bitmap " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
         std::to_string(h) + " " + Q(file) + " " + Q("1");
}
inline std::string MaskLine(int x1, int y1, int x2, int y2) {
  return "Mask 0 " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) +
         " " + std::to_string(y2) + " " + Q("1");
}
inline const char* const kPage = "Page 2 0 0 0 0 0 1 1 \"Label\"";

// Holds copies, not pointers, so a test can compare the calls after the page has put the field
// table back.
struct Call {
  int field, slot, repeat, item;
  std::string name, text;
  int x, y, right;
};

// One list for the whole process, since the hook is a plain function with no fixture to reach.
// Label doesn't empty it, so a test printing several pages clears it between them.
inline std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

inline void RecordCall(int field, int slot, int repeat, int item) {
  const engine::FieldRecord& f = engine::Tables().field.rec[field];
  const dotimpact::PrintItem& it = dotimpact::Layer().items[item];
  // The length is bounded at 32 because a name may fill its bytes with no terminator. The text
  // comes through SlotText, so a long one is recorded already cut.
  Calls().push_back({field, slot, repeat, item, std::string(f.Name, strnlen(f.Name, 32)),
                     dotimpact::SlotText(slot), it.x, it.y, it.right});
}

// A test calls SetForm, then Put for each occurrence, then Label, and reads Calls(). EndPage is
// needed before the next page if its pseudo-fields are to be added afresh.
class LayerTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    engine::ResetEngineStatus();
    engine::ResetSearchPath();
    writer_.DeAlloc_LP = dotimpact::DeAlloc_LP;
    writer_.FormLoaded = dotimpact::FormLoaded;
    descriptor_.writer = &writer_;
    Use(dotimpact::LayerBuild());
    hooks_.D_FieldSubXXXX = RecordCall;
    dotimpact::SetDotWriter(&hooks_);
    Calls().clear();
  }
  void TearDown() override {
    // The form is freed first, while the writer's hooks are still registered.
    engine::DeAllocEntry();
    dotimpact::SetDotWriter(nullptr);
    // Repeated here because a failed ASSERT leaves the test body before its own reset, and the
    // next test would inherit the failing allocator.
    dotimpact::detail::g_item_alloc = engine::GMemAlloc;
    engine::RegisterBackend(nullptr);
    engine::ResetEngineStatus();
    engine::ResetSearchPath();
    engine::Tables().page = engine::PageRecord{};
  }
  void Use(const engine::EngineBuild& build) {
    // Kept as a member because the descriptor stores its address, and a caller's build may be a
    // local that ends before the page is printed.
    build_ = build;
    descriptor_.build = &build_;
    engine::RegisterBackend(&descriptor_);
  }
  // AllocInitialize and READ of a form of these lines (the page line first).
  void SetForm(const std::vector<std::string>& lines, const std::string& name = "F.FRM") {
    std::string text = std::string(kPage) + "\r\n";
    for (const auto& l : lines) text += l + "\r\n";
    home.WriteIni(name, text);
    const std::string path = home.Path(name);
    // A failed ASSERT returns from this helper only; the test body carries on with no usable form.
    ASSERT_EQ(engine::AllocInitializeEntry(path.c_str()), 1);
    ASSERT_EQ(engine::ReadFormDefinition(path.c_str()), 0);
    // Must follow the read: Put finds its slot through these offsets.
    engine::SetFieldSlotOffsets();
  }
  // The text of a field's occurrence `repeat`.
  void Put(const std::string& field, const std::string& text, int repeat = 0) {
    const int f = engine::FindFieldByName(field.c_str());
    ASSERT_GE(f, 0) << field;
    // `repeat` isn't checked against the field's count, so one too high lands in a later field's
    // slot. Text beyond slot_len bytes is cut.
    const int slot = engine::Tables().field_slot_start[f] + repeat;
    snprintf(engine::State().pFieldBuff[slot]->str, engine::State().slot_len + 1, "%s",
             text.c_str());
  }
  // One label as a dot writer prints it; the field counts set back as after a page.
  bool Label(bool add_parts = true) {
    // Pass false when the test has already called AddFormPartsToField. The pseudo-fields stay in
    // the table afterwards until EndPage; false comes back when an allocation fails.
    const bool ok = dotimpact::RunDotPage(add_parts, nullptr);
    return ok;
  }
  void EndPage() {
    if (auto restore = engine::Services().restore_form_parts) restore();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const Call& c : Calls()) out.push_back(c.name);
    return out;
  }
  // These are registered by address, so they must outlive the registration that TearDown clears.
  engine::WriterOps writer_;
  engine::BackendDescriptor descriptor_;
  engine::EngineBuild build_;
  dotimpact::DotWriterHooks hooks_;
};

}  // namespace dottest
