#!/usr/bin/env python3
"""Writes src/viewer_texts.h: the viewer's texts as Shift-JIS byte escapes, each under a
comment with its text. Run from viewer/ after changing a text."""

TEXTS = [
    ("kCaption", "EMF Viewer"),
    ("kCaptionPages", "印刷ﾌﾟﾚﾋﾞｭｰ (%d/%d)"),
    ("kCaptionNoPage", "印刷ﾌﾟﾚﾋﾞｭｰ "),
    ("kErrOpen", "EMFﾌｧｲﾙがｵｰﾌﾟﾝｴﾗｰ"),
    ("kErrRead", "EMFﾌｧｲﾙがﾘｰﾄﾞｴﾗｰ"),
    ("kErrInflate", "EMFﾌｧｲﾙを解凍できません"),
    ("kErrTempOpen", "TMPﾌｧｲﾙがｵｰﾌﾟﾝｴﾗｰ"),
    ("kErrTempWrite", "TMPﾌｧｲﾙがﾗｲﾄｴﾗｰ"),
    ("kErrPlain", "Normal EMF未サポート"),
    ("kErrBadFile", "EMFﾌｧｲﾙが異常です"),
    ("kErrMemory", "メモリエラー"),
    ("kCannotOpen", "ファイルが開けません。"),
    ("kJumpCaption", "ジャンプ (%5d ～ %5d)"),
    ("kBadPage", "指定ページが不正です"),
    ("kOk", "OK"),
    ("kCancel", "ｷｬﾝｾﾙ"),
    ("kJaFile", "開く(&F)"),
    ("kJaExit", "終了(&X)"),
    ("kJaPrint", "印刷(&P)"),
    ("kJaScale", "ｽｹｰﾙ"),
    ("kJaStart", "先頭(&S)"),
    ("kJaBefore", "前頁(&B)"),
    ("kJaJump", "頁指定(&J)"),
    ("kJaNext", "次頁(&N)"),
    ("kJaEnd", "最終頁(&E)"),
    ("kJaWidth", "幅合せ(&W)"),
    ("kJaHeight", "高さ合せ(&H)"),
    ("kEnFile", "&File"),
    ("kEnExit", "E&xit"),
    ("kEnPrint", "&Print"),
    ("kEnScale", "Scale"),
    ("kEnStart", "&Top Page"),
    ("kEnBefore", "&Before Page"),
    ("kEnJump", "Page &Jump"),
    ("kEnNext", "&Next Page"),
    ("kEnEnd", "Last Pag&e"),
    ("kEnWidth", "With &Width"),
    ("kEnHeight", "With &Height"),
    ("kPrintCaption", "印刷"),
    ("kPrinterLabel", "ﾌﾟﾘﾝﾀ名(&P)"),
    ("kAllPages", "全て(&A)"),
    ("kSomePages", "ﾍﾟｰｼﾞ指定(&G)"),
    ("kRangeGroup", "印刷範囲"),
    ("kRangeHint", "1,3,6のようにﾍﾟｰｼﾞ番号をｶﾝﾏで区切って指定するか、4-8のようにﾍﾟｰｼﾞ範囲を指定してください。"),
    ("kBadPageList", "ページ指定を正しく指定してください"),
    ("kBadPageListCaption", "印刷設定エラー"),
    ("kPaperFound", "見つかったｻｲｽﾞ Idx=[%d], X,Y=[%d,%d](X0.1mm), Size=[%d], 探したｻｲｽﾞ=[%d,%d]"),
    ("kPaperChangeFailed", "用紙変更に失敗! (ResetDC) Prn=[%s], Code=[%ld]\n"),
]


def escape(text):
    out = ""
    prev_hex = False
    for b in text.encode("cp932"):
        c = chr(b)
        if b < 0x80 and c not in '"\\' and c.isprintable() and not (prev_hex and c in "0123456789abcdefABCDEF"):
            out += c
            prev_hex = False
        elif c == "\n":
            out += "\\n"
            prev_hex = False
        else:
            out += "\\x%02X" % b
            prev_hex = True
    return out


lines = ["// The viewer's texts in Shift-JIS, written by tools/make_texts.py (edit the texts there).",
         "#pragma once", "", "namespace emfv::text {", ""]
for name, text in TEXTS:
    lines.append("// " + text.replace("\n", "\\n"))
    lines.append('constexpr const char* %s = "%s";' % (name, escape(text)))
lines += ["", "}  // namespace emfv::text", ""]
open("src/viewer_texts.h", "w").write("\n".join(lines))
