// The NPDL writer's job and page control: the [NPDL2] settings, the tray map, the job set-up
// (reset, units, paper, duplex, reduce mode, kanji code), the page in its order, the printer
// form's registration, the banner, the eject and the duplex job end.
#include <cstring>

#include "engine/barcode_field.h"
#include "engine/field_output.h"
#include "engine/pictures.h"
#include "engine/print_job.h"
#include "engine/qr_code.h"
#include "engine/underline.h"
#include "npdl_internal.h"
#include "npdl_texts.h"
#include "platform/profile.h"
#include "writercommon/paper_source.h"

namespace npdl {

WriterState& W() {
  static WriterState state;
  return state;
}

void ResetNpdlWriter() { W() = WriterState{}; }

void ClearCache() { W().cache = AttrCache{}; }


namespace {

constexpr const char* kIni = "QZREPORT.INI";
constexpr const char* kSection = "NPDL2";
constexpr int kTrayKeys = 32;

void ReadPaperSourceMapNPDL() {
  WriterState& w = W();
  for (int& e : w.tray_map) e = 0;
  wc::PaperDevTable t = wc::ReadPaperDevTable(kSection, kTrayKeys, {0, 1, 2, 3},
                                              [](const char* key, int v) {
                                                engine::EngineLog(5, "Dev Key[%s] Result[%d] ", key, v);
                                              });
  if (t.defaulted) engine::EngineLog(5, "Paper Device info is not specify");
  w.keys_read = static_cast<int>(t.codes.size());
  for (int n = 0; n < w.keys_read && n < kTrayKeys; ++n) w.tray_map[n] = t.codes[n];
}

int InitPrinterNPDL2() {
  engine::EngineLog(5, "InitPrinterNPDL2() enter");
  WriterState& w = W();
  ReadPaperSourceMapNPDL();
  w.hopper_select = plat::GetProfileInt(kIni, kSection, "HopperSelect", 0);
  w.kanji_code = plat::GetProfileInt(kIni, kSection, "KanjiCode", -1);
  return 1;
}

void STD_Init() {
  WriterState& w = W();
  const engine::PageRecord& p = engine::Tables().page;
  Log(5, kLogStdInit);
  // ESC "c1" (the software reset) and the set-up block, whose zero byte is part of it.
  static const char kSetup[] = "\x1b" "c1\x1c" "d240.\x1c<1/400,i.\x1cp2,1/10.\x1b";
  Log(5, w.duplex_on == 0 ? kLogReset : kLogNoReset);
  const size_t reset = w.duplex_on == 0 ? 0 : 3;
  Bytes(kSetup + reset, sizeof kSetup - reset);
  Pctl_DIR_AND_HOPPER_AND_SIZE(p.Landscape, GetPaperSource(p.Tray), p.Size, w.hopper_select);
  const engine::JobOverrides& job = engine::Job().overrides;
  const int mode = job.duplex >= 0 ? job.duplex : p.Duplex;
  const int margin = job.duplex >= 0 ? job.binding : p.Binding;
  if (mode != w.last_mode || margin != w.last_margin) {
    if (w.duplex_on == 1 && w.duplex_pages % 2 == 1) FormFeed();
    Pctl_DuplexPut(mode, margin, p.Landscape);
    w.duplex_on = mode >= 1 && mode <= 3 ? 1 : 0;
    Log(5, w.duplex_on ? kLogDuplexSet : kLogSimplexSet);
    w.duplex_pages = 0;
  }
  w.last_mode = mode, w.last_margin = margin;
  Pctl_MINI_MODE(p.Landscape, p.ReduceKind);
  if (w.kanji_code != -1) Pctl_KANJI_CODE(w.kanji_code);
  ClearCache();
}

void FormRegistStartNPDL() {
  Pctl_FORME_S();
  FLinesOutNPDL();
  FBoxesOutNPDL();
  FTextsOutNPDL();
  Pctl_FORME_E();
}

void FormRegistEndNPDL() {
  WriterState& w = W();
  w.fx = w.fy = w.fx240 = w.fy120 = 0;
}

void Page_OutNPDL() {
  FS("YIN;");
  Send("SU1,400,0;PD;");
  ClearCache();
  Write_BoxNPDL();
  engine::DrawUnderLine();
  Write_LineNPDL();
  Send("XX0;PU;");
  FS("Z");
  TextsOutNPDL();
  engine::FieldsOut();
  engine::MFieldsOut();
  engine::D_Bitmap();
  engine::GetBarcodeImage(400);
  Pctl_FORM_W();
  ++W().duplex_pages;
}

void STD_End() {
  Log(5, kLogStdEnd);
  FormFeed();
}

void D_EjectNPDL() {
  Log(5, kLogEject);
  ESC("c1 ");
  ClearCache();
}

int BannerInt(const char* key, int def) { return plat::GetProfileInt(kIni, "Banner", key, def); }

void BannerPageOut() {
  const engine::PageRecord& p = engine::Tables().page;
  const int tray = BannerInt("BannerTray", 1), other = BannerInt("BannerOtherTray", -1);
  const int size = BannerInt("BannerSize", -1);
  engine::EngineLog(5, "BannerPageOut Tray=[%d] Other=[%d]\r\n", tray, other);
  if (tray >= 10) {
    Log(5, kLogBannerTray, tray);
    return;
  }
  const int select = W().hopper_select;
  if (size == -1)
    Pctl_DIR_AND_HOPPER(p.Landscape, tray);
  else
    Pctl_DIR_AND_HOPPER_AND_SIZE(p.Landscape, tray, size, select);
  FS("e0,0.");
  FS("i1,1,0,1/1,1/1,1,400.");
  const char blank[2] = {0x00, 0x0C};
  Bytes(blank, 2);
  Pctl_DIR_AND_HOPPER_AND_SIZE(p.Landscape, other == -1 ? GetPaperSource(p.Tray) : other, p.Size,
                               select);
}

// The odd last page of a duplex job gets a sheet of its own. The duplex state is then
// forgotten, so the next job sends the software reset and its duplex command again even with
// the same mode and margin: each job is a spool job of its own to a printer that others share,
// and whatever reached the printer between two of ours may have reset it or left it in
// another duplex mode. Its page count starts again too, so no sheet is fed for a page that the
// job end has already given one.
void DuplexJobEnd() {
  WriterState& w = W();
  if (w.duplex_on == 1 && w.duplex_pages % 2 == 1) {
    engine::EngineLog(6, "Start_End_Signal(%d), nDuplexOutNPDL(%d), nDuplexPageCntNPDL(%d)...\r\n",
                      1, w.duplex_on, w.duplex_pages);
    FormFeed();
  }
  w.duplex_on = 0, w.duplex_pages = 0, w.last_mode = -2, w.last_margin = -2;
}

void D_GetResolutionNPDL(int* x, int* y) {
  if (x) *x = 400;
  if (y) *y = 400;
}

}  // namespace

int GetPaperSource(int tray) {
  const WriterState& w = W();
  const int ret = tray >= 0 && tray < kTrayKeys && tray <= w.keys_read ? w.tray_map[tray]
                                                                        : w.tray_map[0];
  engine::EngineLog(5, "GetPaperSource() enter => idx[%d] Ret[%d] \n", tray, ret);
  return ret;
}

const engine::WriterOps& NpdlWriterOps() {
  static const engine::WriterOps ops = [] {
    engine::WriterOps o;
    o.D_FieldBegin = D_FieldBeginNPDL;
    o.D_FieldSubXXXX = D_FieldSubNPDL;
    o.D_MFieldSubXXXX = D_MFieldSubNPDL;
    o.D_FieldEnd = D_FieldEndNPDL;
    o.D_BitmapXXXX = D_BitmapNPDL;
    o.Write_Line = [] { Write_LineNPDL(); };
    o.InitPrinterXXXX = InitPrinterNPDL2;
    o.STD_Init = STD_Init;
    o.FormRegistStart = FormRegistStartNPDL;
    o.Page_Out = Page_OutNPDL;
    o.QrCopyStep = engine::QrCopyPicturesStep;
    o.STD_End = STD_End;
    o.FormRegistEnd = FormRegistEndNPDL;
    o.BannerPageOut = BannerPageOut;
    o.D_Eject = D_EjectNPDL;
    o.D_GetResolution = D_GetResolutionNPDL;
    o.DuplexJobEnd = DuplexJobEnd;
    return o;
  }();
  return ops;
}

}  // namespace npdl
