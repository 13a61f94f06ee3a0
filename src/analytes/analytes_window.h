// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

class QPushButton;
class QTreeWidget;
class QVBoxLayout;

namespace talvane {

struct Analyte;

// "項目と基準範囲": every analyte (the 62, then the added ones in their order) with its range in
// use and where that comes from; analytes are added, renamed, hidden, moved and removed here, and
// own ranges set or cleared. Shows the catalogue again whenever it changes.
class AnalytesWindow : public QWidget {
    Q_OBJECT
public:
    AnalytesWindow();

    // The code of the analyte of the selected row; empty when none is selected.
    QString selectedCode() const;
    void select(const QString& code);

private:
    QPushButton* addButton(const QString& caption, const char* name);
    void fill();
    void addRow(const Analyte& analyte);
    void updateButtons();
    template <class Dialog> void openDialog(const QString& code);

    void resetRange();
    void toggleHidden();
    void moveSelected(int steps);
    void removeSelected();

    QTreeWidget* m_table = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_range = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_hide = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_remove = nullptr;
    QVBoxLayout* m_buttons = nullptr;
};

} // namespace talvane
