// Written by gen_escpage_texts.py: the ESC/Page writer's log texts in Shift-JIS.
#pragma once

namespace escpage {

// Holds the log texts of the ESC/Page writer as printf-style formats, which callers such as the
// line and box code hand to Log with one value per conversion, in the order the conversions stand.
// Several texts come in pairs, where the one whose name ends in Cpn4 takes extra palette numbers;
// Write_LineESCPAGE picks between such a pair at run time. Non-ASCII bytes are spelled as hex
// escapes, so the source stays plain ASCII and the logged bytes do not depend on the compiler's
// character set. Adding, dropping or reordering a conversion means changing the calls that pass
// the text as well.
constexpr const char kLogFront[] = "InitPrinterESCPAGE() FroPro str[%s] \x0d""\x0a""";
constexpr const char kLogEnd[] = "InitPrinterESCPAEG EndPro str[%s] \x0d""\x0a""";
// Takes no values and carries no line ending. Endings belong to the individual texts here: many
// close with CR LF, some with nothing.
constexpr const char kLogSourceInfo[] = "GetPaperSourceInfo() enter";
constexpr const char kLogDevKey[] = "Dev Key[%s] Result[%d] ";
// Ends in a bare LF, unlike the CR LF of its neighbours, which matters to anything that compares
// or splits logs by bytes.
constexpr const char kLogSource[] = "GetPaperSource() enter => idx[%d] Ret[%d] \x0a""";
// The empty quote pairs end each hex escape. Adjacent literals are joined after escapes are read,
// so the array holds one unbroken run of bytes.
constexpr const char kLogEnter[] = "[\xcc""\xdf""\xd8""\xdd""\xc0""\xd3""\xb0""\xc4""\xde""\x88""\xda""\x8d""s] ESC/Page\x0d""\x0a""";
// The bracketed prefix is byte for byte that of kLogEnter, so one search finds both ends of the
// switch.
constexpr const char kLogLeave[] = "[\xcc""\xdf""\xd8""\xdd""\xc0""\xd3""\xb0""\xc4""\xde""\x88""\xda""\x8d""s] \x8c""\xb3""\x82""\xcc""\xd3""\xb0""\xc4""\xde""\x0d""\x0a""";
constexpr const char kLogBanner[] = "BannerPageOut Tray=[%d] Other=[%d]\x0d""\x0a""";
// Here the split literals are essential: a hex escape swallows every hex digit after it, so \x81
// followed directly by the letter A would be read as \x81A, which does not fit in a char.
constexpr const char kLogBannerTray[] = "\xca""\xde""\xc5""\xb0""\xc4""\xda""\xb2""\x82""\xcc""\x8e""w\x92""\xe8""\x82""\xc9""\x8c""\xeb""\x82""\xe8""\x82""\xaa""\x82""\xa0""\x82""\xe9""\x88""\xd7""\x81""A\xca""\xde""\xc5""\xb0""\x88""\xf3""\x8d""\xfc""\x82""\xf0""\x82""\xb5""\x82""\xc8""\x82""\xa2"" Tray=[%d]\x0d""\x0a""";
// Nine values: two corner points, width mode and width, pattern, cap, draw logic. The doubled
// bracket before the cap is intended, since the first one is the second byte of a two-byte
// Shift-JIS character and the second one opens the field.
constexpr const char kLogLine[] = "<Line> \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x95""\x9d""[%d:%d] \xca""\xdf""\xc0""\xb0""\xdd""[%d] \x90""\xfc""\x92""[[%d] \x95""`\x89""\xe6""\x98""_\x97""\x9d""[%d]\x0d""\x0a""";
// Seven values, the first seven of kLogLine; form lines log neither a cap nor a draw logic.
constexpr const char kLogFormLine[] = "\xcc""\xab""\xb0""\xd1""\x93""o\x98""^<Line> \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x95""\x9d""[%d:%d] \xca""\xdf""\xc0""\xb0""\xdd""[%d]\x0d""\x0a""";
// Eight values, in the same order as kLogFormBox, so EachBox can be given either text. The
// remaining box settings follow in kLogBox2.
constexpr const char kLogBox[] = "<Box> \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x8a""O\x90""\xfc""[%d] \x8a""p[%d:%d] \x94""\xbc""\x8c""a[%d]\x0d""\x0a""";
// The six leading spaces match the width of "<Box> ", which puts this second line under the
// coordinates of the first.
constexpr const char kLogBox2[] = "      \x90""\xfc""\x95""\x9d""[%d:%d] \x90""\xfc""\xca""\xdf""\xc0""\xb0""\xdd""[%d] \x93""h\xca""\xdf""\xc0""\xb0""\xdd""[%d] \x94""Z\x93""x[%d]\x0d""\x0a""";
constexpr const char kLogFormBox[] = "\xcc""\xab""\xb0""\xd1""\x93""o\x98""^<Box> \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x8a""O\x90""\xfc""[%d] \x8a""p[%d:%d] \x94""\xbc""\x8c""a[%d]\x0d""\x0a""";
// The indent is wider than in kLogBox2 because kLogFormBox has eight more bytes ahead of its
// "<Box> ".
constexpr const char kLogFormBox2[] = "              \x90""\xfc""\x95""\x9d""[%d:%d] \x90""\xfc""\xca""\xdf""\xc0""\xb0""\xdd""[%d] \x93""h\xca""\xdf""\xc0""\xb0""\xdd""[%d] \x94""Z\x93""x[%d]\x0d""\x0a""";
constexpr const char kLogField[] = "\xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x8f""o\x97""\xcd""  \xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x96""\xbc""=[%s] \xd8""\xcb""\xdf""\xb0""\xc4""IDX=[%d]\x0d""\x0a""";
// Same fields as kLogField, name first and then index; the leading M tells the two apart in the
// log.
constexpr const char kLogMField[] = "M\xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x8f""o\x97""\xcd""  \xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x96""\xbc""=[%s] \xd8""\xcb""\xdf""\xb0""\xc4""IDX=[%d]\x0d""\x0a""";
constexpr const char kLogText[] = "\x8f""o\x97""\xcd""\x95""\xb6""\x8e""\x9a""\x97""\xf1""=[%s]\x0d""\x0a""";
constexpr const char kLogBitmap[] = "\xcb""\xde""\xaf""\xc4""\xcf""\xaf""\xcc""\xdf""\x88""\xf3""\x8d""\xfc"" x=[%d] y=[%d] w=[%d] h=[%d]\x0d""\x0a""";
// First half of a settings dump, with four values; kLogInitCpn4b carries six more on a line of its
// own.
constexpr const char kLogInitCpn4[] = "<InitPrinterCPN4> PrintMode=[%d] BitmapColorPrint=[%d] ConvertRGBtoCMYK=[%d] DizzaPattern=[%d]\x0d""\x0a""";
constexpr const char kLogInitCpn4b[] = "Bright=[%d] Contrast=[%d] GammaAdjust=[%d] ColorMatching=[%d] MatchingSpeed=[%d] BitmapCompression=[%d]\x0d""\x0a""";
// Zero padding keeps the columns aligned: palette 7 with 0, 100, 5, 0 prints as [07] and
// [000,100,005,000]. The widths are minimums, so a larger number is printed in full.
constexpr const char kLogPaletteCmyk[] = "[\xca""\xdf""\xda""\xaf""\xc4""\xb6""\xd7""\xb0""CMYK\x93""o\x98""^] \xca""\xdf""\xda""\xaf""\xc4""=[%02d] CMYK=[%03d,%03d,%03d,%03d]\x0d""\x0a""";
constexpr const char kLogPaletteRgb[] = "[\xca""\xdf""\xda""\xaf""\xc4""\xb6""\xd7""\xb0""RGB\x93""o\x98""^] \xca""\xdf""\xda""\xaf""\xc4""=[%02d] RGB=[%03d,%03d,%03d]\x0d""\x0a""";
constexpr const char kLogColourBitmap[] = "[\xb6""\xd7""\xb0""\xcb""\xde""\xaf""\xc4""\xcf""\xaf""\xcc""\xdf""\x95""`\x89""\xe6""] Bitmap=[%s]";
// The two-byte type is printed as two separate characters, so the caller passes its bytes one by
// one; a BMP file shows [BM]. %ld expects a long, whose size differs between platforms, while
// these header fields are 32 bits wide.
constexpr const char kLogFileHeader[] = "BITMAPFILEHEADER bfType[%c%c] bfSize[%ld] bfOffBits[%ld]\x0d""\x0a""";
constexpr const char kLogInfoHeader[] = "BITMAPINFOHEADER biSize[%ld] biWidth[%ld] biHeight[%ld] biPlanes[%d] biBitCount[%d]\x0a""";
// Continues kLogInfoHeader, indented by the length of "BITMAPINFOHEADER " so that the field names
// line up.
constexpr const char kLogInfoHeader2[] = "                 biCompress[%ld] biSizeImage[%ld] biXPxl/m[%ld] biYPxl/m[%ld] biClrUsed[%ld] biClrImportant[%ld]\x0d""\x0a""";
// The look of a %p value is left to the C library, so these lines differ between platforms and
// usually between runs.
constexpr const char kLogHeadAddresses[] = "pFileHeader[%p] pInfoHeader[%p] pRGBQuad[%p]\x0d""\x0a""";
constexpr const char kLogColourProgress[] = "\xb6""\xd7""\xb0""\xcb""\xde""\xaf""\xc4""\xcf""\xaf""\xcc""\xdf""\x95""`\x89""\xe6""\x92""\x86""...[%d\x81""\x93""]\x0d""\x0a""";
constexpr const char kLogNotBmp[] = "\xcc""\xa7""\xb2""\xd9""[%s]\x82""\xcd""BMP(DIB)\x8c""`\x8e""\xae""\xcc""\xa7""\xb2""\xd9""\x82""\xc5""\x82""\xcd""\x82""\xa0""\x82""\xe8""\x82""\xdc""\x82""\xb9""\x82""\xf1""\x0d""\x0a""";
constexpr const char kLogCompressed[] = "BMP(DIB)\xcc""\xa7""\xb2""\xd9""[%s]\x82""\xcd""\x88""\xb3""\x8f""k\x82""\xb3""\x82""\xea""\x82""\xc4""\x82""\xa2""\x82""\xdc""\x82""\xb7""\x0d""\x0a""";
// The break before 16 is needed, because the digits would otherwise join the escape before them;
// the same holds for the F after \x90.
constexpr const char kLogBitCount[] = "BMP(DIB)\xcc""\xa7""\xb2""\xd9""[%s]\x82""\xcd""16\x90""F/256\x90""F/24\xcb""\xde""\xaf""\xc4""\x88""\xc8""\x8a""O\x82""\xcc""\xcb""\xde""\xaf""\xc4""\xcf""\xaf""\xcc""\xdf""\x82""\xc5""\x82""\xb7""\x0d""\x0a""";
constexpr const char kLogTooWide[] = "1\xd7""\xb2""\xdd""\x82""\xa0""\x82""\xbd""\x82""\xe8""\x82""\xcc""\xcb""\xdf""\xb8""\xbe""\xd9""\x90""\x94""\x82""\xaa""\x91""\xbd""\x82""\xb7""\x82""\xac""\x82""\xdc""\x82""\xb7"" \xcb""\xdf""\xb8""\xbe""\xd9""\x90""\x94""=[%d] \x8d""\xc5""\x91""\xe5""=[%d]";
constexpr const char kLogNoTable[] = "\xd9""\xaf""\xb8""\xb1""\xaf""\xcc""\xdf""\xc3""\xb0""\xcc""\xde""\xd9""\x82""\xcc""\x8d""\xec""\x90""\xac""\x82""\xc9""\x8e""\xb8""\x94""s\x82""\xb5""\x82""\xdc""\x82""\xb5""\x82""\xbd""";
// The length is a 64-bit value (%lld). The 131072 is part of the text and not an argument, so it
// has to be edited by hand if the table size the code works with changes.
constexpr const char kLogLongTable[] = "\xd9""\xaf""\xb8""\xb1""\xaf""\xcc""\xdf""\xc3""\xb0""\xcc""\xde""\xd9""[%s]\x82""\xcd""%lld\xca""\xde""\xb2""\xc4""\x82""\xc5""\x82""\xb7"" \x90""\xe6""\x93""\xaa""\x82""\xcc""131072\xca""\xde""\xb2""\xc4""\x82""\xf0""\x8e""g\x82""\xa2""\x82""\xdc""\x82""\xb7""\x0d""\x0a""";
// Takes the same two values as kLogLongTable, name and then length, and has the same size written
// into its text.
constexpr const char kLogShortTable[] = "\xd9""\xaf""\xb8""\xb1""\xaf""\xcc""\xdf""\xc3""\xb0""\xcc""\xde""\xd9""[%s]\x82""\xcd""%lld\xca""\xde""\xb2""\xc4""\x82""\xb5""\x82""\xa9""\x82""\xa0""\x82""\xe8""\x82""\xdc""\x82""\xb9""\x82""\xf1""(131072\xca""\xde""\xb2""\xc4""\x95""K\x97""v)\x0d""\x0a""";
// This text and the next two take no values and have no line ending; the bytes after the CMYK or
// RGB prefix tell them apart.
constexpr const char kLogNoBands[] = "CMYK\xd7""\xb2""\xdd""\xca""\xde""\xaf""\xcc""\xa7""\x82""\xf0""\x8a""m\x95""\xdb""\x82""\xc5""\x82""\xab""\x82""\xdc""\x82""\xb9""\x82""\xf1""";
constexpr const char kLogNoRgbRow[] = "RGB\xd7""\xb2""\xdd""\xca""\xde""\xaf""\xcc""\xa7""\x82""\xf0""\x8a""m\x95""\xdb""\x82""\xc5""\x82""\xab""\x82""\xdc""\x82""\xb9""\x82""\xf1""";
constexpr const char kLogNoErrors[] = "RGB\x8c""\xeb""\x8d""\xb7""\x8a""i\x94""[\x83""G\x83""\x8a""\x83""A\x82""\xf0""\x8a""m\x95""\xdb""\x82""\xc5""\x82""\xab""\x82""\xdc""\x82""\xb9""\x82""\xf1""";
constexpr const char kLogBadRows[] = "BMP(DIB)\xcc""\xa7""\xb2""\xd9""[%s]\x82""\xcc""\x89""\xe6""\x91""f\xc3""\xde""\xb0""\xc0""\x82""\xaa""\x91""\xab""\x82""\xe8""\x82""\xdc""\x82""\xb9""\x82""\xf1""\x0d""\x0a""";
// kLogLine with a tenth value, the palette number. Write_LineESCPAGE passes a constant 1 in the
// ninth place, where kLogLine gets the record's draw logic.
constexpr const char kLogLineCpn4[] = "<Line> \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x95""\x9d""[%d:%d] \xca""\xdf""\xc0""\xb0""\xdd""[%d] \x90""\xfc""\x92""[[%d] \x95""`\x89""\xe6""\x98""_\x97""\x9d""[%d] \xca""\xdf""\xda""\xaf""\xc4""[%d]\x0d""\x0a""";
// Eight values: those of kLogFormLine, then the palette number that the log_palette hook returns.
constexpr const char kLogFormLineCpn4[] = "\xcc""\xab""\xb0""\xd1""\x93""o\x98""^<Line> \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x95""\x9d""[%d:%d] \xca""\xdf""\xc0""\xb0""\xdd""[%d] \xca""\xdf""\xda""\xaf""\xc4""[%d]\x0d""\x0a""";
// Two palette numbers follow the five values of kLogBox2, so a call written for one text does not
// fit the other.
constexpr const char kLogBox2Cpn4[] = "      \x90""\xfc""\x95""\x9d""[%d:%d] \x90""\xfc""\xca""\xdf""\xc0""\xb0""\xdd""[%d] \x93""h\xca""\xdf""\xc0""\xb0""\xdd""[%d] \x94""Z\x93""x[%d] \x90""\xfc""\xca""\xdf""\xda""\xaf""\xc4""[%d] \x93""h\xca""\xdf""\xda""\xaf""\xc4""[%d]\x0d""\x0a""";
constexpr const char kLogFormBox2Cpn4[] = "              \x90""\xfc""\x95""\x9d""[%d:%d] \x90""\xfc""\xca""\xdf""\xc0""\xb0""\xdd""[%d] \x93""h\xca""\xdf""\xc0""\xb0""\xdd""[%d] \x94""Z\x93""x[%d] \x90""\xfc""\xca""\xdf""\xda""\xaf""\xc4""[%d] \x93""h\xca""\xdf""\xda""\xaf""\xc4""[%d]\x0d""\x0a""";
// This text and the next three differ just in the word in parentheses, which names the kind of
// output; each takes the string first and the palette number second.
constexpr const char kLogTextCpn4[] = "\x8f""o\x97""\xcd""\x95""\xb6""\x8e""\x9a""\x97""\xf1""(Text)=[%s] \xca""\xdf""\xda""\xaf""\xc4""=[%d]\x0d""\x0a""";
constexpr const char kLogFieldTextCpn4[] = "\x8f""o\x97""\xcd""\x95""\xb6""\x8e""\x9a""\x97""\xf1""(Field)=[%s] \xca""\xdf""\xda""\xaf""\xc4""=[%d]\x0d""\x0a""";
constexpr const char kLogFTextCpn4[] = "\x8f""o\x97""\xcd""\x95""\xb6""\x8e""\x9a""\x97""\xf1""(fText)=[%s] \xca""\xdf""\xda""\xaf""\xc4""=[%d]\x0d""\x0a""";
constexpr const char kLogMFieldTextCpn4[] = "\x8f""o\x97""\xcd""\x95""\xb6""\x8e""\x9a""\x97""\xf1""(mField)=[%s] \xca""\xdf""\xda""\xaf""\xc4""=[%d]\x0d""\x0a""";
// The four values of kLogBitmap plus a palette number.
constexpr const char kLogBitmapCpn4[] = "\xcb""\xde""\xaf""\xc4""\xcf""\xaf""\xcc""\xdf""\x88""\xf3""\x8d""\xfc"" x=[%d] y=[%d] w=[%d] h=[%d] \xca""\xdf""\xda""\xaf""\xc4""=[%d]\x0d""\x0a""";
// The arrow gives the direction: it points to PRESCRIBE2 here and away from it in kLogPrLeave,
// after the same bracketed prefix.
constexpr const char kLogPrEnter[] = "[\xb4""\xd0""\xad""\xda""\xb0""\xbc""\xae""\xdd""\x90""\xd8""\x82""\xe8""\x91""\xd6""\x82""\xa6""] \x8c""\xbb""\x8d""\xdd""\x82""\xcc""\xb4""\xd0""\xad""\xda""\xb0""\xbc""\xae""\xdd""->PRESCRIBE2\x0d""\x0a""";
constexpr const char kLogPrLeave[] = "[\xb4""\xd0""\xad""\xda""\xb0""\xbc""\xae""\xdd""\x90""\xd8""\x82""\xe8""\x91""\xd6""\x82""\xa6""] PRESCRIBE2->\x8c""\xb3""\x82""\xcc""\xb4""\xd0""\xad""\xda""\xb0""\xbc""\xae""\xdd""\x0d""\x0a""";
constexpr const char kLogPrBin[] = "\x94""r\x8e""\x86""\x83""r\x83""\x93""\x8e""w\x92""\xe8""(%d)";
constexpr const char kLogPrStaple[] = "\x83""X\x83""e\x81""[\x83""v\x83""\x8b""\x8e""w\x92""\xe8""(%d)";
constexpr const char kLogPrPunch[] = "\x83""p\x83""\x93""\x83""`\x8e""w\x92""\xe8""(%d)";
// Five integers and no line ending.
constexpr const char kLogPrPaper[] = "\xc4""\xda""\xb2""\x91""I\x91""\xf0""=[%d] \x97""p\x8e""\x86""\xbb""\xb2""\xbd""\xde""=[%d] \x97""p\x8e""\x86""\x95""\xfb""\x8c""\xfc""=[%d] \x8f""k\x8f""\xac""\xd3""\xb0""\xc4""\xde""[%d] \x94""r\x8e""\x86""\xc4""\xda""\xb2""[%d]";
// Two index values come ahead of the nine of kLogLine, so eleven are needed; passing the kLogLine
// values alone would shift every field by two.
constexpr const char kLogPrLine[] = "<Line> Idx[%d/%d] \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x95""\x9d""[%d:%d] \xca""\xdf""\xc0""\xb0""\xdd""[%d] \x90""\xfc""\x92""[[%d] \x95""`\x89""\xe6""\x98""_\x97""\x9d""[%d]\x0d""\x0a""";
constexpr const char kLogPrFormLine[] = "\xcc""\xab""\xb0""\xd1""\x93""o\x98""^<Line> Idx[%d/%d] \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x95""\x9d""[%d:%d] \xca""\xdf""\xc0""\xb0""\xdd""[%d]\x0d""\x0a""";
constexpr const char kLogPrBox[] = "<Box> Idx[%d/%d] \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x8a""O\x90""\xfc""[%d] \x8a""p[%d:%d] \x94""\xbc""\x8c""a[%d]\x0d""\x0a""";
// The indent equals "<Box> Idx[nn/nn] " with two-digit numbers; shorter or longer indexes put the
// lines slightly out of step.
constexpr const char kLogPrBox2[] = "                 \x90""\xfc""\x95""\x9d""[%d:%d] \x90""\xfc""\xca""\xdf""\xc0""\xb0""\xdd""[%d] \x93""h\xca""\xdf""\xc0""\xb0""\xdd""[%d] \x94""Z\x93""x[%d]\x0d""\x0a""";
constexpr const char kLogPrFormBox[] = "\xcc""\xab""\xb0""\xd1""\x93""o\x98""^<Box> Idx[%d/%d] \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x8a""O\x90""\xfc""[%d] \x8a""p[%d:%d] \x94""\xbc""\x8c""a[%d]\x0d""\x0a""";
// Same four values in the same order as kLogBitmap, grouped in pairs.
constexpr const char kLogPrBitmap[] = "\xcb""\xde""\xaf""\xc4""\xcf""\xaf""\xcc""\xdf""\x88""\xf3""\x8d""\xfc"" X,Y=[%d,%d] W,H=[%d,%d]\x0d""\x0a""";

}  // namespace escpage
