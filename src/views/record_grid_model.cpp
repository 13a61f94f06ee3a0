// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_grid_model.h"

#include "store/value_text.h"

#include "store/record_cursor.h"
#include "store/threshold_table.h"

namespace talvane {

RecordGridModel::RecordGridModel(RecordCursor* cursor, QObject* parent)
    : QAbstractTableModel(parent), m_cursor(cursor),
      m_rows(cursor->isOpen() ? cursor->rowCount() : 0), m_columns(layoutOf(cursor->columns()))
{
    // The cursor takes the new columns first: it connected when it was made, before this model.
    connect(&analytes(), &AnalyteCatalogue::columnsChanged, this, &RecordGridModel::followColumns);
    connect(&analytes(), &AnalyteCatalogue::changed, this, &RecordGridModel::followCatalogue);
}

QVector<RecordGridModel::GridColumn> RecordGridModel::layoutOf(const QStringList& cursorColumns)
{
    const AnalyteCatalogue& catalogue = analytes();
    QVector<GridColumn> layout;
    for (int source = 0; source < cursorColumns.size(); ++source) {
        const QString& column = cursorColumns.at(source);
        const Analyte* analyte = catalogue.byCode(column);
        if (analyte && analyte->hidden)
            continue;
        GridColumn at{source, column, column, std::nullopt};
        if (analyte && !analyte->isFixed())
            at.header = analyte->caption; // the 62 keep their column names as headers
        if (analyte) {
            const RangeInUse range = catalogue.rangeFor(*analyte, catalogue.sex());
            // The program's table leaves some of the 62 uncoloured: those are never read for it.
            const bool uncoloured =
                range.source == RangeInUse::Source::None ||
                (range.source == RangeInUse::Source::Standard &&
                 (!range.standard || range.standard->rule == ThresholdRule::None));
            if (!uncoloured)
                at.range = range;
        }
        layout << at;
    }
    return layout;
}

void RecordGridModel::followColumns()
{
    beginResetModel();
    m_chunks.clear();
    m_recent.clear();
    m_columns = layoutOf(m_cursor->columns());
    endResetModel();
}

namespace {

bool sameRange(const std::optional<RangeInUse>& a, const std::optional<RangeInUse>& b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->source == b->source && a->standard == b->standard && a->low == b->low &&
           a->high == b->high && a->text == b->text;
}

} // namespace

void RecordGridModel::followCatalogue()
{
    QVector<GridColumn> layout = layoutOf(m_cursor->columns());
    bool sameColumns = layout.size() == m_columns.size();
    bool sameLook = sameColumns;
    for (qsizetype i = 0; sameColumns && i < layout.size(); ++i) {
        const GridColumn& now = layout.at(i);
        const GridColumn& before = m_columns.at(i);
        sameColumns = now.source == before.source;
        sameLook = sameLook && now.header == before.header && sameRange(now.range, before.range);
    }
    // The catalogue is read again whenever the file is opened: nothing to do when it is the same.
    if (sameColumns && sameLook)
        return;
    if (!sameColumns) {
        // An analyte hidden, shown or moved: the rows read stay good, the columns are new.
        beginResetModel();
        m_columns = std::move(layout);
        endResetModel();
        return;
    }
    m_columns = std::move(layout);
    const int last = static_cast<int>(m_columns.size()) - 1;
    emit headerDataChanged(Qt::Horizontal, 0, last);
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, last), {Qt::ForegroundRole});
}

void RecordGridModel::setColours(const ValueColours& colours)
{
    m_colours = colours;
    if (m_rows > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, static_cast<int>(m_columns.size()) - 1),
                         {Qt::ForegroundRole});
}

int RecordGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int RecordGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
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
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::ForegroundRole)
        return {};
    const GridColumn& column = m_columns.at(index.column());
    if (role == Qt::ForegroundRole && !column.range)
        return {};
    const QVector<QStringList>& rows = chunk(index.row() / kChunkRows);
    const int offset = index.row() % kChunkRows;
    if (role == Qt::ForegroundRole) {
        if (offset >= rows.size() || column.source >= rows[offset].size())
            return {};
        const ColourDecision decision = colourFor(*column.range, rows[offset][column.source]);
        return decision == ColourDecision::Unchanged ? QVariant() : m_colours.of(decision);
    }
    // A failed read and a row removed by another program are said in the date column, never
    // shown as a blank record.
    if (offset >= rows.size()) {
        if (column.source != kDateColumn)
            return QString();
        return role == Qt::ToolTipRole ? m_readError : QStringLiteral("（読み取れません）");
    }
    if (rows[offset].isEmpty())
        return column.source == kDateColumn ? QStringLiteral("（削除されました）") : QString();
    if (column.source >= rows[offset].size())
        return QString();
    return valueForDisplay(rows[offset][column.source]);
}

QVariant RecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? m_columns.at(section).header
                                                          : QVariant();
    return QString(); // the fixed column on the left carries no text
}

Qt::ItemFlags RecordGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace talvane
