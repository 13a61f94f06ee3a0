// SPDX-License-Identifier: GPL-3.0-or-later
// The window "項目と基準範囲", its two dialogs, and the catalogue of added analytes and own ranges
// behind them, checked in the file afterwards.

#include "support/test_support.h"
#include "support/window_fixture.h"

#include "analytes/analyte_dialogs.h"
#include "analytes/analytes_window.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "main_window/main_record_window.h"
#include "store/analyte_catalogue.h"
#include "store/database_file.h"
#include "store/shipped_analytes.h"
#include "store/threshold_table.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

using namespace talvane;

namespace {

// Opens the file of the current directory once, so that the catalogue reads it.
void loadCatalogue()
{
    DatabaseFile::Handle handle = DatabaseFile::acquire();
    QVERIFY2(handle.error.isEmpty(), qPrintable(handle.error));
    handle.db = QSqlDatabase();
    DatabaseFile::release(handle.path);
}

QTreeWidget* tableOf(QWidget* window)
{
    return window->findChild<QTreeWidget*>(QStringLiteral("AnalyteTable"));
}

// The table's rows as "caption|name|unit|range|source".
QStringList rowsOf(QWidget* window)
{
    QStringList rows;
    QTreeWidget* table = tableOf(window);
    for (int row = 0; row < table->topLevelItemCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << table->topLevelItem(row)->text(column);
        rows << cells.join(u'|');
    }
    return rows;
}

QTreeWidgetItem* rowWithCaption(QTreeWidget* table, const QString& caption)
{
    for (int row = 0; row < table->topLevelItemCount(); ++row) {
        if (table->topLevelItem(row)->text(0) == caption)
            return table->topLevelItem(row);
    }
    return nullptr;
}

// Clicks a row as the user does: scrolled into view, then clicked.
void clickRow(QTreeWidget* table, const QString& caption)
{
    QTreeWidgetItem* item = rowWithCaption(table, caption);
    QVERIFY2(item, qPrintable(caption));
    table->scrollToItem(item);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(item).center());
    QCOMPARE(table->currentItem(), item);
}

QPushButton* button(QWidget* window, const char* name)
{
    auto* found = window->findChild<QPushButton*>(QLatin1String(name));
    if (!found)
        qFatal("no button %s", name);
    return found;
}

void click(QWidget* window, const char* name)
{
    QPushButton* pressed = button(window, name);
    QVERIFY2(pressed->isEnabled(), name);
    QTest::mouseClick(pressed, Qt::LeftButton);
}

// Replaces a box's text by typing: ASCII by keys, anything else committed as an input method
// does for Japanese text.
void typeInto(QWidget* dialog, const char* name, const QString& text)
{
    auto* box = dialog->findChild<QLineEdit*>(QLatin1String(name));
    QVERIFY2(box, name);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(box, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(box, &commit);
        }
    }
    QCOMPARE(box->text(), text);
}

QStringList bloodColumns()
{
    return test::queryColumn(QStringLiteral("PRAGMA table_info(Blood)"), 1);
}

QStringList storedAnalytes()
{
    return test::queryColumn(QStringLiteral(
        "SELECT code || '|' || caption || '|' || name || '|' || unit || '|' || decimals || '|' "
        "|| hidden FROM analytes ORDER BY position"));
}

QStringList storedRanges()
{
    return test::queryColumn(
        QStringLiteral("SELECT code || '|' || ifnull(low, '') || '|' || ifnull(high, '') || '|' || "
                       "by_sex || '|' || ifnull(low_female, '') || '|' || ifnull(high_female, '') "
                       "FROM analyte_ranges ORDER BY code"));
}

NewAnalyte ownAnalyte(const QString& caption)
{
    return NewAnalyte{{}, caption, QStringLiteral("名前"), QStringLiteral("U/L"), 0};
}

} // namespace

class TestAnalytes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuOpensOneWindowOfEveryAnalyte();
    void addsShippedAndOwnAnalytes();
    void badNewAnalyteIsRefused_data();
    void badNewAnalyteIsRefused();
    void ownRangeSetAndBackToStandard();
    void rangeBySexInDialogAndTable();
    void badRangeIsRefused_data();
    void badRangeIsRefused();
    void addedAnalytesRenamedHiddenMovedRemoved();
    void removalRefusedWhileValuesAreStored();
    void fixedAnalytesRefuseChanges();
    void rangeBySexFollowsRegisteredSex();
    void fiveHundredAddedAtMost();
    void versionOneFileUpgradedWithCopy();

private:
    AnalytesWindow* openWindow();
    void add(const NewAnalyte& analyte);

    test::WindowFixture m_fixture;
    QList<MessageRecord>& m_messages = m_fixture.messages;
};

void TestAnalytes::initTestCase()
{
    m_fixture.initTestCase();
}

void TestAnalytes::init()
{
    m_fixture.init();
    test::makeDatabase(m_fixture.dir->path(), {{{"date", "2024/01/01"}}});
    loadCatalogue();
}

void TestAnalytes::cleanup()
{
    m_fixture.cleanup();
}

AnalytesWindow* TestAnalytes::openWindow()
{
    AnalytesWindow* window = forms().show<AnalytesWindow>();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("the analytes window was not exposed");
    return window;
}

void TestAnalytes::add(const NewAnalyte& analyte)
{
    QString error;
    QVERIFY2(analytes().add(analyte, &error), qPrintable(error));
}

// Opened from "データ" of the main window, once however often it is asked for: a row per
// analyte of the 62 with its program range, and the buttons of added analytes disabled.
void TestAnalytes::menuOpensOneWindowOfEveryAnalyte()
{
    auto* main = forms().show<MainRecordWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QAction* item = main->findChild<QAction*>(QStringLiteral("mnuAnalytes"));
    QVERIFY(item && item->isEnabled());
    QCOMPARE(item->text(), QStringLiteral("項目と基準範囲..."));
    QVERIFY(main->findChild<QMenu*>(QStringLiteral("mnuData"))->actions().contains(item));
    item->trigger();
    AnalytesWindow* window = forms().find<AnalytesWindow>();
    QVERIFY(window && window->isVisible());
    item->trigger();
    QCOMPARE(forms().find<AnalytesWindow>(), window);
    QCOMPARE(window->windowTitle(), QStringLiteral("項目と基準範囲"));

    QTreeWidget* table = tableOf(window);
    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column)
        headers << table->headerItem()->text(column);
    QCOMPARE(headers, (QStringList{"項目", "名前", "単位", "基準範囲", "基準範囲の出典"}));
    const QStringList rows = rowsOf(window);
    QCOMPARE(rows.size(), analytes().all().size());
    QCOMPARE(rows.first(), QStringLiteral("WBC|白血球|×10²/µL|43.0 - 80.0|標準"));
    QVERIFY(window->findChild<QLabel*>(QStringLiteral("CitationNote"))
                ->text()
                .contains(jcclsCitation()));

    for (const char* name : {"AddButton", "CloseButton"})
        QVERIFY(button(window, name)->isEnabled());
    for (const char* name : {"RangeButton", "ResetButton", "RenameButton", "HideButton"})
        QVERIFY2(!button(window, name)->isEnabled(), name);
    clickRow(table, QStringLiteral("WBC"));
    QVERIFY(button(window, "RangeButton")->isEnabled());
    for (const char* name :
         {"ResetButton", "RenameButton", "HideButton", "UpButton", "DownButton", "RemoveButton"})
        QVERIFY2(!button(window, name)->isEnabled(), name);
    QCOMPARE(button(window, "HideButton")->accessibleName(), QStringLiteral("隠す"));

    click(window, "CloseButton");
    QTRY_VERIFY(!forms().find<AnalytesWindow>());
}

// A shipped analyte picked from the list keeps its code and common range; one typed in gets a
// code of the user's. Each becomes a column of Blood and a row after the 62.
void TestAnalytes::addsShippedAndOwnAnalytes()
{
    // A shipped analyte with a common range by sex, whatever the shipped list holds.
    const auto& items = ShippedAnalytes::items();
    const auto found = std::ranges::find_if(items, [](const ShippedAnalyte& item) {
        return item.jccls.low && item.jccls.high && item.jccls.lowFemale && item.jccls.highFemale;
    });
    QVERIFY(found != items.end());
    const ShippedAnalyte& shipped = *found;
    const QString caption = QString::fromUtf8(shipped.caption);
    const QString name = QString::fromUtf8(shipped.name);
    const QString unit = QString::fromUtf8(shipped.unit);

    AnalytesWindow* window = openWindow();
    const qsizetype fixedRows = rowsOf(window).size();
    click(window, "AddButton");
    auto* dialog = window->findChild<AddAnalyteDialog*>(QStringLiteral("AddAnalyteDialog"));
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("項目を追加"));
    auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("ShippedList"));
    QCOMPARE(list->topLevelItemCount(), qsizetype(items.size()));
    QTreeWidgetItem* item = rowWithCaption(list, caption);
    QVERIFY(item);
    QCOMPARE(item->data(0, Qt::AccessibleTextRole).toString(), caption);
    QCOMPARE(item->text(1), name);
    clickRow(list, caption);
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("CaptionBox"))->text(), caption);
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("UnitBox"))->text(), unit);
    QCOMPARE(dialog->findChild<QSpinBox*>(QStringLiteral("DecimalsBox"))->value(),
             shipped.decimals);
    click(dialog, "AcceptButton");
    QTRY_VERIFY(!window->findChild<AddAnalyteDialog*>());

    click(window, "AddButton");
    dialog = window->findChild<AddAnalyteDialog*>();
    list = dialog->findChild<QTreeWidget*>(QStringLiteral("ShippedList"));
    QVERIFY(!rowWithCaption(list, caption)); // added already
    typeInto(dialog, "CaptionBox", QStringLiteral("CK-MB"));
    typeInto(dialog, "NameBox", QStringLiteral("CK-MB分画"));
    typeInto(dialog, "UnitBox", QStringLiteral("ng/mL"));
    auto* decimals = dialog->findChild<QSpinBox*>(QStringLiteral("DecimalsBox"));
    QCOMPARE(decimals->accessibleName(), QStringLiteral("小数点以下の桁数"));
    QCOMPARE(decimals->maximum(), AnalyteCatalogue::kMaxDecimals);
    decimals->setValue(2);
    click(dialog, "AcceptButton");
    QTRY_VERIFY(!window->findChild<AddAnalyteDialog*>());
    QVERIFY(m_messages.isEmpty());

    const QStringList rows = rowsOf(window);
    QCOMPARE(rows.size(), fixedRows + 2);
    QCOMPARE(rows.at(fixedRows),
             QStringLiteral("%1|%2|%3|男 %4 - %5 / 女 %6 - %7|%8")
                 .arg(caption, name, unit, QString::fromUtf8(shipped.jccls.low),
                      QString::fromUtf8(shipped.jccls.high),
                      QString::fromUtf8(shipped.jccls.lowFemale),
                      QString::fromUtf8(shipped.jccls.highFemale), jcclsCitation()));
    QCOMPARE(rows.at(fixedRows + 1), QStringLiteral("CK-MB|CK-MB分画|ng/mL||なし"));
    const QString code = QString::fromUtf8(shipped.code);
    QCOMPARE(bloodColumns().mid(fixedRows + 1), (QStringList{code, "user-1"}));

    // Only a caption typed: name and unit stay empty.
    click(window, "AddButton");
    dialog = window->findChild<AddAnalyteDialog*>();
    typeInto(dialog, "CaptionBox", QStringLiteral("Bare"));
    click(dialog, "AcceptButton");
    QTRY_VERIFY(!window->findChild<AddAnalyteDialog*>());
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.value(0).text));
    QCOMPARE(
        storedAnalytes(),
        (QStringList{QStringList{code, caption, name, unit, QString::number(shipped.decimals), "0"}
                         .join(u'|'),
                     "user-1|CK-MB|CK-MB分画|ng/mL|2|0", "user-2|Bare|||1|0"}));
}

void TestAnalytes::badNewAnalyteIsRefused_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << ""
                           << ""
                           << "項目名を入力して下さい";
    QTest::newRow("spaces") << "   "
                            << ""
                            << "項目名を入力して下さい";
    QTest::newRow("one of the 62") << "WBC"
                                   << ""
                                   << "項目名「WBC」はすでに使われています";
    QTest::newRow("column of the 62") << "wbc"
                                      << ""
                                      << "項目名「wbc」はすでに使われています";
    QTest::newRow("date column") << "date"
                                 << ""
                                 << "項目名「date」はすでに使われています";
    QTest::newRow("added one, other width") << "ＭＹＴＥＳＴ"
                                            << ""
                                            << "項目名「ＭＹＴＥＳＴ」はすでに使われています";
    QTest::newRow("long unit") << "Other" << QString(500, u'u') << "単位は20文字以内";
    QTest::newRow("long caption") << QString(21, u'c') << ""
                                  << "項目名は20文字以内";
}

// Refused with the catalogue's message; the dialog stays open with what was typed, and neither
// the file nor the window changes.
void TestAnalytes::badNewAnalyteIsRefused()
{
    QFETCH(QString, caption);
    QFETCH(QString, unit);
    QFETCH(QString, message);
    add(ownAnalyte(QStringLiteral("MyTest")));
    AnalytesWindow* window = openWindow();
    const QStringList rows = rowsOf(window);
    const QStringList columns = bloodColumns();
    const QStringList stored = storedAnalytes();

    click(window, "AddButton");
    auto* dialog = window->findChild<AddAnalyteDialog*>();
    typeInto(dialog, "CaptionBox", caption);
    typeInto(dialog, "UnitBox", unit);
    click(dialog, "AcceptButton");
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().text.contains(message), qPrintable(m_messages.first().text));
    QCOMPARE(m_messages.first().title, QStringLiteral("項目を追加"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("CaptionBox"))->text(), caption);
    QCOMPARE(rowsOf(window), rows);
    QCOMPARE(bloodColumns(), columns);
    QCOMPARE(storedAnalytes(), stored);

    click(dialog, "CancelButton");
    QTRY_VERIFY(!window->findChild<AddAnalyteDialog*>());
    QCOMPARE(storedAnalytes(), stored);
}

// An own range of one of the 62 colours its values and shows as the user's; "標準に戻す" gives
// back the program's rule exactly.
void TestAnalytes::ownRangeSetAndBackToStandard()
{
    const Analyte* wbc = analytes().byCode(QStringLiteral("wbc"));
    const ThresholdRow& standard = *ThresholdTable::byNumber(wbc->number);
    const QStringList texts{"", "30", "43.0", "80", "90", "3.0", "9.5", "abc", "<0.1"};
    const auto coloursNow = [&texts, wbc] {
        QList<ColourDecision> list;
        for (const QString& text : texts)
            list << colourFor(analytes().rangeFor(*wbc, analytes().sex()), text);
        return list;
    };
    QList<ColourDecision> programRule;
    for (const QString& text : texts)
        programRule << ColourForText(standard, text);
    QCOMPARE(coloursNow(), programRule);

    AnalytesWindow* window = openWindow();
    QTreeWidget* table = tableOf(window);
    clickRow(table, QStringLiteral("WBC"));
    click(window, "RangeButton");
    auto* dialog = window->findChild<RangeDialog*>(QStringLiteral("RangeDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->windowTitle().contains(QStringLiteral("WBC")));
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("RangeInUse"))
                ->text()
                .contains(QStringLiteral("43.0 - 80.0")));
    QVERIFY(dialog->findChild<QLineEdit*>(QStringLiteral("LowBox"))->text().isEmpty());
    QVERIFY(!dialog->findChild<QLineEdit*>(QStringLiteral("FemaleLowBox"))->isVisible());
    typeInto(dialog, "LowBox", QStringLiteral("35"));
    typeInto(dialog, "HighBox", QStringLiteral("９０")); // full width, as typed on a Japanese IME
    click(dialog, "AcceptButton");
    QTRY_VERIFY(!window->findChild<RangeDialog*>());

    QCOMPARE(storedRanges(), QStringList{"wbc|35|90|0||"});
    QCOMPARE(rowsOf(window).first(), QStringLiteral("WBC|白血球|×10²/µL|35 - 90|利用者の設定"));
    const QList<ColourDecision> own = coloursNow();
    QCOMPARE(own.at(1), ColourDecision::Blue);  // 30 below 35
    QCOMPARE(own.at(4), ColourDecision::Black); // 90 within
    QCOMPARE(table->currentItem(), table->topLevelItem(0));
    QVERIFY(button(window, "ResetButton")->isEnabled());

    // Prefilled with the own range the next time.
    click(window, "RangeButton");
    dialog = window->findChild<RangeDialog*>();
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("HighBox"))->text(),
             QStringLiteral("90"));
    click(dialog, "CancelButton");
    QTRY_VERIFY(!window->findChild<RangeDialog*>());

    click(window, "ResetButton");
    QVERIFY(storedRanges().isEmpty());
    QCOMPARE(rowsOf(window).first(), QStringLiteral("WBC|白血球|×10²/µL|43.0 - 80.0|標準"));
    QCOMPARE(coloursNow(), programRule);
    QVERIFY(!button(window, "ResetButton")->isEnabled());
    QVERIFY(m_messages.isEmpty());
}

// "男女別に設定する" shows the women's boxes; the table shows both ranges.
void TestAnalytes::rangeBySexInDialogAndTable()
{
    add(ownAnalyte(QStringLiteral("MyTest")));
    AnalytesWindow* window = openWindow();
    clickRow(tableOf(window), QStringLiteral("MyTest"));
    click(window, "RangeButton");
    auto* dialog = window->findChild<RangeDialog*>();
    auto* bySex = dialog->findChild<QCheckBox*>(QStringLiteral("BySexBox"));
    QCOMPARE(bySex->text(), QStringLiteral("男女別に設定する"));
    auto* femaleLow = dialog->findChild<QLineEdit*>(QStringLiteral("FemaleLowBox"));
    QVERIFY(!femaleLow->isVisible());
    QTest::mouseClick(bySex, Qt::LeftButton);
    QVERIFY(femaleLow->isVisible());
    QCOMPARE(femaleLow->accessibleName(), QStringLiteral("下限（女性）"));
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("LowBox"))->accessibleName(),
             QStringLiteral("下限"));
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("MaleHint"))->isVisible());
    typeInto(dialog, "LowBox", QStringLiteral("10"));
    typeInto(dialog, "HighBox", QStringLiteral("20"));
    typeInto(dialog, "FemaleLowBox", QStringLiteral("8"));
    typeInto(dialog, "FemaleHighBox", QStringLiteral("18"));
    click(dialog, "AcceptButton");
    QTRY_VERIFY(!window->findChild<RangeDialog*>());
    QCOMPARE(storedRanges(), QStringList{"user-1|10|20|1|8|18"});
    QCOMPARE(rowsOf(window).last(),
             QStringLiteral("MyTest|名前|U/L|男 10 - 20 / 女 8 - 18|利用者の設定"));
}

void TestAnalytes::badRangeIsRefused_data()
{
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("high");
    QTest::addColumn<QString>("message");
    QTest::newRow("low above high") << "9"
                                    << "3"
                                    << "下限が上限より大きくなっています";
    QTest::newRow("not a number") << "abc"
                                  << "5"
                                  << "数値で入力して下さい";
    QTest::newRow("nothing") << ""
                             << ""
                             << "下限か上限を入力して下さい";
    QTest::newRow("very long") << QString(30, u'1') << ""
                               << "20文字以内";
}

void TestAnalytes::badRangeIsRefused()
{
    QFETCH(QString, low);
    QFETCH(QString, high);
    QFETCH(QString, message);
    AnalytesWindow* window = openWindow();
    const QStringList rows = rowsOf(window);
    clickRow(tableOf(window), QStringLiteral("RBC"));
    click(window, "RangeButton");
    auto* dialog = window->findChild<RangeDialog*>();
    typeInto(dialog, "LowBox", low);
    typeInto(dialog, "HighBox", high);
    click(dialog, "AcceptButton");
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().text.contains(message), qPrintable(m_messages.first().text));
    QVERIFY(dialog->isVisible());
    QVERIFY(storedRanges().isEmpty());
    QCOMPARE(rowsOf(window), rows);
}

// The buttons of added analytes, each checked in the file.
void TestAnalytes::addedAnalytesRenamedHiddenMovedRemoved()
{
    add(ownAnalyte(QStringLiteral("First")));
    add(ownAnalyte(QStringLiteral("Second")));
    AnalytesWindow* window = openWindow();
    QTreeWidget* table = tableOf(window);
    clickRow(table, QStringLiteral("Second"));
    QVERIFY(button(window, "UpButton")->isEnabled());
    QVERIFY(!button(window, "DownButton")->isEnabled());
    click(window, "UpButton");
    QCOMPARE(test::queryColumn(QStringLiteral("SELECT caption FROM analytes ORDER BY position")),
             (QStringList{"Second", "First"}));
    QCOMPARE(table->currentItem()->text(0), QStringLiteral("Second")); // still selected
    QVERIFY(!button(window, "UpButton")->isEnabled());

    click(window, "HideButton");
    QCOMPARE(table->currentItem()->text(0), QStringLiteral("Second（非表示）"));
    QCOMPARE(table->currentItem()->foreground(0).color(),
             window->palette().color(QPalette::Disabled, QPalette::Text));
    QCOMPARE(button(window, "HideButton")->text(), QStringLiteral("表示する"));
    QCOMPARE(storedAnalytes().first(), QStringLiteral("user-2|Second|名前|U/L|0|1"));
    click(window, "HideButton");
    QCOMPARE(storedAnalytes().first(), QStringLiteral("user-2|Second|名前|U/L|0|0"));

    click(window, "RenameButton");
    auto* dialog = window->findChild<AddAnalyteDialog*>(QStringLiteral("RenameAnalyteDialog"));
    QVERIFY(dialog);
    QVERIFY(!dialog->findChild<QTreeWidget*>(QStringLiteral("ShippedList")));
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("CaptionBox"))->text(),
             QStringLiteral("Second"));
    typeInto(dialog, "CaptionBox", QStringLiteral("First")); // taken
    click(dialog, "AcceptButton");
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(dialog->isVisible());
    typeInto(dialog, "CaptionBox", QStringLiteral("Renamed"));
    typeInto(dialog, "UnitBox", QStringLiteral("mg/dL"));
    click(dialog, "AcceptButton");
    QTRY_VERIFY(!window->findChild<AddAnalyteDialog*>());
    QCOMPARE(storedAnalytes().first(), QStringLiteral("user-2|Renamed|名前|mg/dL|0|0"));
    QCOMPARE(bloodColumns().last(), QStringLiteral("user-2")); // the column keeps its code

    // Asked first: cancelled, nothing removed; confirmed, the column goes.
    m_fixture.answers = {MessageAnswer::Cancel};
    click(window, "RemoveButton");
    QCOMPARE(m_messages.size(), 2);
    QVERIFY(m_messages.last().text.contains(QStringLiteral("「Renamed」を削除しますか？")));
    QVERIFY(bloodColumns().contains(QStringLiteral("user-2")));
    click(window, "RemoveButton");
    QCOMPARE(m_messages.size(), 3);
    QVERIFY(!bloodColumns().contains(QStringLiteral("user-2")));
    QCOMPARE(storedAnalytes(), QStringList{"user-1|First|名前|U/L|0|0"});
    QVERIFY(!rowWithCaption(table, QStringLiteral("Renamed")));
}

// An added analyte holding values is only hidden: its removal is refused with a message saying
// so, and column and values stay.
void TestAnalytes::removalRefusedWhileValuesAreStored()
{
    add(ownAnalyte(QStringLiteral("Kept")));
    test::execSql({QStringLiteral("UPDATE Blood SET \"user-1\" = '5.5'")});
    AnalytesWindow* window = openWindow();
    clickRow(tableOf(window), QStringLiteral("Kept"));
    click(window, "RemoveButton");
    QCOMPARE(m_messages.size(), 2); // the question, then the refusal
    QVERIFY2(m_messages.last().text.contains(QStringLiteral("「隠す」")),
             qPrintable(m_messages.last().text));
    QCOMPARE(test::storedColumn(QStringLiteral("Blood"), QStringLiteral("user-1")),
             QStringList{"5.5"});
    QCOMPARE(storedAnalytes().size(), 1);
    QVERIFY(rowWithCaption(tableOf(window), QStringLiteral("Kept")));
}

// What the window does not offer for the 62 the catalogue refuses too.
void TestAnalytes::fixedAnalytesRefuseChanges()
{
    const QString wbc = QStringLiteral("wbc");
    const QStringList columns = bloodColumns();
    QString error;
    QVERIFY(!analytes().rename(wbc, QStringLiteral("X"), {}, {}, 1, &error));
    QVERIFY(!error.isEmpty());
    error.clear();
    QVERIFY(!analytes().setHidden(wbc, true, &error));
    QVERIFY(!error.isEmpty());
    error.clear();
    QVERIFY(!analytes().move(wbc, 1, &error));
    QVERIFY(!error.isEmpty());
    error.clear();
    QVERIFY(!analytes().remove(wbc, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(bloodColumns(), columns);
    QCOMPARE(analytes().byCode(wbc)->caption, QStringLiteral("WBC"));
    QVERIFY(storedAnalytes().isEmpty());
}

// A range by sex judges by the registered sex; with none registered, only values outside both.
void TestAnalytes::rangeBySexFollowsRegisteredSex()
{
    add(ownAnalyte(QStringLiteral("Lipid")));
    const QString code = QStringLiteral("user-1");
    const OwnRange range{{"38", "90"}, true, {"48", "103"}};
    QString error;
    QVERIFY2(analytes().setOwnRange(code, range, &error), qPrintable(error));
    const auto colourOf = [&code](const QString& text) {
        return colourFor(analytes().rangeFor(code, analytes().sex()), text);
    };
    QCOMPARE(analytes().sex(), Sex::Unknown);
    QCOMPARE(colourOf(QStringLiteral("40")), ColourDecision::Black);  // within the men's
    QCOMPARE(colourOf(QStringLiteral("100")), ColourDecision::Black); // within the women's
    QCOMPARE(colourOf(QStringLiteral("30")), ColourDecision::Blue);

    struct Case {
        const char* registered;
        Sex sex;
        ColourDecision at40;
        ColourDecision at100;
    };
    for (const Case& c : {Case{"女", Sex::Female, ColourDecision::Blue, ColourDecision::Black},
                          Case{"男性", Sex::Male, ColourDecision::Black, ColourDecision::Red}}) {
        test::execSql({QStringLiteral("DELETE FROM pass"),
                       QStringLiteral("INSERT INTO pass (id, se, age) VALUES ('1', '%1', '50')")
                           .arg(QString::fromUtf8(c.registered))});
        analytes().readProfile();
        QCOMPARE(analytes().sex(), c.sex);
        QCOMPARE(colourOf(QStringLiteral("40")), c.at40);
        QCOMPARE(colourOf(QStringLiteral("100")), c.at100);
    }
    loadCatalogue(); // read back from the file
    QCOMPARE(analytes().ownRange(code), std::optional<OwnRange>{range});
}

// The 501st analyte is refused with its message, through the catalogue and the dialog; the
// window shows all 500 and scrolls to the last.
void TestAnalytes::fiveHundredAddedAtMost()
{
    // One connection for the whole loop, as the program keeps while its windows are open.
    DatabaseFile::Handle handle = DatabaseFile::acquire();
    QVERIFY(handle.error.isEmpty());
    int added = 0;
    QString lastError;
    for (int i = 1; i <= 1000; ++i) {
        QString error;
        if (analytes().add(ownAnalyte(QStringLiteral("A%1").arg(i)), &error))
            ++added;
        else
            lastError = error;
    }
    handle.db = QSqlDatabase();
    DatabaseFile::release(handle.path);
    QCOMPARE(added, AnalyteCatalogue::kMaxAdded);
    QCOMPARE(lastError, QStringLiteral("追加できる項目は500までです"));
    QCOMPARE(storedAnalytes().size(), AnalyteCatalogue::kMaxAdded);
    const QStringList columns = bloodColumns();
    QCOMPARE(columns.size(), analytes().columns().size());

    AnalytesWindow* window = openWindow();
    QTreeWidget* table = tableOf(window);
    QCOMPARE(table->topLevelItemCount(), analytes().all().size());
    QCOMPARE(table->topLevelItem(table->topLevelItemCount() - 1)->text(0), QStringLiteral("A500"));
    clickRow(table, QStringLiteral("A500"));
    QVERIFY(table->verticalScrollBar()->value() > 0);
    QVERIFY(!button(window, "DownButton")->isEnabled());

    click(window, "AddButton");
    auto* dialog = window->findChild<AddAnalyteDialog*>();
    typeInto(dialog, "CaptionBox", QStringLiteral("One more"));
    click(dialog, "AcceptButton");
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().text, QStringLiteral("追加できる項目は500までです"));
    QCOMPARE(bloodColumns(), columns);
}

// A file of the first layout is upgraded when opened, a copy of it kept beside it; its records
// stay and the window opens on it.
void TestAnalytes::versionOneFileUpgradedWithCopy()
{
    test::WorkDir old;
    test::createDatabase({"2020/01/01"});
    test::execSql(
        {QStringLiteral("PRAGMA user_version = 1"), QStringLiteral("UPDATE Blood SET wbc = '51'")});
    loadCatalogue();
    QCOMPARE(test::queryColumn(QStringLiteral("PRAGMA user_version")), QStringList{"2"});
    const QStringList copies =
        QDir(old.path()).entryList({QStringLiteral("blood.mdb.v1-*")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QVERIFY(test::queryColumn(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"))
                .contains(QStringLiteral("analyte_ranges")));
    QCOMPARE(test::storedColumn(QStringLiteral("Blood"), QStringLiteral("wbc")), QStringList{"51"});

    AnalytesWindow* window = openWindow();
    QCOMPARE(rowsOf(window).size(), analytes().all().size());
    add(ownAnalyte(QStringLiteral("After")));
    QCOMPARE(rowsOf(window).last().section(u'|', 0, 0), QStringLiteral("After"));
    forms().discardAll();
}

QTEST_MAIN(TestAnalytes)
#include "tst_analytes.moc"
