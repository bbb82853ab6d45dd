#!/usr/bin/env python3
# Writes fmlbp_texts.h: the writer's log texts as Shift-JIS (code page 932) C strings.
# Run from this folder: python3 gen_fmlbp_texts.py > fmlbp_texts.h
import os
import sys

TEXTS = [
    ("kLogLine", "<Line描画> 件数[%d/%d] 座標(%d,%d)-(%d,%d)"),
    ("kLogFormLine", "<ﾌｫｰﾑLine登録> 件数[%d/%d] 座標(%d,%d)-(%d,%d)"),
    ("kLogBox", "<Box描画> 件数[%d/%d] 座標(%d,%d)-(%d,%d)"),
    ("kLogFormBox", "<ﾌｫｰﾑBox登録> 件数[%d/%d] 座標(%d,%d)-(%d,%d)"),
    ("kLogField", "ﾌｨｰﾙﾄﾞ出力  ﾌｨｰﾙﾄﾞ名=[%s] ﾘﾋﾟｰﾄIDX=[%d]"),
    ("kLogMField", "Mﾌｨｰﾙﾄﾞ出力  ﾌｨｰﾙﾄﾞ名=[%s] ﾘﾋﾟｰﾄIDX=[%d]"),
    ("kLogBitmap", "ﾋﾞｯﾄﾏｯﾌﾟ出力 X,Y(%ld,%ld) SrcX,Y(%ld,%ld) (%d,%d,%d)"),
    ("kLogBitmapRefused", "ﾋﾞｯﾄﾏｯﾌﾟ出力 X,Y(%ld,%ld) SrcX,Y(%ld,%ld): image of %ld bytes refused (limit %ld)\r\n"),
    ("kLogGaiji", "外字出力 code[%04x]"),
]

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../common"))
from sjis_texts import print_header  # noqa: E402

print_header("gen_fmlbp_texts.py", "the FM-LBP writer's log texts", "fmlbp", TEXTS)
