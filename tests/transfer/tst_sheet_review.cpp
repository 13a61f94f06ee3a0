// SPDX-License-Identifier: GPL-3.0-or-later
// "結果票の読み込み": the rows of a reading as the user sees them, the page's frames, and what
// "この内容で追加" stores, asks and refuses.

#include "support/test_support.h"
#include "support/window_fixture.h"

#include "app/message_box.h"
#include "app/screen_fit.h"
#include "app/value_colours.h"
#include "store/analyte_catalogue.h"
#include "store/database_file.h"
#include "transfer/data_actions.h"
#include "transfer/sheet_import.h"
#include "transfer/sheet_review_window.h"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace talvane;
using namespace talvane::transfer;
using reading::ReadValue;
using reading::SheetReading;

namespace {

// Opens the file of the current directory once, so that the catalogue reads it.
void loadCatalogue()
{
    DatabaseFile::Handle handle = DatabaseFile::acquire();
    QVERIFY2(handle.error.isEmpty(), qPrintable(handle.error));
    handle.db = QSqlDatabase();
    DatabaseFile::release(handle.path);
}

ReadValue readValue(const char* code, const char* value, const char* range, int page, int top)
{
    ReadValue read;
    read.code = QString::fromLatin1(code);
    read.printedName = read.code.toUpper();
    read.value = QString::fromUtf8(value);
    read.rangeText = QString::fromUtf8(range);
    read.rangeLow = read.rangeText.section(QStringLiteral(" - "), 0, 0);
    read.rangeHigh = read.rangeText.section(QStringLiteral(" - "), 1, 1);
    read.page = page;
    read.valueBox = QRectF(200, top, 60, 20);
    read.rowBox = QRectF(20, top, 400, 20);
    return read;
}

// A sheet of two pages: WBC (sure) and AST (unsure) on the first, HDL-C (added to the database)
// and HbA1c (shipped, not added) on the second.
SheetReading twoPageReading()
{
    SheetReading sheet;
    for (int page = 0; page < 2; ++page) {
        QImage image(500, 700, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        sheet.pages << image;
    }
    sheet.pageCount = 2;
    sheet.date = QDate(2025, 10, 3);
    sheet.values << readValue("wbc", "5.6", "3.3 - 8.6", 0, 100);
    ReadValue ast = readValue("ast", "24", "13 - 30", 0, 600);
    ast.unsure = true;
    ast.reason = QStringLiteral("文字の読み取りが不確か");
    sheet.values << ast;
    sheet.values << readValue("hdl-c", "62", "", 1, 100);
    sheet.values << readValue("hba1c", "5.4", "", 1, 140);
    return sheet;
}

} // namespace

class TestSheetReview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_fixture.initTestCase(); }
    void init();
    void cleanup();

    void tableShowsRowsAndUnsureOnes_data();
    void tableShowsRowsAndUnsureOnes();
    void rowsAndFramesSelectEachOther();
    void fitsSmallScreen();
    void storesOneCorrectedRecord_data();
    void storesOneCorrectedRecord();
    void cancelStoresNothing_data();
    void cancelStoresNothing();
    void sameRecordStoredAlready_data();
    void sameRecordStoredAlready();
    void printedRangesOffered_data();
    void printedRangesOffered();
    void refusedWithNothingStored_data();
    void refusedWithNothingStored();
    void failedInsertTakesBackAddedAnalyte();
    void commandEndsBeforeReview_data();
    void commandEndsBeforeReview();

private:
    SheetReviewWindow* open(SheetReading sheet = twoPageReading());
    QTableWidget* table() const { return m_window->findChild<QTableWidget*>("SheetValues"); }
    QLineEdit* dateBox() const { return m_window->findChild<QLineEdit*>("SheetDate"); }
    void press(const char* button) const
    {
        QTest::mouseClick(m_window->findChild<QPushButton*>(button), Qt::LeftButton);
    }
    // Chooses a row's analyte in the combo of its "項目" cell, as the user does.
    void chooseAnalyte(int row, const QString& code) const;
    static QStringList storedRows(const QString& columns);

    test::WindowFixture m_fixture;
    std::unique_ptr<SheetReviewWindow> m_window;
    QPalette m_palette;
};

void TestSheetReview::init()
{
    m_fixture.init();
    m_palette = QApplication::palette();
    test::makeDatabase(m_fixture.dir->path());
    loadCatalogue();
    QString error;
    QVERIFY2(
        analytes().add(
            NewAnalyte{
                QStringLiteral("hdl-c"), QStringLiteral("HDL-C"), {}, QStringLiteral("mg/dL"), 0},
            &error),
        qPrintable(error));
}

void TestSheetReview::cleanup()
{
    m_window.reset();
    QApplication::setPalette(m_palette);
    m_fixture.cleanup();
}

SheetReviewWindow* TestSheetReview::open(SheetReading sheet)
{
    m_window = std::make_unique<SheetReviewWindow>(std::move(sheet));
    m_window->show();
    return m_window.get();
}

void TestSheetReview::chooseAnalyte(int row, const QString& code) const
{
    QTableWidget* values = table();
    QTableWidgetItem* item = values->item(row, SheetReviewWindow::AnalyteColumn);
    values->editItem(item);
    auto* choice = qobject_cast<QComboBox*>(values->indexWidget(values->indexFromItem(item)));
    QVERIFY(choice);
    const int index = choice->findData(code);
    QVERIFY(index >= 0);
    choice->setCurrentIndex(index);
    emit choice->activated(index);
    QTRY_COMPARE(values->item(row, SheetReviewWindow::AnalyteColumn)
                     ->data(SheetReviewWindow::kCodeRole)
                     .toString(),
                 code);
}

// The stored records, each as the values of `columns` joined by "|", NULL as "-".
QStringList TestSheetReview::storedRows(const QString& columns)
{
    QStringList parts;
    for (const QString& column : columns.split(u','))
        parts << QStringLiteral("ifnull(\"%1\", '-')").arg(column);
    return test::queryColumn(QStringLiteral("SELECT %1 FROM Blood ORDER BY rowid")
                                 .arg(parts.join(QStringLiteral("||'|'||"))));
}

void TestSheetReview::tableShowsRowsAndUnsureOnes_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light palette") << false;
    QTest::newRow("dark palette") << true;
}

// Every row with its texts; the unsure one told by "要確認" with its reason for the eye and the
// screen reader, and by a background that keeps the text readable; the shipped analyte the
// database lacks marked, and the line that says what its check box does.
void TestSheetReview::tableShowsRowsAndUnsureOnes()
{
    QFETCH(bool, dark);
    if (dark) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Base, QColor(30, 30, 30));
        palette.setColor(QPalette::Text, QColor(230, 230, 230));
        QApplication::setPalette(palette);
    }
    open();
    QTableWidget* values = table();
    QStringList rows;
    for (int row = 0; row < values->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < values->columnCount(); ++column)
            cells << values->item(row, column)->text();
        rows << cells.join(u'|');
    }
    QCOMPARE(rows, (QStringList{"WBC|5.6||3.3 - 8.6|確か", "AST|24||13 - 30|要確認",
                                "HDL-C|62|||確か", "HbA1c（未登録）|5.4|||確か"}));
    QTableWidgetItem* unsure = values->item(1, SheetReviewWindow::CertaintyColumn);
    QVERIFY(unsure->toolTip().contains("文字の読み取りが不確か"));
    QCOMPARE(unsure->data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("文字の読み取りが不確か"));
    const QColor base = values->palette().color(QPalette::Base);
    const QColor background = unsure->background().color();
    QVERIFY(unsure->background().style() != Qt::NoBrush && background != base);
    QVERIFY(contrastRatio(background, values->palette().color(QPalette::Text)) >= 4.5);
    QCOMPARE(values->item(0, SheetReviewWindow::CertaintyColumn)->background().style(),
             Qt::NoBrush);
    QVERIFY(m_window->findChild<QLabel*>("MissingNote")->isVisible());
    QCOMPARE(dateBox()->text(), QStringLiteral("2025/10/03"));
    QCOMPARE(dateBox()->accessibleName(), QStringLiteral("検査日"));
    QVERIFY(!m_window->findChild<QLabel*>("SheetDateUnsure"));

    // Once the row names an added analyte, nothing is marked missing any more.
    chooseAnalyte(3, QStringLiteral("ldl-c"));
    QCOMPARE(values->item(3, 0)->text(), QStringLiteral("LDL-C（未登録）"));
    chooseAnalyte(3, QStringLiteral("hb"));
    QCOMPARE(values->item(3, 0)->text(), QStringLiteral("HB"));
    QVERIFY(!m_window->findChild<QLabel*>("MissingNote")->isVisible());
}

// Selecting a row shows its frame (on its own page) standing out; clicking a frame selects its
// row.
void TestSheetReview::rowsAndFramesSelectEachOther()
{
    SheetReading sheet = twoPageReading();
    sheet.dateUnsure = true;
    open(std::move(sheet));
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(m_window->findChild<QLabel*>("SheetDateUnsure")); // the date is marked too
    QTableWidget* values = table();
    QCOMPARE(m_window->shownPage(), 0);
    QVERIFY(m_window->frameOf(0) && m_window->frameOf(1) && !m_window->frameOf(2));

    values->setCurrentCell(3, SheetReviewWindow::ValueColumn);
    QCOMPARE(m_window->shownPage(), 1);
    QVERIFY(m_window->frameStandsOut(3));
    QVERIFY(!m_window->frameStandsOut(2));
    QCOMPARE(m_window->findChild<QComboBox*>("SheetPages")->currentIndex(), 1);

    values->setCurrentCell(1, SheetReviewWindow::ValueColumn);
    QCOMPARE(m_window->shownPage(), 0);
    QVERIFY(m_window->frameStandsOut(1) && !m_window->frameStandsOut(0));
    auto* view = m_window->findChild<QGraphicsView*>("SheetPage");
    // The frame of the selected row was scrolled into view.
    QVERIFY(view->viewport()->rect().intersects(
        view->mapFromScene(m_window->frameOf(1)->rect()).boundingRect()));

    // A click on the first row's frame selects that row.
    view->ensureVisible(m_window->frameOf(0));
    const QPoint at = view->mapFromScene(m_window->frameOf(0)->rect().center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(values->currentRow(), 0);
    QVERIFY(m_window->frameStandsOut(0) && !m_window->frameStandsOut(1));
}

// 1366 × 768 at 150 %, less a panel: the window is made smaller, with its frame inside the room,
// and never smaller than its content needs.
void TestSheetReview::fitsSmallScreen()
{
    open();
    const QRect available(0, 0, 1366 * 2 / 3, 768 * 2 / 3 - 30);
    fitIntoScreen(m_window.get(), available);
    const QRect frame = m_window->geometry().marginsAdded(frameMarginsOf(m_window.get()));
    QVERIFY2(frame.width() <= available.width() && frame.height() <= available.height(),
             qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
    const QSize needed = m_window->minimumSizeHint();
    QVERIFY(m_window->width() >= needed.width() && m_window->height() >= needed.height());
}

void TestSheetReview::storesOneCorrectedRecord_data()
{
    QTest::addColumn<bool>("takeMissing");
    QTest::newRow("missing analyte checked: added") << true;
    QTest::newRow("missing analyte unchecked: skipped") << false;
}

// One record with the corrected date and value, a value of the 62 and of an added analyte; the
// shipped analyte the database lacks is added and its value taken only when its row is checked.
void TestSheetReview::storesOneCorrectedRecord()
{
    QFETCH(bool, takeMissing);
    open();
    QTableWidget* values = table();
    dateBox()->setText(QStringLiteral("2025/10/04"));
    values->item(0, SheetReviewWindow::ValueColumn)->setText(QStringLiteral("6.1"));
    values->item(1, SheetReviewWindow::AnalyteColumn)->setCheckState(Qt::Unchecked);
    if (!takeMissing)
        values->item(3, SheetReviewWindow::AnalyteColumn)->setCheckState(Qt::Unchecked);
    m_fixture.answer = MessageAnswer::Cancel; // no printed range taken
    press("AcceptButton");
    QCOMPARE(m_window->result(), static_cast<int>(QDialog::Accepted));
    QVERIFY(m_window->addedRowId().has_value());
    QCOMPARE(analytes().byCode(QStringLiteral("hba1c")) != nullptr, takeMissing);
    const QString columns = takeMissing ? QStringLiteral("date,wbc,ast,hdl-c,hba1c")
                                        : QStringLiteral("date,wbc,ast,hdl-c");
    QCOMPARE(storedRows(columns),
             QStringList{takeMissing ? "2025/10/04|6.1|-|62|5.4" : "2025/10/04|6.1|-|62"});
}

void TestSheetReview::cancelStoresNothing_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("キャンセル") << false;
    QTest::newRow("close box") << true;
}

void TestSheetReview::cancelStoresNothing()
{
    QFETCH(bool, closeBox);
    open();
    if (closeBox)
        m_window->close();
    else
        press("CancelButton");
    QCOMPARE(m_window->result(), static_cast<int>(QDialog::Rejected));
    QVERIFY(!m_window->isVisible());
    QCOMPARE(storedRows(QStringLiteral("date")), QStringList());
    QVERIFY(!analytes().byCode(QStringLiteral("hba1c")));
    QVERIFY(m_fixture.messages.isEmpty());
}

void TestSheetReview::sameRecordStoredAlready_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("stillOpen");
    QTest::newRow("読み込む") << 1 << 2 << false;
    QTest::newRow("読み込まない") << 0 << 1 << false;
    QTest::newRow("中止") << 2 << 1 << true;
}

// The question of the CSV import when the same date and values are stored already, asked only
// then: a different value is another record.
void TestSheetReview::sameRecordStoredAlready()
{
    QFETCH(int, choice);
    QFETCH(int, records);
    QFETCH(bool, stillOpen);
    test::execSql({"INSERT INTO Blood (date, wbc, ast, \"hdl-c\") VALUES ('2025/10/03', '5.6', "
                   "'24', '62')",
                   "INSERT INTO Blood (date, wbc) VALUES ('2025/10/03', '5.7')"});
    SheetReading sheet = twoPageReading();
    sheet.values.removeLast(); // HbA1c: a column the database lacks is never the same
    QStringList asked;
    QStringList offered;
    setChoiceHook([&](const QString& text, const QStringList& buttons) {
        asked << text;
        offered = buttons;
        return choice;
    });
    m_fixture.answer = MessageAnswer::Cancel;
    open(std::move(sheet));
    press("AcceptButton");
    QCOMPARE(asked.size(), 1);
    QCOMPARE(offered, (QStringList{"読み込まない", "読み込む", "中止"}));
    QVERIFY2(asked.first().contains("2025/10/03") && asked.first().contains("同じ値"),
             qPrintable(asked.first()));
    QCOMPARE(storedRows(QStringLiteral("date")).size(), records + 1);
    QCOMPARE(m_window->isVisible(), stillOpen);

    // Another value: not the same record, no question.
    if (stillOpen) {
        table()->item(0, SheetReviewWindow::ValueColumn)->setText(QStringLiteral("5.8"));
        press("AcceptButton");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(storedRows(QStringLiteral("date")).size(), 3);
    }
}

void TestSheetReview::printedRangesOffered_data()
{
    QTest::addColumn<bool>("take");
    QTest::newRow("taken") << true;
    QTest::newRow("not taken") << false;
}

// After the record is stored, the printed ranges that differ from the ones in use are offered
// once, one per line; a range already in use and a row left out are not.
void TestSheetReview::printedRangesOffered()
{
    QFETCH(bool, take);
    QString error;
    OwnRange same;
    same.limits = RangeLimits{QStringLiteral("13"), QStringLiteral("30")};
    QVERIFY2(analytes().setOwnRange(QStringLiteral("ast"), same, &error), qPrintable(error));
    SheetReading sheet = twoPageReading();
    sheet.values[2].rangeText = QStringLiteral("40 - 90");
    sheet.values[2].rangeLow = QStringLiteral("40");
    sheet.values[2].rangeHigh = QStringLiteral("90");
    open(std::move(sheet));
    table()->item(3, SheetReviewWindow::AnalyteColumn)->setCheckState(Qt::Unchecked);
    table()->item(2, SheetReviewWindow::RangeColumn)->setText(QStringLiteral("４０ - ９５"));
    m_fixture.answer = take ? MessageAnswer::Ok : MessageAnswer::Cancel;
    press("AcceptButton");
    QCOMPARE(m_fixture.messages.size(), 1);
    const QString text = m_fixture.messages.first().text;
    QVERIFY2(text.contains("\nWBC 3.3 - 8.6\nHDL-C 40 - 95\n") && !text.contains("AST"),
             qPrintable(text));
    QCOMPARE(storedRows(QStringLiteral("date")).size(), 1);
    const std::optional<OwnRange> wbc = analytes().ownRange(QStringLiteral("wbc"));
    QCOMPARE(wbc.has_value(), take);
    if (wbc)
        QCOMPARE(wbc->limits, (RangeLimits{QStringLiteral("3.3"), QStringLiteral("8.6")}));
    if (take)
        QCOMPARE(analytes().ownRange(QStringLiteral("hdl-c"))->limits,
                 (RangeLimits{QStringLiteral("40"), QStringLiteral("95")}));
}

void TestSheetReview::refusedWithNothingStored_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such day") << "2025/02/30" << -1 << ""
                                 << ""
                                 << "正しい日付ではありません";
    QTest::newRow("no date") << "" << -1 << ""
                             << ""
                             << "正しい日付ではありません";
    QTest::newRow("not a date") << "2025年10月3日" << -1 << ""
                                << ""
                                << "yyyy/MM/dd";
    QTest::newRow("one analyte twice") << "2025/10/03" << 3 << "wbc"
                                       << ""
                                       << "「WBC」が 1 行目と 4 行目の二つにあります";
    QTest::newRow("empty value") << "2025/10/03" << 0 << ""
                                 << " "
                                 << "「WBC」の値が空です";
    QTest::newRow("value too long") << "2025/10/03" << 0 << "" << QString(101, u'9')
                                    << "「WBC」の値が長すぎます（100 文字まで）";
}

// A bad date, two rows of one analyte or a bad value: a clear message, nothing stored, no
// analyte added, the window still open for correcting.
void TestSheetReview::refusedWithNothingStored()
{
    QFETCH(QString, date);
    QFETCH(int, row);
    QFETCH(QString, code);
    QFETCH(QString, value);
    QFETCH(QString, message);
    open();
    dateBox()->setText(date);
    if (row >= 0 && !code.isEmpty())
        chooseAnalyte(row, code);
    if (row >= 0 && !value.isEmpty())
        table()->item(row, SheetReviewWindow::ValueColumn)->setText(value);
    press("AcceptButton");
    QCOMPARE(m_fixture.messages.size(), 1);
    QVERIFY2(m_fixture.messages.first().text.contains(message) &&
                 m_fixture.messages.first().text.endsWith("記録は追加していません。"),
             qPrintable(m_fixture.messages.first().text));
    QVERIFY(m_window->isVisible());
    QCOMPARE(storedRows(QStringLiteral("date")), QStringList());
    QVERIFY(!analytes().byCode(QStringLiteral("hba1c")));
}

// A record the file refuses: the analyte added for it is taken back, nothing stays half-stored.
void TestSheetReview::failedInsertTakesBackAddedAnalyte()
{
    test::execSql({"CREATE TRIGGER refuse BEFORE INSERT ON Blood BEGIN "
                   "SELECT RAISE(ABORT, 'refused by test'); END"});
    open();
    press("AcceptButton");
    QCOMPARE(m_fixture.messages.size(), 1);
    QVERIFY2(m_fixture.messages.first().text.startsWith("記録を追加できませんでした。") &&
                 m_fixture.messages.first().text.contains("refused by test"),
             qPrintable(m_fixture.messages.first().text));
    QVERIFY(m_window->isVisible());
    QVERIFY(!analytes().byCode(QStringLiteral("hba1c")));
    QVERIFY(!test::queryColumn("SELECT name FROM pragma_table_info('Blood')").contains("hba1c"));
    QCOMPARE(storedRows(QStringLiteral("date")), QStringList());
}

void TestSheetReview::commandEndsBeforeReview_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("no file chosen") << ""
                                    << "";
    QTest::newRow("a file that cannot be read") << "missing.pdf"
                                                << "missing.pdf";
}

// The command stops quietly when no file is chosen, and with the reader's message when the file
// cannot be read; no review window opens and nothing is stored.
void TestSheetReview::commandEndsBeforeReview()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    int asked = 0;
    setOpenFileHook([&](const QString&) {
        ++asked;
        return file.isEmpty() ? QString() : m_fixture.dir->file(file);
    });
    QVERIFY(!askAndReadSheet(nullptr));
    QCOMPARE(asked, 1);
    QCOMPARE(m_fixture.messages.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(m_fixture.messages.first().title, QStringLiteral("結果票から読み込む"));
        QVERIFY2(m_fixture.messages.first().text.contains(message),
                 qPrintable(m_fixture.messages.first().text));
    }
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(storedRows(QStringLiteral("date")), QStringList());
}

QTEST_MAIN(TestSheetReview)
#include "tst_sheet_review.moc"
