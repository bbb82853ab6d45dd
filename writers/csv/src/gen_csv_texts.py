#!/usr/bin/env python3
# Writes csv_texts.h: the CSV writer's log and dialog texts as Shift-JIS (code page 932) C
# strings. Run from this folder: python3 gen_csv_texts.py > csv_texts.h
import os
import sys

TEXTS = [
    ("kLogInit", "<InitPrinterCSV>\r\n"),
    ("kLogInit1", "FileName=[%s] Level=[%d] Mode=[%d]\r\n"),
    ("kLogInit2", "Delimiter=[0x%02X] ReplaceDelimiterWith=[%s] FieldUnformat=[%d] FieldEditStyle=[%d]\r\n"),
    ("kLogInit3", "DivideFile=[%d] FileOverWrite=[%d] UseSaveDialog=[%d] PaperSizeCheck=[%d]\r\n"),
    ("kLogSetName", "<SetCSVFileName> FileName=[%s] Level=[%d] Mode=[%d]\r\n"),
    ("kLogOutput", "<OutputToCSVFile>\r\n"),
    ("kLogOpen", "<OpenCSVFile> FileName=[%s]\r\n"),
    ("kLogClose", "<CloseCSVFile>\r\n"),
    ("kLogCheckName", "<CheckFileName> FileName=[%s]\r\n"),
    ("kErrOpen", "(OpenCSVFile) FileName=[%s] Code=[%ld]"),
    ("kErrWrite", "(WriteCSVFile) Data=[%s]"),
    ("kLogLine", "<Line> Idx[%d] 座標[(%d,%d)-(%d,%d)] 方向[%d] 線種[%d] 線幅[%d] ﾌｫｰﾑ登録[%d]\r\n"),
    ("kLogBox", "<Box> Idx[%d] 座標[(%d,%d)-(%d,%d)] 線種[%d] 線幅[%d] 外線[%d] ｻﾌﾞﾌｫｰﾑ[%d] ﾌｫｰﾑ登録[%d]\r\n"),
    ("kLogField", "<Field> Idx[%d] No[%d] Name[%s] RpIdx[%d] 座標[(%d,%d)-(%d,%d)] 方向[%d] データ型[%d] 文字列[%s]\r\n"),
    ("kLogConvert", "Line[%d] + Line[%d](Box[%d]) -> Line[%d]\r\n"),
    ("kLogJoin", "Line[%d] -> Line[%d] (LineExtra[%d])\r\n"),
    ("kLogRulesBetween", "[%d][(%d,%d)-(%d,%d)][%s]-[(%d,%d)-(%d,%d)][%s]の間の罫線数=[%d]\r\n"),
    ("kLogMaxDataCount", "[(%d,%d)-(%d,%d)]-[(%d,%d)-(%d,%d)]の間に入る最大データ数=[%d]\r\n"),
    ("kLogCountedRule", "[%d] 現在罫線[%d](%d) 最大データ数[%d] 現在データ数[%d]\r\n"),
    ("kLogNoDisplay", "<IDD_DIALOG1> CSVﾌｧｲﾙの保存: no display, settings unchanged\r\n"),
    ("kDefaultDocName", "Paxmere for Report印刷"),
    ("kDlgCaption", "CSVﾌｧｲﾙの保存"),
    ("kDlgOptions", "ｵﾌﾟｼｮﾝ"),
    ("kDlgFile", "ﾌｧｲﾙ名(&F)"),
    ("kDlgBrowse", "参照(&R)"),
    ("kDlgLevel", "ﾚﾍﾞﾙ(&L)"),
    ("kDlgMode", "ﾓｰﾄﾞ(&M)"),
    ("kDlgDelimiter", "区切り文字(&D)"),
    ("kDlgReplace", "置換文字列(&W)"),
    ("kDlgStyle", "編集ｽﾀｲﾙ(&S)"),
    ("kDlgStyleNone", "何もしない"),
    ("kDlgStyle0", "無編集"),
    ("kDlgStyle1", "右詰め"),
    ("kDlgStyle2", "左詰め"),
    ("kDlgStyle3", "中央割付"),
    ("kDlgStyle4", "均等割付"),
    ("kDlgStyle5", "小数点位置固定右詰め"),
    ("kDlgDivide", "ﾍﾟｰｼﾞ毎にﾌｧｲﾙを分ける"),
    ("kDlgUnformat", "FORMAT編集されているﾃﾞｰﾀを数値ﾃﾞｰﾀに戻す"),
    ("kDlgOverwrite", "既存のﾌｧｲﾙを上書きする"),
    ("kDlgCancel", "ｷｬﾝｾﾙ"),
    ("kDlgCsvFiles", "CSVﾌｧｲﾙ (*.csv)"),
    ("kDlgAllFiles", "全てのﾌｧｲﾙ (*.*)"),
]

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../common"))
from sjis_texts import print_header  # noqa: E402

print_header("gen_csv_texts.py", "the CSV writer's log and dialog texts", "csv", TEXTS)
