// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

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

// While nobody is there to answer (the program ends with its session), no box or dialog opens,
// not even through the test hooks: a message goes to standard error and is answered as closing
// it without a choice would (Cancel, the last button of askChoice), and the file questions are
// answered as cancelled.
void setNobodyToAsk(bool nobody);
bool nobodyToAsk();

// Asks for the name of a file to save, starting at `suggested`; empty when the user cancels.
QString askSaveFileName(QWidget* parent, const QString& title, const QString& suggested,
                        const QString& filter);
// Tests answer the question through a hook instead of a dialog.
using SaveFileHook = std::function<QString(const QString& suggested)>;
void setSaveFileHook(SaveFileHook hook);

// Asks for an existing file to open, starting in `folder`; empty when the user cancels.
QString askOpenFileName(QWidget* parent, const QString& title, const QString& folder,
                        const QString& filter);
// Tests answer the question through a hook instead of a dialog.
using OpenFileHook = std::function<QString(const QString& folder)>;
void setOpenFileHook(OpenFileHook hook);

// Shows a modal question with a text, a title and one button per entry of `buttons`, no icon,
// the first button the default; returns the index of the button chosen. Closing the box without
// a choice chooses the last button.
int askChoice(QWidget* parent, const QString& text, const QString& title,
              const QStringList& buttons);
// Tests answer through a hook (called with the text and the buttons).
using ChoiceHook = std::function<int(const QString& text, const QStringList& buttons)>;
void setChoiceHook(ChoiceHook hook);

} // namespace talvane
