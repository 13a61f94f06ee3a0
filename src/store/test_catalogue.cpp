// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_catalogue.h"

namespace talvane {

namespace {

// clang-format off
constexpr std::array<TestItem, TestCatalogue::kCount> kItems{{
    {1, "Text2", "wbc", "WBC ：", "　　　白血球　　　", "WBC(43.0～80.0)", "43.0 - 80.0"},
    {2, "Text3", "rbc", "RBC ：", "　　　赤血球　　　　", "RBC(450.0～510.0)", "450 - 510"},
    {3, "Text4", "hb", "HB ：", "　　　ヘモグロビン　　　", "HB(12.4～17.2)", "12.4 - 17.2"},
    {4, "Text5", "ht", "HT ：", "　　　ヘマトクリット　　　", "HT(38.0～54.0)", "38.0 - 54.0"},
    {5, "Text6", "mcv", "MCV ：", "平均赤血球容積", "MCV(83.0～93.0)", "83.0 - 93.0"},
    {6, "Text7", "mch", "MCH ：", "平均赤血球血色素量", "MCH(27.0～32.0)", "27.0 - 32.0"},
    {7, "Text8", "mchc", "MCHC ：", "平均赤血球色素濃度", "MCHC(32.0～36.0)", "32.0 - 36.0"},
    {8, "Text9", "bas", "BAS ：", "好塩基球", "BAS(0.0～1.0)", "0.00 - 1.00"},
    {9, "Text10", "eos", "EOS ：", "好酸球", "EOS(0.2～6.8)", "0.20 - 6.80"},
    {10, "Text11", "m-bl", "M-BL ：", "芽球", "M-BL(～0.0)", "0.00"},
    {11, "Text12", "prom", "PROM ：", "-", "PROM(～0.0)", "0.00"},
    {12, "Text13", "myel", "MYEL ：", "未熟な細胞", "MYEL(～0.0)", "0.00"},
    {13, "Text14", "meta", "META ：", "-", "META(～0.0)", "0.00"},
    {14, "Text15", "st", "ST ：", "　　　好中球（一部）", "ST(2.0～13.0)", "2.00 - 13.0"},
    {15, "Text16", "seg", "SEG ：", "　　　好中球　　　", "SEG(38.0～58.0)", "38.0 - 58.0"},
    {16, "Text17", "ly", "LY ：", "　　　リンパ球　　　", "LY(26.6～46.6)", "26.6 - 46.6"},
    {17, "Text18", "mon", "MON ：", "　　　単球　　　", "MON(2.3～7.7)", "2.30 - 7.70"},
    {18, "Text19", "at-ly", "AT-LY ：", "", "AT-LY(～0.0)", "0.00"},
    {19, "Text20", "other", "OTHER ：", "抹消血内未熟細胞数", "OTHER(～0.0)", "0.00"},
    {20, "Text21", "aniso", "ANISO ：", "-", "ANISO(～)", "-"},
    {21, "Text22", "poly", "POLY ：", "-", "POLY(～)", "-"},
    {22, "Text23", "poik", "POIK ：", "-", "POIK(～)", "-"},
    {23, "Text24", "e-bl", "E-BL ：", "-", "E-BL(～0.0)", "0.00"},
    {24, "Text25", "other2", "OTHER ：", "-", "OTHER(～)", "-"},
    {25, "Text26", "re", "RE ：", "網状赤血球", "RE(3.0～11.0)", "3.00 - 11.0"},
    {26, "Text27", "pl-c", "PL-C ：", "　　　血小板　　　", "PL-C(18.0～34.0)", "18.0 - 34.0"},
    {27, "Text28", "pt sec", "PT SEC ：", "PT　（ﾌﾟﾛﾄﾛﾝﾋﾞﾝ時間）「外因系凝固因子」", "PT SEC(10.0～12.0)", "10.0 - 12.0"},
    {28, "Text29", "pt %", "PT % ：", "", "PT %(80.0～120.0)", "80.0 - 120"},
    {29, "Text30", "pt-inr", "PT-INR ：", "", "PT-INR(～)", "-"},
    {30, "Text31", "aptt", "ATPP ：", "活性化部分ﾄﾛﾝﾎﾞﾌﾟﾗｽﾁﾝ時間（内因系凝固因子）", "APTT(28.0～42.0)", "28.0 - 42.0"},
    {31, "Text32", "fbg", "FBG ：", "", "FBG(200.0～400.0)", "200 - 400"},
    {32, "Text33", "fdp", "FDP ：", "", "FDP(0.0～10.0)", "0.00 - 10.0"},
    {33, "Text34", "crp", "CRP ：", "炎症反応", "CRP(0.0～0.3)", "0.00 - 0.40"},
    {34, "Text35", "atlv-1", "ATLV-1 ：", "", "ATLV-1(0.0～16.0)", "0.00 - 16.0"},
    {35, "Text36", "tp", "TP ：", "総蛋白質", "TP(6.5～8.5)", "6.50 - 8.50"},
    {36, "Text37", "alb", "ALB ：", "アルブミン", "ALB(3.5～5.0)", "3.50 - 5.00"},
    {37, "Text38", "ua", "UA ：", "尿素", "UA(2.5～6.5)", "2.50 - 6.50"},
    {38, "Text39", "bun", "BUN ：", "尿素窒素（腎）", "BUN(7.0～18.0)", "7.00 - 18.0"},
    {39, "Text40", "cre", "CRE ：", "（腎臓数値）", "CRE(0.6～1.5)", "0.60 - 1.50"},
    {40, "Text41", "na", "NA ：", "ナトリウム", "NA(135.0～150.0)", "135 - 150"},
    {41, "Text42", "k", "K ：", "カリウム", "K(3.8～5.1)", "3.80 - 5.10"},
    {42, "Text43", "cl", "CL ：", "", "CL(98.0～108.0)", "98.0 - 108"},
    {43, "Text44", "ca", "CA ：", "カルシウム", "CA(3.5～5.0)", "3.50 - 5.00"},
    {44, "Text45", "p", "P ：", "プロゲステロン", "P(2.9～4.3)", "2.90 - 4.30"},
    {45, "Text46", "ttt", "TTT ：", "膠質反応（肝）", "TTT(0.0～4.0)", "0.00 - 4.00"},
    {46, "Text47", "ztt", "ZTT ：", "膠質反応（肝）", "ZTT(4.0～12.0)", "4.00 - 12.0"},
    {47, "Text48", "bil-t", "BIL-T ：", "総ビリルビン（肝）", "BIL-T(0.2～1.0)", "0.20 - 1.00"},
    {48, "Text49", "bil-d", "BIL-D ：", "直接ビリルビン（肝）", "BIL-D(0.0～0.2)", "0.00 - 0.20"},
    {49, "Text50", "ast", "AST ：", "ﾄﾗﾝｽｱﾐﾅｰｾﾞ（肝）", "AST(12.0～40.0)", "12.0 - 40.0"},
    {50, "Text51", "alt", "ALT ：", "ﾄﾗﾝｽｱﾘﾅｰｾﾞ（肝）", "ALT(10.0～45.0)", "10.0 - 45.0"},
    {51, "Text52", "alp", "ALP ：", "ｱﾙｶﾘﾌｫｽﾅｰｾﾞ（肝）", "ALP(80.0～230.0)", "80.0 - 230"},
    {52, "Text53", "che", "CHE ：", "ｺﾘﾝｴｽﾃﾗｰｾﾞ（肝）", "CHE(350.0～750.0)", "350 - 750"},
    {53, "Text54", "g-gtp", "G-GTP ：", "ｱﾙｺｰﾙの多飲に反応（肝）", "G-GPT(5.0～60.0)", "5.00 - 60.0"},
    {54, "Text55", "lap", "LAP ：", "ﾛｲｼﾝｱﾐﾉﾍﾟﾌﾟﾁﾀｰｾﾞ", "LAP(25.0～70.0)", "25.0 - 70.0"},
    {55, "Text56", "amy-s", "AMY-S ：", "ｱﾐﾗｰｾﾞ（膵）", "AMY-S(40.0～200.0)", "40.0 - 200"},
    {56, "Text57", "ck", "CK ：", "ｸﾚｱﾁｷﾅｰｾﾞ", "CK(30.0～160.0)", "30.0 -160"},
    {57, "Text58", "ldh", "LDH ：", "乳酸脱水素酵素", "LDH(250.0～500.0)", "250 -500"},
    {58, "Text59", "cho", "CHO ：", "ｺﾚｽﾃﾛｰﾙ", "CHO(130.0～220.0)", "130 - 220"},
    {59, "Text60", "tg", "TG ：", "中性脂肪", "TG(50.0～150.0)", "50.0 - 150"},
    {60, "Text61", "pl", "PL ：", "リン脂肪", "PL(136.0～240.0)", "136 - 240"},
    {61, "Text62", "ffa", "FFA ：", "遊離脂肪酸", "FFA(0.17～0.59)", "0.17 - 0.59"},
    {62, "Text63", "bs", "BS：", "血糖値", "BS(70.0～105.0)", "70.0 - 105"},
}};
// clang-format on

constexpr bool numberedInOrder()
{
    for (std::size_t i = 0; i < kItems.size(); ++i) {
        if (kItems[i].number != static_cast<int>(i) + 1)
            return false;
    }
    return true;
}
static_assert(numberedInOrder(), "catalogue items must be numbered 1..62 in order");

// Units by analyte number: the customary Japanese laboratory units in which the ranges above are
// given. Kept apart from the items, whose texts are the windows' own.
// clang-format off
constexpr std::array<const char*, TestCatalogue::kCount> kUnits{{
    "×10²/µL", "×10⁴/µL", "g/dL", "%", "fL", "pg", "%", "%", "%", "%",   // 1..10
    "%", "%", "%", "%", "%", "%", "%", "%", "%", "",                     // 11..20
    "", "", "%", "", "‰", "×10⁴/µL", "秒", "%", "", "秒",                // 21..30
    "mg/dL", "µg/mL", "mg/dL", "", "g/dL", "g/dL", "mg/dL", "mg/dL", "mg/dL", "mEq/L", // 31..40
    "mEq/L", "mEq/L", "mEq/L", "mg/dL", "U", "U", "mg/dL", "mg/dL", "U/L", "U/L",       // 41..50
    "U/L", "U/L", "U/L", "U/L", "U/L", "U/L", "U/L", "mg/dL", "mg/dL", "mg/dL",         // 51..60
    "mEq/L", "mg/dL",                                                                    // 61..62
}};
// clang-format on

} // namespace

const std::array<TestItem, TestCatalogue::kCount>& TestCatalogue::items()
{
    return kItems;
}

const TestItem* TestCatalogue::byNumber(int number)
{
    if (number < 1 || number > kCount)
        return nullptr;
    return &kItems[static_cast<std::size_t>(number - 1)];
}

const TestItem* TestCatalogue::byBox(const QString& box)
{
    for (const TestItem& item : kItems) {
        if (box == QLatin1String(item.box))
            return &item;
    }
    return nullptr;
}

const TestItem* TestCatalogue::byColumn(const QString& column)
{
    for (const TestItem& item : kItems) {
        if (column == QString::fromUtf8(item.column))
            return &item;
    }
    return nullptr;
}

QString TestItem::unit() const
{
    return QString::fromUtf8(kUnits[static_cast<std::size_t>(number - 1)]);
}

QString TestItem::groupSuffix() const
{
    if (qstrcmp(column, "other") == 0)
        return QStringLiteral(" (白血球分類)");
    if (qstrcmp(column, "other2") == 0)
        return QStringLiteral(" (赤血球形態)");
    return {};
}

} // namespace talvane
