// SPDX-License-Identifier: GPL-3.0-or-later
// The main record window and the date entry window, driven as a user drives them.

#include "support/test_support.h"
#include "support/window_fixture.h"

#include "analytes/extra_panel.h"
#include "app/appearance.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "app/navigation_bar.h"
#include "app/twips.h"
#include "app/value_colours.h"
#include "main_window/date_window.h"
#include "main_window/exit_question.h"
#include "main_window/main_record_window.h"
#include "printing/print_panel.h"
#include "printing/result_sheet.h"
#include "store/analyte_catalogue.h"
#include "store/record_cursor.h"
#include "store/table_schema.h"
#include "store/test_catalogue.h"
#include "store/value_text.h"
#include "trends/trend_window.h"
#include "views/item_list.h"
#include "views/record_grid.h"
#include "views/review_list.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace talvane;

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsFirstRecordAndUser();
    void commandStates_data();
    void commandStates();
    void addWithDateWindowAndSave();
    void addAndSaveWithoutDate();
    void typedValueIsStoredWhenMovingOn();
    void closingWritesPendingEdits();
    void deleteRecord_data();
    void deleteRecord();
    void failedDeleteKeepsTheRow();
    void colouringAndResetOnNavigation();
    void dateWindow();
    void keyboardCommands_data();
    void keyboardCommands();
    void shortcutsAreShownAndOpenTheirWindows();
    void commandsAreWhereTheTableSays();
    void commandsAreEnabledInTheirStates();
    void shortcutsTriggerTheirCommands_data();
    void shortcutsTriggerTheirCommands();
    void enterMovesToTheNextBox();
    void damagedFileGivesOneMessage();
    void labelsFitAndBoxesStayInTheirGroup();
    void closingKeepsAnEditThatCannotBeStored();
    void anotherCopyDeletedTheShownRow_data();
    void anotherCopyDeletedTheShownRow();
    void anotherCopyReplacedTheShownRow_data();
    void anotherCopyReplacedTheShownRow();
    void editsOfTwoCopies_data();
    void editsOfTwoCopies();
    void veryLongTextsRoundTrip();
    void endWithNobodyToAsk_data();
    void endWithNobodyToAsk();
    void sessionSaveRequest_data();
    void sessionSaveRequest();

    void routing_data();
    void routing();
    void closedListComesBackEmpty();
    void historyHiddenWithMainWindowKeepsRows();
    void itemWindow();
    void openedFromTheMainWindowAndFollowsSaves();
    void previewFillsTheSheet();
    void secondPreviewKeepsColoursAndStates();
    void colouringTheSheetLeavesTheMainWindow();
    void dataMenuRunsEverything();

    void extraPanelFollowsRecords();
    void extraPanelOpensByItself();
    void extraValuesAreAddedSavedAndDeleted();
    void extraValueEditedByTwoCopies();
    void extraColours_data();
    void extraColours();
    void ownRangeOfAFixedAnalyte();
    void estimatedGfrIsShownNotStored();
    void analyteAddedWhileTheWindowIsOpen();
    void manyAddedAnalytesScroll();
    void fortyAddedAnalytesEverywhere();

private:
    MainRecordWindow* openMain();
    void click(Command command);
    QString states() const;
    static Command toolbarCommand(const QString& name);
    void triggerToolbarSeparators();
    static QStringList tableRow(const QString& where);
    void send();
    MainRecordWindow* preview();
    QPushButton* panelButton(const char* name) const;
    ExtraPanel* extraPanel() const { return m_main->extraPanel(); }
    QLineEdit* extraBox(const QString& code) const { return extraPanel()->box(code); }
    void moveTo(const char* button);

    test::WindowFixture m_fixture;
    const std::unique_ptr<test::WorkDir>& m_dir = m_fixture.dir;
    QList<MessageRecord>& m_messages = m_fixture.messages;
    QStringList m_shownAtMessage; // the date and WBC boxes while each message was up
    MessageAnswer& m_answer = m_fixture.answer;
    MainRecordWindow* m_main = nullptr;
};

void TestMainWindow::initTestCase()
{
    m_fixture.initTestCase();
    m_fixture.onMessage = [this](const MessageRecord&) {
        if (m_main)
            m_shownAtMessage << m_main->box(1)->text() + QLatin1Char('|') + m_main->box(2)->text();
    };
}

void TestMainWindow::init()
{
    m_fixture.init();
    m_shownAtMessage.clear();
}

void TestMainWindow::cleanup()
{
    m_fixture.cleanup();
    m_main = nullptr;
}

MainRecordWindow* TestMainWindow::openMain()
{
    m_main = forms().show<MainRecordWindow>();
    return m_main;
}

void TestMainWindow::click(Command command)
{
    QWidget* widget =
        m_main->findChild<QToolBar*>("Toolbar1")->widgetForAction(m_main->action(command));
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Enabled flags of the toolbar's buttons, left to right; then "Deta" shown; then the navigation
// bar, both menus and the view choice group (one digit when they agree).
QString TestMainWindow::states() const
{
    QString s;
    for (const CommandEntry& entry : MainRecordWindow::commandTable()) {
        if (entry.place == Place::Toolbar && !entry.isSeparator())
            s += m_main->action(*entry.command)->isEnabled() ? '1' : '0';
    }
    s += m_main->findChild<QPushButton*>("Command1")->isHidden() ? "-0-" : "-1-";
    const bool nav = m_main->findChild<NavigationBar*>("Data1")->isEnabled();
    const bool hyu = m_main->findChild<QMenu*>("mnuHyu")->menuAction()->isEnabled();
    const bool help = m_main->findChild<QMenu*>("mnuHelp")->menuAction()->isEnabled();
    const bool frame = m_main->findChild<QGroupBox*>("Frame3")->isEnabled();
    if (nav == hyu && hyu == help && help == frame)
        s += nav ? '1' : '0';
    else
        s += QStringLiteral("mixed");
    return s;
}

// The toolbar's commands by the names the tables of cases use.
Command TestMainWindow::toolbarCommand(const QString& name)
{
    static const QMap<QString, Command> commands{
        {"add", Command::Add},       {"save", Command::Save},   {"delete", Command::Delete},
        {"colour", Command::Colour}, {"black", Command::Black},
    };
    [&] { QVERIFY2(commands.contains(name), qPrintable(name)); }();
    return commands.value(name);
}

// Triggers the toolbar's separators, which are actions too.
void TestMainWindow::triggerToolbarSeparators()
{
    int separators = 0;
    for (QAction* action : m_main->findChild<QToolBar*>("Toolbar1")->actions()) {
        if (action->isSeparator()) {
            action->trigger();
            ++separators;
        }
    }
    QCOMPARE(separators, 7);
}

// All 63 columns of the Blood row selected by `where`.
QStringList TestMainWindow::tableRow(const QString& where)
{
    QStringList row;
    const QString select = QStringLiteral("SELECT * FROM Blood WHERE %1").arg(where);
    for (int column = 0; column < 63; ++column) {
        const QStringList values = test::queryColumn(select, column);
        row << (values.isEmpty() ? QStringLiteral("<none>") : values.first());
    }
    return row;
}

void TestMainWindow::loadsFirstRecordAndUser()
{
    test::createDatabase({"2001/01/01", "2002/02/02"});
    test::execSql({"UPDATE Blood SET wbc = '55', \"pt %\" = '<16' WHERE rowid = 1",
                   "INSERT INTO pass (password, id, name) VALUES ('1', '74', '山田')"});
    openMain();
    QCOMPARE(m_main->windowTitle(), QStringLiteral("Talvane"));
    QCOMPARE(m_main->box(1)->text(), QStringLiteral("2001/01/01"));
    QCOMPARE(m_main->box(2)->text(), QStringLiteral("55"));
    QCOMPARE(m_main->box(29)->text(), QStringLiteral("<16"));
    QVERIFY(m_main->box(1)->isReadOnly());
    QCOMPARE(m_main->findChild<QLabel*>("Label64")->text(), QStringLiteral("山田"));
    QVERIFY(m_main->findChild<QRadioButton*>("Option1")->isChecked());
    QCOMPARE(m_main->findChild<NavigationBar*>("Data1")->findChild<QLabel*>("caption")->text(),
             QStringLiteral("Blood"));
    QVERIFY(m_messages.isEmpty());
    // Typing into the locked date box changes nothing.
    QTest::keyClicks(m_main->box(1), "9");
    QCOMPARE(m_main->box(1)->text(), QStringLiteral("2001/01/01"));
}

void TestMainWindow::commandStates_data()
{
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("after load: browsing")          << ""                  << "10111101-0-1";
    QTest::newRow("adding")                        << "add"               << "01000000-1-0";
    QTest::newRow("saved: browsing")               << "add,save"          << "10111101-0-1";
    QTest::newRow("coloured")                      << "colour"            << "10111011-0-1";
    QTest::newRow("reset to black")                << "colour,black"      << "10111101-0-1";
    QTest::newRow("delete-only")                   << "deleteOnly"        << "00100000-0-0";
    QTest::newRow("delete-only, delete with OK")   << "deleteOnly,delete" << "10111101-0-1";
    QTest::newRow("delete-only, delete cancelled") << "deleteOnly,cancel,delete" << "00100000-0-0";
    QTest::newRow("separators do nothing")         << "separators"        << "10111101-0-1";
    QTest::newRow("disabled buttons do nothing")   << "add,add,delete,colour" << "01000000-1-0";
    // A command that fails leaves the window in the state it was in.
    QTest::newRow("failed save while adding")      << "refuse:INSERT,add,save" << "01000000-1-0";
    QTest::newRow("failed save, coloured before")  << "colour,refuse:INSERT,add,save" << "01000000-1-0";
    QTest::newRow("failed delete, delete-only")    << "refuse:DELETE,deleteOnly,delete" << "00100000-0-0";
    QTest::newRow("failed delete while browsing")  << "refuse:DELETE,colour,delete" << "10111101-0-1";
    // clang-format on
}

void TestMainWindow::commandStates()
{
    QFETCH(QString, commands);
    QFETCH(QString, expected);
    test::createDatabase({"d1", "d2"});
    openMain();
    for (const QString& command : commands.split(',', Qt::SkipEmptyParts)) {
        if (command == "deleteOnly")
            m_main->setDeleteOnlyState();
        else if (command == "cancel")
            m_answer = MessageAnswer::Cancel;
        else if (command.startsWith("refuse:"))
            test::execSql({QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON Blood BEGIN "
                                          "SELECT RAISE(ABORT, 'refused by test'); END")
                               .arg(command.mid(7))});
        else if (command == "separators")
            triggerToolbarSeparators();
        else
            click(toolbarCommand(command));
    }
    QCOMPARE(states(), expected);
}

void TestMainWindow::addWithDateWindowAndSave()
{
    test::createDatabase({"d1", "d2"});
    openMain();
    QVERIFY(m_main->findChild<QPushButton*>("Command1")->isHidden());
    click(Command::Add);
    for (int number = 1; number <= 63; ++number)
        QVERIFY(m_main->box(number)->text().isEmpty());
    QPushButton* deta = m_main->findChild<QPushButton*>("Command1");
    QVERIFY(deta->isVisible());
    QTest::mouseClick(deta, Qt::LeftButton);
    DateWindow* dates = forms().find<DateWindow>();
    QVERIFY(dates && dates->isVisible());
    auto* year = dates->findChild<QComboBox*>("Combo1");
    year->lineEdit()->clear();
    QTest::keyClicks(year, "2021");                              // beyond the list: taken as typed
    dates->findChild<QComboBox*>("Combo2")->setCurrentIndex(1);  // "02"
    dates->findChild<QComboBox*>("Combo3")->setCurrentIndex(30); // "31", not checked
    QTest::mouseClick(dates->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QCOMPARE(m_main->box(1)->text(), QStringLiteral("2021/02/31"));
    QTRY_VERIFY(!forms().find<DateWindow>());

    QTest::keyClicks(m_main->box(2), "81.5");
    QTest::keyClicks(m_main->box(29), "<2.5");
    m_main->box(63)->insert(QStringLiteral("でたらめ")); // typed through an input method
    click(Command::Save);
    QVERIFY(deta->isHidden());
    QCOMPARE(m_main->box(1)->text(), QStringLiteral("d1")); // the row shown before adding
    QStringList expected(63, QStringLiteral("-"));
    expected[0] = "2021/02/31";
    expected[1] = "81.5";
    expected[28] = "<2.5";
    expected[62] = "でたらめ";
    QCOMPARE(tableRow("rowid = 3"), expected);
    // The new row is the last one of the row set.
    QTest::mouseClick(m_main->findChild<NavigationBar*>("Data1")->lastButton(), Qt::LeftButton);
    QCOMPARE(m_main->box(1)->text(), QStringLiteral("2021/02/31"));
    QCOMPARE(m_main->box(2)->text(), QStringLiteral("81.5"));
}

void TestMainWindow::addAndSaveWithoutDate()
{
    test::createDatabase({});
    openMain();
    click(Command::Add);
    QTest::keyClicks(m_main->box(3), "480");
    click(Command::Save);
    QCOMPARE(test::storedColumn("Blood", "date"), QStringList{"0"});
    QCOMPARE(test::storedColumn("Blood", "rbc"), QStringList{"480"});
    QCOMPARE(m_main->box(1)->text(), QStringLiteral("0")); // table was empty: the new row shows
}

void TestMainWindow::typedValueIsStoredWhenMovingOn()
{
    test::createDatabase({"d1", "d2"});
    openMain();
    auto* bar = m_main->findChild<NavigationBar*>("Data1");
    QTest::keyClicks(m_main->box(5), "45.0");
    QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
    QCOMPARE(m_main->box(1)->text(), QStringLiteral("d2"));
    QCOMPARE(test::storedColumn("Blood", "ht"), (QStringList{"45.0", "-"}));
    // Pressing "previous" on the first row keeps it and writes nothing unchanged.
    QTest::mouseClick(bar->firstButton(), Qt::LeftButton);
    QTest::mouseClick(bar->previousButton(), Qt::LeftButton);
    QCOMPARE(m_main->box(1)->text(), QStringLiteral("d1"));
    QCOMPARE(m_main->box(5)->text(), QStringLiteral("45.0"));
}

void TestMainWindow::closingWritesPendingEdits()
{
    test::createDatabase({"d1"});
    openMain();
    QTest::keyClicks(m_main->box(10), "3.3");
    m_main->close();
    QTRY_VERIFY(!forms().find<MainRecordWindow>());
    QCOMPARE(test::storedColumn("Blood", "eos"), QStringList{"3.3"});
}

void TestMainWindow::deleteRecord_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("moves"); // bar "next" presses before deleting
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("shown"); // date box afterwards
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("cancel") << QStringList{"d1", "d2"} << 0 << false << "d1"
                            << QStringList{"d1", "d2"};
    QTest::newRow("first row") << QStringList{"d1", "d2", "d3"} << 0 << true << "d2"
                               << QStringList{"d2", "d3"};
    QTest::newRow("middle row") << QStringList{"d1", "d2", "d3"} << 1 << true << "d1"
                                << QStringList{"d1", "d3"};
    QTest::newRow("only row") << QStringList{"d1"} << 0 << true << "" << QStringList{};
}

void TestMainWindow::deleteRecord()
{
    QFETCH(QStringList, rows);
    QFETCH(int, moves);
    QFETCH(bool, confirm);
    QFETCH(QString, shown);
    QFETCH(QStringList, stored);
    test::createDatabase(rows);
    test::execSql({"UPDATE Blood SET wbc = 'w' || rowid"});
    openMain();
    for (int i = 0; i < moves; ++i)
        QTest::mouseClick(m_main->findChild<NavigationBar*>("Data1")->nextButton(), Qt::LeftButton);
    m_answer = confirm ? MessageAnswer::Ok : MessageAnswer::Cancel;
    click(Command::Delete);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].text, QStringLiteral("表示されている項目を削除します"));
    QCOMPARE(m_messages[0].title, QStringLiteral("削除 の確認"));
    QCOMPARE(m_messages[0].buttons, MessageButtons::OkCancel);
    QCOMPARE(m_main->box(1)->text(), shown);
    QCOMPARE(test::storedColumn("Blood", "date"), stored);
    // The shown row's values come from the file, never the emptied boxes.
    if (!shown.isEmpty())
        QCOMPARE(m_main->box(2)->text(), QStringLiteral("w%1").arg(shown.mid(1)));
    QCOMPARE(states(), QStringLiteral("10111101-0-1"));
}

void TestMainWindow::failedDeleteKeepsTheRow()
{
    test::createDatabase({"d1", "d2"});
    test::execSql({"UPDATE Blood SET wbc = '61'",
                   "CREATE TRIGGER refuse BEFORE DELETE ON Blood BEGIN "
                   "SELECT RAISE(ABORT, 'locked by test'); END"});
    openMain();
    click(Command::Delete);
    QCOMPARE(m_messages.size(), 2); // the question, then the failure
    QVERIFY(m_messages[1].text.contains("locked by test"));
    QCOMPARE(test::storedColumn("Blood", "date"), (QStringList{"d1", "d2"}));
    QCOMPARE(test::storedColumn("Blood", "wbc"), (QStringList{"61", "61"}));
    QCOMPARE(m_main->box(1)->text(), QStringLiteral("d1"));
    QCOMPARE(m_main->box(2)->text(), QStringLiteral("61"));
    // Moving on writes nothing: the emptied boxes were not left as edits.
    QTest::mouseClick(m_main->findChild<NavigationBar*>("Data1")->nextButton(), Qt::LeftButton);
    QCOMPARE(test::storedColumn("Blood", "wbc"), (QStringList{"61", "61"}));
}

void TestMainWindow::colouringAndResetOnNavigation()
{
    test::createDatabase({"d1", "d2"});
    // wbc red, rbc blue, hb black, bas empty, aniso (no rule), crp special black, fdp special
    // keep, m-bl presence never blue, bs letters red.
    test::execSql({"UPDATE Blood SET wbc='80', rbc='449', hb='12.4', aniso='999', crp='<0.1', "
                   "fdp='<2.5', \"m-bl\"='-3', bs='x' WHERE rowid = 1"});
    openMain();
    setTextColour(m_main->box(33), QColor(0, 128, 0)); // fdp: must keep this colour
    setTextColour(m_main->box(9), QColor(0, 128, 0));  // bas empty: must keep this colour
    const QColor dateColour = textColour(m_main->box(1));
    click(Command::Colour);
    struct Expect {
        int box;
        QColor colour;
    };
    const Expect expected[] = {
        {2, kRed},
        {3, kBlue},
        {4, kBlack},
        {9, QColor(0, 128, 0)},
        {21, kBlack},
        {34, kBlack},
        {33, QColor(0, 128, 0)},
        {11, kBlack},
        {63, kRed},
    };
    for (const Expect& e : expected)
        QVERIFY2(textColour(m_main->box(e.box)) == e.colour, qPrintable(QString::number(e.box)));
    QCOMPARE(textColour(m_main->box(3)), QColor(0, 0, 250));
    QCOMPARE(textColour(m_main->box(1)), dateColour);
    QCOMPARE(states(), QStringLiteral("10111011-0-1"));
    // Moving to another row shows it black and re-arms the command.
    QTest::mouseClick(m_main->findChild<NavigationBar*>("Data1")->nextButton(), Qt::LeftButton);
    for (int number = 2; number <= 63; ++number)
        QCOMPARE(textColour(m_main->box(number)), kBlack);
    QCOMPARE(states(), QStringLiteral("10111101-0-1"));
    // Colours are display only: nothing was written.
    QCOMPARE(test::storedColumn("Blood", "wbc"), (QStringList{"80", "-"}));
}

void TestMainWindow::dateWindow()
{
    test::createDatabase({"d1"});
    openMain();
    click(Command::Add);
    QTest::mouseClick(m_main->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    DateWindow* dates = forms().find<DateWindow>();
    QVERIFY(dates);
    QCOMPARE(dates->windowTitle(), QStringLiteral("Date"));
    const struct {
        const char* name;
        int count;
        const char* first;
        const char* last;
        const char* text;
    } lists[] = {{"Combo1", 31, "1990", "2020", "2001"},
                 {"Combo2", 12, "01", "12", "01"},
                 {"Combo3", 31, "01", "31", "01"}};
    for (const auto& list : lists) {
        auto* combo = dates->findChild<QComboBox*>(list.name);
        QCOMPARE(combo->count(), list.count);
        QCOMPARE(combo->itemText(0), QString::fromLatin1(list.first));
        QCOMPARE(combo->itemText(list.count - 1), QString::fromLatin1(list.last));
        QCOMPARE(combo->currentText(), QString::fromLatin1(list.text));
    }
    // The close box discards the choice.
    dates->findChild<QComboBox*>("Combo1")->setCurrentIndex(30);
    dates->close();
    QTRY_VERIFY(!forms().find<DateWindow>());
    QCOMPARE(m_main->box(1)->text(), QString());
    // Opened again: fresh lists, and "Input" at once writes the starting date.
    QTest::mouseClick(m_main->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    dates = forms().find<DateWindow>();
    QCOMPARE(dates->findChild<QComboBox*>("Combo1")->currentText(), QStringLiteral("2001"));
    QTest::mouseClick(dates->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QCOMPARE(m_main->box(1)->text(), QStringLiteral("2001/01/01"));
}

// Keys pressed where the focus is (first the WBC box), as a user works without the mouse:
// "=text" types text, "cancel" answers the next question with Cancel, "deleteOnly" sets the
// login's restricted state; anything else is a key sequence.
void TestMainWindow::keyboardCommands_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("shown");         // the date box afterwards
    QTest::addColumn<QStringList>("questions"); // the messages shown, by their titles
    QTest::addColumn<QStringList>("stored");    // the dates of table Blood afterwards
    const QStringList all{"d1", "d2", "d3"};
    const QString browsing = "10111101-0-1";
    const QString adding = "01000000-1-0";
    const QString cancelTitle = "追加 の取り消し";
    // clang-format off
    QTest::newRow("next")           << "PgDown"                  << browsing << "d2" << QStringList{} << all;
    QTest::newRow("previous")       << "PgDown,PgDown,PgUp"      << browsing << "d2" << QStringList{} << all;
    QTest::newRow("last")           << "Ctrl+End"                << browsing << "d3" << QStringList{} << all;
    QTest::newRow("first")          << "PgDown,PgDown,Ctrl+Home" << browsing << "d1" << QStringList{} << all;
    QTest::newRow("previous on the first row stays") << "PgUp"   << browsing << "d1" << QStringList{} << all;
    QTest::newRow("add")            << "Ctrl+N"                  << adding   << ""   << QStringList{} << all;
    QTest::newRow("add and save")   << "Ctrl+N,=55,Ctrl+S"       << browsing << "d1" << QStringList{} << QStringList{"d1", "d2", "d3", "0"};
    QTest::newRow("no moves while adding") << "Ctrl+N,PgDown,Ctrl+End" << adding << "" << QStringList{} << all;
    QTest::newRow("add, nothing typed, Escape") << "PgDown,Ctrl+N,Escape" << browsing << "d2" << QStringList{} << all;
    QTest::newRow("add, typed, Escape, yes") << "PgDown,Ctrl+N,=55,Escape" << browsing << "d2" << QStringList{cancelTitle} << all;
    QTest::newRow("add, typed, Escape, no") << "Ctrl+N,=55,cancel,Escape" << adding << "" << QStringList{cancelTitle} << all;
    QTest::newRow("Escape while browsing") << "PgDown,Escape"     << browsing << "d2" << QStringList{} << all;
    QTest::newRow("delete")         << "PgDown,Ctrl+Del"         << browsing << "d1" << QStringList{"削除 の確認"} << QStringList{"d1", "d3"};
    QTest::newRow("delete cancelled") << "cancel,Ctrl+Del"       << browsing << "d1" << QStringList{"削除 の確認"} << all;
    QTest::newRow("no delete while adding") << "Ctrl+N,Ctrl+Del" << adding << "" << QStringList{} << all;
    QTest::newRow("colour")         << "Ctrl+R"                  << "10111011-0-1" << "d1" << QStringList{} << all;
    QTest::newRow("colour, black")  << "Ctrl+R,Ctrl+B"           << browsing << "d1" << QStringList{} << all;
    QTest::newRow("delete-only: no moves") << "deleteOnly,PgDown,Ctrl+N" << "00100000-0-0" << "d1" << QStringList{} << all;
    // clang-format on
}

void TestMainWindow::keyboardCommands()
{
    QFETCH(QString, keys);
    QFETCH(QString, state);
    QFETCH(QString, shown);
    QFETCH(QStringList, questions);
    QFETCH(QStringList, stored);
    test::createDatabase({"d1", "d2", "d3"});
    openMain();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    m_main->box(2)->setFocus();
    for (const QString& key : keys.split(',')) {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : m_main;
        if (key == "cancel")
            m_answer = MessageAnswer::Cancel;
        else if (key == "deleteOnly")
            m_main->setDeleteOnlyState();
        else if (key.startsWith('='))
            QTest::keyClicks(focus, key.mid(1));
        else
            QTest::keySequence(focus, QKeySequence(key));
    }
    QCOMPARE(states(), state);
    QCOMPARE(m_main->box(1)->text(), shown);
    QStringList titles;
    for (const MessageRecord& message : std::as_const(m_messages))
        titles << message.title;
    QCOMPARE(titles, questions);
    QCOMPARE(test::storedColumn("Blood", "date"), stored);
}

namespace {

// The texts of one row of a review list.
QStringList rowOf(const ReviewList* list, int row)
{
    QStringList texts;
    const QTreeWidgetItem* item = list->list()->topLevelItem(row);
    for (int i = 0; item && i < item->columnCount(); ++i)
        texts << item->text(i);
    return texts;
}

// The trend chart is a window of its own layer: found by its name among the program's windows.
bool trendWindowShown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
        return window->objectName() == QStringLiteral("TrendWindow") && window->isVisible();
    });
}

} // namespace

void TestMainWindow::shortcutsAreShownAndOpenTheirWindows()
{
    test::createDatabase({"d1"});
    openMain();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    const QStringList tips{"追加 (Ctrl+N)", "保存 (Ctrl+S)", "削除 (Ctrl+Del)",
                           "異常数値　高→赤、低→青、標準→黒 (Ctrl+R)",
                           "すべてのデータを黒色表示 (Ctrl+B)"};
    QStringList shownTips;
    for (Command command :
         {Command::Add, Command::Save, Command::Delete, Command::Colour, Command::Black})
        shownTips << m_main->action(command)->toolTip();
    QCOMPARE(shownTips, tips);
    auto* bar = m_main->findChild<NavigationBar*>("Data1");
    QCOMPARE((QStringList{bar->firstButton()->toolTip(), bar->previousButton()->toolTip(),
                          bar->nextButton()->toolTip(), bar->lastButton()->toolTip()}),
             (QStringList{"最初 (Ctrl+Home)", "前 (PgUp)", "次 (PgDown)", "最後 (Ctrl+End)"}));
    QCOMPARE(m_main->findChild<QPushButton*>("Command1")->toolTip(),
             QStringLiteral("Deta (Ctrl+D)"));
    // The menu shows the trend chart's shortcut beside its item.
    auto* trend = m_main->findChild<QAction*>("mnuTrend");
    QCOMPARE(trend->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));

    // The date window only while adding, the trend chart only while browsing.
    m_main->box(4)->setFocus(); // HB
    QTest::keySequence(m_main->box(4), QKeySequence("Ctrl+D"));
    QVERIFY(!forms().find<DateWindow>());
    QTest::keySequence(m_main->box(4), QKeySequence("Ctrl+N"));
    QTest::keySequence(QApplication::focusWidget(), QKeySequence("Ctrl+T"));
    QVERIFY(!trendWindowShown());
    QTest::keySequence(QApplication::focusWidget(), QKeySequence("Ctrl+D"));
    QVERIFY(forms().find<DateWindow>() && forms().find<DateWindow>()->isVisible());
    // Leaving the new record closes the date window: its date has no record to go to.
    QTest::keySequence(m_main->box(2), QKeySequence("Escape"));
    QTRY_VERIFY(!forms().find<DateWindow>());
    QCOMPARE(m_main->commandState(), MainRecordWindow::CommandState::Browsing);
    QTest::keySequence(m_main->box(2), QKeySequence("Ctrl+T"));
    QVERIFY(trendWindowShown());
}

namespace {

// The object names of a toolbar's or menu's actions, separators included, in their order.
QStringList actionNames(const QList<QAction*>& actions)
{
    QStringList names;
    for (const QAction* action : actions)
        names << action->objectName();
    return names;
}

const MenuEntry* menuOf(Place place)
{
    for (const MenuEntry& menu : MainRecordWindow::menuTable()) {
        if (menu.place == place)
            return &menu;
    }
    return nullptr;
}

} // namespace

// Every row of the command table is an action with its object name, in its place: the toolbar
// and each menu hold exactly their rows, in the table's order; keyboard-only commands are the
// window's own actions.
void TestMainWindow::commandsAreWhereTheTableSays()
{
    test::createDatabase({"d1"});
    openMain();
    QMap<Place, QStringList> declared;
    for (const CommandEntry& entry : MainRecordWindow::commandTable()) {
        declared[entry.place] << QString::fromLatin1(entry.name);
        if (entry.isSeparator())
            continue;
        QAction* action = m_main->action(*entry.command);
        QVERIFY2(action, entry.name);
        QCOMPARE(action->objectName(), QString::fromLatin1(entry.name));
        QCOMPARE(m_main->findChild<QAction*>(entry.name), action);
        if (entry.caption)
            QCOMPARE(action->text(), QString::fromUtf8(entry.caption));
        QCOMPARE(action->icon().isNull(), !entry.icon.has_value());
    }
    QCOMPARE(actionNames(m_main->findChild<QToolBar*>("Toolbar1")->actions()),
             declared.value(Place::Toolbar));
    QStringList menuNames;
    for (const MenuEntry& menu : MainRecordWindow::menuTable()) {
        menuNames << QString::fromLatin1(menu.name);
        auto* shown = m_main->findChild<QMenu*>(menu.name);
        QVERIFY2(shown, menu.name);
        QCOMPARE(shown->title(), QString::fromUtf8(menu.caption));
        QCOMPARE(actionNames(shown->actions()), declared.value(menu.place));
    }
    QStringList barNames;
    for (const QAction* action : m_main->menuBar()->actions())
        barNames << action->menu()->objectName();
    QCOMPARE(barNames, menuNames);
    QCOMPARE(actionNames(m_main->actions()), declared.value(Place::KeyboardOnly));
}

// Each command is usable (its action and, for a menu item, its menu enabled) exactly in the
// states its row lists, with the colour pair switching each other.
void TestMainWindow::commandsAreEnabledInTheirStates()
{
    test::createDatabase({"d1", "d2"});
    openMain();
    using State = MainRecordWindow::CommandState;
    auto check = [this](State state, bool coloured) {
        QCOMPARE(m_main->commandState(), state);
        for (const CommandEntry& entry : MainRecordWindow::commandTable()) {
            if (entry.isSeparator())
                continue;
            const MenuEntry* menu = menuOf(entry.place);
            bool expected =
                entry.enabledIn.contains(state) && (!menu || menu->enabledIn.contains(state));
            if (entry.colour != ColourRule::None)
                expected = expected && (entry.colour == ColourRule::WhileColoured) == coloured;
            QAction* action = m_main->action(*entry.command);
            const bool usable =
                action->isEnabled() &&
                (!menu || m_main->findChild<QMenu*>(menu->name)->menuAction()->isEnabled());
            QVERIFY2(usable == expected, qPrintable(QStringLiteral("%1 in state %2, coloured %3")
                                                        .arg(QLatin1String(entry.name))
                                                        .arg(static_cast<int>(state))
                                                        .arg(coloured)));
        }
    };
    check(State::Browsing, false);
    m_main->run(Command::Colour);
    check(State::Browsing, true);
    m_main->run(Command::Black);
    check(State::Browsing, false);
    m_main->run(Command::Add);
    check(State::Adding, false);
    m_main->run(Command::CancelAdd);
    check(State::Browsing, false);
    m_main->setDeleteOnlyState();
    check(State::DeleteOnly, false);
}

// Every key of every command triggers it, pressed in a value box in a state that offers it.
void TestMainWindow::shortcutsTriggerTheirCommands_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QKeySequence>("key");
    for (const CommandEntry& entry : MainRecordWindow::commandTable()) {
        if (entry.isSeparator())
            continue;
        for (const QKeySequence& key : entry.keys.sequences())
            QTest::addRow("%s %s", entry.name, qPrintable(key.toString())) << *entry.command << key;
    }
}

void TestMainWindow::shortcutsTriggerTheirCommands()
{
    QFETCH(Command, command);
    QFETCH(QKeySequence, key);
    test::createDatabase({"d1", "d2", "d3"});
    openMain();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    const CommandEntry& entry = MainRecordWindow::commandEntry(command);
    using State = MainRecordWindow::CommandState;
    // The window opens browsing; otherwise the first other state that offers the command.
    if (!entry.enabledIn.contains(State::Browsing)) {
        if (entry.enabledIn.contains(State::Adding))
            m_main->run(Command::Add);
        else
            m_main->setDeleteOnlyState();
    }
    if (entry.colour == ColourRule::WhileColoured)
        m_main->run(Command::Colour);
    m_main->box(2)->setFocus();
    QAction* action = m_main->action(command);
    QVERIFY(action->isEnabled());
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keySequence(QApplication::focusWidget(), key);
    QCOMPARE(triggered.count(), 1);
}

void TestMainWindow::enterMovesToTheNextBox()
{
    test::createDatabase({"d1"});
    openMain();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    QTest::keySequence(m_main, QKeySequence("Ctrl+N"));
    QCOMPARE(QApplication::focusWidget(), m_main->box(2));
    // Values typed box after box with Enter, the last column's boxes included.
    for (int number = 2; number <= 63; ++number) {
        QCOMPARE(QApplication::focusWidget(), m_main->box(number));
        QTest::keyClicks(QApplication::focusWidget(), QString::number(number));
        QTest::keyClick(QApplication::focusWidget(), number % 2 ? Qt::Key_Enter : Qt::Key_Return,
                        number % 2 ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QTest::keySequence(m_main, QKeySequence("Ctrl+S"));
    const QStringList row = tableRow("rowid = 2");
    for (int number = 2; number <= 63; ++number)
        QCOMPARE(row[number - 1], QString::number(number));
}

void TestMainWindow::damagedFileGivesOneMessage()
{
    QFile file(m_dir->file("blood.mdb"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    openMain();
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages[0].text.contains(m_dir->file("blood.mdb")));
    QVERIFY(m_messages[0].text.contains("データベースファイルではありません"));
    for (int number = 1; number <= 63; ++number)
        QVERIFY(m_main->box(number)->text().isEmpty());
    // The window keeps working; adding is refused with a message instead of losing the entry.
    click(Command::Add);
    QCOMPARE(m_messages.size(), 2);
    QCOMPARE(states(), QStringLiteral("10111101-0-1"));
    click(Command::Colour);
    QCOMPARE(states(), QStringLiteral("10111011-0-1"));
    m_main->close();
    QTRY_VERIFY(!forms().find<MainRecordWindow>());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(4096, 'x'));
}

void TestMainWindow::labelsFitAndBoxesStayInTheirGroup()
{
    test::createDatabase({});
    openMain();
    QSet<QString> names;
    auto* frame1 = m_main->findChild<QGroupBox*>("Frame1");
    for (const TestItem& item : TestCatalogue::items()) {
        QLineEdit* box = m_main->box(item.number + 1);
        QCOMPARE(box->parentWidget(), frame1);
        QVERIFY(frame1->rect().contains(box->geometry()));
        auto* label = qobject_cast<QLabel*>(
            m_main->findChild<QLabel*>(QStringLiteral("Label_%1").arg(item.boxName())));
        QVERIFY(label);
        QCOMPARE(label->text(), item.label());
        // The catalogue's tooltip first, then the unit and the range the colours follow.
        QVERIFY(label->toolTip().startsWith(item.tip()));
        QCOMPARE(label->toolTip(), analyteTooltip(item));
        QCOMPARE(label->geometry().right() + 1, box->geometry().left());
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(item.label()));
        QVERIFY(box->accessibleName().startsWith(item.label()));
        names.insert(box->accessibleName());
    }
    // Assistive tools tell every box apart by its name alone ("OTHER ：" is on two boxes).
    QCOMPARE(names.size(), TestCatalogue::kCount);
    QVERIFY(names.contains(QStringLiteral("OTHER ： (白血球分類)")));

    // The option buttons sit where the layout puts them, and the status bar's three panels fit
    // the window: the time panel's right edge is visible.
    for (int option = 1; option <= 6; ++option) {
        const QRect rect =
            m_main->findChild<QRadioButton*>(QStringLiteral("Option%1").arg(option))->geometry();
        QCOMPARE(rect.top(), tw(240));
        QCOMPARE(rect.height(), tw(180));
    }
    QCOMPARE(m_main->findChild<NavigationBar*>("Data1")->height(), tw(525));
    auto* timePanel = m_main->findChild<QLabel*>("Panel3");
    QCoreApplication::processEvents();
    const QRect panel(timePanel->mapTo(m_main, QPoint(0, 0)), timePanel->size());
    QVERIFY2(panel.right() < m_main->width(), qPrintable(QString::number(panel.right())));
    QVERIFY(m_main->statusBar()->rect().contains(
        QRect(timePanel->mapTo(m_main->statusBar(), QPoint(0, 0)), timePanel->size())));
}

void TestMainWindow::veryLongTextsRoundTrip()
{
    // Stored before any limit existed (or by another tool): shown cut with a mark, kept whole.
    const QString value = QString(5000000, QChar(u'7'));
    const QString date = QString(100000, QChar(u'年'));
    const QString name = QString(100000, QChar(u'名'));
    test::createDatabase({"d1", "d2"});
    test::execSql({QStringLiteral("UPDATE Blood SET wbc = '%1', date = '%2' WHERE rowid = 1")
                       .arg(value, date),
                   QStringLiteral("INSERT INTO pass (name) VALUES ('%1')").arg(name)});
    openMain();
    const QRect before = m_main->box(2)->geometry();
    const QString mark(QChar(0x2026));
    QCOMPARE(m_main->box(2)->text(), QString(99, QChar(u'7')) + mark);
    QCOMPARE(m_main->box(1)->text(), QString(99, QChar(u'年')) + mark);
    QCOMPARE(m_main->findChild<QLabel*>("Label64")->text(), QString(99, QChar(u'名')) + mark);
    auto* next = m_main->findChild<NavigationBar*>("Data1")->nextButton();
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(test::storedColumn("Blood", "wbc").first(), value);
    QCOMPARE(test::storedColumn("Blood", "date").first(), date);
    // Typing stops at the limit.
    m_main->box(2)->clear();
    QTest::keyClicks(m_main->box(2), QString(kMaxValueLength + 20, QChar(u'5')));
    QCOMPARE(m_main->box(2)->text(), QString(kMaxValueLength, QChar(u'5')));
    QTest::mouseClick(m_main->findChild<NavigationBar*>("Data1")->previousButton(), Qt::LeftButton);
    QCOMPARE(test::storedColumn("Blood", "wbc").last(), QString(kMaxValueLength, QChar(u'5')));
    QCOMPARE(m_main->box(2)->geometry(), before);
    QCOMPARE(m_main->size(), m_main->minimumSize());
}

void TestMainWindow::closingKeepsAnEditThatCannotBeStored()
{
    test::createDatabase({"d1"});
    test::execSql({"CREATE TRIGGER refuse BEFORE UPDATE ON Blood BEGIN "
                   "SELECT RAISE(ABORT, 'database or disk is full'); END"});
    openMain();
    m_main->box(2)->setText("3.3");
    QVERIFY(!m_main->close());
    QCOMPARE(m_messages.size(), 1);
    const QStringList lines = m_messages[0].text.split('\n');
    QVERIFY2(lines.first().startsWith(QStringLiteral("変更を保存できませんでした")),
             qPrintable(lines.first()));
    QVERIFY2(lines.value(1).startsWith(QStringLiteral("詳細: ")) &&
                 lines.value(1).contains("database or disk is full"),
             qPrintable(m_messages[0].text));
    QVERIFY(m_messages[0].text.contains(QStringLiteral("閉じません")));
    QVERIFY(m_main->isVisible());
    QVERIFY(!forms().find<ExitQuestion>());
    QCOMPARE(m_main->box(2)->text(), QStringLiteral("3.3"));
    // With room again, closing stores the edit.
    test::execSql({"DROP TRIGGER refuse"});
    QVERIFY(m_main->close());
    QTRY_VERIFY(!forms().find<MainRecordWindow>());
    QCOMPARE(test::storedColumn("Blood", "wbc"), QStringList{"3.3"});
}

namespace {

// The other copy of the program: the store driver working on the same file.
QStringList runOtherCopy(const QStringList& args)
{
    QProcess driver;
    driver.start(QStringLiteral(STORE_DRIVER_PATH), args);
    if (!driver.waitForFinished(60000))
        return {"timed out"};
    return QString::fromUtf8(driver.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

void TestMainWindow::anotherCopyDeletedTheShownRow_data()
{
    QTest::addColumn<int>("start");     // row shown when the other copy deletes d2 (0-based)
    QTest::addColumn<QString>("typed"); // typed into WBC first
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("shown"); // date shown afterwards
    QTest::newRow("typed on the deleted row, next") << 1 << "7.7"
                                                    << "next"
                                                    << "d3";
    QTest::newRow("typed on the deleted row, first") << 1 << "7.7"
                                                     << "first"
                                                     << "d1";
    QTest::newRow("typed on the deleted row, previous") << 1 << "7.7"
                                                        << "previous"
                                                        << "d1";
    QTest::newRow("moving onto the deleted row") << 0 << ""
                                                 << "next"
                                                 << "d3";
    QTest::newRow("moving back onto the deleted row") << 2 << ""
                                                      << "previous"
                                                      << "d1";
}

void TestMainWindow::anotherCopyDeletedTheShownRow()
{
    QFETCH(int, start);
    QFETCH(QString, typed);
    QFETCH(QString, action);
    QFETCH(QString, shown);
    test::createDatabase({"d1", "d2", "d3"});
    openMain();
    auto* bar = m_main->findChild<NavigationBar*>("Data1");
    for (int i = 0; i < start; ++i)
        QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
    if (!typed.isEmpty())
        m_main->box(2)->setText(typed);
    QCOMPARE(runOtherCopy({"delete", "d2"}), QStringList{"deleted d2"});

    if (action == "first")
        QTest::mouseClick(bar->firstButton(), Qt::LeftButton);
    else
        QTest::mouseClick(action == "next" ? bar->nextButton() : bar->previousButton(),
                          Qt::LeftButton);
    // Told once; what was typed was still on screen while the message was up.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].text.contains(QStringLiteral("別のプログラムで削除")),
             qPrintable(m_messages[0].text));
    if (!typed.isEmpty())
        QCOMPARE(m_shownAtMessage[0], QStringLiteral("d2|") + typed);
    QCOMPARE(m_main->box(1)->text(), shown);
    QCOMPARE(states(), QStringLiteral("10111101-0-1"));
    // The row set is the file's again: every move and "追加" work, without further messages.
    QTest::mouseClick(bar->firstButton(), Qt::LeftButton);
    QCOMPARE(m_main->box(1)->text(), QStringLiteral("d1"));
    QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
    QCOMPARE(m_main->box(1)->text(), QStringLiteral("d3"));
    QTest::mouseClick(bar->lastButton(), Qt::LeftButton);
    QCOMPARE(m_main->box(1)->text(), QStringLiteral("d3"));
    click(Command::Add);
    m_main->box(2)->setText("new");
    click(Command::Save);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(test::storedColumn("Blood", "date"), (QStringList{"d1", "d3", "0"}));
    QCOMPARE(test::storedColumn("Blood", "wbc"), (QStringList{"-", "-", "new"}));
}

void TestMainWindow::anotherCopyReplacedTheShownRow_data()
{
    QTest::addColumn<QStringList>("other"); // what the other copy does (store or transfer driver)
    QTest::addColumn<QString>("theirs");    // the other copy's record now stored
    QTest::newRow("deleted the shown row and added one") << QStringList{"delete", "d3"} << "new-1";
    QTest::newRow("restored a backup") << QStringList{"restore", "backup.mdb"} << "b3";
}

void TestMainWindow::anotherCopyReplacedTheShownRow()
{
    QFETCH(QStringList, other);
    QFETCH(QString, theirs);
    // A backup whose third record is another one.
    test::createDatabase({"b1", "b2", "b3"});
    test::execSql({QStringLiteral("PRAGMA application_id = %1").arg(schema::kApplicationId)});
    QVERIFY(QFile::rename("blood.mdb", "backup.mdb"));
    test::createDatabase({"d1", "d2", "d3"});
    openMain();
    QTest::mouseClick(m_main->findChild<NavigationBar*>("Data1")->lastButton(), Qt::LeftButton);
    QCOMPARE(m_main->box(1)->text(), QStringLiteral("d3"));
    m_main->box(2)->setText("7.7");

    if (other.first() == "restore") {
        QProcess driver;
        driver.start(QStringLiteral(TRANSFER_DRIVER_PATH), other);
        QVERIFY(driver.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(driver.readAllStandardOutput()).trimmed(),
                 QStringLiteral("done"));
    } else {
        QCOMPARE(runOtherCopy(other), QStringList{"deleted d3"});
        QCOMPARE(runOtherCopy({"save", "1", "new"}), QStringList{"saved new-1"});
    }
    QTest::mouseClick(m_main->findChild<NavigationBar*>("Data1")->nextButton(), Qt::LeftButton);
    // The typed value went nowhere: the record shown is gone, and the user was told.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].text.contains(QStringLiteral("別のプログラムで削除")),
             qPrintable(m_messages[0].text));
    QVERIFY(!test::storedColumn("Blood", "wbc").contains("7.7"));
    QVERIFY(test::storedColumn("Blood", "date").contains(theirs));
}

void TestMainWindow::editsOfTwoCopies_data()
{
    QTest::addColumn<QString>("theirColumn");
    QTest::addColumn<QString>("theirValue");
    QTest::addColumn<bool>("overwrite"); // the answer, when asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("stored"); // wbc, rbc afterwards
    QTest::newRow("same value changed, write mine")
        << "wbc"
        << "9.9" << true << true << QStringList{"5.5", "2"};
    QTest::newRow("same value changed, keep theirs")
        << "wbc"
        << "9.9" << false << true << QStringList{"9.9", "2"};
    QTest::newRow("they wrote what I wrote") << "wbc"
                                             << "5.5" << true << false << QStringList{"5.5", "2"};
    QTest::newRow("another value changed") << "rbc"
                                           << "8.8" << true << false << QStringList{"5.5", "8.8"};
}

void TestMainWindow::editsOfTwoCopies()
{
    QFETCH(QString, theirColumn);
    QFETCH(QString, theirValue);
    QFETCH(bool, overwrite);
    QFETCH(bool, asked);
    QFETCH(QStringList, stored);
    test::createDatabase({"d1"});
    test::execSql({"UPDATE Blood SET wbc = '1', rbc = '2'"});
    openMain();
    m_main->box(2)->setText("5.5");
    QCOMPARE(runOtherCopy({"edit", "d1", theirColumn, theirValue}), QStringList{"edited d1"});
    m_answer = overwrite ? MessageAnswer::Ok : MessageAnswer::Cancel;
    // Moving on writes the edit (on the only row, the bar stays there).
    QTest::mouseClick(m_main->findChild<NavigationBar*>("Data1")->nextButton(), Qt::LeftButton);
    QCOMPARE(m_messages.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(m_messages[0].buttons, MessageButtons::OkCancel);
        QVERIFY2(m_messages[0].text.contains(QStringLiteral("WBC")),
                 qPrintable(m_messages[0].text));
    }
    QCOMPARE(test::storedColumn("Blood", "wbc"), QStringList{stored[0]});
    QCOMPARE(test::storedColumn("Blood", "rbc"), QStringList{stored[1]});
    // The window shows what is stored now.
    QCOMPARE(m_main->box(2)->text(), stored[0]);
    QCOMPARE(m_main->box(3)->text(), stored[1]);
}

void TestMainWindow::endWithNobodyToAsk_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<QString>("stored"); // WBC afterwards
    // Another copy wrote the same value meanwhile: nobody is asked, what was typed here wins.
    QTest::newRow("edited elsewhere") << "edited elsewhere"
                                      << "5.5";
    // The edit cannot be stored: said on standard error, and the end goes on.
    QTest::newRow("disk full") << "disk full"
                               << "1";
}

// A signal or the session ending: the end goes through the event loops first, then the windows
// are unloaded writing their pending edits, and no box or question ever opens.
void TestMainWindow::endWithNobodyToAsk()
{
    QFETCH(QString, trouble);
    QFETCH(QString, stored);
    test::createDatabase({"d1"});
    test::execSql({"UPDATE Blood SET wbc = '1'"});
    int exits = 0;
    forms().setExitHook([&exits] { ++exits; });
    openMain();
    forms().show<DateWindow>(); // a window without cursors goes as well
    m_main->box(2)->setText("5.5");
    if (trouble == "edited elsewhere")
        QCOMPARE(runOtherCopy({"edit", "d1", "wbc", "9.9"}), QStringList{"edited d1"});
    else
        test::execSql({"CREATE TRIGGER refuse BEFORE UPDATE ON Blood BEGIN "
                       "SELECT RAISE(ABORT, 'database or disk is full'); END"});

    forms().endUnattended();
    QCOMPARE(exits, 1);
    QVERIFY(nobodyToAsk());
    QVERIFY(
        forms().find<MainRecordWindow>()); // nothing goes away while a dialog may still wait on it
    forms().endUnattended();               // a second request changes nothing
    QCOMPARE(exits, 1);

    forms().unloadAll();
    QVERIFY(!forms().find<MainRecordWindow>());
    QVERIFY(!forms().find<DateWindow>());
    QVERIFY(!forms().find<ExitQuestion>());
    QVERIFY(forms().isEnding());
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.value(0).text));
    QCOMPARE(test::storedColumn("Blood", "wbc"), QStringList{stored});
}

void TestMainWindow::sessionSaveRequest_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("dates"); // stored afterwards
    QTest::addColumn<QStringList>("rbc");
    QTest::addColumn<bool>("addingAfter");
    QTest::addColumn<QString>("shown"); // RBC box afterwards
    QTest::newRow("browsing") << false << "480" << QStringList{"d1"} << QStringList{"480"} << false
                              << "480";
    // Stored as "保存" stores it, which then shows the record from before.
    QTest::newRow("new record") << true << "480" << QStringList{"d1", "0"}
                                << QStringList{"-", "480"} << false << "";
    QTest::newRow("untouched new record")
        << true << "" << QStringList{"d1"} << QStringList{"-"} << true << "";
}

// The session manager asks to save before it may end the session: the pending edit is written
// and the window goes on.
void TestMainWindow::sessionSaveRequest()
{
    QFETCH(bool, adding);
    QFETCH(QString, typed);
    QFETCH(QStringList, dates);
    QFETCH(QStringList, rbc);
    QFETCH(bool, addingAfter);
    QFETCH(QString, shown);
    test::createDatabase({"d1"});
    openMain();
    if (adding)
        click(Command::Add);
    QTest::keyClicks(m_main->box(3), typed);

    forms().writePendingEdits();
    QCOMPARE(test::storedColumn("Blood", "date"), dates);
    QCOMPARE(test::storedColumn("Blood", "rbc"), rbc);
    QVERIFY(m_main->isVisible());
    QCOMPARE(m_main->commandState() == MainRecordWindow::CommandState::Adding, addingAfter);
    QCOMPARE(m_main->box(3)->text(), shown);
    QVERIFY(m_messages.isEmpty());
    QVERIFY(!nobodyToAsk()); // questions are asked again afterwards
}

// The main window's commands that open the windows of other layers: "データ表示" and the lists,
// the item list, the trend chart, the print preview and the "データ" menu.

void TestMainWindow::send()
{
    m_main->run(Command::ShowInList);
}

MainRecordWindow* TestMainWindow::preview()
{
    if (!m_main)
        m_main = forms().show<MainRecordWindow>();
    m_main->run(Command::Preview);
    return m_main;
}

QPushButton* TestMainWindow::panelButton(const char* name) const
{
    return forms().find<PrintPanel>()->findChild<QPushButton*>(name);
}

void TestMainWindow::routing_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QList<int>>("boxes");
    QTest::newRow("すべてを表示") << "Option1"
                                  << "Form1" << QList<int>{};
    QTest::newRow("基本を表示") << "Option2"
                                << "Form8" << QList<int>{2, 4, 16, 27, 34, 58};
    QTest::newRow("BCCの表示") << "Option3"
                               << "Form9" << QList<int>{2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("肝臓の表示") << "Option4"
                                << "Form11" << QList<int>{46, 47, 48, 49, 50, 51, 52, 53, 54};
    QTest::newRow("ANAの表示") << "Option5"
                               << "Form10" << QList<int>{2, 9, 10, 15, 16, 17, 18};
    QTest::newRow("全登録表示") << "Option6"
                                << "Form14" << QList<int>{};
}

// Every box gets its own text, so a wrong column mapping shows as a wrong cell.
void TestMainWindow::routing()
{
    QFETCH(QString, option);
    QFETCH(QString, window);
    QFETCH(QList<int>, boxes);
    test::createDatabase({"2001/01/01"});
    openMain();
    for (int number = 2; number <= 63; ++number)
        m_main->box(number)->setText(QStringLiteral("v%1").arg(number)); // unsaved edits
    m_main->box(29)->setText("<16");
    m_main->findChild<QRadioButton*>(option)->setChecked(true);
    send();
    send();

    const QList<QWidget*> lists{forms().find<HistoryList>(), forms().find<CoreValuesList>(),
                                forms().find<RedCellList>(), forms().find<DifferentialList>(),
                                forms().find<LiverList>()};
    for (QWidget* list : lists) {
        if (list)
            QCOMPARE(list->objectName(), window); // no other list was even loaded
    }
    if (window == "Form14") {
        QVERIFY(forms().find<RecordGrid>() && forms().find<RecordGrid>()->isVisible());
        return;
    }
    QVERIFY(!forms().find<RecordGrid>());
    ReviewList* list = nullptr;
    for (QWidget* candidate : lists) {
        if (candidate)
            list = qobject_cast<ReviewList*>(candidate);
    }
    QVERIFY(list && list->isVisible());
    if (boxes.isEmpty()) // the history list: every analyte
        for (int number = 2; number <= 63; ++number)
            boxes << number;
    QStringList expected{"2001/01/01"};
    for (int number : boxes)
        expected << m_main->box(number)->text();
    QCOMPARE(list->list()->topLevelItemCount(), 2); // the same record twice: two equal rows
    QCOMPARE(rowOf(list, 0), expected);
    QCOMPARE(rowOf(list, 1), expected);
    // Nothing was written by sending.
    QCOMPARE(test::storedColumn("Blood", "wbc"), QStringList{"-"});
}

void TestMainWindow::closedListComesBackEmpty()
{
    test::createDatabase({"d1"});
    openMain();
    m_main->findChild<QRadioButton*>("Option3")->setChecked(true);
    send();
    send();
    QCOMPARE(forms().find<RedCellList>()->list()->topLevelItemCount(), 2);
    forms().find<RedCellList>()->close();
    QTRY_VERIFY(!forms().find<RedCellList>());
    send();
    QCOMPARE(forms().find<RedCellList>()->list()->topLevelItemCount(), 1);
}

void TestMainWindow::historyHiddenWithMainWindowKeepsRows()
{
    test::createDatabase({"d1"});
    openMain();
    send();
    HistoryList* history = forms().find<HistoryList>();
    QVERIFY(history->isVisible());
    m_main->close();
    QVERIFY(history->isHidden());
    QCOMPARE(forms().find<HistoryList>(), history);
    QCOMPARE(history->list()->topLevelItemCount(), 1);
}

void TestMainWindow::itemWindow()
{
    test::createDatabase({});
    // Missing file: an empty list.
    openMain();
    m_main->findChild<QAction*>("mnuBloodlist")->trigger();
    QCOMPARE(forms().find<ItemList>()->list()->count(), 0);
    forms().find<ItemList>()->close();
    QTRY_VERIFY(!forms().find<ItemList>());
    // The shipped file; edits show at the next opening.
    QVERIFY(QFile::copy(QStringLiteral(TALVANE_SOURCE_DIR "/resources/bl.dat"), "bl.dat"));
    m_main->run(Command::ItemList);
    QListWidget* list = forms().find<ItemList>()->list();
    QVERIFY(list->count() >= 20);
    QVERIFY(list->item(0)->text().startsWith(QStringLiteral("WBC")));
    QVERIFY(list->item(0)->text().contains(QStringLiteral(", ")));
    QCOMPARE(forms().find<ItemList>()->windowTitle(), QStringLiteral("Blood Cell List"));
}

void TestMainWindow::openedFromTheMainWindowAndFollowsSaves()
{
    test::createDatabase({"2001/01/01"});
    test::execSql({"UPDATE Blood SET wbc = '60', hb = '14'"});
    MainRecordWindow* main = forms().show<MainRecordWindow>();
    // The menu "データ" sits between "表示" and "ヘルプ".
    QStringList menus;
    for (QAction* action : main->menuBar()->actions())
        menus << action->text();
    QCOMPARE(menus, (QStringList{"表示", "データ", "ヘルプ"}));
    // Opens on the analyte whose box had the focus last.
    main->box(4)->setFocus(); // HB
    QApplication::setActiveWindow(main);
    QFocusEvent focusIn(QEvent::FocusIn);
    QCoreApplication::sendEvent(main->box(4), &focusIn);
    main->findChild<QAction*>("mnuTrend")->trigger();
    TrendWindow* window = forms().find<TrendWindow>();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->analyte(), TestCatalogue::byNumber(3)->columnName());
    // Double-clicking a label opens it on that analyte.
    QTest::mouseDClick(main->findChild<QLabel*>("Label_Text3"), Qt::LeftButton);
    QCOMPARE(window->analyte(), TestCatalogue::byNumber(2)->columnName());
    window->setAnalyte(TestCatalogue::byNumber(1)->columnName());
    QCOMPARE(window->series().points.size(), 1);
    // A saved record shows at once.
    main->run(Command::Add);
    main->box(1)->setText("2001/02/01");
    main->box(2)->setText("99");
    main->run(Command::Save);
    QCOMPARE(window->series().points.size(), 2);
    // A changed value and a deleted record are taken in place too, as a full read shows them.
    main->run(Command::First);
    main->box(2)->setText("20");
    main->run(Command::Save);
    QCOMPARE(window->series().points.first().colour, ColourDecision::Blue);
    // An edited record written by moving off it, without "保存", reaches the chart too.
    main->box(2)->setText("95");
    main->run(Command::Last);
    QCOMPARE(window->series().points.first().colour, ColourDecision::Red);
    m_answer = MessageAnswer::Ok;
    main->run(Command::Delete);
    QCOMPARE(window->series().points.size(), 1);
    const TrendSeries inPlace = window->series();
    window->reload();
    QVERIFY(window->series() == inPlace);
    QVERIFY(!window->isReloading());
    // Disabled with "表示" while adding.
    main->run(Command::Add);
    QVERIFY(!main->findChild<QMenu*>("mnuData")->menuAction()->isEnabled());
    main->run(Command::Save);
    QVERIFY(main->findChild<QMenu*>("mnuData")->menuAction()->isEnabled());
}

void TestMainWindow::previewFillsTheSheet()
{
    test::createPrintingDatabase();
    preview();
    ResultSheet* sheet = forms().find<ResultSheet>();
    QVERIFY(sheet && sheet->isVisible());
    QVERIFY(forms().find<PrintPanel>() && forms().find<PrintPanel>()->isVisible());
    QCOMPARE(sheet->findChild<QLabel*>("l1")->text(), QStringLiteral("2026/12/01"));
    // Assistive tools read the collection date with its caption.
    const QString dateName = QAccessible::queryAccessibleInterface(sheet->findChild<QLabel*>("l1"))
                                 ->text(QAccessible::Name);
    QVERIFY2(dateName.contains(QStringLiteral("採取日")) &&
                 dateName.contains(QStringLiteral("2026/12/01")),
             qPrintable(dateName));
    QSet<QString> names;
    for (int number = 2; number <= 63; ++number) {
        QCOMPARE(sheet->box(number)->text(), m_main->box(number)->text());
        names.insert(sheet->box(number)->accessibleName());
    }
    QCOMPARE(sheet->box(2)->text(), QStringLiteral("85"));
    // Every box is named for assistive tools, each with a name of its own.
    QCOMPARE(names.size(), 62);
    QVERIFY(!sheet->findChild<QLineEdit*>("Text1")->accessibleName().isEmpty());
    // The user from the first pass row, and nothing of the password or ID.
    QCOMPARE(sheet->findChild<QLabel*>("la1")->text(), QStringLiteral("山田 花子"));
    QCOMPARE(sheet->findChild<QLabel*>("la2")->text(), QStringLiteral("42"));
    QCOMPARE(sheet->findChild<QLabel*>("la3")->text(), QStringLiteral("女"));
    for (QLabel* label : sheet->findChildren<QLabel*>())
        QVERIFY(!label->text().contains("argon2"));
    // Today's date with the Japanese weekday.
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    const QString today = japanese.toString(QDate::currentDate(), "yyyy/MM/dd  dddd");
    QCOMPARE(sheet->findChild<QLineEdit*>("Text1")->text(), today);
    QVERIFY(today.endsWith(QStringLiteral("曜日")));
    // Codes and ranges.
    QCOMPARE(sheet->findChild<QLabel*>("Code_Text31")->text(), QStringLiteral("ATPP"));
    QCOMPARE(sheet->findChild<QLabel*>("Code_Text63")->text(), QStringLiteral("BS"));
    QCOMPARE(sheet->findChild<QLabel*>("l21")->text(), QStringLiteral("-"));
    QCOMPARE(sheet->findChild<QLabel*>("l2")->text(), QStringLiteral("43.0 - 80.0"));
    // The sheet writes nothing back.
    QCOMPARE(test::storedColumn("pass", "name"), (QStringList{"山田 花子", "second"}));
}

void TestMainWindow::secondPreviewKeepsColoursAndStates()
{
    test::createPrintingDatabase();
    preview();
    QTest::mouseClick(panelButton("Command3"), Qt::LeftButton);
    ResultSheet* sheet = forms().find<ResultSheet>();
    QCOMPARE(textColour(sheet->box(2)), kRed);
    m_main->box(2)->setText("50"); // typed, not saved
    m_main->box(3)->clear();
    preview();
    QCOMPARE(forms().find<ResultSheet>(), sheet);
    QCOMPARE(sheet->box(2)->text(), QStringLiteral("50"));
    QCOMPARE(textColour(sheet->box(2)), kRed); // colours stay as last set
    QCOMPARE(textColour(sheet->box(3)), kBlue);
    QVERIFY(!panelButton("Command3")->isEnabled());
    QVERIFY(panelButton("Command4")->isEnabled());
}

// Colouring the sheet from its panel leaves the main window's boxes as they are.
void TestMainWindow::colouringTheSheetLeavesTheMainWindow()
{
    test::createPrintingDatabase();
    preview();
    QTest::mouseClick(panelButton("Command3"), Qt::LeftButton);
    QCOMPARE(textColour(forms().find<ResultSheet>()->box(2)), kRed);
    // The main window's boxes were not touched.
    QCOMPARE(textColour(m_main->box(2)), textColour(m_main->box(5)));
}

void TestMainWindow::dataMenuRunsEverything()
{
    test::makeDatabase(m_dir->path(), {{{"date", "2024/01/01"}}, {{"date", "2024/02/01"}}});
    auto* form = forms().get<MainRecordWindow>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    auto* menu = form->findChild<QMenu*>("mnuData");
    QVERIFY(menu);
    QStringList captions;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            captions << action->objectName() + "=" + action->text();
    }
    QCOMPARE(captions,
             (QStringList{"mnuTrend=推移グラフ", "mnuExportCsv=CSVに書き出す...",
                          "mnuImportCsv=CSVから読み込む...", "mnuImportSheet=結果票から読み込む...",
                          "mnuBackup=バックアップを作成...", "mnuRestore=バックアップから復元...",
                          "mnuAnalytes=項目と基準範囲..."}));
    const auto trigger = [form](const char* name) {
        QAction* action = form->findChild<QAction*>(name);
        QVERIFY(action && action->isEnabled());
        action->trigger();
    };

    // A backup of the two records.
    const qsizetype shown = m_messages.size();
    trigger("mnuBackup");
    QCOMPARE(m_messages.size(), shown + 1);
    QVERIFY2(m_messages.last().text.contains(m_dir->file("backup/blood-")),
             qPrintable(m_messages.last().text));
    const QString backup = m_messages.last().text.section('\n', 1);

    // The export writes what was typed and not yet saved.
    auto* wbc = form->findChild<QLineEdit*>("Text2");
    wbc->setFocus();
    QTest::keyClicks(wbc, "7.7");
    setSaveFileHook([this](const QString& suggested) {
        return QFileInfo(suggested).suffix() == "csv" ? m_dir->file("menu.csv") : QString();
    });
    trigger("mnuExportCsv");
    QVERIFY2(m_messages.last().text.startsWith("2 件の記録を"), qPrintable(m_messages.last().text));
    QVERIFY(test::fileContents(m_dir->file("menu.csv")).contains("\r\n2024/01/01,7.7,"));

    // Importing the same file: both are found stored already and added on request; the main
    // window's cursor has them at once.
    QStringList asked;
    setChoiceHook([&asked](const QString& text, const QStringList&) {
        asked << text;
        return 1; // "読み込む"
    });
    setOpenFileHook([this](const QString&) { return m_dir->file("menu.csv"); });
    trigger("mnuImportCsv");
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.first().contains("2 件のうち 2 件") && asked.first().contains("2、3 行目"),
             qPrintable(asked.first()));
    QCOMPARE(m_messages.last().text, QStringLiteral("2 件の記録を読み込みました。"));
    QCOMPARE(form->records()->rowCount(), 4);

    // Restoring the backup brings back its two records and returns to the first window.
    bool restarted = false;
    forms().setStartHook([&restarted] { restarted = true; });
    setOpenFileHook([backup](const QString& folder) {
        return folder.endsWith("/backup") ? backup : QString();
    });
    trigger("mnuRestore");
    QVERIFY2(m_messages.last().text.contains("ログイン画面に戻ります"),
             qPrintable(m_messages.last().text));
    QTRY_VERIFY(restarted);
    QVERIFY(!forms().find<MainRecordWindow>());
    forms().setStartHook({});
    QCOMPARE(talvane::test::storedColumn("Blood", "date"),
             (QStringList{"2024/01/01", "2024/02/01"}));
    QCOMPARE(QDir(m_dir->file("backup")).entryList({"*-before-restore.mdb"}).size(), 1);
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"

namespace {

// Added analytes in the file, as the analytes window leaves them: a column of Blood and a row of
// "analytes" each (caption = code in upper case unless given), in the order given.
void addAnalytes(const QStringList& codes, const QStringList& hidden = {})
{
    QStringList statements{"BEGIN", schema::createAnalytesStatement(),
                           schema::createRangesStatement()};
    int position = 0;
    for (const QString& code : codes) {
        statements << schema::addBloodColumnStatement(code)
                   << QStringLiteral("INSERT INTO analytes (code, caption, unit, position, hidden) "
                                     "VALUES ('%1', '%2', 'U', %3, %4)")
                          .arg(code, code.toUpper())
                          .arg(++position)
                          .arg(hidden.contains(code) ? 1 : 0);
    }
    statements << "COMMIT";
    test::execSql(statements);
}

} // namespace

void TestMainWindow::moveTo(const char* button)
{
    auto* bar = m_main->findChild<NavigationBar*>("Data1");
    const QMap<QString, QAbstractButton*> buttons{{"first", bar->firstButton()},
                                                  {"previous", bar->previousButton()},
                                                  {"next", bar->nextButton()},
                                                  {"last", bar->lastButton()}};
    QTest::mouseClick(buttons.value(button), Qt::LeftButton);
}

void TestMainWindow::extraPanelFollowsRecords()
{
    test::createDatabase({"d1", "d2"});
    addAnalytes({"hba1c", "user-2", "user-1"}, {"user-2"});
    test::execSql({"UPDATE Blood SET hba1c = '6.5', \"user-1\" = 'x' WHERE rowid = 1"});
    openMain();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    const QRect mainGeometry = m_main->geometry();
    ExtraPanel* panel = extraPanel();
    QCOMPARE(panel->objectName(), QStringLiteral("ExtraPanel"));
    QCOMPARE(panel->windowTitle(), QStringLiteral("追加項目"));
    // Visible analytes in the catalogue's order; the hidden one has no box.
    QCOMPARE(panel->boxes().size(), 2);
    QCOMPARE(panel->boxes().at(0)->objectName(), QStringLiteral("Extra_hba1c"));
    QCOMPARE(panel->boxes().at(1)->objectName(), QStringLiteral("Extra_user-1"));
    QVERIFY(!extraBox("user-2"));
    QCOMPARE(extraBox("hba1c")->accessibleName(), QStringLiteral("HBA1C"));
    QCOMPARE(panel->findChild<QLabel*>("ExtraRange_hba1c")->text(), QStringLiteral("4.9 - 6.0"));
    QCOMPARE(panel->findChild<QLabel*>("ExtraRange_user-1")->text(), QString());
    QCOMPARE(panel->findChild<QLabel*>("ExtraUnit_hba1c")->text(), QStringLiteral("U"));

    QCOMPARE(extraBox("hba1c")->text(), QStringLiteral("6.5"));
    moveTo("next");
    QCOMPARE(m_main->box(1)->text(), QStringLiteral("d2"));
    QCOMPARE(extraBox("hba1c")->text(), QString());
    QCOMPARE(extraBox("user-1")->text(), QString());
    moveTo("first");
    QCOMPARE(extraBox("user-1")->text(), QStringLiteral("x"));

    // Beside the main window, which keeps its place and size.
    QTRY_VERIFY(panel->isVisible());
    const QRect mainFrame = m_main->frameGeometry();
    const QRect panelFrame = panel->frameGeometry();
    // Beside it where the screen has room on a side, and whole on the screen in any case (over
    // the main window's edge on a screen too small for both).
    const QRect room = m_main->screen()->availableGeometry();
    const int besides = panelFrame.width();
    if (room.right() - mainFrame.right() >= besides || mainFrame.left() - room.left() >= besides)
        QVERIFY(panelFrame.left() > mainFrame.right() || panelFrame.right() < mainFrame.left());
    QVERIFY(panelFrame.left() >= room.left());
    QVERIFY(panelFrame.right() <= room.right());
    QCOMPARE(panelFrame.top(), mainFrame.top());
    QCOMPARE(m_main->geometry(), mainGeometry);
    m_main->move(m_main->pos() + QPoint(0, 10));
    QTRY_COMPARE(panel->frameGeometry().top(), m_main->frameGeometry().top());
    QVERIFY(m_messages.isEmpty());
}

// The panel opens for a record with added values, and not again for a record the user closed it
// on; the menu item shows and hides it and is checked while it is shown.
void TestMainWindow::extraPanelOpensByItself()
{
    test::createDatabase({"d1", "d2", "d3"});
    addAnalytes({"hba1c", "user-1"});
    test::execSql({"UPDATE Blood SET \"user-1\" = '1' WHERE date = 'd2'",
                   "UPDATE Blood SET hba1c = '-' WHERE date = 'd1'",
                   "UPDATE Blood SET hba1c = '5' WHERE date = 'd3'"});
    openMain();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    ExtraPanel* panel = extraPanel();
    QAction* item = m_main->findChild<QAction*>("mnuExtra");
    QVERIFY(item && item->isCheckable());
    QCOMPARE(item->text(), QStringLiteral("追加項目"));
    QVERIFY(m_main->findChild<QMenu*>("mnuHyu")->actions().contains(item));
    QVERIFY(!panel->isVisible()); // d1: "-" is no value
    QVERIFY(!item->isChecked());
    moveTo("next");
    QVERIFY(panel->isVisible());
    QVERIFY(item->isChecked());
    panel->close(); // the close box, on d2
    QVERIFY(!panel->isVisible());
    QVERIFY(!item->isChecked());
    moveTo("previous");
    moveTo("next");
    QVERIFY(!panel->isVisible()); // d2 again: not opened again
    moveTo("next");
    QVERIFY(panel->isVisible()); // d3: another record with values
    item->trigger();
    QVERIFY(!panel->isVisible());
    QVERIFY(!item->isChecked());
    moveTo("first");
    item->trigger(); // shown at the user's wish on a record without values
    QVERIFY(panel->isVisible());
    QVERIFY(item->isChecked());
    m_main->close();
    QVERIFY(!panel->isVisible());
}

void TestMainWindow::extraValuesAreAddedSavedAndDeleted()
{
    test::createDatabase({"d1", "d2"});
    addAnalytes({"hba1c"});
    test::execSql({"UPDATE Blood SET hba1c = '5.0' WHERE date = 'd2'"});
    openMain();
    click(Command::Add);
    QCOMPARE(extraBox("hba1c")->text(), QString());
    QTest::keyClicks(m_main->box(2), "50");
    // Typed in the panel and saved by the window's key from there.
    extraPanel()->setShownByUser(true);
    extraPanel()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(extraPanel()));
    extraBox("hba1c")->setFocus();
    QTest::keyClicks(extraBox("hba1c"), "7.1");
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Save);
    QCOMPARE(m_main->commandState(), CommandState::Browsing);
    QCOMPARE(test::storedColumn("Blood", "hba1c"), (QStringList{"-", "5.0", "7.1"}));
    // Typed on a shown record: written when moving on.
    extraBox("hba1c")->setText("5.2");
    moveTo("next");
    QCOMPARE(test::storedColumn("Blood", "hba1c"), (QStringList{"5.2", "5.0", "7.1"}));
    QCOMPARE(extraBox("hba1c")->text(), QStringLiteral("5.0"));
    click(Command::Delete);
    QCOMPARE(test::storedColumn("Blood", "date").size(), 2);
    QVERIFY(!test::storedColumn("Blood", "date").contains("d2"));
    QCOMPARE(test::storedColumn("Blood", "hba1c"), (QStringList{"5.2", "7.1"}));
    QCOMPARE(extraBox("hba1c")->text(), QStringLiteral("5.2")); // d1 is shown
}

void TestMainWindow::extraValueEditedByTwoCopies()
{
    test::createDatabase({"d1"});
    addAnalytes({"hba1c"});
    test::execSql({"UPDATE Blood SET hba1c = '1'"});
    openMain();
    extraBox("hba1c")->setText("5.5");
    QCOMPARE(runOtherCopy({"edit", "d1", "hba1c", "9.9"}), QStringList{"edited d1"});
    m_answer = MessageAnswer::Ok;
    moveTo("next");
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages[0].text.contains(QStringLiteral("HBA1C")), qPrintable(m_messages[0].text));
    QCOMPARE(test::storedColumn("Blood", "hba1c"), QStringList{"5.5"});

    extraBox("hba1c")->setText("6.6");
    QCOMPARE(runOtherCopy({"edit", "d1", "hba1c", "7.7"}), QStringList{"edited d1"});
    m_answer = MessageAnswer::Cancel;
    moveTo("next");
    QCOMPARE(m_messages.size(), 2);
    QCOMPARE(test::storedColumn("Blood", "hba1c"), QStringList{"7.7"});
    QCOMPARE(extraBox("hba1c")->text(), QStringLiteral("7.7"));
}

void TestMainWindow::extraColours_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QColor>("colour");
    // hba1c by the common reference interval 4.9 - 6.0, user-1 by the user's 10 - 20.
    QTest::newRow("common, high") << "hba1c"
                                  << "6.5" << kRed;
    QTest::newRow("common, low") << "hba1c"
                                 << "4.0" << kBlue;
    QTest::newRow("common, inside") << "hba1c"
                                    << "6.0" << kBlack;
    QTest::newRow("own, high") << "user-1"
                               << "25" << kRed;
    QTest::newRow("own, low") << "user-1"
                              << "９" << kBlue;
    QTest::newRow("own, inside") << "user-1"
                                 << "15" << kBlack;
    QTest::newRow("own, letters") << "user-1"
                                  << "abc" << kRed;
}

void TestMainWindow::extraColours()
{
    QFETCH(QString, code);
    QFETCH(QString, value);
    QFETCH(QColor, colour);
    test::createDatabase({"d1", "d2"});
    addAnalytes({"hba1c", "user-1"});
    test::execSql(
        {QStringLiteral("UPDATE Blood SET \"%1\" = '%2' WHERE date = 'd1'").arg(code, value),
         "INSERT INTO analyte_ranges (code, low, high) VALUES ('user-1', '10', '20')"});
    openMain();
    QLineEdit* box = extraBox(code);
    setTextColour(box, QColor(0, 128, 0));
    click(Command::Colour);
    QCOMPARE(textColour(box), colour);
    click(Command::Black);
    QCOMPARE(textColour(box), kBlack);
    // Moving on shows the values black again.
    click(Command::Colour);
    moveTo("next");
    QCOMPARE(textColour(box), kBlack);
}

void TestMainWindow::ownRangeOfAFixedAnalyte()
{
    test::createDatabase({"d1"});
    test::execSql({"UPDATE Blood SET wbc = '50'"});
    openMain();
    QLineEdit* wbc = m_main->box(2);
    auto* label = m_main->findChild<QLabel*>("Label_Text2");
    const QString standardTip = label->toolTip();
    click(Command::Colour);
    QCOMPARE(textColour(wbc), kBlack); // 43 - 80 by the program's table
    click(Command::Black);

    QString error;
    QVERIFY2(analytes().setOwnRange(
                 "wbc", OwnRange{.limits = {"10", "45"}, .bySex = false, .female = {}}, &error),
             qPrintable(error));
    click(Command::Colour);
    QCOMPARE(textColour(wbc), kRed);
    QVERIFY2(label->toolTip().contains(QStringLiteral("基準範囲: 10 - 45")) &&
                 label->toolTip().contains(QStringLiteral("利用者の設定")),
             qPrintable(label->toolTip()));
    click(Command::Black);

    // "標準に戻す": the program's rule and tip again.
    QVERIFY2(analytes().setOwnRange("wbc", std::nullopt, &error), qPrintable(error));
    click(Command::Colour);
    QCOMPARE(textColour(wbc), kBlack);
    QCOMPARE(label->toolTip(), standardTip);
    QCOMPARE(label->toolTip(), analyteTooltip(*TestCatalogue::byNumber(1)));
}

void TestMainWindow::estimatedGfrIsShownNotStored()
{
    test::createDatabase({"d1", "d2"});
    addAnalytes({"egfr"});
    test::execSql({"INSERT INTO pass (password, id, name, se, age) VALUES ('1', '7', 'A', '男', "
                   "'50')",
                   "UPDATE Blood SET cre = '1.0' WHERE date = 'd1'",
                   "UPDATE Blood SET cre = '0.8', egfr = '70' WHERE date = 'd2'"});
    openMain();
    QLineEdit* egfr = extraBox("egfr");
    QLineEdit* cre = m_main->box(TestCatalogue::byColumn("cre")->number + 1);
    auto* mark = extraPanel()->findChild<QLabel*>("ExtraComputed_egfr");
    const auto computed = [](double creatinine) {
        return QString::number(*estimatedGfr(creatinine, 50, Sex::Male), 'f', 1);
    };
    QCOMPARE(egfr->text(), QString());
    QCOMPARE(egfr->placeholderText(), computed(1.0));
    QVERIFY(!mark->isHidden());
    QCOMPARE(mark->text(), QStringLiteral("計算値"));
    QCOMPARE(egfr->accessibleDescription(), QStringLiteral("計算値 ") + computed(1.0));
    // Typing CRE computes again; a text that is no number shows nothing.
    cre->setText("2.0");
    QCOMPARE(egfr->placeholderText(), computed(2.0));
    cre->setText("abc");
    QCOMPARE(egfr->placeholderText(), QString());
    QVERIFY(mark->isHidden());
    cre->setText("1.0");
    // The computed value is never written.
    moveTo("next");
    QCOMPARE(test::storedColumn("Blood", "egfr"), (QStringList{"-", "70"}));
    // A typed value is kept and shown, nothing computed over it.
    QCOMPARE(egfr->text(), QStringLiteral("70"));
    QVERIFY(mark->isHidden());
    egfr->setText("71");
    moveTo("previous");
    QCOMPARE(test::storedColumn("Blood", "egfr"), (QStringList{"-", "71"}));
    QCOMPARE(egfr->placeholderText(), computed(1.0));
}

void TestMainWindow::analyteAddedWhileTheWindowIsOpen()
{
    test::createDatabase({"d1", "d2"});
    openMain();
    ExtraPanel* panel = extraPanel();
    QVERIFY(panel->boxes().isEmpty());
    QVERIFY(!panel->findChild<QLabel*>("ExtraNone")->isHidden());
    QString error;
    QVERIFY2(
        analytes().add(
            NewAnalyte{
                .code = "hdl-c", .caption = "HDL-C", .name = {}, .unit = "mg/dL", .decimals = 0},
            &error),
        qPrintable(error));
    QLineEdit* box = extraBox("hdl-c");
    QVERIFY(box);
    QVERIFY(panel->findChild<QLabel*>("ExtraNone")->isHidden());
    QCOMPARE(box->accessibleName(), QStringLiteral("HDL-C"));
    QTest::keyClicks(box, "55");
    moveTo("next");
    QCOMPARE(test::storedColumn("Blood", "hdl-c"), (QStringList{"55", "-"}));
    // A rename shows at once and keeps the box.
    QVERIFY2(analytes().rename("hdl-c", "HDL", QString(), "mg/dL", 0, &error), qPrintable(error));
    QCOMPARE(extraBox("hdl-c"), box);
    QCOMPARE(box->accessibleName(), QStringLiteral("HDL"));
    // A double click on its caption opens its trend chart.
    QTest::mouseDClick(panel->findChild<QLabel*>("ExtraLabel_hdl-c"), Qt::LeftButton);
    auto* trend = forms().find<TrendWindow>();
    QVERIFY(trend);
    QCOMPARE(trend->analyte(), QStringLiteral("hdl-c"));
    trend->close();
    // A value typed and not yet saved when its analyte is hidden is stored with the record.
    QTest::keyClicks(box, "7");
    QVERIFY2(analytes().setHidden("hdl-c", true, &error), qPrintable(error));
    QVERIFY(!extraBox("hdl-c"));
    moveTo("previous");
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(test::storedColumn("Blood", "hdl-c"), (QStringList{"55", "7"}));
}

// Forty analytes added as data: the panel has a box for each, the grid a column after the 62
// headed by its caption, and the trend chart reads the last of them. (The print sheet and the CSV
// export with forty are checked with their own layers.)
void TestMainWindow::fortyAddedAnalytesEverywhere()
{
    test::createDatabase({"2024/01/01", "2024/02/01"});
    QStringList codes;
    QStringList values;
    for (int serial = 1; serial <= 40; ++serial) {
        codes << QStringLiteral("user-%1").arg(serial);
        values << QStringLiteral("\"user-%1\" = '%1'").arg(serial);
    }
    addAnalytes(codes);
    test::execSql({QStringLiteral("UPDATE Blood SET %1").arg(values.join(", "))});
    openMain();
    QCOMPARE(extraPanel()->boxes().size(), 40);
    QCOMPARE(extraBox("user-40")->text(), QStringLiteral("40"));

    auto* grid = forms().get<RecordGrid>();
    forms().show<RecordGrid>();
    const QAbstractItemModel* model = grid->grid()->model();
    const int fixed = static_cast<int>(schema::bloodColumns().size()); // the date and the 62
    QCOMPARE(model->columnCount(), fixed + 40);
    QCOMPARE(model->headerData(fixed - 1, Qt::Horizontal).toString(), QStringLiteral("bs"));
    QCOMPARE(model->headerData(fixed + 39, Qt::Horizontal).toString(), QStringLiteral("USER-40"));
    QCOMPARE(model->data(model->index(1, fixed + 39)).toString(), QStringLiteral("40"));
    grid->close();

    auto* trend = forms().get<TrendWindow>();
    trend->setAnalyte(QStringLiteral("user-40"));
    forms().show<TrendWindow>();
    QTRY_COMPARE(trend->series().points.size(), 2);
    QCOMPARE(trend->series().points.front().value, 40.0);
    trend->close();
    QVERIFY(m_messages.isEmpty());
}

void TestMainWindow::manyAddedAnalytesScroll()
{
    test::createDatabase({"d1"});
    QStringList codes;
    for (int serial = 1; serial <= AnalyteCatalogue::kMaxAdded; ++serial)
        codes << QStringLiteral("user-%1").arg(serial);
    addAnalytes(codes);
    test::execSql({"UPDATE Blood SET \"user-500\" = '5'"});
    openMain();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    ExtraPanel* panel = extraPanel();
    QCOMPARE(panel->boxes().size(), AnalyteCatalogue::kMaxAdded);
    QCOMPARE(extraBox("user-500")->text(), QStringLiteral("5"));
    QTRY_VERIFY(panel->isVisible());
    auto* scroll = panel->findChild<QScrollArea*>("ExtraRows");
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    QVERIFY(panel->frameGeometry().height() <= m_main->frameGeometry().height() + 1);
}
