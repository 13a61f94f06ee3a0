// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet reader on the test sheets (tests/fixtures/sheets): each of the six invented layouts
// as a text PDF, a 300-dpi scan and a phone photo, and one scan inside a PDF without text, scored
// against the sheet's truth file. What each form must reach:
// - text PDF: every value and the date right;
// - scan (also in a PDF) and phone photo: every wrong value marked unsure, and at least the share
//   of right values the reader reaches on the set today on every sheet (85 % of a scan's, 70 %
//   of a photo's), so that a change that reads worse fails; the shares themselves, against the
//   goals of 98 % and 90 %, are measured by the bench (talvane_bench read-sheets);
// - every form: no value given to an analyte the sheet lacks, to another analyte's row or to a
//   line that is no blood test; the page kept for showing, and the values' boxes on it.

#include "sheet_score.h"

#include "reading/sheet_reader.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace talvane;
using namespace talvane::sheet_score;
using reading::SheetReader;
using reading::SheetReading;

namespace {

enum class Form { TextPdf, Scan, Photo };

struct Target {
    double rightShare = 1.0;
    bool dateMustBeRight = false;
    SheetReading::Method method = SheetReading::Method::Text;
};

Target targetOf(Form form)
{
    switch (form) {
    case Form::TextPdf:
        return {1.0, true, SheetReading::Method::Text};
    case Form::Scan:
        return {0.85, false, SheetReading::Method::Characters};
    case Form::Photo:
        return {0.70, false, SheetReading::Method::Characters};
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Form)

class TestSheetFixtures : public QObject {
    Q_OBJECT
private slots:
    void readsSheet_data();
    void readsSheet();
    void cleanupTestCase();

private:
    QList<SheetScore> m_scores;
};

void TestSheetFixtures::readsSheet_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("truthFile");
    QTest::addColumn<Form>("form");
    const QDir folder(SHEET_FIXTURES_DIR);
    const QStringList truths = folder.entryList({"*.json"}, QDir::Files, QDir::Name);
    QVERIFY(truths.size() >= 6);
    const QList<QPair<QString, Form>> forms{{".pdf", Form::TextPdf},
                                            {"-scan.jpg", Form::Scan},
                                            {"-scan.pdf", Form::Scan},
                                            {"-photo.jpg", Form::Photo}};
    int imageOnlyPdfs = 0;
    for (const QString& truth : truths) {
        const QString stem = QFileInfo(truth).completeBaseName();
        for (const auto& [suffix, form] : forms) {
            const QString sheet = stem + suffix;
            if (suffix == "-scan.pdf" && !folder.exists(sheet))
                continue; // one layout only comes as a scan inside a PDF
            QVERIFY2(folder.exists(sheet), qPrintable(sheet));
            imageOnlyPdfs += suffix == "-scan.pdf" ? 1 : 0;
            QTest::newRow(qPrintable(sheet))
                << folder.filePath(sheet) << folder.filePath(truth) << form;
        }
    }
    QVERIFY(imageOnlyPdfs >= 1);
}

void TestSheetFixtures::readsSheet()
{
    QFETCH(QString, sheet);
    QFETCH(QString, truthFile);
    QFETCH(Form, form);
    SheetTruth truth;
    QString error;
    QVERIFY2(loadTruth(truthFile, &truth, &error), qPrintable(error));

    const SheetReader reader({});
    SheetReading reading;
    QVERIFY2(reader.read(
                 sheet, [](int, int) { return true; }, &reading, &error),
             qPrintable(error));
    const SheetScore score = scoreSheet(QFileInfo(sheet).fileName(), truth, reading);
    m_scores.append(score);
    const QByteArray faults = score.faults.join('\n').toUtf8();

    const Target target = targetOf(form);
    QCOMPARE(reading.method, target.method);
    QVERIFY2(score.misassigned == 0, faults.constData());
    QVERIFY2(score.wrongSure == 0, faults.constData());
    QVERIFY2(score.rightShare() >= target.rightShare, faults.constData());
    if (target.dateMustBeRight)
        QVERIFY2(score.dateRight, faults.constData());

    // Each sheet is one page, kept for the review window, and every box that says where a value
    // was read lies on that page.
    QCOMPARE(reading.pageCount, 1);
    QCOMPARE(reading.pages.size(), 1);
    const QRectF page = reading.pages.first().rect();
    for (const reading::ReadValue& value : reading.values) {
        if (value.page < 0)
            continue;
        QCOMPARE(value.page, 0);
        QVERIFY2(!value.valueBox.isEmpty() && page.contains(value.valueBox),
                 qPrintable(value.code));
    }
}

// The scores of every sheet read, as the benchmark prints them, for whoever looks at the log.
void TestSheetFixtures::cleanupTestCase()
{
    qInfo().noquote() << '\n' + scoreTable(m_scores);
}

QTEST_GUILESS_MAIN(TestSheetFixtures)
#include "tst_sheet_fixtures.moc"
