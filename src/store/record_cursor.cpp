// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_cursor.h"

#include "analyte_catalogue.h"

#include "database_file.h"
#include "logging.h"
#include "sqlite_handles.h"
#include "table_schema.h"
#include "value_text.h"

#include <QFile>
#include <QHash>
#include <QSqlError>

#include <algorithm>

#include <sqlite3.h>

namespace talvane {

namespace {

// The engine's own words for a failed statement, and what the user can do about it. Qt's text
// for a failed step is a generic one ("Unable to fetch row", translated); SQLite's says what
// happened ("database or disk is full").
QString describe(const QSqlError& error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    QString advice;
    if (ok) {
        switch (code) {
        case SQLITE_FULL:
            advice = QStringLiteral("ディスクの空きを増やしてから、もう一度行ってください。");
            break;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
            advice = QStringLiteral(
                "データベースファイルとそのフォルダに書き込めるか確かめてください。");
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            advice = QStringLiteral("別のプログラムがファイルを使っています。しばらくしてから、"
                                    "もう一度行ってください。");
            break;
        case SQLITE_IOERR:
            advice = QStringLiteral("ディスクに空きがあるか、ディスクの状態を確かめてから、"
                                    "もう一度行ってください。");
            break;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            advice = QStringLiteral("ファイルが壊れています。バックアップから復元してください。");
            break;
        default:
            break;
        }
    }
    return advice.isEmpty() ? text : text + QLatin1Char('\n') + advice;
}

// The columns of `table` in the open file: for "Blood" the 62 analytes and the added ones.
QStringList tableColumns(const QString& table)
{
    if (table == QLatin1String(schema::kBloodTable))
        return AnalyteCatalogue::current().columns();
    return schema::columnsOf(table);
}

} // namespace

RecordCursor::RecordCursor(const QString& table, QObject* parent)
    : QObject(parent), m_table(table), m_columns(tableColumns(table)), m_caption(table)
{
    resetBuffer();
    if (table == QLatin1String(schema::kBloodTable))
        connect(&AnalyteCatalogue::current(), &AnalyteCatalogue::columnsChanged, this,
                [this] { adoptColumns(tableColumns(m_table)); });
}

RecordCursor::~RecordCursor()
{
    releaseFile();
}

void RecordCursor::bind(const QString& column, BoundControl* control)
{
    if (!control)
        return;
    const int index = static_cast<int>(m_columns.indexOf(column));
    m_bindings.append(Binding{column, index, control});
    // A control bound to an open cursor (a panel built for an analyte just added) shows the
    // current row at once.
    if (index >= 0 && m_open && (hasCurrentRow() || m_adding)) {
        const QVariant& value = m_buffer.at(index);
        control->showValue(value.isNull() ? QString() : value.toString());
    }
}

void RecordCursor::unbind(BoundControl* control)
{
    m_bindings.removeIf([control](const Binding& binding) { return binding.control == control; });
}

void RecordCursor::adoptColumns(const QStringList& columns)
{
    if (columns == m_columns)
        return;
    // Values of columns kept move to their new places; a new column is empty in every row (it
    // was just added), and a removed one held nothing (only empty analytes are removed).
    QVector<QVariant> buffer(columns.size());
    QVector<QVariant> read(columns.size());
    QVector<bool> dirty(columns.size(), false);
    for (int i = 0; i < columns.size(); ++i) {
        const int old = static_cast<int>(m_columns.indexOf(columns.at(i)));
        if (old < 0)
            continue;
        buffer[i] = m_buffer.value(old);
        read[i] = m_read.value(old);
        dirty[i] = m_dirty.value(old);
    }
    m_columns = columns;
    m_buffer = buffer;
    m_read = read;
    m_dirty = dirty;
    for (Binding& binding : m_bindings)
        binding.columnIndex = static_cast<int>(m_columns.indexOf(binding.column));
}

bool RecordCursor::fail(Error error, const QString& text)
{
    m_error = error;
    switch (error) {
    case Error::NotOpen:
        m_errorText = QStringLiteral("データベースが開かれていません");
        break;
    case Error::NoCurrentRow:
        m_errorText = QStringLiteral("カレントレコードがありません");
        break;
    default:
        m_errorText = text;
    }
    return false;
}

bool RecordCursor::open()
{
    if (m_open)
        return true;
    m_openError.clear();
    DatabaseFile::Handle handle = DatabaseFile::acquire();
    m_path = handle.path;
    if (!handle.error.isEmpty()) {
        m_openError = DatabaseFile::messageFor(handle.path, handle.error);
        return false;
    }
    m_db = handle.db;
    m_readOnly = handle.readOnly;
    adoptColumns(tableColumns(m_table)); // the file's added analytes are known now
    const QString scanError = readRowIds(ScanMode::FirstRowNow);
    if (!scanError.isEmpty()) {
        m_openError = DatabaseFile::messageFor(handle.path, scanError);
        m_db = QSqlDatabase();
        handle.db = QSqlDatabase();
        DatabaseFile::release(m_path);
        return false;
    }
    m_open = true;
    m_pos = m_rowIds.empty() ? -1 : 0;
    m_deleted = false;
    m_adding = false;
    m_error = Error::None;
    if (hasCurrentRow())
        showCurrentRow(Action::MoveFirst);
    return true;
}

namespace {

// Every rowid of a table in stored order, read on a connection of its own (for a scan on a
// thread of its own). This is the one read over the whole table, so it goes straight to SQLite.
RecordCursor::ScanResult scanRowIds(const QString& path, const QString& table)
{
    RecordCursor::ScanResult result;
    sqlite::Connection db;
    if (!db.open(QFile::encodeName(path), sqlite::Connection::Access::ReadOnly,
                 sqlite::Connection::Naming::Path, &result.error))
        return result;
    sqlite::Statement statement(
        db.handle(),
        QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid").arg(schema::quoted(table)).toUtf8());
    int rc = statement.isValid() ? SQLITE_ROW : SQLITE_ERROR;
    while (statement.isValid() && (rc = statement.step()) == SQLITE_ROW)
        result.rowIds.push_back(statement.int64(0));
    if (rc != SQLITE_DONE) {
        result.rowIds.clear();
        result.error = statement.error();
    }
    return result;
}

} // namespace

// The row set: every rowid of the table in stored order. Another cursor of this program may hold
// it already (the grid opened beside the main window): then it is copied instead of read again.
// At open, the first row is read at once and the rest on a thread of its own, so that the window
// shows its first record without waiting for a scan of every row; whatever needs the whole row
// set waits for it (ensureRowSet).
QString RecordCursor::readRowIds(ScanMode mode)
{
    m_rowIds.clear();
    m_scan = {};
    if (const auto shared = DatabaseFile::rowSet(m_path, m_table, m_db)) {
        m_rowIds = shared->rowIds;
        m_rowSetGeneration = shared->generation;
        return {};
    }
    sqlite3* db = sqlite::connectionOf(m_db);
    if (!db)
        return QStringLiteral("データベースを読み取れません");
    m_scanVersion = DatabaseFile::dataVersion(m_db); // before the scan: never newer than it
    m_scanSince = DatabaseFile::rowSetGeneration(m_path, m_table);
    // A read-only file is opened without lock files, which a second connection cannot share:
    // it is read here, at once.
    if (mode == ScanMode::FirstRowNow && !m_readOnly) {
        sqlite::Statement first(db, QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid LIMIT 1")
                                        .arg(schema::quoted(m_table))
                                        .toUtf8());
        const int rc = first.isValid() ? first.step() : SQLITE_ERROR;
        if (rc == SQLITE_DONE)
            return publishScan({}); // an empty table: nothing more to read
        if (rc != SQLITE_ROW)
            return first.error();
        m_rowIds.push_back(first.int64(0));
        const QString path = m_path;
        const QString table = m_table;
        m_scan = std::async(std::launch::async, [this, path, table] {
            ScanResult result = scanRowIds(path, table);
            // Taken up by the window thread as soon as it is free, unless something needed the
            // row set earlier. The cursor waits for this thread before it goes away.
            QMetaObject::invokeMethod(
                this, [this] { ensureRowSet(); }, Qt::QueuedConnection);
            return result;
        });
        return {};
    }
    sqlite::Statement statement(db, QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid")
                                        .arg(schema::quoted(m_table))
                                        .toUtf8());
    if (!statement.isValid())
        return statement.error();
    ScanResult result;
    int rc = SQLITE_ROW;
    while ((rc = statement.step()) == SQLITE_ROW)
        result.rowIds.push_back(statement.int64(0));
    if (rc != SQLITE_DONE)
        return statement.error();
    return publishScan(std::move(result));
}

QString RecordCursor::publishScan(ScanResult result, bool readMeanwhile)
{
    m_rowIds = std::move(result.rowIds);
    // A scan that ran while other cursors of this program changed the table is this cursor's
    // own view: it is not recorded over theirs, and this cursor is then out of step.
    m_rowSetGeneration = DatabaseFile::publishRowSet(
        m_path, m_table, m_scanVersion, m_rowIds,
        readMeanwhile ? std::optional<quint64>(m_scanSince) : std::nullopt);
    return {};
}

void RecordCursor::ensureRowSet()
{
    if (!m_scan.valid())
        return;
    ScanResult result = m_scan.get();
    if (!result.error.isEmpty()) {
        // The first row stays the only one known; said once.
        emit storeFailed(
            QStringLiteral("記録の一覧を読み取れませんでした。\n詳細: %1").arg(result.error));
        return;
    }
    // The rows read at open stay where they are, even if another program removed them meanwhile
    // (writing to such a row is then caught like any row removed elsewhere).
    for (qint64 known : std::as_const(m_rowIds)) {
        auto at = std::lower_bound(result.rowIds.begin(), result.rowIds.end(), known);
        if (at == result.rowIds.end() || *at != known)
            result.rowIds.insert(at, known);
    }
    const qint64 current = hasCurrentRow() ? m_rowIds.at(m_pos) : 0;
    publishScan(std::move(result), true);
    if (current != 0)
        m_pos = std::lower_bound(m_rowIds.cbegin(), m_rowIds.cend(), current) - m_rowIds.cbegin();
    emit rowSetComplete();
}

bool RecordCursor::close()
{
    if (!m_open)
        return true;
    if (!validateAndWrite(Action::Unload))
        return false; // the edit stays, to be stored once that is possible again
    releaseFile();
    return true;
}

void RecordCursor::releaseFile()
{
    if (m_scan.valid())
        m_scan.wait(); // the scan's thread ends before the cursor does
    m_scan = {};
    if (!m_open)
        return;
    m_open = false;
    m_adding = false;
    m_rowIds.clear();
    m_pos = -1;
    m_db = QSqlDatabase();
    DatabaseFile::release(m_path);
}

bool RecordCursor::hasCurrentRow() const
{
    return m_open && !m_deleted && m_pos >= 0 && m_pos < m_rowIds.size();
}

bool RecordCursor::bof()
{
    ensureRowSet();
    return !m_open || m_rowIds.empty() || m_pos < 0;
}

bool RecordCursor::eof()
{
    ensureRowSet();
    return !m_open || m_rowIds.empty() || m_pos >= m_rowIds.size();
}

RecordCursor::EditMode RecordCursor::editMode() const
{
    if (m_adding)
        return EditMode::Adding;
    if (hasCurrentRow() && (anyControlChanged() || m_dirty.contains(true)))
        return EditMode::Changed;
    return EditMode::None;
}

bool RecordCursor::anyControlChanged() const
{
    return std::ranges::any_of(m_bindings,
                               [](const Binding& binding) { return binding.control->isChanged(); });
}

void RecordCursor::resetBuffer()
{
    m_buffer = QVector<QVariant>(m_columns.size());
    m_read = m_buffer;
    m_dirty = QVector<bool>(m_columns.size(), false);
}

bool RecordCursor::validateAndWrite(Action action)
{
    if (!hasCurrentRow() && !m_adding)
        return true;
    bool save = anyControlChanged() || (!m_adding && m_dirty.contains(true));
    emit validate(action, &save);
    if (!save)
        return true;
    for (const Binding& binding : m_bindings) {
        if (binding.columnIndex >= 0 && binding.control->isChanged()) {
            m_buffer[binding.columnIndex] = binding.control->text();
            m_dirty[binding.columnIndex] = true;
        }
    }
    const qint64 rowId = m_adding ? 0 : m_rowIds.at(m_pos);
    if (storeBuffer())
        return true;
    if (m_error != Error::RowGone)
        return false;
    // Nothing can be stored in a row that is gone: the user has been told; go on elsewhere.
    settleAfterGoneRow(action, rowId);
    return true;
}

bool RecordCursor::storeBuffer()
{
    if (m_adding)
        return insertBuffer();
    if (!m_dirty.contains(true))
        return true;
    return updateCurrentRow();
}

bool RecordCursor::insertBuffer()
{
    QStringList names;
    QStringList marks;
    for (const QString& column : m_columns) {
        names << schema::quoted(column);
        marks << QStringLiteral("?");
    }
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT INTO %1 (rowid,%2) VALUES (%3,%4)")
                      .arg(schema::quoted(m_table), names.join(QLatin1Char(',')),
                           schema::newRowIdExpression(m_table), marks.join(QLatin1Char(','))));
    for (const QVariant& value : std::as_const(m_buffer))
        query.addBindValue(value);
    if (!query.exec()) {
        const QString message = QStringLiteral("記録を保存できませんでした。\n詳細: %1")
                                    .arg(describe(query.lastError()));
        fail(Error::Database, message);
        emit storeFailed(message);
        return false;
    }
    const qint64 rowId = query.lastInsertId().toLongLong();
    m_rowIds.push_back(rowId);
    m_lastAdded = rowId;
    m_rowSetGeneration = DatabaseFile::appendToRowSet(m_path, m_table, m_rowSetGeneration, rowId);
    m_adding = false;
    if (m_hadCurrentBeforeAdd) {
        m_pos = m_posBeforeAdd;
        m_deleted = false;
    } else {
        m_pos = m_rowIds.size() - 1;
        m_deleted = false;
    }
    resetBuffer();
    emit rowStored(rowId);
    return true;
}

namespace {

bool sameText(const QVariant& a, const QVariant& b)
{
    return a.isNull() == b.isNull() && a.toString() == b.toString();
}

} // namespace

namespace {

// Deletes the row `rowId` of `table` and records its id as used, inside the caller's
// transaction; false with the failure in `failure`.
bool removeStoredRow(const QSqlDatabase& db, const QString& table, qint64 rowId, QSqlError* failure)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(schema::quoted(table)));
    query.addBindValue(rowId);
    if (query.exec()) {
        query.prepare(schema::noteRemovedRowIdsStatement());
        query.addBindValue(table);
        query.addBindValue(rowId);
        if (query.exec())
            return true;
    }
    *failure = query.lastError();
    return false;
}

} // namespace

// What the stored row says about the changed columns, read inside the write transaction.
struct RecordCursor::StoredCheck {
    QHash<int, QVariant> stored; // by column: the stored value
    QList<int> keep;             // columns the user chose to keep as another program stored them
    QStringList unasked;         // columns changed elsewhere that the user has not decided on yet
};

bool RecordCursor::failUpdate(const QString& problem)
{
    qCInfo(lcStore) << "cannot save a change:" << problem;
    const QString message = QStringLiteral("変更を保存できませんでした。\n詳細: %1").arg(problem);
    fail(Error::Database, message);
    emit storeFailed(message);
    return false;
}

// Writes the changed columns of the current row. Another program may have changed the same
// columns since this cursor read the row: those are found inside the write transaction and the
// user decides (through `conflict`) before anything is written; the question is asked outside
// the transaction, so the file is never locked while the user thinks.
bool RecordCursor::updateCurrentRow()
{
    const qint64 rowId = m_rowIds.at(m_pos);
    QList<int> changed;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_dirty[i])
            changed << i;
    }
    Decisions decided;
    for (;;) {
        const UpdateTry result = tryUpdate(rowId, changed, &decided);
        if (result == UpdateTry::Written)
            emit rowStored(rowId);
        if (result != UpdateTry::Asked)
            return result == UpdateTry::Written;
        // look again: the row may have changed while the user answered
    }
}

RecordCursor::StoredCheck RecordCursor::compareStored(const QSqlQuery& read,
                                                      const QList<int>& changed,
                                                      const Decisions& decided) const
{
    StoredCheck check;
    for (int k = 0; k < changed.size(); ++k) {
        const int i = changed[k];
        const QVariant now = read.value(k);
        check.stored.insert(i, now);
        if (sameText(now, m_read[i]) || sameText(now, m_buffer[i]))
            continue;
        const auto answer = decided.constFind(i);
        if (answer != decided.constEnd() && sameText(answer->first, now)) {
            if (!answer->second)
                check.keep << i;
            continue;
        }
        check.unasked << m_columns[i];
    }
    return check;
}

// One try at the write of updateCurrentRow(): Asked when the user was asked about columns that
// another program changed (and the transaction ended for that).
RecordCursor::UpdateTry RecordCursor::tryUpdate(qint64 rowId, const QList<int>& changed,
                                                Decisions* decided)
{
    // Every failure ends the transaction before it is told: the user may read the message
    // while other programs wait for the file otherwise.
    sqlite::QueryTransaction transaction(m_db);
    if (!transaction.begin()) {
        failUpdate(describe(transaction.lastError()));
        return UpdateTry::Failed;
    }
    QStringList names;
    for (int i : changed)
        names << schema::quoted(m_columns[i]);
    QSqlQuery read(m_db);
    read.setForwardOnly(true);
    read.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                     .arg(names.join(QLatin1Char(',')), schema::quoted(m_table)));
    read.addBindValue(rowId);
    if (!read.exec()) {
        const QString problem = describe(read.lastError());
        transaction.rollback();
        failUpdate(problem);
        return UpdateTry::Failed;
    }
    if (!read.next()) {
        transaction.rollback();
        const QString message = QStringLiteral(
            "表示中の記録は別のプログラムで削除されたため、入力した変更は保存できません。\n"
            "記録の一覧を読み直します。");
        fail(Error::RowGone, message);
        emit rowGone(message);
        return UpdateTry::Failed;
    }
    const StoredCheck check = compareStored(read, changed, *decided);
    read.finish();
    if (!check.unasked.isEmpty()) {
        transaction.rollback();
        bool overwrite = true;
        emit conflict(check.unasked, &overwrite);
        for (const QString& column : check.unasked) {
            const int i = static_cast<int>(m_columns.indexOf(column));
            decided->insert(i, {check.stored.value(i), overwrite});
        }
        return UpdateTry::Asked;
    }
    const QList<int> written = takeKept(changed, check);
    QString problem;
    if (!written.isEmpty() && !writeColumns(rowId, written, &problem)) {
        transaction.rollback();
        failUpdate(problem);
        return UpdateTry::Failed;
    }
    if (!transaction.commit()) {
        problem = describe(transaction.lastError());
        transaction.rollback();
        failUpdate(problem);
        return UpdateTry::Failed;
    }
    for (int i : written)
        m_read[i] = m_buffer[i];
    m_dirty.fill(false);
    return UpdateTry::Written;
}

// Takes the stored values of the columns the user keeps into the buffer; returns the columns
// left to write.
QList<int> RecordCursor::takeKept(const QList<int>& changed, const StoredCheck& check)
{
    QList<int> written;
    for (int i : changed) {
        if (check.keep.contains(i)) {
            m_buffer[i] = check.stored.value(i);
            m_read[i] = check.stored.value(i);
            m_dirty[i] = false;
            continue;
        }
        written << i;
    }
    return written;
}

bool RecordCursor::writeColumns(qint64 rowId, const QList<int>& columns, QString* problem)
{
    QStringList sets;
    for (int i : columns)
        sets << schema::quoted(m_columns[i]) + QLatin1String(" = ?");
    QSqlQuery update(m_db);
    update.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                       .arg(schema::quoted(m_table), sets.join(QLatin1Char(','))));
    for (int i : columns)
        update.addBindValue(m_buffer[i]);
    update.addBindValue(rowId);
    if (update.exec())
        return true;
    *problem = describe(update.lastError());
    return false;
}

RecordCursor::ReadResult RecordCursor::readCurrentRow()
{
    resetBuffer();
    if (!hasCurrentRow())
        return ReadResult::Missing;
    QStringList names;
    for (const QString& column : m_columns)
        names << schema::quoted(column);
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                      .arg(names.join(QLatin1Char(',')), schema::quoted(m_table)));
    query.addBindValue(m_rowIds.at(m_pos));
    if (!query.exec()) {
        fail(Error::Database, QStringLiteral("記録を読み取れませんでした。\n詳細: %1")
                                  .arg(describe(query.lastError())));
        return ReadResult::Failed;
    }
    if (!query.next())
        return ReadResult::Missing;
    for (int i = 0; i < m_columns.size(); ++i)
        m_buffer[i] = query.value(i);
    m_read = m_buffer;
    return ReadResult::Found;
}

void RecordCursor::showCurrentRow(Action action)
{
    if (!hasCurrentRow()) {
        resetBuffer();
        return;
    }
    const ReadResult read = readCurrentRow();
    if (read == ReadResult::Failed) {
        // Said, never shown as an empty record: the boxes keep nothing of another row.
        for (const Binding& binding : m_bindings)
            binding.control->showValue(QString());
        emit storeFailed(m_errorText);
        return;
    }
    if (read == ReadResult::Missing) {
        const qint64 goneId = m_rowIds.at(m_pos);
        const QString message = QStringLiteral(
            "この記録は別のプログラムで削除されています。\n記録の一覧を読み直します。");
        emit rowGone(message);
        settleAfterGoneRow(action, goneId);
        return;
    }
    refreshControls();
}

bool RecordCursor::reloadRowSet()
{
    if (!m_open)
        return fail(Error::NotOpen);
    ensureRowSet();
    if (m_adding)
        return fail(Error::Database, QStringLiteral("追加中の記録があります"));
    const bool hadRow = hasCurrentRow();
    const qint64 current = hadRow ? m_rowIds.at(m_pos) : 0;
    if (const QString problem = readRowIds(ScanMode::Whole); !problem.isEmpty())
        return fail(Error::Database,
                    QStringLiteral("記録の一覧を読み直せませんでした。\n詳細: %1").arg(problem));
    const qsizetype count = m_rowIds.size();
    const qsizetype at =
        std::lower_bound(m_rowIds.cbegin(), m_rowIds.cend(), current) - m_rowIds.cbegin();
    const bool stillThere = hadRow && at < count && m_rowIds.at(at) == current;
    if (stillThere) {
        m_pos = at;
        m_error = Error::None;
        return true;
    }
    m_deleted = false;
    m_pos = count == 0 ? -1 : std::clamp(hadRow ? at : qsizetype{0}, qsizetype{0}, count - 1);
    m_error = Error::None;
    if (hasCurrentRow() && readCurrentRow() == ReadResult::Found)
        refreshControls();
    else
        resetBuffer();
    return true;
}

void RecordCursor::settleAfterGoneRow(Action action, qint64 goneId)
{
    // Forget what was typed for the gone row, then take the table's rows as they are now.
    for (const Binding& binding : m_bindings)
        binding.control->showValue(QString());
    m_adding = false;
    m_deleted = false;
    ensureRowSet();
    if (const QString problem = readRowIds(ScanMode::Whole); !problem.isEmpty())
        emit storeFailed(
            QStringLiteral("記録の一覧を読み直せませんでした。\n詳細: %1").arg(problem));
    const qsizetype count = m_rowIds.size();
    qsizetype next =
        std::lower_bound(m_rowIds.cbegin(), m_rowIds.cend(), goneId) - m_rowIds.cbegin();
    switch (action) {
    case Action::MovePrevious:
        next -= 1;
        break;
    case Action::MoveFirst:
        next = 0;
        break;
    case Action::MoveLast:
        next = count - 1;
        break;
    default:
        break;
    }
    m_pos = count == 0 ? -1 : std::clamp(next, qsizetype{0}, count - 1);
    m_settled = true;
    m_error = Error::None;
    if (hasCurrentRow() && readCurrentRow() == ReadResult::Found)
        refreshControls();
    else
        resetBuffer();
}

void RecordCursor::refreshControls()
{
    for (const Binding& binding : m_bindings) {
        if (binding.columnIndex < 0)
            continue;
        const QVariant& value = m_buffer[binding.columnIndex];
        binding.control->showValue(value.isNull() ? QString() : value.toString());
    }
}

bool RecordCursor::moveTo(Action action, qsizetype target, Origin origin)
{
    const qsizetype count = m_rowIds.size();
    if (origin == Origin::Bar) {
        if (count == 0)
            return fail(Error::NoCurrentRow);
        target = std::clamp(target, qsizetype{0}, count - 1);
    }
    m_settled = false;
    if (!validateAndWrite(action))
        return false;
    if (m_settled)
        return true; // the row was gone: the nearest existing row is shown instead
    // Writing a pending new row may have changed the row set; recount.
    const qsizetype now = m_rowIds.size();
    m_pos = std::clamp(target, qsizetype{-1}, now);
    m_deleted = false;
    m_adding = false;
    m_error = Error::None;
    showCurrentRow(action);
    return true;
}

bool RecordCursor::moveFirst(Origin origin)
{
    ensureRowSet();
    if (!m_open)
        return fail(Error::NotOpen);
    if (m_rowIds.empty())
        return fail(Error::NoCurrentRow);
    return moveTo(Action::MoveFirst, 0, origin);
}

bool RecordCursor::moveLast(Origin origin)
{
    ensureRowSet();
    if (!m_open)
        return fail(Error::NotOpen);
    if (m_rowIds.empty())
        return fail(Error::NoCurrentRow);
    return moveTo(Action::MoveLast, m_rowIds.size() - 1, origin);
}

// While a new row is being added, relative moves count from the row that was current before.
bool RecordCursor::moveNext(Origin origin)
{
    ensureRowSet();
    if (!m_open)
        return fail(Error::NotOpen);
    const qsizetype base = m_adding ? m_posBeforeAdd : m_pos;
    const bool onDeleted = m_adding ? !m_hadCurrentBeforeAdd : m_deleted;
    if (origin == Origin::Code && eof() && !m_adding)
        return fail(Error::NoCurrentRow);
    return moveTo(Action::MoveNext, onDeleted ? base : base + 1, origin);
}

bool RecordCursor::movePrevious(Origin origin)
{
    ensureRowSet();
    if (!m_open)
        return fail(Error::NotOpen);
    const qsizetype base = m_adding ? m_posBeforeAdd : m_pos;
    if (origin == Origin::Code && bof() && !m_adding)
        return fail(Error::NoCurrentRow);
    return moveTo(Action::MovePrevious, base - 1, origin);
}

bool RecordCursor::move(int rows)
{
    ensureRowSet();
    if (!m_open)
        return fail(Error::NotOpen);
    if (m_adding) {
        // Only a move by 0 stays on the new row: it is stored when something was entered,
        // otherwise dropped, and the row current before it is shown again.
        if (rows != 0)
            return moveTo(Action::Move, m_posBeforeAdd + rows, Origin::Code);
        if (!validateAndWrite(Action::Move))
            return false;
        if (m_adding) {
            m_adding = false;
            m_pos = m_posBeforeAdd;
            m_deleted = !m_hadCurrentBeforeAdd;
        }
    } else {
        if (!hasCurrentRow())
            return fail(Error::NoCurrentRow);
        const qsizetype target = m_pos + rows;
        if (target < 0 || target >= m_rowIds.size())
            return fail(Error::NoCurrentRow);
        m_settled = false;
        if (!validateAndWrite(Action::Move))
            return false;
        if (m_settled)
            return true;
        m_pos = target;
    }
    m_error = Error::None;
    showCurrentRow(Action::Move);
    return true;
}

bool RecordCursor::addNew()
{
    ensureRowSet();
    if (!m_open)
        return fail(Error::NotOpen);
    if (m_readOnly)
        return refuseReadOnly(QStringLiteral("記録を追加できません"));
    if (!validateAndWrite(Action::AddNew))
        return false;
    if (!m_adding) {
        m_hadCurrentBeforeAdd = hasCurrentRow();
        m_posBeforeAdd = m_pos;
    }
    m_adding = true;
    resetBuffer();
    m_error = Error::None;
    refreshControls();
    return true;
}

bool RecordCursor::setField(const QString& column, const QVariant& value)
{
    if (!m_open)
        return fail(Error::NotOpen);
    if (!hasCurrentRow() && !m_adding)
        return fail(Error::NoCurrentRow);
    const int index = static_cast<int>(m_columns.indexOf(column));
    if (index < 0)
        return fail(Error::Database, QStringLiteral("列 \"%1\" はありません").arg(column));
    // Every column is text: numbers are stored as their decimal digits.
    m_buffer[index] = value.isNull() ? QVariant() : QVariant(value.toString());
    m_dirty[index] = true;
    return true;
}

QString RecordCursor::currentValue(const QString& column) const
{
    const int index = static_cast<int>(m_columns.indexOf(column));
    if (index < 0 || (!hasCurrentRow() && !m_adding))
        return {};
    return m_buffer[index].toString();
}

bool RecordCursor::update()
{
    ensureRowSet();
    if (!m_open)
        return fail(Error::NotOpen);
    if (!hasCurrentRow() && !m_adding)
        return fail(Error::NoCurrentRow);
    const bool adding = m_adding;
    bool save = anyControlChanged() || m_dirty.contains(true);
    emit validate(Action::Update, &save);
    if (save) {
        for (const Binding& binding : m_bindings) {
            if (binding.columnIndex >= 0 && binding.control->isChanged()) {
                m_buffer[binding.columnIndex] = binding.control->text();
                m_dirty[binding.columnIndex] = true;
            }
        }
    }
    // A new row is always stored, even with nothing typed; an edited row only when changed.
    const qint64 rowId = adding ? 0 : m_rowIds.at(m_pos);
    if (adding && !insertBuffer())
        return false;
    if (!adding && save && !storeBuffer()) {
        if (m_error != Error::RowGone)
            return false;
        settleAfterGoneRow(Action::Update, rowId);
        return true;
    }
    m_error = Error::None;
    showCurrentRow(Action::Update);
    return true;
}

bool RecordCursor::cancelEdits()
{
    if (!hasCurrentRow())
        return fail(m_open ? Error::NoCurrentRow : Error::NotOpen);
    showCurrentRow(Action::Move);
    return true;
}

bool RecordCursor::deleteRow()
{
    ensureRowSet();
    if (!m_open)
        return fail(Error::NotOpen);
    if (!hasCurrentRow())
        return fail(Error::NoCurrentRow);
    if (m_readOnly)
        return refuseReadOnly(QStringLiteral("記録を削除できません"));
    m_settled = false;
    if (!validateAndWrite(Action::Delete))
        return false;
    if (m_settled)
        return true; // the row was deleted elsewhere already
    // The row goes and its id is recorded as used, in one transaction.
    const qint64 rowId = m_rowIds.at(m_pos);
    sqlite::QueryTransaction transaction(m_db);
    bool removed = transaction.begin();
    QSqlError failure = transaction.lastError();
    removed = removed && removeStoredRow(m_db, m_table, rowId, &failure);
    if (removed && !transaction.commit()) {
        removed = false;
        failure = transaction.lastError();
    }
    if (!removed) {
        transaction.rollback();
        const QString message =
            QStringLiteral("記録を削除できませんでした。\n詳細: %1").arg(describe(failure));
        qCInfo(lcStore) << "cannot delete a record:" << describe(failure);
        fail(Error::Database, message);
        emit storeFailed(message);
        return false;
    }
    m_rowIds.removeAt(m_pos);
    m_rowSetGeneration = DatabaseFile::removeFromRowSet(m_path, m_table, m_rowSetGeneration, m_pos);
    m_deleted = true;
    resetBuffer();
    m_error = Error::None;
    emit rowStored(rowId);
    return true;
}

bool RecordCursor::refuseReadOnly(const QString& what)
{
    const QString message =
        QStringLiteral("データベースファイル \"%1\" は読み取り専用のため、%2。").arg(m_path, what);
    fail(Error::Database, message);
    emit storeFailed(message);
    return false;
}

void RecordCursor::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged(enabled);
}

void RecordCursor::setCaption(const QString& caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    emit captionChanged(caption);
}

bool RecordCursor::readRows(int first, int count, QVector<QStringList>* rows, QString* error)
{
    ensureRowSet();
    rows->clear();
    if (!m_open || first < 0 || count <= 0 || first >= rowCount())
        return true;
    const int last = std::min(rowCount(), first + count) - 1;
    // Texts are read only as far as they can be shown (see valueForDisplay).
    QStringList names;
    for (const QString& column : m_columns)
        names << QStringLiteral("substr(%1, 1, %2)")
                     .arg(schema::quoted(column))
                     .arg(kMaxValueLength + 1);
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid BETWEEN ? AND ? ORDER BY rowid")
            .arg(names.join(QLatin1Char(',')), schema::quoted(m_table)));
    query.addBindValue(m_rowIds.at(first));
    query.addBindValue(m_rowIds.at(last));
    if (!query.exec()) {
        *error = QStringLiteral("記録を読み取れませんでした。\n詳細: %1")
                     .arg(describe(query.lastError()));
        return false;
    }
    rows->reserve(last - first + 1);
    // Rows added by another program in between are not part of this row set: keep only ours.
    // Rows it removed meanwhile come back as empty lists.
    qsizetype next = first;
    while (query.next() && next <= last) {
        const qint64 rowId = query.value(0).toLongLong();
        while (next <= last && m_rowIds.at(next) < rowId) {
            rows->append(QStringList());
            ++next;
        }
        if (next > last || m_rowIds.at(next) != rowId)
            continue;
        QStringList values;
        values.reserve(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            values << query.value(i + 1).toString();
        rows->append(values);
        ++next;
    }
    if (query.lastError().isValid()) {
        *error = QStringLiteral("記録を読み取れませんでした。\n詳細: %1")
                     .arg(describe(query.lastError()));
        rows->clear();
        return false;
    }
    while (rows->size() < last - first + 1)
        rows->append(QStringList());
    return true;
}

} // namespace talvane
