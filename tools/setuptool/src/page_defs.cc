// The pages of the settings window and their controls at design: kinds, captions, items,
// ranges and the group each sits in. Written here in UTF-8 and held in Shift-JIS. What the
// controls mean (keys, handlers) is in settings_form.cc.
#include <initializer_list>

#include "platform/sjis.h"
#include "setuptool/settings_form.h"

namespace setuptool {
namespace {

// Keeps the order of the list, so an item's index is its position in the braces; inserting an item
// in the middle of a combo or radio group renumbers the ones after it.
std::vector<std::string> Items(std::initializer_list<const char*> list) {
  std::vector<std::string> out;
  for (const char* s : list) out.push_back(Sjis(s));
  return out;
}

// Common base of the helpers below. Only the caption goes through Sjis(); name, and later parent,
// are stored as written, so they need to stay plain ASCII to match the literals they are compared
// with. Fields not set here keep the defaults of Control.
Control Make(CtlKind kind, const char* name, const char* caption, const char* parent) {
  Control c;
  c.kind = kind;
  c.name = name;
  c.caption = Sjis(caption);
  c.parent = parent;
  return c;
}
// Serves two purposes on the pages: a titled frame, or, with an empty caption, a panel that
// gathers dependent controls under one parent so they can be switched together. A group names its
// own parent, so panels nest.
Control GB(const char* name, const char* caption, const char* parent = "") {
  return Make(CtlKind::kGroup, name, caption, parent);
}
Control LB(const char* name, const char* caption, const char* parent = "") {
  return Make(CtlKind::kLabel, name, caption, parent);
}
// One control holds the whole choice as items, whereas RB makes one control per option. To give
// columns, a caller has to spell out parent as well, even when it is "".
Control RG(const char* name, const char* caption, std::initializer_list<const char*> items,
           const char* parent = "", int columns = 1) {
  Control c = Make(CtlKind::kRadioGroup, name, caption, parent);
  c.items = Items(items);
  c.columns = columns;
  return c;
}
// The group ties exclusive radios together, while parent is the box they sit in. They are separate
// because one box can hold several choices: DotItemGroup contains the groups DotText, DotLine and
// DotBitmap. The checked flag marks the choice at design, so at most one radio of a group should
// pass true.
Control RB(const char* name, const char* caption, const char* group, const char* parent = "",
           bool checked = false) {
  Control c = Make(CtlKind::kRadio, name, caption, parent);
  c.group = group;
  c.checked = checked;
  return c;
}
Control CK(const char* name, const char* caption, const char* parent = "") {
  return Make(CtlKind::kCheck, name, caption, parent);
}
// Many callers pass {} for lists that depend on the machine, such as printers and fonts; such a
// combo leaves this file with no items.
Control CB(const char* name, const char* caption, std::initializer_list<const char*> items,
           const char* parent = "") {
  Control c = Make(CtlKind::kCombo, name, caption, parent);
  c.items = Items(items);
  return c;
}
Control EC(const char* name, const char* caption, const char* parent = "") {
  return Make(CtlKind::kEditCombo, name, caption, parent);
}
// The password flag comes after max_chars, so a masked field without a stated limit has to pass 0
// first, as PasswordEdit does.
Control ED(const char* name, const char* caption, const char* parent = "", int max_chars = 0,
           bool password = false) {
  Control c = Make(CtlKind::kEdit, name, caption, parent);
  c.max_chars = max_chars;
  c.password = password;
  return c;
}
Control UD(const char* name, const char* caption, int min, int max, const char* parent = "",
           double step = 1, const char* text = "0", const char* format = "") {
  Control c = Make(CtlKind::kUpDown, name, caption, parent);
  c.updown = {min, max, step, 0, format};
  c.text = text;
  return c;
}
Control BT(const char* name, const char* caption, const char* parent = "") {
  return Make(CtlKind::kButton, name, caption, parent);
}
Control CL(const char* name, const char* caption, const char* parent) {
  return Make(CtlKind::kColor, name, caption, parent);
}

// The duplex convention's controls: three buttons, then the binding list and the margin in a
// panel enabled only with the third.
void Duplex(std::vector<Control>& c, const char* prefix, const char* panel, const char* bind,
            const char* margin, int margin_max, const char* margin_caption = "綴じ代：") {
  // The prefix yields four names: "LIPS4Duplex" gives the box LIPS4DuplexGroup and the radios
  // LIPS4Duplex1 to LIPS4Duplex3, while the bare prefix becomes the radios' group. The panel,
  // binding and margin names are passed in full, since they do not follow one pattern across the
  // pages.
  std::string p = prefix;
  c.push_back(GB((p + "Group").c_str(), "両面印刷"));
  std::string g = p + "Group";
  // Following the form's own setting is the choice at design. The digit in the name gives the
  // order: 1 follows the form, 2 is one-sided, 3 is two-sided. The Xerox and NISSEI pages number
  // their duplex radios differently, so the digits cannot be carried over to them.
  c.push_back(RB((p + "1").c_str(), "様式の設定に従う", p.c_str(), g.c_str(), true));
  c.push_back(RB((p + "2").c_str(), "片面", p.c_str(), g.c_str()));
  c.push_back(RB((p + "3").c_str(), "両面", p.c_str(), g.c_str()));
  // The panel is a child of the box, and the binding list and margin are children of the panel, so
  // enabling or disabling this one control is enough to cover both.
  c.push_back(GB(panel, "", g.c_str()));
  c.push_back(CB(bind, "綴じ方向：", {"上綴じ", "左綴じ", "右綴じ"}, panel));
  // The margin must stay the last control added: the next line, and the RPDL page after its call,
  // reach it through c.back().
  c.push_back(UD(margin, margin_caption, 0, margin_max, panel));
  // The unit is added to whatever caption was passed, so a caller's margin_caption should not
  // contain it already.
  c.back().caption += Sjis(" (mm)");
}

// The index is stored in the page as well as being its slot in BuildPages, so the two numbers in
// each assignment there must agree. Controls are taken by value: a braced list builds them in
// place, and a local vector is moved in.
Page P(int index, const char* sheet, const char* title, const char* description,
       std::vector<Control> controls) {
  Page p;
  p.index = index;
  p.sheet = sheet;
  p.title = Sjis(title);
  p.description = Sjis(description);
  p.controls = std::move(controls);
  return p;
}

// Shared title of the printer and fax model pages, 2 to 11 and 25 to 30; what tells these apart is
// the description and the sheet name.
constexpr const char* kModel = "機種別詳細の設定";

}  // namespace

// Builds a fresh set of pages at their design state on each call. Slots are created first and then
// filled by number, so kPageCount has to be at least 31 for the last index, 30, and a slot that is
// not assigned would remain a default Page. Pages that need Duplex() or a loop collect their
// controls in a local vector first; the others pass a braced list straight to P().
std::vector<Page> BuildPages() {
  std::vector<Page> pages(kPageCount);
  pages[0] = P(0, "BlankSheet", "", "", {LB("PageTitle", "")});

  pages[1] = P(1, "OutputSheet", "出力先の設定", "",
               {RG("PreviewRadio", "印刷ﾌﾟﾚﾋﾞｭｰ", {"する", "しない"}),
                GB("OutputGroupBox", "出力先"),
                LB("Label11", "区分：", "OutputGroupBox"),
                RB("PortRadio", "ﾎﾟｰﾄ", "Output", "OutputGroupBox", true),
                RB("PrinterRadio", "ﾌﾟﾘﾝﾀ", "Output", "OutputGroupBox"),
                LB("ConnectLabel", "接続先：", "OutputGroupBox"),
                CB("PortCombo", "", {}, "OutputGroupBox"),
                CB("PrinterCombo", "", {}, "OutputGroupBox"),
                LB("KindLabel", "種類：", "OutputGroupBox"),
                CB("PrinterKindCombo", "", {}, "OutputGroupBox")});
  // Position 7 is counted from PreviewRadio at 0, so a control inserted above PrinterCombo would
  // make this hide the wrong one. PortCombo, at 6, stays visible to agree with PortRadio being
  // checked.
  pages[1].controls[7].visible = false;  // PrinterCombo, until PortRadioClick shows it

  {
    // The emulation choice has 11 items, the first meaning none, so item n is mode n; three
    // columns keep the list short. The compression radio follows it, and the duplex box is
    // appended after these four.
    std::vector<Control> c = {
        RG("TavelDPIRadio", "ﾌﾟﾘﾝﾀ解像度", {"240DPI", "400DPI"}),
        RG("TavelCommandRadio", "座標ﾕﾆｯﾄ設定ｺﾏﾝﾄﾞ", {"出す", "出さない"}),
        RG("TavelEmulationRadio", "処理後のｴﾐｭﾚｰｼｮﾝ切替え",
           {"なし", "ﾓｰﾄﾞ1", "ﾓｰﾄﾞ2", "ﾓｰﾄﾞ3", "ﾓｰﾄﾞ4", "ﾓｰﾄﾞ5", "ﾓｰﾄﾞ6", "ﾓｰﾄﾞ7", "ﾓｰﾄﾞ8",
            "ﾓｰﾄﾞ9", "ﾓｰﾄﾞ10"},
           "", 3),
        RG("TavelCompressRadio", "ｲﾒｰｼﾞﾃﾞｰﾀの圧縮", {"する", "しない"})};
    // The panel name differs from the prefix even in its capitals, which matters because controls
    // are found by exact name.
    Duplex(c, "TavelDuplex", "TAVELDuplexMarginGroup", "TavelDuplexCombo", "TavelDuplexMargin",
           50);
    // Here c.back() is still TavelDuplexMargin, so this has to run before MachineKindRadio is
    // added. With a step of 10 the margin goes 0, 10, 20 and on to 50, where the other pages using
    // Duplex() step by 1.
    c.back().updown.increment = 10;
    c.push_back(RG("MachineKindRadio", "機種", {"VESTRA", "その他"}));
    pages[2] = P(2, "RPDLSheet", kModel, "RPDLの詳細設定を指定します。", std::move(c));
  }

  // Needs no parent or group name: the radio group is a single control directly on the page, and
  // the chosen level is its item index, 0 to 2.
  pages[3] = P(3, "LIPSSheet", kModel, "Canon LIPSⅢの詳細設定を指定します。",
               {RG("LipsEmulationRadio", "ｴﾐｭﾚｰｼｮﾝﾚﾍﾞﾙ",
                   {"LIPSⅢで出力", "LIPSⅢ／LIPSⅡ+で出力", "LIPSⅡ+で強制出力"})});

  {
    // Two boxes: the output box with the printer combo and the font block, and the abort dialog
    // choice. The two printer font radios share the group ImageFont, and the font combos sit one
    // level deeper, in ImageFontGroup.
    std::vector<Control> c = {
        GB("ImageOutGroup", "出力先"),
        CB("ImagePrinterCombo", "ﾌﾟﾘﾝﾀ名称：", {}, "ImageOutGroup"),
        LB("ImageFontLabel", "ﾌﾟﾘﾝﾀﾌｫﾝﾄ：", "ImageOutGroup"),
        RB("UsePrinterFontRadio", "使用する", "ImageFont", "ImageOutGroup"),
        RB("NoUsePrinterFontRadio", "使用しない", "ImageFont", "ImageOutGroup", true),
        GB("ImageFontGroup", "", "ImageOutGroup"),
        CB("ImageMincyoCombo", "明朝体：", {}, "ImageFontGroup"),
        CB("ImageGothicCombo", "ｺﾞｼｯｸ体:", {}, "ImageFontGroup"),
        RG("AbortRadio", "中断ﾀﾞｲｱﾛｸﾞ", {"表示する", "表示しない"})};
    // Positions 2 to 7 run from ImageFontLabel to ImageGothicCombo, the whole font block;
    // ImagePrinterCombo at 1 and AbortRadio at 8 stay visible. The range must be moved along if
    // controls are added or removed before it.
    for (size_t i = 2; i <= 7; ++i) c[i].visible = false;  // hidden at design, never shown
    pages[4] = P(4, "ImageSheet", kModel, "ｲﾒｰｼﾞ印刷の詳細設定を指定します。", std::move(c));
  }

  // The three yes/no pairs share one box, so only their group names keep them independent; giving
  // two pairs the same group would make them cancel each other. The two Courier replacement lists
  // differ in length and order, so an index from the ESC/P list does not mean the same typeface in
  // the PR-201 list: 1 is Roman in the first and Courier in the second.
  pages[5] = P(5, "DotSheet", kModel, "ﾄﾞｯﾄﾌﾟﾘﾝﾀの詳細設定を指定します。",
               {GB("DotItemGroup", "印刷ｱｲﾃﾑ"),
                LB("DotTextLabel", "固定文字の印刷：", "DotItemGroup"),
                RB("DotTextRadio", "する", "DotText", "DotItemGroup", true),
                RB("DotNoTextRadio", "しない", "DotText", "DotItemGroup"),
                LB("DotLineLabel", "罫線の印刷：", "DotItemGroup"),
                RB("DotLineRadio", "する", "DotLine", "DotItemGroup", true),
                RB("DotNoLineRadio", "しない", "DotLine", "DotItemGroup"),
                LB("DotBitmapLabel", "ﾋﾞｯﾄﾏｯﾌﾟの印刷：", "DotItemGroup"),
                RB("DotBitmapRadio", "する", "DotBitmap", "DotItemGroup", true),
                RB("DotNoBitmapRadio", "しない", "DotBitmap", "DotItemGroup"),
                RG("Dot201CodeRadio", "同期コードの搭載(PR201)", {"あり", "なし"}),
                RG("DotCutSheetRadio", "ｶｯﾄｼｰﾄﾌｨｰﾀﾞｰ排紙", {"使用する", "使用しない"}),
                RG("DotOptionFontRadio", "ｵﾌﾟｼｮﾝ書体", {"有効", "無効"}),
                RG("DotPrintDirRadio", "印字方法", {"両方向", "片方向"}),
                GB("DotCourierGroup", "ｸｰﾘｴの置き換え"),
                CB("cmbEscpCourier", "ESC/P：",
                   {"互換ﾓｰﾄﾞ", "Roman", "Sans Serif", "Courier", "Prestige", "Script", "OCR-B",
                    "OCR-A"},
                   "DotCourierGroup"),
                CB("cmbPr201Courier", "PR-201：", {"互換ﾓｰﾄﾞ", "Courier", "ゴシック", "OCR-B "},
                   "DotCourierGroup")});

  // The gamma field holds whole tenths, as its caption says: the range 2 to 18 stands for 0.2 to
  // 1.8, and 10 means 1.0. Code that reads it has to apply the factor. Brightness and contrast are
  // signed and start at 0, the middle of their range.
  pages[6] = P(6, "CASIOSheet", kModel, "CASIO N4の詳細設定を指定します。",
               {RG("N4ColorRadio", "ｶﾗｰ印刷", {"する", "しない"}),
                RG("N4BitmapRadio", "ﾋﾞｯﾄﾏｯﾌﾟのｶﾗｰ印刷", {"する", "しない"}),
                RG("N4RGBtoCMYKRadio", "RGB→CMYK変換", {"する", "しない"}),
                UD("N4BrightEdit", "明るさ：", -100, 100),
                UD("N4ContEdit", "ｺﾝﾄﾗｽﾄ：", -100, 100),
                UD("N4GammaEdit", "ｶﾞﾝﾏ補正： (* 0.1)", 2, 18, "", 1, "2"),
                RG("N4MatchingRadio", "ｶﾗｰﾏｯﾁﾝｸﾞ", {"標準", "鮮やか", "自然", "ｿﾘｯﾄﾞ"}),
                RG("N4MatchSpeedRadio", "ﾏｯﾁﾝｸﾞ速度", {"高速", "通常"}),
                RG("N4PatternRadio", "ﾃﾞｨｻﾞﾊﾟﾀｰﾝ", {"細かい", "中間", "粗い"})});

  // The file name, its browse button and the printer name labels sit in PPDGroup, inside
  // PPDFileGroup but apart from the two radios, so the panel can be switched without disabling the
  // choice that controls it. PPDPrinterNameLabel has no caption at design. The substitute fonts
  // use editable combos, unlike the font lists of the image and preview pages.
  pages[7] = P(7, "PostScriptSheet", kModel, "PostScriptの詳細設定を指定します。",
               {GB("PPDFileGroup", "PPDﾌｧｲﾙ"),
                RB("UsePPDRadio", "使用する", "PPD", "PPDFileGroup"),
                RB("NoUsePPDRadio", "使用しない", "PPD", "PPDFileGroup", true),
                GB("PPDGroup", "", "PPDFileGroup"),
                ED("PPDFileNameEdit", "PPDﾌｧｲﾙ名：", "PPDGroup"),
                BT("PPDFileDialog", "...", "PPDGroup"),
                LB("PPDPrinterLabel", "ﾌﾟﾘﾝﾀ名：", "PPDGroup"),
                LB("PPDPrinterNameLabel", "", "PPDGroup"),
                GB("PSFontGroup", "代替ﾌｫﾝﾄ"),
                EC("PSMincyoCombo", "明朝体：", "PSFontGroup"),
                EC("PSGothicCombo", "ｺﾞｼｯｸ体：", "PSFontGroup"),
                EC("PSCourieCombo", "ｸｰﾘｴ：", "PSFontGroup")});

  // Panels without a caption hold what depends on a choice: JobDetailGroup, PasswordGroup,
  // SimplexGroup and DuplexGroup. The duplex radios do not follow Duplex(): 1 is one-sided, 2 and
  // 3 are two-sided with left and top binding, and 4 follows the form. The margin, ImageShiftEdit,
  // is signed, -13 to 13, where the margins from Duplex() start at 0. Start and end sheet use the
  // same five items in the same order, so an index means the same in both.
  pages[8] = P(
      8, "XeroxSheet", kModel, "XEROX DP300の詳細設定を指定します。",
      {GB("JobGroup", "ｼﾞｮﾌﾞ情報"),
       RB("UseJobRadio", "指定する", "Job", "JobGroup"),
       RB("NoUseJobRadio", "指定しない", "Job", "JobGroup", true),
       GB("JobDetailGroup", "", "JobGroup"),
       ED("JobNameEdit", "ｼﾞｮﾌﾞ名：", "JobDetailGroup"),
       ED("JobOwnerEdit", "ｼﾞｮﾌﾞｵｰﾅｰ：", "JobDetailGroup"),
       GB("CopyGroup", "印刷部数"),
       UD("CopyCountEdit", "部数：", 1, 9999, "CopyGroup", 1, "1"),
       RB("CollateRadio", "丁合する", "Collate", "CopyGroup", true),
       RB("NoCollateRadio", "丁合しない", "Collate", "CopyGroup"),
       GB("SheetGroup", "仕分紙"),
       CB("StartSheetCombo", "ｽﾀｰﾄｼｰﾄ：", {"なし", "詳細記載", "概要記載", "白紙", "サーバ指定"},
          "SheetGroup"),
       CB("EndSheetCombo", "ｴﾝﾄﾞｼｰﾄ：", {"なし", "詳細記載", "概要記載", "白紙", "サーバ指定"},
          "SheetGroup"),
       GB("SecureGroup", "ｾｷｭﾘﾃｨﾌﾟﾘﾝﾄ"),
       RB("UsePasswordRadio", "する", "Password", "SecureGroup"),
       RB("NoUsePasswordRadio", "しない", "Password", "SecureGroup", true),
       GB("PasswordGroup", "", "SecureGroup"),
       ED("PasswordEdit", "ﾊﾟｽﾜｰﾄﾞ：", "PasswordGroup", 0, true),
       GB("NUpGroup", "Nｱｯﾌﾟ印刷"),
       CB("NUpCombo", "",
          {"しない", "2ｱｯﾌﾟ(順)", "2ｱｯﾌﾟ(逆)", "4ｱｯﾌﾟ(ﾊﾟﾀｰﾝ 1)", "4ｱｯﾌﾟ(ﾊﾟﾀｰﾝ 2)",
           "4ｱｯﾌﾟ(ﾊﾟﾀｰﾝ 3)", "4ｱｯﾌﾟ(ﾊﾟﾀｰﾝ 4)", "4ｱｯﾌﾟ(ﾊﾟﾀｰﾝ 5)", "4ｱｯﾌﾟ(ﾊﾟﾀｰﾝ 6)",
           "4ｱｯﾌﾟ(ﾊﾟﾀｰﾝ 7)", "4ｱｯﾌﾟ(ﾊﾟﾀｰﾝ 8)"},
          "NUpGroup"),
       GB("FeedGroup", "給紙元／排紙先"),
       CB("FeederCombo", "給紙元：",
          {"トレイ１", "トレイ２", "トレイ３", "大容量ﾄﾚｲ", "手差しﾄﾚｲ", "自動選択", "様式の設定"},
          "FeedGroup"),
       CB("OutputBinCombo", "排紙先：", {"ﾄｯﾌﾟﾄﾚｲ", "大容量ｽﾀｯｶｰ", "ﾌｪｰｽｱｯﾌﾟﾄﾚｲ"}, "FeedGroup"),
       GB("OffsetGroup", "", "FeedGroup"),
       CB("OffsetCombo", "ｵﾌｾｯﾄｽﾀｯｸ：", {"ﾄﾞｷｭﾒﾝﾄ毎", "ﾄﾞｷｭﾒﾝﾄ1部毎", "しない"}, "OffsetGroup"),
       GB("PlexGroup", "両面印刷"),
       RB("Plex1Radio", "片面", "Plex", "PlexGroup", true),
       RB("Plex2Radio", "両面（左綴じ）", "Plex", "PlexGroup"),
       RB("Plex3Radio", "両面（上綴じ）", "Plex", "PlexGroup"),
       RB("Plex4Radio", "様式の設定に従う", "Plex", "PlexGroup"),
       GB("SimplexGroup", "", "PlexGroup"),
       CB("Side1Combo", "片面印刷モード：", {"通常", "180度ｲﾒｰｼﾞ回転", "擬似両面印刷"},
          "SimplexGroup"),
       GB("DuplexGroup", "", "PlexGroup"),
       UD("ImageShiftEdit", "綴じ代： (mm)", -13, 13, "DuplexGroup")});

  {
    // The upper limit of the three sizes is the largest 32-bit signed int, which amounts to no
    // practical limit; the lower limit still keeps out negative sizes. All three are in
    // millimetres and start at 100.
    std::vector<Control> c = {
        GB("AnritsuSizeGroup", "印刷用紙ｻｲｽﾞ"),
        UD("KM708WidthEdit", "横幅： (mm)", 0, 2147483647, "AnritsuSizeGroup", 1, "100"),
        UD("KM708HeightEdit", "縦長さ： (mm)", 0, 2147483647, "AnritsuSizeGroup", 1, "100"),
        UD("KM708GapEdit", "ﾗﾍﾞﾙ間ｷﾞｬｯﾌﾟ： (mm)", 0, 2147483647, "AnritsuSizeGroup", 1, "100"),
        RG("KM708SpeedRadio", "印字速度", {"低速", "普通", "高速"}),
        RG("KM708BarTypeRadio", "桁間ｷﾞｬｯﾌﾟ", {"2ﾄﾞｯﾄ", "3ﾄﾞｯﾄ", "4ﾄﾞｯﾄ"}),
        RG("KM708BarCheckRadio", "ﾊﾞｰｺｰﾄﾞのﾁｪｯｸ", {"する", "しない"})};
    // Moving hands the controls over without copying them; c is left unspecified afterwards and
    // must not be used again in this block.
    pages[9] = P(9, "AnritsuSheet", kModel, "ｱﾝﾘﾂﾌﾟﾘﾝﾀの詳細設定を指定します。", std::move(c));
  }

  // Two similar names mean different things: MR400BarRatioRadio picks the ratio of thin to thick
  // bars, while MR400BarRatioEdit is the magnification, a whole number from 1 to 9. The edit has
  // no caption of its own because the box around it carries it.
  pages[10] = P(10, "SatoSheet", kModel, "ｻﾄｰﾌﾟﾘﾝﾀの詳細設定を指定します。",
                {RG("MR400BarRatioRadio", "ﾊﾞｰｺｰﾄﾞ比率（細ﾊﾞｰ 対 太ﾊﾞｰ）",
                    {"１対２", "１対２．５", "１対３"}),
                 RG("MR400BarCheckRadio", "ﾊﾞｰｺｰﾄﾞのﾁｪｯｸ", {"する", "しない"}),
                 GB("MR400BaiGroup", "ﾊﾞｰｺｰﾄﾞの倍率"),
                 UD("MR400BarRatioEdit", "", 1, 9, "MR400BaiGroup", 1, "1"),
                 RG("MR400CutterRadio", "ｶｯﾀの動作",
                    {"必ずｶｯﾄ", "ｺﾏﾝﾄﾞ使用時にｶｯﾄ", "ｶｯﾄしない"})});

  // The fax software list is empty at design. The log retention field counts days from 0 to 100
  // and sits in its own captionless panel, so it can be switched separately from the combo.
  pages[11] = P(11, "FaxSheet", kModel, "FAXの詳細設定を指定します。",
                {CB("FaxNameCombo", "使用するFAXｿﾌﾄ：", {}),
                 GB("FaxValidGroup", ""),
                 UD("FaxValidEdit", "ﾛｸﾞﾌｧｲﾙの有功日数： (日)", 0, 100, "FaxValidGroup")});

  // The seven colour buttons carry only a caption and a parent here; no colour is set at design.
  // ColorInitBtn is an ordinary button in the same box. Colouring and input permission are
  // separate radio groups, so choosing black and white changes nothing about input at this level.
  pages[12] = P(12, "PreviewSheet", "ﾌﾟﾚﾋﾞｭｰの設定", "ﾌﾟﾚﾋﾞｭｰ画面の設定を指定します。",
                {RG("PreviewColorRadio", "色付け", {"カラー", "白黒", "印刷色"}),
                 GB("PreviewColorGroup", "表示色"),
                 CL("LineColorBtn", "線･ﾊﾟﾀｰﾝ", "PreviewColorGroup"),
                 CL("TextColorBtn", "固定文字", "PreviewColorGroup"),
                 CL("FieldColorBtn", "ﾌｨｰﾙﾄﾞ", "PreviewColorGroup"),
                 CL("BitmapColorBtn", "ﾋﾞｯﾄﾏｯﾌﾟ", "PreviewColorGroup"),
                 CL("BarcodeColorBtn", "ﾊﾞｰｺｰﾄﾞ", "PreviewColorGroup"),
                 CL("ActiveColorBtn", "ﾌｨｰﾙﾄﾞ入力", "PreviewColorGroup"),
                 CL("LockColorBtn", "ﾛｯｸﾌｨｰﾙﾄﾞ", "PreviewColorGroup"),
                 BT("ColorInitBtn", "初期値に戻す", "PreviewColorGroup"),
                 RG("InputRadio", "入力許可", {"する", "しない"}),
                 RG("CursorRadio", "入力ｶｰｿﾙ", {"文字列", "文字"})});

  // The first radio chooses between showing at a given resolution and fitting to the screen.
  // Resolution and both magnifications share the range 10 to 1000 but not the start: 160 for the
  // resolution, 100 for the ratios. TempDirEdit has no caption because TempDirGroup names it.
  pages[13] = P(13, "PrevDetailSheet", "ﾌﾟﾚﾋﾞｭｰの詳細設定", "ﾌﾟﾚﾋﾞｭｰ画面の詳細設定を指定します。",
                {RG("ResolCalcRadio", "表示方法",
                    {"指定解像度で表示する", "画面に丁度入りきる様に表示する"}),
                 GB("ResolGroup", "表示解像度／比率"),
                 UD("PreviewResolEdit", "表示解像度：", 10, 1000, "ResolGroup", 1, "160"),
                 UD("MagWidthEdit", "拡大比率（横）：", 10, 1000, "ResolGroup", 1, "100"),
                 UD("MagHeightEdit", "拡大比率（縦）：", 10, 1000, "ResolGroup", 1, "100"),
                 GB("PrevFontGroup", "ﾌｫﾝﾄ指定"),
                 CB("PreviewMincyoCombo", "明朝ﾌｫﾝﾄ名：", {}, "PrevFontGroup"),
                 CB("PreviewGothicCombo", "ｺﾞｼｯｸﾌｫﾝﾄ名：", {}, "PrevFontGroup"),
                 CB("PreviewCourieCombo", "ｸｰﾘｴﾌｫﾝﾄ名：", {}, "PrevFontGroup"),
                 GB("TempDirGroup", "作業ﾃﾞｨﾚｸﾄﾘ"),
                 ED("TempDirEdit", "", "TempDirGroup"),
                 BT("TempDirDialogBtn", "...", "TempDirGroup"),
                 RG("ExpansionRadio", "伸縮方法", {"再描画", "ｸﾞﾚｰｽｹｰﾙ"})});

  // Text size comes in two steps, as the captions state: width is bar code length / digits ×
  // CharRatioEdit, and height is that width × CharVHRatioEdit. A length of 60 with 12 digits at
  // 100% gives width 5, and 80% of that gives height 4, so a change of the first percentage alters
  // the height too. Go by the captions for the radios at the end: DelStartEndRadio and
  // DelCheckRadio are the ones that print the characters, and the NoDel ones leave them out.
  pages[14] = P(
      14, "BarcodeSheet", "ﾊﾞｰｺｰﾄﾞの設定", "ﾊﾞｰｺｰﾄﾞの設定を指定します。",
      {RG("BarcodeCheckRadio", "ﾃﾞｰﾀ長ﾁｪｯｸ",
          {"する（ﾃﾞｰﾀ長 ≦ ﾊﾞｰｺｰﾄﾞ長 - ｽﾀｰﾄ／ｽﾄｯﾌﾟ）", "しない"}),
       RG("BarcodeAdjustRadio", "設計桁数とﾃﾞｰﾀ長が異なる時の印字",
          {"ﾊﾞｰｺｰﾄﾞ長を基準にｴﾚﾒﾝﾄ幅を調整して印字", "設計時のｴﾚﾒﾝﾄ幅で印字"}),
       RG("BarcodeAngleRadio", "縦書き印字の方向（反時計方向）", {"９０°", "２７０°"}),
       GB("HumanGroup", "ﾋｭｰﾏﾝ文字の印字"),
       CB("BarcodeFontCombo", "ﾌｫﾝﾄ：", {}, "HumanGroup"),
       LB("CharSizeLabel", "文字ｻｲｽﾞ：", "HumanGroup"),
       UD("CharRatioEdit", "文字の幅 = ﾊﾞｰｺｰﾄﾞ長 / 桁数 × (％)", 0, 100, "HumanGroup", 1, "100"),
       UD("CharVHRatioEdit", "文字の高さ = 文字の幅 × (％)", 0, 100, "HumanGroup", 1, "100"),
       LB("StartStopLabel", "ｽﾀｰﾄｽﾄｯﾌﾟ文字：", "HumanGroup"),
       RB("DelStartEndRadio", "印字する", "StartEnd", "HumanGroup", true),
       RB("NoDelStartEndRadio", "印字しない", "StartEnd", "HumanGroup"),
       LB("CheckCharLabel", "ﾁｪｯｸｷｬﾗｸﾀ：", "HumanGroup"),
       RB("DelCheckRadio", "印字する", "CheckChar", "HumanGroup", true),
       RB("NoDelCheckRadio", "印字しない", "CheckChar", "HumanGroup")});

  // The boxes nest three deep: MyGroupBox23 holds the file name and its button, AdjustGroup the
  // form's names, and AdjustShiftBox the shifts, tray and buttons. The tray items use full-width
  // text such as トレイ１, whereas TrayCodeName in list_views.cc returns half-width text and also
  // covers manual feed, so the two cannot be matched as strings; in this combo, index 0 is no
  // selection and 1 to 4 are the trays.
  pages[15] = P(15, "AdjustSheet", "印字位置調整", "印字位置調整、ﾄﾚｲの変更をします。",
                {GB("MyGroupBox23", "印字位置調整／ﾄﾚｲ変更"),
                 LB("AdjustFrmLabel", "様式ﾌｧｲﾙ名：", "MyGroupBox23"),
                 ED("AdjustFrmEdit", "", "MyGroupBox23"),
                 BT("FrmDialogBtn", "...", "MyGroupBox23"),
                 GB("AdjustGroup", "", "MyGroupBox23"),
                 LB("FrmNameLabel", "様式名：", "AdjustGroup"),
                 LB("FrmKanaLabel", "様式名ｶﾅ：", "AdjustGroup"),
                 GB("AdjustShiftBox", "", "AdjustGroup"),  // the shifts start a row of their own
                 UD("AdjustHEdit", "調整量(横)：", -100000, 100000, "AdjustShiftBox", 0.1, "0.0", "%.1f"),
                 UD("AdjustVEdit", "調整量(縦)：", -100000, 100000, "AdjustShiftBox", 0.1, "0.0", "%.1f"),
                 CB("TrayCombo", "ﾄﾚｲ選択：", {"選択なし", "トレイ１", "トレイ２", "トレイ３", "トレイ４"},
                    "AdjustShiftBox"),
                 BT("AdjstTestBtn", "ﾃｽﾄ印刷", "AdjustShiftBox"),
                 BT("AdjstWriteBtn", "書き込み", "AdjustShiftBox")});
  // Matches by name, so adding a control to the page does not disturb these changes as it would
  // the numbered positions on pages 1, 4, 23 and 27; renaming a control does.
  for (Control& c : pages[15].controls) {
    // Only the outer panel is marked. The file name field and its browse button are outside it, so
    // a form can still be chosen while the rest is disabled.
    if (c.name == "AdjustGroup") c.enabled = false;  // until the form file exists
    if (c.name == "AdjustHEdit" || c.name == "AdjustVEdit") c.caption += Sjis(" (mm)");
  }

  {
    // DebugMode and DebugOut are separate radio groups. Everything that depends on the mode sits
    // in DebugGroup, beside the ON and OFF radios rather than around them. None of the three
    // output radios is checked at design.
    std::vector<Control> c = {GB("DebugToolGroup", "ﾃﾞﾊﾞｯｸﾞﾂｰﾙ"),
                              LB("DebugModeLabel", "ﾃﾞﾊﾞｯｸﾞﾓｰﾄﾞ：", "DebugToolGroup"),
                              RB("DebugONRadio", "ON", "DebugMode", "DebugToolGroup"),
                              RB("DebugOFFRadio", "OFF", "DebugMode", "DebugToolGroup", true),
                              GB("DebugGroup", "", "DebugToolGroup"),
                              LB("DebugOutLabel", "出力先：", "DebugGroup"),
                              RB("DebugWindowRadio", "ﾃﾞﾊﾞｯｸﾞｳｨﾝﾄﾞｳ", "DebugOut", "DebugGroup"),
                              RB("MsgBoxRadio", "ﾒｯｾｰｼﾞﾎﾞｯｸｽ", "DebugOut", "DebugGroup"),
                              RB("DebugFileRadio", "ﾌｧｲﾙ", "DebugOut", "DebugGroup"),
                              LB("DebugLevelLabel", "ﾚﾍﾞﾙ：", "DebugGroup")};
    static const char* kLevels[] = {"DebugLevel1", "DebugLevel2",  "DebugLevel3",  "DebugLevel4",
                                    "DebugLevel5", "DebugLevel6",  "DebugLevel7",  "DebugLevel8",
                                    "DebugLevel9", "DebugLevel10", "DebugLevel11", "DebugLevel12"};
    // The bound has to equal the number of names in kLevels. Names count from 1 and i from 0: i =
    // 0 makes DebugLevel1 with the caption "1", and i = 11 makes DebugLevel12 with "12". The boxes
    // are checks, not radios, so levels can be combined.
    for (int i = 0; i < 12; ++i)
      c.push_back(CK(kLevels[i], std::to_string(i + 1).c_str(), "DebugGroup"));
    // A further panel inside DebugGroup keeps the file name and its browse button apart from the
    // level boxes, so they can follow the choice of file output on their own.
    c.push_back(GB("DebugFileGroup", "", "DebugGroup"));
    c.push_back(ED("DebugFileNameEdit", "", "DebugFileGroup"));
    c.push_back(BT("DebugFileDialogBtn", "...", "DebugFileGroup"));
    pages[16] = P(16, "DebugSheet", "ﾃﾞﾊﾞｯｸﾞﾂｰﾙ", "ﾃﾞﾊﾞｯｸﾞﾓｰﾄﾞの設定をします。", std::move(c));
  }

  // The grid has no helper of its own, so it is the one control on the pages made by calling
  // Make() directly. The printer combo starts without items, and DefCheckBox starts with the
  // default state of a check.
  pages[17] = P(17, "DefaultSheet", "ﾃﾞﾌｫﾙﾄﾌﾟﾘﾝﾀ", "ﾃﾞﾌｫﾙﾄﾌﾟﾘﾝﾀの指定をします。",
                {GB("MyGroupBox25", "ﾃﾞﾌｫﾙﾄﾌﾟﾘﾝﾀ"),
                 CB("DefPrinterCombo", "", {}, "MyGroupBox25"),
                 CK("DefCheckBox", "ﾃﾞﾌｫﾙﾄとして使用する", "MyGroupBox25"),
                 Make(CtlKind::kGrid, "DefPrinterGrid", "", "MyGroupBox25")});

  // System and user variable each have an edit and a browse button, told apart only by the 2 at
  // the end of the second pair's names. Both paths are limited to 510 characters, and the comment
  // label tells the user to separate several folders with semicolons or commas.
  pages[18] = P(18, "ConfigSheet", "環境変数", "ﾌｧｲﾙ検索ﾊﾟｽの指定をします。",
                {GB("grpbxPath", "検索ﾊﾟｽ"),
                 RB("UsePathRadio", "使用する", "Path", "grpbxPath"),
                 RB("NoUsePathRadio", "使用しない", "Path", "grpbxPath", true),
                 GB("PathGroup", "", "grpbxPath"),
                 LB("lblSystemPath", "ｼｽﾃﾑ変数：", "PathGroup"),
                 ED("PathEdit", "", "PathGroup", 510),
                 BT("PathDialogBtn", "...", "PathGroup"),
                 LB("lblUserPath", "ﾕｰｻﾞｰ変数：", "PathGroup"),
                 ED("PathEdit2", "", "PathGroup", 510),
                 BT("PathDialogBtn2", "...", "PathGroup"),
                 LB("lblPathComment", "※ 複数指定する場合は、ｾﾐｺﾛﾝまたはｶﾝﾏで区切ってください。",
                    "PathGroup")});

  // The two numeric fields start at the top of their ranges: 999 pages for the stack and 256 bytes
  // for the field buffer. A stack needs at least 2 pages. The label before the StackPrint radios
  // is the first half of a sentence that their captions finish, so the three texts have to be
  // changed together.
  pages[19] = P(19, "OtherSheet", "ｽﾌﾟｰﾙ／ｽﾀｯｸ／ﾒﾓﾘ", "ｽﾌﾟｰﾙ／ｽﾀｯｸ／ﾒﾓﾘ関連の指定をします。",
                {RG("SpoolModeRadio", "ｽﾌﾟｰﾙﾓｰﾄﾞ", {"１ﾍﾟｰｼﾞ毎", "文書毎（全ﾍﾟｰｼﾞ）"}),
                 GB("SpoolMethodGroup", "ｽﾌﾟｰﾙ方式"),
                 RB("DriverRadio", "ﾄﾞﾗｲﾊﾞ使用", "SpoolMethod", "SpoolMethodGroup", true),
                 RB("SpoolDirectRadio", "ｽﾌﾟｰﾗ直接", "SpoolMethod", "SpoolMethodGroup"),
                 RG("SpoolErrorRadio", "ｽﾌﾟｰﾙｴﾗｰの表示", {"する", "しない"}),
                 GB("StackGroup", "ｽﾀｯｸ設定"),
                 UD("StackPageEdit", "最大ﾍﾟｰｼﾞ数：", 2, 999, "StackGroup", 1, "999"),
                 LB("StackPrintLabel", "ｽﾀｯｸしながら最初の１ﾍﾟｰｼﾞを", "StackGroup"),
                 RB("StackPrintRadio", "印刷する", "StackPrint", "StackGroup", true),
                 RB("StackNoPrintRadio", "印刷しない", "StackPrint", "StackGroup"),
                 GB("MemoryGroup", "ﾒﾓﾘ関連"),
                 UD("FieldBuffEdit", "ﾌｨｰﾙﾄﾞﾊﾞｯﾌｧ長： (ﾊﾞｲﾄ)", 16, 256, "MemoryGroup", 1, "256")});

  {
    // The nine delimiter boxes are independent checks; CR, LF and CR+LF are three separate
    // options, not combinations of each other. Char9 is for other characters, for which
    // DelimiterEdit stands beside it. The mode decides where the delimiter goes: with a comma,
    // "A,B" becomes "A" and "B" in mode 1, "A" and ",B" in mode 2, and "A," and "B" in mode 3.
    std::vector<Control> c = {
        GB("LinkGroup", "ﾘﾝｸﾌｨｰﾙﾄﾞ"),
        LB("DelimiterLabel", "ﾃﾞﾘﾐｯﾀの設定：", "LinkGroup"),
        RB("UseDelimiterRadio", "する", "Delimiter", "LinkGroup"),
        RB("NoUseDelimiterRadio", "しない", "Delimiter", "LinkGroup", true),
        GB("DelimiterGroup", "", "LinkGroup"),
        LB("CharLabel", "区切り文字：", "DelimiterGroup"),
        CK("Char1", "CR", "DelimiterGroup"),
        CK("Char2", "LF", "DelimiterGroup"),
        CK("Char3", "CR+LF", "DelimiterGroup"),
        CK("Char4", "半角ｽﾍﾟｰｽ", "DelimiterGroup"),
        CK("Char5", "全角ｽﾍﾟｰｽ", "DelimiterGroup"),
        CK("Char6", "ｶﾝﾏ（,）", "DelimiterGroup"),
        CK("Char7", "ｽﾗｯｼｭ（/）", "DelimiterGroup"),
        CK("Char8", "ﾊｲﾌﾝ（-）", "DelimiterGroup"),
        CK("Char9", "その他", "DelimiterGroup"),
        ED("DelimiterEdit", "", "DelimiterGroup"),
        LB("ModeLabel", "区切り方法：", "DelimiterGroup"),
        RB("DelimiterMode1", "ﾃﾞﾘﾐｯﾀを除去し分割", "DelimiterMode", "DelimiterGroup", true),
        RB("DelimiterMode2", "ﾃﾞﾘﾐｯﾀの前で分割", "DelimiterMode", "DelimiterGroup"),
        RB("DelimiterMode3", "ﾃﾞﾘﾐｯﾀの後で分割", "DelimiterMode", "DelimiterGroup")};
    pages[20] = P(20, "LinkSheet", "ﾘﾝｸﾌｨｰﾙﾄﾞ", "ﾘﾝｸﾌｨｰﾙﾄﾞの指定をします。", std::move(c));
  }

  // The page has no controls of its own, only a title and description; the rows of module versions
  // are kept by VersionList.
  pages[21] = P(21, "VersionSheet", "ﾊﾞｰｼｮﾝ", "ﾊﾞｰｼﾞｮﾝ情報を表示します。", {});
  // The form list itself is the window's own list view over SettingsForm::form_list().
  pages[22] = P(22, "LumpSheet", "一括調整", "印字位置調整／ﾄﾚｲ変更を一括して行います。",
                {GB("MyGroupBox15", "一括調整"),
                 BT("SelFileBtn", "ﾌｧｲﾙ選択", "MyGroupBox15"),
                 GB("FileDeleteGroup", "", "MyGroupBox15"),
                 UD("AllAdjstHEdit", "調整量(横)：", -100000, 100000, "FileDeleteGroup", 0.1, "0.0", "%.1f"),
                 UD("AllAdjstVEdit", "調整量(縦)：", -100000, 100000, "FileDeleteGroup", 0.1, "0.0", "%.1f"),
                 CB("AllTrayCombo", "ﾄﾚｲ選択：",
                    {"選択なし", "トレイ１", "トレイ２", "トレイ３", "トレイ４", "変更なし"}, "FileDeleteGroup"),
                 BT("SelClearBtn", "選択ｸﾘｱ", "FileDeleteGroup"),
                 BT("AllTestBtn", "ﾃｽﾄ印刷", "FileDeleteGroup"),
                 BT("AllWriteBtn", "書き込み", "FileDeleteGroup")});
  // Same treatment as page 15, again by name. SelFileBtn sits outside FileDeleteGroup, so files
  // can be added while the panel is disabled; the shifts, tray, clear, test and write controls are
  // inside it. AllTrayCombo has one item more than TrayCombo, index 5 for leaving the tray
  // unchanged, while index 0 still means no selection.
  for (Control& c : pages[22].controls) {
    if (c.name == "FileDeleteGroup") c.enabled = false;  // until the list holds a file
    if (c.name == "AllAdjstHEdit" || c.name == "AllAdjstVEdit") c.caption += Sjis(" (mm)");
  }

  // The yes/no groups on this page put yes first, so index 0 is yes. PrinterGroupBox is the frame
  // and PrinterGroup the edit inside it, two names that are easy to mix up.
  pages[23] = P(23, "HDDSheet", "HDD関連", "HDD関連の設定をします。",
                {RG("UseHDD", "HDDの使用", {"する", "しない"}),
                 GB("PrinterGroupBox", "ﾌﾟﾘﾝﾀｰｸﾞﾙｰﾌﾟ名"),
                 ED("PrinterGroup", "", "PrinterGroupBox"),
                 RG("PreLoadFlg", "ﾌｫｰﾑの保存", {"する", "しない"}),
                 RG("PrinterKind", "ﾌﾟﾘﾝﾀｰ種別", {"WB/WTｼﾘｰｽﾞ", "WT-4500"})});
  // ED has no parameter for a starting text, so it is set afterwards by position: UseHDD is 0,
  // PrinterGroupBox 1 and the edit 2. A control inserted before the edit would receive the text
  // instead.
  pages[23].controls[2].text = "PrinterGroup";

  // The two tray lists are offset by one. BannerTray starts with "1", so index 0 is tray 1, while
  // BannerOtherTray begins with the form's own setting, so there index 1 is tray 1. Converting an
  // index to a tray number needs + 1 for the first and nothing for the second.
  pages[24] = P(24, "BannerSheet", "ﾊﾞﾅｰ", "ﾊﾞﾅｰﾍﾟｰｼﾞの設定をします。",
                {RG("BannerPage", "ﾊﾞﾅｰﾍﾟｰｼﾞの出力", {"する", "しない"}),
                 RG("BannerTiming", "出力ﾀｲﾐﾝｸﾞ", {"印刷前", "印刷後"}),
                 GB("BannerSetGroup", "ﾊﾞﾅｰﾍﾟｰｼﾞの設定"),
                 CB("BannerTray", "ﾄﾚｲ", {"1", "2", "3", "4", "5", "6", "7"}, "BannerSetGroup"),
                 CB("BannerSize", "用紙ｻｲｽﾞ",
                    {"様式ﾌｧｲﾙの用紙ｻｲｽﾞ", "ﾊｶﾞｷ", "A5", "A4", "A3", "B5", "B4", "ﾚﾀｰ", "連帳"},
                    "BannerSetGroup"),
                 GB("BannerOtherGroup", "ﾊﾞﾅｰﾍﾟｰｼﾞ以外の設定"),
                 CB("BannerOtherTray", "ﾄﾚｲ", {"様式ﾌｧｲﾙの設定", "1", "2", "3", "4", "5", "6", "7"},
                    "BannerOtherGroup")});

  // Primary and secondary server have the same three fields and limits, 46 characters for the
  // names and 30 for the masked password, so a change to one belongs in the other too. The waiting
  // times use three units: RetryInterval is in minutes, SendRetryInterval in seconds and
  // DCXFileWait in milliseconds, where the limit of 60000 is one minute.
  pages[25] = P(25, "FaxPressSheet", kModel, "FaxPressの詳細設定を指定します。",
                {GB("Primary", "プライマリ"),
                 ED("PrimaryServerName", "サーバ名：", "Primary", 46),
                 ED("PrimaryUserName", "ユーザ名：", "Primary", 46),
                 ED("PrimaryPassword", "パスワード：", "Primary", 30, true),
                 GB("Secondary", "セカンダリ"),
                 ED("SecondaryServerName", "サーバ名：", "Secondary", 46),
                 ED("SecondaryUserName", "ユーザ名：", "Secondary", 46),
                 ED("SecondaryPassword", "パスワード：", "Secondary", 30, true),
                 GB("Retry", "再送信"),
                 UD("RetryCount", "回数：", 0, 99, "Retry"),
                 UD("RetryInterval", "間隔： (分)", 1, 999, "Retry"),
                 GB("SendRetry", "FaxPressサーバへの再送信"),
                 UD("SendRetryCount", "回数：", 0, 30, "SendRetry"),
                 UD("SendRetryInterval", "間隔： (秒)", 1, 60, "SendRetry"),
                 GB("DCXFile", "DCXファイル"),
                 UD("DCXFileWait", "生成待ち時間： (ms)", 0, 60000, "DCXFile")});

  {
    // The destination radios are numbered from 0, unlike the ones made by Duplex(), which start at
    // 1. Mailbox number and proof print share a panel because both belong to the mailbox choice.
    // In the staple and punch lists index 0 is none, and the entries after it combine paper
    // orientation with position, so their order is part of their meaning.
    std::vector<Control> c = {
        GB("LBP1060DestGroup", "出力先"),
        RB("LBP1060EFDestination0", "ﾌﾟﾘﾝﾀ", "LBP1060Dest", "LBP1060DestGroup", true),
        RB("LBP1060EFDestination1", "ﾒｰﾙﾎﾞｯｸｽ", "LBP1060Dest", "LBP1060DestGroup"),
        GB("LBP1060MailBoxPanel", "", "LBP1060DestGroup"),
        UD("LBP1060MailBoxNo", "ﾒｰﾙﾎﾞｯｸｽNo.：", 0, 99, "LBP1060MailBoxPanel"),
        CK("LBP1060EFProofPrint", "確認用に１部ﾌﾟﾘﾝﾄ", "LBP1060MailBoxPanel"),
        GB("LBP1060FinishGroup", "仕上げ"),
        CB("LBP1060EFSorter", "排出方法：", {"指定しない", "ソート", "グループ", "回転ソート", "回転グループ"},
           "LBP1060FinishGroup"),
        CB("LBP1060EFStapler", "ｽﾃｲﾌﾟﾙ：",
           {"なし", "1ヶ所ｽﾃｲﾌﾟﾙ(縦向き-左上)", "1ヶ所ｽﾃｲﾌﾟﾙ(横向き-左上)", "1ヶ所ｽﾃｲﾌﾟﾙ(縦向き-右上)",
            "1ヶ所ｽﾃｲﾌﾟﾙ(横向き-右上)", "2ヶ所ｽﾃｲﾌﾟﾙ(縦向き-左)", "2ヶ所ｽﾃｲﾌﾟﾙ(横向き-左)",
            "2ヶ所ｽﾃｲﾌﾟﾙ(縦向き-上)", "2ヶ所ｽﾃｲﾌﾟﾙ(横向き-上)", "2ヶ所ｽﾃｲﾌﾟﾙ(縦向き-右)",
            "2ヶ所ｽﾃｲﾌﾟﾙ(横向き-右)"},
           "LBP1060FinishGroup"),
        CB("LBP1060EFPunch", "ﾊﾟﾝﾁ穴：",
           {"なし", "縦向き-上", "横向き-上", "縦向き-左", "横向き-左", "縦向き-右", "横向き-右"},
           "LBP1060FinishGroup")};
    // Appended last, which leaves the positions of the controls above unchanged; the margin keeps
    // the step of 1 and goes up to 50 mm.
    Duplex(c, "LBP1060Duplex", "LBP1060DuplexPanel", "LBP1060DuplexBind", "LBP1060DuplexMargin",
           50);
    pages[26] = P(26, "LBP1060Sheet", kModel, "Canon LBP-1060PSの詳細設定を指定します。",
                  std::move(c));
  }

  {
    // The first box chooses whether JL is used, with not using it as the choice at design. The
    // finishing lists have their neutral entry first, so index 0 is none, no sorting or automatic
    // selection.
    std::vector<Control> c = {
        GB("LIPS4JLGroup", "ＪＬ"),
        RB("LIPS4UseJL", "使う", "LIPS4JL", "LIPS4JLGroup"),
        RB("LIPS4NotUseJL", "使わない", "LIPS4JL", "LIPS4JLGroup", true),
        GB("LIPS4Finish", "仕上げ"),
        CB("LIPS4Stapler", "ｽﾃｲﾌﾟﾙ位置：",
           {"なし", "左上", "上中央", "右上", "右", "左下", "下中央", "右下"}, "LIPS4Finish"),
        CB("LIPS4Sort", "ソート：", {"しない", "する"}, "LIPS4Finish"),
        CB("LIPS4OutputBin", "排紙先：",
           {"自動選択", "ビン１", "ビン２", "ビン３", "排紙トレイ１", "排紙トレイ２"}, "LIPS4Finish")};
    // Position 3 is LIPS4Finish, the box around the stapler, sort and output lists. It starts
    // disabled to agree with LIPS4NotUseJL being checked; if that choice at design changes, this
    // has to change with it.
    c[3].enabled = false;
    // The smallest margin limit among the pages that use Duplex(), 30 mm. The duplex box is
    // separate from LIPS4Finish, so disabling that box does not cover it.
    Duplex(c, "LIPS4Duplex", "LIPS4DuplexMarginPanel", "LIPS4DuplexBind", "LIPS4DuplexMargin", 30);
    pages[27] = P(27, "LIPS4Sheet", kModel, "Canon LIPSⅣの詳細設定を指定します。", std::move(c));
  }

  // The duplex box is written out because it needs four radios and no binding list: 1 follows the
  // form, 2 is one-sided, 3 binds left and 4 binds top. On the Xerox page 2 and 3 are left and
  // top, so the digits do not match. The copy limit, 32767, is the largest signed 16-bit value.
  // Cmb_NSNup holds the page counts themselves, so index 3 means 8 pages, not 3. Banner and slip
  // sheet share one list of seven entries.
  pages[28] = P(
      28, "NISSEISheet", kModel, "日製産業DDP の詳細設定を指定します。",
      {CK("NSUseDefaultChBox", "ﾌﾟﾘﾝﾀのﾃﾞｨﾌｫﾙﾄ設定で印刷する"),
       GB("NSInputtrayGrp", "給紙ﾄﾚｲ"),
       CB("Cmb_PaperSize", "出力ｻｲｽﾞ",
          {"SQZの様式に従う", "A5", "A4", "A3", "B5", "B4", "LETTER", "LEISURE", "LEGAL"},
          "NSInputtrayGrp"),
       CB("Cmb_InputTray", "給紙ﾄﾚｲ",
          {"様式の設定", "自動選択", "トレイ１", "トレイ２", "トレイ３", "手差しﾄﾚｲ", "HCF"},
          "NSInputtrayGrp"),
       GB("NSDuplexGrp", "両面印刷・他"),
       RB("NSDuplex1", "様式の設定に従う", "NSDuplex", "NSDuplexGrp", true),
       RB("NSDuplex2", "片面", "NSDuplex", "NSDuplexGrp"),
       RB("NSDuplex3", "両面（左綴じ）", "NSDuplex", "NSDuplexGrp"),
       RB("NSDuplex4", "両面（上綴じ）", "NSDuplex", "NSDuplexGrp"),
       UD("NSDuplexMargin", "とじ代 (mm)", 0, 99, "NSDuplexGrp"),
       CB("Cmb_NSNup", "Nｱｯﾌﾟ", {"1", "2", "4", "8", "16"}, "NSDuplexGrp"),
       UD("Edt_CopyCount", "部数", 1, 32767, "NSDuplexGrp", 1, "1"),
       CK("Chk_Border", "境界線", "NSDuplexGrp"),
       CK("Chk_JobOffset", "ｼﾞｮﾌﾞｵﾌｾｯﾄ", "NSDuplexGrp"),
       CK("Chk_FaceUp", "ﾌｪｰｽｱｯﾌﾟ", "NSDuplexGrp"),
       GB("NSOutputBinGrp", "排紙ﾄﾚｲ"),
       CB("Cmb_OutputTray", "排紙ﾄﾚｲ", {"自動選択", "ｱｯﾊﾟｰﾄﾚｲ", "ｴﾚﾍﾞｰﾀﾄﾚｲ"}, "NSOutputBinGrp"),
       CB("Cmb_NSStaple", "ｽﾃｰﾌﾟﾙ位置", {"しない", "右上", "右中央", "左上", "左中央"},
          "NSOutputBinGrp"),
       GB("NSBannerGrp", "ﾊﾞﾅｰﾍﾟｰｼﾞ"),
       CB("Cmb_NSBanner", "ﾊﾞﾅｰﾍﾟｰｼﾞ",
          {"使用しない", "自動選択", "ﾄﾚｲ1", "ﾄﾚｲ2", "ﾄﾚｲ3", "手差しﾄﾚｲ", "HCF"}, "NSBannerGrp"),
       CB("Cmb_NSSlipSheet", "ｽﾘｯﾌﾟｼｰﾄ",
          {"使用しない", "自動選択", "ﾄﾚｲ1", "ﾄﾚｲ2", "ﾄﾚｲ3", "手差しﾄﾚｲ", "HCF"}, "NSBannerGrp")});

  {
    // Both lists begin with an entry that keeps an existing setting, but not the same one: the
    // input tray follows the form, the output bin follows the printer.
    std::vector<Control> c = {
        GB("ORVEXInGroup", "給紙ﾄﾚｲ"),
        CB("ORVEX8000InputSlot", "給紙ﾄﾚｲ：",
           {"様式の設定に従う", "自動選択", "ﾄﾚｲ１", "ﾄﾚｲ２", "ﾄﾚｲ３", "ﾄﾚｲ４", "手差し"}, "ORVEXInGroup"),
        GB("ORVEXOutGroup", "排紙先"),
        CB("ORVEX8000EFOutputBin", "排紙先：",
           {"ﾌﾟﾘﾝﾀの設定に従う", "本体ﾄﾚｲ", "左ﾄﾚｲ", "ﾌｨﾆｯｼｬｰﾄﾚｲ１", "ﾌｨﾆｯｼｬｰﾄﾚｲ２",
            "ﾌﾟﾘﾝﾄﾎﾟｽﾄﾄﾚｲ１", "ﾌﾟﾘﾝﾄﾎﾟｽﾄﾄﾚｲ２", "ﾌﾟﾘﾝﾄﾎﾟｽﾄﾄﾚｲ３", "ﾌﾟﾘﾝﾄﾎﾟｽﾄﾄﾚｲ４"},
           "ORVEXOutGroup")};
    // Called between the tray and finishing boxes so that the duplex controls come between them in
    // the page's order. The margin may go up to 100 mm.
    Duplex(c, "ORVEX8000Duplex", "ORVEX8000DuplexPanel", "ORVEX8000DuplexBind",
           "ORVEX8000DuplexMargin", 100);
    // The elements of a braced list are const, so x is a copy that is then appended; the loop
    // allows the rest to be written as one list after Duplex() has already added to c. The
    // password field takes at most 4 characters, in line with its caption, and sits in a panel of
    // its own below the secure print radios. For colour, the digit in the radio's name is the
    // value, 1 for yes and 0 for no, not a position.
    for (Control x :
         {GB("ORVEXFinishGroup", "仕上げ"),
          CB("ORVEX8000EFStapler", "ｽﾃｲﾌﾟﾙ：",
             {"なし", "左上", "右上", "左下", "右下", "左２つ", "右２つ", "上２つ", "下２つ"},
             "ORVEXFinishGroup"),
          CB("ORVEX8000EFPunch", "ﾊﾟﾝﾁ穴：", {"なし", "左２つ", "上２つ", "右２つ"}, "ORVEXFinishGroup"),
          GB("ORVEXSecureGroup", "機密印刷"),
          RB("ORVEX8000SecureOn", "する", "ORVEXSecure", "ORVEXSecureGroup"),
          RB("ORVEX8000SecureOff", "しない", "ORVEXSecure", "ORVEXSecureGroup", true),
          GB("ORVEX8000SecurePanel", "", "ORVEXSecureGroup"),
          ED("ORVEX8000Passwd", "パスワード (数字4桁必須入力)", "ORVEX8000SecurePanel", 4, true),
          GB("ORVEX8000Color", "カラー印刷"),
          RB("ORVEX8000ColorPrint1", "する", "ORVEXColor", "ORVEX8000Color", true),
          RB("ORVEX8000ColorPrint0", "しない", "ORVEXColor", "ORVEX8000Color")})
      c.push_back(x);
    pages[29] = P(29, "ORVEX8000Sheet", kModel, "TAVEL ORVEX 8000PSの詳細を指定します。",
                  std::move(c));
  }

  // Close to the MR400 page but not interchangeable with it: the magnification stops at 4 instead
  // of 9, the bar ratio is for NW-7 only, there is no check digit choice, and a density group of
  // five steps from light to dark is added.
  pages[30] = P(30, "SatoMR410Sheet", kModel, "SATO MR410の詳細設定を指定します。",
                {RG("MR410BarRatioRadio", "NW-7ﾊﾞｰｺｰﾄﾞ比率（細ﾊﾞｰ 対 太ﾊﾞｰ）",
                    {"１対２", "１対２．５", "１対３"}),
                 GB("MR410BarBaiBox", "ﾊﾞｰｺｰﾄﾞの倍率"),
                 UD("MR410BarRatioEdit", "", 1, 4, "MR410BarBaiBox", 1, "1"),
                 RG("MR410CutterRadio", "ｶｯﾀの動作", {"必ずｶｯﾄ", "ｺﾏﾝﾄﾞ使用時にｶｯﾄ", "ｶｯﾄしない"}),
                 RG("MR410DensityRadio", "印字濃度指定", {"薄い", "中薄", "普通", "中濃", "濃い"})});
  return pages;
}

}  // namespace setuptool
