// SPDX-License-Identifier: GPL-3.0-or-later
#include "message_box.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace talvane {

namespace {
MessageHook& hook()
{
    static MessageHook current;
    return current;
}
SaveFileHook& saveHook()
{
    static SaveFileHook current;
    return current;
}
OpenFileHook& openHook()
{
    static OpenFileHook current;
    return current;
}
ChoiceHook& choiceHook()
{
    static ChoiceHook current;
    return current;
}

// Set once the session is ending with nobody at the screen.
bool& nobodyFlag()
{
    static bool nobody = false;
    return nobody;
}

// What a box would have said, for the log of the session that ended.
void tellStandardError(const QString& title, const QString& text)
{
    QString line = QStringLiteral("talvane: %1: %2").arg(title, text);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A log line that cannot be written is lost like the box it stands for.
    static_cast<void>(std::fputs(line.toLocal8Bit().append('\n').constData(), stderr));
}
} // namespace

void setNobodyToAsk(bool nobody)
{
    nobodyFlag() = nobody;
}

bool nobodyToAsk()
{
    return nobodyFlag();
}

void setOpenFileHook(OpenFileHook newHook)
{
    openHook() = std::move(newHook);
}

QString askOpenFileName(QWidget* parent, const QString& title, const QString& folder,
                        const QString& filter)
{
    if (nobodyFlag())
        return {};
    if (openHook())
        return openHook()(folder);
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

void setChoiceHook(ChoiceHook newHook)
{
    choiceHook() = std::move(newHook);
}

int askChoice(QWidget* parent, const QString& text, const QString& title,
              const QStringList& buttons)
{
    if (nobodyFlag()) {
        tellStandardError(title, text);
        return static_cast<int>(buttons.size()) - 1;
    }
    if (choiceHook())
        return choiceHook()(text, buttons);
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, parent);
    box.setAccessibleDescription(text);
    QList<QPushButton*> pushButtons;
    for (const QString& caption : buttons)
        pushButtons << box.addButton(caption, QMessageBox::ActionRole);
    if (!pushButtons.isEmpty()) {
        box.setDefaultButton(pushButtons.first());
        box.setEscapeButton(pushButtons.last());
    }
    box.exec();
    const auto chosen = pushButtons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return chosen >= 0 ? static_cast<int>(chosen) : static_cast<int>(buttons.size()) - 1;
}

void setSaveFileHook(SaveFileHook newHook)
{
    saveHook() = std::move(newHook);
}

QString askSaveFileName(QWidget* parent, const QString& title, const QString& suggested,
                        const QString& filter)
{
    if (nobodyFlag())
        return {};
    if (saveHook())
        return saveHook()(suggested);
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

void setMessageHook(MessageHook newHook)
{
    hook() = std::move(newHook);
}

MessageAnswer showMessage(QWidget* parent, const QString& text, const QString& title,
                          MessageButtons buttons)
{
    if (nobodyFlag()) {
        tellStandardError(title, text);
        return buttons == MessageButtons::OkCancel ? MessageAnswer::Cancel : MessageAnswer::Ok;
    }
    if (hook())
        return hook()(MessageRecord{text, title, buttons});
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, parent);
    // Assistive tools announce the box by its title; the text goes with it, so that a message
    // titled "エラー" is told in its words.
    box.setAccessibleDescription(text);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (buttons == MessageButtons::OkCancel) {
        cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
    } else {
        box.setEscapeButton(ok);
    }
    box.setDefaultButton(ok);
    box.exec();
    if (box.clickedButton() == ok)
        return MessageAnswer::Ok;
    return cancel ? MessageAnswer::Cancel : MessageAnswer::Ok;
}

} // namespace talvane
