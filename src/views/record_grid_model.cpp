// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_grid_model.h"

#include "store/value_text.h"

#include "store/record_cursor.h"
#include "store/test_catalogue.h"
#include "store/threshold_table.h"

namespace talvane {

RecordGridModel::RecordGridModel(RecordCursor* cursor, QObject* parent)
    : QAbstractTableModel(parent), m_cursor(cursor),
      m_rows(cursor->isOpen() ? cursor->rowCount() : 0),
      m_columns(static_cast<int>(cursor->columns().size()))
{
    for (const QString& column : cursor->columns()) {
        const TestItem* item = TestCatalogue::byColumn(column);
        const ThresholdRow* row = item ? ThresholdTable::byNumber(item->number) : nullptr;
        m_rules << (row && row->rule != ThresholdRule::None ? row : nullptr);
    }
}

void RecordGridModel::setColours(const ValueColours& colours)
{
    m_colours = colours;
    if (m_rows > 0 && m_columns > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1), {Qt::ForegroundRole});
}

int RecordGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int RecordGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

const QVector<QStringList>& RecordGridModel::chunk(int number) const
{
    auto it = m_chunks.find(number);
    if (it != m_chunks.end()) {
        if (m_recent.last() != number) {
            m_recent.removeOne(number);
            m_recent.append(number);
        }
        return *it;
    }
    if (m_chunks.size() >= kMaxChunks)
        m_chunks.remove(m_recent.takeFirst());
    QVector<QStringList> rows;
    QString error;
    if (!m_cursor->readRows(number * kChunkRows, kChunkRows, &rows, &error)) {
        // Not kept: the next look at these rows reads them again.
        m_readError = error;
        static const QVector<QStringList> none;
        return none;
    }
    m_recent.append(number);
    return *m_chunks.insert(number, rows);
}

QVariant RecordGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns)
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::ForegroundRole)
        return {};
    if (role == Qt::ForegroundRole && !m_rules.value(index.column()))
        return {};
    const QVector<QStringList>& rows = chunk(index.row() / kChunkRows);
    const int offset = index.row() % kChunkRows;
    if (role == Qt::ForegroundRole) {
        if (offset >= rows.size() || index.column() >= rows[offset].size())
            return {};
        const ColourDecision decision =
            ColourForText(*m_rules[index.column()], rows[offset][index.column()]);
        return decision == ColourDecision::Unchanged ? QVariant() : m_colours.of(decision);
    }
    // A failed read and a row removed by another program are said in the date column, never
    // shown as a blank record.
    if (offset >= rows.size()) {
        if (index.column() != kDateColumn)
            return QString();
        return role == Qt::ToolTipRole ? m_readError : QStringLiteral("（読み取れません）");
    }
    if (rows[offset].isEmpty())
        return index.column() == kDateColumn ? QStringLiteral("（削除されました）") : QString();
    if (index.column() >= rows[offset].size())
        return QString();
    return valueForDisplay(rows[offset][index.column()]);
}

QVariant RecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_columns ? m_cursor->columns().at(section) : QVariant();
    return QString(); // the fixed column on the left carries no text
}

Qt::ItemFlags RecordGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace talvane
