// SPDX-License-Identifier: GPL-3.0-or-later
// The scorer of sheet readings: hand-made readings of a small sheet are counted as right, wrong
// (marked unsure or not), missing and misassigned; the truth files of the test sheets load.

#include "sheet_score.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace talvane;
using namespace talvane::sheet_score;
using reading::ReadValue;
using reading::SheetReading;

Q_DECLARE_METATYPE(QList<ReadValue>)

class TestSheetScore : public QObject {
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void rangesAndFlags();
    void date();
    void table();
    void truthFilesLoad();
    void truthFileFaults();
};

namespace {

// A sheet of two analytes and a line that is no blood test.
SheetTruth smallSheet()
{
    SheetTruth truth;
    truth.sheet = QStringLiteral("small");
    truth.date = QDate(2025, 10, 3);
    truth.values = {{"wbc", "白血球数", "5.6", "3.3", "8.6", ""},
                    {"ast", "AST(GOT)", "45", "13", "30", "H"}};
    truth.notAssigned = {QStringLiteral("尿糖")};
    return truth;
}

ReadValue read(const char* code, const char* name, const char* value, bool unsure = false)
{
    ReadValue v;
    v.code = QString::fromUtf8(code);
    v.printedName = QString::fromUtf8(name);
    v.value = QString::fromUtf8(value);
    v.unsure = unsure;
    return v;
}

SheetReading readingOf(const QList<ReadValue>& values)
{
    SheetReading reading;
    reading.date = QDate(2025, 10, 3);
    reading.values = values;
    return reading;
}

} // namespace

void TestSheetScore::counts_data()
{
    QTest::addColumn<QList<ReadValue>>("values");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("wrongUnsure");
    QTest::addColumn<int>("wrongSure");
    QTest::addColumn<int>("missing");
    QTest::addColumn<int>("misassigned");
    const ReadValue wbc = read("wbc", "白血球数", "5.6");
    const ReadValue ast = read("ast", "AST(GOT)", "45");
    QTest::newRow("all right") << QList{wbc, ast} << 2 << 0 << 0 << 0 << 0;
    QTest::newRow("names as a character reader gives them")
        << QList{read("wbc", "白 血 球 数", "5.6"), read("ast", "ＡＳＴ（ＧＯＴ）", "45")} << 2 << 0
        << 0 << 0 << 0;
    QTest::newRow("right but unsure counts as right")
        << QList{wbc, read("ast", "AST(GOT)", "45", true)} << 2 << 0 << 0 << 0 << 0;
    QTest::newRow("wrong, marked unsure")
        << QList{wbc, read("ast", "AST(GOT)", "46", true)} << 1 << 1 << 0 << 0 << 0;
    QTest::newRow("wrong, not marked")
        << QList{wbc, read("ast", "AST(GOT)", "46")} << 1 << 0 << 1 << 0 << 0;
    QTest::newRow("an unreadable name judged by its value")
        << QList{wbc, read("ast", "ASI(G0T)", "4S", true)} << 1 << 1 << 0 << 0 << 0;
    QTest::newRow("missing") << QList{wbc} << 1 << 0 << 0 << 1 << 0;
    QTest::newRow("nothing read") << QList<ReadValue>{} << 0 << 0 << 0 << 2 << 0;
    QTest::newRow("an analyte the sheet lacks")
        << QList{wbc, ast, read("alt", "ALT(GPT)", "21")} << 2 << 0 << 0 << 0 << 1;
    QTest::newRow("the row of another analyte")
        << QList{read("wbc", "AST(GOT)", "45"), ast} << 1 << 0 << 0 << 1 << 1;
    QTest::newRow("a line that is no blood test")
        << QList{wbc, ast, read("bs", "尿糖", "(-)")} << 2 << 0 << 0 << 0 << 1;
    QTest::newRow("a line that is no blood test, given to an analyte of the sheet")
        << QList{read("wbc", "尿糖", "(-)"), ast} << 1 << 0 << 0 << 1 << 1;
    QTest::newRow("one analyte twice")
        << QList{wbc, ast, read("wbc", "白血球数", "5.6")} << 2 << 0 << 0 << 0 << 1;
}

void TestSheetScore::counts()
{
    QFETCH(QList<ReadValue>, values);
    QFETCH(int, right);
    QFETCH(int, wrongUnsure);
    QFETCH(int, wrongSure);
    QFETCH(int, missing);
    QFETCH(int, misassigned);
    const SheetScore score = scoreSheet("small.pdf", smallSheet(), readingOf(values));
    QCOMPARE(score.expected, 2);
    QCOMPARE(score.right, right);
    QCOMPARE(score.wrongUnsure, wrongUnsure);
    QCOMPARE(score.wrongSure, wrongSure);
    QCOMPARE(score.missing, missing);
    QCOMPARE(score.misassigned, misassigned);
    // Every read value and every analyte of the sheet is counted once, and each fault is named.
    QCOMPARE(score.right + wrongUnsure + wrongSure + misassigned, values.size());
    QCOMPARE(score.right + wrongUnsure + wrongSure + missing, score.expected);
    QCOMPARE(score.faults.size(), wrongUnsure + wrongSure + missing + misassigned);
    QCOMPARE(score.rightShare(), right / 2.0);
}

void TestSheetScore::rangesAndFlags()
{
    ReadValue wbc = read("wbc", "白血球数", "5.6");
    wbc.rangeLow = "３．３"; // as printed in full-width digits
    wbc.rangeHigh = "8.6";
    ReadValue ast = read("ast", "AST(GOT)", "45");
    ast.rangeLow = "13";
    ast.rangeHigh = "30";
    ast.flag = "H";
    SheetScore score = scoreSheet("small.pdf", smallSheet(), readingOf({wbc, ast}));
    QCOMPARE(score.rangesRight, 2);
    QCOMPARE(score.flagsRight, 2);

    wbc.rangeHigh.clear(); // a limit lost
    wbc.flag = "L";        // a mark the sheet does not print
    ast.flag.clear();      // a printed mark missed
    score = scoreSheet("small.pdf", smallSheet(), readingOf({wbc, ast}));
    QCOMPARE(score.rangesRight, 1);
    QCOMPARE(score.flagsRight, 0);
    QCOMPARE(score.right, 2); // ranges and marks are counted apart from the values
}

void TestSheetScore::date()
{
    SheetReading reading = readingOf({});
    QVERIFY(scoreSheet("small.pdf", smallSheet(), reading).dateRight);
    reading.date = QDate(2025, 3, 10);
    SheetScore score = scoreSheet("small.pdf", smallSheet(), reading);
    QVERIFY(!score.dateRight);
    QVERIFY(score.faults.first().contains("2025/03/10"));
    reading.date = QDate();
    QVERIFY(!scoreSheet("small.pdf", smallSheet(), reading).dateRight);
}

void TestSheetScore::table()
{
    const SheetScore good = scoreSheet(
        "small.pdf", smallSheet(),
        readingOf({read("wbc", "白血球数", "5.6"), read("ast", "AST(GOT)", "46", true)}));
    SheetReading undated = readingOf({read("wbc", "白血球数", "5.6")});
    undated.date = QDate();
    const SheetScore poor = scoreSheet("small-scan.jpg", smallSheet(), undated);
    const QStringList lines =
        scoreTable({good, poor}, {"read", "floor"}, {{"120 ms", "100 ms"}, {"900 ms", "800 ms"}})
            .split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith("| sheet | values | right |"));
    QVERIFY(lines[0].endsWith("| date | read | floor |"));
    QCOMPARE(lines[1].count('|'), lines[0].count('|'));
    QCOMPARE(lines[2],
             "| small.pdf | 2 | 1 (50.0 %) | 1 | 0 | 0 | 0 | 0 (0.0 %) | 1 (50.0 %) | right "
             "| 120 ms | 100 ms |");
    QVERIFY(lines[3].startsWith("| small-scan.jpg | 2 | 1 (50.0 %) | 0 | 0 | 1 | 0 |"));
    QVERIFY(lines[3].contains("| wrong | 900 ms | 800 ms |"));
}

// Each committed truth file loads, and holds what its sheet prints in the program's forms.
void TestSheetScore::truthFilesLoad()
{
    const QDir folder(SHEET_FIXTURES_DIR);
    const QStringList files = folder.entryList({"*.json"}, QDir::Files);
    QVERIFY(files.size() >= 6);
    for (const QString& name : files) {
        SheetTruth truth;
        QString error;
        QVERIFY2(loadTruth(folder.filePath(name), &truth, &error), qPrintable(error));
        QVERIFY2(truth.values.size() >= 20 && truth.values.size() <= 45, qPrintable(name));
        for (const TruthValue& value : truth.values) {
            QVERIFY2(!value.value.isEmpty() && !value.printedName.isEmpty(), qPrintable(name));
            QVERIFY2(!value.value.contains(',') &&
                         value.value == value.value.normalized(QString::NormalizationForm_KC),
                     qPrintable(name + ": " + value.code));
        }
    }
    SheetTruth checkup;
    QString error;
    QVERIFY(loadTruth(folder.filePath("checkup.json"), &checkup, &error));
    QCOMPARE(checkup.date, QDate(2024, 6, 12));
    QVERIFY(checkup.notAssigned.contains("尿蛋白"));
    const auto ck = std::find_if(checkup.values.begin(), checkup.values.end(),
                                 [](const TruthValue& v) { return v.code == "ck"; });
    QVERIFY(ck != checkup.values.end());
    QCOMPARE(ck->value, "1234"); // printed "1,234"
    SheetTruth mixed;
    QVERIFY(loadTruth(folder.filePath("mixed.json"), &mixed, &error));
    const auto egfr = std::find_if(mixed.values.begin(), mixed.values.end(),
                                   [](const TruthValue& v) { return v.code == "egfr"; });
    QVERIFY(egfr != mixed.values.end());
    QCOMPARE(egfr->value, "43.2"); // printed in full-width digits
    QCOMPARE(egfr->low, "60.0");   // printed "６０．０以上"
    QCOMPARE(egfr->high, "");
    QCOMPARE(egfr->flag, "L");
}

void TestSheetScore::truthFileFaults()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SheetTruth truth;
    QString error;
    QVERIFY(!loadTruth(dir.filePath("absent.json"), &truth, &error));
    QVERIFY(error.contains("absent.json"));
    QFile undated(dir.filePath("undated.json"));
    QVERIFY(undated.open(QIODevice::WriteOnly));
    undated.write(R"({"sheet": "x", "values": {"wbc": {"value": "5.6"}}})");
    undated.close();
    error.clear();
    QVERIFY(!loadTruth(undated.fileName(), &truth, &error));
    QVERIFY(error.contains("undated.json"));
}

QTEST_GUILESS_MAIN(TestSheetScore)
#include "tst_sheet_score.moc"
