// KyGetErrorString against the status table: every row's text, byte for byte in Shift-JIS,
// and message 322 for every status without a row. The expected texts are written here in
// UTF-8 and converted on their own (iconv), apart from the generator of the message library.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sjis.h"
#include "printapi/printapi.h"
#include "session_fixture.h"

namespace {

struct Row {
  int code;
  const char* utf8;  // "%d" stands for the code
};

const Row kRows[] = {
    {-1, "Code=[%d], ハンドルエラー\r\n"},
    {-2, "Code=[%d], ハンドルビジー\r\n"},
    {-3, "Code=[%d], プリンターハンドルエラー\r\n"},
    {-8, "Code=[%d], シーケンスエラー\r\n"},
    {-9, "Code=[%d], バージョンエラー\r\n"},
    {-10, "Code=[%d], メモリー不足\r\n"},
    {-11, "Code=[%d], メモリー解放失敗\r\n"},
    {-12, "Code=[%d], メモリー不足(ﾋﾞｯﾄﾏｯﾌﾟ)\r\n"},
    {-20, "Code=[%d], ﾌｨｰﾙﾄﾞ入力ﾃﾞｰﾀｵｰﾊﾞｰﾌﾛｰ\r\n"},
    {-21, "Code=[%d], 不正フィールド名\r\n"},
    {-22, "Code=[%d], フィールド数不足\r\n"},
    {-23, "Code=[%d], 書式を読み込んでないのにﾃﾞｰﾀが来た\r\n"},
    {-30, "Code=[%d], 書式ファイルオープンエラー\r\n\r\n"},
    {-31, "Code=[%d], ﾋﾞｯﾄﾏｯﾌﾟ･ﾌｧｲﾙのｵｰﾌﾟﾝ･ｴﾗｰ\r\n"},
    {-32, "Code=[%d], 各機種用のＤＬＬのﾛｰﾄﾞに失敗\r\n"},
    {-33, "Code=[%d], ﾃﾝﾎﾟﾗﾘｰ･ﾌｧｲﾙの作成ｴﾗｰ\r\n"},
    {-34, "Code=[%d], ﾌｧｲﾙ書き込み時のｴﾗｰ\r\n"},
    {-40, "Code=[%d], コマンド引数エラー\r\n"},
    {-50, "Code=[%d], コールバック時該当フィールドなし\r\n"},
    {-51, "Code=[%d], 演算コンパイルエラー\r\n"},
    {-52, "Code=[%d], 演算実行エラー\r\n"},
    {-60, "Code=[%d], 編集コンパイルエラー\r\n"},
    {-61, "Code=[%d], 編集実行エラー\r\n"},
    {-70, "Code=[%d], バーコード入力データエラー\r\n"},
    {-71, "Code=[%d], バーコードの指定幅が短い\r\n"},
    {-72, "Code=[%d], バーコード用メモリー確保失敗\r\n"},
    {-73, "Code=[%d], バーコードのデータエラー(規定外)\r\n"},
    {-74, "Code=[%d], LP用バーコード用メモリー確保失敗\r\n"},
    {-75, "Code=[%d], バーコード 桁数異常\r\n"},
    {-76, "Code=[%d], バーコード 桁数異常\r\n"},
    {-77, "Code=[%d], バーコード ＮＷ７のスタート、ストップコード警告\r\n"},
    {-78, "Code=[%d], ＣＯＤＥ３９のスタート、ストップコード警告\r\n"},
    {-80, "Code=[%d], カレントドライブの空き容量不足\r\n"},
    {-81, "Code=[%d], スタックファイルのクリエート失敗\r\n"},
    {-82, "Code=[%d], スタック数オーバー\r\n"},
    {-91, "Code=[%d], ＦＡＸソフトとの接続に失敗\r\n"},
    {-92, "Code=[%d], ＦＡＸソフトとの接続がまだ\r\n"},
    {-93, "Code=[%d], ＦＡＸソフトとの接続済み\r\n"},
    {-94, "Code=[%d], 複数ﾍﾟｰｼﾞのﾌﾟﾚﾋﾞｭｰをしようとしたが印刷ﾍﾟｰｼﾞが０枚\r\n"},
    {-95, "Code=[%d], ｢KyPreviewStartPage｣ が呼出されたが現在ﾌﾟﾚﾋﾞｭｰしないになっている為無効｡\r\n"},
    {-96, "Code=[%d], Microsoft Fax とのﾒｯｾｰｼﾞｾｯｼｮﾝの確立に失敗 (Logon)\r\n"},
    {-97, "Code=[%d], Microsoft Fax でSendMail でｴﾗｰ･ｺｰﾄﾞが返された\r\n"},
    {-98, "Code=[%d], Microsoft Fax で送信すべきﾌｧｲﾙが１つもない\r\n"},
    {-99, "Code=[%d], Microsoft Fax で送信先の指定が１つもない\r\n"},
    {-100, "Code=[%d], Microsoft Fax で作業ファイル(AWD形式)作成に失敗した｡\r\n"},
    {-101, "Code=[%d], 印刷は中断された。\r\n"},
    {-120, "Code=[%d], (属性変更) 該当するﾌｨｰﾙﾄﾞ名がない\r\n"},
    {-121, "Code=[%d], (属性変更) 該当する項目名がない\r\n"},
    {-122, "Code=[%d], (属性変更) 変更内容に誤りがある\r\n"},
    {-130, "Code=[%d],指定のサブ・フォーム名が見つからない\r\n"},
    {-131, "Code=[%d], ｻﾌﾞ･ﾌｫｰﾑの指定がまだなのにﾚｺｰﾄﾞ設定がされた\r\n"},
    {-132, "Code=[%d], 指定のレコードがみつからない\r\n"},
    {-133, "Code=[%d], 指定のﾚｺｰﾄﾞを実行すると現在のｻﾌﾞﾌﾚｰﾑを超えてしまう\r\n"},
    {-134, "Code=[%d], レコードがまだ設定されていないのにデータがきた\r\n"},
    {-135, "Code=[%d], ﾌﾟﾘﾝﾀｰのﾃﾞﾊﾞｲｽ･ｺﾝﾃｷｽﾄがみつからない (未生成)"},
    {-200, "Code=[%d], ﾋﾞｯﾄﾏｯﾌﾟﾌｨｰﾙﾄﾞで指定のﾌｧｲﾙが見つからない\r\n"},
    {-208, "Code=[%d], ﾋﾞｯﾄﾏｯﾌﾟﾌｨｰﾙﾄﾞでメモリー不足\r\n"},
    {-201, "Code=[%d], ﾋﾞｯﾄﾏｯﾌﾟﾌｨｰﾙﾄﾞでメモリー不足\r\n"},
    {-202, "Code=[%d], ﾋﾞｯﾄﾏｯﾌﾟﾌｨｰﾙﾄﾞでメモリー不足\r\n"},
    {-203, "Code=[%d], ﾋﾞｯﾄﾏｯﾌﾟﾌｨｰﾙﾄﾞでメモリー不足\r\n"},
    {-204, "Code=[%d], ﾋﾞｯﾄﾏｯﾌﾟﾌｨｰﾙﾄﾞでメモリー不足\r\n"},
    {-205, "Code=[%d], ﾋﾞｯﾄﾏｯﾌﾟﾌｨｰﾙﾄﾞでメモリー不足\r\n"},
    {-206, "Code=[%d], ﾋﾞｯﾄﾏｯﾌﾟﾌｨｰﾙﾄﾞでメモリー不足\r\n"},
    {-207, "Code=[%d], ﾋﾞｯﾄﾏｯﾌﾟﾌｨｰﾙﾄﾞでメモリー不足\r\n"},
    {-1000, "Code=[%d], ﾌﾟﾛﾀﾞｸﾄのﾘﾘｰｽﾓｰﾄﾞが異なる\r\n"},
    {-102, "Code=[%d], ｽﾌﾟｰﾙの書込みエラー\r\n"},
    {-150, "Code=[%d], Ordwellへｽﾌﾟｰﾙする際、文書生成に失敗\r\n"},
    {-151, "Code=[%d], Ordwellへｽﾌﾟｰﾙする際、文書ﾌｧｲﾙ書込み中にｴﾗｰが発生"},
    {-3100, "Code=[%d], PCFAX DLL(FAXLNK32.DLL)のロードに失敗しました。(DLLがない)"},
    {-3101, "Code=[%d], PCFAX APIの取得に失敗しました。"},
    {-3102, "Code=[%d], 正しいバージョンのFAXLNK32.DLLがインストールされていません。"},
    {-3103, "Code=[%d], 指定プリンタはPCFAX APIをサポートしていません。"},
    {-3104, "Code=[%d], PCFAX API のオープン(初期化)に失敗しました。"},
    {-3105, "Code=[%d], PCFAXの設定ロックに失敗しました。"},
    {-3106, "Code=[%d], PCFAXのAPIが失敗しました。"},
};
const char* const kUnknown = "Code=[%d], 未定義のエラー\r\n";

std::string Expected(const char* utf8, int code) {
  auto sjis = plat::Utf8ToSjisStrict(utf8);
  EXPECT_TRUE(sjis.has_value()) << utf8;
  std::string text = sjis.value_or("");
  size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(code));
  return text;
}

using apitest::SessionTest;

// Holds the test back-end loaded across many failed KyInit calls: printapi's own load and
// unload of it then only count references, instead of mapping and relocating the whole
// library for every status (a quarter of a second each under the sanitizers).
class HeldBackend {
 public:
  explicit HeldBackend(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW)) {
    EXPECT_NE(handle_, nullptr) << dlerror();
  }
  ~HeldBackend() {
    if (handle_) dlclose(handle_);
  }

 private:
  void* handle_;
};

// Each status is made the session's last status by a back-end whose InitPrinter fails with it.
std::string ErrorStringFor(int code) {
  setenv("PAXMERE_TESTOUT_FAIL_INIT", std::to_string(code).c_str(), 1);
  EXPECT_EQ(KyInit(), code);
  char out[256];
  memset(out, 'x', sizeof out);
  return KyGetErrorString(out);
}

TEST_F(SessionTest, ErrorStringOfEveryTableRow) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n");
  HeldBackend held(modules_ + "/libnpdlout.so");
  static_assert(sizeof(kRows) / sizeof(kRows[0]) == 75);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(ErrorStringFor(row.code), Expected(row.utf8, row.code));
  }
}

TEST_F(SessionTest, ErrorStringOfStatusesWithoutARow) {
  home.WriteIni("QZREPORT.INI", "[Printer]\nDevice=NPDL2\n");
  HeldBackend held(modules_ + "/libnpdlout.so");
  for (int code : {0, 77, 81 + 256 * 3, -4, -152, -209, -99999}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ErrorStringFor(code), Expected(kUnknown, code));
  }
  // A few texts pinned as bytes: half-width katakana are single bytes, and -30 ends in two
  // line ends.
  EXPECT_EQ(ErrorStringFor(-12),
            "Code=[-12], "
            "\x83\x81\x83\x82\x83\x8A\x81[\x95s\x91\xAB(\xCB\xDE\xAF\xC4\xCF\xAF\xCC\xDF)\r\n");
  EXPECT_EQ(ErrorStringFor(-30).substr(ErrorStringFor(-30).size() - 4), "\r\n\r\n");
}

}  // namespace
