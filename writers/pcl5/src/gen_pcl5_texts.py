#!/usr/bin/env python3
# Writes pcl5_texts.h: the writer's log texts as Shift-JIS (code page 932) C strings.
# Run from this folder: python3 gen_pcl5_texts.py > pcl5_texts.h
import os
import sys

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
    ("kLogText", "Text出力  str[%s] Size1W,2W,H(400dpi)[%d,%d,%d]\r\n"),
    ("kLogTextLength", "       x[%d] -> endx[%d] => Len[%d] (400dpi)\r\n"),
    ("kLogTextPitch", "          Pitch [%d]+ [0.%d] CharCnt[%d]\r\n"),
    ("kLogFText", "fText出力  str[%s] Size1W,2W,H(400dpi)[%d,%d,%d]\r\n"),
    ("kLogField", "ﾌｨｰﾙﾄﾞ出力  ﾌｨｰﾙﾄﾞ名=[%s] ﾘﾋﾟｰﾄIDX=[%d]\r\n"),
    ("kLogMField", "Mﾌｨｰﾙﾄﾞ出力  ﾌｨｰﾙﾄﾞ名=[%s] ﾘﾋﾟｰﾄIDX=[%d]\r\n"),
    ("kLogPutStr", "[PutStrProc!] iField[%d] Idx[%d] 1XDot[%d] 2XDot[%d]\r\n"),
    ("kLogPutStrPitch", "PitchSei[%d]Syo[%d] \r\n"),
    ("kLogPutStrAdjust", "X_Adjt[%d] Y_Adjt[%d] H_Dot[%d] W_Dot[%d]\r\n"),
    ("kLogOffPage", "[PutStrProc!] char at x[%d] y[%d] before the page origin: left out\r\n"),
    ("kLogBitmap", "ﾋﾞｯﾄﾏｯﾌﾟ印刷 x=[%d] y=[%d] w=[%d] h=[%d]\r\n"),
    ("kLogBitmapBlocks", " Count=[%d] Remain=[%d] Bytes=[%d]\r\n"),
    ("kLogBitmapNarrow", "ﾋﾞｯﾄﾏｯﾌﾟ印刷 w=[%d] below one byte a row: left out\r\n"),
    ("kLogFontImage", "[Font Image Print] H[%d] W[%d] B,I,R[%d,%d,%d] FontSet[%s] Code1,2[%04x,%04x][%s]\r\n"),
    ("kLogFontImageError", "[Font Image Print] Get image data error! Status[%d] \r\n"),
    ("kLogTransferError", "[Font Image Print] Trensfer image data error!\r\n"),
    ("kLogNoRows", "[Font Image Print] no rows at H[%d]: left out\r\n"),
    ("kLogGetFontimage", "GetFontimage enter Font[%s]"),
    ("kLogAffine", "[Affine Transfer] SW[%d] SH[%d] SLen[%d] DW[%d] DH[%d] R[%d]\r\n"),
    ("kLogAffineExit", "[Affine Transfer] exit  W,H,Len[%d, %d, %ld]\r\n"),
    ("kLogAffineTooLarge", "[Affine Transfer] SW[%d] SH[%d] SLen[%ld] DW[%d] DH[%d] past 16 bits: left out\r\n"),
    ("kLogGlyphCache", "[PCL5] glyph cache hits[%ld] misses[%ld]\r\n"),
    ("kFaceMincho", "ＭＳ 明朝"),
    ("kFaceMinchoV", "@ＭＳ 明朝"),
    ("kFaceGothic", "ＭＳ ゴシック"),
    ("kFaceGothicV", "@ＭＳ ゴシック"),
    ("kFaceMsMark", "ＭＳ "),

]

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../common"))
from sjis_texts import print_header  # noqa: E402

print_header("gen_pcl5_texts.py", "the PCL5 writer's log texts", "pcl5", TEXTS)
