// SPDX-License-Identifier: GPL-3.0-or-later
// The print sheet and the print panel: filling, colouring, confirmation, and the page itself.
// The print system is unreachable here (no printer), so printing takes the no-printer path.

#include "sheet_of_record.h"
#include "support/pdf_pixels.h"
#include "support/test_support.h"
#include "support/window_fixture.h"

#include "app/appearance.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "app/page_printing.h"
#include "app/twips.h"
#include "app/value_colours.h"
#include "printing/print_panel.h"
#include "printing/result_sheet.h"
#include "store/analyte_catalogue.h"
#include "store/test_catalogue.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace talvane;

namespace {

// Adds `count` analytes of the user's ("A1", "A2", ...); their codes, in order.
QStringList addAnalytes(int count)
{
    QStringList codes;
    QString error;
    for (int i = 1; i <= count; ++i) {
        const QString caption = QStringLiteral("A%1").arg(i);
        if (!analytes().add(NewAnalyte{{}, caption, caption, QStringLiteral("mg/dL"), 1}, &error))
            qWarning() << error;
        if (const Analyte* added = analytes().byName(caption))
            codes << added->code;
    }
    return codes;
}

// A laboratory range for everybody.
OwnRange labRange(const QString& low, const QString& high)
{
    OwnRange range;
    range.limits = {low, high};
    return range;
}

// Pixels of a page outside its frame that are not the page's background.
int pixelsOutsideFrame(QWidget* page)
{
    const QImage image = page->grab().toImage();
    const QRect frame(QPoint(tw(600), tw(480)), QPoint(tw(7680), tw(8880)));
    const QRgb background = image.pixel(0, 0);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!frame.contains(x, y) && image.pixel(x, y) != background)
                ++count;
        }
    }
    return count;
}

} // namespace

class TestPrinting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void panelColouring_data();
    void panelColouring();
    void panelButtonsAndTabOrder();
    void printCancelled();
    void noPrinterOffersPdf();
    void pdfOfTheSheetHasItsColours();
    void closingThePanelClosesTheSheet();
    void marksTellHighFromLowWithoutColour();
    void ownRangeFillsRangesAndColours();
    void sheetWithoutAddedValuesIsUnchanged();
    void addedValuesFollowOnPages_data();
    void addedValuesFollowOnPages();

private:
    static void preview();
    QPushButton* panelButton(const char* name) const;

    test::WindowFixture m_fixture;
    const std::unique_ptr<test::WorkDir>& m_dir = m_fixture.dir;
    QList<MessageRecord>& m_messages = m_fixture.messages;
    QList<MessageAnswer>& m_answers = m_fixture.answers; // answered in order; OK when exhausted
    QString m_saveAs;
};

void TestPrinting::initTestCase()
{
    // No print server: the default printer cannot be found.
    qputenv("CUPS_SERVER", "127.0.0.1:9");
    m_fixture.initTestCase();
}

void TestPrinting::init()
{
    m_fixture.init();
    m_saveAs.clear();
    setSaveFileHook([this](const QString&) { return m_saveAs; });
    test::createPrintingDatabase();
}

void TestPrinting::cleanup()
{
    m_fixture.cleanup();
}

// Opens the sheet and its panel filled with the stored record, as the main window's preview
// command fills them with the record it shows.
void TestPrinting::preview()
{
    test::openSheetOfFirstRecord();
}

QPushButton* TestPrinting::panelButton(const char* name) const
{
    return forms().find<PrintPanel>()->findChild<QPushButton*>(name);
}

void TestPrinting::panelColouring_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    const QColor keep(0, 128, 0); // set before colouring: "unchanged" keeps it
    QTest::newRow("wbc 80") << 2 << "80" << kRed;
    QTest::newRow("wbc 79.9") << 2 << "79.9" << kBlack;
    QTest::newRow("wbc 43") << 2 << "43" << kBlack;
    QTest::newRow("wbc 42.9") << 2 << "42.9" << kBlue;
    QTest::newRow("m-bl 0") << 11 << "0" << kBlack;
    QTest::newRow("m-bl 0.1") << 11 << "0.1" << kRed;
    QTest::newRow("m-bl -1") << 11 << "-1" << kBlack;
    QTest::newRow("crp <0.1") << 34 << "<0.1" << kBlack;
    QTest::newRow("crp 0.4") << 34 << "0.4" << kRed;
    QTest::newRow("crp 0.39") << 34 << "0.39" << kBlack;
    QTest::newRow("fdp <2.5 keeps") << 33 << "<2.5" << keep;
    QTest::newRow("atlv-1 <16 keeps") << 35 << "<16" << keep;
    QTest::newRow("empty keeps") << 2 << "" << keep;
    QTest::newRow("not a number") << 63 << "abc" << kRed;
    QTest::newRow("aniso never coloured") << 21 << "999" << keep;
    QTest::newRow("pt-inr never coloured") << 30 << "abc" << keep;
}

void TestPrinting::panelColouring()
{
    QFETCH(int, box);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    preview();
    ResultSheet* sheet = forms().find<ResultSheet>();
    sheet->box(box)->setText(text);
    setTextColour(sheet->box(box), QColor(0, 128, 0));
    QTest::mouseClick(panelButton("Command3"), Qt::LeftButton);
    QCOMPARE(textColour(sheet->box(box)), colour);
    // "黒色表示" turns every box black, the never-coloured ones included.
    QTest::mouseClick(panelButton("Command4"), Qt::LeftButton);
    for (int number = 2; number <= 63; ++number)
        QCOMPARE(textColour(sheet->box(number)), kBlack);
}

void TestPrinting::panelButtonsAndTabOrder()
{
    preview();
    PrintPanel* panel = forms().find<PrintPanel>();
    QCOMPARE(panel->windowTitle(), QStringLiteral("print"));
    QVERIFY(panelButton("Command1")->isEnabled());
    QVERIFY(panelButton("Command2")->isEnabled());
    QVERIFY(panelButton("Command3")->isEnabled());
    QVERIFY(!panelButton("Command4")->isEnabled());
    QCOMPARE(panelButton("Command1")->nextInFocusChain(), panelButton("Command2"));
    QCOMPARE(panelButton("Command2")->nextInFocusChain(), panelButton("Command3"));
    QCOMPARE(panelButton("Command3")->nextInFocusChain(), panelButton("Command4"));
    QTest::mouseClick(panelButton("Command3"), Qt::LeftButton);
    QVERIFY(!panelButton("Command3")->isEnabled());
    QVERIFY(panelButton("Command4")->isEnabled());
}

void TestPrinting::printCancelled()
{
    preview();
    m_answers = {MessageAnswer::Cancel};
    QTest::mouseClick(panelButton("Command1"), Qt::LeftButton);
    QCOMPARE(m_messages.size(), 2);
    QCOMPARE(m_messages[0].text, QStringLiteral("印刷を実行します。よろしいですか？"));
    QCOMPARE(m_messages[0].title, QStringLiteral("確認"));
    QCOMPARE(m_messages[0].buttons, MessageButtons::OkCancel);
    QCOMPARE(m_messages[1].text, QStringLiteral("印刷は中止されました"));
    QCOMPARE(m_messages[1].title, QStringLiteral("確認"));
    QCOMPARE(m_messages[1].buttons, MessageButtons::Ok);
    QVERIFY(panelButton("Command1")->isEnabled());
}

void TestPrinting::noPrinterOffersPdf()
{
    preview();
    m_saveAs = m_dir->file("sheet.pdf");
    QTest::mouseClick(panelButton("Command1"), Qt::LeftButton);
    QCOMPARE(m_messages.size(), 3);
    QVERIFY(m_messages[1].text.contains(QStringLiteral("プリンターが見つからない")));
    QCOMPARE(m_messages[1].buttons, MessageButtons::OkCancel);
    QVERIFY(m_messages[2].text.contains(m_saveAs));
    QVERIFY(panelButton("Command1")->isEnabled()); // nothing was printed
    QCOMPARE(test::rasterise(m_saveAs).pages, 1);
    // The sheet holds health data: its owner alone may read it, and nothing else is left.
    QCOMPARE(QFile::permissions(m_saveAs) & 0x0777, QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(QDir(m_dir->path()).entryList({"*sheet*"}, QDir::Files | QDir::Hidden),
             QStringList{"sheet.pdf"});
    // Declining the PDF leaves no file and no further question.
    m_messages.clear();
    m_answers = {MessageAnswer::Ok, MessageAnswer::Cancel};
    m_saveAs = m_dir->file("declined.pdf");
    QTest::mouseClick(panelButton("Command1"), Qt::LeftButton);
    QCOMPARE(m_messages.size(), 2);
    QVERIFY(!QFile::exists(m_saveAs));
}

void TestPrinting::pdfOfTheSheetHasItsColours()
{
    preview();
    ResultSheet* sheet = forms().find<ResultSheet>();
    const QString plain = m_dir->file("plain.pdf");
    // A file already there under the name, readable by all, is replaced by a private one.
    QFile old(plain);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    QVERIFY(old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                               QFile::ReadGroup));
    QString error;
    QVERIFY2(saveAsPdf(sheet, plain, &error), qPrintable(error));
    QCOMPARE(QFile::permissions(plain) & 0x0777, QFile::ReadUser | QFile::WriteUser);
    const test::PdfPages before = test::rasterise(plain);
    QCOMPARE(before.pages, 1);
    QCOMPARE(test::countPixels(before.first, kRed), 0);

    QTest::mouseClick(panelButton("Command3"), Qt::LeftButton); // wbc 85 red, rbc 430 blue
    const QString coloured = m_dir->file("coloured.pdf");
    QVERIFY(saveAsPdf(sheet, coloured, &error));
    const test::PdfPages after = test::rasterise(coloured);
    QCOMPARE(after.pages, 1);
    QVERIFY(test::countPixels(after.first, QColor(255, 0, 0)) > 10);
    QVERIFY(test::countPixels(after.first, QColor(0, 0, 250)) > 10);
    // The whole sheet is on the page: its bottom line is drawn above the page's end.
    QVERIFY(test::countPixels(after.first.copy(0, after.first.height() / 2, after.first.width(),
                                               after.first.height() / 2),
                              Qt::black, 40) > 100);
    QVERIFY(!saveAsPdf(sheet, m_dir->file("missing/folder/x.pdf"), &error));
    QVERIFY(!error.isEmpty());
}

void TestPrinting::closingThePanelClosesTheSheet()
{
    preview();
    QTest::mouseClick(panelButton("Command2"), Qt::LeftButton);
    QTRY_VERIFY(!forms().find<PrintPanel>());
    QTRY_VERIFY(!forms().find<ResultSheet>());
    preview();
    QVERIFY(panelButton("Command1")->isEnabled());
    forms().find<PrintPanel>()->close(); // the close box
    QTRY_VERIFY(!forms().find<ResultSheet>());
    // The sheet closed some other way takes the panel along.
    preview();
    forms().find<ResultSheet>()->close();
    QTRY_VERIFY(!forms().find<PrintPanel>());
}

void TestPrinting::marksTellHighFromLowWithoutColour()
{
    preview();
    ResultSheet* sheet = forms().find<ResultSheet>();
    auto* option = forms().find<PrintPanel>()->findChild<QCheckBox*>("chkMarks");
    QVERIFY(option && !option->isChecked());
    for (int number = 2; number <= 63; ++number)
        QVERIFY(!sheet->mark(number)->isVisibleTo(sheet));
    const QImage without = sheet->grab().toImage();

    option->click();
    // wbc 85 high, rbc 430 low, hb 13 within range, fdp "<2.5" keeps its colour: no mark.
    QCOMPARE(sheet->mark(2)->text(), QStringLiteral("H"));
    QVERIFY(sheet->mark(2)->isVisibleTo(sheet));
    QCOMPARE(sheet->mark(3)->text(), QStringLiteral("L"));
    QVERIFY(sheet->mark(3)->isVisibleTo(sheet));
    QVERIFY(!sheet->mark(4)->isVisibleTo(sheet));
    QVERIFY(!sheet->mark(33)->isVisibleTo(sheet));
    // Drawn on the sheet in its text colour (what a grey-scale print keeps), beside the value.
    const QRect at = sheet->mark(2)->geometry();
    QVERIFY(sheet->box(2)->geometry().right() < at.right());
    QVERIFY(sheet->grab().toImage().copy(at) != without.copy(at));
    QCOMPARE(sheet->mark(2)->palette().color(QPalette::WindowText),
             sheet->palette().color(QPalette::WindowText));
    // A changed value changes its mark; the option off takes them all away.
    sheet->box(2)->setText("50");
    QVERIFY(!sheet->mark(2)->isVisibleTo(sheet));
    sheet->box(4)->setText("20");
    QCOMPARE(sheet->mark(4)->text(), QStringLiteral("H"));
    option->click();
    for (int number = 2; number <= 63; ++number)
        QVERIFY(!sheet->mark(number)->isVisibleTo(sheet));
}

// An own range of one of the 62 is printed as its range and colours its value; back to the
// standard, the sheet's own range text and colours return.
void TestPrinting::ownRangeFillsRangesAndColours()
{
    preview();
    ResultSheet* sheet = forms().find<ResultSheet>();
    const QString standard = sheet->rangeLabel(2)->text();
    QCOMPARE(standard, TestCatalogue::byNumber(1)->range());
    QString error;
    QVERIFY2(analytes().setOwnRange(QStringLiteral("wbc"),
                                    labRange(QStringLiteral("35"), QStringLiteral("90")), &error),
             qPrintable(error));
    const RangeInUse own = analytes().rangeFor(QStringLiteral("wbc"), analytes().sex());
    QCOMPARE(own.source, RangeInUse::Source::Own);
    QCOMPARE(sheet->rangeLabel(2)->text(), own.text);
    QVERIFY(own.text != standard);
    QCOMPARE(sheet->rangeLabel(3)->text(), TestCatalogue::byNumber(2)->range());
    sheet->box(2)->setText(QStringLiteral("85")); // red by the standard, within the own range
    sheet->box(3)->setText(QStringLiteral("430"));
    QTest::mouseClick(panelButton("Command3"), Qt::LeftButton);
    QCOMPARE(textColour(sheet->box(2)), kBlack);
    QCOMPARE(textColour(sheet->box(3)), kBlue);
    sheet->box(2)->setText(QStringLiteral("30"));
    forms().find<PrintPanel>()->findChild<QCheckBox*>("chkMarks")->click();
    QCOMPARE(sheet->mark(2)->text(), QStringLiteral("L"));
    // Back to the standard while coloured: the range text and the colour follow at once.
    sheet->box(2)->setText(QStringLiteral("85"));
    QVERIFY(analytes().setOwnRange(QStringLiteral("wbc"), std::nullopt, &error));
    QCOMPARE(sheet->rangeLabel(2)->text(), standard);
    QCOMPARE(textColour(sheet->box(2)), kRed);
    QCOMPARE(sheet->mark(2)->text(), QStringLiteral("H"));
}

// Added analytes without a value in the record (or hidden ones) leave the sheet as it was: one
// page, drawn exactly as before.
void TestPrinting::sheetWithoutAddedValuesIsUnchanged()
{
    preview();
    ResultSheet* sheet = forms().find<ResultSheet>();
    const QImage before = sheet->grab().toImage();
    const QStringList codes = addAnalytes(3);
    QCOMPARE(codes.size(), 3);
    QString error;
    QVERIFY(analytes().setHidden(codes.at(2), true, &error));
    QVERIFY(analytes().setOwnRange(codes.at(0), labRange(QStringLiteral("1"), QString()), &error));
    sheet->setAddedValues({{codes.at(0), QString()},
                           {codes.at(1), QStringLiteral("  ")},
                           {codes.at(2), QStringLiteral("5")}});
    QCOMPARE(sheet->printedPages(), (QList<QWidget*>{sheet}));
    QCOMPARE(sheet->grab().toImage(), before);
    const QString pdf = m_dir->file("one.pdf");
    QVERIFY(saveAsPdf(sheet, pdf, &error));
    QCOMPARE(test::rasterise(pdf).pages, 1);
}

void TestPrinting::addedValuesFollowOnPages_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("pages");
    QTest::newRow("one") << 1 << 2;
    QTest::newRow("forty") << 40 << 2;
    QTest::newRow("more than a page holds") << 70 << 3;
}

// Added analytes with a value follow the 62 on pages of their own: caption, value, unit and range
// in use, coloured like the 62, printed one page after the other, nothing past the frame.
void TestPrinting::addedValuesFollowOnPages()
{
    QFETCH(int, added);
    QFETCH(int, pages);
    preview();
    ResultSheet* sheet = forms().find<ResultSheet>();
    const QStringList codes = addAnalytes(added);
    QCOMPARE(codes.size(), added);
    QString error;
    QVERIFY(analytes().setOwnRange(codes.last(), labRange(QStringLiteral("1"), QStringLiteral("9")),
                                   &error));
    QHash<QString, QString> values;
    for (const QString& code : codes)
        values.insert(code, QStringLiteral("12"));
    sheet->setAddedValues(values);
    const QList<QWidget*> printed = sheet->printedPages();
    QCOMPARE(printed.size(), pages);
    // The sheet keeps its print date above the frame; the pages of added values draw in theirs.
    for (QWidget* page : printed.mid(1))
        QCOMPARE(pixelsOutsideFrame(page), 0);
    // Every added value is on a page once, named by its caption, with its unit and range.
    const Analyte& last = *analytes().byCode(codes.last());
    QWidget* lastPage = printed.last();
    auto* box = lastPage->findChild<QLineEdit*>(QStringLiteral("Value_%1").arg(last.code));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("12"));
    QCOMPARE(box->accessibleName(), last.caption);
    QCOMPARE(lastPage->findChild<QLabel*>(QStringLiteral("Range_%1").arg(last.code))->text(),
             analytes().rangeFor(last, analytes().sex()).text);
    QCOMPARE(lastPage->findChild<QLabel*>(QStringLiteral("Unit_%1").arg(last.code))->text(),
             QStringLiteral("mg/dL"));
    int boxes = 0;
    for (QWidget* page : printed.mid(1))
        boxes += static_cast<int>(page->findChildren<QLineEdit*>().size());
    QCOMPARE(boxes, added);
    // Coloured with the 62: above the own range is red; an analyte without a range keeps black.
    QTest::mouseClick(panelButton("Command3"), Qt::LeftButton);
    QCOMPARE(textColour(box), kRed);
    const QString pdf = m_dir->file("pages.pdf");
    QVERIFY2(saveAsPdf(sheet, pdf, &error), qPrintable(error));
    QCOMPARE(test::rasterise(pdf).pages, pages);
}

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
