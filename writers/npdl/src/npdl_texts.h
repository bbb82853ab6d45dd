// Written by gen_npdl_texts.py: the NPDL writer's log texts in Shift-JIS.
#pragma once

namespace npdl {

// Supplies the wording of log lines, first for STD_Init and STD_End and then for the Pctl_
// operations, as NUL-terminated byte arrays, many of which serve as printf formats. The
// conversions in a text fix the number, order and types of the arguments a caller must pass, so a
// text and its call have to change together. Bytes outside ASCII are spelled as hex escapes, which
// keeps them independent of the encoding the compiler assumes for the source. The arrays are
// constexpr at namespace scope and so have internal linkage: several sources can include them
// without duplicate symbols.
constexpr const char kLogStdInit[] = "\x95""W\x8f""\x80""\x8f""\x89""\x8a""\xfa""\x8f""\x88""\x97""\x9d""(STD_Init)\x0d""\x0a""";
// The line end is part of the text as the two bytes 0d 0a. A stream opened in Windows text mode
// would expand the 0a again and write 0d 0d 0a. This text is 34 bytes long and its sizeof is 35,
// because the array also holds the terminating NUL.
constexpr const char kLogReset[] = "STD_Init : Software Reset Action\x0d""\x0a""";
constexpr const char kLogNoReset[] = "STD_Init : Software Reset Nothing\x0d""\x0a""";
constexpr const char kLogDuplexSet[] = "STD_Init : Duplex Printing Set\x0d""\x0a""";
constexpr const char kLogSimplexSet[] = "STD_Init : Nomal Printing Set\x0d""\x0a""";
constexpr const char kLogStdEnd[] = "\x95""W\x8f""\x80""\x8f""I\x97""\xb9""\x8f""\x88""\x97""\x9d""(STD_End)\x0d""\x0a""";
constexpr const char kLogEject[] = "\xcc""\xdf""\xd8""\xdd""\xc0""\xb0""\x82""\xcc""\xd8""\xbe""\xaf""\xc4""\xba""\xcf""\xdd""\xc4""\xde""\x8f""o\x97""\xcd""\x0d""\x0a""";
// A hex escape takes in as many hex digits as follow it, so the literal is broken after each one.
// Here it matters: \x81 is followed by the letter A, and without the break the compiler would read
// \x81A, a value too large for a char. Adjacent literals are joined, so the breaks add no bytes.
constexpr const char kLogBannerTray[] = "\xca""\xde""\xc5""\xb0""\xc4""\xda""\xb2""\x82""\xcc""\x8e""w\x92""\xe8""\x82""\xc9""\x8c""\xeb""\x82""\xe8""\x82""\xaa""\x82""\xa0""\x82""\xe9""\x88""\xd7""\x81""A\xca""\xde""\xc5""\xb0""\x88""\xf3""\x8d""\xfc""\x82""\xf0""\x82""\xb5""\x82""\xc8""\x82""\xa2"" Tray=[%d]\x0d""\x0a""";
// The } after \x90 and the ` after \x8c are second bytes of two-byte characters, not punctuation.
// Second bytes in Shift-JIS start at 0x40, above the percent sign (0x25), so a bytewise format
// scan cannot take one for a conversion.
constexpr const char kLogPM[] = "\x90""}\x8c""`\xd3""\xb0""\xc4""\xde""\x97""p\x98""_\x97""\x9d""\x95""`\x89""\xe6""(Pctl_PM) X1=%d X2=%d\x0d""\x0a""";
// The second argument must be a float or double; an int passed for %1.1f is undefined behaviour.
// One decimal is kept, so 12.34 is logged as 12.3.
constexpr const char kLogLT[] = "\x90""\xfc""\x8e""\xed""\x90""\xdd""\x92""\xe8""(Pctl_LT) X1=%d len=%1.1f\x0d""\x0a""";
constexpr const char kLogLW[] = "\x90""\xfc""\x95""\x9d""\x90""\xdd""\x92""\xe8""(Pctl_LW) X1=%d X2=%d\x0d""\x0a""";
// Takes four ints, the start point before the end point. The & is plain text and uses no argument.
constexpr const char kLogLINE[] = "\xcd""\xdf""\xdd""\x82""\xcc""\x88""\xda""\x93""\xae"" & \x92""\xbc""\x90""\xfc""\x82""\xcc""\x95""`\x89""\xe6""(Pctl_LINE) X1=%d Y1=%d X2=%d Y2=%d\x0d""\x0a""";
constexpr const char kLogXX0[] = "\x93""h\x82""\xe8""\x82""\xc2""\x82""\xd4""\x82""\xb5""\xd3""\xb0""\xc4""\xde""\x82""\xcc""\x89""\xf0""\x8f""\x9c""(Pctl_XX0)\x0d""\x0a""";
constexpr const char kLogXX1[] = "\x93""h\x82""\xe8""\x82""\xc2""\x82""\xd4""\x82""\xb5""\xd3""\xb0""\xc4""\xde""\x82""\xcc""\x90""\xdd""\x92""\xe8""(Pctl_XX1)\x0d""\x0a""";
constexpr const char kLogPP[] = "\x93""h\x82""\xe8""\x82""\xc2""\x82""\xd4""\x82""\xb5""\xca""\xdf""\xc0""\xb0""\xdd""\x90""\xdd""\x92""\xe8""(Pctl_PP) X1=%d\x0d""\x0a""";
constexpr const char kLogSG[] = "\xb8""\xde""\xda""\xb2""\xda""\xcd""\xde""\xd9""\xca""\xdf""\xc0""\xb0""\xdd""\x90""\xdd""\x92""\xe8""(Pctl_SG) X1=%d X2=%d\x0d""\x0a""";
constexpr const char kLogBOX[] = "\x94""\xa0""\x95""`\x89""\xe6""(Pctl_BOX) X1=%d X2=%d X3=%d X4=%d X5=%d\x0d""\x0a""";
// Shares its leading bytes with kLogBOX but takes eight ints instead of five, so the two formats
// cannot be swapped at a call.
constexpr const char kLogBOXm[] = "\x94""\xa0""\x95""`\x89""\xe6""(Pctl_BOXm) X1=%d Y1=%d X2=%d Y2=%d K=%d R=%d H=%d C=%d\x0d""\x0a""";
constexpr const char kLogCLOSED_PAINT[] = "\x95""\xc2""\x97""\xcc""\x88""\xe6""\x82""\xcc""\x93""h\x82""\xe8""\x82""\xc2""\x82""\xd4""\x82""\xb5""(Pctl_CLOSED_PAINT) X1=%d Y1=%d\x0d""\x0a""";
constexpr const char kLogPOS[] = "\xc3""\xb7""\xbd""\xc4""\x8d""\xc0""\x95""W\x90""\xdd""\x92""\xe8""(Pctl_POS) X1=%d X2=%d\x0d""\x0a""";
// Both arguments are printed as characters: 65 appears as A. A zero would put a NUL byte into the
// line and end it early for code that treats the result as a C string.
constexpr const char kLogCPYPOS[] = "\x8d""\xc0""\x95""W\x82""\xcc""\xba""\xcb""\xdf""\xb0""(Pctl_CPYPOS) FM=%c TM=%c\x0d""\x0a""";
constexpr const char kLogPOINT[] = "\xce""\xdf""\xb2""\xdd""\xc4""\x8e""w\x92""\xe8""(Pctl_POINT) X1=%d\x0d""\x0a""";
constexpr const char kLogLOG[] = "\x95""`\x89""\xe6""\x98""_\x97""\x9d""\x82""\xcc""\x90""\xdd""\x92""\xe8""(Pctl_LOG) X1=%d\x0d""\x0a""";
constexpr const char kLogALADON[] = "\x91""S\x93""_\xb1""\xc4""\xde""\xda""\xbd""\x88""\xf3""\x8d""\xfc""\xd3""\xb0""\xc4""\xde""\x82""\xcc""\x90""\xdd""\x92""\xe8""(Pctl_ALADON) X1=%d X2=%d X3=%d\x0d""\x0a""";
constexpr const char kLogALADOF[] = "\x91""S\x93""_\xb1""\xc4""\xde""\xda""\xbd""\x88""\xf3""\x8d""\xfc""\xd3""\xb0""\xc4""\xde""\x82""\xcc""\x89""\xf0""\x8f""\x9c""(Pctl_ALADOF)\x0d""\x0a""";
constexpr const char kLogPAIKA[] = "\xca""\xdf""\xb2""\xb6""\x90""\xdd""\x92""\xe8""(Pctl_PAIKA)\x0d""\x0a""";
constexpr const char kLogKTATE[] = "\x8a""\xbf""\x8e""\x9a""\x82""\xcc""\x8f""c\x8f""\x91""\x82""\xab""\x90""\xdd""\x92""\xe8""(Pctl_KTATE)\x0d""\x0a""";
constexpr const char kLogKYOKO[] = "\x8a""\xbf""\x8e""\x9a""\x82""\xcc""\x89""\xa1""\x8f""\x91""\x82""\xab""\x90""\xdd""\x92""\xe8""(Pctl_KYOKO)\x0d""\x0a""";
constexpr const char kLogBAI[] = "\x8f""c\x89""\xa1""\x94""{\x97""\xa6""\x82""\xcc""\x8e""w\x92""\xe8""(Pctl_BAI) X1=%d X2=%d X3=%d X4=%d\x0d""\x0a""";
// Takes seven ints. The break between \x8f and the letter C is needed here too, since C is a hex
// digit.
constexpr const char kLogDEC[] = "\x95""\xb6""\x8e""\x9a""\x8f""C\x8f""\xfc""\x82""\xcc""\x90""\xdd""\x92""\xe8""(Pctl_DEC) X1=%d X2=%d X3=%d X4=%d X5=%d X6=%d X7=%d\x0d""\x0a""";
constexpr const char kLogBRIGHT[] = "\x95""\xb6""\x8e""\x9a""\x96""\xbe""\x93""x\x82""\xcc""\x8e""w\x92""\xe8""(Pctl_BRIGHT) X1=%d\x0d""\x0a""";
constexpr const char kLogACCENT[] = "\x8b""\xad""\x92""\xb2""\x88""\xf3""\x8d""\xfc""\xd3""\xb0""\xc4""\xde""\x82""\xcc""\x90""\xdd""\x92""\xe8""\x81""^\x89""\xf0""\x8f""\x9c""(Pctl_ACCENT) X1=%d\x0d""\x0a""";
constexpr const char kLogSYOTAI[] = "\x8f""\x91""\x91""\xcc""\x82""\xcc""\x90""\xdd""\x92""\xe8""(Pctl_SYOTAI) X1=%d X2=%d\x0d""\x0a""";
constexpr const char kLogKANJI_CODE[] = "\x8a""\xbf""\x8e""\x9a""\x83""R\x81""[\x83""h\x82""\xcc""\x90""\xdd""\x92""\xe8""(Pctl_KANJI_CODE) X1=%d";
constexpr const char kLogTLINE[] = "\x8c""r\x90""\xfc""\x82""\xcc""\x95""`\x89""\xe6""(Pctl_TLINE) X1=%d Y1=%d X2=%d Y2=%d\x0d""\x0a""";
// The leading bytes and the four values match kLogTLINE, so the tag in parentheses is what tells
// the two apart in a log.
constexpr const char kLogTBOX[] = "\x8c""r\x90""\xfc""\x82""\xcc""\x95""`\x89""\xe6""(Pctl_TBOX) X1=%d Y1=%d X2=%d Y2=%d\x0d""\x0a""";
constexpr const char kLogTBOX_ROUND[] = "\x8a""p\x8a""\xdb""\x82""\xa0""\x82""\xe8""\x82""\xcc""\x8c""r\x90""\xfc""\x95""`\x89""\xe6""(Pctl_PM) X1=%d Y1=%d X2=%d Y2=%d K=%d R=%d\x0d""\x0a""";
// X1 is a %s here, unlike the numeric X1 of the neighbouring texts: it needs a pointer to a
// NUL-terminated string, and an int in its place would be read as an address.
constexpr const char kLogTLINE_ATT[] = "\x95""t\x89""\xc1""\xd7""\xb2""\xdd""\x90""\xfc""\x8e""\xed""\x82""\xcc""\x90""\xdd""\x92""\xe8""(Pctl_TLINE_ATT) X1=%s X2=%d X3=%d\x0d""\x0a""";
constexpr const char kLogFORME_S[] = "\xcc""\xab""\xb0""\xd1""\x93""o\x98""^\x8a""J\x8e""n(Pctl_FORME_S)\x0d""\x0a""";
constexpr const char kLogFORME_E[] = "\xcc""\xab""\xb0""\xd1""\x93""o\x98""^\x8f""I\x97""\xb9""(Pctl_FORME_E)\x0d""\x0a""";
constexpr const char kLogFORM_W[] = "\xcc""\xab""\xb0""\xd1""\x8e""Q\x8f""\xc6""(Pctl_FORM_W)\x0d""\x0a""";
constexpr const char kLogHOPPER_SIZE[] = "\x97""p\x8e""\x86""\x95""\xfb""\x8c""\xfc""\x82""\xcc""\x8e""w\x92""\xe8"",\xce""\xaf""\xca""\xdf""\x82""\xcc""\x91""I\x91""\xf0"",\x97""p\x8e""\x86""\xbb""\xb2""\xbd""\xde""\x82""\xcc""\x8e""w\x92""\xe8""(Pctl_DIR_AND_HOPPER_AND_SIZE) Dir=%d Hopper=%d Size=%d Select=%d\x0d""\x0a""";
// C1 goes through %d, so a character argument is logged as its code, for example 65 for A, whereas
// kLogCPYPOS prints the letter.
constexpr const char kLogHOPPER[] = "\x97""p\x8e""\x86""\x95""\xfb""\x8c""\xfc""\x82""\xcc""\x8e""w\x92""\xe8""\x81""^\xce""\xaf""\xca""\xdf""\x82""\xcc""\x91""I\x91""\xf0""(Pctl_DIR_AND_HOPPER) C1=%d X1=%d\x0d""\x0a""";
constexpr const char kLogMINI_MODE[] = "\x8f""k\x8f""\xac""\xd3""\xb0""\xc4""\xde""\x82""\xcc""\x90""\xdd""\x92""\xe8""(Pctl_MINI_MODE) C1=%d X1=%d\x0d""\x0a""";
constexpr const char kLogDuplexPut[] = "\xcb""\xde""\xaf""\xc4""\xb2""\xd2""\xb0""\xbc""\xde""\x8f""o\x97""\xcd""(Pctl_DuplexPut) mode=%d margin=%d dir=%d\x0d""\x0a""";
constexpr const char kLogImagePut[] = "\xcb""\xde""\xaf""\xc4""\xb2""\xd2""\xb0""\xbc""\xde""\x8f""o\x97""\xcd""(Pctl_ImagePut) x=%d y=%d w=%d h=%d\x0d""\x0a""";

}  // namespace npdl
