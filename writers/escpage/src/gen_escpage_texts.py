#!/usr/bin/env python3
# Writes escpage_texts.h: the writer's log texts as Shift-JIS (code page 932) C strings.
# Run from this folder: python3 gen_escpage_texts.py > escpage_texts.h
import os
import sys

TEXTS = [
    ("kLogFront", "InitPrinterESCPAGE() FroPro str[%s] \r\n"),
    ("kLogEnd", "InitPrinterESCPAEG EndPro str[%s] \r\n"),
    ("kLogSourceInfo", "GetPaperSourceInfo() enter"),
    ("kLogDevKey", "Dev Key[%s] Result[%d] "),
    ("kLogSource", "GetPaperSource() enter => idx[%d] Ret[%d] \n"),
    ("kLogEnter", "[ﾌﾟﾘﾝﾀﾓｰﾄﾞ移行] ESC/Page\r\n"),
    ("kLogLeave", "[ﾌﾟﾘﾝﾀﾓｰﾄﾞ移行] 元のﾓｰﾄﾞ\r\n"),
    ("kLogBanner", "BannerPageOut Tray=[%d] Other=[%d]\r\n"),
    ("kLogBannerTray", "ﾊﾞﾅｰﾄﾚｲの指定に誤りがある為、ﾊﾞﾅｰ印刷をしない Tray=[%d]\r\n"),
    ("kLogLine", "<Line> 座標[(%d,%d)-(%d,%d)] 幅[%d:%d] ﾊﾟﾀｰﾝ[%d] 線端[%d] 描画論理[%d]\r\n"),
    ("kLogFormLine", "ﾌｫｰﾑ登録<Line> 座標[(%d,%d)-(%d,%d)] 幅[%d:%d] ﾊﾟﾀｰﾝ[%d]\r\n"),
    ("kLogBox", "<Box> 座標[(%d,%d)-(%d,%d)] 外線[%d] 角[%d:%d] 半径[%d]\r\n"),
    ("kLogBox2", "      線幅[%d:%d] 線ﾊﾟﾀｰﾝ[%d] 塗ﾊﾟﾀｰﾝ[%d] 濃度[%d]\r\n"),
    ("kLogFormBox", "ﾌｫｰﾑ登録<Box> 座標[(%d,%d)-(%d,%d)] 外線[%d] 角[%d:%d] 半径[%d]\r\n"),
    ("kLogFormBox2", "              線幅[%d:%d] 線ﾊﾟﾀｰﾝ[%d] 塗ﾊﾟﾀｰﾝ[%d] 濃度[%d]\r\n"),
    ("kLogField", "ﾌｨｰﾙﾄﾞ出力  ﾌｨｰﾙﾄﾞ名=[%s] ﾘﾋﾟｰﾄIDX=[%d]\r\n"),
    ("kLogMField", "Mﾌｨｰﾙﾄﾞ出力  ﾌｨｰﾙﾄﾞ名=[%s] ﾘﾋﾟｰﾄIDX=[%d]\r\n"),
    ("kLogText", "出力文字列=[%s]\r\n"),
    ("kLogBitmap", "ﾋﾞｯﾄﾏｯﾌﾟ印刷 x=[%d] y=[%d] w=[%d] h=[%d]\r\n"),
    ("kLogInitCpn4", "<InitPrinterCPN4> PrintMode=[%d] BitmapColorPrint=[%d] ConvertRGBtoCMYK=[%d] DizzaPattern=[%d]\r\n"),
    ("kLogInitCpn4b", "Bright=[%d] Contrast=[%d] GammaAdjust=[%d] ColorMatching=[%d] MatchingSpeed=[%d] BitmapCompression=[%d]\r\n"),
    ("kLogPaletteCmyk", "[ﾊﾟﾚｯﾄｶﾗｰCMYK登録] ﾊﾟﾚｯﾄ=[%02d] CMYK=[%03d,%03d,%03d,%03d]\r\n"),
    ("kLogPaletteRgb", "[ﾊﾟﾚｯﾄｶﾗｰRGB登録] ﾊﾟﾚｯﾄ=[%02d] RGB=[%03d,%03d,%03d]\r\n"),
    ("kLogColourBitmap", "[ｶﾗｰﾋﾞｯﾄﾏｯﾌﾟ描画] Bitmap=[%s]"),
    ("kLogFileHeader", "BITMAPFILEHEADER bfType[%c%c] bfSize[%ld] bfOffBits[%ld]\r\n"),
    ("kLogInfoHeader", "BITMAPINFOHEADER biSize[%ld] biWidth[%ld] biHeight[%ld] biPlanes[%d] biBitCount[%d]\n"),
    ("kLogInfoHeader2", "                 biCompress[%ld] biSizeImage[%ld] biXPxl/m[%ld] biYPxl/m[%ld] biClrUsed[%ld] biClrImportant[%ld]\r\n"),
    ("kLogHeadAddresses", "pFileHeader[%p] pInfoHeader[%p] pRGBQuad[%p]\r\n"),
    ("kLogColourProgress", "ｶﾗｰﾋﾞｯﾄﾏｯﾌﾟ描画中...[%d％]\r\n"),
    ("kLogNotBmp", "ﾌｧｲﾙ[%s]はBMP(DIB)形式ﾌｧｲﾙではありません\r\n"),
    ("kLogCompressed", "BMP(DIB)ﾌｧｲﾙ[%s]は圧縮されています\r\n"),
    ("kLogBitCount", "BMP(DIB)ﾌｧｲﾙ[%s]は16色/256色/24ﾋﾞｯﾄ以外のﾋﾞｯﾄﾏｯﾌﾟです\r\n"),
    ("kLogTooWide", "1ﾗｲﾝあたりのﾋﾟｸｾﾙ数が多すぎます ﾋﾟｸｾﾙ数=[%d] 最大=[%d]"),
    ("kLogNoTable", "ﾙｯｸｱｯﾌﾟﾃｰﾌﾞﾙの作成に失敗しました"),
    ("kLogNoBands", "CMYKﾗｲﾝﾊﾞｯﾌｧを確保できません"),
    ("kLogNoRgbRow", "RGBﾗｲﾝﾊﾞｯﾌｧを確保できません"),
    ("kLogNoErrors", "RGB誤差格納エリアを確保できません"),
    ("kLogBadRows", "BMP(DIB)ﾌｧｲﾙ[%s]の画素ﾃﾞｰﾀが足りません\r\n"),
    ("kLogLineCpn4", "<Line> 座標[(%d,%d)-(%d,%d)] 幅[%d:%d] ﾊﾟﾀｰﾝ[%d] 線端[%d] 描画論理[%d] ﾊﾟﾚｯﾄ[%d]\r\n"),
    ("kLogFormLineCpn4", "ﾌｫｰﾑ登録<Line> 座標[(%d,%d)-(%d,%d)] 幅[%d:%d] ﾊﾟﾀｰﾝ[%d] ﾊﾟﾚｯﾄ[%d]\r\n"),
    ("kLogBox2Cpn4", "      線幅[%d:%d] 線ﾊﾟﾀｰﾝ[%d] 塗ﾊﾟﾀｰﾝ[%d] 濃度[%d] 線ﾊﾟﾚｯﾄ[%d] 塗ﾊﾟﾚｯﾄ[%d]\r\n"),
    ("kLogFormBox2Cpn4", "              線幅[%d:%d] 線ﾊﾟﾀｰﾝ[%d] 塗ﾊﾟﾀｰﾝ[%d] 濃度[%d] 線ﾊﾟﾚｯﾄ[%d] 塗ﾊﾟﾚｯﾄ[%d]\r\n"),
    ("kLogTextCpn4", "出力文字列(Text)=[%s] ﾊﾟﾚｯﾄ=[%d]\r\n"),
    ("kLogFieldTextCpn4", "出力文字列(Field)=[%s] ﾊﾟﾚｯﾄ=[%d]\r\n"),
    ("kLogFTextCpn4", "出力文字列(fText)=[%s] ﾊﾟﾚｯﾄ=[%d]\r\n"),
    ("kLogMFieldTextCpn4", "出力文字列(mField)=[%s] ﾊﾟﾚｯﾄ=[%d]\r\n"),
    ("kLogBitmapCpn4", "ﾋﾞｯﾄﾏｯﾌﾟ印刷 x=[%d] y=[%d] w=[%d] h=[%d] ﾊﾟﾚｯﾄ=[%d]\r\n"),
    # PRESCRIBE.
    ("kLogPrEnter", "[ｴﾐｭﾚｰｼｮﾝ切り替え] 現在のｴﾐｭﾚｰｼｮﾝ->PRESCRIBE2\r\n"),
    ("kLogPrLeave", "[ｴﾐｭﾚｰｼｮﾝ切り替え] PRESCRIBE2->元のｴﾐｭﾚｰｼｮﾝ\r\n"),
    ("kLogPrBin", "排紙ビン指定(%d)"),
    ("kLogPrStaple", "ステープル指定(%d)"),
    ("kLogPrPunch", "パンチ指定(%d)"),
    ("kLogPrPaper", "ﾄﾚｲ選択=[%d] 用紙ｻｲｽﾞ=[%d] 用紙方向=[%d] 縮小ﾓｰﾄﾞ[%d] 排紙ﾄﾚｲ[%d]"),
    ("kLogPrLine", "<Line> Idx[%d/%d] 座標[(%d,%d)-(%d,%d)] 幅[%d:%d] ﾊﾟﾀｰﾝ[%d] 線端[%d] 描画論理[%d]\r\n"),
    ("kLogPrFormLine", "ﾌｫｰﾑ登録<Line> Idx[%d/%d] 座標[(%d,%d)-(%d,%d)] 幅[%d:%d] ﾊﾟﾀｰﾝ[%d]\r\n"),
    ("kLogPrBox", "<Box> Idx[%d/%d] 座標[(%d,%d)-(%d,%d)] 外線[%d] 角[%d:%d] 半径[%d]\r\n"),
    ("kLogPrBox2", "                 線幅[%d:%d] 線ﾊﾟﾀｰﾝ[%d] 塗ﾊﾟﾀｰﾝ[%d] 濃度[%d]\r\n"),
    ("kLogPrFormBox", "ﾌｫｰﾑ登録<Box> Idx[%d/%d] 座標[(%d,%d)-(%d,%d)] 外線[%d] 角[%d:%d] 半径[%d]\r\n"),
    ("kLogPrBitmap", "ﾋﾞｯﾄﾏｯﾌﾟ印刷 X,Y=[%d,%d] W,H=[%d,%d]\r\n"),
]

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../common"))
from sjis_texts import print_header  # noqa: E402

print_header("gen_escpage_texts.py", "the ESC/Page writer's log texts", "escpage", TEXTS)
