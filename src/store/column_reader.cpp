// SPDX-License-Identifier: GPL-3.0-or-later
#include "column_reader.h"

#include "database_file.h"
#include "sqlite_handles.h"
#include "table_schema.h"
#include "test_catalogue.h"

#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>

namespace talvane {

namespace {

// A read of a whole table's worth is not worth splitting below this many rowids.
constexpr qint64 kSmallestPart = 50000;
// A reservation is only address space until it is written; beyond this a part grows as it reads.
constexpr qsizetype kMostReserved = qsizetype{1} << 22;

QByteArray datedColumnSql(const QString& column, const QString& where)
{
    return QStringLiteral("SELECT rowid, %1, %2 FROM %3%4 ORDER BY rowid")
        .arg(schema::quoted(QString::fromLatin1(schema::kDateColumn)), schema::quoted(column),
             schema::quoted(QString::fromLatin1(schema::kBloodTable)), where)
        .toUtf8();
}

} // namespace

bool splitRows(int parts, QList<RowPart>* split, QString* error)
{
    split->clear();
    DatabaseFile::Handle handle = DatabaseFile::acquire();
    if (!handle.error.isEmpty()) {
        *error = DatabaseFile::messageFor(handle.path, handle.error);
        return false;
    }
    bool read = false;
    {
        // The ends of the rowids come from the table's tree at once, whatever its size: each
        // by a query of its own, as SQLite walks the tree's edge only for a lone min() or max()
        // (both in one query read the whole table).
        sqlite::Statement ends(
            sqlite::connectionOf(handle.db),
            QStringLiteral("SELECT (SELECT min(rowid) FROM %1), (SELECT max(rowid) FROM %1)")
                .arg(schema::quoted(QString::fromLatin1(schema::kBloodTable)))
                .toUtf8());
        read = ends.isValid() && ends.step() == SQLITE_ROW;
        if (!read)
            *error = QStringLiteral("記録を読み取れませんでした。\n詳細: %1").arg(ends.error());
        else if (!ends.isNull(0)) {
            const qint64 first = ends.int64(0);
            const qint64 last = ends.int64(1);
            // Half the span: the span itself may exceed what a qint64 holds.
            const qint64 half = last / 2 - first / 2;
            const int count = static_cast<int>(
                std::clamp<qint64>(half / (kSmallestPart / 2), 1, std::max(parts, 1)));
            const qint64 step = half / count * 2;
            qint64 from = first;
            for (int i = 0; i < count; ++i) {
                const qint64 to = i + 1 == count ? last : from + step - 1;
                const qint64 rows = std::min<qint64>(to / 2 - from / 2, kMostReserved / 2) * 2 + 2;
                split->append({handle.path, from, to, static_cast<qsizetype>(rows)});
                from = to + 1;
            }
        }
    }
    handle.db = QSqlDatabase();
    DatabaseFile::release(handle.path);
    return read;
}

namespace {

// A column of the 62, or one of the form of an added analyte's code ("hba1c", "user-1"). Checked
// by its form, on any thread: a code that names no column makes the read fail as the file says.
bool isAnalyteColumn(const QString& column)
{
    static const QRegularExpression code(QStringLiteral("^[a-z0-9][a-z0-9-]{0,31}$"));
    return TestCatalogue::byColumn(column) || code.match(column).hasMatch();
}

} // namespace

bool readDatedColumn(
    const QString& column, const RowPart& part,
    const std::function<void(qint64 rowId, QByteArrayView date, QByteArrayView value)>& take,
    QString* error)
{
    if (!isAnalyteColumn(column)) {
        *error = QStringLiteral("列 \"%1\" はありません").arg(column);
        return false;
    }
    sqlite::Connection db;
    QString problem;
    if (!db.open(QFile::encodeName(part.path), sqlite::Connection::Access::ReadOnly,
                 sqlite::Connection::Naming::Path, &problem)) {
        *error = QStringLiteral("記録を読み取れませんでした。\n詳細: %1").arg(problem);
        return false;
    }
    sqlite::Statement statement(
        db.handle(), datedColumnSql(column, QStringLiteral(" WHERE rowid BETWEEN ? AND ?")));
    int rc = statement.isValid() && statement.bind(1, part.first) && statement.bind(2, part.last)
                 ? SQLITE_ROW
                 : SQLITE_ERROR;
    while (rc == SQLITE_ROW && (rc = statement.step()) == SQLITE_ROW)
        take(statement.int64(0), statement.utf8(1), statement.utf8(2));
    if (rc != SQLITE_DONE)
        *error = QStringLiteral("記録を読み取れませんでした。\n詳細: %1").arg(statement.error());
    return rc == SQLITE_DONE;
}

RowTexts readRowTexts(qint64 rowId, const QStringList& columns)
{
    RowTexts row;
    QStringList names{schema::quoted(QString::fromLatin1(schema::kDateColumn))};
    for (const QString& column : columns) {
        if (!isAnalyteColumn(column)) {
            row.error = QStringLiteral("列 \"%1\" はありません").arg(column);
            return row;
        }
        names << schema::quoted(column);
    }
    DatabaseFile::Handle handle = DatabaseFile::acquire();
    if (!handle.error.isEmpty()) {
        row.error = DatabaseFile::messageFor(handle.path, handle.error);
        return row;
    }
    {
        sqlite::Statement statement(
            sqlite::connectionOf(handle.db),
            QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                .arg(names.join(QLatin1Char(',')),
                     schema::quoted(QString::fromLatin1(schema::kBloodTable)))
                .toUtf8());
        const int rc =
            statement.isValid() && statement.bind(1, rowId) ? statement.step() : SQLITE_ERROR;
        if (rc == SQLITE_ROW) {
            row.result = RowTexts::Result::Found;
            for (int i = 0; i < names.size(); ++i)
                row.texts << statement.utf8(i).toByteArray();
        } else if (rc == SQLITE_DONE) {
            row.result = RowTexts::Result::Missing;
        } else {
            row.error =
                QStringLiteral("記録を読み取れませんでした。\n詳細: %1").arg(statement.error());
        }
    }
    handle.db = QSqlDatabase();
    DatabaseFile::release(handle.path);
    return row;
}

} // namespace talvane
