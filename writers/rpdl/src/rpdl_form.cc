// The form registered on the printer: its overlay (fLine, fBox, fText) recorded once as a
// numbered printer form in the printer's memory or on its hard disk, expanded on every page,
// deleted on request; the hard-disk path and folder commands; and the lines and boxes of the
// form and of the page in the printer's vector mode, through the attribute cache.
#include <cctype>
#include <cstring>

#include "engine/form.h"
#include "engine/paper_reduction.h"
#include "engine/pictures.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/underline.h"
#include "engine/writer.h"
#include "platform/sjis.h"
#include "rpdl_internal.h"

namespace rpdl {
namespace {

constexpr size_t kPathMax = 255;

int LineTypeCode(int style) {
  static const int kCode[6] = {1, -1, 2, -2, 4, 5};
  return style >= 0 && style <= 5 ? kCode[style] : 1;
}

void LineAttributes(int width, int style, int unit) {
  AttrCache& c = W().cache;
  if (style == c.line_style && width == c.line_width && unit == c.width_unit) return;
  Pctl_LINE_ATT(LineTypeCode(style), width, unit);
  c.line_style = style, c.line_width = width, c.width_unit = unit;
}

void BoxAttributes(int pattern, int mode, int level) {
  AttrCache& c = W().cache;
  const int enclosure = pattern != 0 ? 1 : 0;
  if (enclosure != c.enclosure || mode != c.enclosure_mode) {
    Pctl_EM(pattern, mode);
    c.enclosure = enclosure, c.enclosure_mode = mode;
  }
  if (pattern != c.pattern || level != c.level) {
    Pctl_PS(pattern, level);
    c.pattern = pattern, c.level = level;
  }
}

// A hard-disk path upper-cased in place, double-byte characters kept.
std::string UpperPath(const std::string& path) {
  std::string out = path;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (plat::IsLeadByte(c) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    out[i] = static_cast<char>(toupper(c));
  }
  return out;
}

// A text sent between '@' and ESC: never longer than the printer's 255 bytes, never with a
// control byte inside.
bool PathSendable(const std::string& path, const char* what) {
  if (path.size() > kPathMax) {
    engine::EngineLog(1, "%s: path longer than 255 bytes, not sent [%.64s...]\r\n", what,
                      path.c_str());
    return false;
  }
  for (const char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      engine::EngineLog(1, "%s: control byte in the path, not sent\r\n", what);
      return false;
    }
  return true;
}

bool FormHasOverlay() {
  const engine::EngineTables& t = engine::Tables();
  return t.ftext.count > 0 || t.fbox.count > 0 || t.fline.count > 0 || t.ffield.count > 0;
}

}  // namespace

void GraphicModeInit() {
  Log(5, kLogGraphicInit);
  Bytes("\x1b" "3JT0,1;PD;", 11);
  ClearCache();
}

void GraphicModeEnd() {
  Log(5, kLogGraphicEnd);
  Bytes("\x1b" "4", 2);
  Pctl_KANJIIN(0, 0, 0);
}

void G_LineByIdx(int width, int style, int x1, int x2, int y1, int y2, int unit) {
  Log(5, kLogLineByIdx, width, unit, style, x1, x2, y1, y2);
  LineAttributes(width, style, unit);
  const engine::PageRecord& p = engine::Tables().page;
  G_Segment(ToDeviceUnit(x1 + p.AdjustX), ToDeviceUnit(y1 + p.AdjustY), ToDeviceUnit(x2 + p.AdjustX),
            ToDeviceUnit(y2 + p.AdjustY));
}

void G_BoxByIdx(int width, int style, int x1, int x2, int y1, int y2, int k, int r, int pattern,
                int mode, int shape, int unit) {
  Log(5, kLogBoxByIdx, width, unit, style, x1, x2, y1, y2, k, r);
  LineAttributes(width, style, unit);
  const engine::PageRecord& p = engine::Tables().page;
  x1 = ToDeviceUnit(x1 + p.AdjustX), y1 = ToDeviceUnit(y1 + p.AdjustY);
  x2 = ToDeviceUnit(x2 + p.AdjustX), y2 = ToDeviceUnit(y2 + p.AdjustY);
  r = ToDeviceUnit(r);
  if (shape == 0 && (k == 0 || k == 15 || r == 0)) return G_Rect(x1, y1, x2, y2, k, r);
  if (shape != 0) return G_RoundShape(x1, y1, x2, y2, k, r);
  if (mode != 0) G_RoundFrame(x1, y1, x2, y2, k, r);
  if (pattern != 0) G_RoundPaint(x1, y1, x2, y2, k, r, pattern, mode);
}

void FLinesOut() {
  const auto& t = engine::Tables().fline;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::FLineRecord& l = t.rec[i];
    G_LineByIdx(l.LineWidth, l.LineType, l.X1, l.X2, l.Y1, l.Y2, l.WidthDirect);
  }
}

void LinesOut() {
  const auto& t = engine::Tables().line;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::LineRecord& l = t.rec[i];
    if (!l.Printable || !engine::PartMaskPrints(l.Tsuzuri, sizeof l.Tsuzuri)) continue;
    G_LineByIdx(l.LineWidth, l.LineType, l.X1, l.X2, l.Y1, l.Y2, l.WidthDirect);
  }
}

void FBoxesOut() {
  const auto& t = engine::Tables().fbox;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::FBoxRecord& b = t.rec[i];
    BoxAttributes(b.Paint, b.Frame, b.Tint);
    G_BoxByIdx(b.LineWidth, b.LineType, b.X1, b.X2, b.Y1, b.Y2, b.Corners, b.CornerSize, b.Paint,
               b.Frame, b.CornerCut, b.WidthDirect);
  }
}

void BoxesOut() {
  const auto& t = engine::Tables().box;
  for (int i = 0; t.rec && i < t.count; ++i) {
    const engine::BoxRecord& b = t.rec[i];
    if (!b.Printable || !engine::PartMaskPrints(b.Tsuzuri, sizeof b.Tsuzuri)) continue;
    BoxAttributes(b.Paint, b.Frame, b.Tint);
    G_BoxByIdx(b.LineWidth, b.LineType, b.X1, b.X2, b.Y1, b.Y2, b.Corners, b.CornerSize, b.Paint,
               b.Frame, b.CornerCut, b.WidthDirect);
  }
}

bool Pctl_HDD_PATH(int number, int flag) {
  StoreState& s = S();
  s.hdd_path = UpperPath(s.hdd_path);
  Log(5, kLogHddPath, s.hdd_path.c_str(), number, flag);
  if (!PathSendable(s.hdd_path, "Pctl_HDD_PATH")) return false;
  Send(Fmt("%c%c7L,%d,%d@", kESC, kDC2, number, flag) + s.hdd_path + Fmt("%c ", kESC));
  return true;
}

void Pctl_HDD_MKDIR() {
  const std::string& dir = S().mkdir_name;
  Log(5, kLogMkdir, dir.c_str());
  if (!PathSendable(dir, "Pctl_HDD_MKDIR")) return;
  Send(Fmt("%c%c:+", kESC, kDC2) + dir + Fmt("%c ", kESC));
}

void Pctl_HDD_RMDIR() {
  if (!W().emulation_switched) Pctl_RPDL();
  const std::string& path = S().hdd_path;
  Log(5, kLogRmdir, path.c_str());
  if (!PathSendable(path, "Pctl_HDD_RMDIR")) return;
  Send(Fmt("%c%c:-", kESC, kDC2) + path + Fmt("%c ", kESC));
}

void MacroRegistStart() {
  StoreState& s = S();
  Log(5, kLogRegistStart, s.form_number, s.hdd_path.c_str(), s.printer_kind);
  if (s.form_number == 0 && s.store_mode != 2 && !s.expand && !s.remove && s.preload_flg != 0) {
    Log(5, kLogWithoutPreload);
    PreLoadForm(s.read_form.c_str(), 0);
    const int number = GetStoredFormNo(s.read_form);
    if (number != 0) {
      s.form_number = number;
      W().preload = true;
      Log(5, kLogStoredFromForm, number, s.hdd_path.c_str(), s.printer_kind);
    }
  }
  if (s.mkdir_pending && s.printer_kind != 0) {
    Pctl_HDD_MKDIR();
    s.mkdir_pending = false;
  }
  Send(Fmt("%c%cO%d ", kESC, kDC2, s.form_number));
}

void MacroRegistEnd() {
  StoreState& s = S();
  Log(5, kLogRegistEnd);
  Send(Fmt("%c%c%c ", kESC, kDC2, 'O'));
  // Whether the printer ran the form's settings while it stored them is its own: the page's
  // texts send theirs again.
  ClearCache();
  if (s.store_mode == 2 && s.printer_kind != 0) {
    Log(5, kLogRegistDisk, s.hdd_path.c_str());
    if (PathSendable(s.hdd_path, "MacroRegistEnd"))
      Send(Fmt("%c%c%c%c,0@", kESC, kDC2, '7', 'W') + s.hdd_path + Fmt("%c ", kESC));
  }
}

void MacroExpand() {
  StoreState& s = S();
  Log(5, kLogExpand, s.form_number, s.printer_kind, s.cache);
  if (s.printer_kind == 0) {
    Send(Fmt("%c%cU%d ", kESC, kDC2, s.form_number));
    return ClearCache();  // the form's settings are the printer's now
  }
  // Without its path the printer would expand whatever form the last path named.
  if ((s.expand || s.found_on_disk) && !Pctl_HDD_PATH(s.form_number, 0)) return;
  if (s.cache != -1)
    Send(Fmt("%c%cU%d,%d ", kESC, kDC2, s.form_number, s.cache));
  else
    Send(Fmt("%c%cU%d ", kESC, kDC2, s.form_number));
  ClearCache();  // the form's settings are the printer's now
}

void MacroDelete() {
  StoreState& s = S();
  Log(5, kLogDelete, s.form_number, s.printer_kind);
  if (s.printer_kind == 0)
    return Send(Fmt("%c%cO%d %c%cO ", kESC, kDC2, s.form_number, kESC, kDC2));
  // Without its path the printer would delete whatever form the last path named.
  if (!Pctl_HDD_PATH(s.form_number, 1)) return;
  Send(Fmt("%c%c%c%c,0 ", kESC, kDC2, '7', 'D'));
}

void FormRegistStartRPDL() {
  StoreState& s = S();
  if (s.store_mode == 1) return;
  if (s.expand) {
    MacroExpand();
    return STD_End();
  }
  if (s.remove) return MacroDelete();
  if (!FormHasOverlay()) {
    Log(5, kLogNothingToRegister);
    return;
  }
  MacroRegistStart();
  GraphicModeInit();
  FLinesOut();
  FBoxesOut();
  GraphicModeEnd();
  FTextsOut();
  engine::D_BitmapPass(0);
  MacroRegistEnd();
}

int PreloadRegist(const std::string& file, int number) {
  StoreState& s = S();
  Log(5, kLogPreloadRegist, file.c_str(), number);
  engine::FlushEscBuff();
  // The listed form is read into tables of its own: the page in hand (laid out, scaled,
  // its copies pending) keeps its tables, and a form that does not load fails no page.
  engine::EngineTables& t = engine::Tables();
  const engine::EngineTables page = t;
  engine::EngineState& st = engine::State();
  const int status = st.status;
  st.status = 0;
  t = engine::EngineTables{};
  engine::FormCounts counts{};
  // Nor its report layout, nor merge forms: only the overlay of the listed form is wanted.
  const engine::FormReadHooks hooks = engine::GetFormReadHooks();
  engine::FormReadHooks own = hooks;
  own.merge_form = nullptr;
  own.init_report_layout = nullptr;
  engine::SetFormReadHooks(own);
  const bool ok = engine::GetShosikiInfo(file.c_str(), &counts) != 0 &&
                  engine::AllocFormTables(counts) && engine::ReadFormDefinition(file.c_str()) == 0;
  engine::SetFormReadHooks(hooks);
  if (ok) {
    s.form_number = number;
    FormRegistStartRPDL();
  }
  engine::FreeFormTables();
  t = page;
  engine::FieldNamesChanged();
  st.status = status;
  return ok ? 1 : 0;
}

void Preload() {
  WriterState& w = W();
  StoreState& s = S();
  engine::FlushEscBuff();
  w.preload = true;
  // What registration reads of the store state is the listed form's, not the job's form.
  const int mode = s.store_mode, number = s.form_number;
  const bool expand = s.expand, remove = s.remove;
  std::vector<PreloadEntry> list;
  list.swap(s.preload);
  s.store_mode = 0, s.expand = s.remove = false;
  Log(5, kLogPreloadStart);
  std::vector<PreloadEntry> kept;
  for (PreloadEntry& e : list) {
    Log(5, kLogPreloadData, e.number, e.mode, e.form.c_str(), e.cache);
    if (e.mode == 0) {
      // A form the printer never received must not be expanded: its entry goes. Under paper
      // reduction a form registered now would keep its own size on pages printed smaller:
      // it is registered with its pages instead.
      if (engine::Reduction().target != -1) {
        engine::EngineLog(1, "Preload: [%s] not preloaded under paper reduction\r\n",
                          e.form.c_str());
        continue;
      }
      if (PreloadRegist(e.form, e.number) == 0) {
        engine::EngineLog(1, "Preload: the form [%s] was not registered\r\n", e.form.c_str());
        continue;
      }
    } else if (s.printer_kind != 0) {
      std::string name, ext;
      engine::SplitPath(e.store_name.c_str(), nullptr, nullptr, &name, &ext);
      s.hdd_path = s.mkdir_name + "\\" + name + ext;
      Pctl_HDD_PATH(e.number, 0);
    }
    kept.push_back(std::move(e));
  }
  engine::FlushEscBuff();
  const bool dropped = kept.size() != list.size();
  s.preload.swap(kept);
  s.store_mode = mode, s.form_number = number, s.expand = expand, s.remove = remove;
  // The form in hand may have taken its number from an entry that is gone: looked up again,
  // as its READ would now, so it is registered with its page.
  if (dropped && (s.store_mode == 1 || !s.preload.empty())) {
    s.form_number = GetStoredFormNo(s.read_form);
    s.store_mode = s.form_number != 0 ? 1 : 0;
  }
  ClearCache();
  w.x = w.y = 0;
  Log(5, kLogPreloadEnd);
}

void PageOverlayOut() {
  GraphicModeInit();
  BoxesOut();
  engine::DrawUnderLine();
  LinesOut();
  GraphicModeEnd();
}

void ExpandFormOnPage() {
  if (FormHasOverlay()) MacroExpand();
}

}  // namespace rpdl
