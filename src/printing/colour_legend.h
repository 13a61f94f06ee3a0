// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QTimer;

namespace talvane {

// Colour legend: explains the value colours and closes itself five seconds after it was loaded.
class ColourLegend : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLifetimeMs = 5000;

    ColourLegend();
    QTimer* timer() const { return m_timer; }

private:
    QTimer* m_timer;
};

} // namespace talvane
