// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "bound_control.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <future>
#include <optional>
#include <utility>

namespace talvane {

// A data-bound cursor over one whole table of "blood.mdb", in the manner of a keyset cursor:
// open() reads the table's rowids in stored order, a row is read by rowid when it becomes current,
// and a row added through the cursor is appended. Bound controls show the current row; changed
// controls are written back before every move, add, update, delete and close.
//
// Operations that need a current row fail (return false) without changing anything when there is
// none; lastError() then says why.
class RecordCursor : public QObject {
    Q_OBJECT
public:
    enum class Action {
        MoveFirst,
        MovePrevious,
        MoveNext,
        MoveLast,
        Move,
        AddNew,
        Update,
        Delete,
        Unload
    };
    Q_ENUM(Action)
    // Moves from the navigation bar stop on the first or last row; moves by code can leave the
    // row set (BOF / EOF).
    enum class Origin { Code, Bar };
    enum class Error { None, NotOpen, NoCurrentRow, Database, RowGone };

    explicit RecordCursor(const QString& table, QObject* parent = nullptr);
    ~RecordCursor() override; // releases the file without writing anything
    Q_DISABLE_COPY_MOVE(RecordCursor)

    // Binds a control to a column of the table. Controls bound to an open cursor show the
    // current row at once.
    void bind(const QString& column, BoundControl* control);
    // Forgets a control (before it is destroyed); its changes are not written.
    void unbind(BoundControl* control);

    // Opens the file and the table and shows the first row. Returns false when the file or the
    // table cannot be used; openError() then holds the message for the user.
    bool open();
    QString openError() const { return m_openError; }
    bool isOpen() const { return m_open; }
    bool isReadOnly() const { return m_readOnly; }
    // Raises validate (Unload), writes pending changes and releases the file. When the pending
    // changes cannot be written the cursor stays open with them and close() returns false.
    bool close();

    bool moveFirst(Origin origin = Origin::Code);
    bool movePrevious(Origin origin = Origin::Code);
    bool moveNext(Origin origin = Origin::Code);
    bool moveLast(Origin origin = Origin::Code);
    // Moves by `rows` relative to the current row; 0 writes pending changes and stays.
    bool move(int rows);
    bool addNew();
    // A column of the row buffer as read or set; empty when there is none.
    QString currentValue(const QString& column) const;
    // Sets a column of the row buffer (the new row while adding).
    bool setField(const QString& column, const QVariant& value);
    bool update();
    // Drops the changes of the bound controls and of the row buffer and shows the current row
    // again as stored. No validate, nothing written.
    bool cancelEdits();
    // Removes the current row. There is then no current row until the next move; bound
    // controls keep their texts.
    bool deleteRow();

    // What is pending on the cursor: nothing, changes of the current row, or a new row.
    enum class EditMode { None, Changed, Adding };
    EditMode editMode() const;
    // Whether a bound control was changed since the current (or new) row was shown.
    bool controlsChanged() const { return anyControlChanged(); }
    bool bof();
    bool eof();
    bool hasCurrentRow() const;
    // The rowid of the current row; nothing when there is none.
    std::optional<qint64> currentRowId() const
    {
        return hasCurrentRow() ? std::optional<qint64>(m_rowIds.at(m_pos)) : std::nullopt;
    }
    // The rowid of the row this cursor added last; nothing before the first.
    std::optional<qint64> lastAddedRowId() const { return m_lastAdded; }
    int rowCount()
    {
        ensureRowSet();
        return static_cast<int>(m_rowIds.size());
    }
    // Index of the current row in the row set, or -1 when there is none.
    int currentIndex()
    {
        ensureRowSet();
        return hasCurrentRow() ? m_pos : -1;
    }
    // Reads the row set again, for rows that another connection added or removed (an import):
    // the current row stays current when it still exists, otherwise the nearest one is shown;
    // an empty row set that gained rows shows its first. Pending changes are not written: write
    // them first.
    bool reloadRowSet();

    // False while the rowids after the first are still being read (see open()).
    bool isRowSetComplete() const { return !m_scan.valid(); }

    struct ScanResult {
        QList<qint64> rowIds;
        QString error;
    };

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    QString recordSource() const { return m_table; }
    // Free text shown by the navigation bar.
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    Error lastError() const { return m_error; }
    QString lastErrorText() const { return m_errorText; }

    // Values of the rows [first, first + count) of the row set, columns in table order, read
    // straight from the file (for views that show many rows at once), each only as far as it
    // can be shown: one character beyond kMaxValueLength at most (see valueForDisplay). A row that
    // another program removed meanwhile is an empty list. False with `error` set when the file
    // cannot be read.
    bool readRows(int first, int count, QVector<QStringList>* rows, QString* error);
    const QStringList& columns() const { return m_columns; }

signals:
    // Raised before the current row is left, written, deleted or closed. `save` is true when a
    // bound control was changed; the handler may clear it to drop the changes.
    void validate(talvane::RecordCursor::Action action, bool* save);
    void enabledChanged(bool enabled);
    void captionChanged(const QString& caption);
    // Storing a row failed; the message is meant for the user.
    void storeFailed(const QString& message);
    // The current row was deleted by another program. Raised once, while the bound controls
    // still show what was typed; afterwards the cursor reads the row set again and shows the
    // nearest row that exists.
    void rowGone(const QString& message);
    // Another program changed `columns` of the current row since this cursor read it, and this
    // cursor is about to write them too. `overwrite` (true when nobody answers) writes ours;
    // false keeps the stored texts for those columns.
    void conflict(const QStringList& columns, bool* overwrite);
    // The whole row set is known (it was still being read when open() returned).
    void rowSetComplete();
    // The row `rowId` was stored (added or changed) or removed through this cursor, whatever
    // wrote it: an update, a delete, or the write of pending changes before a move or a close.
    void rowStored(qint64 rowId);

private:
    struct Binding {
        QString column;
        int columnIndex;
        BoundControl* control;
    };

    bool fail(Error error, const QString& text = {});
    // Takes the table's columns as they are now (an analyte was added or removed).
    void adoptColumns(const QStringList& columns);
    // Reports that the file is read-only and `what` cannot be done; returns false.
    bool refuseReadOnly(const QString& what);
    enum class ScanMode { FirstRowNow, Whole };
    QString readRowIds(ScanMode mode); // empty on success, else the engine's message
    QString publishScan(ScanResult result, bool readMeanwhile = false);
    // Waits for the scan started by open(), if any, and takes its rows.
    void ensureRowSet();
    bool anyControlChanged() const;
    // Steps 1 and 2 of every reposition: validate, then write what changed.
    bool validateAndWrite(Action action);
    bool storeBuffer();
    bool insertBuffer();
    bool updateCurrentRow();
    // Stored texts the user has already decided about, by column: keep them (false) or write
    // ours over them (true).
    using Decisions = QHash<int, std::pair<QVariant, bool>>;
    struct StoredCheck;
    enum class UpdateTry { Written, Asked, Failed };
    UpdateTry tryUpdate(qint64 rowId, const QList<int>& changed, Decisions* decided);
    StoredCheck compareStored(const QSqlQuery& read, const QList<int>& changed,
                              const Decisions& decided) const;
    QList<int> takeKept(const QList<int>& changed, const StoredCheck& check);
    bool writeColumns(qint64 rowId, const QList<int>& columns, QString* problem);
    // Tells that a change could not be saved, and why; returns false.
    bool failUpdate(const QString& problem);
    enum class ReadResult { Found, Missing, Failed };
    ReadResult readCurrentRow();
    // Shows the current row after a move; a row that another program deleted is replaced by the
    // nearest existing one (see rowGone).
    void showCurrentRow(Action action);
    // The row `goneId` no longer exists: tells once, reads the row set again and moves to the
    // row that followed it (for MovePrevious the one before it).
    void settleAfterGoneRow(Action action, qint64 goneId);
    void refreshControls();
    void resetBuffer();
    bool moveTo(Action action, qsizetype target, Origin origin);
    void releaseFile();

    QString m_table;
    QStringList m_columns;
    QList<Binding> m_bindings;
    bool m_open = false;
    bool m_readOnly = false;
    QString m_openError;
    QString m_path;
    QSqlDatabase m_db;

    QList<qint64> m_rowIds;         // this cursor's own copy of the row set
    std::future<ScanResult> m_scan; // the rest of the row set, while it is read
    qint64 m_scanVersion = 0;
    quint64 m_scanSince = 0; // the shared row set's generation when the scan began
    quint64 m_rowSetGeneration = 0;
    qsizetype m_pos = -1;   // index into m_rowIds; -1 before the first, size() after the last
    bool m_deleted = false; // the row at m_pos was deleted: no current row
    bool m_adding = false;
    std::optional<qint64> m_lastAdded;
    qsizetype m_posBeforeAdd = -1;
    bool m_hadCurrentBeforeAdd = false;
    QVector<QVariant> m_buffer;
    QVector<QVariant> m_read; // the current row as read, for noticing changes by others
    bool m_settled = false;   // the last write found the row gone and moved to another one
    QVector<bool> m_dirty;    // columns of m_buffer set since the row was read

    bool m_enabled = true;
    QString m_caption;
    Error m_error = Error::None;
    QString m_errorText;
};

} // namespace talvane
