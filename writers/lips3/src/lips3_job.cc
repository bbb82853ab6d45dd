// The job level and the page of the LIPS III writer: the [LIPS3] settings, the tray table of
// QZRSRCDV.INI, the job start and end by emulation level, the overlay brackets, the overlay
// registered at every job start, the page, the five-value raster header and the operation
// table, with the LIPS IV writer's line, box and text routines in the other slots.
//
// The emulation setting is kept apart from the level in use: each form is judged by the
// setting, so one form that falls back to LIPS III does not hold every later form there.
#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/barcode_field.h"
#include "engine/engine.h"
#include "engine/field_output.h"
#include "engine/pictures.h"
#include "engine/print_adjust.h"
#include "engine/print_job.h"
#include "engine/qr_code.h"
#include "engine/settings.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "engine/underline.h"
#include "lips/emulation.h"
#include "lips/lips_binding.h"
#include "lips/vector.h"
#include "lips3/lips3_writer.h"
#include "lips3_internal.h"
#include "platform/profile.h"

namespace lips3 {
namespace {

constexpr const char* kIni = "QZREPORT.INI";

struct State3 {
  Lips3Settings settings;
  int level = 0;
  int job_level = 0;  // the level the open job started at (its end matches its start)
  bool job_started = false;
  bool page_open = false;  // an overlay page bracket is open
};
State3& S() {
  static State3 s;
  return s;
}

std::string ProfileText(const char* key) {
  char buf[64] = {};
  plat::GetProfileStr(kIni, "LIPS3", key, "", buf, sizeof buf);
  return buf;
}

int Banner(const char* key, int def) { return plat::GetProfileInt(kIni, "Banner", key, def); }

void PaperAndModes(int tray, bool level0) {
  const engine::PageRecord& page = engine::Tables().page;
  if (level0) {
    EmitEsc("[%dq", GetPaperSource(tray));
    lips::SetPaperSizeLIPS(page.Size, page.Landscape);
    EmitEsc("%%0");
    EmitEsc("[%d I", 7);
  } else {
    EmitEsc("[%d I", 7);
    EmitEsc("%%0");
    EmitEsc("[%dq", GetPaperSource(tray));
    lips::SetPaperSizeLIPS(page.Size, page.Landscape);
  }
  EmitEsc("[?1l");
  EmitEsc("[?2h");
}

void D_GetResolutionLIPS3(int* x, int* y) { *x = *y = Resolution(); }

void D_EjectLIPS3() {}
void FormRegistEndLIPS3() {}

}  // namespace

const Lips3Settings& Settings() { return S().settings; }
int EmulationLevel() { return S().level; }
int Resolution() { return S().level == 0 ? 300 : 240; }
bool JobStarted() { return S().job_started; }

void ResetLips3Writer() {
  S() = State3{};
  lips::ResetLips4Writer();
}

void Emit(const std::string& bytes) {
  engine::EscBuffWrite(static_cast<int>(bytes.size()), bytes.data());
}

void EmitEsc(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf + 1, sizeof buf - 1, fmt, ap);
  va_end(ap);
  buf[0] = lips::kEsc;
  if (n < 0) return;
  engine::EscBuffWrite(std::min<int>(n + 1, sizeof buf - 1), buf);
}

// The LIPS IV writer's one tray table, read from [LIPS3]: the routines the two writers share
// (the banner page) map their trays as the job start does.
void GetPaperSourceTableLIPS3() { lips::LoadPaperDevTable("LIPS3"); }

int GetPaperSource(int tray) { return lips::GetPaperSource(tray); }

int InitPrinterLIPS3() {
  GetPaperSourceTableLIPS3();
  Lips3Settings& s = S().settings;
  s.emulate = atoi(ProfileText("Emulate").c_str());
  s.base_clip = atoi(ProfileText("BaseClipArea").c_str()) * 84;
  s.courier = plat::GetProfileInt(kIni, "LIPS3", "Courier", 0);
  char ocrb[16] = {};
  plat::GetProfileStr(kIni, "LIPS3", "FixedSizeOCRB", "False", ocrb, sizeof ocrb);
  s.fixed_size_ocrb = strcasecmp(ocrb, "True") == 0;
  engine::SetBaseClipOffset(s.base_clip);
  return 1;
}

void SelectLipsEmulation() {
  // The setting, never the level of the form before: a form that falls back to LIPS III does
  // not hold the later ones there.
  S().level = lips::SelectLipsEmulation(S().settings.emulate, "LIPS3");
}

void STD_InitLIPS3() {
  State3& s = S();
  s.job_started = true;
  s.job_level = s.level;
  // The job start resets the printer: no overlay page is on after it, and the text
  // attributes it had are gone (a rotation left from the job before would not be sent).
  s.page_open = false;
  lips::ResetTextStateLIPS();
  const engine::PageRecord& page = engine::Tables().page;
  if (s.level == 0) {
    // The job header at every job start, also within one job.
    EmitEsc("%%@");
    EmitEsc("P31;300J");
    EmitEsc("\\");
    EmitEsc("<");
    EmitEsc("[%dh", 11);
    int tray = page.Tray;
    if (Banner("BannerFlg", 0) != 0 && Banner("BannerOtherTray", -1) != -1)
      tray = Banner("BannerOtherTray", -1);
    PaperAndModes(tray, true);
    lips::Flags().last_user_pattern = 999;
    return;
  }
  EmitEsc("<");
  EmitEsc("[%dh", 11);
  PaperAndModes(page.Tray, false);
}

// The job end by level, in the batch end's place: the page loops send it right after every
// Page_End(0), and the job signal sends no other. The level is the job's own: a form read
// during the job may have changed the level before the batch that closes the job.
void D_JobEndLIPS3() {
  if (S().job_level == 0) {
    EmitEsc("P0J");
    EmitEsc("\\");
  } else {
    EmitEsc("<");
  }
  S().job_started = false;
}

// The writer's D_JobEnd, for the loops that end a job without a batch end (the stack output):
// the open overlay page and the job end, when a job is open.
void JobEndLIPS3(int type) {
  State3& s = S();
  if (type == 0 || !s.job_started) return;
  if (s.page_open) Page_EndLIPS3(0);
  D_JobEndLIPS3();
}

void Page_StartLIPS3(int n) {
  Emit(std::string(1, lips::kEsc) + "[1;" + lips::VectorInt(n) + "&w");
  S().page_open = true;
}
void Page_EndLIPS3(int n) {
  Emit(std::string(1, lips::kEsc) + "[0;" + lips::VectorInt(n) + "&w");
  S().page_open = false;
}

void FormRegistStartLIPS3() {
  Emit(std::string(1, lips::kEsc) + "[1;" + lips::VectorInt(0) + ";" + lips::VectorInt(0) + "&s");
  lips::VectorSectionBegin(engine::Tables().page.Landscape != 0);
  lips::WriteFormLines();
  lips::WriteFormBoxes();
  lips::VectorSectionEnd();
  lips::WriteFormTexts();
  EmitEsc("[0&s");
}

void Page_OutLIPS3() {
  // Every page prints over overlay 0; a loop that did not open the bracket (the stack
  // output) gets it here.
  if (!S().page_open) Page_StartLIPS3(0);
  lips::VectorSectionBegin(engine::Tables().page.Landscape != 0);
  engine::DrawUnderLine();
  lips::Write_LineLIPS();
  lips::Write_Box();
  lips::VectorSectionEnd();
  lips::WritePageTexts();
  engine::FieldsOut();
  engine::MFieldsOut();
  // Barcodes always at 300 dpi: a LIPS2+ form has none (level 1 admits none, level 2 masks
  // them off every page part).
  engine::GetBarcodeImage(300);
  engine::D_Bitmap();
  Emit("\f");
}

void D_BitmapRasterLIPS3(uint16_t x, uint16_t y, uint16_t w, uint16_t h, uint8_t** blocks,
                         int count, int last_bytes, int block_bytes) {
  // ﾋﾞｯﾄﾏｯﾌﾟ印刷
  engine::EngineLog(5, "\xCB\xDE\xAF\xC4\xCF\xAF\xCC\xDF\x88\xF3\x8D\xFC x=[%d] y=[%d] w=[%d] "
                       "h=[%d]\r\n", x, y, w, h);
  if (!blocks || count <= 0 || w == 0 || h == 0) return;
  const bool level0 = S().level == 0;
  EmitEsc("[%d;%df", level0 ? engine::Conv400To300(y) : engine::Conv400To240(y),
          level0 ? engine::Conv400To300(x) : engine::Conv400To240(x));
  // The rows as the engine sends them: 16-bit padded (h x (w / 8) is short for a width that
  // is no multiple of 16).
  const int row_bytes = (w + 15) / 16 * 2;
  long total = static_cast<long>(count - 1) * block_bytes + last_bytes;
  int rows = total / row_bytes < h ? static_cast<int>(total / row_bytes) : h;
  EmitEsc("[%ld;%d;%d;%d;%d.r", static_cast<long>(rows) * row_bytes, row_bytes, Resolution(), 0,
          rows);
  lips::WriteRasterRows(blocks, count, last_bytes, block_bytes,
                        static_cast<long>(rows) * row_bytes);
}

namespace {

// A banner page is a LIPS III job of its own (its header is the level-0 one).
void AfterBannerLIPS3() {
  EmitEsc("P0J");
  EmitEsc("\\");
}

const lips::LipsDialect kDialect = [] {
  lips::LipsDialect d;
  d.resolution = Resolution;
  d.box_fill = BoxFillLIPS3;
  d.after_density_box = AfterDensityBoxLIPS3;
  d.pass_begin = TextPassBeginLIPS3;
  d.pass_end = TextPassEndLIPS3;
  d.charset_attrs = CharsetAttrsLIPS3;
  d.item_attrs = ItemAttrsLIPS3;
  d.raster_header = GaijiHeaderLIPS3;
  d.ini_section = "LIPS3";
  d.after_banner = AfterBannerLIPS3;
  d.ocrb_settings = [] { return lips::OcrbSettings{S().settings.courier, S().settings.fixed_size_ocrb}; };
  d.log_without_palette = true;
  return d;
}();

engine::WriterOps MakeOps() {
  lips::SetLipsDialect(&kDialect);
  engine::WriterOps w = lips::Lips4Writer();
  w.verbs = nullptr;  // no duplex, bin, staple or sort values in LIPS III
  w.verb_count = 0;
  w.D_FieldBegin = D_FieldBeginLIPS3;
  w.D_FieldEnd = D_FieldEndLIPS3;
  w.D_BitmapXXXX = D_BitmapRasterLIPS3;
  w.InitPrinterXXXX = InitPrinterLIPS3;
  w.STD_Init = STD_InitLIPS3;
  w.FormRegistStart = FormRegistStartLIPS3;
  w.FormRegistEnd = FormRegistEndLIPS3;
  w.Page_Out = Page_OutLIPS3;
  w.D_JobEnd = JobEndLIPS3;
  w.BatchEnd = D_JobEndLIPS3;
  w.D_Eject = D_EjectLIPS3;
  w.D_GetResolution = D_GetResolutionLIPS3;
  w.Page_Start = Page_StartLIPS3;
  w.Page_End = Page_EndLIPS3;
  w.QrCopyStep = engine::QrCopyPicturesStep;
  w.FormLoaded = SelectLipsEmulation;  // the emulation level of the form
  return w;
}

}  // namespace

const engine::WriterOps& Lips3Writer() {
  static const engine::WriterOps ops = MakeOps();
  return ops;
}

}  // namespace lips3
