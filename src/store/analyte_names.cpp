// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyte_names.h"

#include "shipped_analytes.h"
#include "test_catalogue.h"

#include <algorithm>
#include <array>

namespace talvane {

namespace {

struct Spelling {
    const char* code; // nullptr: the name of something the program does not keep
    const char* name;
};

// How Japanese laboratories print the analytes' names, beside the captions and names of the
// catalogue. A spelling that could name two analytes stays out: a row not found is typed by the
// user, a row put under the wrong analyte may go unnoticed. Hence no "好中球" (the sum of stab
// and segmented cells on some sheets, segmented ones only on others), no "PL" for platelets
// ("pl" is the column of phospholipids), no "HbA1c(JDS)" (an older scale, about 0.4 lower), no
// "eGFRcys" (from cystatin C, not creatinine).
// clang-format off
constexpr std::array kSpellings = std::to_array<Spelling>({
    {"wbc", "白血球数"}, {"wbc", "白血球"},
    {"rbc", "赤血球数"}, {"rbc", "赤血球"},
    {"hb", "血色素量"}, {"hb", "血色素"}, {"hb", "ヘモグロビン"}, {"hb", "ヘモグロビン量"},
    {"hb", "Hb"}, {"hb", "HGB"},
    {"ht", "ヘマトクリット"}, {"ht", "ヘマトクリット値"}, {"ht", "Ht"}, {"ht", "HCT"},
    {"mcv", "平均赤血球容積"},
    {"mch", "平均赤血球血色素量"}, {"mch", "平均赤血球ヘモグロビン量"},
    {"mchc", "平均赤血球血色素濃度"}, {"mchc", "平均赤血球ヘモグロビン濃度"},
    {"bas", "好塩基球"}, {"bas", "Baso"}, {"bas", "Basophil"},
    {"eos", "好酸球"}, {"eos", "Eosino"}, {"eos", "Eosinophil"},
    {"m-bl", "芽球"}, {"m-bl", "骨髄芽球"}, {"m-bl", "Blast"},
    {"prom", "前骨髄球"}, {"prom", "Promyelo"},
    {"myel", "骨髄球"}, {"myel", "Myelo"},
    {"meta", "後骨髄球"}, {"meta", "Metamyelo"},
    {"st", "好中球桿状核"}, {"st", "好中球(桿状核)"}, {"st", "桿状核球"}, {"st", "桿状核好中球"},
    {"st", "Stab"},
    {"seg", "好中球分葉核"}, {"seg", "好中球(分葉核)"}, {"seg", "分葉核球"},
    {"seg", "分葉核好中球"}, {"seg", "Seg"},
    {"ly", "リンパ球"}, {"ly", "Lymph"}, {"ly", "Lympho"},
    {"mon", "単球"}, {"mon", "Mono"},
    {"at-ly", "異型リンパ球"}, {"at-ly", "異形リンパ球"}, {"at-ly", "At-Ly"},
    {"aniso", "大小不同"}, {"aniso", "赤血球大小不同"}, {"aniso", "Anisocytosis"},
    {"poly", "多染性"}, {"poly", "多染性赤血球"}, {"poly", "Polychromasia"},
    {"poik", "変形赤血球"}, {"poik", "奇形赤血球"}, {"poik", "Poikilocytosis"},
    {"e-bl", "赤芽球"}, {"e-bl", "Erythroblast"},
    {"re", "網状赤血球"}, {"re", "網赤血球"}, {"re", "Ret"}, {"re", "Reti"},
    {"pl-c", "血小板数"}, {"pl-c", "血小板"}, {"pl-c", "PLT"},
    {"pt sec", "PT"}, {"pt sec", "PT秒"}, {"pt sec", "PT(秒)"}, {"pt sec", "PT時間"},
    {"pt sec", "プロトロンビン時間"},
    {"pt %", "PT%"}, {"pt %", "PT(%)"}, {"pt %", "PT活性"}, {"pt %", "PT活性値"},
    {"pt %", "プロトロンビン活性"},
    {"pt-inr", "PT-INR"}, {"pt-inr", "INR"}, {"pt-inr", "PT(INR)"},
    {"aptt", "APTT"}, {"aptt", "活性化部分トロンボプラスチン時間"},
    {"fbg", "フィブリノゲン"}, {"fbg", "フィブリノーゲン"}, {"fbg", "Fib"},
    {"fdp", "フィブリン分解産物"}, {"fdp", "フィブリン・フィブリノゲン分解産物"},
    {"crp", "C反応性蛋白"}, {"crp", "C反応性タンパク"}, {"crp", "C-反応性蛋白"},
    {"crp", "CRP定量"},
    {"atlv-1", "ATLV-1抗体"}, {"atlv-1", "HTLV-1"}, {"atlv-1", "HTLV-I"},
    {"atlv-1", "HTLV-1抗体"}, {"atlv-1", "HTLV-I抗体"},
    {"tp", "総蛋白"}, {"tp", "総タンパク"}, {"tp", "総蛋白質"}, {"tp", "血清総蛋白"},
    {"alb", "アルブミン"}, {"alb", "Alb"},
    {"ua", "尿酸"},
    {"bun", "尿素窒素"}, {"bun", "血中尿素窒素"}, {"bun", "UN"},
    {"cre", "クレアチニン"}, {"cre", "Cr"},
    {"na", "ナトリウム"},
    {"k", "カリウム"},
    {"cl", "クロール"}, {"cl", "塩素"},
    {"ca", "カルシウム"},
    {"p", "無機リン"}, {"p", "IP"},
    {"ttt", "チモール混濁試験"},
    {"ztt", "硫酸亜鉛混濁試験"}, {"ztt", "クンケル試験"},
    {"bil-t", "総ビリルビン"}, {"bil-t", "T-Bil"}, {"bil-t", "T.Bil"},
    {"bil-d", "直接ビリルビン"}, {"bil-d", "D-Bil"}, {"bil-d", "D.Bil"},
    {"ast", "GOT"}, {"ast", "AST(GOT)"}, {"ast", "GOT(AST)"}, {"ast", "AST/GOT"},
    {"alt", "GPT"}, {"alt", "ALT(GPT)"}, {"alt", "GPT(ALT)"}, {"alt", "ALT/GPT"},
    {"alp", "アルカリホスファターゼ"}, {"alp", "ALP(IFCC)"}, {"alp", "ALP(JSCC)"},
    {"che", "コリンエステラーゼ"}, {"che", "ChE"},
    {"g-gtp", "γ-GTP"}, {"g-gtp", "γ-GT"}, {"g-gtp", "γGTP"}, {"g-gtp", "γGT"},
    {"g-gtp", "GGT"}, {"g-gtp", "γ-グルタミルトランスペプチダーゼ"},
    {"g-gtp", "γ-グルタミルトランスフェラーゼ"},
    // A character reader reads γ as y or r.
    {"g-gtp", "y-GTP"}, {"g-gtp", "y-GT"}, {"g-gtp", "yGTP"}, {"g-gtp", "r-GTP"},
    {"g-gtp", "r-GT"}, {"cl", "CI"},
    {"lap", "ロイシンアミノペプチダーゼ"},
    {"amy-s", "アミラーゼ"}, {"amy-s", "血清アミラーゼ"}, {"amy-s", "AMY"},
    {"ck", "CPK"}, {"ck", "クレアチンキナーゼ"}, {"ck", "クレアチンホスホキナーゼ"},
    {"ldh", "LD"}, {"ldh", "LD(LDH)"}, {"ldh", "LDH(LD)"}, {"ldh", "LD(IFCC)"},
    {"ldh", "LD(JSCC)"}, {"ldh", "乳酸脱水素酵素"},
    {"cho", "総コレステロール"}, {"cho", "T-CHO"}, {"cho", "T.CHO"}, {"cho", "TCHO"},
    {"cho", "TC"},
    {"tg", "中性脂肪"}, {"tg", "トリグリセライド"}, {"tg", "トリグリセリド"},
    {"pl", "リン脂質"},
    {"ffa", "遊離脂肪酸"}, {"ffa", "NEFA"},
    {"bs", "血糖"}, {"bs", "血糖値"}, {"bs", "空腹時血糖"}, {"bs", "随時血糖"},
    {"bs", "グルコース"}, {"bs", "血中グルコース"}, {"bs", "GLU"}, {"bs", "FBS"},
    // The shipped list.
    {"hba1c", "HbA1c(NGSP)"}, {"hba1c", "A1c"}, {"hba1c", "ヘモグロビンエーワンシー"},
    {"hdl-c", "HDL"}, {"hdl-c", "HDL-Cho"}, {"hdl-c", "HDLコレステロール"},
    {"ldl-c", "LDL"}, {"ldl-c", "LDL-Cho"}, {"ldl-c", "LDLコレステロール"},
    {"non-hdl-c", "nonHDL-C"}, {"non-hdl-c", "non-HDL"}, {"non-hdl-c", "nonHDLコレステロール"},
    {"egfr", "eGFRcreat"}, {"egfr", "推算GFR"},
    {"fe", "血清鉄"},
    {"ferritin", "Ferritin"},
    {"tibc", "総鉄結合能"},
    {"mg", "マグネシウム"},
    {"ft4", "F-T4"}, {"ft3", "F-T3"},
    {"d-dimer", "D-dimer"}, {"d-dimer", "Dダイマー"},
    {"cystatin-c", "Cys-C"},
    {"insulin", "IRI"}, {"insulin", "インスリン(IRI)"},
    {"afp", "α-フェトプロテイン"},
    // Names of other analytes that begin with a name above: known, so that a reader splitting a
    // row at the longest name never takes them for the shorter one.
    {nullptr, "HbA1c(JDS)"}, {nullptr, "eGFRcys"}, {nullptr, "CK-MB"}, {nullptr, "CK-BB"},
    {nullptr, "CK-MM"}, {nullptr, "LD1"}, {nullptr, "LD2"}, {nullptr, "LD3"}, {nullptr, "LD4"},
    {nullptr, "LD5"}, {nullptr, "CA125"}, {nullptr, "CA15-3"}, {nullptr, "CA72-4"},
    {nullptr, "AFP-L3"}, {nullptr, "AFP-L3%"}, {nullptr, "IgG4"}, {nullptr, "P-AMY"},
    {nullptr, "P型アミラーゼ"}, {nullptr, "PT比"}, {nullptr, "LDL/HDL比"},
    {nullptr, "アルブミン/グロブリン比"}, {nullptr, "クレアチニンクリアランス"},
    {nullptr, "赤血球沈降速度"}, {nullptr, "赤血球形態"}, {nullptr, "白血球分画"},
    {nullptr, "白血球像"}, {nullptr, "TSHレセプター抗体"}, {nullptr, "TSH受容体抗体"},
    {nullptr, "ALPアイソザイム"}, {nullptr, "LDアイソザイム"}, {nullptr, "CKアイソザイム"},
    {nullptr, "AMYアイソザイム"}, {nullptr, "アミラーゼアイソザイム"},
});
// clang-format on

bool isKana(QChar c)
{
    // Hiragana and katakana with the long vowel mark, but not the middle dot U+30FB.
    return (c.unicode() >= 0x3041 && c.unicode() <= 0x30FA) || c.unicode() == 0x30FC ||
           (c.unicode() >= 0x31F0 && c.unicode() <= 0x31FF);
}

bool isMinusLike(QChar c)
{
    switch (c.unicode()) {
    case 0x2010: // hyphen
    case 0x2011: // non-breaking hyphen
    case 0x2012: // figure dash
    case 0x2013: // en dash
    case 0x2014: // em dash
    case 0x2015: // horizontal bar
    case 0x2212: // minus sign
    case 0xFE63: // small hyphen-minus
        return true;
    default:
        return false;
    }
}

bool hasJapanese(const QString& name)
{
    return std::ranges::any_of(name, [](QChar c) {
        return isKana(c) || (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF);
    });
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

struct FoldedSpelling {
    QString folded;
    QString code; // empty: a name of none
};

// The laboratories' spellings, folded once, then "白血球数(WBC)", "クロール(Cl)": each Japanese
// name with a short one of the same analyte in brackets.
const QList<FoldedSpelling>& foldedSpellings()
{
    static const QList<FoldedSpelling> list = [] {
        QList<FoldedSpelling> all;
        QHash<QString, QStringList> japanese;
        QHash<QString, QStringList> latin;
        for (const Spelling& spelling : kSpellings) {
            const QString name = QString::fromUtf8(spelling.name);
            const QString code = spelling.code ? QString::fromLatin1(spelling.code) : QString();
            all << FoldedSpelling{AnalyteNames::fold(name), code};
            if (!code.isEmpty())
                (hasJapanese(name) ? japanese : latin)[code] << name;
        }
        for (const TestItem& item : TestCatalogue::items()) {
            QString caption = item.label();
            caption.remove(QChar(0xFF1A));
            latin[item.columnName()] << caption.trimmed();
        }
        for (const ShippedAnalyte& item : ShippedAnalytes::items()) {
            (hasJapanese(item.captionText()) ? japanese : latin)[item.codeName()]
                << item.captionText();
            if (hasJapanese(item.nameText()))
                japanese[item.codeName()] << item.nameText();
        }
        for (auto it = japanese.cbegin(); it != japanese.cend(); ++it) {
            for (const QString& name : it.value()) {
                for (const QString& shortName : latin.value(it.key())) {
                    const QString bracketed = name + u'(' + shortName + u')';
                    all << FoldedSpelling{AnalyteNames::fold(bracketed), it.key()};
                }
            }
        }
        return all;
    }();
    return list;
}

// Levenshtein distance of two texts, counted up to `limit` + 1.
int editDistance(const QString& first, const QString& second, int limit)
{
    const qsizetype columns = second.size() + 1;
    std::vector<int> previous(static_cast<std::size_t>(columns));
    std::vector<int> current(static_cast<std::size_t>(columns));
    for (qsizetype j = 0; j < columns; ++j)
        previous[static_cast<std::size_t>(j)] = static_cast<int>(j);
    for (qsizetype i = 1; i <= first.size(); ++i) {
        current[0] = static_cast<int>(i);
        int best = current[0];
        for (qsizetype j = 1; j < columns; ++j) {
            const auto at = static_cast<std::size_t>(j);
            const int change = previous[at - 1] + (first[i - 1] == second[j - 1] ? 0 : 1);
            current[at] = std::min({previous[at] + 1, current[at - 1] + 1, change});
            best = std::min(best, current[at]);
        }
        if (best > limit)
            return limit + 1;
        std::swap(previous, current);
    }
    return previous.back();
}

} // namespace

QString AnalyteNames::fold(QStringView name)
{
    const QString normal = name.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
    QString folded;
    folded.reserve(normal.size());
    for (const QChar c : normal) {
        if (c.isSpace() || c == u':' || c == QChar(0x30FB) || c == QChar(0x00B7))
            continue; // spaces, the label's colon, the middle dot "・"
        if (c == QChar(0x0263)) {
            folded += QChar(0x03B3); // Latin gamma "ɣ" as Greek "γ"
        } else if (c.unicode() >= 0x3041 && c.unicode() <= 0x3096) {
            // Hiragana as katakana: "へ" and "ヘ" look alike, and readers take one for the other.
            folded += QChar(static_cast<char16_t>(c.unicode() + 0x60));
        } else if (isMinusLike(c) ||
                   (c == QChar(0x30FC) && (folded.isEmpty() || !isKana(folded.back())))) {
            folded += u'-'; // "ー" typed for a minus too; after a kana it is the long vowel
        } else {
            folded += c;
        }
    }
    return folded;
}

QString AnalyteNames::nearCodeFor(const QString& folded) const
{
    if (folded.size() < kMinNearLength)
        return {};
    // The nearest distance of each analyte's names; names of nothing count as one more owner.
    QHash<QString, int> nearest;
    for (auto it = m_codes.cbegin(); it != m_codes.cend(); ++it) {
        if (it.key().size() < kMinNearLength || std::abs(it.key().size() - folded.size()) > 2)
            continue;
        const int distance = editDistance(it.key(), folded, 2);
        if (distance > 2)
            continue;
        const QString owner = m_shared.contains(it.key()) || it.value().isEmpty()
                                  ? QStringLiteral("/none")
                                  : it.value();
        const auto found = nearest.constFind(owner);
        if (found == nearest.cend() || *found > distance)
            nearest.insert(owner, distance);
    }
    if (nearest.size() != 1 || nearest.cbegin().value() != 1 ||
        nearest.cbegin().key() == QStringLiteral("/none"))
        return {};
    return nearest.cbegin().key();
}

AnalyteNames::AnalyteNames(const QList<Analyte>& added)
{
    // Column names first: they win over every other name.
    for (const TestItem& item : TestCatalogue::items())
        m_added.insert(item.columnName());
    for (const Analyte& analyte : added)
        m_added.insert(analyte.code);
    for (const QString& code : std::as_const(m_added))
        insert(code, code, Rank::Column);
    // Then the names of the analytes the file has, then those of the shipped list it has not
    // added: a name the user gave an analyte of the file wins over the same name in the list.
    for (const TestItem& item : TestCatalogue::items())
        insert(item.label(), item.columnName(), Rank::InFile);
    for (const Analyte& analyte : added) {
        insert(analyte.caption, analyte.code, Rank::InFile);
        insert(analyte.name, analyte.code, Rank::InFile);
    }
    for (const ShippedAnalyte& item : ShippedAnalytes::items()) {
        const Rank rank = isAdded(item.codeName()) ? Rank::InFile : Rank::Shipped;
        insert(item.codeName(), item.codeName(), rank);
        insert(item.captionText(), item.codeName(), rank);
        insert(item.nameText(), item.codeName(), rank);
    }
    insertSpellings();
}

void AnalyteNames::insertSpellings()
{
    for (const FoldedSpelling& spelling : foldedSpellings()) {
        const bool listed = !spelling.code.isEmpty() && ShippedAnalytes::byCode(spelling.code);
        insertFolded(spelling.folded, spelling.code,
                     listed && !isAdded(spelling.code) ? Rank::Shipped : Rank::InFile);
    }
}

void AnalyteNames::insert(const QString& name, const QString& code, Rank rank)
{
    insertFolded(fold(name), code, rank);
}

void AnalyteNames::insertFolded(const QString& folded, const QString& code, Rank rank)
{
    if (folded.isEmpty())
        return;
    if (rank == Rank::Column)
        m_columnNames.insert(folded);
    const auto found = m_ranks.constFind(folded);
    if (found == m_ranks.constEnd() || rank < *found) {
        m_codes.insert(folded, code);
        m_ranks.insert(folded, rank);
        m_shared.remove(folded);
        m_longest = std::max(m_longest, static_cast<int>(folded.size()));
        return;
    }
    if (m_codes.value(folded) == code)
        return;
    // The same name for another analyte: of the same rank, or another analyte's name that is a
    // column's name ("OTHER" of both "other" and "other2"), which then counts only as written.
    if (rank == *found || (*found == Rank::Column && rank == Rank::InFile))
        m_shared.insert(folded);
}

QString AnalyteNames::codeFor(QStringView name) const
{
    const QString folded = fold(name);
    if (!m_shared.contains(folded))
        return m_codes.value(folded);
    if (!m_columnNames.contains(folded))
        return {};
    // A column name written exactly, with the colon of a label if any.
    QStringView exact = name.trimmed();
    while (exact.endsWith(u'：') || exact.endsWith(u':'))
        exact = exact.chopped(1).trimmed();
    const QString code = m_codes.value(folded);
    return exact == code ? code : QString();
}

QString AnalyteNames::codeForFolded(const QString& folded) const
{
    return m_shared.contains(folded) ? QString() : m_codes.value(folded);
}

bool AnalyteNames::isShared(QStringView name) const
{
    return m_shared.contains(fold(name)) && codeFor(name).isEmpty();
}

bool AnalyteNames::isAdded(const QString& code) const
{
    return m_added.contains(code);
}

int AnalyteNames::longestNameAt(const QString& folded) const
{
    for (int length = std::min(m_longest, static_cast<int>(folded.size())); length > 0; --length) {
        // "tpha" is no "tp" followed by something: a name ending in a Latin letter must not go
        // on with one.
        if (length < folded.size() && isAsciiLetter(folded.at(length - 1)) &&
            isAsciiLetter(folded.at(length)))
            continue;
        if (m_ranks.contains(folded.left(length)))
            return length;
    }
    return 0;
}

} // namespace talvane
