// SPDX-License-Identifier: GPL-3.0-or-later
// The windows around the main window: exit confirmation, version, the manual, credits, legend.

#include "support/test_support.h"
#include "support/window_fixture.h"

#include "access/password_hash.h"
#include "app/appearance.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "main_window/credits_window.h"
#include "main_window/date_window.h"
#include "main_window/exit_question.h"
#include "main_window/help_window.h"
#include "main_window/main_record_window.h"
#include "main_window/version_window.h"
#include "printing/colour_legend.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>

using namespace talvane;

class TestSideWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closingMainAsksAndBackOpensAFreshOne();
    void closeEndsAtOnceWithoutWriting();
    void enterKeyEndsTheProgram();
    void exitWindowClosedWithNothingElseOnScreenEnds();
    void versionShowsIdAndMaskedPassword();
    void manualFoundBuiltAndInstalled();
    void manualOpensByMenuAndF1();
    void creditsCloseOnlyByItsLabel();
    void dateListsAreNamedByWhatTheyHold();
    void legendClosesItselfAfterItsLoad();

private:
    MainRecordWindow* openMain();
    void trigger(const char* menuItem);

    test::WindowFixture m_fixture;
    const std::unique_ptr<test::WorkDir>& m_dir = m_fixture.dir;
    QList<MessageRecord>& m_messages = m_fixture.messages;
    int& m_ended = m_fixture.ended;
};

void TestSideWindows::initTestCase()
{
    m_fixture.initTestCase();
}

void TestSideWindows::init()
{
    m_fixture.init();
    test::createDatabase({"d1", "d2"});
    test::execSql({QStringLiteral("INSERT INTO pass (password, id, name) VALUES ('%1', '42', 'n')")
                       .arg(password::hash("123456"))});
}

void TestSideWindows::cleanup()
{
    m_fixture.cleanup();
}

MainRecordWindow* TestSideWindows::openMain()
{
    return forms().show<MainRecordWindow>();
}

void TestSideWindows::trigger(const char* menuItem)
{
    QAction* action = forms().find<MainRecordWindow>()->findChild<QAction*>(menuItem);
    QVERIFY(action);
    action->trigger();
}

void TestSideWindows::closingMainAsksAndBackOpensAFreshOne()
{
    MainRecordWindow* main = openMain();
    main->findChild<QRadioButton*>("Option3")->setChecked(true);
    QTest::mouseClick(main->findChild<QWidget*>("Data1")->findChildren<QWidget*>().at(3),
                      Qt::LeftButton); // "next": now on d2
    main->box(7)->setText("31");
    main->close();
    QTRY_VERIFY(!forms().find<MainRecordWindow>());
    QCOMPARE(test::storedColumn("Blood", "mch"), (QStringList{"-", "31"}));
    ExitQuestion* exit = forms().find<ExitQuestion>();
    QVERIFY(exit && exit->isVisible());
    QCOMPARE(exit->windowTitle(), QStringLiteral("EXIT MENU"));
    QCOMPARE(exit->findChild<QLabel*>("Label1")->text(),
             QStringLiteral("Talvaneプログラムを閉じてもよろしいですか？"));

    QTest::mouseClick(exit->findChild<QPushButton*>("Command2"), Qt::LeftButton); // 戻る
    main = forms().find<MainRecordWindow>();
    QVERIFY(main && main->isVisible());
    QCOMPARE(main->box(1)->text(), QStringLiteral("d1"));
    QVERIFY(main->findChild<QRadioButton*>("Option1")->isChecked());
    QVERIFY(!main->action(Command::Save)->isEnabled());
    QVERIFY(!main->action(Command::Black)->isEnabled());
    QVERIFY(exit->isVisible());
    QCOMPARE(m_ended, 0);
}

void TestSideWindows::closeEndsAtOnceWithoutWriting()
{
    MainRecordWindow* main = openMain();
    main->close();
    QTRY_VERIFY(!forms().find<MainRecordWindow>());
    QTest::mouseClick(forms().find<ExitQuestion>()->findChild<QPushButton*>("Command2"),
                      Qt::LeftButton);
    main = forms().find<MainRecordWindow>();
    main->box(2)->setText("55"); // pending, never written: ending stops at once
    QTest::mouseClick(forms().find<ExitQuestion>()->findChild<QPushButton*>("Command1"),
                      Qt::LeftButton);
    QCOMPARE(m_ended, 1);
    QVERIFY(!forms().find<MainRecordWindow>() && !forms().find<ExitQuestion>());
    QCOMPARE(test::storedColumn("Blood", "wbc"), (QStringList{"-", "-"}));
}

void TestSideWindows::enterKeyEndsTheProgram()
{
    openMain()->close();
    QTRY_VERIFY(forms().find<ExitQuestion>());
    ExitQuestion* exit = forms().find<ExitQuestion>();
    QVERIFY(exit->findChild<QPushButton*>("Command1")->isDefault());
    QTest::keyClick(exit, Qt::Key_Return);
    QCOMPARE(m_ended, 1);
}

void TestSideWindows::exitWindowClosedWithNothingElseOnScreenEnds()
{
    forms().setEndWhenNoWindowVisible(true);
    // With the main window back on screen, closing the exit window is no end.
    openMain()->close();
    QTRY_VERIFY(forms().find<ExitQuestion>());
    QTest::mouseClick(forms().find<ExitQuestion>()->findChild<QPushButton*>("Command2"),
                      Qt::LeftButton);
    forms().find<ExitQuestion>()->close();
    QTRY_VERIFY(!forms().find<ExitQuestion>());
    QTest::qWait(20);
    QCOMPARE(m_ended, 0);
    // With nothing else shown, it is.
    forms().find<MainRecordWindow>()->close();
    QTRY_VERIFY(forms().find<ExitQuestion>());
    forms().find<ExitQuestion>()->close();
    QTRY_COMPARE(m_ended, 1);
}

void TestSideWindows::versionShowsIdAndMaskedPassword()
{
    openMain();
    trigger("mnuVer");
    VersionWindow* version = forms().find<VersionWindow>();
    QVERIFY(version && version->isVisible());
    QCOMPARE(version->findChild<QLabel*>("Label8")->text(), QStringLiteral("42"));
    QCOMPARE(version->findChild<QLabel*>("Label18")->text(), QStringLiteral("******"));
    for (QLabel* label : version->findChildren<QLabel*>())
        QVERIFY2(!label->text().contains("argon2") && !label->text().contains("123456"),
                 qPrintable(label->objectName()));
    QCOMPARE(version->findChild<QLabel*>("Label7")->text(), QStringLiteral("1.00"));
    QTest::mouseClick(version->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QTRY_VERIFY(!forms().find<VersionWindow>());
    // Each opening reads the row as stored then.
    test::execSql({"UPDATE pass SET id = '43'"});
    trigger("mnuVer");
    QCOMPARE(forms().find<VersionWindow>()->findChild<QLabel*>("Label8")->text(),
             QStringLiteral("43"));
}

void TestSideWindows::manualFoundBuiltAndInstalled()
{
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME"), dataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", m_dir->file("nothing-here").toUtf8());
    qputenv("XDG_DATA_DIRS", m_dir->file("nothing-here").toUtf8());
    // The build tree: beside the program.
    const QString built = findManual(QDir(QStringLiteral(TALVANE_PROGRAM_DIR)));
    QCOMPARE(QFileInfo(built).fileName(), QStringLiteral("talvane-manual.html"));
    // Installed: <prefix>/bin/talvane finds <prefix>/share/talvane/manual.html.
    QVERIFY(QDir().mkpath(m_dir->file("prefix/bin")) &&
            QDir().mkpath(m_dir->file("prefix/share/talvane")));
    QVERIFY(QFile::copy(built, m_dir->file("prefix/share/talvane/manual.html")));
    QCOMPARE(findManual(QDir(m_dir->file("prefix/bin"))),
             QFileInfo(m_dir->file("prefix/share/talvane/manual.html")).canonicalFilePath());
    // A program elsewhere finds it in the desktop's data folders.
    QCOMPARE(findManual(QDir(m_dir->file("elsewhere"))), QString());
    qputenv("XDG_DATA_DIRS", m_dir->file("prefix/share").toUtf8());
    QCOMPARE(findManual(QDir(m_dir->file("elsewhere"))),
             QFileInfo(m_dir->file("prefix/share/talvane/manual.html")).canonicalFilePath());
    qputenv("XDG_DATA_HOME", dataHome);
    qputenv("XDG_DATA_DIRS", dataDirs);
}

void TestSideWindows::manualOpensByMenuAndF1()
{
    // The test program is not beside the manual: it is found in the data folders.
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    QVERIFY(QDir().mkpath(m_dir->file("share/talvane")));
    QVERIFY(QFile::copy(QStringLiteral(TALVANE_PROGRAM_DIR "/talvane-manual.html"),
                        m_dir->file("share/talvane/manual.html")));
    qputenv("XDG_DATA_DIRS", m_dir->file("share").toUtf8());
    MainRecordWindow* main = openMain();
    trigger("mnuUse");
    qputenv("XDG_DATA_DIRS", dataDirs);
    QVERIFY(m_messages.isEmpty());
    HelpWindow* help = forms().find<HelpWindow>();
    QVERIFY(help && help->isVisible());
    QCOMPARE(help->windowTitle(), QStringLiteral("使い方"));
    QVERIFY(!help->manualFile().isEmpty());
    // It covers every menu command and every toolbar button of the main window.
    const QString text = help->browser()->toPlainText();
    QStringList commands;
    for (QAction* top : main->menuBar()->actions()) {
        commands << top->text();
        for (QAction* item : top->menu()->actions()) {
            if (!item->isSeparator())
                commands << item->text();
        }
    }
    for (QAction* button : main->findChild<QToolBar*>("Toolbar1")->actions()) {
        if (!button->isSeparator())
            commands << button->text();
    }
    QVERIFY(commands.size() > 20);
    for (const QString& command : commands)
        QVERIFY2(text.contains(command), qPrintable(command));
    // ...and the windows they open, by their titles.
    for (const char* title : {"Date", "EXIT MENU", "Version", "cooperation", "back color chang",
                              "Blood Cell List", "Print", "print", "Password ID", "推移グラフ"})
        QVERIFY2(text.contains(QString::fromUtf8(title)), title);

    // F1, from the main window as from the others.
    help->close();
    QTRY_VERIFY(!forms().find<HelpWindow>());
    QApplication::setActiveWindow(main);
    QTest::keyClick(main->box(2), Qt::Key_F1);
    QTRY_VERIFY(forms().find<HelpWindow>() && forms().find<HelpWindow>()->isVisible());
    forms().find<HelpWindow>()->close();
    QTRY_VERIFY(!forms().find<HelpWindow>());
    DateWindow* dates = forms().show<DateWindow>();
    QApplication::setActiveWindow(dates);
    QTest::keyClick(dates->findChild<QComboBox*>("Combo1"), Qt::Key_F1);
    QTRY_VERIFY(forms().find<HelpWindow>() && forms().find<HelpWindow>()->isVisible());
}

void TestSideWindows::creditsCloseOnlyByItsLabel()
{
    openMain();
    trigger("mnuKYOU");
    CreditsWindow* credits = forms().find<CreditsWindow>();
    QVERIFY(credits && credits->isVisible());
    QTest::mouseClick(credits->findChild<QLabel*>("Label1"), Qt::LeftButton);
    QTest::mouseClick(credits, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(forms().find<CreditsWindow>());
    QTest::mouseClick(credits->findChild<QLabel*>("Label5"), Qt::LeftButton);
    QTRY_VERIFY(!forms().find<CreditsWindow>());

    // Assistive tools see "CLOSE" as a button they can press.
    trigger("mnuKYOU");
    QAccessibleInterface* close = QAccessible::queryAccessibleInterface(
        forms().find<CreditsWindow>()->findChild<QLabel*>("Label5"));
    QVERIFY(close && close->actionInterface());
    QCOMPARE(close->role(), QAccessible::Button);
    QCOMPARE(close->text(QAccessible::Name), QStringLiteral("CLOSE"));
    QVERIFY(close->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
    close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(!forms().find<CreditsWindow>());
}

void TestSideWindows::dateListsAreNamedByWhatTheyHold()
{
    openMain();
    DateWindow* dates = forms().show<DateWindow>();
    const QStringList expected{"年", "月", "日"};
    auto selected = [](QAccessibleInterface* list) {
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i) {
            if (list->child(i)->state().selected)
                names << list->child(i)->text(QAccessible::Name);
        }
        return names;
    };
    for (int i = 0; i < 3; ++i) {
        auto* combo = dates->findChild<QComboBox*>(QStringLiteral("Combo%1").arg(i + 1));
        // What the box shows is the list's selected item: "2001", "01", "01" when it opens,
        // then what is typed, and nothing when the text is none of the items.
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(combo)->child(0);
        QCOMPARE(selected(shown), QStringList{combo->currentText()});
        combo->setEditText(QStringLiteral("x"));
        QCOMPARE(selected(shown), QStringList());
        combo->setEditText(combo->itemText(2));
        QCOMPARE(selected(shown), QStringList{combo->itemText(2)});
        combo->setCurrentIndex(3);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(combo);
        QCOMPARE(face->text(QAccessible::Name), expected[i]);
        QCOMPARE(face->role(), QAccessible::ComboBox);
        // The value and the choices are readable too, as with any combo box.
        QCOMPARE(face->text(QAccessible::Value), combo->itemText(3));
        QAccessibleInterface* list = face->child(0);
        QVERIFY(list);
        QCOMPARE(face->indexOfChild(list), 0);
        QCOMPARE(list->childCount(), combo->count());
        QCOMPARE(list->child(3)->text(QAccessible::Name), combo->itemText(3));
        QCOMPARE(selected(list), QStringList{combo->itemText(3)});
        QAccessibleInterface* edit = face->child(1);
        QVERIFY(edit && edit->role() == QAccessible::EditableText);
        QCOMPARE(face->indexOfChild(edit), 1);
    }
}

void TestSideWindows::legendClosesItselfAfterItsLoad()
{
    openMain();
    trigger("mnuiro");
    ColourLegend* legend = forms().find<ColourLegend>();
    QVERIFY(legend && legend->isVisible());
    QCOMPARE(legend->windowTitle(), QStringLiteral("back color chang"));
    QCOMPARE(legend->findChild<QLabel*>("Label4")->palette().color(QPalette::WindowText),
             QColor(255, 0, 0));
    QCOMPARE(legend->findChild<QLabel*>("Label6")->palette().color(QPalette::WindowText),
             QColor(0, 0, 255));
    QTimer* timer = legend->timer();
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 5000);
    QTest::qWait(30);
    const int left = timer->remainingTime();
    QVERIFY(left < 5000);
    // Choosing the menu again only brings it forward: its period is not renewed.
    trigger("mnuiro");
    QCOMPARE(forms().find<ColourLegend>(), legend);
    QVERIFY(timer->remainingTime() <= left);
    // Let the period run out (shortened here instead of waiting five seconds).
    timer->setInterval(10);
    QTRY_VERIFY(!forms().find<ColourLegend>());
    // A new opening starts a new period.
    trigger("mnuiro");
    QVERIFY(forms().find<ColourLegend>()->timer()->isActive());
    QVERIFY(forms().find<ColourLegend>()->timer()->remainingTime() > 4000);
}

QTEST_MAIN(TestSideWindows)
#include "tst_side_windows.moc"
