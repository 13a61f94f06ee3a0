// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transfer_task.h"

#include "store/sqlite_handles.h"

#include <QByteArray>
#include <QString>

namespace talvane::transfer {

// One SQLite connection of its own, closed when the scope ends. The work of the "データ" menu runs
// on threads of its own and so opens the file itself instead of sharing the windows' connection.
class RawDatabase {
public:
    // Opens an existing database file; never creates one. Read and write when the file and its
    // folder allow it, otherwise read only (without lock files when no write-ahead log is beside
    // it). `readOnly` asks for read only whatever the rights.
    bool openExisting(const QString& path, QString* error, bool readOnly = false);
    // Opens an empty file made for this connection (a backup being written), through the SQLite
    // file layer `vfs` when one is named.
    bool openNew(const QString& path, QString* error, const QByteArray& vfs = {});
    // Opens a finished backup read only, as immutable, through the SQLite file layer `vfs`.
    bool openWritten(const QString& path, const QByteArray& vfs, QString* error);
    void close();

    sqlite3* handle() const { return m_db.handle(); }
    const sqlite::Connection& connection() const { return m_db; }
    bool isReadOnly() const { return m_readOnly; }
    // Runs statements without results; false with the engine's text in `error`.
    bool exec(const char* sql, QString* error);
    // The first column of the first row of a query, as an integer; `fallback` when there is none.
    qint64 integer(const char* sql, qint64 fallback = -1) const;
    QString engineError() const { return m_db.error(); }

private:
    sqlite::Connection m_db;
    bool m_readOnly = false;
};

// Copies `source` into `destination` page by page through SQLite's backup interface, reporting
// progress; false with the engine's text in `error` (or with `cancelled` set) when it stops
// before the end. The destination's changes are one transaction: rolled back unless the copy is
// complete.
bool copyPages(RawDatabase& source, RawDatabase& destination, TaskControl* control, bool* cancelled,
               QString* error);

// How much of a file's structure checkDatabase checks.
enum class Integrity {
    Unchecked,
    // Every b-tree walked: the rows of every table in strictly rising order of rowid, each page
    // checked as SQLite loads it (its header, its cells' pointers and sizes within the page, its
    // children within the file); the pages of every index taken apart (SQLite's "dbstat": their
    // kind, cell pointers within the page, free blocks). Not: overflow pages, keys of an
    // interior page against its children's, every page used once, the free list, cells
    // overlapping within a page, the order of an index's keys (SQLite's "quick_check" does most
    // of those, at over three times the time of this walk).
    Walk,
    Full // SQLite's "integrity_check": all of the structure, and every index against its table
};

// What makes a file a database of this program: SQLite's header, this program's application id,
// a layout version not newer than this program's, both tables with every column, and SQLite's
// check as `integrity` asks. The message says what is wrong, for the user. `acceptUnmarked` also
// accepts a file without any application id (made by another tool with this program's tables),
// as the program itself does when it opens one.
bool checkDatabase(RawDatabase& db, Integrity integrity, QString* error,
                   bool acceptUnmarked = false);

} // namespace talvane::transfer
