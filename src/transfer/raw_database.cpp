// SPDX-License-Identifier: GPL-3.0-or-later
#include "raw_database.h"

#include "logging.h"

#include "store/database_file.h"
#include "store/schema_upgrades.h"
#include "store/sqlite_backup.h"
#include "store/table_schema.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>

namespace talvane::transfer {

void RawDatabase::close()
{
    m_db.close();
}

bool RawDatabase::openExisting(const QString& path, QString* error, bool readOnly)
{
    // A file opened for writing needs both the caller's consent and a writable file: with readOnly
    // false on a read-only file the connection opens read-only and m_readOnly becomes true.
    const bool writable = !readOnly && DatabaseFile::isWritableAt(path);
    m_readOnly = !writable;
    if (writable)
        return m_db.open(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())
                             .toString(QUrl::FullyEncoded)
                             .toUtf8(),
                         sqlite::Connection::Access::ReadWrite, sqlite::Connection::Naming::Uri,
                         error);
    return m_db.open(DatabaseFile::readOnlyName(path).toUtf8(),
                     sqlite::Connection::Access::ReadOnly, sqlite::Connection::Naming::Uri, error);
}

bool RawDatabase::openNew(const QString& path, QString* error, const QByteArray& vfs)
{
    m_readOnly = false;
    // With a VFS name the file is opened as a URI carrying "vfs=" in its query; without one, as a
    // plain path in the platform's file-name encoding.
    if (!vfs.isEmpty()) {
        QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        uri.setQuery(QStringLiteral("vfs=") + QString::fromLatin1(vfs));
        return m_db.open(uri.toString(QUrl::FullyEncoded).toUtf8(),
                         sqlite::Connection::Access::ReadWrite, sqlite::Connection::Naming::Uri,
                         error);
    }
    return m_db.open(QFile::encodeName(path), sqlite::Connection::Access::ReadWrite,
                     sqlite::Connection::Naming::Path, error);
}

bool RawDatabase::openWritten(const QString& path, const QByteArray& vfs, QString* error)
{
    m_readOnly = true;
    QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    // immutable=1 tells SQLite the file cannot change while open, so it takes no locks and does
    // not look for changes.
    uri.setQuery(QStringLiteral("mode=ro&immutable=1&vfs=") + QString::fromLatin1(vfs));
    return m_db.open(uri.toString(QUrl::FullyEncoded).toUtf8(),
                     sqlite::Connection::Access::ReadOnly, sqlite::Connection::Naming::Uri, error);
}

bool RawDatabase::exec(const char* sql, QString* error)
{
    return m_db.exec(sql, error);
}

qint64 RawDatabase::integer(const char* sql, qint64 fallback) const
{
    // The first column of the first row, or `fallback` when the statement fails to prepare or
    // yields no row.
    sqlite::Statement statement(handle(), QByteArray(sql));
    if (statement.isValid() && statement.step() == SQLITE_ROW)
        return statement.int64(0);
    return fallback;
}

namespace {

// Pages copied per step; cancelling and progress are handled between steps, so one step's pages
// are the most copied after a cancel.
constexpr int kPagesPerStep = 1024;
constexpr int kBusyRetries = 200; // with 50 ms sleeps: ten seconds of a busy file
constexpr int kBusySleepMs = 50;

} // namespace

// Copies `source` into `destination` page by page, reporting progress; false with the engine's
// text in `error` (or with `cancelled` set) when it stops before the end. The destination's
// changes are one transaction: rolled back unless the copy is complete.
bool copyPages(RawDatabase& source, RawDatabase& destination, TaskControl* control, bool* cancelled,
               QString* error)
{
    *cancelled = false;
    sqlite::PageCopy backup(destination.handle(), source.handle());
    if (!backup.isValid()) {
        *error = destination.engineError();
        return false;
    }
    // Starts as OK so that a cancel before the first step leaves rc short of DONE.
    int rc = SQLITE_OK;
    int busy = 0;
    for (;;) {
        if (control && control->cancelled()) {
            *cancelled = true;
            break;
        }
        rc = backup.step(kPagesPerStep);
        if (control) {
            const int total = backup.pageCount();
            // At least 1, so even a source of no pages gives a positive total; done is total minus
            // remaining, e.g. 5000 pages with 2952 left report 2048.
            control->total = std::max(total, 1);
            control->report(total - backup.remaining());
        }
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // The busy count is never reset, so the limit covers all busy answers of the copy, not
            // only consecutive ones.
            if (++busy > kBusyRetries)
                break;
            QThread::msleep(kBusySleepMs);
        } else if (rc != SQLITE_OK) {
            break;
        }
    }
    // finish() runs on every way out of the loop, cancel included; its result matters only when
    // not cancelled.
    const int finished = backup.finish();
    if (*cancelled)
        return false;
    if (rc != SQLITE_DONE || finished != SQLITE_OK) {
        *error = rc == SQLITE_BUSY || rc == SQLITE_LOCKED
                     ? QStringLiteral("ファイルが他のプログラムに使われています")
                     : sqlite::resultText(rc != SQLITE_DONE ? rc : finished) +
                           QStringLiteral(" (") + destination.engineError() + QLatin1Char(')');
        return false;
    }
    return true;
}

namespace {

// Every column of `table` that the file has.
QStringList presentColumns(RawDatabase& db, const QString& table, bool* readable)
{
    sqlite::Statement statement(
        db.handle(), QStringLiteral("PRAGMA table_info(%1)").arg(schema::quoted(table)).toUtf8());
    QStringList present;
    // An unprepared statement keeps rc at ERROR, so `readable` ends false.
    int rc = statement.isValid() ? SQLITE_ROW : SQLITE_ERROR;
    while (statement.isValid() && (rc = statement.step()) == SQLITE_ROW)
        present << statement.text(1);
    *readable = rc == SQLITE_DONE;
    return present;
}

QString damagedBecause(const QString& detail)
{
    return QStringLiteral("ファイルが壊れています。\n詳細: ") + detail;
}

// Runs one of SQLite's checks: true when it says "ok".
bool sqliteCheck(RawDatabase& db, const char* pragma, QString* error)
{
    sqlite::Statement check(db.handle(), pragma);
    // Only the first column of the first row is compared with "ok"; a null result means the engine
    // failed and its message is used instead.
    const int rc = check.isValid() ? check.step() : SQLITE_ERROR;
    const QString result = rc == SQLITE_ROW ? check.text(0) : QString();
    if (result == QLatin1String("ok"))
        return true;
    // Info level, so hidden under lcTransfer's default warning threshold.
    qCInfo(lcTransfer) << pragma << "failed:" << (result.isNull() ? db.engineError() : result);
    *error = damagedBecause(result.isNull() ? db.engineError() : result);
    return false;
}

// Every page of the b-tree `name` taken apart (SQLite's "dbstat"); where SQLite has no "dbstat",
// the query `count` walks them.
bool takenApart(RawDatabase& db, const QString& name, const QByteArray& count, QString* error)
{
    // Preparing fails when SQLite has no dbstat table, which sends the check down the `count`
    // query instead.
    sqlite::Statement pages(
        db.handle(),
        "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'corrupted' LIMIT 1");
    if (!pages.isValid()) {
        if (db.integer(count.constData()) >= 0)
            return true;
        *error = damagedBecause(db.engineError());
        return false;
    }
    pages.bind(1, name);
    const int rc = pages.step();
    // No row means no page of `name` was reported corrupted; LIMIT 1 stops at the first one found.
    if (rc == SQLITE_DONE)
        return true;
    *error = damagedBecause(
        rc == SQLITE_ROW ? QStringLiteral("%1 ページ目を読み解けません。").arg(pages.int64(0))
                         : db.engineError());
    return false;
}

// The rows of `table` in strictly rising order of rowid, as a walk of its b-tree gives them (not
// of an index, which SQLite would rather read for the rowids alone). A table without rowids has
// its pages taken apart instead.
bool rowidsRise(RawDatabase& db, const QString& table, QString* error)
{
    const QByteArray quotedTable = schema::quoted(table).toUtf8();
    // NOT INDEXED forces the walk through the table's own b-tree; a table without rowids fails to
    // prepare here and is taken apart instead.
    sqlite::Statement rows(db.handle(), "SELECT rowid FROM " + quotedTable + " NOT INDEXED");
    if (!rows.isValid())
        return takenApart(db, table, "SELECT count(*) FROM " + quotedTable, error);
    int rc = SQLITE_ROW;
    qint64 previous = 0;
    bool first = true;
    while ((rc = rows.step()) == SQLITE_ROW) {
        const qint64 rowid = rows.int64(0);
        // Equal rowids fail too: rowids 1, 2, 5, 4 stop at 4, which is not above 5.
        if (!first && rowid <= previous) {
            *error =
                damagedBecause(QStringLiteral("テーブル \"%1\" の行番号 %2 が順になっていません。")
                                   .arg(table)
                                   .arg(rowid));
            return false;
        }
        previous = rowid;
        first = false;
    }
    if (rc == SQLITE_DONE)
        return true;
    *error = damagedBecause(db.engineError());
    return false;
}

// See Integrity::Walk: every table's rows in order, every index's pages taken apart.
bool walk(RawDatabase& db, QString* error)
{
    // Every page a walk loads gets each cell's place and size checked against the page.
    if (!db.exec("PRAGMA cell_size_check = ON", error))
        return false;
    // Views and virtual tables have rootpage 0 and are left out: only trees with pages on disk are
    // walked.
    sqlite::Statement trees(db.handle(), "SELECT type, name, tbl_name FROM sqlite_schema WHERE "
                                         "type IN ('table', 'index') AND rootpage > 0");
    int rc = trees.isValid() ? SQLITE_ROW : SQLITE_ERROR;
    while (trees.isValid() && (rc = trees.step()) == SQLITE_ROW) {
        const QString name = trees.text(1);
        // Tables are walked by rowid; an index is taken apart, its fallback counting the table
        // through INDEXED BY so that the index's own pages are read.
        const bool walked =
            trees.text(0) == QLatin1String("table")
                ? rowidsRise(db, name, error)
                : takenApart(db, name,
                             "SELECT count(*) FROM " + schema::quoted(trees.text(2)).toUtf8() +
                                 " INDEXED BY " + schema::quoted(name).toUtf8(),
                             error);
        // The first damaged tree ends the walk, its error already set.
        if (!walked)
            return false;
    }
    if (rc == SQLITE_DONE)
        return true;
    *error = damagedBecause(db.engineError());
    return false;
}

} // namespace

bool checkDatabase(RawDatabase& db, Integrity integrity, QString* error, bool acceptUnmarked)
{
    const QString damaged = QStringLiteral("ファイルが壊れています。");
    sqlite::Statement id(db.handle(), "PRAGMA application_id");
    if (!id.isValid() || id.step() != SQLITE_ROW) {
        *error = damaged + QStringLiteral("\n詳細: ") + db.engineError();
        return false;
    }
    // The file must carry this program's application id; with acceptUnmarked an id of 0 (none set)
    // passes as well.
    if (id.int64(0) != schema::kApplicationId && !(acceptUnmarked && id.int64(0) == 0)) {
        *error = QStringLiteral("このプログラムのデータベースファイルではありません。");
        return false;
    }
    const qint64 version = db.integer("PRAGMA user_version");
    // A newer format than this program knows is refused; the same or an older one passes this
    // check.
    if (version > SchemaUpgrades::currentVersion()) {
        *error = QStringLiteral("新しいバージョンのプログラムで作られたファイルです（形式 %1、"
                                "このプログラムは形式 %2 まで）。")
                     .arg(version)
                     .arg(SchemaUpgrades::currentVersion());
        return false;
    }
    // Each of the two tables must have every column schema::columnsOf names; columns beyond those
    // are allowed.
    for (const char* table : {schema::kBloodTable, schema::kPassTable}) {
        bool readable = false;
        const QStringList present = presentColumns(db, QString::fromLatin1(table), &readable);
        if (!readable) {
            *error = damaged + QStringLiteral("\n詳細: ") + db.engineError();
            return false;
        }
        if (present.isEmpty()) {
            *error = QStringLiteral("テーブル \"%1\" がありません。").arg(QLatin1String(table));
            return false;
        }
        for (const QString& column : schema::columnsOf(QString::fromLatin1(table))) {
            if (!present.contains(column)) {
                *error = QStringLiteral("テーブル \"%1\" に列 \"%2\" がありません。")
                             .arg(QLatin1String(table), column);
                return false;
            }
        }
    }
    // Walk walks every tree, Full runs integrity_check stopping at one error; any other mode
    // passes once the schema checks have.
    if (integrity == Integrity::Walk)
        return walk(db, error);
    return integrity != Integrity::Full || sqliteCheck(db, "PRAGMA integrity_check(1)", error);
}

} // namespace talvane::transfer
