// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QComboBox;

namespace talvane {

// Date entry: composes year/month/day from three lists and writes it into the main window's
// date box. Nothing is validated: typed texts go into the date as they stand.
class DateWindow : public QWidget {
    Q_OBJECT
public:
    DateWindow();

    // "Input": writes the date into the main window and closes this window.
    void input();

private:
    QComboBox* m_year;
    QComboBox* m_month;
    QComboBox* m_day;
};

} // namespace talvane
