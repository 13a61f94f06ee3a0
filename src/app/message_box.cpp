#include "message_box.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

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
} // namespace

void setSaveFileHook(SaveFileHook newHook)
{
    saveHook() = std::move(newHook);
}

QString askSaveFileName(QWidget* parent, const QString& title, const QString& suggested,
                        const QString& filter)
{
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
    if (hook())
        return hook()(MessageRecord{text, title, buttons});
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, parent);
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
