// SPDX-License-Identifier: GPL-3.0-or-later
#include "column_reader.h"

#include "database_file.h"
#include "sqlite_handles.h"
#include "table_schema.h"
#include "test_catalogue.h"

#include <sqlite3.h>

namespace talvane {

bool readDatedColumn(
    const QString& column,
    const std::function<void(qint64 rowId, QByteArrayView date, QByteArrayView value)>& take,
    QString* error)
{
    if (!TestCatalogue::byColumn(column)) {
        *error = QStringLiteral("列 \"%1\" はありません").arg(column);
        return false;
    }
    DatabaseFile::Handle handle = DatabaseFile::acquire();
    if (!handle.error.isEmpty()) {
        *error = DatabaseFile::messageFor(handle.path, handle.error);
        return false;
    }
    bool read = false;
    {
        sqlite3* db = sqlite::connectionOf(handle.db);
        // Every row is read, so this goes straight to SQLite rather than through a QSqlQuery.
        sqlite::Statement statement(
            db, QStringLiteral("SELECT rowid, %1, %2 FROM %3 ORDER BY rowid")
                    .arg(schema::quoted(QString::fromLatin1(schema::kDateColumn)),
                         schema::quoted(column),
                         schema::quoted(QString::fromLatin1(schema::kBloodTable)))
                    .toUtf8());
        int rc = statement.isValid() ? SQLITE_ROW : SQLITE_ERROR;
        while (statement.isValid() && (rc = statement.step()) == SQLITE_ROW)
            take(statement.int64(0), statement.utf8(1), statement.utf8(2));
        read = rc == SQLITE_DONE;
        if (!read)
            *error =
                QStringLiteral("記録を読み取れませんでした。\n詳細: %1").arg(statement.error());
    }
    handle.db = QSqlDatabase();
    DatabaseFile::release(handle.path);
    return read;
}

} // namespace talvane
