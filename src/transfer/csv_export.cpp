#include "csv_export.h"

#include "csv_text.h"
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
    const QStringList& columns = schema::bloodColumns();
    QStringList quotedColumns;
    for (const QString& column : columns)
        quotedColumns << schema::quoted(column);
    // One read transaction: the file shows the table as it was at one moment.
    if (!db.exec("BEGIN", &detail)) {
        *error = QStringLiteral("記録を読み取れません。\n詳細: %1").arg(detail);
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
    sqlite::Statement statement(db.handle(),
                                QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
                                    .arg(quotedColumns.join(QLatin1Char(',')),
                                         schema::quoted(QString::fromLatin1(schema::kBloodTable)))
                                    .toUtf8());
    if (!statement.isValid()) {
        *error = QStringLiteral("記録を読み取れません。\n詳細: %1").arg(statement.error());
        return Outcome::Failed;
    }
    std::string buffer;
    buffer.reserve(kFlushBytes + 64 * 1024);
    buffer += "\xEF\xBB\xBF";
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i > 0)
            buffer += ',';
        const QByteArray name = columns.at(i).toUtf8();
        appendCsvField(buffer, name.constData(), static_cast<size_t>(name.size()));
    }
    buffer += "\r\n";
    const int count = static_cast<int>(columns.size());
    sqlite3_stmt* raw = statement.raw();
    qint64 written = 0;
    int rc = SQLITE_ROW;
    while ((rc = statement.step()) == SQLITE_ROW) {
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                buffer += ',';
            const int column = i + 1;
            if (sqlite3_column_type(raw, column) == SQLITE_NULL)
                continue;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
            appendCsvValue(buffer, text ? text : "",
                           static_cast<size_t>(sqlite3_column_bytes(raw, column)));
        }
        buffer += "\r\n";
        ++written;
        if (buffer.size() >= kFlushBytes) {
            if (control) {
                if (control->cancelled())
                    return Outcome::Cancelled;
                control->report(sqlite3_column_int64(raw, 0));
            }
            if (!output.write(buffer.data(), buffer.size()))
                break;
            buffer.clear();
        }
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        *error = QStringLiteral("記録を読み取れません。\n詳細: %1").arg(statement.error());
        return Outcome::Failed;
    }
    if (control && control->cancelled())
        return Outcome::Cancelled;
    if (rc != SQLITE_DONE || !output.write(buffer.data(), buffer.size()) || !output.commit()) {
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
