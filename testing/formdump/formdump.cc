// formdump FILE: counts and reads a form definition file as AllocInitialize and READ do, and
// prints the count block and every stored record, one line each, as name=value pairs.
// Exit status 0 when the form read as READ takes it, 1 when it did not or READ would refuse it
// (the engine status is printed, and the reader's own log lines, such as the line and reason
// of a refusal, go to standard error).
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/form.h"
#include "engine/status.h"
#include "engine/tables.h"
#include "platform/sjis.h"

namespace {

// The reader's errors are its level-1 lines (Shift-JIS, CR LF): shown in UTF-8, one a line.
void LogToStderr(const char* text, int level) {
  // Lines of other levels are dropped, so standard error carries only the reader's errors.
  if (level != 1) return;
  // Conversion comes before the line end is cut, so the trimming loop works on UTF-8, where a CR
  // or LF byte can't be part of a longer character.
  std::string line = plat::SjisToUtf8(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // A line that held nothing but its line end is not printed.
  if (!line.empty()) fprintf(stderr, "formdump: %s\n", line.c_str());
}

// Shows what the counting pass found, before tables are allocated from it. Comparing these numbers
// with the records listed by Dump shows where the reading pass stored fewer than were counted.
void Counts(const engine::FormCounts& c) {
  printf(
      "counts Box=%d Line=%d Text=%d Field=%d fBox=%d fLine=%d fText=%d fField=%d "
      "Bitmap=%d fBitmap=%d Mask=%d Move=%d Paintptn=%d mField=%d FieldLines=%d "
      "SubForm=%d Record=%d RensyaInf=%d QRCode=%d\n",
      c.Box, c.Line, c.Text, c.Field, c.fBox, c.fLine, c.fText, c.fField, c.Bitmap, c.fBitmap,
      c.Mask, c.Move, c.Paintptn, c.mField, c.FieldLines, c.SubForm, c.Record, c.RensyaInf,
      c.QRCode);
}

// Walks the tables in a fixed order, each loop bounded by that table's own count and not by the
// FormCounts, so only stored records appear. Strings stand in brackets to make empty ones and
// outer spaces visible, and their bytes go out as stored, without the UTF-8 conversion the log
// lines get. Formats and arguments are matched by position alone: a new value has to be added at
// the same place in both.
void Dump(const engine::EngineTables& t) {
  const auto& p = t.page;
  printf(
      "Page Size=%d Landscape=%d ReduceKind=%d Tray=%d Adjust=%d,%d Copies=%d Parts=%d "
      "Title=[%s] Title2=[%s] StackMode=%d PaperLength=%d NextForm=[%s] NextFormMode=%d "
      "PaperWidth=%d BarcodeMode=%d,%d PaperName=[%s] Duplex=%d Binding=%d\n",
      p.Size, p.Landscape, p.ReduceKind, p.Tray, p.AdjustX, p.AdjustY, p.Copies, p.Parts, p.Title,
      p.Title2, p.StackMode, p.PaperLength, p.NextForm, p.NextFormMode, p.PaperWidth,
      p.BarcodeMode1, p.BarcodeMode2, p.PaperName, p.Duplex, p.Binding);
  // These values belong to the tables as a whole and not to one record, so they are printed once,
  // ahead of the lists.
  printf("AdjtF %d,%d slots=%d merge_fields=%d repeated=%d\n", t.adjust_x, t.adjust_y, t.slot_count,
         t.merge_fields, t.repeated_fields ? 1 : 0);
  for (int i = 0; i < t.box.count; ++i) {
    const auto& b = t.box.rec[i];
    printf(
        "Box[%d] Type=%d Width=%d Paint=%d Frame=%d (%d,%d)-(%d,%d) Corners=%d/%d Tint=%d "
        "Tsuzuri=[%s] CornerCut=%d WidthDirect=%d Keys=%d,%d\n",
        i, b.LineType, b.LineWidth, b.Paint, b.Frame, b.X1, b.Y1, b.X2, b.Y2, b.Corners,
        b.CornerSize, b.Tint, b.Tsuzuri, b.CornerCut, b.WidthDirect, b.FrameColourKey,
        b.FillColourKey);
  }
  // The same layout as Box, but without a Tsuzuri value.
  for (int i = 0; i < t.fbox.count; ++i) {
    const auto& b = t.fbox.rec[i];
    printf(
        "fBox[%d] Type=%d Width=%d Paint=%d Frame=%d (%d,%d)-(%d,%d) Corners=%d/%d Tint=%d "
        "CornerCut=%d WidthDirect=%d Keys=%d,%d\n",
        i, b.LineType, b.LineWidth, b.Paint, b.Frame, b.X1, b.Y1, b.X2, b.Y2, b.Corners,
        b.CornerSize, b.Tint, b.CornerCut, b.WidthDirect, b.FrameColourKey, b.FillColourKey);
  }
  for (int i = 0; i < t.line.count; ++i) {
    const auto& l = t.line.rec[i];
    printf("Line[%d] Type=%d Width=%d (%d,%d)-(%d,%d) Tsuzuri=[%s] WidthDirect=%d Key=%d\n", i,
           l.LineType, l.LineWidth, l.X1, l.Y1, l.X2, l.Y2, l.Tsuzuri, l.WidthDirect, l.ColourKey);
  }
  for (int i = 0; i < t.fline.count; ++i) {
    const auto& l = t.fline.rec[i];
    printf("fLine[%d] Type=%d Width=%d (%d,%d)-(%d,%d) WidthDirect=%d Key=%d\n", i, l.LineType,
           l.LineWidth, l.X1, l.Y1, l.X2, l.Y2, l.WidthDirect, l.ColourKey);
  }
  for (int i = 0; i < t.text.count; ++i) {
    const auto& x = t.text.rec[i];
    // Bai shows two fractions, Tate then Yoko, each as numerator/denominator. The four Style
    // digits are Bold, Italic, OutLine and Shadow in that order, so with flags of 0 and 1 the
    // value 1010 means Bold and OutLine.
    printf(
        "Text[%d] Font=%d/%d Bai=%d/%d,%d/%d End=%d Dir=%d (%d,%d) Size=%d Style=%d%d%d%d "
        "Text=[%s] Tsuzuri=[%s] Rotation=%d MinusFlg=%d Key=%d\n",
        i, x.ZenFont, x.HanFont, x.TateBaiNum, x.TateBaiDen, x.YokoBaiNum, x.YokoBaiDen, x.EndPos,
        x.Direction, x.X, x.Y, x.Size, x.Bold, x.Italic, x.OutLine, x.Shadow, x.Text, x.Tsuzuri,
        x.Rotation, x.MinusFlg, x.ColourKey);
  }
  for (int i = 0; i < t.ftext.count; ++i) {
    const auto& x = t.ftext.rec[i];
    printf("fText[%d] Font=%d/%d (%d,%d) Size=%d Text=[%s] Rotation=%d Key=%d\n", i, x.ZenFont,
           x.HanFont, x.X, x.Y, x.Size, x.Text, x.Rotation, x.ColourKey);
  }
  for (int i = 0; i < t.field.count; ++i) {
    const auto& f = t.field.rec[i];
    // Pitch joins a whole part and a fraction padded to two digits: 12 and 5 print as 12.05, not
    // 12.5. A null LinkDelimiters prints as (none), which keeps it apart from an empty string,
    // shown as []. Hdr and Com come from arrays beside the field table that share its index i;
    // either the array or a single entry may be null, and both cases print as empty.
    printf(
        "Field[%d] Number=%d Name=[%s] Font=%d/%d Keta=%d End=%d Dir=%d (%d,%d) Size=%d "
        "Hensyu=%d Edit=[%s] Calc=[%s] Tsuzuri=[%s] DataStyle=%d RpID=%d RpCnt=%d "
        "RepeatDir=%d Pitch=%d.%02d Link=[%s] HanZen=%d Masks=%d Delims=[%s] Flg=%d,%d "
        "Rec=[%s] Hdr=[%s] Com=[%s] Key=%d\n",
        i, f.Number, f.Name, f.ZenFont, f.HanFont, f.Keta, f.EndPos, f.Direction, f.X, f.Y, f.Size,
        f.Hensyu, f.Edit, f.Calc, f.Tsuzuri, f.DataStyle, f.RpID, f.RpCnt, f.RepeatDir,
        f.RepeatPitch, f.RepeatPitchFrac, f.LinkField, f.HanZen, f.MaskRefCount,
        f.LinkDelimiters ? f.LinkDelimiters : "(none)", f.Flg, f.Flg2, f.Rec,
        t.hdr && t.hdr[i] ? t.hdr[i] : "", t.com && t.com[i] ? t.com[i] : "", f.ColourKey);
  }
  for (int i = 0; i < t.ffield.count; ++i) {
    const auto& f = t.ffield.rec[i];
    printf("fField[%d] Number=%d Name=[%s] Font=%d Keta=%d (%d,%d) Size=%d\n", i, f.Number, f.Name,
           f.ZenFont, f.Keta, f.X, f.Y, f.Size);
  }
  for (int i = 0; i < t.mfield.count; ++i) {
    const auto& m = t.mfield.rec[i];
    printf(
        "mField[%d] Number=%d Name=[%s] Font=%d/%d Keta=%d (%d,%d) Size=%d Tsuzuri=[%s] "
        "RpCnt=%d RepeatDir=%d Pitch=%d Key=%d\n",
        i, m.Number, m.Name, m.ZenFont, m.HanFont, m.Keta, m.X, m.Y, m.Size, m.Tsuzuri, m.RpCnt,
        m.RepeatDir, m.RepeatPitch, m.ColourKey);
  }
  for (int i = 0; i < t.bitmap.count; ++i) {
    const auto& b = t.bitmap.rec[i];
    printf("Bitmap[%d] (%d,%d) %dx%d File=[%s] Tsuzuri=[%s] Key=%d\n", i, b.X, b.Y, b.Width,
           b.Height, b.FileName, b.Tsuzuri, b.ColourKey);
  }
  for (int i = 0; i < t.mask.count; ++i) {
    const auto& m = t.mask.rec[i];
    printf("Mask[%d] (%d,%d)-(%d,%d) Tsuzuri=[%s]\n", i, m.X1, m.Y1, m.X2, m.Y2, m.Tsuzuri);
  }
  for (int i = 0; i < t.move.count; ++i) {
    const auto& m = t.move.rec[i];
    printf("Move[%d] Source=[%s] Start=%d Length=%d Target=[%s] Tsuzuri=[%s]\n", i, m.SourceField,
           m.Start, m.Length, m.TargetMField, m.Tsuzuri);
  }
  for (int i = 0; i < t.paintptn.count; ++i) {
    const auto& p2 = t.paintptn.rec[i];
    printf("Paintptn[%d] Number=%d %dx%d File=[%s]\n", i, p2.Number, p2.Width, p2.Height,
           p2.FileName);
  }
  for (int i = 0; i < t.subform.count; ++i) {
    const auto& s = t.subform.rec[i];
    printf(
        "SubForm[%d] Name=[%s] (%d,%d)-(%d,%d) Down=%d Start=%d OnDemand=%d Link=[%s] "
        "Frame=%d EdgeLines=%d Keys=%d,%d\n",
        i, s.Name, s.X1, s.Y1, s.X2, s.Y2, s.Direction, s.StartOffset, s.OnDemand, s.LinkName,
        s.FrameKind, s.EdgeLines, s.ColourKey[0], s.ColourKey[1]);
  }
  for (int i = 0; i < t.record.count; ++i) {
    const auto& r = t.record.rec[i];
    // Pattern pairs AltPattern with PatternLength, and Pitch pairs PitchMode with PitchCount;
    // neither is a fraction.
    printf(
        "Record[%d] Name=[%s] (%d,%d)-(%d,%d) Flags=%d Alternate=%d Pattern=%d/%d Frame=%d "
        "Spacing=%d Pitch=%d/%d Owner=%d Keys=%d,%d\n",
        i, r.Name, r.X1, r.Y1, r.X2, r.Y2, r.Flags, r.Alternate, r.AltPattern, r.PatternLength,
        r.FrameKind, r.LineSpacing, r.PitchMode, r.PitchCount, r.Owner, r.ColourKey[0],
        r.ColourKey[1]);
  }
  for (int i = 0; i < t.rensya.count; ++i) {
    const auto& r = t.rensya.rec[i];
    // SubForm is an index held in the record, and is printed as the number stored, without looking
    // up the subform's name.
    printf(
        "RensyaInf[%d] SubForm=%d Order=%d Pitch=%d,%d Template=(%d,%d)-(%d,%d) "
        "Area=(%d,%d)-(%d,%d) DropRest=%d Separator=%d\n",
        i, r.SubFormIndex, r.Order, r.XPitch, r.YPitch, r.TX1, r.TY1, r.TX2, r.TY2, r.AX1, r.AY1,
        r.AX2, r.AY2, r.DropRest, r.Separator);
  }
  for (int i = 0; i < t.qrcode.count; ++i) {
    const auto& q = t.qrcode.rec[i];
    std::string list;
    // The comma goes before each number but the first, so 4, 5 and 9 become "4,5,9". With a
    // FieldCount of 0 the list stays empty and prints as [].
    for (int k = 0; k < q.FieldCount; ++k) list += (k ? "," : "") + std::to_string(q.FieldList[k]);
    printf(
        "QRCode[%d] (%d,%d) %dx%d Model=%d ECC=%d Delimiter=%d Enclosure=%d EOL=%d EOD=%d "
        "Name=[%s] Fields=[%s]\n",
        i, q.X, q.Y, q.Width, q.Height, q.Model, q.ECC, q.Delimiter, q.Enclosure, q.EndofLine,
        q.EndofData, q.Name, list.c_str());
  }
  // Only the first Code128 value is printed; the dots are literal text standing for the rest.
  printf("Barcode Code39=%d,%d,%d,%d,%d Code128=%d,...\n", t.bar_code39[0], t.bar_code39[1],
         t.bar_code39[2], t.bar_code39[3], t.bar_code39[4], t.bar_code128[0]);
}

}  // namespace

// Exit status 2 is kept for a wrong command line, so a script can tell it from 1, a form that did
// not read. Help that was asked for goes to standard output with status 0, while usage after a
// mistake goes to standard error.
int main(int argc, char** argv) {
  const char* usage = "usage: formdump FORM-FILE\n";
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    printf("%sReads a form definition file with the engine's two passes and prints every stored\n"
           "record; exit 0 when the form read, 1 when it did not or READ would refuse it:\n"
           "the engine status is printed, and the reader's log lines (the line and reason)\n"
           "on standard error.\n",
           usage);
    return 0;
  }
  // A lone "-" is not taken as an option: it passes on as a file name and does not mean standard
  // input.
  if (argc == 2 && argv[1][0] == '-' && argv[1][1] != '\0') {
    fprintf(stderr, "formdump: unknown option %s\n%s", argv[1], usage);
    return 2;
  }
  if (argc != 2) {
    fprintf(stderr, "%s", usage);
    return 2;
  }
  // Failure is assumed from the start; only the one path on which each step succeeds sets 0.
  int rc = 1;
  // The sink is installed before the first pass so that lines logged during counting are shown
  // too.
  engine::SetEngineLogSink(LogToStderr);
  engine::State().trace_level = 1;
  engine::FormCounts counts{};
  // The calls report success differently: AllocSepaBuff and ReadFormDefinition with 0,
  // GetShosikiInfo with 1, AllocFormTables with true. Their order is fixed, since the counts
  // filled in here size the tables that the reading pass then fills.
  if (engine::AllocSepaBuff() == 0 && engine::GetShosikiInfo(argv[1], &counts) == 1) {
    Counts(counts);
    // A value brought to its limit leaves the read at 0 with -30, and READ then refuses the
    // form: formdump answers as READ does.
    if (engine::AllocFormTables(counts) && engine::ReadFormDefinition(argv[1]) == 0 &&
        engine::EngineStatus() == 0)
      rc = 0;
    // Runs whether or not the read succeeded, so a refused form still shows the records held in
    // the tables, which helps to find where reading stopped. It is skipped only when counting did
    // not succeed.
    Dump(engine::Tables());
  }
  // Printed on standard output after any records, so a failed run ends with its status there. When
  // counting failed, this is the only line on that stream.
  if (rc != 0) printf("status=%d\n", engine::EngineStatus());
  // Both calls are reached after each outcome of the passes, including a failed allocation. They
  // have to stay behind Dump, which still reads the tables.
  engine::FreeFormTables();
  engine::FreeSepaBuff();
  return rc;
}
