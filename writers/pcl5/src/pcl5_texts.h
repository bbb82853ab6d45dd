// Written by gen_pcl5_texts.py: the PCL5 writer's log texts in Shift-JIS.
#pragma once

namespace pcl5 {

constexpr const char kLogCallDll[] = "Call DLL = [HP PCL-5 Printer DLL]";
constexpr const char kLogDevKey[] = "Dev Key[%s] Result[%d] ";
constexpr const char kLogSettings[] = "KanaSpecialFont[%s] AlphaFont[%s] bTextImg[%s]";
constexpr const char kLogDevCount[] = "PaperDeviceInfo Cnt[%d]";
constexpr const char kLogLineCount[] = "<Line> il[%d]\x0d""\x0a""";
constexpr const char kLogFormLineCount[] = "\xcc""\xab""\xb0""\xd1""\x93""o\x98""^<Line> ifl[%d]\x0d""\x0a""";
// In "[[%d]" the first bracket is the second byte of a Shift-JIS character and only the second one
// opens the value, so removing the doubled bracket would damage the text.
constexpr const char kLogLine[] = "<Line> \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x95""\x9d""[%d:%d] \xca""\xdf""\xc0""\xb0""\xdd""[%d] \x90""\xfc""\x92""[[%d] \x95""`\x89""\xe6""\x98""_\x97""\x9d""[%d]\x0d""\x0a""";
constexpr const char kLogBoxCount[] = "Write_Box enter  ib[%d]";
constexpr const char kLogFormBoxCount[] = "Form_Write_Box enter  ifb[%d]";
constexpr const char kLogRectNormal[] = "RectangleHPGL2Normal x[%d] y[%d] w[%d] h[%d] pat[%d] gray[%d] frame[%d] ftype[%d] fwidth[%d:%d]";
constexpr const char kLogRectCircle[] = "RectangleHPGL2CornarCircle x[%d] y[%d] w[%d] h[%d] pat[%d] gray[%d] corner[%d] r[%d] frame[%d] ftype[%d] fwidth[%d:%d]";
constexpr const char kLogRectCut[] = "RectangleHPGL2CornarCut x[%d] y[%d] w[%d] h[%d] pat[%d] gray[%d] corner[%d] r[%d] frame[%d] ftype[%d] fwidth[%d:%d]";
constexpr const char kLogText[] = "Text\x8f""o\x97""\xcd""  str[%s] Size1W,2W,H(400dpi)[%d,%d,%d]\x0d""\x0a""";
constexpr const char kLogTextLength[] = "       x[%d] -> endx[%d] => Len[%d] (400dpi)\x0d""\x0a""";
constexpr const char kLogTextPitch[] = "          Pitch [%d]+ [0.%d] CharCnt[%d]\x0d""\x0a""";
// WriteTexts picks this or kLogText by kind and passes both the same arguments, so their
// conversions must stay alike in type and order.
constexpr const char kLogFText[] = "fText\x8f""o\x97""\xcd""  str[%s] Size1W,2W,H(400dpi)[%d,%d,%d]\x0d""\x0a""";
constexpr const char kLogField[] = "\xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x8f""o\x97""\xcd""  \xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x96""\xbc""=[%s] \xd8""\xcb""\xdf""\xb0""\xc4""IDX=[%d]\x0d""\x0a""";
constexpr const char kLogMField[] = "M\xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x8f""o\x97""\xcd""  \xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x96""\xbc""=[%s] \xd8""\xcb""\xdf""\xb0""\xc4""IDX=[%d]\x0d""\x0a""";
// iField takes the record kind, not a flag. For a vertical field 1XDot shows the cell height,
// which Occurrence puts in place of the width.
constexpr const char kLogPutStr[] = "[PutStrProc!] iField[%d] Idx[%d] 1XDot[%d] 2XDot[%d]\x0d""\x0a""";
// Syo is the part of the pitch below one dot, in 1/100000. With 40000, single-byte characters sum
// to 120000 at the third: 20000 stays and the fourth advances one dot more.
constexpr const char kLogPutStrPitch[] = "PitchSei[%d]Syo[%d] \x0d""\x0a""";
constexpr const char kLogPutStrAdjust[] = "X_Adjt[%d] Y_Adjt[%d] H_Dot[%d] W_Dot[%d]\x0d""\x0a""";
// A double-byte character logs y before it is raised by a fifth of its height, a single-byte one
// after. At height 50 and y 5 the double-byte cursor would be at -5, yet the log shows 5.
constexpr const char kLogOffPage[] = "[PutStrProc!] char at x[%d] y[%d] before the page origin: left out\x0d""\x0a""";
constexpr const char kLogBitmap[] = "\xcb""\xde""\xaf""\xc4""\xcf""\xaf""\xcc""\xdf""\x88""\xf3""\x8d""\xfc"" x=[%d] y=[%d] w=[%d] h=[%d]\x0d""\x0a""";
constexpr const char kLogBitmapBlocks[] = " Count=[%d] Remain=[%d] Bytes=[%d]\x0d""\x0a""";
constexpr const char kLogBitmapNarrow[] = "\xcb""\xde""\xaf""\xc4""\xcf""\xaf""\xcc""\xdf""\x88""\xf3""\x8d""\xfc"" w=[%d] below one byte a row: left out\x0d""\x0a""";
constexpr const char kLogFontImage[] = "[Font Image Print] H[%d] W[%d] B,I,R[%d,%d,%d] FontSet[%s] Code1,2[%04x,%04x][%s]\x0d""\x0a""";
constexpr const char kLogFontImageError[] = "[Font Image Print] Get image data error! Status[%d] \x0d""\x0a""";
constexpr const char kLogTransferError[] = "[Font Image Print] Trensfer image data error!\x0d""\x0a""";
constexpr const char kLogNoRows[] = "[Font Image Print] no rows at H[%d]: left out\x0d""\x0a""";
constexpr const char kLogGetFontimage[] = "GetFontimage enter Font[%s]";
constexpr const char kLogAffine[] = "[Affine Transfer] SW[%d] SH[%d] SLen[%d] DW[%d] DH[%d] R[%d]\x0d""\x0a""";
constexpr const char kLogAffineExit[] = "[Affine Transfer] exit  W,H,Len[%d, %d, %ld]\x0d""\x0a""";
constexpr const char kLogAffineTooLarge[] = "[Affine Transfer] SW[%d] SH[%d] SLen[%ld] DW[%d] DH[%d] past 16 bits: left out\x0d""\x0a""";
constexpr const char kLogGlyphCache[] = "[PCL5] glyph cache hits[%ld] misses[%ld]\x0d""\x0a""";
constexpr const char kFaceMincho[] = "\x82""l\x82""r \x96""\xbe""\x92""\xa9""";
// The leading "@" asks Windows for the face's vertical form. Only glyph images use it here, since
// a nonzero direction rules out the resident fonts.
constexpr const char kFaceMinchoV[] = "@\x82""l\x82""r \x96""\xbe""\x92""\xa9""";
// The literal is split after each hex escape because an escape takes in every hex digit that
// follows: unsplit, "\x83" and "b" would read as the single value 0x83b.
constexpr const char kFaceGothic[] = "\x82""l\x82""r \x83""S\x83""V\x83""b\x83""N";
constexpr const char kFaceGothicV[] = "@\x82""l\x82""r \x83""S\x83""V\x83""b\x83""N";
// These five bytes open kFaceMincho and kFaceGothic; in the two vertical names they start one byte
// later, after the "@".
constexpr const char kFaceMsMark[] = "\x82""l\x82""r ";

}  // namespace pcl5
