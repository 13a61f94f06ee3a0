// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/form_registry.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace talvane {

class RecordCursor;

// Registration of the one user: password, ID, name, sex and age. A successful "登録" stores the
// row and ends the program; the user then starts it again and logs in.
class RegistrationWindow : public QWidget, public CursorOwner {
    Q_OBJECT
public:
    RegistrationWindow();
    void openCursors() override;
    void closeCursors() override;

    void showEntry();    // the instruction button
    void registerUser(); // "登録"

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool check(); // the five checks, in order; shows the first failure
    void addIntroduction();
    void addEntryRows();
    void addShowPassword();
    void addInstructionButton();

    RecordCursor* m_userRecord; // the registered user's row of the pass table
    QList<QLabel*> m_entryLabels;
    QList<QLineEdit*> m_boxes; // Text1..Text5
    QCheckBox* m_showPassword = nullptr;
    QPushButton* m_registerButton = nullptr;    // "登録"
    QPushButton* m_instructionButton = nullptr; // the instruction, pressed once it has been read
};

} // namespace talvane
