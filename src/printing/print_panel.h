#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace talvane {

// The print panel beside the print sheet: colour the sheet's values, turn them black, close the
// preview, print; and, for grey-scale printers, put "H" and "L" beside high and low values.
// Closing the panel closes the sheet.
class PrintPanel : public QWidget {
    Q_OBJECT
public:
    PrintPanel();

    void colourSheet();  // "異常変色表示"
    void blackenSheet(); // "黒色表示"
    void print();        // "印刷"

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* m_command1; // 印刷
    QPushButton* m_command2; // 表示を閉じる
    QPushButton* m_command3; // 異常変色表示
    QPushButton* m_command4; // 黒色表示
    QCheckBox* m_marks;      // "H" and "L" beside high and low values
};

} // namespace talvane
