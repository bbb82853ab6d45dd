// Written by gen_pcl5_texts.py: the PCL5 writer's log texts in Shift-JIS.
#pragma once

namespace pcl5 {

constexpr const char kLogCallDll[] = "Call DLL = [HP PCL-5 Printer DLL]";
constexpr const char kLogDevKey[] = "Dev Key[%s] Result[%d] ";
constexpr const char kLogSettings[] = "KanaSpecialFont[%s] AlphaFont[%s] bTextImg[%s]";
constexpr const char kLogDevCount[] = "PaperDeviceInfo Cnt[%d]";
constexpr const char kLogLineCount[] = "<Line> il[%d]\x0d""\x0a""";
constexpr const char kLogFormLineCount[] = "\xcc""\xab""\xb0""\xd1""\x93""o\x98""^<Line> ifl[%d]\x0d""\x0a""";
constexpr const char kLogLine[] = "<Line> \x8d""\xc0""\x95""W[(%d,%d)-(%d,%d)] \x95""\x9d""[%d:%d] \xca""\xdf""\xc0""\xb0""\xdd""[%d] \x90""\xfc""\x92""[[%d] \x95""`\x89""\xe6""\x98""_\x97""\x9d""[%d]\x0d""\x0a""";
constexpr const char kLogBoxCount[] = "Write_Box enter  ib[%d]";
constexpr const char kLogFormBoxCount[] = "Form_Write_Box enter  ifb[%d]";
constexpr const char kLogRectNormal[] = "RectangleHPGL2Normal x[%d] y[%d] w[%d] h[%d] pat[%d] gray[%d] frame[%d] ftype[%d] fwidth[%d:%d]";
constexpr const char kLogRectCircle[] = "RectangleHPGL2CornarCircle x[%d] y[%d] w[%d] h[%d] pat[%d] gray[%d] corner[%d] r[%d] frame[%d] ftype[%d] fwidth[%d:%d]";
constexpr const char kLogRectCut[] = "RectangleHPGL2CornarCut x[%d] y[%d] w[%d] h[%d] pat[%d] gray[%d] corner[%d] r[%d] frame[%d] ftype[%d] fwidth[%d:%d]";

}  // namespace pcl5
