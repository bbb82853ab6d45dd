// Written by gen_csv_texts.py: the CSV writer's log and dialog texts in Shift-JIS.
#pragma once

namespace csv {

// Fixed Shift-JIS texts: printf-style formats for the log and error messages, then plain captions
// and labels for the dialog. High bytes are written as hex escapes, so the source and execution
// character sets of the compiler can't alter them. A literal is closed after every escape because
// \x takes all hex digits that follow: "\x83" "f" is two bytes, while "\x83f" would be one
// out-of-range escape. A format's conversions must match the caller's arguments in number, order
// and type. The log texts carry their own CR LF, the two error texts don't.
constexpr const char kLogInit[] = "<InitPrinterCSV>\x0d""\x0a""";
constexpr const char kLogInit1[] = "FileName=[%s] Level=[%d] Mode=[%d]\x0d""\x0a""";
// %02X reads an unsigned int: a comma shows as 0x2C and a tab as 0x09, but a negative char, once
// promoted, would show eight digits.
constexpr const char kLogInit2[] = "Delimiter=[0x%02X] ReplaceDelimiterWith=[%s] FieldUnformat=[%d] FieldEditStyle=[%d]\x0d""\x0a""";
constexpr const char kLogInit3[] = "DivideFile=[%d] FileOverWrite=[%d] UseSaveDialog=[%d] PaperSizeCheck=[%d]\x0d""\x0a""";
constexpr const char kLogSetName[] = "<SetCSVFileName> FileName=[%s] Level=[%d] Mode=[%d]\x0d""\x0a""";
constexpr const char kLogOutput[] = "<OutputToCSVFile>\x0d""\x0a""";
constexpr const char kLogOpen[] = "<OpenCSVFile> FileName=[%s]\x0d""\x0a""";
constexpr const char kLogClose[] = "<CloseCSVFile>\x0d""\x0a""";
// CheckFileName passes the finished name, so the log shows the full-width replacements and not the
// characters they stand for.
constexpr const char kLogCheckName[] = "<CheckFileName> FileName=[%s]\x0d""\x0a""";
// %ld needs a long; an int must be cast first, since the two can differ in size.
constexpr const char kErrOpen[] = "(OpenCSVFile) FileName=[%s] Code=[%ld]";
constexpr const char kErrWrite[] = "(WriteCSVFile) Data=[%s]";
// Second bytes of Shift-JIS characters start at 0x40, so none can equal '%' (0x25) and be taken
// for a conversion.
constexpr const char kLogLine[] = "<Line> Idx[%d] \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x95""\xfb""\x8c""\xfc""[%d] \x90""\xfc""\x8e""\xed""[%d] \x90""\xfc""\x95""\x9d""[%d] \xcc""\xab""\xb0""\xd1""\x93""o\x98""^[%d]\x0d""\x0a""";
constexpr const char kLogBox[] = "<Box> Idx[%d] \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x90""\xfc""\x8e""\xed""[%d] \x90""\xfc""\x95""\x9d""[%d] \x8a""O\x90""\xfc""[%d] \xbb""\xcc""\xde""\xcc""\xab""\xb0""\xd1""[%d] \xcc""\xab""\xb0""\xd1""\x93""o\x98""^[%d]\x0d""\x0a""";
// The "[" after \x81 is the second byte of a character, not an opening bracket, so brackets can't
// be matched by bytes here.
constexpr const char kLogField[] = "<Field> Idx[%d] No[%d] Name[%s] RpIdx[%d] \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x95""\xfb""\x8c""\xfc""[%d] \x83""f\x81""[\x83""^\x8c""^[%d] \x95""\xb6""\x8e""\x9a""\x97""\xf1""[%s]\x0d""\x0a""";
constexpr const char kLogConvert[] = "Line[%d] + Line[%d](Box[%d]) -> Line[%d]\x0d""\x0a""";
// LineExtra is the gap still bridged: with 4, a line ending at 100 joins one starting at 104 but
// not at 105.
constexpr const char kLogJoin[] = "Line[%d] -> Line[%d] (LineExtra[%d])\x0d""\x0a""";
// Twelve arguments, with each %s after the four coordinates of its own item; swapping a string and
// a number is undefined behaviour.
constexpr const char kLogRulesBetween[] = "[%d][(%d,%d)-(%d,%d)][%s]-[(%d,%d)-(%d,%d)][%s]\x82""\xcc""\x8a""\xd4""\x82""\xcc""\x8c""r\x90""\xfc""\x90""\x94""=[%d]\x0d""\x0a""";
constexpr const char kLogMaxDataCount[] = "[(%d,%d)-(%d,%d)]-[(%d,%d)-(%d,%d)]\x82""\xcc""\x8a""\xd4""\x82""\xc9""\x93""\xfc""\x82""\xe9""\x8d""\xc5""\x91""\xe5""\x83""f\x81""[\x83""^\x90""\x94""=[%d]\x0d""\x0a""";
constexpr const char kLogCountedRule[] = "[%d] \x8c""\xbb""\x8d""\xdd""\x8c""r\x90""\xfc""[%d](%d) \x8d""\xc5""\x91""\xe5""\x83""f\x81""[\x83""^\x90""\x94""[%d] \x8c""\xbb""\x8d""\xdd""\x83""f\x81""[\x83""^\x90""\x94""[%d]\x0d""\x0a""";
constexpr const char kLogNoDisplay[] = "<IDD_DIALOG1> CSV\xcc""\xa7""\xb2""\xd9""\x82""\xcc""\x95""\xdb""\x91""\xb6"": no display, settings unchanged\x0d""\x0a""";
constexpr const char kDefaultDocName[] = "Paxmere for Report\x88""\xf3""\x8d""\xfc""";
constexpr const char kDlgCaption[] = "CSV\xcc""\xa7""\xb2""\xd9""\x82""\xcc""\x95""\xdb""\x91""\xb6""";
constexpr const char kDlgOptions[] = "\xb5""\xcc""\xdf""\xbc""\xae""\xdd""";
// The letter after & is the access key; F, R, L, M, D, W and S are each used once among these
// labels, and a new one must not repeat them.
constexpr const char kDlgFile[] = "\xcc""\xa7""\xb2""\xd9""\x96""\xbc""(&F)";
constexpr const char kDlgBrowse[] = "\x8e""Q\x8f""\xc6""(&R)";
constexpr const char kDlgLevel[] = "\xda""\xcd""\xde""\xd9""(&L)";
constexpr const char kDlgMode[] = "\xd3""\xb0""\xc4""\xde""(&M)";
constexpr const char kDlgDelimiter[] = "\x8b""\xe6""\x90""\xd8""\x82""\xe8""\x95""\xb6""\x8e""\x9a""(&D)";
constexpr const char kDlgReplace[] = "\x92""u\x8a""\xb7""\x95""\xb6""\x8e""\x9a""\x97""\xf1""(&W)";
constexpr const char kDlgStyle[] = "\x95""\xd2""\x8f""W\xbd""\xc0""\xb2""\xd9""(&S)";
constexpr const char kDlgStyleNone[] = "\x89""\xbd""\x82""\xe0""\x82""\xb5""\x82""\xc8""\x82""\xa2""";
constexpr const char kDlgStyle0[] = "\x96""\xb3""\x95""\xd2""\x8f""W";
constexpr const char kDlgStyle1[] = "\x89""E\x8b""l\x82""\xdf""";
constexpr const char kDlgStyle2[] = "\x8d""\xb6""\x8b""l\x82""\xdf""";
constexpr const char kDlgStyle3[] = "\x92""\x86""\x89""\x9b""\x8a""\x84""\x95""t";
constexpr const char kDlgStyle4[] = "\x8b""\xcf""\x93""\x99""\x8a""\x84""\x95""t";
constexpr const char kDlgStyle5[] = "\x8f""\xac""\x90""\x94""\x93""_\x88""\xca""\x92""u\x8c""\xc5""\x92""\xe8""\x89""E\x8b""l\x82""\xdf""";
constexpr const char kDlgDivide[] = "\xcd""\xdf""\xb0""\xbc""\xde""\x96""\x88""\x82""\xc9""\xcc""\xa7""\xb2""\xd9""\x82""\xf0""\x95""\xaa""\x82""\xaf""\x82""\xe9""";
constexpr const char kDlgUnformat[] = "FORMAT\x95""\xd2""\x8f""W\x82""\xb3""\x82""\xea""\x82""\xc4""\x82""\xa2""\x82""\xe9""\xc3""\xde""\xb0""\xc0""\x82""\xf0""\x90""\x94""\x92""l\xc3""\xde""\xb0""\xc0""\x82""\xc9""\x96""\xdf""\x82""\xb7""";
constexpr const char kDlgOverwrite[] = "\x8a""\xf9""\x91""\xb6""\x82""\xcc""\xcc""\xa7""\xb2""\xd9""\x82""\xf0""\x8f""\xe3""\x8f""\x91""\x82""\xab""\x82""\xb7""\x82""\xe9""";
constexpr const char kDlgCancel[] = "\xb7""\xac""\xdd""\xbe""\xd9""";
constexpr const char kDlgCsvFiles[] = "CSV\xcc""\xa7""\xb2""\xd9"" (*.csv)";
constexpr const char kDlgAllFiles[] = "\x91""S\x82""\xc4""\x82""\xcc""\xcc""\xa7""\xb2""\xd9"" (*.*)";

}  // namespace csv
