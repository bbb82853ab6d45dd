#!/usr/bin/env python3
# Writes pcl5_texts.h: the writer's log texts as Shift-JIS (code page 932) C strings.
# Run from this folder: python3 gen_pcl5_texts.py > pcl5_texts.h
TEXTS = [
    ("kLogCallDll", "Call DLL = [HP PCL-5 Printer DLL]"),
    ("kLogDevKey", "Dev Key[%s] Result[%d] "),
    ("kLogSettings", "KanaSpecialFont[%s] AlphaFont[%s] bTextImg[%s]"),
    ("kLogDevCount", "PaperDeviceInfo Cnt[%d]"),
    ("kLogLineCount", "<Line> il[%d]\r\n"),
    ("kLogFormLineCount", "ﾌｫｰﾑ登録<Line> ifl[%d]\r\n"),
    ("kLogLine", "<Line> 座標[(%d,%d)-(%d,%d)] 幅[%d:%d] ﾊﾟﾀｰﾝ[%d] 線端[%d] 描画論理[%d]\r\n"),
    ("kLogBoxCount", "Write_Box enter  ib[%d]"),
    ("kLogFormBoxCount", "Form_Write_Box enter  ifb[%d]"),
    ("kLogRectNormal",
     "RectangleHPGL2Normal x[%d] y[%d] w[%d] h[%d] pat[%d] gray[%d] frame[%d] ftype[%d] fwidth[%d:%d]"),
    ("kLogRectCircle",
     "RectangleHPGL2CornarCircle x[%d] y[%d] w[%d] h[%d] pat[%d] gray[%d] corner[%d] r[%d] frame[%d] ftype[%d] fwidth[%d:%d]"),
    ("kLogRectCut",
     "RectangleHPGL2CornarCut x[%d] y[%d] w[%d] h[%d] pat[%d] gray[%d] corner[%d] r[%d] frame[%d] ftype[%d] fwidth[%d:%d]"),
]

print("// Written by gen_pcl5_texts.py: the PCL5 writer's log texts in Shift-JIS.")
print("#pragma once\n\nnamespace pcl5 {\n")
for name, text in TEXTS:
    body = "".join(
        chr(b) if 0x20 <= b < 0x7F and chr(b) not in '"\\?' else "\\x%02x\"\"" % b
        for b in text.encode("cp932"))
    print('constexpr const char %s[] = "%s";' % (name, body))
print("\n}  // namespace pcl5")
