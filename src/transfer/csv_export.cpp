// SPDX-License-Identifier: GPL-3.0-or-later
#include "csv_export.h"

#include "csv_text.h"
#include "logging.h"
#include "raw_database.h"

#include "store/durable_files.h"
#include "store/sqlite_handles.h"
#include "store/table_schema.h"

#include <QStringList>

#include <sqlite3.h>

#include <string>

namespace talvane::transfer {

namespace {

constexpr size_t kFlushBytes = 1 << 20;

// The byte order mark and the header line of the columns.
void appendHeader(std::string& buffer, const QStringList& columns)
{
    buffer += "\xEF\xBB\xBF";
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i > 0)
            buffer += ',';
        const QByteArray name = columns.at(i).toUtf8();
        appendCsvField(buffer, name.constData(), static_cast<size_t>(name.size()));
    }
    buffer += "\r\n";
}

// The line of the statement's current row; column 0 is the rowid, the values follow it. A NULL
// value is an empty field, an empty text a quoted one.
void appendRow(std::string& buffer, const sqlite::Statement& statement, int count)
{
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            buffer += ',';
        const int column = i + 1;
        if (statement.isNull(column))
            continue;
        const QByteArrayView text = statement.utf8(column);
        appendCsvValue(buffer, text.data() ? text.data() : "", static_cast<size_t>(text.size()));
    }
    buffer += "\r\n";
}

QString readFailure(const QString& detail)
{
    return QStringLiteral("記録を読み取れません。\n詳細: %1").arg(detail);
}

// The columns of "Blood" to write: the date and the 62, then the analytes the file's own table
// "analytes" registers (hidden ones too), in their order, each only when "Blood" has its column.
// Read in the export's read transaction: the header and the rows come from one moment.
bool exportedColumns(RawDatabase& db, QStringList* columns, QString* detail)
{
    *columns = schema::bloodColumns();
    const QString analytes = QString::fromLatin1(schema::kAnalytesTable);
    if (db.integer(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                                  "name = '%1'")
                       .arg(analytes)
                       .toUtf8()
                       .constData(),
                   0) == 0)
        return true;
    sqlite::Statement added(
        db.handle(),
        QStringLiteral("SELECT a.\"code\" FROM %1 AS a WHERE a.\"code\" IN (SELECT name FROM "
                       "pragma_table_info('%2')) ORDER BY a.\"position\", a.\"code\"")
            .arg(schema::quoted(analytes), QString::fromLatin1(schema::kBloodTable))
            .toUtf8());
    int rc = added.isValid() ? SQLITE_ROW : SQLITE_ERROR;
    while (added.isValid() && (rc = added.step()) == SQLITE_ROW) {
        const QString code = added.text(0);
        if (!columns->contains(code, Qt::CaseInsensitive))
            *columns << code;
    }
    if (rc != SQLITE_DONE) {
        *detail = added.isValid() ? added.error() : db.engineError();
        return false;
    }
    return true;
}

// The statement over every row of the records, rowid first.
QByteArray rowsStatement(const QStringList& columns)
{
    QStringList quotedColumns;
    for (const QString& column : columns)
        quotedColumns << schema::quoted(column);
    return QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
        .arg(quotedColumns.join(QLatin1Char(',')),
             schema::quoted(QString::fromLatin1(schema::kBloodTable)))
        .toUtf8();
}

} // namespace

Outcome exportCsv(const QString& database, const QString& target, TaskControl* control,
                  QString* error, qint64* rows)
{
    if (rows)
        *rows = 0;
    RawDatabase db;
    QString detail;
    if (!db.openExisting(database, &detail)) {
        *error = QStringLiteral("データベースファイル \"%1\" を開けません。\n詳細: %2")
                     .arg(database, detail);
        return Outcome::Failed;
    }
    PrivateFile output(target);
    if (!output.isOpen()) {
        *error = QStringLiteral("\"%1\" に書き込めません。\n詳細: %2").arg(target, output.error());
        return Outcome::Failed;
    }
    // One read transaction: the file shows the table as it was at one moment.
    sqlite::Transaction reading(db.connection(), sqlite::TransactionKind::Read);
    if (!reading.begin(&detail)) {
        *error = readFailure(detail);
        return Outcome::Failed;
    }
    const qint64 lastRowId =
        db.integer(QStringLiteral("SELECT max(rowid) FROM %1")
                       .arg(schema::quoted(QString::fromLatin1(schema::kBloodTable)))
                       .toUtf8()
                       .constData(),
                   0);
    if (control)
        control->total = std::max<qint64>(lastRowId, 1);
    QStringList columns;
    if (!exportedColumns(db, &columns, &detail)) {
        *error = readFailure(detail);
        return Outcome::Failed;
    }
    sqlite::Statement statement(db.handle(), rowsStatement(columns));
    if (!statement.isValid()) {
        *error = readFailure(statement.error());
        return Outcome::Failed;
    }
    std::string buffer;
    buffer.reserve(kFlushBytes + 64 * 1024);
    appendHeader(buffer, columns);
    const int count = static_cast<int>(columns.size());
    qint64 written = 0;
    int rc = SQLITE_ROW;
    while ((rc = statement.step()) == SQLITE_ROW) {
        appendRow(buffer, statement, count);
        ++written;
        if (buffer.size() >= kFlushBytes) {
            if (control) {
                if (control->cancelled())
                    return Outcome::Cancelled;
                control->report(statement.int64(0));
            }
            if (!output.write(buffer.data(), buffer.size()))
                break;
            buffer.clear();
        }
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        *error = readFailure(statement.error());
        return Outcome::Failed;
    }
    if (control && control->cancelled())
        return Outcome::Cancelled;
    if (rc != SQLITE_DONE || !output.write(buffer.data(), buffer.size()) || !output.commit()) {
        qCInfo(lcTransfer) << "cannot write the exported file:" << output.error();
        *error = QStringLiteral("\"%1\" に書き込めません。\n詳細: %2").arg(target, output.error());
        return Outcome::Failed;
    }
    if (rows)
        *rows = written;
    if (control)
        control->report(control->total);
    return Outcome::Done;
}

} // namespace talvane::transfer
