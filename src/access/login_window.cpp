// SPDX-License-Identifier: GPL-3.0-or-later
#include "login_window.h"

#include "login_services.h"
#include "login_settings.h"

#include "app/bound_controls.h"
#include "app/cursor_lifecycle.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "app/secret_fields.h"
#include "app/tool_window.h"
#include "app/twips.h"
#include "store/record_cursor.h"
#include "store/table_schema.h"

#include <QCloseEvent>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

namespace talvane {

namespace {

QLineEdit* addEdit(QWidget* parent, const char* name, int left, int top, int width, int height,
                   bool password, bool storedSecret = false)
{
    // The boxes that hold what is stored (hash, ID) expose no text to assistive tools.
    QLineEdit* edit = storedSecret ? new StoredSecretBox(parent) : new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(twRect(left, top, width, height));
    if (password)
        maskWithAsterisks(edit);
    return edit;
}

const QString kFullWidthSpace = QString(QChar(0x3000));

} // namespace

LoginWindow::LoginWindow()
    : m_userRecord(new RecordCursor(QString::fromLatin1(schema::kPassTable), this))
{
    // This window is form Form3: tests and tools find it by that name.
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Talvane"));
    makeFixedToolWindow(this, 6690, 3525);
    centreOnFirstShow(this);

    auto* frame = new QGroupBox(QStringLiteral("ﾊﾟｽﾜｰﾄﾞ入力して下さい"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(twRect(240, 240, 6255, 2895));

    addExplanation(frame);
    addEntryBoxes(frame);
    addButtons(frame);

    addLabel(this, "Label6", QStringLiteral("Version : 1.00"), 1200, 3240, 1215, 255);
    addLabel(this, "Label5", QStringLiteral("血液検査の個人記録"), 4320, 3240, 2655, 255);

    // Visibility at start: the explanation and "確認"; the entry boxes come with "確認".
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             m_passwordCaption, m_idCaption, m_typedPassword, m_typedId, m_registerButton})
        hidden->hide();

    m_userRecord->bind(QStringLiteral("password"), new BoundLineEdit(m_storedHash));
    m_userRecord->bind(QStringLiteral("id"), new BoundLineEdit(m_storedId));

    connect(m_confirmButton, &QPushButton::clicked, this, &LoginWindow::confirm);
    connect(m_enterButton, &QPushButton::clicked, this, &LoginWindow::enter);
    connect(m_clearButton, &QPushButton::clicked, this, &LoginWindow::clear);
    connect(m_registerButton, &QPushButton::clicked, this,
            [] { loginServices().showRegistration(); });
    connect(m_typedPassword, &QLineEdit::returnPressed, this, &LoginWindow::enter);
    connect(m_typedId, &QLineEdit::returnPressed, this, &LoginWindow::enter);
}

// The notice and the instructions: all the window shows before "確認".
void LoginWindow::addExplanation(QWidget* frame)
{
    addLabel(frame, "Label2", QStringLiteral("注意　："), 360, 480, 855, 255);
    QLabel* notice =
        addLabel(frame, "Label1",
                 QStringLiteral("ﾃﾞｰﾀ採血個人管理用なのでプライバシー保護のためﾊﾟｽﾜｰﾄﾞとＩＤを"
                                "入力しないとﾍﾟｰｼﾞを開くことができません。"),
                 1440, 480, 4455, 495);
    wrapToFit(notice);
    m_instructions = addLabel(
        frame, "Label7",
        QStringLiteral("確認ボタンをクリックして下さい。") + kFullWidthSpace.repeated(26) +
            QStringLiteral("初めてこのｿﾌﾄを起動された場合はパスワードとＩＤを収得してください。") +
            kFullWidthSpace.repeated(2) +
            QStringLiteral(
                "パスワード＆ＩＤを収得されたユーザはパスワード＆ＩＤ入力して次に進んでください。"),
        360, 960, 5655, 975);
    wrapToFit(m_instructions);
}

// The typed password and ID with their captions, and the hidden boxes that hold the stored row.
void LoginWindow::addEntryBoxes(QWidget* frame)
{
    m_passwordCaption =
        addLabel(frame, "Label3", QStringLiteral("Password ："), 720, 1200, 975, 255);
    m_idCaption = addLabel(frame, "Label4", QStringLiteral("ID ："), 840, 1680, 855, 255);
    for (QLabel* label : {m_passwordCaption, m_idCaption})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_typedPassword = addEdit(frame, "Text1", 1800, 1200, 2655, 270, true);
    m_typedPassword->setAccessibleName(QStringLiteral("Password"));
    m_passwordCaption->setBuddy(m_typedPassword);
    m_typedId = addEdit(frame, "Text2", 1800, 1680, 2655, 270, false);
    m_typedId->setAccessibleName(QStringLiteral("ID"));
    m_idCaption->setBuddy(m_typedId);
    m_storedHash = addEdit(frame, "Text3", 4920, 1200, 855, 270, true, true);
    m_storedId = addEdit(frame, "Text4", 4920, 1680, 855, 270, true, true);
    m_confirmedHash = addEdit(frame, "Text5", 3480, 120, 2175, 270, false, true);
    m_storedHash->setAccessibleName(QStringLiteral("登録済みのパスワード（非表示）"));
    m_storedId->setAccessibleName(QStringLiteral("登録済みのID（非表示）"));
    m_confirmedHash->setAccessibleName(QStringLiteral("登録済みのパスワードの写し（非表示）"));
    for (QLineEdit* stored : {m_storedHash, m_storedId, m_confirmedHash}) {
        stored->setReadOnly(true);
        stored->hide();
    }
}

void LoginWindow::addButtons(QWidget* frame)
{
    m_registerButton =
        addButton(frame, "Command3", QStringLiteral("Pass,IDを作る"), 120, 2160, 1455, 375);
    m_enterButton = addButton(frame, "Command1", QStringLiteral("Enter"), 1800, 2160, 1575, 375);
    m_clearButton = addButton(frame, "Command2", QStringLiteral("Clear"), 3600, 2160, 1095, 375);
    m_confirmButton = addButton(frame, "Command4", QStringLiteral("確認"), 120, 2040, 4815, 615);
    for (QPushButton* button : {m_enterButton, m_clearButton, m_registerButton, m_confirmButton})
        button->setAutoDefault(false);
    // "Enter" and "Clear" lie under "確認" until it is pressed: unseen, they take no focus, and
    // the first focus is "確認" itself.
    for (QPushButton* covered : {m_enterButton, m_clearButton})
        covered->setFocusPolicy(Qt::NoFocus);
    m_confirmButton->setFocus();
}

// The login's cursor is opened once the window is on screen: the database (and SQLite) are not
// needed to paint it, and the user looks at the window first.
void LoginWindow::openCursors() {}

void LoginWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_openScheduled) {
        m_openScheduled = true;
        QMetaObject::invokeMethod(this, &LoginWindow::openCursorsNow, Qt::QueuedConnection);
    }
}

void LoginWindow::openCursorsNow()
{
    if (m_cursorsOpened)
        return;
    m_cursorsOpened = true;
    // The rest of the program is loaded meanwhile, ready before the user has typed the password.
    prepareLoginServices();
    openWindowCursors(this, {m_userRecord});
}

void LoginWindow::confirm()
{
    openCursorsNow();
    if (m_storedId->text().isEmpty()) {
        QString problem;
        m_storedId->setText(defaultLoginId(&problem)); // stored with the row when the login closes
        if (!problem.isEmpty())
            showMessage(this, problem + QStringLiteral("\n既定のIDを使います。"),
                        QStringLiteral("Talvane"));
    }
    m_confirmedHash->setText(m_storedHash->text());
    if (!m_confirmedHash->text().isEmpty()) {
        m_registerButton->hide();
        m_instructions->hide();
        for (QWidget* shown : std::initializer_list<QWidget*>{m_passwordCaption, m_idCaption,
                                                              m_typedPassword, m_typedId})
            shown->show();
        for (QPushButton* uncovered : {m_enterButton, m_clearButton})
            uncovered->setFocusPolicy(Qt::StrongFocus);
        m_typedPassword->setFocus();
    } else {
        m_registerButton->show();
        m_enterButton->hide();
        m_clearButton->hide();
    }
    m_confirmButton->hide();
}

void LoginWindow::clear()
{
    m_typedPassword->clear();
    m_typedId->clear();
}

void LoginWindow::rejectWith(const QString& message)
{
    showMessage(this, message, QStringLiteral("エラー"));
    clear();
    // Typing starts again in the masked password box, never in the ID box where a retyped
    // password would show in clear text.
    m_typedPassword->setFocus();
}

void LoginWindow::setChecking(bool checking)
{
    m_checking = checking;
    for (QPushButton* button : {m_enterButton, m_clearButton, m_registerButton, m_confirmButton})
        button->setEnabled(!checking);
    for (QLineEdit* box : {m_typedPassword, m_typedId})
        box->setReadOnly(checking);
}

void LoginWindow::enter()
{
    if (m_checking)
        return;
    openCursorsNow();
    const QString stored = m_storedHash->text();
    const QString typed = m_typedPassword->text();
    const QString typedId = m_typedId->text();
    const LoginServices* services = &loginServices();
    setChecking(true);
    auto* watcher = new QFutureWatcher<CheckResult>(this);
    connect(watcher, &QFutureWatcher<CheckResult>::finished, this, [this, watcher, typedId] {
        watcher->deleteLater();
        finishEnter(watcher->result(), typedId);
    });
    watcher->setFuture(QtConcurrent::run([services, stored, typed] {
        CheckResult result;
        // With nobody registered there is no password to match: the records stay closed.
        result.matches = services->passwordMatches(stored, typed);
        // A plain-text password from an older file, or a weak hash: a fresh hash is stored.
        if (result.matches && services->passwordNeedsRehash(stored))
            result.freshHash = services->passwordHash(typed);
        return result;
    }));
}

void LoginWindow::finishEnter(const CheckResult& result, const QString& typedId)
{
    setChecking(false);
    if (!result.matches) {
        rejectWith(QStringLiteral("Passwordが違います"));
        emit checkFinished();
        return;
    }
    if (m_storedId->text() != typedId) {
        rejectWith(QStringLiteral("IDが違います"));
        emit checkFinished();
        return;
    }
    if (!result.freshHash.isEmpty()) {
        m_storedHash->setText(result.freshHash);
        m_userRecord->move(0);
    }
    clear();

    loginServices().showRecords();
    emit checkFinished();
    close();
}

void LoginWindow::closeCursors()
{
    closeWindowCursors({m_userRecord});
}

void LoginWindow::closeEvent(QCloseEvent* event)
{
    closeCursors();
    event->accept();
}

} // namespace talvane

// The window's meta-object code in its own object file, not in the layer's shared one with the
// registration window's: the program binary links the login alone (see src/CMakeLists.txt).
#include "moc_login_window.cpp" // NOLINT(bugprone-suspicious-include): generated code
