// The viewer's texts in Shift-JIS, written by tools/make_texts.py (edit the texts there).
#pragma once

namespace emfv::text {

// EMF Viewer
constexpr const char* kCaption = "EMF Viewer";
// 印刷ﾌﾟﾚﾋﾞｭｰ (%d/%d)
constexpr const char* kCaptionPages = "\x88\xF3\x8D\xFC\xCC\xDF\xDA\xCB\xDE\xAD\xB0 (%d/%d)";
// 印刷ﾌﾟﾚﾋﾞｭｰ 
constexpr const char* kCaptionNoPage = "\x88\xF3\x8D\xFC\xCC\xDF\xDA\xCB\xDE\xAD\xB0 ";
// EMFﾌｧｲﾙがｵｰﾌﾟﾝｴﾗｰ
constexpr const char* kErrOpen = "EMF\xCC\xA7\xB2\xD9\x82\xAA\xB5\xB0\xCC\xDF\xDD\xB4\xD7\xB0";
// EMFﾌｧｲﾙがﾘｰﾄﾞｴﾗｰ
constexpr const char* kErrRead = "EMF\xCC\xA7\xB2\xD9\x82\xAA\xD8\xB0\xC4\xDE\xB4\xD7\xB0";
// EMFﾌｧｲﾙを解凍できません
constexpr const char* kErrInflate = "EMF\xCC\xA7\xB2\xD9\x82\xF0\x89\xF0\x93\x80\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1";
// TMPﾌｧｲﾙがｵｰﾌﾟﾝｴﾗｰ
constexpr const char* kErrTempOpen = "TMP\xCC\xA7\xB2\xD9\x82\xAA\xB5\xB0\xCC\xDF\xDD\xB4\xD7\xB0";
// TMPﾌｧｲﾙがﾗｲﾄｴﾗｰ
constexpr const char* kErrTempWrite = "TMP\xCC\xA7\xB2\xD9\x82\xAA\xD7\xB2\xC4\xB4\xD7\xB0";
// Normal EMF未サポート
constexpr const char* kErrPlain = "Normal EMF\x96\xA2\x83T\x83|\x81[\x83g";
// EMFﾌｧｲﾙが異常です
constexpr const char* kErrBadFile = "EMF\xCC\xA7\xB2\xD9\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7";
// メモリエラー
constexpr const char* kErrMemory = "\x83\x81\x83\x82\x83\x8A\x83G\x83\x89\x81[";
// ファイルが開けません。
constexpr const char* kCannotOpen = "\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x8AJ\x82\xAF\x82\xDC\x82\xB9\x82\xF1\x81\x42";
// ジャンプ (%5d ～ %5d)
constexpr const char* kJumpCaption = "\x83W\x83\x83\x83\x93\x83v (%5d \x81` %5d)";
// 指定ページが不正です
constexpr const char* kBadPage = "\x8Ew\x92\xE8\x83y\x81[\x83W\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7";
// OK
constexpr const char* kOk = "OK";
// ｷｬﾝｾﾙ
constexpr const char* kCancel = "\xB7\xAC\xDD\xBE\xD9";
// 開く(&F)
constexpr const char* kJaFile = "\x8AJ\x82\xAD(&F)";
// 終了(&X)
constexpr const char* kJaExit = "\x8FI\x97\xB9(&X)";
// 印刷(&P)
constexpr const char* kJaPrint = "\x88\xF3\x8D\xFC(&P)";
// ｽｹｰﾙ
constexpr const char* kJaScale = "\xBD\xB9\xB0\xD9";
// 先頭(&S)
constexpr const char* kJaStart = "\x90\xE6\x93\xAA(&S)";
// 前頁(&B)
constexpr const char* kJaBefore = "\x91O\x95\xC5(&B)";
// 頁指定(&J)
constexpr const char* kJaJump = "\x95\xC5\x8Ew\x92\xE8(&J)";
// 次頁(&N)
constexpr const char* kJaNext = "\x8E\x9F\x95\xC5(&N)";
// 最終頁(&E)
constexpr const char* kJaEnd = "\x8D\xC5\x8FI\x95\xC5(&E)";
// 幅合せ(&W)
constexpr const char* kJaWidth = "\x95\x9D\x8D\x87\x82\xB9(&W)";
// 高さ合せ(&H)
constexpr const char* kJaHeight = "\x8D\x82\x82\xB3\x8D\x87\x82\xB9(&H)";
// &File
constexpr const char* kEnFile = "&File";
// E&xit
constexpr const char* kEnExit = "E&xit";
// &Print
constexpr const char* kEnPrint = "&Print";
// Scale
constexpr const char* kEnScale = "Scale";
// &Top Page
constexpr const char* kEnStart = "&Top Page";
// &Before Page
constexpr const char* kEnBefore = "&Before Page";
// Page &Jump
constexpr const char* kEnJump = "Page &Jump";
// &Next Page
constexpr const char* kEnNext = "&Next Page";
// Last Pag&e
constexpr const char* kEnEnd = "Last Pag&e";
// With &Width
constexpr const char* kEnWidth = "With &Width";
// With &Height
constexpr const char* kEnHeight = "With &Height";
// 印刷
constexpr const char* kPrintCaption = "\x88\xF3\x8D\xFC";
// ﾌﾟﾘﾝﾀ名(&P)
constexpr const char* kPrinterLabel = "\xCC\xDF\xD8\xDD\xC0\x96\xBC(&P)";
// 全て(&A)
constexpr const char* kAllPages = "\x91S\x82\xC4(&A)";
// ﾍﾟｰｼﾞ指定(&G)
constexpr const char* kSomePages = "\xCD\xDF\xB0\xBC\xDE\x8Ew\x92\xE8(&G)";
// 印刷範囲
constexpr const char* kRangeGroup = "\x88\xF3\x8D\xFC\x94\xCD\x88\xCD";
// 1,3,6のようにﾍﾟｰｼﾞ番号をｶﾝﾏで区切って指定するか、4-8のようにﾍﾟｰｼﾞ範囲を指定してください。
constexpr const char* kRangeHint = "1,3,6\x82\xCC\x82\xE6\x82\xA4\x82\xC9\xCD\xDF\xB0\xBC\xDE\x94\xD4\x8D\x86\x82\xF0\xB6\xDD\xCF\x82\xC5\x8B\xE6\x90\xD8\x82\xC1\x82\xC4\x8Ew\x92\xE8\x82\xB7\x82\xE9\x82\xA9\x81\x41\x34-8\x82\xCC\x82\xE6\x82\xA4\x82\xC9\xCD\xDF\xB0\xBC\xDE\x94\xCD\x88\xCD\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42";
// ページ指定を正しく指定してください
constexpr const char* kBadPageList = "\x83y\x81[\x83W\x8Ew\x92\xE8\x82\xF0\x90\xB3\x82\xB5\x82\xAD\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
// 印刷設定エラー
constexpr const char* kBadPageListCaption = "\x88\xF3\x8D\xFC\x90\xDD\x92\xE8\x83G\x83\x89\x81[";
// 見つかったｻｲｽﾞ Idx=[%d], X,Y=[%d,%d](X0.1mm), Size=[%d], 探したｻｲｽﾞ=[%d,%d]
constexpr const char* kPaperFound = "\x8C\xA9\x82\xC2\x82\xA9\x82\xC1\x82\xBD\xBB\xB2\xBD\xDE Idx=[%d], X,Y=[%d,%d](X0.1mm), Size=[%d], \x92T\x82\xB5\x82\xBD\xBB\xB2\xBD\xDE=[%d,%d]";
// 用紙変更に失敗! (ResetDC) Prn=[%s], Code=[%ld]\n
constexpr const char* kPaperChangeFailed = "\x97p\x8E\x86\x95\xCF\x8DX\x82\xC9\x8E\xB8\x94s! (ResetDC) Prn=[%s], Code=[%ld]\n";

}  // namespace emfv::text
