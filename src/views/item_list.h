// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QListWidget;

namespace talvane {

// The blood-cell item list: the items of "bl.dat" in the working directory, read once at load.
// It opens at its designed size; the user may make it larger or smaller, and it keeps its size
// and place for the next time.
class ItemList : public QWidget {
    Q_OBJECT
public:
    // Reading stops after this many bytes: a huge file cannot stall the window.
    static constexpr qint64 kMaxFileBytes = 1 << 20;

    ItemList();
    QListWidget* list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QListWidget* m_list;
};

} // namespace talvane
