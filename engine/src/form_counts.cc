// The counting pass over a form definition file: how many records of each kind the reading
// pass will store, so AllocInitialize can make every table once with room to spare.
//
// The count follows the reading pass exactly. In particular a Box counts as an fBox unless
// its part mask has a "0" or a SubForm or RensyaInf line came before it; a SubRepeat line
// does not take part (the reading pass skips it), so a Box after SubRepeat is counted where
// it is stored.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "abi/status.h"
#include "engine/form.h"
#include "engine/memory_blocks.h"
#include "engine/status.h"
#include "engine/build.h"
#include "form_internal.h"

namespace engine {

bool BoxIsOverlay(const char* mask, bool layout_seen, int32_t paint) {
  if (layout_seen || (mask && strchr(mask, '0'))) return false;
  return !(Build().form_load.filled_box_on_page && paint != 0);
}

bool SkippedKind(Kind kind) {
  return Build().form_load.skips_fbox_move_qr &&
         (kind == Kind::fBox || kind == Kind::Move || kind == Kind::QRCode);
}

Kind StoredKind(Kind kind, bool layout_seen) {
  const bool plain_only = Build().form_load.plain_overlays_only;
  const int32_t* t = iNumValue;
  switch (kind) {
    case Kind::Box:
      // Box tokens: 1 line kind, 2 width, 4 fill, 16 cut corners, 17 width unit.
      if (!BoxIsOverlay(pSepaStr[14], layout_seen, t[4])) return Kind::Box;
      if (plain_only && (t[1] != 0 || t[2] == 1 || t[4] != 0 || t[16] != 0 || t[17] != 0))
        return Kind::Box;
      return Kind::fBox;
    case Kind::fBox:  // 1 line kind, 9 width unit
      return plain_only && (t[1] != 0 || t[9] != 0) ? Kind::Box : kind;
    case Kind::fLine:  // 1 line kind, 2 width, 8 width unit
      return plain_only && (t[1] != 0 || t[2] == 1 || t[8] != 0) ? Kind::Line : kind;
    case Kind::fText:  // 7 vertical writing, 22 rotation
      return plain_only && (t[7] == 1 || t[22] != 0) ? Kind::Text : kind;
    default:
      return kind;
  }
}

namespace {
struct KindName_ {
  const char* name;
  Kind kind;
};
constexpr KindName_ kKinds[] = {
    {"Box", Kind::Box},
    {"Line", Kind::Line},
    {"Text", Kind::Text},
    {"Field", Kind::Field},
    {"fBox", Kind::fBox},
    {"fLine", Kind::fLine},
    {"fText", Kind::fText},
    {"fField", Kind::fField},
    {"Bitmap", Kind::Bitmap},
    {"fBitmap", Kind::fBitmap},
    {"Page", Kind::Page},
    {"Mask", Kind::Mask},
    {"Move", Kind::Move},
    {"AdjtF", Kind::AdjtF},
    {"Paintptn", Kind::Paintptn},
    {"mField", Kind::mField},
    {"SubForm", Kind::SubForm},
    {"Record", Kind::Record},
    {"RensyaInf", Kind::RensyaInf},
    {"BarcodeElement", Kind::BarcodeElement},
    {"Image", Kind::Image},
    {"QRCode", Kind::QRCode},
    {"NewAdjust", Kind::NewAdjust},
    {"SubRepeat", Kind::SubRepeat},
};
}  // namespace

Kind LookupKind(const char* word) {
  for (const auto& k : kKinds)
    if (word[0] == k.name[0] && strcmp(word, k.name) == 0) return k.kind;
  return Kind::Unknown;
}

const char* KindName(Kind k) {
  for (const auto& e : kKinds)
    if (e.kind == k) return e.name;
  return "?";
}

namespace {
uint64_t g_form_errors = 0;
}  // namespace

uint64_t FormErrorCount() { return g_form_errors; }

void FormError(int code, const char* fmt, ...) {
  ++g_form_errors;
  char detail[700];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(detail, sizeof detail, fmt, ap);
  va_end(ap);
  SetErrStatus(code, detail);
  EngineLog(1, "%s\r\n", detail);
}

namespace {
// The counting pass proper, over a file image.
void CountLines(const char* image, size_t size, FormTally* tally) {
  // Counted wide so a hostile file cannot overflow them before the limit check.
  FormTally& c = *tally;
  bool layout_seen = false;  // a SubForm or RensyaInf line came before
  char buf[kMaxFormLine + 1];
  for (size_t pos = 0; pos < size;) {
    bool too_long = false;
    pos = GetFormLine(image, size, pos, buf, &too_long);
    if (too_long) continue;  // the reading pass skips it and reports it
    int n = SplitSepaStr(buf);
    if (n == 0) continue;
    switch (StoredKind(LookupKind(pSepaStr[0]), layout_seen)) {
      case Kind::Box:
        ++c.box;
        break;
      case Kind::Field:
        ++c.field;
        ++c.field_lines;
        // A count the reader refuses (negative, or past a table) is read as 0 with its -30:
        // counted here, it would fail the whole form with -10 first.
        if (n >= 34 && iNumValue[33] > 0 && iNumValue[33] <= kMaxTableRecords) {
          c.field += iNumValue[33];
          c.repeated_fields = true;
        }
        break;
      case Kind::SubForm:
        ++c.subform;
        layout_seen = true;
        break;
      case Kind::RensyaInf:
        ++c.rensya;
        layout_seen = true;
        break;
      case Kind::SubRepeat:
        ++c.rensya;
        break;
      case Kind::Line:
        ++c.line;
        break;
      case Kind::Text:
        ++c.text;
        break;
      case Kind::fBox:
        ++c.fbox;
        break;
      case Kind::fLine:
        ++c.fline;
        break;
      case Kind::fText:
        ++c.ftext;
        break;
      case Kind::fField:
        ++c.ffield;
        break;
      case Kind::Bitmap:
        ++c.bitmap;
        break;
      case Kind::fBitmap:
        ++c.fbitmap;
        break;
      case Kind::Mask:
        ++c.mask;
        break;
      case Kind::Move:
        ++c.move;
        break;
      case Kind::Paintptn:
        ++c.paintptn;
        break;
      case Kind::mField:
        ++c.mfield;
        break;
      case Kind::Record:
        ++c.record;
        break;
      case Kind::QRCode:
        ++c.qrcode;
        break;
      default:
        break;  // Page, AdjtF and the kinds only the reading pass knows
    }
  }
}
}  // namespace

int GetShosikiInfo(const char* path, FormCounts* counts) {
  FormCounts zero{};
  if (counts) *counts = zero;
  EngineTables& t = Tables();
  t.repeated_fields = false;
  if (!counts || !pSepaStr) {
    SetErrStatus(paxabi::kNoMemory, "(GetShosikiInfo)");
    return 0;
  }
  int fd = -1;
  FormFileId id;
  FormTally tally;
  auto known = [&](const FormFileId& file) { return CachedTally(file, -1, &tally); };
  if (!OpenFormFile(path, &fd, &id, known)) return 0;
  if (fd < 0 || CachedTally(id, fd, &tally)) {
    CloseFormFile(fd);
  } else {
    char* image = nullptr;
    size_t size = 0;
    if (!ReadOpenedFormFile(fd, id, &image, &size)) return 0;
    CountLines(image, size, &tally);
    KeepTally(id, image, size, tally);
    FreeFormFile(image);
  }
  t.repeated_fields = tally.repeated_fields;
  const int64_t box = tally.box, line = tally.line, text = tally.text, field = tally.field,
                fbox = tally.fbox, fline = tally.fline, ftext = tally.ftext,
                ffield = tally.ffield, bitmap = tally.bitmap, fbitmap = tally.fbitmap,
                mask = tally.mask, move = tally.move, paintptn = tally.paintptn,
                mfield = tally.mfield, field_lines = tally.field_lines,
                subform = tally.subform, record = tally.record, rensya = tally.rensya,
                qrcode = tally.qrcode;

  EngineLog(6,
            "<GetShosikiInfo> Box=[%d],Line=[%d],Text=[%d],Field=[%d],fBox=[%d],fLine=[%d],"
            "fText=[%d],fField=[%d]\r\n",
            (int)box, (int)line, (int)text, (int)field, (int)fbox, (int)fline, (int)ftext,
            (int)ffield);
  EngineLog(6,
            "                 Bitmap=[%d],fBitmap=[%d],Mask=[%d],Move=[%d],mField[%d],"
            "Paintptn=[%d]\r\n",
            (int)bitmap, (int)fbitmap, (int)mask, (int)move, (int)mfield, (int)paintptn);
  EngineLog(6, "                 SubForm=[%d],Record=[%d],Rensya=[%d]\r\n", (int)subform,
            (int)record, (int)rensya);

  const struct {
    const char* name;
    int64_t value;
  } all[] = {{"Box", box},           {"Line", line},       {"Text", text},       {"Field", field},
             {"fBox", fbox},         {"fLine", fline},     {"fText", ftext},     {"fField", ffield},
             {"Bitmap", bitmap},     {"fBitmap", fbitmap}, {"Mask", mask},       {"Move", move},
             {"Paintptn", paintptn}, {"mField", mfield},   {"SubForm", subform}, {"Record", record},
             {"RensyaInf", rensya},  {"QRCode", qrcode}};
  for (const auto& a : all) {
    if (a.value > kMaxTableRecords) {
      // A limit of the tables, not a shortage of memory: the form file is refused (-30).
      FormError(paxabi::kFormRead, "Too Many Records File=[%s], Kind=[%s], Count=[%lld], Limit=[%d]",
                CurrentFormFile().c_str(), a.name, static_cast<long long>(a.value),
                kMaxTableRecords);
      t.repeated_fields = false;
      return 0;
    }
  }
  auto spare = [](int64_t v) { return static_cast<int32_t>(v + kSpareRecords); };
  counts->Box = spare(box);
  counts->Line = Build().form_load.line_spares ? spare(line) : static_cast<int32_t>(line);
  counts->Text = spare(text);
  counts->Field = spare(field);
  counts->fBox = spare(fbox);
  counts->fLine = spare(fline);
  counts->fText = spare(ftext);
  counts->fField = spare(ffield);
  counts->Bitmap = spare(bitmap);
  counts->fBitmap = spare(fbitmap);
  counts->Mask = spare(mask);
  counts->Move = spare(move);
  counts->Paintptn = spare(paintptn);
  counts->mField = spare(mfield);
  counts->FieldLines = static_cast<int32_t>(field_lines);
  counts->SubForm = static_cast<int32_t>(subform);
  counts->Record = static_cast<int32_t>(record);
  counts->RensyaInf = static_cast<int32_t>(rensya);
  counts->QRCode = static_cast<int32_t>(qrcode);
  if (counts->fLine < counts->Line) counts->fLine = counts->Line;
  return 1;
}

}  // namespace engine
