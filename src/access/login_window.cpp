#include "login_window.h"

#include "login_settings.h"
#include "password_hash.h"
#include "registration_window.h"

#include "app/bound_controls.h"
#include "app/cursor_lifecycle.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "app/secret_fields.h"
#include "app/tool_window.h"
#include "app/twips.h"
#include "main_window/main_record_window.h"
#include "store/record_cursor.h"
#include "store/table_schema.h"

#include <QCloseEvent>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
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
    : m_data1(new RecordCursor(QString::fromLatin1(schema::kPassTable), this))
{
    // This window is form Form3: tests and tools find it by that name.
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Talvane"));
    makeFixedToolWindow(this, 6690, 3525);
    centreOnFirstShow(this);

    auto* frame = new QGroupBox(QStringLiteral("ﾊﾟｽﾜｰﾄﾞ入力して下さい"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(twRect(240, 240, 6255, 2895));

    addLabel(frame, "Label2", QStringLiteral("注意　："), 360, 480, 855, 255);
    QLabel* label1 =
        addLabel(frame, "Label1",
                 QStringLiteral("ﾃﾞｰﾀ採血個人管理用なのでプライバシー保護のためﾊﾟｽﾜｰﾄﾞとＩＤを"
                                "入力しないとﾍﾟｰｼﾞを開くことができません。"),
                 1440, 480, 4455, 495);
    wrapToFit(label1);
    m_label7 = addLabel(
        frame, "Label7",
        QStringLiteral("確認ボタンをクリックして下さい。") + kFullWidthSpace.repeated(26) +
            QStringLiteral("初めてこのｿﾌﾄを起動された場合はパスワードとＩＤを収得してください。") +
            kFullWidthSpace.repeated(2) +
            QStringLiteral(
                "パスワード＆ＩＤを収得されたユーザはパスワード＆ＩＤ入力して次に進んでください。"),
        360, 960, 5655, 975);
    wrapToFit(m_label7);
    m_label3 = addLabel(frame, "Label3", QStringLiteral("Password ："), 720, 1200, 975, 255);
    m_label4 = addLabel(frame, "Label4", QStringLiteral("ID ："), 840, 1680, 855, 255);
    for (QLabel* label : {m_label3, m_label4})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_text1 = addEdit(frame, "Text1", 1800, 1200, 2655, 270, true);
    m_text1->setAccessibleName(QStringLiteral("Password"));
    m_label3->setBuddy(m_text1);
    m_text2 = addEdit(frame, "Text2", 1800, 1680, 2655, 270, false);
    m_text2->setAccessibleName(QStringLiteral("ID"));
    m_label4->setBuddy(m_text2);
    m_text3 = addEdit(frame, "Text3", 4920, 1200, 855, 270, true, true);
    m_text4 = addEdit(frame, "Text4", 4920, 1680, 855, 270, true, true);
    m_text5 = addEdit(frame, "Text5", 3480, 120, 2175, 270, false, true);
    m_text3->setAccessibleName(QStringLiteral("登録済みのパスワード（非表示）"));
    m_text4->setAccessibleName(QStringLiteral("登録済みのID（非表示）"));
    m_text5->setAccessibleName(QStringLiteral("登録済みのパスワードの写し（非表示）"));
    for (QLineEdit* stored : {m_text3, m_text4, m_text5}) {
        stored->setReadOnly(true);
        stored->hide();
    }

    m_command3 =
        addButton(frame, "Command3", QStringLiteral("Pass,IDを作る"), 120, 2160, 1455, 375);
    m_command1 = addButton(frame, "Command1", QStringLiteral("Enter"), 1800, 2160, 1575, 375);
    m_command2 = addButton(frame, "Command2", QStringLiteral("Clear"), 3600, 2160, 1095, 375);
    m_command4 = addButton(frame, "Command4", QStringLiteral("確認"), 120, 2040, 4815, 615);
    for (QPushButton* button : {m_command1, m_command2, m_command3, m_command4})
        button->setAutoDefault(false);
    // "Enter" and "Clear" lie under "確認" until it is pressed: unseen, they take no focus, and
    // the first focus is "確認" itself.
    for (QPushButton* covered : {m_command1, m_command2})
        covered->setFocusPolicy(Qt::NoFocus);
    m_command4->setFocus();

    addLabel(this, "Label6", QStringLiteral("Version : 1.00"), 1200, 3240, 1215, 255);
    addLabel(this, "Label5", QStringLiteral("血液検査の個人記録"), 4320, 3240, 2655, 255);

    // Visibility at start: the explanation and "確認"; the entry boxes come with "確認".
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{m_label3, m_label4, m_text1, m_text2, m_command3})
        hidden->hide();

    m_data1->bind(QStringLiteral("password"), new BoundLineEdit(m_text3));
    m_data1->bind(QStringLiteral("id"), new BoundLineEdit(m_text4));

    connect(m_command4, &QPushButton::clicked, this, &LoginWindow::confirm);
    connect(m_command1, &QPushButton::clicked, this, &LoginWindow::enter);
    connect(m_command2, &QPushButton::clicked, this, &LoginWindow::clear);
    connect(m_command3, &QPushButton::clicked, this, [] { forms().show<RegistrationWindow>(); });
    connect(m_text1, &QLineEdit::returnPressed, this, &LoginWindow::enter);
    connect(m_text2, &QLineEdit::returnPressed, this, &LoginWindow::enter);
}

// The login's cursor is opened once the window is on screen: the database (and SQLite) are not
// needed to paint it, and the user looks at the window first.
void LoginWindow::openCursors() {}

void LoginWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_openScheduled) {
        m_openScheduled = true;
        QTimer::singleShot(0, this, &LoginWindow::openCursorsNow);
    }
}

void LoginWindow::openCursorsNow()
{
    if (m_cursorsOpened)
        return;
    m_cursorsOpened = true;
    openWindowCursors(this, {m_data1});
}

void LoginWindow::confirm()
{
    openCursorsNow();
    if (m_text4->text().isEmpty()) {
        QString problem;
        m_text4->setText(defaultLoginId(&problem)); // stored with the row when the login closes
        if (!problem.isEmpty())
            showMessage(this, problem + QStringLiteral("\n既定のIDを使います。"),
                        QStringLiteral("Talvane"));
    }
    m_text5->setText(m_text3->text());
    if (!m_text5->text().isEmpty()) {
        m_command3->hide();
        m_label7->hide();
        for (QWidget* shown : std::initializer_list<QWidget*>{m_label3, m_label4, m_text1, m_text2})
            shown->show();
        for (QPushButton* uncovered : {m_command1, m_command2})
            uncovered->setFocusPolicy(Qt::StrongFocus);
        m_text1->setFocus();
    } else {
        m_command3->show();
        m_command1->hide();
        m_command2->hide();
    }
    m_command4->hide();
}

void LoginWindow::clear()
{
    m_text1->clear();
    m_text2->clear();
}

void LoginWindow::rejectWith(const QString& message)
{
    showMessage(this, message, QStringLiteral("エラー"));
    clear();
    // Typing starts again in the masked password box, never in the ID box where a retyped
    // password would show in clear text.
    m_text1->setFocus();
}

void LoginWindow::setChecking(bool checking)
{
    m_checking = checking;
    for (QPushButton* button : {m_command1, m_command2, m_command3, m_command4})
        button->setEnabled(!checking);
    for (QLineEdit* box : {m_text1, m_text2})
        box->setReadOnly(checking);
}

void LoginWindow::enter()
{
    if (m_checking)
        return;
    openCursorsNow();
    const QString stored = m_text3->text();
    const QString typed = m_text1->text();
    const QString typedId = m_text2->text();
    setChecking(true);
    auto* watcher = new QFutureWatcher<CheckResult>(this);
    connect(watcher, &QFutureWatcher<CheckResult>::finished, this, [this, watcher, typedId] {
        watcher->deleteLater();
        finishEnter(watcher->result(), typedId);
    });
    watcher->setFuture(QtConcurrent::run([stored, typed] {
        CheckResult result;
        // With nobody registered there is no password to match: the records stay closed.
        result.matches = password::matches(stored, typed);
        // A plain-text password from an older file, or a weak hash: a fresh hash is stored.
        if (result.matches && password::needsRehash(stored))
            result.freshHash = password::hash(typed);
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
    if (m_text4->text() != typedId) {
        rejectWith(QStringLiteral("IDが違います"));
        emit checkFinished();
        return;
    }
    if (!result.freshHash.isEmpty()) {
        m_text3->setText(result.freshHash);
        m_data1->move(0);
    }
    clear();

    MainRecordWindow* main = forms().get<MainRecordWindow>();
    if (main->box(2)->text() == QStringLiteral("この"))
        main->setDeleteOnlyState();
    forms().show<MainRecordWindow>();
    emit checkFinished();
    close();
}

void LoginWindow::closeCursors()
{
    closeWindowCursors({m_data1});
}

void LoginWindow::closeEvent(QCloseEvent* event)
{
    closeCursors();
    event->accept();
}

} // namespace talvane
