// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/value_colours.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVector>

namespace talvane {

class RecordCursor;
struct ThresholdRow;

// The rows of a record cursor as a read-only table. Rows are read from the file in chunks when
// the view first asks for them; only a bounded number of chunks is kept, so memory does not grow
// with rows that were never shown, however large the table. Values are coloured as the main
// window colours them.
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
    const QVector<QStringList>& chunk(int number) const;

    RecordCursor* m_cursor;
    int m_rows;
    int m_columns;
    QVector<const ThresholdRow*> m_rules; // by column; nullptr for columns without a rule
    ValueColours m_colours;
    mutable QHash<int, QVector<QStringList>> m_chunks;
    mutable QList<int> m_recent; // chunk numbers, most recently used last
    mutable QString m_readError; // why the last chunk could not be read
};

} // namespace talvane
