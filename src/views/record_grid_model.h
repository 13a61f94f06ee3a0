// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/value_colours.h"
#include "store/analyte_catalogue.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVector>

namespace talvane {

class RecordCursor;

// The rows of a record cursor on Blood as a read-only table: the date, the 62 analytes, then the
// analytes the user added and did not hide (headed by their captions), in the catalogue's order.
// Rows are read from the file in chunks when the view first asks for them; only a bounded number
// of chunks is kept, so memory does not grow with rows that were never shown, however large the
// table. Values are coloured by the range in use of their analyte, as the main window colours
// them. The columns follow the catalogue: an analyte added, removed, hidden or renamed, or a
// range changed, shows at once.
class RecordGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kChunkRows = 256;
    static constexpr int kMaxChunks = 64;
    // The first column of Blood holds the test date; it also says why a row cannot be shown.
    static constexpr int kDateColumn = 0;

    explicit RecordGridModel(RecordCursor* cursor, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The colours of the values, for the view's background.
    void setColours(const ValueColours& colours);

    int cachedChunks() const { return static_cast<int>(m_chunks.size()); }

private:
    // One column of the grid: where its values are in the cursor's rows, its header, and the
    // range that colours it (nothing for a column that is never coloured).
    struct GridColumn {
        int source = 0;
        QString code;
        QString header;
        std::optional<RangeInUse> range;
    };
    static QVector<GridColumn> layoutOf(const QStringList& cursorColumns);
    const QVector<QStringList>& chunk(int number) const;
    // The catalogue changed: new headers and colours, or (other columns) a new table.
    void followCatalogue();
    // Blood's columns changed: rows read before have the old columns.
    void followColumns();

    RecordCursor* m_cursor;
    int m_rows;
    QVector<GridColumn> m_columns;
    ValueColours m_colours;
    mutable QHash<int, QVector<QStringList>> m_chunks;
    mutable QList<int> m_recent; // chunk numbers, most recently used last
    mutable QString m_readError; // why the last chunk could not be read
};

} // namespace talvane
