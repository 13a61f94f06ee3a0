// SPDX-License-Identifier: GPL-3.0-or-later
// The record store: catalogue, value texts, colour decisions, the cursor over a real SQLite file
// and the handling of database files that cannot be used.

#include "support/test_support.h"
#include "support/text_box.h"

#include "store/analyte_catalogue.h"
#include "store/analyte_names.h"
#include "store/clock.h"
#include "store/database_file.h"
#include "store/logging.h"
#include "store/record_cursor.h"
#include "store/schema_upgrades.h"
#include "store/shipped_analytes.h"
#include "store/sqlite_handles.h"
#include "store/table_schema.h"
#include "store/test_catalogue.h"
#include "store/threshold_table.h"
#include "store/value_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <iterator>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace talvane;
using talvane::test::WorkDir;

namespace {

using FakeBox = talvane::test::TextBox;

// LOINC's mod-10 check: from the right of the code without its check digit, every other digit
// (starting with the rightmost) is doubled and its digits added; the check digit brings the sum
// up to a multiple of ten.
bool loincCheckDigitHolds(const QString& code)
{
    static const QRegularExpression shape(QStringLiteral("^([0-9]{1,7})-([0-9])$"));
    const QRegularExpressionMatch match = shape.match(code);
    if (!match.hasMatch())
        return false;
    const QString digits = match.captured(1);
    int sum = 0;
    bool doubled = true;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int digit = digits.at(i).digitValue();
        if (doubled)
            digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
        sum += digit;
        doubled = !doubled;
    }
    return (10 - sum % 10) % 10 == match.captured(2).toInt();
}

// A caption of the fixed catalogue without the colon the window prints after it.
QString bareCaption(const TestItem& item)
{
    QString caption = item.label();
    caption.remove(u'\uFF1A');
    return caption.trimmed();
}

// A JLAC10 analyte code, where given, has its five-character shape; a LOINC code its check digit.
void verifyCodes(const char* jlac10, const char* loinc, const QString& what)
{
    static const QRegularExpression jlacShape(QStringLiteral("^[1-9][A-Z][0-9]{3}$"));
    if (jlac10)
        QVERIFY2(jlacShape.match(QLatin1String(jlac10)).hasMatch(), qPrintable(what));
    if (loinc)
        QVERIFY2(loincCheckDigitHolds(QLatin1String(loinc)), qPrintable(what));
}

// The limits of a shipped range must read as numbers and, where both are there, rise.
void verifyLimits(const char* low, const char* high, const QString& what)
{
    bool lowOk = true;
    bool highOk = true;
    const double lowValue = low ? QString::fromLatin1(low).toDouble(&lowOk) : 0.0;
    const double highValue = high ? QString::fromLatin1(high).toDouble(&highOk) : 0.0;
    QVERIFY2(lowOk && highOk, qPrintable(what));
    if (low && high)
        QVERIFY2(lowValue < highValue, qPrintable(what));
}

} // namespace

class TestStore : public QObject {
    Q_OBJECT
private slots:
    void catalogueLookups();
    void shippedAnalytes();
    void fixedAnalyteCodes();
    void namesFold_data();
    void namesFold();
    void namesFindTheirAnalyte_data();
    void namesFindTheirAnalyte();
    void namesOfAddedAnalytes();
    void longestNameAtTheStart_data();
    void longestNameAtTheStart();
    void valueText_data();
    void valueText();
    void colourForText_data();
    void colourForText();
    void labelTooltips_data();
    void labelTooltips();
    void cursorSequences_data();
    void cursorSequences();
    void storesTextsExactly();
    void newFileIsCreatedOwnerOnly();
    void olderFileGetsTheIndexByDate();
    void firstRowBeforeWholeRowSet();
    void schemaVersions_data();
    void schemaVersions();
    void firstLayoutGetsTheTablesOfAddedAnalytes();
    void failedAddLeavesNoColumn();
    void addedValuesStayWithTheirRecord_data();
    void addedValuesStayWithTheirRecord();
    void unusableFiles_data();
    void unusableFiles();
    void folderWhereFileCannotBeCreated();
    void sharedFileBetweenCursors();
    void rowSetsSharedOnlyWhileCurrent();
    void statementBindsAndReadsEachType();
    void transactionGuards_data();
    void transactionGuards();
    void clockFollowsTheTestSetting();
    void loggingSilentUnlessAsked();
};

void TestStore::catalogueLookups()
{
    const auto& items = TestCatalogue::items();
    QCOMPARE(int(items.size()), 62);
    for (int n = 1; n <= 62; ++n) {
        const TestItem* item = TestCatalogue::byNumber(n);
        QVERIFY(item);
        QCOMPARE(item->number, n);
        QCOMPARE(item->boxName(), QStringLiteral("Text%1").arg(n + 1));
        QCOMPARE(TestCatalogue::byBox(item->boxName()), item);
        QCOMPARE(TestCatalogue::byColumn(item->columnName()), item);
        QCOMPARE(ThresholdTable::byNumber(n)->number, item->number);
    }
    QVERIFY(!TestCatalogue::byNumber(0));
    QVERIFY(!TestCatalogue::byNumber(63));
    QVERIFY(!TestCatalogue::byBox(QStringLiteral("Text1")));
    QCOMPARE(TestCatalogue::byColumn(QStringLiteral("pt %"))->label(), QStringLiteral("PT % ："));
    QCOMPARE(TestCatalogue::byColumn(QStringLiteral("g-gtp"))->header(),
             QStringLiteral("G-GPT(5.0\uFF5E60.0)"));
    QCOMPARE(TestCatalogue::byColumn(QStringLiteral("bs"))->label(), QStringLiteral("BS："));
    QCOMPARE(TestCatalogue::byColumn(QStringLiteral("at-ly"))->tip(), QString());
    QCOMPARE(TestCatalogue::byColumn(QStringLiteral("crp"))->range(),
             QStringLiteral("0.00 - 0.40"));
    // Blood holds date plus every catalogue column, in order.
    QCOMPARE(schema::bloodColumns().size(), 63);
    QCOMPARE(schema::bloodColumns().at(27), QStringLiteral("pt sec"));
    QCOMPARE(schema::bloodColumns().at(28), QStringLiteral("pt %"));
}

// The shipped list of analytes a user can add: codes that can become columns beside the 62, its
// codes well formed, its ranges readable, and every analyte the list promises present.
void TestStore::shippedAnalytes()
{
    QVERIFY(loincCheckDigitHolds(QStringLiteral("4548-4")));
    QVERIFY(!loincCheckDigitHolds(QStringLiteral("4548-5")));
    QVERIFY(!loincCheckDigitHolds(QStringLiteral("2085-6")));
    static const QRegularExpression codeShape(QStringLiteral("^[a-z0-9-]+$"));
    QSet<QString> codes;
    QSet<QString> captions;
    for (const TestItem& fixed : TestCatalogue::items()) {
        codes.insert(fixed.columnName().toLower());
        captions.insert(bareCaption(fixed).toLower());
    }
    QCOMPARE(captions.size(), 61); // the two "OTHER" share a caption
    for (const ShippedAnalyte& item : ShippedAnalytes::items()) {
        const QString code = item.codeName();
        QVERIFY2(codeShape.match(code).hasMatch(), item.code);
        QVERIFY2(!codes.contains(code.toLower()), item.code);
        codes.insert(code.toLower());
        QVERIFY2(!captions.contains(item.captionText().toLower()), item.caption);
        captions.insert(item.captionText().toLower());
        QCOMPARE(ShippedAnalytes::byCode(code.toUpper()), &item);
        QVERIFY2(!item.nameText().isEmpty() && !item.unitText().isEmpty() && item.ucum, item.code);
        QVERIFY2(item.decimals >= 0 && item.decimals <= 3, item.code);
        verifyCodes(item.jlac10, item.loinc, code);
        QVERIFY2(!item.jccls.lowFemale == !item.jccls.highFemale, item.code);
        verifyLimits(item.jccls.low, item.jccls.high, code);
        verifyLimits(item.jccls.lowFemale, item.jccls.highFemale, code);
    }
    QVERIFY(!ShippedAnalytes::byCode(QStringLiteral("wbc")));
    const QStringList promised{
        QStringLiteral("HbA1c"),
        QStringLiteral("HDL-C"),
        QStringLiteral("LDL-C"),
        QStringLiteral("non-HDL-C"),
        QStringLiteral("eGFR"),
        QStringLiteral("Fe"),
        QStringLiteral("フェリチン"),
        QStringLiteral("TIBC"),
        QStringLiteral("Mg"),
        QStringLiteral("TSH"),
        QStringLiteral("FT4"),
        QStringLiteral("FT3"),
        QStringLiteral("PSA"),
        QStringLiteral("CEA"),
        QStringLiteral("CA19-9"),
        QStringLiteral("BNP"),
        QStringLiteral("NT-proBNP"),
        QStringLiteral("D-ダイマー"),
        QStringLiteral("IgG"),
        QStringLiteral("IgA"),
        QStringLiteral("IgM"),
        QStringLiteral("シスタチンC"),
        QStringLiteral("グリコアルブミン"),
        QStringLiteral("インスリン"),
    };
    for (const QString& caption : promised) {
        const auto& items = ShippedAnalytes::items();
        QVERIFY2(
            std::any_of(items.begin(), items.end(),
                        [&](const ShippedAnalyte& item) { return item.captionText() == caption; }),
            qPrintable(caption));
    }
}

// The codes of the fixed analytes: well formed, and no UCUM unit where the catalogue gives none,
// so an export never pairs a value with a unit the window does not show.
void TestStore::fixedAnalyteCodes()
{
    const auto& codes = talvane::fixedAnalyteCodes();
    for (const TestItem& item : TestCatalogue::items()) {
        const AnalyteCodes& row = codes.at(static_cast<std::size_t>(item.number - 1));
        verifyCodes(row.jlac10, row.loinc, item.columnName());
        QVERIFY2(row.ucum || item.unit().isEmpty() || item.unit() == u'U', item.column);
        QVERIFY2(!row.ucum || !item.unit().isEmpty(), item.column);
    }
    const auto sameCodes = [&](const char* column, const char* loinc) {
        const AnalyteCodes& row = codes.at(
            static_cast<std::size_t>(TestCatalogue::byColumn(QLatin1String(column))->number - 1));
        return row.loinc && qstrcmp(row.loinc, loinc) == 0;
    };
    // Rows sit at their analyte: a shifted table would pair a code with its neighbour.
    QVERIFY(sameCodes("wbc", "6690-2"));
    QVERIFY(sameCodes("cre", "2160-0"));
    QVERIFY(sameCodes("bs", "2345-7"));
}

void TestStore::namesFold_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folded");
    QTest::newRow("label with its colon") << "WBC ："
                                          << "wbc";
    QTest::newRow("full width") << "ＡＳＴ（ＧＯＴ）"
                                << "ast(got)";
    QTest::newRow("ideographic space") << "総　蛋白"
                                       << "総蛋白";
    QTest::newRow("Latin gamma and capital gamma") << "ɣ-GTP Γ"
                                                   << "γ-gtpγ";
    QTest::newRow("minus signs and dashes") << "T−Bil T‐Bil T–Bil T－Bil"
                                            << "t-bilt-bilt-bilt-bil";
    QTest::newRow("long vowel typed for a minus") << "HDLーC"
                                                  << "hdl-c";
    QTest::newRow("half-width long vowel typed for a minus") << "γｰGTP"
                                                             << "γ-gtp";
    QTest::newRow("long vowel inside katakana") << "コレステロール"
                                                << "コレステロール";
    QTest::newRow("half-width katakana") << "ｺﾚｽﾃﾛｰﾙ"
                                         << "コレステロール";
    QTest::newRow("long vowel at the end of a word after a Latin letter") << "Dーダイマー"
                                                                          << "d-ダイマー";
    QTest::newRow("middle dot") << "フィブリン・フィブリノゲン"
                                << "フィブリンフィブリノゲン";
    QTest::newRow("brackets") << "ＬＤ［ＩＦＣＣ］"
                              << "ld[ifcc]";
}

void TestStore::namesFold()
{
    QFETCH(QString, name);
    QFETCH(QString, folded);
    QCOMPARE(AnalyteNames::fold(name), folded);
}

void TestStore::namesFindTheirAnalyte_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code"); // empty: none
    QTest::addColumn<bool>("added");   // a column of the file
    const auto row = [](const char* name, const char* code, bool added = true) {
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(code) << added;
    };
    // Column names and captions of the fixed analytes.
    row("wbc", "wbc");
    row("G-GTP ：", "g-gtp");
    row("PT SEC", "pt sec");
    row("pt%", "pt %");
    row("ATPP", "aptt");
    row("other", "other");
    // Laboratories' spellings.
    row("白血球数", "wbc");
    row("白血球数（ＷＢＣ）", "wbc");
    row("血色素量", "hb");
    row("HGB", "hb");
    row("ヘマトクリット値", "ht");
    row("PLT", "pl-c");
    row("血小板数(PLT)", "pl-c");
    row("PL", "pl");
    row("リン脂質", "pl");
    row("好中球 桿状核", "st");
    row("Lympho", "ly");
    row("総タンパク", "tp");
    row("尿酸", "ua");
    row("UN", "bun");
    row("Cre", "cre");
    row("クロール(Cl)", "cl");
    row("無機リン", "p");
    row("IP", "p");
    row("T-Bil", "bil-t");
    row("D－BIL", "bil-d");
    row("AST(GOT)", "ast");
    row("GOT", "ast");
    row("ALT（GPT）", "alt");
    row("ChE", "che");
    row("γ-GTP", "g-gtp");
    row("γGT", "g-gtp");
    row("ɣ-GTP", "g-gtp");
    row("y-GTP", "g-gtp");
    row("Y-GT", "g-gtp");
    row("GGT", "g-gtp");
    row("AMY", "amy-s");
    row("CPK", "ck");
    row("LD(LDH)", "ldh");
    row("LD", "ldh");
    row("総コレステロール", "cho");
    row("T-Cho", "cho");
    row("トリグリセライド", "tg");
    row("NEFA", "ffa");
    row("空腹時血糖", "bs");
    row("GLU", "bs");
    row("C反応性蛋白", "crp");
    row("PT", "pt sec");
    row("PT活性", "pt %");
    row("INR", "pt-inr");
    row("Fib", "fbg");
    // The shipped list, not added to this file.
    row("HbA1c", "hba1c", false);
    row("HbA1c(NGSP)", "hba1c", false);
    row("ヘモグロビンA1c", "hba1c", false);
    row("HDLコレステロール", "hdl-c", false);
    row("LDL-Cho", "ldl-c", false);
    row("eGFR", "egfr", false);
    row("推算糸球体濾過量", "egfr", false);
    row("Dーダイマー", "d-dimer", false);
    row("推算糸球体濾過量(eGFR)", "egfr", false);
    // Names of none: shared, unknown, of analytes the program does not keep, tooltip texts of
    // the fixed catalogue that name something else.
    row("OTHER", "");
    row("Other ：", "");
    row("好中球", "");
    row("HbA1c(JDS)", "");
    row("CK-MB", "");
    row("プロゲステロン", "");
    row("尿素", "");
    row("colour", "");
    row("", "");
}

void TestStore::namesFindTheirAnalyte()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(bool, added);
    const AnalyteNames names({});
    QCOMPARE(names.codeFor(name), code);
    // Folded, "other" is also the caption "OTHER" of two analytes, and so names none.
    QCOMPARE(names.codeForFolded(AnalyteNames::fold(name)), name == "other" ? QString() : code);
    if (!code.isEmpty())
        QCOMPARE(names.isAdded(code), added);
    // Of the names of none, only the caption "OTHER" is shared.
    QCOMPARE(names.isShared(name), name.startsWith("O", Qt::CaseInsensitive) && code.isEmpty());
}

// The file's own analytes by their code, caption and name; a caption of the file's own wins
// over the same name of a shipped analyte the file has not added; two added analytes with one
// name share it.
void TestStore::namesOfAddedAnalytes()
{
    const auto added = [](const char* code, const char* caption, const char* name) {
        Analyte analyte;
        analyte.code = QString::fromUtf8(code);
        analyte.caption = QString::fromUtf8(caption);
        analyte.name = QString::fromUtf8(name);
        return analyte;
    };
    const AnalyteNames names({added("user-1", "HbA1c", "糖化ヘモグロビン"),
                              added("user-2", "メモ", ""), added("user-3", "Old", "古い"),
                              added("user-4", "Old", ""), added("ldl-c", "LDL", "")});
    QCOMPARE(names.codeFor(u"user-2"), QString("user-2"));
    QCOMPARE(names.codeFor(u"ﾒﾓ"), QString("user-2"));
    QCOMPARE(names.codeFor(u"糖化ヘモグロビン"), QString("user-1"));
    QCOMPARE(names.codeFor(u"HbA1c"), QString("user-1"));
    QCOMPARE(names.codeFor(u"hba1c"), QString("user-1")); // even the list's code
    QVERIFY(!names.isAdded("hba1c"));
    QCOMPARE(names.codeFor(u"古い"), QString("user-3"));
    QVERIFY(names.codeFor(u"old").isEmpty());
    QVERIFY(names.isShared(u"OLD"));
    // A shipped analyte the file has: all its spellings, and as a column of the file.
    QCOMPARE(names.codeFor(u"LDLコレステロール"), QString("ldl-c"));
    QVERIFY(names.isAdded("ldl-c"));
    QVERIFY(names.isAdded("wbc"));
    QVERIFY(!names.isAdded("hdl-c"));
}

void TestStore::longestNameAtTheStart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name"); // the part found
    QTest::newRow("name and value") << "AST(GOT)23"
                                    << "ast(got)";
    QTest::newRow("the longer of two names") << "ヘモグロビンA1c 5.6"
                                             << "ヘモグロビンa1c";
    QTest::newRow("with its unit") << "Na 140 mEq/L"
                                   << "na";
    QTest::newRow("a longer name of none") << "CK-MB 12"
                                           << "ck-mb";
    QTest::newRow("no name goes on with a letter") << "TPHA (-)"
                                                   << "";
    QTest::newRow("nothing") << "5.6"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestStore::longestNameAtTheStart()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    const AnalyteNames names({});
    const QString folded = AnalyteNames::fold(text);
    QCOMPARE(folded.left(names.longestNameAt(folded)), name);
}

void TestStore::valueText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << "80" << true << 80.0;
    QTest::newRow("decimal") << "42.9" << true << 42.9;
    QTest::newRow("signed") << "-0.1" << true << -0.1;
    QTest::newRow("plus") << "+3" << true << 3.0;
    QTest::newRow("blanks around") << "  7.5 " << true << 7.5;
    QTest::newRow("group separator") << "1,000" << true << 1000.0;
    QTest::newRow("leading zeros") << "000123" << true << 123.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blanks only") << "   " << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("special text") << "<0.1" << false << 0.0;
    QTest::newRow("two numbers") << "1 2" << false << 0.0;
    QTest::newRow("decimal comma") << "1,5" << false << 0.0;
    QTest::newRow("not a number") << "nan" << false << 0.0;
    QTest::newRow("infinite") << "inf" << false << 0.0;
    QTest::newRow("overflow") << "1e999" << false << 0.0;
    QTest::newRow("full-width decimal") << "４５．２" << true << 45.2;
    QTest::newRow("full-width signs") << "－０．１" << true << -0.1;
    QTest::newRow("full-width plus, blanks") << "　＋３　" << true << 3.0;
    QTest::newRow("full-width group separator") << "１，０００" << true << 1000.0;
    QTest::newRow("minus sign") << "\u22120.5" << true << -0.5;
    QTest::newRow("mixed widths") << "4５.２" << true << 45.2;
    QTest::newRow("full-width bound") << "＜０．１" << false << 0.0;
    QTest::newRow("full-width letters") << "ａｂｃ" << false << 0.0;
}

void TestStore::valueText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    const std::optional<double> result = valueFromText(text);
    QCOMPARE(result.has_value(), ok);
    if (ok)
        QCOMPARE(*result, value);
}

void TestStore::colourForText_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<ColourDecision>("expected");
    const auto R = ColourDecision::Red, B = ColourDecision::Blue, K = ColourDecision::Black,
               U = ColourDecision::Unchanged;
    struct Case {
        const char* column;
        const char* text;
        ColourDecision decision;
    };
    const Case cases[] = {
        {"wbc", "80", R},   {"wbc", "80.0", R},   {"wbc", "79.99", K},  {"wbc", "43", K},
        {"wbc", "42.9", B}, {"bas", "0", K},      {"bas", "-0.1", B},   {"bas", "1", R},
        {"m-bl", "0", K},   {"m-bl", "0.01", R},  {"m-bl", "-3", K},    {"crp", "0.3", K},
        {"crp", "0.4", R},  {"crp", "<0.1", K},   {"crp", "< 0.1", R},  {"fdp", "<2.5", U},
        {"fdp", "2.5", K},  {"atlv-1", "<16", U}, {"atlv-1", "10", R},  {"atlv-1", "2", B},
        {"wbc", "<0.1", R}, {"crp", "<2.5", R},   {"wbc", "   ", R},    {"wbc", "abc", R},
        {"wbc", "", U},     {"aniso", "999", U},  {"pt-inr", "abc", U}, {"ffa", "0.17", K},
        {"ffa", "0.59", R}, {"hb", " 17.2 ", R},  {"ldh", "1,000", R},
    };
    // Typed with a Japanese input method: the same numbers and special texts.
    const Case fullWidth[] = {
        {"wbc", "４５．２", K}, {"wbc", "８０", R},  {"wbc", "４２．９", B}, {"bas", "－０．１", B},
        {"crp", "＜０．１", K}, {"crp", "＜0.1", K}, {"fdp", "＜２．５", U}, {"wbc", "＜０．１", R},
    };
    auto add = [](const Case& c) {
        QTest::addRow("%s %s", c.column, c.text)
            << QString::fromLatin1(c.column) << QString::fromUtf8(c.text) << c.decision;
    };
    std::for_each(std::begin(cases), std::end(cases), add);
    std::for_each(std::begin(fullWidth), std::end(fullWidth), add);
}

void TestStore::colourForText()
{
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(ColourDecision, expected);
    const TestItem* item = TestCatalogue::byColumn(column);
    QVERIFY(item);
    QCOMPARE(ColourForText(*ThresholdTable::byNumber(item->number), text), expected);
}

// Each case runs a sequence of cursor operations against a real file holding `rows` (dates) and
// checks what each operation returned, which validate notifications it raised, what the bound
// date box shows and what the table holds afterwards.
void TestStore::cursorSequences_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("ops");
    QTest::addColumn<QString>("results");   // one digit per operation: 1 succeeded
    QTest::addColumn<QString>("validates"); // actions raised, in order
    QTest::addColumn<QString>("shown");     // the date box afterwards
    QTest::addColumn<QString>("flags");     // B for BOF, E for EOF, then the edit mode
    QTest::addColumn<QString>("stored");    // dates in the table, NULL as "-"

    const QStringList three{"d1", "d2", "d3"};
    // clang-format off
    QTest::newRow("open shows the first row") << three << "" << "" << "" << "d1" << "0" << "d1,d2,d3";
    QTest::newRow("code moves") << three << "next,next,prev" << "111" << "MoveNext,MoveNext,MovePrevious" << "d2" << "0" << "d1,d2,d3";
    QTest::newRow("code next past the end sets EOF") << three << "last,next,next" << "110" << "MoveLast,MoveNext" << "d3" << "E0" << "d1,d2,d3";
    QTest::newRow("code previous before the start sets BOF") << three << "prev,prev,first" << "101" << "MovePrevious" << "d1" << "0" << "d1,d2,d3";
    QTest::newRow("bar moves clamp") << three << "barPrev,barLast,barNext" << "111" << "MovePrevious,MoveLast,MoveNext" << "d3" << "0" << "d1,d2,d3";
    QTest::newRow("typing then moving writes the row left") << three << "type:X,next" << "11" << "MoveNext" << "d2" << "0" << "X,d2,d3";
    QTest::newRow("bar move on the first row writes it") << three << "type:X,barPrev" << "11" << "MovePrevious" << "X" << "0" << "X,d2,d3";
    QTest::newRow("typing marks edit mode 1") << three << "type:X" << "1" << "" << "X" << "1" << "X,d2,d3";
    QTest::newRow("move 0 writes and stays") << three << "next,type:X,move0" << "111" << "MoveNext,Move" << "X" << "0" << "d1,X,d3";
    QTest::newRow("add and update appends, previous row shown") << three << "next,add,type:N,update" << "1111" << "MoveNext,AddNew,Update" << "d2" << "0" << "d1,d2,d3,N";
    QTest::newRow("add clears the boxes") << three << "add" << "1" << "AddNew" << "" << "2" << "d1,d2,d3";
    QTest::newRow("add with field write, no typing") << three << "add,field:0,update" << "111" << "AddNew,Update" << "d1" << "0" << "d1,d2,d3,0";
    QTest::newRow("add and update with nothing stores an empty row") << three << "add,update" << "11" << "AddNew,Update" << "d1" << "0" << "d1,d2,d3,-";
    QTest::newRow("the added row is reached by moving") << three << "add,type:N,update,last" << "1111" << "AddNew,Update,MoveLast" << "N" << "0" << "d1,d2,d3,N";
    QTest::newRow("moving while adding stores a typed row") << three << "add,type:N,next" << "111" << "AddNew,MoveNext" << "d2" << "0" << "d1,d2,d3,N";
    QTest::newRow("moving while adding drops an untouched row") << three << "add,next" << "11" << "AddNew,MoveNext" << "d2" << "0" << "d1,d2,d3";
    QTest::newRow("add writes pending edits first") << three << "type:X,add,update" << "111" << "AddNew,Update" << "X" << "0" << "X,d2,d3,-";
    QTest::newRow("delete idiom on the first row") << three << "delete,prev,first" << "111" << "Delete" << "d2" << "0" << "d2,d3";
    QTest::newRow("delete idiom on a middle row") << three << "next,delete,prev" << "111" << "MoveNext,Delete" << "d1" << "0" << "d1,d3";
    QTest::newRow("delete idiom on the last row") << three << "last,delete,prev" << "111" << "MoveLast,Delete" << "d2" << "0" << "d1,d2";
    QTest::newRow("delete idiom on the only row") << QStringList{"only"} << "delete,prev,first" << "100" << "Delete" << "only" << "BE0" << "";
    QTest::newRow("after delete, next goes to the following row") << three << "delete,next" << "11" << "Delete" << "d2" << "0" << "d2,d3";
    QTest::newRow("no current row: operations fail and change nothing") << three << "delete,move0,delete,field:Z,update" << "10000" << "Delete" << "d1" << "0" << "d2,d3";
    QTest::newRow("empty table: moves fail") << QStringList{} << "first,last,barNext,barPrev,move0,delete" << "000000" << "" << "" << "BE0" << "";
    QTest::newRow("empty table: add and update stores the first row") << QStringList{} << "add,type:N,update" << "111" << "Update" << "N" << "0" << "N";
    QTest::newRow("close writes pending edits") << three << "next,type:X,close" << "111" << "MoveNext,Unload" << "X" << "BE0" << "d1,X,d3";
    QTest::newRow("a cleared save flag drops the edit") << three << "veto,type:X,next" << "11" << "MoveNext" << "d2" << "0" << "d1,d2,d3";
    // clang-format on
}

void TestStore::cursorSequences()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, ops);
    QFETCH(QString, results);
    QFETCH(QString, validates);
    QFETCH(QString, shown);
    QFETCH(QString, flags);
    QFETCH(QString, stored);

    WorkDir dir;
    test::createDatabase(rows);
    RecordCursor cursor(QStringLiteral("Blood"));
    FakeBox box;
    cursor.bind(QStringLiteral("date"), &box);
    QStringList raised;
    bool veto = false;
    const QMetaEnum actions = QMetaEnum::fromType<RecordCursor::Action>();
    connect(&cursor, &RecordCursor::validate, this, [&](RecordCursor::Action action, bool* save) {
        raised << QString::fromLatin1(actions.valueToKey(int(action)));
        if (veto)
            *save = false;
    });
    QVERIFY2(cursor.open(), qPrintable(cursor.openError()));

    QString got;
    for (const QString& op : ops.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = true;
        if (op == "first")
            ok = cursor.moveFirst();
        else if (op == "prev")
            ok = cursor.movePrevious();
        else if (op == "next")
            ok = cursor.moveNext();
        else if (op == "last")
            ok = cursor.moveLast();
        else if (op == "barFirst")
            ok = cursor.moveFirst(RecordCursor::Origin::Bar);
        else if (op == "barPrev")
            ok = cursor.movePrevious(RecordCursor::Origin::Bar);
        else if (op == "barNext")
            ok = cursor.moveNext(RecordCursor::Origin::Bar);
        else if (op == "barLast")
            ok = cursor.moveLast(RecordCursor::Origin::Bar);
        else if (op == "move0")
            ok = cursor.move(0);
        else if (op == "add")
            ok = cursor.addNew();
        else if (op == "update")
            ok = cursor.update();
        else if (op == "delete")
            ok = cursor.deleteRow();
        else if (op == "close")
            ok = cursor.close();
        else if (op == "veto") {
            veto = true;
            continue;
        } else if (op.startsWith("type:"))
            box.type(op.mid(5));
        else if (op.startsWith("field:"))
            ok = cursor.setField("date", op.mid(6).toInt());
        else
            QFAIL(qPrintable("unknown op " + op));
        if (!op.startsWith("type:"))
            got += ok ? QLatin1Char('1') : QLatin1Char('0');
        else
            got += QLatin1Char('1');
    }
    QCOMPARE(got, results);
    QCOMPARE(raised.join(QLatin1Char(',')), validates);
    QCOMPARE(box.value, shown);
    const QString state = QString(cursor.bof() ? "B" : "") + (cursor.eof() ? "E" : "") +
                          QString::number(static_cast<int>(cursor.editMode()));
    QCOMPARE(state, flags);
    cursor.close();
    QCOMPARE(test::storedColumn("Blood", "date").join(QLatin1Char(',')), stored);
}

void TestStore::storesTextsExactly()
{
    WorkDir dir;
    test::createDatabase({"2001/01/01"});
    const QStringList texts{QStringLiteral("'); DROP TABLE Blood; --"), QStringLiteral("<2.5"),
                            QStringLiteral(" 1.0 "), QStringLiteral("この"),
                            QString(100000, QChar(0x8840))};
    RecordCursor cursor(QStringLiteral("Blood"));
    FakeBox boxes[4];
    const QStringList columns{"pt %", "pt sec", "fdp", "wbc"};
    for (int i = 0; i < 4; ++i)
        cursor.bind(columns[i], &boxes[i]);
    QVERIFY(cursor.open());
    for (const QString& text : texts) {
        for (FakeBox& box : boxes)
            box.type(text);
        QVERIFY(cursor.move(0));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(test::storedColumn("Blood", columns[i]), QStringList{text});
    }
    cursor.close();
    // A second cursor opened afterwards reads the same texts back.
    RecordCursor reader(QStringLiteral("Blood"));
    FakeBox wbc;
    reader.bind("wbc", &wbc);
    QVERIFY(reader.open());
    QCOMPARE(wbc.value, texts.last());
}

void TestStore::newFileIsCreatedOwnerOnly()
{
    WorkDir dir;
    RecordCursor cursor(QStringLiteral("Blood"));
    QVERIFY2(cursor.open(), qPrintable(cursor.openError()));
    QCOMPARE(cursor.rowCount(), 0);
    QVERIFY(cursor.bof() && cursor.eof());
    struct stat st {};
    QCOMPARE(::stat("blood.mdb", &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    cursor.close();

    QCOMPARE(test::queryColumn("PRAGMA application_id"),
             QStringList{QString::number(schema::kApplicationId)});
    QCOMPARE(test::queryColumn("PRAGMA user_version"), QStringList{"2"});
    QCOMPARE(test::queryColumn("PRAGMA journal_mode"), QStringList{"wal"});
    // Both tables with every column under its exact name, each column TEXT.
    for (const QString& table : {QStringLiteral("Blood"), QStringLiteral("pass")}) {
        const QString info = QStringLiteral("PRAGMA table_info(%1)").arg(schema::quoted(table));
        QCOMPARE(test::queryColumn(info, 1), schema::columnsOf(table));
        QCOMPARE(test::queryColumn(info, 2).removeAll("TEXT"), schema::columnsOf(table).size());
    }
    QCOMPARE(test::queryColumn("SELECT name FROM pragma_index_info('Blood_date')"),
             QStringList{"date"});
}

// A file made before the records were searched by date gets the index when it is opened for
// writing, its records as they were (and the layout of this version: the tables of added
// analytes and ranges).
void TestStore::olderFileGetsTheIndexByDate()
{
    WorkDir dir;
    test::createDatabase({"d1", "d2"});
    const QString indexes = QStringLiteral(
        "SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'Blood'");
    QCOMPARE(test::queryColumn(indexes), QStringList{});
    RecordCursor cursor(QStringLiteral("Blood"));
    QVERIFY2(cursor.open(), qPrintable(cursor.openError()));
    QCOMPARE(cursor.rowCount(), 2);
    cursor.close();
    QCOMPARE(test::queryColumn(indexes), QStringList{QLatin1String(schema::kDateIndex)});
    QCOMPARE(test::queryColumn("SELECT name FROM pragma_index_info('Blood_date')"),
             QStringList{"date"});
    QCOMPARE(test::queryColumn("PRAGMA user_version"), QStringList{"2"});
    QCOMPARE(test::storedColumn("Blood", "date"), (QStringList{"d1", "d2"}));
    QCOMPARE(test::queryColumn("PRAGMA integrity_check"), QStringList{"ok"});
}

// A file that is there but unusable: the cursor reports the file and the cause, opens nothing,
// and the file keeps every byte.
void TestStore::unusableFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::newRow("zero bytes") << "empty"
                                << "空";
    QTest::newRow("random bytes") << "random"
                                  << "データベースファイルではありません";
    QTest::newRow("text file") << "text"
                               << "データベースファイルではありません";
    QTest::newRow("truncated database") << "truncated"
                                        << "";
    QTest::newRow("another program's database") << "foreign"
                                                << "別のプログラム";
    QTest::newRow("table Blood missing") << "noBlood"
                                         << "テーブル \"Blood\" がありません";
    QTest::newRow("column pt % missing") << "noColumn"
                                         << "列 \"pt %\" がありません";
    QTest::newRow("a folder named blood.mdb") << "folder"
                                              << "フォルダ";
    for (const QString& kind : test::specialFileKinds())
        QTest::newRow(qPrintable(kind)) << kind << "通常のファイルではない";
}

void TestStore::unusableFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    WorkDir dir;
    const QString path = dir.file("blood.mdb");
    QFile file(path);
    const bool special = test::specialFileKinds().contains(kind);
    if (special) {
        QVERIFY(test::makeSpecialFile(kind, path));
    } else if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("blood.mdb"));
    } else if (kind == "empty" || kind == "random" || kind == "text") {
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == "random") {
            QByteArray bytes(8192, '\0');
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 7919 + 13) & 0xff);
            file.write(bytes);
        } else if (kind == "text") {
            file.write("date,wbc\n2001/01/01,50\n");
        }
        file.close();
    } else if (kind == "foreign") {
        test::execSql({"CREATE TABLE Blood (x)", "PRAGMA application_id = 42"});
    } else if (kind == "noBlood") {
        test::execSql({schema::createStatement("pass")});
    } else if (kind == "noColumn") {
        QString statement = schema::createStatement("Blood");
        statement.replace(QStringLiteral(", \"pt %\" TEXT"), QString());
        test::execSql({statement, "INSERT INTO Blood (date) VALUES ('keep')"});
    } else if (kind == "truncated") {
        test::createDatabase({"a", "b"});
        test::execSql({"PRAGMA journal_mode = DELETE", "CREATE TABLE filler (x)",
                       "INSERT INTO filler VALUES (randomblob(20000))"});
        QVERIFY(file.resize(4096 + 100)); // keeps the header, cuts the pages
    }
    const QByteArray before = special ? QByteArray() : talvane::test::fileDigest(path);

    RecordCursor cursor(QStringLiteral("Blood"));
    FakeBox box;
    box.value = "unchanged";
    cursor.bind("date", &box);
    {
        const test::HangGuard guard(30, "opening a database name that is not a regular file");
        QVERIFY(!cursor.open());
    }
    QVERIFY2(cursor.openError().contains(path), qPrintable(cursor.openError()));
    QVERIFY2(cursor.openError().contains(cause), qPrintable(cursor.openError()));
    QCOMPARE(box.value, QStringLiteral("unchanged"));
    QVERIFY(!cursor.moveFirst());
    QVERIFY(!cursor.addNew());
    QCOMPARE(cursor.lastError(), RecordCursor::Error::NotOpen);
    cursor.close();
    if (!special)
        QCOMPARE(talvane::test::fileDigest(path), before);
    QVERIFY(!QFile::exists(path + "-wal"));
}

void TestStore::folderWhereFileCannotBeCreated()
{
    // A working directory that was removed: nothing can be created in it, even by root.
    WorkDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));
    const QString gone = dir.file("gone");
    QVERIFY(QDir().mkdir(gone));
    QVERIFY(QDir::setCurrent(gone));
    QVERIFY(QDir().rmdir(gone));
    RecordCursor cursor(QStringLiteral("pass"));
    QVERIFY(!cursor.open());
    QVERIFY2(cursor.openError().contains("blood.mdb") &&
                 cursor.openError().contains("作業フォルダ"),
             qPrintable(cursor.openError()));
    QVERIFY(QDir::setCurrent(dir.path()));
}

void TestStore::sharedFileBetweenCursors()
{
    WorkDir dir;
    test::createDatabase({"d1"});
    test::execSql({"INSERT INTO pass (password, id, name) VALUES ('1', '2', 'first')",
                   "INSERT INTO pass (password, id, name) VALUES ('3', '4', 'second')"});
    RecordCursor a(QStringLiteral("pass")), b(QStringLiteral("pass")),
        blood(QStringLiteral("Blood"));
    FakeBox nameA, nameB, date;
    a.bind("name", &nameA);
    b.bind("name", &nameB);
    blood.bind("date", &date);
    QVERIFY(a.open() && b.open() && blood.open());
    QCOMPARE(nameA.value, QStringLiteral("first"));
    QCOMPARE(nameB.value, QStringLiteral("first"));
    // A row added through one cursor is stored for cursors opened later.
    QVERIFY(blood.addNew());
    date.type("d2");
    QVERIFY(blood.update());
    a.close();
    QVERIFY(b.moveLast()); // the file stays usable while another cursor holds it
    QCOMPARE(nameB.value, QStringLiteral("second"));
    RecordCursor later(QStringLiteral("Blood"));
    QVERIFY(later.open());
    QCOMPARE(later.rowCount(), 2);
}

// Cursors opened later share the row set read by an earlier one, but must still see every row
// stored before they opened: by the same cursor, by another cursor, by another program.
void TestStore::rowSetsSharedOnlyWhileCurrent()
{
    WorkDir dir;
    test::createDatabase({"d1", "d2", "d3"});
    auto dates = [](RecordCursor& cursor) {
        QStringList seen;
        QVector<QStringList> rows;
        QString error;
        if (!cursor.readRows(0, cursor.rowCount(), &rows, &error))
            return error;
        for (const QStringList& row : std::as_const(rows))
            seen << row.value(0);
        return seen.join(',');
    };
    RecordCursor a(QStringLiteral("Blood")), b(QStringLiteral("Blood"));
    FakeBox dateA, dateB;
    a.bind("date", &dateA);
    b.bind("date", &dateB);
    QVERIFY(a.open() && b.open());
    // Both row sets are read before anything changes (the rest of the rowids is read on a thread
    // of its own, which could otherwise see the row a adds below).
    QCOMPARE(a.rowCount(), 3);
    QCOMPARE(b.rowCount(), 3);
    // a adds a row: a cursor opened afterwards sees it.
    QVERIFY(a.addNew());
    dateA.type("a4");
    QVERIFY(a.update());
    RecordCursor c(QStringLiteral("Blood"));
    QVERIFY(c.open());
    QCOMPARE(dates(c), QStringLiteral("d1,d2,d3,a4"));
    // b, opened before that row, deletes one: the next cursor sees both changes.
    QVERIFY(b.moveLast() && b.deleteRow());
    RecordCursor d(QStringLiteral("Blood"));
    QVERIFY(d.open());
    QCOMPARE(dates(d), QStringLiteral("d1,d2,a4"));
    // Another program adds a row: seen by the next cursor too.
    test::execSql({"INSERT INTO Blood (date) VALUES ('other')"});
    RecordCursor e(QStringLiteral("Blood"));
    QVERIFY(e.open());
    QCOMPARE(dates(e), QStringLiteral("d1,d2,a4,other"));
    // Cursors already open keep the row set they had.
    QCOMPARE(a.rowCount(), 4);
    QCOMPARE(b.rowCount(), 2);
}

// The first record is shown as soon as the file is open; the other rowids are read on a thread
// of their own, and whatever needs them waits for them.
void TestStore::firstRowBeforeWholeRowSet()
{
    WorkDir dir;
    test::createDatabase({});
    test::execSql({"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT 100000) "
                   "INSERT INTO Blood (date) SELECT 'd' || x FROM n"});
    RecordCursor cursor(QStringLiteral("Blood"));
    FakeBox date;
    cursor.bind("date", &date);
    QSignalSpy complete(&cursor, &RecordCursor::rowSetComplete);
    QVERIFY(cursor.open());
    QCOMPARE(date.value, QStringLiteral("d1"));
    // Taken up by the event loop without anybody asking...
    QTRY_VERIFY(cursor.isRowSetComplete());
    QCOMPARE(complete.count(), 1);
    QCOMPARE(cursor.rowCount(), 100000);
    // ...or at once by a move that needs it.
    RecordCursor second(QStringLiteral("Blood"));
    FakeBox other;
    second.bind("date", &other);
    test::execSql({"INSERT INTO Blood (date) VALUES ('last')"}); // the shared set is stale now
    QVERIFY(second.open());
    QVERIFY(second.moveLast());
    QCOMPARE(other.value, QStringLiteral("last"));
    QCOMPARE(second.rowCount(), 100001);
    QCOMPARE(second.currentIndex(), 100000);
    QVERIFY(second.moveFirst());
    QCOMPARE(other.value, QStringLiteral("d1"));
}

// Files of other layout versions: a newer file is refused and left as it was; an older one is
// upgraded in one transaction after a copy of it is kept beside it, or left as it was when a step
// fails. The steps here are the tests' own.
void TestStore::schemaVersions_data()
{
    QTest::addColumn<int>("fileVersion");
    QTest::addColumn<bool>("failingStep");
    QTest::addColumn<QString>("refusal"); // a word of the message; empty: opens
    QTest::addColumn<int>("versionAfter");
    QTest::newRow("current") << 2 << false << QString() << 2;
    QTest::newRow("newer file refused") << 3 << false << QStringLiteral("新しいバージョン") << 3;
    QTest::newRow("older file upgraded") << 1 << false << QString() << 2;
    QTest::newRow("failing step leaves the file") << 1 << true << QStringLiteral("形式 3") << 1;
}

void TestStore::schemaVersions()
{
    QFETCH(int, fileVersion);
    QFETCH(bool, failingStep);
    QFETCH(QString, refusal);
    QFETCH(int, versionAfter);
    WorkDir dir;
    test::createDatabase({"d1", "d2"});
    test::execSql({QStringLiteral("PRAGMA user_version = %1").arg(fileVersion)});
    const QString path = dir.file("blood.mdb");
    const QByteArray before = talvane::test::fileDigest(path);

    QList<UpgradeStep> steps{
        {2, QStringLiteral("メモ欄を加える"), [](QSqlDatabase& db, QString* error) {
             QSqlQuery query(db);
             if (query.exec(QStringLiteral("ALTER TABLE Blood ADD COLUMN memo TEXT")))
                 return true;
             *error = query.lastError().text();
             return false;
         }}};
    if (failingStep) {
        steps << UpgradeStep{3, QStringLiteral("壊れた手順"), [](QSqlDatabase& db, QString* error) {
                                 QSqlQuery query(db);
                                 if (query.exec(QStringLiteral("ALTER TABLE Nowhere ADD COLUMN x")))
                                     return true;
                                 *error = query.lastError().text();
                                 return false;
                             }};
    }
    SchemaUpgrades::setStepsForTesting(steps);
    RecordCursor cursor(QStringLiteral("Blood"));
    FakeBox date;
    cursor.bind("date", &date);
    const bool opened = cursor.open();
    cursor.close();
    SchemaUpgrades::setStepsForTesting({});

    QCOMPARE(opened, refusal.isEmpty());
    if (!opened)
        QVERIFY2(cursor.openError().contains(refusal) && cursor.openError().contains(path),
                 qPrintable(cursor.openError()));
    QCOMPARE(test::queryColumn("PRAGMA user_version"), QStringList{QString::number(versionAfter)});
    QCOMPARE(test::storedColumn("Blood", "date"), (QStringList{"d1", "d2"}));
    const bool hasMemo =
        test::queryColumn("SELECT name FROM pragma_table_info('Blood')").contains("memo");
    QCOMPARE(hasMemo, versionAfter >= 2 && fileVersion < 2);
    if (fileVersion > 1 && !opened)
        QCOMPARE(talvane::test::fileDigest(path), before); // not one byte written
    // A copy of the file as it was is kept beside it before any upgrade, readable by its owner
    // only; there is none when nothing had to be upgraded.
    const QStringList copies = QDir(dir.path()).entryList({"blood.mdb.v*"}, QDir::Files);
    QCOMPARE(copies.size(), fileVersion < 2 ? 1 : 0);
    if (!copies.isEmpty()) {
        const QString copy = dir.file(copies.first());
        QCOMPARE(QFile::permissions(copy) & 0x0777, QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(talvane::test::fileDigest(copy).isEmpty(), false);
        QVERIFY(QFile::rename(copy, path + ".copy"));
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(path + ".copy", path));
        QCOMPARE(test::queryColumn("PRAGMA user_version"), QStringList{"1"});
        QCOMPARE(test::storedColumn("Blood", "date"), (QStringList{"d1", "d2"}));
    }
}

// A file of the first layout, opened by the program's own steps, gets the tables of added analytes
// and ranges, a kept copy of it as it was beside it, and then takes added analytes.
void TestStore::firstLayoutGetsTheTablesOfAddedAnalytes()
{
    WorkDir dir;
    test::createDatabase({"d1"});
    test::execSql({"DROP TABLE IF EXISTS analytes", "DROP TABLE IF EXISTS analyte_ranges",
                   "PRAGMA user_version = 1"});
    RecordCursor cursor(QStringLiteral("Blood"));
    FakeBox date;
    cursor.bind("date", &date);
    QVERIFY2(cursor.open(), qPrintable(cursor.openError()));
    QCOMPARE(test::queryColumn("PRAGMA user_version"), QStringList{"2"});
    QCOMPARE(test::queryColumn("SELECT name FROM sqlite_schema WHERE name LIKE 'analyte%' ORDER BY "
                               "name"),
             (QStringList{"analyte_ranges", "analytes"}));
    QCOMPARE(QDir(dir.path()).entryList({"blood.mdb.v*"}, QDir::Files).size(), 1);
    QString error;
    QVERIFY2(analytes().add(NewAnalyte{{}, QStringLiteral("HbA1c"), {}, {}, 1}, &error),
             qPrintable(error));
    QCOMPARE(test::queryColumn("SELECT code FROM analytes"), QStringList{"user-1"});
}

// Adding an analyte makes its column and registers it in one transaction: a write that fails
// half-way leaves neither, and the catalogue as it was.
void TestStore::failedAddLeavesNoColumn()
{
    WorkDir dir;
    test::createDatabase({"d1"});
    RecordCursor cursor(QStringLiteral("Blood"));
    FakeBox date;
    cursor.bind("date", &date);
    QVERIFY(cursor.open());
    const QStringList columnsBefore =
        test::queryColumn("SELECT name FROM pragma_table_info('Blood')");
    test::execSql({"CREATE TRIGGER refuse BEFORE INSERT ON analytes "
                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END"});
    QString error;
    QVERIFY(!analytes().add(NewAnalyte{{}, QStringLiteral("HbA1c"), {}, {}, 1}, &error));
    QVERIFY2(error.contains("disk full"), qPrintable(error));
    QCOMPARE(test::queryColumn("SELECT name FROM pragma_table_info('Blood')"), columnsBefore);
    QCOMPARE(test::queryColumn("SELECT count(*) FROM analytes"), QStringList{"0"});
    QCOMPARE(analytes().columns(), schema::bloodColumns());
    QCOMPARE(cursor.columns(), schema::bloodColumns());
}

// The values of an added analyte stay in their record's own row: whatever renumbers or copies the
// rows leaves each value with its date, none left over or attached to another record.
void TestStore::addedValuesStayWithTheirRecord_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("VACUUM") << "vacuum";
    QTest::newRow("VACUUM INTO") << "vacuum into";
    QTest::newRow("a second cursor deletes a middle record, adds one") << "delete";
}

void TestStore::addedValuesStayWithTheirRecord()
{
    QFETCH(QString, change);
    WorkDir dir;
    test::createDatabase();
    RecordCursor a(QStringLiteral("Blood"));
    FakeBox date;
    FakeBox value;
    a.bind("date", &date);
    QVERIFY(a.open());
    QString error;
    QVERIFY2(analytes().add(NewAnalyte{{}, QStringLiteral("HbA1c"), {}, {}, 1}, &error),
             qPrintable(error));
    a.bind("user-1", &value);
    QMap<QString, QString> expected;
    for (int i = 1; i <= 4; ++i) {
        QVERIFY(a.addNew());
        date.type(QStringLiteral("d%1").arg(i));
        value.type(QStringLiteral("5.%1").arg(i));
        QVERIFY(a.update());
        expected.insert(QStringLiteral("d%1").arg(i), QStringLiteral("5.%1").arg(i));
    }
    QString file = dir.file("blood.mdb");
    if (change == "vacuum") {
        test::execSql({"VACUUM"});
    } else if (change == "vacuum into") {
        file = dir.file("copy.mdb");
        test::execSql({QStringLiteral("VACUUM INTO '%1'").arg(file)});
    } else {
        RecordCursor b(QStringLiteral("Blood"));
        FakeBox dateB;
        FakeBox valueB;
        b.bind("date", &dateB);
        QVERIFY(b.open());
        b.bind("user-1", &valueB);
        QVERIFY(b.moveFirst() && b.moveNext());
        QCOMPARE(valueB.value, QStringLiteral("5.2"));
        QVERIFY(b.deleteRow());
        QVERIFY(b.addNew());
        dateB.type("d5");
        valueB.type("5.5");
        QVERIFY(b.update());
        expected.remove("d2");
        expected.insert("d5", "5.5");
    }
    // The first cursor, read anew, shows each record with its own value.
    QVERIFY(a.reloadRowSet());
    QMap<QString, QString> seen;
    for (bool more = a.moveFirst(); more && !a.eof(); more = a.moveNext())
        seen.insert(date.value, value.value);
    QCOMPARE(seen, expected);
    // So does plain SQL on the file (or the copy).
    QMap<QString, QString> stored;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "plain");
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec("SELECT date, \"user-1\" FROM Blood"));
        while (query.next())
            stored.insert(query.value(0).toString(), query.value(1).toString());
    }
    QSqlDatabase::removeDatabase("plain");
    QCOMPARE(stored, expected);
}

// The label tooltips: the catalogue's text, the unit, and the range the colours follow (the
// threshold table's, where it differs from the printed range, as for CRP).
void TestStore::labelTooltips_data()
{
    QTest::addColumn<int>("analyte");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("WBC") << 1
                         << "　　　白血球　　　\n単位: ×10²/µL\n基準範囲: 43～80 ×10²/µL（80 "
                            "以上は高値、43 未満は低値）";
    QTest::newRow("CRP by its threshold")
        << 33 << "炎症反応\n単位: mg/dL\n基準範囲: 0～0.4 mg/dL（0.4 以上は高値、0 未満は低値）";
    QTest::newRow("FFA") << 61
                         << "遊離脂肪酸\n単位: mEq/L\n基準範囲: 0.17～0.59 mEq/L（0.59 以上は高値、"
                            "0.17 未満は低値）";
    QTest::newRow("M-BL presence") << 10 << "芽球\n単位: %\n基準範囲: 0 %（0 より大きい値は高値）";
    QTest::newRow("AT-LY without tooltip")
        << 18 << "単位: %\n基準範囲: 0 %（0 より大きい値は高値）";
    QTest::newRow("ANISO without rule") << 20 << "-\n基準範囲: なし（色分けしません）";
    QTest::newRow("PT-INR without unit") << 29 << "基準範囲: なし（色分けしません）";
}

void TestStore::labelTooltips()
{
    QFETCH(int, analyte);
    QFETCH(QString, tooltip);
    QCOMPARE(analyteTooltip(*TestCatalogue::byNumber(analyte)), tooltip);
}

namespace {

// "blood.mdb" of the current directory on a raw connection, with an empty table t(a, b, c, d, e).
void openScratch(sqlite::Connection* db)
{
    test::createDatabase();
    QString error;
    QVERIFY2(db->open("blood.mdb", sqlite::Connection::Access::ReadWrite,
                      sqlite::Connection::Naming::Path, &error),
             qPrintable(error));
    QVERIFY2(db->exec("CREATE TABLE t(a, b, c, d, e)", &error), qPrintable(error));
}

qint64 scratchRows(const sqlite::Connection& db)
{
    sqlite::Statement count(db.handle(), "SELECT count(*) FROM t");
    return count.step() == SQLITE_ROW ? count.int64(0) : -1;
}

} // namespace

// Each bind stores its own type and each read gives it back unchanged: text as UTF-8 beyond
// ASCII, blobs with NUL bytes, 64-bit integers, NULL for a null QString; and a column copied by
// bindColumn keeps its type.
void TestStore::statementBindsAndReadsEachType()
{
    WorkDir dir;
    sqlite::Connection db;
    openScratch(&db);
    const qint64 big = (qint64(1) << 40) + 7;
    const QByteArray blob("a\0b\xff", 4);
    {
        sqlite::Statement insert(db.handle(), "INSERT INTO t VALUES (?, ?, ?, ?, ?)");
        QVERIFY2(insert.isValid(), qPrintable(insert.error()));
        QVERIFY(insert.bind(1, big));
        QVERIFY(insert.bind(2, 2.5));
        QVERIFY(insert.bind(3, QStringLiteral("γ-GTP 日本語")));
        QVERIFY(insert.bind(4, blob));
        QVERIFY(insert.bind(5, QString()));
        QCOMPARE(insert.step(), SQLITE_DONE);
        // Run again with other values: reset keeps the statement, new binds replace the old.
        insert.reset();
        QVERIFY(insert.bind(1, 3));
        QVERIFY(insert.bindNull(2));
        QVERIFY(insert.bindUtf8(3, QByteArrayView("")));
        QVERIFY(insert.bind(4, QString()));
        QVERIFY(insert.bindUtf8(5, QByteArrayView("x\xc3\xa9"), sqlite::Statement::Bytes::Borrow));
        QCOMPARE(insert.step(), SQLITE_DONE);
        QVERIFY(!insert.bind(6, 1)); // no such parameter
    }
    sqlite::Statement read(db.handle(), "SELECT a, b, c, d, e FROM t ORDER BY rowid");
    QCOMPARE(read.columnCount(), 5);
    QCOMPARE(read.step(), SQLITE_ROW);
    QCOMPARE(read.type(0), sqlite::ColumnType::Integer);
    QCOMPARE(read.int64(0), big);
    QCOMPARE(read.type(1), sqlite::ColumnType::Real);
    QCOMPARE(read.real(1), 2.5);
    QCOMPARE(read.type(2), sqlite::ColumnType::Text);
    QCOMPARE(read.text(2), QStringLiteral("γ-GTP 日本語"));
    QCOMPARE(read.type(3), sqlite::ColumnType::Blob);
    QCOMPARE(read.blob(3), blob);
    QVERIFY(read.isNull(4));
    QVERIFY(read.text(4).isNull());
    QCOMPARE(read.step(), SQLITE_ROW);
    QVERIFY(read.isNull(1));
    QCOMPARE(read.type(2), sqlite::ColumnType::Text); // empty text is not NULL
    QVERIFY(!read.text(2).isNull());
    QVERIFY(read.text(2).isEmpty());
    QCOMPARE(read.text(4), QStringLiteral("xé"));
    QCOMPARE(read.utf8(4), QByteArrayView("x\xc3\xa9"));
    QCOMPARE(read.step(), SQLITE_DONE);

    QString error;
    QVERIFY2(db.exec("CREATE TABLE u(a, b, c, d, e)", &error), qPrintable(error));
    sqlite::Statement source(db.handle(), "SELECT a, b, c, d, e FROM t ORDER BY rowid LIMIT 1");
    sqlite::Statement copy(db.handle(), "INSERT INTO u VALUES (?, ?, ?, ?, ?)");
    QCOMPARE(source.step(), SQLITE_ROW);
    for (int c = 0; c < 5; ++c)
        QVERIFY(copy.bindColumn(c + 1, source, c));
    QCOMPARE(copy.step(), SQLITE_DONE);
    sqlite::Statement types(db.handle(),
                            "SELECT typeof(u.a) || typeof(u.b) || typeof(u.c) || typeof(u.d) || "
                            "typeof(u.e), u.d = t.d FROM u JOIN t ON t.rowid = 1");
    QCOMPARE(types.step(), SQLITE_ROW);
    QCOMPARE(types.text(0), QStringLiteral("integerrealtextblobnull"));
    QCOMPARE(types.int64(1), qint64(1));

    sqlite::Statement broken(db.handle(), "SELECT x FROM nowhere");
    QVERIFY(!broken.isValid());
    QVERIFY2(broken.error().contains(QLatin1String("nowhere")), qPrintable(broken.error()));
    QCOMPARE(broken.step(), SQLITE_MISUSE);
}

void TestStore::transactionGuards_data()
{
    QTest::addColumn<bool>("query"); // the QSqlDatabase guard, else the raw connection's
    QTest::addColumn<int>("ending"); // 0 commit, 1 scope ends, 2 rollback() then scope ends
    QTest::addColumn<qint64>("rows");
    for (const bool query : {false, true}) {
        const char* kind = query ? "query" : "raw";
        QTest::addRow("%s commit", kind) << query << 0 << qint64(1);
        QTest::addRow("%s scope ends", kind) << query << 1 << qint64(0);
        QTest::addRow("%s rollback", kind) << query << 2 << qint64(0);
    }
}

// A write inside a guard stays only when committed; leaving the scope, or rolling back first,
// leaves the file as it was, and the connection is usable again afterwards.
void TestStore::transactionGuards()
{
    QFETCH(bool, query);
    QFETCH(int, ending);
    QFETCH(qint64, rows);
    WorkDir dir;
    sqlite::Connection db;
    openScratch(&db);
    QString error;
    if (query) {
        sqlite::ScopedConnection connection(QStringLiteral("guard"), QStringLiteral("blood.mdb"));
        QVERIFY2(connection.open(&error), qPrintable(error));
        {
            sqlite::QueryTransaction transaction(connection.db());
            QVERIFY2(transaction.begin(), qPrintable(transaction.lastError().text()));
            QVERIFY(
                QSqlQuery(connection.db()).exec(QStringLiteral("INSERT INTO t (a) VALUES (1)")));
            if (ending == 0)
                QVERIFY2(transaction.commit(), qPrintable(transaction.lastError().text()));
            if (ending == 2)
                transaction.rollback();
            QCOMPARE(transaction.isOpen(), ending == 1);
        }
        QVERIFY(QSqlQuery(connection.db()).exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(QSqlQuery(connection.db()).exec(QStringLiteral("ROLLBACK")));
    } else {
        {
            sqlite::Transaction transaction(db);
            QVERIFY2(transaction.begin(&error), qPrintable(error));
            QVERIFY2(db.exec("INSERT INTO t (a) VALUES (1)", &error), qPrintable(error));
            if (ending == 0)
                QVERIFY2(transaction.commit(&error), qPrintable(error));
            if (ending == 2)
                transaction.rollback();
            QCOMPARE(transaction.isOpen(), ending == 1);
        }
        sqlite::Transaction again(db);
        QVERIFY2(again.begin(&error), qPrintable(error));
    }
    db.close();
    QString reopenError;
    QVERIFY(db.open("blood.mdb", sqlite::Connection::Access::ReadOnly,
                    sqlite::Connection::Naming::Path, &reopenError));
    QCOMPARE(scratchRows(db), rows);
}

void TestStore::clockFollowsTheTestSetting()
{
    const QDateTime fixed(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
        const clock::TestOverride set(fixed);
        QCOMPARE(clock::now(), fixed);
        QCOMPARE(clock::today(), QDate(2001, 2, 3));
    }
    QVERIFY(clock::now() != fixed);
    QVERIFY(clock::today().year() > 2001);
}

namespace {

QStringList g_logged;

void keepMessage(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    g_logged << QString::fromLatin1(context.category) + QLatin1String(": ") + message;
}

} // namespace

// A failure is logged under "talvane.store", but only once the rules ask for it.
void TestStore::loggingSilentUnlessAsked()
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        QSKIP("QT_LOGGING_RULES is set in the environment, which overrides the test's rules");
    WorkDir dir;
    sqlite::Connection db;
    openScratch(&db);
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    const auto failOnce = [&db] { sqlite::Statement broken(db.handle(), "SELECT * FROM missing"); };
    failOnce();
    const QStringList silent = g_logged;
    QLoggingCategory::setFilterRules(QStringLiteral("talvane.*=true"));
    failOnce();
    QLoggingCategory::setFilterRules(QString());
    failOnce();
    qInstallMessageHandler(previous);
    QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QLatin1Char('\n'))));
    QCOMPARE(g_logged.size(), 1);
    QVERIFY2(g_logged.first().startsWith(QLatin1String("talvane.store: ")) &&
                 g_logged.first().contains(QLatin1String("missing")),
             qPrintable(g_logged.first()));
    QVERIFY(!lcStore().isInfoEnabled());
}

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
