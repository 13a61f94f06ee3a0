// SPDX-License-Identifier: GPL-3.0-or-later
#include "registration_window.h"

#include "password_hash.h"

#include "app/bound_controls.h"
#include "app/cursor_lifecycle.h"
#include "app/form_registry.h"
#include "app/message_box.h"
#include "app/secret_fields.h"
#include "app/tool_window.h"
#include "app/twips.h"
#include "store/record_cursor.h"
#include "store/table_schema.h"
#include "store/value_text.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace talvane {

namespace {

QString fullWidthSpaces(int count)
{
    return {count, QChar(0x3000)};
}

struct EntryRow {
    const char* labelName;
    const char* caption;
    int labelLeft;
    int labelWidth;
    const char* boxName;
    const char* column;   // nullptr: not bound (the password is stored hashed)
    const char* ruleName; // the label that states the digits rule; nullptr: no rule
    int top;
};

// The entry boxes by what they hold, in the order of kRows.
enum EntryBox : int { PasswordBox, IdBox, NameBox, SexBox, AgeBox };

// clang-format off
const std::array<EntryRow, 5> kRows{{
    {"Label3", "password :",      360,  1335, "Text1", nullptr, "LabelRule1", 1920},
    {"Label4", "ID :",            1200, 495,  "Text2", "id",    "LabelRule2", 2400},
    {"Label7", "ユーザー名　:",   600,  1095, "Text3", "name",  nullptr,      2880},
    {"Label8", "性別 :",          600,  1095, "Text4", "se",    nullptr,      3360},
    {"Label9", "年齢 :",          1080, 615,  "Text5", "age",   nullptr,      3840},
}};
// clang-format on

// The rule for the password and the ID, said beside their boxes.
const char* const kDigitsRule = "数字のみ6桁以内";

// Password and ID must read as numbers not above 999999. The message names what is wrong: no
// text, a text that is no number (letters), or a number too large.
QString digitsProblem(const QString& text, const QString& what)
{
    if (text.isEmpty())
        return QStringLiteral("%1を入力して下さい").arg(what);
    const std::optional<double> value = valueFromText(text);
    if (!value)
        return QStringLiteral("%1は数字だけで入力して下さい（文字は使えません）").arg(what);
    if (*value > 999999)
        return QStringLiteral("パスワードが6桁を超えています");
    return {};
}

} // namespace

RegistrationWindow::RegistrationWindow()
    : m_userRecord(new RecordCursor(QString::fromLatin1(schema::kPassTable), this))
{
    // This window is form Form12: tests and tools find it by that name.
    setObjectName(QStringLiteral("Form12"));
    setWindowTitle(QStringLiteral("Password ID"));
    makeFixedToolWindow(this, 7200, 5460);
    centreOnFirstShow(this);

    addIntroduction();
    addEntryRows();
    addShowPassword();
    addInstructionButton();
    m_registerButton = addButton(this, "Command1", QStringLiteral("登録"), 2160, 4920, 1455, 375);
    m_registerButton->hide();

    // Load: only the explanation and the instruction button.
    for (QLabel* label : std::as_const(m_entryLabels))
        label->hide();
    for (QLineEdit* box : std::as_const(m_boxes))
        box->hide();

    // Nothing reaches the table unless "登録" accepted it: closing drops what was typed.
    connect(m_userRecord, &RecordCursor::validate, this,
            [](RecordCursor::Action action, bool* save) {
                if (action == RecordCursor::Action::Unload)
                    *save = false;
            });
    connect(m_instructionButton, &QPushButton::clicked, this, &RegistrationWindow::showEntry);
    connect(m_registerButton, &QPushButton::clicked, this, &RegistrationWindow::registerUser);
}

// The explanation at the top, always shown.
void RegistrationWindow::addIntroduction()
{
    QLabel* intro =
        addLabel(this, "Label1",
                 QStringLiteral("パスワードとＩＤを登録します。") + fullWidthSpaces(24) +
                     QStringLiteral("次回からはこのパスワードが主になります。") +
                     fullWidthSpaces(15) + QStringLiteral("絶対に忘れないようにしてください。"),
                 360, 120, 5175, 735);
    wrapToFit(intro);
    addLabel(this, "Label6",
             QStringLiteral("入力に失敗するともう一度パスワードを設定しないといけません。"), 360,
             720, 5055, 255);
    addLabel(this, "Label5", QStringLiteral("必ず入力ボタンを押してください。"), 360, 1080, 4935,
             255);
    addLabel(this, "Label2",
             QStringLiteral("パスワードとＩＤは必ず　”半角6桁以内”　で入力して下さい"), 360, 1320,
             5055, 255);
}

// A label and a box per entry, bound to the user's row; the password and the ID with their rule.
void RegistrationWindow::addEntryRows()
{
    for (const EntryRow& row : kRows) {
        QLabel* label = addLabel(this, row.labelName, QString::fromUtf8(row.caption), row.labelLeft,
                                 row.top, row.labelWidth, 255);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(row.boxName));
        box->setGeometry(twRect(2040, row.top, 2655, 270));
        box->setAccessibleName(label->text());
        label->setBuddy(box);
        if (row.column)
            m_userRecord->bind(QString::fromLatin1(row.column), new BoundLineEdit(box));
        m_entryLabels << label;
        m_boxes << box;
        if (row.ruleName) {
            // Password and ID: their rule beside the box (after the password's "表示"), and
            // told to assistive tools with the box.
            QLabel* rule = addLabel(this, row.ruleName, QString::fromUtf8(kDigitsRule), 5700,
                                    row.top, 1440, 255);
            rule->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            box->setAccessibleDescription(rule->text());
            m_entryLabels << rule;
        }
    }
}

void RegistrationWindow::addShowPassword()
{
    // The password is masked like the login's; "表示" shows it while checked, so that it can be
    // checked before "登録" (a forgotten password cannot be reset).
    maskWithAsterisks(m_boxes[PasswordBox]);
    m_showPassword = new QCheckBox(QStringLiteral("表示"), this);
    m_showPassword->setObjectName(QStringLiteral("Check1"));
    m_showPassword->setGeometry(twRect(4800, 1920, 855, 270));
    m_showPassword->setAccessibleName(QStringLiteral("パスワードを表示"));
    m_showPassword->hide();
    connect(m_showPassword, &QCheckBox::toggled, this, [this](bool shown) {
        m_boxes[PasswordBox]->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
}

// The large button that carries the instruction; pressing it shows the entry boxes.
void RegistrationWindow::addInstructionButton()
{
    m_instructionButton = new QPushButton(this);
    m_instructionButton->setObjectName(QStringLiteral("Command2"));
    m_instructionButton->setGeometry(twRect(0, 1920, 7095, 1815));
    const QString instruction =
        fullWidthSpaces(6) +
        QStringLiteral("パスワード、ＩＤのほかに「名前」、「性別」、「年齢」を入力して下さい。") +
        fullWidthSpaces(15) + QStringLiteral("読み終えたらここをクリックして下さい。") +
        QString(28, QLatin1Char(' ')) + fullWidthSpaces(17) +
        QStringLiteral("登録し終えたら一度プログラムが閉じますのでもう一度起動して下さい。") +
        fullWidthSpaces(11) + QStringLiteral("（ｿﾌﾄだけが閉じます）");
    // A push button does not wrap its caption: a wrapping label inside it carries the text.
    auto* caption = new QLabel(instruction, m_instructionButton);
    caption->setObjectName(QStringLiteral("caption"));
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignCenter);
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(m_instructionButton);
    layout->setContentsMargins(tw(120), tw(60), tw(120), tw(60));
    layout->addWidget(caption);
    m_instructionButton->setAccessibleName(instruction);
}

void RegistrationWindow::openCursors()
{
    openWindowCursors(this, {m_userRecord});
}

void RegistrationWindow::showEntry()
{
    for (QLabel* label : std::as_const(m_entryLabels))
        label->show();
    for (QLineEdit* box : std::as_const(m_boxes)) {
        box->show();
        box->clear();
    }
    m_showPassword->show();
    // A first row without a password (what makes the login offer registration) is filled in
    // rather than followed by a second row, which the login would never read.
    const bool firstRowUnused = m_userRecord->hasCurrentRow() &&
                                m_userRecord->currentValue(QStringLiteral("password")).isEmpty();
    if (!firstRowUnused)
        m_userRecord->addNew();
    m_userRecord->setField(QStringLiteral("password"), 0);
    m_instructionButton->hide();
    m_registerButton->show();
    m_boxes[PasswordBox]->setFocus();
}

bool RegistrationWindow::check()
{
    QString problem = digitsProblem(m_boxes[PasswordBox]->text(), QStringLiteral("パスワード"));
    if (problem.isEmpty())
        problem = digitsProblem(m_boxes[IdBox]->text(), QStringLiteral("ID"));
    if (problem.isEmpty()) {
        if (m_boxes[NameBox]->text().isEmpty())
            problem = QStringLiteral("名前を入力して下さい");
        else if (m_boxes[SexBox]->text().isEmpty())
            problem = QStringLiteral("性別を入力して下さい");
        else if (m_boxes[AgeBox]->text().isEmpty())
            problem = QStringLiteral("年齢を入力して下さい");
    }
    if (problem.isEmpty())
        return true;
    showMessage(this, problem, QStringLiteral("エラー"));
    return false;
}

void RegistrationWindow::registerUser()
{
    if (!check())
        return;
    const QString hashed = password::hash(m_boxes[PasswordBox]->text());
    QString problem;
    if (hashed.isEmpty())
        problem = QStringLiteral("パスワードを保護できませんでした（メモリ不足）");
    else if (!m_userRecord->setField(QStringLiteral("password"), hashed) ||
             !(m_userRecord->editMode() == RecordCursor::EditMode::Adding ? m_userRecord->update()
                                                                          : m_userRecord->move(0)))
        problem = m_userRecord->lastErrorText();
    if (!problem.isEmpty()) {
        showMessage(this, QStringLiteral("登録できませんでした。\n%1").arg(problem),
                    QStringLiteral("エラー"));
        return;
    }
    forms().endProgram();
}

void RegistrationWindow::closeCursors()
{
    closeWindowCursors({m_userRecord});
}

void RegistrationWindow::closeEvent(QCloseEvent* event)
{
    closeCursors();
    event->accept();
}

} // namespace talvane
