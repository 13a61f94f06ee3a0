// SPDX-License-Identifier: GPL-3.0-or-later
// The parsers of one cell of a result sheet: values, ranges, units, marks and dates in the forms
// Japanese laboratories print, and what they refuse.
#include "reading/sheet_text.h"

#include <QTest>

using namespace talvane::reading;

class TestSheetText : public QObject {
    Q_OBJECT
private slots:
    void values_data();
    void values();
    void ranges_data();
    void ranges();
    void units_data();
    void units();
    void flags_data();
    void flags();
    void dates_data();
    void dates();
    void labelledDates_data();
    void labelledDates();
    void numbersAndDecimals_data();
    void numbersAndDecimals();
};

void TestSheetText::values_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("value"); // empty: no value
    const auto row = [](const char* cell, const char* value) {
        QTest::newRow(cell) << QString::fromUtf8(cell) << QString::fromUtf8(value);
    };
    row("5.6", "5.6");
    row("5.60", "5.60"); // the printed precision stays
    row(" 0.05 ", "0.05");
    row("５．６", "5.6");
    row("1,234", "1234");
    row("1，234.5", "1234.5");
    row("12,345,678", "12345678");
    row("-0.5", "-0.5");
    row("−0.5", "-0.5");
    row("<0.1", "<0.1");
    row("＜０．１", "<0.1");
    row("< 0.1", "<0.1");
    row("0.1未満", "<0.1");
    row("≦0.1", "<0.1");
    row("0.1以下", "<0.1");
    row(">500", ">500");
    row("＞500", ">500");
    row("≧500", ">500");
    row("500以上", ">500");
    row("(-)", "(-)");
    row("（－）", "(-)");
    row("(−)", "(-)");
    row("陰性", "(-)");
    row("陰性（－）", "(-)");
    row("(+)", "(+)");
    row("陽性", "(+)");
    row("(±)", "(±)");
    row("(+-)", "(±)");
    row("疑陽性", "(±)");
    row("(2+)", "2+");
    row("２＋", "2+");
    row("陽性(3+)", "3+");
    row("++", "2+");
    // No value.
    row("", "");
    row("-", ""); // what sheets print where nothing was measured
    row("1,2", "");
    row("12,34", "");
    row("1.2.3", "");
    row(".5", "");
    row("5.6H", "");
    row("<", "");
    row("陰性(+)", "");
    row("(5+)", "");
    row("mg/dL", "");
    row("未満", "");
    row("0.1未満以下", "");
}

void TestSheetText::values()
{
    QFETCH(QString, cell);
    QFETCH(QString, value);
    const std::optional<QString> read = valueText(cell);
    QCOMPARE(read.value_or(QString()), value);
    QCOMPARE(read.has_value(), !value.isEmpty());
}

void TestSheetText::ranges_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<QString>("text"); // empty: no range
    QTest::newRow("spaced") << "3.3 - 8.6"
                            << "3.3"
                            << "8.6"
                            << "3.3 - 8.6";
    QTest::newRow("full-width tilde") << "3.3～8.6"
                                      << "3.3"
                                      << "8.6"
                                      << "3.3 - 8.6";
    QTest::newRow("wave dash") << "3.3〜8.6"
                               << "3.3"
                               << "8.6"
                               << "3.3 - 8.6";
    QTest::newRow("hyphen") << "3.3-8.6"
                            << "3.3"
                            << "8.6"
                            << "3.3 - 8.6";
    QTest::newRow("full width") << "３．３－８．６"
                                << "3.3"
                                << "8.6"
                                << "3.3 - 8.6";
    QTest::newRow("precision kept") << "0.00-0.40"
                                    << "0.00"
                                    << "0.40"
                                    << "0.00 - 0.40";
    QTest::newRow("grouped") << "3,500-9,700"
                             << "3500"
                             << "9700"
                             << "3500 - 9700";
    QTest::newRow("negative low") << "-2.0 - 2.0"
                                  << "-2.0"
                                  << "2.0"
                                  << "-2.0 - 2.0";
    QTest::newRow("at most, sign") << "≦5.0"
                                   << ""
                                   << "5.0"
                                   << "- 5.0";
    QTest::newRow("at most, word") << "5.0以下"
                                   << ""
                                   << "5.0"
                                   << "- 5.0";
    QTest::newRow("below") << "<5.0"
                           << ""
                           << "5.0"
                           << "- 5.0";
    QTest::newRow("below, word") << "5.0未満"
                                 << ""
                                 << "5.0"
                                 << "- 5.0";
    QTest::newRow("tilde before") << "～5.0"
                                  << ""
                                  << "5.0"
                                  << "- 5.0";
    QTest::newRow("at least, word") << "4.0以上"
                                    << "4.0"
                                    << ""
                                    << "4.0 -";
    QTest::newRow("at least, sign") << "≧4.0"
                                    << "4.0"
                                    << ""
                                    << "4.0 -";
    QTest::newRow("tilde after") << "40～"
                                 << "40"
                                 << ""
                                 << "40 -";
    QTest::newRow("negative result") << "(-)"
                                     << ""
                                     << ""
                                     << "(-)";
    QTest::newRow("negative, word") << "陰性"
                                    << ""
                                    << ""
                                    << "(-)";
    QTest::newRow("the wrong way round") << "8.6-3.3"
                                         << ""
                                         << ""
                                         << "";
    QTest::newRow("one number") << "5.0"
                                << ""
                                << ""
                                << "";
    QTest::newRow("bad grouping") << "1,2-3,4"
                                  << ""
                                  << ""
                                  << "";
    QTest::newRow("by sex") << "M 13.7-16.8 F 11.6-14.8"
                            << ""
                            << ""
                            << "";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
}

void TestSheetText::ranges()
{
    QFETCH(QString, cell);
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(QString, text);
    const std::optional<PrintedRange> range = rangeText(cell);
    QCOMPARE(range.has_value(), !text.isEmpty());
    if (!range)
        return;
    QCOMPARE(range->low, low);
    QCOMPARE(range->high, high);
    QCOMPARE(range->text, text);
}

void TestSheetText::units_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("unit"); // empty: no unit
    const auto row = [](const char* cell, const char* unit) {
        QTest::newRow(cell) << QString::fromUtf8(cell) << QString::fromUtf8(unit);
    };
    row("mg/dL", "mg/dL");
    row("mg/dl", "mg/dL");
    row("ｍｇ／ｄＬ", "mg/dL");
    row("(mg/dL)", "mg/dL");
    row("U/L", "U/L");
    row("IU/L", "IU/L");
    row("mEq/L", "mEq/L");
    row("mmol/l", "mmol/L");
    row("g/dL", "g/dL");
    row("%", "%");
    row("％", "%");
    row("秒", "秒");
    row("sec", "秒");
    row("fL", "fL");
    row("fl", "fL");
    row("pg", "pg");
    row("ng/mL", "ng/mL");
    row("μg/dL", "µg/dL"); // Greek mu
    row("ug/dL", "µg/dL");
    row("µIU/mL", "µIU/mL");
    row("×10³/μL", "×10³/µL");
    row("x10^3/uL", "×10³/µL");
    row("10^4/uL", "×10⁴/µL");
    row("×10４/μL", "×10⁴/µL");
    row("万/μL", "×10⁴/µL");
    row("×10^2/μL", "×10²/µL");
    row("/μL", "/µL");
    row("mL/min/1.73m2", "mL/min/1.73m²");
    row("", "");
    row("5.6", "");
    row("mg", "");
    row("H", "");
}

void TestSheetText::units()
{
    QFETCH(QString, cell);
    QFETCH(QString, unit);
    const std::optional<QString> read = unitText(cell);
    QCOMPARE(read.value_or(QString()), unit);
    QCOMPARE(read.has_value(), !unit.isEmpty());
}

void TestSheetText::flags_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("flag"); // empty: none
    const auto row = [](const char* cell, const char* flag) {
        QTest::newRow(cell) << QString::fromUtf8(cell) << QString::fromUtf8(flag);
    };
    row("H", "H");
    row("Ｈ", "H");
    row("h", "H");
    row("↑", "H");
    row("高", "H");
    row("＊H", "H");
    row("H*", "H");
    row("L", "L");
    row("↓", "L");
    row("低", "L");
    row(" L ", "L");
    row("", "");
    row("*", "");
    row("N", "");
    row("HL", "");
    row("5.6", "");
}

void TestSheetText::flags()
{
    QFETCH(QString, cell);
    QFETCH(QString, flag);
    const std::optional<QChar> read = flagText(cell);
    QCOMPARE(read ? QString(*read) : QString(), flag);
}

void TestSheetText::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date"); // invalid: none
    QTest::newRow("slashes") << "2025/10/03" << QDate(2025, 10, 3);
    QTest::newRow("hyphens, one digit") << "2025-10-3" << QDate(2025, 10, 3);
    QTest::newRow("dots") << "2025.1.9" << QDate(2025, 1, 9);
    QTest::newRow("full width") << "２０２５／１０／０３" << QDate(2025, 10, 3);
    QTest::newRow("kanji") << "2025年10月3日" << QDate(2025, 10, 3);
    QTest::newRow("kanji, spaced, weekday") << "2025年 10月 3日(金)" << QDate(2025, 10, 3);
    QTest::newRow("Meiji") << "明治45年7月29日" << QDate(1912, 7, 29);
    QTest::newRow("Meiji letter") << "M1.2.1" << QDate(1868, 2, 1);
    QTest::newRow("Taisho") << "大正元年8月1日" << QDate(1912, 8, 1);
    QTest::newRow("Taisho letter") << "T15.12.24" << QDate(1926, 12, 24);
    QTest::newRow("Showa") << "昭和64年1月7日" << QDate(1989, 1, 7);
    QTest::newRow("Showa letter") << "S50/4/1" << QDate(1975, 4, 1);
    QTest::newRow("Heisei") << "平成31年4月30日" << QDate(2019, 4, 30);
    QTest::newRow("Heisei letter") << "H31.4.30" << QDate(2019, 4, 30);
    QTest::newRow("Reiwa") << "令和7年10月3日" << QDate(2025, 10, 3);
    QTest::newRow("Reiwa first year") << "令和元年5月1日" << QDate(2019, 5, 1);
    QTest::newRow("Reiwa letter") << "R7.10.3" << QDate(2025, 10, 3);
    QTest::newRow("Reiwa letter, two digits") << "R07/10/03" << QDate(2025, 10, 3);
    QTest::newRow("Reiwa, full width") << "Ｒ７．１０．３" << QDate(2025, 10, 3);
    // No day.
    QTest::newRow("30 February") << "2025/02/30" << QDate();
    QTest::newRow("29 February of a common year") << "令和7年2月29日" << QDate();
    QTest::newRow("month 13") << "2025/13/01" << QDate();
    QTest::newRow("Heisei after its end") << "H31.5.1" << QDate();
    QTest::newRow("Reiwa before its start") << "令和元年4月30日" << QDate();
    QTest::newRow("year 0 of an era") << "R0.5.1" << QDate();
    QTest::newRow("an unknown era letter") << "X7.10.3" << QDate();
    QTest::newRow("text after the date") << "2025/10/03 受付" << QDate();
    QTest::newRow("two-digit year") << "25/10/03" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void TestSheetText::dates()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(dateText(text).value_or(QDate()), date);
}

void TestSheetText::labelledDates_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QDate>("date"); // invalid: none
    QTest::newRow("colon") << "検査日：2025/10/03" << QDate(2025, 10, 3);
    QTest::newRow("ASCII colon and time") << "採血日: 2025/10/03 09:30" << QDate(2025, 10, 3);
    QTest::newRow("spaces, era") << "受診日　令和7年10月3日" << QDate(2025, 10, 3);
    QTest::newRow("in a line of a header")
        << "患者ID 0012345  実施日 R7.10.3  担当 山田" << QDate(2025, 10, 3);
    QTest::newRow("straight after the label") << "検査日2025年10月3日(金)" << QDate(2025, 10, 3);
    QTest::newRow("a later label holds the date")
        << "検査日：未定 採血日：2025/10/03" << QDate(2025, 10, 3);
    QTest::newRow("no label") << "2025/10/03" << QDate();
    QTest::newRow("another label") << "報告日：2025/10/03" << QDate();
    QTest::newRow("no day") << "検査日：2025/02/30" << QDate();
    QTest::newRow("longer number") << "検査日：2025/10/031" << QDate();
}

void TestSheetText::labelledDates()
{
    QFETCH(QString, line);
    QFETCH(QDate, date);
    QCOMPARE(labelledDate(line).value_or(QDate()), date);
}

void TestSheetText::numbersAndDecimals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("number");
    QTest::addColumn<int>("decimals");
    QTest::newRow("plain") << "5.6" << true << 5.6 << 1;
    QTest::newRow("trailing zero") << "5.60" << true << 5.6 << 2;
    QTest::newRow("whole") << "452" << true << 452.0 << 0;
    QTest::newRow("grouped") << "1,234.50" << true << 1234.5 << 2;
    QTest::newRow("below") << "<0.1" << true << 0.1 << 1;
    QTest::newRow("at least, word") << "500以上" << true << 500.0 << 0;
    QTest::newRow("negative") << "-0.25" << true << -0.25 << 2;
    QTest::newRow("full width") << "１２．５" << true << 12.5 << 1;
    QTest::newRow("qualitative") << "(2+)" << false << 0.0 << 0;
    QTest::newRow("text") << "陰性" << false << 0.0 << 0;
    QTest::newRow("bad grouping") << "1,2" << false << 0.0 << 0;
}

void TestSheetText::numbersAndDecimals()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, number);
    QFETCH(int, decimals);
    const std::optional<double> read = numberIn(text);
    QCOMPARE(read.has_value(), isNumber);
    if (read)
        QCOMPARE(*read, number);
    QCOMPARE(decimalsOf(text), decimals);
}

QTEST_GUILESS_MAIN(TestSheetText)
#include "tst_sheet_text.moc"
