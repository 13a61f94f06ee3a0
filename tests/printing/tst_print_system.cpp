// SPDX-License-Identifier: GPL-3.0-or-later
// Printing for real: a filled, coloured sheet goes through the program's own print path to the
// system's default printer (a cups-pdf printer set up by scripts/start-print-system), and the
// PDF that arrives is checked.

#include "sheet_of_record.h"
#include "support/pdf_pixels.h"
#include "support/test_support.h"
#include "support/window_fixture.h"

#include "app/form_registry.h"
#include "app/message_box.h"
#include "printing/print_panel.h"
#include "printing/result_sheet.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTest>

using namespace talvane;

class TestPrintSystem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_fixture.initTestCase(); }
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void printsColouredSheetOnTheDefaultPrinter();

private:
    test::WindowFixture m_fixture;
};

void TestPrintSystem::printsColouredSheetOnTheDefaultPrinter()
{
    if (QPrinterInfo::defaultPrinter().isNull()) {
        if (qEnvironmentVariableIsSet("TALVANE_REQUIRE_PRINTER"))
            QFAIL("no default printer: run scripts/start-print-system first");
        QSKIP("no default printer (scripts/start-print-system sets one up)");
    }
    const QDir out(qEnvironmentVariable("TALVANE_PDF_DIR", "/var/spool/talvane-pdf"));
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

    test::createDatabase({"2026/12/01"});
    test::execSql(
        {"UPDATE Blood SET wbc = '95', rbc = '300', hb = '13'",
         "INSERT INTO pass (password, id, name, se, age) VALUES ('', '', 'Test', 'F', '40')"});
    const QList<MessageRecord>& messages = m_fixture.messages;
    test::openSheetOfFirstRecord();
    PrintPanel* panel = forms().find<PrintPanel>();
    QTest::mouseClick(panel->findChild<QPushButton*>("Command3"), Qt::LeftButton);
    QTest::mouseClick(panel->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QCOMPARE(messages.size(), 1); // the confirmation only: no failure reported
    QVERIFY(!panel->findChild<QPushButton*>("Command1")->isEnabled());

    // The job arrives as a PDF file in the printer's folder.
    QString arrived;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QFileInfo& file : out.entryInfoList({"*.pdf"}, QDir::Files, QDir::Time)) {
                if (file.lastModified() >= started && file.size() > 0) {
                    arrived = file.absoluteFilePath();
                    return true;
                }
            }
            return false;
        }(),
        60000);
    QTest::qWait(500); // let cups-pdf finish writing
    const test::PdfPages pdf = test::rasterise(arrived);
    QCOMPARE(pdf.pages, 1);
    QVERIFY(test::countPixels(pdf.first, QColor(255, 0, 0)) > 10);
    QVERIFY(test::countPixels(pdf.first, QColor(0, 0, 250)) > 10);
}

QTEST_MAIN(TestPrintSystem)
#include "tst_print_system.moc"
