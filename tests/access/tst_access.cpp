// SPDX-License-Identifier: GPL-3.0-or-later
// Login and registration: who gets to the records, and what is stored for the user.

#include "support/test_support.h"
#include "support/window_fixture.h"

#include "access/login_window.h"
#include "access/password_hash.h"
#include "access/registration_window.h"
#include "app/appearance.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "main_window/main_record_window.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace talvane;

class TestAccess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void login_data();
    void login();
    void plainTextPasswordIsUpgraded();
    void emptyIdIsFilledFromTheSetting_data();
    void emptyIdIsFilledFromTheSetting();
    void confirmWithoutPasswordOffersRegistration();
    void deleteOnlyStart();
    void wrongPasswordIsToldInWords();
    void loginByKeyboard_data();
    void loginByKeyboard();
    void registrationChecks_data();
    void registrationChecks();
    void registrationSaysTheRuleBesideTheBoxes();
    void registrationFillsAnUnusedFirstRow();
    void closingRegistrationStoresNothing();
    void failedStoreIsReportedAndProgramStays();
    void secretsAreMaskedAndNotReadable();

private:
    LoginWindow* openLogin();
    void confirm();
    void enter(const QString& password, const QString& id);
    RegistrationWindow* openRegistration();
    void registerWith(const QStringList& texts);

    test::WindowFixture m_fixture;
    const std::unique_ptr<test::WorkDir>& m_dir = m_fixture.dir;
    QList<MessageRecord>& m_messages = m_fixture.messages;
    int& m_ended = m_fixture.ended;
    LoginWindow* m_login = nullptr;
};

void TestAccess::initTestCase()
{
    m_fixture.initTestCase();
}

void TestAccess::init()
{
    m_fixture.init();
}

void TestAccess::cleanup()
{
    m_fixture.cleanup();
}

LoginWindow* TestAccess::openLogin()
{
    m_login = forms().show<LoginWindow>();
    return m_login;
}

void TestAccess::confirm()
{
    QTest::mouseClick(m_login->findChild<QPushButton*>("Command4"), Qt::LeftButton);
}

void TestAccess::enter(const QString& password, const QString& id)
{
    auto* text1 = m_login->findChild<QLineEdit*>("Text1");
    auto* text2 = m_login->findChild<QLineEdit*>("Text2");
    text1->setText(password);
    text2->setText(id);
    QSignalSpy finished(m_login, &LoginWindow::checkFinished);
    m_login->enter();
    // The check runs off the window thread: meanwhile the buttons are disabled.
    QVERIFY(m_login->isChecking());
    QVERIFY(!m_login->findChild<QPushButton*>("Command1")->isEnabled());
    QVERIFY(finished.wait(30000));
    QVERIFY(!m_login->isChecking());
}

// Each case stores one pass row (or none), optionally presses "確認", types a password and an ID
// and presses "Enter". The outcome is the main window or the one message shown.
void TestAccess::login_data()
{
    QTest::addColumn<QString>("storedPassword"); // "!hash:" + text: stored as a hash of text
    QTest::addColumn<QString>("storedId");
    QTest::addColumn<bool>("rowExists");
    QTest::addColumn<bool>("confirmFirst");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("outcome");
    const QString wrongPassword = QStringLiteral("Passwordが違います");
    const QString wrongId = QStringLiteral("IDが違います");
    // clang-format off
    QTest::newRow("right password and ID") << "!hash:123456" << "42" << true << true << "123456" << "42" << "main";
    QTest::newRow("wrong password") << "!hash:123456" << "42" << true << true << "123455" << "42" << wrongPassword;
    QTest::newRow("wrong ID") << "!hash:123456" << "42" << true << true << "123456" << "43" << wrongId;
    QTest::newRow("both wrong: only the password is named") << "!hash:123456" << "42" << true << true << "1" << "1" << wrongPassword;
    QTest::newRow("trailing blank in the password") << "!hash:123456" << "42" << true << true << "123456 " << "42" << wrongPassword;
    QTest::newRow("full-width digits") << "!hash:123456" << "42" << true << true << "１２３４５６" << "42" << wrongPassword;
    QTest::newRow("leading zero in the ID") << "!hash:123456" << "42" << true << true << "123456" << "042" << wrongId;
    QTest::newRow("leading blank in the ID") << "!hash:123456" << "42" << true << true << "123456" << " 42" << wrongId;
    QTest::newRow("plain text, other letter case") << "Ab12" << "7" << true << true << "ab12" << "7" << wrongPassword;
    QTest::newRow("plain text, exact") << "Ab12" << "7" << true << true << "Ab12" << "7" << "main";
    QTest::newRow("Enter before 確認, registered user") << "!hash:1" << "2" << true << false << "" << "" << wrongPassword;
    QTest::newRow("no registered user: Enter before 確認") << "" << "" << false << false << "" << "" << wrongPassword;
    QTest::newRow("row with an empty password") << "" << "5" << true << true << "" << "5" << wrongPassword;
    // clang-format on
}

void TestAccess::login()
{
    QFETCH(QString, storedPassword);
    QFETCH(QString, storedId);
    QFETCH(bool, rowExists);
    QFETCH(bool, confirmFirst);
    QFETCH(QString, password);
    QFETCH(QString, id);
    QFETCH(QString, outcome);
    test::createDatabase({"2001/01/01"});
    if (storedPassword.startsWith("!hash:"))
        storedPassword = password::hash(storedPassword.mid(6));
    if (rowExists)
        test::execSql(
            {QStringLiteral("INSERT INTO pass (password, id, name) VALUES ('%1', '%2', 'n')")
                 .arg(storedPassword, storedId)});
    openLogin();
    if (confirmFirst)
        confirm();
    enter(password, id);
    if (outcome == "main") {
        QVERIFY(m_messages.isEmpty());
        MainRecordWindow* main = forms().find<MainRecordWindow>();
        QVERIFY(main && main->isVisible());
        QCOMPARE(main->box(1)->text(), QStringLiteral("2001/01/01"));
        QTRY_VERIFY(!forms().find<LoginWindow>());
    } else {
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, outcome);
        QCOMPARE(m_messages[0].title, QStringLiteral("エラー"));
        QVERIFY(!forms().find<MainRecordWindow>());
        QVERIFY(m_login->findChild<QLineEdit*>("Text1")->text().isEmpty());
        QVERIFY(m_login->findChild<QLineEdit*>("Text2")->text().isEmpty());
        QVERIFY(m_login->isVisible());
    }
    // Whatever happened, the password is not in the file in the clear (an old plain row is
    // replaced once its owner logs in).
    if (rowExists && outcome == "main")
        QVERIFY(password::isHash(test::storedColumn("pass", "password").first()));
}

void TestAccess::plainTextPasswordIsUpgraded()
{
    test::createDatabase({});
    test::execSql({"INSERT INTO pass (password, id, name) VALUES ('654321', '9', 'n')"});
    openLogin();
    confirm();
    enter("654321", "9");
    QVERIFY(forms().find<MainRecordWindow>());
    const QString stored = test::storedColumn("pass", "password").first();
    QVERIFY(password::isHash(stored));
    QVERIFY(password::matches(stored, "654321"));
    QVERIFY(!password::needsRehash(stored));
    QVERIFY(!password::matches(stored, stored)); // the hash itself is not a password
    // The same password still lets the user in afterwards.
    forms().discardAll();
    openLogin();
    confirm();
    enter("654321", "9");
    QVERIFY(m_messages.isEmpty());
    QVERIFY(forms().find<MainRecordWindow>());
}

void TestAccess::emptyIdIsFilledFromTheSetting_data()
{
    QTest::addColumn<QByteArray>("ini");  // the file's bytes; null: no file
    QTest::addColumn<QString>("special"); // a name that is not a regular file instead
    QTest::addColumn<QString>("expected");
    QTest::newRow("no settings file") << QByteArray() << QString() << "74";
    QTest::newRow("key set") << QByteArray("[login]\ndefault_id=99\n") << QString() << "99";
    QTest::newRow("other keys only") << QByteArray("[login]\nother=1\n") << QString() << "74";
    QTest::newRow("code page 932, CR LF")
        << QByteArray("; \x90\xdd\x92\xe8\r\n[login]\r\ndefault_id=\x82\x68\x82\x63\x82\x56\r\n")
        << QString() << QStringLiteral("ＩＤ７");
    QTest::newRow("UTF-8 with BOM")
        << QByteArray("\xEF\xBB\xBF[login]\ndefault_id = 12\n") << QString() << "12";
    for (const QString& kind : test::specialFileKinds())
        QTest::newRow(qPrintable(kind)) << QByteArray() << kind << "74";
}

void TestAccess::emptyIdIsFilledFromTheSetting()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, special);
    QFETCH(QString, expected);
    if (!ini.isNull()) {
        QFile file(m_dir->file("talvane.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }
    if (!special.isEmpty())
        QVERIFY(test::makeSpecialFile(special, m_dir->file("talvane.ini")));
    test::createDatabase({});
    test::execSql({QStringLiteral("INSERT INTO pass (password, id) VALUES ('%1', '')")
                       .arg(password::hash("111"))});
    openLogin();
    {
        const test::HangGuard guard(30, "confirming with a settings file that is not a file");
        confirm();
    }
    if (special.isEmpty()) {
        QVERIFY2(m_messages.isEmpty(), m_messages.isEmpty() ? "" : qPrintable(m_messages[0].text));
    } else {
        // Said once, and the login goes on with the built-in ID.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].text.contains("talvane.ini") &&
                     m_messages[0].text.contains("通常のファイルではない"),
                 qPrintable(m_messages[0].text));
        m_messages.clear();
    }
    enter("111", expected);
    QVERIFY2(m_messages.isEmpty(), m_messages.isEmpty() ? "" : qPrintable(m_messages[0].text));
    QVERIFY(forms().find<MainRecordWindow>());
    QTRY_VERIFY(!forms().find<LoginWindow>());
    QCOMPARE(test::storedColumn("pass", "id"), QStringList{expected});
}

void TestAccess::confirmWithoutPasswordOffersRegistration()
{
    test::createDatabase({});
    openLogin();
    confirm();
    QVERIFY(m_login->findChild<QPushButton*>("Command3")->isVisible());
    QVERIFY(m_login->findChild<QPushButton*>("Command1")->isHidden());
    QVERIFY(m_login->findChild<QPushButton*>("Command2")->isHidden());
    QVERIFY(m_login->findChild<QPushButton*>("Command4")->isHidden());
    QVERIFY(m_login->findChild<QLineEdit*>("Text1")->isHidden());
    QTest::mouseClick(m_login->findChild<QPushButton*>("Command3"), Qt::LeftButton);
    QVERIFY(forms().find<RegistrationWindow>() && forms().find<RegistrationWindow>()->isVisible());
    QVERIFY(m_login->isVisible());
}

void TestAccess::deleteOnlyStart()
{
    test::createDatabase({"d1", "d2"});
    test::execSql({"UPDATE Blood SET wbc = 'この' WHERE rowid = 1",
                   QStringLiteral("INSERT INTO pass (password, id) VALUES ('%1', '1')")
                       .arg(password::hash("1"))});
    openLogin();
    confirm();
    enter("1", "1");
    MainRecordWindow* main = forms().find<MainRecordWindow>();
    QVERIFY(main);
    for (Command command : {Command::Add, Command::Save, Command::ShowInList, Command::ItemList,
                            Command::Colour, Command::Black, Command::Preview})
        QVERIFY(!main->action(command)->isEnabled());
    QVERIFY(main->action(Command::Delete)->isEnabled());
    QVERIFY(!main->findChild<QWidget*>("Frame3")->isEnabled());
    // "削除" leaves the state: the row goes, everything is usable again.
    main->run(Command::Delete);
    QCOMPARE(test::storedColumn("Blood", "date"), QStringList{"d2"});
    for (Command command : {Command::Add, Command::Delete, Command::ShowInList, Command::ItemList,
                            Command::Colour, Command::Preview})
        QVERIFY(main->action(command)->isEnabled());
    QVERIFY(main->findChild<QWidget*>("Frame3")->isEnabled());
}

RegistrationWindow* TestAccess::openRegistration()
{
    RegistrationWindow* form = forms().show<RegistrationWindow>();
    QTest::mouseClick(form->findChild<QPushButton*>("Command2"), Qt::LeftButton);
    return form;
}

void TestAccess::registerWith(const QStringList& texts)
{
    RegistrationWindow* form = forms().find<RegistrationWindow>();
    for (int i = 0; i < texts.size(); ++i) {
        auto* box = form->findChild<QLineEdit*>(QStringLiteral("Text%1").arg(i + 1));
        box->clear();
        box->insert(texts[i]);
    }
    QTest::mouseClick(form->findChild<QPushButton*>("Command1"), Qt::LeftButton);
}

// The real message box, as assistive tools meet it: an alert that carries its words, not only
// its title "エラー".
void TestAccess::wrongPasswordIsToldInWords()
{
    test::createDatabase({});
    test::execSql({QStringLiteral("INSERT INTO pass (password, id) VALUES ('%1', '42')")
                       .arg(password::hash("123"))});
    openLogin();
    confirm();
    setMessageHook({});
    QString name;
    QString description;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
        name = face->text(QAccessible::Name);
        description = face->text(QAccessible::Description);
        box->buttons().first()->click();
    });
    answer.start(10);
    m_login->findChild<QLineEdit*>("Text1")->setText("999");
    m_login->findChild<QLineEdit*>("Text2")->setText("42");
    QSignalSpy finished(m_login, &LoginWindow::checkFinished);
    m_login->enter();
    const bool done = finished.wait(30000);
    initTestCase(); // the hook of the other cases again
    QVERIFY(done);
    QCOMPARE(name, QStringLiteral("エラー"));
    QCOMPARE(description, QStringLiteral("Passwordが違います"));
}

// The login worked by the keyboard alone: Tab never stops on a button hidden under "確認", and
// after a wrong password (or ID) typing starts again in the masked password box.
void TestAccess::loginByKeyboard_data()
{
    QTest::addColumn<bool>("byButton"); // "Enter" pressed with the mouse, else Return
    QTest::addColumn<QString>("id");    // the ID typed with the password "999"
    QTest::newRow("wrong password, Return") << false << "42";
    QTest::newRow("wrong password, the Enter button") << true << "42";
    QTest::newRow("wrong ID, the Enter button") << true << "43";
}

void TestAccess::loginByKeyboard()
{
    QFETCH(bool, byButton);
    QFETCH(QString, id);
    test::createDatabase({"2001/01/01"});
    test::execSql({QStringLiteral("INSERT INTO pass (password, id, name) VALUES ('%1', '42', 'n')")
                       .arg(password::hash(id == "42" ? "123" : "999"))});
    openLogin();
    QVERIFY(QTest::qWaitForWindowActive(m_login));
    auto* confirmButton = m_login->findChild<QPushButton*>("Command4");
    QCOMPARE(QApplication::focusWidget(), confirmButton);
    // Tab and Shift+Tab go round the visible, usable controls only: "確認" alone.
    for (Qt::KeyboardModifier modifier : {Qt::NoModifier, Qt::ShiftModifier}) {
        for (int press = 0; press < 3; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifier);
            QCOMPARE(QApplication::focusWidget(), confirmButton);
        }
    }
    QTest::keyClick(confirmButton, Qt::Key_Space);
    QVERIFY(m_messages.isEmpty()); // "確認" ran, not the "Enter" beneath it
    auto* text1 = m_login->findChild<QLineEdit*>("Text1");
    auto* text2 = m_login->findChild<QLineEdit*>("Text2");
    QCOMPARE(QApplication::focusWidget(), text1);
    QTest::keyClicks(text1, "999");
    QTest::keyClick(text1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), text2);
    QTest::keyClicks(text2, id);
    QSignalSpy finished(m_login, &LoginWindow::checkFinished);
    if (byButton)
        QTest::mouseClick(m_login->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    else
        QTest::keyClick(text2, Qt::Key_Return);
    QVERIFY(finished.wait(30000));
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(QApplication::focusWidget(), text1);
    // What is typed next goes into the masked box.
    QTest::keyClicks(QApplication::focusWidget(), "123");
    QCOMPARE(text1->text(), QStringLiteral("123"));
    QVERIFY(text2->text().isEmpty());
}

void TestAccess::registrationChecks_data()
{
    QTest::addColumn<QStringList>("attempts"); // each: password|id|name|sex|age
    QTest::addColumn<QStringList>("messages"); // the messages, in order
    QTest::addColumn<bool>("stored");
    const QString tooLong = QStringLiteral("パスワードが6桁を超えています");
    // clang-format off
    QTest::newRow("six digits each") << QStringList{"999999|000001|山田|女|42"} << QStringList{} << true;
    QTest::newRow("seven digits") << QStringList{"1000000|1|n|s|a"} << QStringList{tooLong} << false;
    QTest::newRow("password with letters") << QStringList{"abc|1|n|s|a"} << QStringList{"パスワードは数字だけで入力して下さい（文字は使えません）"} << false;
    QTest::newRow("empty password") << QStringList{"|1|n|s|a"} << QStringList{"パスワードを入力して下さい"} << false;
    QTest::newRow("ID with letters") << QStringList{"123|x1|n|s|a"} << QStringList{"IDは数字だけで入力して下さい（文字は使えません）"} << false;
    QTest::newRow("empty ID") << QStringList{"123||n|s|a"} << QStringList{"IDを入力して下さい"} << false;
    QTest::newRow("ID too large") << QStringList{"123|1000000|n|s|a"} << QStringList{tooLong} << false;
    QTest::newRow("value counts, not length") << QStringList{"-5|1.5|n|s|a"} << QStringList{} << true;
    QTest::newRow("name and sex empty, then fixed one by one")
        << QStringList{"1|2|||a", "1|2|n||a", "1|2|n|s|", "1|2|n|s|a"}
        << QStringList{"名前を入力して下さい", "性別を入力して下さい", "年齢を入力して下さい"} << true;
    // clang-format on
}

void TestAccess::registrationChecks()
{
    QFETCH(QStringList, attempts);
    QFETCH(QStringList, messages);
    QFETCH(bool, stored);
    test::createDatabase({});
    openRegistration();
    QStringList last;
    for (const QString& attempt : attempts) {
        last = attempt.split('|');
        registerWith(last);
    }
    QStringList shown;
    for (const MessageRecord& message : std::as_const(m_messages)) {
        shown << message.text;
        QCOMPARE(message.title, QStringLiteral("エラー"));
    }
    QCOMPARE(shown, messages);
    QCOMPARE(m_ended > 0, stored);
    if (!stored) {
        QVERIFY(forms().find<RegistrationWindow>()->isVisible());
        QVERIFY(test::storedColumn("pass", "password").isEmpty());
        return;
    }
    const QString hash = test::storedColumn("pass", "password").value(0);
    QVERIFY(password::isHash(hash));
    QVERIFY(password::matches(hash, last[0]));
    QCOMPARE(test::storedColumn("pass", "id"), QStringList{last[1]});
    QCOMPARE(test::storedColumn("pass", "name"), QStringList{last[2]});
    QCOMPARE(test::storedColumn("pass", "se"), QStringList{last[3]});
    QCOMPARE(test::storedColumn("pass", "age"), QStringList{last[4]});
}

void TestAccess::registrationFillsAnUnusedFirstRow()
{
    test::createDatabase({});
    test::execSql({"INSERT INTO pass (password, id, name) VALUES ('', '74', 'old')"});
    openRegistration();
    registerWith({"321", "5", "n", "s", "a"});
    QVERIFY(m_ended);
    QCOMPARE(test::storedColumn("pass", "name"), QStringList{"n"});
    // The new user can log in: the login reads the first row.
    forms().resetEnding();
    openLogin();
    confirm();
    enter("321", "5");
    QVERIFY(m_messages.isEmpty());
    QVERIFY(forms().find<MainRecordWindow>());
}

void TestAccess::registrationSaysTheRuleBesideTheBoxes()
{
    test::createDatabase({});
    RegistrationWindow* form = forms().show<RegistrationWindow>();
    QVERIFY(form->findChild<QLabel*>("LabelRule1")->isHidden()); // with the boxes, not before
    form = openRegistration();
    const QRect window = form->rect();
    const QRect shown = form->findChild<QCheckBox*>("Check1")->geometry();
    for (const char* box : {"Text1", "Text2"}) {
        auto* edit = form->findChild<QLineEdit*>(box);
        auto* rule = form->findChild<QLabel*>(QStringLiteral("LabelRule%1").arg(box[4]));
        QVERIFY(rule && rule->isVisible());
        QCOMPARE(rule->text(), QStringLiteral("数字のみ6桁以内"));
        // Beside the box on its row, after the password's "表示", whole inside the window.
        QVERIFY(rule->geometry().top() <= edit->geometry().center().y() &&
                edit->geometry().center().y() <= rule->geometry().bottom());
        QVERIFY(rule->geometry().left() > shown.right());
        QVERIFY(window.contains(rule->geometry()));
        QVERIFY(rule->fontMetrics().horizontalAdvance(rule->text()) <= rule->width());
        QCOMPARE(edit->accessibleDescription(), rule->text());
    }
}

void TestAccess::closingRegistrationStoresNothing()
{
    test::createDatabase({});
    // At load only the explanation and the instruction button are there.
    RegistrationWindow* form = forms().show<RegistrationWindow>();
    for (int i = 1; i <= 5; ++i)
        QVERIFY(form->findChild<QLineEdit*>(QStringLiteral("Text%1").arg(i))->isHidden());
    QVERIFY(form->findChild<QPushButton*>("Command1")->isHidden());
    form = openRegistration();
    QVERIFY(form->findChild<QLineEdit*>("Text5")->isVisible());
    registerWith({"1", "2", "", "s", "a"}); // fails the name check
    form->close();
    QTRY_VERIFY(!forms().find<RegistrationWindow>());
    QVERIFY(!m_ended);
    QCOMPARE(test::queryColumn("SELECT count(*) FROM pass"), QStringList{"0"});
}

void TestAccess::failedStoreIsReportedAndProgramStays()
{
    test::createDatabase({});
    test::execSql({"CREATE TRIGGER refuse BEFORE INSERT ON pass BEGIN "
                   "SELECT RAISE(ABORT, 'disk is full'); END"});
    openRegistration();
    registerWith({"1", "2", "n", "s", "a"});
    QVERIFY(!m_ended);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages[0].text.startsWith(QStringLiteral("登録できませんでした")));
    QVERIFY(m_messages[0].text.contains("disk is full"));
    // Still in the entry state with the texts as typed; a later attempt can succeed.
    RegistrationWindow* form = forms().find<RegistrationWindow>();
    QVERIFY(form->findChild<QPushButton*>("Command1")->isVisible());
    QCOMPARE(form->findChild<QLineEdit*>("Text3")->text(), QStringLiteral("n"));
    test::execSql({"DROP TRIGGER refuse"});
    QTest::mouseClick(form->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QVERIFY(m_ended);
    QCOMPARE(test::storedColumn("pass", "name"), QStringList{"n"});
}

namespace {

// What an assistive tool reads of a box: its value and, where it has one, its text.
QString readByAssistiveTools(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return {};
    QString text = face->text(QAccessible::Value) + face->text(QAccessible::Name);
    if (QAccessibleTextInterface* texts = face->textInterface())
        text += texts->text(0, texts->characterCount());
    return text;
}

} // namespace

void TestAccess::secretsAreMaskedAndNotReadable()
{
    const QString stored = password::hash("123456");
    test::createDatabase({});
    test::execSql(
        {QStringLiteral("INSERT INTO pass (password, id) VALUES ('%1', '4321')").arg(stored)});
    openLogin();
    confirm();
    // The typed password shows one "*" per character.
    auto* typed = m_login->findChild<QLineEdit*>("Text1");
    QTest::keyClicks(typed, "123");
    QCOMPARE(typed->displayText(), QStringLiteral("***"));
    QVERIFY(!readByAssistiveTools(typed).contains("123"));
    // The hidden boxes holding the stored hash and ID answer with no text.
    for (const char* name : {"Text3", "Text4", "Text5"}) {
        auto* box = m_login->findChild<QLineEdit*>(name);
        QVERIFY(!box->text().isEmpty());
        const QString read = readByAssistiveTools(box);
        QVERIFY2(!read.contains(stored) && !read.contains("4321") && !read.contains("$argon2"),
                 qPrintable(read));
    }

    // Registration: masked too; "表示" (off at first) shows the typed text while checked.
    m_login->close();
    RegistrationWindow* registration = forms().show<RegistrationWindow>();
    QTest::mouseClick(registration->findChild<QPushButton*>("Command2"), Qt::LeftButton);
    auto* password = registration->findChild<QLineEdit*>("Text1");
    auto* show = registration->findChild<QCheckBox*>("Check1");
    QVERIFY(show && show->isVisible() && !show->isChecked());
    QCOMPARE(show->text(), QStringLiteral("表示"));
    QTest::keyClicks(password, "987");
    QCOMPARE(password->displayText(), QStringLiteral("***"));
    QVERIFY(!readByAssistiveTools(password).contains("987"));
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(password->displayText(), QStringLiteral("987"));
    QTest::mouseClick(show, Qt::LeftButton);
    QCOMPARE(password->displayText(), QStringLiteral("***"));
}

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
