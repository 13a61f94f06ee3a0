// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/form_registry.h"

#include <QWidget>

class QTableView;

namespace talvane {

class RecordCursor;
class RecordGridModel;

// Every record of Blood at once, one grid row per record, read through a cursor of its own.
class RecordGrid : public QWidget, public CursorOwner {
    Q_OBJECT
public:
    RecordGrid();
    void openCursors() override;
    void closeCursors() override;

    QTableView* grid() const { return m_grid; }
    RecordGridModel* model() const { return m_model; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    RecordCursor* m_records; // every row of Blood
    QTableView* m_grid;
    RecordGridModel* m_model = nullptr;
};

} // namespace talvane
