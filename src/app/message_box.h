#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace talvane {

enum class MessageButtons { Ok, OkCancel };
enum class MessageAnswer { Ok, Cancel };

struct MessageRecord {
    QString text;
    QString title;
    MessageButtons buttons;
};

// Shows a modal message with a text, a title and OK or OK + Cancel, no icon, OK the default
// button. Closing the box without a choice answers Cancel (OK when it has only OK).
MessageAnswer showMessage(QWidget* parent, const QString& text, const QString& title,
                          MessageButtons buttons = MessageButtons::Ok);

// Tests replace the box: while a hook is set, showMessage() calls it instead of opening a window
// and returns its answer.
using MessageHook = std::function<MessageAnswer(const MessageRecord&)>;
void setMessageHook(MessageHook hook);

// Asks for the name of a file to save, starting at `suggested`; empty when the user cancels.
QString askSaveFileName(QWidget* parent, const QString& title, const QString& suggested,
                        const QString& filter);
// Tests answer the question through a hook instead of a dialog.
using SaveFileHook = std::function<QString(const QString& suggested)>;
void setSaveFileHook(SaveFileHook hook);

} // namespace talvane
