// The document frame: DSC comments, the procedure set, the document setup, page sizes and
// the page matrix. Lines are sent exactly as the printers have always received them.
#include "pswriter/ps_prolog.h"

#include <climits>
#include <cmath>
#include <utility>

#include "writercommon/free_size.h"

namespace ps {
namespace {
const char* const kProlog[] = {
    "%%BeginProlog",
    "%%BeginResource: procset QZRPS97",
    "/QZRPS97 100 dict dup begin",
    // The half-width characters of HanCodeType 1 are the two-byte codes of rows 0x85 and 0x86
    // (and 01, 02 for the two quotes), which the printers this was made for map to half-width
    // glyphs but the standard Japanese CMaps leave unmapped. Where composefont exists, each
    // composite font found is rebuilt over a CMap of our own that uses the font's CMap and maps
    // those codes to the Adobe-Japan1 half-width glyphs (231 + ASCII - 0x20, 326 + kana -
    // 0xA0); the bytes of the job are the same either way. Any failure keeps the font as found.
    "/QZRHanCMap{",
    "dup 128 string cvs dup length 4 add string dup 0 (QZR-) putinterval",
    "dup 4 4 -1 roll putinterval cvn",
    "dup /CMap resourcestatus{pop pop exch pop}{",
    "exch /CIDInit /ProcSet findresource begin 12 dict begin begincmap",
    "/CMapType 1 def",
    "dup /CMap findresource /CIDSystemInfo get /CIDSystemInfo exch def",
    "1 index /CMapName exch def",
    "usecmap",
    "4 begincidrange",
    "<8540> <857e> 232",
    "<8580> <859e> 295",
    "<859f> <85ad> 327",
    "<85af> <85dd> 343",
    "endcidrange",
    "3 begincidchar",
    "<8640> 231",
    "<01> 233",
    "<02> 238",
    "endcidchar",
    "endcmap",
    "CMapName currentdict /CMap defineresource pop",
    "end end}ifelse",
    "}bind def",
    "/QZRHanCompose{",
    "dup /FDepVector get 0 get exch /CMap get /CMapName get QZRHanCMap",
    "exch 1 array astore composefont",
    "}bind def",
    "/QZRHan{",
    "dup /FMapType known{dup /FMapType get 9 eq}{false}ifelse",
    "{/composefont where{pop true}{false}ifelse}{false}ifelse",
    "{mark 2 index 2 index{QZRHanCompose}stopped{cleartomark}{exch pop exch pop}ifelse}if",
    "}bind def",
    // findfont keeps every font it finds, so each is looked up once per document
    "userdict /FXFontDirectory 20 dict put",
    "userdict /FXOrgFindfont /findfont load put",
    "/findfont{",
    "userdict /FXFontDirectory get exch 2 copy known{",
    "get",
    "}{",
    "dup FXOrgFindfont QZRHan dup",
    "4 1 roll put",
    "}ifelse",
    "}bind def",
    "/bd{bind def}bind def",
    "/ld{load def}bd",
    "/ed{exch def}bd",
    "/a/currentpoint ld",
    "/c/curveto ld",
    "/d/dup ld",
    "/e/eofill ld",
    "/f/fill ld",
    "/tr/translate ld",
    "/gr/grestore ld",
    "/gs/gsave ld",
    "/L/lineto ld",
    "/M/moveto ld",
    "/n /newpath ld",
    "/cp/closepath ld",
    "/rm/rmoveto ld",
    "/slc/setlinecap ld",
    "/slj/setlinejoin ld",
    "/slw/setlinewidth ld",
    "/sd/setdash ld",
    "/g /setgray ld",
    "/r/setrgbcolor ld",
    "/s/stroke ld",
    "/t/show ld",
    "/aw/awidthshow ld",
    "/MS{moveto show}bd",
    "/SF{findfont exch scalefont setfont}bd",
    "/SM{cmtx setmatrix}bd",
    "/MF{findfont exch makefont setfont}bd",
    "/CM{/cmtx matrix currentmatrix def}bd",
    "/AS/ashow ld",
    "/RS/rectstroke ld",
    "/B{closepath gsave fill grestore stroke}bd",
    "/OUT{moveto true charpath gs 1 g f gr s flattenpath}bd",
    ("/MSB{moveto gs blw slw dup show dup stringwidth neg exch neg exch rm{false charpath "
     "stroke}stopped{pop blw 3 mul dup rm show}if gr}bd"),
    "/cf/currentfile ld",
    "/rh/readhexstring ld",
    "/blw 1 def",
    "%%EndResource",
    "%%EndProlog",
};
const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int Idx(int v, int n) { return v < 0 || v >= n ? 0 : v; }

// A comment's text from outside (the user and document names) without control bytes: a line
// break in it would end the comment and hand the rest to the interpreter as PostScript. No
// Shift-JIS trail byte is a control byte, so no character is cut.
std::string CommentText(const std::string& text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out.push_back(c);
  return out;
}

// The end every setup shares: the colour model, the resolution, the tray switch.
void PutSetupTail(PsLineOut& out, bool colourMode, int hwResolution, int traySwitch) {
  if (colourMode) {
    out.Line("currentpagedevice /ProcessColorModel known");
    out.Line("{1 dict dup /ProcessColorModel /DeviceCMYK put setpagedevice} if");
  }
  out.Line(Fmt("1 dict dup /HWResolution [%d %d] put setpagedevice", hwResolution, hwResolution));
  if (traySwitch == 1) out.Line("1 dict dup /TraySwitch true put setpagedevice");
  if (traySwitch == 0) out.Line("1 dict dup /TraySwitch false put setpagedevice");
  out.Line("%%EndSetup");
}

// The size a reduce kind prints on; exact in integers, where W x (732 / W) in floating point
// could fall just short of 732 and truncate to 731.
void ReducedSize(int& w, int& h, int reduceKind) {
  switch (reduceKind) {
    case 1:
      w = 732, h = 1032;
      break;
    case 2:
      w = 595, h = 842;
      break;
    case 3:
      w = static_cast<int>(w * 595LL / 842), h = static_cast<int>(h * 842LL / 1190);
      break;
    case 4:
      w = static_cast<int>(w * 595LL / 732), h = static_cast<int>(h * 842LL / 1032);
      break;
    default:
      break;
  }
}
}  // namespace

void PutPsProlog(PsLineOut& out) {
  for (const char* line : kProlog) out.Line(line);
}

void PutDscHeader(PsLineOut& out, const std::string& userName, const std::string& title,
                  const PsClock& now, const std::string& paperLine) {
  out.Line(paperLine.empty() ? "%!PS-Adobe-2.0" : "%!PS-Adobe-3.0");
  if (!paperLine.empty()) out.Line(paperLine);
  out.Line("%%Creator:Paxmere for Report");
  out.Line("%%For:" + CommentText(userName.substr(0, 255)));
  out.Line("%%Title:" + (title.empty() ? std::string("Paxmere for Report\x88\xf3\x8d\xfc")
                                       : CommentText(title)));
  out.Line(Fmt("%%%%CreationDate:%s %s %02d %02d:%02d:%02d %d", kDays[Idx(now.weekday, 7)],
               kMonths[Idx(now.month, 12)], now.day, now.hour, now.minute, now.second, now.year));
  out.Line("%%EndComments");
  PutPsProlog(out);
}

void PutPsSetup(PsLineOut& out, int hwResolution, int traySwitch, bool colourMode) {
  out.Line("%%BeginSetup");
  PutSetupTail(out, colourMode, hwResolution, traySwitch);
}

std::string JppPaperLine(int paperNumber, bool landscape, int freeWidth, int freeLength) {
  // Millimetres of paper numbers 0 to 6, in tenths (279.5 is the letter height).
  static const int kPaperTenthsMm[7][2] = {{1000, 1480}, {1480, 2100}, {2100, 2970}, {2970, 4200},
                                           {1820, 2570}, {2570, 3640}, {2160, 2795}};
  double wInch, hInch;
  if (paperNumber >= 0 && paperNumber <= 6) {
    int w = kPaperTenthsMm[paperNumber][0], h = kPaperTenthsMm[paperNumber][1];
    if (landscape) std::swap(w, h);
    wInch = w / 254.0, hInch = h / 254.0;
  } else {
    wInch = wc::FreeSizeWidth01mm(freeWidth) / 254.0;
    hInch = wc::FreeSizeLengthLines(freeLength) / 6.0;
  }
  // Truncated towards zero; a value past the int range (a damaged free size) is limited.
  auto points = [](double v) {
    v = std::trunc(v);
    return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
  };
  return Fmt("%%%%NULPaperMedia: STANDARD () %d %d 4", points((wInch - 1) * 72),
             points(hInch * 72));
}

void PutPsModelSetup(PsLineOut& out, bool jpp, int pageSizePolicy, bool colourMode,
                     int hwResolution, int traySwitch) {
  if (jpp) out.Line("gs");
  out.Line("%%BeginSetup");
  out.Line(
      Fmt("1 dict dup /Policies 1 dict dup /PageSize %d put put setpagedevice", pageSizePolicy));
  out.Line("1 dict dup /Policies 1 dict dup /HWResolution 1 put put setpagedevice");
  out.Line("1 dict dup /Policies 1 dict dup /Duplex 1 put put setpagedevice");
  out.Line("1 dict dup /Policies 1 dict dup /PolicyNotFound 1 put put setpagedevice");
  PutSetupTail(out, colourMode, hwResolution, traySwitch);
  if (jpp) out.Line("gr");
}

void PutPageSize(PsLineOut& out, int width, int height, int reduceKind) {
  ReducedSize(width, height, reduceKind);
  out.Line(Fmt("2 dict dup /PageSize [%d %d] put dup /ImagingBBox null put setpagedevice", width,
               height));
}

void PutPageMatrix(PsLineOut& out, int w, int h, bool landscape, int reduceKind, int shiftX,
                   int shiftY, int resolution, const std::string& bindingShift) {
  double sx = 1, sy = 1;
  int w2 = w, h2 = h;
  if (reduceKind == 1 || reduceKind == 2) {
    double tw = reduceKind == 1 ? 732 : 595, th = reduceKind == 1 ? 1032 : 842;
    sx = landscape ? th / w : tw / w;
    sy = landscape ? tw / h : th / h;
    ReducedSize(w2, h2, reduceKind);  // in landscape the scaled size is exchanged back
  } else if (reduceKind == 3 || reduceKind == 4) {
    sx = reduceKind == 3 ? 595.0 / 842 : 595.0 / 732;
    sy = reduceKind == 3 ? 842.0 / 1190 : 842.0 / 1032;
    ReducedSize(w2, h2, reduceKind);
  }
  if (landscape) out.Line(Fmt("%d 0 translate 90 rotate", h2));
  if (shiftX || shiftY) out.Line(Fmt("%d %d tr", shiftX * 72 / 400, shiftY * 72 / 400));
  if (!bindingShift.empty()) out.Line(bindingShift);
  if (reduceKind >= 1 && reduceKind <= 4) {
    if (reduceKind <= 2 && landscape) out.Line(Fmt("0 %d tr", h2 - w2));
    out.Line(Fmt("%.2f %.2f scale", sx, sy));
  }
  struct Matrix {
    int resolution;
    const char* line;
  };
  static const Matrix kMatrices[] = {
      {400, "[0.18 0 0 0.18 0 0] concat"},    {800, "[0.09 0 0 0.09 0 0] concat"},
      {1600, "[0.045 0 0 0.045 0 0] concat"}, {200, "[0.36 0 0 0.36 0 0] concat"},
      {300, "[0.24 0 0 0.24 0 0] concat"},    {600, "[0.12 0 0 0.12 0 0] concat"},
      {1200, "[0.06 0 0 0.06 0 0] concat"},   {480, "[0.15 0 0 0.15 0 0] concat"},
  };
  for (const Matrix& m : kMatrices)
    if (m.resolution == resolution) {
      out.Line(m.line);
      return;
    }
  // Any other resolution: the same 72/Resolution scale, else the page would be drawn
  // Resolution/72 times too large. A resolution below 1 is taken as the default 400.
  double f = 72.0 / (resolution > 0 ? resolution : 400);
  out.Line(Fmt("[%.6g 0 0 %.6g 0 0] concat", f, f));
}

void PutPsTrailer(PsLineOut& out, int pageCount) {
  out.Line(Fmt("end\r\n%%%%Pages: %d\r\n%%%%EOF", pageCount));
}

}  // namespace ps
