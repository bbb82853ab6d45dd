// Shift-JIS texts of the reprint: field names of the management form and of the page
// numbers, and a log line. Generated from the UTF-8 text in each comment.
#pragma once

namespace printapi {

constexpr const char* kOwDocName = "OW\x95\xB6\x8F\x91\x96\xBC";               // OW文書名
constexpr const char* kOwComputer = "OW\xBA\xDD\xCB\xDF\xAD\xB0\xC0\x96\xBC";  // OWｺﾝﾋﾟｭｰﾀ名
constexpr const char* kOwUser = "OW\xD5\xB0\xBB\xDE\x96\xBC";                  // OWﾕｰｻﾞ名
constexpr const char* kOwPrinter = "OW\xCC\xDF\xD8\xDD\xC0\xB0\x96\xBC";  // OWﾌﾟﾘﾝﾀｰ名
constexpr const char* kOwGroup = "OW\xB8\xDE\xD9\xB0\xCC\xDF\x96\xBC";    // OWｸﾞﾙｰﾌﾟ名
constexpr const char* kOwDocFile = "OW\x95\xB6\x8F\x91\xCC\xA7\xB2\xD9\x96\xBC";  // OW文書ﾌｧｲﾙ名
constexpr const char* kOwFormFile = "OW\x97l\x8E\xAE\xCC\xA7\xB2\xD9\x96\xBC";  // OW様式ﾌｧｲﾙ名
constexpr const char* kOwState = "OW\x88\xF3\x8D\xFC\xBD\xC3\xB0\xC0\xBD";  // OW印刷ｽﾃｰﾀｽ
constexpr const char* kOwPages = "OW\xCD\xDF\xB0\xBC\xDE\x90\x94";          // OWﾍﾟｰｼﾞ数
constexpr const char* kOwSpoolStart =
    "OW\xBD\xCC\xDF\xB0\xD9\x8AJ\x8En\x93\xFA\x8E\x9E";  // OWｽﾌﾟｰﾙ開始日時
constexpr const char* kOwSpoolEnd =
    "OW\xBD\xCC\xDF\xB0\xD9\x8FI\x97\xB9\x93\xFA\x8E\x9E";  // OWｽﾌﾟｰﾙ終了日時
constexpr const char* kOwPrintStart =
    "OW\x88\xF3\x8D\xFC\x8AJ\x8En\x93\xFA\x8E\x9E";  // OW印刷開始日時
constexpr const char* kOwPrintEnd =
    "OW\x88\xF3\x8D\xFC\x8FI\x97\xB9\x93\xFA\x8E\x9E";  // OW印刷終了日時
constexpr const char* kOwUpdated = "OW\x8D\xC5\x8FI\x8DX\x90V\x93\xFA\x8E\x9E";  // OW最終更新日時
constexpr const char* kOwNumber =
    "OW\x95\xB6\x8F\x91\x8A\xC7\x97\x9D\x94\xD4\x8D\x86";  // OW文書管理番号
constexpr const char* kOwPaperSize =
    "OW\x97p\x8E\x86\x83T\x83"
    "C\x83Y";                                                              // OW用紙サイズ
constexpr const char* kOwOrientation = "OW\x97p\x8E\x86\x95\xFB\x8C\xFC";  // OW用紙方向
constexpr const char* kOwParts = "OW\x92\xD4\x82\xE8\x96\x87\x90\x94";     // OW綴り枚数
constexpr const char* kOwPaperCode = "OW\x97p\x8E\x86\xBA\xB0\xC4\xDE";    // OW用紙ｺｰﾄﾞ
constexpr const char* kOwDocSize =
    "OW\x95\xB6\x8F\x91\xC3\xDE\xB0\xC0\xBB\xB2\xBD\xDE";  // OW文書ﾃﾞｰﾀｻｲｽﾞ
constexpr const char* kOwCopies = "OW\x95\xA1\x8E\xCA\x95\x94\x90\x94";        // OW複写部数
constexpr const char* kOwTotalPages = "OW\x91\x8D\x83y\x81[\x83W\x90\x94";     // OW総ページ数
constexpr const char* kDollarTotalPages = "$\x91\x8D\x83y\x81[\x83W\x90\x94";  // $総ページ数
constexpr const char* kOwPageNumber = "OW\x83y\x81[\x83W\x94\xD4\x8D\x86";     // OWページ番号
constexpr const char* kDollarPageNumber = "$\x83y\x81[\x83W\x94\xD4\x8D\x86";  // $ページ番号
constexpr const char* kOwReprintBmp = "OW\x8D\xC4\x88\xF3\x8D\xFC" "BMP%d";  // OW再印刷BMP%d
constexpr const char* kDocInfoLog =
    "  \xA5\xA5\xA5 (DocInfo) Copy=[%d], nTray=[%d], Reg=[%d], "
    "CopyUnit=[%d](1;\x95\x94\x92P\x88\xCA, 2;\xBD\xC0\xAF\xB8)";  //   ･･･ (DocInfo) Copy=[%d],
                                                                 //   nTray=[%d], Reg=[%d],
                                                                 //   CopyUnit=[%d](1;部単位,
                                                                 //   2;ｽﾀｯｸ)

}  // namespace printapi
