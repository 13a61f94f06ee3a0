// SPDX-License-Identifier: GPL-3.0-or-later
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
    // How the sheet's values are drawn: black, or coloured by their reference ranges.
    enum class SheetColours { Black, Coloured };
    void showSheetColours(SheetColours colours);

    QPushButton* m_printButton = nullptr;  // 印刷
    QPushButton* m_closeButton = nullptr;  // 表示を閉じる
    QPushButton* m_colourButton = nullptr; // 異常変色表示
    QPushButton* m_blackButton = nullptr;  // 黒色表示
    QCheckBox* m_marks = nullptr;          // "H" and "L" beside high and low values
};

} // namespace talvane
