// Written by gen_cappl_texts.py: the CAPPL writer's log texts in Shift-JIS.
#pragma once

namespace cappl {

constexpr const char kLogSourceInfo[] = "GetPaperSourceInfo() enter";
constexpr const char kLogDevKey[] = "Dev Key[%s] Result[%d] ";
constexpr const char kLogNoDevices[] = "Paper Device info is not specify";
// Alone among these texts, this one ends with its own line feed.
constexpr const char kLogSource[] = "GetPaperSource() enter => idx[%d] Ret[%d] \x0a""";
constexpr const char kLogSwitchIn[] = "[\xb4""\xd0""\xad""\xda""\xb0""\xbc""\xae""\xdd""\x90""\xd8""\x82""\xe8""\x91""\xd6""\x82""\xa6""] \x8c""\xbb""\x8d""\xdd""\x82""\xcc""\xb4""\xd0""\xad""\xda""\xb0""\xbc""\xae""\xdd""->CAPPL/Base";
constexpr const char kLogSwitchBack[] = "[\xb4""\xd0""\xad""\xda""\xb0""\xbc""\xae""\xdd""\x90""\xd8""\x82""\xe8""\x91""\xd6""\x82""\xa6""] CAPPL/Base->\x8c""\xb3""\x82""\xcc""\xb4""\xd0""\xad""\xda""\xb0""\xbc""\xae""\xdd""";
constexpr const char kLogReset[] = "\xcc""\xdf""\xd8""\xdd""\xc0""\xb0""\x82""\xcc""\xd8""\xbe""\xaf""\xc4""\xba""\xcf""\xdd""\xc4""\xde""\x8f""o\x97""\xcd""";
constexpr const char kLogBanner[] = "BannerPageOut Tray=[%d] Other=[%d]";
// The empty quotes after an escape end it, since a hex escape takes in every hex digit that
// follows: without them \x81 and the letter A, a trail byte here, would read as \x81A, too large
// for a char.
constexpr const char kLogBannerTray[] = "\xca""\xde""\xc5""\xb0""\xc4""\xda""\xb2""\x82""\xcc""\x8e""w\x92""\xe8""\x82""\xc9""\x8c""\xeb""\x82""\xe8""\x82""\xaa""\x82""\xa0""\x82""\xe9""\x88""\xd7""\x81""A\xca""\xde""\xc5""\xb0""\x88""\xf3""\x8d""\xfc""\x82""\xf0""\x82""\xb5""\x82""\xc8""\x82""\xa2"" Tray=[%d]";
// In \x92""[[%d] the first bracket is the trail byte of 0x92 and the second is the printed one, so
// both must stay. The nine values are the record's own, before the page adjustment is added.
constexpr const char kLogLine[] = "<Line> \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x95""\x9d""[%d:%d] \xca""\xdf""\xc0""\xb0""\xdd""[%d] \x90""\xfc""\x92""[[%d] \x95""`\x89""\xe6""\x98""_\x97""\x9d""[%d]";
constexpr const char kLogFormLine[] = "\xcc""\xab""\xb0""\xd1""\x93""o\x98""^<Line> \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x95""\x9d""[%d:%d] \xca""\xdf""\xc0""\xb0""\xdd""[%d]";
// Corner size is logged as recorded, before BoxPass limits it to half the shorter side: 50 in a
// box 60 dots high and wider than that is logged as 50 but drawn as 30.
constexpr const char kLogBox[] = "<Box> \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x8a""O\x90""\xfc""[%d] \x8a""p[%d:%d] \x94""\xbc""\x8c""a[%d]";
// The last value is the raw density: with fill 17, 25 is logged while row 30 is selected.
constexpr const char kLogBox2[] = "      \x90""\xfc""\x95""\x9d""[%d:%d] \x90""\xfc""\xca""\xdf""\xc0""\xb0""\xdd""[%d] \x93""h\xca""\xdf""\xc0""\xb0""\xdd""[%d] \x94""Z\x93""x[%d]";
constexpr const char kLogFormBox[] = "\xcc""\xab""\xb0""\xd1""\x93""o\x98""^<Box> \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x8a""O\x90""\xfc""[%d] \x8a""p[%d:%d] \x94""\xbc""\x8c""a[%d]";
constexpr const char kLogFormBox2[] = "              \x90""\xfc""\x95""\x9d""[%d:%d] \x90""\xfc""\xca""\xdf""\xc0""\xb0""\xdd""[%d] \x93""h\xca""\xdf""\xc0""\xb0""\xdd""[%d] \x94""Z\x93""x[%d]";
// Logged after the index and buffer checks, so a refused call leaves no line.
constexpr const char kLogField[] = "\xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x8f""o\x97""\xcd""  \xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x96""\xbc""=[%s] \xd8""\xcb""\xdf""\xb0""\xc4""IDX=[%d]";
constexpr const char kLogMField[] = "M\xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x8f""o\x97""\xcd""  \xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x96""\xbc""=[%s] \xd8""\xcb""\xdf""\xb0""\xc4""IDX=[%d]";
// Takes the text before Printable runs, so control bytes still in it reach the log though the
// printer gets blanks.
constexpr const char kLogText[] = "\x8f""o\x97""\xcd""\x95""\xb6""\x8e""\x9a""\x97""\xf1""=[%s]";
constexpr const char kLogBitmap[] = "\xcb""\xde""\xaf""\xc4""\xcf""\xaf""\xcc""\xdf""\x88""\xf3""\x8d""\xfc"" x=[%d] y=[%d] w=[%d] h=[%d]";
constexpr const char kLogBitmapTooLarge[] = "\xcb""\xde""\xaf""\xc4""\xcf""\xaf""\xcc""\xdf""\x82""\xaa""\x91""\xe5""\x82""\xab""\x82""\xb7""\x82""\xac""\x82""\xc4""\x95""`\x89""\xe6""\x82""\xc5""\x82""\xab""\x82""\xdc""\x82""\xb9""\x82""\xf1"" w,h=[%d,%d]";

}  // namespace cappl
