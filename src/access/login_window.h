// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/form_registry.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace talvane {

class RecordCursor;

// The login: the first window of the program and the only way to the records. "確認" looks at the
// registered user, "Enter" checks the typed password and ID against it.
class LoginWindow : public QWidget, public CursorOwner {
    Q_OBJECT
public:
    LoginWindow();
    void openCursors() override;
    void closeCursors() override;

    void confirm(); // "確認"
    // "Enter": the password check (Argon2id, a tenth of a second or more) runs off the window
    // thread; the window keeps painting and its buttons are disabled until checkFinished().
    void enter();
    void clear(); // "Clear"
    bool isChecking() const { return m_checking; }

signals:
    // The check started by enter() is over and its outcome has been acted on.
    void checkFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct CheckResult {
        bool matches = false;
        QString freshHash; // set when the stored hash is to be replaced
    };
    void rejectWith(const QString& message);
    void setChecking(bool checking);
    // Opens the window's cursor: after its first paint, or at the first use before that.
    void openCursorsNow();
    void finishEnter(const CheckResult& result, const QString& typedId);
    void addExplanation(QWidget* frame);
    void addEntryBoxes(QWidget* frame);
    void addButtons(QWidget* frame);

    RecordCursor* m_userRecord; // the registered user's row of the pass table
    QLineEdit* m_typedPassword = nullptr;
    QLineEdit* m_typedId = nullptr;
    QLineEdit* m_storedHash = nullptr;    // the registered password's hash, hidden
    QLineEdit* m_storedId = nullptr;      // the registered ID, hidden
    QLineEdit* m_confirmedHash = nullptr; // copy of the stored hash made by "確認", hidden
    QLabel* m_passwordCaption = nullptr;
    QLabel* m_idCaption = nullptr;
    QLabel* m_instructions = nullptr;        // what to do next, shown until "確認"
    QPushButton* m_enterButton = nullptr;    // "Enter"
    QPushButton* m_clearButton = nullptr;    // "Clear"
    QPushButton* m_registerButton = nullptr; // "Pass,IDを作る"
    QPushButton* m_confirmButton = nullptr;  // "確認"
    bool m_checking = false;
    bool m_cursorsOpened = false;
    bool m_openScheduled = false;
};

} // namespace talvane
