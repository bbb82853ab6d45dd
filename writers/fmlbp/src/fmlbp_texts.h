// Written by gen_fmlbp_texts.py: the FM-LBP writer's log texts in Shift-JIS.
#pragma once

namespace fmlbp {

// Supplies the printf-style formats that the drawing, field and image code passes to EngineLog.
// Each call must match its format in argument order and type: the bitmap texts take long for %ld,
// the others int or a terminated string. The literals are split after each hex escape so that a
// following character can't be read as another hex digit.
constexpr const char kLogLine[] = "<Line\x95""`\x89""\xe6""> \x8c""\x8f""\x90""\x94""[%d/%d] \x8d""\xc0""\x95""W(%d,%d)-(%d,%d)";
constexpr const char kLogFormLine[] = "<\xcc""\xab""\xb0""\xd1""Line\x93""o\x98""^> \x8c""\x8f""\x90""\x94""[%d/%d] \x8d""\xc0""\x95""W(%d,%d)-(%d,%d)";
constexpr const char kLogBox[] = "<Box\x95""`\x89""\xe6""> \x8c""\x8f""\x90""\x94""[%d/%d] \x8d""\xc0""\x95""W(%d,%d)-(%d,%d)";
constexpr const char kLogFormBox[] = "<\xcc""\xab""\xb0""\xd1""Box\x93""o\x98""^> \x8c""\x8f""\x90""\x94""[%d/%d] \x8d""\xc0""\x95""W(%d,%d)-(%d,%d)";
constexpr const char kLogField[] = "\xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x8f""o\x97""\xcd""  \xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x96""\xbc""=[%s] \xd8""\xcb""\xdf""\xb0""\xc4""IDX=[%d]";
constexpr const char kLogMField[] = "M\xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x8f""o\x97""\xcd""  \xcc""\xa8""\xb0""\xd9""\xc4""\xde""\x96""\xbc""=[%s] \xd8""\xcb""\xdf""\xb0""\xc4""IDX=[%d]";
// The pair after SrcX,Y receives the picture's width and height; the last three numbers are block
// count, last block's bytes and block bytes.
constexpr const char kLogBitmap[] = "\xcb""\xde""\xaf""\xc4""\xcf""\xaf""\xcc""\xdf""\x8f""o\x97""\xcd"" X,Y(%ld,%ld) SrcX,Y(%ld,%ld) (%d,%d,%d)";
constexpr const char kLogBitmapRefused[] = "\xcb""\xde""\xaf""\xc4""\xcf""\xaf""\xcc""\xdf""\x8f""o\x97""\xcd"" X,Y(%ld,%ld) SrcX,Y(%ld,%ld): image of %ld bytes refused (limit %ld)\x0d""\x0a""";
constexpr const char kLogGaiji[] = "\x8a""O\x8e""\x9a""\x8f""o\x97""\xcd"" code[%04x]";

}  // namespace fmlbp
