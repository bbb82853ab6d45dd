#!/usr/bin/env python3
# Writes cappl_texts.h: the CAPPL writer's log texts as Shift-JIS (code page 932) C strings.
# Run from this folder: python3 gen_cappl_texts.py > cappl_texts.h
import os
import sys

TEXTS = [
    ("kLogSourceInfo", "GetPaperSourceInfo() enter"),
    ("kLogDevKey", "Dev Key[%s] Result[%d] "),
    ("kLogNoDevices", "Paper Device info is not specify"),
    ("kLogSource", "GetPaperSource() enter => idx[%d] Ret[%d] \n"),
    ("kLogSwitchIn", "[ｴﾐｭﾚｰｼｮﾝ切り替え] 現在のｴﾐｭﾚｰｼｮﾝ->CAPPL/Base"),
    ("kLogSwitchBack", "[ｴﾐｭﾚｰｼｮﾝ切り替え] CAPPL/Base->元のｴﾐｭﾚｰｼｮﾝ"),
    ("kLogReset", "ﾌﾟﾘﾝﾀｰのﾘｾｯﾄｺﾏﾝﾄﾞ出力"),
    ("kLogBanner", "BannerPageOut Tray=[%d] Other=[%d]"),
    ("kLogBannerTray", "ﾊﾞﾅｰﾄﾚｲの指定に誤りがある為、ﾊﾞﾅｰ印刷をしない Tray=[%d]"),
    ("kLogLine", "<Line> 座標[(%d,%d)-(%d,%d)] 幅[%d:%d] ﾊﾟﾀｰﾝ[%d] 線端[%d] 描画論理[%d]"),
    ("kLogFormLine", "ﾌｫｰﾑ登録<Line> 座標[(%d,%d)-(%d,%d)] 幅[%d:%d] ﾊﾟﾀｰﾝ[%d]"),
    ("kLogBox", "<Box> 座標[(%d,%d)-(%d,%d)] 外線[%d] 角[%d:%d] 半径[%d]"),
    ("kLogBox2", "      線幅[%d:%d] 線ﾊﾟﾀｰﾝ[%d] 塗ﾊﾟﾀｰﾝ[%d] 濃度[%d]"),
    ("kLogFormBox", "ﾌｫｰﾑ登録<Box> 座標[(%d,%d)-(%d,%d)] 外線[%d] 角[%d:%d] 半径[%d]"),
    ("kLogFormBox2", "              線幅[%d:%d] 線ﾊﾟﾀｰﾝ[%d] 塗ﾊﾟﾀｰﾝ[%d] 濃度[%d]"),
    ("kLogField", "ﾌｨｰﾙﾄﾞ出力  ﾌｨｰﾙﾄﾞ名=[%s] ﾘﾋﾟｰﾄIDX=[%d]"),
    ("kLogMField", "Mﾌｨｰﾙﾄﾞ出力  ﾌｨｰﾙﾄﾞ名=[%s] ﾘﾋﾟｰﾄIDX=[%d]"),
    ("kLogText", "出力文字列=[%s]"),
    ("kLogBitmap", "ﾋﾞｯﾄﾏｯﾌﾟ印刷 x=[%d] y=[%d] w=[%d] h=[%d]"),
    ("kLogBitmapTooLarge", "ﾋﾞｯﾄﾏｯﾌﾟが大きすぎて描画できません w,h=[%d,%d]"),
]

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../common"))
from sjis_texts import print_header  # noqa: E402

print_header("gen_cappl_texts.py", "the CAPPL writer's log texts", "cappl", TEXTS)
