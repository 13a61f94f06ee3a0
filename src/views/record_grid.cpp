// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_grid.h"

#include "record_grid_model.h"

#include "app/cursor_lifecycle.h"
#include "app/fonts.h"
#include "app/tool_window.h"
#include "app/twips.h"
#include "app/value_colours.h"
#include "app/window_place.h"
#include "store/record_cursor.h"
#include "store/table_schema.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTableView>

namespace talvane {

RecordGrid::RecordGrid()
    : m_records(new RecordCursor(QString::fromLatin1(schema::kBloodTable), this)),
      m_grid(new QTableView(this))
{
    // This window is form Form14: tests and tools find it by that name.
    setObjectName(QStringLiteral("Form14"));
    setWindowTitle(QStringLiteral("Form14"));
    resize(twSize(6465, 5865));
    centreOnFirstShow(this);
    keepWindowPlace(this, QStringLiteral("grid"));

    m_grid->setObjectName(QStringLiteral("MS"));
    m_grid->setGeometry(twRect(120, 600, 5640, 4335));
    m_grid->setFont(uiFont(9));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);
    // Fixed row heights and no fitting to contents: the grid stays quick on any number of rows.
    QHeaderView* rows = m_grid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
    rows->setMinimumWidth(tw(180));
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

void RecordGrid::openCursors()
{
    openWindowCursors(this, {m_records});
    m_model = new RecordGridModel(m_records, this);
    m_model->setColours(valueColours(m_grid->palette()));
    m_grid->setModel(m_model);
    m_grid->setColumnWidth(RecordGridModel::kDateColumn, tw(1800));
}

void RecordGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The grid follows the window with fixed margins; an inner area too small for them (or a
    // minimised window) would give a negative size, which is not applied.
    const int gridWidth = width() - tw(200);
    const int gridHeight = height() - tw(700);
    if (gridWidth >= 0 && gridHeight >= 0)
        m_grid->resize(gridWidth, gridHeight);
}

void RecordGrid::closeCursors()
{
    closeWindowCursors({m_records});
}

void RecordGrid::closeEvent(QCloseEvent* event)
{
    closeCursors();
    event->accept();
}

} // namespace talvane
