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

    RecordCursor* m_data1;
    QList<QLabel*> m_entryLabels;
    QList<QLineEdit*> m_boxes; // Text1..Text5
    QCheckBox* m_showPassword = nullptr;
    QPushButton* m_command1;
    QPushButton* m_command2;
};

} // namespace talvane
