#!/usr/bin/env python3
# Writes npdl_texts.h: the NPDL writer's log texts as Shift-JIS (code page 932) C strings.
# Run from this folder: python3 gen_npdl_texts.py > npdl_texts.h
import os
import sys

TEXTS = [
    # Job and page control.
    ("kLogStdInit", "標準初期処理(STD_Init)\r\n"),
    ("kLogReset", "STD_Init : Software Reset Action\r\n"),
    ("kLogNoReset", "STD_Init : Software Reset Nothing\r\n"),
    ("kLogDuplexSet", "STD_Init : Duplex Printing Set\r\n"),
    ("kLogSimplexSet", "STD_Init : Nomal Printing Set\r\n"),
    ("kLogStdEnd", "標準終了処理(STD_End)\r\n"),
    ("kLogEject", "ﾌﾟﾘﾝﾀｰのﾘｾｯﾄｺﾏﾝﾄﾞ出力\r\n"),
    ("kLogBannerTray", "ﾊﾞﾅｰﾄﾚｲの指定に誤りがある為、ﾊﾞﾅｰ印刷をしない Tray=[%d]\r\n"),
    # Vector mode.
    ("kLogPM", "図形ﾓｰﾄﾞ用論理描画(Pctl_PM) X1=%d X2=%d\r\n"),
    ("kLogLT", "線種設定(Pctl_LT) X1=%d len=%1.1f\r\n"),
    ("kLogLW", "線幅設定(Pctl_LW) X1=%d X2=%d\r\n"),
    ("kLogLINE", "ﾍﾟﾝの移動 & 直線の描画(Pctl_LINE) X1=%d Y1=%d X2=%d Y2=%d\r\n"),
    ("kLogXX0", "塗りつぶしﾓｰﾄﾞの解除(Pctl_XX0)\r\n"),
    ("kLogXX1", "塗りつぶしﾓｰﾄﾞの設定(Pctl_XX1)\r\n"),
    ("kLogPP", "塗りつぶしﾊﾟﾀｰﾝ設定(Pctl_PP) X1=%d\r\n"),
    ("kLogSG", "ｸﾞﾚｲﾚﾍﾞﾙﾊﾟﾀｰﾝ設定(Pctl_SG) X1=%d X2=%d\r\n"),
    ("kLogBOX", "箱描画(Pctl_BOX) X1=%d X2=%d X3=%d X4=%d X5=%d\r\n"),
    ("kLogBOXm", "箱描画(Pctl_BOXm) X1=%d Y1=%d X2=%d Y2=%d K=%d R=%d H=%d C=%d\r\n"),
    ("kLogCLOSED_PAINT", "閉領域の塗りつぶし(Pctl_CLOSED_PAINT) X1=%d Y1=%d\r\n"),
    # Text mode.
    ("kLogPOS", "ﾃｷｽﾄ座標設定(Pctl_POS) X1=%d X2=%d\r\n"),
    ("kLogCPYPOS", "座標のｺﾋﾟｰ(Pctl_CPYPOS) FM=%c TM=%c\r\n"),
    ("kLogPOINT", "ﾎﾟｲﾝﾄ指定(Pctl_POINT) X1=%d\r\n"),
    ("kLogLOG", "描画論理の設定(Pctl_LOG) X1=%d\r\n"),
    ("kLogALADON", "全点ｱﾄﾞﾚｽ印刷ﾓｰﾄﾞの設定(Pctl_ALADON) X1=%d X2=%d X3=%d\r\n"),
    ("kLogALADOF", "全点ｱﾄﾞﾚｽ印刷ﾓｰﾄﾞの解除(Pctl_ALADOF)\r\n"),
    ("kLogPAIKA", "ﾊﾟｲｶ設定(Pctl_PAIKA)\r\n"),
    ("kLogKTATE", "漢字の縦書き設定(Pctl_KTATE)\r\n"),
    ("kLogKYOKO", "漢字の横書き設定(Pctl_KYOKO)\r\n"),
    ("kLogBAI", "縦横倍率の指定(Pctl_BAI) X1=%d X2=%d X3=%d X4=%d\r\n"),
    ("kLogDEC", "文字修飾の設定(Pctl_DEC) X1=%d X2=%d X3=%d X4=%d X5=%d X6=%d X7=%d\r\n"),
    ("kLogBRIGHT", "文字明度の指定(Pctl_BRIGHT) X1=%d\r\n"),
    ("kLogACCENT", "強調印刷ﾓｰﾄﾞの設定／解除(Pctl_ACCENT) X1=%d\r\n"),
    ("kLogSYOTAI", "書体の設定(Pctl_SYOTAI) X1=%d X2=%d\r\n"),
    ("kLogKANJI_CODE", "漢字コードの設定(Pctl_KANJI_CODE) X1=%d"),
    # Ruled lines and the printer form.
    ("kLogTLINE", "罫線の描画(Pctl_TLINE) X1=%d Y1=%d X2=%d Y2=%d\r\n"),
    ("kLogTBOX", "罫線の描画(Pctl_TBOX) X1=%d Y1=%d X2=%d Y2=%d\r\n"),
    ("kLogTBOX_ROUND", "角丸ありの罫線描画(Pctl_PM) X1=%d Y1=%d X2=%d Y2=%d K=%d R=%d\r\n"),
    ("kLogTLINE_ATT", "付加ﾗｲﾝ線種の設定(Pctl_TLINE_ATT) X1=%s X2=%d X3=%d\r\n"),
    ("kLogFORME_S", "ﾌｫｰﾑ登録開始(Pctl_FORME_S)\r\n"),
    ("kLogFORME_E", "ﾌｫｰﾑ登録終了(Pctl_FORME_E)\r\n"),
    ("kLogFORM_W", "ﾌｫｰﾑ参照(Pctl_FORM_W)\r\n"),
    # Paper, duplex, images.
    ("kLogHOPPER_SIZE",
     "用紙方向の指定,ﾎｯﾊﾟの選択,用紙ｻｲｽﾞの指定(Pctl_DIR_AND_HOPPER_AND_SIZE) "
     "Dir=%d Hopper=%d Size=%d Select=%d\r\n"),
    ("kLogHOPPER", "用紙方向の指定／ﾎｯﾊﾟの選択(Pctl_DIR_AND_HOPPER) C1=%d X1=%d\r\n"),
    ("kLogMINI_MODE", "縮小ﾓｰﾄﾞの設定(Pctl_MINI_MODE) C1=%d X1=%d\r\n"),
    ("kLogDuplexPut", "ﾋﾞｯﾄｲﾒｰｼﾞ出力(Pctl_DuplexPut) mode=%d margin=%d dir=%d\r\n"),
    ("kLogImagePut", "ﾋﾞｯﾄｲﾒｰｼﾞ出力(Pctl_ImagePut) x=%d y=%d w=%d h=%d\r\n"),
]

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../common"))
from sjis_texts import print_header  # noqa: E402

print_header("gen_npdl_texts.py", "the NPDL writer's log texts", "npdl", TEXTS)
