// Report forms of our own run through the engine: the form is written to a temporary settings
// folder, read as printapi reads it (AllocInitialize, READ, MODE R), fed with commands and
// data lines through from1A, and every page the writer is asked for is recorded: the Lines,
// Boxes and field texts that print on it (printable, and the part mask lets them through).
// Builders make the form lines with only the tokens a case varies.
#pragma once
#include <gtest/gtest.h>

// The form-line specs are filled positionally with only the leading members a case varies.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../src/layout_state.h"
#include "engine/build.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/print_job.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/work_tables.h"
#include "engine/writer.h"
#include "testing/temp_home.h"

namespace layouttest {

struct Drawn {
  engine::Rect r;
  int kind = 0;  // Line: LineType; Box: Corners
  int added = 0;
  int size = 0;  // Box: CornerSize
  bool operator<(const Drawn& o) const {
    return std::tie(r.y1, r.x1, r.y2, r.x2) < std::tie(o.r.y1, o.r.x1, o.r.y2, o.r.x2);
  }
};

struct FieldOut {
  std::string name, text;
  int x = 0, y = 0;
};

struct Page {
  int part = 0;
  int hidden_but_masked_in = 0;  // hidden Lines, Boxes, Fields whose part mask would print
  std::vector<Drawn> lines, boxes;
  std::vector<FieldOut> fields;
  // Field texts by name in table order.
  std::vector<std::string> Texts(const std::string& name) const {
    std::vector<std::string> out;
    for (const FieldOut& f : fields)
      if (f.name == name) out.push_back(f.text);
    return out;
  }
  std::vector<int> Ys(const std::string& name) const {
    std::vector<int> out;
    for (const FieldOut& f : fields)
      if (f.name == name) out.push_back(f.y);
    return out;
  }
  int LinesAt(int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (const Drawn& d : lines) n += d.r.x1 == x1 && d.r.y1 == y1 && d.r.x2 == x2 && d.r.y2 == y2;
    return n;
  }
  int BoxesAt(int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (const Drawn& d : boxes) n += d.r.x1 == x1 && d.r.y1 == y1 && d.r.x2 == x2 && d.r.y2 == y2;
    return n;
  }
};

inline std::vector<Page>& Pages() {
  static std::vector<Page> pages;
  return pages;
}

inline void OnField(int f, int slot, int) {
  const engine::FieldRecord& r = engine::Tables().field.rec[f];
  Pages().back().fields.push_back({std::string(r.Name, strnlen(r.Name, sizeof r.Name)),
                                   engine::State().pFieldBuff[slot]->str, r.X, r.Y});
}

inline void OnPage() {
  const engine::EngineTables& t = engine::Tables();
  Page p;
  p.part = engine::StackPosition();
  for (int i = 0; i < t.line.count; ++i) {
    const engine::LineRecord& l = t.line.rec[i];
    if (l.Printable && engine::PartMaskPrints(l.Tsuzuri, sizeof l.Tsuzuri))
      p.lines.push_back({{l.X1, l.Y1, l.X2, l.Y2}, l.LineType, l.Added});
  }
  for (int i = 0; i < t.box.count; ++i) {
    const engine::BoxRecord& b = t.box.rec[i];
    if (b.Printable && engine::PartMaskPrints(b.Tsuzuri, sizeof b.Tsuzuri))
      p.boxes.push_back({{b.X1, b.Y1, b.X2, b.Y2}, b.Corners, b.Added, b.CornerSize});
    p.hidden_but_masked_in += !b.Printable && engine::PartMaskPrints(b.Tsuzuri, sizeof b.Tsuzuri);
  }
  for (int i = 0; i < t.line.count; ++i) {
    const engine::LineRecord& l = t.line.rec[i];
    p.hidden_but_masked_in += !l.Printable && engine::PartMaskPrints(l.Tsuzuri, sizeof l.Tsuzuri);
  }
  for (int i = 0; i < t.field.count; ++i) {
    const engine::FieldRecord& f = t.field.rec[i];
    p.hidden_but_masked_in += !f.Printable && engine::PartMaskPrints(f.Tsuzuri, sizeof f.Tsuzuri);
  }
  Pages().push_back(p);
  engine::FieldsOut();
}

// The field count and the dot layer's label field count the last page was output with.
struct PageCounts {
  int fields = -1, label_fields = -1;
};
inline PageCounts& LastPageCounts() {
  static PageCounts counts;
  return counts;
}

// The dot build a test runs under; it outlives the test body, whose tear-down still runs under it.
inline engine::EngineBuild& DotTestBuild() {
  static engine::EngineBuild build;
  return build;
}

// --- Form line builders --------------------------------------------------------------------

inline std::string Q(const std::string& s) { return "\"" + s + "\""; }

struct Sides {
  int type[4] = {-1, -1, -1, -1};  // top, bottom, left, right
  int width[4] = {2, 2, 2, 2};
};
inline Sides AllSides(int type) {
  Sides s;
  for (int& t : s.type) t = type;
  return s;
}

inline std::string SideTokens(const Sides& s) {
  std::string out;
  for (int k = 0; k < 4; ++k)
    out += " " + std::to_string(s.type[k]) + " " + std::to_string(s.width[k]) + " 0";
  return out;
}

struct SubFormSpec {
  std::string name;
  int x1, y1, x2, y2;
  int down = 1, start = 0, on_demand = 0;
  std::string link;
  int frame = 0, corners = 0, radius = 0, edge = 0;
  Sides sides;
};
inline std::string SubFormLine(const SubFormSpec& s) {
  return "SubForm " + Q(s.name) + " " + std::to_string(s.x1) + " " + std::to_string(s.y1) + " " +
         std::to_string(s.x2) + " " + std::to_string(s.y2) + " " + std::to_string(s.down) + " " +
         std::to_string(s.start) + " " + std::to_string(s.on_demand) + " " + Q(s.link) + " " +
         std::to_string(s.frame) + " " + std::to_string(s.corners) + " " +
         std::to_string(s.radius) + " 0 " + std::to_string(s.edge) + SideTokens(s.sides) + " 0\n";
}

struct RecordSpec {
  std::string name;
  int x1, y1, x2, y2;
  int flags = 0, alternate = 0;
  std::string pattern;
  int frame = 0;
  Sides sides;
  int spacing = 10, pitch_mode = 0, pitch_count = 0;
};
inline std::string RecordLine(const RecordSpec& r) {
  return "Record " + Q(r.name) + " " + std::to_string(r.x1) + " " + std::to_string(r.y1) + " " +
         std::to_string(r.x2) + " " + std::to_string(r.y2) + " " + std::to_string(r.flags) + " " +
         std::to_string(r.alternate) + " 1 50 " + Q(r.pattern) + " " + std::to_string(r.frame) +
         " 0 0 0 0" + SideTokens(r.sides) + " " + std::to_string(r.spacing) + " " +
         std::to_string(r.pitch_mode) + " " + std::to_string(r.pitch_count) + "\n";
}

// A horizontal Field of Keta digits at (x, y), 10.5 point (29 x 58 dots a half-width cell).
inline std::string FieldLine(const std::string& name, int keta, int x, int y, int flags = 0,
                             const std::string& link = "", const std::string& mask = "1") {
  std::vector<std::string> tok(70, "0");
  tok[0] = "Field";
  tok[1] = "1";
  tok[2] = name;
  tok[4] = std::to_string(keta);
  tok[5] = tok[6] = tok[7] = tok[8] = "1";
  tok[9] = std::to_string(std::min<int64_t>(static_cast<int64_t>(x) + 29 * keta, INT32_MAX));
  tok[11] = std::to_string(x);
  tok[12] = std::to_string(y);
  tok[13] = "105";
  tok[25] = tok[26] = tok[27] = Q("");
  tok[28] = Q(mask);
  tok[29] = "-1";
  tok[36] = Q(link);
  tok[64] = Q("");
  tok[66] = std::to_string(flags);
  tok[68] = Q("");
  std::string out;
  for (const std::string& t : tok) out += (out.empty() ? "" : " ") + t;
  return out + "\n";
}

inline std::string LineLine(int x1, int y1, int x2, int y2, int type = 1,
                            const std::string& mask = "1") {
  return "Line " + std::to_string(type) + " 2 0 " + std::to_string(x1) + " " + std::to_string(y1) +
         " " + std::to_string(x2) + " " + std::to_string(y2) + " 0 " + Q(mask) + " 0 0\n";
}

inline std::string BoxLine(int x1, int y1, int x2, int y2, const std::string& mask = "1",
                           int paint = 0, int corners = 0, int radius = 0) {
  return "Box 1 2 0 " + std::to_string(paint) + " 1 " + std::to_string(x1) + " " +
         std::to_string(y1) + " " + std::to_string(x2) + " " + std::to_string(y2) + " " +
         std::to_string(corners) + " " + std::to_string(radius) + " 0 0 " + Q(mask) + " 0 0 0\n";
}

inline std::string PageLine(int parts = 1, const std::string& next = "") {
  return "Page 2 0 0 0 0 0 1 " + std::to_string(parts) + " " + Q("Report") + " " + Q("") +
         " 0 0 0 " + Q(next) + " 0\n";
}

// The geometry of the form's own objects: what every page must leave as it found it.
struct OwnGeometry {
  std::vector<engine::Rect> lines, boxes, subforms;
  std::vector<std::pair<int, int>> fields;
  int counts[8] = {};
  bool operator==(const OwnGeometry& o) const {
    auto eq = [](const std::vector<engine::Rect>& a, const std::vector<engine::Rect>& b) {
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                                [](const engine::Rect& x, const engine::Rect& y) {
                                                  return x.x1 == y.x1 && x.y1 == y.y1 &&
                                                         x.x2 == y.x2 && x.y2 == y.y2;
                                                });
    };
    return eq(lines, o.lines) && eq(boxes, o.boxes) && eq(subforms, o.subforms) &&
           fields == o.fields && std::equal(counts, counts + 8, o.counts);
  }
};

inline OwnGeometry Geometry() {
  const engine::EngineTables& t = engine::Tables();
  OwnGeometry g;
  for (int i = 0; i < t.line.count; ++i) g.lines.push_back(engine::GetLineRect(i));
  for (int i = 0; i < t.box.count; ++i) g.boxes.push_back(engine::GetBoxRect(i));
  for (int i = 0; i < t.subform.count; ++i) {
    const engine::SubFormRecord& s = t.subform.rec[i];
    g.subforms.push_back({s.X1, s.Y1, s.X2, s.Y2});
  }
  for (int i = 0; i < t.field.count; ++i) g.fields.push_back({t.field.rec[i].X, t.field.rec[i].Y});
  int c[8] = {t.line.count, t.box.count,    t.text.count,   t.field.count,
              t.slot_count, t.record.count, t.mfield.count, t.bitmap.count};
  std::copy(c, c + 8, g.counts);
  return g;
}

class LayoutTest : public paxtest::HomeTest {
 protected:
  void SetUp() override {
    engine::ResetEngineStatus();
    writer_.Page_Out = OnPage;
    writer_.D_FieldSubXXXX = OnField;
    descriptor_.writer = &writer_;
    engine::RegisterBackend(&descriptor_);
    engine::RegisterReportLayout();
    Pages().clear();
  }
  void TearDown() override {
    engine::DeAllocEntry();
    engine::FreeAtDetach();
    engine::RegisterBackend(nullptr);
    engine::ResetPageLoop();
    engine::ResetEngineState();
    engine::ResetEngineStatus();
    Pages().clear();
  }
  // The rest of the test runs under the dot build, each page keeping its counts.
  engine::EngineBuild& UseDotBuild() {
    DotTestBuild() = engine::DotBuild();
    descriptor_.build = &DotTestBuild();
    engine::RegisterBackend(&descriptor_);
    LastPageCounts() = {};
    writer_.Page_Out = [] {
      LastPageCounts() = {engine::Tables().field.count, engine::WorkTables().label_fields};
      OnPage();
    };
    return DotTestBuild();
  }
  // Writes and loads a form; the status of the READ.
  int Load(const std::string& form, const std::string& name = "REPORT.FRM") {
    home.WriteIni(name, form);
    std::string path = home.Path(name);
    if (engine::AllocInitializeEntry(path.c_str()) == 0) return engine::EngineStatus();
    int read = Send("/{READ " + path + "}/");
    Send("/{MODE R}/");
    as_read_ = Geometry();
    return read;
  }
  int Send(const std::string& text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    engine::From1A(static_cast<int>(text.size()), buf.data());
    return engine::EngineStatus();
  }
  int Field(const std::string& name, const std::string& data) {
    Send("/{FDID " + name + "}/");
    return Send(data);
  }
  int Recs(const std::string& name, int mode = 0) {
    return Send("/{RECS " + name + " " + std::to_string(mode) + "}/");
  }
  OwnGeometry as_read_;
  engine::WriterOps writer_;
  engine::BackendDescriptor descriptor_;
};

}  // namespace layouttest
