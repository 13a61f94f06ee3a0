// SPDX-License-Identifier: GPL-3.0-or-later
// Ranges in use and the colours they give, the registered sex, the estimated GFR, and a record
// cursor taking an analyte added while it is open.

#include "support/test_support.h"
#include "support/text_box.h"

#include "store/analyte_catalogue.h"
#include "store/record_cursor.h"
#include "store/shipped_analytes.h"
#include "store/table_schema.h"

#include <QSqlQuery>
#include <QTest>

using namespace talvane;
using talvane::test::WorkDir;

class TestRanges : public QObject {
    Q_OBJECT
private slots:
    void colourByRange_data();
    void colourByRange();
    void sexFromTexts();
    void rangeBySex_data();
    void rangeBySex();
    void estimatedGfr_data();
    void estimatedGfr();
    void openCursorTakesAddedColumn();
    void rangesAreRefusedWhenUnusable_data();
    void rangesAreRefusedWhenUnusable();
};

namespace {

RangeInUse limits(std::optional<double> low, std::optional<double> high)
{
    RangeInUse range;
    range.source = RangeInUse::Source::Own;
    range.low = low;
    range.high = high;
    return range;
}

} // namespace

void TestRanges::colourByRange_data()
{
    QTest::addColumn<RangeInUse>("range");
    QTest::addColumn<QString>("text");
    QTest::addColumn<ColourDecision>("expected");
    const auto R = ColourDecision::Red, B = ColourDecision::Blue, K = ColourDecision::Black,
               U = ColourDecision::Unchanged;
    const RangeInUse both = limits(3.5, 5.0);
    const RangeInUse highOnly = limits(std::nullopt, 0.3);
    // A laboratory range includes its limits: only values beyond them are flagged.
    QTest::newRow("inside") << both << "4.2" << K;
    QTest::newRow("at the upper limit") << both << "5.0" << K;
    QTest::newRow("above") << both << "5.01" << R;
    QTest::newRow("at the lower limit") << both << "3.5" << K;
    QTest::newRow("below") << both << "3.49" << B;
    QTest::newRow("full width") << both << "５．５" << R;
    QTest::newRow("empty") << both << "" << U;
    QTest::newRow("no number") << both << "abc" << R;
    QTest::newRow("below a bound under the range") << both << "<3.0" << B;
    QTest::newRow("below a bound inside the range") << both << "<4.0" << K;
    QTest::newRow("above a bound over the range") << both << ">5.0" << R;
    QTest::newRow("full-width bound") << highOnly << "＜０．１" << K;
    QTest::newRow("upper limit only, low value") << highOnly << "0" << K;
    QTest::newRow("upper limit only, high value") << highOnly << "0.4" << R;
    QTest::newRow("no range") << RangeInUse{} << "999" << U;
}

void TestRanges::colourByRange()
{
    QFETCH(RangeInUse, range);
    QFETCH(QString, text);
    QFETCH(ColourDecision, expected);
    QCOMPARE(colourFor(range, text), expected);
}

void TestRanges::sexFromTexts()
{
    for (const char* text : {"男", "男性", "M", "ｍ", "male", " Male "})
        QCOMPARE(sexFromText(QString::fromUtf8(text)), Sex::Male);
    for (const char* text : {"女", "女性", "F", "Ｆ", "female"})
        QCOMPARE(sexFromText(QString::fromUtf8(text)), Sex::Female);
    for (const char* text : {"", "?", "男女", "1"})
        QCOMPARE(sexFromText(QString::fromUtf8(text)), Sex::Unknown);
}

// The range that judges a value: the user's own (by the registered sex when set by sex), else
// the program's table for the 62, else nothing; with the sex unknown a range set by sex flags
// only what lies outside both.
void TestRanges::rangeBySex_data()
{
    QTest::addColumn<QString>("se");
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("text");
    QTest::addColumn<ColourDecision>("expected");
    QTest::addColumn<QString>("printed");
    const auto R = ColourDecision::Red, B = ColourDecision::Blue, K = ColourDecision::Black;
    QTest::newRow("table: 79.99") << "男" << false << "79.99" << K << "43.0 - 80.0";
    QTest::newRow("table: 80 is high") << "男" << false << "80" << R << "43.0 - 80.0";
    QTest::newRow("man: 75 is high") << "男" << true << "75" << R << "35 - 70";
    QTest::newRow("woman: 75 is in range") << "女" << true << "75" << K << "40 - 90";
    QTest::newRow("woman: 38 is low") << "女" << true << "38" << B << "40 - 90";
    QTest::newRow("unknown: 38 is in one") << "" << true << "38" << K << "35 - 90";
    QTest::newRow("unknown: 95 is high") << "" << true << "95" << R << "35 - 90";
}

void TestRanges::rangeBySex()
{
    QFETCH(QString, se);
    QFETCH(bool, own);
    QFETCH(QString, text);
    QFETCH(ColourDecision, expected);
    QFETCH(QString, printed);
    WorkDir dir;
    test::createDatabase({});
    test::execSql({QStringLiteral("INSERT INTO pass (password, id, name, se, age) "
                                  "VALUES ('x', '74', 'n', '%1', '50')")
                       .arg(se)});
    RecordCursor cursor(QStringLiteral("Blood"));
    QVERIFY2(cursor.open(), qPrintable(cursor.openError()));
    QString error;
    if (own)
        QVERIFY2(analytes().setOwnRange(QStringLiteral("wbc"),
                                        OwnRange{{"35", "70"}, true, {"40", "90"}}, &error),
                 qPrintable(error));
    const RangeInUse range = analytes().rangeFor(QStringLiteral("wbc"), analytes().sex());
    QCOMPARE(colourFor(range, text), expected);
    QCOMPARE(range.text, printed);
    QCOMPARE(range.source, own ? RangeInUse::Source::Own : RangeInUse::Source::Standard);
    // Back to the default: the program's own rule again.
    QVERIFY(analytes().setOwnRange(QStringLiteral("wbc"), std::nullopt, &error));
    QCOMPARE(analytes().rangeFor(QStringLiteral("wbc"), analytes().sex()).source,
             RangeInUse::Source::Standard);
    QVERIFY(cursor.close());
}

void TestRanges::estimatedGfr_data()
{
    QTest::addColumn<double>("creatinine");
    QTest::addColumn<double>("age");
    QTest::addColumn<Sex>("sex");
    QTest::addColumn<double>("expected"); // < 0: none
    // 194 x Cr^-1.094 x age^-0.287 (x 0.739 for women)
    QTest::newRow("man 50, Cr 1.0") << 1.0 << 50.0 << Sex::Male << 63.1;
    QTest::newRow("woman 50, Cr 1.0") << 1.0 << 50.0 << Sex::Female << 46.6;
    QTest::newRow("man 70, Cr 0.8") << 0.8 << 70.0 << Sex::Male << 73.2;
    QTest::newRow("child") << 0.5 << 12.0 << Sex::Male << -1.0;
    QTest::newRow("sex unknown") << 1.0 << 50.0 << Sex::Unknown << -1.0;
    QTest::newRow("no creatinine") << 0.0 << 50.0 << Sex::Male << -1.0;
}

void TestRanges::estimatedGfr()
{
    QFETCH(double, creatinine);
    QFETCH(double, age);
    QFETCH(Sex, sex);
    QFETCH(double, expected);
    const std::optional<double> gfr = talvane::estimatedGfr(creatinine, age, sex);
    QCOMPARE(gfr.has_value(), expected >= 0);
    if (gfr)
        QCOMPARE(QString::number(*gfr, 'f', 1), QString::number(expected, 'f', 1));
}

// An analyte added while a cursor shows a record: a control bound to its column shows the
// record's (empty) value, and what is typed there is stored in that record's row, beside the
// 62, and read back by a cursor opened afterwards.
void TestRanges::openCursorTakesAddedColumn()
{
    WorkDir dir;
    test::createDatabase({"2024/01/01", "2024/02/01"});
    RecordCursor cursor(QStringLiteral("Blood"));
    test::TextBox date;
    cursor.bind(QStringLiteral("date"), &date);
    QVERIFY2(cursor.open(), qPrintable(cursor.openError()));
    QVERIFY(cursor.moveNext());
    QString error;
    const QString code = QString::fromLatin1(ShippedAnalytes::items().front().code);
    QVERIFY2(analytes().add({code, QStringLiteral("HbA1c"), {}, QStringLiteral("%"), 1}, &error),
             qPrintable(error));
    QVERIFY(cursor.columns().contains(code));
    test::TextBox added;
    cursor.bind(code, &added);
    QCOMPARE(added.text(), QString());
    added.type(QStringLiteral("5.6"));
    QVERIFY(cursor.update());
    QCOMPARE(
        test::queryColumn(
            QStringLiteral("SELECT ifnull(\"%1\", 'NULL') FROM Blood ORDER BY rowid").arg(code)),
        (QStringList{QStringLiteral("NULL"), QStringLiteral("5.6")}));
    cursor.unbind(&added);
    QVERIFY(cursor.close());

    RecordCursor again(QStringLiteral("Blood"));
    test::TextBox shown;
    again.bind(code, &shown);
    QVERIFY(again.open());
    QVERIFY(again.moveLast());
    QCOMPARE(shown.text(), QStringLiteral("5.6"));
    QVERIFY(again.close());
}

void TestRanges::rangesAreRefusedWhenUnusable_data()
{
    QTest::addColumn<OwnRange>("range");
    QTest::addColumn<QString>("message");
    QTest::newRow("low above high") << OwnRange{{"10", "5"}, false, {}} << "下限が上限より大きく";
    QTest::newRow("not a number") << OwnRange{{"abc", "5"}, false, {}} << "数値で入力";
    QTest::newRow("nothing") << OwnRange{{"", ""}, false, {}} << "下限か上限を入力";
    QTest::newRow("women's reversed") << OwnRange{{"1", "5"}, true, {"9", "2"}} << "女性の下限";
}

void TestRanges::rangesAreRefusedWhenUnusable()
{
    QFETCH(OwnRange, range);
    QFETCH(QString, message);
    WorkDir dir;
    RecordCursor cursor(QStringLiteral("Blood"));
    QVERIFY(cursor.open());
    QString error;
    QVERIFY(!analytes().setOwnRange(QStringLiteral("wbc"), range, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(test::queryColumn(QStringLiteral("SELECT count(*) FROM analyte_ranges")),
             QStringList{QStringLiteral("0")});
    QVERIFY(!analytes().ownRange(QStringLiteral("wbc")));
    QVERIFY(cursor.close());
}

QTEST_GUILESS_MAIN(TestRanges)
#include "tst_ranges.moc"
